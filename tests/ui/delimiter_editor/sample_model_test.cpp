// Tests of what the sample pane draws, worked out without widgets, and of the one way the
// windows show bytes, which the field list and the pane share.
#include "ui/delimiter_editor/sample_model.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/field.h"
#include "tests/ui/qt_printers.h"
#include "ui/qt_text.h"

namespace quorvane {
namespace {

// Checks, with tables of cases and no window, how the pane turns data into columns.
// `columns_of_line` gives the range a list line covers, or nothing if the line is unusable;
// `cells_of_bytes` and `cells_of_line` turn the bytes of a sample line into cells, one for each
// byte or, under the UTF-8 rule, one for each character. The last test holds the cells against
// `text_of_bytes`, so that the list and the pane read the same bytes as the same characters.
TEST(sample_model, a_line_covers_start_to_start_plus_length_minus_one_when_usable) {
  struct case_row {
    const char* name;
    std::string line;
    std::optional<column_range> columns;
  };
  // The stop given in the line has no say: 26 with length 12 ends at 26 + 12 - 1 = 37 although the
  // line states 99. A start of 2.5 rounds to the even 2, so length 3 ends at 4. The highest usable
  // start is 32767, and 40000 gives no range.
  const case_row rows[] = {
      {"ordinary field", format_field_line("ID", "1", "5", "5"), column_range{1, 5}},
      {"stop box ignored", format_field_line("CITY", "26", "12", "99"), column_range{26, 37}},
      {"leading spaces", format_field_line("A", " 7", " 3", " 9"), column_range{7, 9}},
      {"half rounds to even", format_field_line("A", "2.5", "3", ""), column_range{2, 4}},
      {"highest start", format_field_line("A", "32767", "1", ""), column_range{32767, 32767}},
      {"blank start", format_field_line("A", "", "5", "5"), std::nullopt},
      {"blank length", format_field_line("A", "3", "", "5"), std::nullopt},
      {"start 0", format_field_line("A", "0", "5", "4"), std::nullopt},
      {"length 0", format_field_line("A", "3", "0", "2"), std::nullopt},
      {"negative length", format_field_line("A", "3", "-2", "0"), std::nullopt},
      {"start beyond 16 bits", format_field_line("A", "40000", "2", ""), std::nullopt},
      {"empty line", "", std::nullopt},
      {"name only", "CLIENT", std::nullopt},
  };
  for (const case_row& row : rows) {
    EXPECT_EQ(columns_of_line(row.line), row.columns) << row.name;
  }
}

TEST(sample_model, every_byte_takes_one_column) {
  struct case_row {
    const char* name;
    std::string bytes;
    std::vector<char32_t> codes;  // 0: a later byte of the character before
    std::vector<bool> marks;
  };
  // The control bytes are built with an explicit length because the literal begins with a zero
  // byte, which would otherwise end it. The bytes ED A0 80 would decode to the surrogate D800,
  // which UTF-8 does not allow, so each byte stands for itself.
  const case_row rows[] = {
      {"ASCII", "Ab 1", {U'A', U'b', U' ', U'1'}, {false, false, false, false}},
      {"tab and line feed one mark each",
       "a\tb\nc",
       {U'a', U'\u2192', U'b', U'\u21b5', U'c'},
       {false, true, false, true, false}},
      {"control bytes",
       std::string("\0\x1f\x7f", 3),
       {U'\u00b7', U'\u00b7', U'\u00b7'},
       {true, true, true}},
      {"UTF-8 e acute spans its two bytes",
       "\xc3\xa9x",
       {U'\u00e9', 0, U'x'},
       {false, false, false}},
      {"UTF-8 euro sign spans three", "\xe2\x82\xac", {U'\u20ac', 0, 0}, {false, false, false}},
      {"lone Latin-1 byte", "\xe9t\xe9", {U'\u00e9', U't', U'\u00e9'}, {false, false, false}},
      {"cut sequence shown as Latin-1", "\xc3(", {U'\u00c3', U'('}, {false, false}},
      {"surrogate is not UTF-8",
       "\xed\xa0\x80",
       {U'\u00ed', U'\u00a0', U'\u00b7'},
       {false, false, true}},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<sample_cell> cells = cells_of_bytes(row.bytes);
    // Stops the test on a wrong count, because the loop below uses the same index in the cells,
    // the codes and the marks.
    ASSERT_EQ(cells.size(), row.bytes.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].code, row.codes[i]) << i;
      EXPECT_EQ(cells[i].mark, row.marks[i]) << i;
    }
  }
  // The first cell of a character carries its width in columns; the two cells after it have code
  // 0.
  EXPECT_EQ(cells_of_bytes("\xe2\x82\xac")[0].span, 3);
}

