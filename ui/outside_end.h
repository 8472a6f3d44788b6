// Ends the program on a request from outside its windows: SIGTERM, SIGINT or SIGHUP, or the
// desktop session ending while a run is in progress.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvane {

class application;

class outside_end : public QObject {
 public:
  // Takes SIGTERM, SIGINT and SIGHUP over (one object per process; a signal the program was
  // started with ignored stays ignored).
  explicit outside_end(application& app);
  ~outside_end() override;
  outside_end(const outside_end&) = delete;
  outside_end& operator=(const outside_end&) = delete;

  // Ends the program: a run in progress stops at its next block and removes its temporary
  // output, the message boxes and dialogs open are closed, then the main window.
  void end();

  // The signal that asked the program to end, or 0.
  int signal_number() const;

 private:
  void signal_arrived();

  application& app_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvane
