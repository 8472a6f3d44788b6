// Widget tests of the delimiter editor: its design, every editing command, its files and the
// commit, on the offscreen platform with the scripted platform answering.
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "editor_fixture.h"
#include "tests/ui/font_checks.h"
#include "ui/main_window/frm_xtract.h"

namespace quorvane::testing {
namespace {

using delimiter_editor = editor_fixture;

// ---------------------------------------------------------------------------------------------
// Design

TEST_F(delimiter_editor, window_has_its_caption_place_size_and_frame) {
  frm_delimit& e = open_editor();
  EXPECT_EQ(e.objectName(), "frm_delimit");
  EXPECT_EQ(e.windowTitle(), "Delimiter");
  EXPECT_EQ(e.pos(), QPoint(49, 125));
  EXPECT_EQ(e.width(), 497);
  // The designed controls keep their area under the menu bar; the sample pane lies below it and
  // the window resizes both ways.
  QWidget* area = widget<QWidget>("frm_delimit_area");
  EXPECT_EQ(area->geometry(), QRect(0, 0, 497, 290));
  EXPECT_GT(e.centralWidget()->height(), 290);
  // A window of fixed size has equal minimum and maximum sizes, so a strict less-than in each
  // direction shows that it can be resized.
  EXPECT_LT(e.minimumWidth(), e.maximumWidth());
  EXPECT_LT(e.minimumHeight(), e.maximumHeight());
  const Qt::WindowFlags flags = e.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  // With this attribute Qt deletes the window once it is closed. Later tests depend on that when
  // they expect the QPointer `editor` to be null after a close and settle().
  EXPECT_TRUE(e.testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(delimiter_editor, controls_have_their_captions_start_texts_places_and_states) {
  open_editor();
  // One control as designed: its object name, its caption or start text, its place within its
  // parent, and whether it is enabled before any field exists.
  struct row {
    const char* name;
    QString text;
    QRect pixels;
    bool enabled;
  };
  // An ampersand marks the access key that follows it. "Fiel&ds" and "Fiel&d name" both claim
  // Alt+D, which is what the test of the alternating focus further down builds on.
  const row rows[] = {
      {"lbl_entree", "Del&imiting work file", {16, 12, 129, 17}, true},
      {"txt_entree", "", {164, 8, 309, 21}, false},
      {"lbl_field", "Fiel&ds", {16, 60, 57, 17}, true},
      {"lst_field", "", {16, 92, 249, 134}, true},
      {"cmd_insfield", "Ins&ert field", {16, 244, 81, 25}, false},
      {"cmd_new", "Ne&w field", {104, 244, 73, 25}, true},
      {"Cmd_clear", "&Clear all", {192, 244, 73, 25}, false},
      {"lbl_fnames", "Fiel&d name", {280, 92, 89, 17}, true},
      {"txt_field", "", {376, 88, 73, 25}, true},
      {"lbl_name", "Start &position", {280, 124, 89, 17}, true},
      {"Txt_start", "1", {376, 120, 33, 21}, true},
      {"lbl_length", "Len&gth", {280, 156, 81, 17}, true},
      {"txt_length", "1", {376, 152, 45, 21}, true},
      {"lbl_stop", "Stop positio&n", {280, 188, 89, 17}, true},
      {"txt_stop", "1", {376, 188, 33, 21}, true},
      {"cmd_ook", "<< &OK", {428, 144, 57, 33}, true},
      {"Cmd_era", "Er&ase", {428, 188, 57, 33}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* w = widget<QWidget>(r.name);
    ASSERT_NE(w, nullptr);
    // Each cast yields null for a widget of another class, so a text is compared for labels, push
    // buttons and line edits. The list's empty text in the table is not compared; its count is
    // checked after the loop instead.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), r.text);
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), r.text);
      EXPECT_FALSE(b->autoDefault() || b->isDefault()) << "Enter must reach the boxes";
    }
    if (auto* line_edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(line_edit->text(), r.text);
    }
    const std::string_view name = r.name;
    if (name == "Txt_start" || name == "txt_length" || name == "txt_stop") {
      // A number box may be wider than designed, so that a field number shows whole, but not
      // up to the buttons on its right.
      EXPECT_EQ(w->pos(), r.pixels.topLeft());
      EXPECT_EQ(w->height(), r.pixels.height());
      EXPECT_GE(w->width(), r.pixels.width());
      // right() is the last pixel inside the box. With cmd_ook at x 428 and the box starting at x
      // 376, it may reach 427 at most, which is a width of 52.
      EXPECT_LT(w->geometry().right(), button("cmd_ook")->x());
    } else if (name == "txt_field") {
      // The name box may be wider too, so that a name of ten characters shows whole, but it
      // stays inside the window.
      EXPECT_EQ(w->pos(), r.pixels.topLeft());
      EXPECT_EQ(w->height(), r.pixels.height());
      EXPECT_GE(w->width(), r.pixels.width());
      EXPECT_LE(w->geometry().right(), w->parentWidget()->width());
    } else {
      EXPECT_EQ(w->geometry(), r.pixels);
    }
    EXPECT_EQ(w->isEnabled(), r.enabled);
  }
  EXPECT_EQ(list()->count(), 0);
  EXPECT_EQ(list()->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(list()->isSortingEnabled());
}

TEST_F(delimiter_editor, list_uses_a_fixed_pitch_font_and_the_rest_a_bold_sans_serif) {
  open_editor();
  // What counts is that the columns line up, not which family is installed; the family found
  // appears just in the failure text.
  EXPECT_TRUE(columns_line_up(list()->font())) << QFontInfo(list()->font()).family().toStdString();
  // Both sizes, 9.0 and 8.25, have exact binary forms, so comparing them with EXPECT_EQ needs no
  // tolerance.
  EXPECT_EQ(list()->font().pointSizeF(), 9.0);
  EXPECT_TRUE(list()->font().bold());
  EXPECT_EQ(box("txt_field")->font().pointSizeF(), 8.25);
  EXPECT_TRUE(box("txt_field")->font().bold());
  EXPECT_TRUE(button("cmd_ook")->font().bold());
}

// How far the cursor moves from before the first character of `text` to behind the last: the
// text's own width when the box shows it whole, less when it scrolls. The box scrolls as it
// paints, so it paints after each move.
int shown_width(QLineEdit* box, const QString& text) {
  box->setText(text);
  // Painting with the cursor at the start scrolls the box back to its beginning, so `first` is
  // measured with nothing hidden on the left.
  box->setCursorPosition(0);
  box->repaint();
  const int first = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  // The cursor stays inside the visible part of the box. A text 80 pixels wide in a box with room
  // for 60 therefore gives about 60 here, and the comparison with the font's own width fails.
  box->setCursorPosition(static_cast<int>(text.size()));
  box->repaint();
  return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() - first;
}

TEST_F(delimiter_editor, name_box_shows_a_name_of_ten_capitals_whole) {
  open_editor();
  QLineEdit* name = box("txt_field");
  // Both names fill the ten columns that a line gives to the name. N is a wide capital in a
  // proportional font, so ten of them need more room than an ordinary name.
  for (const QString text : {"FIRST NAME", "NNNNNNNNNN"})
    EXPECT_EQ(shown_width(name, text), name->fontMetrics().horizontalAdvance(text))
        << text.toStdString();
}

TEST_F(delimiter_editor, number_boxes_show_five_digits_and_a_sign_in_the_lists_font) {
  open_editor();
  for (const char* name : {"Txt_start", "txt_length", "txt_stop"}) {
    SCOPED_TRACE(name);
    QLineEdit* number = box(name);
    EXPECT_EQ(number->font(), list()->font());
    // The first two are the ends of the sixteen-bit range that Return accepts. In a fixed-pitch
    // font "-32768" is the widest, with six characters.
    for (const QString text : {"-32768", "32767", "8477"})
      EXPECT_EQ(shown_width(number, text), number->fontMetrics().horizontalAdvance(text))
          << text.toStdString();
  }
}

TEST_F(delimiter_editor, menus_carry_their_captions_and_shortcuts) {
  frm_delimit& e = open_editor();
  const QList<QAction*> top = e.menuBar()->actions();
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[0]->text(), "&File");
  EXPECT_EQ(top[1]->text(), "Sa&mple");
  EXPECT_EQ(top[2]->text(), "&Layout");
  EXPECT_EQ(top[3]->text(), "Re&turn");
  // Return is a plain action on the menu bar and opens no menu, so the fourth entry is the command
  // itself, and the list of items below takes in the first three menus alone.
  EXPECT_EQ(top[3], action("mnu_return"));
  struct row {
    const char* name;
    QString text;
    QKeySequence keys;
  };
  const row rows[] = {
      {"mnu_open", "&Open", QKeySequence(Qt::CTRL | Qt::Key_F12)},
      {"mnu_save", "&Save", QKeySequence(Qt::SHIFT | Qt::Key_F12)},
      {"mnu_svas", "Save &As", QKeySequence(Qt::Key_F12)},
      {"mnu_choose_sample", "&Choose file...", QKeySequence()},
      {"mnu_guess", "G&uess fields", QKeySequence(Qt::CTRL | Qt::Key_U)},
      {"mnu_import", "&Import...", QKeySequence()},
      {"mnu_export", "&Export...", QKeySequence()},
  };
  // The items are joined in menu-bar order, so the rows above must keep that order: three of File,
  // two of Sample and two of Layout make seven. A separator is an action too and would change the
  // count.
  const QList<QAction*> items =
      top[0]->menu()->actions() + top[1]->menu()->actions() + top[2]->menu()->actions();
  // This has to be an ASSERT, because the loop below indexes both lists up to 6 and would read
  // past the end of a shorter menu.
  ASSERT_EQ(items.size(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(items[i], action(rows[i].name));
    EXPECT_EQ(items[i]->text(), rows[i].text);
    EXPECT_EQ(items[i]->shortcut(), rows[i].keys);
  }
}

TEST_F(delimiter_editor, tab_walks_the_controls_in_design_order) {
  open_editor();
  add_line("A", "1", "1", "1");
  click_line(0);  // every button enabled
  // The walk starts on the list, so the first Tab shows the control that follows it.
  list()->setFocus();
  QStringList visited;
  // Ten other controls take the focus, and the eleventh Tab comes back to the list, which shows
  // that the round closes. Each key goes to the widget that has the focus at that moment, so every
  // step starts where the last one ended.
  for (int i = 0; i < 11; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  // The display-only work-file box is passed over on the way round; the sample pane comes after
  // the designed controls.
  EXPECT_EQ(visited, QStringList({"cmd_insfield", "cmd_new", "Cmd_clear", "txt_field", "Txt_start",
                                  "txt_length", "txt_stop", "cmd_ook", "Cmd_era", "sample_view",
                                  "lst_field"}));
}

TEST_F(delimiter_editor, label_access_keys_move_to_their_controls) {
  frm_delimit& e = open_editor();
  struct row {
    Qt::Key key;
    const char* lands_in;
  };
  // Alt+I: the work-file box cannot take the focus, so the next control in tab order does.
  const row rows[] = {{Qt::Key_P, "Txt_start"},
                      {Qt::Key_G, "txt_length"},
                      {Qt::Key_N, "txt_stop"},
                      {Qt::Key_I, "lst_field"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.lands_in);
    // The focus goes back to cmd_new before each key, so a key that does nothing is found out
    // instead of passing on the place where the row before it landed.
    button("cmd_new")->setFocus();
    QTest::keyClick(&e, r.key, Qt::AltModifier);
    settle();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), r.lands_in);
  }
}

TEST_F(delimiter_editor, alt_d_alternates_between_the_list_and_the_name_box) {
  frm_delimit& e = open_editor();
  // Another access key in between starts the round again from the list.
  QTest::keyClick(&e, Qt::Key_P, Qt::AltModifier);
  QStringList visited;
  // Two presses would show the change from the list to the name box; the third shows that the
  // round then returns to the list.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(&e, Qt::Key_D, Qt::AltModifier);
    settle();
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, QStringList({"lst_field", "txt_field", "lst_field"}));
}

TEST_F(delimiter_editor, button_access_key_leaves_the_length_box_before_it_presses) {
  frm_delimit& e = open_editor();
  // The stop of 1 is out of date on purpose. Alt+O must take the focus out of the length box
  // first, which computes 5 + 10 - 1 = 14, and then press OK; in the other order the line would
  // end in 1.
  set_boxes("CODE", "5", "10", "1");
  box("txt_length")->setFocus();
  QTest::keyClick(&e, Qt::Key_O, Qt::AltModifier);
  // The press may arrive after keyClick has returned, so this keeps running events until the line
  // is there. If it never comes, the macro leaves the test before lines()[0] is read.
  QTRY_COMPARE(e.lines().size(), std::size_t{1});
  EXPECT_EQ(e.lines()[0], "CODE          5   10   14");
}

TEST_F(delimiter_editor, menu_shortcuts_run_their_commands) {
  frm_delimit& e = open_editor();
  QTest::keyClick(&e, Qt::Key_F12, Qt::ControlModifier);
  QTest::keyClick(&e, Qt::Key_F12, Qt::ShiftModifier);  // work-file box empty: Save As
  QTest::keyClick(&e, Qt::Key_F12);
  settle();
  const auto dialogs = platform.calls_of("show_file_dialog");
  ASSERT_EQ(dialogs.size(), 3u);
  // The third recorded argument is the dialog's title, which tells the commands apart: Ctrl+F12
  // opened the first dialog, Shift+F12 the second and F12 alone the third.
  EXPECT_EQ(dialogs[0].args[2], "Delimiter file to recall");
  EXPECT_EQ(dialogs[1].args[2], "Save as...");
  EXPECT_EQ(dialogs[2].args[2], "Save as...");

  // An unsaved line makes Return ask its question, so the one message below proves that Alt+T ran
  // the command.
  add_line("A", "1", "1", "1");
  platform.message_answers = {message_answer::cancel};
  QTest::keyClick(&e, Qt::Key_T, Qt::AltModifier);
  settle();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Warning, exit without saving changes in the file.");
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(delimiter_editor, opens_empty_when_nothing_is_committed) {
  frm_delimit& e = open_editor();
  EXPECT_EQ(list()->count(), 0);
  EXPECT_EQ(box("txt_entree")->text(), "");
  // With no lines, index 0 is already one past the end, so the first OK appends a line.
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(e.flg_modified(), 0);
}

TEST_F(delimiter_editor, opens_filled_from_the_committed_table_without_the_not_saved_mark) {
  // Return adds " NOT SAVED" to the main window's box when it commits unsaved changes. The editor
  // has to take it off again, because Save uses the text of the work-file box as the file's name.
  commit_table({field("CLIENT", 1, 8, 8), field("CITY", 9, 12, 20)}, "/data/sales.tab NOT SAVED");
  frm_delimit& e = open_editor();
  EXPECT_EQ(shown_lines(), QStringList({"CLIENT        1    8    8", "CITY          9   12   20"}));
  EXPECT_EQ(box("txt_entree")->text(), "/data/sales.tab");
  // One past the last line: no line is current until one is selected or added.
  EXPECT_EQ(e.idx_field(), 2);
  EXPECT_EQ(highlighted_row(), -1);
  EXPECT_FALSE(button("Cmd_era")->isEnabled());
}

TEST_F(delimiter_editor, opening_again_only_brings_the_open_editor_forward) {
  commit_table({field("CLIENT", 1, 8, 8)}, "/data/sales.tab");
  frm_delimit& first = open_editor();
  // The extra empty line tells three outcomes apart: the same editor brought forward holds 2
  // lines, one filled again from the table would hold 1, and one with the table appended again
  // would hold 3.
  click("cmd_new");
  frm_delimit& second = app->open_delimiter_editor();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(list()->count(), 2) << "the committed lines are not appended a second time";
}

TEST_F(delimiter_editor, closing_by_the_frame_commits_nothing) {
  commit_table({field("CLIENT", 1, 8, 8)}, "/data/sales.tab");
  open_editor();
  click("Cmd_clear");
  add_line("OTHER", "3", "3", "5");
  // This closes the window without going through Return, the command that commits. The cleared
  // list and the new line are lost with the window, and no question has to be answered.
  editor->close();
  settle();
  EXPECT_TRUE(editor.isNull()) << "closed means unloaded";
  EXPECT_EQ(state.nb_field, 1);
  EXPECT_EQ(state.tab_field[0], field("CLIENT", 1, 8, 8));
  EXPECT_EQ(app->delimiter_box_text(), "/data/sales.tab");
  // The next opening starts again from the committed table.
  open_editor();
  EXPECT_EQ(shown_lines(), QStringList({"CLIENT        1    8    8"}));
}

// ---------------------------------------------------------------------------------------------
// Selecting a line

TEST_F(delimiter_editor, a_clicked_line_becomes_current_and_fills_the_boxes) {
  commit_table({field("CLIENT", 1, 8, 8), field("CITY", 9, 12, 20)}, "");
  frm_delimit& e = open_editor();
  click_line(1);
  EXPECT_EQ(e.idx_field(), 1);
  // The name comes back with the padding that its ten columns hold, while the numbers come without
  // leading spaces. Texts compare exactly here, so the four trailing spaces of "CITY" matter... as
  // they do in the other tests that read the boxes after a click.
  EXPECT_EQ(boxes(), QStringList({"CITY      ", "9", "12", "20"}));
  for (const char* name : {"Cmd_era", "Cmd_clear", "cmd_insfield"}) {
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  }
  // Clicking the line that is already selected fills the boxes again.
  set_boxes("X", "2", "3", "4");
  click_line(1);
  EXPECT_EQ(boxes(), QStringList({"CITY      ", "9", "12", "20"}));
}

TEST_F(delimiter_editor, arrow_keys_select_lines_starting_from_the_first) {
  commit_table({field("CLIENT", 1, 8, 8), field("CITY", 9, 12, 20), field("QTY", 21, 4, 24)}, "");
  frm_delimit& e = open_editor();
  // Reached by the keyboard, the list selects nothing until an arrow key is pressed.
  list()->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), list());
  EXPECT_EQ(highlighted_row(), -1);
  // Three lines are loaded, so 3 is one past the last: focus alone has made no line current.
  EXPECT_EQ(e.idx_field(), 3);
  // With nothing selected, the first Down goes to row 0 and not to row 1. The two that follow then
  // reach row 2.
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(box("txt_field")->text(), "CLIENT    ");
  QTest::keyClick(list(), Qt::Key_Down);
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(e.idx_field(), 2);
  EXPECT_EQ(boxes(), QStringList({"QTY       ", "21", "4", "24"}));
  QTest::keyClick(list(), Qt::Key_Up);
  EXPECT_EQ(e.idx_field(), 1);
}

