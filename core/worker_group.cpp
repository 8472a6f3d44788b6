// The pool of threads: starting the workers, waiting for them, and the first failure.
#include "core/worker_group.h"

#include <thread>
#include <vector>

namespace quorvane {

void worker_group::fail(std::exception_ptr reason) {
  bool first = false;
  if (failed_.compare_exchange_strong(first, true)) first_failure_ = std::move(reason);
  stop();
}

void worker_group::worker_returned() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  returned_.notify_all();
}

bool worker_group::run(unsigned workers, const std::function<void(unsigned)>& work,
                       const std::function<void(std::uint64_t)>& progress) {
  if (interrupt_raised(interrupt_)) stop();
  if (!stop_.stop_requested()) {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
      {
        std::lock_guard lock(mutex_);
        ++running_;
      }
      try {
        threads.emplace_back([this, &work, i] {
          try {
            work(i);
          } catch (...) {
            fail(std::current_exception());
          }
          worker_returned();
        });
      } catch (...) {
        // No thread to spare: the workers started so far stop, and the run fails.
        worker_returned();
        fail(std::current_exception());
        break;
      }
    }
    wait_for_workers(progress);
    // Every worker has returned; the threads are joined here.
  }
  if (failed_.load()) std::rethrow_exception(first_failure_);
  // A worker that saw the flag may have returned before the waiting thread did.
  if (interrupt_raised(interrupt_)) stop();
  return !stop_.stop_requested();
}

void worker_group::wait_for_workers(const std::function<void(std::uint64_t)>& progress) {
  using clock = std::chrono::steady_clock;
  std::uint64_t reported = 0;
  std::unique_lock lock(mutex_);
  auto next = clock::now() + progress_interval;
  while (running_ > 0) {
    if (returned_.wait_until(lock, next, [this] { return running_ == 0; })) break;
    next = clock::now() + progress_interval;
    // Nothing of the group's own is held while the flag stops the workers or the caller's
    // progress runs.
    lock.unlock();
    if (interrupt_raised(interrupt_)) stop();
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    if (progress && done != reported && !stopping()) {
      reported = done;
      try {
        progress(done);
      } catch (...) {
        // The workers must not outlive the caller's frames: they stop, and the failure is
        // thrown again once they have returned.
        fail(std::current_exception());
      }
    }
    lock.lock();
  }
}

}  // namespace quorvane
