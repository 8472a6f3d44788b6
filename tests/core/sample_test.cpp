// Tests of the sample: the first lines of a file, bounded in lines and in bytes.
#include "core/sample.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::expect_file_error;
using testing::temp_folder;
using testing::write_bytes;
using lines = std::vector<std::string>;

// Uses the default rule of read_sample: CR ends a line, an LF straight after it belongs to the
// same end, and any other LF is data. So "A1\nB2\r\nC3" gives two lines, the first with an LF
// inside. An end on the last bytes opens no further empty line.
TEST(sample_test, lines_are_split_as_a_run_splits_them) {
  struct case_row {
    const char* name;
    std::string bytes;
    lines expected;
  };
  // The binary row gives its length of 3 because a string built from the literal alone would stop
  // at the NUL.
  const case_row rows[] = {
      {"empty file", "", {}},
      {"CR LF ends", "A1\r\nB2\r\n", {"A1", "B2"}},
      {"lone CR ends a line", "A1\rB2", {"A1", "B2"}},
      {"lone LF stays inside", "A1\nB2\r\nC3", {"A1\nB2", "C3"}},
      {"last line without an end", "A1\r\nB2", {"A1", "B2"}},
      {"blank lines kept", "\r\n\r\nX", {"", "", "X"}},
      {"tab and binary bytes kept",
       std::string("\t\0\xff", 3) + "\r\n",
       {std::string("\t\0\xff", 3)}},
  };
  temp_folder dir;
  for (const case_row& row : rows) {
    const std::string path = dir / "sample.txt";
    write_bytes(path, row.bytes);
    EXPECT_EQ(read_sample(path).lines, row.expected) << row.name;
  }
}

// A compressed file shows the lines of its text; of a large one only the start is decompressed.
TEST(sample_test, compressed_file_gives_the_lines_of_its_text) {
  temp_folder dir;
  std::string bytes;
  // Each line carries an LF that is data, so a split at LF would show up here. The text is 228890
  // bytes, well over the byte limit, but the line limit stops the sample first, after 200 lines
  // and 1890 bytes.
  for (int i = 0; i < 20000; ++i) bytes += "L" + std::to_string(i) + " \n x\r\n";
  write_bytes(dir / "plain.txt", bytes);
  for (const char* command : {"gzip -c -n", "bzip2 -c", "xz -c", "zstd -q -c"}) {
    // All four formats are written under the same name without an extension, so the name cannot
    // tell how to unpack the file.
    write_bytes(dir / "packed", testing::filtered_by(command, bytes));
    // Compares whole samples, so the flags must match as well as the lines.
    EXPECT_EQ(read_sample(dir / "packed"), read_sample(dir / "plain.txt")) << command;
  }
}

TEST(sample_test, stops_at_the_line_limit) {
  temp_folder dir;
  std::string bytes;
  // 250 lines take only 1390 bytes, so the line limit alone can end this sample.
  for (int i = 0; i < 250; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  write_bytes(dir / "many.txt", bytes);
  const lines sample = read_sample(dir / "many.txt").lines;
  // Must stop the test on failure, since front() and back() are undefined on an empty vector. With
  // the check for L199 below it fixes the limit at 200.
  ASSERT_EQ(sample.size(), sample_line_limit);
  EXPECT_EQ(sample.front(), "L0");
  EXPECT_EQ(sample.back(), "L199");
}

TEST(sample_test, stops_at_the_byte_limit_cutting_the_line_that_crosses_it) {
  temp_folder dir;
  // Lines of 1000 bytes and CR LF: 65 whole ones take 65130 bytes, the 66th is cut at 65536.
  std::string bytes;
  // The letter changes from line to line, so a lost or shifted line is noticed.
  for (int i = 0; i < 100; ++i)
    bytes += std::string(1000, static_cast<char>('a' + i % 26)) + "\r\n";
  write_bytes(dir / "wide.txt", bytes);
  const lines sample = read_sample(dir / "wide.txt").lines;
  ASSERT_EQ(sample.size(), 66u);
  EXPECT_EQ(sample[64], std::string(1000, 'a' + 64 % 26));
  EXPECT_EQ(sample[65], std::string(sample_byte_limit - 65 * 1002, 'a' + 65 % 26));
}

TEST(sample_test, line_end_at_the_byte_limit_adds_no_line) {
  struct case_row {
    const char* name;
    std::size_t first;  // bytes of the first line, then CR LF and a long second line
  };
  // In the first row the CR is the last byte within the limit and its LF the first one past it; in
  // the second both fit and the limit falls just before the y's. Neither may yield an empty second
  // line.
  const case_row rows[] = {
      {"CR LF split by the limit", sample_byte_limit - 1},
      {"CR LF ends right at the limit", sample_byte_limit - 2},
  };
  temp_folder dir;
  for (const case_row& row : rows) {
    write_bytes(dir / "edge.txt", std::string(row.first, 'x') + "\r\n" + std::string(100, 'y'));
    EXPECT_EQ(read_sample(dir / "edge.txt").lines, lines({std::string(row.first, 'x')}))
        << row.name;
  }
}

TEST(sample_test, a_line_longer_than_the_limit_shows_its_start) {
  temp_folder dir;
  std::string line(1 << 20, 'x');
  // Marks the first byte, so that a piece from elsewhere in the line would not pass.
  line[0] = 'S';
  write_bytes(dir / "long.txt", line + "\r\nnext\r\n");
  const lines sample = read_sample(dir / "long.txt").lines;
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_EQ(sample[0].size(), sample_byte_limit);
  EXPECT_EQ(sample[0][0], 'S');
}

TEST(sample_test, the_lf_rule_splits_unix_text_as_a_run_with_it_does) {
  struct case_row {
    const char* name;
    std::string bytes;
    lines expected;
  };
  // With this rule LF ends a line and a CR counts as part of the end only straight before an LF.
  const case_row rows[] = {
      {"LF ends", "A1\nB2\n", {"A1", "B2"}},
      {"CR LF ends, its CR dropped", "A1\r\nB2", {"A1", "B2"}},
      {"lone CR stays inside", "A1\rB2\n", {"A1\rB2"}},
  };
  temp_folder dir;
  for (const case_row& row : rows) {
    write_bytes(dir / "unix.txt", row.bytes);
    EXPECT_EQ(read_sample(dir / "unix.txt", line_rule::lf).lines, row.expected) << row.name;
  }
}

TEST(sample_test, tells_an_empty_file_and_the_line_ends_it_saw) {
  struct case_row {
    const char* name;
    std::string bytes;
    bool empty;
    bool carriage_return;
    bool line_feed;
  };
  const case_row rows[] = {
      {"empty", "", true, false, false},
      {"one line without end", "A1", false, false, false},
      {"LF alone", "A1\nB2\n", false, false, true},
      {"CR LF", "A1\r\nB2\r\n", false, true, true},
      {"CR alone", "A1\rB2\r", false, true, false},
  };
  temp_folder dir;
  for (const case_row& row : rows) {
    write_bytes(dir / "ends.txt", row.bytes);
    // The flags describe the bytes read, not the split, so both rules must give the same values.
    for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
      const file_sample sample = read_sample(dir / "ends.txt", rule);
      EXPECT_EQ(sample.empty, row.empty) << row.name;
      EXPECT_EQ(sample.carriage_return, row.carriage_return) << row.name;
      EXPECT_EQ(sample.line_feed, row.line_feed) << row.name;
    }
  }
  // Only the bytes read count: a CR far beyond them is not seen.
  write_bytes(dir / "late.txt", std::string(sample_byte_limit, 'x') + "\n\r\n");
  // The x's fill offsets 0 to 65535, so the LF is at 65536 and the CR at 65537.
  EXPECT_FALSE(read_sample(dir / "late.txt").carriage_return);
}

