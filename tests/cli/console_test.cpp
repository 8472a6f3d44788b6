// The batch tool's notices on standard error and its progress line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/console_host.h"
#include "cli/progress_meter.h"

namespace quorvane {
namespace {

// Checks the exact text of the notices and of the progress line without starting the tool. A table
// of texts and titles goes through notice_line, while a progress_meter is fed byte counts together
// with time points the tests make up, so nothing sleeps and the rates do not depend on the
// machine. The calls within one meter test build on each other: what was drawn last, and when,
// decides what the next update or clear returns.
struct notice_case {
  const char* name;
  std::string text;
  std::string title;
  // The whole result, with the line feed added at the end even if the text already ends in one:
  // "a\n" gives two.
  std::string printed;
};

TEST(notice_line, prints_the_prefix_one_break_per_lf_cr_and_a_foreign_title) {
  const notice_case cases[] = {
      {"own title left out", "No field defined, go to 'Delimiter'", "Quorvane",
       "quorvane-extract: No field defined, go to 'Delimiter'\n"},
      {"other title in parentheses", "Input and output files must be different.", "DATA.XTR",
       "quorvane-extract: Input and output files must be different. (DATA.XTR)\n"},
      {"LF CR is one break", "Extraction terminated for the file:\n\rOUT.XTR", "Quorvane",
       "quorvane-extract: Extraction terminated for the file:\nOUT.XTR\n"},
      {"two LF CR pairs", "Cannot write the file:\n\r/dev/full\n\rNo space left on device",
       "Quorvane",
       "quorvane-extract: Cannot write the file:\n/dev/full\nNo space left on device\n"},
      {"CR LF is not a break pair", "a\r\nb", "Quorvane", "quorvane-extract: a\r\nb\n"},
      {"LF alone stays", "a\nb", "Quorvane", "quorvane-extract: a\nb\n"},
      {"LF at the end", "a\n", "Quorvane", "quorvane-extract: a\n\n"},
      {"title differs in case only", "x", "QUORVANE", "quorvane-extract: x (QUORVANE)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notice_line(c.text, c.title), c.printed);
  }
}

using namespace std::chrono_literals;

class progress_meter_test : public ::testing::Test {
 protected:
  progress_meter::clock::time_point t0 = progress_meter::clock::time_point{} + 1h;
  // Must stay declared after t0, since members are initialised in the order of their declaration.
  progress_meter meter{t0};
};

TEST_F(progress_meter_test, draws_nothing_for_an_input_up_to_64_mb) {
  EXPECT_FALSE(meter.update(10'000'000, 64'000'000, t0 + 1s));
  // Exactly 64,000,000 bytes still counts as small, however much time has passed.
  EXPECT_FALSE(meter.update(64'000'000, 64'000'000, t0 + 5s));
  EXPECT_EQ(meter.clear(), "");
}

TEST_F(progress_meter_test, shows_percent_and_rate_at_most_four_times_a_second) {
  const std::uint64_t total = 200'000'000;
  EXPECT_FALSE(meter.update(1'000'000, total, t0 + 100ms)) << "too early after the start";
  // 50 MB in 0.25 s is 200 MB/s, a megabyte being 1,000,000 bytes; a wait of exactly 250 ms is
  // enough.
  EXPECT_EQ(meter.update(50'000'000, total, t0 + 250ms), "\rquorvane-extract: 25%, 200.0 MB/s");
  EXPECT_FALSE(meter.update(60'000'000, total, t0 + 400ms)) << "150 ms after the last line";
  EXPECT_EQ(meter.update(100'000'000, total, t0 + 500ms), "\rquorvane-extract: 50%, 200.0 MB/s");
  // 99.5% is rounded down to 99. The rate is the average since t0: 199 MB in 1 s, not the 198 MB/s
  // since the last line.
  EXPECT_EQ(meter.update(199'000'000, total, t0 + 1000ms), "\rquorvane-extract: 99%, 199.0 MB/s");
}

TEST_F(progress_meter_test, shows_bytes_done_when_the_size_is_unknown) {
  EXPECT_FALSE(meter.update(64'000'000, 0, t0 + 1s)) << "not yet over 64 MB";
  // A total of 0 means unknown, so megabytes replace the percentage.
  EXPECT_EQ(meter.update(130'000'000, 0, t0 + 2s), "\rquorvane-extract: 130 MB, 65.0 MB/s");
}

TEST_F(progress_meter_test, covers_a_longer_earlier_line_and_clears_it_once) {
  const std::uint64_t total = 1'000'000'000;
  const auto first = meter.update(990'000'000, total, t0 + 1s);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "\rquorvane-extract: 99%, 990.0 MB/s");
  // Slower now: a shorter line gets spaces over the rest of the longer one.
  EXPECT_EQ(meter.update(990'000'000, total, t0 + 100s), "\rquorvane-extract: 99%, 9.9 MB/s  ");
  // The leading carriage return takes no column. The second line, padded by two spaces, is just as
  // wide, so this width still holds for clear().
  const std::size_t width = first->size() - 1;
  EXPECT_EQ(meter.clear(), "\r" + std::string(width, ' ') + "\r");
  EXPECT_EQ(meter.clear(), "") << "nothing left on screen";
}

}  // namespace
}  // namespace quorvane
