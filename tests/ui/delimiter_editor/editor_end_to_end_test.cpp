// A layout defined from scratch through the real widgets, saved, returned and run: the output
// file is compared byte for byte, and the editor reopens filled from the committed table.
#include <QDir>

#include "editor_fixture.h"
#include "ui/main_window/frm_xtract.h"

namespace quorvane::testing {
namespace {

class editor_end_to_end : public editor_fixture {
 protected:
  // Clicks into a box (which selects its whole text through the keys the window sends
  // itself) and types over it.
  void type_into(const char* name, const QString& text) {
    QTest::mouseClick(box(name), Qt::LeftButton);
    settle();
    QTest::keyClicks(box(name), text);
  }
  void press_enter(const char* name) { QTest::keyClick(box(name), Qt::Key_Return); }
};

TEST_F(editor_end_to_end, define_save_return_and_run) {
  // The output name is derived from the first point of the input path.
  ASSERT_FALSE(folder.path().contains('.')) << folder.path().toStdString();
  const QString input = path("orders");
  ASSERT_TRUE(write_bytes(input,
                          "C0001PARIS     0012\r\n"
                          "C0002LYON      0300\r\n"
                          "C3\r\n"));
  state.dir_tab = folder.path().toStdString();

  frm_xtract* main = app->main_window();
  ASSERT_NE(main, nullptr);
  activate(main);
  QTest::mouseClick(main->findChild<QPushButton*>("cmd_delim"), Qt::LeftButton);
  settle();
  ASSERT_FALSE(app->delimiter_editor() == nullptr);
  editor = app->delimiter_editor();
  activate(editor);

  // First field on the empty list: typed, Enter computes the stop, OK adds the line.
  type_into("txt_field", "CLIENT");
  type_into("Txt_start", "1");
  type_into("txt_length", "5");
  press_enter("txt_length");
  EXPECT_EQ(box("txt_stop")->text(), " 5");
  click("cmd_ook");
  // Two more, each started by New after the last line.
  click("cmd_new");
  EXPECT_EQ(box("Txt_start")->text(), " 6");
  QTest::keyClicks(box("txt_field"), "CITY");  // New leaves the focus in the name box
  type_into("txt_length", "10");
  press_enter("txt_length");
  click("cmd_ook");
  click("cmd_new");
  QTest::keyClicks(box("txt_field"), "QTY");
  type_into("txt_length", "4");
  click("cmd_ook");  // leaving the length box computes the stop
  const std::string layout =
      "CLIENT        1    5    5\r\n"
      "CITY          6   10   15\r\n"
      "QTY          16    4   19\r\n";

  // Save with no work file goes through Save As.
  answer_dialog(path("orders_layout"));
  QTest::keyClick(editor, Qt::Key_F12, Qt::ShiftModifier);
  settle();
  EXPECT_EQ(read_bytes(path("orders_layout.tab")), layout);
  EXPECT_EQ(box("txt_entree")->text(), path("orders_layout.tab"));

  // Return: saved, so nothing is asked.
  QTest::keyClick(editor, Qt::Key_T, Qt::AltModifier);
  settle();
  EXPECT_TRUE(editor.isNull());
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(app->delimiter_box_text(), path("orders_layout.tab"));
  EXPECT_EQ(state.nb_field, 3);

  // Go in the main window.
  activate(main);
  main->findChild<QLineEdit*>("txt_entree")->setText(input);
  QTest::keyClick(main, Qt::Key_G, Qt::ControlModifier);
  settle();
  ASSERT_FALSE(platform.messages.empty());
  EXPECT_EQ(platform.messages.back().text,
            "Extraction terminated for the file:\n\r" + path("orders.xtr").toUpper());
  EXPECT_EQ(read_bytes(path("orders.xtr")),
            "CLIENT;CITY;QTY\r\n"
            "C0001;PARIS     ;0012\r\n"
            "C0002;LYON      ;0300\r\n"
            "C3;;\r\n");

  // Reopened, the editor shows the committed table and the work file.
  activate(main);
  QTest::mouseClick(main->findChild<QPushButton*>("cmd_delim"), Qt::LeftButton);
  settle();
  editor = app->delimiter_editor();
  ASSERT_FALSE(editor.isNull());
  EXPECT_EQ(shown_lines(), QStringList({"CLIENT        1    5    5", "CITY          6   10   15",
                                        "QTY          16    4   19"}));
  EXPECT_EQ(box("txt_entree")->text(), path("orders_layout.tab"));
  EXPECT_EQ(editor->flg_modified(), 0);
}

}  // namespace
}  // namespace quorvane::testing
