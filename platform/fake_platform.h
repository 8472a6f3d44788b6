// A scripted stand-in for the desktop services: tests queue the answers of message boxes and
// file dialogs, and every call is recorded.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace quorvane {

class fake_platform : public platform_services {
 public:
  // One recorded call: the operation's name and its arguments as texts (a style or a pointer
  // kind by its number). For show_file_dialog
  // the arguments are the dialog's properties at the moment it was shown: FileName, InitDir,
  // DialogTitle, DefaultExt, Filter.
  struct call {
    QString op;
    QStringList args;
  };
  // A queued answer of a file dialog: confirmed with a full path (and, when not 0, the filter
  // chosen, counted from 1), or cancelled.
  struct dialog_answer {
    bool confirmed = false;
    QString file_name;
    int filter_index = 0;
  };
  // A shown message as recorded.
  struct message {
    QString text;
    message_style style = message_style::stop;
    QString title;
  };

  explicit fake_platform(QString current_directory = "/");

  // Message boxes take the queued answers in order; OK when none is queued.
  std::deque<message_answer> message_answers;
  // File dialogs take the queued answers in order; cancelled when none is queued. A confirmed
  // answer sets FileName (DefaultExt appended to a name without extension) and makes the file's
  // folder the current directory, as the real dialog does.
  std::deque<dialog_answer> dialog_answers;
  // Text questions take the queued answers in order (nullopt: Cancel); Cancel when none is
  // queued.
  std::deque<std::optional<QString>> text_answers;
  // When true (the default), send_keys also queues the real effects on the widgets.
  bool apply_keys = true;
  // Called as a message box is shown, before it takes its answer, and as the pointer has been
  // set: a test looks at the windows, or acts on them, at these moments of a command.
  std::function<void(const message&)> on_message;
  std::function<void(pointer_kind)> on_pointer;
  // How long each message box stays open before it takes its answer, with an event loop of its
  // own running meanwhile as a real message box's does: timers fire and queued calls arrive.
  std::chrono::milliseconds message_open_for{0};

  std::vector<call> calls;
  std::vector<message> messages;
  // Each file dialog as it was shown, all its properties.
  std::vector<file_dialog> dialogs;
  QStringList keys_sent;
  pointer_kind pointer = pointer_kind::normal;
  bool help_open = false;

  message_answer show_message(const QString& text, message_style style,
                              const QString& title) override;
  bool show_file_dialog(file_dialog& dialog, QWidget* parent) override;
  std::optional<QString> ask_text(const QString& prompt, const QString& initial,
                                  const QString& title) override;
  void help_contents(const QString& help_file) override;
  void help_quit(const QString& help_file) override;
  void send_keys(const QString& keys) override;
  void set_pointer(pointer_kind kind) override;
  QString current_directory() override;
  bool change_directory(const QString& path) override;

  // The recorded calls of one operation, in order.
  std::vector<call> calls_of(const QString& op) const;

 private:
  QString cwd_;
};

}  // namespace quorvane
