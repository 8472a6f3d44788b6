// The main window: start-up, the request of a run, the commands and the end of the program.
#include "ui/main_window/frm_xtract.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/product.h"
#include "core/program_state.h"
#include "core/run.h"
#include "ui/application.h"
#include "ui/main_window/worker_run.h"
#include "ui/progress_window/frm_progress.h"
#include "ui/qt_text.h"
#include "ui/window_look.h"

namespace quorvane {
namespace {

// The leading slash joins the name to a folder; help_file_of removes the double slash this makes
// when the folder already ends in one.
constexpr char help_file_name[] = "/QUORVANE32.HLP";
constexpr char cancelled_text[] = "Extraction cancelled; the output file was not changed.";
constexpr char csv_needs_separator_text[] =
    "CSV quoting needs a field separator: type one, or tick the <Tab> box.";
constexpr char csv_separator_quoted_text[] =
    "CSV quoting needs a field separator without a double quote, CR or LF.";

// Maps the run's notices and questions to message boxes, its busy state to the pointer and its
// derived output name to the output box. Its progress reaches this host only once the run has
// been busy for half a second (the worker run's doing): the first report shows the progress
// window, which goes again as the run stops being busy, before its next notice.
class window_host : public run_host {
 public:
  // The host borrows the platform, the box and the window, so all three must outlive it;
  // mnu_go_click meets this by keeping the host as a local for the length of one command.
  window_host(platform_services& platform, QLineEdit* output_box, QWidget* window,
              std::function<void()> cancel)
      : platform_(platform), output_box_(output_box), window_(window), cancel_(std::move(cancel)) {}

  void tell(notice_kind kind, const std::string& text, const std::string& title) override {
    // A kind that is neither stop nor warning falls through to the information style, so a newly
    // added notice kind would be shown that way until it gets its own case here.
    message_style style = kind == notice_kind::stop      ? message_style::stop
                          : kind == notice_kind::warning ? message_style::exclamation
                                                         : message_style::information;
    platform_.show_message(text_of_bytes(text), style, text_of_bytes(title));
  }

  // True just for the OK answer; closing or refusing the question in another way the platform
  // reports counts as no.
  bool ask(const std::string& text, const std::string& title) override {
    return platform_.show_message(text_of_bytes(text), message_style::question,
                                  text_of_bytes(title)) == message_answer::ok;
  }

  void busy(bool on) override {
    busy_ = on;
    // Each busy period restarts the clock and the speed meter, and the sample of 0 bytes at 0 ms
    // gives the meter a starting point, so that the first real report is measured from the start
    // of the work.
    if (on) {
      clock_.start();
      speed_ = speed_meter();
      speed_.add(0, 0);
    } else if (progress_ != nullptr) {
      // A run that stopped being busy before its first report has no progress window, hence the
      // null check in this branch. The object is finished rather than destroyed, so a later busy
      // period of the same run uses it again.
      progress_->finish();
    }
    platform_.set_pointer(on ? pointer_kind::busy : pointer_kind::normal);
  }

  void set_output_path(const std::string& text) override { set_box_bytes(output_box_, text); }

  // Receives figures relayed by the worker run. The time comes from clock_, which busy(true) must
  // have started first, and the window is created here on demand so that short runs never show
  // one.
  void progress(std::uint64_t bytes_done, std::uint64_t bytes_total) override {
    speed_.add(clock_.elapsed(), bytes_done);
    if (progress_ == nullptr) {
      progress_ = std::make_unique<frm_progress>(window_);
      QObject::connect(progress_.get(), &frm_progress::cancel_requested, cancel_);
    }
    progress_->show_progress(bytes_done, bytes_total, speed_.bytes_per_second());
    // Showing depends on visibility and not on creation, so a window hidden by an earlier finish
    // comes back when the run is busy again.
    if (!progress_->isVisible()) progress_->show();
  }

  // Lets mnu_go_click see, after an exception, whether the run left without its closing
  // busy(false).
  bool is_busy() const { return busy_; }

