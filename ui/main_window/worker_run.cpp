// The worker thread of a run and the host that relays its calls to the user-interface thread.
#include "ui/main_window/worker_run.h"

#include <QMetaObject>
#include <exception>

namespace quorvane {
namespace {

// The host the run sees on the worker thread.
class relay_host final : public run_host {
 public:
  relay_host(run_host& target, background_task& task) : target_(target), task_(task) {}

  void tell(notice_kind kind, const std::string& text, const std::string& title) override {
    on_ui_thread([&] { target_.tell(kind, text, title); });
  }

  bool ask(const std::string& text, const std::string& title) override {
    bool answer = false;
    on_ui_thread([&] { answer = target_.ask(text, title); });
    return answer;
  }

  void busy(bool on) override {
    on_ui_thread([&] {
      task_.set_working(on);
      target_.busy(on);
    });
  }

  void set_output_path(const std::string& text) override {
    on_ui_thread([&] { target_.set_output_path(text); });
  }

  void progress(std::uint64_t bytes_done, std::uint64_t bytes_total) override {
    task_.report(bytes_done, bytes_total);
  }

 private:
  // The task lives on the user-interface thread: a call queued to it runs there.
  template <class F>
  void on_ui_thread(F call) {
    QMetaObject::invokeMethod(&task_, call, Qt::BlockingQueuedConnection);
  }

  run_host& target_;
  background_task& task_;
};

}  // namespace

run_result worker_run::run(const run_function& run, run_request request) {
  QObject::connect(
      &task_, &background_task::progress, &task_,
      [this](std::uint64_t done, std::uint64_t total) { host_.progress(done, total); });
  relay_host relay(host_, task_);
  request.interrupt = task_.interrupt();
  run_result result;
  // The run's busy part, not its questions before it, counts towards showing its progress.
  task_.start([&] { result = run(request, relay); }, false);
  task_.wait();
  if (task_.failure()) std::rethrow_exception(task_.failure());
  return result;
}

}  // namespace quorvane
