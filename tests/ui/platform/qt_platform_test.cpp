// The Qt desktop services on real dialogs: message box styles and answers, the file dialog's
// filters, names and folders, the help window, the pointer and the current directory.
#include "platform/qt_platform.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <optional>

#include "tests/ui/qt_printers.h"

#ifndef QUORVANE_SOURCE_DIR
#error "QUORVANE_SOURCE_DIR must name the repository root"
#endif

namespace quorvane {
namespace {

// Runs `act` on the modal dialog of type T as soon as it is shown (it is shown by a call that
// blocks until the dialog closes). Gives up, closing whatever is modal, after a few seconds so
// that a test fails instead of hanging.
template <class T>
void when_shown(std::function<void(T*)> act) {
  // The caller goes on to open the dialog after this function has returned, so the counter and the
  // polling function are held by shared pointers and not on its stack.
  auto attempts = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, attempts, poll] {
    // A modal widget of another type counts as not yet there, and polling goes on. The action runs
    // inside the dialog's own event loop, so it has to close the dialog or the blocked call does
    // not return.
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      act(dialog);
      return;
    }
    // At 10 ms between tries, 300 tries make about three seconds. Closing the modal widget then
    // releases the blocked call, so the test goes on to its end with a failure recorded.
    if (++*attempts > 300) {
      ADD_FAILURE() << "the dialog did not appear";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    QTimer::singleShot(10, *poll);
  };
  // The first poll waits for an event loop, which is normally the one the dialog starts. This is
  // why when_shown has to be called before the call that blocks.
  QTimer::singleShot(0, *poll);
}

// The filter text alternates descriptions and patterns between bars. The description loses its
// trailing space, a semicolon between patterns becomes a space, and "*.*" becomes "*", which also
// matches README.
TEST(name_filters_test, converts_description_and_pattern_pairs) {
  struct filter_case {
    const char* name;
    QString filter;
    QStringList expected;
  };
  const filter_case cases[] = {
      {"main window: All shows names without a point too",
       "Text file |*.txt|All|*.*",
       {"Text file (*.txt)", "All (*)"}},
      {"delimiter editor", "Tab|*.tab", {"Tab (*.tab)"}},
      {"several patterns in one entry", "Sources|*.c;*.h", {"Sources (*.c *.h)"}},
      {"no filter", "", {}},
  };
  for (const filter_case& c : cases) EXPECT_EQ(name_filters_of(c.filter), c.expected) << c.name;
}

// The two question styles share icon and buttons and differ only in the default: OK for question,
// Cancel for question_cancel. The other styles have OK alone.
TEST(message_box_test, each_style_has_its_icon_buttons_and_default) {
  struct style_case {
    message_style style;
    QMessageBox::Icon icon;
    bool with_cancel;
    bool cancel_default;
  };
  const style_case cases[] = {
      {message_style::stop, QMessageBox::Critical, false, false},
      {message_style::question, QMessageBox::Question, true, false},
      {message_style::exclamation, QMessageBox::Warning, false, false},
      {message_style::information, QMessageBox::Information, false, false},
      {message_style::question_cancel, QMessageBox::Question, true, true},
  };
  for (const style_case& c : cases) {
    auto box = make_message_box("text", c.style, "Title");
    EXPECT_EQ(box->icon(), c.icon) << static_cast<int>(c.style);
    EXPECT_EQ(box->windowTitle(), "Title") << static_cast<int>(c.style);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QAbstractButton* cancel = box->button(QMessageBox::Cancel);
    // A missing OK button ends the test here; otherwise a box with neither button could pass the
    // default check below by comparing null with null.
    ASSERT_NE(ok, nullptr) << static_cast<int>(c.style);
    EXPECT_EQ(cancel != nullptr, c.with_cancel) << static_cast<int>(c.style);
    // The count rules out further buttons besides OK and Cancel, which the two lookups above would
    // not notice.
    EXPECT_EQ(box->buttons().size(), c.with_cancel ? 2 : 1) << static_cast<int>(c.style);
    EXPECT_EQ(box->defaultButton(), c.cancel_default ? cancel : ok) << static_cast<int>(c.style);
  }
}

TEST(message_box_test, a_short_text_still_leaves_room_for_the_whole_title) {
  auto box = make_message_box("Release 1.71e", message_style::information, "Quorvane");
  // A message box works out its size when it is shown, so the width is measured only after this.
  box->show();
  // The window system draws the title in a font the test cannot ask for; the box's own font in
  // bold stands in for it, with 150 pixels added for the icon and the buttons.
  QFont bold = box->font();
  bold.setBold(true);
  // The title, and beside it the title bar's icon and its buttons.
  EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance("Quorvane") + 150);
}