// ---------------------------------------------------------------------------------------------
// New, Insert, Erase, Clear all

TEST_F(delimiter_editor, new_field_continues_after_the_last_line) {
  commit_table({field("CLIENT", 1, 8, 8), field("CITY", 9, 12, 20)}, "");
  frm_delimit& e = open_editor();
  // The first line is selected to show that New takes no notice of the selection. It continues
  // from the last line: the stop of 20 gives the start 21, and the length of 1 gives the stop 21 +
  // 1 - 1 = 21.
  click_line(0);
  click("cmd_new");
  EXPECT_EQ(boxes(), QStringList({"", " 21", "1", " 21"}));
  EXPECT_EQ(e.lines(), (std::vector<std::string>{"CLIENT        1    8    8",
                                                 "CITY          9   12   20", ""}));
  EXPECT_EQ(e.idx_field(), 2);
  EXPECT_EQ(highlighted_row(), 1) << "the highlight stays on the old last line";
  EXPECT_EQ(QApplication::focusWidget(), box("txt_field"));
  EXPECT_TRUE(button("Cmd_era")->isEnabled());
  EXPECT_EQ(e.flg_modified(), 1);
  // OK fills the new line, not the highlighted one.
  box("txt_field")->setText("QTY");
  click("cmd_ook");
  EXPECT_EQ(e.lines()[1], "CITY          9   12   20");
  EXPECT_EQ(e.lines()[2], "QTY          21    1   21");
}

