// Delimiter files: naming, writing and reading lists of field lines.
#include "core/tab_file.h"

#include <cerrno>
#include <cstring>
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

tab_line_ends tab_line_ends_of(std::string_view bytes) {
  const bool lf_alone =
      bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos;
  return lf_alone ? tab_line_ends::lf_alone : tab_line_ends::cr;
}

std::vector<std::string> tab_lines_of(std::string_view bytes, tab_line_ends* ends) {
  const tab_line_ends found = tab_line_ends_of(bytes);
  if (ends != nullptr) *ends = found;
  line_reader reader(found == tab_line_ends::cr ? line_rule::cr : line_rule::lf,
                     line_reader::whole_lines);
  std::vector<std::string> lines;
  auto add = [&lines](const text_line& line) { lines.emplace_back(line.bytes); };
  reader.feed(bytes.data(), bytes.size(), add);
  reader.finish(add);
  return lines;
}

namespace {

struct kept_line {
  std::string bytes;
  std::size_t length;
};

// Reads the lines of `path`, each cut to its first `keep` bytes, handing them to `add`; counts
// them and refuses a file of more than most_field_lines. False when the interrupt flag stopped
// the reading. Whether the file holds a CR is known only at its end, so until a CR comes the
// lines at LF are kept aside as well; the lines at CR cannot have begun to come before it.
template <typename Add>
bool read_counted_lines(const std::string& path, std::size_t keep, const interrupt_flag* interrupt,
                        Add add, tab_line_ends* ends) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  line_reader by_cr(line_rule::cr, keep);
  line_reader by_lf(line_rule::lf, keep);
  std::size_t count = 0;
  auto too_many = [&path] {
    return file_error(path, "more than " + std::to_string(most_field_lines) + " field lines");
  };
  auto count_one = [&] {
    if (++count > most_field_lines) throw too_many();
  };
  auto take = [&](const text_line& line) {
    count_one();
    add(line);
  };
  bool cr_seen = false;
  bool lf_seen = false;
  bool lf_too_many = false;
  std::vector<kept_line> at_lf;
  auto keep_at_lf = [&](const text_line& line) {
    if (at_lf.size() == most_field_lines) {
      lf_too_many = true;
      at_lf.clear();
    }
    if (!lf_too_many) at_lf.push_back({std::string(line.bytes), line.length});
  };
  stream_options options;
  options.block_size = 64 * 1024;
  options.interrupt = interrupt;
  auto consume = [&](const char* data, std::size_t size) {
    if (!cr_seen && std::memchr(data, '\r', size) != nullptr) {
      cr_seen = true;
      at_lf = {};
    }
    if (!cr_seen) {
      lf_seen = lf_seen || std::memchr(data, '\n', size) != nullptr;
      by_lf.feed(data, size, keep_at_lf);
    }
    by_cr.feed(data, size, take);
  };
  if (!stream_blocks(in, consume, options)) return false;
  const bool lf_alone = !cr_seen && lf_seen;
  if (ends != nullptr) *ends = lf_alone ? tab_line_ends::lf_alone : tab_line_ends::cr;
  if (!lf_alone) {
    by_cr.finish(take);
    return true;
  }
  by_lf.finish(keep_at_lf);
  if (lf_too_many) throw too_many();
  for (const kept_line& line : at_lf) {
    count_one();
    add(text_line{line.bytes, line.length, line.bytes.data() + line.bytes.size()});
  }
  return true;
}

}  // namespace

std::vector<std::string> read_tab_file(const std::string& path, tab_line_ends* ends) {
  std::vector<std::string> lines;
  read_counted_lines(
      path, line_reader::whole_lines, nullptr,
      [&lines](const text_line& line) { lines.emplace_back(line.bytes); }, ends);
  return lines;
}

std::optional<std::vector<tab_line_start>> read_layout_lines(const std::string& path,
                                                             const interrupt_flag* interrupt,
                                                             tab_line_ends* ends) {
  std::vector<tab_line_start> lines;
  auto add = [&lines](const text_line& line) {
    lines.push_back({std::string(line.bytes.substr(0, field_line_width)), line.length});
  };
  if (!read_counted_lines(path, field_line_width, interrupt, add, ends)) return std::nullopt;
  return lines;
}

}  // namespace quorvane