// The pair comes in the order LF, CR, the reverse of a usual line end. It must give one break, not
// two with an empty line between.
TEST(message_box_test, a_line_feed_and_carriage_return_make_one_line_break) {
  auto box = make_message_box("Extraction terminated for the file:\n\r/TMP/DATA.XTR",
                              message_style::information, "Q");
  EXPECT_EQ(box->text(), "Extraction terminated for the file:\n/TMP/DATA.XTR");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);  // "<none>" shows as typed
}

TEST(message_box_test, answers_follow_the_key_pressed) {
  struct answer_case {
    const char* name;
    message_style style;
    Qt::Key key;
    message_answer expected;
  };
  const answer_case cases[] = {
      {"Enter takes OK, the default of a question", message_style::question, Qt::Key_Return,
       message_answer::ok},
      {"Escape cancels a question", message_style::question, Qt::Key_Escape,
       message_answer::cancel},
      {"Enter takes Cancel, the default of a question defaulting to Cancel",
       message_style::question_cancel, Qt::Key_Return, message_answer::cancel},
      {"Escape cancels a question defaulting to Cancel", message_style::question_cancel,
       Qt::Key_Escape, message_answer::cancel},
      {"Enter in a notice is OK", message_style::exclamation, Qt::Key_Return, message_answer::ok},
      {"Escape in a notice is Cancel", message_style::information, Qt::Key_Escape,
       message_answer::cancel},
  };
  qt_platform platform;
  for (const answer_case& c : cases) {
    // The key press is arranged first, because show_message returns only once the box has closed.
    // The key is copied into the lambda, which runs later from a timer.
    when_shown<QMessageBox>([key = c.key](QMessageBox* box) { QTest::keyClick(box, key); });
    EXPECT_EQ(platform.show_message("Are you sure you want to quit?", c.style, "Quorvane"),
              c.expected)
        << c.name;
  }
}

// A folder of files whose names differ in letter case and extension.
class file_dialog_test : public testing::Test {
 protected:
  // Sets up two .txt names in different letter case, one name without an extension, one .csv and a
  // subfolder, so that each filter lists a different set of files.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Remembered before any dialog runs, because a confirmed dialog changes the current directory
    // of the whole process.
    start_directory = QDir::currentPath();
    for (const char* name : {"SALES.TXT", "notes.txt", "README", "table.csv"}) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    // The filter a test gets unless it sets its own: entry 1 is the text files, entry 2 is all
    // files.
    dialog.Filter = "Text file |*.txt|All|*.*";
  }
  // Without this the tests that follow would run in a temporary folder that is deleted with the
  // fixture.
  void TearDown() override { QDir::setCurrent(start_directory); }

  // The file names the dialog lists, sorted; the folder is read in the background, so this
  // waits a while for the names expected.
  static QStringList listed_names(QFileDialog* box, const QStringList& expected) {
    // The name of the list inside Qt's own file dialog. A native dialog has no such child, and the
    // result is then empty.
    auto* view = box->findChild<QListView*>("listView");
    if (view == nullptr) return {};
    QStringList names;
    // The outcome of the wait is dropped on purpose: after a timeout the names last read are
    // returned, and the caller's comparison shows what differs.
    static_cast<void>(QTest::qWaitFor(
        [&] {
          // The lambda runs again at every poll, so names from the previous reading have to go
          // first.
          names.clear();
          QAbstractItemModel* model = view->model();
          for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            QString name = model->index(row, 0, view->rootIndex()).data().toString();
            // The subfolder is left out because the dialog lists folders under every name filter.
            if (name != "sub") names << name;
          }
          // Sorted without regard to letter case, so callers must give their expected names in
          // that order: notes.txt, README, SALES.TXT, table.csv.
          names.sort(Qt::CaseInsensitive);
          return names == expected;
        },
        3000));
    return names;
  }

  // Replaces whatever name the dialog proposes and accepts with the Return key, so the dialog's
  // own handling of a typed name runs as it does for a user.
  static void type_name_and_accept(QFileDialog* box, const QString& name) {
    auto* edit = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Removed with its files when the fixture is destroyed, which comes after TearDown has left the
  // folder.
  QTemporaryDir folder;
  QString start_directory;
  qt_platform platform;
  // Carries the settings in and the result out: FileName and FilterIndex are written back on
  // acceptance, so a test that loops over cases starts each round with the last round's result.
  file_dialog dialog;
};

