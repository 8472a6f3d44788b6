// The desktop services the windows lean on, behind one interface: message boxes, file dialogs,
// help, keys sent to the program itself, the pointer and the current directory.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quorvane {

// The numbers are those the services have always used, so that a value reads the same in a
// message box's description as in the code.

// Message box styles: icon, buttons and default button.
enum class message_style {
  stop = 16,              // stop, OK
  question = 33,          // question, OK/Cancel, default OK
  exclamation = 48,       // exclamation, OK
  information = 64,       // information, OK
  question_cancel = 289,  // question, OK/Cancel, default Cancel
};

// Answers of show_message.
enum class message_answer { ok = 1, cancel = 2 };

// Pointer kinds.
enum class pointer_kind { normal = 0, busy = 11 };

// A file dialog's properties. One per window that uses it; they are kept from one showing to
// the next while the window stays loaded.
struct file_dialog {
  QString FileName;
  QString InitDir;
  QString DialogTitle;
  QString DefaultExt;
  // Pairs of description and pattern separated by "|": "Text file |*.txt|All|*.*".
  QString Filter;
  // The filter the dialog opens on, counted from 1; after a confirmed showing, the filter that
  // was chosen (what a form of file is chosen by).
  int FilterIndex = 1;
  // The dialog chooses a file to write: its accept button reads "Save". It still asks nothing
  // before an existing file is chosen; the window that writes asks its own question.
  bool for_saving = false;
};

class platform_services {
 public:
  virtual ~platform_services() = default;

  // Shows a modal message box and returns the button pressed (Escape and the close box give
  // Cancel). A line feed followed by a carriage return is one line break.
  virtual message_answer show_message(const QString& text, message_style style,
                                      const QString& title) = 0;

  // Shows the dialog in its open-file form, opening on filter FilterIndex. Confirmed: true,
  // `FileName` holds the full path (the file need not exist; DefaultExt is appended to a name
  // without extension), `FilterIndex` the filter chosen, and the current directory is the
  // file's folder. Cancelled: false, and `FileName` and `FilterIndex` are left as they were.
  virtual bool show_file_dialog(file_dialog& dialog, QWidget* parent) = 0;

  // Asks for one line of text in a modal box titled `title`, `prompt` above the line and
  // `initial` in it, selected. Returns the text on OK; nothing on Cancel, Escape or the close
  // box.
  virtual std::optional<QString> ask_text(const QString& prompt, const QString& initial,
                                          const QString& title) = 0;

  // Opens a help window showing the file; a message when it cannot be read. Escape closes it.
  virtual void help_contents(const QString& help_file) = 0;
  // Closes the help window if it is open.
  virtual void help_quit(const QString& help_file) = 0;

  // Queues keys for the focused control; they act after the running handler returns.
  // "{HOME}+{END}" selects the whole text of the focused box; "{up}" selects the first line of
  // a focused list that has no selection; "%d" presses the active window's button whose
  // caption carries the accelerator D.
  virtual void send_keys(const QString& keys) = 0;

  // The pointer for the whole program.
  virtual void set_pointer(pointer_kind kind) = 0;

  virtual QString current_directory() = 0;
  // True when `path` is now the current directory.
  virtual bool change_directory(const QString& path) = 0;
};

}  // namespace quorvane
