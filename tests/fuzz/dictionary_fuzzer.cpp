// Fuzzes the dictionary readers and the layout writers: the input is the bytes of a dictionary,
// read with the dialect recognised and with each dialect forced. A reader may refuse only with
// layout_error; what it reads must be fields a cut can take, and every written form that this
// program reads back must give the same columns again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/field.h"
#include "core/layout_source.h"
#include "tests/fuzz/fuzz_support.h"

namespace quorvane::fuzzing {
namespace {

// Layouts larger than this are read but not written back: the writers are linear, and the
// fuzzer's time is better spent on new inputs.
constexpr std::size_t most_fields_written = 2000;

std::vector<layout_field> columns_of(const layout& l) {
  std::vector<layout_field> columns;
  for (const layout_field& f : l.fields) {
    if (f.length > 0) columns.push_back({"", f.start, f.length});
  }
  return columns;
}

void check_fields(const layout& l) {
  for (const layout_field& f : l.fields) {
    if (f.length == 0) {
      require(l.format == layout_format::tab, "only a delimiter file has fields that cut nothing");
      continue;
    }
    require(f.start >= 1, "a field starts in column 1 or later");
    require(std::uint64_t{f.start} + f.length - 1 <= 0x7fffffff, "a field ends within reach");
  }
  require(!layout_summary(l).empty(), "a summary");
}

void check_field_table(const layout& l) {
  bool past = false;
  for (const layout_field& f : l.fields) {
    past = past || (f.length > 0 && std::uint64_t{f.start} + f.length - 1 > 32767);
  }
  try {
    std::size_t shortened = 0;
    const std::vector<typ_field> table = fields_of_layout(l, &shortened);
    require(!past, "a field past column 32767 is refused");
    require(table.size() == l.fields.size(), "one entry per field");
    require(shortened <= l.fields.size(), "no more names shortened than there are");
    for (std::size_t i = 0; i < table.size(); ++i) {
      require(table[i].name.size() == 10, "names of 10 bytes");
      require(l.fields[i].length == 0 || (table[i].start == static_cast<int>(l.fields[i].start) &&
                                          table[i].length == static_cast<int>(l.fields[i].length)),
              "the entry keeps the field's columns");
    }
  } catch (const layout_error&) {
    require(past, "only a field past column 32767 is refused");
  }
}

// Each form that a reader here takes must come back with the same columns.
void check_written(const layout& l) {
  if (l.fields.size() > most_fields_written) return;
  const export_context context{"data.txt"};
  const struct {
    export_format written;
    layout_format read;
  } round_trips[] = {
      {export_format::spss, layout_format::spss},
      {export_format::sas, layout_format::sas},
      {export_format::stata, layout_format::stata},
      {export_format::csv, layout_format::csv},
  };
  const std::vector<layout_field> columns = columns_of(l);
  for (const auto& trip : round_trips) {
    // A CSV schema counts from 1 only when the first start is 1: a first field in column 2
    // cannot be stated.
    if (trip.written == export_format::csv && !columns.empty() && columns.front().start == 2) {
      bool refused = false;
      try {
        write_layout(l, trip.written, context);
      } catch (const layout_error&) {
        refused = true;
      }
      require(refused, "a schema whose first field starts in column 2 is refused");
      continue;
    }
    const std::string text = write_layout(l, trip.written, context);
    if (columns.empty()) continue;  // nothing to state: the readers refuse an empty layout
    layout_read_options options;
    options.format = trip.read;
    const layout back = read_layout("written", text, options);
    require(columns_of(back) == columns, "a written layout reads back with its columns");
    if (trip.written != export_format::csv) {
      require(back.skip_lines == l.skip_lines, "a written layout keeps the lines to skip");
    }
  }
  for (const export_format other : {export_format::readr, export_format::pandas}) {
    require(!write_layout(l, other, context).empty(), "a program for readr and pandas");
  }
  try {
    const std::string tab = write_layout(l, export_format::tab, context);
    layout_read_options options;
    options.format = layout_format::tab;
    const layout back = read_layout("written.tab", tab, options);
    require(back.fields.size() == l.fields.size(), "a delimiter file keeps every field");
    require(columns_of(back) == columns, "a delimiter file keeps the columns");
  } catch (const layout_error&) {
    // A field past column 32767, as check_field_table makes sure.
  }
}

void read_and_check(const std::string& bytes, const layout_read_options& options) {
  layout l;
  try {
    l = read_layout("dictionary", bytes, options);
  } catch (const layout_error& e) {
    require(e.path() == "dictionary", "the error names the file");
    return;
  }
  if (options.format) require(l.format == *options.format, "a forced dialect is the one read");
  check_fields(l);
  check_field_table(l);
  check_written(l);
}

}  // namespace
}  // namespace quorvane::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  using namespace quorvane::fuzzing;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  layout_read_options options;
  // The CDS reader chooses its table by the input's name or the table asked for: a name from
  // the dictionary's own bytes reaches the tables it names.
  const std::size_t colon = bytes.find(':');
  if (colon != std::string::npos) {
    const std::size_t from = bytes.find_first_not_of(' ', colon + 1);
    if (from != std::string::npos) {
      options.input_name = bytes.substr(from, bytes.find_first_of(", \r\n", from) - from);
      options.table = options.input_name;
    }
  }
  read_and_check(bytes, options);
  for (const layout_format format :
       {layout_format::tab, layout_format::spss, layout_format::sas, layout_format::stata,
        layout_format::cds, layout_format::csv}) {
    options.format = format;
    read_and_check(bytes, options);
  }
  return 0;
}
