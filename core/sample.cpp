// The first lines of a file, read through the core's line reader.
#include "core/sample.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/compressed_input.h"
#include "core/file_descriptor.h"

namespace quorvane {
namespace {

// Whether the bytes that follow the limit in the file (up to two) end the line open there.
bool ends_at_limit(line_rule rule, std::string_view after) {
  if (rule == line_rule::cr) return after.starts_with('\r');
  return after.starts_with('\n') || after.starts_with("\r\n");
}

}  // namespace

file_sample read_sample(const std::string& path, line_rule rule) {
  file_descriptor file = file_descriptor::open_for_reading(path);
  // A compressed file is decompressed only as far as the sample reaches. Two bytes beyond the
  // limit tell whether the line open there ends right at it.
  input_reader input(file);
  std::string start(sample_byte_limit + 2, '\0');
  std::size_t size = 0;
  while (size < start.size()) {
    const std::size_t n = *input.read(start.data() + size, start.size() - size);
    if (n == 0) break;
    size += n;
  }
  const std::size_t fed = std::min(size, sample_byte_limit);

  file_sample sample;
  sample.empty = size == 0;
  sample.carriage_return = std::memchr(start.data(), '\r', fed) != nullptr;
  sample.line_feed = std::memchr(start.data(), '\n', fed) != nullptr;
  auto keep = [&sample](const text_line& line) {
    if (sample.lines.size() < sample_line_limit) sample.lines.emplace_back(line.bytes);
  };
  line_reader reader(rule, sample_byte_limit);
  reader.feed(start.data(), fed, keep);
  const bool cut = size > fed && reader.open_line_length() > 0 &&
                   !ends_at_limit(rule, std::string_view(start).substr(fed, size - fed));
  const std::size_t before = sample.lines.size();
  // A line cut by the byte limit counts as a last line without line end.
  reader.finish(keep);
  sample.last_line_cut = cut && sample.lines.size() > before;
  return sample;
}

}  // namespace quorvane
