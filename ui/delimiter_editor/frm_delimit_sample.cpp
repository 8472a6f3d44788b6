// The delimiter editor's sample side: the pane under the designed controls, the Sample menu, a
// range of columns into the boxes, and the guess of a layout from the whole sample file.
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_error.h"
#include "core/file_profile.h"
#include "core/program_state.h"
#include "core/sample.h"
#include "core/text.h"
#include "ui/application.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/delimiter_editor/guess_fields.h"
#include "ui/delimiter_editor/sample_pane.h"
#include "ui/qt_text.h"
#include "ui/window_look.h"

namespace quorvane {

namespace {

// The pane's height when the window opens: the ruler and about a dozen sample lines.
constexpr int pane_start_height = 230;

// The column rule that the sample's lines follow when it is not the one counted in: the rule the
// batch tool's --guess tells of a whole file, told here of the lines shown and without those a
// run leaves out.
std::optional<column_rule> rule_not_counted(const file_sample& sample, const run_options& options) {
  std::vector<std::string> lines = sample.lines;
  // A line cut at the sample's end is shorter than it is, in either rule.
  if (sample.last_line_cut && !lines.empty()) lines.pop_back();
  profile_options profiling;
  profiling.columns = options.columns;
  profiling.skip_lines = options.skip_lines;
  profiling.comment = options.comment;
  const std::optional<column_rule> followed = rule_followed(profile_lines(lines, profiling));
  if (followed == options.columns) return std::nullopt;
  return followed;
}

}  // namespace

void frm_delimit::create_sample_pane() {
  auto* mnu_sample = new QMenu("Sa&mple", this);
  mnu_sample->setObjectName("mnu_sample");
  menuBar()->insertMenu(findChild<QAction*>("mnu_return"), mnu_sample);
  QAction* mnu_choose_sample = mnu_sample->addAction("&Choose file...");
  mnu_choose_sample->setObjectName("mnu_choose_sample");
  connect(mnu_choose_sample, &QAction::triggered, this, &frm_delimit::mnu_choose_sample_click);
  mnu_guess_ = mnu_sample->addAction("G&uess fields");
  mnu_guess_->setObjectName("mnu_guess");
  mnu_guess_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  connect(mnu_guess_, &QAction::triggered, this, &frm_delimit::mnu_guess_click);
  CMDLG_sample_.Filter = data_file_filter;
  guesser_for_ = [](const run_options& options) -> field_guesser {
    return [options](const std::string& path, const interrupt_flag* interrupt,
                     const guess_progress& progress) {
      return guess_field_lines(path, options, interrupt, progress);
    };
  };
  mnu_guess_->setEnabled(true);

  // The designed controls keep their places in their own area; the pane takes what the window
  // gives beyond it.
  QWidget* area = takeCentralWidget();
  auto* client = new QWidget(this);
  client->setObjectName("frm_delimit_client");
  client->setFont(area->font());
  use_window_colours(client);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(area, 0, Qt::AlignLeft | Qt::AlignTop);
  sample_pane_ = new sample_pane(client);
  layout->addWidget(sample_pane_, 1);
  setCentralWidget(client);
  resize(area->width(), area->height() + menuBar()->sizeHint().height() + pane_start_height);

  sample_view* view = sample_pane_->view();
  view->setMinimumHeight(view->ruler_height() + 3 * view->line_height());
  view->set_band_source([this] { return bands_of_lines(lines_, idx_field_); });
  connect(view, &sample_view::range_chosen, this, &frm_delimit::fill_range);
  connect(sample_pane_, &sample_pane::cancel_requested, this, [this] {
    if (guess_ != nullptr) guess_->cancel();
  });
  setTabOrder(Cmd_era_, view);
}

void frm_delimit::set_field_guesser(field_guesser guesser) {
  guesser_for_ = nullptr;
  if (guesser) {
    guesser_for_ = [guesser = std::move(guesser)](const run_options&) { return guesser; };
  }
  mnu_guess_->setEnabled(guesser_for_ && guess_ == nullptr);
}

void frm_delimit::run_options_changed() { read_sample_file(); }

void frm_delimit::set_idx_field(int row) {
  idx_field_ = row;
  fields_changed();
}

void frm_delimit::fields_changed() {
  if (sample_pane_ != nullptr) sample_pane_->view()->bands_changed();
}

void frm_delimit::show_input_sample() {
  if (!sample_chosen_) {
    const std::string input = app_.input_file_path();
    sample_path_ = file_exists(input) ? input : std::string();
  }
  read_sample_file();
}

void frm_delimit::input_file_changed() {
  const std::string input = app_.input_file_path();
  if (file_exists(input)) {
    sample_chosen_ = false;
    sample_path_ = input;
  } else if (!sample_chosen_) {
    sample_path_.clear();
  } else {
    return;  // a chosen sample stays until the input names another file
  }
  read_sample_file();
}

void frm_delimit::mnu_choose_sample_click() {
  platform_services& platform = app_.platform();
  // Another file is most often a neighbour of the one shown.
  CMDLG_sample_.InitDir = sample_path_.empty()
                              ? path_of_bytes(app_.state().dir_data)
                              : QFileInfo(path_of_bytes(sample_path_)).absolutePath();
  CMDLG_sample_.DialogTitle = "Sample file";
  if (!platform.show_file_dialog(CMDLG_sample_, this) || CMDLG_sample_.FileName.isEmpty()) return;
  const std::string chosen = bytes_of_path(CMDLG_sample_.FileName);
  try {
    const file_sample sample = read_sample(chosen, app_.state().options.line_end);
    sample_path_ = chosen;
    sample_chosen_ = true;
    failed_sample_.clear();
    show_sample(sample);
  } catch (const file_error& error) {
    // A name mistyped in the dialog costs nothing: the sample shown stays.
    tell_file_error(file_action::read, error);
  }
}

void frm_delimit::show_sample(const file_sample& sample) {
  const run_options& options = app_.state().options;
  sample_pane_->show_sample(path_of_bytes(sample_path_), sample, options.columns);
  // Read by CR, a file of LF lines is one line to a run too: say so, and how to read it.
  const bool read_by_cr = options.line_end == line_rule::cr;
  sample_pane_->show_lf_notice(read_by_cr && sample.line_feed && !sample.carriage_return);
  sample_pane_->show_columns_notice(rule_not_counted(sample, options));
}

void frm_delimit::show_band_of(int row) {
  if (sample_pane_ == nullptr) return;
  if (const std::optional<column_range> columns =
          columns_of_line(lines_[static_cast<std::size_t>(row)])) {
    sample_pane_->view()->show_columns(*columns);
  }
}

void frm_delimit::read_sample_file() {
  if (sample_path_.empty()) {
    sample_pane_->show_no_sample();
    return;
  }
  try {
    const file_sample sample = read_sample(sample_path_, app_.state().options.line_end);
    failed_sample_.clear();
    show_sample(sample);
  } catch (const file_error& error) {
    sample_pane_->show_no_sample();
    // Rereading the same file (the window shown again, the input box edited) tells no more.
    if (failed_sample_ != sample_path_) {
      failed_sample_ = sample_path_;
      tell_file_error(file_action::read, error);
    }
  }
}

void frm_delimit::fill_range(column_range range) {
  Txt_start_->setText(text_of_bytes(number_to_text(range.first)));
  txt_length_->setText(text_of_bytes(number_to_text(range.last - range.first + 1)));
  length_changed_stop();
}

void frm_delimit::mnu_guess_click() {
  if (guess_ != nullptr || !guesser_for_) return;
  platform_services& platform = app_.platform();
  if (sample_path_.empty()) {
    platform.show_message(sample_pane::no_sample_text, message_style::exclamation, "Delimiter");
    return;
  }
  guess_ = new guess_job(guesser_for_(app_.state().options), sample_path_, this);
  mnu_guess_->setEnabled(false);
  connect(&guess_->task(), &background_task::progress, sample_pane_, &sample_pane::show_progress);
  connect(guess_, &guess_job::finished, this, &frm_delimit::guess_finished);
}

void frm_delimit::guess_finished() {
  guess_job* job = std::exchange(guess_, nullptr);
  job->deleteLater();
  sample_pane_->hide_progress();
  mnu_guess_->setEnabled(static_cast<bool>(guesser_for_));
  if (job->cancelled()) return;
  if (job->error()) {
    tell_file_error(file_action::read, *job->error());
    return;
  }
  if (job->out_of_memory()) {
    app_.platform().show_message(
        text_of_bytes("Not enough memory to read the whole file:\n\r" + job->path()),
        message_style::stop, "Delimiter");
    return;
  }
  if (job->lines().empty()) {
    app_.platform().show_message("No field could be guessed from the file.",
                                 message_style::information, "Delimiter");
    return;
  }
  const std::size_t count = job->lines().size();
  if (!lines_.empty() && app_.platform().show_message(
                             QString("Replace the current fields with the %1 %2 guessed "
                                     "from the whole file?")
                                 .arg(count)
                                 .arg(count == 1 ? "field" : "fields"),
                             message_style::question, "Delimiter") == message_answer::cancel) {
    return;
  }
  replace_with_guess(job->lines());
  if (!job->notice().empty()) {
    app_.platform().show_message(text_of_bytes(job->notice()), message_style::exclamation,
                                 "Delimiter");
  }
}

void frm_delimit::replace_with_guess(const std::vector<std::string>& lines) {
  clear_lines();
  for (const std::string& line : lines) append_line(line);
  flg_modified_ = 1;
  lst_field_->setEnabled(true);
  // The first line becomes current and fills the boxes, as a click on it does.
  select_line(0);
}

}  // namespace quorvane
