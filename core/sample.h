// The first lines of a file, as the delimiter editor shows them under its controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/line_reader.h"

namespace quorvane {

// A sample is taken from at most this many bytes at the start of a file, and holds at most
// this many lines.
inline constexpr std::size_t sample_byte_limit = 64 * 1024;
inline constexpr std::size_t sample_line_limit = 200;

struct file_sample {
  // The lines, without their line ends.
  std::vector<std::string> lines;
  // The file holds no byte at all.
  bool empty = false;
  // The bytes read held a CR; they held a LF (inside a line or ending one).
  bool carriage_return = false;
  bool line_feed = false;
  // The last line goes on in the file beyond the byte limit: it shows only its start.
  bool last_line_cut = false;
  bool operator==(const file_sample&) const = default;
};

// The lines among the first sample_byte_limit bytes of the file, at most sample_line_limit of
// them, split as a run with `rule` splits them. A line that runs past the byte limit keeps its
// bytes up to it, so only the start of the file is ever read, however large it is. A compressed
// file gives the lines of its text, decompressed only as far as the limit. Throws file_error when
// the file cannot be opened or read, or its compressed data cannot be decompressed.
file_sample read_sample(const std::string& path, line_rule rule = line_rule::cr);

}  // namespace quorvane
