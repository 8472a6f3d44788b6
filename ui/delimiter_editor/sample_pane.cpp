// The delimiter editor's sample pane: ruler, sample lines, field bands and the chosen columns.
#include "ui/delimiter_editor/sample_pane.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/window_look.h"

namespace quorvane {

namespace {

// Space left of column 1, so that its band and cursor do not touch the frame.
constexpr double left_pad = 2;

// The two light colours of the bands, and the stronger one of the current line's band.
const QColor band_shades[2] = {QColor(0xcc, 0xe0, 0xff), QColor(0xd4, 0xf0, 0xc8)};
const QColor current_band_colour(0xff, 0xbe, 0x5c);

}  // namespace

// The ruler above the sample: it shares the view's columns and hands the mouse to it.
class sample_view::ruler_bar : public QWidget {
 public:
  // The ruler is a child of the view itself, not of the viewport, so place_ruler has to position
  // it. Mouse tracking makes moves arrive with no button held, which hover_at needs. It takes no
  // focus because press_at gives the focus to the view.
  explicit ruler_bar(sample_view* view) : QWidget(view), view_(view) {
    setObjectName("sample_ruler");
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override { view_->paint_ruler(this); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) view_->press_at(x_of(event));
  }
  // The ruler's x needs no mapping: place_ruler gives the ruler the same left edge and width as
  // the viewport, so the same number means the same column in both.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (view_->dragging_) {
      view_->drag_to(x_of(event));
    } else {
      view_->hover_at(x_of(event));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) view_->release_at(x_of(event));
  }
  void leaveEvent(QEvent*) override { view_->pointer_left(); }

 private:
  static int x_of(const QMouseEvent* event) { return qRound(event->position().x()); }
  sample_view* view_;
};

// The current line's colour wins over its shade. The remainder keeps the index inside the table of
// two colours for a shade that is not negative.
QColor sample_view::band_colour(const field_band& band) {
  return band.current ? current_band_colour : band_shades[band.shade % 2];
}

// The order matters here: the font's metrics come first because the ruler's height and the scroll
// ranges are worked out from them, and the ruler must exist before anything can resize or scroll
// the view, since place_ruler and scrollContentsBy use it unchecked.
sample_view::sample_view(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("sample_view");
  setFocusPolicy(Qt::StrongFocus);
  const QFont font = fixed_font(9);
  setFont(font);
  viewport()->setFont(font);
  const QFontMetricsF metrics(font);
  // The width of one letter stands for every column, which holds only in a fixed-pitch font. The
  // width stays fractional, while the line height is rounded up so that lines stack on whole
  // pixels.
  column_width_ = metrics.horizontalAdvance(QLatin1Char('M'));
  line_height_ = static_cast<int>(std::ceil(metrics.height()));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Base);
  ruler_ = new ruler_bar(this);
  ruler_->setFont(font);
  // The top margin keeps a strip free above the viewport, and place_ruler puts the ruler there.
  setViewportMargins(0, ruler_height(), 0, 0);
  // The horizontal bar counts pixels and moves by about one column a step; the vertical bar counts
  // whole lines.
  horizontalScrollBar()->setSingleStep(static_cast<int>(std::ceil(column_width_)));
  verticalScrollBar()->setSingleStep(1);
  update_scroll_bars();
}

// With a line height of 16 the ruler is 25 high: the numbers fill 1 to 17 and the longest ticks
// run from 18 to 24, so the two do not meet.
int sample_view::ruler_height() const { return line_height_ + 9; }

