// The result view: the hand-off of a run, the count mark in the caption, the resize rule, the
// wrapping box and Exit.
#include "ui/result_view/frm_view.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/ui/font_checks.h"
#include "tests/ui/ui_fixture.h"

namespace quorvane {
namespace {

// Drives the result view through the application, as the program does: apart from the bare size
// rule, each test builds a run_result, hands it to show_result and reads the controls back by
// name. The application owns the view and reuses it while it is visible; after Exit the next
// hand-off builds a new one. Tests of layout and clicks therefore rely on the view being shown and
// on pending events having been processed.
run_result result_of(std::vector<std::string> preview, std::int64_t shown, std::int64_t written,
                     std::string output_path = "/data/Sales.xtr") {
  run_result r;
  r.outcome = run_outcome::done;
  r.output_path = std::move(output_path);
  r.preview = std::move(preview);
  r.shown = shown;
  r.written = written;
  return r;
}

class result_view_test : public program_fixture {
 protected:
  // Takes the same path for a first and a repeated hand-off, as show_result decides whether to
  // create or reuse. The events are processed so that pending resizes and layout are done before a
  // test reads sizes. The application keeps ownership of the returned view.
  frm_view* hand_off(const run_result& r) {
    frm_view* view = &app->show_result(r);
    QCoreApplication::processEvents();
    return view;
  }
  // Reads what the user sees, that is the decoded text of the rows; the original bytes are checked
  // through line_bytes instead.
  QStringList lines(frm_view* view) {
    QStringList shown;
    auto* list = control<QListWidget>(view, "Lst_view");
    for (int row = 0; row < list->count(); ++row) shown << list->item(row)->text();
    return shown;
  }
};

TEST_F(result_view_test, a_complete_preview_keeps_the_caption_view) {
  frm_view* view = hand_off(result_of({"CODE;NAME", "A;Ann", "B;Bob"}, 3, 3));
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->objectName(), "frm_view");
  EXPECT_EQ(view->windowTitle(), "View");
  EXPECT_EQ(lines(view), QStringList({"CODE;NAME", "A;Ann", "B;Bob"}));
  EXPECT_EQ(control<QLabel>(view, "lbl_view")->text(), "/data/Sales.xtr");
}

// The mark depends on shown being less than written, here 120 of 5000; with equal counts, as in
// the test above, the caption stays bare.
TEST_F(result_view_test, an_incomplete_preview_marks_the_caption_with_the_lines_shown) {
  std::vector<std::string> preview(120, "x");
  frm_view* view = hand_off(result_of(preview, 120, 5000));
  EXPECT_EQ(view->windowTitle(), "View ( 120 first lines)");
  EXPECT_EQ(control<QListWidget>(view, "Lst_view")->count(), 120);
}

TEST_F(result_view_test, a_second_hand_off_to_an_open_view_shows_only_the_new_run) {
  frm_view* first = hand_off(result_of({"old 1", "old 2"}, 2, 900, "/data/old.xtr"));
  ASSERT_EQ(first->windowTitle(), "View ( 2 first lines)");
  frm_view* second = hand_off(result_of({"new"}, 1, 1, "/data/new.xtr"));
  EXPECT_EQ(second, first) << "the open view is reused";
  EXPECT_EQ(second->windowTitle(), "View");
  EXPECT_EQ(lines(second), QStringList({"new"}));
  EXPECT_EQ(control<QLabel>(second, "lbl_view")->text(), "/data/new.xtr");

  // The preview holds three lines while shown says 2, so the number in the caption must come from
  // shown and not from the length of the list.
  hand_off(result_of({"a", "b", "c"}, 2, 7));
  EXPECT_EQ(second->windowTitle(), "View ( 2 first lines)") << "one mark, not two";
}

TEST_F(result_view_test, lines_are_shown_decoded_and_kept_as_bytes) {
  // A hex escape in a C++ literal runs on over every hex digit that follows. It ends here because
  // ';' and 'n' are not hex digits; a letter from a to f in that place would be swallowed.
  const std::string utf8 = "Jos\xC3\xA9;M\xC3\xBCnchen";
  const std::string latin1 = "Jos\xE9;M\xFCnchen";  // not valid UTF-8
  // Both encodings stand in one preview, so the choice between UTF-8 and Latin-1 has to be made
  // line by line.
  frm_view* view = hand_off(result_of({utf8, latin1}, 2, 2));
  EXPECT_EQ(lines(view), QStringList({"José;München", "José;München"}));
  EXPECT_EQ(view->line_bytes(0), utf8);
  EXPECT_EQ(view->line_bytes(1), latin1);
}

TEST_F(result_view_test, the_output_path_is_shown_as_typed_not_upper_cased) {
  frm_view* view = hand_off(result_of({}, 0, 0, "/home/ann/Data.xtr"));
  EXPECT_EQ(control<QLabel>(view, "lbl_view")->text(), "/home/ann/Data.xtr");
}

// A pixel is 15 twips. The width is 0.92 of the window's, the height a fixed 600 twips plus 0.6 of
// the window's. Rows with whole results guard against floating-point loss: a product just under
// 345 would be cut to 344 twips and give 22 px instead of 23.
TEST(view_list_size_test, sizes_are_rounded_down_in_twips_then_in_pixels) {
  struct size_case {
    const char* name;
    QSize window;
    QSize list;
  };
  const size_case cases[] = {
      // W 9000: 0.92 W = 8280 twips = 552 px; H 6000: 600 + 3600 = 4200 twips = 280 px.
      {"whole numbers", {600, 400}, {552, 280}},
      // W 4515: 4153.8 -> 4153 twips -> 276 px; H 3015: 600 + 1809 = 2409 -> 160 px.
      {"fractions at both steps", {301, 201}, {276, 160}},
      // W 7455: 6858.6 -> 6858 -> 457; H 4020: 600 + 2412 = 3012 -> 200 px.
      {"the design size", {497, 268}, {457, 200}},
      // W 375: 345 twips = 23 px; H 0: the list's top alone, 600 twips = 40 px.
      {"a tiny window", {25, 0}, {23, 40}},
  };
  for (const size_case& c : cases) EXPECT_EQ(view_list_size(c.window), c.list) << c.name;
}

// The list takes the greater of two heights: the rule's, or what reaches from its top at 40 px
// down to the bottom margin. At 301 x 201 the rule gives 160 px and the margin at most 201 - 18 -
// 40 = 143, so the rule wins. At 1200 x 900 the rule gives only 580 px, and the margin decides.
TEST_F(result_view_test, resizing_sizes_the_list_and_the_box_and_hides_the_box) {
  frm_view* view = hand_off(result_of({"one line"}, 1, 1));
  auto* list = control<QListWidget>(view, "Lst_view");
  auto* box = control<QPlainTextEdit>(view, "txt_view");
  // At its first showing the rule has sized the list already.
  EXPECT_EQ(list->size(), view_list_size(view->size()));

  // Under the list the design leaves 270 twips (18 px) of the window's client area.
  const auto client_bottom = [&] { return view->centralWidget()->height() - 18; };
  struct resize_case {
    const char* name;
    QSize window;
  };
  const resize_case cases[] = {
      {"larger", {600, 400}},
      {"much larger: the list still reaches down to the margin", {1200, 900}},
      {"smaller than designed: the rule alone", {301, 201}},
  };
  for (const resize_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shown first so that the check at the end proves the resize hid it. Each size must differ
    // from the one before, as Qt sends no resize event for an unchanged size.
    box->show();
    view->resize(c.window);
    QCoreApplication::processEvents();
    // The expected numbers are worked out from the requested size, so going on with any other size
    // would only give misleading failures.
    ASSERT_EQ(view->size(), c.window);
    const QSize rule = view_list_size(c.window);
    EXPECT_EQ(list->width(), rule.width());
    EXPECT_EQ(list->height(), std::max(rule.height(), client_bottom() - 40));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1.
    EXPECT_GE(list->geometry().bottom() + 1, client_bottom()) << "no empty band under the list";
    EXPECT_EQ(list->pos(), QPoint(16, 40)) << "the list keeps its place";
    EXPECT_EQ(box->width(), rule.width());
    EXPECT_FALSE(box->isVisible());
  }
}

// The box appears on the double click only and shows the text of the row that was hit. A later
// single click on another row takes it away without showing that row.
TEST_F(result_view_test, double_click_shows_the_line_wrapped_and_a_click_hides_it) {
  const std::string long_line(400, 'W');
  frm_view* view = hand_off(result_of({"short", long_line}, 2, 2));
  auto* list = control<QListWidget>(view, "Lst_view");
  auto* box = control<QPlainTextEdit>(view, "txt_view");
  EXPECT_FALSE(box->isVisible());

  // visualItemRect answers in coordinates of the viewport, so the clicks go to the viewport and
  // not to the list itself.
  QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->toPlainText(), QString::fromStdString(long_line));
  EXPECT_FALSE(box->isEnabled());
  // Disabled, yet its text is painted as in an enabled box, not greyed.
  EXPECT_EQ(box->palette().color(QPalette::Disabled, QPalette::Text),
            list->palette().color(QPalette::Active, QPalette::Text));
  // The text has no line break and so forms a single block; more than one layout line in that
  // block can come only from wrapping.
  EXPECT_GT(box->document()->firstBlock().layout()->lineCount(), 1) << "a long line wraps";

