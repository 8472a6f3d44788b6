// The profile of a fixed-column file: one streaming pass that counts, per column, what its lines
// hold there, with memory bounded whatever the file and line sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/file_descriptor.h"
#include "core/interrupt.h"
#include "core/line_reader.h"

namespace quorvane {

// How the columns of a file line up counted under one column rule.
struct column_fit {
  // Columns blank in every line with a column holding something after them: the gaps that
  // part fields. A file padded under one rule and counted under the other has lines whose
  // later columns are shifted, and they fill some of its gaps.
  std::uint64_t gaps = 0;
  // Every line has the same length.
  bool one_length = false;
  bool operator==(const column_fit&) const = default;
};

struct file_profile {
  // Columns counted one by one; bytes beyond it only make a line count as longer.
  static constexpr std::size_t column_limit = 32767;

  std::uint64_t lines = 0;
  // Lengths of the shortest and the longest line in columns (0 when there is no line).
  std::uint64_t shortest = 0;
  std::uint64_t longest = 0;
  // Lines longer than column_limit, and those of them holding a byte other than a space past
  // it: data that no field can reach.
  std::uint64_t longer = 0;
  std::uint64_t past_limit = 0;
  // LF bytes inside lines (with the cr rule; the lf rule leaves none): of every line read, the
  // comment lines too, and the lines skipped at the start of a pipe or a compressed file (those
  // of a plain regular file are not read).
  std::uint64_t line_feeds = 0;

  // Lengths and columns count columns of the rule the profile was made under (for a line too
  // long to count in full under the utf8 rule, see profile_options::columns).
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

  // Set only when every line is well-formed UTF-8 and some line holds a character of several
  // bytes, the one case where the two column rules count a line differently.
  struct rule_fits {
    column_fit bytes;
    column_fit utf8;
    bool operator==(const rule_fits&) const = default;
  };
  std::optional<rule_fits> fits;

  // The first lines profiled, up to first_lines_kept of them, each cut at column_limit: what
  // tells whether they are a header that breaks the columns of the rest (header_lines). Under
  // the utf8 rule a line's character of several bytes stands there as the one byte 0x80, so
  // that a byte of a kept line is a column of the profile.
  static constexpr std::size_t first_lines_kept = 32;
  std::vector<std::string> first_lines;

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
  // Lines left out at the start, and lines left out because they start with `comment` (when
  // it is not empty); the profile is that of the other lines.
  std::uint64_t skip_lines = 0;
  std::string comment;
  // Threads that read a regular file at once, each a part of it: 0 for one per core (at most
  // 8, and one for a file of a few MiB), 1 for one pass on the calling thread. Other inputs,
  // compressed files among them, are always read in one pass.
  unsigned jobs = 0;
  // What a column is. Under the utf8 rule the columns of a line's first
  // max_column_bytes * (column_limit + 1) bytes are counted one by one, and any byte after them
  // counts as a column, so that a line gives the same counts whatever blocks it is read in:
  // such a line has more columns than the limit however its characters fall.
  column_rule columns = column_rule::bytes;
};

// The column rule a profiled file follows when its columns clearly line up better under one
// rule than under the other: its lines have one length under that rule only, or, that telling
// nothing, it leaves more gaps between fields. Nullopt for a file that is not UTF-8 text with
// characters of several bytes, or that fits both rules alike.
std::optional<column_rule> rule_followed(const file_profile& profile);

// The profile of lines already split from their file (a sample of its first lines), as
// profile_file makes it of a file that holds just these lines: `options` give the column rule,
// the lines to skip and the comment text; nothing is read.
file_profile profile_lines(const std::vector<std::string>& lines,
                           const profile_options& options = {});

// Reads `in` to its end; nullopt when interrupted. Throws file_error when a read fails.
std::optional<file_profile> profile_file(file_descriptor& in, const profile_options& options = {});
// The same for the file at `path`. Throws file_error when it cannot be opened or read.
std::optional<file_profile> profile_file(const std::string& path,
                                         const profile_options& options = {});

}  // namespace quorvane
