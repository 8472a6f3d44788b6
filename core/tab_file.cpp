// Delimiter files: naming, writing and reading lists of field lines.
#include "core/tab_file.h"

#include <cerrno>
#include <string>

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

namespace {

// Reads the lines of `path`, each cut to its first `keep` bytes, handing them to `add`; counts
// them and refuses a file of more than most_field_lines. False when the interrupt flag stopped
// the reading.
template <typename Add>
bool read_counted_lines(const std::string& path, std::size_t keep, const interrupt_flag* interrupt,
                        Add add) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  line_reader reader(line_rule::cr, keep);
  std::size_t count = 0;
  auto take = [&](const text_line& line) {
    if (++count > most_field_lines) {
      throw file_error(path, "more than " + std::to_string(most_field_lines) + " field lines");
    }
    add(line);
  };
  stream_options options;
  options.block_size = 64 * 1024;
  options.interrupt = interrupt;
  return read_lines(in, reader, take, options);
}

}  // namespace

std::vector<std::string> read_tab_file(const std::string& path) {
  std::vector<std::string> lines;
  read_counted_lines(path, line_reader::whole_lines, nullptr,
                     [&lines](const text_line& line) { lines.emplace_back(line.bytes); });
  return lines;
}

std::optional<std::vector<tab_line_start>> read_layout_lines(const std::string& path,
                                                             const interrupt_flag* interrupt) {
  std::vector<tab_line_start> lines;
  auto add = [&lines](const text_line& line) {
    lines.push_back({std::string(line.bytes.substr(0, field_line_width)), line.length});
  };
  if (!read_counted_lines(path, field_line_width, interrupt, add)) return std::nullopt;
  return lines;
}

}  // namespace quorvane
