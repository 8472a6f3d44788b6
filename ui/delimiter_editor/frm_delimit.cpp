// The delimiter editor: field lines edited through four boxes, kept in delimiter files and
// committed to the main window's field table.
#include "ui/delimiter_editor/frm_delimit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "core/field.h"
#include "core/file_error.h"
#include "core/program_state.h"
#include "core/tab_file.h"
#include "core/text.h"
#include "ui/application.h"
#include "ui/qt_text.h"
#include "ui/window_look.h"

namespace quorvane {

namespace {

// A box's text as bytes, in the local 8-bit encoding.
std::string box_bytes(const QLineEdit* box) { return bytes_of_text(box->text()); }

// A focus change inside the window; not the window being (de)activated or a menu opening and
// closing, which leave the boxes' own focus as it was.
bool moves_within_window(const QEvent* event) {
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The list of field lines. Gaining the focus makes no line current by itself, so that with no
// line selected the first arrow key (and the "{up}" that Open sends) selects the first line.
class field_list : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    const bool none_selected = selectedItems().isEmpty();
    QListWidget::focusInEvent(event);
    if (none_selected && currentIndex().isValid()) {
      selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
};

QLabel* make_label(QWidget* parent, const char* name, const QString& caption, QRect where) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(where);
  return label;
}

QLineEdit* make_box(QWidget* parent, const char* name, const QString& text, QRect where) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(where);
  return box;
}

// Widens `box`, where its design width is too narrow, so that `sample` shows whole rather
// than scrolled, up to `widest` pixels.
void fit_box(QLineEdit* box, const QString& sample, int widest) {
  // As QLineEdit sizes itself: the text, its own margin of 2 on each side, the text margins and
  // the cursor, inside the style's frame.
  const QMargins margins = box->textMargins();
  const QSize text(
      box->fontMetrics().horizontalAdvance(sample) + 2 * 2 + margins.left() + margins.right() + 1,
      box->height());
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
  const int wanted = std::min(
      box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, box).width(), widest);
  if (wanted > box->width()) box->resize(wanted, box->height());
}

// Gives a number box the list's fixed-pitch font and widens it so that a field number of five
// digits and a sign shows whole.
void fit_field_number(QLineEdit* box) {
  box->setFont(fixed_font(9));
  fit_box(box, QStringLiteral("-32768"), std::numeric_limits<int>::max());
}

QPushButton* make_button(QWidget* parent, const char* name, const QString& caption, QRect where) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(where);
  // No default button, so that the Enter key reaches the boxes.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

frm_delimit::frm_delimit(application& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName("frm_delimit");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Delimiter");
  // A title, a close box and no minimize or maximize button; the border resizes the sample
  // pane.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  if (!QApplication::windowIcon().isNull()) setWindowIcon(QApplication::windowIcon());

  create_menus();
  create_controls();
  // The designed height is taken as the area under the menu bar, so that the bottom row of
  // buttons shows whole; the sample pane lies below it.
  const QRect frame = twips_rect(735, 1875, 7455, 4350);
  move(frame.topLeft());
  centralWidget()->setFixedSize(frame.size());
  create_sample_pane();
  create_layout_menu();
  CMDLG_tab_.Filter = "Tab|*.tab";

  // Load handler.
  Cmd_clear_->setEnabled(false);
  cmd_insfield_->setEnabled(false);
  Cmd_era_->setEnabled(false);
  flg_modified_ = 0;
  idx_field_ = app_.state().nb_field;
}

frm_delimit::~frm_delimit() = default;

void frm_delimit::create_menus() {
  QMenu* mnu_file = menuBar()->addMenu("&File");
  mnu_file->setObjectName("mnu_file");

  QAction* mnu_open = mnu_file->addAction("&Open");
  mnu_open->setObjectName("mnu_open");
  mnu_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
  connect(mnu_open, &QAction::triggered, this, &frm_delimit::mnu_open_click);

  QAction* mnu_save = mnu_file->addAction("&Save");
  mnu_save->setObjectName("mnu_save");
  mnu_save->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
  connect(mnu_save, &QAction::triggered, this, &frm_delimit::mnu_save_click);

  QAction* mnu_svas = mnu_file->addAction("Save &As");
  mnu_svas->setObjectName("mnu_svas");
  mnu_svas->setShortcut(QKeySequence(Qt::Key_F12));
  connect(mnu_svas, &QAction::triggered, this, &frm_delimit::sbr_svas);

  QAction* mnu_return = menuBar()->addAction("Re&turn");
  mnu_return->setObjectName("mnu_return");
  connect(mnu_return, &QAction::triggered, this, &frm_delimit::mnu_return_click);
}