TEST_F(file_dialog_test, opens_in_init_dir_with_the_title_and_filters_ignoring_letter_case) {
  dialog.InitDir = folder.path();
  dialog.DialogTitle = "Input file";
  QStringList text_files, all_files;
  bool own_dialog = false;
  // Capturing locals by reference works because the action runs while show_file_dialog below is
  // still blocking in this same scope.
  when_shown<QFileDialog>([&](QFileDialog* box) {
    // The tests reach into the dialog by the object names of its children, which exist only in
    // Qt's own dialog, not in a native one.
    own_dialog = box->testOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(box->windowTitle(), "Input file");
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(box->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    // No filter index was set, so the first entry of the filter is selected.
    EXPECT_EQ(box->selectedNameFilter(), "Text file (*.txt)");
    // SALES.TXT must appear under the pattern "*.txt", which shows that the pattern ignores letter
    // case.
    text_files = listed_names(box, {"notes.txt", "SALES.TXT"});
    box->selectNameFilter("All (*)");
    all_files = listed_names(box, {"notes.txt", "README", "SALES.TXT", "table.csv"});
    box->reject();
  });
  EXPECT_FALSE(platform.show_file_dialog(dialog, nullptr));
  EXPECT_TRUE(own_dialog);
  EXPECT_EQ(text_files, QStringList({"notes.txt", "SALES.TXT"}));
  EXPECT_EQ(all_files, QStringList({"notes.txt", "README", "SALES.TXT", "table.csv"}));
}

// DefaultExt is added only to a name without an extension: "layout" becomes "layout.tab" and
// "layout.old" stays. README becomes "README.tab" although a file named README exists.
TEST_F(file_dialog_test, a_new_name_is_accepted_with_the_default_extension) {
  dialog.InitDir = folder.path();
  dialog.DefaultExt = "tab";
  struct name_case {
    QString typed;
    QString chosen;
  };
  const name_case cases[] = {
      {"layout", "layout.tab"},  // no extension: DefaultExt is appended
      {"layout.old", "layout.old"},
      {"README", "README.tab"},
  };
  for (const name_case& c : cases) {
    when_shown<QFileDialog>([&](QFileDialog* box) { type_name_and_accept(box, c.typed); });
    EXPECT_TRUE(platform.show_file_dialog(dialog, nullptr)) << c.typed.toStdString();
    // The name comes back as an absolute path in the folder shown, not as it was typed.
    EXPECT_EQ(dialog.FileName, QDir(folder.path()).absoluteFilePath(c.chosen));
  }
}

TEST_F(file_dialog_test, opens_on_its_filter_index_and_tells_the_filter_chosen) {
  dialog.InitDir = folder.path();
  dialog.Filter = "Text file |*.txt|CSV|*.csv|All|*.*";
  const struct {
    int index;
    const char* shown;
    const char* chosen;
    int chosen_index;
  } cases[] = {
      {2, "CSV (*.csv)", "All (*)", 3},
      {3, "All (*)", "Text file (*.txt)", 1},
      {9, "Text file (*.txt)", nullptr, 1},  // no such filter: the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Filter indexes count from 1, so 2 is the CSV entry. The index is set anew each round because
    // the dialog writes back the chosen one: after the first round it is 3.
    dialog.FilterIndex = c.index;
    QString shown;
    when_shown<QFileDialog>([&](QFileDialog* box) {
      shown = box->selectedNameFilter();
      // With no choice made, the third case must report index 1, the filter actually shown, and
      // not the 9 it was given.
      if (c.chosen != nullptr) box->selectNameFilter(c.chosen);
      // The index is reported only for an accepted dialog, so a name is typed; "out" need not
      // exist.
      type_name_and_accept(box, "out");
    });
    ASSERT_TRUE(platform.show_file_dialog(dialog, nullptr));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(dialog.FilterIndex, c.chosen_index);
  }
  // Cancel leaves the index as it was.
  dialog.FilterIndex = 2;
  when_shown<QFileDialog>([&](QFileDialog* box) {
    // The filter is changed before cancelling: if the index were written back regardless of the
    // answer, it would be 3 afterwards and not 2.
    box->selectNameFilter("All (*)");
    box->reject();
  });
  EXPECT_FALSE(platform.show_file_dialog(dialog, nullptr));
  EXPECT_EQ(dialog.FilterIndex, 2);
}

TEST_F(file_dialog_test, a_confirmed_dialog_makes_the_files_folder_current) {
  // The subfolder differs from the directory the test starts in, so the change of directory can be
  // seen.
  dialog.InitDir = folder.filePath("sub");
  when_shown<QFileDialog>([&](QFileDialog* box) { type_name_and_accept(box, "out.txt"); });
  ASSERT_TRUE(platform.show_file_dialog(dialog, nullptr));
  EXPECT_EQ(dialog.FileName, folder.filePath("sub/out.txt"));
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder.filePath("sub")).canonicalPath());
}

