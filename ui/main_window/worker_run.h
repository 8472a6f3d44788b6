// Runs an extraction on a worker thread while the user-interface thread goes on handling events.
#pragma once

#include <atomic>
#include <functional>

#include "core/run.h"

namespace quorvane {

// The run itself: run_extraction, or a scripted stand-in in tests.
using run_function = std::function<run_result(const run_request&, run_host&)>;

// One run on a worker thread. The run's tell, ask, busy and set_output_path are made through
// `host` on the thread that calls run(), one at a time and in the run's order, while the run
// waits for each: notices and questions stay exactly as they are without a thread. Its
// progress reports are passed on without making the run wait; reports that pile up while the
// user-interface thread is busy collapse into the latest.
class worker_run {
 public:
  explicit worker_run(run_host& host) : host_(host) {}
  worker_run(const worker_run&) = delete;
  worker_run& operator=(const worker_run&) = delete;

  // Runs `run` on `request` and returns its result once it has ended, handling the calling
  // thread's events meanwhile (also after a request to quit the program, since the run must end
  // first). The request's interrupt flag is replaced by one that cancel() sets. An exception of
  // the run is thrown again here.
  run_result run(const run_function& run, run_request request);

  // Asks the run to stop: it sees the request at its next call of the host (at most about
  // 100 ms while data flows), then stops at the next block as on an interrupt. May be called
  // from any thread, and before or after run().
  void cancel() { cancel_.store(true); }
  bool cancel_requested() const { return cancel_.load(); }

 private:
  run_host& host_;
  std::atomic<bool> cancel_{false};
};

}  // namespace quorvane