void frm_delimit::create_controls() {
  auto* area = new QWidget(this);
  area->setObjectName("frm_delimit_area");
  area->setFont(sans_font(8.25));
  use_window_colours(area);
  setCentralWidget(area);

  lbl_entree_ =
      make_label(area, "lbl_entree", "Del&imiting work file", twips_rect(240, 180, 1935, 255));
  txt_entree_ = make_box(area, "txt_entree", "", twips_rect(2460, 120, 4635, 315));
  txt_entree_->setEnabled(false);  // display only
  lbl_field_ = make_label(area, "lbl_field", "Fiel&ds", twips_rect(240, 900, 855, 255));

  lst_field_ = new field_list(area);
  lst_field_->setObjectName("lst_field");
  lst_field_->setGeometry(twips_rect(240, 1380, 3735, 2010));
  lst_field_->setFont(fixed_font(9));
  lst_field_->setSelectionMode(QAbstractItemView::SingleSelection);
  lst_field_->setUniformItemSizes(true);

  cmd_insfield_ =
      make_button(area, "cmd_insfield", "Ins&ert field", twips_rect(240, 3660, 1215, 375));
  cmd_new_ = make_button(area, "cmd_new", "Ne&w field", twips_rect(1560, 3660, 1095, 375));
  Cmd_clear_ = make_button(area, "Cmd_clear", "&Clear all", twips_rect(2880, 3660, 1095, 375));
  lbl_fnames_ = make_label(area, "lbl_fnames", "Fiel&d name", twips_rect(4200, 1380, 1335, 255));
  txt_field_ = make_box(area, "txt_field", "", twips_rect(5640, 1320, 1095, 375));
  lbl_name_ = make_label(area, "lbl_name", "Start &position", twips_rect(4200, 1860, 1335, 255));
  Txt_start_ = make_box(area, "Txt_start", "1", twips_rect(5640, 1800, 495, 315));
  lbl_length_ = make_label(area, "lbl_length", "Len&gth", twips_rect(4200, 2340, 1215, 255));
  txt_length_ = make_box(area, "txt_length", "1", twips_rect(5640, 2280, 675, 315));
  lbl_stop_ = make_label(area, "lbl_stop", "Stop positio&n", twips_rect(4200, 2820, 1335, 255));
  txt_stop_ = make_box(area, "txt_stop", "1", twips_rect(5640, 2820, 495, 315));
  cmd_ook_ = make_button(area, "cmd_ook", "<< &OK", twips_rect(6420, 2160, 855, 495));
  Cmd_era_ = make_button(area, "Cmd_era", "Er&ase", twips_rect(6420, 2820, 855, 495));
  for (QLineEdit* box : {Txt_start_, txt_length_, txt_stop_}) fit_field_number(box);
  // A name keeps 10 characters: the name box shows ten capitals whole, within the window's
  // right margin.
  fit_box(txt_field_, QString(10, QLatin1Char('N')),
          twips_rect(0, 0, 7455 - 240, 0).width() - txt_field_->x());

  // A label's access key moves to the next control in tab order that can take the focus. The
  // work-file box is display only, so Alt+I lands in the list. "Fiel&ds" and "Fiel&d name"
  // share D: Alt+D goes to the list, pressed again to the name box, and so on by turns; any
  // other access key in between starts the round again from the list.
  lbl_entree_->setBuddy(lst_field_);
  lbl_field_->setBuddy(lst_field_);
  lbl_fnames_->setBuddy(txt_field_);
  lbl_name_->setBuddy(Txt_start_);
  lbl_length_->setBuddy(txt_length_);
  lbl_stop_->setBuddy(txt_stop_);

  QWidget* tab_order[] = {txt_entree_, lst_field_,  cmd_insfield_, cmd_new_, Cmd_clear_, txt_field_,
                          Txt_start_,  txt_length_, txt_stop_,     cmd_ook_, Cmd_era_};
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i - 1], tab_order[i]);
  }

  connect(lst_field_, &QListWidget::itemSelectionChanged, this, [this] {
    const int row = selected_row();
    if (row >= 0) line_selected(row);
  });
  // A click on the line that is already selected changes no selection but still counts.
  connect(lst_field_, &QListWidget::clicked, this, [this](const QModelIndex& index) {
    if (index.row() == selected_row()) line_selected(index.row());
  });
  connect(cmd_new_, &QPushButton::clicked, this, &frm_delimit::cmd_new_click);
  connect(cmd_insfield_, &QPushButton::clicked, this, &frm_delimit::cmd_insfield_click);
  connect(Cmd_era_, &QPushButton::clicked, this, &frm_delimit::cmd_era_click);
  connect(Cmd_clear_, &QPushButton::clicked, this, &frm_delimit::cmd_clear_click);
  connect(cmd_ook_, &QPushButton::clicked, this, &frm_delimit::cmd_ook_click);
  connect(txt_length_, &QLineEdit::returnPressed, this, &frm_delimit::length_changed_stop);
  connect(txt_stop_, &QLineEdit::returnPressed, this, &frm_delimit::stop_changed_length);

  for (QWidget* box : {Txt_start_, txt_length_, txt_stop_}) box->installEventFilter(this);
  for (QWidget* button : {cmd_insfield_, cmd_new_, Cmd_clear_, cmd_ook_, Cmd_era_}) {
    button->installEventFilter(this);
  }
}

