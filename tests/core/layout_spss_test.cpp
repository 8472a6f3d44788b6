// Tests of the SPSS syntax reader: the forms of DATA LIST, GET DATA and FILE HANDLE that data
// providers publish, and the constructs that cannot be a one-line fixed layout.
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

// Each row is SPSS syntax holding one DATA LIST, written in another of its accepted forms. The
// loop compares the fields as NAME:first-last, counted from 1, and holds all rows to the same
// format and construct name.
TEST(layout_spss_test, forms_of_data_list) {
  const struct {
    const char* name;
    std::string text;
    std::string spans;
    std::uint64_t skip = 0;
    // Counts fields, not decimal places, and after a TO list is expanded: "V1 TO V3 1-9 (1)" gives
    // 3. A format with zero decimals, such as (F,0), is not counted.
    std::size_t implied = 0;
  } cases[] = {
      {"columns, the last field's period at the end of its line",
       "DATA LIST FILE='x.txt' /\n  ID 1-4 NAME 5-14 (A) AGE 15-16.\n",
       "ID:1-4 NAME:5-14 AGE:15-16"},
      {"one column, and the period alone on the last line",
       "DATA LIST FILE=\"x\" /\nSEX 1\nAGE 2-3\n   .\n", "SEX:1-1 AGE:2-3"},
      {"a period behind a space", "data list /v176 642 .\n", "v176:642-642"},
      {"keywords in any case and abbreviated, FIXED, RECORDS=1, TABLE",
       "Data List File=IN Fixed Records=1 Table /1 A 1-2 B 3-4.\n", "A:1-2 B:3-4"},
      {"NOTABLE, and variables beginning in column 1",
       "DATA LIST FILE=IN NOTABLE /\nA 1-2\nB 3-4.\n", "A:1-2 B:3-4"},
      {"a blank line, also right after the slash, does not end the command",
       "DATA LIST FILE=IN /\n\n   A 1-2\n\n   B 3-4\n\n.\n", "A:1-2 B:3-4"},
      {"no slash before the first field", "DATA LIST FILE=IN A 1-2 B 3-4.\n", "A:1-2 B:3-4"},
      {"spaces around the dash", "DATA LIST / WB16REL  1 - 1  WB16YRID 2 - 6 .\n",
       "WB16REL:1-1 WB16YRID:2-6"},
      {"SKIP=n", "DATA LIST FILE=IN SKIP=2 / A 1-2.\n", "A:1-2", 2},
      {"a TO list divides the columns equally", "DATA LIST / ID 1-2 V1 TO V3 3-8 (A).\n",
       "ID:1-2 V1:3-4 V2:5-6 V3:7-8"},
      {"TO keeps the width of the first name's digits", "DATA LIST / Q08 TO Q11 1-4.\n",
       "Q08:1-1 Q09:2-2 Q10:3-3 Q11:4-4"},
      {"names without TO share the columns too", "DATA LIST / A B C 1-6.\n", "A:1-2 B:3-4 C:5-6"},
      {"implied decimals: (d), (F,d), (Fw.d); (A) and (F,0) have none",
       "DATA LIST / W 1-6 (2) X 7-9 (F,1) Y 10-14 (F5.2) S 15-16 (A) Z 17-18 (F,0).\n",
       "W:1-6 X:7-9 Y:10-14 S:15-16 Z:17-18", 0, 3},
      {"implied decimals counted for each field of a TO list", "DATA LIST / V1 TO V3 1-9 (1).\n",
       "V1:1-3 V2:4-6 V3:7-9", 0, 3},
      {"a format list after the names: widths, nX and Tn",
       "DATA LIST / A B C D (F8.2, A10, 2X, N3, T40, A2).\n", "A:1-8 B:9-18 C:21-23 D:40-41", 0, 1},
      {"a format list goes on from the end of the field before it",
       "DATA LIST / ID 1-4 X Y (2A3).\n", "ID:1-4 X:5-7 Y:8-10"},
      {"repeat counts before formats and groups", "DATA LIST / V1 TO V4 (2(F1,1X), 2A2).\n",
       "V1:1-1 V2:3-3 V3:5-6 V4:7-8"},
      {"formats left over take no field", "DATA LIST / A (A2, A3, 4X).\n", "A:1-2"},
      {"a comment command, /* */ comments, and a command that ends at its period",
       "* a comment that\n  runs on. \nDATA LIST /* here */ / A 1-2 /* and here\n B 3-4.\n",
       "A:1-2 B:3-4"},
      {"a comment command of a whole boxed header",
       "*----*\n | DATA LIST: text  |\n *------.\nDATA LIST / A 1-2.\n", "A:1-2"},
      {"a variable named COMMENT inside the command",
       "DATA LIST /\nA 1-2\ncomment 3-4 (A)\nB 5-6.\nCOMMENT done.\n", "A:1-2 comment:3-4 B:5-6"},
      {"a DATA LIST without its period ends where the next command begins in column 1",
       "DATA LIST / A 1-2\n B 3-4\nVARIABLE LABELS A 'x'.\n", "A:1-2 B:3-4"},
  };
  // Columns after a list of names are shared equally: "V1 TO V3 3-8" has 6 columns for 3 names,
  // hence 3-4, 5-6 and 7-8. In a format list nX and Tn only move the position. In "(F8.2, A10, 2X,
  // N3, T40, A2)" A takes 1-8, B 9-18, columns 19-20 are skipped, C takes 21-23, and T40 sets D to
  // 40-41. A repeat count covers the whole group, so "2(F1,1X), 2A2" puts V1 in 1, V2 in 3, V3 in
  // 5-6 and V4 in 7-8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, layout_format::spss);
    EXPECT_EQ(l.construct, "SPSS DATA LIST");
    EXPECT_EQ(spans_of(l), c.spans);
    EXPECT_EQ(l.skip_lines, c.skip);
    EXPECT_EQ(l.implied_decimals, c.implied);
    // No row has a FILE HANDLE, so the length must stay unset and must not be worked out from the
    // last column.
    EXPECT_EQ(l.record_length, std::nullopt);
  }
}

