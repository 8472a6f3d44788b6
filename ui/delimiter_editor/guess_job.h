// The whole-file guess of a layout, run for the delimiter editor as a background task.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_error.h"
#include "core/interrupt.h"
#include "ui/background_task.h"

namespace quorvane {

// Reports how far a scan has come; `total` is 0 when the size is unknown.
using guess_progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a guess gives: the field lines, and a notice about data the layout leaves out (empty
// when there is nothing to say).
struct guessed_fields {
  guessed_fields(std::vector<std::string> field_lines = {}, std::string text = {})
      : lines(std::move(field_lines)), notice(std::move(text)) {}
  std::vector<std::string> lines;
  std::string notice;
};

// Guesses the field lines of a file from the whole file; stops early once `*interrupt` becomes
// non-zero. Throws file_error when the file cannot be read.
using field_guesser = std::function<guessed_fields(
    const std::string& path, const interrupt_flag* interrupt, const guess_progress& progress)>;

// One guess, started at once. Its task() drives the progress display; finished() follows the
// end of the guess, once the task's timers have stopped. Deleting the job stops the guess and
// waits for it.
class guess_job : public QObject {
  Q_OBJECT

 public:
  guess_job(field_guesser guesser, std::string path, QObject* parent = nullptr);

  background_task& task() { return task_; }
  const std::string& path() const { return path_; }
  // Asks the guess to stop; finished() still follows, with cancelled() true.
  void cancel() { task_.cancel(); }
  bool cancelled() const { return task_.cancel_requested(); }

  // After the end: the guessed lines and the notice about data they leave out, or what
  // stopped the guess: a file that could not be read, or too little memory for the whole file.
  const std::vector<std::string>& lines() const { return result_.lines; }
  const std::string& notice() const { return result_.notice; }
  const std::optional<file_error>& error() const { return error_; }
  bool out_of_memory() const { return out_of_memory_; }

 signals:
  void finished();

 private:
  void take_failure();

  std::string path_;
  guessed_fields result_;
  std::optional<file_error> error_;
  bool out_of_memory_ = false;
  background_task task_;
};

}  // namespace quorvane
