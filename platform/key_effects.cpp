// The effects of the keys the program sends to itself, applied to the real widgets after the
// running handler returns.
#include "platform/key_effects.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace quorvane {
namespace {

// True when `caption` carries the accelerator `letter` ("&D"; "&&" is a literal ampersand).
bool has_accelerator(const QString& caption, QChar letter) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1].toLower() == letter.toLower();
  }
  return false;
}

void select_whole_text() {
  if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    box->setCursorPosition(0);
    box->end(true);
  }
}

// Up in a list: with no selected line, the first line becomes current and selected (Qt may
// already have made a line current, without selecting it, when the list took the focus);
// otherwise the line above the current one, as the key itself does.
void list_up() {
  auto* view = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
  if (view == nullptr || view->model() == nullptr || view->selectionModel() == nullptr) return;
  QAbstractItemModel* model = view->model();
  QModelIndex root = view->rootIndex();
  if (model->rowCount(root) == 0) return;
  QItemSelectionModel* selection = view->selectionModel();
  int row = 0;
  if (selection->hasSelection() && view->currentIndex().isValid()) {
    row = view->currentIndex().row() > 0 ? view->currentIndex().row() - 1 : 0;
  }
  selection->setCurrentIndex(model->index(row, 0, root),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QAbstractButton* accelerated_button(QWidget* window, QChar letter) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->window() != window || !button->isVisible() || !button->isEnabled()) continue;
    if (has_accelerator(button->text(), letter)) return button;
  }
  return nullptr;
}

// Keys go to the active window. Right after a message box or a file dialog closes there may be
// none for a moment, until the desktop has activated the window below it again: the keys wait
// for it, as keys typed ahead do, for up to about a second. Returns false when `retry` has been
// queued to run again after a short wait.
bool wait_for_active_window(int waits_left, std::function<void(int)> retry) {
  QWidget* window = QApplication::activeWindow();
  if ((window != nullptr && window->isVisible()) || waits_left <= 0) return true;
  QTimer::singleShot(20, qApp, [retry = std::move(retry), waits_left] { retry(waits_left - 1); });
  return false;
}

void list_up_when_active(int waits_left) {
  if (wait_for_active_window(waits_left, list_up_when_active)) list_up();
}

// When no window has become active, rather than being lost the keys go to the one shown window
// that has such a button, if there is exactly one.
void press_accelerated_button(QChar letter, int waits_left) {
  if (!wait_for_active_window(waits_left,
                              [letter](int left) { press_accelerated_button(letter, left); })) {
    return;
  }
  QWidget* window = QApplication::activeWindow();
  QAbstractButton* target = nullptr;
  if (window != nullptr) {
    target = accelerated_button(window, letter);
  } else {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (QAbstractButton* found = accelerated_button(top, letter)) {
        if (target != nullptr) return;  // several candidates: no way to tell which one
        target = found;
      }
    }
  }
  if (target == nullptr) return;
  target->setFocus(Qt::ShortcutFocusReason);
  target->click();
}

// About a second, in steps of 20 ms.
constexpr int active_window_waits = 50;

}  // namespace

void apply_key_effects(const QString& keys) {
  if (keys.compare("{HOME}+{END}", Qt::CaseInsensitive) == 0) {
    select_whole_text();
  } else if (keys.compare("{up}", Qt::CaseInsensitive) == 0) {
    list_up_when_active(active_window_waits);
  } else if (keys.size() == 2 && keys[0] == '%' && keys[1].isLetterOrNumber()) {
    press_accelerated_button(keys[1], active_window_waits);
  }
}

void post_key_effects(const QString& keys) {
  QMetaObject::invokeMethod(
      qApp, [keys] { apply_key_effects(keys); }, Qt::QueuedConnection);
}

}  // namespace quorvane
