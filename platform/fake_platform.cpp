// The scripted stand-in for the desktop services used by the widget tests.
#include "platform/fake_platform.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "platform/key_effects.h"

namespace quorvane {

fake_platform::fake_platform(QString current_directory) : cwd_(std::move(current_directory)) {}

message_answer fake_platform::show_message(const QString& text, message_style style,
                                           const QString& title) {
  // The call is recorded before the hook or the event loop runs, so calls made by either come
  // after it in `calls`.
  calls.push_back({"show_message", {text, QString::number(static_cast<int>(style)), title}});
  messages.push_back({text, style, title});
  if (on_message) on_message(messages.back());
  if (message_open_for.count() > 0) {
    // The loop ends only through this timer. With a wait of 0 no loop is entered and no events are
    // processed here.
    QEventLoop open;
    QTimer::singleShot(message_open_for, &open, &QEventLoop::quit);
    open.exec();
  }
  // The queue is looked at only now, so the hook or a timer fired meanwhile can still queue the
  // answer to this very box.
  if (message_answers.empty()) return message_answer::ok;
  message_answer answer = message_answers.front();
  message_answers.pop_front();
  return answer;
}

bool fake_platform::show_file_dialog(file_dialog& dialog, QWidget*) {
  calls.push_back(
      {"show_file_dialog",
       {dialog.FileName, dialog.InitDir, dialog.DialogTitle, dialog.DefaultExt, dialog.Filter}});
  dialogs.push_back(dialog);
  if (dialog_answers.empty()) return false;
  dialog_answer answer = dialog_answers.front();
  dialog_answers.pop_front();
  // A cancelled answer is used up too; the dialog and the directory stay as they were.
  if (!answer.confirmed) return false;
  QString name = answer.file_name;
  // With DefaultExt "txt", "/a/notes" becomes "/a/notes.txt", while "/a/notes.md" keeps its own
  // extension.
  if (!dialog.DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty()) {
    name += "." + dialog.DefaultExt;
  }
  dialog.FileName = name;
  if (answer.filter_index != 0) dialog.FilterIndex = answer.filter_index;
  // Only the stored text changes, not the process's directory, against which absolutePath() would
  // resolve a relative name.
  cwd_ = QFileInfo(name).absolutePath();
  return true;
}

std::optional<QString> fake_platform::ask_text(const QString& prompt, const QString& initial,
                                               const QString& title) {
  calls.push_back({"ask_text", {prompt, initial, title}});
  if (text_answers.empty()) return std::nullopt;
  // Both values are taken before the entry is popped. A queued empty text counts as OK with
  // nothing typed, unlike nullopt.
  const bool confirmed = text_answers.front().has_value();
  const QString text = text_answers.front().value_or(QString());
  text_answers.pop_front();
  if (!confirmed) return std::nullopt;
  return text;
}

void fake_platform::help_contents(const QString& help_file) {
  calls.push_back({"help_contents", {help_file}});
  help_open = true;
}

void fake_platform::help_quit(const QString& help_file) {
  calls.push_back({"help_quit", {help_file}});
  help_open = false;
}

void fake_platform::send_keys(const QString& keys) {
  calls.push_back({"send_keys", {keys}});
  keys_sent << keys;
  // The keys are recorded at once, but their effects need a running event loop to arrive.
  if (apply_keys) post_key_effects(keys);
}

void fake_platform::set_pointer(pointer_kind kind) {
  calls.push_back({"set_pointer", {QString::number(static_cast<int>(kind))}});
  pointer = kind;
  if (on_pointer) on_pointer(kind);
}

QString fake_platform::current_directory() {
  calls.push_back({"current_directory", {}});
  return cwd_;
}

bool fake_platform::change_directory(const QString& path) {
  calls.push_back({"change_directory", {path}});
  // Any path is accepted unchecked, so this never reports failure.
  cwd_ = path;
  return true;
}

std::vector<fake_platform::call> fake_platform::calls_of(const QString& op) const {
  // The matches are copies, unaffected by calls recorded later.
  std::vector<call> found;
  for (const call& c : calls) {
    if (c.op == op) found.push_back(c);
  }
  return found;
}

}  // namespace quorvane
