// The small object through which the windows reach each other: it owns their lifetimes and
// hands the program state and the platform services to each.
#pragma once

#include <QPointer>
#include <QString>
#include <string>

#include "core/program_state.h"
#include "core/run.h"
#include "platform/platform.h"

namespace quorvane {

class frm_xtract;
class frm_delimit;
class frm_view;

// The filter of the dialogs that choose a data file: the main window's input and output, and
// the delimiter editor's sample.
inline constexpr char data_file_filter[] = "Text file |*.txt|All|*.*";

class application {
 public:
  application(program_state& state, platform_services& platform);
  ~application();
  application(const application&) = delete;
  application& operator=(const application&) = delete;

  program_state& state() { return state_; }
  platform_services& platform() { return platform_; }

  // Loads the main window (its load handler sets up the program state) and shows it.
  frm_xtract& start();
  frm_xtract* main_window() const;
  // Shows the main window and brings it forward.
  void show_main_window();
  // The main window's delimiter-file box.
  QString delimiter_box_text() const;
  void set_delimiter_box_text(const QString& text);
  // The path in the main window's input box, as bytes; empty without a main window.
  std::string input_file_path() const;
  // Called by the main window when its input box changes: the editor's sample follows it.
  void input_file_changed();
  // Called once the program state's options have changed: the Options menu shows them, and the
  // editor's sample is read again with them.
  void run_options_changed();

  // Loads the editor if needed (filling its list from the committed table) and shows it
  // without blocking; an editor already open is only brought forward. Either way the editor
  // reads its sample afresh.
  frm_delimit& open_delimiter_editor();
  frm_delimit* delimiter_editor() const;
  // Unloads the editor without any commit (nothing happens when it is not loaded).
  void unload_delimiter_editor();

  // Hands a completed run to the result view, loading it if needed, and shows it in front,
  // active.
  frm_view& show_result(const run_result& result);
  frm_view* result_view() const;
  void unload_result_view();

  // Ends the program without a question, once a run in progress has returned.
  void end_program();

 private:
  program_state& state_;
  platform_services& platform_;
  QPointer<frm_xtract> main_;
  QPointer<frm_delimit> editor_;
  QPointer<frm_view> view_;
};

}  // namespace quorvane