TEST_F(delimiter_editor, new_field_on_an_empty_list_adds_an_empty_current_line) {
  frm_delimit& e = open_editor();
  // There is no last line to continue from, so New leaves the boxes as they were; these values
  // would show any change.
  set_boxes("KEEP", "4", "5", "6");
  click("cmd_new");
  EXPECT_EQ(e.lines(), std::vector<std::string>{""});
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(boxes(), QStringList({"KEEP", "4", "5", "6"}));
  EXPECT_TRUE(button("Cmd_era")->isEnabled());
  // New does not enable Insert on a list that was empty, although a line now exists. OK does
  // enable it, which the test of inserting with no selection makes use of.
  EXPECT_FALSE(button("cmd_insfield")->isEnabled());
  EXPECT_EQ(e.flg_modified(), 1);
}

TEST_F(delimiter_editor, insert_field_puts_an_empty_line_before_the_selected_one) {
  commit_table({field("CLIENT", 1, 8, 8), field("CITY", 9, 12, 20)}, "");
  frm_delimit& e = open_editor();
  click_line(1);
  click("cmd_insfield");
  EXPECT_EQ(e.lines(), (std::vector<std::string>{"CLIENT        1    8    8", "",
                                                 "CITY          9   12   20"}));
  // The highlight and idx_field agree on the new line here, unlike after New. CITY has moved to
  // row 2, so the next OK fills the gap and does not overwrite CITY.
  EXPECT_EQ(highlighted_row(), 1);
  EXPECT_EQ(e.idx_field(), 1);
  EXPECT_EQ(boxes(), QStringList({"", "", "", ""}));
  EXPECT_EQ(e.flg_modified(), 1);
}

TEST_F(delimiter_editor, insert_field_with_no_line_selected_adds_at_the_end) {
  frm_delimit& e = open_editor();
  add_line("A", "1", "2", "2");  // enables Insert; nothing is selected
  ASSERT_EQ(highlighted_row(), -1);
  // No row is highlighted, so the empty line goes after A at row 1, and both the highlight and
  // idx_field move to it.
  click("cmd_insfield");
  EXPECT_EQ(e.lines(), (std::vector<std::string>{"A             1    2    2", ""}));
  EXPECT_EQ(highlighted_row(), 1);
  EXPECT_EQ(e.idx_field(), 1);
}

