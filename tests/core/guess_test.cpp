// Tests of the field guess: each rule on a small file, whole-file evidence, the column limit.
#include "core/guess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::temp_folder;
using testing::write_bytes;

// The fields as "start-stop" words, checking names, lengths and stops on the way.
std::string spans_of(const field_guess& guess) {
  std::string text;
  for (std::size_t i = 0; i < guess.fields.size(); ++i) {
    const typ_field& f = guess.fields[i];
    std::string name = "FIELD" + std::to_string(i + 1);
    name.resize(10, ' ');
    EXPECT_EQ(f.name, name);
    EXPECT_EQ(f.stop, f.start + f.length - 1);
    text += (i ? " " : "") + std::to_string(f.start) + "-" + std::to_string(f.stop);
  }
  return text;
}

field_guess guess_of(const std::string& input, line_rule rule = line_rule::cr) {
  temp_folder dir;
  EXPECT_TRUE(write_bytes(dir / "input.txt", input));
  profile_options options;
  options.rule = rule;
  const std::optional<file_profile> profile = profile_file(dir / "input.txt", options);
  EXPECT_TRUE(profile.has_value());
  return guess_fields(profile.value_or(file_profile{}));
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(guess_test, rules_on_small_files) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string fields;
  } cases[] = {
      {"the example: a gap joins the text on its left, the number takes the gap on its left",
       {"A001  Dupont    1520.50", "B2    Le Gall     -3.10", "C003  Ng           0.00"},
       "1-6 7-13 14-23"},
      {"one core", {"ABCD", "EFGH"}, "1-4"},
      {"a gap between two left-aligned cores joins the left one", {"AB  CD", "A   C "}, "1-4 5-6"},
      {"empty columns before the first core join it", {"   AB", "    C"}, "1-5"},
      {"empty columns after the last core up to the longest line join it",
       {"AB", "A      ", "B  "},
       "1-7"},
      {"a right-aligned number column", {"X    12", "Y     3", "Z   100", "W  -4.5"}, "1-1 2-7"},
      {"last column full but first column never a space: not right-aligned",
       {"AB  123", "CD  456"},
       "1-4 5-7"},
      {"a line with the last column blank spoils right alignment",
       {"X   12", "Y    3", "Z  10 "},
       "1-3 4-6"},
      {"lines blank within a core do not count against its alignment",
       {"X   12", "Y     ", "Z    3"},
       "1-1 2-6"},
      {"two words in one line: the last column counts, not each word",
       {"X  1 2", "Y   34"},
       "1-1 2-6"},
      // Per column, the two cores below have the same counts of non-space bytes; only whole
      // lines tell that the first line leaves the core's last column blank.
      {"a core with one line blank at its end is left-aligned",
       {"X  A ", "X   B", "X  AB"},
       "1-3 4-5"},
      {"a one-column core is never right-aligned", {"AB  C", "AB  D"}, "1-4 5-5"},
      {"a right-aligned first core keeps column 1", {"  1 AB", " 22 CD"}, "1-4 5-6"},
      {"three cores, the middle one right-aligned",
       {"AA    7 BB", "A    42 B ", "AAA   3 BBB"},
       "1-3 4-8 9-11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const field_guess guess = guess_of(crlf_lines(c.lines));
    EXPECT_EQ(spans_of(guess), c.fields);
    EXPECT_FALSE(guess.cut_at_limit);
  }
}

TEST(guess_test, files_without_fields) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"empty file", ""},
      {"blank lines", crlf_lines({"", "    ", "  ", ""})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const field_guess guess = guess_of(c.input);
    EXPECT_TRUE(guess.fields.empty());
    EXPECT_FALSE(guess.cut_at_limit);
  }
}

