// Layouts read from the dictionaries that data providers publish (SPSS, SAS and Stata setup
// files, CDS ReadMe files, CSV schemas, and the program's own delimiter files), and layouts
// written back in the forms other tools read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/columns.h"
#include "core/field.h"

namespace quorvane {

// The kinds of file a layout is read from.
enum class layout_format { tab, spss, sas, stata, cds, csv };

// One field as a dictionary states it: its full name, its first column (1-based, in bytes, as
// every one of these formats counts) and its length in bytes.
struct layout_field {
  std::string name;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool operator==(const layout_field&) const = default;
};

// What a dictionary says about a fixed-column file.
struct layout {
  layout_format format = layout_format::tab;
  // The construct the fields came from, as the summary names it: "SPSS DATA LIST",
  // "SPSS GET DATA", "SAS INPUT", "Stata dictionary", "Stata infix", "CDS ReadMe",
  // "CSV schema", "delimiter file".
  std::string construct;
  // In the dictionary's order; overlaps are allowed.
  std::vector<layout_field> fields;
  // Header lines the data begins after.
  std::uint64_t skip_lines = 0;
  // The record length, when the dictionary states one.
  std::optional<std::uint64_t> record_length;
  // Fields with implied decimals (cut as they stand, the point not inserted).
  std::size_t implied_decimals = 0;
  // Other things seen and left aside, one sentence each ("value labels ignored").
  std::vector<std::string> notes;
  bool operator==(const layout&) const = default;
};

// A dictionary that cannot be read as a one-line fixed layout: names the file, the line
// (1-based; 0 when the whole file is meant) and the construct.
class layout_error : public std::runtime_error {
 public:
  layout_error(std::string path, std::size_t line, const std::string& what);
  const std::string& path() const { return path_; }
  std::size_t line() const { return line_; }
  // The text without the file and the line: what() is "PATH: line N: " (or "PATH: " when
  // the whole file is meant) followed by it.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::size_t line_;
  std::string reason_;
};

// The reason given for a file that none of the readers takes; the error's what() puts the
// file's name in front: "LAYOUT: not a layout this tool reads (...)".
inline constexpr std::string_view not_a_layout_reason =
    "not a layout this tool reads (tried: tab, SPSS, SAS, Stata, CDS, CSV schema)";

// The farthest column a field table can reach: its numbers are 16-bit.
inline constexpr std::uint32_t most_field_table_column = 32767;

struct layout_read_options {
  // Unset: the format is recognised from the content.
  std::optional<layout_format> format;
  // The data file's name (for a CDS ReadMe, whose tables are named by data file names or
  // patterns); may be empty.
  std::string input_name;
  // The CDS table to use when the input's name matches none (--layout-table).
  std::string table;
};

// Reads a layout from the bytes of a dictionary; `path` is used in error texts only. A pure
// function: no file is opened. Throws layout_error.
layout read_layout(const std::string& path, std::string_view bytes,
                   const layout_read_options& options);
// Reads the file at `path`, then as read_layout. Throws file_error or layout_error.
layout read_layout_file(const std::string& path, const layout_read_options& options);

// "SPSS DATA LIST, 214 fields, skips 1 line; 12 fields have implied decimals (cut as they
// stand)": what was read, in one line without the file name.
std::string layout_summary(const layout& l);

// The format named on a command line ("tab", "spss", "sas", "stata", "cds", "csv").
std::optional<layout_format> layout_format_named(std::string_view name);

// The forms a layout is written in.
enum class export_format { tab, spss, sas, stata, csv, readr, pandas };
std::optional<export_format> export_format_named(std::string_view name);

// What an export needs to know besides the layout: the data file it describes (for the
// programs that read it), when known, and what its columns count. Readers that count
// characters (readr, pandas) read the data as UTF-8 under the utf8 rule and in an 8-bit
// encoding, a byte a character, under the bytes rule; the others, whose positions are bytes,
// have the utf8 rule noted in their first comment line.
struct export_context {
  std::string data_path;
  column_rule columns = column_rule::bytes;
};

// The layout written as `format` (text with LF line ends, except `tab`, whose lines end in
// CR LF as every delimiter file's do). Throws layout_error for a layout the form cannot state:
// `tab`, a field past column 32767 (as fields_of_layout); `csv`, a first field in column 2.
// Fields that cut nothing (blank lines of a delimiter file) are written to `tab` only.
std::string write_layout(const layout& l, export_format format, const export_context& context);

// The layout as a field table: names shortened to 10 bytes and made unique; `shortened`
// receives how many names were changed. Throws layout_error for a field that a field table
// cannot hold (a position past column 32767).
std::vector<typ_field> fields_of_layout(const layout& l, std::size_t* shortened);

}  // namespace quorvane
