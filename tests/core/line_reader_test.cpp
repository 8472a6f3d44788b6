// Tests of the line splitter: both line rules at every block size, the bound on a held line,
// and whole files streamed through it.
#include "core/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::temp_folder;
using testing::write_bytes;
using lines = std::vector<std::string>;

// Collects what the reader hands over, and reads every byte it may read behind each line, so
// that the sanitizer catches a readable_end that overstates.
struct collector {
  lines kept;
  std::vector<std::size_t> lengths;
  void operator()(const text_line& line) {
    kept.emplace_back(line.bytes);
    lengths.push_back(line.length);
    unsigned sum = 0;
    for (const char* p = line.bytes.data(); p != line.readable_end; ++p) sum += *p;
    touched += sum;
    EXPECT_GE(line.readable_end, line.bytes.data() + line.bytes.size());
  }
  unsigned touched = 0;
};

// `input` fed in blocks of `block` bytes.
collector split(const std::string& input, line_rule rule, std::size_t block,
                std::size_t keep = line_reader::whole_lines) {
  line_reader reader(rule, keep);
  collector c;
  for (std::size_t at = 0; at < input.size(); at += block)
    reader.feed(input.data() + at, std::min(block, input.size() - at), c);
  reader.finish(c);
  return c;
}

TEST(line_reader_test, both_rules_at_every_block_size) {
  struct case_row {
    const char* name;
    std::string input;
    lines cr, lf;
  };
  const case_row rows[] = {
      {"empty input", "", {}, {}},
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}, {"ab", "cd"}},
      {"last line without line end", "ab\r\ncd", {"ab", "cd"}, {"ab", "cd"}},
      {"CR alone", "ab\rcd\r", {"ab", "cd"}, {"ab\rcd\r"}},
      {"LF alone", "ab\ncd\n", {"ab\ncd\n"}, {"ab", "cd"}},
      {"LF CR", "a\n\rb", {"a\n", "b"}, {"a", "\rb"}},
      {"CR CR LF", "a\r\r\n", {"a", ""}, {"a\r"}},
      {"blank lines", "\r\n\r\n  \r\n", {"", "", "  "}, {"", "", "  "}},
      {"LF blank lines", "\n\n  \n", {"\n\n  \n"}, {"", "", "  "}},
      {"CR inside a LF line", "a\rb\r\n", {"a", "b"}, {"a\rb"}},
      {"CR at the very end", "ab\r", {"ab"}, {"ab\r"}},
      {"only a LF", "\n", {"\n"}, {""}},
  };
  for (const auto& row : rows) {
    for (std::size_t block = 1; block <= row.input.size() + 1; ++block) {
      for (line_rule rule : {line_rule::cr, line_rule::lf}) {
        const lines& expected = rule == line_rule::cr ? row.cr : row.lf;
        const collector got = split(row.input, rule, block);
        EXPECT_EQ(got.kept, expected)
            << row.name << ", blocks of " << block << (rule == line_rule::cr ? ", cr" : ", lf");
        for (std::size_t i = 0; i < got.kept.size(); ++i)
          EXPECT_EQ(got.lengths[i], got.kept[i].size()) << row.name << ", line " << i;
      }
    }
  }
}

TEST(line_reader_test, a_line_across_blocks_is_held_only_up_to_the_bound) {
  // A long line without line end, fed in small blocks: only `keep` bytes of it are held, and
  // its full length is still told. A line within one block comes whole.
  const std::string long_line(10000, 'x');
  for (line_rule rule : {line_rule::cr, line_rule::lf}) {
    const std::string end = "\r\n";
    const std::string input = "head" + end + long_line + end + "tail";
    line_reader reader(rule, 7);
    collector c;
    const std::size_t block = 100;
    for (std::size_t at = 0; at < input.size(); at += block)
      reader.feed(input.data() + at, std::min(block, input.size() - at), c);
    reader.finish(c);
    ASSERT_EQ(c.kept.size(), 3u);
    EXPECT_EQ(c.kept[0], "head") << "within the first block: whole";
    EXPECT_EQ(c.kept[1], "xxxxxxx");
    EXPECT_EQ(c.lengths[1], long_line.size());
    EXPECT_EQ(c.kept[2], "tail");
    EXPECT_EQ(reader.carry_high_water(), 7u);
  }
}

