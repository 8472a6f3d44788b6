// Tests of the file profile: small files at every block size against a plain reference, long
// lines past the column limit, and the interrupt.
#include "core/file_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/printers.h"

namespace quorvane {
namespace {

using testing::temp_folder;
using testing::write_bytes;

constexpr std::size_t limit = file_profile::column_limit;

// The lines of `input` by the rule, split the plain way.
std::vector<std::string> plain_lines(const std::string& input, line_rule rule) {
  std::vector<std::string> lines;
  const char end = rule == line_rule::cr ? '\r' : '\n';
  std::size_t i = 0;
  while (i < input.size()) {
    const std::size_t at = input.find(end, i);
    std::string line = input.substr(i, at == std::string::npos ? std::string::npos : at - i);
    if (rule == line_rule::lf && at != std::string::npos && !line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    if (at == std::string::npos) break;
    i = at + 1;
    if (rule == line_rule::cr && i < input.size() && input[i] == '\n') ++i;
  }
  return lines;
}

// The profile as its definition reads, byte by byte, of the lines after the first `skip` that
// do not start with `comment` (when it is not empty); the line feeds of all the lines read.
file_profile reference_profile(const std::string& input, line_rule rule, std::size_t skip = 0,
                               const std::string& comment = "") {
  file_profile p;
  std::vector<std::string> lines;
  for (const std::string& line : plain_lines(input, rule)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    p.line_feeds += std::count(line.begin(), line.end(), '\n');
    if (!comment.empty() && line.starts_with(comment)) continue;
    lines.push_back(line);
    if (p.first_lines.size() < file_profile::first_lines_kept) {
      p.first_lines.push_back(line.substr(0, limit));
    }
  }
  for (const std::string& line : lines) {
    p.shortest = p.lines == 0 ? line.size() : std::min<std::uint64_t>(p.shortest, line.size());
    p.longest = std::max<std::uint64_t>(p.longest, line.size());
    ++p.lines;
    if (line.size() > limit) ++p.longer;
    if (line.find_first_not_of(' ', limit) != std::string::npos) ++p.past_limit;
  }
  const std::size_t columns = std::min<std::uint64_t>(p.longest, limit);
  p.non_space.assign(columns, 0);
  p.digits.assign(columns, 0);
  p.spaces_before.assign(columns, 0);
  p.spaces_after.assign(columns, 0);
  for (const std::string& line : lines) {
    const std::size_t n = std::min(line.size(), limit);
    for (std::size_t c = 0; c < n; ++c) {
      if (line[c] == ' ') continue;
      ++p.non_space[c];
      if (line[c] >= '0' && line[c] <= '9') ++p.digits[c];
      std::size_t before = 0;
      while (before < c && line[c - 1 - before] == ' ') ++before;
      std::size_t after = 0;
      while (c + 1 + after < n && line[c + 1 + after] == ' ') ++after;
      if (c + 1 + after == n) after = line.size() > limit ? limit - 1 - c : limit;
      p.spaces_before[c] = std::max<std::uint16_t>(p.spaces_before[c], before);
      p.spaces_after[c] = std::max<std::uint16_t>(p.spaces_after[c], after);
    }
  }
  return p;
}

// The profile of `input` read in blocks of `block` bytes by `jobs` threads, each a part.
file_profile profile_of(const temp_folder& dir, const std::string& input, line_rule rule,
                        std::size_t block, unsigned jobs = 1, std::size_t skip = 0,
                        const std::string& comment = "") {
  const std::string path = dir / "input.txt";
  EXPECT_TRUE(write_bytes(path, input));
  profile_options options;
  options.rule = rule;
  options.block_size = block;
  options.jobs = jobs;
  options.skip_lines = skip;
  options.comment = comment;
  const std::optional<file_profile> p = profile_file(path, options);
  EXPECT_TRUE(p.has_value());
  return p.value_or(file_profile{});
}

struct profile_case {
  const char* name;
  std::string input;
};

const std::vector<profile_case>& small_cases() {
  static const std::vector<profile_case> cases = {
      {"empty file", ""},
      {"one line without line end", "AB 12"},
      {"the example of three fields",
       "A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\nC003  Ng           0.00\r\n"},
      {"short, blank and empty lines", "ABC\r\n\r\n   \r\nA  9 \r\nX"},
      {"LF inside lines, CR LF and CR ends", "a\nb\r\n\nc\rd\n\r\n"},
      {"CR LF split, LF after LF", "12\r\n\n\n34\r\r\n"},
      {"spaces on both sides of words", "  ab  cd   \r\n    x\r\n a  \r\n"},
      {"a word across 16 and 64 columns", std::string(14, ' ') + "abcdef" + std::string(41, ' ') +
                                              "wxyz12345" + "\r\n" + std::string(70, '7') + "\r\n"},
  };
  return cases;
}

TEST(file_profile_test, small_files_at_every_block_size) {
  temp_folder dir;
  for (const profile_case& c : small_cases()) {
    for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
      const file_profile want = reference_profile(c.input, rule);
      for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
        SCOPED_TRACE(std::string(c.name) + (rule == line_rule::cr ? ", cr" : ", lf") + ", block " +
                     std::to_string(block));
        EXPECT_EQ(profile_of(dir, c.input, rule, block), want);
      }
    }
  }
}

// Read in parts, the lines are split among the threads by where they start: part edges fall
// on every byte of these inputs, inside lines, between CR and LF, in runs of empty lines.
TEST(file_profile_test, parts_add_up_to_one_pass) {
  temp_folder dir;
  for (const profile_case& c : small_cases()) {
    for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
      const file_profile want = reference_profile(c.input, rule);
      // As many parts as bytes puts an edge before every byte.
      const auto every_byte = static_cast<unsigned>(std::max<std::size_t>(2, c.input.size()));
      for (const unsigned jobs : {2u, 3u, 7u, every_byte}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{1} << 20}) {
          SCOPED_TRACE(std::string(c.name) + (rule == line_rule::cr ? ", cr" : ", lf") + ", jobs " +
                       std::to_string(jobs) + ", block " + std::to_string(block));
          EXPECT_EQ(profile_of(dir, c.input, rule, block, jobs), want);
        }
      }
    }
  }
}

