// Tests of columns counted in UTF-8 characters: how bytes fall into columns, the cut under the
// utf8 rule at every block and chunk size, and the line counts it makes.
#include "core/columns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/cutting.h"
#include "core/file_profile.h"
#include "core/guess.h"
#include "core/run.h"
#include "tests/support/fields.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/requests.h"

namespace quorvane {
namespace {

using testing::field;
using testing::read_bytes;
using testing::request_for;
using testing::temp_folder;
using testing::write_bytes;

// ---------------------------------------------------------------------------------------------
// Columns of a text

struct columns_case {
  const char* name;
  std::string text;
  std::vector<std::string> columns;  // the bytes of each column, in order
};

// What Python's decoding with errors="surrogateescape" gives, one code point per column.
const columns_case columns_cases[] = {
    {"ASCII", "ab c", {"a", "b", " ", "c"}},
    {"two-byte letters", "M\xC3\xBC \xC3\x9F", {"M", "\xC3\xBC", " ", "\xC3\x9F"}},
    {"three-byte CJK", "\xE5\x8C\x97\xE4\xBA\xAC", {"\xE5\x8C\x97", "\xE4\xBA\xAC"}},
    {"four-byte emoji",
     "a\xF0\x9F\x98\x80"
     "b",
     {"a", "\xF0\x9F\x98\x80", "b"}},
    {"lowest three- and four-byte forms",
     "\xE0\xA0\x80\xF0\x90\x80\x80",
     {"\xE0\xA0\x80", "\xF0\x90\x80\x80"}},
    {"highest code point, last one before the surrogates",
     "\xF4\x8F\xBF\xBF\xED\x9F\xBF",
     {"\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"}},
    {"a combining mark is a column of its own", "e\xCC\x81x", {"e", "\xCC\x81", "x"}},
    {"lone continuation byte",
     "a\x80"
     "b",
     {"a", "\x80", "b"}},
    {"sequence cut short by ASCII",
     "\xE4\xB8"
     "a",
     {"\xE4", "\xB8", "a"}},
    {"sequence cut short by the end", "a\xF0\x9F\x98", {"a", "\xF0", "\x9F", "\x98"}},
    {"overlong forms", "\xC0\xAF\xE0\x80\xAF", {"\xC0", "\xAF", "\xE0", "\x80", "\xAF"}},
    {"surrogate", "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"}},
    {"bytes F5 to FF", "\xF5\xFF", {"\xF5", "\xFF"}},
    {"Latin-1 text", "M\xFCller", {"M", "\xFC", "l", "l", "e", "r"}},
    {"a run of continuation bytes longer than a word", std::string(11, '\x80'),
     std::vector<std::string>(11, "\x80")},
    {"a sequence cut short where a word ends",
     "abcdefg\xE4\xB8"
     "h",
     {"a", "b", "c", "d", "e", "f", "g", "\xE4", "\xB8", "h"}},
    {"a four-byte character across a word edge",
     "abcdef\xF0\x9F\x98\x80gh",
     {"a", "b", "c", "d", "e", "f", "\xF0\x9F\x98\x80", "g", "h"}},
    {"overlong, surrogate and too high forms among good ones in eight bytes",
     "\xC3\xA9\xC0\xAF\xED\xA0\x80\xC3\xA9\xF4\x90\x80\x80\xE4\xB8\xAD",
     {"\xC3\xA9", "\xC0", "\xAF", "\xED", "\xA0", "\x80", "\xC3\xA9", "\xF4", "\x90", "\x80",
      "\x80", "\xE4\xB8\xAD"}},
    {"characters of several bytes only",
     "\xC3\xA9\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD\xE4\xB8\xAD",
     {"\xC3\xA9", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE4\xB8\xAD",
      "\xE4\xB8\xAD"}},
};

TEST(columns_test, utf8_columns_fall_on_code_points_and_single_bad_bytes) {
  for (const columns_case& c : columns_cases) {
    SCOPED_TRACE(c.name);
    // The text taken apart a column at a time, as the sample pane and the profile take it.
    std::vector<std::string> columns;
    for (std::size_t at = 0; at < c.text.size();) {
      const std::size_t n = utf8_column_size(c.text.data() + at, c.text.size() - at);
      columns.push_back(c.text.substr(at, n));
      at += n;
    }
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(utf8_columns(c.text.data(), c.text.size(), 1000), c.columns.size());
    // Asked for fewer columns, the same first ones, and never more.
    const std::size_t fewer = c.columns.size() - 1;
    EXPECT_EQ(utf8_columns(c.text.data(), c.text.size(), fewer), fewer);
    EXPECT_EQ(utf8_skip(c.text.data(), c.text.size(), fewer).bytes,
              c.text.size() - c.columns.back().size());
  }
}

// Skipping columns passes over ASCII a word at a time and decodes byte by byte elsewhere: every
// text above, moved to every place in a word by ASCII before it and followed by ASCII, skips
// to the start of each of its columns, also when skipped in two steps as the cutter does from
// one field edge to the next.
TEST(columns_test, utf8_skip_stops_at_every_column_wherever_words_fall) {
  for (const columns_case& c : columns_cases) {
    for (std::size_t before = 0; before < 16; ++before) {
      for (const std::size_t after : {0, 3, 9}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) + " bytes before, " +
                     std::to_string(after) + " after");
        const std::string text = std::string(before, 'x') + c.text + std::string(after, 'y');
        // Byte offsets of the columns, and of their end.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < before; ++i) starts.push_back(i);
        std::size_t at = before;
        for (const std::string& column : c.columns) {
          starts.push_back(at);
          at += column.size();
        }
        for (std::size_t i = 0; i < after; ++i) starts.push_back(at + i);
        starts.push_back(text.size());
        const std::size_t total = starts.size() - 1;
        for (std::size_t k = 0; k <= total + 1; ++k) {
          const column_skip whole = utf8_skip(text.data(), text.size(), k);
          EXPECT_EQ(whole.columns, std::min(k, total)) << k;
          EXPECT_EQ(whole.bytes, starts[std::min(k, total)]) << k;
          for (std::size_t first = 0; first <= k; ++first) {
            const column_skip one = utf8_skip(text.data(), text.size(), first);
            const column_skip two =
                utf8_skip(text.data() + one.bytes, text.size() - one.bytes, k - first);
            EXPECT_EQ(one.bytes + two.bytes, whole.bytes) << k << " in two from " << first;
            EXPECT_EQ(one.columns + two.columns, whole.columns) << k << " in two from " << first;
          }
        }
      }
    }
  }
}

