// The profile of a fixed-column file: one streaming pass that counts, per column, what its lines
// hold there, with memory bounded whatever the file and line sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "core/interrupt.h"
#include "core/line_reader.h"

namespace quorvane {

struct file_profile {
  // Columns counted one by one; bytes beyond it only make a line count as longer.
  static constexpr std::size_t column_limit = 32767;

  std::uint64_t lines = 0;
  // Lengths of the shortest and the longest line in bytes (0 when there is no line).
  std::uint64_t shortest = 0;
  std::uint64_t longest = 0;
  // Lines longer than column_limit, and those of them holding a byte other than a space past
  // it: data that no field can reach.
  std::uint64_t longer = 0;
  std::uint64_t past_limit = 0;
  // LF bytes inside lines (with the cr rule; the lf rule leaves none).
  std::uint64_t line_feeds = 0;

  // Per column c, at index c - 1, for columns 1 to min(longest, column_limit):
  // lines whose byte there is not a space (a line shorter than the column has a space there),
  std::vector<std::uint64_t> non_space;
  // lines with a digit there,
  std::vector<std::uint64_t> digits;
  // the most spaces any line has right before a non-space byte there (from the line's start
  // when it is the line's first), and right after one (the end of a line starts spaces that
  // never end, counted as column_limit). They tell, for any run of columns, whether some line
  // has a space at its first or last column while holding something inside it.
  std::vector<std::uint16_t> spaces_before;
  std::vector<std::uint16_t> spaces_after;

  std::size_t columns() const { return non_space.size(); }
  bool operator==(const file_profile&) const = default;
};

struct profile_options {
  line_rule rule = line_rule::cr;
  std::size_t block_size = std::size_t{1} << 20;
  // When set and it becomes non-zero (from a signal handler or another thread's request), the
  // pass stops at the next block and profile_file returns nullopt.
  const interrupt_flag* interrupt = nullptr;
  // Called about every 100 ms while data flows; `bytes_total` is 0 when the size is unknown.
  std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)> progress;
  // Threads that read a regular file at once, each a part of it: 0 for one per core (at most
  // 8, and one for a file of a few MiB), 1 for one pass on the calling thread. Other inputs,
  // compressed files among them, are always read in one pass.
  unsigned jobs = 0;
};

// Reads `in` to its end; nullopt when interrupted. Throws file_error when a read fails.
std::optional<file_profile> profile_file(file_descriptor& in, const profile_options& options = {});
// The same for the file at `path`. Throws file_error when it cannot be opened or read.
std::optional<file_profile> profile_file(const std::string& path,
                                         const profile_options& options = {});

}  // namespace quorvane
