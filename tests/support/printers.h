// How GoogleTest shows the core's results when two of them differ: by their members' names
// rather than as raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "core/file_profile.h"
#include "core/line_reader.h"
#include "core/run.h"

namespace quorvane {

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print.
inline void PrintTo(const line_end_facts& f, std::ostream* os) {
  *os << "{carriage_return " << f.carriage_return << ", line_feed " << f.line_feed
      << ", line_feeds " << f.line_feeds << "}";
}

inline void PrintTo(const line_counts& c, std::ostream* os) {
  *os << "{column " << c.column << ", lines " << c.lines << ", shorter " << c.shorter
      << ", first_shorter " << c.first_shorter << ", longer " << c.longer << ", ends ";
  PrintTo(c.ends, os);
  *os << "}";
}

// The outcome is cast to show as a number. PrintToString puts quotes round the path, so an empty
// one or trailing spaces can be seen, and the preview's size comes before its lines.
inline void PrintTo(const run_result& r, std::ostream* os) {
  *os << "{outcome " << static_cast<int>(r.outcome) << ", output_path "
      << ::testing::PrintToString(r.output_path) << ", written " << r.written << ", shown "
      << r.shown << ", read_to_end " << r.read_to_end << ", preview of " << r.preview.size()
      << " lines " << ::testing::PrintToString(r.preview) << ", counts ";
  PrintTo(r.counts, os);
  *os << "}";
}

// The last four members go through GoogleTest's own printer and the others straight to the stream;
// a new member needs the way that its type supports.
inline void PrintTo(const file_profile& p, std::ostream* os) {
  *os << "{lines " << p.lines << ", shortest " << p.shortest << ", longest " << p.longest
      << ", longer " << p.longer << ", past_limit " << p.past_limit << ", line_feeds "
      << p.line_feeds << ", non_space " << ::testing::PrintToString(p.non_space) << ", digits "
      << ::testing::PrintToString(p.digits) << ", spaces_before "
      << ::testing::PrintToString(p.spaces_before) << ", spaces_after "
      << ::testing::PrintToString(p.spaces_after) << "}";
}

}  // namespace quorvane