// Counted in UTF-8 characters, each column is one character as the run counts it: a character
// of any size one column, any byte that begins none one column, a combining mark its own.
TEST(sample_model, every_character_takes_one_column_under_utf8) {
  struct case_row {
    const char* name;
    std::string bytes;
    std::vector<char32_t> codes;
  };
  // The second row has 2 + 3 + 4 + 1 = 10 bytes but 4 columns. C0 AF would be a second way to
  // write the one-byte "/", so it is not taken as a character and gives two columns.
  const case_row rows[] = {
      {"ASCII", "Ab 1", {U'A', U'b', U' ', U'1'}},
      {"two, three and four bytes",
       "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80!",
       {U'\u00e9', U'\u4e2d', U'\U0001f600', U'!'}},
      {"a combining mark is a column", "e\xCC\x81x", {U'e', U'\u0301', U'x'}},
      {"invalid bytes one column each", "\xFFz\xE9", {U'\u00ff', U'z', U'\u00e9'}},
      {"a cut sequence byte by byte", "\xE4\xB8(", {U'\u00e4', U'\u00b8', U'('}},
      {"a surrogate byte by byte", "\xED\xA0\x80", {U'\u00ed', U'\u00a0', U'\u00b7'}},
      {"an overlong form byte by byte", "\xC0\xAF", {U'\u00c0', U'\u00af'}},
      {"tab a mark of one column", "\xC3\xBC\tb", {U'\u00fc', U'\u2192', U'b'}},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    // No cell has code 0 under this rule: a character of several bytes is a single cell of span 1.
    const std::vector<sample_cell> cells = cells_of_line(row.bytes, column_rule::utf8);
    ASSERT_EQ(cells.size(), row.codes.size());
    // As many columns as the run counts in the line.
    EXPECT_EQ(cells.size(), utf8_columns(row.bytes.data(), row.bytes.size(), row.bytes.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].code, row.codes[i]) << i;
      EXPECT_EQ(cells[i].span, 1) << i;
    }
    // Counted in bytes, the same line keeps one column per byte.
    const std::vector<sample_cell> in_bytes = cells_of_line(row.bytes, column_rule::bytes);
    ASSERT_EQ(in_bytes.size(), row.bytes.size());
    const std::vector<sample_cell> plain = cells_of_bytes(row.bytes);
    for (std::size_t i = 0; i < in_bytes.size(); ++i) {
      EXPECT_EQ(in_bytes[i].code, plain[i].code) << i;
      EXPECT_EQ(in_bytes[i].span, plain[i].span) << i;
    }
  }
}

// The characters the pane draws for a line, marks left out.
QString text_of_cells(const std::vector<sample_cell>& cells) {
  QString text;
  for (const sample_cell& cell : cells) {
    // A cell with code 0 is a later byte of the character before it, so the three cells of a euro
    // sign add one character. Going through UCS-4 lets a character beyond the basic plane become
    // the two units a QString needs.
    if (cell.code != 0) text += QString::fromUcs4(&cell.code, 1);
  }
  return text;
}

TEST(sample_model, the_list_and_the_pane_show_the_same_bytes_as_the_same_characters) {
  struct case_row {
    const char* name;
    std::string bytes;
    QString shown;
  };
  const case_row rows[] = {
      {"ASCII", "CODE          1    5    5", "CODE          1    5    5"},
      {"UTF-8", "caf\xc3\xa9", QString::fromUtf8("caf\u00e9")},
      {"Latin-1", "caf\xe9", QString::fromUtf8("caf\u00e9")},
      {"UTF-8 beside a stray Latin-1 byte", "\xc3\xa9t\xe9", QString::fromUtf8("\u00e9t\u00e9")},
      {"cut sequence", "\xe2\x82\xac\xe2\x82", QString::fromUtf8("\u20ac\u00e2\u0082")},
      {"beyond the basic plane", "\xf0\x9f\x98\x80!", QString::fromUtf8("\U0001f600!")},
      {"overlong form", "\xc0\xaf", QString::fromUtf8("\u00c0\u00af")},
  };
  for (const case_row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(text_of_bytes(row.bytes), row.shown) << "the list";
    const std::vector<sample_cell> cells = cells_of_bytes(row.bytes);
    // One marked cell takes the whole row out of the comparison with the pane, since the mark's
    // code is that of the symbol drawn and not of the byte.
    bool marked = false;
    for (const sample_cell& cell : cells) marked = marked || cell.mark;
    // A control character is a faint mark in the pane's column, its own character in a list.
    if (!marked) {
      EXPECT_EQ(text_of_cells(cells), row.shown) << "the pane";
    }
  }
}

}  // namespace
}  // namespace quorvane
