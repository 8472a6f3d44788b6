// Delimiter files: naming, writing and reading lists of field lines.
#include "core/tab_file.h"

#include <cerrno>

#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/line_reader.h"
#include "core/output_file.h"
#include "core/text.h"

namespace quorvane {

std::optional<std::string> complete_tab_name(std::string_view name) {
  if (find_text(name, "*") > 0 || is_blank(name)) return std::nullopt;
  // Any point counts, also one in a folder name: such a name is taken as it stands.
  if (find_text(name, ".") == 0) return std::string(name) + ".tab";
  return std::string(name);
}

void write_tab_file(const std::string& path, const std::vector<std::string>& lines) {
  std::string contents;
  for (const std::string& line : lines) {
    if (is_blank(line)) continue;
    contents += line;
    contents += "\r\n";
  }
  output_file out(path);
  try {
    out.write(contents.data(), contents.size());
  } catch (const broken_pipe&) {
    throw file_error::from_errno(path, EPIPE);
  }
  out.commit();
}

std::vector<std::string> read_tab_file(const std::string& path) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  line_reader reader(line_rule::cr, line_reader::whole_lines);
  std::vector<std::string> lines;
  auto add = [&lines](const text_line& line) { lines.emplace_back(line.bytes); };
  stream_options options;
  options.block_size = 64 * 1024;
  read_lines(in, reader, add, options);
  return lines;
}

}  // namespace quorvane
