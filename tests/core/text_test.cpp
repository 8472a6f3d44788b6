// Tests of the text conventions: numbers as text, pieces of lines, the file test, line files.
#include "core/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/file_error.h"
#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::expect_file_error;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

TEST(text_test, text_to_number) {
  struct case_row {
    const char* name;
    std::string text;
    double value;
  };
  const double largest = std::numeric_limits<double>::max();
  // Reading goes as far as the text makes a number and ignores the rest; nothing is an error.
  // Spaces, tabs and LF are skipped even between digits, but a CR ends the number. An exponent
  // counts only with digits, so "12E+x" is 12, and it takes no point, so "1E2.5" is 1E2 = 100. In
  // the last row the mantissa of 25 digits is 10 to the power 24, which the exponent brings back
  // to 1.
  const case_row rows[] = {
      {"empty text", "", 0},
      {"letters only", "abc", 0},
      {"spaces only", "   ", 0},
      {"digits then letters", "12abc", 12},
      {"space between digits", "1 0", 10},
      {"leading space", " 11", 11},
      {"tabs and line feeds between digits", "\t1\n2\t3", 123},
      {"carriage return ends the number", "1\r2", 1},
      {"plus sign", "+7", 7},
      {"minus sign", "-3", -3},
      {"space between sign and digits", "- 3", -3},
      {"two signs", "--3", 0},
      {"sign alone", "-", 0},
      {"decimal point", "2.5", 2.5},
      {"point first", ".5", 0.5},
      {"point last", "5.", 5},
      {"point alone", ".", 0},
      {"second point stops", "1.2.3", 1.2},
      {"exponent E", "1.5E3", 1500},
      {"exponent e lower case", "1.5e3", 1500},
      {"exponent D", "1.5D3", 1500},
      {"negative exponent", "25E-1", 2.5},
      {"exponent with plus", "2E+2", 200},
      {"spaces inside exponent", "2 E - 1", 0.2},
      {"E without digits", "12E", 12},
      {"E and sign without digits", "12E+x", 12},
      {"point in exponent stops", "1E2.5", 100},
      {"hexadecimal", "&H1F", 31},
      {"hexadecimal lower case", "&hff", 255},
      {"hexadecimal stops at a non-digit", "&H1G", 1},
      {"octal", "&O17", 15},
      {"octal stops at 8", "&O178", 15},
      {"prefix without digits", "&H", 0},
      {"ampersand alone", "&12", 0},
      {"space inside prefix", "& H 10", 16},
      {"more than 15 digits", "12345678901234567890", 12345678901234567890.0},
      {"overflow keeps the largest number", "1E400", largest},
      {"negative overflow", "-1E400", -largest},
      {"underflow gives zero", "1E-400", 0},
      {"long mantissa with small exponent", "1000000000000000000000000E-24", 1},
  };
  for (const auto& row : rows) {
    // The comparison is exact, with no tolerance: the result must be the very double that the
    // compiler makes of the literal.
    EXPECT_EQ(text_to_number(row.text), row.value) << row.name << ": \"" << row.text << "\"";
  }
}