// Every edge finder this processor runs, by name.
class edges_test : public ::testing::TestWithParam<named_edges_finder> {};

// Counting the bytes that begin characters a block at a time gives the offsets that passing
// over the columns gives, for well-formed text at every place across the 32- and 64-byte block
// edges, whether the bytes past the text may be read or not, and declines any text with a byte
// that begins no character (the cutter then passes over the columns). A line's first bytes
// only are well-formed up to where they stop, a character cut there included.
TEST_P(edges_test, edges_agree_with_skipping_or_decline_bad_text) {
  const utf8_edges_finder find = GetParam().find;
  for (const columns_case& c : columns_cases) {
    bool well_formed = true;
    for (const std::string& column : c.columns)
      if (column.size() == 1 && static_cast<unsigned char>(column[0]) >= 0x80) well_formed = false;
    for (std::size_t before = 0; before < 64; before += before < 8 ? 1 : 7) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) + " bytes before");
      const std::string text = std::string(before, 'x') + c.text + std::string(70, 'y') + c.text;
      // Bytes past the text that may be read, and must not count: a lead byte and the
      // continuations it wants.
      const std::string readable = text + "\xF0\x9F\x98\x80" + std::string(60, '\x80');
      const std::size_t total = utf8_columns(text.data(), text.size(), text.size() + 1);
      std::vector<std::size_t> edges(total + 2);
      for (std::size_t k = 0; k < edges.size(); ++k) edges[k] = k;
      for (const std::size_t may_read : {text.size(), readable.size()}) {
        SCOPED_TRACE(may_read);
        std::vector<std::size_t> offsets(edges.size(), 999);
        std::size_t columns = 999;
        const bool ok = find(readable.data(), text.size(), may_read, true, edges.data(),
                             edges.size(), offsets.data(), columns);
        EXPECT_EQ(ok, well_formed);
        if (!ok) continue;
        EXPECT_EQ(columns, total);
        for (std::size_t k = 0; k < edges.size(); ++k)
          EXPECT_EQ(offsets[k], utf8_skip(text.data(), text.size(), k).bytes) << "column " << k;
        for (std::size_t looked = 1; max_column_bytes * looked <= text.size(); looked += 3) {
          const std::vector<std::size_t> some(edges.begin(), edges.begin() + looked + 1);
          std::vector<std::size_t> first(some.size(), 999);
          const std::size_t size = max_column_bytes * looked;
          ASSERT_TRUE(find(text.data(), size, std::min(may_read, text.size()), false, some.data(),
                           some.size(), first.data(), columns))
              << looked;
          EXPECT_EQ(columns, looked);
          for (std::size_t k = 0; k < some.size(); ++k)
            EXPECT_EQ(first[k], offsets[k]) << "column " << k << " of the first " << looked;
        }
      }
    }
  }
}

