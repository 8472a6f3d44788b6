// The effects of the keys the program sends to itself, on real widgets: select all in the
// focused box, select the first line of a list, press the button carrying an accelerator.
#include "platform/key_effects.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace quorvane {
namespace {

// A shown, active window holding two boxes, a list and some buttons.
class key_effects_test : public testing::Test {
 protected:
  // Focus and key effects work only in an active window, so the test waits for activation here;
  // when the wait fails, the ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    box = new QLineEdit("/home/ann/sales 2024.txt", window.get());
    other_box = new QLineEdit("untouched", window.get());
    list = new QListWidget(window.get());
    layout->addWidget(box);
    layout->addWidget(other_box);
    layout->addWidget(list);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Puts a button into the window, which is already on screen by then. A child added to a visible
  // window is not visible at once, hence the show() before any key is posted.
  QPushButton* add_button(const QString& caption) {
    auto* button = new QPushButton(caption, window.get());
    window->layout()->addWidget(button);
    button->show();
    return button;
  }

  // Owns the box, the other box, the list and the added buttons as their Qt parent, so the raw
  // pointers below are never deleted by hand.
  std::unique_ptr<QWidget> window;
  QLineEdit* box = nullptr;
  QLineEdit* other_box = nullptr;
  QListWidget* list = nullptr;
};

TEST_F(key_effects_test, home_shift_end_selects_the_whole_text_once_the_handler_returns) {
  // A line edit selects its whole text when focused by Tab but not by mouse, so this reason keeps
  // the focus change from producing the result under test.
  box->setFocus(Qt::MouseFocusReason);
  // Position 5 is in the middle of the text: Shift+End alone would select only "/ann/sales
  // 2024.txt", so the full selection also proves that Home came first.
  box->setCursorPosition(5);
  box->deselect();

  post_key_effects("{HOME}+{END}");
  EXPECT_EQ(box->selectedText(), "") << "the effect must wait for the event loop";

  QCoreApplication::processEvents();
  EXPECT_EQ(box->selectedText(), "/home/ann/sales 2024.txt");
  // Home sets the start at 0 and Shift+End carries the cursor to 24, the length of the text, so
  // the selection runs forwards.
  EXPECT_EQ(box->cursorPosition(), box->text().size());
  EXPECT_EQ(other_box->selectedText(), "");
}

TEST_F(key_effects_test, home_shift_end_acts_on_the_box_focused_when_it_runs) {
  box->setFocus();
  post_key_effects("{HOME}+{END}");
  other_box->setFocus();  // the focus moves before the handler returns
  QCoreApplication::processEvents();
  // A plain setFocus() selects nothing in a line edit, so this selection can only come from the
  // effect, which looks up the focused box when it runs and not when it is posted.
  EXPECT_EQ(other_box->selectedText(), "untouched");
  EXPECT_EQ(box->selectedText(), "");
}

TEST_F(key_effects_test, up_selects_the_first_line_of_a_list_with_no_selection) {
  list->addItems(
      {"NAME          1    5    5", "CITY          6   10   15", "ZIP          16    5   20"});
  // Taking the focus by Tab makes a line current without selecting it.
  list->setFocus(Qt::TabFocusReason);
  // The spies start after the list has taken the focus, so signals caused by the focus change are
  // not counted.
  QSignalSpy selection_changed(list, &QListWidget::itemSelectionChanged);
  QSignalSpy row_changed(list, &QListWidget::currentRowChanged);

  post_key_effects("{up}");
  QCoreApplication::processEvents();

  EXPECT_EQ(list->currentRow(), 0);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems().first()->text(), "NAME          1    5    5");
  EXPECT_GE(selection_changed.count(), 1);
  // Row 0 may already be current through the focus, in which case the row does not change and only
  // the selection signal comes; the sum accepts either.
  EXPECT_GE(row_changed.count() + selection_changed.count(), 1);
}

