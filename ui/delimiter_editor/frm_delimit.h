// The delimiter editor: the list of field lines, the four boxes, the delimiter files and the
// commit that hands the list to the main window.
#pragma once

#include <QMainWindow>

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

 private:
  application& app_;
};

}  // namespace quorvane
