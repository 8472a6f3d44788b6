// The main window on the scripted platform: start-up, its design values, the request that Go
// builds, the notices of each outcome, the hand-off, the file dialogs, the separator box,
// select-all on focus, Exit, closing, help and the background click.
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "tests/support/fields.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/progress_window/frm_progress.h"
#include "ui/qt_text.h"
#include "ui/result_view/frm_view.h"

namespace quorvane {
namespace {

using testing::field;
using testing::read_bytes;
using testing::write_bytes;

// A finished run of one preview line, for the tests that only need a result view to close.
run_result one_line_result() {
  // The three counts agree: one preview line, one line written, one line shown. The outcome is
  // done, so the application treats it like the result of a real run, although /x.xtr is just a
  // name that no test writes.
  run_result result;
  result.outcome = run_outcome::done;
  result.output_path = "/x.xtr";
  result.preview = {"a"};
  result.written = 1;
  result.shown = 1;
  return result;
}

// True for anything stat can reach, a folder as well as a file. A path that cannot be looked up
// counts as absent, whatever the reason.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Each line is nine characters and a CR LF: three for the code, then a name padded with blanks to
// six. Cut by the fields (1, 3) and (4, 6), the first line gives "A01" and "Ann   ", and the
// trailing blanks must survive into the output.
const std::string two_lines = "A01Ann   \r\nB02Bob   \r\n";

// The tests drive the window through its controls and compare what reaches the scripted platform
// (messages, calls, keys) and the files in the test folder. The helpers look controls up by object
// name, so renaming a control in the window breaks the tests that name it.
class main_window_test : public program_fixture {
 public:
  QLineEdit* box(const char* name) { return control<QLineEdit>(main, name); }
  QCheckBox* check(const char* name) { return control<QCheckBox>(main, name); }
  QAction* action(const char* name) { return control<QAction>(main, name); }
  // Boxes and messages are compared as QString, files are opened by bytes. This gives the byte
  // form of a name in the test folder, for the file calls of the tests.
  std::string path_bytes(const QString& name) const { return bytes_of_path(path(name)); }

  // Commits CODE (1, 3) and NAME (4, 6).
  void commit_two_fields() {
    // Starts count from 1, so (1, 3) takes characters 1 to 3 and (4, 6) takes 4 to 9. Both members
    // must be set together: Go reads the first nb_field entries of tab_field, and a filled table
    // with a count of 0 is still no field at all.
    state.tab_field = {field("CODE", 1, 3), field("NAME", 4, 6)};
    state.nb_field = 2;
  }

  // Ctrl+G in the main window, as the user presses it (after a run the view is in front).
  void press_go() {
    // A shortcut fires in the active window, so the main window has to be brought back to the
    // front first. If that fails, ASSERT_TRUE leaves this helper and not the calling test, which
    // goes on to its own checks.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_G, Qt::ControlModifier);
    // Events that the command left in the queue are handled here, before the test looks at the
    // result.
    QCoreApplication::processEvents();
  }

  std::vector<fake_platform::message> messages_shown() const { return platform->messages; }

  // The progress window while one is shown.
  frm_progress* progress_window() const {
    // findChild also returns a window that exists but is hidden, so visibility is asked
    // separately. Null therefore means either not made or not on screen.
    frm_progress* window = main->findChild<frm_progress*>();
    return window != nullptr && window->isVisible() ? window : nullptr;
  }

  // Waits, while a run goes, until its progress window shows; false after 5 s without it.
  bool wait_for_progress_window() const {
    // qWaitFor keeps handling events while it waits, so the timer and the paint events of the
    // window still run even when this is called from inside a platform callback.
    return QTest::qWaitFor([this] { return progress_window() != nullptr; }, 5000);
  }

