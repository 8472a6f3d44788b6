// The result view: the output path and the first lines of the last completed run, each line
// readable whole in a wrapping box.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <string>

#include "core/run.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace quorvane {

class application;

class frm_view : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the window with its design values: caption "View", an empty label and an empty list.
  // It deletes itself when closed.
  explicit frm_view(application& app, QWidget* parent = nullptr);
  ~frm_view() override;

  // Shows a completed run, clearing what an earlier one left: its preview lines, its output
  // path and, when the preview stops before the last line written, the number of lines shown
  // in the caption.
  void hand_off(const run_result& result);

  // The bytes of the list's line `row`, as the run wrote them.
  std::string line_bytes(int row) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build_controls();
  void build_menu();
  void clear();
  void line_clicked(QListWidgetItem* item);
  void line_double_clicked(QListWidgetItem* item);

  application& app_;
  QListWidget* Lst_view_ = nullptr;
  QPlainTextEdit* txt_view_ = nullptr;
  QLabel* lbl_view_ = nullptr;
};

// The size in pixels of the list (and the width of the text box) in a window of `window`
// pixels: 0.92 of the window's width and the list's top plus 0.6 of its height, counted in
// twips and rounded down there, then rounded down to whole pixels.
QSize view_list_size(QSize window);

}  // namespace quorvane