// Random texts of the bytes where UTF-8's rules have edges (leads of every length and their
// limits, continuations at the ends of their ranges, bytes that are never UTF-8): every finder
// gives what passing over the columns gives when the text is well-formed, and declines it when
// not, as a whole line and as a line's first bytes.
TEST_P(edges_test, edges_agree_with_skipping_on_random_text) {
  const utf8_edges_finder find = GetParam().find;
  static const unsigned char pool[] = {'a',  ' ',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                       0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                       0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // Mostly ASCII with some bytes from the pool, or the pool alone; a few texts of some 4,000
    // bytes, past which a finder may go another way.
    const bool dense = round % 4 == 0;
    const std::size_t size =
        round % 1000 == 1 ? 4070 + 2 * static_cast<std::size_t>(round / 1000) : random() % 150;
    std::string text(size, 'a');
    for (char& byte : text) {
      if (dense || random() % 8 == 0) byte = static_cast<char>(pool[random() % sizeof pool]);
    }
    // Well-formed pieces too, so that some long texts pass.
    if (round % 2 == 1) {
      for (char& byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80) byte = 'b';
      }
      for (std::size_t at = random() % 8; at + 4 <= text.size(); at += 5 + random() % 20)
        text.replace(at, 4, "\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD" + 4 * (random() % 2), 4);
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    bool well_formed = true;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = utf8_column_size(text.data() + at, text.size() - at);
      if (n == 1 && static_cast<unsigned char>(text[at]) >= 0x80) well_formed = false;
      at += n;
    }
    const std::size_t total = utf8_columns(text.data(), text.size(), text.size() + 1);
    std::vector<std::size_t> edges;
    for (std::size_t k = 0; k <= total + 1; k += 1 + random() % 5) edges.push_back(k);
    // The same text with bytes past it that may be read but are no part of it.
    std::string readable = text;
    for (int i = 0; i < 40; ++i) readable += static_cast<char>(pool[random() % sizeof pool]);
    for (const std::size_t may_read : {text.size(), readable.size()}) {
      std::vector<std::size_t> offsets(edges.size(), 999);
      std::size_t columns = 999;
      ASSERT_EQ(find(readable.data(), text.size(), may_read, true, edges.data(), edges.size(),
                     offsets.data(), columns),
                well_formed)
          << may_read;
      if (!well_formed) continue;
      EXPECT_EQ(columns, std::min(total, edges.back()));
      for (std::size_t k = 0; k < edges.size(); ++k) {
        ASSERT_EQ(offsets[k], utf8_skip(text.data(), text.size(), edges[k]).bytes)
            << "column " << edges[k] << ", " << may_read;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(columns_test, edges_test, ::testing::ValuesIn(utf8_edges_finders()),
                         [](const auto& finder) { return std::string(finder.param.name); });

// The ASCII check looks at words and bytes: a high byte anywhere, at any length, is seen.
TEST(columns_test, is_ascii_sees_a_high_byte_at_every_place) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string text(size, 'a');
    EXPECT_TRUE(is_ascii(text.data(), size)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const char high : {'\x80', '\xFF', '\xC3'}) {
        std::string t = text;
        t[at] = high;
        EXPECT_FALSE(is_ascii(t.data(), size)) << size << " " << at;
        // Bytes past `size` are not looked at.
        EXPECT_TRUE(is_ascii(t.data(), at)) << size << " " << at;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The cutter under the utf8 rule

struct string_sink : byte_sink {
  std::string bytes;
  void write(const char* data, std::size_t size) override { bytes.append(data, size); }
};

struct cut_view {
  std::string output;
  std::vector<std::string> preview;
  line_counts counts;
  std::size_t high_water = 0;
  bool operator==(const cut_view& o) const {
    return output == o.output && preview == o.preview && counts == o.counts;
  }
};

void PrintTo(const cut_view& v, std::ostream* os) {
  *os << ::testing::PrintToString(v.output) << " ";
  PrintTo(v.counts, os);
}

cut_options options_of(column_rule columns, bool csv = false, bool trim = false,
                       line_rule rule = line_rule::cr) {
  cut_options o;
  o.separator = csv ? "," : ";";
  o.csv = csv;
  o.trim = trim;
  o.rule = rule;
  o.columns = columns;
  return o;
}

// The input cut in blocks of `block` bytes, without the name line.
cut_view cut(const std::string& input, const std::vector<typ_field>& fields,
             const cut_options& options, std::size_t block) {
  string_sink sink;
  line_cutter cutter(fields, options, sink, 64);
  for (std::size_t at = 0; at < input.size(); at += block)
    cutter.feed(input.data() + at, std::min(block, input.size() - at));
  cutter.finish();
  return {sink.bytes, cutter.preview(), cutter.counts(), cutter.carry_high_water()};
}

struct cut_case {
  const char* name;
  std::vector<typ_field> fields;
  cut_options options;
  std::string input;
  std::string output;
};

const std::vector<typ_field> name_city = {field("NAME", 1, 8), field("CITY", 9, 6)};

const cut_case cut_cases[] = {
    {"two-byte letters move later fields in bytes, not in characters", name_city,
     options_of(column_rule::utf8), "M\xC3\xBCller  Z\xC3\xBCrich\r\nSmith   Paris \r\n",
     "M\xC3\xBCller  ;Z\xC3\xBCrich\r\nSmith   ;Paris \r\n"},
    {"three-byte CJK", name_city, options_of(column_rule::utf8),
     "\xE5\xBC\xA0\xE4\xBC\x9F    x \xE5\x8C\x97\xE4\xBA\xAC  y\r\n",
     "\xE5\xBC\xA0\xE4\xBC\x9F    x ;\xE5\x8C\x97\xE4\xBA\xAC  y\r\n"},
    {"four-byte emoji",
     {field("A", 1, 2), field("B", 3, 1)},
     options_of(column_rule::utf8),
     "\xF0\x9F\x98\x80x\xF0\x9F\x8E\x89\r\n",
     "\xF0\x9F\x98\x80x;\xF0\x9F\x8E\x89\r\n"},
    {"a field edge between a letter and its combining mark parts them",
     {field("A", 1, 1), field("B", 2, 3)},
     options_of(column_rule::utf8),
     "e\xCC\x81tat\r\n",
     "e;\xCC\x81ta\r\n"},
    {"bad bytes are a column each",
     {field("A", 1, 2), field("B", 3, 3)},
     options_of(column_rule::utf8),
     "\xFF"
     "ab\x80\xE4\xB8"
     "c\r\n",
     "\xFF"
     "a;b\x80\xE4\r\n"},
    {"a line that ends inside a field gives the whole characters it has", name_city,
     options_of(column_rule::utf8),
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
     "\xA9\xC3\xA9\r\n\xC3\xA9\xC3\xA9\r\n",
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9;\xC3\xA9\r\n"
     "\xC3\xA9\xC3\xA9;\r\n"},
    {"a field of length 0 and one past the line's end",
     {field("Z", 3, 0), field("A", 2, 2), field("P", 20, 2)},
     options_of(column_rule::utf8),
     "\xC3\xA9\xE4\xB8\xAD\xC3\xA9x\r\n",
     ";\xE4\xB8\xAD\xC3\xA9;\r\n"},
    {"quoted for CSV with characters around the quote",
     {field("A", 1, 3), field("B", 4, 2)},
     options_of(column_rule::utf8, true),
     "\xC3\xA9\",\xC3\xBC\xC3\x9F\r\n",
     "\"\xC3\xA9\"\",\",\xC3\xBC\xC3\x9F\r\n"},
    {"trimmed",
     {field("A", 1, 4), field("B", 5, 3)},
     options_of(column_rule::utf8, false, true),
     " \xE4\xB8\xAD  \xC3\xA9 \r\n",
     "\xE4\xB8\xAD;\xC3\xA9\r\n"},
    {"LF line ends", name_city, options_of(column_rule::utf8, false, false, line_rule::lf),
     "M\xC3\xBCller  Z\xC3\xBCrich\nab\r\n", "M\xC3\xBCller  ;Z\xC3\xBCrich\nab;\n"},
    {"under the bytes rule a character is cut through",
     {field("A", 1, 2), field("B", 3, 2)},
     options_of(column_rule::bytes),
     "a\xC3\xA9z\r\n",
     "a\xC3;\xA9z\r\n"},
};

TEST(columns_test, cutter_cuts_characters_at_every_block_size) {
  for (const cut_case& c : cut_cases) {
    SCOPED_TRACE(c.name);
    const cut_view whole = cut(c.input, c.fields, c.options, c.input.size());
    EXPECT_EQ(whole.output, c.output);
    for (std::size_t block = 1; block <= c.input.size(); ++block) {
      SCOPED_TRACE("block " + std::to_string(block));
      EXPECT_EQ(cut(c.input, c.fields, c.options, block), whole);
    }
  }
}

// Lines made of known columns (ASCII, characters of 2 to 4 bytes, and bytes that begin no
// character, none of which can join the next), cut by fields whose edges fall on every kind of
// column and every place in a word: each piece is the columns the field covers, at several
// block sizes.
TEST(columns_test, cutter_pieces_are_the_columns_the_fields_cover) {
  const char* const vocabulary[] = {
      "a",    "b",    " ",    "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
      "\xFF", "\xC0", "\x80", "\xF5"};
  std::uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::vector<std::vector<std::string>> lines;
  std::string input;
  for (int n = 0; n < 60; ++n) {
    std::vector<std::string> columns(next() % 48);
    // Some lines of ASCII only, some of several-byte characters only, most mixed.
    const std::uint32_t kinds = n % 5 == 0 ? 3 : n % 5 == 1 ? 0 : 10;
    for (std::string& column : columns) {
      column = kinds == 0 ? vocabulary[3 + next() % 3] : vocabulary[next() % kinds];
      input += column;
    }
    input += "\r\n";
    lines.push_back(std::move(columns));
  }
  const std::vector<std::vector<typ_field>> layouts = {
      {field("A", 1, 7), field("B", 8, 9), field("C", 17, 1), field("D", 18, 16)},
      {field("A", 3, 5), field("B", 2, 30), field("Z", 9, 0), field("C", 40, 9)},
      {field("A", 1, 1), field("B", 9, 8), field("C", 25, 8), field("D", 33, 15)},
  };
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const std::vector<typ_field>& fields = layouts[l];
    std::string want;
    for (const std::vector<std::string>& columns : lines) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) want += ";";
        const auto from = static_cast<std::size_t>(fields[i].start - 1);
        for (std::size_t k = from; k < from + static_cast<std::size_t>(fields[i].length); ++k)
          if (k < columns.size()) want += columns[k];
      }
      want += "\r\n";
    }
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{5}, std::size_t{64}, input.size()}) {
      SCOPED_TRACE("layout " + std::to_string(l) + ", block " + std::to_string(block));
      EXPECT_EQ(cut(input, fields, options_of(column_rule::utf8), block).output, want);
    }
  }
}

