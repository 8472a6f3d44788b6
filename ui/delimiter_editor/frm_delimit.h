// The delimiter editor: the list of field lines, the four boxes, the delimiter files and the
// commit that hands the list to the main window.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "platform/platform.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorvane {

class application;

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_menus();
  void create_controls();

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

  enum class write_outcome { written, refused, failed };
  // Writes the list to the file named in the work-file box, completed with ".tab".
  write_outcome write_list();
  void commit();

  application& app_;
  file_dialog CMDLG_tab_;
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
};

}  // namespace quorvane
