// What the delimiter editor's sample pane draws, worked out without widgets: the columns of a
// sample line's bytes and the bands of the list's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/columns.h"

namespace quorvane {

// A range of columns, 1-based, both ends included.
struct column_range {
  int first = 1;
  int last = 1;
  bool operator==(const column_range&) const = default;
};

// The columns a field line covers, start to start + length - 1; nothing when its start or
// length is blank, lies outside -32768..32767, or start or length is below 1.
std::optional<column_range> columns_of_line(std::string_view line);

// A field of the list as drawn over the sample.
struct field_band {
  column_range columns;
  // The band's light colour, 0 or 1, alternating from one drawn band to the next.
  int shade = 0;
  // The list's current line (idx_field), drawn in the stronger colour.
  bool current = false;
  bool operator==(const field_band&) const = default;
};

// The bands of a list: one for each line with usable numbers, in list order.
std::vector<field_band> bands_of_lines(const std::vector<std::string>& lines, int idx_field);

// One column of a sample line as drawn. Counted in bytes: the character that starts there (a
// character of several UTF-8 bytes spans as many columns), or nothing for the later bytes of
// such a character. Counted in UTF-8 characters: the column's character, one column wide.
struct sample_cell {
  char32_t code = 0;
  std::uint8_t span = 1;
  // A byte with no character of its own (tab, line feed, other control bytes), drawn faint.
  bool mark = false;
};

// The columns of a line of bytes, one per byte, with the characters that the lists show for the
// same bytes (text_of_bytes); a tab, a line feed and the other control characters show as one
// mark each, never expanded, so that every byte keeps its column.
std::vector<sample_cell> cells_of_bytes(std::string_view bytes);

// The columns of a line under `rule`: those of cells_of_bytes for bytes; for utf8, one per
// character as the run counts them (column_rule::utf8), a byte that begins no character shown
// as the lists show it alone.
std::vector<sample_cell> cells_of_line(std::string_view bytes, column_rule rule);

}  // namespace quorvane