 private:
  platform_services& platform_;
  QLineEdit* output_box_;
  QWidget* window_;
  std::function<void()> cancel_;
  bool busy_ = false;
  QElapsedTimer clock_;
  speed_meter speed_;
  std::unique_ptr<frm_progress> progress_;
};

// Matches both events Qt can send a focused widget for one keystroke: the ShortcutOverride, which
// asks whether the widget wants the key for itself, and the KeyPress.
bool is_ctrl_x(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return false;
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  // The keypad flag is masked out before an exact comparison, so Ctrl+X matches with or without
  // it, while Ctrl+Shift+X does not.
  return key->key() == Qt::Key_X && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// On this desktop "-" would mean the standard input or output to the run; typed into a box it
// names the file "-" in the current folder.
std::string as_file_path(std::string path) { return path == "-" ? "./-" : path; }

// Why CSV quoting cannot be done with the request's separator, as the batch tool refuses it, or
// nullptr. With nothing between pieces a reader could not part them; inside a quoted piece a
// double quote, CR or LF is data, so a separator holding one could not be told from the data.
const char* csv_separator_refusal(const run_request& request) {
  // Without CSV quoting every separator passes here, the empty one included. With it, "" gets the
  // first text, ";\n" gets the second, and ";" or a tab is accepted.
  if (!request.csv) return nullptr;
  if (request.separator.empty()) return csv_needs_separator_text;
  if (request.separator.find_first_of("\"\r\n") != std::string::npos) {
    return csv_separator_quoted_text;
  }
  return nullptr;
}

}  // namespace

std::string help_file_of(const std::string& dir_start) {
  std::string text = dir_start + help_file_name;
  // The search starts again from the beginning after each erased character, so longer runs of
  // slashes shrink fully: "///" becomes "//" and then "/". A start folder of "/" first gives
  // "//QUORVANE32.HLP" and ends as "/QUORVANE32.HLP".
  for (std::size_t p = text.find("//"); p != std::string::npos; p = text.find("//")) {
    text.erase(p, 1);
  }
  return text;
}

std::string help_file_at_start(const std::string& dir_start, const std::string& program_dir) {
  std::string local = help_file_of(dir_start);
  // With an error code passed in, the file checks do not throw; a path that cannot be examined
  // simply counts as not being there, and the next choice is tried.
  std::error_code error;
  if (std::filesystem::is_regular_file(local, error)) return local;
  // The normalisation works on the text of the path alone, resolving "." and ".." without touching
  // the disk, so the result is readable even if the file turns out to be missing.
  std::filesystem::path installed =
      (std::filesystem::path(program_dir) / QUORVANE_HELP_FROM_PROGRAM).lexically_normal();
  if (std::filesystem::is_regular_file(installed, error)) return installed.string();
  return local;
}

// The order of the steps matters: the menus and controls must exist before the captions are fitted
// and the size is fixed, and the menu bar's height is needed for the window's. The run function
// defaults to the real extraction.
frm_xtract::frm_xtract(application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      run_function_([](const run_request& r, run_host& h) { return run_extraction(r, h); }) {
  setObjectName("frm_xtract");
  // An accepted close deletes the window, so it must be created with new. Its destroyed signal is
  // what main connects to the program's quit.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(product_name);
  setWindowIcon(program_icon());
  setFont(sans_font(8.25));
  // The dialog description is a member shared by the Input and Output commands, so the filter is
  // set once here while choose_file sets the rest before each use.
  CMDLG_file_.Filter = data_file_filter;
  build_menus();
  build_controls();
  // A fixed border; the design size is the client area below the menu bar, which the table's
  // controls fill down to the name-line check box.
  QRect frame = twips_rect(3420, 3030, 8685, 4995);
  move(frame.topLeft());
  client_->setFixedSize(frame.size());
  for (QWidget* control : std::initializer_list<QWidget*>{
           lbl_entree_, lbl_sortie_, lbl_version_, lbl_depart_, lbl_resultat_, lbl_dlm_, lbl_sep_,
           chk_ahead_, cmd_delim_, chk_sep_}) {
    fit_caption(control);
  }
  // The menu bar takes its height from the window, not from the client area; adding it keeps the
  // fixed client size from being squeezed.
  setFixedSize(frame.width(), frame.height() + menuBar()->sizeHint().height());
  load();
}

frm_xtract::~frm_xtract() = default;

// Builds the menus from tables of name, caption, shortcut and handler. The File, Options and Help
// menus are added in the order in which they appear on the bar, which is why the Options menu is
// built between the two tables.
void frm_xtract::build_menus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnu_file");
  struct item {
    QMenu* menu;
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    void (frm_xtract::*command)();
  };
  QMenu* help = nullptr;
  const item file_items[] = {
      {file, "mnu_input", "&Input", QKeySequence(Qt::CTRL | Qt::Key_F12),
       &frm_xtract::mnu_input_click},
      {file, "mnu_output", "&Output", QKeySequence(Qt::CTRL | Qt::Key_F11),
       &frm_xtract::mnu_output_click},
      {file, "mnu_go", "&Go", QKeySequence(Qt::CTRL | Qt::Key_G), &frm_xtract::mnu_go_click},
      {file, "mnu_exit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_X), &frm_xtract::mnu_exit_click},
  };
  for (const item& i : file_items) {
    QAction* action = i.menu->addAction(i.caption);
    action->setObjectName(i.name);
    action->setShortcut(i.shortcut);
    connect(action, &QAction::triggered, this, i.command);
    // The Exit action is kept because eventFilter triggers it when Ctrl+X is pressed in one of the
    // text boxes.
    if (std::string_view(i.name) == "mnu_exit") mnu_exit_ = action;
  }
  build_options_menu();
  // The menu must be created before the table below, since the table copies the pointer's value.
  help = menuBar()->addMenu("&Help");
  help->setObjectName("mnu_help");
  const item help_items[] = {
      {help, "mnu_index", "&Index", QKeySequence(Qt::Key_F1), &frm_xtract::mnu_index_click},
      {help, "mnu_about", "&About...", QKeySequence(), &frm_xtract::mnu_about_click},
  };
  for (const item& i : help_items) {
    QAction* action = i.menu->addAction(i.caption);
    action->setObjectName(i.name);
    action->setShortcut(i.shortcut);
    connect(action, &QAction::triggered, this, i.command);
  }
}

// Creates the option items and then shows the program state in them, so the options in
// app_.state() must already be readable when the window is constructed.
void frm_xtract::build_options_menu() {
  // "O&ptions": Alt+O belongs to the Output box.
  QMenu* options = menuBar()->addMenu("O&ptions");
  options->setObjectName("mnu_options");
  struct check_item {
    const char* name;
    const char* caption;
    void (frm_xtract::*command)(bool);
    // Address of the member that keeps the action, filled in by the loop so that show_run_options
    // can reach it later.
    QAction** action;
  };
  const check_item items[] = {
      {"mnu_lf", "Lines end at &LF (Unix text)", &frm_xtract::mnu_lf_click, &mnu_lf_},
      {"mnu_csv", "&CSV quoting", &frm_xtract::mnu_csv_click, &mnu_csv_},
      {"mnu_trim", "&Trim spaces", &frm_xtract::mnu_trim_click, &mnu_trim_},
      {"mnu_utf8", "Count columns in &UTF-8 characters", &frm_xtract::mnu_utf8_click, &mnu_utf8_},
  };
  for (const check_item& i : items) {
    QAction* action = options->addAction(i.caption);
    action->setObjectName(i.name);
    action->setCheckable(true);
    // Triggered, not toggled: showing the state again sets the checks without a command.
    connect(action, &QAction::triggered, this, i.command);
    *i.action = action;
  }
  // This action is kept in a member because its caption changes with the number of lines; the one
  // for the starting text below has a fixed caption and stays local.
  mnu_skip_ = options->addAction("S&kip first lines...");
  mnu_skip_->setObjectName("mnu_skip");
  connect(mnu_skip_, &QAction::triggered, this, &frm_xtract::mnu_skip_click);
  QAction* comment = options->addAction("Lines &starting with...");
  comment->setObjectName("mnu_comment");
  connect(comment, &QAction::triggered, this, &frm_xtract::mnu_comment_click);
  // Must come after all five kept actions are created, since it uses each of them without a null
  // check.
  show_run_options();
}

void frm_xtract::build_controls() {
  client_ = new QWidget(this);
  client_->setObjectName("frm_xtract_client");
  use_window_colours(client_);
  setCentralWidget(client_);
  // Lets eventFilter notice mouse presses on the bare background.
  client_->installEventFilter(this);

  // The helpers make the controls children of client_, so their positions are relative to the area
  // below the menu bar and Qt deletes them along with it.
  auto label = [this](const char* name, const char* caption, QRect where) {
    auto* l = new QLabel(caption, client_);
    l->setObjectName(name);
    l->setGeometry(where);
    return l;
  };
  auto box = [this](const char* name, const char* text, QRect where) {
    auto* b = new QLineEdit(text, client_);
    b->setObjectName(name);
    b->setGeometry(where);
    return b;
  };

  lbl_entree_ = label("lbl_entree", "&Input file", twips_rect(300, 900, 1575, 255));
  txt_entree_ = box("txt_entree", "", twips_rect(2280, 840, 5235, 375));
  lbl_sortie_ = label("lbl_sortie", "&Output file", twips_rect(240, 3720, 1455, 255));
  txt_sortie_ = box("txt_sortie", "", twips_rect(2280, 3660, 5295, 375));
  lbl_version_ = label("lbl_version", release_text, twips_rect(7080, 120, 1455, 495));
  lbl_version_->setFont(sans_font(8.25, true, true));
  lbl_version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_depart_ = label("lbl_depart", "START", twips_rect(300, 300, 1335, 255));
  lbl_depart_->setFont(sans_font(9.75, true, true));
  lbl_resultat_ = label("lbl_resultat", "RESULT", twips_rect(240, 3180, 1575, 255));
  lbl_resultat_->setFont(sans_font(9.75, true, true));
  lbl_dlm_ = label("lbl_dlm", "Delimiter file", twips_rect(300, 1620, 1215, 255));
  Txt_dlm_ = box("Txt_dlm", "<none>", twips_rect(2280, 1560, 5235, 375));
  // Disabled, so that the text changes through set_delimiter_text and not by typing.
  Txt_dlm_->setEnabled(false);
  lbl_sep_ = label("lbl_sep", "Field &separator", twips_rect(240, 2600, 1455, 255));
  // The same default that sep_clicked puts back when the Tab box is unticked; change both
  // together.
  txt_sep_ = box("txt_sep", ";", twips_rect(2280, 2580, 765, 315));

  chk_ahead_ = new QCheckBox("Output file &with field names ahead", client_);
  chk_ahead_->setObjectName("chk_ahead");
  chk_ahead_->setGeometry(twips_rect(300, 4380, 3195, 435));
  chk_ahead_->setChecked(true);

  cmd_delim_ = new QPushButton("&Define delimiter...", client_);
  cmd_delim_->setObjectName("cmd_delim");
  cmd_delim_->setGeometry(twips_rect(960, 2040, 2475, 375));
  cmd_delim_->setAutoDefault(false);
  connect(cmd_delim_, &QPushButton::clicked, this, [this] {
    if (!running_) app_.open_delimiter_editor();
  });

  chk_sep_ = new QCheckBox("Clic&k here if <Tab> is wanted for separator", client_);
  chk_sep_->setObjectName("chk_sep");
  chk_sep_->setGeometry(twips_rect(3240, 2600, 4215, 255));
  connect(chk_sep_, &QCheckBox::toggled, this, &frm_xtract::sep_clicked);
  // Reports every change of the text, whether typed or set by choose_file, so the application
  // hears of a new input before Go is used.
  connect(txt_entree_, &QLineEdit::textChanged, this, [this] { app_.input_file_changed(); });

  lbl_entree_->setBuddy(txt_entree_);
  lbl_sortie_->setBuddy(txt_sortie_);
  lbl_sep_->setBuddy(txt_sep_);

  QWidget* tab_order[] = {txt_entree_, txt_sortie_, txt_sep_, chk_ahead_, cmd_delim_, chk_sep_};
  // Links neighbouring pairs, so six controls need five calls; the loop stops at i = 4, where i +
  // 1 is the last index.
  for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i], tab_order[i + 1]);
  }
  // These boxes get the Ctrl+X and select-on-entry handling of eventFilter. The delimiter box is
  // left out, as it is disabled and cannot take the focus.
  for (QLineEdit* b : {txt_entree_, txt_sortie_, txt_sep_}) b->installEventFilter(this);
  txt_entree_->setFocus();
}