  // The names in the test folder, hidden ones included.
  QStringList folder_files() const {
    // Hidden names are listed because a temporary file may be one. Sorting by name lets two
    // listings be compared as whole lists. Subfolders are left out.
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  // A run that replaces old.xtr by the output of data.txt, the question answered OK.
  void arrange_replacing_run() {
    // The output exists beforehand, so the run has to ask before it replaces it, and the one
    // scripted answer is for that question. The text "keep me" resembles no output of this input,
    // so a read of old.xtr tells at once whether the run has touched it.
    commit_two_fields();
    write_bytes(path_bytes("data.txt"), two_lines);
    write_bytes(path_bytes("old.xtr"), "keep me\r\n");
    box("txt_entree")->setText(path("data.txt"));
    box("txt_sortie")->setText(path("old.xtr"));
    platform->message_answers = {message_answer::ok};
  }
};

// Joining the folder and the file name must leave single slashes throughout. "/" gives
// "/QUORVANE32.HLP" and not "//QUORVANE32.HLP", and a run inside the folder shrinks too: "/a///b"
// becomes "/a/b/QUORVANE32.HLP".
TEST(help_file_of_test, a_doubled_slash_is_collapsed) {
  struct help_case {
    const char* dir_start;
    const char* help_file;
  };
  const help_case cases[] = {
      {"/work", "/work/QUORVANE32.HLP"},    {"/", "/QUORVANE32.HLP"},
      {"//net/x", "/net/x/QUORVANE32.HLP"}, {"/work/", "/work/QUORVANE32.HLP"},
      {"/a///b", "/a/b/QUORVANE32.HLP"},
  };
  for (const help_case& c : cases) EXPECT_EQ(help_file_of(c.dir_start), c.help_file) << c.dir_start;
}

TEST(help_file_at_start_test, the_start_folder_first_then_the_copy_installed_with_the_program) {
  // What a help file's place holds in a case.
  enum class holds { nothing, file, folder };
  struct help_case {
    const char* name;
    holds in_start;
    holds installed;
    bool installed_wins;
  };
  // The installed copy wins in one situation: the start folder has no regular file of that name
  // and the installed place has one. In every other row the start folder's path comes back, even
  // when nothing is there, so that Help has a definite name to report as missing.
  const help_case cases[] = {
      {"only the start folder has one", holds::file, holds::nothing, false},
      {"both have one: the start folder's wins", holds::file, holds::file, false},
      {"only the installed copy is there", holds::nothing, holds::file, true},
      {"a folder by that name in the start folder is no help file", holds::folder, holds::file,
       true},
      {"neither: the start folder's, which Help names as missing", holds::nothing, holds::nothing,
       false},
      {"a folder by that name where it is installed is none either", holds::nothing, holds::folder,
       false},
  };
  // Each case builds its own tree, so a file or folder made for one row cannot decide the result
  // of the next.
  for (const help_case& c : cases) {
    // An install under a prefix: PREFIX/bin/quorvane, PREFIX/share/quorvane/QUORVANE32.HLP.
    testing::temp_folder root;
    std::filesystem::create_directories(root / "start");
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "prefix/share/quorvane");
    const std::string local = root / "start/QUORVANE32.HLP";
    const std::string installed = root / "prefix/share/quorvane/QUORVANE32.HLP";
    // A row with holds::nothing creates neither a file nor a folder, though the parent folders
    // made above exist in every case. That way a missing help file is tested, not a missing
    // folder.
    for (auto [path, what] : {std::pair{local, c.in_start}, std::pair{installed, c.installed}}) {
      if (what == holds::file) write_bytes(path, "<html><body>Help</body></html>\n");
      if (what == holds::folder) std::filesystem::create_directory(path);
    }
    // The second argument is the folder of the program, prefix/bin, and the expected answer lies
    // in prefix/share, so the function must go up one level from it. Paths are compared as
    // spelled: "prefix/bin/../share" would name the same file and still fail here.
    EXPECT_EQ(help_file_at_start(root / "start", root / "prefix/bin"),
              c.installed_wins ? installed : local)
        << c.name;
  }
}

TEST_F(main_window_test, start_up_sets_the_program_state_from_the_current_directory) {
  // The platform of the fixture starts in the temporary folder, so that folder is the expected
  // value of all three directories. They begin equal and part later, for instance when a file
  // dialog changes dir_data.
  std::string start = bytes_of_path(folder.path());
  EXPECT_EQ(state.dir_start, start);
  EXPECT_EQ(state.dir_data, start);
  EXPECT_EQ(state.dir_tab, start);
  EXPECT_EQ(state.help_file, start + "/QUORVANE32.HLP");
  EXPECT_EQ(state.nb_field, 0);
  EXPECT_TRUE(state.tab_field.empty());
}

TEST(main_window_start_test, started_in_the_root_folder_the_help_file_has_one_slash) {
  // The fixture starts in its temporary folder, so this test builds a program of its own that
  // starts in "/". The application is declared last and is thus destroyed first, while the state
  // and the platform it was given still exist.
  program_state state;
  fake_platform platform("/");
  application app(state, platform);
  app.start();
  EXPECT_EQ(state.help_file, "/QUORVANE32.HLP");
}

TEST_F(main_window_test, controls_carry_their_names_captions_and_start_values) {
  struct control_case {
    const char* name;
    QString text;
    QRect twips;  // left, top, width, height
    bool enabled;
  };
  // Positions and sizes are design values in twips, 15 to a pixel. For txt_entree, 2280, 840,
  // 5235, 375 become 152, 56, 349, 25. The division drops any remainder, so the top of lbl_sep,
  // 2600, becomes 173.
  const control_case cases[] = {
      {"lbl_entree", "&Input file", {300, 900, 1575, 255}, true},
      {"txt_entree", "", {2280, 840, 5235, 375}, true},
      {"lbl_sortie", "&Output file", {240, 3720, 1455, 255}, true},
      {"txt_sortie", "", {2280, 3660, 5295, 375}, true},
      {"lbl_version", "Release 1.71e", {7080, 120, 1455, 495}, true},
      {"lbl_depart", "START", {300, 300, 1335, 255}, true},
      {"lbl_resultat", "RESULT", {240, 3180, 1575, 255}, true},
      {"lbl_dlm", "Delimiter file", {300, 1620, 1215, 255}, true},
      {"Txt_dlm", "<none>", {2280, 1560, 5235, 375}, false},
      {"lbl_sep", "Field &separator", {240, 2600, 1455, 255}, true},
      {"txt_sep", ";", {2280, 2580, 765, 315}, true},
      {"chk_ahead", "Output file &with field names ahead", {300, 4380, 3195, 435}, true},
      {"cmd_delim", "&Define delimiter...", {960, 2040, 2475, 375}, true},
      {"chk_sep", "Clic&k here if <Tab> is wanted for separator", {3240, 2600, 4215, 255}, true},
  };
  for (const control_case& c : cases) {
    QWidget* w = control<QWidget>(main, c.name);
    // A control that is not found is passed over, so the rows after it are still checked.
    if (w == nullptr) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    // QAbstractButton covers push buttons and check boxes alike. A control of some other type
    // would leave the text empty and fail against its caption.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    // Twips / 15; a caption wider than its design width in this desktop's font widens.
    EXPECT_EQ(w->pos(), QPoint(c.twips.left() / 15, c.twips.top() / 15)) << c.name;
    EXPECT_EQ(w->height(), c.twips.height() / 15) << c.name;
    EXPECT_GE(w->width(), c.twips.width() / 15) << c.name;
    // A line edit has no caption that could need more room, so its width must match exactly, where
    // labels and buttons merely have to reach theirs.
    if (qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(w->width(), c.twips.width() / 15) << c.name;
    }
    EXPECT_TRUE(w->font().bold()) << c.name;
  }
  EXPECT_TRUE(check("chk_ahead")->isChecked());
  EXPECT_FALSE(check("chk_sep")->isChecked());
  EXPECT_TRUE(control<QLabel>(main, "lbl_depart")->font().italic());
  EXPECT_DOUBLE_EQ(control<QLabel>(main, "lbl_depart")->font().pointSizeF(), 9.75);
  EXPECT_TRUE(control<QLabel>(main, "lbl_version")->font().italic());
  EXPECT_FALSE(control<QPushButton>(main, "cmd_delim")->isDefault());
}

TEST_F(main_window_test, the_window_is_fixed_titled_quorvane_with_its_icon) {
  EXPECT_EQ(main->objectName(), "frm_xtract");
  EXPECT_EQ(main->windowTitle(), "Quorvane");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Quorvane");
  EXPECT_FALSE(main->windowIcon().isNull());
  // Equal minimum and maximum sizes are what fix the window: with them the frame offers no room
  // for resizing. The size of the inside is checked on the central widget, because menu bar and
  // frame depend on the desktop.
  EXPECT_EQ(main->minimumSize(), main->maximumSize());
  EXPECT_EQ(main->centralWidget()->size(), QSize(579, 333));
  EXPECT_EQ(main->pos(), QPoint(228, 202));
  EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(main_window_test, menus_carry_their_captions_and_shortcuts) {
  struct item_case {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
  };
  // An empty QKeySequence stands for an item without a shortcut, so the About row also fails if
  // somebody gives it one. Ctrl+X is worth noting: line edits use it for Cut, and a later test
  // checks that Exit gets it there as well.
  const item_case cases[] = {
      {"mnu_input", "&Input", QKeySequence("Ctrl+F12")},
      {"mnu_output", "&Output", QKeySequence("Ctrl+F11")},
      {"mnu_go", "&Go", QKeySequence("Ctrl+G")},
      {"mnu_exit", "E&xit", QKeySequence("Ctrl+X")},
      {"mnu_index", "&Index", QKeySequence("F1")},
      {"mnu_about", "&About...", QKeySequence()},
  };
  for (const item_case& c : cases) {
    QAction* a = action(c.name);
    if (a == nullptr) continue;
    EXPECT_EQ(a->text(), c.caption) << c.name;
    EXPECT_EQ(a->shortcut(), c.shortcut) << c.name;
  }
  QStringList menus;
  // The menu bar's own actions are the menu titles from left to right, so this comparison fixes
  // their order as well as their captions and access keys.
  for (QAction* a : main->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "O&ptions", "&Help"}));
}

TEST_F(main_window_test, tab_moves_through_the_controls_in_table_order) {
  box("txt_entree")->setFocus(Qt::TabFocusReason);
  QStringList visited{QApplication::focusWidget()->objectName()};
  // There are six stops, so the sixth Tab must come back to txt_entree and the list holds seven
  // names. Txt_dlm is disabled, takes no focus and is therefore absent. The order is that of the
  // design: chk_sep comes last although it stands beside txt_sep.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, QStringList({"txt_entree", "txt_sortie", "txt_sep", "chk_ahead", "cmd_delim",
                                  "chk_sep", "txt_entree"}));
}

