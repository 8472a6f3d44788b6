// Ends the program on a signal or at the end of the desktop session, interrupting a run first.
#include "ui/outside_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include "ui/application.h"
#include "ui/main_window/frm_xtract.h"

namespace quorvane {
namespace {

// The signal that asked the program to end. Lock-free, so that the handler may set it.
std::atomic<int> end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe: the handler writes a byte, the event loop reads it and ends the program.
int wake_read = -1;
int wake_write = -1;

extern "C" void on_end_signal(int signo) {
  const int saved = errno;
  end_signal.store(signo, std::memory_order_relaxed);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_write, &byte, 1);
  errno = saved;
}

}  // namespace

outside_end::outside_end(application& app) : app_(app) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = fds[0];
    wake_write = fds[1];
    notifier_ = new QSocketNotifier(wake_read, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &outside_end::signal_arrived);
    // SA_RESTART: the event loop's own waits go on; a run sees the flag at its next block.
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction before {};
      if (sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      sigaction(signo, &action, nullptr);
    }
  }
#if QT_CONFIG(sessionmanager)
  // Logging out asks the program to save its work first; a run cannot outlive the session, so
  // it stops there and takes its temporary output with it.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    frm_xtract* main = app_.main_window();
    if (main != nullptr && main->run_in_progress()) end();
  });
#endif
}

outside_end::~outside_end() {
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler == on_end_signal) {
      std::signal(signo, SIG_DFL);
    }
  }
  if (wake_read >= 0) ::close(wake_read);
  if (wake_write >= 0) ::close(wake_write);
  wake_read = wake_write = -1;
}

int outside_end::signal_number() const { return end_signal.load(std::memory_order_relaxed); }

void outside_end::signal_arrived() {
  char bytes[16];
  while (::read(wake_read, bytes, sizeof bytes) > 0) {
  }
  end();
}

void outside_end::end() {
  // A run waiting on a question takes the close as Cancel; a dialog closed returns nothing.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isModal()) window->close();
  }
  app_.end_program();
}

}  // namespace quorvane