TEST(layout_spss_test, file_handle_gives_the_record_length) {
  const struct {
    const char* name;
    std::string text;
    // Unset when no length applies, which is different from a length of 0.
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"LRECL after a slash",
       "FILE HANDLE DATA / NAME=\"d.txt\" /LRECL=630.\nDATA LIST FILE=DATA / A 1-2.\n", 630},
      {"LRECL without a slash, spaces around =",
       "FILE HANDLE PSID / NAME = '[PATH]\\x.txt' LRECL = 419 .\nDATA LIST FILE = PSID FIXED /"
       "\n A 1-2.\n",
       419},
      {"the handle named in another case",
       "file handle In /name='d' lrecl=80.\ndata list file=IN"
       " / A 1-2.\n",
       80},
      {"a handle that DATA LIST does not use",
       "FILE HANDLE OTHER /NAME='d' /LRECL=80.\nDATA LIST FILE='d.txt' / A 1-2.\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length counts only if DATA LIST reads from that very handle. "In" and "IN" are the same
    // handle, so 80 is taken; OTHER has LRECL=80 too, but DATA LIST names a quoted file and the
    // length stays unset.
    EXPECT_EQ(layout_of(c.text).record_length, c.length);
  }
}

TEST(layout_spss_test, get_data_counts_columns_from_0) {
  const layout l = layout_of(
      "GET DATA /TYPE=TXT\n  /FILE='survey.txt'\n  /ARRANGEMENT=FIXED\n  /FIXCASE=1\n"
      "  /FIRSTCASE=3\n  /IMPORTCASE=ALL\n  /VARIABLES=\n  /1 ID 0-3 F4.0\n  NAME 4-13 A10\n"
      "  INCOME 14-21 F8.2\n  CODE 22 A1\n.\n");
  EXPECT_EQ(l.construct, "SPSS GET DATA");
  // GET DATA numbers columns from 0 while a layout counts from 1, so both ends move up by one:
  // "0-3" becomes 1-4, and the single column 22 becomes 23-23.
  EXPECT_EQ(spans_of(l), "ID:1-4 NAME:5-14 INCOME:15-22 CODE:23-23");
  // FIRSTCASE=3 names the first line of data, which leaves two lines ahead of it.
  EXPECT_EQ(l.skip_lines, 2u);
  // Only INCOME counts, for its F8.2; the F4.0 of ID has no decimals.
  EXPECT_EQ(l.implied_decimals, 1u);

  // /1 names the case's first line; a subcommand after the variables ends them.
  const layout after = layout_of("GET DATA /TYPE=TXT /FILE='x' /VARIABLES= /1 A 0-1 A2 /MAP.\n");
  EXPECT_EQ(spans_of(after), "A:1-2");
  // Without FIRSTCASE the data begin on the first line.
  EXPECT_EQ(after.skip_lines, 0u);
}

