// Widget tests of the delimiter editor's sample pane: the sample file it shows, the bands of the
// list's fields, the columns chosen with the mouse and the keyboard, and the guess of fields.
#include "ui/delimiter_editor/sample_pane.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

#include "core/field.h"
#include "core/sample.h"
#include "core/text.h"
#include "editor_fixture.h"
// The cutter has a member named emit, which Qt's keyword of that name would swallow.
#pragma push_macro("emit")
#undef emit
#include "core/cutting.h"
#pragma pop_macro("emit")
#include "ui/main_window/frm_xtract.h"

#ifndef QUORVANE_EXTRACT
#error "QUORVANE_EXTRACT must name the built batch tool"
#endif

namespace quorvane::testing {
namespace {

// Runs the sample pane inside the real editor window, with dialogs and messages answered by the
// fake platform. A path typed into the main window's input box becomes the sample; the list's
// lines become bands over it; a drag or the keys turn columns into the number boxes; and a guess,
// worked out beside the event loop, replaces the list. Most tests therefore set the input, open
// the editor, act and then let events settle before they look. Where the rule for counting
// matters, the columns are checked against the cutter that a run uses and against the batch tool.
constexpr char customers[] =
    "00017Dupont    Marie     Lyon        19850412  1520.50\r\n"
    "00018Okafor    Chinedu   Lagos       19900130   310.00\r\n"
    "00021LindqvistAnna-KarinUppsala     19771105 12000.75\r\n";

// The helpers that read the pane go through `editor`, so they need `open_editor()` first.
// `set_input` touches just the main window and may come before it, which is how a test has a
// sample in place when the editor opens.
class sample_pane_test : public editor_fixture {
 protected:
  sample_pane* pane() const { return editor->sample(); }
  sample_view* view() const { return editor->sample()->view(); }

  // Types a path into the main window's input box, as a user does.
  void set_input(const QString& text) {
    QLineEdit* input = app->main_window()->findChild<QLineEdit*>("txt_entree");
    // A failed ASSERT in a helper leaves the helper and not the test that called it; here it
    // prevents the use of a null pointer.
    ASSERT_NE(input, nullptr);
    input->setText(text);
    settle();
  }

  // The path is returned even when writing failed, because an ASSERT cannot be used in a function
  // that returns a value; the failure is still reported.
  QString write_file(const QString& name, const std::string& bytes) {
    EXPECT_TRUE(write_bytes(path(name), bytes)) << name.toStdString();
    return path(name);
  }

  // A new file of `bytes` in the input box (a new name each time: the sample follows the input
  // box when it names another file), with the item `option` of the main window's Options menu
  // set to `ticked` while the editor is open.
  void show_with_option(const char* option, bool ticked, const std::string& bytes) {
    QAction* item = app->main_window()->findChild<QAction*>(option);
    ASSERT_NE(item, nullptr);
    set_input(write_file(QString("case%1.txt").arg(files_shown_++), bytes));
    // A trigger flips the item, so it is sent only when the state differs from the one wanted. The
    // file is already shown by then, which means the pane has to follow a change of option for an
    // open sample.
    if (item->isChecked() != ticked) item->trigger();
    settle();
  }

  QString file_label() const { return widget<QLabel>("lbl_sample")->text(); }

  // Lines without a usable range have no band, so an index in this result is not a line number of
  // the list.
  std::vector<column_range> band_columns() const {
    std::vector<column_range> columns;
    for (const field_band& band : view()->bands()) columns.push_back(band.columns);
    return columns;
  }
  // The index among the bands of the current one, or -1.
  int current_band() const {
    // The result is -1 when the current line draws no band, for instance a new empty line.
    const std::vector<field_band>& bands = view()->bands();
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (bands[i].current) return static_cast<int>(i);
    }
    return -1;
  }

  // Presses the mouse on one column of `target` (the ruler or the sample) and releases it on
  // another.
  void drag(QWidget* target, int from, int to) {
    // The press, a move to a column halfway, a move to the end and the release imitate a real
    // drag: from 6 to 15 the pointer passes column 10. The positions come from the view, so a
    // scrolled or differently sized view still gets the right columns.
    const int y = target->height() / 2;
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(view()->column_middle(from), y));
    QTest::mouseMove(target, QPoint(view()->column_middle((from + to) / 2), y));
    QTest::mouseMove(target, QPoint(view()->column_middle(to), y));
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(view()->column_middle(to), y));
    settle();
  }

  QStringList number_boxes() const {
    return {box("Txt_start")->text(), box("txt_length")->text(), box("txt_stop")->text()};
  }

  // A guess that stands in for the core's: records its calls and returns `guessed`.
  void use_guess(std::vector<std::string> guessed) {
    // The list is captured by value because the guesser is called after this function has
    // returned. It runs on another thread than the test, so `guessed_paths` should be read after
    // `wait_for_guess()`.
    editor->set_field_guesser(
        [this, guessed](const std::string& file, const interrupt_flag*, const guess_progress&) {
          guessed_paths.push_back(file);
          return guessed;
        });
  }
  void wait_for_guess() {
    // The wait keeps the event loop running, which the editor needs to take over the result. Ten
    // seconds is the limit, after which the test fails but goes on.
    EXPECT_TRUE(QTest::qWaitFor([this] { return editor->running_guess() == nullptr; }, 10000));
    settle();
  }

  std::vector<std::string> guessed_paths;

 private:
  int files_shown_ = 0;
};

// Names padded by characters: each line is 16 characters, its number at columns 13 to 16 when
// counted in characters; in bytes the lines are ragged.
const std::string padded_by_characters =
    "M\xC3\xBCller      0012\r\n"
    "Z\xC3\xBCrich      0340\r\n"
    "\xE5\x8C\x97\xE4\xBA\xAC          5600\r\n"
    "Stra\xC3\x9F\xC3\xA9      7800\r\n"
    "Smith       9000\r\n";
// The same names padded by bytes: each line is 16 bytes.
const std::string padded_by_bytes =
    "M\xC3\xBCller     0012\r\n"
    "Z\xC3\xBCrich     0340\r\n"
    "\xE5\x8C\x97\xE4\xBA\xAC      5600\r\n"
    "Stra\xC3\x9F\xC3\xA9    7800\r\n"
    "Smith       9000\r\n";

