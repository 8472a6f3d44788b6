// The whole-file guess on a worker thread.
#include "ui/delimiter_editor/guess_job.h"

#include <QMetaObject>
#include <exception>
#include <utility>

namespace quorvane {

guess_job::guess_job(field_guesser guesser, std::string path, QObject* parent) : QObject(parent) {
  worker_ = std::thread(&guess_job::run, this, std::move(guesser), std::move(path));
}

guess_job::~guess_job() {
  interrupt_ = 1;
  if (worker_.joinable()) worker_.join();
}

void guess_job::cancel() { interrupt_ = 1; }

int guess_job::percent() const {
  const std::uint64_t total = total_.load();
  if (total == 0) return -1;
  return static_cast<int>(std::min<std::uint64_t>(100, done_.load() * 100 / total));
}

void guess_job::run(field_guesser guesser, std::string path) {
  // The results are written here and read on the starting thread only after finished(), which
  // is queued behind them.
  try {
    result_ = guesser(path, &interrupt_, [this](std::uint64_t done, std::uint64_t total) {
      done_ = done;
      total_ = total;
    });
  } catch (const file_error& error) {
    error_ = error;
  } catch (const std::exception& error) {
    error_ = file_error(path, error.what());
  }
  QMetaObject::invokeMethod(this, &guess_job::finished, Qt::QueuedConnection);
}

}  // namespace quorvane
