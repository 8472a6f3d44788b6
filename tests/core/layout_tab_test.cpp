// Tests of delimiter files read as layouts: every line a field, as the editor commits them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout_source.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::spans_of;

// Reads delimiter files, whose lines each hold a name, a start, a length and a stop column, and
// checks the fields and notes they give. Refused inputs are checked by line number and message
// text.
TEST(layout_tab_test, lines_are_fields) {
  const struct {
    const char* name;
    std::string text;
    std::string spans;
    // Compared whole, so an empty list means that the reader must add no note.
    std::vector<std::string> notes;
  } cases[] = {
      {"written by the editor",
       "CLIENT        1    8    8\r\nAMOUNT        9   12   20\r\n",
       "CLIENT:1-8 AMOUNT:9-20",
       {}},
      {"a blank line is a field that cuts nothing",
       "A             1    2    2\r\n\r\n",
       "A:1-2 :-",
       {}},
      {"the stop column is not read", "A             3    2   99\r\n", "A:3-4", {}},
      {"a name of 10 characters, spaces inside kept",
       "TOTAL  DUE    1    5    5\r\n",
       "TOTAL  DUE:1-5",
       {}},
      {"lines ending in LF alone are read at LF, and the notes say so",
       "A             1    2    2\nB             3    4    6\n",
       "A:1-2 B:3-6",
       {"the file's lines end in LF alone; read as Unix text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, layout_format::tab);
    EXPECT_EQ(l.construct, "delimiter file");
    // The end comes from start and length: AMOUNT at 9 with length 12 ends at 9 + 12 - 1 = 20. A
    // blank line still yields an entry, shown as ":-".
    EXPECT_EQ(spans_of(l), c.spans);
    EXPECT_EQ(l.notes, c.notes);
  }
}

TEST(layout_tab_test, refusals_name_the_line) {
  expect_refused("A             1    2    2\r\nB         40000    2    2\r\n", 2, "40000");
  // Columns count from 1, so a start of 0 is refused.
  expect_refused("A             0    2    1\r\n", 1, "cannot be cut");
  expect_refused("A             1   -2    1\r\n", 1, "cannot be cut");
  std::string many;
  // One line more than the 32767 allowed, each valid by itself.
  for (int i = 0; i < 32768; ++i) many += "A             1    1    1\r\n";
  expect_refused(many, 0, "more than 32767 field lines");
}

}  // namespace
}  // namespace quorvane