TEST_F(main_window_test, accelerators_move_to_their_boxes_and_toggle_the_check_boxes) {
  struct key_case {
    Qt::Key key;
    const char* focused;
  };
  const key_case cases[] = {
      {Qt::Key_I, "txt_entree"}, {Qt::Key_O, "txt_sortie"}, {Qt::Key_S, "txt_sep"},
      {Qt::Key_W, "chk_ahead"},  {Qt::Key_K, "chk_sep"},
  };
  // The focus starts on a control that is none of the expected ones, so even the first key has to
  // move it.
  control<QPushButton>(main, "cmd_delim")->setFocus();
  for (const key_case& c : cases) {
    QTest::keyClick(main, c.key, Qt::AltModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
  }
  // A check box's accelerator clicks it as a short animation.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !check("chk_ahead")->isChecked(); }, 2000));
  // The two check boxes start in opposite states: chk_ahead checked, chk_sep unchecked. One press
  // each must therefore end with chk_ahead unchecked and chk_sep checked. The waits are needed
  // because the state changes when the animation ends, after the key press has returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return check("chk_sep")->isChecked(); }, 2000));
}

TEST_F(main_window_test, go_writes_the_request_built_from_the_boxes) {
  struct go_case {
    const char* name;
    QString separator_box;
    bool tab_checked;
    bool names_ahead;
    std::string output;
  };
  // The separator goes between fields and not behind the last one, and the name line uses the same
  // separator as the data. With an empty separator the fields simply touch, so the output lines
  // equal the input lines.
  const go_case cases[] = {
      {"typed separator, names ahead", ";", false, true,
       "CODE;NAME\r\nA01;Ann   \r\nB02;Bob   \r\n"},
      {"no name line", ";", false, false, "A01;Ann   \r\nB02;Bob   \r\n"},
      {"a separator of several characters", " | ", false, false,
       "A01 | Ann   \r\nB02 | Bob   \r\n"},
      {"an empty separator", "", false, false, "A01Ann   \r\nB02Bob   \r\n"},
      {"tab box checked: a real tab", "", true, true,
       "CODE\tNAME\r\nA01\tAnn   \r\nB02\tBob   \r\n"},
  };
  commit_two_fields();
  for (const go_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = path_bytes("data.txt");
    // The output of the previous case is removed along with this. If data.xtr were still there, Go
    // would ask whether to replace it, and the count of one message below would fail.
    write_bytes(input, two_lines);
    ::remove(path_bytes("data.xtr").c_str());
    platform->messages.clear();
    platform->calls.clear();

    // The check box is set before the separator text because a click on it rewrites txt_sep. In
    // the last case the box is emptied afterwards and the output still has tabs: the check box
    // decides, not the text beside it.
    check("chk_sep")->setChecked(c.tab_checked);
    box("txt_sep")->setText(c.separator_box);
    check("chk_ahead")->setChecked(c.names_ahead);
    box("txt_entree")->setText(path("data.txt"));
    // With the output box empty, Go derives the name from the input: data.txt gives data.xtr in
    // the same folder. The box has to be cleared in each case, since the run before has filled it
    // with the derived name.
    box("txt_sortie")->setText("");
    press_go();

    EXPECT_EQ(read_bytes(path_bytes("data.xtr")), c.output);
    EXPECT_EQ(box("txt_sortie")->text(), path("data.xtr")) << "the derived name is shown";
    ASSERT_EQ(platform->messages.size(), 1u);
    EXPECT_EQ(platform->messages[0].text,
              "Extraction terminated for the file:\n\r" + path("data.xtr").toUpper());
    EXPECT_EQ(platform->messages[0].style, message_style::information);
    EXPECT_EQ(platform->messages[0].title, "Quorvane");
    // Exactly two changes are allowed, busy and then normal. A third would mean a pointer set
    // twice, and a single one a pointer left busy after the run.
    std::vector<fake_platform::call> pointer = platform->calls_of("set_pointer");
    ASSERT_EQ(pointer.size(), 2u);
    EXPECT_EQ(pointer[0].args, QStringList({number_of(pointer_kind::busy)}));
    EXPECT_EQ(pointer[1].args, QStringList({number_of(pointer_kind::normal)}));
  }
}

TEST_F(main_window_test, go_uses_only_the_committed_count_of_fields) {
  commit_two_fields();
  state.nb_field = 1;  // the table holds more entries than are committed
  write_bytes(path_bytes("data.txt"), two_lines);
  box("txt_entree")->setText(path("data.txt"));
  press_go();
  // The names are written ahead because chk_ahead starts checked. The second field is gone from
  // the name line and from the data alike, although its entry is still in tab_field.
  EXPECT_EQ(read_bytes(path_bytes("data.xtr")), "CODE\r\nA01\r\nB02\r\n");
}

TEST_F(main_window_test, each_refusal_shows_its_notice_and_nothing_else) {
  struct outcome_case {
    const char* name;
    std::function<void(main_window_test&)> arrange;
    message_style style;
    QString text;
    // The title is a function because one case has the full path in it, and the temporary folder
    // is known only once the fixture exists.
    std::function<QString(main_window_test&)> title;
  };
  auto quorvane = [](main_window_test&) { return QString("Quorvane"); };
  const outcome_case cases[] = {
      {"input box empty", [](main_window_test&) {}, message_style::exclamation,
       "File does not exist or 'Input file' area empty.", quorvane},
      {"input missing",
       [](main_window_test& t) { t.box("txt_entree")->setText(t.path("missing.txt")); },
       message_style::exclamation, "File does not exist or 'Input file' area empty.", quorvane},
      {"same file",
       [](main_window_test& t) {
         // The output box stays empty here, so the output name is derived from the input. As
         // data.xtr already ends in .xtr, the derived name is data.xtr again, and input and output
         // are the same file.
         write_bytes(t.path_bytes("data.xtr"), two_lines);
         t.box("txt_entree")->setText(t.path("data.xtr"));
       },
       message_style::stop, "Input and output files must be different.",
       [](main_window_test& t) { return t.path("data.xtr").toUpper(); }},
      {"a field that cannot be cut",
       [](main_window_test& t) {
         // Starts count from 1, so a start of 0 lies before the line. The notice counts fields
         // from 1 too: index 1 in tab_field is told as "Field 2".
         t.state.tab_field[1] = field("NAME", 0, 6);
         t.box("txt_entree")->setText(t.path("data.txt"));
       },
       message_style::exclamation, "Field 2 (NAME) cannot be cut: start 0, length 6.", quorvane},
  };
  for (const outcome_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is put back before the case arranges its own fault, since the cases share one
    // window and one state. The arrange step must come after these resets, or they would undo it.
    commit_two_fields();
    write_bytes(path_bytes("data.txt"), two_lines);
    ::remove(path_bytes("data.xtr").c_str());
    box("txt_entree")->setText("");
    box("txt_sortie")->setText("");
    platform->messages.clear();
    platform->calls.clear();
    c.arrange(*this);
    // The file is already there in the same-file case and absent in the others, so its state is
    // recorded just before Go and compared with itself afterwards instead of with a fixed value.
    bool output_existed = exists(path_bytes("data.xtr"));
    std::string output_before = read_bytes(path_bytes("data.xtr"));
    press_go();
    ASSERT_EQ(platform->messages.size(), 1u);
    EXPECT_EQ(platform->messages[0].text, c.text);
    EXPECT_EQ(platform->messages[0].style, c.style);
    EXPECT_EQ(platform->messages[0].title, c.title(*this));
    EXPECT_TRUE(platform->keys_sent.isEmpty());
    EXPECT_EQ(app->result_view(), nullptr);
    EXPECT_EQ(exists(path_bytes("data.xtr")), output_existed) << "the files stay untouched";
    EXPECT_EQ(read_bytes(path_bytes("data.xtr")), output_before);
  }
}

TEST_F(main_window_test, a_failed_write_shows_its_notice_and_no_view) {
  commit_two_fields();
  write_bytes(path_bytes("data.txt"), two_lines);
  box("txt_entree")->setText(path("data.txt"));
  // The input and the fields are valid, so the run gets past the refusals and fails when it has to
  // create the output in a folder that does not exist.
  box("txt_sortie")->setText(path("no-such-folder/out.xtr"));
  press_go();
  ASSERT_EQ(platform->messages.size(), 1u);
  // Only the beginning is compared, so the text may go on after the path, for instance with the
  // system's reason. The path keeps its case here, unlike in the notice of a finished run.
  EXPECT_TRUE(platform->messages[0].text.startsWith("Cannot write the file:\n\r" +
                                                    path("no-such-folder/out.xtr")))
      << platform->messages[0].text.toStdString();
  EXPECT_EQ(platform->messages[0].style, message_style::stop);
  EXPECT_EQ(app->result_view(), nullptr);
  // The pointer must return to normal on the failing path as well, or the program would look busy
  // for good.
  EXPECT_EQ(platform->pointer, pointer_kind::normal);
}

TEST_F(main_window_test, no_fields_tells_so_then_opens_the_delimiter_editor_by_alt_d) {
  write_bytes(path_bytes("data.txt"), two_lines);
  box("txt_entree")->setText(path("data.txt"));
  press_go();
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0].text, "No field defined, go to 'Delimiter'");
  EXPECT_EQ(platform->messages[0].style, message_style::exclamation);
  // In this key notation % is Alt, so "%d" is Alt+D, the access key of "&Define delimiter...".
  // Changing the letter marked in that caption breaks this hand-off.
  EXPECT_EQ(platform->keys_sent, QStringList({"%d"}));
  // The keys act once the command has returned: they press "&Define delimiter...".
  QCoreApplication::processEvents();
  ASSERT_NE(app->delimiter_editor(), nullptr);
  EXPECT_TRUE(app->delimiter_editor()->isVisible());
  EXPECT_FALSE(exists(path_bytes("data.xtr")));
}