// All three folders begin as the current directory. It is read once here because the current
// directory can differ later; choose_file then moves dir_data alone, while dir_start stays the
// base of the help file.
void frm_xtract::load() {
  program_state& state = app_.state();
  state.dir_start = bytes_of_path(app_.platform().current_directory());
  state.dir_tab = state.dir_start;
  state.dir_data = state.dir_start;
  state.help_file =
      help_file_at_start(state.dir_start, bytes_of_path(QCoreApplication::applicationDirPath()));
}

QString frm_xtract::delimiter_text() const { return Txt_dlm_->text(); }

void frm_xtract::set_delimiter_text(const QString& text) { set_box_text(Txt_dlm_, text); }

// Uses the same conversion as request_of_controls, so callers see exactly the path a run would be
// given, with "-" turned into "./-".
std::string frm_xtract::input_path() const { return as_file_path(box_path_bytes(txt_entree_)); }

void frm_xtract::choose_file(const QString& title, QLineEdit* box) {
  program_state& state = app_.state();
  // Cleared so that an empty name after the dialog means nothing was chosen; otherwise the name
  // from the previous use could be taken for a new choice.
  CMDLG_file_.FileName.clear();
  CMDLG_file_.InitDir = path_of_bytes(state.dir_data);
  CMDLG_file_.DialogTitle = title;
  // The target box decides the kind of dialog: the output box asks for a file to save, the other
  // for one to open.
  CMDLG_file_.for_saving = box == txt_sortie_;
  app_.platform().show_file_dialog(CMDLG_file_, this);
  QString name = CMDLG_file_.FileName;
  // Read back even when no file was chosen, so the next dialog opens in whatever folder is current
  // after this one.
  state.dir_data = bytes_of_path(app_.platform().current_directory());
  if (!name.isEmpty()) set_box_text(box, name);
}

