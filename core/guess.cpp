// Guessing fields: cores of non-empty columns, and the empty columns between them shared out.
#include "core/guess.h"

#include <cstdint>
#include <string>

#include "core/text.h"

namespace quorvane {

namespace {

// A run of non-empty columns, 1-based, both ends included.
struct core_span {
  std::size_t first;
  std::size_t last;
};

std::vector<core_span> cores_of(const file_profile& profile) {
  std::vector<core_span> cores;
  const std::size_t columns = profile.columns();
  for (std::size_t c = 1; c <= columns; ++c) {
    if (profile.non_space[c - 1] == 0) continue;
    if (!cores.empty() && cores.back().last == c - 1) {
      cores.back().last = c;
    } else {
      cores.push_back({c, c});
    }
  }
  return cores;
}

// Whether the core is right-aligned. The columns on both sides of a core are spaces in every
// line, so a line that holds something in the core but a space in its last column has a
// non-space byte at some column q of the core followed by spaces up to the core's last column;
// and a line with a space in its first column has a non-space byte at some column s preceded by
// spaces from the first column on. The profile keeps the most such spaces per column.
bool right_aligned(const file_profile& profile, const core_span& core) {
  for (std::size_t q = core.first; q < core.last; ++q) {
    if (profile.spaces_after[q - 1] >= core.last - q) return false;
  }
  for (std::size_t s = core.first + 1; s <= core.last; ++s) {
    if (profile.spaces_before[s - 1] >= s - core.first) return true;
  }
  return false;
}

typ_field field_of(std::size_t number, std::size_t start, std::size_t stop) {
  typ_field f;
  f.name = "FIELD" + std::to_string(number);
  f.name.resize(10, ' ');
  f.start = static_cast<std::int16_t>(start);
  f.length = static_cast<std::int16_t>(stop - start + 1);
  f.stop = static_cast<std::int16_t>(stop);
  return f;
}

// Whether `line` holds something in a column where `rest` counts no line that does.
bool breaks_columns(const std::string& line, const std::vector<std::uint64_t>& rest) {
  for (std::size_t c = 0; c < line.size(); ++c) {
    if (line[c] != ' ' && (c >= rest.size() || rest[c] == 0)) return true;
  }
  return false;
}

}  // namespace

field_guess guess_fields(const file_profile& profile) {
  field_guess guess;
  guess.lines_past_limit = profile.past_limit;
  const std::vector<core_span> cores = cores_of(profile);
  if (cores.empty()) return guess;
  std::vector<std::size_t> starts(cores.size());
  std::vector<std::size_t> stops(cores.size());
  starts[0] = 1;
  for (std::size_t i = 1; i < cores.size(); ++i) {
    if (right_aligned(profile, cores[i])) {
      stops[i - 1] = cores[i - 1].last;
    } else {
      stops[i - 1] = cores[i].first - 1;
    }
    starts[i] = stops[i - 1] + 1;
  }
  stops.back() = profile.columns();
  for (std::size_t i = 0; i < cores.size(); ++i) {
    guess.fields.push_back(field_of(i + 1, starts[i], stops[i]));
  }
  guess.cut_at_limit = profile.longer > 0 && cores.back().last == file_profile::column_limit;
  guess.lines_past_limit = profile.past_limit;
  return guess;
}

std::size_t header_lines(const file_profile& profile) {
  const std::vector<std::string>& first = profile.first_lines;
  // The columns' counts of the lines after the first h, taken down line by line; and of those
  // after the first h + 1.
  std::vector<std::uint64_t> rest = profile.non_space;
  std::vector<std::uint64_t> beyond = rest;
  auto take = [](std::vector<std::uint64_t>& counts, const std::string& line) {
    for (std::size_t c = 0; c < line.size() && c < counts.size(); ++c) {
      if (line[c] != ' ') --counts[c];
    }
  };
  take(beyond, first.empty() ? std::string() : first[0]);
  std::size_t found = 0;
  for (std::size_t h = 1; h < first.size(); ++h) {
    const std::uint64_t after = profile.lines - h;
    if (after < 2 || after < h) break;
    take(rest, first[h - 1]);
    take(beyond, first[h]);
    // The data that follows must hold together: its first line breaks none of its columns.
    if (breaks_columns(first[h], beyond)) continue;
    bool any = false;
    bool all_break = true;
    for (std::size_t i = 0; i < h && all_break; ++i) {
      if (is_blank(first[i])) continue;
      any = true;
      all_break = breaks_columns(first[i], rest);
    }
    if (any && all_break) found = h;
  }
  return found;
}

std::string past_limit_text(const field_guess& guess) {
  if (guess.lines_past_limit == 0) return {};
  return std::to_string(guess.lines_past_limit) +
         (guess.lines_past_limit == 1 ? " line holds" : " lines hold") + " data beyond column " +
         std::to_string(file_profile::column_limit) +
         ", where no field can reach; the layout leaves it out";
}

}  // namespace quorvane