TEST(layout_spss_test, value_labels_and_missing_values_are_noted) {
  // The last line is a comment command that holds a MISSING VALUES of its own, and it must not add
  // a second note.
  const layout l = layout_of(
      "DATA LIST / A 1-2.\nVALUE LABELS A 1 'yes' 2 'no'.\nMISSING VALUES A (9).\n"
      "* MISSING VALUES A (8).\n");
  EXPECT_EQ(l.notes,
            (std::vector<std::string>{"value labels ignored", "missing-value codes ignored"}));
  // Here the comment is the only place where value labels occur, so a note could come from nowhere
  // else.
  EXPECT_TRUE(layout_of("DATA LIST / A 1-2.\n* VALUE LABELS A 1 'x'.\n").notes.empty())
      << "commented out";
}

TEST(layout_spss_test, refusals_name_the_line_and_the_construct) {
  const struct {
    const char* name;
    std::string text;
    std::size_t line;
    // A fragment that identifies the reason. For a second DATA LIST it is the line of the first
    // one, so the reader of the message learns about both places.
    std::string part;
  } cases[] = {
      {"RECORDS above 1", "DATA LIST FILE=x RECORDS=2\n / A 1-2 /2 B 1-2.\n", 1, "RECORDS"},
      {"a second record", "DATA LIST FILE=x\n /1 A 1-2\n /2 B 1-2.\n", 3, "/2"},
      {"a slash after fields", "DATA LIST / A 1-2\n / B 1-2.\n", 2, "second record"},
      {"a slash in a format list", "DATA LIST / A B (A1 / A1).\n", 1, "/"},
      {"FREE", "DATA LIST FREE / A B C.\n", 1, "FREE"},
      {"LIST", "DATA LIST LIST FILE=x / A B.\n", 1, "LIST"},
      {"a TO list whose columns do not divide", "DATA LIST /\n V1 TO V3 1-10.\n", 2,
       "3 fields cannot share 10 columns"},
      {"TO between names of different stems", "DATA LIST / A1 TO B3 1-3.\n", 1, "A1 TO B3"},
      {"TO counting down", "DATA LIST / V9 TO V1 1-9.\n", 1, "V9 TO V1"},
      {"columns that end before they begin", "DATA LIST / A 5-2.\n", 1, "5-2"},
      {"column 0", "DATA LIST / A 0-2.\n", 1, "count from 1"},
      {"names without columns", "DATA LIST /\n A B C.\n", 2, "no columns"},
      {"more names than formats", "DATA LIST / A B C\n (A1, A1).\n", 1, "formats for only 2"},
      {"a format without a width", "DATA LIST / A (F).\n", 1, "without a width"},
      {"not a format", "DATA LIST / A 1-2 (?).\n", 1, "format"},
      {"a second DATA LIST", "DATA LIST / A 1-2.\nLIST.\nDATA LIST / B 1-2.\n", 3,
       "first is at line 1"},
      {"several record types", "FILE TYPE MIXED RECORD=1-2.\nDATA LIST / A 1-2.\n", 1, "FILE TYPE"},
      {"GET DATA of a spreadsheet", "GET DATA /TYPE=XLSX /FILE='x.xlsx'.\n", 1, "XLSX"},
      {"GET DATA of delimited text",
       "GET DATA /TYPE=TXT /ARRANGEMENT=DELIMITED\n /VARIABLES= A F8 B A3.\n", 1, "DELIMITED"},
      {"GET DATA with two lines per case", "GET DATA /TYPE=TXT /FIXCASE=2 /VARIABLES= A 0-1 A2.\n",
       1, "FIXCASE"},
      {"GET DATA /2", "GET DATA /TYPE=TXT /VARIABLES=\n /1 A 0-1 A2\n /2 B 0-1 A2.\n", 3, "/2"},
      {"a TO list too long to hold", "DATA LIST / V1 TO V999999999 1-999999999.\n", 1,
       "more than 100000 fields"},
      {"a repeated group too long to hold", "DATA LIST / A (99999(99999X), A1).\n", 1, "too long"},
  };
  // The last two rows guard against short input that asks for huge results. "V1 TO V999999999
  // 1-999999999" would divide evenly at one column each, so only the limit on the number of fields
  // stops it. "99999(99999X)" takes no field but would move the position by 99999 * 99999 =
  // 9999800001 columns, more than 32 bits can hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(c.text, c.line, c.part);
  }
}

// Forcing the format changes the refusal: the reason names the missing DATA LIST, where the same
// text read without a forced format gets the list of dialects tried. The line is 0 because
// something absent from the whole file has no line to point at.
TEST(layout_spss_test, a_forced_spss_read_of_other_syntax_is_refused) {
  layout_read_options options;
  options.format = layout_format::spss;
  expect_refused("VARIABLE LABELS A 'x'.\n", 0, "no DATA LIST", options);
}

}  // namespace
}  // namespace quorvane