void frm_xtract::mnu_input_click() {
  if (!running_) choose_file("Input file", txt_entree_);
}

void frm_xtract::mnu_output_click() {
  if (!running_) choose_file("Output file", txt_sortie_);
}

// Takes a snapshot of the controls and the state. The run works from this copy, so events handled
// while it is going on cannot change its fields or paths.
run_request frm_xtract::request_of_controls() const {
  const program_state& state = app_.state();
  run_request request;
  // The tick decides, not the text: while it is set the box shows "<Tab>", which is a display text
  // and must not reach the run as a separator.
  request.separator = chk_sep_->isChecked() ? "\t" : bytes_of_text(txt_sep_->text());
  request.input_path = as_file_path(box_path_bytes(txt_entree_));
  request.output_path = as_file_path(box_path_bytes(txt_sortie_));
  request.names_wanted = chk_ahead_->isChecked();
  // Limits the count to what the table holds: with 10 entries, an nb_field of 3 copies 3, one of
  // 12 copies 10, and one of -1 copies none instead of turning into a huge unsigned number.
  std::size_t count = std::min<std::size_t>(
      state.tab_field.size(), static_cast<std::size_t>(std::max<int>(state.nb_field, 0)));
  request.fields.assign(state.tab_field.begin(), state.tab_field.begin() + count);
  apply_run_options(state.options, request);
  return request;
}

