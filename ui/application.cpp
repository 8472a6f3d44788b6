// The object through which the windows reach each other: their lifetimes, the program state
// and the platform services.
#include "ui/application.h"

#include <QApplication>

#include "core/product.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/main_window/frm_xtract.h"
#include "ui/result_view/frm_view.h"
#include "ui/window_look.h"

// The program's icon lives in the resources of the static ui library; they must be registered
// by name, from outside any namespace.
static void register_resources() { Q_INIT_RESOURCE(quorvane); }

namespace quorvane {
namespace {

// A window that was closed is gone (it deletes itself when control returns to the event loop);
// until then it must not be shown again.
bool is_loaded(const QWidget* window) { return window != nullptr && window->isVisible(); }

void bring_forward(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

application::application(program_state& state, platform_services& platform)
    : state_(state), platform_(platform) {
  register_resources();
  QGuiApplication::setApplicationDisplayName(product_name);
  QGuiApplication::setWindowIcon(program_icon());
}

application::~application() {
  delete view_.data();
  delete editor_.data();
  delete main_.data();
}

frm_xtract& application::start() {
  if (main_ == nullptr) main_ = new frm_xtract(*this);
  main_->show();
  return *main_;
}

frm_xtract* application::main_window() const { return main_; }

frm_delimit* application::delimiter_editor() const { return editor_; }

frm_view* application::result_view() const { return view_; }

void application::show_main_window() {
  if (main_ != nullptr) bring_forward(main_);
}

QString application::delimiter_box_text() const {
  return main_ != nullptr ? main_->delimiter_text() : QString();
}

void application::set_delimiter_box_text(const QString& text) {
  if (main_ != nullptr) main_->set_delimiter_text(text);
}

std::string application::input_file_path() const {
  return main_ != nullptr ? main_->input_path() : std::string();
}

void application::input_file_changed() {
  if (is_loaded(editor_)) editor_->input_file_changed();
}

void application::run_options_changed() {
  if (main_ != nullptr) main_->show_run_options();
  if (is_loaded(editor_)) editor_->run_options_changed();
}

frm_delimit& application::open_delimiter_editor() {
  if (!is_loaded(editor_)) {
    // The constructor is the editor's load handler; the list is filled after it has run.
    editor_ = new frm_delimit(*this);
    editor_->fill_from_committed_table();
  }
  bring_forward(editor_);
  editor_->show_input_sample();
  return *editor_;
}

void application::unload_delimiter_editor() {
  if (editor_ != nullptr) editor_->close();
  editor_ = nullptr;
}

frm_view& application::show_result(const run_result& result) {
  if (!is_loaded(view_)) view_ = new frm_view(*this);
  view_->hand_off(result);
  // Also a View already open comes forward: it shows the run just ended.
  bring_forward(view_);
  return *view_;
}

void application::end_program() {
  if (main_ != nullptr) main_->end_on_request();
}

void application::unload_result_view() {
  if (view_ != nullptr) view_->close();
  view_ = nullptr;
}

}  // namespace quorvane