TEST(sample_test, the_last_line_is_cut_only_when_the_file_goes_on_within_it) {
  const std::size_t limit = sample_byte_limit;
  struct case_row {
    const char* name;
    std::string bytes;
    line_rule rule;
    bool cut;
  };
  // Whether a line is cut depends on what follows the limit. With the LF rule one byte is not
  // enough: after a CR, an LF means the line was complete, while an x makes the CR data and the
  // line cut. In the last row the short lines take 6 bytes, so 6 x's stay unread.
  const case_row rows[] = {
      {"one long LF file read by CR", std::string(limit + 500, 'x') + "\n", line_rule::cr, true},
      {"a line that ends exactly at the limit", std::string(limit, 'x') + "\r\nnext", line_rule::cr,
       false},
      {"the file ends at the limit", std::string(limit, 'x'), line_rule::cr, false},
      {"the file ends one byte later", std::string(limit + 1, 'x'), line_rule::cr, true},
      {"LF rule: LF right after the limit", std::string(limit, 'x') + "\nnext", line_rule::lf,
       false},
      {"LF rule: CR LF right after the limit", std::string(limit, 'x') + "\r\nnext", line_rule::lf,
       false},
      {"LF rule: a CR that is data after the limit", std::string(limit, 'x') + "\rx\n",
       line_rule::lf, true},
      {"short lines before a cut one", "a\r\nb\r\n" + std::string(limit, 'x'), line_rule::cr, true},
  };
  temp_folder dir;
  for (const case_row& row : rows) {
    write_bytes(dir / "cut.txt", row.bytes);
    const file_sample sample = read_sample(dir / "cut.txt", row.rule);
    EXPECT_EQ(sample.last_line_cut, row.cut) << row.name;
    ASSERT_FALSE(sample.lines.empty()) << row.name;
  }
  // A cut line beyond the line limit is not shown, so nothing shown is cut.
  std::string many;
  // These lines take 600 bytes, so the byte limit falls inside the x's, in a line past the line
  // limit.
  for (std::size_t i = 0; i < sample_line_limit; ++i) many += "L\r\n";
  write_bytes(dir / "many.txt", many + std::string(limit, 'x'));
  const file_sample sample = read_sample(dir / "many.txt");
  EXPECT_EQ(sample.lines.size(), sample_line_limit);
  EXPECT_FALSE(sample.last_line_cut);
}

TEST(sample_test, files_that_cannot_be_read) {
  temp_folder dir;
  expect_file_error([&] { read_sample(dir / "missing.txt"); }, dir / "missing.txt", ENOENT,
                    "missing file");
  // On Linux a folder can be opened for reading and fails only when read, so an error at that
  // later step must be reported with its path too.
  expect_file_error([&] { read_sample(dir.path()); }, dir.path(), EISDIR, "a folder");
}

}  // namespace
}  // namespace quorvane