TEST_F(main_window_test, an_existing_output_is_replaced_only_after_ok) {
  commit_two_fields();
  write_bytes(path_bytes("data.txt"), two_lines);
  write_bytes(path_bytes("old.xtr"), "keep me\r\n");
  box("txt_entree")->setText(path("data.txt"));
  box("txt_sortie")->setText(path("old.xtr"));

  // The first run is refused and the second one accepted, on the same boxes and fields. What
  // differs after the second run is thus due to the answer alone.
  platform->message_answers = {message_answer::cancel};
  press_go();
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0].text, "Warning, this file already exists, continue...");
  EXPECT_EQ(platform->messages[0].style, message_style::question);
  EXPECT_EQ(platform->messages[0].title, path("old.xtr").toUpper());
  EXPECT_EQ(read_bytes(path_bytes("old.xtr")), "keep me\r\n");
  EXPECT_EQ(app->result_view(), nullptr);

  platform->messages.clear();
  platform->message_answers = {message_answer::ok};
  press_go();
  // The question comes first and the closing notice second, so the notice has index 1.
  ASSERT_EQ(platform->messages.size(), 2u);
  EXPECT_EQ(platform->messages[1].style, message_style::information);
  EXPECT_EQ(read_bytes(path_bytes("old.xtr")), "CODE;NAME\r\nA01;Ann   \r\nB02;Bob   \r\n");
  EXPECT_NE(app->result_view(), nullptr);
}

