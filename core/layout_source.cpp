// Layouts read from dictionaries: which dialect a file is written in, the reader that takes
// it, and what the caller tells the user of the result.
#include "core/layout_source.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/layout_reading.h"
#include "core/line_reader.h"
#include "core/text.h"

namespace quorvane {

namespace {

// Finds the reader for a dictionary and completes the layout it returns. A file is first gathered
// in memory up to a limit, then treated like bytes handed in directly: the byte order mark comes
// off, the format is the caller's or the first one whose marks are found, and the matching reader
// runs. The format and a note on far columns are added afterwards. Refusals raised here are
// layout_error exceptions that carry the path, the line and the reason. The last part holds the
// helpers the readers share, among them the checks that keep field positions and counts within
// bounds.
std::string error_text(const std::string& path, std::size_t line, const std::string& what) {
  if (line == 0) return quoted_name(path) + ": " + what;
  return quoted_name(path) + ": line " + std::to_string(line) + ": " + what;
}

// Dictionaries are small text files; anything larger is no dictionary, and a device without
// end must not fill the memory.
constexpr std::size_t largest_dictionary = std::size_t{64} << 20;

std::string_view without_byte_order_mark(std::string_view bytes) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  // substr() stops at the end of the text, so input shorter than the mark is simply unequal. Just
  // the view moves; no bytes are copied.
  if (bytes.substr(0, mark.size()) == mark) bytes.remove_prefix(mark.size());
  return bytes;
}

layout read_as(layout_format format, const std::string& path, std::string_view bytes,
               const layout_read_options& options) {
  using namespace layout_reading;
  switch (format) {
    case layout_format::tab:
      return read_tab_layout(path, bytes);
    case layout_format::spss:
      return read_spss_layout(path, bytes);
    case layout_format::sas:
      return read_sas_layout(path, bytes);
    case layout_format::stata:
      return read_stata_layout(path, bytes);
    case layout_format::cds:
      return read_cds_layout(path, bytes, options);
    case layout_format::csv:
      return read_csv_schema_layout(path, bytes);
  }
  // Reached when the value matches none of the cases above; the layout is then empty.
  return {};
}

// The dialect whose marks the bytes hold. The order settles files that could pass for two: a
// delimiter file is tried first, since its every line must have the shape of a field line,
// and the dialects whose marks are one exact header line (CSV schema, CDS ReadMe) come before
// the command languages, which search the whole text.
std::optional<layout_format> recognised_format(std::string_view bytes) {
  using namespace layout_reading;
  const std::pair<layout_format, bool (*)(std::string_view)> tries[] = {
      {layout_format::tab, looks_like_tab}, {layout_format::csv, looks_like_csv_schema},
      {layout_format::cds, looks_like_cds}, {layout_format::spss, looks_like_spss},
      {layout_format::sas, looks_like_sas}, {layout_format::stata, looks_like_stata},
  };
  // The first match decides, and the tests behind it are not run.
  for (const auto& [format, looks_like] : tries) {
    if (looks_like(bytes)) return format;
  }
  return std::nullopt;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The base class is initialised before the members, so the message is built from `path` before
// path_ moves it away.
layout_error::layout_error(std::string path, std::size_t line, const std::string& what)
    : std::runtime_error(error_text(path, line, what)),
      path_(std::move(path)),
      line_(line),
      reason_(what) {}

layout read_layout(const std::string& path, std::string_view bytes,
                   const layout_read_options& options) {
  bytes = without_byte_order_mark(bytes);
  std::optional<layout_format> format = options.format;
  // A format given by the caller skips the recognition, so a file without the expected marks still
  // goes to that reader.
  if (!format) format = recognised_format(bytes);
  if (!format) throw layout_error(path, 0, std::string(not_a_layout_reason));
  layout l = read_as(*format, path, bytes, options);
  l.format = *format;
  const auto past = std::count_if(l.fields.begin(), l.fields.end(), [](const layout_field& f) {
    // The last column is start + length - 1: start 10 and length 5 end at 14. The test for a
    // length above 0 keeps an empty field out, and the sum is done in 64 bits so that it cannot
    // wrap.
    return f.length > 0 && std::uint64_t{f.start} + f.length - 1 > most_field_table_column;
  });
  if (past > 0) {
    // A note and no refusal: the layout is returned with these fields in it.
    layout_reading::add_note(l, plural(static_cast<std::size_t>(past), "field ends", "fields end") +
                                    " past column 32767, where a field table ends");
  }
  return l;
}

layout read_layout_file(const std::string& path, const layout_read_options& options) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  std::string bytes;
  stream_options stream;
  stream.block_size = 64 * 1024;
  stream_blocks(
      in,
      [&](const char* data, std::size_t size) {
        // Tested before the block is added, so the text held does not pass the limit. Exactly 64
        // MiB is still accepted.
        if (bytes.size() + size > largest_dictionary) {
          throw layout_error(path, 0, "larger than 64 MiB: no dictionary is that large");
        }
        bytes.append(data, size);
      },
      stream);
  return read_layout(path, bytes, options);
}

// Gives, for example, `SAS INPUT, 2 fields, skips 1 line; 1 field has implied decimals (cut as
// they stand)`. Counts of 0 are left out, except that of the fields.
std::string layout_summary(const layout& l) {
  std::string text = l.construct + ", " + plural(l.fields.size(), "field", "fields");
  if (l.skip_lines > 0) {
    text += ", skips " + plural(static_cast<std::size_t>(l.skip_lines), "line", "lines");
  }
  if (l.implied_decimals > 0) {
    text += "; " + plural(l.implied_decimals, "field has", "fields have") +
            " implied decimals (cut as they stand)";
  }
  for (const std::string& note : l.notes) text += "; " + note;
  return text;
}

// The case of the letters does not matter; an unknown name gives nullopt.
std::optional<layout_format> layout_format_named(std::string_view name) {
  const std::pair<std::string_view, layout_format> names[] = {
      {"tab", layout_format::tab},     {"spss", layout_format::spss}, {"sas", layout_format::sas},
      {"stata", layout_format::stata}, {"cds", layout_format::cds},   {"csv", layout_format::csv},
  };
  for (const auto& [text, format] : names) {
    if (layout_reading::same_word(name, text)) return format;
  }
  return std::nullopt;
}

namespace layout_reading {

void refuse(const std::string& path, std::size_t line, const std::string& what) {
  throw layout_error(path, line, what);
}

// These tests compare ASCII ranges directly, so they do not depend on the locale and accept
// negative char values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Line ends are not included. The SAS lexer tests for them separately, and trimmed() leaves them
// in place.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_name_start(char c) { return is_letter(c) || c == '_'; }
bool is_name_character(char c) { return is_name_start(c) || is_digit(c); }
char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view t) {
  std::string u(t);
  for (char& c : u) c = upper_char(c);
  return u;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  }
  return true;
}

