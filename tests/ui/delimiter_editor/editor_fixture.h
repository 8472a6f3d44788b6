// A loaded program (main window and program state) on the scripted platform, with helpers that
// reach the delimiter editor's widgets by their names and drive them as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/field.h"
#include "core/program_state.h"
#include "platform/fake_platform.h"
#include "tests/support/fields.h"
#include "tests/support/files.h"
#include "tests/ui/qt_printers.h"
#include "ui/application.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/qt_text.h"

namespace quorvane::testing {

// Runs what is queued: posted key effects and deferred deletions of closed windows.
inline void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The shared file helpers, for the paths of the fixture's folder.
inline std::string read_bytes(const QString& path) { return read_bytes(bytes_of_path(path)); }
inline bool write_bytes(const QString& path, const std::string& bytes) {
  return write_bytes(bytes_of_path(path), bytes);
}

class editor_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    app = std::make_unique<application>(state, platform);
    app->start();
    settle();
  }

  void TearDown() override {
    app.reset();
    settle();
  }

  // Opens the editor from the main window's side and makes it the active window, so that focus
  // and shortcuts behave as on a desktop.
  frm_delimit& open_editor() {
    frm_delimit& opened = app->open_delimiter_editor();
    editor = &opened;
    activate(&opened);
    return opened;
  }

  static void activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
  }

  // Commits a table as an earlier Return would have, with the main window's box showing `box`.
  void commit_table(const std::vector<typ_field>& fields, const QString& box) {
    state.tab_field = fields;
    state.nb_field = static_cast<std::int16_t>(fields.size());
    app->set_delimiter_box_text(box);
  }

  template <class T>
  T* widget(const char* name) const {
    T* found = editor->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLineEdit* box(const char* name) const { return widget<QLineEdit>(name); }
  QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
  QListWidget* list() const { return widget<QListWidget>("lst_field"); }
  QAction* action(const char* name) const { return widget<QAction>(name); }

  // The four boxes: name, start, length, stop.
  QStringList boxes() const {
    return {box("txt_field")->text(), box("Txt_start")->text(), box("txt_length")->text(),
            box("txt_stop")->text()};
  }
  void set_boxes(const QString& name, const QString& start, const QString& length,
                 const QString& stop) {
    box("txt_field")->setText(name);
    box("Txt_start")->setText(start);
    box("txt_length")->setText(length);
    box("txt_stop")->setText(stop);
  }

  QStringList shown_lines() const {
    QStringList shown;
    for (int i = 0; i < list()->count(); ++i) shown << list()->item(i)->text();
    return shown;
  }
  int highlighted_row() const {
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    return selected.isEmpty() ? -1 : list()->row(selected.front());
  }

  // A mouse click, as a user gives it; a disabled button ignores it.
  void click(const char* name) {
    QTest::mouseClick(button(name), Qt::LeftButton);
    settle();
  }
  void click_line(int row) {
    QListWidget* lines = list();
    const QRect rect = lines->visualItemRect(lines->item(row));
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, rect.center());
    settle();
  }
  void trigger(const char* name) {
    action(name)->trigger();
    settle();
  }
  // Adds a line through the boxes and "<< OK".
  void add_line(const QString& name, const QString& start, const QString& length,
                const QString& stop) {
    set_boxes(name, start, length, stop);
    click("cmd_ook");
  }

  QString path(const QString& name) const { return folder.filePath(name); }
  void answer_dialog(const QString& file_name) {
    platform.dialog_answers.push_back({true, file_name});
  }
  void cancel_dialog() { platform.dialog_answers.push_back({false, {}}); }

  QTemporaryDir folder;
  program_state state;
  fake_platform platform{"/start"};
  std::unique_ptr<application> app;
  QPointer<frm_delimit> editor;
};

}  // namespace quorvane::testing