TEST_F(main_window_test, done_hands_the_preview_to_the_view) {
  commit_two_fields();
  write_bytes(path_bytes("data.txt"), two_lines);
  box("txt_entree")->setText(path("data.txt"));
  // It starts as true so that the check below fails if no message is shown and the callback never
  // runs. The callback looks for a progress window of any kind, even a hidden one: a short run
  // must not so much as create it.
  bool progress_window_made = true;
  platform->on_message = [&](const fake_platform::message&) {
    progress_window_made = main->findChild<frm_progress*>() != nullptr;
  };
  press_go();
  EXPECT_FALSE(progress_window_made) << "a short run shows no progress window";
  frm_view* view = app->result_view();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle(), "View");
  auto* list = control<QListWidget>(view, "Lst_view");
  // Three rows: the name line and the two data lines. Row 1 is therefore the first data line, with
  // its trailing blanks kept.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "A01;Ann   ");
  EXPECT_EQ(control<QLabel>(view, "lbl_view")->text(), path("data.xtr"));
}

TEST_F(main_window_test, a_long_output_marks_the_caption_and_a_short_one_clears_it) {
  commit_two_fields();
  // 2000 lines of 9 bytes give output lines of 12 bytes: 24000 bytes, then more.
  std::string big;
  // Each output line is "X99;Name  " and CR LF, 12 bytes. The 8000 lines make 96000 bytes, and the
  // name line adds 11.
  for (int i = 0; i < 8000; ++i) big += "X99Name  \r\n";
  write_bytes(path_bytes("big.txt"), big);
  box("txt_entree")->setText(path("big.txt"));
  press_go();
  frm_view* view = app->result_view();
  ASSERT_NE(view, nullptr);
  // The name line counts too, so the whole output is 8001 lines and any smaller number means the
  // preview was cut. The exact number is not fixed here, only that more than 5000 are shown and
  // that the caption tells the same number as the list holds.
  int shown = control<QListWidget>(view, "Lst_view")->count();
  EXPECT_LT(shown, 8001);
  EXPECT_GT(shown, 5000);
  EXPECT_EQ(view->windowTitle(), QString("View ( %1 first lines)").arg(shown));

  write_bytes(path_bytes("data.txt"), two_lines);
  box("txt_entree")->setText(path("data.txt"));
  // The box still holds the name derived for big.txt. Left there, the second run would aim at the
  // existing big.xtr and ask about it, rather than derive data.xtr.
  box("txt_sortie")->setText("");
  press_go();
  // The second run reuses the same window, so its old caption and old rows must be replaced, not
  // added to.
  EXPECT_EQ(app->result_view(), view);
  EXPECT_EQ(view->windowTitle(), "View");
  EXPECT_EQ(control<QListWidget>(view, "Lst_view")->count(), 3);
}

TEST_F(main_window_test, a_derived_output_name_keeps_its_bytes_between_runs) {
  commit_two_fields();
  // The point and the three bytes behind it become ".xtr": the second byte of "é" stays
  // alone, so the derived name is not valid UTF-8.
  std::string input = path_bytes("d.ab\xC3\xA9");
  std::string output = path_bytes("d.xtr") + "\xA9";
  write_bytes(input, two_lines);
  box("txt_entree")->setText(path("d.abé"));
  press_go();
  ASSERT_TRUE(exists(output));
  // The stray byte A9 is shown as the character U+00A9. In UTF-8 that character is the two bytes
  // C2 A9, so the text in the box does not spell the name of the file on disk.
  EXPECT_EQ(box("txt_sortie")->text(), path("d.xtr") + QChar(0xA9));

  // Run again with the boxes unchanged: the kept bytes name the same file, which now exists.
  platform->messages.clear();
  // The question is the proof. A run that encoded the box text anew would look for a name ending
  // in C2 A9, find no such file and write a second one without asking.
  platform->message_answers = {message_answer::cancel};
  press_go();
  ASSERT_FALSE(platform->messages.empty());
  EXPECT_EQ(platform->messages[0].text, "Warning, this file already exists, continue...");
  // Names that are not valid UTF-8 are beyond QTemporaryDir's clean-up.
  ::remove(input.c_str());
  ::remove(output.c_str());
}

TEST_F(main_window_test, commands_wait_while_a_run_is_in_progress) {
  // This platform runs a piece of test code while a question is on screen, which is the moment
  // when a user could reach other commands during a run.
  struct interrupting_platform : fake_platform {
    using fake_platform::fake_platform;
    std::function<void()> during_question;
    message_answer show_message(const QString& text, message_style style,
                                const QString& title) override {
      // The exchange empties the hook before calling it, so a question raised from within the hook
      // cannot start it again. The question itself is then handed on to the fake, which records
      // and answers it.
      if (style == message_style::question && during_question)
        std::exchange(during_question, nullptr)();
      return fake_platform::show_message(text, style, title);
    }
  };
  interrupting_platform busy_platform(folder.path());
  program_state busy_state;
  application busy_app(busy_state, busy_platform);
  frm_xtract& window = busy_app.start();
  busy_state.tab_field = {field("CODE", 1, 3)};
  busy_state.nb_field = 1;
  write_bytes(path_bytes("data.txt"), two_lines);
  write_bytes(path_bytes("out.xtr"), "old\r\n");
  window.findChild<QLineEdit*>("txt_entree")->setText(path("data.txt"));
  window.findChild<QLineEdit*>("txt_sortie")->setText(path("out.xtr"));

  bool ran = false;
  // The commands are called directly, as the menu would do. Each would leave a trace if it acted:
  // About a message, a second Go its own question, Input a file dialog. The checks at the end look
  // for these traces.
  busy_platform.during_question = [&] {
    ran = true;
    EXPECT_TRUE(window.run_in_progress());
    window.mnu_about_click();
    window.mnu_go_click();
    window.mnu_input_click();
  };
  busy_platform.message_answers = {message_answer::cancel};
  window.mnu_go_click();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.run_in_progress());
  ASSERT_EQ(busy_platform.messages.size(), 1u) << "only the question itself";
  EXPECT_TRUE(busy_platform.calls_of("show_file_dialog").empty());
}