// Lines left out (the first ones, and those that start with a comment mark of several bytes)
// are neither cut nor counted under the utf8 rule either, at every block size: what is left is
// what the other lines alone give.
TEST(columns_test, skipped_and_comment_lines_are_left_out_under_utf8) {
  const std::string data =
      "M\xC3\xBCller  Z\xC3\xBCrich\r\nSmith   Paris \r\n\xE7\x8E\x8B      "
      "\xE5\x8C\x97\xE4\xBA\xAC\r\n";
  const std::string comment = "\xC2\xA7\xC2\xA7";  // two section signs
  const std::string input = "NAME    CITY\r\n\xC3\xA9t\xC3\xA9\r\n" + comment +
                            " Z\xC3\xBCrich, long and \xE4\xB8\xAD\xE6\x96\x87\r\n" + data +
                            comment + "\r\n";
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "csv" : "plain");
    cut_options options = options_of(column_rule::utf8, csv);
    const cut_view want = cut(data, name_city, options, data.size());
    ASSERT_EQ(want.counts.lines, 3u);
    options.skip_lines = 2;
    options.comment = comment;
    for (std::size_t block = 1; block <= input.size(); ++block) {
      SCOPED_TRACE("block " + std::to_string(block));
      EXPECT_EQ(cut(input, name_city, options, block), want);
    }
  }
}