// Tests a prefix and not a word boundary: `INPUTS` starts with `INPUT` here.
bool starts_with_word(std::string_view t, std::string_view word) {
  return t.size() >= word.size() && same_word(t.substr(0, word.size()), word);
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// Leading zeros are accepted, so `0012` gives 12. An empty text gives nullopt, not 0.
std::optional<std::uint64_t> whole_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the value is small before the next multiplication and cannot
    // overflow however long the text is.
    if (value > farthest_column) return std::nullopt;
  }
  return value;
}

// The lines are views into `bytes`, which must outlive them. Empty lines are kept and numbered,
// but a line end that closes the text starts no further line, and an empty text gives no lines.
std::vector<text_line_ref> lines_of(std::string_view bytes) {
  std::vector<text_line_ref> lines;
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back({bytes.substr(from, end - from), lines.size() + 1});
    from = end + 1;
    // Passes the LF of a CR LF pair, which would otherwise count as an empty line.
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++from;
  }
  return lines;
}

void check_room(const layout& l, const std::string& path, std::size_t line, std::uint64_t count) {
  // The count is tested alone first, so that the sum behind it cannot wrap.
  if (count > most_fields || l.fields.size() + count > most_fields) {
    refuse(path, line, "more than " + std::to_string(most_fields) + " fields");
  }
}

void add_field(layout& l, const std::string& path, std::size_t line, std::string name,
               std::uint64_t start, std::uint64_t length) {
  if (start < 1) refuse(path, line, name + ": a field cannot start at column 0");
  if (length < 1) refuse(path, line, name + ": a field cannot be empty");
  // Start and length are each bounded before they are added. Start 5 and length 3 end at column 7.
  // The narrowing to 32 bits below relies on these bounds.
  if (start > farthest_column || length > farthest_column || start + length - 1 > farthest_column) {
    refuse(path, line,
           name + ": a field cannot reach past column " + std::to_string(farthest_column));
  }
  check_room(l, path, line, 1);
  l.fields.push_back(
      {std::move(name), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)});
}

void add_note(layout& l, const std::string& note) {
  // Notes keep the order in which they were first added.
  if (std::find(l.notes.begin(), l.notes.end(), note) == l.notes.end()) l.notes.push_back(note);
}

std::vector<std::string> numbered_names(const std::string& path, std::size_t line,
                                        std::string_view first, std::string_view last,
                                        std::string_view joiner) {
  // Cuts a name before its last run of digits: `V09` gives `V` and `09`.
  auto split = [](std::string_view name) {
    std::size_t digits = name.size();
    while (digits > 0 && is_digit(name[digits - 1])) --digits;
    return std::pair{name.substr(0, digits), name.substr(digits)};
  };
  const auto [prefix, from_digits] = split(first);
  const auto [last_prefix, to_digits] = split(last);
  const std::string shown = std::string(first) + std::string(joiner) + std::string(last);
  const auto from = whole_number(from_digits);
  const auto to = whole_number(to_digits);
  // The prefixes may differ in case, and the names then take the first one's spelling: `v1-V3`
  // gives v1, v2, v3. Equal numbers give a list of one name, and digits without a prefix are
  // refused.
  if (!from || !to || !same_word(prefix, last_prefix) || prefix.empty() || *to < *from) {
    refuse(path, line,
           shown + ": not a numbered list of names (such as V1" + std::string(joiner) + "V9)");
  }
  // Comes before the reserve, so a short text cannot ask for a huge list.
  if (*to - *from + 1 > most_fields) {
    refuse(path, line, shown + ": more than " + std::to_string(most_fields) + " fields");
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(*to - *from + 1));
  for (std::uint64_t n = *from; n <= *to; ++n) {
    std::string digits = std::to_string(n);
    // Pads to the width of the first number: V08 to V11 gives V08, V09, V10, V11, while V8 to V10
    // gives V8, V9, V10.
    if (digits.size() < from_digits.size()) {
      digits.insert(0, from_digits.size() - digits.size(), '0');
    }
    names.push_back(std::string(prefix) + digits);
  }
  return names;
}

}  // namespace layout_reading

}  // namespace quorvane
