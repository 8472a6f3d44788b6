// Tests of the cutter's options and counts: CSV quoting, trimming, LF line ends and the line
// report, at every block size and through small output buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cutting.h"
#include "tests/support/fields.h"
#include "tests/support/printers.h"

namespace quorvane {
namespace {

using testing::field;

// Gathers the written bytes in one string, so that output handed over in several small writes can
// be compared as one piece.
struct string_sink : byte_sink {
  std::string bytes;
  void write(const char* data, std::size_t size) override { bytes.append(data, size); }
};

struct cut_result {
  std::string output;
  // Lines of the output without their line ends; the names line comes first when it was written.
  std::vector<std::string> preview;
  line_counts counts;
};

// The input cut in blocks of `block` bytes, its line-end facts counted as a run counts them.
cut_result cut(const std::string& input, const std::vector<typ_field>& fields,
               const cut_options& options, std::size_t block, std::size_t write_block,
               bool names = true) {
  // Declared before the cutter that writes into it, so it is destroyed after the cutter.
  string_sink sink;
  line_cutter cutter(fields, options, sink, write_block);
  // The rule matters to this counter: two lone LF give a count of 2 when lines end at CR and 0
  // when they end at LF.
  line_end_counter ends(options.rule == line_rule::cr);
  if (names) cutter.write_names();
  // With a block of 1, a CR and its LF arrive in separate calls, so the cutter has to carry its
  // state from one feed to the next. Empty input skips the loop and reaches finish() with nothing
  // fed.
  for (std::size_t at = 0; at < input.size(); at += block) {
    const std::size_t n = std::min(block, input.size() - at);
    ends.add(input.data() + at, n);
    cutter.feed(input.data() + at, n);
  }
  // Must come before the output, preview and counts are read: a last line without a line end, such
  // as the "xy" of "abcdefgh\nxy", is only known to be complete here.
  cutter.finish();
  line_counts counts = cutter.counts();
  // The line-end facts come from the separate counter and are put into the cutter's counts, so one
  // comparison covers both.
  counts.ends = ends.facts();
  return {sink.bytes, cutter.preview(), counts};
}

// The output lines without their line ends, as the preview must show them.
std::vector<std::string> lines_of(const std::string& output, const std::string& line_end) {
  std::vector<std::string> lines;
  // Needs a text in which the last line also has its line end, as the expected outputs here do;
  // find() then succeeds on each round. An empty text gives no lines.
  for (std::size_t i = 0; i < output.size();) {
    const std::size_t at = output.find(line_end, i);
    lines.push_back(output.substr(i, at - i));
    i = at + line_end.size();
  }
  return lines;
}

// Options not named here keep the defaults of cut_options.
cut_options options_of(std::string separator, bool csv, bool trim, line_rule rule = line_rule::cr) {
  cut_options o;
  o.separator = std::move(separator);
  o.csv = csv;
  o.trim = trim;
  o.rule = rule;
  return o;
}

TEST(shaping_test, quoting_trimming_and_line_ends) {
  // Columns count from 1: A takes columns 1 to 4 and B columns 5 to 8, so "ab  cd  " is cut into
  // "ab  " and "cd  ".
  const std::vector<typ_field> two = {field("A", 1, 4), field("B", 5, 4)};
  // The expected outputs start with the names line, which is trimmed and quoted like the data.
  // Trimming comes before quoting: in the case with both, columns 1 to 4 hold " a, ", which
  // becomes "a," and is quoted for its comma, while the rest becomes a lone double quote, which is
  // doubled and enclosed, four quotes in all.
  const struct {
    const char* name;
    std::vector<typ_field> fields;
    cut_options options;
    std::string input;
    std::string output;
  } cases[] = {
      {"csv: nothing to quote", two, options_of(",", true, false), "ab  cd  \r\n",
       "A,B\r\nab  ,cd  \r\n"},
      {"csv: the separator inside a piece", two, options_of(",", true, false), "a,b c\"d\r\n",
       "A,B\r\n\"a,b \",\"c\"\"d\"\r\n"},
      {"csv: a double quote inside a piece", two, options_of(";", true, false), "\"x\" 1234\r\n",
       "A;B\r\n\"\"\"x\"\" \";1234\r\n"},
      {"csv: a lone LF inside a piece", two, options_of(",", true, false), "a\nb cdef\r\n",
       "A,B\r\n\"a\nb \",cdef\r\n"},
      {"csv: several-character separator, only the whole of it counts",
       {field("A", 1, 5), field("B", 6, 5)},
       options_of("||", true, false),
       "a|b  a||b \r\n",
       "A||B\r\na|b  ||\"a||b \"\r\n"},
      {"csv: a name holding the separator or a quote",
       {field("X,Y", 1, 2), field("Q\"", 3, 2)},
       options_of(",", true, false),
       "abcd\r\n",
       "\"X,Y\",\"Q\"\"\"\r\nab,cd\r\n"},
      {"trim: spaces at both ends of pieces and names go, inner ones stay",
       {field(" N 1", 1, 6), field("N2", 7, 4)},
       options_of(";", false, true),
       "  a b ab  \r\n      \r\nx\r\n",
       "N 1;N2\r\na b;ab\r\n;\r\nx;\r\n"},
      {"trim: only byte 32, not tabs", two, options_of(";", false, true), "\ta  b\t  \r\n",
       "A;B\r\n\ta;b\t\r\n"},
      {"trim, then quote", two, options_of(",", true, true), " a,  \" \r\n",
       "A,B\r\n\"a,\",\"\"\"\"\r\n"},
      {"lf: CR LF lines", two, options_of(";", false, false, line_rule::lf), "abcdefgh\r\nxy\r\n",
       "A;B\nabcd;efgh\nxy;\n"},
      {"lf: LF lines", two, options_of(";", false, false, line_rule::lf), "abcdefgh\nxy",
       "A;B\nabcd;efgh\nxy;\n"},
      {"lf: mixed lines, a CR elsewhere is data", two, options_of(";", false, false, line_rule::lf),
       "ab\rcdefg\r\nxy\n\r\r\n", "A;B\nab\rc;defg\nxy;\n\r;\n"},
      {"lf with csv: a CR inside a piece is quoted", two,
       options_of(",", true, false, line_rule::lf), "a\rbcdef\n", "A,B\n\"a\rbc\",def\n"},
      {"cr: a lone LF stays inside the line", two, options_of(";", false, false), "ab\ncdefgh\r\n",
       "A;B\r\nab\nc;defg\r\n"},
  };
  for (const auto& c : cases) {
    const std::string line_end = c.options.rule == line_rule::lf ? "\n" : "\r\n";
    // The sizes run from single bytes to one more than the input, so a cut falls at each possible
    // place and the input also arrives whole.
    for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
      // The large write block has room for a whole output; the one of 5 bytes is shorter than a
      // line such as "abcd;efgh", which must then leave in parts.
      for (const std::size_t write_block : {std::size_t{1} << 20, std::size_t{5}}) {
        SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) + ", write block " +
                     std::to_string(write_block));
        const cut_result r = cut(c.input, c.fields, c.options, block, write_block);
        EXPECT_EQ(r.output, c.output);
        // The preview is checked against the expected text, not the produced one, so an error
        // shared by output and preview still shows.
        EXPECT_EQ(r.preview, lines_of(c.output, line_end));
      }
    }
  }
}