TEST_F(file_dialog_test, cancel_leaves_the_file_name_and_the_current_directory) {
  // Only the full file name is given and no InitDir, so the folder to open has to come from the
  // name itself.
  dialog.FileName = folder.filePath("notes.txt");
  QString selected;
  when_shown<QFileDialog>([&](QFileDialog* box) {
    // A name with a folder opens in that folder, preselected.
    selected = box->findChild<QLineEdit*>("fileNameEdit")->text();
    box->reject();
  });
  EXPECT_FALSE(platform.show_file_dialog(dialog, nullptr));
  EXPECT_EQ(selected, "notes.txt");
  EXPECT_EQ(dialog.FileName, folder.filePath("notes.txt"));
  // The dialog showed another folder than the current one, yet cancelling must leave the process
  // where it was.
  EXPECT_EQ(QDir::currentPath(), start_directory);
}

// Runs the same steps in both modes with notes.txt, which exists. Saving must return its name
// without a question about replacing it.
TEST_F(file_dialog_test, a_dialog_for_saving_says_save_and_takes_an_existing_name_unasked) {
  dialog.InitDir = folder.path();
  struct form_case {
    const char* name;
    bool for_saving;
    QFileDialog::AcceptMode mode;
  };
  const form_case cases[] = {{"open", false, QFileDialog::AcceptOpen},
                             {"save", true, QFileDialog::AcceptSave}};
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.for_saving = c.for_saving;
    // These are filled in while the dialog is open and checked after it has closed, when its
    // widgets can no longer be relied on.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString accept_text;
    when_shown<QFileDialog>([&](QFileDialog* box) {
      mode = box->acceptMode();
      auto* buttons = box->findChild<QDialogButtonBox*>("buttonBox");
      if (buttons != nullptr && !buttons->buttons().isEmpty()) {
        // The caption may carry an accelerator mark, as in "&Save"; it is removed so that only the
        // word is compared.
        accept_text = buttons->buttons().first()->text().remove('&');
      }
      type_name_and_accept(box, "notes.txt");
      // A question of the dialog's own about the existing file would hold it open.
      QTimer::singleShot(500, [] {
        // When the dialog has already closed, no message box is modal and this does nothing. When
        // a question is open, accepting it lets the blocked call end and the failure be reported.
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          ADD_FAILURE() << "the dialog asked: " << question->text().toStdString();
          question->accept();
        }
      });
    });
    EXPECT_TRUE(platform.show_file_dialog(dialog, nullptr));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(accept_text, c.for_saving ? "Save" : "Open");
    EXPECT_EQ(dialog.FileName, folder.filePath("notes.txt"));
  }
}