// The guess rests on every line, not on the first ones.
TEST(guess_test, evidence_after_line_100000_counts) {
  std::string same(100000 * 11, ' ');
  for (std::size_t i = 0; i < 100000; ++i) same.replace(i * 11, 11, "AAAA BBBB\r\n");
  const struct {
    const char* name;
    std::string input;
    std::string fields;
  } cases[] = {
      {"a gap that a late line fills", same + "AAAAXBBBB\r\n", "1-9"},
      {"a gap and a second core that only late lines show",
       [] {
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "AAAA\r\n";
         return text + "AAAA  12\r\n";
       }(),
       "1-6 7-8"},
      {"a late line that breaks the right alignment",
       [] {
         std::string text;
         for (int i = 0; i < 100001; ++i) text += "AB   42\r\n";
         return text + "AB   4 \r\n";
       }(),
       "1-5 6-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spans_of(guess_of(c.input)), c.fields);
  }
}

TEST(guess_test, lf_lines) {
  EXPECT_EQ(spans_of(guess_of("AB  12\nCD   3\r\n", line_rule::lf)), "1-2 3-6");
  // Read with CR line ends, the same bytes are one line holding a LF.
  EXPECT_EQ(spans_of(guess_of("AB  12\nCD   3\n", line_rule::cr)), "1-4 5-12 13-14");
}

TEST(guess_test, a_core_through_the_column_limit_is_cut) {
  const std::size_t limit = file_profile::column_limit;
  field_guess guess = guess_of("AB   " + std::string(limit, 'x') + "\r\n");
  EXPECT_EQ(spans_of(guess), "1-5 6-32767");
  EXPECT_TRUE(guess.cut_at_limit);
  // Blank from the limit on: nothing is cut, though the line is longer.
  guess = guess_of("AB" + std::string(limit + 10, ' ') + "C\r\n");
  EXPECT_EQ(spans_of(guess), "1-32767");
  EXPECT_FALSE(guess.cut_at_limit);
}

// Lines that break the columns of the rest, at the top of a file, against data that does not.
TEST(guess_test, header_lines_are_those_that_break_the_columns_below) {
  const std::vector<std::string> data = {"A001  Dupont    1520.50", "B2    Le Gall     -3.10",
                                         "C003  Ng           0.00", "D004  Martin    2000.00",
                                         "E5    Lee Kim     12.75"};
  auto with = [&data](std::vector<std::string> head) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
  };
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::size_t header;
  } cases[] = {
      {"data alone", data, 0},
      {"column names over the gaps", with({"CODE NAME        AMOUNT"}), 1},
      {"a title, a blank line and column names",
       with({"Customer balances, June", "", "CODE NAME        AMOUNT"}), 3},
      {"prose longer than the data",
       with({"This file lists the balances of the customers.",
             "Amounts are in euros, two decimals."}),
       2},
      {"a first line that fits the columns is data", with({"Z9    Zed         99.99"}), 0},
      {"too few lines below to tell", {"CODE NAME        AMOUNT", "A001  Dupont    1520.50"}, 0},
      {"no more header lines than lines below them",
       {"       p", "         q", "           r", "AB  12", "CD  34", "EF  56"},
       3},
      {"fewer lines below than header lines",
       {"       p", "         q", "           r", "AB  12", "CD  34"},
       0},
      {"lines below that break each other's columns tell nothing",
       {"CODE NAME        AMOUNT", "A001  Dupont    1520.50", "B2    Le Gall     -3.10",
        "C003  Ng           0.00"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    ASSERT_TRUE(write_bytes(dir / "input.txt", crlf_lines(c.lines)));
    const std::optional<file_profile> profile = profile_file(dir / "input.txt");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(header_lines(*profile), c.header);
  }
}

// Data past the column limit cannot be placed, and the guess says in how many lines it lies:
// lines read whole in one block or held across blocks, in one pass or in parts.
TEST(guess_test, lines_with_data_past_the_column_limit_are_counted) {
  const std::size_t limit = file_profile::column_limit;
  const std::string input = crlf_lines({
      "id" + std::string(39'995, ' ') + "AMOUNT",  // far past the limit
      "id" + std::string(limit + 100, ' '),        // longer, but only spaces past it
      "id    12", std::string(limit, ' ') + "Z",   // just past it
  });
  const struct {
    const char* name;
    std::size_t block_size;
    unsigned jobs;
  } readings[] = {
      {"one pass, lines within a block", std::size_t{1} << 20, 1},
      {"one pass, lines across blocks", 4096, 1},
      {"in three parts, lines across blocks", 4096, 3},
  };
  for (const auto& reading : readings) {
    SCOPED_TRACE(reading.name);
    temp_folder dir;
    write_bytes(dir / "input.txt", input);
    profile_options options;
    options.block_size = reading.block_size;
    options.jobs = reading.jobs;
    const std::optional<file_profile> profile = profile_file(dir / "input.txt", options);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->past_limit, 2u);
    const field_guess guess = guess_fields(*profile);
    EXPECT_EQ(spans_of(guess), "1-6 7-32767");
    EXPECT_EQ(past_limit_text(guess),
              "2 lines hold data beyond column 32767, where no field can reach; the layout "
              "leaves it out");
  }
  // Only spaces past the limit, or no line past it: nothing to say.
  EXPECT_EQ(past_limit_text(guess_of(crlf_lines({"id" + std::string(limit + 100, ' '), "a"}))), "");
  EXPECT_EQ(past_limit_text(guess_of("AB  12\r\n")), "");
}

}  // namespace
}  // namespace quorvane