TEST(text_test, number_to_text) {
  struct case_row {
    const char* name;
    double value;
    std::string text;
  };
  // The first character is the place of the sign: a space for zero and positive numbers, a minus
  // for negative ones. At most 15 significant digits are kept, so 0.1 + 0.2, stored as about
  // 0.30000000000000004, gives 0.3. Whole numbers of 16 digits no longer fit and take an exponent;
  // on the small side 0.0001 is still written plainly and 0.00001 is not.
  const case_row rows[] = {
      {"zero", 0, " 0"},
      {"negative zero", -0.0, " 0"},
      {"positive whole number", 11, " 11"},
      {"negative whole number", -3, "-3"},
      {"fraction", 2.5, " 2.5"},
      {"negative fraction", -0.25, "-0.25"},
      {"no trailing zeros", 1.10, " 1.1"},
      {"binary noise rounded away at 15 digits", 0.1 + 0.2, " 0.3"},
      {"15 significant digits", 1.0 / 3, " 0.333333333333333"},
      {"largest whole number without exponent", 999999999999999, " 999999999999999"},
      {"16 digits go to exponent form", 1234567890123456.0, " 1.23456789012346E+15"},
      {"large number", 1e20, " 1E+20"},
      {"small number", 0.0001, " 0.0001"},
      {"very small number", 0.00001, " 1E-05"},
      {"negative large number", -1e300, "-1E+300"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(number_to_text(row.value), row.text) << row.name;
  }
}

TEST(text_test, number_text_reads_back_as_the_same_number) {
  // These values need no more than 15 significant digits, so nothing is lost on the way; 1.0 / 3
  // would not come back the same. The leading space of positive numbers is skipped when the text
  // is read.
  for (double x : {0.0, 1.0, -1.0, 32767.0, -32768.0, 2.5, -0.125, 123456789.25}) {
    EXPECT_EQ(text_to_number(number_to_text(x)), x) << x;
  }
}

TEST(text_test, round_to_int16) {
  struct case_row {
    const char* name;
    double value;
    int rounded;
  };
  // Exact halves go to the even neighbour: 2.5 to 2, but 3.5 to 4. Values outside -32768 to 32767
  // take the nearest limit instead of wrapping around, and not-a-number gives 0.
  const case_row rows[] = {
      {"half down to even", 2.5, 2},
      {"half up to even", 3.5, 4},
      {"negative half to even", -2.5, -2},
      {"negative half away to even", -3.5, -4},
      {"half of one", 0.5, 0},
      {"below half", 2.4999, 2},
      {"above half", 2.5001, 3},
      {"largest", 32767, 32767},
      {"smallest", -32768, -32768},
      {"half below smallest rounds to it", -32768.5, -32768},
      {"saturates above", 40000, 32767},
      {"saturates below", -1e9, -32768},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(round_to_int16(row.value), row.rounded) << row.name;
  }
}

TEST(text_test, substring) {
  struct case_row {
    const char* name;
    // Position of the first character, counted from 1.
    long p;
    long n;
    std::string piece;
  };
  const std::string t = "ABCDE";
  // The piece is the part of positions p to p + n - 1 that lies inside the text. From -1 with
  // length 4 the window covers -1, 0, 1 and 2, and only 1 and 2 hold characters, hence "AB". With
  // the huge length, p + n would overflow a long, so the end must not be computed that way.
  const case_row rows[] = {
      {"inside", 2, 3, "BCD"},
      {"from the start", 1, 5, "ABCDE"},
      {"text ends first", 4, 5, "DE"},
      {"last character", 5, 1, "E"},
      {"just beyond the end", 6, 1, ""},
      {"far beyond the end", 7, 3, ""},
      {"zero length inside", 2, 0, ""},
      {"zero length beyond the end", 9, 0, ""},
      {"zero length before the start", 0, 0, ""},
      {"huge length", 3, std::numeric_limits<long>::max(), "CDE"},
      // Outside the callers' domain: positions before the first character hold nothing.
      {"start before the text", -1, 4, "AB"},
      {"window ends before the text", -5, 3, ""},
      {"negative length", 2, -1, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(substring(t, row.p, row.n), row.piece) << row.name;
  }
}

TEST(text_test, left_part_and_right_part) {
  EXPECT_EQ(left_part("ABCDE", 2), "AB");
  // A count beyond the length gives the whole text, without padding.
  EXPECT_EQ(left_part("ABCDE", 9), "ABCDE");
  EXPECT_EQ(left_part("ABCDE", 0), "");
  EXPECT_EQ(right_part("ABCDE", 2), "DE");
  EXPECT_EQ(right_part("ABCDE", 9), "ABCDE");
  EXPECT_EQ(right_part("ABCDE", 0), "");
  // Right-aligning a six-digit text in five places keeps its last five digits.
  EXPECT_EQ(right_part(spaces(5) + "123456", 5), "23456");
  // Positive numbers carry a leading space as text, and that does no harm here: of the 8
  // characters the last 5 are three spaces and 42.
  EXPECT_EQ(right_part(spaces(5) + " 42", 5), "   42");
}

TEST(text_test, spaces_trims_and_blanks) {
  EXPECT_EQ(spaces(3), "   ");
  EXPECT_EQ(spaces(0), "");
  // Each trim works on one end only and leaves inner spaces alone.
  EXPECT_EQ(trim_left("  a b  "), "a b  ");
  EXPECT_EQ(trim_right("  a b  "), "  a b");
  EXPECT_EQ(trim_left("\t a"), "\t a") << "tabs stay";
  EXPECT_EQ(trim_right("a \t"), "a \t") << "tabs stay";
  EXPECT_EQ(trim_left("   "), "");
  EXPECT_EQ(trim_right("   "), "");
  // An empty text counts as blank, like one of spaces only; a single tab is enough to make a text
  // not blank.
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("    "));
  EXPECT_FALSE(is_blank(" \t "));
  EXPECT_FALSE(is_blank("  x"));
}

TEST(text_test, upper_case_changes_ascii_letters_only) {
  EXPECT_EQ(upper_case("abc.Txt-1z"), "ABC.TXT-1Z");
  // In Latin-1 the byte E9 is a small letter whose capital is C9, so upper-casing by locale could
  // change it. Changing such single bytes would also damage UTF-8 names.
  EXPECT_EQ(upper_case("\xe9t\xe9"), "\xe9T\xe9") << "bytes above 127 stay";
}

TEST(text_test, quoted_name_quotes_names_with_control_characters_only) {
  // A name without control characters or broken UTF-8 comes back unchanged, even with quotes or
  // spaces in it. Otherwise plain runs go into '...' and the special bytes into $'...', joined
  // without a gap, a form that shells such as bash read back as the same name. Bytes without a
  // short escape are written in octal: 1B is 033, and C2 9B is 302 233. The literal with C2 9B is
  // split because the hex escape would otherwise take in the digits 31.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "data.txt", "data.txt"},
      {"spaces, quotes and shell characters stay", "it's a $(file)*.txt", "it's a $(file)*.txt"},
      {"UTF-8 letters stay", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.txt",
       "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.txt"},
      {"a line feed inside", "a\nb", "'a'$'\\n''b'"},
      {"a line feed first", "\nfake: done", "$'\\n''fake: done'"},
      {"an escape sequence last", "red\x1b[31m", "'red'$'\\033''[31m'"},
      {"control characters side by side", "a\r\n\tb\x7f", "'a'$'\\r\\n\\t''b'$'\\177'"},
      {"a quote in a quoted name", "it's\a", "'it'\\''s'$'\\a'"},
      {"a UTF-8 C1 control",
       "a\xc2\x9b"
       "31m",
       "'a'$'\\302\\233''31m'"},
      {"bytes that are no UTF-8", "caf\xe9.txt", "'caf'$'\\351''.txt'"},
      {"a cut UTF-8 character", "end\xe2\x82", "'end'$'\\342\\202'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_name(c.in), c.out) << c.name;
}

TEST(text_test, find_text) {
  // Positions count from 1, so the point after the six letters of LAYOUT is at 7, which leaves 0
  // free to mean not found.
  EXPECT_EQ(find_text("LAYOUT.TXT", "."), 7);
  EXPECT_EQ(find_text("a.b.c", "."), 2) << "the first occurrence";
  EXPECT_EQ(find_text("LAYOUT", "."), 0);
  EXPECT_EQ(find_text("abc", "B"), 0) << "case-sensitive";
  EXPECT_EQ(find_text("abcabc", "ca"), 3);
}

TEST(text_test, file_exists_only_for_regular_files) {
  temp_folder dir;
  write_bytes(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a test that opened the
  // file could hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  // The target is relative to the folder of the link, so it leads to the file written above; the
  // answer depends on the target, not on the link.
  ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
  EXPECT_TRUE(file_exists(dir / "file"));
  EXPECT_TRUE(file_exists(dir / "link")) << "a link to a file";
  EXPECT_FALSE(file_exists(dir / "folder"));
  EXPECT_FALSE(file_exists(dir / "fifo"));
  EXPECT_FALSE(file_exists(dir / "missing"));
  // It exists and can be opened, but it is a character device and no regular file.
  EXPECT_FALSE(file_exists("/dev/null"));
  EXPECT_FALSE(file_exists(""));
}

}  // namespace
}  // namespace quorvane