bool frm_delimit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && moves_within_window(event)) {
    app_.platform().send_keys("{HOME}+{END}");
  } else if (event->type() == QEvent::FocusOut && watched == txt_length_ &&
             moves_within_window(event)) {
    length_changed_stop();
  } else if (event->type() == QEvent::Shortcut) {
    // A button's access key takes the focus first, so that the length box's leaving is handled
    // before the click, as it is when the button is clicked with the mouse.
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
      button->setFocus(Qt::ShortcutFocusReason);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void frm_delimit::append_line(std::string line) {
  insert_line(lst_field_->count(), std::move(line));
}

void frm_delimit::insert_line(int row, std::string line) {
  const QSignalBlocker blocker(lst_field_);
  lst_field_->insertItem(row, text_of_bytes(line));
  lines_.insert(lines_.begin() + row, std::move(line));
  fields_changed();
}

void frm_delimit::replace_line(int row, std::string line) {
  lst_field_->item(row)->setText(text_of_bytes(line));
  lines_[static_cast<std::size_t>(row)] = std::move(line);
  fields_changed();
}

void frm_delimit::remove_line(int row) {
  const QSignalBlocker blocker(lst_field_);
  const bool was_selected = row == selected_row();
  delete lst_field_->takeItem(row);
  lines_.erase(lines_.begin() + row);
  fields_changed();
  if (was_selected) {
    lst_field_->clearSelection();
    lst_field_->setCurrentRow(-1);
  }
}

void frm_delimit::clear_lines() {
  const QSignalBlocker blocker(lst_field_);
  lst_field_->clear();
  lines_.clear();
  fields_changed();
}

void frm_delimit::select_line(int row) {
  {
    const QSignalBlocker blocker(lst_field_);
    lst_field_->setCurrentRow(row);
  }
  line_selected(row);
}

int frm_delimit::selected_row() const {
  const QList<QListWidgetItem*> selected = lst_field_->selectedItems();
  return selected.isEmpty() ? -1 : lst_field_->row(selected.front());
}

void frm_delimit::set_boxes(const std::string& name, const std::string& start,
                            const std::string& length, const std::string& stop) {
  txt_field_->setText(text_of_bytes(name));
  Txt_start_->setText(text_of_bytes(start));
  txt_length_->setText(text_of_bytes(length));
  txt_stop_->setText(text_of_bytes(stop));
}

void frm_delimit::fill_from_committed_table() {
  const program_state& state = app_.state();
  if (state.nb_field == 0) return;
  QString work_file = app_.delimiter_box_text();
  const QString not_saved = QStringLiteral(" NOT SAVED");
  if (work_file.endsWith(not_saved)) work_file.chop(not_saved.size());
  txt_entree_->setText(work_file);
  const int count = std::min<int>(state.nb_field, static_cast<int>(state.tab_field.size()));
  for (int i = 0; i < count; ++i) append_line(line_of_entry(state.tab_field[i]));
}

void frm_delimit::line_selected(int row) {
  set_idx_field(row);
  show_band_of(row);
  const field_boxes boxes = boxes_of_line(lines_[static_cast<std::size_t>(row)]);
  set_boxes(boxes.name, boxes.start, boxes.length, boxes.stop);
  Cmd_era_->setEnabled(true);
  Cmd_clear_->setEnabled(true);
  cmd_insfield_->setEnabled(true);
}

void frm_delimit::cmd_new_click() {
  if (!lines_.empty()) {
    const int last = static_cast<int>(lines_.size()) - 1;
    select_line(last);
    txt_field_->clear();
    Txt_start_->setText(text_of_bytes(next_start(lines_.back())));
    txt_length_->setText("1");
    txt_stop_->setText(Txt_start_->text());
  }
  // The new line is current, while the highlight stays on the old last line.
  append_line("");
  set_idx_field(static_cast<int>(lines_.size()) - 1);
  txt_field_->setFocus();
  Cmd_era_->setEnabled(true);
  flg_modified_ = 1;
}

void frm_delimit::cmd_insfield_click() {
  // With no line selected the new line goes to the end.
  int row = selected_row();
  if (row < 0) row = static_cast<int>(lines_.size());
  insert_line(row, "");
  txt_field_->clear();
  Txt_start_->setText("1");
  txt_length_->setText("1");
  txt_stop_->setText("1");
  Cmd_era_->setEnabled(true);
  // Selecting the new empty line empties the four boxes again.
  select_line(row);
  flg_modified_ = 1;
}

void frm_delimit::cmd_era_click() {
  // No line is current when idx_field lies beyond the last line: nothing to erase.
  if (idx_field_ >= static_cast<int>(lines_.size())) return;
  remove_line(idx_field_);
  set_boxes("", "", "", "");
  Cmd_era_->setEnabled(false);
  cmd_new_->setEnabled(true);
  cmd_insfield_->setEnabled(true);
  Cmd_clear_->setEnabled(true);
  lst_field_->setEnabled(true);
}

void frm_delimit::cmd_clear_click() {
  clear_lines();
  txt_entree_->clear();
  Cmd_era_->setEnabled(false);
  lst_field_->setEnabled(true);
  cmd_insfield_->setEnabled(false);
}

void frm_delimit::cmd_ook_click() {
  std::string line = format_field_line(box_bytes(txt_field_), box_bytes(Txt_start_),
                                       box_bytes(txt_length_), box_bytes(txt_stop_));
  if (idx_field_ < static_cast<int>(lines_.size())) {
    // A blank line (the boxes were empty) removes the current line.
    const bool blank = is_blank(line);
    replace_line(idx_field_, std::move(line));
    if (blank) remove_line(idx_field_);
  } else if (!is_blank(line)) {
    // No line is current (the list is empty, or idx_field lies beyond its end): the line is
    // added. idx_field stays, so a further OK replaces the added line only when idx_field now
    // names it, and otherwise appends again.
    append_line(std::move(line));
  }
  cmd_new_->setEnabled(true);
  cmd_insfield_->setEnabled(true);
  Cmd_clear_->setEnabled(true);
  lst_field_->setEnabled(true);
  txt_field_->clear();
  Txt_start_->clear();
  txt_stop_->clear();
  txt_length_->clear();
  flg_modified_ = 1;
}

void frm_delimit::length_changed_stop() {
  txt_stop_->setText(text_of_bytes(stop_of(box_bytes(Txt_start_), box_bytes(txt_length_))));
}

void frm_delimit::stop_changed_length() {
  txt_length_->setText(text_of_bytes(length_of(box_bytes(Txt_start_), box_bytes(txt_stop_))));
}

void frm_delimit::tell_file_error(file_action action, const file_error& error) {
  app_.platform().show_message(text_of_file_error(action, error), message_style::stop, "Delimiter");
}

void frm_delimit::mnu_open_click() {
  platform_services& platform = app_.platform();
  program_state& state = app_.state();
  platform.change_directory(path_of_bytes(state.dir_tab));
  state.recall_marker = "<none>";
  // FileName is kept from the last showing, so the dialog offers the file chosen before.
  CMDLG_tab_.DialogTitle = "Delimiter file to recall";
  CMDLG_tab_.for_saving = false;
  const bool confirmed = platform.show_file_dialog(CMDLG_tab_, this);
  if (confirmed && !CMDLG_tab_.FileName.isEmpty()) {
    // The list is replaced only once the file has been read: Cancel or a file that cannot be
    // read leaves the work as it was.
    const QString name = CMDLG_tab_.FileName;
    try {
      tab_line_ends ends = tab_line_ends::cr;
      std::vector<std::string> read = read_tab_file(bytes_of_path(name), &ends);
      clear_lines();
      txt_entree_->setText(name);
      for (std::string& line : read) append_line(std::move(line));
      // Told before the keys are sent, so that they reach the list and not the message box.
      if (ends == tab_line_ends::lf_alone) {
        platform.show_message(
            "The lines of this file end in LF alone: it was read as Unix text, a field at each "
            "line feed.",
            message_style::information, "Delimiter");
      }
      lst_field_->setFocus();
      platform.send_keys("{up}");
    } catch (const file_error& error) {
      tell_file_error(file_action::read, error);
    }
  }
  state.dir_tab = bytes_of_path(platform.current_directory());
}

void frm_delimit::mnu_save_click() {
  if (!txt_entree_->text().isEmpty()) {
    write_list();
  } else {
    sbr_svas();
  }
}

void frm_delimit::sbr_svas() {
  platform_services& platform = app_.platform();
  program_state& state = app_.state();
  CMDLG_tab_.DefaultExt = "tab";
  CMDLG_tab_.InitDir = path_of_bytes(state.dir_tab);
  CMDLG_tab_.DialogTitle = "Save as...";
  CMDLG_tab_.for_saving = true;
  const bool confirmed = platform.show_file_dialog(CMDLG_tab_, this);
  state.dir_tab = bytes_of_path(platform.current_directory());
  // FileName survives a Cancel; only the dialog's report tells that the user chose nothing.
  if (!confirmed) return;
  const QString name = CMDLG_tab_.FileName;
  if (name.isEmpty()) return;
  const std::string path = bytes_of_path(name);
  if (file_exists(path) &&
      platform.show_message("Warning, this file already exists, continue...",
                            message_style::question,
                            path_of_bytes(upper_case(path))) == message_answer::cancel) {
    return;
  }
  const QString before = txt_entree_->text();
  txt_entree_->setText(name);
  if (write_list() == write_outcome::failed) txt_entree_->setText(before);
}

frm_delimit::write_outcome frm_delimit::write_list() {
  const std::optional<std::string> path = complete_tab_name(bytes_of_path(txt_entree_->text()));
  if (!path) return write_outcome::refused;
  try {
    write_tab_file(*path, lines_);
  } catch (const file_error& error) {
    tell_file_error(file_action::write, error);
    return write_outcome::failed;
  }
  txt_entree_->setText(path_of_bytes(*path));
  flg_modified_ = 0;
  return write_outcome::written;
}

void frm_delimit::mnu_return_click() {
  if (flg_modified_ == 1 &&
      app_.platform().show_message("Warning, exit without saving changes in the file.",
                                   message_style::question_cancel,
                                   "Delimiter") == message_answer::cancel) {
    return;
  }
  commit();
}

void frm_delimit::commit() {
  // nb_field counts the lines in 16 bits: a longer list would wrap it.
  constexpr auto most_lines = std::numeric_limits<decltype(program_state::nb_field)>::max();
  if (lines_.size() > static_cast<std::size_t>(most_lines)) {
    app_.platform().show_message(QString("The list holds %1 lines; at most %2 can be returned.")
                                     .arg(lines_.size())
                                     .arg(most_lines),
                                 message_style::exclamation, "Delimiter");
    return;
  }
  // A number that a 16-bit field member cannot hold stops the commit before anything changes.
  std::vector<typ_field> entries;
  try {
    entries = entries_of_lines(lines_);
  } catch (const layout_line_error& error) {
    app_.platform().show_message(
        QString("Line %1: ").arg(error.line()) + QString::fromStdString(error.range_text()),
        message_style::exclamation, "Delimiter");
    return;
  }

  program_state& state = app_.state();
  app_.set_delimiter_box_text(QString::fromLocal8Bit(state.recall_marker.c_str()));
  state.nb_field = static_cast<std::int16_t>(lines_.size());
  if (lines_.empty() && app_.platform().show_message("Warning, no field is defined, exit anyway.",
                                                     message_style::question_cancel,
                                                     "Delimiter") == message_answer::cancel) {
    return;
  }
  state.tab_field = std::move(entries);
  app_.set_delimiter_box_text(txt_entree_->text());
  const bool modified = flg_modified_ == 1;
  // The window deletes itself once this handler has returned.
  close();
  if (modified) app_.set_delimiter_box_text(app_.delimiter_box_text() + " NOT SAVED");
  app_.show_main_window();
}

}  // namespace quorvane
