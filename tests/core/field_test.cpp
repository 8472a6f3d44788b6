// Tests of field lines: formatting, committing, splitting into boxes and the editor's arithmetic.
#include "core/field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fields.h"

namespace quorvane {
namespace {

using testing::field;

// A field line is 25 characters: the name left-aligned in the first 10, then three right-aligned
// columns of 5. A name that is too long loses its end, but a number that is too long loses its
// front, so "100000" becomes "00000".
TEST(field_test, format_field_line) {
  struct case_row {
    const char* name;
    std::string field_name, start, length, stop;
    std::string line;
  };
  const case_row rows[] = {
      {"plain field", "CLIENT", "1", "8", "8", "CLIENT        1    8    8"},
      {"long name cut to 10", "ABCDEFGHIJKL", "1", "2", "3", "ABCDEFGHIJ    1    2    3"},
      {"leading space of a computed number absorbed", "X", " 12", " 5", " 16",
       "X            12    5   16"},
      {"six digits keep the last five", "BIG", "100000", "1", "1", "BIG       00000    1    1"},
      {"negative number right-aligned", "NEG", "-3", "1", "-3", "NEG          -3    1   -3"},
      {"text stored as typed", "ODD", "ab", "", "2.5", "ODD          ab       2.5"},
      {"empty name and boxes", "", "", "", "", std::string(25, ' ')},
  };
  for (const auto& row : rows) {
    std::string line = format_field_line(row.field_name, row.start, row.length, row.stop);
    EXPECT_EQ(line, row.line) << row.name;
    // Readers find the columns by position, so even a row of empty boxes must come out at the full
    // 25 characters.
    EXPECT_EQ(line.size(), 25u) << row.name;
  }
}

// Zeros are written out as digits. A blank line that is committed and written back therefore
// returns as a line with three 0 columns, not as a blank one.
TEST(field_test, line_of_entry) {
  EXPECT_EQ(line_of_entry(field("CLIENT", 1, 8, 8)), "CLIENT        1    8    8");
  EXPECT_EQ(line_of_entry(field("", 0, 0, 0)), "              0    0    0");
  // Five digits fit; a five-digit negative number has six characters and loses its sign.
  EXPECT_EQ(line_of_entry(field("N", -3, 32767, -32768)), "N            -33276732768");
  // A ten-character name fills its column exactly and stays uncut; the gap before the 1 comes from
  // the padding of the start column.
  EXPECT_EQ(line_of_entry(field("LONGERNAME", 1, 1, 1)), "LONGERNAME    1    1    1");
}

// A well-formed field line, for tests about what is read back from one.
std::string fl(std::string_view name, std::string_view start, std::string_view length,
               std::string_view stop) {
  // Numbers are cut to five characters here, before the line is parsed. A test that needs -40000
  // has to pass "-4E4", since "-40000" would reach the parser as "40000".
  return format_field_line(name, start, length, stop);
}

// Columns that are missing or hold text commit as 0 instead of failing. Padding spaces are dropped
// from the name, and a fraction is rounded to the nearest integer with ties going to the even one:
// 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
TEST(field_test, entry_of_line) {
  struct case_row {
    const char* name;
    std::string line;
    typ_field entry;
  };
  const case_row rows[] = {
      {"plain line", "CLIENT        1    8    8", field("CLIENT", 1, 8, 8)},
      {"three-character line", "ABC", field("ABC", 0, 0, 0)},
      {"line shorter than 25", "NAME         12    3", field("NAME", 12, 3, 0)},
      {"characters behind column 25 ignored", fl("NAME", "1", "2", "3") + "999",
       field("NAME", 1, 2, 3)},
      {"halves round to even", fl("R", "2.5", "3.5", "-2.5"), field("R", 2, 4, -2)},
      {"negative number", fl("NEG", "-3", "1", "-3"), field("NEG", -3, 1, -3)},
      {"five zeros commit as zero", fl("BIG", "100000", "1", "1"), field("BIG", 0, 1, 1)},
      {"blank line", "", field("", 0, 0, 0)},
      {"text in a column reads as 0", fl("ODD", "ab", "", "2.5"), field("ODD", 0, 0, 2)},
      {"spaces inside a number", fl("SP", "1 2", "1", "1"), field("SP", 12, 1, 1)},
      {"hexadecimal", fl("HEX", "&H10", "1", "1"), field("HEX", 16, 1, 1)},
      {"largest number", fl("EDGE", "32767", "-9999", "1"), field("EDGE", 32767, -9999, 1)},
      {"a tab in the name is kept", "\tTAB", field("\tTAB", 0, 0, 0)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(entry_of_line(row.line), row.entry) << row.name;
  }
}

// Five characters can still spell a number beyond 32767 or below -32768, either in plain digits or
// with an exponent. The last row runs 14 nines together, which split into 99999, 99999 and 9999;
// start and length are both too large, and start is the one reported.
TEST(field_test, entry_of_line_refuses_numbers_outside_16_bits) {
  struct case_row {
    const char* name;
    std::string line;
    field_column column;
    double value;
    std::string value_text;
  };
  const case_row rows[] = {
      {"start too large", fl("A", "40000", "1", "1"), field_column::start, 40000, "40000"},
      {"length too small", fl("A", "1", "-4E4", "1"), field_column::length, -40000, "-40000"},
      {"stop too large", fl("A", "1", "1", "99999"), field_column::stop, 99999, "99999"},
      {"exponent", fl("A", "1E10", "1", "1"), field_column::start, 1e10, "10000000000"},
      {"first bad column is named", "A         99999999999999", field_column::start, 99999,
       "99999"},
  };
  for (const auto& row : rows) {
    // The exception is caught by hand because its column, value and text are checked as well as
    // its type.
    try {
      entry_of_line(row.line);
      ADD_FAILURE() << row.name << ": no error";
    } catch (const field_number_error& e) {
      EXPECT_EQ(e.column(), row.column) << row.name;
      EXPECT_EQ(e.value(), row.value) << row.name;
      // The text is the evaluated number in plain decimal, not what was typed: "-4E4" is reported
      // as "-40000".
      EXPECT_EQ(e.value_text(), row.value_text) << row.name;
    }
  }
}

TEST(field_test, entries_of_lines_names_the_first_bad_line) {
  const std::vector<std::string> lines = {
      fl("A", "1", "2", "2"),
      "",
      fl("B", "3", "-4E4", "5"),
      fl("C", "99999", "1", "1"),
  };
  try {
    entries_of_lines(lines);
    ADD_FAILURE() << "no error";
  } catch (const layout_line_error& e) {
    // Line numbers count from 1 and include blank lines, so the blank second line still counts.
    // The fourth line is out of range too, but the third is reported because it comes first.
    EXPECT_EQ(e.line(), 3u);
    EXPECT_EQ(e.column(), field_column::length);
    EXPECT_EQ(e.value_text(), "-40000");
    EXPECT_EQ(e.value(), -40000);
  }
}

// A blank line becomes an entry with an empty name and three zeros, which keeps entry i matched to
// line i.
TEST(field_test, entries_of_lines_commits_every_line_blank_ones_included) {
  const std::vector<std::string> lines = {"A             1    2    2", "   ",
                                          "B             3    4    6"};
  EXPECT_EQ(entries_of_lines(lines),
            (std::vector<typ_field>{field("A", 1, 2, 2), field("", 0, 0, 0), field("B", 3, 4, 6)}));
  EXPECT_TRUE(entries_of_lines({}).empty());
}

// The round trip holds because each name here fits in 10 characters and each number in 5; -9999 is
// the lowest number whose plain decimal form still fits.
TEST(field_test, rebuilt_table_commits_to_the_same_table) {
  const std::vector<typ_field> table = {field("CLIENT", 1, 8, 8), field("AMOUNT", 9, 12, 20),
                                        field("", 0, 0, 0), field("NEG", -9999, 0, 99)};
  std::vector<std::string> lines;
  for (const auto& e : table) lines.push_back(line_of_entry(e));
  EXPECT_EQ(entries_of_lines(lines), table);
}

TEST(field_test, five_digit_negative_number_loses_its_minus_sign) {
  // Six characters in a five-wide column: the first one, the sign, is cut.
  std::string line = line_of_entry(field("N", -12345, 1, 1));
  EXPECT_EQ(line, "N         12345    1    1");
  // What remains after the cut, "12345", is a valid number in range, so it commits as a positive
  // start and no error is raised.
  EXPECT_EQ(entry_of_line(line).start, 12345);
}

// Boxes carry text, not values: "ab" and "2 5" come through unconverted. The number boxes lose
// their leading spaces, while the name keeps its padding up to column 10, or ends where a shorter
// line ends.
TEST(field_test, boxes_of_line) {
  struct case_row {
    const char* name;
    std::string line;
    field_boxes boxes;
  };
  const case_row rows[] = {
      {"plain line", "CLIENT        1    8    8", {"CLIENT    ", "1", "8", "8"}},
      {"short line", "AB", {"AB", "", "", ""}},
      {"text kept as it stands", fl("ODD", "ab", "2 5", "2.5"), {"ODD       ", "ab", "2 5", "2.5"}},
      {"characters behind column 25 ignored",
       fl("X", "1", "2", "3") + " more",
       {"X         ", "1", "2", "3"}},
      {"computed number's space absorbed", fl("S", " 9", "1", " 9"), {"S         ", "9", "1", "9"}},
  };
  for (const auto& row : rows) {
    field_boxes boxes = boxes_of_line(row.line);
    EXPECT_EQ(boxes.name, row.boxes.name) << row.name;
    EXPECT_EQ(boxes.start, row.boxes.start) << row.name;
    EXPECT_EQ(boxes.length, row.boxes.length) << row.name;
    EXPECT_EQ(boxes.stop, row.boxes.stop) << row.name;
  }
}

// Stop is start + length - 1 and length is stop - start + 1, so 9 to 20 gives 12. Empty or
// non-numeric boxes count as 0, and fractions are not rounded. A result that is not negative has a
// space where the minus sign would stand.
TEST(field_test, editor_arithmetic) {
  EXPECT_EQ(stop_of("1", "8"), " 8");
  EXPECT_EQ(stop_of("", "10"), " 9");
  EXPECT_EQ(stop_of("abc", ""), "-1");
  EXPECT_EQ(stop_of("2.5", "1"), " 2.5");
  EXPECT_EQ(length_of("9", "20"), " 12");
  EXPECT_EQ(length_of("5", "1"), "-3");
  EXPECT_EQ(next_start("CLIENT        1    8    8"), " 9");
  // The next start is the stop column plus 1, which for a blank line is 0 + 1.
  EXPECT_EQ(next_start(""), " 1");
  // The leading space of a computed number is absorbed by the field line.
  EXPECT_EQ(format_field_line("X", next_start(fl("A", "1", "8", "8")), "1", stop_of(" 9", "1")),
            "X             9    1    9");
}

}  // namespace
}  // namespace quorvane