// The cells are worked out once here, so painting only reads them. The cursor, the anchor and the
// bands are kept, while the view goes back to the first line.
void sample_view::set_sample(const std::vector<std::string>& lines, const QString& notice,
                             bool last_line_cut, column_rule rule) {
  lines_.clear();
  lines_.reserve(lines.size());
  rule_ = rule;
  widest_ = 0;
  for (const std::string& line : lines) {
    lines_.push_back(cells_of_line(line, rule));
    widest_ = std::max(widest_, static_cast<int>(lines_.back().size()));
  }
  // An empty list clears the flag, because the next step reads the last line of lines_.
  last_line_cut_ = last_line_cut && !lines.empty();
  // The mark takes the column behind the cut line's last one.
  if (last_line_cut_) widest_ = std::max(widest_, static_cast<int>(lines_.back().size()) + 1);
  notice_ = notice;
  verticalScrollBar()->setValue(0);
  update_scroll_bars();
  viewport()->update();
  ruler_->update();
}

// Any position outside the sample gives null, so callers need no check of their own. The pointer
// is good only until the next set_sample, which rebuilds the cells.
const sample_cell* sample_view::cell_at(int line, int column) const {
  if (line < 0 || line >= line_count() || column < 1) return nullptr;
  const std::vector<sample_cell>& cells = lines_[static_cast<std::size_t>(line)];
  if (column > static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(column - 1)];
}

void sample_view::set_band_source(std::function<std::vector<field_band>()> source) {
  band_source_ = std::move(source);
  bands_changed();
}

// The source is not asked here. The list is only marked stale, so several changes before the next
// repaint cost a single call.
void sample_view::bands_changed() {
  bands_stale_ = true;
  viewport()->update();
  ruler_->update();
}

// The list is filled on first use, from const painting code, which is why the cache is mutable.
// Viewport and ruler share the result. The reference shows other contents once the list is
// refilled after bands_changed.
const std::vector<field_band>& sample_view::bands() const {
  if (bands_stale_) {
    bands_ = band_source_ ? band_source_() : std::vector<field_band>();
    bands_stale_ = false;
  }
  return bands_;
}

// The cursor may lie on either side of the anchor: anchor 9 and cursor 4 give 4 to 9.
column_range sample_view::chosen_range() const {
  return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

// With columns 8 wide and no scrolling, column 1 starts at 2 and column 3 at 18. The right edge of
// a column is taken as the left edge of the next, so neighbouring bands meet without a gap.
double sample_view::column_left(int column) const {
  return left_pad + (column - 1) * column_width_ - horizontalScrollBar()->value();
}

// This is the inverse of column_left. With columns 8 wide and no scrolling, x = 17 gives offset 15
// and column 2, and x = 18 gives column 3. Points in the left pad or beyond the widget's left edge
// give a column below 1 before the clamp, which brings them to 1.
int sample_view::column_at(int x) const {
  const double offset = x + horizontalScrollBar()->value() - left_pad;
  const int column = static_cast<int>(std::floor(offset / column_width_)) + 1;
  return std::clamp(column, 1, column_limit);
}

int sample_view::column_middle(int column) const {
  return static_cast<int>(std::floor(column_left(column) + column_width_ / 2));
}

int sample_view::first_visible_column() const { return column_at(0); }

// Unlike column_at this is not clamped, so it may lie past the end of a line; paint_line limits it
// to the cells there are.
int sample_view::last_visible_column() const {
  const double offset = viewport()->width() + horizontalScrollBar()->value() - left_pad;
  return static_cast<int>(std::floor(offset / column_width_)) + 1;
}

// Call this after any change to the sample, the anchor, the cursor or the size, and before
// scrolling to a column, since a scroll bar cuts a value down to its range. Two spare columns are
// added: a widest line of 80 columns, each 8 wide, needs 658 pixels, so a viewport of 400 scrolls
// up to 258.
void sample_view::update_scroll_bars() {
  // Room for the widest line and for the chosen columns, which may lie beyond it.
  const int columns = std::max({widest_, anchor_, cursor_}) + 2;
  const int content = static_cast<int>(std::ceil(left_pad + columns * column_width_));
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, std::max(0, content - viewport()->width()));
  across->setPageStep(viewport()->width());
  // At least one row is assumed, so that a viewport lower than a line still lets each line be
  // reached.
  const int rows = std::max(1, viewport()->height() / line_height_);
  QScrollBar* down = verticalScrollBar();
  down->setRange(0, std::max(0, line_count() - rows));
  down->setPageStep(rows);
}