TEST_F(file_dialog_test, the_detailed_list_shows_every_size_type_and_date_whole) {
  dialog.InitDir = folder.path();
  dialog.Filter = "All|*.*";
  // Stays false when the detailed view is not found, so a missing view fails the test as a cut
  // column does.
  bool fits = false;
  QStringList cut;
  when_shown<QFileDialog>([&](QFileDialog* box) {
    // Called only for its wait: the widths mean something once the files have been read into the
    // model.
    listed_names(box, {"notes.txt", "README", "SALES.TXT", "table.csv"});
    auto* details = box->findChild<QTreeView*>("treeView");
    if (details != nullptr) {
      QHeaderView* header = details->header();
      // QTreeView makes sizeHintForColumn protected, while its base class has it public, so the
      // call goes through a pointer to the base.
      const QAbstractItemView* view = details;
      const auto columns_fit = [&] {
        // Emptied at every attempt, so that the failure message names just the columns still too
        // narrow at the last one.
        cut.clear();
        for (int column = 0; column < header->count(); ++column) {
          // A column narrower than the width its contents ask for would show them cut off.
          if (header->sectionSize(column) < view->sizeHintForColumn(column)) {
            cut << details->model()->headerData(column, Qt::Horizontal).toString();
          }
        }
        return cut.isEmpty();
      };
      // The widths may be adjusted only after the files have arrived, so the check is repeated for
      // up to three seconds.
      fits = QTest::qWaitFor(columns_fit, 3000);
    }
    box->reject();
  });
  EXPECT_FALSE(platform.show_file_dialog(dialog, nullptr));
  EXPECT_TRUE(fits) << "cut: " << cut.join(", ").toStdString();
}

TEST(text_question_test, shows_prompt_title_and_start_text_and_returns_the_answer) {
  qt_platform platform;
  struct answer_case {
    const char* name;
    bool accept;
    std::optional<QString> answer;
  };
  const answer_case cases[] = {{"OK gives the text typed", true, QString("14")},
                               {"Cancel gives nothing", false, std::nullopt}};
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    QString title, prompt, start;
    when_shown<QInputDialog>([&](QInputDialog* box) {
      title = box->windowTitle();
      prompt = box->labelText();
      start = box->textValue();
      // The text is changed in both cases, so the cancelled one shows that typed text is dropped
      // and not returned.
      box->setTextValue("14");
      if (c.accept) {
        box->accept();
      } else {
        QTest::keyClick(box, Qt::Key_Escape);
      }
    });
    // An empty optional stands for Cancel, which keeps it apart from an OK given with an empty
    // text.
    EXPECT_EQ(platform.ask_text("How many?", "3", "Skip"), c.answer);
    EXPECT_EQ(title, "Skip");
    EXPECT_EQ(prompt, "How many?");
    EXPECT_EQ(start, "3");
  }
}

// Records messages instead of showing them, so that the help's failure message can be read.
class recording_qt_platform : public qt_platform {
 public:
  struct message {
    QString text;
    message_style style;
    QString title;
  };
  std::vector<message> messages;
  // Overrides the virtual call that the help code uses to report a failure, and answers OK at
  // once, so no box opens and no test blocks.
  message_answer show_message(const QString& text, message_style style,
                              const QString& title) override {
    messages.push_back({text, style, title});
    return message_answer::ok;
  }
};

TEST(help_test, a_missing_help_file_is_told_in_a_message) {
  recording_qt_platform platform;
  platform.help_contents("/no/such/folder/QUORVANE32.HLP");
  // Ends the test when there is not exactly one message, since the lines below index the first.
  ASSERT_EQ(platform.messages.size(), 1u);
  // The text is recorded as passed, still with its LF, CR pair; turning that into one line break
  // is the work of make_message_box, which is not reached here.
  EXPECT_EQ(platform.messages[0].text,
            "Cannot open the help file:\n\r/no/such/folder/QUORVANE32.HLP");
  EXPECT_EQ(platform.messages[0].style, message_style::exclamation);
  EXPECT_EQ(platform.messages[0].title, "Quorvane");
  EXPECT_EQ(platform.help_window(), nullptr);
}

