// The core's one pool of threads: a few workers that share one piece of work, watched by the
// thread that started them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>

#include "core/interrupt.h"

namespace quorvane {

// Runs one piece of work on several threads at once. The calling thread only waits: it reports
// progress and watches the interrupt flag, so that a caller's host is called on its own thread
// whatever threads do the work. The first failure is kept and stops the others.
class worker_group {
 public:
  // How often the waiting thread reports progress and looks at the interrupt flag.
  static constexpr std::chrono::milliseconds progress_interval{100};

  // `interrupt`, when set and raised, stops the group as stop() does.
  explicit worker_group(const interrupt_flag* interrupt = nullptr) : interrupt_(interrupt) {}
  worker_group(const worker_group&) = delete;
  worker_group& operator=(const worker_group&) = delete;

  // Calls `work(worker)` for worker 0 to `workers` - 1, each on a thread of its own, and waits
  // until every one has returned; meanwhile, about every progress_interval, calls `progress`
  // with the amount done (see add_done) when it has grown. True when the work ended without the
  // group being stopped. The first failure (an exception out of `work`, a thread that cannot be
  // started, or an exception out of `progress`) stops the group and is thrown again here once
  // every worker has returned. A group runs once.
  bool run(unsigned workers, const std::function<void(unsigned worker)>& work,
           const std::function<void(std::uint64_t done)>& progress = {});

  // For the workers, from any thread:
  // Stops the group: the workers are to return soon (stopping() tells them), and a worker
  // waiting for another wakes through stop_token().
  void stop() { stop_.request_stop(); }
  // The group has been stopped, or the interrupt flag is raised (the waiting thread then stops
  // the group within one interval).
  bool stopping() const { return stop_.stop_requested() || interrupt_raised(interrupt_); }
  // Requested when the group stops: a worker that waits for another waits on it too
  // (std::condition_variable_any::wait with a stop token).
  std::stop_token stop_token() const { return stop_.get_token(); }
  // Adds to the amount done that progress reports.
  void add_done(std::uint64_t amount) { done_.fetch_add(amount, std::memory_order_relaxed); }

 private:
  // Keeps `reason` if it is the first failure, and stops the group.
  void fail(std::exception_ptr reason);
  void worker_returned();
  void wait_for_workers(const std::function<void(std::uint64_t)>& progress);

  const interrupt_flag* interrupt_;
  std::stop_source stop_;
  std::atomic<std::uint64_t> done_{0};
  // Set once, by the first failure, which alone then writes first_failure_; read only after
  // every worker has returned.
  std::atomic<bool> failed_{false};
  std::exception_ptr first_failure_;
  std::mutex mutex_;
  std::condition_variable returned_;
  unsigned running_ = 0;  // guarded by mutex_
};

}  // namespace quorvane