TEST_F(delimiter_editor, erase_removes_the_current_line_and_ok_then_fills_the_one_moved_up) {
  commit_table({field("A", 1, 1, 1), field("B", 2, 1, 2), field("C", 3, 1, 3)}, "");
  frm_delimit& e = open_editor();
  click_line(1);
  click("Cmd_era");
  EXPECT_EQ(shown_lines(), QStringList({"A             1    1    1", "C             3    1    3"}));
  EXPECT_EQ(boxes(), QStringList({"", "", "", ""}));
  // The index stays at 1, which now names the line C that moved up from row 2. The OK at the end
  // of this test therefore replaces C, and the list still holds two lines.
  EXPECT_EQ(e.idx_field(), 1);
  EXPECT_EQ(highlighted_row(), -1);
  // Erase is disabled after each use although idx_field still names a line, so a second click
  // cannot remove the line that has just moved up.
  EXPECT_FALSE(button("Cmd_era")->isEnabled());
  for (const char* name : {"cmd_new", "cmd_insfield", "Cmd_clear"}) {
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  }
  EXPECT_EQ(e.flg_modified(), 0) << "erasing alone changes nothing to save";
  add_line("Z", "9", "9", "9");
  EXPECT_EQ(e.lines()[1], "Z             9    9    9");
  EXPECT_EQ(e.lines().size(), 2u);
}

TEST_F(delimiter_editor, erase_beyond_the_last_line_does_nothing) {
  commit_table({field("A", 1, 1, 1), field("B", 2, 1, 2)}, "");
  frm_delimit& e = open_editor();
  click_line(1);
  add_line("", "", "", "");  // removes the last line; idx_field 1 now lies beyond it
  // The button has to be enabled here, because a click on a disabled one is ignored and the test
  // would pass without reaching the command.
  ASSERT_TRUE(button("Cmd_era")->isEnabled());
  set_boxes("N", "1", "1", "1");
  click("Cmd_era");
  EXPECT_EQ(e.lines(), std::vector<std::string>{"A             1    1    1"});
  // An Erase that removes a line also empties the boxes; since they keep their texts, the command
  // stopped before it changed anything.
  EXPECT_EQ(boxes(), QStringList({"N", "1", "1", "1"}));
  EXPECT_TRUE(button("Cmd_era")->isEnabled());
}

TEST_F(delimiter_editor, clear_all_empties_the_list_and_the_work_file_box) {
  commit_table({field("A", 1, 1, 1), field("B", 2, 1, 2)}, "/data/ab.tab");
  frm_delimit& e = open_editor();
  click_line(0);
  click("Cmd_clear");
  EXPECT_EQ(list()->count(), 0);
  EXPECT_TRUE(e.lines().empty());
  EXPECT_EQ(box("txt_entree")->text(), "");
  EXPECT_FALSE(button("Cmd_era")->isEnabled());
  EXPECT_FALSE(button("cmd_insfield")->isEnabled());
  EXPECT_TRUE(button("Cmd_clear")->isEnabled());
  EXPECT_EQ(boxes(), QStringList({"A         ", "1", "1", "1"})) << "the boxes stay";
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(e.flg_modified(), 0);
}

// ---------------------------------------------------------------------------------------------
// << OK

TEST_F(delimiter_editor, ok_writes_the_current_line_from_the_boxes) {
  // One press of OK: the texts put in the boxes and the whole list expected after it.
  struct step {
    QStringList typed;  // name, start, length, stop
    std::vector<std::string> lines_after;
  };
  // The steps of a scenario share one editor, so a later step works on the line that the earlier
  // one left current.
  struct scenario {
    const char* name;
    std::vector<step> steps;
  };
  // OK does not check the numbers; it fits their text into five columns each. "100000" keeps its
  // last five characters, "00000", and "x" is set to the right as text. The name is cut at the
  // other end: "ABCDEFGHIJKL" loses its last two letters.
  const scenario scenarios[] = {
      {"first OK adds, second OK replaces the same line",
       {{{"CLIENT", "1", "8", "8"}, {"CLIENT        1    8    8"}},
        {{"CODE", "2", "3", "4"}, {"CODE          2    3    4"}}}},
      {"OK with empty boxes on an empty list adds nothing", {{{"", "", "", ""}, {}}}},
      {"a second OK on the emptied boxes removes the line",
       {{{"CLIENT", "1", "8", "8"}, {"CLIENT        1    8    8"}}, {{"", "", "", ""}, {}}}},
      {"a long name is cut to ten characters",
       {{{"ABCDEFGHIJKL", "1", "1", "1"}, {"ABCDEFGHIJ    1    1    1"}}}},
      {"numbers are stored as typed, right-aligned",
       {{{"N", "-3", "100000", "x"},
         {"N         "
          "   -3"
          "00000"
          "    x"}}}},
  };
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    frm_delimit& e = open_editor();
    for (const step& st : s.steps) {
      add_line(st.typed[0], st.typed[1], st.typed[2], st.typed[3]);
      EXPECT_EQ(e.lines(), st.lines_after);
      EXPECT_EQ(boxes(), QStringList({"", "", "", ""}));
      // The mark goes up with every OK in the table, even the one with empty boxes that adds no
      // line.
      EXPECT_EQ(e.flg_modified(), 1);
      for (const char* name : {"cmd_new", "cmd_insfield", "Cmd_clear"}) {
        EXPECT_TRUE(button(name)->isEnabled()) << name;
      }
    }
    // Closing discards the lines, as nothing was committed, and settle() carries out the deferred
    // deletion. The next scenario then opens a new, empty editor instead of getting this one back.
    e.close();
    settle();
  }
}

TEST_F(delimiter_editor, ok_with_no_current_line_appends_and_makes_it_current) {
  commit_table({field("A", 1, 1, 1)}, "");
  frm_delimit& e = open_editor();
  ASSERT_EQ(e.idx_field(), 1);
  add_line("B", "2", "1", "2");
  EXPECT_EQ(e.lines(),
            (std::vector<std::string>{"A             1    1    1", "B             2    1    2"}));
  // The index has not moved: it was one past the end, and the new line was added at that very row.
  // C therefore replaces B, and the list stays at two lines.
  EXPECT_EQ(e.idx_field(), 1);
  add_line("C", "3", "1", "3");
  EXPECT_EQ(e.lines().back(), "C             3    1    3") << "the appended line is current";
  EXPECT_EQ(e.lines().size(), 2u);
}

TEST_F(delimiter_editor, ok_that_appends_leaves_idx_field_where_it_was) {
  commit_table({field("A", 1, 1, 1), field("B", 2, 1, 2), field("C", 3, 1, 3)}, "/data/abc.tab");
  frm_delimit& e = open_editor();
  click_line(2);
  // Clear all empties the list but leaves idx_field at 2. P is then appended at row 0, and the
  // index still points past the end.
  click("Cmd_clear");
  add_line("P", "1", "1", "1");
  EXPECT_EQ(e.idx_field(), 2);
  // idx_field still lies beyond the last line, so the second OK appends too.
  add_line("Q", "2", "1", "2");
  EXPECT_EQ(e.lines(),
            (std::vector<std::string>{"P             1    1    1", "Q             2    1    2"}));
  EXPECT_EQ(e.idx_field(), 2);
}

// ---------------------------------------------------------------------------------------------
// Start, length and stop in step

