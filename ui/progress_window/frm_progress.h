// The progress window of a long run: how much of the input has been read, how fast, how long it
// may still take, and the button that cancels the run.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <deque>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvane {

// What the progress window says about a moment of a run.
struct progress_figures {
  QString amount;     // "N MB of M MB"; "N MB" when the input's size is unknown
  QString speed;      // "12.5 MB/s"; empty while the speed is unknown
  QString time_left;  // "About 1 min 5 s left"; empty while it cannot be told
};

// The figures for `done` bytes read of `total` (0: unknown) at `bytes_per_second` (0: unknown).
// MB are millions of bytes.
progress_figures figures_of(std::uint64_t done, std::uint64_t total, double bytes_per_second);

// The current speed of a run: bytes per second over the last few seconds of the samples given.
class speed_meter {
 public:
  // `ms` is the time of the sample on any steady clock, never smaller than the one before.
  void add(std::int64_t ms, std::uint64_t done);
  // 0 until two samples lie far enough apart to tell.
  double bytes_per_second() const;

 private:
  struct sample {
    std::int64_t ms;
    std::uint64_t done;
  };
  std::deque<sample> samples_;
};

// Modal to the whole program, so that no other command starts while the run goes. Cancel (or
// Escape, or the close box) asks the run to stop; the window stays until the run has ended and
// its owner closes it with finish().
class frm_progress : public QDialog {
  Q_OBJECT

 public:
  explicit frm_progress(QWidget* parent = nullptr);
  ~frm_progress() override;

  // Shows the figures of `done` bytes read of `total` (0: unknown, then the bar only shows
  // that work goes on).
  void show_progress(std::uint64_t done, std::uint64_t total, double bytes_per_second);
  // The run has ended: the window closes.
  void finish();

 signals:
  // Cancel was pressed (once per run).
  void cancel_requested();

 public slots:
  // Escape presses Cancel.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void cancel_clicked();

  QProgressBar* bar_progress_ = nullptr;
  QLabel* lbl_amount_ = nullptr;
  QLabel* lbl_speed_ = nullptr;
  QLabel* lbl_left_ = nullptr;
  QPushButton* cmd_cancel_ = nullptr;
  bool finished_ = false;
};

}  // namespace quorvane
