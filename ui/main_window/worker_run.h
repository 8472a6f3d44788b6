// Runs an extraction on a worker thread while the user-interface thread goes on handling events.
#pragma once

#include <functional>

#include "core/run.h"
#include "ui/background_task.h"

namespace quorvane {

// The run itself: run_extraction, or a scripted stand-in in tests.
using run_function = std::function<run_result(const run_request&, run_host&)>;

// One run as a background task. The run's tell, ask, busy and set_output_path are made through
// `host` on the thread that calls run(), one at a time and in the run's order, while the run
// waits for each: notices and questions stay exactly as they are without a thread. Its
// progress reports do not make the run wait: `host` gets the latest figures about every 100 ms
// once the run has been busy for half a second, and no more once it is no longer busy.
class worker_run {
 public:
  explicit worker_run(run_host& host) : host_(host) {}
  worker_run(const worker_run&) = delete;
  worker_run& operator=(const worker_run&) = delete;

  // Runs `run` on `request` and returns its result once it has ended, handling the calling
  // thread's events meanwhile (also after a request to quit the program, since the run must end
  // first). The request's interrupt flag is replaced by one that cancel() raises. An exception
  // of the run is thrown again here.
  run_result run(const run_function& run, run_request request);

  // Asks the run to stop: it stops at its next block as on an interrupt. May be called from any
  // thread, and before or after run().
  void cancel() { task_.cancel(); }
  bool cancel_requested() const { return task_.cancel_requested(); }

 private:
  run_host& host_;
  background_task task_;
};

}  // namespace quorvane