TEST_F(delimiter_editor, length_and_stop_follow_each_other) {
  struct row {
    const char* name;
    QString start, length, stop;
    const char* box;  // the box that gets the key or loses the focus
    Qt::Key key;      // Qt::Key_unknown: leave the box with Tab instead
    QString length_after, stop_after;
  };
  // The stop is start + length - 1, so 5 + 10 - 1 = 14, and the length is stop - start + 1, so 14
  // - 5 + 1 = 10. An empty start counts as 0 and gives 0 + 10 - 1 = 9. A computed number carries a
  // leading space and a typed one does not, so the texts also show which box was written.
  const row rows[] = {
      {"Enter in length", "5", "10", "1", "txt_length", Qt::Key_Return, "10", " 14"},
      {"keypad Enter in length", "5", "10", "1", "txt_length", Qt::Key_Enter, "10", " 14"},
      {"leaving length", "5", "10", "1", "txt_length", Qt::Key_unknown, "10", " 14"},
      {"empty start", "", "10", "1", "txt_length", Qt::Key_Return, "10", " 9"},
      {"Enter in stop", "5", "1", "14", "txt_stop", Qt::Key_Return, " 10", "14"},
      {"leaving stop recomputes nothing", "5", "1", "14", "txt_stop", Qt::Key_unknown, "1", "14"},
      {"Enter in start recomputes nothing", "5", "1", "14", "Txt_start", Qt::Key_Return, "1", "14"},
  };
  open_editor();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    box("txt_field")->setFocus();  // from a box that computes nothing when left
    set_boxes("F", r.start, r.length, r.stop);
    box(r.box)->setFocus();
    settle();
    if (r.key == Qt::Key_unknown) {
      QTest::keyClick(box(r.box), Qt::Key_Tab);
    } else {
      QTest::keyClick(box(r.box), r.key);
    }
    EXPECT_EQ(box("txt_length")->text(), r.length_after);
    EXPECT_EQ(box("txt_stop")->text(), r.stop_after);
    // The start is an input to both computations and is not written by either, whichever box is
    // left or gets Enter.
    EXPECT_EQ(box("Txt_start")->text(), r.start);
  }
}

