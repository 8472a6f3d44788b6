// One job of a window on a worker thread: its progress shown only when it lasts, its end
// reported on the window's thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "core/interrupt.h"

namespace quorvane {

// Runs one job on a worker thread for the thread that starts it (the windows' thread) and drives
// the job's progress display there. The display is due once the job has been working for half a
// second, so that a short job never flashes one, and then about every 100 ms with the latest
// figures the job reported. When the job ends both timers stop before finished() is emitted:
// the owner may then show a message, whose event loop moves nothing of the display.
class background_task : public QObject {
  Q_OBJECT

 public:
  explicit background_task(QObject* parent = nullptr);
  // Asks a job still running to stop and waits for its thread. A job that waits for this thread
  // (a call relayed to it) must have ended before.
  ~background_task() override;

  // Starts `job` on a worker thread; a task runs one job. With `working` false the half second
  // is counted only from set_working(true). An exception that leaves the job ends it and is
  // kept for failure().
  void start(std::function<void()> job, bool working = true);
  // The job's working part begins or ends (a run asks its questions before it, and tells its
  // outcome after): its progress is due only once it has worked for half a second, and no more
  // after it has stopped.
  void set_working(bool on);

  // The latest figures, from the job's thread; `total` 0 while unknown.
  void report(std::uint64_t done, std::uint64_t total);

  // Asks the job to stop, from any thread at any time: raises the flag that interrupt() points
  // to, which the job watches.
  void cancel() { interrupt_.store(1); }
  bool cancel_requested() const { return interrupt_.load() != 0; }
  const interrupt_flag* interrupt() const { return &interrupt_; }

  bool ended() const { return ended_.load(); }
  // Handles this thread's events until the job has ended, then stops the timers. Not a nested
  // QEventLoop: a request to quit the program ends every event loop at once, while the job's
  // calls relayed to this thread must still be served until it has ended.
  void wait();
  // After the end: the exception that ended the job, if any.
  std::exception_ptr failure() const { return failure_; }

 signals:
  // The progress display is due: the first time it is revealed, later refreshed.
  void progress(std::uint64_t done, std::uint64_t total);
  // The job has ended and the timers have stopped; emitted once.
  void finished();

 private:
  void reveal();
  void show_figures();
  // On this thread once the job has ended: the timers stop, the thread is joined.
  void end();

  QTimer reveal_;
  QTimer refresh_;
  interrupt_flag interrupt_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> ended_{false};
  bool finished_ = false;
  std::exception_ptr failure_;
  std::jthread worker_;
};

}  // namespace quorvane