// The piece a run cuts out of `line` for the field at `start` of `length` under `rule`.
std::string piece_cut(const std::string& line, int start, int length, column_rule rule) {
  // Gathers in memory what the cutter writes, so that the piece can be compared byte for byte.
  struct collected : byte_sink {
    std::string bytes;
    void write(const char* data, std::size_t size) override { bytes.append(data, size); }
  } sink;
  cut_options options;
  options.columns = rule;
  {
    // The inner block ends the cutter's life before the sink is read. `finish()` is needed because
    // `line` comes without a line end that would complete it.
    line_cutter cutter({field("F", start, length)}, options, sink);
    cutter.feed(line.data(), line.size());
    cutter.finish();
  }
  return sink.bytes.substr(0, sink.bytes.size() - 2);  // without its CR LF
}

// ---------------------------------------------------------------------------------------------
// What is drawn

// ---------------------------------------------------------------------------------------------
// The sample file

TEST_F(sample_pane_test, pane_lies_under_the_controls_and_grows_with_the_window) {
  frm_delimit& e = open_editor();
  QWidget* area = widget<QWidget>("frm_delimit_area");
  // The pane may begin no higher than the lower edge of the designed controls, so it covers none
  // of them.
  EXPECT_GE(pane()->y(), area->geometry().bottom());
  // The pane and the list must share family and size, or the text of the two would no longer look
  // alike.
  EXPECT_EQ(view()->font().family(), list()->font().family());
  EXPECT_EQ(view()->font().pointSizeF(), list()->font().pointSizeF());
  const QSize before = pane()->size();
  e.resize(e.width() + 200, e.height() + 150);
  settle();
  // The pane takes the whole growth, 200 across and 150 down, and the controls above take none of
  // it.
  EXPECT_EQ(pane()->size(), before + QSize(200, 150));
  EXPECT_EQ(area->geometry(), QRect(0, 0, 497, 290)) << "the designed controls stay put";
}

TEST_F(sample_pane_test, without_a_sample_the_pane_says_how_to_get_one_and_the_ruler_shows) {
  open_editor();
  EXPECT_EQ(view()->notice(),
            "No sample: choose a file with Sample > Choose file, or fill in the main window's "
            "Input file.");
  EXPECT_EQ(view()->line_count(), 0);
  EXPECT_TRUE(view()->ruler()->isVisible());
  // A ruler of height 0 would count as visible and still show nothing.
  EXPECT_GT(view()->ruler()->height(), 0);
}

TEST_F(sample_pane_test, sample_follows_the_main_windows_input_box) {
  const QString first = write_file("first.txt", customers);
  const QString second = write_file("second.txt", "X\r\nY\r\n");
  // The input is set before the editor exists, so this checks that opening picks up the sample;
  // the next change checks that an open editor follows the box.
  set_input(first);
  open_editor();
  EXPECT_EQ(editor->sample_path(), first.toStdString());
  EXPECT_EQ(view()->line_count(), 3);
  EXPECT_TRUE(view()->notice().isEmpty());
  EXPECT_EQ(file_label(), "Sample: " + first);

  set_input(second);  // while the editor is open
  EXPECT_EQ(view()->line_count(), 2);
  set_input(path("missing.txt"));
  EXPECT_EQ(view()->notice(), sample_pane::no_sample_text);
  EXPECT_EQ(view()->line_count(), 0);

  // Shown again, the editor reads the file afresh.
  set_input(first);
  // The path stays the same and just the contents change, so the input box gives no signal.
  // Falling from 3 lines to 1 proves that showing the editor again reads the file anew.
  write_file("first.txt", "only one line");
  app->open_delimiter_editor();
  settle();
  EXPECT_EQ(view()->line_count(), 1);
  // A name in the input box that leads to no file is not an error here: the notice in the pane
  // tells it and no message box comes up.
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(sample_pane_test, chosen_sample_stays_until_the_input_names_another_file) {
  const QString input = write_file("input.txt", customers);
  const QString chosen = write_file("chosen.txt", "C\r\n");
  set_input(input);
  open_editor();
  // The choice sets the sample without changing the input box, so from here on the two name
  // different files.
  answer_dialog(chosen);
  trigger("mnu_choose_sample");
  const std::vector<fake_platform::call> shown = platform.calls_of("show_file_dialog");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].args.value(2), "Sample file");
  EXPECT_EQ(shown[0].args.value(4), "Text file |*.txt|All|*.*");
  EXPECT_EQ(editor->sample_path(), chosen.toStdString());
  EXPECT_EQ(view()->line_count(), 1);

  set_input(input + "x");  // typing on: no file of that name
  app->open_delimiter_editor();
  EXPECT_EQ(editor->sample_path(), chosen.toStdString());
  // The box names an existing file again, and that ends the choice made through the dialog, even
  // though it is the same file as before the choice.
  set_input(input);
  EXPECT_EQ(editor->sample_path(), input.toStdString());
  EXPECT_EQ(view()->line_count(), 3);

  cancel_dialog();
  trigger("mnu_choose_sample");
  EXPECT_EQ(editor->sample_path(), input.toStdString()) << "Cancel keeps the sample";
}

TEST_F(sample_pane_test, unreadable_sample_is_told_once_and_shows_no_sample) {
  // A regular file that every read refuses.
  const QString unreadable = "/proc/self/mem";
  // On Linux this file can be opened, but reading from its start fails with EIO because no memory
  // is mapped there. The error therefore comes from the read and not from the opening.
  set_input(unreadable);
  open_editor();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            "Cannot read the file:\n\r/proc/self/mem\n\r" + QString::fromLocal8Bit(strerror(EIO)));
  EXPECT_EQ(platform.messages[0].style, message_style::stop);
  EXPECT_EQ(platform.messages[0].title, "Delimiter");
  EXPECT_EQ(view()->notice(), sample_pane::no_sample_text);
  app->open_delimiter_editor();
  settle();
  // Showing the editor again does not repeat the message for a file already reported.
  EXPECT_EQ(platform.messages.size(), 1u) << "told once";
}