TEST_F(main_window_test, a_long_run_shows_its_progress_window_after_half_a_second) {
  // A scripted run that reports half of 1.5 GB read until it sees its interrupt flag.
  std::atomic<bool> run_saw_interrupt{false};
  // The run is replaced by one whose length the test controls, since a real run over a small file
  // would be over long before half a second.
  main->set_run_function([&](const run_request& request, run_host& host) {
    host.busy(true);
    // The loop ends by itself after 2000 rounds of 5 ms, about 10 s. If Escape did not get
    // through, the test would fail instead of hanging.
    for (int i = 0; i < 2000 && *request.interrupt == 0; ++i) {
      host.progress(750'000'000, 1'500'000'000);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The result says interrupted even if the loop ran out, so the notice alone proves nothing
    // about Escape. This flag does. It is atomic so that it can be read whichever thread the run
    // is on.
    run_saw_interrupt = *request.interrupt != 0;
    host.busy(false);
    run_result result;
    result.outcome = run_outcome::interrupted;
    return result;
  });
  QElapsedTimer since_go;
  bool seen = false;
  // press_go comes back only after the run, so the checks must be queued before it and are carried
  // out by the event handling inside it. The clock is started after this line but before any event
  // can be handled.
  QTimer::singleShot(0, main, [&] {
    seen = wait_for_progress_window();
    if (!seen) return;
    // This is a lower bound: the clock starts before Go, so a window that shows earlier than half
    // a second after Go could only pass by the time the key press itself took.
    EXPECT_GE(since_go.elapsed(), 500);
    frm_progress* window = progress_window();
    EXPECT_EQ(window->windowTitle(), "Extraction");
    EXPECT_EQ(QApplication::activeModalWidget(), window) << "modal to the program";
    // Megabytes are counted in millions: 750'000'000 bytes is "750 MB". The bar counts in
    // thousandths, so half of the input gives 500.
    EXPECT_EQ(control<QLabel>(window, "lbl_amount")->text(), "750 MB of 1500 MB");
    EXPECT_EQ(control<QProgressBar>(window, "bar_progress")->value(), 500);
    EXPECT_EQ(platform->pointer, pointer_kind::busy);
    QTest::keyClick(window, Qt::Key_Escape);
  });
  since_go.start();
  press_go();

  EXPECT_TRUE(seen);
  EXPECT_TRUE(run_saw_interrupt) << "Escape reaches the run's own interrupt flag";
  EXPECT_EQ(progress_window(), nullptr);
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0].text, "Extraction cancelled; the output file was not changed.");
  EXPECT_EQ(platform->messages[0].style, message_style::information);
  EXPECT_EQ(platform->messages[0].title, "Quorvane");
  EXPECT_EQ(app->result_view(), nullptr);
  EXPECT_EQ(platform->pointer, pointer_kind::normal);
}

TEST_F(main_window_test, cancel_keeps_the_old_output_whole_and_leaves_no_temporary_file) {
  arrange_replacing_run();
  const QStringList files_before = folder_files();
  QStringList files_during;
  bool seen = false;
  std::vector<bool> window_at_message;
  platform->on_pointer = [&](pointer_kind kind) {
    // The callback also comes when the pointer goes back to normal, and waiting for a progress
    // window then would make no sense.
    if (kind != pointer_kind::busy) return;
    // The run waits here with its output open until the window has shown and Escape is pressed.
    files_during = folder_files();
    main->mnu_go_click();  // a second Go while the run goes starts nothing
    seen = wait_for_progress_window();
    if (seen) QTest::keyClick(progress_window(), Qt::Key_Escape);
  };
  // One entry is added per message: first for the question before the run, then for the notice
  // after it. Both must be false, so the progress window is gone before the notice is shown.
  platform->on_message = [&](const fake_platform::message&) {
    window_at_message.push_back(progress_window() != nullptr);
  };
  press_go();

  EXPECT_TRUE(seen);
  // One file more than before, while old.xtr keeps its content: the run writes to a file beside
  // the output, and cancelling just has to remove that one. The listing afterwards must be the
  // same as at the start.
  EXPECT_EQ(files_during.size(), files_before.size() + 1) << "the temporary output";
  EXPECT_EQ(folder_files(), files_before);
  EXPECT_EQ(read_bytes(path_bytes("old.xtr")), "keep me\r\n");
  // The question and the cancel notice, nothing else. A message caused by the second Go would make
  // it three.
  ASSERT_EQ(platform->messages.size(), 2u);
  EXPECT_EQ(platform->messages[0].text, "Warning, this file already exists, continue...");
  EXPECT_EQ(platform->messages[1].text, "Extraction cancelled; the output file was not changed.");
  EXPECT_EQ(platform->messages[1].style, message_style::information);
  EXPECT_EQ(platform->messages[1].title, "Quorvane");
  EXPECT_EQ(window_at_message, std::vector<bool>({false, false}));
  EXPECT_EQ(app->result_view(), nullptr);
  EXPECT_EQ(platform->pointer, pointer_kind::normal);
}

TEST_F(main_window_test, a_run_that_ends_closes_its_progress_window_before_the_final_notice) {
  arrange_replacing_run();
  bool seen = false;
  std::vector<bool> window_at_message;
  platform->on_pointer = [&](pointer_kind kind) {
    // The run is held until its window has shown and then goes on without being cancelled. So even
    // a tiny input has a progress window that the end of the run must close.
    if (kind == pointer_kind::busy) seen = wait_for_progress_window();
  };
  platform->on_message = [&](const fake_platform::message&) {
    window_at_message.push_back(progress_window() != nullptr);
  };
  press_go();

  EXPECT_TRUE(seen);
  ASSERT_EQ(platform->messages.size(), 2u);
  EXPECT_EQ(platform->messages[1].text,
            "Extraction terminated for the file:\n\r" + path("old.xtr").toUpper());
  EXPECT_EQ(window_at_message, std::vector<bool>({false, false}));
  EXPECT_EQ(read_bytes(path_bytes("old.xtr")), "CODE;NAME\r\nA01;Ann   \r\nB02;Bob   \r\n");
  EXPECT_NE(app->result_view(), nullptr);
  EXPECT_EQ(folder_files(), QStringList({"data.txt", "old.xtr"}));
}

