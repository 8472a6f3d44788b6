// The worker thread of a run and the host that relays its calls to the user-interface thread.
#include "ui/main_window/worker_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <memory>
#include <thread>

namespace quorvane {
namespace {

// The host the run sees on the worker thread. The run reads its interrupt flag on that thread
// only; this host raises the flag there when the user-interface thread has asked to cancel, at
// each call the run makes, so that no memory is shared but the atomic request.
class relay_host final : public run_host {
 public:
  relay_host(run_host& target, QObject& receiver, const std::atomic<bool>& cancel)
      : target_(target), receiver_(receiver), cancel_(cancel) {}

  // The flag the run looks at.
  interrupt_flag interrupt{0};

  void tell(notice_kind kind, const std::string& text, const std::string& title) override {
    on_ui_thread([&] { target_.tell(kind, text, title); });
  }

  bool ask(const std::string& text, const std::string& title) override {
    bool answer = false;
    on_ui_thread([&] { answer = target_.ask(text, title); });
    return answer;
  }

  void busy(bool on) override {
    on_ui_thread([&] { target_.busy(on); });
  }

  void set_output_path(const std::string& text) override {
    on_ui_thread([&] { target_.set_output_path(text); });
  }

  void progress(std::uint64_t bytes_done, std::uint64_t bytes_total) override {
    look_at_cancel();
    done_.store(bytes_done, std::memory_order_relaxed);
    total_.store(bytes_total, std::memory_order_relaxed);
    if (posted_.exchange(true)) return;  // the report still waiting will carry these figures
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
          posted_.store(false);
          target_.progress(done_.load(std::memory_order_relaxed),
                           total_.load(std::memory_order_relaxed));
        },
        Qt::QueuedConnection);
  }

 private:
  template <class F>
  void on_ui_thread(F call) {
    QMetaObject::invokeMethod(&receiver_, call, Qt::BlockingQueuedConnection);
    look_at_cancel();
  }

  void look_at_cancel() {
    if (cancel_.load()) interrupt = 1;
  }

  run_host& target_;
  QObject& receiver_;
  const std::atomic<bool>& cancel_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> posted_{false};
};

}  // namespace

run_result worker_run::run(const run_function& run, run_request request) {
  // Receives the relayed calls on this thread. Destroyed before the relay host, it takes any
  // progress report still queued with it.
  auto receiver = std::make_unique<QObject>();
  relay_host relay(host_, *receiver, cancel_);
  relay.interrupt = cancel_.load() ? 1 : 0;
  request.interrupt = &relay.interrupt;

  run_result result;
  std::exception_ptr failure;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    try {
      result = run(request, relay);
    } catch (...) {
      failure = std::current_exception();
    }
    ended.store(true);
    // Wakes the loop below.
    QMetaObject::invokeMethod(
        receiver.get(), [] {}, Qt::QueuedConnection);
  });
  // Not a QEventLoop: a request to quit the program ends every event loop at once, and the
  // run's own calls must still be served until it has ended.
  while (!ended.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
  receiver.reset();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace quorvane
