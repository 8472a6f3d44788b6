// Quorvane's desktop program: starts with the main window from the current folder and ends
// when that window closes.
#include <QApplication>

#include "core/program_state.h"
#include "platform/qt_platform.h"
#include "ui/application.h"
#include "ui/main_window/frm_xtract.h"

int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("quorvane");

  quorvane::program_state state;
  quorvane::qt_platform platform;
  quorvane::application app(state, platform);
  quorvane::frm_xtract& main_window = app.start();
  // Closing the main window ends the program, whatever other window is still open.
  QObject::connect(&main_window, &QObject::destroyed, &qt, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  return QApplication::exec();
}