  QRect first = list->visualItemRect(list->item(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_FALSE(box->isVisible());
}

// The first run shows 1 of 2 lines and so marks the caption; the bare "View" at the end proves
// that nothing of the old window carries over.
TEST_F(result_view_test, exit_unloads_and_the_next_hand_off_starts_afresh) {
  frm_view* view = hand_off(result_of({"a", "b"}, 1, 2));
  // A QPointer turns null when its object is destroyed, which a plain pointer could not show.
  QPointer<frm_view> watched = view;
  QAction* exit = view->findChild<QAction*>("mnu_exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(), "E&xit");
  exit->trigger();
  // The application lets go of the view at once, while the window itself may live on until the
  // deferred deletes run. The two are therefore checked one after the other.
  EXPECT_EQ(app->result_view(), nullptr);
  process_deferred_deletes();
  EXPECT_TRUE(watched.isNull());

  frm_view* fresh = hand_off(result_of({"c"}, 1, 1));
  EXPECT_EQ(fresh->windowTitle(), "View");
  EXPECT_EQ(lines(fresh), QStringList({"c"}));
}

TEST_F(result_view_test, design_values) {
  frm_view* view = hand_off(result_of({}, 0, 0));
  EXPECT_FALSE(view->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(view->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(view->windowFlags() & Qt::WindowCloseButtonHint);
  // Equal minimum and maximum sizes would make the window fixed.
  EXPECT_NE(view->minimumSize(), view->maximumSize()) << "resizable";
  EXPECT_FALSE(view->windowIcon().isNull());
  EXPECT_EQ(view->pos(), QPoint(73, 118));
  auto* list = control<QListWidget>(view, "Lst_view");
  auto* box = control<QPlainTextEdit>(view, "txt_view");
  auto* label = control<QLabel>(view, "lbl_view");
  EXPECT_EQ(label->geometry(), QRect(16, 8, 465, 17));
  // The box starts 32 px below the list's top at 40, so it lies over the list when shown. Only its
  // position and height are fixed; its width follows the resize rule.
  EXPECT_EQ(box->pos(), QPoint(16, 72));
  EXPECT_EQ(box->height(), 97);
  EXPECT_TRUE(columns_line_up(list->font()));
  EXPECT_TRUE(columns_line_up(box->font()));
  EXPECT_TRUE(list->font().bold());
  EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 9.75);
  EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
}  // namespace quorvane
