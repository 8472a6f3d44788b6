// Tests of the layouts written for other programs: each written form read back where a reader
// of it exists here, the name rules of each target, and layouts turned into field tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/field.h"
#include "core/layout_source.h"
#include "core/tab_file.h"
#include "tests/support/fields.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::field;
using testing::layout_with;
using testing::spans_of;

// Names that no statistics package takes as they are, an overlap, lines to skip and a record
// length longer than the fields.
layout awkward_layout() {
  // Each difficulty has its field: DE- and e_M1/M2 hold characters that the packages' names
  // cannot, 3.6mag begins with a digit, NAME equals Name when case is ignored and overlaps its
  // first four columns, and if and byte are reserved in Stata. The last field ends at column 33,
  // short of the record length of 80.
  layout l = layout_with({{"Name", 1, 12},
                          {"DE-", 14, 1},
                          {"3.6mag", 15, 5},
                          {"e_M1/M2", 21, 4},
                          {"NAME", 1, 4},
                          {"if", 30, 2},
                          {"byte", 33, 1}});
  // Two lines to skip put the first data line at 3, and the forms differ in which number they
  // write: SKIP=2 for SPSS, but FIRSTOBS=3 for SAS and _firstlineoffile(3) for Stata.
  l.skip_lines = 2;
  l.record_length = 80;
  return l;
}

std::vector<std::string> names_of(const layout& l) {
  std::vector<std::string> names;
  for (const layout_field& f : l.fields) names.push_back(f.name);
  return names;
}

std::string positions_of(const layout& l) {
  std::string text;
  // Start and length without the name, such as 1+12 for columns 1 to 12, let a layout be compared
  // with its exported form even where the target's rules changed the names.
  for (const layout_field& f : l.fields) {
    text += std::to_string(f.start) + "+" + std::to_string(f.length) + " ";
  }
  return text;
}