TEST_F(sample_pane_test, long_line_and_binary_file_show_their_start_and_draw) {
  // One line of 1,048,576 bytes. START takes the place of the first five, so the length stays the
  // same and the line's beginning can be told from the rest.
  std::string long_line(1 << 20, 'x');
  long_line.replace(0, 5, "START");
  std::string binary;
  // As 37 is odd, the remainders run through all 256 byte values before they repeat, so each value
  // occurs 16 times in the 4096 bytes, zero bytes and line ends among them.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) % 256);
  const QString long_file = write_file("long.txt", long_line + "\r\nnext\r\n");
  const QString binary_file = write_file("binary.bin", binary);

  set_input(long_file);
  open_editor();
  // The line "next" is not counted: the part kept of the file ends within the first line.
  ASSERT_EQ(view()->line_count(), 1);
  QScrollBar* across = view()->horizontalScrollBar();
  // The whole kept part of the line can be scrolled to, and drawing at its end works.
  EXPECT_GE(across->maximum(), static_cast<int>(view()->column_width() * (sample_byte_limit - 1)) -
                                   view()->viewport()->width());
  across->setValue(across->maximum());
  EXPECT_FALSE(view()->viewport()->grab().isNull());
  across->setValue(0);
  const QImage start = view()->viewport()->grab().toImage();
  // The text's own colour need not be known. A pixel that differs from the background within the
  // first five columns of the first line is enough to show that something was drawn.
  const QColor base = view()->palette().color(QPalette::Base);
  bool drawn = false;
  for (int x = 0; x < static_cast<int>(5 * view()->column_width()) && !drawn; ++x) {
    for (int y = 0; y < view()->line_height() && !drawn; ++y) {
      drawn = start.pixelColor(x, y) != base;
    }
  }
  EXPECT_TRUE(drawn) << "the line's first characters are drawn";

  set_input(binary_file);
  // The carriage returns among the byte values split the file into several lines.
  EXPECT_GT(view()->line_count(), 1);
  EXPECT_FALSE(view()->viewport()->grab().isNull());
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(sample_pane_test, an_lf_file_read_by_cr_is_told_above_the_sample) {
  struct file_case {
    const char* name;
    std::string bytes;
    bool lf_option;
    bool notice;
    int lines;
  };
  // The notice needs line feeds and no carriage return at all. In the fourth file the one CR
  // splits the text into two lines, the first with a line feed inside it, and that is enough to
  // keep the notice away.
  const file_case cases[] = {
      {"LF alone, read by CR: one line and the notice", "A01 Ann\nB02 Bob\nC03 Cy\n", false, true,
       1},
      {"LF alone with Lines end at LF: its lines", "A01 Ann\nB02 Bob\nC03 Cy\n", true, false, 3},
      {"CR LF: no notice", customers, false, false, 3},
      {"a CR among the LFs: no notice", "A01 Ann\nB02 Bob\r\nC03 Cy\n", false, false, 2},
      {"one line without any end: no notice", "A01 Ann", false, false, 1},
      {"empty: no notice", "", false, false, 0},
  };
  open_editor();
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.name);
    show_with_option("mnu_lf", c.lf_option, c.bytes);
    EXPECT_EQ(pane()->lf_notice_shown(), c.notice);
    EXPECT_EQ(widget<QLabel>("lbl_lf_notice")->isVisible(), c.notice);
    EXPECT_EQ(view()->line_count(), c.lines);
  }
  // The last case left the option off, so the first file brings up the notice again, this time to
  // check its wording and place.
  set_input(write_file("last.txt", cases[0].bytes));
  QLabel* notice = widget<QLabel>("lbl_lf_notice");
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(),
            "This file has no carriage return: its lines end in LF alone, so a run reads it as "
            "one single line. Options > Lines end at LF reads it as Unix text.");
  EXPECT_LT(notice->geometry().bottom(), view()->geometry().top()) << "above the sample";
}

TEST_F(sample_pane_test, the_rule_a_file_follows_is_told_above_the_sample) {
  struct file_case {
    const char* name;
    std::string bytes;
    bool utf8_option;
    QString notice;  // empty: none shown
  };
  // In the file padded by characters the lines are all 16 characters but take 17, 17, 20, 18 and
  // 16 bytes, so the numbers line up under one rule alone. The file padded by bytes has 16 bytes a
  // line and 15, 15, 12, 14 and 16 characters. Plain ASCII counts the same both ways and calls for
  // no notice.
  const file_case cases[] = {
      {"padded by characters, counted in bytes", padded_by_characters, false,
       sample_pane::utf8_notice_text},
      {"padded by characters, counted in characters", padded_by_characters, true, ""},
      {"padded by bytes, counted in characters", padded_by_bytes, true,
       sample_pane::bytes_notice_text},
      {"padded by bytes, counted in bytes", padded_by_bytes, false, ""},
      {"ASCII", customers, false, ""},
      {"ASCII, counted in characters", customers, true, ""},
      {"Latin-1 is not UTF-8", "M\xFCller  1\r\nSmith   2\r\nJos\xE9    3\r\n", false, ""},
  };
  open_editor();
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.name);
    show_with_option("mnu_utf8", c.utf8_option, c.bytes);
    EXPECT_EQ(pane()->columns_notice_shown(), !c.notice.isEmpty());
    EXPECT_EQ(widget<QLabel>("lbl_columns_notice")->isVisible(), !c.notice.isEmpty());
    if (!c.notice.isEmpty()) {
      EXPECT_EQ(pane()->columns_notice(), c.notice);
    }
  }
  // The notice of the file padded by characters goes once the option is ticked, and names it.
  show_with_option("mnu_utf8", false, padded_by_characters);
  QAction* utf8 = app->main_window()->findChild<QAction*>("mnu_utf8");
  QLabel* notice = widget<QLabel>("lbl_columns_notice");
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(),
            "The columns of this file line up in UTF-8 characters, not bytes: a run counting bytes "
            "cuts the fields after an accented or wide character too early. Options > Count "
            "columns in UTF-8 characters counts characters.");
  EXPECT_LT(notice->geometry().bottom(), view()->geometry().top()) << "above the sample";
  // Ticking the option must take the notice away from the sample already shown, without a new
  // file.
  utf8->trigger();
  settle();
  EXPECT_FALSE(notice->isVisible());
  // Without a sample there is nothing to tell.
  utf8->trigger();
  // The option is off again, so the notice would be due for the file shown until now; it is hidden
  // because there is no sample.
  set_input(path("missing.txt"));
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(sample_pane_test, an_empty_file_says_so_where_the_lines_would_be) {
  const QString empty = write_file("empty.txt", "");
  set_input(empty);
  open_editor();
  // An empty file is a sample all the same: the label names it and the text differs from that
  // shown without a sample.
  EXPECT_EQ(view()->notice(), "The file is empty.");
  EXPECT_EQ(file_label(), "Sample: " + empty);
  EXPECT_EQ(view()->line_count(), 0);
  set_input(write_file("data.txt", customers));
  EXPECT_TRUE(view()->notice().isEmpty());
}