// Runs one extraction from start to finish. worker.run goes on handling events while it waits, so
// other handlers of this window can be entered before it returns; running_ and worker_ tell them a
// run is on, and the flags they set are acted on afterwards.
void frm_xtract::mnu_go_click() {
  if (running_) return;
  const run_request request = request_of_controls();
  // Checked before the worker exists, so a refused request starts no run and leaves the output
  // alone.
  if (const char* refusal = csv_separator_refusal(request)) {
    app_.platform().show_message(refusal, message_style::exclamation, product_name);
    return;
  }
  // Declared before the worker, which keeps a reference to it, so that it is also destroyed after
  // the worker.
  window_host host(app_.platform(), txt_sortie_, this, [this] { cancel_run(); });
  worker_run worker(host);
  run_result result;
  running_ = true;
  worker_ = &worker;
  try {
    result = worker.run(run_function_, request);
  } catch (const std::exception& e) {
    // The run tells the failures it foresees; anything else still ends the command cleanly.
    result.outcome = run_outcome::failed;
    // An exception may have skipped the run's own busy(false); without this the busy pointer and
    // the progress window would stay behind the message.
    if (host.is_busy()) host.busy(false);
    app_.platform().show_message(text_of_bytes(e.what()), message_style::stop, product_name);
  }
  // Both are reset before any close() below. With running_ still true, closeEvent would take the
  // run as unfinished and ignore the close, and worker_ would soon point to a destroyed local.
  worker_ = nullptr;
  running_ = false;
  // Checked first because it skips both the cancellation notice and the result.
  if (end_requested_) {
    // Ended from outside (a signal, the end of the session): no notice waits for anyone.
    close();
    return;
  }
  // Both conditions are needed: an interruption nobody asked for here gets no cancellation notice,
  // and a run that finished before the cancel took effect keeps its outcome and is shown as done.
  if (result.outcome == run_outcome::interrupted && worker.cancel_requested()) {
    // The run has removed its temporary output; an output that existed is as it was.
    result.outcome = run_outcome::cancelled;
    host.tell(notice_kind::information, cancelled_text, product_name);
  }
  // The user closed the window during the run. The close that was ignored then is repeated now,
  // after any cancellation notice and in place of showing a result.
  if (close_after_run_) {
    close_after_run_ = false;
    close();
    return;
  }

  switch (result.outcome) {
    case run_outcome::refused_no_fields:
      // Alt+D presses "&Define delimiter...", which opens the delimiter editor.
      app_.platform().send_keys("%d");
      break;
    case run_outcome::done:
      app_.show_result(result);
      break;
    // The other outcomes need nothing more here: a cancellation has had its notice above, and the
    // run reports the failures it foresees through the host.
    default:
      break;
  }
}