// Lines of ASCII bytes, the one case where both rules must agree, across blocks that make a
// line be held and kept short of its end; also after a line with a character of two bytes in
// the columns looked at (past the fields, where both rules cut alike), which the ASCII lines
// after it follow into the way other lines are cut.
TEST(columns_test, ascii_lines_give_what_the_bytes_rule_gives) {
  const std::vector<typ_field> fields = {field("A", 2, 3), field("B", 5, 4), field("C", 1, 0)};
  const std::string inputs[] = {
      "abcdefghij\r\nabc\r\n\r\nabcdefgh\r\nabcdefg\r\n",
      "a\"b,c d  e\r\n  x  \r\n",
      "a much longer line than any field reaches, longer than what the cutter keeps of it\r\nx",
      "abcdefgh\xC3\xA9\r\nabcdefghij\r\nabc\r\n\r\na\"b,c d  e\r\nabcdefgh\r\nx",
  };
  for (const bool csv : {false, true}) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(::testing::PrintToString(input) + (csv ? " csv" : ""));
      for (std::size_t block = 1; block <= input.size(); ++block) {
        const cut_view bytes = cut(input, fields, options_of(column_rule::bytes, csv, csv), block);
        EXPECT_EQ(cut(input, fields, options_of(column_rule::utf8, csv, csv), block), bytes)
            << "block " << block;
      }
    }
  }
}

