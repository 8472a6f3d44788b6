// Tests of the CSV schema reader: the header, starts counted from 0 unless the first is 1, CSV
// quoting, and rows that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "core/layout_source.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::spans_of;

// The first start alone settles how the whole schema counts. A first start of 1 means columns
// counted from 1; with another one, each start is raised by one, so x,5,2 starts at 5 + 1 = 6 and
// ends at 6 + 2 - 1 = 7.
TEST(layout_csv_schema_test, forms) {
  const struct {
    const char* name;
    std::string text;
    std::string spans;
  } cases[] = {
      {"starts from 0", "column,start,length\nid,0,4\nname,4,10\n", "id:1-4 name:5-14"},
      {"starts from 1 when the first start is 1", "column,start,length\nid,1,4\nname,5,10\n",
       "id:1-4 name:5-14"},
      {"a first start above 1 counts from 0", "column,start,length\nx,5,2\n", "x:6-7"},
      {"CR LF, a header in capitals with spaces, blank lines",
       "\r\n Column , START ,Length\r\nid, 0 , 4\r\n\r\nname,4,10\r\n", "id:1-4 name:5-14"},
      {"columns in another order, and one more", "length,column,start,note\n4,id,1,x\n2,b,5,y\n",
       "id:1-4 b:5-6"},
      {"quoted names with commas, quotes and a line end",
       "column,start,length\n\"a,b\",0,1\n\"say \"\"hi\"\"\",1,1\n\"two\nlines\",2,1\n",
       "a,b:1-1 say \"hi\":2-2 two\nlines:3-3"},
      {"overlaps kept, in the schema's order", "column,start,length\nwhole,1,6\nday,1,2\n",
       "whole:1-6 day:1-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, layout_format::csv);
    EXPECT_EQ(l.construct, "CSV schema");
    EXPECT_EQ(spans_of(l), c.spans);
  }
}

TEST(layout_csv_schema_test, refusals_name_the_line) {
  expect_refused("column,start,length\nid,0,4\nname,x,10\n", 3, "\"x\"");
  expect_refused("column,start,length\nid,0,4\nname,4\n", 3, "a column name, a start and a length");
  expect_refused("column,start,length\nid,0,-4\n", 2, "\"-4\"");
  expect_refused("column,start,length\nid,0,0\n", 2, "empty");
  layout_read_options csv;
  csv.format = layout_format::csv;
  expect_refused("name,from,to\nid,0,4\n", 1, "column, start and length", csv);
}

}  // namespace
}  // namespace quorvane
