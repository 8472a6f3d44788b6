// Delimiter files: one field line per text line, CR LF line ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interrupt.h"

namespace quorvane {

// The name to write to: nullopt when `name` holds "*" or is blank; `name` + ".tab" when it holds
// no point anywhere (a point in a folder name counts); otherwise `name` unchanged.
std::optional<std::string> complete_tab_name(std::string_view name);

// Writes the non-blank lines through a temporary file in the same folder and a rename, so a
// failure leaves an earlier file whole. Throws file_error.
void write_tab_file(const std::string& path, const std::vector<std::string>& lines);

// The most lines a delimiter file may hold: the most entries a field table can count.
inline constexpr std::size_t most_field_lines = 32767;
// The bytes of a field line that its entry is made of (name and three numbers).
inline constexpr std::size_t field_line_width = 25;

// How the lines of a delimiter file end. Every file this program writes ends its lines in CR
// LF, and a LF elsewhere is a character of its line. A file that holds no CR at all but holds a
// LF was written by hand on Unix: read at CR, it would be one long line of which only the first
// field counts, so it is read line by line at LF instead.
enum class tab_line_ends { cr, lf_alone };

// The line ends of a delimiter file whose bytes are `bytes`.
tab_line_ends tab_line_ends_of(std::string_view bytes);

// The lines of a delimiter file's bytes, blank ones included, each whole, split as
// read_tab_file splits them; `ends` receives the line ends they were split at.
std::vector<std::string> tab_lines_of(std::string_view bytes, tab_line_ends* ends = nullptr);

// Every line of the file, blank ones included, each whole, split at the file's line ends
// (tab_line_ends); `ends` receives them. A file of more than most_field_lines lines is refused
// as it is read, with the reason "more than 32767 field lines". Throws file_error.
std::vector<std::string> read_tab_file(const std::string& path, tab_line_ends* ends = nullptr);

// The start of one line of a delimiter file, and the line's full length.
struct tab_line_start {
  std::string bytes;  // the first field_line_width bytes, or the whole line when shorter
  std::size_t length = 0;
};

// Every line of the file as read_tab_file reads it, of each only what an entry is made of, so
// that memory stays small whatever the file holds (a device without line ends, a huge line).
// Refused as read_tab_file refuses. nullopt when `*interrupt` was set (by a signal handler)
// before the file's end; a read blocked on a pipe then returns too. Throws file_error.
std::optional<std::vector<tab_line_start>> read_layout_lines(const std::string& path,
                                                             const interrupt_flag* interrupt,
                                                             tab_line_ends* ends = nullptr);

}  // namespace quorvane
