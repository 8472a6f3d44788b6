// Runs File > Go of the desktop program once, so that a run from the window can be timed against
// the batch tool on the same file (hyperfine runs both):
//   window_go LAYOUT INPUT OUTPUT
// The main window runs on the platform Qt is given (offscreen by default) with the scripted
// platform answering OK to every message box, so that an existing OUTPUT is replaced. The
// progress window shows as in the program. Exit status 0 when the run ended with its output.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <cstdio>
#include <exception>

#include "core/field.h"
#include "core/tab_file.h"
#include "platform/fake_platform.h"
#include "ui/application.h"
#include "ui/main_window/frm_xtract.h"
#include "ui/qt_text.h"

int main(int argc, char* argv[]) {
  using namespace quorvane;
  if (argc != 4) {
    std::fputs("usage: window_go LAYOUT INPUT OUTPUT\n", stderr);
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  program_state state;
  try {
    state.tab_field = entries_of_lines(read_tab_file(argv[1]));
  } catch (const std::exception&) {
    std::fprintf(stderr, "window_go: %s: cannot read the layout\n", argv[1]);
    return 2;
  }
  state.nb_field = static_cast<std::int16_t>(state.tab_field.size());
  fake_platform platform(QDir::currentPath());
  application app(state, platform);
  frm_xtract& window = app.start();
  window.findChild<QLineEdit*>("txt_entree")->setText(path_of_bytes(argv[2]));
  window.findChild<QLineEdit*>("txt_sortie")->setText(path_of_bytes(argv[3]));
  // The main window painted, as it is on a desktop before the user presses Go.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  window.mnu_go_click();
  if (app.result_view() == nullptr) {
    for (const fake_platform::message& m : platform.messages) {
      std::fprintf(stderr, "window_go: %s\n", qPrintable(m.text));
    }
    return 1;
  }
  return 0;
}
