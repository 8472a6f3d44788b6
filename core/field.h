// Field definitions and the 25-character field line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One field definition. `name` always holds exactly 10 characters.
struct typ_field {
  std::string name = std::string(10, ' ');
  std::int16_t start = 0;
  std::int16_t length = 0;
  std::int16_t stop = 0;
  bool operator==(const typ_field&) const = default;
};

enum class field_column { start, length, stop };

// A number in a field line that does not fit a 16-bit field member.
class field_number_error : public std::range_error {
 public:
  field_number_error(field_column column, double value);
  field_column column() const { return column_; }
  // The number rounded to a whole one, as it would have been stored.
  double value() const { return value_; }
  // The rounded number as text, without a leading space ("40000", "-99999").
  std::string value_text() const;
  // "the number 40000 lies outside -32768..32767.": how every notice of this error ends.
  std::string range_text() const;

 private:
  field_column column_;
  double value_;
};

// A field line of a list that cannot be committed; `line` counts from 1.
class layout_line_error : public field_number_error {
 public:
  layout_line_error(std::size_t line, const field_number_error& cause);
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Name padded or cut to 10 characters, then start, length and stop as typed, each
// right-aligned in five places.
std::string format_field_line(std::string_view name, std::string_view start,
                              std::string_view length, std::string_view stop);
std::string line_of_entry(const typ_field& e);
// Throws field_number_error when a number lies outside -32768..32767.
typ_field entry_of_line(std::string_view line);

struct field_boxes {
  std::string name, start, length, stop;
};
field_boxes boxes_of_line(std::string_view line);

std::string stop_of(std::string_view start, std::string_view length);
std::string length_of(std::string_view start, std::string_view stop);
std::string next_start(std::string_view line);

// The commit of a list: entry i is entry_of_line(line i), blank lines included.
// Throws layout_line_error naming the first line that cannot be committed.
std::vector<typ_field> entries_of_lines(const std::vector<std::string>& lines);

}  // namespace quorvane
