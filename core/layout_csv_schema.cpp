// CSV schemas: a header "column,start,length", then one field a row, starts counted from 0
// unless the first of them is 1 (the convention of the CSV toolkits that cut fixed columns).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_reading.h"

namespace quorvane::layout_reading {

namespace {

// Reads a layout from CSV text in which each row below the header gives one field's name, start
// and length. csv_records splits the bytes into records that keep the line they began on, so a
// refusal can point to it. header_of then finds which cell holds which column, and the rows are
// read through those indexes. Starts are handed to add_field counted from 1, whichever way the
// schema counts them. looks_like_csv_schema puts the first line that is not blank to the same
// header test.
struct csv_record {
  std::vector<std::string> cells;
  std::size_t line;  // where the record begins
};

// The records of RFC 4180 text: cells in double quotes may hold commas, line ends and doubled
// quotes. Lines may end in CR LF, LF or CR.
std::vector<csv_record> csv_records(std::string_view bytes) {
  std::vector<csv_record> records;
  std::size_t line = 1;
  std::size_t i = 0;
  auto line_end_at = [&](std::size_t at) { return bytes[at] == '\n' || bytes[at] == '\r'; };
  auto step_over_line_end = [&] {
    // CR LF is one line end, so the pair raises the line count once.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    ++i;
    ++line;
  };
  while (i < bytes.size()) {
    csv_record record{{}, line};
    std::string cell;
    bool ended = false;
    while (!ended) {
      if (i < bytes.size() && bytes[i] == '"') {
        ++i;
        while (i < bytes.size()) {
          if (bytes[i] == '"') {
            // Two quotes in a row stand for one and the cell goes on, so "a""b" yields a"b; a lone
            // quote closes it. With no closing quote the cell runs to the end of the bytes.
            if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // A line end inside quotes stays in the cell unchanged but still counts, so later
          // records keep their true line.
          if (line_end_at(i)) {
            const std::size_t from = i;
            step_over_line_end();
            cell.append(bytes.substr(from, i - from));
            continue;
          }
          cell += bytes[i++];
        }
      }
      while (i < bytes.size() && bytes[i] != ',' && !line_end_at(i)) cell += bytes[i++];
      record.cells.push_back(std::move(cell));
      // A moved-from string has unspecified contents, so it is emptied before the next cell.
      cell.clear();
      if (i < bytes.size() && bytes[i] == ',') {
        // The loop goes round again even at the end of the bytes, so "a," gives two cells, the
        // last one empty.
        ++i;
        continue;
      }
      if (i < bytes.size()) step_over_line_end();
      ended = true;
    }
    records.push_back(std::move(record));
  }
  return records;
}

// A row of commas alone has several cells, so it is not blank and goes on to the row checks.
bool is_blank_record(const csv_record& r) {
  return r.cells.size() == 1 && trimmed(r.cells[0]).empty();
}

struct header_columns {
  std::size_t name, start, length;
};

std::optional<header_columns> header_of(const csv_record& r) {
  std::optional<std::size_t> name, start, length;
  for (std::size_t i = 0; i < r.cells.size(); ++i) {
    const std::string_view cell = trimmed(r.cells[i]);
    // The first cell with a given word wins; other columns may stand anywhere and are ignored.
    if (same_word(cell, "column") && !name) name = i;
    if (same_word(cell, "start") && !start) start = i;
    if (same_word(cell, "length") && !length) length = i;
  }
  if (!name || !start || !length) return std::nullopt;
  return header_columns{*name, *start, *length};
}

const csv_record* first_record(const std::vector<csv_record>& records) {
  for (const csv_record& r : records) {
    if (!is_blank_record(r)) return &r;
  }
  return nullptr;
}

}  // namespace

bool looks_like_csv_schema(std::string_view bytes) {
  // The header is the first line that is not blank; reading only that far keeps the test cheap
  // on large files of other kinds.
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", from), bytes.size());
    const std::string_view line = bytes.substr(from, end - from);
    if (!trimmed(line).empty()) return header_of(csv_records(line).front()).has_value();
    from = end + 1;
  }
  return false;
}

layout read_csv_schema_layout(const std::string& path, std::string_view bytes) {
  layout l;
  l.construct = "CSV schema";
  const std::vector<csv_record> records = csv_records(bytes);
  const csv_record* header = first_record(records);
  if (header == nullptr) refuse(path, 0, "no \"column,start,length\" header");
  const std::optional<header_columns> columns = header_of(*header);
  if (!columns) {
    refuse(path, header->line, "the header does not name the columns column, start and length");
  }
  // With the three columns at indexes 0, 2 and 4, a row needs 5 cells; extra ones do no harm.
  const std::size_t needed = std::max({columns->name, columns->start, columns->length}) + 1;
  std::optional<bool> from_one;
  for (const csv_record* r = header + 1; r != records.data() + records.size(); ++r) {
    if (is_blank_record(*r)) continue;
    if (r->cells.size() < needed) {
      refuse(path, r->line, "a row needs a column name, a start and a length");
    }
    const std::string& name = r->cells[columns->name];
    auto number = [&](std::size_t cell, const char* what) {
      const std::optional<std::uint64_t> n = whole_number(trimmed(r->cells[cell]));
      if (!n) {
        refuse(path, r->line,
               std::string(what) + " \"" + r->cells[cell] + "\" of " + name +
                   " is not a whole number");
      }
      return *n;
    };
    std::uint64_t start = number(columns->start, "the start");
    const std::uint64_t length = number(columns->length, "the length");
    // The first row that is not blank decides for all: starts 0, 5 become 1, 6, while 1, 6 stay as
    // they are.
    if (!from_one) from_one = start == 1;
    if (!*from_one) ++start;
    add_field(l, path, r->line, std::string(trimmed(name)), start, length);
  }
  return l;
}

}  // namespace quorvane::layout_reading