TEST(line_reader_test, the_dropped_cr_of_a_held_line_is_not_kept) {
  // "abc" CR | LF with the CR last in its block: the CR belongs to the line end.
  for (std::size_t keep : {2u, 3u, 4u, 10u}) {
    line_reader reader(line_rule::lf, keep);
    collector c;
    reader.feed("ab", 2, c);
    reader.feed("c\r", 2, c);
    reader.feed("\nd", 2, c);
    reader.finish(c);
    ASSERT_EQ(c.kept.size(), 2u) << keep;
    EXPECT_EQ(c.kept[0], std::string("abc").substr(0, keep)) << keep;
    EXPECT_EQ(c.lengths[0], 3u) << keep;
    EXPECT_EQ(c.kept[1], "d") << keep;
  }
}

// Where a line starts, seen from any position with only two bytes behind it, agrees with where
// the reader starts the lines it hands over.
TEST(line_reader_test, first_line_start_agrees_with_the_reader) {
  std::mt19937 random(7);
  std::vector<std::string> inputs = {"",     "a",    "\r",       "\n",
                                     "\r\n", "\n\r", "\r\r\n\n", "ab\r\ncd\rx\n\ny\r\r"};
  for (int i = 0; i < 200; ++i) {
    std::string input;
    for (std::size_t n = random() % 30; n > 0; --n) input += "ab\r\n"[random() % 4];
    inputs.push_back(input);
  }
  for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(::testing::PrintToString(input) +
                   (rule == line_rule::cr ? " cr rule" : " lf rule"));
      std::set<std::size_t> starts;
      line_reader reader(rule, line_reader::whole_lines);
      // A line fed in one block is handed over where it lies; only the last one, without line
      // end, comes from the reader's own room, and it runs to the end of the input.
      auto note = [&](const text_line& line) {
        const bool in_input =
            line.bytes.data() >= input.data() && line.bytes.data() < input.data() + input.size();
        starts.insert(in_input ? static_cast<std::size_t>(line.bytes.data() - input.data())
                               : input.size() - line.length);
      };
      reader.feed(input.data(), input.size(), note);
      reader.finish(note);
      const char* const data = input.data();
      const char* const end = data + input.size();
      for (std::size_t from = 0; from <= input.size(); ++from) {
        const auto next = starts.lower_bound(from);
        const std::size_t expected = next == starts.end() ? input.size() : *next;
        const char* const begin = from >= 2 ? data + from - 2 : data;
        EXPECT_EQ(first_line_start(rule, begin, data + from, end) - data, expected)
            << "from " << from;
        // The chunk ends early: a line start at or beyond its end is none.
        for (std::size_t stop = from; stop <= input.size(); ++stop) {
          EXPECT_EQ(first_line_start(rule, begin, data + from, data + stop) - data,
                    std::min(expected, stop))
              << "from " << from << " to " << stop;
        }
      }
    }
  }
}

// The line-end facts of `input` as they are defined, the line feeds counted.
line_end_facts plain_facts(const std::string& input) {
  line_end_facts facts;
  const std::size_t cr = input.find('\r');
  facts.carriage_return = cr != std::string::npos;
  facts.line_feed = input.find('\n') < cr;
  for (std::size_t i = 0; i < input.size(); ++i)
    facts.line_feeds += input[i] == '\n' && (i == 0 || input[i - 1] != '\r') ? 1 : 0;
  return facts;
}

// Short inputs of CR, LF and letters: the edge cases, then random ones.
std::vector<std::string> line_end_inputs() {
  std::vector<std::string> inputs = {"",
                                     "a",
                                     "\r",
                                     "\n",
                                     "\r\n",
                                     "\n\r",
                                     "\r\r\n\n",
                                     "ab\r\ncd\rx\n\ny\r\r",
                                     "abc\n",
                                     "abcdef\r\n",
                                     "x\nabcd\r\nab\r\n"};
  std::mt19937 random(11);
  for (int i = 0; i < 40; ++i) {
    std::string input;
    for (std::size_t n = random() % 24; n > 0; --n) input += "ab\r\n"[random() % 4];
    inputs.push_back(input);
  }
  return inputs;
}

