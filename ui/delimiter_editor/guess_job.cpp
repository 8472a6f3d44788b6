// The whole-file guess as a background task.
#include "ui/delimiter_editor/guess_job.h"

#include <exception>
#include <new>
#include <utility>

namespace quorvane {

guess_job::guess_job(field_guesser guesser, std::string path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {
  // The results are written on the task's thread and read on this one only after its end.
  connect(&task_, &background_task::finished, this, [this] {
    take_failure();
    emit finished();
  });
  task_.start([this, guesser = std::move(guesser)] {
    result_ = guesser(path_, task_.interrupt(), [this](std::uint64_t done, std::uint64_t total) {
      task_.report(done, total);
    });
  });
}

void guess_job::take_failure() {
  if (!task_.failure()) return;
  try {
    std::rethrow_exception(task_.failure());
  } catch (const file_error& error) {
    error_ = error;
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  } catch (const std::exception& error) {
    error_ = file_error(path_, error.what());
  }
}

}  // namespace quorvane