TEST_F(delimiter_editor, number_boxes_select_their_whole_text_on_focus) {
  open_editor();
  set_boxes("NAME", "12", "345", "356");
  for (const char* name : {"Txt_start", "txt_length", "txt_stop"}) {
    SCOPED_TRACE(name);
    // Keys from the row before are dropped, so the comparison below sees just those sent for this
    // box. The focus then starts in the name box, so that the click really brings it into the
    // number box.
    platform.keys_sent.clear();
    box("txt_field")->setFocus();
    QTest::mouseClick(box(name), Qt::LeftButton);
    // The box asks the platform for Home, then End with Shift held. The request is recorded at
    // once, but its effect is queued, so the selection can be checked only after settle().
    EXPECT_EQ(platform.keys_sent, QStringList({"{HOME}+{END}"}));
    settle();
    EXPECT_EQ(box(name)->selectedText(), box(name)->text());
  }
  platform.keys_sent.clear();
  QTest::mouseClick(box("txt_field"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(platform.keys_sent.isEmpty()) << "the name box has no such behaviour";
}

// ---------------------------------------------------------------------------------------------
// Bytes

TEST_F(delimiter_editor, lines_keep_their_bytes_from_file_to_file_and_to_the_table) {
  // A Latin-1 name (not valid UTF-8) and a UTF-8 one.
  const std::string latin1 = std::string("\xC9T\xC9") + "       " + "    1    2    2";
  // N and the two bytes of the accented letter make three bytes, so seven spaces fill the ten
  // columns. The width counts bytes, not characters.
  const std::string utf8 = std::string("N\xC3\xA9") + "       " + "    3    4    6";
  ASSERT_TRUE(write_bytes(path("in.tab"), latin1 + "\r\n" + utf8 + "\r\n"));
  frm_delimit& e = open_editor();
  answer_dialog(path("in.tab"));
  trigger("mnu_open");
  EXPECT_EQ(e.lines(), (std::vector<std::string>{latin1, utf8}));
  // Decoding is for display and is chosen line by line: the first line is shown as Latin-1 and the
  // second as UTF-8. The saved file and the table below must still hold the bytes that were read.
  EXPECT_EQ(shown_lines(),
            QStringList({QString::fromLatin1(latin1.c_str()), QString::fromUtf8(utf8.c_str())}));
  answer_dialog(path("out.tab"));
  trigger("mnu_svas");
  EXPECT_EQ(read_bytes(path("out.tab")), latin1 + "\r\n" + utf8 + "\r\n");
  trigger("mnu_return");
  ASSERT_EQ(state.nb_field, 2);
  EXPECT_EQ(state.tab_field[0].name, "\xC9T\xC9       ");
  EXPECT_EQ(state.tab_field[1].name, "N\xC3\xA9       ");
}

TEST_F(delimiter_editor, a_typed_name_becomes_local_eight_bit_bytes) {
  frm_delimit& e = open_editor();
  add_line(QString::fromUtf8("Prénom"), "1", "7", "7");
  // Seven bytes of name, so three spaces fill the ten columns.
  EXPECT_EQ(e.lines(), std::vector<std::string>{"Pr\xC3\xA9nom   "
                                                "    1    7    7"});
  // On the screen the name and its padding are nine characters, six letters and three spaces, so
  // the numbers stand one column further left than in a line of plain ASCII.
  EXPECT_EQ(shown_lines(), QStringList({QString::fromUtf8("Prénom       1    7    7")}));
}

// ---------------------------------------------------------------------------------------------
// Open

TEST_F(delimiter_editor, open_replaces_the_list_and_selects_its_first_line) {
  ASSERT_TRUE(write_bytes(path("layout.tab"),
                          "CLIENT        1    8    8\r\n"
                          "\r\n"
                          "short\r\n"));
  state.dir_tab = path("").toStdString();
  frm_delimit& e = open_editor();
  add_line("OLD", "1", "1", "1");
  answer_dialog(path("layout.tab"));
  trigger("mnu_open");

  const auto calls = platform.calls;
  const auto dialogs = platform.calls_of("show_file_dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].args[2], "Delimiter file to recall");
  EXPECT_EQ(dialogs[0].args[4], "Tab|*.tab");
  // The folder remembered in dir_tab is made current for the dialog, so the user starts where the
  // last layout was.
  EXPECT_EQ(platform.calls_of("change_directory").at(0).args[0], path(""));

  // Open keeps the blank line and the short one as they are. Save is the command that leaves blank
  // lines out.
  EXPECT_EQ(e.lines(), (std::vector<std::string>{"CLIENT        1    8    8", "", "short"}));
  EXPECT_EQ(box("txt_entree")->text(), path("layout.tab"));
  EXPECT_EQ(QApplication::focusWidget(), list());
  // The first line is selected by an {up} key sent to the list, which is why the list must have
  // the focus first. The selection then sets idx_field and fills the boxes, as a click would.
  EXPECT_EQ(platform.keys_sent.last(), "{up}");
  EXPECT_EQ(highlighted_row(), 0);
  EXPECT_EQ(e.idx_field(), 0);
  EXPECT_EQ(boxes(), QStringList({"CLIENT    ", "1", "8", "8"}));
  // This is the text that the main window's box shows when Return finds the list empty after a
  // file was opened.
  EXPECT_EQ(state.recall_marker, "<none>");
  // dir_tab was set with a trailing slash and now equals the plain folder path, so it was stored
  // again after the dialog.
  EXPECT_EQ(state.dir_tab, folder.path().toStdString());
  EXPECT_EQ(e.flg_modified(), 1) << "Open leaves the mark of earlier changes";
}

TEST_F(delimiter_editor, a_cancelled_open_keeps_the_work_even_after_an_earlier_choice) {
  ASSERT_TRUE(write_bytes(path("first.tab"), "FIRST         1    1    1\r\n"));
  state.dir_tab = "/layouts";
  frm_delimit& e = open_editor();
  answer_dialog(path("first.tab"));
  trigger("mnu_open");
  click_line(0);
  // The edited line and the half-typed name give the cancelled Open something to lose; reloading
  // first.tab would bring FIRST back and fill all four boxes.
  add_line("EDITED", "2", "2", "3");
  set_boxes("TYPED", "", "", "");
  const int idx = e.idx_field();
  const int highlighted = highlighted_row();

  cancel_dialog();
  trigger("mnu_open");
  EXPECT_EQ(e.lines(), std::vector<std::string>{"EDITED        2    2    3"})
      << "FileName still names first.tab, but Cancel reloads nothing";
  EXPECT_EQ(boxes(), QStringList({"TYPED", "", "", ""}));
  EXPECT_EQ(e.idx_field(), idx);
  EXPECT_EQ(highlighted_row(), highlighted);
  EXPECT_EQ(box("txt_entree")->text(), path("first.tab"));
  EXPECT_EQ(state.recall_marker, "<none>");
  // The second dialog starts in the folder where the first one ended, not in the "/layouts" set at
  // the beginning.
  EXPECT_EQ(platform.calls_of("change_directory").back().args[0], folder.path());
  EXPECT_EQ(platform.keys_sent.count("{up}"), 1) << "only the first Open selects a line";
  EXPECT_EQ(state.dir_tab, folder.path().toStdString());
}

TEST_F(delimiter_editor, an_unreadable_file_is_reported_and_changes_nothing) {
  frm_delimit& e = open_editor();
  add_line("KEEP", "1", "4", "4");
  // The dialog accepts this name, but no such file was written, so the failure comes from reading
  // it and carries the system's text for ENOENT.
  answer_dialog(path("missing.tab"));
  trigger("mnu_open");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].style, message_style::stop);
  EXPECT_EQ(platform.messages[0].title, "Delimiter");
  EXPECT_EQ(platform.messages[0].text,
            "Cannot read the file:\n\r" + path("missing.tab") + "\n\r" + std::strerror(ENOENT));
  EXPECT_EQ(e.lines(), std::vector<std::string>{"KEEP          1    4    4"});
  EXPECT_EQ(box("txt_entree")->text(), "");
  EXPECT_TRUE(platform.keys_sent.filter("{up}").isEmpty());
  EXPECT_EQ(state.recall_marker, "<none>");
}

// ---------------------------------------------------------------------------------------------
// Save and Save As

TEST_F(delimiter_editor, save_completes_the_name_and_leaves_blank_lines_out) {
  // The box holds a path without an ending. Save adds ".tab", writes that file and shows the
  // completed path in the box.
  commit_table({field("CLIENT", 1, 8, 8)}, path("SALES"));
  frm_delimit& e = open_editor();
  click("cmd_new");  // an empty line, left out of the file
  trigger("mnu_save");
  EXPECT_TRUE(platform.calls_of("show_file_dialog").empty());
  EXPECT_EQ(read_bytes(path("SALES.tab")), "CLIENT        1    8    8\r\n");
  EXPECT_EQ(box("txt_entree")->text(), path("SALES.tab"));
  EXPECT_EQ(e.flg_modified(), 0);
}

TEST_F(delimiter_editor, save_with_no_work_file_asks_for_a_name) {
  state.dir_tab = "/layouts";
  frm_delimit& e = open_editor();
  add_line("CLIENT", "1", "8", "8");
  // Clearing between the two lines shows that the file gets what the list holds at the time of
  // saving, so CLIENT must not appear in it.
  click("Cmd_clear");
  add_line("CODE", "1", "4", "4");
  answer_dialog(path("codes"));
  trigger("mnu_save");
  const auto dialogs = platform.calls_of("show_file_dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  // The second argument is the folder taken from dir_tab, followed by the title, the default
  // ending and the filter. The answer "codes" has no ending, so the file written is codes.tab.
  EXPECT_EQ(dialogs[0].args, QStringList({"", "/layouts", "Save as...", "tab", "Tab|*.tab"}));
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_TRUE(platform.dialogs[0].for_saving) << "the accept button reads Save";
  EXPECT_EQ(read_bytes(path("codes.tab")), "CODE          1    4    4\r\n");
  EXPECT_EQ(box("txt_entree")->text(), path("codes.tab"));
  EXPECT_EQ(state.dir_tab, folder.path().toStdString());
  EXPECT_EQ(e.flg_modified(), 0);
  // The same dialog then opens a file: its button reads Open again.
  cancel_dialog();
  trigger("mnu_open");
  ASSERT_EQ(platform.dialogs.size(), 2u);
  EXPECT_FALSE(platform.dialogs[1].for_saving);
}

TEST_F(delimiter_editor, save_as_over_an_existing_file_asks_first) {
  struct row {
    const char* name;
    message_answer answer;
    bool written;
  };
  for (const row& r : {row{"OK overwrites", message_answer::ok, true},
                       row{"Cancel writes nothing", message_answer::cancel, false}}) {
    SCOPED_TRACE(r.name);
    // The file is written again for each row, because the OK row leaves the new layout in it and
    // the Cancel row must find "OLD".
    ASSERT_TRUE(write_bytes(path("old.tab"), "OLD\r\n"));
    platform.messages.clear();
    frm_delimit& e = open_editor();
    add_line("NEW", "1", "3", "3");
    answer_dialog(path("old.tab"));
    platform.message_answers = {r.answer};
    trigger("mnu_svas");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Warning, this file already exists, continue...");
    EXPECT_EQ(platform.messages[0].style, message_style::question);
    EXPECT_EQ(platform.messages[0].title, path("old.tab").toUpper());
    EXPECT_EQ(read_bytes(path("old.tab")), r.written ? "NEW           1    3    3\r\n" : "OLD\r\n");
    EXPECT_EQ(box("txt_entree")->text(), r.written ? path("old.tab") : "");
    // The mark comes down just when the file was written. After Cancel the new line still counts
    // as unsaved.
    EXPECT_EQ(e.flg_modified(), r.written ? 0 : 1);
    e.close();
    settle();
  }
}

TEST_F(delimiter_editor, a_cancelled_save_as_only_reads_back_the_folder) {
  ASSERT_TRUE(write_bytes(path("kept.tab"), "KEPT\r\n"));
  state.dir_tab = folder.path().toStdString();
  frm_delimit& e = open_editor();
  add_line("A", "1", "1", "1");
  answer_dialog(path("kept.tab"));
  platform.message_answers = {message_answer::cancel};
  trigger("mnu_svas");  // FileName now names kept.tab
  // The overwrite question of the first Save As is dropped, so an empty list further down speaks
  // for the second one alone.
  platform.messages.clear();
  // The current folder is moved behind the editor's back. dir_tab can become "/elsewhere" only if
  // the editor reads the folder back after a dialog, even a cancelled one.
  platform.change_directory("/elsewhere");

  cancel_dialog();
  trigger("mnu_svas");
  EXPECT_TRUE(platform.messages.empty()) << "no overwrite question after Cancel";
  EXPECT_EQ(read_bytes(path("kept.tab")), "KEPT\r\n");
  EXPECT_EQ(box("txt_entree")->text(), "");
  EXPECT_EQ(e.flg_modified(), 1);
  EXPECT_EQ(state.dir_tab, "/elsewhere");
}

TEST_F(delimiter_editor, a_file_that_cannot_be_written_is_reported_and_nothing_changes) {
  struct row {
    const char* name;
    const char* command;
    QString box_before;
  };
  // The folders on the way do not exist, so the file cannot be created.
  const QString missing = path("no/such/folder/layout.tab");
  for (const row& r : {row{"Save", "mnu_save", missing}, row{"Save As", "mnu_svas", ""}}) {
    SCOPED_TRACE(r.name);
    platform.messages.clear();
    commit_table({field("A", 1, 1, 1)}, r.box_before);
    frm_delimit& e = open_editor();
    // New raises the mark, so finding it still at 1 after the failed command means something: a
    // successful save would have set it to 0.
    click("cmd_new");
    answer_dialog(missing);
    trigger(r.command);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].style, message_style::stop);
    EXPECT_EQ(platform.messages[0].title, "Delimiter");
    EXPECT_TRUE(
        platform.messages[0].text.startsWith("Cannot write the file:\n\r" + missing + "\n\r"))
        << platform.messages[0].text.toStdString();
    // The reason must be there, but its wording is left open; the message has to be longer than
    // its fixed part.
    EXPECT_GT(platform.messages[0].text.size(),
              ("Cannot write the file:\n\r" + missing + "\n\r").size())
        << "the system's reason follows";
    EXPECT_EQ(box("txt_entree")->text(), r.box_before);
    EXPECT_EQ(e.flg_modified(), 1);
    e.close();
    settle();
    // Save takes its name from the box and opens no dialog, so the answer queued for that row
    // would otherwise be left for the next one.
    platform.dialog_answers.clear();
  }
}

