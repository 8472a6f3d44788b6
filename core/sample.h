// The first lines of a file, as the delimiter editor shows them under its controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane {

// A sample holds at most this many lines, and at most this many bytes in all.
inline constexpr std::size_t sample_line_limit = 200;
inline constexpr std::size_t sample_byte_limit = 64 * 1024;

// The first lines of the file, split as a run splits them (at CR and CR LF; a lone LF stays
// inside its line), without their line ends. Reading stops at sample_line_limit lines or
// sample_byte_limit bytes, whichever comes first; the line that crosses the byte limit keeps
// only its bytes up to it, so the whole of a file is never read to show its start. Throws
// file_error when the file cannot be opened or read.
std::vector<std::string> read_sample(const std::string& path);

}  // namespace quorvane