void sample_view::place_ruler() {
  const QRect area = viewport()->geometry();
  ruler_->setGeometry(area.x(), area.y() - ruler_height(), area.width(), ruler_height());
}

void sample_view::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  place_ruler();
  update_scroll_bars();
}

// Nothing is shifted by the distance moved. Both widgets are painted again from the scroll bars'
// values, which keeps the ruler in step with the lines.
void sample_view::scrollContentsBy(int, int) {
  viewport()->update();
  ruler_->update();
}

// The painter may belong to the viewport or to the ruler, as both use the same x. Bands wholly out
// of view are skipped. If several bands are marked current, only the last one is drawn.
void sample_view::paint_bands(QPainter& painter, int top, int height) const {
  const int first = first_visible_column();
  const int last = last_visible_column();
  const field_band* current = nullptr;
  for (const field_band& band : bands()) {
    if (band.current) {
      current = &band;  // drawn last, over any band it overlaps
      continue;
    }
    if (band.columns.last < first || band.columns.first > last) continue;
    const double left = column_left(band.columns.first);
    const double right = column_left(band.columns.last + 1);
    painter.fillRect(QRectF(left, top, right - left, height), band_colour(band));
  }
  if (current != nullptr) {
    const double left = column_left(current->columns.first);
    const double right = column_left(current->columns.last + 1);
    painter.fillRect(QRectF(left, top, right - left, height), band_colour(*current));
  }
}

// The fill is translucent so that the bands stay visible below it. A single column is filled only
// during a drag; at rest it shows just as the cursor's outline, and only when the caller asks for
// that.
void sample_view::paint_range(QPainter& painter, int top, int height, bool with_cursor) const {
  QColor fill = palette().color(QPalette::Highlight);
  fill.setAlpha(70);
  const column_range range = chosen_range();
  const double left = column_left(range.first);
  const double right = column_left(range.last + 1);
  if (dragging_ || range.first != range.last) {
    painter.fillRect(QRectF(left, top, right - left, height), fill);
  }
  if (with_cursor) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    // The outline follows the cursor, which may be either end of the range. It is one pixel
    // smaller than the column because the pen draws on the far edge too.
    const double x = column_left(cursor_);
    painter.drawRect(QRectF(x, top, column_width_ - 1, height - 1));
  }
}

// Printable ASCII is gathered into runs and every other character is drawn in its own box. For
// "ab", a tab and "c", the tab first flushes "ab" at column 1, then its mark is drawn in column 3,
// and "c" starts a new run at column 4.
void sample_view::paint_line(QPainter& painter, const std::vector<sample_cell>& cells, int y,
                             int first_column, int last_column) const {
  const QColor text = palette().color(QPalette::Text);
  const QColor faint = palette().color(QPalette::PlaceholderText);
  // A character of up to four bytes may start left of the first visible column.
  const int from = std::max(1, first_column - 3);
  // Together with the lower bound of 1 this keeps the index within the cells. An empty line gives
  // 0 here, so the loop does not run.
  const int to = std::min(last_column, static_cast<int>(cells.size()));
  const int baseline = y + ascent_;
  QString run;
  int run_start = 0;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    painter.setPen(text);
    painter.drawText(QPointF(column_left(run_start), baseline), run);
    run.clear();
  };
  for (int column = from; column <= to; ++column) {
    const sample_cell& cell = cells[static_cast<std::size_t>(column - 1)];
    // Such a cell belongs to a character of several bytes to its left. That character has already
    // flushed the run, so no run reaches across the gap.
    if (cell.code == 0) continue;
    if (!cell.mark && cell.code >= 0x20 && cell.code < 0x7f) {
      // Plain ASCII in a fixed-pitch font: one string per run keeps the columns and is fast.
      if (run.isEmpty()) run_start = column;
      run.append(QLatin1Char(static_cast<char>(cell.code)));
      continue;
    }
    flush();
    painter.setPen(cell.mark ? faint : text);
    const QRectF box(column_left(column), y, cell.span * column_width_, line_height_);
    // The code may lie above 16 bits, where a single QChar could not hold it; the conversion makes
    // a surrogate pair then.
    const QString glyph = QString::fromUcs4(&cell.code, 1);
    // Counted in characters, a wide character (CJK, emoji) has one column like any other: it is
    // narrowed into it, so that the columns drawn stay the columns a run cuts.
    const double advance =
        rule_ == column_rule::utf8 ? QFontMetricsF(painter.font()).horizontalAdvance(glyph) : 0;
    // When bytes are counted the advance is 0, so this branch is not taken. Otherwise a glyph 16
    // wide in a column of 8 is scaled by 0.5. Moving the origin to the box first makes it shrink
    // towards the column's left edge and not towards x = 0.
    if (advance > box.width()) {
      painter.save();
      painter.translate(box.left(), 0);
      painter.scale(box.width() / advance, 1);
      painter.drawText(QPointF(0, baseline), glyph);
      painter.restore();
    } else {
      painter.drawText(box, Qt::AlignCenter, glyph);
    }
  }
  // A run that reaches the last visible column has met nothing that would flush it, so it is drawn
  // here.
  flush();
}

