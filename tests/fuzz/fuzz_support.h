// What the fuzzers share: a scratch folder, whole files, a check that stops the fuzzer, and the
// line rule written the plain way.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"

namespace quorvane::fuzzing {

// Aborts with `what` when `ok` is false, so that libFuzzer keeps the input as a crash.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// One folder for the whole fuzzing process, removed when it ends normally.
using scratch_folder = testing::temp_folder;

// Writes a new file. An old one is removed first, not emptied: ext4 flushes a file to disk when
// it is emptied or renamed over, which would slow the fuzzers to a crawl.
inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::filesystem::remove(path);
  require(testing::write_whole_file(path, bytes), "the scratch file can be written");
}

inline std::string read_bytes(const std::string& path) {
  std::optional<std::string> bytes = testing::read_whole_file(path);
  require(bytes.has_value(), "the scratch file can be read");
  return *std::move(bytes);
}

// The lines of `bytes`: a CR ends a line and a LF right behind it belongs to that line end; a LF
// anywhere else is data; the last line needs no end, and nothing after a last line end makes
// another line.
inline std::vector<std::string> reference_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      line += bytes[i];
      open = true;
      continue;
    }
    lines.push_back(line);
    line.clear();
    open = false;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace quorvane::fuzzing
