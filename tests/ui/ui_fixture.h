// What the window tests share: the program started on the scripted platform, and finding the
// windows' controls by their names.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/program_state.h"
#include "platform/fake_platform.h"
#include "tests/ui/qt_printers.h"
#include "ui/application.h"
#include "ui/main_window/frm_xtract.h"

namespace quorvane {

// Deletes the windows closed so far (a closed window deletes itself from the event loop).
inline void process_deferred_deletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The program started in a temporary folder, with the scripted platform answering.
class program_fixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    platform = std::make_unique<fake_platform>(folder.path());
    app = std::make_unique<application>(state, *platform);
    main = &app->start();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    platform->calls.clear();
  }

  void TearDown() override {
    app.reset();
    process_deferred_deletes();
  }

  // The control named `name` of `window`; fails the test when there is none.
  template <class T>
  T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QString path(const QString& name) const { return folder.filePath(name); }

  QTemporaryDir folder;
  program_state state;
  std::unique_ptr<fake_platform> platform;
  std::unique_ptr<application> app;
  frm_xtract* main = nullptr;
};

}  // namespace quorvane