TEST_F(delimiter_editor, a_name_holding_a_star_is_refused_silently) {
  commit_table({field("A", 1, 1, 1)}, path("*.tab"));
  frm_delimit& e = open_editor();
  // The new line raises the mark. A Save that had gone through would lower it, so the 1 below
  // shows that nothing was saved, although no message says so.
  click("cmd_new");
  trigger("mnu_save");
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(e.flg_modified(), 1);
  EXPECT_EQ(box("txt_entree")->text(), path("*.tab"));
}

// ---------------------------------------------------------------------------------------------
// Return and the commit

TEST_F(delimiter_editor, return_of_unsaved_changes_asks_and_marks_the_box_not_saved) {
  struct row {
    const char* name;
    message_answer answer;
    bool committed;
  };
  for (const row& r : {row{"OK commits", message_answer::ok, true},
                       row{"Cancel stays", message_answer::cancel, false}}) {
    SCOPED_TRACE(r.name);
    platform.messages.clear();
    commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
    open_editor();
    click_line(0);
    // New adds the empty line and makes it current, so the following OK fills row 1 and does not
    // overwrite A, the line selected before.
    click("cmd_new");
    add_line("B", "2", "3", "4");
    platform.message_answers = {r.answer};
    trigger("mnu_return");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Warning, exit without saving changes in the file.");
    EXPECT_EQ(platform.messages[0].style, message_style::question_cancel);
    EXPECT_EQ(platform.messages[0].title, "Delimiter");
    // OK unloads the window, which turns the QPointer null, while Cancel leaves the editor open
    // with both of its lines.
    EXPECT_EQ(editor.isNull(), r.committed);
    if (r.committed) {
      EXPECT_EQ(app->delimiter_box_text(), "/data/a.tab NOT SAVED");
      EXPECT_EQ(state.nb_field, 2);
      EXPECT_EQ(state.tab_field,
                (std::vector<typ_field>{field("A", 1, 1, 1), field("B", 2, 3, 4)}));
    } else {
      EXPECT_EQ(app->delimiter_box_text(), "/data/a.tab");
      EXPECT_EQ(state.nb_field, 1);
      EXPECT_EQ(editor->lines().size(), 2u);
      editor->close();
      settle();
    }
  }
}

TEST_F(delimiter_editor, return_after_erase_clear_or_save_asks_nothing) {
  struct row {
    const char* name;
    const char* command;
    QString box_after;
    std::int16_t nb_field;
  };
  // Neither command raises the mark, so Return commits without the unsaved question. Erase leaves
  // one line and the work file's path; Clear all empties both the list and the box.
  const row rows[] = {
      {"after Erase", "Cmd_era", "/data/ab.tab", 1},
      {"after Clear all", "Cmd_clear", "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    platform.messages.clear();
    commit_table({field("A", 1, 1, 1), field("B", 2, 1, 2)}, "/data/ab.tab");
    open_editor();
    click_line(1);
    click(r.command);
    trigger("mnu_return");
    // Clear all leaves an empty list, which has its own question.
    for (const auto& m : platform.messages) {
      EXPECT_NE(m.text, "Warning, exit without saving changes in the file.");
    }
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(app->delimiter_box_text(), r.box_after);
    EXPECT_EQ(state.nb_field, r.nb_field);
  }
}

TEST_F(delimiter_editor, return_after_save_shows_the_saved_file) {
  frm_delimit& e = open_editor();
  add_line("CLIENT", "1", "8", "8");
  answer_dialog(path("sales"));
  trigger("mnu_save");
  ASSERT_EQ(e.flg_modified(), 0);
  trigger("mnu_return");
  EXPECT_TRUE(platform.messages.empty());
  // The box shows the completed name without the " NOT SAVED" ending, because the save lowered the
  // mark before Return looked at it.
  EXPECT_EQ(app->delimiter_box_text(), path("sales.tab"));
  EXPECT_EQ(state.nb_field, 1);
}

TEST_F(delimiter_editor, return_with_an_empty_list_asks_after_showing_the_recall_marker) {
  struct row {
    const char* name;
    bool opened_a_file;
    message_answer answer;
  };
  // The program state lasts for the whole test, so the row that recalls nothing comes first,
  // before an Open has set the recall marker.
  const row rows[] = {
      {"nothing recalled, Cancel", false, message_answer::cancel},
      {"a file recalled, Cancel", true, message_answer::cancel},
      {"a file recalled, OK", true, message_answer::ok},
  };
  // A file without lines opens with no error and leaves the list empty, which gives a second way
  // to reach the question.
  ASSERT_TRUE(write_bytes(path("empty.tab"), ""));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    platform.messages.clear();
    commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
    open_editor();
    if (r.opened_a_file) {
      answer_dialog(path("empty.tab"));
      trigger("mnu_open");
    } else {
      click_line(0);
      click("Cmd_clear");
    }
    platform.message_answers = {r.answer};
    trigger("mnu_return");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Warning, no field is defined, exit anyway.");
    EXPECT_EQ(platform.messages[0].style, message_style::question_cancel);
    // The count drops to 0 before the question is answered, and the table is replaced after OK.
    // Following a Cancel, nb_field is therefore 0 while tab_field still holds its one entry.
    EXPECT_EQ(state.nb_field, 0);
    if (r.answer == message_answer::cancel) {
      EXPECT_FALSE(editor.isNull());
      EXPECT_EQ(app->delimiter_box_text(), r.opened_a_file ? "<none>" : "");
      EXPECT_EQ(state.tab_field.size(), 1u) << "the table itself is not replaced yet";
      editor->close();
      settle();
    } else {
      EXPECT_TRUE(editor.isNull());
      // OK replaces the marker shown during the question with the path from the work-file box.
      EXPECT_EQ(app->delimiter_box_text(), path("empty.tab"));
      EXPECT_TRUE(state.tab_field.empty());
    }
  }
}

