// The desktop services the windows lean on, behind one interface: message boxes, file dialogs,
// help, keys sent to the program itself, the pointer and the current directory.
#pragma once

#include <QString>

class QWidget;

namespace quorvane {

// Answers of show_message.
inline constexpr int answer_ok = 1;
inline constexpr int answer_cancel = 2;

// Message box styles: icon, buttons and default button.
inline constexpr int style_stop = 16;              // stop, OK
inline constexpr int style_question = 33;          // question, OK/Cancel, default OK
inline constexpr int style_exclamation = 48;       // exclamation, OK
inline constexpr int style_information = 64;       // information, OK
inline constexpr int style_question_cancel = 289;  // question, OK/Cancel, default Cancel

// Pointer kinds.
inline constexpr int pointer_default = 0;
inline constexpr int pointer_busy = 11;

// A file dialog's properties. One per window that uses it; they are kept from one showing to
// the next while the window stays loaded.
struct file_dialog {
  QString FileName;
  QString InitDir;
  QString DialogTitle;
  QString DefaultExt;
  // Pairs of description and pattern separated by "|": "Text file |*.txt|All|*.*".
  QString Filter;
};

class platform_services {
 public:
  virtual ~platform_services() = default;

  // Shows a modal message box and returns the button pressed (answer_ok or answer_cancel;
  // Escape and the close box give answer_cancel). A line feed followed by a carriage return
  // is one line break.
  virtual int show_message(const QString& text, int style, const QString& title) = 0;

  // Shows the dialog in its open-file form, opening on the first filter. Confirmed: true,
  // `FileName` holds the full path (the file need not exist; DefaultExt is appended to a name
  // without extension) and the current directory is the file's folder. Cancelled: false,
  // and `FileName` is left as it was.
  virtual bool show_file_dialog(file_dialog& dialog, QWidget* parent) = 0;

  // Opens a help window showing the file; a message when it cannot be read.
  virtual void help_contents(const QString& help_file) = 0;
  // Closes the help window if it is open.
  virtual void help_quit(const QString& help_file) = 0;

  // Queues keys for the focused control; they act after the running handler returns.
  // "{HOME}+{END}" selects the whole text of the focused box; "{up}" selects the first line of
  // a focused list that has no selection; "%d" presses the active window's button whose
  // caption carries the accelerator D.
  virtual void send_keys(const QString& keys) = 0;

  // pointer_busy or pointer_default, for the whole program.
  virtual void set_pointer(int kind) = 0;

  virtual QString current_directory() = 0;
  // True when `path` is now the current directory.
  virtual bool change_directory(const QString& path) = 0;
};

}  // namespace quorvane
