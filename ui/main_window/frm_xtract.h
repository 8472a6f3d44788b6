// The main window: the request of a run (input, output, separator, name line), the delimiter
// file in use, the commands that choose files, run the extraction and end the program.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>

#include "platform/platform.h"
#include "ui/main_window/worker_run.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvane {

class application;

class frm_xtract : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the window with its design values; its load handler sets up the program state
  // (dir_start, dir_data, dir_tab from the current directory, and help_file). It deletes
  // itself when closed.
  explicit frm_xtract(application& app, QWidget* parent = nullptr);
  ~frm_xtract() override;

  // The delimiter-file box (display only).
  QString delimiter_text() const;
  void set_delimiter_text(const QString& text);
  // The input box's path as bytes.
  std::string input_path() const;

  // The menu commands.
  void mnu_input_click();
  void mnu_output_click();
  void mnu_go_click();
  void mnu_exit_click();
  void mnu_index_click();
  void mnu_about_click();
  // The Options menu's check items set what they stand for; the captions and checks show the
  // program state's options again after anything else changed them.
  void mnu_lf_click(bool checked);
  void mnu_csv_click(bool checked);
  void mnu_trim_click(bool checked);
  void mnu_utf8_click(bool checked);
  void mnu_skip_click();
  void mnu_comment_click();
  void show_run_options();

  // True while File > Go runs. Commands are then ignored; a close request cancels the run and
  // closes the window once the run has stopped.
  bool run_in_progress() const { return running_; }
  // Asks a run in progress to stop, as the Cancel of its progress window does: the output file
  // stays as it was, and the run ends with the notice that says so.
  void cancel_run();
  // What File > Go runs on its worker thread: run_extraction, unless a test scripts the run.
  void set_run_function(run_function run);
  // Closes the window, and so ends the program, without a question; during a run, the run is
  // cancelled and the window closes as soon as it has stopped, without the notice.
  void end_on_request();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_controls();
  void build_menus();
  void build_options_menu();
  void load();
  // The request of File > Go: the boxes, the check boxes and the committed fields.
  run_request request_of_controls() const;
  // Asks for a file with CMDLG_file; the chosen name goes into `box`.
  void choose_file(const QString& title, QLineEdit* box);
  // Closes the help window and the other windows, then this one: the program ends.
  void end_program();
  void sep_clicked(bool checked);
  void background_clicked();

  application& app_;
  file_dialog CMDLG_file_;
  run_function run_function_;
  bool running_ = false;
  worker_run* worker_ = nullptr;  // the run in progress
  bool close_after_run_ = false;
  bool ending_ = false;
  bool end_requested_ = false;

  QWidget* client_ = nullptr;
  QLabel* lbl_entree_ = nullptr;
  QLineEdit* txt_entree_ = nullptr;
  QLabel* lbl_sortie_ = nullptr;
  QLineEdit* txt_sortie_ = nullptr;
  QLabel* lbl_version_ = nullptr;
  QLabel* lbl_depart_ = nullptr;
  QLabel* lbl_resultat_ = nullptr;
  QLabel* lbl_dlm_ = nullptr;
  QLineEdit* Txt_dlm_ = nullptr;
  QLabel* lbl_sep_ = nullptr;
  QLineEdit* txt_sep_ = nullptr;
  QCheckBox* chk_ahead_ = nullptr;
  QPushButton* cmd_delim_ = nullptr;
  QCheckBox* chk_sep_ = nullptr;
  QAction* mnu_exit_ = nullptr;
  QAction* mnu_lf_ = nullptr;
  QAction* mnu_csv_ = nullptr;
  QAction* mnu_trim_ = nullptr;
  QAction* mnu_utf8_ = nullptr;
  QAction* mnu_skip_ = nullptr;
};

// The help file of a start folder: the folder, then "/QUORVANE32.HLP", with every doubled "/"
// collapsed, so that a start in "/" gives "/QUORVANE32.HLP".
std::string help_file_of(const std::string& dir_start);

// The help file a start uses: the start folder's when it is there, so that a folder can bring
// its own; else the copy installed with the program, found from the program's folder so that
// any install prefix works; else the start folder's, which Help then names as missing.
std::string help_file_at_start(const std::string& dir_start, const std::string& program_dir);

}  // namespace quorvane
