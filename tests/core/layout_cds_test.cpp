// Tests of the CDS ReadMe reader: byte-by-byte tables, the table chosen for the data file, and
// the File Summary's record lengths.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/layout_source.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::spans_of;

// A ReadMe with the shapes real ones have: a File Summary, a table shared by two files named on
// two lines, a table for a pattern, continuation lines, notes, and a table for one file.
const std::string readme =
    "J/A+A/000/A00   A catalogue for the tests   (Nobody, 2024)\n"
    "================================================================================\n"
    "File Summary:\n"
    "--------------------------------------------------------------------------------\n"
    " FileName    Lrecl  Records   Explanations\n"
    "--------------------------------------------------------------------------------\n"
    "ReadMe          80        .   This file\n"
    "stars.dat       26      100   Stars\n"
    "more.dat        26       10   More stars\n"
    "cbrefs.dat      40       10   References\n"
    "lines.dat       12       10   Lines\n"
    "--------------------------------------------------------------------------------\n"
    "\n"
    "Byte-by-byte Description of file: stars.dat, more.dat\n"
    "Byte-by-byte Description of file: extra.dat\n"
    "--------------------------------------------------------------------------------\n"
    "   Bytes Format Units   Label     Explanations\n"
    "--------------------------------------------------------------------------------\n"
    "   1- 12  A12   ---     Name      Star name\n"
    "      14  A1    ---   l_Vmag      [<] Limit flag on Vmag\n"
    "  15- 19  F5.2  mag     Vmag      ? V magnitude, continued\n"
    "                                  12 lines below (1)\n"
    "  21-  26 I6    ---     DE-       Sign and degrees\n"
    "--------------------------------------------------------------------------------\n"
    "Note (1): 1- 2  A2  ---  Fake  a note that looks like a row\n"
    "--------------------------------------------------------------------------------\n"
    "\n"
    "Byte-by-byte Description of file: *refs.dat\n"
    "--------------------------------------------------------------------------------\n"
    "   Bytes Format Units   Label     Explanations\n"
    "--------------------------------------------------------------------------------\n"
    "   1- 12  A12   ---     Name      Object name\n"
    "  14- 40  A27   ---     Text      Text of reference\n"
    "--------------------------------------------------------------------------------\n"
    "\n"
    "Byte-by-byte Description of file: lines.dat\n"
    "--------------------------------------------------------------------------------\n"
    "   Bytes Format Units   Label     Explanations\n"
    "--------------------------------------------------------------------------------\n"
    "   1-  7  F7.2  0.1nm   Wave      Wavelength\n"
    "   9- 12  F4.1  0.1pm   EW        Equivalent width\n"
    "================================================================================\n"
    "(End)                                                             01-Jan-2024\n";

// Each case reads the same ReadMe and changes just the input's name and the table asked for. The
// input is looked up first, by its file name without folder or .gz, against the names and patterns
// of the description lines. When that finds nothing, the table asked for is looked up in the same
// way: copy.txt matches no description, so lines.dat decides.
TEST(layout_cds_test, the_table_for_the_input) {
  const struct {
    const char* name;
    std::string input;
    std::string table;
    std::string spans;
    // The record length expected from the File Summary, which goes by the file's own name and not
    // by its table. more.dat gives 26 from the Lrecl column, while extra.dat shares that table but
    // has no row in the summary, so nothing is expected.
    std::optional<std::uint64_t> lrecl;
  } cases[] = {
      {"the input named in a table shared by two files", "/data/cds/more.dat", "",
       "Name:1-12 l_Vmag:14-14 Vmag:15-19 DE-:21-26", 26},
      {"the input named on the second description line", "extra.dat", "",
       "Name:1-12 l_Vmag:14-14 Vmag:15-19 DE-:21-26", std::nullopt},
      {"the input matched by a pattern", "cbrefs.dat", "", "Name:1-12 Text:14-40", 40},
      {"a compressed input", "lines.dat.gz", "", "Wave:1-7 EW:9-12", 12},
      {"the input matches no table: the table asked for", "copy.txt", "lines.dat",
       "Wave:1-7 EW:9-12", 12},
      {"the table asked for by a name its pattern matches", "", "lmxbrefs.dat",
       "Name:1-12 Text:14-40", std::nullopt},
      {"the input's name wins over the table asked for", "stars.dat", "lines.dat",
       "Name:1-12 l_Vmag:14-14 Vmag:15-19 DE-:21-26", 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout_read_options options;
    options.input_name = c.input;
    options.table = c.table;
    const layout l = layout_of(readme, options);
    EXPECT_EQ(l.format, layout_format::cds);
    EXPECT_EQ(l.construct, "CDS ReadMe");
    // The spans also show which lines are not rows. The first table gives four fields, so neither
    // the continuation line beginning with the number 12 nor the note holding "1- 2  A2" added
    // one. A row with a single byte number, such as 14, is a field of length 1, written 14-14.
    EXPECT_EQ(spans_of(l), c.spans);
    EXPECT_EQ(l.record_length, c.lrecl);
    EXPECT_EQ(l.skip_lines, 0u);
  }
}

TEST(layout_cds_test, one_table_needs_no_choice) {
  const std::string one =
      "Byte-by-byte Description of file: *\n"
      "-------\n  Bytes Format Units  Label  Explanations\n-------\n"
      "  1-   2   I2    ---     year         Year, and a continuation\n"
      "                                      that runs on\n"
      "      17   A1    ---     Flag         IERS (I) or Prediction (P)\n"
      "-------\n";
  // With neither an input name nor a table asked for, the single table is taken; the ReadMe with
  // three tables is refused in that case. Blanks inside a range do not matter: "1-   2" is read as
  // 1-2.
  EXPECT_EQ(spans_of(layout_of(one)), "year:1-2 Flag:17-17");
  layout_read_options options;
  options.input_name = "anything.txt";
  EXPECT_EQ(spans_of(layout_of(one, options)), "year:1-2 Flag:17-17");
}

TEST(layout_cds_test, refusals_list_the_tables) {
  layout_read_options unnamed;
  // The second argument is the line the refusal names, 0 when it concerns the whole text. The list
  // gives the names as the description lines write them, in file order, with both lines of the
  // shared table and the pattern itself.
  expect_refused(readme, 0, "stars.dat, more.dat, extra.dat, *refs.dat, lines.dat", unnamed);
  layout_read_options unmatched;
  unmatched.input_name = "/x/other.txt";
  expect_refused(readme, 0, "none of them other.txt", unmatched);
  layout_read_options missing;
  missing.table = "nothing.dat";
  expect_refused(readme, 0, "no table describes nothing.dat", missing);
  layout_read_options cds;
  cds.format = layout_format::cds;
  expect_refused("Byte-by-byte Description of file: x.dat\n--------\nno rows here\n", 0,
                 "no \"Byte-by-byte", cds);
  expect_refused("Byte-by-byte Description of file: x.dat\n  5- 2  A4  ---  Bad  bytes\n", 2,
                 "5-2");
}

}  // namespace
}  // namespace quorvane