TEST_F(sample_pane_test, a_line_cut_at_the_byte_limit_shows_a_mark_at_the_cut) {
  // The comparison is exact, so this has to be the very colour in which the view draws the mark.
  const QColor mark(0xc0, 0x20, 0x20);
  // Whether the mark's colour is drawn in the column behind `columns` in the first line.
  const auto mark_behind = [&](int columns) {
    // The mark stands behind the last kept column, so the view must be scrolled fully to the right
    // before the picture is taken.
    QScrollBar* across = view()->horizontalScrollBar();
    across->setValue(across->maximum());
    settle();
    const QImage image = view()->viewport()->grab().toImage();
    // The search covers one column width to either side of the middle of the column after the
    // text, limited to the picture, so a thin mark is found wherever it stands in that column.
    const int middle = view()->column_middle(columns + 1);
    const int half = static_cast<int>(view()->column_width());
    for (int x = std::max(0, middle - half); x < std::min(image.width(), middle + half); ++x) {
      for (int y = 0; y < view()->line_height(); ++y) {
        if (image.pixelColor(x, y) == mark) return true;
      }
    }
    return false;
  };
  const int limit = static_cast<int>(sample_byte_limit);
  // With 100 bytes more than the limit the line is cut; the file below has exactly the limit and
  // must count as whole.
  set_input(write_file("cut.txt", std::string(sample_byte_limit + 100, 'x') + "\n"));
  open_editor();
  ASSERT_EQ(view()->line_count(), 1);
  EXPECT_TRUE(view()->last_line_cut());
  EXPECT_TRUE(mark_behind(limit));

  set_input(write_file("whole.txt", std::string(sample_byte_limit, 'x')));
  ASSERT_EQ(view()->line_count(), 1);
  EXPECT_FALSE(view()->last_line_cut());
  EXPECT_FALSE(mark_behind(limit));
}

TEST_F(sample_pane_test, a_failed_choice_keeps_the_sample_and_the_dialog_opens_beside_it) {
  ASSERT_TRUE(QDir(folder.path()).mkdir("in"));
  const QString input = write_file("in/data.txt", customers);
  set_input(input);
  // A data folder other than the sample's shows which of the two the dialog prefers: beside the
  // sample as long as there is one, this folder otherwise.
  state.dir_data = "/elsewhere";
  open_editor();
  answer_dialog(path("in/no-such-file.txt"));
  trigger("mnu_choose_sample");
  ASSERT_EQ(platform.dialogs.size(), 1u);
  EXPECT_EQ(platform.dialogs[0].InitDir, path("in"));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Cannot read the file:\n\r" + path("in/no-such-file.txt") +
                                           "\n\r" + QString::fromLocal8Bit(strerror(ENOENT)));
  // The file that could not be read must not displace the sample: path, label and lines are still
  // those of the input.
  EXPECT_EQ(editor->sample_path(), input.toStdString());
  EXPECT_EQ(file_label(), "Sample: " + input);
  EXPECT_EQ(view()->line_count(), 3);

  // Without a sample the dialog opens in the data folder.
  set_input("");
  cancel_dialog();
  trigger("mnu_choose_sample");
  ASSERT_EQ(platform.dialogs.size(), 2u);
  EXPECT_EQ(platform.dialogs[1].InitDir, "/elsewhere");
}

TEST_F(sample_pane_test, selecting_a_field_scrolls_its_band_into_view) {
  // The lines are 400 columns wide, so the field at 300 can be reached by scrolling within the
  // text, while the one at 500 needs the view to scroll beyond its widest line.
  std::string line(400, '.');
  set_input(write_file("wide.txt", line + "\r\n" + line + "\r\n"));
  open_editor();
  add_line("NEAR", "1", "5", "5");
  click("cmd_new");
  add_line("FAR", "300", "20", "319");
  click("cmd_new");
  add_line("BEYOND", "500", "10", "509");  // past the sample's widest line
  // `column_middle` counts from the visible left edge, so a column scrolled out to the left gives
  // a negative position and one to the right a position past the width.
  const auto in_view = [&](int first, int last) {
    return view()->column_middle(first) >= 0 &&
           view()->column_middle(last) < view()->viewport()->width();
  };
  // Adding the lines may have moved the view, so it is put back to the left edge for a known
  // start.
  view()->horizontalScrollBar()->setValue(0);
  ASSERT_FALSE(in_view(300, 319)) << "the view must be narrower than the sample";
  struct select_case {
    int row;
    int first;
    int last;
  };
  // The order makes the view move both ways: right to 300, back to 1, right past the text to 500
  // and left again to 300.
  for (const select_case& c : {select_case{1, 300, 319}, select_case{0, 1, 5},
                               select_case{2, 500, 509}, select_case{1, 300, 319}}) {
    click_line(c.row);
    EXPECT_TRUE(in_view(c.first, c.last)) << "line " << c.row;
  }
}

// An option of the Options menu against the batch tool's option of the same meaning.
struct guess_option {
  // GoogleTest builds the test's name from this text, and the tables of cases print it.
  const char* name;
  std::string text;
  const char* action;
  QStringList batch_option;
  // The fields guessed with the option on, when the case names them.
  std::vector<std::string> guessed;
};

// GoogleTest finds this function by its name and uses it to print a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const guess_option& option, std::ostream* out) { *out << option.name; }

class guess_option_test : public sample_pane_test,
                          public ::testing::WithParamInterface<guess_option> {};

// The same file is guessed twice by the editor, with the option off and then on, and each list is
// held against what the batch tool writes for the same setting. The two programs must agree for
// either setting.
TEST_P(guess_option_test, guess_follows_the_option_as_the_batch_tool_does) {
  const guess_option& c = GetParam();
  const QString input = write_file("input.txt", c.text);
  set_input(input);
  open_editor();
  QAction* option = app->main_window()->findChild<QAction*>(c.action);
  ASSERT_NE(option, nullptr);
  std::vector<std::string> without;
  // Off comes first, because the round with the option on compares its result with the list kept
  // in `without`.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    if (option->isChecked() != on) option->trigger();
    // In the second round the list holds the first guess, so the editor asks before it replaces it
    // and needs an OK.
    platform.message_answers = {message_answer::ok};
    trigger("mnu_guess");
    wait_for_guess();
    QStringList batch_args{"--guess", "-q", "-o", "-", input};
    // The tool gets its option just in the round in which the menu item is ticked, so both
    // programs work under the same rule.
    if (on) batch_args = c.batch_option + batch_args;
    QProcess tool;
    tool.start(QUORVANE_EXTRACT, batch_args);
    ASSERT_TRUE(tool.waitForFinished(60000));
    std::string expected;
    // The tool's output is the list's lines, each closed with CR LF, so the two can be compared as
    // bytes.
    for (const std::string& line : editor->lines()) expected += line + "\r\n";
    EXPECT_EQ(tool.readAllStandardOutput().toStdString(), expected);
    if (on) {
      if (!c.guessed.empty()) {
        EXPECT_EQ(editor->lines(), c.guessed);
      }
      // If both programs ignored the option, the comparisons with the tool would still pass; this
      // check rules that out.
      EXPECT_NE(editor->lines(), without) << "the option makes a difference to this file";
    } else {
      without = editor->lines();
    }
  }
}

