// The delimiter editor: the list of field lines, the four boxes, the delimiter files and the
// commit that hands the list to the main window.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "ui/delimiter_editor/guess_job.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorvane {

class application;
class sample_pane;
struct column_range;
struct file_sample;
struct run_options;

class frm_delimit : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the window with its design values (the load handler runs here). It deletes itself
  // when closed.
  explicit frm_delimit(application& app, QWidget* parent = nullptr);
  ~frm_delimit() override;

  // Fills the list and the work-file box from the committed table (opening from the main
  // window).
  void fill_from_committed_table();
  // Save As: asks for a name, then writes the list.
  void sbr_svas();

  // The list's lines as bytes, in list order: what Save writes and Return commits.
  const std::vector<std::string>& lines() const { return lines_; }
  // The current line: the one "<< OK" replaces and "Erase" removes. It may lie beyond the last
  // line, and then no line is current.
  int idx_field() const { return idx_field_; }
  // 1 after New, Insert or OK since the editor was loaded or last saved; 0 otherwise.
  int flg_modified() const { return flg_modified_; }

  // Shows the main window's input file in the sample pane, unless a sample was chosen: called
  // each time the editor is shown.
  void show_input_sample();
  // The main window's input box changed: a box naming an existing file makes it the sample.
  void input_file_changed();
  // The file shown in the sample pane (as bytes); empty when there is none.
  const std::string& sample_path() const { return sample_path_; }
  sample_pane* sample() const { return sample_pane_; }
  // What "Guess fields" runs: the core's whole-file guess (guess_field_lines) with the program
  // state's options, unless replaced; with none, the menu item is disabled.
  void set_field_guesser(field_guesser guesser);
  // The program state's options changed: the sample is read again with them.
  void run_options_changed();
  // The guess running now, if any.
  guess_job* running_guess() const { return guess_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_menus();
  void create_controls();
  // Puts the designed controls above the sample pane and adds the Sample menu.
  void create_sample_pane();
  // The Layout menu: Import and Export.
  void create_layout_menu();

  // The list and its bytes change together through these; none of them raises the selection
  // handler, and removing the selected line leaves no line selected.
  void append_line(std::string line);
  void insert_line(int row, std::string line);
  void replace_line(int row, std::string line);
  void remove_line(int row);
  void clear_lines();
  // Selects a line and runs the selection handler, as a click on it does.
  void select_line(int row);
  // The highlighted line, or -1.
  int selected_row() const;
  void set_boxes(const std::string& name, const std::string& start, const std::string& length,
                 const std::string& stop);

  // Event handlers.
  void line_selected(int row);
  void cmd_new_click();
  void cmd_insfield_click();
  void cmd_era_click();
  void cmd_clear_click();
  void cmd_ook_click();
  void length_changed_stop();
  void stop_changed_length();
  void mnu_open_click();
  void mnu_save_click();
  void mnu_return_click();
  void mnu_choose_sample_click();
  void mnu_guess_click();
  void mnu_import_click();
  void mnu_export_click();

  // The sample pane's side: the file read into it, a dragged range into the boxes, the guess.
  void read_sample_file();
  void show_sample(const file_sample& sample);
  // Scrolls the sample across so that the band of the line is in view.
  void show_band_of(int row);
  void fill_range(column_range range);
  void guess_finished();
  void replace_with_guess(const std::vector<std::string>& lines);
  void set_idx_field(int row);
  void fields_changed();

  // The list becomes `lines`, its first line current, modified since the last save.
  void replace_fields(const std::vector<std::string>& lines);

  enum class write_outcome { written, refused, failed };
  // Writes the list to the file named in the work-file box, completed with ".tab".
  write_outcome write_list();
  void commit();
  // "Cannot read the file:" or "Cannot write the file:", the path and the system's reason.
  void tell_file_error(file_action action, const file_error& error);

  application& app_;
  file_dialog CMDLG_tab_;
  // The dialog of the Layout menu's Import and Export.
  file_dialog CMDLG_layout_;
  std::vector<std::string> lines_;
  int idx_field_ = 0;
  int flg_modified_ = 0;

  QLabel* lbl_entree_ = nullptr;
  QLineEdit* txt_entree_ = nullptr;
  QLabel* lbl_field_ = nullptr;
  QListWidget* lst_field_ = nullptr;
  QPushButton* cmd_insfield_ = nullptr;
  QPushButton* cmd_new_ = nullptr;
  QPushButton* Cmd_clear_ = nullptr;
  QLabel* lbl_fnames_ = nullptr;
  QLineEdit* txt_field_ = nullptr;
  QLabel* lbl_name_ = nullptr;
  QLineEdit* Txt_start_ = nullptr;
  QLabel* lbl_length_ = nullptr;
  QLineEdit* txt_length_ = nullptr;
  QLabel* lbl_stop_ = nullptr;
  QLineEdit* txt_stop_ = nullptr;
  QPushButton* cmd_ook_ = nullptr;
  QPushButton* Cmd_era_ = nullptr;

  // The sample pane's own state: the sample file, whether the user chose it (rather than taking
  // the main window's input file), the last file whose failure was told, and the guess.
  file_dialog CMDLG_sample_;
  std::string sample_path_;
  bool sample_chosen_ = false;
  std::string failed_sample_;
  sample_pane* sample_pane_ = nullptr;
  QAction* mnu_guess_ = nullptr;
  // The guess for the options of the moment, each guess taking the options as it starts.
  std::function<field_guesser(const run_options&)> guesser_for_;
  guess_job* guess_ = nullptr;
};

}  // namespace quorvane
