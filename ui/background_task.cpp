// A job of a window on a worker thread, and the two timers of its progress display.
#include "ui/background_task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>
#include <utility>

namespace quorvane {
namespace {

// A job shows its progress once it has worked this long; shorter jobs never do.
constexpr std::chrono::milliseconds reveal_delay{500};
constexpr std::chrono::milliseconds refresh_interval{100};

}  // namespace

background_task::background_task(QObject* parent) : QObject(parent) {
  reveal_.setSingleShot(true);
  // Never early, as a coarse timer may be: a job of less than the delay shows nothing.
  reveal_.setTimerType(Qt::PreciseTimer);
  reveal_.setInterval(reveal_delay);
  refresh_.setInterval(refresh_interval);
  connect(&reveal_, &QTimer::timeout, this, &background_task::reveal);
  connect(&refresh_, &QTimer::timeout, this, &background_task::show_figures);
}

background_task::~background_task() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void background_task::start(std::function<void()> job, bool working) {
  worker_ = std::jthread([this, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      failure_ = std::current_exception();
    }
    ended_.store(true);
    // Tells this thread, and wakes wait(). A task destroyed first drops the call with it.
    QMetaObject::invokeMethod(this, &background_task::end, Qt::QueuedConnection);
  });
  set_working(working);
}

void background_task::set_working(bool on) {
  if (on && !finished_) {
    if (!reveal_.isActive() && !refresh_.isActive()) reveal_.start();
    return;
  }
  reveal_.stop();
  refresh_.stop();
}

void background_task::report(std::uint64_t done, std::uint64_t total) {
  done_.store(done, std::memory_order_relaxed);
  total_.store(total, std::memory_order_relaxed);
}

void background_task::wait() {
  while (!ended()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  end();
}

void background_task::reveal() {
  show_figures();
  refresh_.start();
}

void background_task::show_figures() {
  emit progress(done_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed));
}

void background_task::end() {
  if (finished_) return;  // wait() has ended the job before its queued call arrived
  finished_ = true;
  set_working(false);
  if (worker_.joinable()) worker_.join();
  emit finished();
}

}  // namespace quorvane