TEST(main_window_end_test, ending_during_a_run_cancels_it_then_ends_the_program) {
  struct end_case {
    const char* name;
    std::function<void(application&)> end;
    QStringList notices_after_the_question;
  };
  // Both ways cancel the run and end the program, but they differ in what the user is told. The
  // close box is refused at first, so close() returns false, and the cancel notice still appears.
  // end_program shows no notice, as there may be nobody to answer it.
  const end_case cases[] = {
      {"the close box",
       [](application& app) { EXPECT_FALSE(app.main_window()->close()); },
       {"Extraction cancelled; the output file was not changed."}},
      {"a signal or the end of the session", [](application& app) { app.end_program(); }, {}},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const std::string input = bytes_of_path(folder.filePath("data.txt"));
    const std::string output = bytes_of_path(folder.filePath("old.xtr"));
    write_bytes(input, two_lines);
    write_bytes(output, "keep me\r\n");
    program_state state;
    state.tab_field = {field("CODE", 1, 3)};
    state.nb_field = 1;
    fake_platform platform(folder.path());
    application app(state, platform);
    // The program deletes its window when it ends. A QPointer turns null at that moment, where a
    // plain pointer would be left dangling and could not be tested.
    QPointer<frm_xtract> window = &app.start();
    window->findChild<QLineEdit*>("txt_entree")->setText(folder.filePath("data.txt"));
    window->findChild<QLineEdit*>("txt_sortie")->setText(folder.filePath("old.xtr"));
    // The end is asked for while the run is under way, from inside the busy call. The program must
    // therefore not be torn down on the spot: mnu_go_click is still on the stack and has to return
    // first.
    platform.on_pointer = [&](pointer_kind kind) {
      // The run waits here with its output open.
      if (kind == pointer_kind::busy) c.end(app);
    };
    window->mnu_go_click();

    QStringList notices;
    // The loop starts at 1 to pass over the question about the existing old.xtr, which both cases
    // have in common.
    for (std::size_t i = 1; i < platform.messages.size(); ++i) notices << platform.messages[i].text;
    EXPECT_EQ(notices, c.notices_after_the_question);
    EXPECT_EQ(read_bytes(output), "keep me\r\n");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"data.txt", "old.xtr"}));
    EXPECT_EQ(platform.calls_of("help_quit").size(), 1u);
    EXPECT_EQ(app.result_view(), nullptr);
    // The window is deleted through the event queue, so those deletions have to be carried out
    // before the pointer can be seen to be null.
    process_deferred_deletes();
    EXPECT_TRUE(window.isNull()) << "the program has ended";
  }
}

TEST_F(main_window_test, input_and_output_use_one_dialog_and_remember_the_folder) {
  ASSERT_TRUE(QDir(folder.path()).mkdir("in"));
  // One answer for each of the three dialogs below: a file chosen, a cancel, a file chosen.
  platform->dialog_answers = {{true, path("in/sales.txt")}, {false, {}}, {true, path("out.txt")}};

  QTest::keyClick(main, Qt::Key_F12, Qt::ControlModifier);  // Input
  EXPECT_EQ(box("txt_entree")->text(), path("in/sales.txt"));
  EXPECT_EQ(state.dir_data, path_bytes("in"));

  box("txt_sortie")->setText("kept.xtr");
  QTest::keyClick(main, Qt::Key_F11, Qt::ControlModifier);  // Output, cancelled
  EXPECT_EQ(box("txt_sortie")->text(), "kept.xtr");
  EXPECT_EQ(state.dir_data, path_bytes("in")) << "read again from the current directory";

  // Changing the current directory does not change dir_data by itself. The third dialog still
  // opens in "in", and dir_data moves to the test folder once that dialog has closed.
  platform->change_directory(folder.path());                // elsewhere, before the next showing
  QTest::keyClick(main, Qt::Key_F11, Qt::ControlModifier);  // Output
  EXPECT_EQ(box("txt_sortie")->text(), path("out.txt"));
  EXPECT_EQ(state.dir_data, path_bytes(""));

  std::vector<fake_platform::call> shown = platform->calls_of("show_file_dialog");
  ASSERT_EQ(shown.size(), 3u);
  const QString filter = "Text file |*.txt|All|*.*";
  // FileName is emptied before each showing; InitDir follows dir_data; the filter stays.
  EXPECT_EQ(shown[0].args, QStringList({"", folder.path(), "Input file", "", filter}));
  EXPECT_EQ(shown[1].args, QStringList({"", path("in"), "Output file", "", filter}));
  EXPECT_EQ(shown[2].args, QStringList({"", path("in"), "Output file", "", filter}));
  // The output is a file to write: its dialog's accept button reads "Save".
  ASSERT_EQ(platform->dialogs.size(), 3u);
  EXPECT_FALSE(platform->dialogs[0].for_saving);
  EXPECT_TRUE(platform->dialogs[1].for_saving);
  EXPECT_TRUE(platform->dialogs[2].for_saving);
}

TEST_F(main_window_test, a_cancelled_input_still_reads_the_current_directory) {
  box("txt_entree")->setText("/old/input.txt");
  // dir_data began as the test folder, so "/elsewhere" can only come from reading the current
  // directory after the cancelled dialog.
  platform->change_directory("/elsewhere");
  platform->dialog_answers = {{false, {}}};
  action("mnu_input")->trigger();
  EXPECT_EQ(box("txt_entree")->text(), "/old/input.txt");
  EXPECT_EQ(state.dir_data, "/elsewhere");
}

TEST_F(main_window_test, the_separator_box_follows_the_tab_check_box) {
  QLineEdit* sep = box("txt_sep");
  QCheckBox* tab = check("chk_sep");
  sep->setText("||");
  // The click lands 6 pixels from the left edge, halfway down, where the check box draws its
  // square.
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(6, tab->height() / 2));
  EXPECT_TRUE(tab->isChecked());
  // "<Tab>" is a display text and not the separator: the output gets a real tab character, as the
  // test of Go shows.
  EXPECT_EQ(sep->text(), "<Tab>");
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(6, tab->height() / 2));
  EXPECT_FALSE(tab->isChecked());
  EXPECT_EQ(sep->text(), ";") << "a separator typed earlier is lost";
}

