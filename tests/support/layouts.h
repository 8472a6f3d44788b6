// Layouts read from dictionaries written inline by the tests, and stated compactly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layout_source.h"

namespace quorvane::testing {

// The fields as "NAME:start-stop" words (a field that cuts nothing as "NAME:-"), so that a
// case states a whole layout on one line.
inline std::string spans_of(const layout& l) {
  std::string text;
  for (const layout_field& f : l.fields) {
    if (!text.empty()) text += ' ';
    text += f.name + ':';
    text += f.length == 0 ? std::string("-")
                          : std::to_string(f.start) + "-" +
                                std::to_string(std::uint64_t{f.start} + f.length - 1);
  }
  return text;
}

// A layout of these fields and nothing else.
inline layout layout_with(std::vector<layout_field> fields) {
  layout l;
  l.fields = std::move(fields);
  return l;
}

// The dictionary `text`, read as the file "dict" would be.
inline layout layout_of(std::string_view text, const layout_read_options& options = {}) {
  return read_layout("dict", text, options);
}

// Expects the dictionary `text` to be refused at `line` with a reason that holds `part` (the
// construct it names).
inline void expect_refused(std::string_view text, std::size_t line, const std::string& part,
                           const layout_read_options& options = {}) {
  try {
    const layout l = read_layout("dict", text, options);
    ADD_FAILURE() << "read as " << spans_of(l) << ", not refused";
  } catch (const layout_error& e) {
    EXPECT_EQ(e.path(), "dict");
    EXPECT_EQ(e.line(), line) << e.what();
    EXPECT_NE(e.reason().find(part), std::string::npos) << e.what();
    const std::string where = line == 0 ? "dict: " : "dict: line " + std::to_string(line) + ": ";
    EXPECT_EQ(std::string(e.what()), where + e.reason());
  }
}

}  // namespace quorvane::testing
