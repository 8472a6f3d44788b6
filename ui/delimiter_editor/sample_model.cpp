// The columns of a sample line and the bands of the field list.
#include "ui/delimiter_editor/sample_model.h"

#include "core/field.h"
#include "core/text.h"
#include "ui/qt_text.h"

namespace quorvane {
namespace {

constexpr char32_t tab_mark = U'\u2192';        // rightwards arrow
constexpr char32_t line_feed_mark = U'\u21b5';  // downwards arrow with corner leftwards
constexpr char32_t control_mark = U'\u00b7';    // middle dot

// A number of a field line as the commit would store it, or nothing when it is blank or does
// not fit 16 bits.
std::optional<int> usable_number(std::string_view text) {
  if (is_blank(text)) return std::nullopt;
  const double value = text_to_number(text);
  if (!(value >= -32768.5 && value <= 32767.5)) return std::nullopt;
  return round_to_int16(value);
}

// The cell of the character `c`, spanning `span` columns.
sample_cell cell_of(const shown_char& c, std::uint8_t span) {
  if (c.code == U'\t') return {tab_mark, span, true};
  if (c.code == U'\n') return {line_feed_mark, span, true};
  if (c.code < 0x20 || (c.code >= 0x7f && c.code < 0xa0)) return {control_mark, span, true};
  return {c.code, span, false};
}

}  // namespace

std::optional<column_range> columns_of_line(std::string_view line) {
  const field_boxes boxes = boxes_of_line(line);
  const std::optional<int> start = usable_number(boxes.start);
  const std::optional<int> length = usable_number(boxes.length);
  if (!start || !length || *start < 1 || *length < 1) return std::nullopt;
  return column_range{*start, *start + *length - 1};
}

std::vector<field_band> bands_of_lines(const std::vector<std::string>& lines, int idx_field) {
  std::vector<field_band> bands;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const std::optional<column_range> columns = columns_of_line(lines[i])) {
      bands.push_back(
          {*columns, static_cast<int>(bands.size() % 2), static_cast<int>(i) == idx_field});
    }
  }
  return bands;
}

std::vector<sample_cell> cells_of_bytes(std::string_view bytes) {
  // The later bytes of a character of several keep code 0: the character spans their columns.
  std::vector<sample_cell> cells(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const shown_char c = shown_char_at(bytes.substr(i));
    cells[i] = cell_of(c, c.length);
    i += c.length;
  }
  return cells;
}

std::vector<sample_cell> cells_of_line(std::string_view bytes, column_rule rule) {
  if (rule == column_rule::bytes) return cells_of_bytes(bytes);
  std::vector<sample_cell> cells;
  cells.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // The run's own count of the column's bytes decides; the character shown is read from
    // those bytes alone, so that a byte the run counts by itself shows by itself.
    const std::size_t size = utf8_column_size(bytes.data() + i, bytes.size() - i);
    cells.push_back(cell_of(shown_char_at(bytes.substr(i, size)), 1));
    i += size;
  }
  return cells;
}

}  // namespace quorvane
