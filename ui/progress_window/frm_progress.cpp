// The progress window of a long run and the figures it shows.
#include "ui/progress_window/frm_progress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/window_look.h"

namespace quorvane {
namespace {

constexpr double bytes_per_mb = 1e6;
// The bar counts in thousandths of the input, which fits its int range for any file size.
constexpr int bar_steps = 1000;
// The speed is taken over this much of the latest samples: enough to smooth the blocks of a
// run, short enough to follow a change of pace (another disk, a cache that runs dry).
constexpr std::int64_t speed_span_ms = 3000;
// Below this span between the first and last sample, a speed would say more about the timing
// of the samples than about the run.
constexpr std::int64_t least_span_ms = 200;

QString megabytes(std::uint64_t bytes) {
  return QString::number(std::llround(static_cast<double>(bytes) / bytes_per_mb));
}

QString duration_text(std::uint64_t seconds) {
  if (seconds < 60) return QString("%1 s").arg(seconds);
  if (seconds < 3600) return QString("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QString("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
}

}  // namespace

progress_figures figures_of(std::uint64_t done, std::uint64_t total, double bytes_per_second) {
  progress_figures figures;
  figures.amount = total != 0 ? QString("%1 MB of %2 MB").arg(megabytes(done), megabytes(total))
                              : QString("%1 MB").arg(megabytes(done));
  if (bytes_per_second > 0) {
    figures.speed = QString("%1 MB/s").arg(bytes_per_second / bytes_per_mb, 0, 'f', 1);
    if (total != 0) {
      const std::uint64_t rest = total > done ? total - done : 0;
      const auto seconds =
          static_cast<std::uint64_t>(std::ceil(static_cast<double>(rest) / bytes_per_second));
      figures.time_left = QString("About %1 left").arg(duration_text(seconds));
    }
  }
  return figures;
}

void speed_meter::add(std::int64_t ms, std::uint64_t done) {
  samples_.push_back({ms, done});
  while (samples_.size() > 2 && ms - samples_[1].ms >= speed_span_ms) samples_.pop_front();
}

double speed_meter::bytes_per_second() const {
  if (samples_.size() < 2) return 0;
  const sample& first = samples_.front();
  const sample& last = samples_.back();
  if (last.ms - first.ms < least_span_ms || last.done < first.done) return 0;
  return static_cast<double>(last.done - first.done) * 1000.0 /
         static_cast<double>(last.ms - first.ms);
}

frm_progress::frm_progress(QWidget* parent) : QDialog(parent) {
  setObjectName("frm_progress");
  setWindowTitle("Extraction");
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(program_icon());
  setFont(sans_font(8.25));

  bar_progress_ = new QProgressBar(this);
  bar_progress_->setObjectName("bar_progress");
  bar_progress_->setRange(0, bar_steps);
  bar_progress_->setValue(0);
  lbl_amount_ = new QLabel(this);
  lbl_amount_->setObjectName("lbl_amount");
  lbl_speed_ = new QLabel(this);
  lbl_speed_->setObjectName("lbl_speed");
  lbl_left_ = new QLabel(this);
  lbl_left_->setObjectName("lbl_left");
  lbl_left_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cmd_cancel_ = new QPushButton("Cancel", this);
  cmd_cancel_->setObjectName("cmd_cancel");
  // Enter must not cancel a long run by accident; Escape does, through reject().
  cmd_cancel_->setAutoDefault(false);
  connect(cmd_cancel_, &QPushButton::clicked, this, &frm_progress::cancel_clicked);

  auto* figures = new QHBoxLayout;
  figures->addWidget(lbl_speed_);
  figures->addStretch();
  figures->addWidget(lbl_left_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmd_cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_progress_);
  layout->addWidget(lbl_amount_);
  layout->addLayout(figures);
  layout->addLayout(buttons);
  setFixedSize(pixels(6000), sizeHint().height());
  show_progress(0, 0, 0);
}

frm_progress::~frm_progress() = default;

void frm_progress::show_progress(std::uint64_t done, std::uint64_t total, double bytes_per_second) {
  if (total == 0) {
    bar_progress_->setRange(0, 0);
  } else {
    bar_progress_->setRange(0, bar_steps);
    const std::uint64_t part = std::min(done, total);
    bar_progress_->setValue(
        static_cast<int>(static_cast<double>(part) * bar_steps / static_cast<double>(total)));
  }
  const progress_figures figures = figures_of(done, total, bytes_per_second);
  lbl_amount_->setText(figures.amount);
  lbl_speed_->setText(figures.speed);
  lbl_left_->setText(figures.time_left);
}

void frm_progress::finish() {
  finished_ = true;
  done(QDialog::Accepted);
}

void frm_progress::reject() { cmd_cancel_->click(); }

void frm_progress::closeEvent(QCloseEvent* event) {
  if (finished_) {
    event->accept();
    return;
  }
  // The close box cancels too; the window goes once the run has stopped.
  cmd_cancel_->click();
  event->ignore();
}

void frm_progress::cancel_clicked() {
  cmd_cancel_->setEnabled(false);
  emit cancel_requested();
}

}  // namespace quorvane