// Read without its option, the first file is a single line, as it has no carriage return. The
// second has its name in columns 1 to 12 and its number in 13 to 16 when counted in characters,
// which gives lengths 12 and 4. The function at the end turns each name into part of the test's
// name, so a name may hold letters, digits and underscores alone and must not occur twice.
INSTANTIATE_TEST_SUITE_P(
    options, guess_option_test,
    ::testing::Values(
        guess_option{
            "lf", "A001  Dupont    1520.50\nB2    Le Gall     -3.10\n", "mnu_lf", {"--lf"}, {}},
        // The name and the number, apart, as the file was padded.
        guess_option{
            "utf8",
            padded_by_characters,
            "mnu_utf8",
            {"--columns", "utf8"},
            {line_of_entry(field("FIELD1", 1, 12)), line_of_entry(field("FIELD2", 13, 4))}}),
    [](const ::testing::TestParamInfo<guess_option>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// Bands

TEST_F(sample_pane_test, bands_follow_every_list_command) {
  open_editor();
  add_line("ID", "1", "5", "5");  // OK on the empty list: the line is added and current
  // The band comes from start and length: 1 + 5 - 1 = 5.
  EXPECT_EQ(band_columns(), std::vector<column_range>({{1, 5}}));
  EXPECT_EQ(current_band(), 0);

  click("cmd_new");  // the new empty line is current: no band is
  EXPECT_EQ(current_band(), -1);
  add_line("NAME", "6", "10", "15");
  EXPECT_EQ(band_columns(), std::vector<column_range>({{1, 5}, {6, 15}}));
  EXPECT_EQ(current_band(), 1);
  // The shade takes turns between 0 and 1, so that two fields that touch, such as 1-5 and 6-15,
  // can be told apart.
  EXPECT_EQ(view()->bands()[0].shade, 0);
  EXPECT_EQ(view()->bands()[1].shade, 1) << "neighbours alternate";

  click_line(0);
  EXPECT_EQ(current_band(), 0);
  click("cmd_insfield");  // an empty line before ID, current
  // The inserted line has no numbers and so no band; the other two bands stay, although their
  // lines have moved down by one.
  EXPECT_EQ(band_columns(), std::vector<column_range>({{1, 5}, {6, 15}}));
  EXPECT_EQ(current_band(), -1);
  click("Cmd_era");  // removes the empty line; ID moves up into the current place
  EXPECT_EQ(current_band(), 0);
  // OK writes over the current line, so ID loses its band and just NAME is left to draw.
  add_line("ID", "2", "0", "1");  // a length of 0 draws nothing
  EXPECT_EQ(band_columns(), std::vector<column_range>({{6, 15}}));

  click("Cmd_clear");
  EXPECT_TRUE(view()->bands().empty());

  // These are lines in the list's own layout, with CR LF at the end; B covers 11 to 11 + 4 - 1 =
  // 14.
  write_bytes(path("layout.tab"), "A             1    5    5\r\nB            11    4   14\r\n");
  answer_dialog(path("layout.tab"));
  trigger("mnu_open");  // Open selects the first line
  EXPECT_EQ(band_columns(), std::vector<column_range>({{1, 5}, {11, 14}}));
  EXPECT_EQ(current_band(), 0);
}

TEST_F(sample_pane_test, bands_are_drawn_over_the_sample_in_their_colours) {
  set_input(write_file("data.txt", customers));
  open_editor();
  add_line("ID", "1", "5", "5");
  click("cmd_new");
  add_line("NAME", "6", "10", "15");
  click("cmd_new");
  add_line("CITY", "26", "12", "37");
  // The third line becomes the current one, so the picture holds both alternating shades and the
  // colour of the current field.
  click_line(2);
  settle();
  // Below the three sample lines only the bands cover the background.
  const QImage image = view()->viewport()->grab().toImage();
  // The sample fills the first three line heights. At five line heights there is no text, so a
  // pixel has the plain colour of a band or of the background.
  const int y = 5 * view()->line_height();
  // The viewport must be tall enough for that height, or the pixels read below would lie outside
  // the picture.
  ASSERT_LT(y, image.height());
  const auto colour_at = [&](int column) {
    return image.pixelColor(view()->column_middle(column), y);
  };
  const std::vector<field_band>& bands = view()->bands();
  ASSERT_EQ(bands.size(), 3u);
  // Columns 3, 10 and 30 lie inside the bands 1-5, 6-15 and 26-37, and column 20 lies in the gap
  // between the last two.
  EXPECT_EQ(colour_at(3), sample_view::band_colour(bands[0]));
  EXPECT_EQ(colour_at(10), sample_view::band_colour(bands[1]));
  EXPECT_EQ(colour_at(30), sample_view::band_colour(bands[2]));
  EXPECT_EQ(colour_at(20), view()->palette().color(QPalette::Base)) << "no field there";
  // Two light colours by turns, and the current line's own.
  EXPECT_NE(sample_view::band_colour(bands[0]), sample_view::band_colour(bands[1]));
  EXPECT_NE(sample_view::band_colour(bands[2]), sample_view::band_colour(bands[0]));
  EXPECT_NE(sample_view::band_colour(bands[2]), sample_view::band_colour(bands[1]));
}

// ---------------------------------------------------------------------------------------------
// Choosing columns

TEST_F(sample_pane_test, a_drag_on_the_ruler_or_the_sample_fills_start_length_and_stop) {
  set_input(write_file("data.txt", customers));
  open_editor();
  // The length counts both ends: 15 - 6 + 1 = 10. The boxes get the numbers with a space in front.
  drag(view()->ruler(), 6, 15);
  EXPECT_EQ(number_boxes(), QStringList({" 6", " 10", " 15"}));
  // The lower column becomes the start whichever way the mouse went: 37 - 26 + 1 = 12.
  drag(view()->viewport(), 37, 26);  // leftwards gives the same range
  EXPECT_EQ(number_boxes(), QStringList({" 26", " 12", " 37"}));

  // A click without a drag leaves the boxes.
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(view()->column_middle(3), 5));
  settle();
  EXPECT_EQ(number_boxes(), QStringList({" 26", " 12", " 37"}));

  // "<< OK" takes the dragged range.
  box("txt_field")->setText("CITY");
  click("cmd_ook");
  // The space in front of the boxes' numbers does not reach the list, where each number is
  // right-aligned in its 5 columns.
  EXPECT_EQ(shown_lines(), QStringList({"CITY         26   12   37"}));
}

TEST_F(sample_pane_test, keyboard_moves_the_cursor_extends_with_shift_and_enter_fills) {
  set_input(write_file("data.txt", customers));
  open_editor();
  view()->setFocus();
  settle();
  // The cursor starts at column 1, so five steps right lead to 6 and the step back to 5.
  for (int i = 0; i < 5; ++i) QTest::keyClick(view(), Qt::Key_Right);
  QTest::keyClick(view(), Qt::Key_Left);  // column 5
  for (int i = 0; i < 9; ++i) QTest::keyClick(view(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(pane()->column_text(), "Column 14");
  // Nine steps with Shift move the cursor from 5 to 14 while the other end stays, which makes a
  // range of 14 - 5 + 1 = 10 columns.
  EXPECT_EQ(view()->chosen_range(), (column_range{5, 14}));
  QTest::keyClick(view(), Qt::Key_Return);
  EXPECT_EQ(number_boxes(), QStringList({" 5", " 10", " 14"}));

  // Without Shift the range shrinks to the cursor; Left stops at column 1.
  for (int i = 0; i < 20; ++i) QTest::keyClick(view(), Qt::Key_Left);
  // This is the keypad's Enter, which must act like Return. A cursor without a range counts as one
  // column, with start, length and stop all 1.
  QTest::keyClick(view(), Qt::Key_Enter);
  EXPECT_EQ(number_boxes(), QStringList({" 1", " 1", " 1"}));
  EXPECT_EQ(QApplication::focusWidget(), view()) << "Enter leaves the focus in the pane";
}

// The columns drawn are the columns cut: dragged across the characters 中文😀 (and keyed to the
// X), the boxes get the columns that a run under the same rule cuts them from.
TEST_F(sample_pane_test, drag_and_keys_count_the_columns_of_the_rule) {
  const std::string line =
      "Ab\xC3\xA9\xC3\xBC \xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xFFX";  // Abéü 中文😀?X
  set_input(write_file("mixed.txt", line + "\r\n"));
  open_editor();
  QAction* utf8 = app->main_window()->findChild<QAction*>("mnu_utf8");
  ASSERT_NE(utf8, nullptr);
  struct rule_case {
    const char* name;
    column_rule rule;
    int cjk_first;    // the column where 中 is drawn
    int emoji_first;  // the columns of 😀
    int emoji_last;
    int invalid;  // the column of the byte 0xFF
    int x;        // the column of the X
  };
  // Counted in characters, A b é ü and the space take 1 to 5, so the first Chinese character is at
  // 6, the emoji at 8, the invalid byte at 9 and the X at 10. Counted in bytes, é and ü take two
  // columns each and the Chinese characters three, so they begin at 8 and the emoji takes 14 to
  // 17. The third case shows that going back to the first rule restores its columns.
  const rule_case cases[] = {
      {"UTF-8 characters", column_rule::utf8, 6, 8, 8, 9, 10},
      {"bytes", column_rule::bytes, 8, 14, 17, 18, 19},
      {"UTF-8 characters again", column_rule::utf8, 6, 8, 8, 9, 10},
  };
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list of cases fixes the rule and the menu item is flipped only if it differs, so the
    // test does not depend on how the option starts.
    if (utf8->isChecked() != (c.rule == column_rule::utf8)) utf8->trigger();
    settle();
    ASSERT_EQ(view()->rule(), c.rule);
    const sample_cell* cjk = view()->cell_at(0, c.cjk_first);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->code, U'\u4e2d');
    const sample_cell* emoji = view()->cell_at(0, c.emoji_first);
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(emoji->code, U'\U0001f600');
    // The emoji's span is 4 in bytes, 14 + 4 - 1 = 17, and 1 in characters, so that it begins and
    // ends at 8.
    EXPECT_EQ(c.emoji_first + emoji->span - 1, c.emoji_last);
    const sample_cell* invalid = view()->cell_at(0, c.invalid);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->code, U'\u00ff');
    EXPECT_EQ(invalid->span, 1);
    const sample_cell* x = view()->cell_at(0, c.x);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->code, U'X');
    EXPECT_EQ(view()->cell_at(0, c.x + 1), nullptr) << "the X ends the line";

    drag(view()->viewport(), c.cjk_first, c.emoji_last);
    const int length = c.emoji_last - c.cjk_first + 1;
    EXPECT_EQ(number_boxes(),
              QStringList({" " + QString::number(c.cjk_first), " " + QString::number(length),
                           " " + QString::number(c.emoji_last)}));
    // The range is 3 columns long in characters and 10 in bytes, yet the cut must give the same 10
    // bytes. If the view and the cutter counted differently, a piece of a neighbour would show up
    // here.
    EXPECT_EQ(piece_cut(line, c.cjk_first, length, c.rule),
              "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");

    // The keys walk one column at a time: from column 1 to the X and over the invalid byte.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Home);
    // Starting from column 1 it takes one step fewer than the column's number: 8 steps to column 9
    // in characters, 17 steps to column 18 in bytes.
    for (int i = 1; i < c.invalid; ++i) QTest::keyClick(view(), Qt::Key_Right);
    QTest::keyClick(view(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pane()->column_text(), "Column " + QString::number(c.x));
    EXPECT_EQ(number_boxes(),
              QStringList({" " + QString::number(c.invalid), " 2", " " + QString::number(c.x)}));
    // The byte 0xFF is passed on unchanged: the view draws a character for it, but the cut yields
    // the byte itself.
    EXPECT_EQ(piece_cut(line, c.invalid, 2, c.rule), "\xFFX");
  }
}

