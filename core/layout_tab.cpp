// The program's own delimiter files read as a layout: one field line per line.
#include <string>

#include "core/field.h"
#include "core/layout_reading.h"
#include "core/tab_file.h"
#include "core/text.h"

namespace quorvane::layout_reading {

namespace {

// The columns of a field line that hold its three numbers (1-based, as the editor shows them).
constexpr std::size_t numbers_from = 11;

bool is_number_character(char c) {
  return is_digit(c) || c == ' ' || c == '-' || c == '+' || c == '.';
}

// A line as the editor writes it: a name in 10 columns, then numbers right-aligned in five
// columns each, the start at least.
bool has_field_line_shape(std::string_view line) {
  if (line.size() < numbers_from + 4) return false;
  const std::string_view numbers = line.substr(numbers_from - 1, field_line_width - 10);
  for (char c : numbers) {
    if (!is_number_character(c)) return false;
  }
  const std::string_view start = numbers.substr(0, 5);
  return start.find_first_of("0123456789") != std::string_view::npos;
}

// The bytes of the first most_field_lines + 1 lines at most: enough to judge a file or refuse
// it for its length, without splitting the rest of a large one (a file of blank lines alone
// would otherwise cost a string per line).
std::string_view first_field_lines(std::string_view bytes) {
  const char end = tab_line_ends_of(bytes) == tab_line_ends::cr ? '\r' : '\n';
  std::size_t at = 0;
  for (std::size_t ends = 0; ends <= most_field_lines; ++ends) {
    at = bytes.find(end, at);
    if (at == std::string_view::npos) return bytes;
    ++at;
  }
  return bytes.substr(0, at);
}

}  // namespace

bool looks_like_tab(std::string_view bytes) {
  for (const std::string& line : tab_lines_of(first_field_lines(bytes))) {
    if (!is_blank(line) && !has_field_line_shape(line)) return false;
  }
  return true;
}

// Every line is a field, as the editor commits a list: a blank line too, as a field that
// cuts nothing, so that the columns of the output stay where they were.
layout read_tab_layout(const std::string& path, std::string_view bytes) {
  layout l;
  l.construct = "delimiter file";
  tab_line_ends ends = tab_line_ends::cr;
  const std::vector<std::string> lines = tab_lines_of(first_field_lines(bytes), &ends);
  if (lines.size() > most_field_lines) {
    refuse(path, 0, "more than " + std::to_string(most_field_lines) + " field lines");
  }
  if (ends == tab_line_ends::lf_alone) {
    add_note(l, "the file's lines end in LF alone; read as Unix text");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    typ_field e;
    try {
      e = entry_of_line(lines[i]);
    } catch (const field_number_error& error) {
      refuse(path, i + 1, error.what());
    }
    std::string name(trim_right(e.name));
    if (e.length == 0) {
      l.fields.push_back(
          {std::move(name), e.start > 0 ? static_cast<std::uint32_t>(e.start) : 0, 0});
      continue;
    }
    if (e.start < 1 || e.length < 0) {
      refuse(path, i + 1,
             "field " + name + " cannot be cut: start " + std::to_string(e.start) + ", length " +
                 std::to_string(e.length));
    }
    add_field(l, path, i + 1, std::move(name), static_cast<std::uint64_t>(e.start),
              static_cast<std::uint64_t>(e.length));
  }
  return l;
}

}  // namespace quorvane::layout_reading
