// Widget tests of the delimiter editor's Layout menu: a dictionary imported into the list, the
// list exported in the forms other programs read, and Open of a delimiter file with Unix lines.
#include <QAction>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/layout_source.h"
#include "editor_fixture.h"
#include "ui/main_window/frm_xtract.h"

namespace quorvane::testing {
namespace {

// Drives Import, Export and Open of the editor's menu with a fake platform in place of the file
// dialog and the message boxes. A test writes its files into a temporary folder, queues the
// answers that the dialog and the questions are to give, triggers the menu item, and then reads
// back the recorded messages, the editor's lines and the shared `state`. Answers have to be queued
// before the trigger, because the command uses them while it runs. A question for which no answer
// was queued goes ahead as if OK had been chosen.
class layout_menu : public editor_fixture {
 protected:
  // The list that the exports below write: two fields, the line left blank between them
  // removed again.
  void fill_export_list() {
    // The arguments are name, start, length and stop, with stop = start + length - 1: CITY begins
    // at 9, takes 12 columns and so stops at 20.
    add_line("CLIENT", "1", "8", "8");
    click("cmd_new");
    add_line("", "", "", "");
    click("cmd_new");
    add_line("CITY", "9", "12", "20");
  }
};

// An SPSS setup with a header line to skip and two names longer than 10 bytes that are alike
// in their first 10.
const std::string survey_setup =
    "DATA LIST FILE='survey.dat' FIXED SKIP=1\r\n"
    "  /1 id 1-4 (A) household_size 5-6 household_income 7-14 (A).\r\n";
// A list line is the name padded to 10 characters, then start, length and stop right-aligned in 5
// columns each. Columns 5-6 become start 5, length 2, stop 6, and 7-14 become 7, 8, 14. Both long
// names shorten to household_, so the second one gives up its last two characters for ~1 to stay
// distinct.
const std::vector<std::string> survey_lines = {
    "id            1    4    4",
    "household_    5    2    6",
    "househol~1    7    8   14",
};

TEST_F(layout_menu, import_asks_then_replaces_the_list_and_tells_what_it_changed) {
  ASSERT_TRUE(write_bytes(path("survey.sps"), survey_setup));
  state.dir_tab = path("").toStdString();
  // A committed field with a file of its own makes the import ask before it replaces the list, and
  // gives the file box a name that the import must clear.
  commit_table({field("OLD", 1, 1, 1)}, path("old.tab"));
  frm_delimit& e = open_editor();
  ASSERT_EQ(box("txt_entree")->text(), path("old.tab"));
  answer_dialog(path("survey.sps"));
  trigger("mnu_import");

  // The recorded arguments show the folder and the title the dialog was opened with; the folder is
  // the one put in `state.dir_tab` above.
  const auto dialogs = platform.calls_of("show_file_dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].args[1], path(""));
  EXPECT_EQ(dialogs[0].args[2], "Import layout");
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.messages[0].text,
            "Replace the current fields with the 3 fields of this layout?");
  EXPECT_EQ(platform.messages[0].style, message_style::question);
  EXPECT_EQ(platform.messages[0].title, "Delimiter");
  // One notice says both what was shortened and that the data begins after a header.
  EXPECT_EQ(platform.messages[1].style, message_style::information);
  EXPECT_EQ(platform.messages[1].title, "Delimiter");
  EXPECT_TRUE(platform.messages[1].text.contains("2 names were shortened to 10 characters"))
      << platform.messages[1].text.toStdString();
  EXPECT_TRUE(platform.messages[1].text.contains(
      "skips 1 header line at the start of the data: Options > Skip first lines is set to 1."))
      << platform.messages[1].text.toStdString();
  // The SKIP=1 of the setup has reached the run's own options, so a run leaves out the header line
  // too.
  EXPECT_EQ(state.options.skip_lines, 1u);

  EXPECT_EQ(e.lines(), survey_lines);
  EXPECT_EQ(box("txt_entree")->text(), "") << "the list comes from no delimiter file";
  EXPECT_EQ(e.flg_modified(), 1);
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(highlighted_row(), 0);
  // The name box keeps the padding to 10 characters, while the number boxes hold bare digits.
  EXPECT_EQ(boxes(), QStringList({"id        ", "1", "4", "4"}));
  EXPECT_TRUE(button("Cmd_era")->isEnabled());
  EXPECT_EQ(state.dir_tab, folder.path().toStdString());

  // What Return commits is the imported list.
  platform.message_answers = {message_answer::ok};
  trigger("mnu_return");
  ASSERT_EQ(state.nb_field, 3);
  // The table counts from 0, so this is the third field, with the shortened name and 7 + 8 - 1 =
  // 14 as its stop.
  EXPECT_EQ(state.tab_field[2], field("househol~1", 7, 8, 14));
  EXPECT_EQ(app->delimiter_box_text(), " NOT SAVED");
}

TEST_F(layout_menu, import_into_an_empty_list_asks_nothing_and_a_plain_layout_tells_nothing) {
  // The file gives no stop column; the import works it out, for NAME as 4 + 7 - 1 = 10.
  ASSERT_TRUE(write_bytes(path("plain.csv"), "column,start,length\nCODE,1,3\nNAME,4,7\n"));
  frm_delimit& e = open_editor();
  answer_dialog(path("plain.csv"));
  trigger("mnu_import");
  // This covers both messages of the test above: no question, as there is nothing to replace, and
  // no notice, as no name was shortened and no header is skipped.
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(e.lines(),
            (std::vector<std::string>{"CODE          1    3    3", "NAME          4    7   10"}));
  EXPECT_EQ(e.idx_field(), 0);
}

TEST_F(layout_menu, import_cancelled_at_the_dialog_or_the_question_changes_nothing) {
  ASSERT_TRUE(write_bytes(path("survey.sps"), survey_setup));
  commit_table({field("OLD", 1, 1, 1)}, path("old.tab"));
  frm_delimit& e = open_editor();
  cancel_dialog();
  trigger("mnu_import");
  answer_dialog(path("survey.sps"));
  platform.message_answers = {message_answer::cancel};
  trigger("mnu_import");
  // The messages are not cleared between the two imports, so a count of 1 also shows that
  // cancelling the dialog brought up no question.
  ASSERT_EQ(platform.messages.size(), 1u) << "only the question";
  EXPECT_EQ(e.lines(), std::vector<std::string>{"OLD           1    1    1"});
  EXPECT_EQ(box("txt_entree")->text(), path("old.tab"));
  EXPECT_EQ(e.flg_modified(), 0);
}

TEST_F(layout_menu, import_failures_are_told_as_open_tells_a_file_it_cannot_read) {
  ASSERT_TRUE(write_bytes(path("prose.txt"), "Dear reader,\nthis is a letter.\n"));
  ASSERT_TRUE(write_bytes(path("two_records.sps"),
                          "* two records a case.\nDATA LIST FIXED RECORDS=2\n"
                          "  /1 a 1-2 /2 b 1-2.\n"));
  const struct {
    const char* name;
    const char* file;
    QString reason_start;
  } cases[] = {
      {"missing file", "missing.sps", std::strerror(ENOENT)},
      {"no dictionary at all", "prose.txt", QString::fromUtf8(not_a_layout_reason.data())},
      {"a refused construct, with its line", "two_records.sps", "line "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.messages.clear();
    // Each round starts from a list of one field with a known file, so an import that touched
    // either before it failed would show below.
    commit_table({field("KEEP", 1, 4, 4)}, path("keep.tab"));
    frm_delimit& e = open_editor();
    answer_dialog(path(c.file));
    trigger("mnu_import");
    // The list is not empty, yet the failure is the single message: the file is read and refused
    // before the question about replacing is asked.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].style, message_style::stop);
    EXPECT_EQ(platform.messages[0].title, "Delimiter");
    // The line breaks are LF followed by CR, and the comparison holds the text to that order.
    // After this head just the beginning of the reason is compared.
    const QString head = "Cannot read the file:\n\r" + path(c.file) + "\n\r";
    EXPECT_TRUE(platform.messages[0].text.startsWith(head + c.reason_start))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(e.lines(), std::vector<std::string>{"KEEP          1    4    4"});
    EXPECT_EQ(box("txt_entree")->text(), path("keep.tab"));
    // Closing the editor lets the next round open it on the table committed there.
    e.close();
    settle();
  }
}

TEST_F(layout_menu, export_writes_the_form_its_filter_chose) {
  layout expected;
  // A field here is name, start and length without a stop. The expected bytes come from
  // `write_layout` itself, so this test proves which form each filter picks and what goes into it,
  // not the text of the forms.
  expected.fields = {{"CLIENT", 1, 8}, {"CITY", 9, 12}};
  const struct {
    int filter;
    const char* extension;
    export_format format;
  } cases[] = {
      {1, "tab", export_format::tab},   {2, "sps", export_format::spss},
      {3, "sas", export_format::sas},   {4, "dct", export_format::stata},
      {5, "csv", export_format::csv},   {6, "R", export_format::readr},
      {7, "py", export_format::pandas},
  };
  ASSERT_TRUE(write_bytes(path("data.txt"), "CLIENT01Paris\r\n"));
  state.dir_tab = path("").toStdString();
  frm_delimit& e = open_editor();
  fill_export_list();
  ASSERT_EQ(e.lines().size(), 2u);
  // The sample is the data file the programs are told to read.
  app->main_window()->findChild<QLineEdit*>("txt_entree")->setText(path("data.txt"));
  settle();
  export_context context;
  context.data_path = bytes_of_path(path("data.txt"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // A name typed without extension takes that of the filter's form.
    platform.dialog_answers.push_back({true, path("layout"), c.filter});
    trigger("mnu_export");
    const auto dialogs = platform.calls_of("show_file_dialog");
    EXPECT_EQ(dialogs.back().args[2], "Export layout");
    // The filters count from 1 in the order of this string, which is why 1 stands for tab and 2
    // for sps in the cases.
    EXPECT_TRUE(dialogs.back().args[4].startsWith("Delimiter file|*.tab|SPSS syntax|*.sps|"));
    const QString written = path(QString("layout.") + c.extension);
    // With filter 2 the typed name "layout" becomes layout.sps.
    EXPECT_EQ(read_bytes(written), write_layout(expected, c.format, context));
  }
  // The seven extensions differ, so no round meets a file of an earlier one and the question about
  // an existing file stays away.
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(e.flg_modified(), 1) << "an export is no save of the work file";
  EXPECT_EQ(box("txt_entree")->text(), "");
}

TEST_F(layout_menu, export_over_an_existing_file_asks_first) {
  ASSERT_TRUE(write_bytes(path("old.sps"), "kept\n"));
  open_editor();
  fill_export_list();
  platform.dialog_answers.push_back({true, path("old.sps"), 2});
  platform.message_answers = {message_answer::cancel};
  trigger("mnu_export");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Warning, this file already exists, continue...");
  EXPECT_EQ(platform.messages[0].style, message_style::question);
  EXPECT_EQ(platform.messages[0].title, path("old.sps").toUpper());
  EXPECT_EQ(read_bytes(path("old.sps")), "kept\n");

  // This time no answer is queued, so the question is taken as OK and the file is replaced.
  platform.dialog_answers.push_back({true, path("old.sps"), 2});
  trigger("mnu_export");
  EXPECT_NE(read_bytes(path("old.sps")).find("DATA LIST"), std::string::npos);
  // Hidden files are listed too, since a temporary file with a leading dot would otherwise go
  // unseen.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"old.sps"}))
      << "no temporary file left beside it";
}

TEST_F(layout_menu, export_refuses_a_list_it_cannot_state_and_a_file_it_cannot_write) {
  open_editor();
  // The stop agrees with the other two numbers, 3 - 2 - 1 = 0, so it is the negative length that
  // makes the field impossible to state.
  add_line("NEG", "3", "-2", "0");
  trigger("mnu_export");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Line 1: field NEG cannot be exported: start 3, length -2.");
  EXPECT_EQ(platform.messages[0].style, message_style::exclamation);
  EXPECT_TRUE(platform.calls_of("show_file_dialog").empty()) << "refused before the dialog";

  click("Cmd_clear");
  fill_export_list();
  // Without this the refusal above would still be counted in the check for a single message.
  platform.messages.clear();
  // The folder "nowhere" does not exist, so creating the file fails with ENOENT after the dialog
  // was accepted.
  platform.dialog_answers.push_back({true, path("nowhere/x.csv"), 5});
  trigger("mnu_export");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            "Cannot write the file:\n\r" + path("nowhere/x.csv") + "\n\r" + std::strerror(ENOENT));
  EXPECT_EQ(platform.messages[0].style, message_style::stop);
}

TEST_F(layout_menu, open_tells_that_a_file_with_unix_lines_was_read_by_line_feed) {
  ASSERT_TRUE(
      write_bytes(path("unix.tab"), "CLIENT        1    8    8\nCITY          9   12   20\n"));
  ASSERT_TRUE(write_bytes(path("dos.tab"), "CLIENT        1    8    8\r\n"));
  frm_delimit& e = open_editor();
  answer_dialog(path("unix.tab"));
  trigger("mnu_open");
  EXPECT_EQ(e.lines(),
            (std::vector<std::string>{"CLIENT        1    8    8", "CITY          9   12   20"}));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].style, message_style::information);
  EXPECT_TRUE(platform.messages[0].text.contains("read as Unix text"));
  EXPECT_EQ(highlighted_row(), 0) << "the first line is selected after the notice";

  answer_dialog(path("dos.tab"));
  trigger("mnu_open");
  // The count still includes the notice for unix.tab, so 1 means that this file added nothing.
  EXPECT_EQ(platform.messages.size(), 1u) << "CR LF lines are told nothing";
}

}  // namespace
}  // namespace quorvane::testing
