// The first lines of a file, read through the core's line reader.
#include "core/sample.h"

#include "core/text_file.h"

namespace quorvane {

std::vector<std::string> read_sample(const std::string& path) {
  std::vector<std::string> lines;
  text_reader reader(path);
  std::size_t bytes = 0;
  while (lines.size() < sample_line_limit && bytes < sample_byte_limit && !reader.at_end()) {
    std::string line = reader.read_line();
    if (line.size() > sample_byte_limit - bytes) line.resize(sample_byte_limit - bytes);
    bytes += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quorvane