// Over 255 lines, so that the small counters are added up more than once, with lines of
// random length and content.
TEST(file_profile_test, random_lines_match_the_reference) {
  std::mt19937 random(7);
  const std::string alphabet = "  AZ09.-\n";
  temp_folder dir;
  for (int round = 0; round < 6; ++round) {
    std::string input;
    const int lines = 200 + static_cast<int>(random() % 600);
    for (int i = 0; i < lines; ++i) {
      const std::size_t length = random() % 150;
      for (std::size_t k = 0; k < length; ++k) input += alphabet[random() % alphabet.size()];
      input += random() % 5 == 0 ? "\r" : "\r\n";
    }
    const std::size_t block = 1 + random() % 300;
    const unsigned jobs = 1 + static_cast<unsigned>(random() % 8);
    SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block) + ", jobs " +
                 std::to_string(jobs));
    EXPECT_EQ(profile_of(dir, input, line_rule::cr, block, jobs),
              reference_profile(input, line_rule::cr));
  }
}

// A compressed file is profiled as its text, in one pass whatever the jobs.
TEST(file_profile_test, compressed_file_profiles_as_its_text) {
  temp_folder dir;
  std::string text;
  for (const profile_case& c : small_cases()) text += c.input + "\r\n";
  for (int i = 0; i < 3000; ++i) text += "A" + std::to_string(i * 7919) + "  x\r\n";
  for (const char* command : {"gzip -c -n", "zstd -q -c"}) {
    ASSERT_TRUE(write_bytes(dir / "input.z", testing::filtered_by(command, text)));
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::string(command) + ", jobs " + std::to_string(jobs));
      profile_options options;
      options.jobs = jobs;
      const std::optional<file_profile> p = profile_file(dir / "input.z", options);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(*p, reference_profile(text, line_rule::cr));
    }
  }
}

TEST(file_profile_test, lines_longer_than_the_limit) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"a word through the limit", std::string(limit - 3, ' ') + "abcdefgh\r\nx\r\n"},
      {"a word ending just before the limit, spaces to it and letters beyond",
       std::string(limit - 10, 'a') + std::string(10, ' ') + "zz\r\n"},
      {"a word ending at the limit", std::string(limit, 'b') + " c\r\n"},
      {"a line as long as the limit", std::string(limit, '5') + "\r\n"},
      {"LF far beyond the limit", std::string(limit + 100, 'x') + "\n" + "y\r\n"},
      {"parts with no line start of their own, then short lines",
       "a\r" + std::string(3 * limit, 'L') + "\n\r\nb\rc\r\n"},
  };
  temp_folder dir;
  for (const auto& c : cases) {
    const file_profile want = reference_profile(c.input, line_rule::cr);
    for (const std::size_t block : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      for (const unsigned jobs : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) + ", jobs " +
                     std::to_string(jobs));
        EXPECT_EQ(profile_of(dir, c.input, line_rule::cr, block, jobs), want);
      }
    }
  }
}

// Lines skipped at the start and comment lines are left out of the profile in one pass, in
// parts whose edges fall on every byte, and from a pipe, which cannot be read twice.
TEST(file_profile_test, skipped_and_comment_lines_are_left_out) {
  const std::string input = "TITLE  X\r\n#c 99\r\n  12 ab\r\n# 7\n8\r\n   3 cd\r\n#\r\nxy";
  struct filter_case {
    std::size_t skip;
    const char* comment;
  };
  const filter_case filters[] = {{1, ""}, {1, "#"}, {3, "#"}, {0, "  1"}, {9, "#"}};
  temp_folder dir;
  for (const filter_case& f : filters) {
    const file_profile want = reference_profile(input, line_rule::cr, f.skip, f.comment);
    for (const unsigned jobs : {1u, 2u, 5u, static_cast<unsigned>(input.size())}) {
      for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
        SCOPED_TRACE("skip " + std::to_string(f.skip) + ", comment " + f.comment + ", jobs " +
                     std::to_string(jobs) + ", block " + std::to_string(block));
        EXPECT_EQ(profile_of(dir, input, line_rule::cr, block, jobs, f.skip, f.comment), want);
      }
    }
    SCOPED_TRACE("pipe, skip " + std::to_string(f.skip) + ", comment " + f.comment);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    file_descriptor pipe(fds[0], "pipe");
    profile_options options;
    options.skip_lines = f.skip;
    options.comment = f.comment;
    const std::optional<file_profile> got = profile_file(pipe, options);
    ASSERT_TRUE(got.has_value());
    // A pipe cannot be skipped ahead: every line is read, and the line feeds of all count.
    file_profile want_from_pipe = want;
    want_from_pipe.line_feeds = reference_profile(input, line_rule::cr).line_feeds;
    EXPECT_EQ(*got, want_from_pipe);
  }
}

