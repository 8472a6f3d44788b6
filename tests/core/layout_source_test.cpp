// Tests of what every dictionary shares: the dialect recognised from the content, a dialect
// forced, the file read from disk, the summary line and the error texts.
#include "core/layout_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/file_error.h"
#include "tests/support/files.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::layout_with;
using testing::spans_of;
using testing::temp_folder;
using testing::write_bytes;

// The same two fields, A in columns 1-2 and B in 3-5, in every dialect.
struct dialect_case {
  const char* name;
  std::string text;
  // The dialect the text must be recognised as. Both Stata rows share one value, so the two
  // syntaxes count as the same dialect.
  layout_format format;
};

// Both the recognition test and the forced-dialect test walk this table, so a new row has to
// satisfy both: it is recognised unaided, and it is refused by the other dialects tried. The
// dialects write the same columns differently. The CSV schema counts its start from 0 and gives a
// length, so "B,2,3" is columns 3-5, while the Stata dictionary gives a start from 1 and a width,
// "_column(3)" with "%3s".
const std::vector<dialect_case>& dialect_cases() {
  // Built on the first call and kept until the program ends, which is what makes returning a
  // reference valid.
  static const std::vector<dialect_case> cases = {
      {"delimiter file", "A             1    2    2\r\nB             3    3    5\r\n",
       layout_format::tab},
      {"SPSS", "* comment.\nDATA LIST FILE='d' / A 1-2 B 3-5.\n", layout_format::spss},
      {"SAS", "data;\ninfile 'd';\ninput A 1-2 B $ 3-5;\nrun;\n", layout_format::sas},
      {"Stata dictionary", "dictionary using d {\n_column(1) A %2f\n_column(3) B %3s\n}\n",
       layout_format::stata},
      {"Stata do-file", "infix A 1-2 str B 3-5 using d\n", layout_format::stata},
      {"CDS", "Byte-by-byte Description of file: d\n--\n 1- 2 I2 --- A x\n 3- 5 A3 --- B y\n",
       layout_format::cds},
      {"CSV schema", "column,start,length\nA,0,2\nB,2,3\n", layout_format::csv},
  };
  return cases;
}

TEST(layout_source_test, the_dialect_is_recognised_from_the_content) {
  for (const dialect_case& c : dialect_cases()) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, c.format);
    EXPECT_EQ(spans_of(l), "A:1-2 B:3-5");
    // A byte order mark in front changes nothing.
    EXPECT_EQ(layout_of("\xEF\xBB\xBF" + c.text), l);
  }
}

TEST(layout_source_test, a_forced_dialect_reads_only_as_that_dialect) {
  layout_read_options as_tab;
  as_tab.format = layout_format::tab;
  // Any line is a field line to a delimiter file, as when the editor opens one; this one cuts
  // nothing, and without the format forced it is no layout at all.
  const layout forced = layout_of("just a note\r\n", as_tab);
  EXPECT_EQ(forced.format, layout_format::tab);
  // The name is cut after ten characters, which loses the final "e", and a field without columns
  // is printed with a bare "-".
  EXPECT_EQ(spans_of(forced), "just a not:-");
  EXPECT_THROW(layout_of("just a note\r\n"), layout_error);
  for (const dialect_case& c : dialect_cases()) {
    // The delimiter format is left out of this list because it takes any line as a field line, so
    // forcing it would not throw.
    for (const layout_format other : {layout_format::spss, layout_format::sas, layout_format::stata,
                                      layout_format::cds, layout_format::csv}) {
      // Skips by format, not by row, so a Stata dictionary is not expected to fail when read as
      // Stata.
      if (other == c.format) continue;
      SCOPED_TRACE(std::string(c.name) + " read as another dialect");
      layout_read_options options;
      options.format = other;
      EXPECT_THROW(layout_of(c.text, options), layout_error);
    }
  }
}

TEST(layout_source_test, a_file_of_no_dialect_is_refused_with_the_list_tried) {
  // Each text comes close to a dialect without being one. The second starts with a proper
  // delimiter line, but one line that does not fit spoils the file; the third is SPSS syntax
  // without DATA LIST, and the fourth a SAS data step without INPUT.
  const std::string texts[] = {
      "just some text\nthat is no layout\n",
      "A             1    2    2\r\nnot a field line\r\n",
      "VARIABLE LABELS A 'x'.\n",
      "data x; set y; run;\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    try {
      layout_of(text);
      // Reached only when nothing was thrown; without it a text that was accepted would pass
      // unnoticed.
      ADD_FAILURE() << "not refused";
    } catch (const layout_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "dict: not a layout this tool reads (tried: tab, SPSS, SAS, Stata, CDS, CSV "
                "schema)");
      EXPECT_EQ(e.reason(), not_a_layout_reason);
      EXPECT_EQ(e.line(), 0u);
    }
  }
  EXPECT_TRUE(layout_of("").fields.empty()) << "an empty file is an empty delimiter file";
}