void sample_view::paint_cut_mark(QPainter& painter, int column, int y) const {
  // A bar where the line was cut and a pair of chevrons: the line goes on in the file.
  const QColor mark(0xc0, 0x20, 0x20);
  const double left = column_left(column);
  painter.fillRect(QRectF(left, y, 2, line_height_), mark);
  painter.setPen(mark);
  painter.drawText(QRectF(left + 2, y, column_width_, line_height_), Qt::AlignCenter,
                   QString(QChar(0x00bb)));
}

// The layers go from back to front: base, bands, chosen range, then text, so that the characters
// stay readable. A notice replaces the lines but leaves the bands and the range in place.
void sample_view::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  painter.fillRect(area, palette().color(QPalette::Base));
  paint_bands(painter, 0, area.height());
  paint_range(painter, 0, area.height(), hasFocus());
  if (!notice_.isEmpty()) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     notice_);
    return;
  }
  const int first_column = first_visible_column();
  const int last_column = last_visible_column();
  const int first_line = verticalScrollBar()->value();
  // The vertical bar's value is the index of the top line. The loop goes on while a line's top is
  // inside the viewport, so a line cut by the lower edge is still drawn.
  for (int i = first_line, y = 0; i < line_count() && y < area.height(); ++i, y += line_height_) {
    const std::vector<sample_cell>& cells = lines_[static_cast<std::size_t>(i)];
    paint_line(painter, cells, y, first_column, last_column);
    const int cut_column = static_cast<int>(cells.size()) + 1;
    if (last_line_cut_ && i + 1 == line_count() && cut_column >= first_column &&
        cut_column <= last_column) {
      paint_cut_mark(painter, cut_column, y);
    }
  }
}

// This draws on the ruler but takes columns, palette and focus from the view, so that bands, range
// and cursor continue from the ruler into the lines below.
void sample_view::paint_ruler(QWidget* ruler) {
  QPainter painter(ruler);
  const QRect area = ruler->rect();
  painter.fillRect(area, palette().color(QPalette::Window));
  paint_bands(painter, 0, area.height());
  paint_range(painter, 0, area.height(), hasFocus());
  painter.setPen(palette().color(QPalette::WindowText));
  const int bottom = area.height() - 1;
  painter.drawLine(0, bottom, area.width(), bottom);
  const int last = last_visible_column();
  // Numbers may start one column left of the first visible one and still show in part.
  for (int column = std::max(1, first_visible_column() - 3); column <= last; ++column) {
    if (column % 5 != 0) continue;
    const double middle = column_left(column) + column_width_ / 2;
    const int tick = column % 10 == 0 ? 6 : 3;
    painter.drawLine(QPointF(middle, bottom - tick), QPointF(middle, bottom));
    if (column % 10 == 0) {
      const QString number = QString::number(column);
      // The number is centred on its column, one column for each digit: 120 covers columns 119 to
      // 121.
      const double width = number.size() * column_width_;
      painter.drawText(QRectF(middle - width / 2, 1, width, line_height_), Qt::AlignCenter, number);
    }
  }
}

