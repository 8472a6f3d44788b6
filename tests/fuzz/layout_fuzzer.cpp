// Fuzzes the delimiter-file reader and every field-line conversion: the input is the bytes of a
// delimiter file; each line read is taken apart, rebuilt and committed, and the list is written
// back and read again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/field.h"
#include "core/file_error.h"
#include "core/tab_file.h"
#include "core/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace quorvane::fuzzing {
namespace {

std::string padded_to_10(const std::string& name) {
  return (name + std::string(10, ' ')).substr(0, 10);
}

std::string right_aligned_5(const std::string& t) {
  const std::string s = std::string(5, ' ') + t;
  return s.substr(s.size() - 5);
}

std::string column(const std::string& line, std::size_t from, std::size_t n) {
  return from < line.size() ? line.substr(from, n) : "";
}

std::string without_leading_spaces(const std::string& t) {
  const std::size_t first = t.find_first_not_of(' ');
  return first == std::string::npos ? "" : t.substr(first);
}

// The lines of a delimiter file: at CR as reference_lines splits them, unless the file holds a
// LF and no CR at all, which splits at every LF (the last line needs no end).
std::vector<std::string> reference_tab_lines(const std::string& bytes) {
  if (bytes.find('\r') != std::string::npos || bytes.find('\n') == std::string::npos) {
    return reference_lines(bytes);
  }
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t lf = std::min(bytes.find('\n', from), bytes.size());
    lines.push_back(bytes.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

bool is_blank_line(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

// The rebuilt line of an entry reads back as the entry while every number's text fits in five
// places; a number below -9999 loses its minus sign, and -32768 then no longer fits at all.
void check_line_of_entry(const typ_field& e) {
  const std::string line = line_of_entry(e);
  require(line.size() == 25, "line_of_entry gives 25 characters");
  require(line.substr(0, 10) == e.name, "line_of_entry keeps the 10 name characters");
  typ_field expected = e;
  bool fits = true;
  for (std::int16_t* n : {&expected.start, &expected.length, &expected.stop}) {
    if (*n >= -9999) continue;
    if (*n == -32768) fits = false;
    *n = static_cast<std::int16_t>(-*n);
  }
  try {
    const typ_field again = entry_of_line(line);
    require(fits, "a rebuilt line holding 32768 is refused");
    require(again == expected, "entry_of_line reads line_of_entry back");
    require(line_of_entry(again) == line, "line_of_entry of a rebuilt line is stable");
  } catch (const field_number_error& err) {
    require(!fits && err.value() == 32768, "only 32768 is refused in a rebuilt line");
  }
}

// start, length and stop kept in step: integers go through the texts exactly.
void check_start_length_stop(const typ_field& e) {
  const std::string start = number_to_text(e.start);
  const std::string length = number_to_text(e.length);
  const std::string stop = stop_of(start, length);
  require(text_to_number(stop) == e.start + e.length - 1.0, "stop_of is start + length - 1");
  require(text_to_number(length_of(start, stop)) == e.length, "length_of undoes stop_of");
  if (without_leading_spaces(stop).size() <= 5) {
    const std::string line = format_field_line(e.name, start, length, stop);
    require(text_to_number(next_start(line)) == e.start + e.length + 0.0,
            "next_start is one past the stop");
  }
}

void check_entry_of_line(const std::string& line) {
  typ_field e;
  try {
    e = entry_of_line(line);
  } catch (const field_number_error& err) {
    const double v = err.value();
    require(v < -32768 || v > 32767, "a refused number lies outside -32768..32767");
    require(std::isinf(v) || v == std::nearbyint(v), "a refused number is whole");
    return;
  }
  require(e.name == padded_to_10(line.substr(0, std::min<std::size_t>(line.size(), 10))),
          "entry_of_line takes the first 10 characters as the name");
  check_line_of_entry(e);
  check_start_length_stop(e);
}

// The boxes of a line, put back into a field line, give a line that commits as the first one:
// only spaces in front of a number are lost and regained.
void check_boxes_of_line(const std::string& line) {
  const field_boxes boxes = boxes_of_line(line);
  require(boxes.name == line.substr(0, std::min<std::size_t>(line.size(), 10)),
          "the name box holds the first 10 characters");
  require(boxes.start == without_leading_spaces(column(line, 10, 5)), "the start box");
  require(boxes.length == without_leading_spaces(column(line, 15, 5)), "the length box");
  require(boxes.stop == without_leading_spaces(column(line, 20, 5)), "the stop box");
  const std::string rebuilt = format_field_line(boxes.name, boxes.start, boxes.length, boxes.stop);
  const field_boxes again = boxes_of_line(rebuilt);
  require(format_field_line(again.name, again.start, again.length, again.stop) == rebuilt,
          "boxes of a rebuilt line rebuild it");
  bool first_refused = false, rebuilt_refused = false;
  typ_field first, second;
  try {
    first = entry_of_line(line);
  } catch (const field_number_error&) {
    first_refused = true;
  }
  try {
    second = entry_of_line(rebuilt);
  } catch (const field_number_error&) {
    rebuilt_refused = true;
  }
  require(first_refused == rebuilt_refused, "a rebuilt line is refused as the first one");
  require(first_refused || first == second, "a rebuilt line commits as the first one");
  // Texts that are no numbers still give a text.
  require(!stop_of(boxes.start, boxes.length).empty(), "stop_of gives a text");
  require(!length_of(boxes.start, boxes.stop).empty(), "length_of gives a text");
  require(!next_start(line).empty(), "next_start gives a text");
}

// The line cut at its tabs into the four texts as typed.
void check_format_field_line(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (parts.size() < 3) {
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string::npos) break;
    parts.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  parts.push_back(line.substr(from));
  parts.resize(4);
  const std::string formatted = format_field_line(parts[0], parts[1], parts[2], parts[3]);
  require(formatted == padded_to_10(parts[0]) + right_aligned_5(parts[1]) +
                           right_aligned_5(parts[2]) + right_aligned_5(parts[3]),
          "format_field_line pads the name and right-aligns the three texts");
}

// The commit refuses exactly at the first line that cannot be committed, and only with
// layout_line_error; anything else thrown ends the fuzzer.
void check_commit(const std::vector<std::string>& lines) {
  std::size_t first_bad = 0;
  for (std::size_t i = 0; i < lines.size() && first_bad == 0; ++i) {
    try {
      entry_of_line(lines[i]);
    } catch (const field_number_error&) {
      first_bad = i + 1;
    }
  }
  try {
    const std::vector<typ_field> entries = entries_of_lines(lines);
    require(first_bad == 0, "a list with a line that cannot be committed is refused");
    require(entries.size() == lines.size(), "one entry per line, blank lines included");
    for (std::size_t i = 0; i < lines.size(); ++i)
      require(entries[i] == entry_of_line(lines[i]), "entry i is entry_of_line(line i)");
  } catch (const layout_line_error& err) {
    require(err.line() == first_bad, "the refusal names the first line that cannot be committed");
  }
}

// Writing keeps the non-blank lines with CR LF ends, and reading gives them back.
void check_write_back(const scratch_folder& folder, const std::vector<std::string>& lines) {
  const std::string path = folder / "written.tab";
  std::filesystem::remove(path);  // see write_bytes
  write_tab_file(path, lines);
  std::vector<std::string> kept;
  std::string bytes;
  for (const std::string& line : lines) {
    if (is_blank_line(line)) continue;
    kept.push_back(line);
    bytes += line + "\r\n";
  }
  require(read_bytes(path) == bytes, "write_tab_file writes the non-blank lines with CR LF");
  require(read_tab_file(path) == kept, "a written list reads back");
}

}  // namespace
}  // namespace quorvane::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::fuzzing;
  static const scratch_folder folder;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = folder / "layout.tab";
  write_bytes(path, bytes);
  const std::vector<std::string> expected = reference_tab_lines(bytes);
  if (expected.size() > 32767) {
    // More lines than the field table can count: the reader refuses the file.
    bool refused = false;
    try {
      quorvane::read_tab_file(path);
    } catch (const quorvane::file_error&) {
      refused = true;
    }
    require(refused, "read_tab_file refuses more than 32767 lines");
    return 0;
  }
  const std::vector<std::string> lines = quorvane::read_tab_file(path);
  require(lines == expected, "read_tab_file splits the lines by the line rule");
  for (const std::string& line : lines) {
    check_entry_of_line(line);
    check_boxes_of_line(line);
    check_format_field_line(line);
  }
  check_commit(lines);
  check_write_back(folder, lines);
  return 0;
}
