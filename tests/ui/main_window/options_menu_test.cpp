// The main window's Options menu: its items, their keys, and runs with each option set, whose
// output must be the batch tool's for the same input and the option of the same meaning.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include "core/field.h"
#include "tests/support/fields.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"
#include "ui/qt_text.h"
#include "ui/result_view/frm_view.h"

#ifndef QUORVANE_EXTRACT
#error "QUORVANE_EXTRACT must name the built batch tool"
#endif

namespace quorvane {
namespace {

using testing::field;
using testing::read_bytes;
using testing::write_bytes;

// Lines ending in LF, one in CR LF; a code holding the separator, names with a double quote and
// spaces at both ends: every option changes something in the output.
const std::string mixed_input = "A;1 Ann\"s  \nB02  Bob   \r\nC03Cy       \n";

class options_menu_test : public program_fixture {
 public:
  void SetUp() override {
    program_fixture::SetUp();
    state.tab_field = {field("CODE", 1, 3), field("NAME", 4, 8)};
    state.nb_field = 2;
    std::string layout;
    for (const typ_field& f : state.tab_field) layout += line_of_entry(f) + "\r\n";
    ASSERT_TRUE(write_bytes(bytes(path("layout.tab")), layout));
    ASSERT_TRUE(write_bytes(bytes(path("data.txt")), mixed_input));
  }

  static std::string bytes(const QString& path) { return bytes_of_path(path); }
  QAction* action(const char* name) { return control<QAction>(main, name); }
  QLineEdit* box(const char* name) { return control<QLineEdit>(main, name); }

  // Sets a check item as the user does, by triggering it when it is not as wanted.
  void set_option(const char* name, bool checked) {
    QAction* item = action(name);
    if (item->isChecked() != checked) item->trigger();
    ASSERT_EQ(item->isChecked(), checked) << name;
  }

  // File > Go over data.txt into window.xtr (replaced without a question left unanswered).
  std::string window_output() {
    ::remove(bytes(path("window.xtr")).c_str());
    box("txt_entree")->setText(path("data.txt"));
    box("txt_sortie")->setText(path("window.xtr"));
    platform->messages.clear();
    action("mnu_go")->trigger();
    QCoreApplication::processEvents();
    return read_bytes(bytes(path("window.xtr")));
  }

  // The batch tool's output for the same layout and input with `options`.
  std::string batch_output(const QStringList& options) {
    const QString output = path("batch.xtr");
    QProcess tool;
    tool.start(QUORVANE_EXTRACT, QStringList{"-q", "-f", "-l", path("layout.tab"), "-o", output} +
                                     options + QStringList{path("data.txt")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return read_bytes(bytes(output));
  }
};

TEST_F(options_menu_test, the_menu_follows_file_and_holds_its_items_unchecked) {
  QStringList menus;
  for (QAction* a : main->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "O&ptions", "&Help"}));
  struct item_case {
    const char* name;
    const char* caption;
  };
  const item_case cases[] = {
      {"mnu_lf", "Lines end at &LF (Unix text)"},
      {"mnu_csv", "&CSV quoting"},
      {"mnu_trim", "&Trim spaces"},
      {"mnu_utf8", "Count columns in &UTF-8 characters"},
  };
  QStringList captions;
  for (QAction* a : control<QMenu>(main, "mnu_options")->actions()) captions << a->text();
  for (const item_case& c : cases) {
    QAction* item = action(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), c.caption);
    EXPECT_TRUE(item->isCheckable()) << c.name;
    EXPECT_FALSE(item->isChecked()) << c.name;
    EXPECT_TRUE(captions.contains(c.caption)) << c.name;
  }
  EXPECT_EQ(state.options, run_options{});
}

TEST_F(options_menu_test, each_option_gives_the_batch_tools_output_for_the_same_input) {
  struct option_case {
    const char* name;
    bool lf;
    bool csv;
    bool trim;
    bool tab;
    // The batch tool's options of the same meaning, and the separator the window gives.
    QStringList batch;
  };
  const option_case cases[] = {
      {"no option", false, false, false, false, {"-s", ";"}},
      {"lines end at LF", true, false, false, false, {"--lf", "-s", ";"}},
      {"CSV quoting keeps the separator ;", false, true, false, false, {"--csv", "-s", ";"}},
      {"trim spaces", false, false, true, false, {"--trim", "-s", ";"}},
      {"all three", true, true, true, false, {"--lf", "--csv", "--trim", "-s", ";"}},
      {"CSV quoting with the <Tab> box", false, true, false, true, {"--csv", "-t"}},
      {"all off again", false, false, false, false, {"-s", ";"}},
  };
  const std::string plain = batch_output({"-s", ";"});
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_option("mnu_lf", c.lf);
    set_option("mnu_csv", c.csv);
    set_option("mnu_trim", c.trim);
    control<QCheckBox>(main, "chk_sep")->setChecked(c.tab);
    EXPECT_EQ(state.options.line_end, c.lf ? line_rule::lf : line_rule::cr);
    EXPECT_EQ(state.options.csv, c.csv);
    EXPECT_EQ(state.options.trim, c.trim);

    const std::string expected = batch_output(c.batch);
    EXPECT_EQ(window_output(), expected);
    // The View shows the output's lines as the run split and shaped them.
    ASSERT_NE(app->result_view(), nullptr);
    auto* list = control<QListWidget>(app->result_view(), "Lst_view");
    std::string shown;
    for (int row = 0; row < list->count(); ++row) {
      shown += app->result_view()->line_bytes(row) + (c.lf ? "\n" : "\r\n");
    }
    EXPECT_EQ(shown, expected);
    // Each option changes this input's output, so a menu item that did nothing would show.
    EXPECT_EQ(expected == plain, !(c.lf || c.csv || c.trim || c.tab));
    EXPECT_FALSE(platform->messages.empty());
    EXPECT_EQ(platform->messages.back().style, message_style::information);
  }
}