// Does nothing outside a run, when worker_ is null. The pointer is set and cleared without a lock,
// so call this on the user-interface thread.
void frm_xtract::cancel_run() {
  if (worker_ != nullptr) worker_->cancel();
}

// Call this between runs: a run in progress uses the stored function by reference from its worker
// thread.
void frm_xtract::set_run_function(run_function run) { run_function_ = std::move(run); }

void frm_xtract::mnu_exit_click() {
  if (running_) return;
  platform_services& platform = app_.platform();
  // The help window is closed before the question, and stays closed even if the answer is no.
  platform.help_quit(path_of_bytes(app_.state().help_file));
  if (platform.show_message("Are you sure you want to quit?", message_style::question,
                            product_name) == message_answer::ok) {
    end_program();
  }
}

void frm_xtract::mnu_index_click() {
  if (!running_) app_.platform().help_contents(path_of_bytes(app_.state().help_file));
}

void frm_xtract::mnu_about_click() {
  if (!running_)
    app_.platform().show_message(release_text, message_style::information, product_name);
}

// This and the next three handlers store the new state first and then report the change, so
// whoever reacts to it reads the new value.
void frm_xtract::mnu_lf_click(bool checked) {
  app_.state().options.line_end = checked ? line_rule::lf : line_rule::cr;
  app_.run_options_changed();
}

void frm_xtract::mnu_csv_click(bool checked) {
  app_.state().options.csv = checked;
  app_.run_options_changed();
}

void frm_xtract::mnu_trim_click(bool checked) {
  app_.state().options.trim = checked;
  app_.run_options_changed();
}

void frm_xtract::mnu_utf8_click(bool checked) {
  app_.state().options.columns = checked ? column_rule::utf8 : column_rule::bytes;
  app_.run_options_changed();
}

void frm_xtract::mnu_skip_click() {
  run_options& options = app_.state().options;
  const std::optional<QString> answer =
      app_.platform().ask_text("Lines to leave out at the start of the input (0 for none):",
                               QString::number(options.skip_lines), product_name);
  // No answer means the question was cancelled; the setting stays as it was.
  if (!answer) return;
  bool whole = false;
  // Spaces around the number are accepted, so " 12 " gives 12. Empty text, "2.5", "-1" or a number
  // too large for 64 bits leaves whole false, and the old setting is kept.
  const qulonglong lines = answer->trimmed().toULongLong(&whole);
  if (!whole) {
    app_.platform().show_message(
        "Skip first lines needs a whole number of lines, not \"" + *answer + "\".",
        message_style::exclamation, product_name);
    return;
  }
  options.skip_lines = lines;
  app_.run_options_changed();
}

