// The desktop services as Qt provides them: message boxes, Qt's own file dialog, a help window,
// key effects posted to the event loop, the override cursor and the current directory.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/platform.h"

class QMessageBox;

namespace quorvane {

class qt_platform : public platform_services {
 public:
  qt_platform();
  ~qt_platform() override;
  qt_platform(const qt_platform&) = delete;
  qt_platform& operator=(const qt_platform&) = delete;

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

  // The help window while it is open.
  QWidget* help_window() const { return help_window_; }

 private:
  QPointer<QWidget> help_window_;
  bool busy_pointer_ = false;
};

// The message box of a style (icon, buttons, default and escape button), not yet shown.
// A line feed followed by a carriage return becomes one line break.
std::unique_ptr<QMessageBox> make_message_box(const QString& text, message_style style,
                                              const QString& title, QWidget* parent = nullptr);

// A filter of description and pattern pairs ("Text file |*.txt|All|*.*") as Qt's name filters
// ("Text file (*.txt)", "All (*)"). "*.*" becomes "*", so that names without a point show too;
// several patterns of one entry ("*.c;*.h") are separated by spaces.
QStringList name_filters_of(const QString& filter);

}  // namespace quorvane