// Skip first lines and Lines starting with ask for their value, show the number in the item,
// and give the batch tool's --skip and --comment output; an answer that is not a number is
// refused and changes nothing.
TEST_F(options_menu_test, skip_and_comment_give_the_batch_tools_skip_and_comment) {
  ASSERT_TRUE(write_bytes(bytes(path("data.txt")), "TITLE\r\nA01Ann\r\n#x note\r\nB02Bob\r\n"));
  struct answer_case {
    const char* name;
    QString skip;
    QString comment;
    QString caption;
    QStringList batch;
  };
  const answer_case cases[] = {
      {"one line skipped", "1", "", "S&kip first lines (1)...", {"--skip", "1"}},
      {"and comments left out",
       "1",
       "#",
       "S&kip first lines (1)...",
       {"--skip", "1", "--comment", "#"}},
      {"none again", "0", "", "S&kip first lines...", {}},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    platform->text_answers = {c.skip};
    action("mnu_skip")->trigger();
    platform->text_answers = {c.comment};
    action("mnu_comment")->trigger();
    EXPECT_EQ(action("mnu_skip")->text(), c.caption);
    EXPECT_EQ(state.options.skip_lines, c.skip.toULongLong());
    EXPECT_EQ(state.options.comment, bytes(c.comment));
    EXPECT_EQ(window_output(), batch_output(QStringList{"-s", ";"} + c.batch));
  }
  EXPECT_NE(batch_output({"-s", ";", "--skip", "1"}), batch_output({"-s", ";"}));

  platform->text_answers = {QString("two")};
  platform->messages.clear();
  action("mnu_skip")->trigger();
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages.back().style, message_style::exclamation);
  EXPECT_EQ(state.options.skip_lines, 0u);
  // Cancel keeps what was set.
  platform->text_answers = {std::nullopt};
  action("mnu_comment")->trigger();
  EXPECT_EQ(state.options.comment, "");
}

TEST_F(options_menu_test, alt_p_opens_the_menu_and_each_letter_toggles_its_item) {
  struct key_case {
    Qt::Key key;
    const char* name;
  };
  const key_case cases[] = {{Qt::Key_L, "mnu_lf"},
                            {Qt::Key_C, "mnu_csv"},
                            {Qt::Key_T, "mnu_trim"},
                            {Qt::Key_U, "mnu_utf8"}};
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool before = action(c.name)->isChecked();
    QTest::keyClick(main, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    QWidget* menu = QApplication::activePopupWidget();
    EXPECT_EQ(menu->objectName(), "mnu_options");
    QTest::keyClick(menu, c.key);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
    EXPECT_NE(action(c.name)->isChecked(), before);
  }
  EXPECT_EQ(state.options.line_end, line_rule::lf);
  EXPECT_TRUE(state.options.csv);
  EXPECT_TRUE(state.options.trim);
  EXPECT_EQ(state.options.columns, column_rule::utf8);
}