void frm_xtract::mnu_comment_click() {
  run_options& options = app_.state().options;
  const std::optional<QString> answer =
      app_.platform().ask_text("Leave out the lines that start with this text (empty for none):",
                               text_of_bytes(options.comment), product_name);
  if (!answer) return;
  // An empty answer is stored and turns the rule off, unlike a cancelled question. The text is not
  // trimmed, so leading and trailing spaces count as part of it.
  options.comment = bytes_of_text(*answer);
  app_.run_options_changed();
}

void frm_xtract::show_run_options() {
  const run_options& options = app_.state().options;
  mnu_lf_->setChecked(options.line_end == line_rule::lf);
  mnu_csv_->setChecked(options.csv);
  mnu_trim_->setChecked(options.trim);
  mnu_utf8_->setChecked(options.columns == column_rule::utf8);
  // With 3 lines to skip the caption reads "Skip first lines (3)...", so the setting can be seen
  // without opening the question; 0 shows the plain caption.
  mnu_skip_->setText(options.skip_lines == 0
                         ? QString("S&kip first lines...")
                         : QString("S&kip first lines (%1)...").arg(options.skip_lines));
}

// During a run the window cannot close yet, so the wish is recorded and mnu_go_click closes it
// once the worker has stopped. Repeated requests merely set the same flag and cancel again.
void frm_xtract::end_on_request() {
  if (running_) {
    end_requested_ = true;
    cancel_run();
    return;
  }
  close();
}

void frm_xtract::end_program() {
  // Set before close() so that closeEvent does not ask the help window to quit a second time.
  ending_ = true;
  close();
}

// Every way of ending passes through here, so the help window and the two secondary windows are
// dealt with in one place, before the close is accepted.
void frm_xtract::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run is cancelled first; the window closes, ending the program, once it has stopped.
    close_after_run_ = true;
    cancel_run();
    // Accepting now would delete the window while mnu_go_click is still waiting in it for the
    // worker.
    event->ignore();
    return;
  }
  // Exit has closed the help window already, before its question.
  if (!ending_) app_.platform().help_quit(path_of_bytes(app_.state().help_file));
  app_.unload_result_view();
  app_.unload_delimiter_editor();
  event->accept();
}

// Unticking puts back ";" and not the text that stood there before the tick, so a separator typed
// earlier is lost.
void frm_xtract::sep_clicked(bool checked) { set_box_text(txt_sep_, checked ? "<Tab>" : ";"); }

// A click on the empty background closes the result view and the delimiter editor, except during a
// run.
void frm_xtract::background_clicked() {
  if (running_) return;
  app_.unload_result_view();
  app_.unload_delimiter_editor();
}

bool frm_xtract::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt passes a mouse press that a child ignores, such as one on a plain label, on to its
      // parent. Looking for a child at that point keeps clicks on captions from counting as
      // background clicks.
      if (client_->childAt(mouse->position().toPoint()) == nullptr) background_clicked();
    }
    return QMainWindow::eventFilter(watched, event);
  }
  // From here on the watched object is one of the three text boxes. Exit is triggered on the
  // KeyPress alone, since the override that comes before it belongs to the same keystroke and
  // would ask the question twice.
  if (is_ctrl_x(event)) {
    // Ctrl+X is Exit here, not cut: the box must neither claim the shortcut nor cut.
    if (event->type() == QEvent::KeyPress) mnu_exit_->trigger();
    return true;
  }
  if (event->type() == QEvent::FocusIn) {
    Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Coming back from another window or a menu is no new visit to the box.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // Home followed by Shift+End selects the whole text, so on a fresh visit typing replaces
      // what the box held.
      app_.platform().send_keys("{HOME}+{END}");
    }
  }
  // The focus event still goes on to the box, which needs it to show its cursor.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace quorvane