// Taking the focus comes first: focusInEvent may report the old cursor, and the column reported
// below then replaces it. Anchor and cursor start together, which drops any earlier range.
void sample_view::press_at(int x) {
  setFocus(Qt::MouseFocusReason);
  dragging_ = true;
  anchor_ = cursor_ = column_at(x);
  emit column_shown(cursor_);
  viewport()->update();
  ruler_->update();
}

// The anchor stays where the press put it. While the button is held x may lie outside the widget,
// and the view then scrolls after the cursor. The scroll range must grow before ensure_visible, or
// the bar would stop short.
void sample_view::drag_to(int x) {
  cursor_ = column_at(x);
  update_scroll_bars();
  ensure_visible(cursor_);
  emit column_shown(cursor_);
  viewport()->update();
  ruler_->update();
}

void sample_view::release_at(int x) {
  // A release with no press before it, or a second one, must not move the cursor.
  if (!dragging_) return;
  drag_to(x);
  // The drag is over before range_chosen goes out, so whoever receives it finds the view at rest.
  dragging_ = false;
  // A click without a drag only places the cursor, so that clicking into the pane to use the
  // keyboard leaves the boxes as they were.
  if (cursor_ != anchor_) emit range_chosen(chosen_range());
  viewport()->update();
  ruler_->update();
}

void sample_view::hover_at(int x) { emit column_shown(column_at(x)); }

// With the focus in the view the label falls back to the keyboard's column; otherwise 0 clears it.
void sample_view::pointer_left() { emit column_shown(hasFocus() ? cursor_ : 0); }

// Without extend the anchor follows and the range shrinks to one column. From column 5, two steps
// right with extend give 5 to 7. The range is not announced until Enter is pressed. A step left of
// column 1 stays at 1.
void sample_view::move_cursor(int column, bool extend) {
  cursor_ = std::clamp(column, 1, column_limit);
  if (!extend) anchor_ = cursor_;
  update_scroll_bars();
  ensure_visible(cursor_);
  emit column_shown(cursor_);
  viewport()->update();
  ruler_->update();
}

void sample_view::show_columns(column_range columns) {
  QScrollBar* across = horizontalScrollBar();
  const double left = left_pad + (columns.first - 1) * column_width_;
  const double right = left_pad + columns.last * column_width_;
  // The range may lie beyond the widest line: the scroll range must reach it first.
  const int content = static_cast<int>(std::ceil(right + 2 * column_width_));
  // The range is only ever widened here. It lasts until update_scroll_bars works it out again from
  // the widest line, the anchor and the cursor.
  if (content - viewport()->width() > across->maximum()) {
    across->setMaximum(content - viewport()->width());
  }
  const int width = viewport()->width();
  // Take columns 10 to 12, each 8 wide: they run from 74 to 98 and need 26 pixels with the pad.
  // Scrolled to 100, the view goes back to 72. Scrolled to 20 with a width of 60, it ends at 80,
  // so the branch below moves it to 38.
  if (left - left_pad < across->value() || right - (left - left_pad) > width) {
    // Out of view on the left, or wider than the view: their start comes to the left edge.
    across->setValue(static_cast<int>(std::floor(left - left_pad)));
  } else if (right > across->value() + width) {
    across->setValue(static_cast<int>(std::ceil(right)) - width);
  }
}

