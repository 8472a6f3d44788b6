// The delimiter editor's sample pane: the first lines of a sample file under a column ruler, the
// list's fields drawn over them as bands, and a range of columns chosen with the mouse or the
// keyboard.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sample.h"
#include "ui/delimiter_editor/sample_model.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvane {

// The ruler and the sample lines, scrolled together; the keyboard and mouse choose columns.
class sample_view : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The highest column a range can reach: field numbers are 16-bit.
  static constexpr int column_limit = 32767;
  // The colour a band is drawn in.
  static QColor band_colour(const field_band& band);

  explicit sample_view(QWidget* parent = nullptr);

  // Shows the lines (bytes, without line ends) in the columns of `rule`; an empty `notice`
  // shows them, otherwise the notice stands where the lines would. A last line cut short of its
  // end in the file shows a mark behind its last column.
  void set_sample(const std::vector<std::string>& lines, const QString& notice,
                  bool last_line_cut = false, column_rule rule = column_rule::bytes);
  int line_count() const { return static_cast<int>(lines_.size()); }
  column_rule rule() const { return rule_; }
  // What is drawn in a column (1-based) of a line (0-based); nothing past the line's end.
  const sample_cell* cell_at(int line, int column) const;
  QString notice() const { return notice_; }
  bool last_line_cut() const { return last_line_cut_; }
  // Scrolls across, if need be, so that the columns are in view (their start, when they are
  // wider than the view).
  void show_columns(column_range columns);

  // Where the bands come from; asked again after bands_changed().
  void set_band_source(std::function<std::vector<field_band>()> source);
  void bands_changed();
  const std::vector<field_band>& bands() const;

  // The keyboard's column and the range from the anchor to it.
  int cursor_column() const { return cursor_; }
  column_range chosen_range() const;

  // The column under a point of the viewport or the ruler (at least 1).
  int column_at(int x) const;
  // The horizontal middle of a column in the viewport's (and the ruler's) coordinates.
  int column_middle(int column) const;
  double column_width() const { return column_width_; }
  int line_height() const { return line_height_; }
  int ruler_height() const;
  QWidget* ruler() const { return ruler_; }

 signals:
  // A drag ended on another column than it began, or Enter was pressed.
  void range_chosen(column_range range);
  // The column under the pointer or the cursor; 0 for none.
  void column_shown(int column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class ruler_bar;
  friend class ruler_bar;

  void press_at(int x);
  void drag_to(int x);
  void release_at(int x);
  void hover_at(int x);
  void pointer_left();
  void move_cursor(int column, bool extend);
  void ensure_visible(int column);
  void update_scroll_bars();
  void place_ruler();
  void paint_ruler(QWidget* ruler);
  void paint_bands(class QPainter& painter, int top, int height) const;
  void paint_range(class QPainter& painter, int top, int height, bool with_cursor) const;
  void paint_line(class QPainter& painter, const std::vector<sample_cell>& cells, int y,
                  int first_column, int last_column) const;
  void paint_cut_mark(class QPainter& painter, int column, int y) const;
  int first_visible_column() const;
  int last_visible_column() const;
  // The left edge of a column in the viewport's coordinates.
  double column_left(int column) const;

  std::vector<std::vector<sample_cell>> lines_;
  column_rule rule_ = column_rule::bytes;
  int widest_ = 0;
  QString notice_;
  bool last_line_cut_ = false;
  std::function<std::vector<field_band>()> band_source_;
  mutable std::vector<field_band> bands_;
  mutable bool bands_stale_ = true;
  QWidget* ruler_ = nullptr;
  double column_width_ = 8;
  int line_height_ = 16;
  int ascent_ = 12;
  int anchor_ = 1;
  int cursor_ = 1;
  bool dragging_ = false;
};

// The pane under the editor's controls: a caption naming the sample file, the column under the
// pointer in its corner, and the view.
class sample_pane : public QWidget {
  Q_OBJECT

 public:
  // What the pane says when there is no sample, and for a file without a byte.
  static const QString no_sample_text;
  static const QString empty_file_text;
  // What it says above the sample of a file whose lines end in LF alone, read by CR.
  static const QString lf_notice_text;
  // What it says above the sample of a file whose columns line up in UTF-8 characters while
  // bytes are counted, and the other way round.
  static const QString utf8_notice_text;
  static const QString bytes_notice_text;

  explicit sample_pane(QWidget* parent = nullptr);

  // Shows the sample of the file at `path` (shown as typed): its lines in the columns of `rule`,
  // or that it is empty.
  void show_sample(const QString& path, const file_sample& sample,
                   column_rule rule = column_rule::bytes);
  // Shows the ruler and the notice that there is no sample.
  void show_no_sample();
  // Shows or hides the notice about LF line ends above the sample.
  void show_lf_notice(bool shown);
  bool lf_notice_shown() const;
  // Shows the notice that the file's columns line up under `followed`, the rule not counted
  // in; nothing hides it.
  void show_columns_notice(std::optional<column_rule> followed);
  bool columns_notice_shown() const;
  QString columns_notice() const;

  sample_view* view() const { return view_; }
  QString column_text() const;

  // The progress of a long scan, `done` of `total` (0 while unknown), with its Cancel button.
  void show_progress(std::uint64_t done, std::uint64_t total);
  void hide_progress();

 signals:
  void cancel_requested();

 private:
  QLabel* lbl_sample_ = nullptr;
  QLabel* lbl_lf_notice_ = nullptr;
  QLabel* lbl_columns_notice_ = nullptr;
  QProgressBar* prg_guess_ = nullptr;
  QPushButton* cmd_guess_cancel_ = nullptr;
  QLabel* lbl_column_ = nullptr;
  sample_view* view_ = nullptr;
};

}  // namespace quorvane
