// The first lines of a file, as the delimiter editor shows them under its controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane {

// A sample is taken from at most this many bytes at the start of a file, and holds at most
// this many lines.
inline constexpr std::size_t sample_byte_limit = 64 * 1024;
inline constexpr std::size_t sample_line_limit = 200;

// The lines among the first sample_byte_limit bytes of the file, at most sample_line_limit of
// them, split as a run splits them (at CR and CR LF; a lone LF stays inside its line), without
// their line ends. A line that runs past the byte limit keeps its bytes up to it, so only the
// start of the file is ever read, however large it is. A compressed file gives the lines of its
// text, decompressed only as far as the limit. Throws file_error when the file cannot be opened
// or read, or its compressed data cannot be decompressed.
std::vector<std::string> read_sample(const std::string& path);

}  // namespace quorvane
