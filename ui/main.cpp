// Quorvane's desktop program: starts with the main window from the current folder and ends
// when that window closes.
#include <QApplication>
#include <csignal>

#include "core/program_state.h"
#include "platform/qt_platform.h"
#include "ui/application.h"
#include "ui/main_window/frm_xtract.h"
#include "ui/outside_end.h"

int main(int argc, char* argv[]) {
  int status = 0;
  int end_signal = 0;
  {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("quorvane");

    quorvane::program_state state;
    quorvane::qt_platform platform;
    quorvane::application app(state, platform);
    quorvane::outside_end ender(app);
    quorvane::frm_xtract& main_window = app.start();
    // Closing the main window ends the program, whatever other window is still open.
    QObject::connect(&main_window, &QObject::destroyed, &qt, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    status = QApplication::exec();
    end_signal = ender.signal_number();
  }
  // Ended by a signal: once the windows are closed and a run's temporary output is removed, the
  // program ends as the signal asked, so that whoever sent it sees so.
  if (end_signal != 0) {
    std::signal(end_signal, SIG_DFL);
    std::raise(end_signal);
  }
  return status;
}