TEST_F(sample_pane_test, column_under_the_pointer_is_shown_in_the_corner) {
  set_input(write_file("data.txt", customers));
  open_editor();
  // The pointer goes to the window under it on this platform: the main window must not lie
  // over the editor there.
  app->main_window()->move(editor->frameGeometry().right() + 20, 0);
  settle();
  // No button is pressed: moving the pointer is enough to show its column, over the sample and
  // over the ruler alike.
  QTest::mouseMove(view()->viewport(), QPoint(view()->column_middle(37), 5));
  settle();
  EXPECT_EQ(pane()->column_text(), "Column 37");
  QTest::mouseMove(view()->ruler(), QPoint(view()->column_middle(12), 5));
  settle();
  EXPECT_EQ(pane()->column_text(), "Column 12");
}

// ---------------------------------------------------------------------------------------------
// Guess fields

TEST_F(sample_pane_test, guess_replaces_the_list_after_the_question_and_keeps_it_on_cancel) {
  const QString data = write_file("data.txt", customers);
  set_input(data);
  open_editor();
  add_line("OLD", "1", "3", "3");
  const std::vector<std::string> guessed = {format_field_line("FIELD1", "1", "5", "5"),
                                            format_field_line("FIELD2", "6", "10", "15")};
  use_guess(guessed);

  // The question comes once the guess has ended and says how many fields it found. A question
  // left open past the half second at which a long guess shows its progress shows none.
  platform.message_answers.push_back(message_answer::cancel);
  // The wait of 700 ms keeps events running while the question is open. A timer for the progress
  // bar that was still active after the guess would fire in that time.
  platform.on_message = [](const fake_platform::message&) { QTest::qWait(700); };
  trigger("mnu_guess");
  wait_for_guess();
  // The second question need not be held open, so the hook is removed before the next guess.
  platform.on_message = nullptr;
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            "Replace the current fields with the 2 fields guessed from the whole file?");
  EXPECT_EQ(platform.messages[0].style, message_style::question);
  EXPECT_EQ(platform.messages[0].title, "Delimiter");
  EXPECT_FALSE(widget<QProgressBar>("prg_guess")->isVisible());
  EXPECT_EQ(editor->lines(), std::vector<std::string>({format_field_line("OLD", "1", "3", "3")}))
      << "Cancel keeps the list";

  platform.message_answers.push_back(message_answer::ok);
  trigger("mnu_guess");
  wait_for_guess();
  // The file was guessed anew for each of the two triggers; the cancelled result was not kept for
  // later use.
  EXPECT_EQ(guessed_paths, std::vector<std::string>(2, data.toStdString()));
  EXPECT_EQ(editor->lines(), guessed);
  // A guessed list counts as changed, since no delimiter file holds it yet.
  EXPECT_EQ(editor->flg_modified(), 1);
  EXPECT_EQ(editor->idx_field(), 0);
  EXPECT_EQ(highlighted_row(), 0);
  EXPECT_EQ(boxes(), QStringList({"FIELD1    ", "1", "5", "5"}));
  EXPECT_EQ(band_columns(), std::vector<column_range>({{1, 5}, {6, 15}}));
  EXPECT_EQ(current_band(), 0);
  EXPECT_TRUE(button("Cmd_era")->isEnabled());
}

