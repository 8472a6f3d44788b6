// The whole-file guess of a layout, run for the delimiter editor on a worker thread.
#pragma once

#include <QObject>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/file_error.h"
#include "core/interrupt.h"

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

// Runs one guess on a worker thread and reports its end on the thread that started it.
// Deleting the job stops the guess and waits for the thread.
class guess_job : public QObject {
  Q_OBJECT

 public:
  guess_job(field_guesser guesser, std::string path, QObject* parent = nullptr);
  ~guess_job() override;

  // Asks the guess to stop; finished() still follows, with cancelled() true.
  void cancel();
  bool cancelled() const { return interrupt_ != 0; }

  // How far the scan has come, from 0 to 100; -1 while unknown.
  int percent() const;

  // After finished(): the guessed lines, or the error that stopped the guess.
  const std::vector<std::string>& lines() const { return result_.lines; }
  const std::string& notice() const { return result_.notice; }
  const std::optional<file_error>& error() const { return error_; }

 signals:
  void finished();

 private:
  void run(field_guesser guesser, std::string path);

  interrupt_flag interrupt_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  guessed_fields result_;
  std::optional<file_error> error_;
  std::thread worker_;
};

}  // namespace quorvane
