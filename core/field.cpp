// Field definitions and the conversions between them and their 25-character field lines.
#include "core/field.h"

#include <cmath>

#include "core/text.h"

namespace quorvane {

namespace {

// Converts field definitions to fixed-width text and back: the name in columns 1 to 10, then three
// numbers of five columns each, starting at 11, 16 and 21. Both formatters build on the same
// padding helpers, and reading goes through column_value, which rounds and range-checks each
// number. Its field_number_error names the column; entries_of_lines adds the line number. The box,
// stop, length and next-start helpers return text and make no range check.
constexpr long name_width = 10;
constexpr long number_width = 5;

const char* column_name(field_column column) {
  switch (column) {
    case field_column::start:
      return "start";
    case field_column::length:
      return "length";
    case field_column::stop:
      return "stop";
  }
  return "?";
}

// Padding comes before the cut, so one expression serves both cases: "AB" gains eight spaces, a
// 12-character name loses its last two.
std::string padded_name(std::string_view name) {
  return std::string(left_part(std::string(name) + spaces(name_width), name_width));
}

// Five spaces before `t`, then its last five characters: a leading space of a number is
// absorbed, and a text too long for the column loses its first characters.
std::string right_aligned(std::string_view t) {
  return std::string(right_part(spaces(number_width) + std::string(t), number_width));
}

std::string trimmed_number(double x) { return std::string(trim_left(number_to_text(x))); }

std::string range_text_of(double value) {
  return "the number " + trimmed_number(value) + " lies outside -32768..32767.";
}

// The number stored in the column that starts at `position` of a field line.
std::int16_t column_value(std::string_view line, long position, field_column column) {
  // Rounding precedes the range check: 32767.4 becomes 32767 and passes, while 32767.6 becomes
  // 32768 and is refused.
  double rounded = std::nearbyint(text_to_number(substring(line, position, number_width)));
  if (rounded < -32768 || rounded > 32767) throw field_number_error(column, rounded);
  return round_to_int16(rounded);
}

}  // namespace

field_number_error::field_number_error(field_column column, double value)
    : std::range_error(std::string(column_name(column)) + ": " + range_text_of(value)),
      column_(column),
      value_(value) {}

std::string field_number_error::value_text() const { return trimmed_number(value_); }

std::string field_number_error::range_text() const { return range_text_of(value_); }

// Copying the cause keeps its column, value and what() text; the line number is available only
// through line().
layout_line_error::layout_line_error(std::size_t line, const field_number_error& cause)
    : field_number_error(cause), line_(line) {}

std::string format_field_line(std::string_view name, std::string_view start,
                              std::string_view length, std::string_view stop) {
  return padded_name(name) + right_aligned(start) + right_aligned(length) + right_aligned(stop);
}

std::string line_of_entry(const typ_field& e) {
  return padded_name(e.name) + right_aligned(number_to_text(e.start)) +
         right_aligned(number_to_text(e.length)) + right_aligned(number_to_text(e.stop));
}

typ_field entry_of_line(std::string_view line) {
  typ_field e;
  // Padded again, since a line shorter than ten characters must still give a ten-character name.
  e.name = padded_name(left_part(line, name_width));
  // The leftmost number out of range is the one reported, as the columns are read in order.
  e.start = column_value(line, 11, field_column::start);
  e.length = column_value(line, 16, field_column::length);
  e.stop = column_value(line, 21, field_column::stop);
  return e;
}

field_boxes boxes_of_line(std::string_view line) {
  return {std::string(left_part(line, name_width)), std::string(trim_left(substring(line, 11, 5))),
          std::string(trim_left(substring(line, 16, 5))),
          std::string(trim_left(substring(line, 21, 5)))};
}

// Start and stop are both inclusive: start 11 and length 5 give stop 15, and length_of turns 11
// and 15 back into 5.
std::string stop_of(std::string_view start, std::string_view length) {
  return number_to_text(text_to_number(start) + text_to_number(length) - 1);
}

std::string length_of(std::string_view start, std::string_view stop) {
  return number_to_text(text_to_number(stop) - text_to_number(start) + 1);
}

std::string next_start(std::string_view line) {
  return number_to_text(text_to_number(substring(line, 21, 5)) + 1);
}

std::vector<typ_field> entries_of_lines(const std::vector<std::string>& lines) {
  std::vector<typ_field> entries;
  entries.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    try {
      entries.push_back(entry_of_line(lines[i]));
    } catch (const field_number_error& e) {
      // The index counts from 0, the reported line from 1. Throwing here discards the entries
      // gathered so far, so a caller never gets a partial list.
      throw layout_line_error(i + 1, e);
    }
  }
  return entries;
}

}  // namespace quorvane