// Lines are shorter or longer than the farthest column counted in columns of the rule, also
// when a line spans blocks and only its start is kept.
TEST(columns_test, line_counts_follow_the_rule) {
  struct count_case {
    const char* name;
    column_rule columns;
    std::string input;
    std::uint64_t shorter, longer;
  };
  const std::string e = "\xC3\xA9";  // 2 bytes, 1 character
  const std::string cjk = "\xE4\xB8\xAD";
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string long_line;
  for (int i = 0; i < 40; ++i) long_line += emoji;
  const count_case cases[] = {
      {"as long as the column in characters", column_rule::utf8, e + e + "ab\r\n", 0, 0},
      {"the same line in bytes", column_rule::bytes, e + e + "ab\r\n", 0, 1},
      {"shorter in characters only", column_rule::utf8, cjk + "x\r\n", 1, 0},
      {"one character longer", column_rule::utf8, cjk + cjk + cjk + cjk + cjk + "\r\n", 0, 1},
      {"one bad byte longer", column_rule::utf8, "abcd\xE4\xB8\r\n", 0, 1},
      {"far longer, in four-byte characters", column_rule::utf8, long_line + "\r\n", 0, 1},
      {"a last line without line end", column_rule::utf8, "ab\r\n" + cjk + emoji + e + "x", 1, 0},
  };
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 3, 2)};
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t block = 1; block <= c.input.size(); ++block) {
      const cut_view v = cut(c.input, fields, options_of(c.columns), block);
      EXPECT_EQ(v.counts.column, 4u);
      EXPECT_EQ(v.counts.shorter, c.shorter) << "block " << block;
      EXPECT_EQ(v.counts.longer, c.longer) << "block " << block;
      // What is kept of a line is bounded by the columns, not by the line.
      EXPECT_LE(v.high_water, c.columns == column_rule::utf8 ? 4u * 5u : 4u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole runs of a file padded by characters

class quiet_host : public run_host {
 public:
  void tell(notice_kind, const std::string&, const std::string&) override {}
  bool ask(const std::string&, const std::string&) override { return true; }
  void busy(bool) override {}
  void set_output_path(const std::string&) override {}
};

// The characters of valid UTF-8 text: its bytes that do not continue a sequence.
std::size_t characters_of(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string padded(const std::string& value, std::size_t width) {
  return value + std::string(width - characters_of(value), ' ');
}

// A file of NAME (10 characters), CITY (8) and CODE (3) padded by characters, as Python's
// f"{name:<10}" writes it, with the pieces each line must give.
struct padded_file {
  std::string text;
  std::vector<std::vector<std::string>> pieces;
};

padded_file padded_file_of(const std::string& line_end) {
  const std::vector<std::string> names = {"M\xC3\xBCller",
                                          "Jos\xC3\xA9",
                                          "Stra\xC3\x9F"
                                          "er",
                                          "\xE7\x8E\x8B\xE8\x8A\xB3",
                                          "Smith",
                                          "Ren\xC3\xA9\xF0\x9F\x98\x80",
                                          "O\xCC\x88zil",
                                          "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D"};
  const std::vector<std::string> cities = {"Z\xC3\xBCrich", "\xE5\x8C\x97\xE4\xBA\xAC", "Paris",
                                           "K\xC3\xB6ln",
                                           "\xF0\x9F\x8C\x8D"
                                           "Earth"};
  padded_file f;
  for (std::size_t i = 0; i < 9; ++i) {
    const std::string name = padded(names[i % names.size()], 10);
    const std::string city = padded(cities[(i * 3) % cities.size()], 8);
    const std::string code = std::to_string(100 + i);
    f.text += name + city + code + line_end;
    f.pieces.push_back({name, city, code});
  }
  return f;
}

struct run_view {
  run_outcome outcome;
  std::string output;
  line_counts counts;
  bool operator==(const run_view&) const = default;
};

void PrintTo(const run_view& v, std::ostream* os) {
  *os << ::testing::PrintToString(v.output.substr(0, 200)) << " ";
  PrintTo(v.counts, os);
}

run_view run_of(const std::string& input, const std::vector<typ_field>& fields, line_rule rule,
                column_rule columns, unsigned jobs, std::size_t chunk) {
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
  request.names_wanted = false;
  request.line_end = rule;
  request.columns = columns;
  request.count_line_feeds = true;
  request.jobs = jobs;
  run_tuning tuning;
  tuning.chunk_size = chunk;
  quiet_host host;
  const run_result result = run_extraction(request, host, tuning);
  return {result.outcome, read_bytes(dir / "out.txt"), result.counts};
}

TEST(columns_test, a_file_padded_by_characters_gives_its_pieces_at_every_chunk_size) {
  const std::vector<typ_field> fields = {field("NAME", 1, 10), field("CITY", 11, 8),
                                         field("CODE", 19, 3)};
  for (const line_rule rule : {line_rule::cr, line_rule::lf}) {
    const std::string line_end = rule == line_rule::lf ? "\n" : "\r\n";
    const padded_file file = padded_file_of(line_end);
    std::string expected;
    for (const auto& p : file.pieces) expected += p[0] + ";" + p[1] + ";" + p[2] + line_end;
    const run_view one = run_of(file.text, fields, rule, column_rule::utf8, 1, 0);
    ASSERT_EQ(one.outcome, run_outcome::done);
    EXPECT_EQ(one.output, expected);
    EXPECT_EQ(one.counts.shorter + one.counts.longer, 0u);
    // Chunk edges fall inside characters of every length, and on every byte of a line end.
    for (std::size_t chunk = 1; chunk <= file.text.size() + 1; ++chunk) {
      for (const unsigned jobs : {2u, 5u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk) + ", " + std::to_string(jobs) + " jobs");
        EXPECT_EQ(run_of(file.text, fields, rule, column_rule::utf8, jobs, chunk), one);
      }
    }
  }
}

// Bad bytes, combining marks and a line longer than what is kept, in chunks of every size.
TEST(columns_test, chunks_give_what_one_stream_gives_with_bad_bytes_and_long_lines) {
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 4, 3)};
  std::string long_line;
  for (int i = 0; i < 12; ++i) long_line += "\xE4\xB8\xAD\xC3";
  const std::string inputs[] = {
      "\xFF"
      "ab\x80\xE4\xB8"
      "cdef\r\ne\xCC\x81\xCC\x81xyz\r\r\n\n" +
          long_line + "\r\nq",
      long_line + long_line,
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    const run_view one = run_of(input, fields, line_rule::cr, column_rule::utf8, 1, 0);
    ASSERT_EQ(one.outcome, run_outcome::done);
    for (std::size_t chunk = 1; chunk <= input.size() + 1; ++chunk) {
      for (const unsigned jobs : {2u, 5u}) {
        EXPECT_EQ(run_of(input, fields, line_rule::cr, column_rule::utf8, jobs, chunk), one)
            << "chunk " << chunk << ", " << jobs << " jobs";
      }
    }
  }
}