// Lines already split profile as a file of them does, under either column rule and with lines
// skipped and left out; only the line feeds, which such lines cannot hold, are not counted.
TEST(file_profile_test, lines_already_split_profile_as_their_file) {
  const std::string u = "\xC3\xBC";        // ü
  const std::string cjk = "\xE5\x8C\x97";  // 北
  struct lines_case {
    const char* name;
    std::string input;
    std::size_t skip;
    const char* comment;
  };
  const lines_case cases[] = {
      {"ASCII fields", "A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\n", 0, ""},
      {"padded by characters", "M" + u + "ller  1\r\nSmith   2\r\n" + cjk + cjk + "      3\r\n", 0,
       ""},
      {"padded by bytes", "M" + u + "ller 1\r\nSmith   2\r\n" + cjk + cjk + "  3\r\n", 0, ""},
      {"a title skipped and a comment left out",
       "TITLE " + cjk + "\r\n#" + u + "\r\nM" + u + "ller  1\r\nSmith   2\r\n", 1, "#"},
      {"an invalid byte", "M\xFCller  1\r\nSmith   2\r\n", 0, ""},
      {"empty and blank lines", "\r\n   \r\nab\r\n", 0, ""},
  };
  temp_folder dir;
  for (const lines_case& c : cases) {
    ASSERT_TRUE(write_bytes(dir / "input.txt", c.input));
    const std::vector<std::string> lines = plain_lines(c.input, line_rule::cr);
    for (const column_rule rule : {column_rule::bytes, column_rule::utf8}) {
      SCOPED_TRACE(std::string(c.name) + (rule == column_rule::utf8 ? ", utf8" : ", bytes"));
      profile_options options;
      options.columns = rule;
      options.skip_lines = c.skip;
      options.comment = c.comment;
      const std::optional<file_profile> want = profile_file(dir / "input.txt", options);
      ASSERT_TRUE(want.has_value());
      EXPECT_EQ(profile_lines(lines, options), *want);
    }
  }
}

// More first lines than are kept, read in parts too small to hold them all.
TEST(file_profile_test, the_first_lines_are_kept_across_parts) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "line " + std::to_string(i) + "\r\n";
  temp_folder dir;
  const file_profile want = reference_profile(input, line_rule::cr, 2);
  ASSERT_EQ(want.first_lines.size(), file_profile::first_lines_kept);
  ASSERT_EQ(want.first_lines.front(), "line 2");
  for (const unsigned jobs : {1u, 7u, 40u}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(profile_of(dir, input, line_rule::cr, 16, jobs, 2), want);
  }
}

TEST(file_profile_test, interrupt_stops_the_pass) {
  temp_folder dir;
  const std::string path = dir / "input.txt";
  ASSERT_TRUE(write_bytes(path, std::string(10000, 'a')));
  interrupt_flag flag{1};
  for (const unsigned jobs : {1u, 4u}) {
    profile_options options;
    options.interrupt = &flag;
    options.jobs = jobs;
    EXPECT_FALSE(profile_file(path, options).has_value()) << "jobs " << jobs;
  }
}

// Read in parts one byte a read, a file takes long enough for progress reports. They come on the
// calling thread; a flag one of them raises stops every part; a report that throws stops them
// too and its exception comes out of profile_file, rather than ending the program.
TEST(file_profile_test, parts_report_progress_and_stop_from_the_calling_thread) {
  temp_folder dir;
  const std::string path = dir / "input.txt";
  std::string input;
  for (int i = 0; i < 65536; ++i) input += "0123456789 abc\r\n";
  ASSERT_TRUE(write_bytes(path, input));
  const std::thread::id caller = std::this_thread::get_id();
  profile_options options;
  options.jobs = 2;
  options.block_size = 1;

  interrupt_flag flag{0};
  std::vector<std::uint64_t> calls;
  options.interrupt = &flag;
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(total, input.size());
    EXPECT_LE(done, total);
    calls.push_back(done);
    flag = 1;
  };
  EXPECT_FALSE(profile_file(path, options).has_value());
  EXPECT_EQ(calls.size(), 1u);

  options.interrupt = nullptr;
  options.progress = [](std::uint64_t, std::uint64_t) {
    throw std::runtime_error("the progress display is gone");
  };
  EXPECT_THROW(profile_file(path, options), std::runtime_error);
}

}  // namespace
}  // namespace quorvane