// A file of HTML is shown formatted, while in plain text a sign such as "<=" must stay as it is
// and not be taken for the start of a tag.
TEST(help_test, the_help_window_shows_the_file_until_help_quit) {
  QTemporaryDir folder;
  struct help_case {
    const char* name;
    QByteArray content;
    QString shown;
  };
  const help_case cases[] = {
      {"HTML", "<html><body><h1>Quick start</h1><p>Choose a file.</p></body></html>",
       "Quick start\nChoose a file."},
      {"plain text keeps its signs", "Start <= stop\nEnd", "Start <= stop\nEnd"},
  };
  for (const help_case& c : cases) {
    // A new platform for each case, so no help window or message is left over from the one before.
    recording_qt_platform platform;
    QString path = folder.filePath("QUORVANE32.HLP");
    QFile file(path);
    // Both cases write to the same path; Truncate keeps the longer HTML from leaving its tail
    // behind the plain text.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    // Closing writes out the buffered content, which has to be on disk before the help window
    // reads the file.
    file.close();

    platform.help_contents(path);
    auto* browser = qobject_cast<QTextBrowser*>(platform.help_window());
    ASSERT_NE(browser, nullptr) << c.name;
    EXPECT_TRUE(browser->isVisible()) << c.name;
    EXPECT_TRUE(browser->isWindow()) << c.name;
    EXPECT_EQ(browser->toPlainText(), c.shown) << c.name;
    EXPECT_TRUE(platform.messages.empty()) << c.name;

    // A QPointer turns null when its widget is deleted, so the check below accepts a window that
    // was deleted as well as one merely hidden.
    QPointer<QWidget> window = browser;
    platform.help_quit(path);
    EXPECT_EQ(platform.help_window(), nullptr) << c.name;
    EXPECT_TRUE(window == nullptr || !window->isVisible()) << c.name;
  }
}

TEST(help_test, escape_closes_the_help_window) {
  QTemporaryDir folder;
  const QString path = folder.filePath("QUORVANE32.HLP");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><p>Help</p></body></html>");
  file.close();
  recording_qt_platform platform;
  platform.help_contents(path);
  QPointer<QWidget> window = platform.help_window();
  ASSERT_NE(window, nullptr);
  // The window must be active first, so that the Escape key finds it in the state in which a user
  // would press it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  // A window closed by its key may be deleted only later by the event loop, which this test does
  // not run. Carrying out the deferred deletions here lets help_window() then report null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(platform.help_window(), nullptr);
}

TEST(help_test, the_shipped_help_file_opens) {
  recording_qt_platform platform;
  // The path is built from the repository root given at build time, so the test does not depend on
  // the directory it is started from.
  platform.help_contents(QString(QUORVANE_SOURCE_DIR) + "/QUORVANE32.HLP");
  auto* browser = qobject_cast<QTextBrowser*>(platform.help_window());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("Quick start"));
  EXPECT_TRUE(browser->toPlainText().contains("Define delimiter"));
  platform.help_quit("");
}

TEST(pointer_test, busy_sets_the_wait_cursor_and_default_restores_it) {
  // An override cursor left over from another test would make the null checks below fail for a
  // reason that has nothing to do with this platform.
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    qt_platform platform;
    platform.set_pointer(pointer_kind::busy);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    platform.set_pointer(pointer_kind::busy);  // a second busy is not stacked
    // Qt keeps override cursors on a stack, so had the second busy pushed another one, this single
    // normal would leave the wait cursor showing.
    platform.set_pointer(pointer_kind::normal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A normal without a busy before it must also leave the cursor alone.
    platform.set_pointer(pointer_kind::normal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Left busy on purpose: the scope ends here, and the check after it shows that destroying the
    // platform restores the pointer.
    platform.set_pointer(pointer_kind::busy);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "ending restores the pointer";
}

TEST(directory_test, change_and_read_the_current_directory) {
  QTemporaryDir folder;
  QString start = QDir::currentPath();
  qt_platform platform;
  EXPECT_EQ(platform.current_directory(), start);
  EXPECT_TRUE(platform.change_directory(folder.path()));
  // The system may report the folder by its real path, so both sides are made canonical before
  // they are compared.
  EXPECT_EQ(QDir(platform.current_directory()).canonicalPath(),
            QDir(folder.path()).canonicalPath());
  // A folder that does not exist gives false and raises no error.
  EXPECT_FALSE(platform.change_directory(folder.filePath("missing")));
  // Goes back before the temporary folder is deleted at the end of the test, so that later tests
  // do not run in a directory that is gone.
  EXPECT_TRUE(platform.change_directory(start));
}

}  // namespace
}  // namespace quorvane