// Two byte ranges split at every byte, inside characters too, give together the whole run.
TEST(columns_test, byte_ranges_give_together_what_the_whole_file_gives) {
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 4, 3)};
  std::string long_line;
  for (int i = 0; i < 8; ++i) long_line += "\xF0\x9F\x98\x80\xC3";
  const std::string input =
      "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87x\r\n" + long_line + "\r\n\xFF\xE4\xB8z";
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  auto cut_range_of = [&](std::optional<byte_range> range) {
    run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
    request.columns = column_rule::utf8;
    request.names_wanted = false;
    request.range = range;
    quiet_host host;
    EXPECT_EQ(run_extraction(request, host).outcome, run_outcome::done);
    return read_bytes(dir / "out.txt");
  };
  const std::string whole = cut_range_of(std::nullopt);
  for (std::uint64_t at = 0; at <= input.size(); ++at) {
    EXPECT_EQ(cut_range_of(byte_range{0, at}) + cut_range_of(byte_range{at, input.size()}), whole)
        << "split at " << at;
  }
}

// ---------------------------------------------------------------------------------------------
// The profile under the utf8 rule, and the rule a file follows

file_profile profile_of(const std::string& input, column_rule columns, std::size_t block,
                        unsigned jobs) {
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  profile_options options;
  options.columns = columns;
  options.block_size = block;
  options.jobs = jobs;
  return profile_file(dir / "in.txt", options).value_or(file_profile{});
}

// Well-formed UTF-8 text with each character of several bytes made one byte, 0x80, which is
// neither a space nor a digit: its profile in bytes is the text's profile in characters, first
// lines included (they hold the same byte for such a character).
std::string one_byte_per_character(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if ((b & 0xC0) != 0x80) {
      out += '\x80';
    }
  }
  return out;
}