// This scrolls no further than needed and does not widen the scroll range, so update_scroll_bars
// must have taken in the column before.
void sample_view::ensure_visible(int column) {
  QScrollBar* across = horizontalScrollBar();
  const double left = left_pad + (column - 1) * column_width_;
  const double right = left + column_width_;
  if (left - left_pad < across->value()) {
    across->setValue(static_cast<int>(std::floor(left - left_pad)));
  } else if (right > across->value() + viewport()->width()) {
    across->setValue(static_cast<int>(std::ceil(right)) - viewport()->width());
  }
}

// QAbstractScrollArea passes on the viewport's mouse events in viewport coordinates, so x goes to
// the same handlers as the ruler's.
void sample_view::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press_at(qRound(event->position().x()));
  } else {
    QAbstractScrollArea::mousePressEvent(event);
  }
}

void sample_view::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    drag_to(qRound(event->position().x()));
  } else {
    hover_at(qRound(event->position().x()));
  }
}

void sample_view::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    release_at(qRound(event->position().x()));
  } else {
    QAbstractScrollArea::mouseReleaseEvent(event);
  }
}

void sample_view::keyPressEvent(QKeyEvent* event) {
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Left:
      move_cursor(cursor_ - 1, extend);
      break;
    case Qt::Key_Right:
      move_cursor(cursor_ + 1, extend);
      break;
    case Qt::Key_Home:
      move_cursor(1, extend);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter announces the range even when it is a single column, which a plain click does not
      // do.
      emit range_chosen(chosen_range());
      break;
    default:
      // Keys not handled here, such as Up, Down and the page keys, go to the base class, which
      // scrolls with them. Returning at once leaves it to the base whether the event counts as
      // accepted.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // An accepted key does not travel on to the parent, so Enter does not also press a dialog's
  // default button.
  event->accept();
}

void sample_view::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  emit column_shown(cursor_);
  // The cursor's outline is drawn only with the focus, so both widgets must be painted again when
  // it comes or goes.
  viewport()->update();
  ruler_->update();
}

void sample_view::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  emit column_shown(0);
  viewport()->update();
  ruler_->update();
}

bool sample_view::viewportEvent(QEvent* event) {
  // The viewport is a widget of its own, and its leave event arrives here and not in the view's
  // leaveEvent.
  if (event->type() == QEvent::Leave) pointer_left();
  return QAbstractScrollArea::viewportEvent(event);
}

const QString sample_pane::empty_file_text = QStringLiteral("The file is empty.");

const QString sample_pane::lf_notice_text = QStringLiteral(
    "This file has no carriage return: its lines end in LF alone, so a run reads it as one "
    "single line. Options > Lines end at LF reads it as Unix text.");

const QString sample_pane::utf8_notice_text = QStringLiteral(
    "The columns of this file line up in UTF-8 characters, not bytes: a run counting bytes cuts "
    "the fields after an accented or wide character too early. Options > Count columns in UTF-8 "
    "characters counts characters.");

const QString sample_pane::bytes_notice_text = QStringLiteral(
    "The columns of this file line up in bytes, not UTF-8 characters: counting characters cuts "
    "the fields after an accented or wide character too late. Untick Options > Count columns in "
    "UTF-8 characters to count bytes.");

const QString sample_pane::no_sample_text = QStringLiteral(
    "No sample: choose a file with Sample > Choose file, or fill in the main window's Input "
    "file.");

