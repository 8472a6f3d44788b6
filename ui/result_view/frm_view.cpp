// The result view: the output path and the first lines of the last completed run.
#include "ui/result_view/frm_view.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <algorithm>

#include "core/text.h"
#include "ui/application.h"
#include "ui/qt_text.h"
#include "ui/window_look.h"

namespace quorvane {
namespace {

constexpr int list_left = 240;
constexpr int list_top = 600;
// What the design leaves of the window under the list (twips).
constexpr int list_bottom_margin = 4020 - (list_top + 3150);
// Where a line's bytes are kept behind its shown text.
constexpr int bytes_role = Qt::UserRole;

}  // namespace

QSize view_list_size(QSize window) {
  // Whole twips throughout, so that no rounding of a fraction like 0.92 changes a result.
  long long w = static_cast<long long>(window.width()) * twips_per_pixel;
  long long h = static_cast<long long>(window.height()) * twips_per_pixel;
  long long width = w * 92 / 100;
  long long height = list_top + h * 6 / 10;
  return QSize(static_cast<int>(width / twips_per_pixel),
               static_cast<int>(height / twips_per_pixel));
}

frm_view::frm_view(application& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName("frm_view");
  setAttribute(Qt::WA_DeleteOnClose);
  // A resizable border with maximize button and close box, but no minimize button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle("View");
  setWindowIcon(program_icon());
  setFont(sans_font(8.25));
  build_menu();
  build_controls();
  // The design size is the client area below the menu bar.
  QRect frame = twips_rect(1095, 1770, 7455, 4020);
  move(frame.topLeft());
  resize(frame.width(), frame.height() + menuBar()->sizeHint().height());
}

frm_view::~frm_view() = default;

void frm_view::build_menu() {
  QAction* exit = menuBar()->addAction("E&xit");
  exit->setObjectName("mnu_exit");
  connect(exit, &QAction::triggered, this, [this] { app_.unload_result_view(); });
}

void frm_view::build_controls() {
  auto* client = new QWidget(this);
  client->setObjectName("frm_view_client");
  use_window_colours(client);
  setCentralWidget(client);

  Lst_view_ = new QListWidget(client);
  Lst_view_->setObjectName("Lst_view");
  Lst_view_->setGeometry(twips_rect(list_left, list_top, 6975, 3150));
  Lst_view_->setFont(fixed_font(9.75));
  Lst_view_->setUniformItemSizes(true);
  Lst_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(Lst_view_, &QListWidget::itemClicked, this, &frm_view::line_clicked);
  connect(Lst_view_, &QListWidget::itemDoubleClicked, this, &frm_view::line_double_clicked);

  // Lies over the upper part of the list; long lines wrap, even where they hold no space.
  txt_view_ = new QPlainTextEdit(client);
  txt_view_->setObjectName("txt_view");
  txt_view_->setGeometry(twips_rect(list_left, 1080, 6975, 1455));
  txt_view_->setFont(fixed_font(9.75));
  txt_view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  txt_view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  txt_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txt_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txt_view_->setEnabled(false);
  // Disabled so that it takes no input, but its text reads as normal text, not greyed.
  QPalette palette = txt_view_->palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base}) {
    palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
  }
  txt_view_->setPalette(palette);
  txt_view_->hide();
  txt_view_->raise();

  lbl_view_ = new QLabel(client);
  lbl_view_->setObjectName("lbl_view");
  lbl_view_->setGeometry(twips_rect(list_left, 120, 6975, 255));
  lbl_view_->setTextFormat(Qt::PlainText);

  setTabOrder(Lst_view_, txt_view_);
}

void frm_view::clear() {
  setWindowTitle("View");
  Lst_view_->clear();
  lbl_view_->clear();
  txt_view_->clear();
  txt_view_->hide();
}

void frm_view::hand_off(const run_result& result) {
  clear();
  Lst_view_->setUpdatesEnabled(false);
  for (const std::string& line : result.preview) {
    auto* item = new QListWidgetItem(text_of_bytes(line));
    item->setData(bytes_role, QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    Lst_view_->addItem(item);
  }
  Lst_view_->setUpdatesEnabled(true);
  lbl_view_->setText(text_of_bytes(result.output_path));
  if (result.shown != result.written) {
    std::string mark = " (" + number_to_text(static_cast<double>(result.shown)) + " first lines)";
    setWindowTitle(windowTitle() +
                   QString::fromLatin1(mark.data(), static_cast<qsizetype>(mark.size())));
  }
}

std::string frm_view::line_bytes(int row) const {
  QListWidgetItem* item = Lst_view_->item(row);
  if (item == nullptr) return {};
  return bytes_of(item->data(bytes_role).toByteArray());
}

void frm_view::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  QSize list = view_list_size(event->size());
  // The rule grows the list by 0.6 of what the window grows, which leaves an ever wider empty
  // band under it in a large window: there the list reaches down to the design's margin.
  const int client_height = event->size().height() - menuBar()->sizeHint().height();
  list.setHeight(
      std::max(list.height(), client_height - pixels(list_top) - pixels(list_bottom_margin)));
  Lst_view_->resize(list);
  txt_view_->resize(list.width(), txt_view_->height());
  txt_view_->hide();
}

void frm_view::line_clicked(QListWidgetItem*) { txt_view_->hide(); }

void frm_view::line_double_clicked(QListWidgetItem*) {
  QListWidgetItem* selected = Lst_view_->currentItem();
  if (selected == nullptr) return;
  txt_view_->setPlainText(selected->text());
  txt_view_->show();
}

}  // namespace quorvane
