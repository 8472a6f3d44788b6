// A field layout guessed from the profile of a whole fixed-column file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/field.h"
#include "core/file_profile.h"

namespace quorvane {

struct field_guess {
  // FIELD1, FIELD2, ... in column order, with start, length and stop; empty when no line of
  // the file holds anything but spaces.
  std::vector<typ_field> fields;
  // The last field was cut at column_limit while longer lines hold something in that column,
  // so the field may reach beyond it.
  bool cut_at_limit = false;
  // Lines holding data past column_limit, which no field can reach.
  std::uint64_t lines_past_limit = 0;
};

// What a guess tells when lines hold data past column_limit; empty when none does.
std::string past_limit_text(const field_guess& guess);

// The layout of the profiled file. A column is empty when no line has a non-space byte there;
// a core is a maximal run of non-empty columns, and each core becomes a field. The empty columns
// between two cores go to the core on their right when it is right-aligned (its last column is
// non-space in every line that holds something in the core, and its first column is a space in
// at least one of them: numbers padded on the left), else to the core on their left. Empty
// columns before the first core go to the first, those after the last core up to the longest
// line (at most column_limit) to the last.
field_guess guess_fields(const file_profile& profile);

// How many of the profiled lines, from the first, look like a header (column names, a title,
// prose) rather than data: the largest h such that each of the first h lines that is not blank
// holds something in a column that is blank in every later line, at least one of them is not
// blank, the line after them holds nothing in a column that is blank in every line after it
// (the data holds together), and at least two lines, and no fewer than h, come after them.
// Only the profile's first lines are looked at; 0 when none looks like a header.
std::size_t header_lines(const file_profile& profile);

}  // namespace quorvane