// SPSS, SAS, Stata and the CSV schema are read back by this program's own readers: the same
// columns in the same order, the same lines skipped, the names as each target's rule makes
// them.
TEST(layout_export_test, written_layouts_read_back) {
  const layout l = awkward_layout();
  const export_context context{"/data/stars.dat"};
  const struct {
    const char* name;
    export_format format;
    layout_format read_as;
    std::vector<std::string> names;
    // Only the SAS form carries the record length, as LRECL=80; read back from the other three it
    // is gone.
    std::optional<std::uint64_t> record_length;
  } cases[] = {
      {"spss",
       export_format::spss,
       layout_format::spss,
       {"Name", "DE_", "V3.6mag", "e_M1_M2", "NAME_1", "if", "byte"},
       std::nullopt},
      {"sas",
       export_format::sas,
       layout_format::sas,
       {"Name", "DE_", "V3_6mag", "e_M1_M2", "NAME_1", "if", "byte"},
       80},
      {"stata",
       export_format::stata,
       layout_format::stata,
       {"Name", "DE_", "V3_6mag", "e_M1_M2", "NAME", "if_", "byte_"},
       std::nullopt},
      {"csv",
       export_format::csv,
       layout_format::csv,
       {"Name", "DE-", "3.6mag", "e_M1/M2", "NAME", "if", "byte"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = write_layout(l, c.format, context);
    // No format is given, so the reader has to recognise the written text by itself.
    const layout back = read_layout("exported", text, {});
    EXPECT_EQ(back.format, c.read_as);
    EXPECT_EQ(positions_of(back), positions_of(l));
    EXPECT_EQ(names_of(back), c.names);
    // A CSV schema has no place for lines to skip, so that number is lost and reads back as 0.
    EXPECT_EQ(back.skip_lines, c.format == export_format::csv ? 0u : l.skip_lines);
    EXPECT_EQ(back.record_length, c.record_length);
    EXPECT_EQ(back.implied_decimals, 0u) << "every field is read as text";
    if (c.format != export_format::csv) {
      EXPECT_NE(text.find("stars.dat"), std::string::npos) << "the data file is named";
    }
  }
}

TEST(layout_export_test, what_each_target_is_told) {
  const layout l = awkward_layout();
  const export_context context{"/data/stars.dat"};
  const struct {
    export_format format;
    // Pieces that must occur in the written text, in whatever order. They show how targets count:
    // columns 15 to 19 are start 15 and end 19 for readr, but (14, 19) for pandas, which counts
    // from 0 and leaves the end out. The R and Python options keep the data as it is: no trimming,
    // no text turned into a missing value, no blank line dropped. In pandas the delimiter names
    // the filler characters stripped from a field, so a NUL there keeps the spaces.
    std::vector<std::string> parts;
  } cases[] = {
      {export_format::spss,
       {"DATA LIST FILE='/data/stars.dat' FIXED RECORDS=1 SKIP=2 NOTABLE\n  /1\n  Name 1-12 (A)\n",
        "VARIABLE LABELS\n  DE_ 'DE-'\n  V3.6mag '3.6mag'\n  e_M1_M2 'e_M1/M2'\n  NAME_1 "
        "'NAME'.\n"}},
      {export_format::sas,
       {"DATA stars;\n", "INFILE '/data/stars.dat' LRECL=80 FIRSTOBS=3 TRUNCOVER;",
        "\n    @1 Name $CHAR12.\n", "    DE_ = 'DE-'\n"}},
      {export_format::stata,
       {"infix dictionary using \"/data/stars.dat\" {\n", "_firstlineoffile(3)\n",
        "str Name 1-12\n", "str byte_ 33-33\n}\n"}},
      {export_format::csv, {"column,start,length\nName,1,12\n", "e_M1/M2,21,4\n"}},
      {export_format::readr,
       {"readr::read_fwf(\n  \"/data/stars.dat\",", "start = c(1, 14, 15, 21, 1, 30, 33)",
        "end = c(12, 14, 19, 24, 4, 31, 33)",
        "col_names = c(\"Name\", \"DE-\", \"3.6mag\", \"e_M1/M2\", \"NAME\", \"if\", \"byte\")",
        "readr::cols(.default = readr::col_character())", "encoding = \"latin1\"",
        "na = character()", "trim_ws = FALSE", "skip = 2,", "skip_empty_rows = FALSE"}},
      {export_format::pandas,
       {"pandas.read_fwf(\n    \"/data/stars.dat\",",
        "colspecs=[(0, 12), (13, 14), (14, 19), (20, 24), (0, 4), (29, 31), (32, 33)]",
        "names=[\"Name\", \"DE-\", \"3.6mag\", \"e_M1/M2\", \"NAME\", \"if\", \"byte\"]",
        "dtype=str", "encoding=\"latin-1\"", "delimiter=\"\\x00\"", "na_filter=False",
        "skip_blank_lines=False", "skiprows=2,"}},
  };
  for (const auto& c : cases) {
    const std::string text = write_layout(l, c.format, context);
    for (const std::string& part : c.parts) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\nnot in:\n" << text;
    }
    // This holds for the forms listed here, not for export_format::tab, whose lines the same
    // function ends with CR LF.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
  }
}

TEST(layout_export_test, csv_counts_from_0_when_the_first_field_starts_after_column_2) {
  // The first field listed settles the counting, not the leftmost one. A reader that sees a first
  // start other than 1 counts from 0, so 5 and 1 go out as 4 and 0; written as they are, they
  // would come back as columns 6 and 2.
  const layout l = layout_with({{"late", 5, 2}, {"early", 1, 2}});
  const std::string text = write_layout(l, export_format::csv, {});
  EXPECT_EQ(text, "column,start,length\nlate,4,2\nearly,0,2\n");
  EXPECT_EQ(spans_of(read_layout("x", text, {})), "late:5-6 early:1-2");
  // A first field at column 2 has no readable form: written as 1 it would come back as column 1,
  // and written as 2, taken as counting from 0, as column 3.
  EXPECT_THROW(write_layout(layout_with({{"second", 2, 1}}), export_format::csv, {}), layout_error)
      << "a first start of 1 counting from 0 would be read as counting from 1";
  // Commas and quotes in a name come back intact, but the spaces around "padded" do not survive
  // the trip.
  const layout quoted = layout_with({{"a,b", 1, 1}, {" padded ", 2, 1}, {"say \"hi\"", 3, 1}});
  EXPECT_EQ(spans_of(read_layout("x", write_layout(quoted, export_format::csv, {}), {})),
            "a,b:1-1 padded:2-2 say \"hi\":3-3");
}

// Names made legal for each package, then unique as it compares names.
TEST(layout_export_test, name_rules_of_each_package) {
  // The two long names become the same once cut to 64 or 32 bytes. The second then gets _1, and
  // its stem is shortened to make room: 62 + 2 = 64 for SPSS, 30 + 2 = 32 for SAS and Stata.
  const std::string long_name(70, 'x');
  // An empty name becomes V and the field's place in the list, here V1. Illegal characters become
  // _ byte by byte: the accented letters take two bytes each, giving __t__, and SPSS needs a V in
  // front of that. Reserved words get a _ at the end, so TO changes for SPSS, _N_ for SAS and
  // str12 for Stata.
  const layout l = layout_with({{"", 1, 1},
                                {"_x", 2, 1},
                                {"a.", 3, 1},
                                {"TO", 4, 1},
                                {"_N_", 5, 1},
                                {"str12", 6, 1},
                                {"strL", 7, 1},
                                {"\xC3\xA9t\xC3\xA9", 8, 1},
                                {"Var", 9, 1},
                                {"VAR", 10, 1},
                                {long_name, 11, 1},
                                {long_name + "y", 12, 1}});
  const struct {
    const char* name;
    export_format format;
    std::vector<std::string> names;
  } cases[] = {
      {"spss: a letter first, 64 bytes, a period may not end a name, case ignored",
       export_format::spss,
       {"V1", "V_x", "a_", "TO_", "V_N_", "str12", "strL", "V__t__", "Var", "VAR_1",
        std::string(64, 'x'), std::string(62, 'x') + "_1"}},
      {"sas: a letter or _ first, 32 bytes, case ignored",
       export_format::sas,
       {"V1", "_x", "a_", "TO", "_N__", "str12", "strL", "__t__", "Var", "VAR_1",
        std::string(32, 'x'), std::string(30, 'x') + "_1"}},
      {"stata: a letter or _ first, 32 bytes, storage types reserved, case kept",
       export_format::stata,
       {"V1", "_x", "a_", "TO", "_N_", "str12_", "strL_", "__t__", "Var", "VAR",
        std::string(32, 'x'), std::string(30, 'x') + "_1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout back = read_layout("x", write_layout(l, c.format, {}), {});
    EXPECT_EQ(names_of(back), c.names);
    EXPECT_EQ(positions_of(back), positions_of(l));
  }
}

TEST(layout_export_test, readr_and_pandas_names_are_distinct_and_escaped) {
  const layout l = layout_with({{"a", 1, 1}, {"a", 2, 1}, {"", 3, 1}, {"q\"\\\x01\xE9", 4, 1}});
  const std::string r = write_layout(l, export_format::readr, {});
  EXPECT_NE(r.find("col_names = c(\"a\", \"a_1\", \"V3\", \"q\\\"\\\\_\\u00e9\")"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\"data.txt\""), std::string::npos) << "a stand-in for the data file";
  const std::string py = write_layout(l, export_format::pandas, {});
  EXPECT_NE(py.find("names=[\"a\", \"a_1\", \"V3\", \"q\\\"\\\\_\\xe9\"]"), std::string::npos)
      << py;
}

// Under the utf8 rule readr and pandas read the data as UTF-8 (pandas a bad byte as a column of
// its own; readr cuts the lines with substr(), since its read_fwf counts bytes) and write names
// of several-byte characters as those characters; the forms whose
// positions are bytes say the rule in their first comment line and still read back the same.
TEST(layout_export_test, the_utf8_rule_is_told_to_each_target) {
  // The first name is 7 bytes but 6 characters, the second two characters of three bytes each. The
  // third ends in the byte FF, which valid UTF-8 cannot hold; under the utf8 rule it is still
  // written by its number, next to the decoded four-byte character before it.
  const layout l = layout_with({{"M\xC3\xBCller", 1, 10},
                                {"\xE5\x8C\x97\xE4\xBA\xAC", 11, 8},
                                {"x\xF0\x9F\x98\x80\xFF", 19, 2}});
  const export_context bytes{"/data/names.txt", column_rule::bytes};
  const export_context utf8{"/data/names.txt", column_rule::utf8};
  const std::string note = "Columns count UTF-8 characters, not bytes.";
  const struct {
    export_format format;
    std::vector<std::string> under_utf8;   // parts of the utf8 form
    std::vector<std::string> under_bytes;  // parts of the bytes form that the utf8 one lacks
  } cases[] = {
      {export_format::readr,
       {"readr::read_lines(\n  \"/data/names.txt\",", "encoding = \"UTF-8\"",
        "list(substr(lines, 1, 10), substr(lines, 11, 18), substr(lines, 19, 20))",
        "\"M\\u00fcller\", \"\\u5317\\u4eac\", \"x\\U0001f600\\u00ff\"",
        "spaces kept. " + note + "\n"},
       {"encoding = \"latin1\"", "\"M\\u00c3\\u00bcller\"", "a byte a character."}},
      {export_format::pandas,
       {"encoding=\"utf-8\",\n    encoding_errors=\"surrogateescape\",",
        "\"M\\u00fcller\", \"\\u5317\\u4eac\", \"x\\U0001f600\\xff\"",
        "spaces kept. " + note + "\n"},
       {"encoding=\"latin-1\"", "\"M\\xc3\\xbcller\"", "a byte a character."}},
      {export_format::spss, {"is converted. " + note + "\n"}, {"is converted.\n"}},
      {export_format::sas, {"spaces kept. " + note + " */\n"}, {"spaces kept. */\n"}},
      {export_format::stata, {"(str). " + note + "\n"}, {"(str).\n"}},
  };
  for (const auto& c : cases) {
    const std::string text = write_layout(l, c.format, utf8);
    const std::string byte_text = write_layout(l, c.format, bytes);
    for (const std::string& part : c.under_utf8) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\nnot in:\n" << text;
      // A part that occurs under both rules fails here, which keeps the lists to what the rule
      // really changes.
      EXPECT_EQ(byte_text.find(part), std::string::npos) << part << "\nin:\n" << byte_text;
    }
    for (const std::string& part : c.under_bytes) {
      EXPECT_NE(byte_text.find(part), std::string::npos) << part << "\nnot in:\n" << byte_text;
      EXPECT_EQ(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    }
    // The note is a comment to the forms this program reads too.
    if (c.format != export_format::readr && c.format != export_format::pandas) {
      // The spans hold names as well as columns, so the names these packages get must not depend
      // on the rule either.
      EXPECT_EQ(spans_of(read_layout("x", text, {})), spans_of(read_layout("x", byte_text, {})));
    }
  }
  // A delimiter file and a CSV schema have no place for it and stay as they were.
  for (const export_format format : {export_format::tab, export_format::csv}) {
    EXPECT_EQ(write_layout(l, format, utf8), write_layout(l, format, bytes));
  }
}

TEST(layout_export_test, fields_that_cut_nothing_are_left_out_of_other_programs_forms) {
  // The middle field has start 0 and length 0 and so covers no column. The SPSS form drops it,
  // while the delimiter file keeps it as an entry with the stop 0 + 0 - 1 = -1. A delimiter line
  // is the name padded to 10 bytes, then start, length and stop, each right-aligned in 5.
  const layout l = layout_with({{"A", 1, 2}, {"", 0, 0}, {"B", 3, 1}});
  EXPECT_EQ(spans_of(read_layout("x", write_layout(l, export_format::spss, {}), {})),
            "A:1-2 B:3-3");
  EXPECT_EQ(write_layout(l, export_format::tab, {}),
            "A             1    2    2\r\n              0    0   -1\r\n"
            "B             3    1    3\r\n");
}

// A line of the SPSS form that began with these names would be read as COMMENT, DOCUMENT or
// DEFINE and end the variables there.
TEST(layout_export_test, spss_names_that_would_begin_a_command_do_not_begin_a_line) {
  const layout l = layout_with({{"comment", 1, 2},
                                {"Docum", 3, 2},
                                {"com", 5, 1},
                                {"defin", 6, 1},
                                {"commentary", 7, 1},
                                {"note-x", 8, 1}});
  // A name that could be taken for a command word stays on the line of the field before it, or of
  // /1 when it comes first. The first four names here are such words and share one line with /1,
  // while commentary begins a line of its own.
  const std::string text = write_layout(l, export_format::spss, {});
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"after /1, and after the field before", "\n  /1 comment 1-2 (A) Docum 3-4 (A)"},
      {"abbreviations of three letters", "(A) com 5-5 (A) defin 6-6 (A)\n"},
      {"a longer word is a name like any", "\n  commentary 7-7 (A)\n"},
      {"a label of a renamed variable", "\n  note_x 'note-x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
  }
  EXPECT_EQ(spans_of(read_layout("x", text, {})),
            "comment:1-2 Docum:3-4 com:5-5 defin:6-6 commentary:7-7 note_x:8-8");
}

TEST(layout_export_test, fields_of_layout_shorten_names_to_10_bytes_and_make_them_unique) {
  // Names are settled in order. HOUSEHOLD_INCOME is cut to HOUSEHOLD_; HOUSEHOLD_SIZE would be the
  // same, so it becomes HOUSEHOL~1, eight bytes and a two-byte suffix. The third field is really
  // called that, finds the name taken and moves on to HOUSEHOL~2. The line end inside a name
  // becomes _, and empty names stay empty, even twice, since entries that cut nothing need no name
  // of their own.
  const layout l = layout_with({{"HOUSEHOLD_INCOME", 1, 5},
                                {"HOUSEHOLD_SIZE", 6, 2},
                                {"HOUSEHOL~1", 8, 1},
                                {"SHORT", 9, 1},
                                {"SHORT", 10, 1},
                                {"line\nend", 11, 1},
                                {"", 0, 0},
                                {"", 0, 0},
                                {"EXACTLY_10", 12, 3},
                                {"TRAILING  ", 15, 1}});
  // Begins at a number that ten fields cannot reach, so a count left unset would show.
  std::size_t shortened = 99;
  const std::vector<typ_field> fields = fields_of_layout(l, &shortened);
  const std::vector<typ_field> expected = {
      field("HOUSEHOLD_", 1, 5), field("HOUSEHOL~1", 6, 2), field("HOUSEHOL~2", 8, 1),
      field("SHORT", 9, 1),      field("SHORT~1", 10, 1),   field("line_end", 11, 1),
      field("", 0, 0),           field("", 0, 0),           field("EXACTLY_10", 12, 3),
      field("TRAILING", 15, 1)};
  EXPECT_EQ(fields, expected);
  // Only two names are longer than 10 bytes, so the 5 takes in names changed for other reasons
  // too, such as being made unique.
  EXPECT_EQ(shortened, 5u);
  // The delimiter file written from the same layout holds the same entries.
  EXPECT_EQ(entries_of_lines(tab_lines_of(write_layout(l, export_format::tab, {}))), expected);
}

TEST(layout_export_test, fields_past_column_32767_cannot_go_in_a_field_table) {
  // The last column is start + length - 1 and may be 32767 itself. The second argument, which
  // receives the count of shortened names, may be null.
  const layout fits = layout_with({{"LAST", 32767, 1}});
  EXPECT_EQ(fields_of_layout(fits, nullptr), std::vector<typ_field>{field("LAST", 32767, 1)});
  const layout past = layout_with({{"A", 1, 1}, {"FAR", 32760, 10}});
  try {
    // FAR ends at 32760 + 10 - 1 = 32769, two past the limit, and the whole layout is refused
    // though A would fit. The exception is caught by hand because the reason has to name both the
    // field and its last column.
    fields_of_layout(past, nullptr);
    ADD_FAILURE() << "not refused";
  } catch (const layout_error& e) {
    EXPECT_NE(e.reason().find("FAR"), std::string::npos) << e.what();
    EXPECT_NE(e.reason().find("32769"), std::string::npos) << e.what();
  }
  EXPECT_THROW(write_layout(past, export_format::tab, {}), layout_error);
}

}  // namespace
}  // namespace quorvane
