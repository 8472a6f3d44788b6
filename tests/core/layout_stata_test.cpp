// Tests of the Stata reader: infile dictionaries, infix dictionaries and the infix command of
// .do files, and what cannot be a one-line fixed layout.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/layout_source.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::spans_of;

// Feeds small Stata sources, written inline, through the layout reader and checks what comes back.
// Accepted texts go through layout_of, and the resulting layout is compared with the construct
// name, the field spans and the settings about lines and records. Texts that cannot become a fixed
// layout of one line per record go through expect_refused with a line number and a piece of
// message. The cases sit in tables, so a new form is usually one more row.
TEST(layout_stata_test, forms_of_dictionaries_and_infix) {
  const struct {
    const char* name;
    std::string text;
    std::string construct;
    // One name:first-last entry per field, in order, with columns counted from 1 and both ends
    // included: _column(7) with %6s gives 7-12.
    std::string spans;
    // Rows that leave out this member and the two after it still check them: the layout must then
    // skip no lines, carry no record length and count no implied decimals.
    std::uint64_t skip = 0;
    std::optional<std::uint64_t> lrecl = std::nullopt;
    // Counts fields with implied decimals, not decimal places: the single %6.2f field gives 1.
    std::size_t implied = 0;
  } cases[] = {
      {"an infile dictionary with _column, types, %w formats and labels",
       "infile dictionary {\n*comment line\n_column(1   )   byte rectype %2f \"Record Type\"\n"
       "_column(3) int year %4f\n_column(7)   str6 hhx %6s \"Household\"\n"
       "_column(15)  str2 px %2s\n}\n",
       "Stata dictionary", "rectype:1-2 year:3-6 hhx:7-12 px:15-16"},
      {"dictionary using a file; fields go on from the one before; _skip",
       "dictionary using survey.dat {\n  id %4f\n  _skip(2)\n  name %10s\n  _skip\n  age %3f\n}\n",
       "Stata dictionary", "id:1-4 name:7-16 age:18-20"},
      {"_firstlineoffile, _lrecl, _lines(1), _line(1) and implied decimals of %w.df",
       "infile dictionary using x.raw {\n_firstlineoffile(3)\n_lrecl(80)\n_lines(1)\n_line(1)\n"
       "_column(1) float w %6.2f\n_column(7) x %3f\n}\n",
       "Stata dictionary", "w:1-6 x:7-9", 2, 80, 1},
      {"a field without a width ends at the next _column()",
       "dictionary {\n_column(1) str name\n_column(9) age %2f\n}\n", "Stata dictionary",
       "name:1-8 age:9-10"},
      {"comments // and /* */ in a dictionary, and the text after its brace",
       "infile dictionary { // the layout\n/* two\nlines */ _column(1) a %2f // first\n"
       "_column(3) b %2s\n}\nfree text after the dictionary\n",
       "Stata dictionary", "a:1-2 b:3-4"},
      {"an infix dictionary, its directives about lines",
       "infix dictionary using data.raw {\n1 lines\n_firstlineoffile(2)\n_lrecl(20)\n"
       "  rectype 1-2\n  str hhx 7-12\n  int age 13\n  1: wt 14-19\n}\n",
       "Stata infix dictionary", "rectype:1-2 hhx:7-12 age:13-13 wt:14-19", 1, 20},
      {"variable names that begin with _", "dictionary {\n_column(1) _id %2f\n _skip _x %1s\n}\n",
       "Stata dictionary", "_id:1-2 _x:4-4"},
      {"the infix command with /// continuations",
       "clear\ninfix rectype 1 - 2 srvy_yr 3 - 6 ///\n  str hhx 7 - 12 /// the household\n"
       "  wt 13-18 using \"$DAT/data.dat\", clear\nlabel variable hhx \"x\"\n",
       "Stata infix", "rectype:1-2 srvy_yr:3-6 hhx:7-12 wt:13-18"},
      {"quietly infix under #delimit ;, its comments and blank lines",
       "log using x.log\n#delimit ;\nclear;\nset mem 200m;\n* INPUT ALL VARIABLES;\n"
       "quietly infix\n      rectype 1 - 2      srvy_yr 3 - 6\n\n  str hhx 7 -  12\n"
       "using \"$DAT/2005/samadult.dat\";\nreplace x = 1;\n#delimit cr\n",
       "Stata infix", "rectype:1-2 srvy_yr:3-6 hhx:7-12"},
  };
  for (const auto& c : cases) {
    // The rows share the same assertions, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, layout_format::stata);
    EXPECT_EQ(l.construct, c.construct);
    // In the row with _skip, id takes 1-4, _skip(2) passes 5-6, name takes 7-16, a bare _skip
    // passes column 17 alone, and age takes 18-20.
    EXPECT_EQ(spans_of(l), c.spans);
    // The directive names the first data line, so the lines to skip are one fewer:
    // _firstlineoffile(3) gives 2.
    EXPECT_EQ(l.skip_lines, c.skip);
    EXPECT_EQ(l.record_length, c.lrecl);
    EXPECT_EQ(l.implied_decimals, c.implied);
  }
}