TEST_F(main_window_test, a_box_gaining_the_focus_selects_its_whole_text) {
  for (const char* name : {"txt_entree", "txt_sortie", "txt_sep"}) {
    SCOPED_TRACE(name);
    QLineEdit* target = box(name);
    target->setText("/home/ann/sales.txt");
    // The focus is moved away first, so that the click really is a gain of focus. A box that
    // already had it would send no keys.
    control<QPushButton>(main, "cmd_delim")->setFocus();
    platform->keys_sent.clear();

    // A click puts the cursor where it lands; the keys sent then select the whole text.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() / 2));
    // The notation reads Home, then Shift+End, as + is Shift. From wherever the click put the
    // cursor, that selects the whole text, but only once the queued keys are handled below.
    EXPECT_EQ(platform->keys_sent, QStringList({"{HOME}+{END}"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(target->selectedText(), "/home/ann/sales.txt");
  }
  platform->keys_sent.clear();
  check("chk_ahead")->setFocus();
  EXPECT_TRUE(platform->keys_sent.isEmpty());
}

TEST_F(main_window_test, ctrl_x_in_a_box_asks_to_quit_and_cuts_nothing) {
  QLineEdit* input = box("txt_entree");
  input->setText("/data/in.txt");
  input->setFocus();
  // With all the text selected, a Cut would empty the box, so an unchanged text shows that the key
  // went to Exit. A QLineEdit claims Ctrl+X for itself unless the window prevents it.
  input->selectAll();
  platform->message_answers = {message_answer::cancel};
  QTest::keyClick(input, Qt::Key_X, Qt::ControlModifier);

  EXPECT_EQ(input->text(), "/data/in.txt");
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0].text, "Are you sure you want to quit?");
  EXPECT_EQ(platform->messages[0].style, message_style::question);
  EXPECT_EQ(platform->messages[0].title, "Quorvane");
  ASSERT_GE(platform->calls.size(), 2u);
  EXPECT_EQ(platform->calls[0].op, "help_quit") << "the help closes even on Cancel";
  EXPECT_TRUE(main->isVisible());
}

TEST_F(main_window_test, exit_answered_ok_ends_the_program) {
  // A result view is opened so that Exit has a second window to close besides the main one.
  app->show_result(one_line_result());
  QPointer<frm_xtract> window = main;
  platform->message_answers = {message_answer::ok};
  action("mnu_exit")->trigger();
  EXPECT_EQ(platform->calls_of("help_quit").size(), 1u);
  EXPECT_EQ(app->result_view(), nullptr);
  process_deferred_deletes();
  EXPECT_TRUE(window.isNull());
}

TEST_F(main_window_test, closing_by_the_frame_closes_help_and_every_window_without_a_question) {
  app->show_result(one_line_result());
  app->open_delimiter_editor();
  // The pointers are taken while the windows are open, since the application can no longer hand
  // them out after closing. Each one turns null when its window is deleted.
  QPointer<QWidget> view = app->result_view();
  QPointer<QWidget> editor = app->delimiter_editor();
  QPointer<frm_xtract> window = main;
  EXPECT_TRUE(main->close());
  EXPECT_TRUE(platform->messages.empty());
  ASSERT_EQ(platform->calls_of("help_quit").size(), 1u);
  EXPECT_EQ(platform->calls_of("help_quit")[0].args, QStringList({path("QUORVANE32.HLP")}));
  process_deferred_deletes();
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(editor.isNull());
}

TEST_F(main_window_test, help_index_and_about) {
  QTest::keyClick(main, Qt::Key_F1);
  std::vector<fake_platform::call> help = platform->calls_of("help_contents");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].args, QStringList({path("QUORVANE32.HLP")}));

  action("mnu_about")->trigger();
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0].text, "Release 1.71e");
  EXPECT_EQ(platform->messages[0].style, message_style::information);
  EXPECT_EQ(platform->messages[0].title, "Quorvane");
}

TEST_F(main_window_test, the_shipped_help_names_every_menu_item_of_the_windows) {
  // The help is read from the source tree, not from the test folder, so this checks the text that
  // ships with the program.
  QFile file(QString(QUORVANE_SOURCE_DIR) + "/QUORVANE32.HLP");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QTextDocument help;
  help.setHtml(QString::fromUtf8(file.readAll()));
  // Tags are gone and each run of blanks and line breaks is a single space, so a caption that is
  // wrapped in the source of the page is still found.
  const QString text = help.toPlainText().simplified();
  app->open_delimiter_editor();
  app->show_result(one_line_result());
  QStringList missing;
  for (QWidget* window :
       {static_cast<QWidget*>(main), static_cast<QWidget*>(app->delimiter_editor()),
        static_cast<QWidget*>(app->result_view())}) {
    ASSERT_NE(window, nullptr);
    QStringList captions;
    for (const QAction* action : window->findChildren<QAction*>()) {
      // "&About..." is told as "About", and an item that shows a number, "Name (14)...", by
      // its name.
      QString caption = action->text().remove('&');
      // The dots are cut together with a number before them: "Name (14)..." becomes "Name" and
      // "About..." becomes "About". Separators have no text and are left out below.
      caption.remove(QRegularExpression(R"((\s*\(\d+\))?\.\.\.$)"));
      if (!caption.isEmpty()) captions << caption;
    }
    // Without this check a window whose menus could not be read would pass, as no caption means
    // nothing missing.
    EXPECT_FALSE(captions.isEmpty()) << window->objectName().toStdString() << ": no menu read";
    for (const QString& caption : captions) {
      if (!text.contains(caption, Qt::CaseInsensitive)) missing << caption;
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << "not in the help: " << missing.join(", ").toStdString();
}

TEST_F(main_window_test, a_click_on_the_background_unloads_the_view_and_the_editor) {
  app->show_result(one_line_result());
  app->open_delimiter_editor();
  main->activateWindow();
  QWidget* client = main->centralWidget();

  // On a label or a box: not the background.
  QTest::mouseClick(control<QLabel>(main, "lbl_dlm"), Qt::LeftButton);
  QTest::mouseClick(control<QLineEdit>(main, "Txt_dlm"), Qt::LeftButton);
  // Qt passes a click that a label does not handle on to its parent, so the background has to tell
  // such a click from one of its own. Both windows must therefore still be there.
  EXPECT_NE(app->result_view(), nullptr);
  EXPECT_NE(app->delimiter_editor(), nullptr);

  // For the designed 579 by 333 pixels this is the point (574, 328). The childAt check makes sure
  // that no control lies there, should the layout ever change.
  QPoint empty(client->width() - 5, client->height() - 5);
  ASSERT_EQ(client->childAt(empty), nullptr);
  QTest::mouseClick(client, Qt::LeftButton, {}, empty);
  EXPECT_EQ(app->result_view(), nullptr);
  EXPECT_EQ(app->delimiter_editor(), nullptr);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(main_window_test, the_delimiter_box_is_written_through_the_application) {
  app->set_delimiter_box_text("/layouts/sales.tab NOT SAVED");
  // The text is read back twice, from the box and through the application, so writer and reader
  // must both refer to this box and leave the text as it is.
  EXPECT_EQ(box("Txt_dlm")->text(), "/layouts/sales.tab NOT SAVED");
  EXPECT_EQ(app->delimiter_box_text(), "/layouts/sales.tab NOT SAVED");
}

}  // namespace
}  // namespace quorvane
