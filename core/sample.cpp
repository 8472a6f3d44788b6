// The first lines of a file, read through the core's line reader.
#include "core/sample.h"

#include "core/compressed_input.h"
#include "core/file_descriptor.h"
#include "core/line_reader.h"

namespace quorvane {

std::vector<std::string> read_sample(const std::string& path) {
  file_descriptor file = file_descriptor::open_for_reading(path);
  // A compressed file is decompressed only as far as the sample reaches.
  input_reader input(file);
  std::string start(sample_byte_limit, '\0');
  std::size_t size = 0;
  while (size < start.size()) {
    const std::size_t n = *input.read(start.data() + size, start.size() - size);
    if (n == 0) break;
    size += n;
  }

  std::vector<std::string> lines;
  auto keep = [&lines](const text_line& line) {
    if (lines.size() < sample_line_limit) lines.emplace_back(line.bytes);
  };
  line_reader reader(line_rule::cr, sample_byte_limit);
  reader.feed(start.data(), size, keep);
  // A line cut by the byte limit counts as a last line without line end.
  reader.finish(keep);
  return lines;
}

}  // namespace quorvane