TEST(layout_stata_test, value_labels_are_noted) {
  // The label name after the colon must not end up in the field name, which stays sex.
  const layout dictionary = layout_of("dictionary {\n_column(1) byte sex:sexlbl %1f\n}\n");
  EXPECT_EQ(spans_of(dictionary), "sex:1-1");
  EXPECT_EQ(dictionary.notes, std::vector<std::string>{"value labels ignored"});
  const layout do_file = layout_of(
      "infix a 1-2 using x.dat\nlabel define yn 1 \"yes\" 2 \"no\"\nlabel values a yn\n"
      "mvdecode a, mv(9)\n");
  // Label define and label values together give a single note. The parentheses keep the commas in
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(do_file.notes,
            (std::vector<std::string>{"value labels ignored", "missing-value codes ignored"}));
}

TEST(layout_stata_test, refusals_name_the_line_and_the_construct) {
  const struct {
    const char* name;
    std::string text;
    // Counted from 1. With several faulty fields the first is named; a missing brace is reported
    // at the last line of text, and a second infix command at its own line.
    std::size_t line;
    // A field without a width is refused only where no later _column() can end it, hence the row
    // whose last field has none.
    std::string part;
  } cases[] = {
      {"_lines above 1", "dictionary {\n_lines(2)\n_column(1) a %2f\n}\n", 2, "_lines(2)"},
      {"_line(2)", "dictionary {\n_column(1) a %2f\n_line(2)\n_column(1) b %2f\n}\n", 3,
       "_line(2)"},
      {"_newline", "dictionary {\n_column(1) a %2f\n_newline\n b %2f\n}\n", 3, "_newline"},
      {"fields without positions or widths", "dictionary {\n  a\n  b\n}\n", 2, "no width"},
      {"the last field without a width", "dictionary {\n_column(1) a %2f\n_column(3) b\n}\n", 3,
       "b has no width"},
      {"a format that is no input format", "dictionary {\n_column(1) a %tc\n}\n", 2, "%tc"},
      {"an unknown directive", "dictionary {\n_colum(1) a %2f\n}\n", 2, "_colum"},
      {"a dictionary without its brace", "dictionary {\n_column(1) a %2f\n", 2, "closing }"},
      {"infix over two lines", "infix 2 lines 1: a 1-2 2: b 1-2 using x.dat\n", 1, "2 lines"},
      {"infix reading a second line", "infix a 1-2 2: b 1-2 using x.dat\n", 1, "2:"},
      {"infix using a dictionary file", "infix using nhis.dct\n", 1, "nhis.dct"},
      {"two infix commands", "infix a 1-2 using x.dat\ninfix b 1-2 using y.dat\n", 2,
       "first is at line 1"},
      {"infix without using", "infix a 1-2 b 3-4\n", 1, "without using"},
      {"columns that end before they begin", "infix a 5-2 using x\n", 1, "5-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(c.text, c.line, c.part);
  }
}

}  // namespace
}  // namespace quorvane