TEST(columns_test, profile_counts_characters_at_every_block_size_and_in_parts) {
  const std::string inputs[] = {
      "M\xC3\xBCller  Z\xC3\xBCrich 12\r\nSmith   Paris  7\r\n\xE7\x8E\x8B    "
      "\xE5\x8C\x97\xE4\xBA\xAC   301\r\n",
      "  \xF0\x9F\x98\x80 9\r\n\r\ne\xCC\x81  \xE4\xB8\xAD\r\n 1",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    file_profile want = profile_of(one_byte_per_character(input), column_rule::bytes, 1 << 20, 1);
    ASSERT_GT(want.lines, 0u);
    for (const unsigned jobs : {1u, 2u, 5u}) {
      for (std::size_t block = 1; block <= input.size() + 1; ++block) {
        file_profile got = profile_of(input, column_rule::utf8, block, jobs);
        EXPECT_TRUE(got.fits.has_value());
        got.fits.reset();
        EXPECT_EQ(got, want) << "block " << block << ", " << jobs << " jobs";
      }
    }
  }
}

// Lines left out of the profile under the utf8 rule, in one pass and in parts: the profile of
// the other lines alone.
TEST(columns_test, the_profile_under_utf8_leaves_out_skipped_and_comment_lines) {
  const std::string data =
      "M\xC3\xBCller  Z\xC3\xBCrich 12\r\nSmith   Paris  7\r\n\xE7\x8E\x8B    "
      "\xE5\x8C\x97\xE4\xBA\xAC   301\r\n";
  const std::size_t second = data.find('\n') + 1;
  const std::string input = "\xC3\xA9t\xC3\xA9 title\r\n" + data.substr(0, second) +
                            "\xC2\xA7 a note \xE4\xB8\xAD\r\n" + data.substr(second);
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    profile_options options;
    options.columns = column_rule::utf8;
    options.jobs = jobs;
    options.skip_lines = 1;
    options.comment = "\xC2\xA7";
    const file_profile got = profile_file(dir / "in.txt", options).value_or(file_profile{});
    file_profile want = profile_of(data, column_rule::utf8, 1 << 20, jobs);
    EXPECT_EQ(got, want);
  }
}

// Column names over a file padded by characters are told as a header under the utf8 rule: the
// first lines are looked at in the columns the profile counts, not in bytes.
TEST(columns_test, a_header_over_characters_is_told_under_utf8) {
  const std::string u = "\xC3\xBC";  // ü
  const std::string input =
      "CODE NAME        AMOUNT\r\n"
      "A001  D" +
      u + "p" + u +
      "nt    1520.50\r\n"
      "B2    L" +
      u + " G" + u +
      "ll     -3.10\r\n"
      "C003  N" +
      u +
      "           0.00\r\n"
      "D004  M" +
      u + "rt" + u + "n    2000.00\r\n";
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    const file_profile profile = profile_of(input, column_rule::utf8, 1 << 20, jobs);
    ASSERT_EQ(profile.first_lines.size(), 5u);
    EXPECT_EQ(profile.first_lines[1], "A001  D\x80p\x80nt    1520.50");
    EXPECT_EQ(header_lines(profile), 1u);
  }
}

TEST(columns_test, the_profile_tells_which_rule_a_file_follows) {
  const std::string u = "\xC3\xBC";        // ü
  const std::string cjk = "\xE5\x8C\x97";  // 北
  struct rule_case {
    const char* name;
    std::string input;
    std::optional<column_rule> followed;
  };
  const rule_case cases[] = {
      {"padded by characters: one length in characters",
       "M" + u + "ller  1\r\nSmith   2\r\n" + cjk + cjk + "      3\r\n", column_rule::utf8},
      {"padded by bytes: one length in bytes",
       "M" + u + "ller 1\r\nSmith   2\r\n" + cjk + cjk + "  3\r\n", column_rule::bytes},
      {"padded by characters, ragged: the gap is clean in characters only",
       "M" + u + "ller  1\r\nSmith   22\r\n" + cjk + cjk + "      333\r\nJo      4444\r\n",
       column_rule::utf8},
      {"padded by bytes, ragged: the gap is clean in bytes only",
       "M" + u + "ller 1\r\nSmith   22\r\n" + cjk + cjk + "  333\r\nJo      4444\r\n",
       column_rule::bytes},
      {"characters only in the last field: both rules fit",
       "1 M" + u + "ller\r\n2 Smith\r\n3 " + cjk + "\r\n", std::nullopt},
      {"ASCII text", "Muller  1\r\nSmith   2\r\n", std::nullopt},
      {"Latin-1 text", "M\xFCller  1\r\nSmith   2\r\nJos\xE9    3\r\n", std::nullopt},
  };
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const column_rule rule : {column_rule::bytes, column_rule::utf8}) {
      for (const unsigned jobs : {1u, 3u}) {
        EXPECT_EQ(rule_followed(profile_of(c.input, rule, 1 << 20, jobs)), c.followed);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