sample_pane::sample_pane(QWidget* parent) : QWidget(parent) {
  setObjectName("sample_pane");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(pixels(240), 0, pixels(240), pixels(120));
  layout->setSpacing(2);
  auto* header = new QHBoxLayout;
  lbl_sample_ = new QLabel(this);
  lbl_sample_->setObjectName("lbl_sample");
  // A long path must not widen the window.
  lbl_sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbl_column_ = new QLabel(this);
  lbl_column_->setObjectName("lbl_column");
  lbl_column_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for five digits is kept from the start, enough for column_limit, so that the header does
  // not shift as the column changes.
  lbl_column_->setMinimumWidth(lbl_column_->fontMetrics().horizontalAdvance("Column 00000") + 4);
  prg_guess_ = new QProgressBar(this);
  prg_guess_->setObjectName("prg_guess");
  prg_guess_->setMaximumWidth(pixels(2400));
  prg_guess_->hide();
  cmd_guess_cancel_ = new QPushButton("Cancel", this);
  cmd_guess_cancel_->setObjectName("cmd_guess_cancel");
  // In a dialog a push button is auto-default otherwise, and Enter could then press Cancel.
  cmd_guess_cancel_->setAutoDefault(false);
  cmd_guess_cancel_->hide();
  // The click is only passed on as a signal; stopping the scan is up to whoever listens.
  connect(cmd_guess_cancel_, &QPushButton::clicked, this, &sample_pane::cancel_requested);
  header->addWidget(lbl_sample_, 1);
  header->addWidget(prg_guess_);
  header->addWidget(cmd_guess_cancel_);
  header->addWidget(lbl_column_);
  layout->addLayout(header);
  lbl_lf_notice_ = new QLabel(lf_notice_text, this);
  lbl_lf_notice_->setObjectName("lbl_lf_notice");
  lbl_lf_notice_->setWordWrap(true);
  lbl_lf_notice_->hide();
  layout->addWidget(lbl_lf_notice_);
  lbl_columns_notice_ = new QLabel(this);
  lbl_columns_notice_->setObjectName("lbl_columns_notice");
  lbl_columns_notice_->setWordWrap(true);
  lbl_columns_notice_->hide();
  layout->addWidget(lbl_columns_notice_);
  view_ = new sample_view(this);
  layout->addWidget(view_, 1);
  connect(view_, &sample_view::column_shown, this, [this](int column) {
    lbl_column_->setText(column > 0 ? QString("Column %1").arg(column) : QString());
  });
  // This comes last because it uses the view and both notice labels, which must exist by then.
  show_no_sample();
}

// An empty notice is what makes the view draw the lines. The two notices above the sample are not
// touched here, so the caller has to set them for the new file.
void sample_pane::show_sample(const QString& path, const file_sample& sample, column_rule rule) {
  lbl_sample_->setText("Sample: " + path);
  view_->set_sample(sample.lines, sample.empty ? empty_file_text : QString(), sample.last_line_cut,
                    rule);
}

void sample_pane::show_no_sample() {
  lbl_sample_->setText("Sample");
  view_->set_sample({}, no_sample_text);
  show_lf_notice(false);
  show_columns_notice(std::nullopt);
}

void sample_pane::show_lf_notice(bool shown) { lbl_lf_notice_->setVisible(shown); }

// isHidden tells whether the label itself was hidden, so the answer is right even while the window
// is not on screen; isVisible would be false then.
bool sample_pane::lf_notice_shown() const { return !lbl_lf_notice_->isHidden(); }

void sample_pane::show_columns_notice(std::optional<column_rule> followed) {
  if (followed) {
    lbl_columns_notice_->setText(*followed == column_rule::utf8 ? utf8_notice_text
                                                                : bytes_notice_text);
  }
  // Hiding leaves the text in place, so columns_notice still returns the last one.
  lbl_columns_notice_->setVisible(followed.has_value());
}

bool sample_pane::columns_notice_shown() const { return !lbl_columns_notice_->isHidden(); }

QString sample_pane::columns_notice() const { return lbl_columns_notice_->text(); }

QString sample_pane::column_text() const { return lbl_column_->text(); }

void sample_pane::show_progress(std::uint64_t done, std::uint64_t total) {
  // An unknown total shows the bar moving without a figure.
  prg_guess_->setRange(0, total == 0 ? 0 : 100);
  // 50 of 200 gives 25. A count beyond the total is held at 100, because the bar ignores values
  // outside its range.
  if (total != 0)
    prg_guess_->setValue(static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)));
  prg_guess_->show();
  cmd_guess_cancel_->show();
}

void sample_pane::hide_progress() {
  prg_guess_->hide();
  cmd_guess_cancel_->hide();
}

}  // namespace quorvane