// A file padded by characters: accented letters, letters of two and three bytes and an emoji
// push the later fields of their lines right by their extra bytes, and an invalid byte is one
// column under either rule.
TEST_F(options_menu_test, utf8_columns_give_the_batch_tools_columns_utf8_output) {
  ASSERT_TRUE(write_bytes(bytes(path("data.txt")),
                          "A01M\xC3\xBCller  \r\n"
                          "B02Stra\xC3\x9F\xC3\xA9  \r\n"
                          "C03\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80     \r\n"
                          "D04\xFFrnst   \r\n"));
  struct rule_case {
    const char* name;
    bool utf8;
    QStringList batch;
  };
  const rule_case cases[] = {
      {"bytes", false, {"-s", ";"}},
      {"UTF-8 characters", true, {"-s", ";", "--columns", "utf8"}},
      {"bytes again", false, {"-s", ";", "--columns", "bytes"}},
  };
  const std::string in_bytes = batch_output({"-s", ";"});
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_option("mnu_utf8", c.utf8);
    EXPECT_EQ(state.options.columns, c.utf8 ? column_rule::utf8 : column_rule::bytes);
    const std::string expected = batch_output(c.batch);
    EXPECT_EQ(window_output(), expected);
    ASSERT_NE(app->result_view(), nullptr);
    auto* list = control<QListWidget>(app->result_view(), "Lst_view");
    std::string shown;
    for (int row = 0; row < list->count(); ++row)
      shown += app->result_view()->line_bytes(row) + "\r\n";
    EXPECT_EQ(shown, expected) << "the View";
    EXPECT_EQ(expected == in_bytes, !c.utf8) << "the rule changes this input's output";
  }
  // Counted in characters, each name of eight characters is its field whole, whatever its bytes.
  set_option("mnu_utf8", true);
  const std::string output = window_output();
  EXPECT_EQ(output.substr(output.find("\r\n") + 2),
            "A01;M\xC3\xBCller  \r\n"
            "B02;Stra\xC3\x9F\xC3\xA9  \r\n"
            "C03;\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80     \r\n"
            "D04;\xFFrnst   \r\n");
}

TEST_F(options_menu_test, csv_quoting_refuses_the_separators_the_batch_tool_refuses) {
  struct separator_case {
    const char* name;
    QString separator;
    QString notice;
  };
  const separator_case cases[] = {
      {"empty", "", "CSV quoting needs a field separator: type one, or tick the <Tab> box."},
      {"a double quote", "\"",
       "CSV quoting needs a field separator without a double quote, CR or LF."},
      {"a double quote among others", ";\";",
       "CSV quoting needs a field separator without a double quote, CR or LF."},
  };
  set_option("mnu_csv", true);
  for (const separator_case& c : cases) {
    SCOPED_TRACE(c.name);
    box("txt_sep")->setText(c.separator);
    platform->calls.clear();
    window_output();
    EXPECT_FALSE(QFile::exists(path("window.xtr")));
    ASSERT_EQ(platform->messages.size(), 1u);
    EXPECT_EQ(platform->messages[0].text, c.notice);
    EXPECT_EQ(platform->messages[0].style, message_style::exclamation);
    EXPECT_EQ(platform->messages[0].title, "Quorvane");
    EXPECT_TRUE(platform->calls_of("set_pointer").empty()) << "no run was started";
    // The batch tool refuses the same separator.
    QProcess tool;
    tool.start(QUORVANE_EXTRACT, {"-q", "-l", path("layout.tab"), "--csv", "-s", c.separator, "-o",
                                  path("batch.xtr"), path("data.txt")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2) << "a usage error";
  }

  // Without CSV quoting these separators stay what they always were.
  set_option("mnu_csv", false);
  for (const separator_case& c : cases) {
    box("txt_sep")->setText(c.separator);
    EXPECT_EQ(window_output(), batch_output({"-s", c.separator}));
  }
}

}  // namespace
}  // namespace quorvane