TEST_F(delimiter_editor, go_after_an_empty_return_reports_that_no_field_is_defined) {
  commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
  open_editor();
  click_line(0);
  click("Cmd_clear");
  // Cancel keeps the editor open, but nb_field is already 0 by then. That is why Go finds no
  // field, although the table still holds A.
  platform.message_answers = {message_answer::cancel};
  trigger("mnu_return");
  editor->close();
  settle();
  ASSERT_TRUE(write_bytes(path("in.txt"), "abc\r\n"));
  // The editor's work-file box has the same object name, so this one must be looked up from the
  // main window.
  auto* input = app->main_window()->findChild<QLineEdit*>("txt_entree");
  ASSERT_NE(input, nullptr);
  input->setText(path("in.txt"));
  platform.messages.clear();
  activate(app->main_window());
  // Ctrl+G is the shortcut of Go and is sent to the active window, which activate() has just made
  // the main one.
  QTest::keyClick(QApplication::activeWindow(), Qt::Key_G, Qt::ControlModifier);
  settle();
  ASSERT_FALSE(platform.messages.empty());
  EXPECT_EQ(platform.messages[0].text, "No field defined, go to 'Delimiter'");
  // The main window then presses its own "&Define delimiter..." through Alt+D.
  ASSERT_NE(app->delimiter_editor(), nullptr);
  EXPECT_TRUE(app->delimiter_editor()->isVisible());
  EXPECT_EQ(app->delimiter_editor()->windowTitle(), "Delimiter");
}

TEST_F(delimiter_editor, the_commit_converts_every_line_blank_ones_included) {
  ASSERT_TRUE(write_bytes(path("mixed.tab"),
                          "CLIENT        1    8    8\r\n"
                          "\r\n"
                          "abc\r\n"
                          "PRICE     "
                          "  2.5"
                          "  3.5"
                          "   -3"
                          "\r\n"));
  open_editor();
  answer_dialog(path("mixed.tab"));
  trigger("mnu_open");
  trigger("mnu_return");
  // The blank line counts as a field here, although Save would leave it out of a file.
  ASSERT_EQ(state.nb_field, 4);
  // A line without numbers gives zeros, and a missing name gives ten spaces. Halves go to the even
  // neighbour: 2.5 becomes 2 and 3.5 becomes 4. The negative stop is kept.
  EXPECT_EQ(state.tab_field,
            (std::vector<typ_field>{field("CLIENT", 1, 8, 8), field("", 0, 0, 0),
                                    field("abc", 0, 0, 0), field("PRICE", 2, 4, -3)}));
  EXPECT_EQ(app->delimiter_box_text(), path("mixed.tab"));
}

TEST_F(delimiter_editor, a_number_outside_sixteen_bits_stops_the_return) {
  commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
  frm_delimit& e = open_editor();
  click_line(0);
  click("cmd_new");
  add_line("BIG", "40000", "1", "1");
  platform.message_answers = {message_answer::ok};
  trigger("mnu_return");
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.messages[0].text, "Warning, exit without saving changes in the file.");
  EXPECT_EQ(platform.messages[1].text, "Line 2: the number 40000 lies outside -32768..32767.");
  EXPECT_EQ(platform.messages[1].style, message_style::exclamation);
  EXPECT_EQ(platform.messages[1].title, "Delimiter");
  // A failed conversion leaves the editor open with its lines and changes neither the table, the
  // count nor the main window's box, so the user can correct the number.
  EXPECT_FALSE(editor.isNull());
  EXPECT_EQ(e.lines().size(), 2u);
  EXPECT_EQ(app->delimiter_box_text(), "/data/a.tab");
  EXPECT_EQ(state.nb_field, 1);
  EXPECT_EQ(state.tab_field, std::vector<typ_field>{field("A", 1, 1, 1)});

  // Answered Cancel, the unsaved question comes first and nothing else is said.
  platform.messages.clear();
  platform.message_answers = {message_answer::cancel};
  trigger("mnu_return");
  EXPECT_EQ(platform.messages.size(), 1u);
}

// Open refuses a file of more lines than the field table can count, so a longer list is made
// with Insert field; Return refuses it.
TEST_F(delimiter_editor, return_refuses_a_list_longer_than_sixteen_bits_can_count) {
  struct row {
    const char* name;
    int inserted;  // lines inserted after opening a file of 32767 lines
    bool committed;
  };
  const row rows[] = {
      {"32767 lines are returned", 0, true},
      {"32768 lines would count as -32768", 1, false},
  };
  std::string text;
  for (int i = 0; i < 32767; ++i) text += "F             1    1    1\r\n";
  ASSERT_TRUE(write_bytes(path("long.tab"), text));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
    platform.messages.clear();
    frm_delimit& e = open_editor();
    answer_dialog(path("long.tab"));
    trigger("mnu_open");
    ASSERT_EQ(e.lines().size(), 32767u);
    for (int i = 0; i < r.inserted; ++i) {
      click_line(0);
      click("cmd_insfield");
    }
    const std::size_t lines = 32767u + static_cast<std::size_t>(r.inserted);
    ASSERT_EQ(e.lines().size(), lines);
    trigger("mnu_return");
    EXPECT_EQ(editor.isNull(), r.committed);
    if (r.committed) {
      EXPECT_TRUE(platform.messages.empty());
      // This is the largest count that a signed sixteen-bit nb_field can hold, so the limit itself
      // is still accepted.
      EXPECT_EQ(state.nb_field, 32767);
      EXPECT_EQ(state.tab_field.size(), 32767u);
      // The commit has unloaded the editor, so the reference `e` is no longer valid and the rest
      // of the loop must be skipped.
      continue;
    }
    // The inserted line is not saved: Return warns of that first, then refuses.
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[0].text, "Warning, exit without saving changes in the file.");
    EXPECT_EQ(platform.messages[1].text,
              QString("The list holds %1 lines; at most 32767 can be returned.").arg(lines));
    EXPECT_EQ(platform.messages[1].style, message_style::exclamation);
    EXPECT_EQ(platform.messages[1].title, "Delimiter");
    EXPECT_EQ(state.nb_field, 1);
    EXPECT_EQ(state.tab_field, std::vector<typ_field>{field("A", 1, 1, 1)});
    EXPECT_EQ(app->delimiter_box_text(), "/data/a.tab") << "not even the recall marker";
    EXPECT_EQ(e.lines().size(), lines);
    e.close();
    settle();
  }
}

// A file of more lines than the field table can count is refused by Open as a read error; the
// list stays as it was.
TEST_F(delimiter_editor, open_refuses_a_file_longer_than_sixteen_bits_can_count) {
  // 32768 is the first count that does not fit. 65536 would become 0 when cut to sixteen bits, so
  // it catches a check made on the shortened number.
  for (const int count : {32768, 65536}) {
    SCOPED_TRACE(count);
    std::string text;
    for (int i = 0; i < count; ++i) text += "F             1    1    1\r\n";
    ASSERT_TRUE(write_bytes(path("long.tab"), text));
    commit_table({field("A", 1, 1, 1)}, "/data/a.tab");
    platform.messages.clear();
    frm_delimit& e = open_editor();
    answer_dialog(path("long.tab"));
    trigger("mnu_open");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith("Cannot read the file:"));
    EXPECT_TRUE(platform.messages[0].text.endsWith("more than 32767 field lines"));
    EXPECT_EQ(platform.messages[0].style, message_style::stop);
    // The committed line is still there, so the file was refused before the list was emptied.
    EXPECT_EQ(e.lines(), std::vector<std::string>{line_of_entry(field("A", 1, 1, 1))});
    e.close();
    settle();
  }
}

}  // namespace
}  // namespace quorvane::testing