TEST(layout_source_test, read_layout_file_reads_the_file_or_names_its_failure) {
  temp_folder dir;
  ASSERT_TRUE(write_bytes(dir / "d.sps", "DATA LIST / A 1-2.\n"));
  EXPECT_EQ(spans_of(read_layout_file(dir / "d.sps", {})), "A:1-2");
  // A path that does not exist and a path that is a folder both count as failures to read,
  // reported as file_error. The layout_error further down is for content that was read and then
  // refused.
  for (const std::string& path : {dir / "missing.sps", dir.path()}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(read_layout_file(path, {}), file_error);
  }
  ASSERT_TRUE(write_bytes(dir / "bad.sps", "DATA LIST FREE / A B.\n"));
  try {
    read_layout_file(dir / "bad.sps", {});
    ADD_FAILURE() << "not refused";
  } catch (const layout_error& e) {
    // The error carries the path given to read_layout_file, so a caller can name the file without
    // keeping the path.
    EXPECT_EQ(e.path(), dir / "bad.sps");
    EXPECT_EQ(e.line(), 1u);
  }
}

TEST(layout_source_test, fields_past_the_field_table_are_noted) {
  // B ends exactly at 32767 and still fits. C starts there but ends one column later, and D lies
  // wholly beyond, which makes the two fields of the note. Their columns are kept as written, not
  // cut to the limit.
  const layout l = layout_of("DATA LIST / A 1-2 B 32767 C 32767-32768 D 40000-40009.\n");
  EXPECT_EQ(spans_of(l), "A:1-2 B:32767-32767 C:32767-32768 D:40000-40009");
  EXPECT_EQ(l.notes,
            std::vector<std::string>{"2 fields end past column 32767, where a field table ends"});
}

TEST(layout_source_test, summary) {
  // 214 copies of one field will do, since the summary prints how many fields there are and not
  // what they hold.
  layout example = layout_with(std::vector<layout_field>(214, {"V", 1, 1}));
  example.construct = "SPSS DATA LIST";
  example.skip_lines = 1;
  example.implied_decimals = 12;
  layout noted = layout_with({{"A", 1, 2}});
  noted.construct = "SAS INPUT";
  noted.skip_lines = 3;
  noted.implied_decimals = 1;
  noted.notes = {"value labels ignored", "missing-value codes ignored"};
  layout bare;
  bare.construct = "CDS ReadMe";
  const struct {
    const char* name;
    // A reference to one of the three locals above, which outlive the table.
    const layout& l;
    std::string summary;
  } cases[] = {
      {"the example line", example,
       "SPSS DATA LIST, 214 fields, skips 1 line; 12 fields have implied decimals (cut as they "
       "stand)"},
      {"one field, lines skipped, one implied decimal, notes", noted,
       "SAS INPUT, 1 field, skips 3 lines; 1 field has implied decimals (cut as they stand); "
       "value labels ignored; missing-value codes ignored"},
      {"nothing skipped, no decimals", bare, "CDS ReadMe, 0 fields"},
  };
  // Between them the rows cover singular and plural of lines and fields, including "has" and
  // "have". A zero count of skipped lines or implied decimals drops its part of the text, but zero
  // fields are still printed. Notes follow at the end, each behind a semicolon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout_summary(c.l), c.summary);
  }
}

// Names match in any case but are not trimmed, so "spss " finds nothing. Reading and writing are
// separate lookups: cds can only be read, readr and pandas can only be written, and an unknown or
// empty name gives nullopt from both.
TEST(layout_source_test, format_names) {
  const struct {
    const char* name;
    std::optional<layout_format> read;
    std::optional<export_format> written;
  } cases[] = {
      {"tab", layout_format::tab, export_format::tab},
      {"SPSS", layout_format::spss, export_format::spss},
      {"sas", layout_format::sas, export_format::sas},
      {"Stata", layout_format::stata, export_format::stata},
      {"cds", layout_format::cds, std::nullopt},
      {"csv", layout_format::csv, export_format::csv},
      {"readr", std::nullopt, export_format::readr},
      {"pandas", std::nullopt, export_format::pandas},
      {"", std::nullopt, std::nullopt},
      {"spss ", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout_format_named(c.name), c.read);
    EXPECT_EQ(export_format_named(c.name), c.written);
  }
}

TEST(layout_source_test, errors_hold_the_path_the_line_and_the_reason) {
  const layout_error with_line("a/d.sps", 12, "DATA LIST FREE: delimited");
  EXPECT_EQ(std::string(with_line.what()), "a/d.sps: line 12: DATA LIST FREE: delimited");
  EXPECT_EQ(with_line.path(), "a/d.sps");
  EXPECT_EQ(with_line.line(), 12u);
  EXPECT_EQ(with_line.reason(), "DATA LIST FREE: delimited");
  const layout_error whole("d.sps", 0, "no DATA LIST");
  EXPECT_EQ(std::string(whole.what()), "d.sps: no DATA LIST");
  expect_refused("DATA LIST / A 1-2\n B 3-2.\n", 2, "3-2");
}

}  // namespace
}  // namespace quorvane