TEST_F(sample_pane_test, default_guess_is_the_cores_over_the_whole_file) {
  std::string bytes = "A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\n";
  // With these 250 lines the file is longer than the sample the pane keeps. They fit the same
  // three fields, so they do not alter the guess.
  for (int i = 0; i < 250; ++i) bytes += "C003  Ng           0.00\r\n";
  const QString three_fields = write_file("three.txt", bytes);
  // A line far beyond the sample's 200 lines joins the name and the amount into one field.
  const QString two_fields = write_file("two.txt", bytes + "D4    Wu    12345678.90\r\n");

  set_input(three_fields);
  open_editor();
  trigger("mnu_guess");
  wait_for_guess();
  // The blanks between two values go to the field after them: the longest name ends at 13, so the
  // third field begins at 14 and has 23 - 14 + 1 = 10 columns.
  EXPECT_EQ(editor->lines(),
            std::vector<std::string>({"FIELD1        1    6    6", "FIELD2        7    7   13",
                                      "FIELD3       14   10   23"}));
  set_input(two_fields);
  trigger("mnu_guess");  // the question is answered OK
  wait_for_guess();
  // In the added line the amount begins at column 13, where "Le Gall" has its last letter, so no
  // blank column is left between name and amount. The joined field runs from 7 to 23, which is 17
  // columns. A guess from the sample alone would have missed it.
  EXPECT_EQ(editor->lines(),
            std::vector<std::string>({"FIELD1        1    6    6", "FIELD2        7   17   23"}));
  // One message for two guesses: the first found an empty list and did not ask.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].style, message_style::question);
}

