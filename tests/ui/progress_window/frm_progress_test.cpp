// The progress window: the figures it shows for a moment of a run, the speed it takes from the
// latest reports, and Cancel by button, Escape and close box.
#include "ui/progress_window/frm_progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/qt_printers.h"

namespace quorvane {
namespace {

// Checks the three parts of the progress display apart from each other: the texts made from byte
// counts and a speed, the speed worked out from timed reports, and the window that shows them. The
// window tests pass the speed in as a plain number, so no clock or real run is involved.
// Cancelling is a two-step contract: the window only emits a request and stays open, and finish()
// closes it once the run has stopped.
TEST(figures_of_test, amount_speed_and_time_left) {
  struct figures_case {
    const char* name;
    std::uint64_t done;
    std::uint64_t total;
    double bytes_per_second;
    progress_figures expected;
  };
  // An MB is 1,000,000 bytes here, and the time left is the remaining bytes divided by the speed,
  // rounded up: 1,400,000,000 bytes at 10e6 is 140 s, shown as 2 min 20 s. From an hour on the
  // seconds are dropped, so 19,999 s reads 5 h 33 min. With done past total, an unguarded unsigned
  // subtraction would wrap to a huge rest; the row expects 0 s.
  const figures_case cases[] = {
      {"the start, speed not known yet", 0, 1'500'000'000, 0, {"0 MB of 1500 MB", "", ""}},
      {"half way",
       750'000'000,
       1'500'000'000,
       250e6,
       {"750 MB of 1500 MB", "250.0 MB/s", "About 3 s left"}},
      {"MB rounded to the nearest",
       1'499'600'000,
       1'500'400'000,
       123.45e6,
       {"1500 MB of 1500 MB", "123.5 MB/s", "About 1 s left"}},
      {"a part of a second counts as one",
       1'000'000'000,
       1'000'000'001,
       500e6,
       {"1000 MB of 1000 MB", "500.0 MB/s", "About 1 s left"}},
      {"minutes",
       100'000'000,
       1'500'000'000,
       10e6,
       {"100 MB of 1500 MB", "10.0 MB/s", "About 2 min 20 s left"}},
      {"hours",
       1'000'000,
       20'000'000'000,
       1e6,
       {"1 MB of 20000 MB", "1.0 MB/s", "About 5 h 33 min left"}},
      {"a file that grew while read",
       1'600'000'000,
       1'500'000'000,
       200e6,
       {"1600 MB of 1500 MB", "200.0 MB/s", "About 0 s left"}},
      {"size unknown: no total, no time left",
       312'400'000,
       0,
       52.06e6,
       {"312 MB", "52.1 MB/s", ""}},
  };
  for (const figures_case& c : cases) {
    SCOPED_TRACE(c.name);
    const progress_figures f = figures_of(c.done, c.total, c.bytes_per_second);
    EXPECT_EQ(f.amount, c.expected.amount);
    EXPECT_EQ(f.speed, c.expected.speed);
    EXPECT_EQ(f.time_left, c.expected.time_left);
  }
}

TEST(speed_meter_test, follows_the_latest_seconds_of_the_run) {
  speed_meter meter;
  // Without two reports some way apart there is no speed, and 0 stands for "not known yet";
  // figures_of turns that 0 into empty texts.
  EXPECT_EQ(meter.bytes_per_second(), 0);
  meter.add(0, 0);
  meter.add(100, 30'000'000);
  EXPECT_EQ(meter.bytes_per_second(), 0) << "100 ms tell too little";
  meter.add(200, 50'000'000);
  // 50,000,000 bytes in the 200 ms since the first report make 250e6 a second.
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 250e6);
  // Four seconds at 250 MB/s, then three and a half at 50 MB/s: the speed shown is the new one.
  std::uint64_t done = 50'000'000;
  std::int64_t ms = 200;
  // Both arguments describe the end of the step, so the last report here is 1,000,000,000 bytes at
  // 4000 ms.
  for (; ms < 4000; ms += 100) meter.add(ms + 100, done += 25'000'000);
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 250e6);
  // An average over the whole run would give about 157e6 at 7500 ms. Exactly 50e6 comes out only
  // if the meter measures from a report at 4000 ms or later, so its window may not reach back more
  // than 3.5 s here.
  for (; ms < 7500; ms += 100) meter.add(ms + 100, done += 5'000'000);
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 50e6);
}

class progress_window_test : public testing::Test {
 public:
  // Looks up by object name and class together: a control with the right name but another class
  // counts as missing.
  template <class T>
  T* control(const char* name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  frm_progress window;
};

TEST_F(progress_window_test, is_titled_extraction_modal_to_the_program_with_its_controls) {
  EXPECT_EQ(window.objectName(), "frm_progress");
  EXPECT_EQ(window.windowTitle(), "Extraction");
  EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(control<QPushButton>("cmd_cancel")->text(), "Cancel");
  EXPECT_FALSE(control<QPushButton>("cmd_cancel")->isDefault());
  // The results are dropped on purpose, since the lookup itself records a failure for a missing
  // label.
  for (const char* name : {"lbl_amount", "lbl_speed", "lbl_left"}) control<QLabel>(name);
}

// The bar runs from 0 to 1000 whatever the size, as QProgressBar counts in int and large byte
// counts would not fit: half of the bytes gives 500. The last call checks that the range comes
// back after a spell without a known size.
TEST_F(progress_window_test, shows_the_figures_and_a_busy_bar_when_the_size_is_unknown) {
  auto* bar = control<QProgressBar>("bar_progress");
  window.show_progress(750'000'000, 1'500'000'000, 250e6);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 500);
  EXPECT_EQ(control<QLabel>("lbl_amount")->text(), "750 MB of 1500 MB");
  EXPECT_EQ(control<QLabel>("lbl_speed")->text(), "250.0 MB/s");
  EXPECT_EQ(control<QLabel>("lbl_left")->text(), "About 3 s left");

  window.show_progress(300'000'000, 0, 100e6);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 0) << "a bar with no range shows only that work goes on";
  EXPECT_EQ(control<QLabel>("lbl_amount")->text(), "300 MB");
  EXPECT_EQ(control<QLabel>("lbl_left")->text(), "");

  window.show_progress(1'500'000'000, 1'500'000'000, 250e6);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 1000);
}

TEST_F(progress_window_test, escape_presses_cancel_which_asks_once_and_keeps_the_window_open) {
  // The spy must exist before the key press, as it counts only signals emitted after it was
  // attached.
  QSignalSpy cancelled(&window, &frm_progress::cancel_requested);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_TRUE(window.isVisible()) << "the window stays until the run has stopped";
  EXPECT_FALSE(control<QPushButton>("cmd_cancel")->isEnabled());

  // The request is already out, so neither a click on the disabled button nor the close box may
  // send another.
  QTest::mouseClick(control<QPushButton>("cmd_cancel"), Qt::LeftButton);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancelled.count(), 1) << "asked once";
  EXPECT_TRUE(window.isVisible());

  window.finish();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(progress_window_test, the_close_box_cancels_like_the_button) {
  QSignalSpy cancelled(&window, &frm_progress::cancel_requested);
  window.show();
  // close() returns false when the window refuses the close event; the refusal is turned into a
  // cancel request.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_TRUE(window.isVisible());
  window.finish();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace quorvane
