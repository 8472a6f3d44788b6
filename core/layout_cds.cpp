// CDS/VizieR ReadMe files of astronomy archives: the "Byte-by-byte Description of file:" tables,
// one of which describes the data file at hand.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_reading.h"

namespace quorvane::layout_reading {

namespace {

// One description with its rows: tables_of fills it from the ReadMe, table_for finds it by its
// names, and read_cds_layout copies its content out as the layout.
struct cds_table {
  std::vector<std::string> names;  // file names or patterns such as *refs.dat
  std::size_t line;
  layout content;
};

// The text after "Byte-by-byte Description of file:" (or Byte-per-byte), when the line is one.
std::optional<std::string_view> described_files(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (!starts_with_word(t, "Byte-by-byte Description of file") &&
      !starts_with_word(t, "Byte-per-byte Description of file")) {
    return std::nullopt;
  }
  const std::size_t colon = t.find(':');
  // A heading without a colon still counts as one: it gives an empty list, not nullopt, so it
  // opens a table without names.
  return colon == std::string_view::npos ? std::string_view() : t.substr(colon + 1);
}

// Commas and spaces both separate, and a run of them makes no empty name: "a.dat, b.dat" gives two
// names.
std::vector<std::string> names_in(std::string_view list) {
  std::vector<std::string> names;
  std::string name;
  for (char c : list) {
    if (c == ',' || is_space(c)) {
      if (!name.empty()) names.push_back(std::move(name));
      // The string was just moved from, which leaves its value unspecified, so it is cleared
      // before the next name grows in it.
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

bool is_rule(std::string_view line) {
  const std::string_view t = trimmed(line);
  return t.size() >= 3 && t.find_first_not_of("-=") == std::string_view::npos;
}

// Takes the next word off the front of `rest`, so that successive calls walk through a row's
// columns. An empty result means that nothing but spaces was left.
std::string_view next_word(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_space(rest[i])) ++i;
  std::size_t end = i;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  const std::string_view word = rest.substr(i, end - i);
  rest.remove_prefix(end);
  return word;
}

// A Fortran-like format of the table: A12, I2, F4.1, E10.3.
bool is_cds_format(std::string_view f) {
  // A digit must come right after the letter, which keeps ordinary words such as "Label" from
  // passing as a format.
  if (f.size() < 2 || !is_letter(f[0]) || !is_digit(f[1])) return false;
  return f.find_first_not_of("0123456789.", 1) == std::string_view::npos;
}

// Both bytes are included, so a row's length is last - first + 1.
struct cds_row {
  std::uint64_t first, last;
  std::string label;
};

// `[a-]b Format Units Label Explanations`; anything else (a continuation of the explanation,
// the header, a rule) is no row.
std::optional<cds_row> row_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  // Reads the digits at `i` and leaves `i` after them, where the checks below go on.
  auto digits = [&]() -> std::optional<std::uint64_t> {
    const std::size_t from = i;
    while (i < line.size() && is_digit(line[i])) ++i;
    return whole_number(line.substr(from, i - from));
  };
  const std::optional<std::uint64_t> first = digits();
  if (!first) return std::nullopt;
  // A row with one number describes a single byte, so it ends where it starts.
  std::optional<std::uint64_t> last = first;
  // Looks past spaces for a dash without moving `i`, so that "1 - 8" is read as a range while in
  // "5 I1" the `i` stays right behind the 5.
  std::size_t j = i;
  while (j < line.size() && is_space(line[j])) ++j;
  if (j < line.size() && line[j] == '-') {
    i = j + 1;
    while (i < line.size() && is_space(line[i])) ++i;
    last = digits();
    if (!last) return std::nullopt;
  }
  // The number must stand alone: text such as "12th" makes no row.
  if (i < line.size() && !is_space(line[i])) return std::nullopt;
  std::string_view rest = line.substr(i);
  if (!is_cds_format(next_word(rest))) return std::nullopt;
  // The units are not kept, but they have to be consumed, or they would be taken for the label.
  if (next_word(rest).empty()) return std::nullopt;  // units
  const std::string_view label = next_word(rest);
  if (label.empty()) return std::nullopt;
  return cds_row{*first, *last, std::string(label)};
}

// Shell-like patterns of the tables' file names: * for any run of characters, ? for one.
bool matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  // The last star met, and the place in `name` where the run it stands for ends at present.
  std::optional<std::size_t> star_p, star_n;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || upper_char(pattern[p]) == upper_char(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (star_p) {
      // On a mismatch the last star takes in one more character and the rest of the pattern is
      // tried again. With *refs.dat and "rrefs.dat", the star first stands for nothing, fails at
      // the second r, then takes the first r and matches.
      p = *star_p + 1;
      n = ++*star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so the pattern matches only if nothing but stars was left of it.
  return p == pattern.size();
}

bool is_pattern(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The record lengths that the File Summary gives per file name.
std::map<std::string, std::uint64_t> summary_lengths(const std::vector<text_line_ref>& lines) {
  std::map<std::string, std::uint64_t> lengths;
  bool in_summary = false;
  // Tells the rule under the header, which comes before any row, from the rule that closes the
  // summary.
  bool rows_begun = false;
  for (const text_line_ref& line : lines) {
    const std::string_view t = trimmed(line.text);
    if (starts_with_word(t, "FileName") && t.find("Lrecl") != std::string_view::npos) {
      in_summary = true;
      rows_begun = false;
      continue;
    }
    if (!in_summary) continue;
    if (is_rule(t)) {
      if (rows_begun) in_summary = false;
      continue;
    }
    if (t.empty()) continue;
    rows_begun = true;
    std::string_view rest = t;
    const std::string_view name = next_word(rest);
    if (const std::optional<std::uint64_t> length = whole_number(next_word(rest))) {
      // Keys are in upper case, as is the name looked up in read_cds_layout, so case does not
      // matter. "table1.dat 80 ..." stores 80 under TABLE1.DAT.
      lengths[upper(name)] = *length;
    }
  }
  return lengths;
}

// Goes through the lines once: a description opens a table, its rows become fields, and a rule or
// a note after the first row closes it until the next description.
std::vector<cds_table> tables_of(const std::string& path, const std::vector<text_line_ref>& lines) {
  std::vector<cds_table> tables;
  bool in_rows = false;
  bool gathering_names = false;
  for (const text_line_ref& line : lines) {
    if (const std::optional<std::string_view> files = described_files(line.text)) {
      // Several description lines in a row share the table below them.
      if (!gathering_names) tables.push_back({{}, line.number, {}});
      for (std::string& name : names_in(*files)) tables.back().names.push_back(std::move(name));
      gathering_names = true;
      in_rows = false;
      continue;
    }
    // Any other line, even a blank one, ends the run of descriptions, so a description after it
    // opens a table of its own.
    gathering_names = false;
    if (tables.empty()) continue;
    cds_table& table = tables.back();
    const std::string_view t = trimmed(line.text);
    // The rules around the column headings come before any row, while in_rows is false, and so
    // close nothing. Continuation lines of an explanation leave in_rows set.
    if (in_rows && (is_rule(t) || starts_with_word(t, "Note"))) {
      in_rows = false;
      continue;
    }
    if (!table.content.fields.empty() && !in_rows) continue;  // past the table's end
    if (const std::optional<cds_row> row = row_of(line.text)) {
      in_rows = true;
      // Checked before the length is computed, as the unsigned subtraction would wrap round.
      if (row->last < row->first) {
        refuse(path, line.number,
               row->label + ": bytes " + std::to_string(row->first) + "-" +
                   std::to_string(row->last) + " end before they begin");
      }
      // Bytes 1-8 give a field that starts at 1 with length 8.
      add_field(table.content, path, line.number, row->label, row->first,
                row->last - row->first + 1);
    }
  }
  // Drops descriptions without rows, so that the caller's count of tables covers only those that
  // can give a layout.
  std::erase_if(tables, [](const cds_table& t) { return t.content.fields.empty(); });
  return tables;
}

std::string listed(const std::vector<cds_table>& tables) {
  std::string list;
  for (const cds_table& t : tables) {
    for (const std::string& name : t.names) list += (list.empty() ? "" : ", ") + name;
  }
  return list;
}

// The table named `wanted`: by its very name first, else by a pattern that it matches.
const cds_table* table_for(const std::vector<cds_table>& tables, std::string_view wanted) {
  // Without this, a lone * would match the empty name.
  if (wanted.empty()) return nullptr;
  // All tables are tried by plain name before any pattern, so for "refs.dat" a table of that name
  // wins over an earlier *.dat. The pointer returned points into `tables`.
  for (const cds_table& t : tables) {
    for (const std::string& name : t.names) {
      if (!is_pattern(name) && same_word(name, wanted)) return &t;
    }
  }
  for (const cds_table& t : tables) {
    for (const std::string& name : t.names) {
      if (is_pattern(name) && matches(name, wanted)) return &t;
    }
  }
  return nullptr;
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The input's name, and the name without the extension of a compressed copy (table1.dat.gz).
std::vector<std::string_view> input_names(std::string_view input) {
  std::vector<std::string_view> names;
  const std::string_view base = base_name(input);
  if (base.empty()) return names;
  // The full name comes first, so a table described under the compressed name is preferred.
  names.push_back(base);
  for (std::string_view ext : {".gz", ".Z", ".bz2", ".xz", ".zst"}) {
    // The strict comparison keeps a file named just ".gz" from giving an empty name.
    if (base.size() > ext.size() && base.substr(base.size() - ext.size()) == ext) {
      names.push_back(base.substr(0, base.size() - ext.size()));
    }
  }
  return names;
}

}  // namespace

// A description line is enough here, rows are not looked for, so read_cds_layout may still refuse
// a file that this accepts.
bool looks_like_cds(std::string_view bytes) {
  for (const text_line_ref& line : lines_of(bytes)) {
    if (described_files(line.text)) return true;
  }
  return false;
}

// Chooses a table by the input's name, then by options.table, then by its being the only one, and
// refuses when none of these settles it.
layout read_cds_layout(const std::string& path, std::string_view bytes,
                       const layout_read_options& options) {
  const std::vector<text_line_ref> lines = lines_of(bytes);
  const std::vector<cds_table> tables = tables_of(path, lines);
  if (tables.empty()) refuse(path, 0, "no \"Byte-by-byte Description of file:\" table with rows");
  const cds_table* chosen = nullptr;
  std::string file_name;
  for (std::string_view name : input_names(options.input_name)) {
    if ((chosen = table_for(tables, name)) != nullptr) {
      file_name = name;
      break;
    }
  }
  // The table option counts only when the input's name found nothing. A name that fits no table is
  // refused even if there is just one table.
  if (chosen == nullptr && !options.table.empty()) {
    chosen = table_for(tables, options.table);
    if (chosen == nullptr) {
      refuse(path, 0,
             "no table describes " + options.table + "; the tables describe " + listed(tables));
    }
    file_name = options.table;
  }
  if (chosen == nullptr && tables.size() == 1) chosen = &tables.front();
  if (chosen == nullptr) {
    refuse(path, 0,
           "the tables describe " + listed(tables) +
               (options.input_name.empty()
                    ? std::string()
                    : ", none of them " + std::string(base_name(options.input_name))) +
               ": name the table to use");
  }
  layout l = chosen->content;
  l.construct = "CDS ReadMe";
  // The name is still empty only when the sole table was taken unasked. If that table has several
  // names, none is picked and no record length is set.
  if (file_name.empty() && chosen->names.size() == 1) file_name = chosen->names.front();
  const std::map<std::string, std::uint64_t> lengths = summary_lengths(lines);
  // A file missing from the summary leaves record_length as it was.
  if (const auto found = lengths.find(upper(file_name)); found != lengths.end()) {
    l.record_length = found->second;
  }
  return l;
}

}  // namespace quorvane::layout_reading