// The facts at every block size, and of an input split anywhere, the second counter told
// whether a CR comes right before its bytes.
TEST(line_reader_test, line_end_facts_at_every_block_size_and_every_split) {
  for (const std::string& input : line_end_inputs()) {
    SCOPED_TRACE(::testing::PrintToString(input));
    const line_end_facts want = plain_facts(input);
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
      line_end_counter counter(true);
      for (std::size_t at = 0; at < input.size(); at += block)
        counter.add(input.data() + at, std::min(block, input.size() - at));
      EXPECT_EQ(counter.facts(), want) << "block " << block;
    }
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      line_end_counter first(true);
      line_end_counter second(true, cut > 0 && input[cut - 1] == '\r');
      first.add(input.data(), cut);
      second.add(input.data() + cut, input.size() - cut);
      line_end_facts both = first.facts();
      both.append(second.facts());
      EXPECT_EQ(both, want) << "split at " << cut;
    }
  }
}

// A line reader of its own for each range, as each worker has.
struct range_lines {
  line_reader reader;
  collector lines;
  explicit range_lines(line_rule rule) : reader(rule, line_reader::whole_lines) {}
  void feed(const char* data, std::size_t size) { reader.feed(data, size, lines); }
  std::size_t open_line_length() const { return reader.open_line_length(); }
};

// A file cut in three ranges anywhere (the last running past the file's end), each read apart:
// together they hand over the lines of one stream, each line once, and the facts of the whole
// file. With a bound, a line longer than it shows its first bytes and a length above it.
TEST(line_reader_test, ranges_read_apart_give_the_lines_and_facts_of_one_stream) {
  temp_folder dir;
  std::mt19937 random(5);
  for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
    for (const std::string& input : line_end_inputs()) {
      write_bytes(dir / "in", input);
      file_descriptor in = file_descriptor::open_for_reading(dir / "in");
      const collector whole = split(input, rule, input.size() + 1);
      line_end_facts want = plain_facts(input);
      if (rule == line_rule::lf) want.line_feeds = 0;
      // Every pair of cuts of a short input, some of a longer one.
      std::vector<std::pair<std::size_t, std::size_t>> cuts;
      for (std::size_t a = 0; a <= input.size(); ++a) {
        for (std::size_t b = a; b <= input.size(); ++b) {
          if (input.size() <= 12 || random() % 8 == 0) cuts.emplace_back(a, b);
        }
      }
      for (const std::size_t keep : {line_reader::whole_lines, std::size_t{2}}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{5}}) {
          range_options options;
          options.rule = rule;
          options.keep = keep;
          options.block_size = block;
          options.count_line_feeds = rule == line_rule::cr;
          range_reader reader(options);
          for (const auto& [a, b] : cuts) {
            SCOPED_TRACE(::testing::PrintToString(input) + (rule == line_rule::cr ? " cr" : " lf") +
                         " keep " + std::to_string(keep) + " block " + std::to_string(block) +
                         " cuts " + std::to_string(a) + " " + std::to_string(b));
            collector got;
            line_end_facts facts;
            std::uint64_t stepped = 0;
            const byte_range ranges[] = {{0, a}, {a, b}, {b, input.size() + 3}};
            for (const byte_range& range : ranges) {
              range_lines lines(rule);
              ASSERT_TRUE(reader.read(in, range, lines, [&](std::uint64_t bytes) {
                stepped += bytes;
                return true;
              }));
              lines.reader.finish(lines.lines);
              got.kept.insert(got.kept.end(), lines.lines.kept.begin(), lines.lines.kept.end());
              got.lengths.insert(got.lengths.end(), lines.lines.lengths.begin(),
                                 lines.lines.lengths.end());
              facts.append(reader.facts());
            }
            EXPECT_EQ(facts, want);
            EXPECT_EQ(stepped, input.size());
            ASSERT_EQ(got.kept.size(), whole.kept.size());
            for (std::size_t i = 0; i < got.kept.size(); ++i) {
              if (whole.lengths[i] <= keep) {
                EXPECT_EQ(got.kept[i], whole.kept[i]) << "line " << i;
                EXPECT_EQ(got.lengths[i], whole.lengths[i]) << "line " << i;
              } else {
                EXPECT_EQ(got.kept[i].substr(0, keep), whole.kept[i].substr(0, keep))
                    << "line " << i;
                EXPECT_GT(got.lengths[i], keep) << "line " << i;
              }
            }
          }
        }
      }
    }
  }
}