// A separator of two characters within the 16-byte steps, and pieces trimmed across them.
TEST(shaping_test, long_pieces_in_steps) {
  // A covers columns 1 to 40 and B columns 41 to 43. The line below fills them exactly: 17 + 1 + 5
  // + 1 + 16 = 40 bytes, then the three bytes of the quoted z.
  const std::vector<typ_field> fields = {field("A", 1, 40), field("B", 41, 3)};
  const std::string line =
      std::string(17, ' ') + "x" + std::string(5, ' ') + "y" + std::string(16, ' ') + "\"z\"";
  // The line is 45 bytes long with its CR LF, so the second copy starts at offset 45, which is no
  // multiple of 16, and its pieces lie differently in the steps.
  const cut_result r = cut(line + "\r\n" + line + "\r\n", fields, options_of(", ", true, true),
                           1 << 20, 1 << 20, false);
  // The five inner spaces stay and A needs no quotes, as it holds no comma followed by a space.
  // The two quotes of B are doubled and the piece is enclosed.
  const std::string want = "x     y, \"\"\"z\"\"\"\r\n";
  EXPECT_EQ(r.output, want + want);
}

TEST(shaping_test, line_counts) {
  // E is 6: the farthest column of a field, a zero-length field past it not counted.
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 3, 4), field("C", 2, 0)};
  const struct {
    const char* name;
    std::string input;
    line_rule rule;
    line_counts want;
  } cases[] = {
      {"empty input", "", line_rule::cr, {6, 0, 0, 0, 0, {false, false, 0}}},
      {"shorter, exact and longer lines",
       "abcdef\r\nabc\r\nabcdefg\r\n\r\nabcdef",
       line_rule::cr,
       {6, 5, 2, 2, 1, {true, false, 0}}},
      {"the first line short", "a\r\nabcdef\r\n", line_rule::cr, {6, 2, 1, 1, 0, {true, false, 0}}},
      {"LF inside lines, one with a CR LF end",
       "ab\ncdefgh\r\n\n\nx\r",
       line_rule::cr,
       {6, 2, 1, 2, 1, {true, true, 3}}},
      {"LF only: one line", "abcdef\nabcdef\n", line_rule::cr, {6, 1, 0, 0, 1, {false, true, 2}}},
      {"LF only, read by LF", "abcdef\nabc\n", line_rule::lf, {6, 2, 1, 2, 0, {false, true, 0}}},
  };
  for (const auto& c : cases) {
    for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      // The names line is written here too but not counted: empty input still gives 0 lines.
      EXPECT_EQ(cut(c.input, fields, options_of(";", false, false, c.rule), block, 1 << 20).counts,
                c.want);
    }
  }
}

// Counts of consecutive parts of an input, each cut on its own, add up to those of the whole.
TEST(shaping_test, counts_of_parts_add_up) {
  const std::vector<typ_field> fields = {field("A", 1, 4)};
  // Ends with a complete line, so that cutting the two parts separately splits no line.
  const std::string first = "abcd\r\nabcde\r\n";
  const std::string second = "ab\nc\r\nx\r\nabcd";
  const cut_options o;
  line_counts parts = cut(first, fields, o, 1 << 20, 1 << 20).counts;
  parts.append(cut(second, fields, o, 1 << 20, 1 << 20).counts);
  const line_counts whole = cut(first + second, fields, o, 1 << 20, 1 << 20).counts;
  EXPECT_EQ(parts, whole);
  EXPECT_EQ(whole.first_shorter, 4u);  // the second line of the second part
}

}  // namespace
}  // namespace quorvane