// Data past column 32767, where no field can reach: the editor says so once the guess is in.
TEST_F(sample_pane_test, default_guess_tells_of_data_past_column_32767) {
  // AMOUNT begins at column 2 + 39,995 + 1 = 39,998, well past the highest column a field can
  // reach. The second line stays short, so the message counts one line.
  set_input(write_file("far.txt", "id" + std::string(39'995, ' ') + "AMOUNT\r\nid\r\n"));
  open_editor();
  trigger("mnu_guess");
  wait_for_guess();
  // The field has start 1, length 32767 and stop 32767. Five digits fill the 5 columns of a
  // number, so the last two stand without a blank between them.
  EXPECT_EQ(editor->lines(), std::vector<std::string>({"FIELD1        13276732767"}));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            "1 line holds data beyond column 32767, where no field can reach; the layout leaves "
            "it out");
  EXPECT_EQ(platform.messages[0].style, message_style::exclamation);
}

TEST_F(sample_pane_test, guess_is_offered_only_with_a_guesser) {
  open_editor();
  // An empty function means that there is no guesser, and the menu item is disabled.
  editor->set_field_guesser({});
  EXPECT_FALSE(action("mnu_guess")->isEnabled());
  // A guesser that finds no fields is still a guesser, so the item is enabled again.
  use_guess({});
  EXPECT_TRUE(action("mnu_guess")->isEnabled());
}

TEST_F(sample_pane_test, guess_on_an_empty_list_asks_nothing_and_without_a_sample_runs_nothing) {
  open_editor();
  use_guess({format_field_line("F", "1", "2", "2")});
  trigger("mnu_guess");
  wait_for_guess();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, sample_pane::no_sample_text);
  // The lack of a sample is noticed before the guesser is called, so no path was recorded.
  EXPECT_TRUE(guessed_paths.empty());
  platform.messages.clear();

  set_input(write_file("data.txt", customers));
  trigger("mnu_guess");
  wait_for_guess();
  EXPECT_TRUE(platform.messages.empty()) << "nothing to replace: no question";
  EXPECT_EQ(editor->lines(), std::vector<std::string>({format_field_line("F", "1", "2", "2")}));
}

TEST_F(sample_pane_test, long_guess_shows_progress_and_its_cancel_keeps_the_list) {
  set_input(write_file("data.txt", customers));
  open_editor();
  add_line("OLD", "1", "3", "3");
  // The flag is set on the thread of the guess and read by the test, so it has to be atomic.
  std::atomic<bool> stopped{false};
  editor->set_field_guesser(
      [&stopped](const std::string&, const interrupt_flag* stop, const guess_progress& progress) {
        // This guess ends only when it is told to stop, so the progress bar is bound to appear and
        // Cancel has to reach the guesser through `stop`.
        for (std::uint64_t done = 0; *stop == 0; ++done) {
          progress(done % 100, 100);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
        // A layout is returned even after the stop. The editor must throw it away, which the check
        // of the list at the end proves.
        return std::vector<std::string>{format_field_line("NEW", "1", "1", "1")};
      });
  trigger("mnu_guess");
  QProgressBar* bar = widget<QProgressBar>("prg_guess");
  QPushButton* cancel = button("cmd_guess_cancel");
  // The trigger returns while the guess is still running, so this looks at the bar within the
  // first half second.
  EXPECT_FALSE(bar->isVisible()) << "no progress before half a second";
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && cancel->isVisible(); }, 10000));
  EXPECT_FALSE(action("mnu_guess")->isEnabled()) << "one guess at a time";
  QTest::mouseClick(cancel, Qt::LeftButton);
  // After this the guesser has returned. The lambda holds a reference to the local flag, so the
  // test must not end earlier.
  wait_for_guess();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(action("mnu_guess")->isEnabled());
  EXPECT_EQ(editor->lines(), std::vector<std::string>({format_field_line("OLD", "1", "3", "3")}));
}

TEST_F(sample_pane_test, guess_that_cannot_read_the_whole_file_tells_why) {
  const QString data = write_file("data.txt", customers);
  const QString reason = QString::fromLocal8Bit(strerror(EACCES));
  struct case_row {
    const char* name;
    std::function<void(const std::string& file)> fail;
    QString told;
  };
  // Each row throws from inside the guesser, as a failed read or a failed allocation would. The
  // error has to travel from there to a message box in the window, where the type of the exception
  // decides the wording.
  const case_row rows[] = {
      {"file refused", [](const std::string& file) { throw file_error::from_errno(file, EACCES); },
       "Cannot read the file:\n\r" + data + "\n\r" + reason},
      // A name that needs quoting is quoted as every notice of a file quotes it.
      {"file name not valid UTF-8",
       [](const std::string& file) { throw file_error::from_errno(file + "\xe9", EACCES); },
       "Cannot read the file:\n\r" +
           QString::fromStdString(quoted_name(data.toStdString() + "\xe9")) + "\n\r" + reason},
      {"too little memory", [](const std::string&) { throw std::bad_alloc(); },
       "Not enough memory to read the whole file:\n\r" + data},
  };
  set_input(data);
  open_editor();
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    platform.messages.clear();
    // The lambda refers to the row of the loop, which is fine because the guess is waited for
    // within the same round.
    editor->set_field_guesser([&row](const std::string& file, const interrupt_flag*,
                                     const guess_progress&) -> std::vector<std::string> {
      row.fail(file);
      // Not reached, as each row's function throws; the lambda still needs a value to return.
      return {};
    });
    trigger("mnu_guess");
    wait_for_guess();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, row.told);
    EXPECT_EQ(platform.messages[0].style, message_style::stop);
    EXPECT_EQ(platform.messages[0].title, "Delimiter");
    // A failed guess adds nothing to the list.
    EXPECT_TRUE(editor->lines().empty());
  }
}

TEST_F(sample_pane_test, the_message_after_a_quick_guess_may_stay_open_past_half_a_second) {
  // The guess ends at once; its message then stays open while the event loop runs on, beyond
  // the moment a longer guess would have shown its progress.
  struct case_row {
    const char* name;
    std::string bytes;
  };
  const case_row rows[] = {
      {"empty file", ""},
      {"file of spaces", "          \r\n     \r\n"},
  };
  // The message stays open for 1200 ms, more than twice the half second after which a running
  // guess shows its bar, so a bar that came up too late would be seen.
  platform.message_open_for = std::chrono::milliseconds(1200);
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    platform.messages.clear();
    // Both rounds write to the same name, and opening the editor again reads the new contents.
    set_input(write_file("blank.txt", row.bytes));
    open_editor();
    trigger("mnu_guess");
    wait_for_guess();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "No field could be guessed from the file.");
    EXPECT_EQ(platform.messages[0].style, message_style::information);
    // The bar and its button must have stayed hidden and the menu item must be usable again, just
    // as after a guess without a message.
    EXPECT_FALSE(widget<QProgressBar>("prg_guess")->isVisible());
    EXPECT_FALSE(button("cmd_guess_cancel")->isVisible());
    EXPECT_TRUE(action("mnu_guess")->isEnabled());
    EXPECT_TRUE(editor->lines().empty());
  }
}

TEST_F(sample_pane_test, closing_the_editor_during_a_guess_stops_it) {
  set_input(write_file("data.txt", customers));
  open_editor();
  // The guesser refers to this local flag, so the guess has to be over before the test returns.
  std::atomic<bool> stopped{false};
  editor->set_field_guesser(
      [&stopped](const std::string&, const interrupt_flag* stop, const guess_progress&) {
        while (*stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stopped = true;
        return std::vector<std::string>{};
      });
  trigger("mnu_guess");
  // The guess is still running here and would not end by itself; closing the editor has to set the
  // stop flag.
  app->unload_delimiter_editor();
  settle();
  EXPECT_TRUE(stopped);
  // The editor is gone, and `editor` has become null with it; from here on the helpers that go
  // through it cannot be used.
  EXPECT_TRUE(editor.isNull());
}

}  // namespace
}  // namespace quorvane::testing