// The reading stops when the caller says so, in the range or past its end.
TEST(line_reader_test, a_range_stops_when_its_step_says_so) {
  temp_folder dir;
  write_bytes(dir / "in", "abc\r\n" + std::string(40, 'x') + "\r\n");
  file_descriptor in = file_descriptor::open_for_reading(dir / "in");
  range_options options;
  options.block_size = 4;
  range_reader reader(options);
  for (const bool past_the_end : {false, true}) {
    range_lines lines(line_rule::cr);
    int steps = 0;
    // The range holds the start of the long line, which runs on past it.
    EXPECT_FALSE(reader.read(in, {0, 8}, lines, [&](std::uint64_t bytes) {
      ++steps;
      return past_the_end ? bytes != 0 : false;
    }));
    EXPECT_EQ(steps, past_the_end ? 3 : 1);
  }
}

// The offset after the first n lines of a file is where the reader starts line n + 1, at every
// block size, so that a line end, a CR LF pair or a CR at the file's end falls on each edge.
TEST(line_reader_test, offset_after_lines_agrees_with_the_reader) {
  std::mt19937 random(11);
  std::vector<std::string> inputs = {"", "a", "\r", "\n", "\r\n", "\r\r", "ab\r\ncd\rx\n\ny\r\r"};
  for (int i = 0; i < 60; ++i) {
    std::string input;
    for (std::size_t n = random() % 24; n > 0; --n) input += "ab\r\n"[random() % 4];
    inputs.push_back(input);
  }
  temp_folder dir;
  for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(::testing::PrintToString(input) +
                   (rule == line_rule::cr ? " cr rule" : " lf rule"));
      // Line k + 1 starts where the input is left once the reader has handed over k lines.
      std::vector<std::size_t> starts;
      line_reader reader(rule, line_reader::whole_lines);
      auto note = [&](const text_line&) { starts.push_back(0); };
      for (std::size_t at = 0; at < input.size(); ++at) {
        const std::size_t before = starts.size();
        reader.feed(input.data() + at, 1, note);
        // A line handed over at this byte ends with it; with the cr rule, its LF follows.
        if (starts.size() > before) starts.back() = at + 1;
        if (rule == line_rule::cr && at > 0 && input[at] == '\n' && input[at - 1] == '\r' &&
            !starts.empty() && starts.back() == at) {
          starts.back() = at + 1;
        }
      }
      write_bytes(dir / "in", input);
      file_descriptor in = file_descriptor::open_for_reading(dir / "in");
      for (std::size_t block = 1; block <= input.size() + 1; ++block) {
        for (std::uint64_t n = 0; n <= starts.size() + 1; ++n) {
          const std::size_t expected = n == 0               ? 0
                                       : n <= starts.size() ? starts[n - 1]
                                                            : input.size();
          EXPECT_EQ(offset_after_lines(in, rule, n, nullptr, block), expected)
              << n << " lines, block " << block;
        }
      }
    }
  }
  interrupt_flag stop{1};
  write_bytes(dir / "in", "a\r\nb\r\n");
  file_descriptor in = file_descriptor::open_for_reading(dir / "in");
  EXPECT_FALSE(offset_after_lines(in, line_rule::cr, 1, &stop).has_value());
}

TEST(line_reader_test, whole_files_are_read_in_blocks_and_an_interrupt_stops_them) {
  temp_folder dir;
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "line " + std::to_string(i) + "\r\n";
  write_bytes(dir / "in", input);

  std::vector<std::uint64_t> progress;
  stream_options options;
  options.block_size = 333;
  options.progress_interval = std::chrono::milliseconds(0);
  options.progress = [&progress](std::uint64_t done) { progress.push_back(done); };
  file_descriptor in = file_descriptor::open_for_reading(dir / "in");
  line_reader reader(line_rule::cr, line_reader::whole_lines);
  collector c;
  EXPECT_TRUE(read_lines(in, reader, c, options));
  ASSERT_EQ(c.kept.size(), 1000u);
  EXPECT_EQ(c.kept[999], "line 999");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), input.size());

  interrupt_flag stop{1};
  options.interrupt = &stop;
  file_descriptor again = file_descriptor::open_for_reading(dir / "in");
  line_reader unused(line_rule::cr, 10);
  collector none;
  EXPECT_FALSE(read_lines(again, unused, none, options));
  EXPECT_TRUE(none.kept.empty());
}

}  // namespace
}  // namespace quorvane