TEST_F(key_effects_test, up_moves_a_selected_line_up_as_the_key_does) {
  list->addItems({"a", "b", "c"});
  list->setFocus();
  // In a list of single selection this also selects "c", so the key starts from a selected line
  // and must move to row 1, not to the first line.
  list->setCurrentRow(2);
  post_key_effects("{up}");
  QCoreApplication::processEvents();
  EXPECT_EQ(list->currentRow(), 1);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems().first()->text(), "b");
}

TEST_F(key_effects_test, up_in_an_empty_list_or_outside_a_list_changes_nothing) {
  list->setFocus();
  QSignalSpy selection_changed(list, &QListWidget::itemSelectionChanged);
  post_key_effects("{up}");
  QCoreApplication::processEvents();
  EXPECT_EQ(selection_changed.count(), 0);

  list->addItems({"a", "b"});
  // The list now has lines but the box has the focus, so the key must not reach the list.
  box->setFocus();
  post_key_effects("{up}");
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(key_effects_test, alt_d_presses_the_enabled_button_whose_caption_carries_d) {
  struct button_case {
    const char* caption;
    bool enabled;
    bool pressed;
  };
  const button_case cases[] = {
      {"&&Do not press", true, false},       // a literal ampersand is no accelerator
      {"&Disabled one", false, false},       // disabled buttons take no key
      {"&Define delimiter...", true, true},  // the one pressed
      {"Re&turn", true, false},              // another accelerator
  };
  // Spies stand in the order of the cases, so spies[i] belongs to cases[i]. They are held by
  // pointer because a QSignalSpy, being a QObject, cannot be copied or moved into a vector.
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const button_case& c : cases) {
    QPushButton* button = add_button(c.caption);
    button->setEnabled(c.enabled);
    spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
  }
  box->setFocus();

  // The lower-case d has to find the capital in "&Define", so the letter's case does not matter.
  post_key_effects("%d");
  EXPECT_EQ(spies[2]->count(), 0) << "the effect must wait for the event loop";
  QCoreApplication::processEvents();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(spies[i]->count(), cases[i].pressed ? 1 : 0) << cases[i].caption;
  }
}

TEST_F(key_effects_test, alt_d_presses_a_button_of_the_active_window_only) {
  QWidget other_window;
  auto* elsewhere = new QPushButton("&Define delimiter...", &other_window);
  other_window.show();
  QSignalSpy elsewhere_clicked(elsewhere, &QPushButton::clicked);
  // Showing the other window may have taken the activation, so it is brought back here and awaited
  // before the key is posted.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QPushButton* here = add_button("&Define delimiter...");
  QSignalSpy here_clicked(here, &QPushButton::clicked);

  post_key_effects("%d");
  QCoreApplication::processEvents();

  EXPECT_EQ(here_clicked.count(), 1);
  EXPECT_EQ(elsewhere_clicked.count(), 0);
}

// Right after a message box closes no window may be active yet: Alt+D waits for one.
TEST_F(key_effects_test, alt_d_waits_for_a_window_to_become_active) {
  QPushButton* button = add_button("&Define delimiter...");
  QSignalSpy clicked(button, &QPushButton::clicked);
  QWidget dialog;
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.hide();
  QCoreApplication::processEvents();
  // Hiding the dialog leaves no active window on some platforms, while others activate the
  // remaining one; there the situation cannot be set up and the test is skipped.
  if (QApplication::activeWindow() != nullptr) GTEST_SKIP() << "the platform reactivated a window";

  post_key_effects("%d");
  QCoreApplication::processEvents();
  // One pass of the event loop has run without a click, yet the key is not lost: activating the
  // window below must still bring exactly one.
  EXPECT_EQ(clicked.count(), 0);
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 3000));
}

TEST_F(key_effects_test, keys_without_an_effect_change_nothing) {
  QPushButton* button = add_button("&Define delimiter...");
  QSignalSpy clicked(button, &QPushButton::clicked);
  box->setFocus();
  box->setCursorPosition(3);
  // End without Shift, an accelerator no button carries, the letter without Alt, an empty string
  // and Home alone must neither press the button nor select text.
  for (const char* keys : {"{END}", "%x", "d", "", "{HOME}"}) {
    post_key_effects(keys);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(box->selectedText(), "");
}

}  // namespace
}  // namespace quorvane
