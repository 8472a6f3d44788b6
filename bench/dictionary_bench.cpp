// Reading a dictionary of 2,000 fields in each dialect, the dialect recognised from the content
// as the batch tool does; beside them, the delimiter file of the same fields through the
// editor's own reader and commit, the path every layout took before.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/field.h"
#include "core/layout_source.h"
#include "core/tab_file.h"

namespace quorvane {
namespace {

// Both benchmarks compare the number of fields read with this count, so a reader that drops or
// adds a field reports an error. The LRECL=9999 in the SPSS and SAS texts depends on it too: the
// widths of 2000 fields add up to 9999 columns.
constexpr int field_count = 2000;

// Field i (from 0) is named V<i+1>, is 1 to 9 columns wide and follows the one before.
struct generated_field {
  std::string name;
  // Columns count from 1. The last column isn't stored but worked out by stop().
  int start, length;
};

// Since 7 and 9 share no factor, any nine fields in a row have the widths 1 to 9 once each, 45
// columns in all. The first three are V1 at 1-1, V2 at 2-9 and V3 at 10-15. 222 such rounds take
// 9990 columns, and the last two fields, 1 and 8 wide, end at column 9999.
std::vector<generated_field> generated_fields() {
  std::vector<generated_field> fields;
  int start = 1;
  for (int i = 0; i < field_count; ++i) {
    const int length = 1 + (i * 7) % 9;
    fields.push_back({"V" + std::to_string(i + 1), start, length});
    start += length;
  }
  return fields;
}

// The last column is inclusive, hence the - 1: V3 starts at 10, is 6 wide and stops at 15.
std::string stop(const generated_field& f) { return std::to_string(f.start + f.length - 1); }

// A header of comments and labels as providers write them, then the fields.
std::string spss_text() {
  std::string t =
      "* SPSS data definition statements.\nFILE HANDLE DATA / NAME='d' LRECL=9999.\n"
      "DATA LIST FILE=DATA /\n";
  for (const generated_field& f : generated_fields()) {
    // Widths 3, 6 and 9 are marked (A), so a third of each round is text and the rest carries no
    // type: V2 gives "V2 2-9", V3 gives "V3 10-15 (A)".
    t += "   " + f.name + " " + std::to_string(f.start) + "-" + stop(f) +
         (f.length % 3 == 0 ? " (A)" : "") + "\n";
  }
  // The period ends the field list. The labels then name every field a second time, and the count
  // check fails if these are read as more fields.
  t += "   .\nVARIABLE LABELS\n";
  for (const generated_field& f : generated_fields()) t += "   " + f.name + " 'the label'\n";
  return t + "   .\n";
}

std::string sas_text() {
  std::string t =
      "PROC FORMAT;\n  INVALUE N2PF '-9' = . OTHER = (|2.|);\nRUN;\nDATA;\n"
      "INFILE 'd' LRECL=9999;\nINPUT\n";
  for (const generated_field& f : generated_fields()) {
    // Even widths are read as characters and odd ones as numbers: "@2 V2 $CHAR8." but "@1 V1 1.".
    // The closing period belongs to the informat.
    t += "  @" + std::to_string(f.start) + " " + f.name + (f.length % 2 == 0 ? " $CHAR" : " ") +
         std::to_string(f.length) + ".\n";
  }
  return t + ";\nRUN;\n";
}

std::string stata_text() {
  std::string t = "infile dictionary using d.dat {\n* comment\n";
  for (const generated_field& f : generated_fields()) {
    // The width is given twice, in the storage type and in the format: V3 becomes "_column(10)
    // str6 V3 %6s".
    t += "_column(" + std::to_string(f.start) + ") str" + std::to_string(f.length) + " " + f.name +
         " %" + std::to_string(f.length) + "s \"the label\"\n";
  }
  return t + "}\n";
}

std::string cds_text() {
  std::string t =
      "Byte-by-byte Description of file: d.dat\n"
      "--------------------------------------------------------------------\n"
      "   Bytes Format Units   Label     Explanations\n"
      "--------------------------------------------------------------------\n";
  for (const generated_field& f : generated_fields()) {
    // A field of one column is still written as a range, V1 as "1-1".
    t += " " + std::to_string(f.start) + "-" + stop(f) + "  A" + std::to_string(f.length) +
         "  ---  " + f.name + "  An explanation\n";
  }
  return t + "--------------------------------------------------------------------\n";
}

std::string csv_text() {
  std::string t = "column,start,length\n";
  for (const generated_field& f : generated_fields()) {
    t += f.name + "," + std::to_string(f.start) + "," + std::to_string(f.length) + "\n";
  }
  return t;
}

std::string tab_text() {
  std::string t;
  for (const generated_field& f : generated_fields()) {
    // The same text feeds read_dictionary and commit_delimiter_lines, so their times differ by the
    // reading path and not by the input.
    t += format_field_line(f.name, std::to_string(f.start), std::to_string(f.length), stop(f)) +
         "\r\n";
  }
  return t;
}

void read_dictionary(benchmark::State& state, std::string (*text_of)()) {
  // Built once before the loop, so that generating the text isn't timed.
  const std::string text = text_of();
  for (auto _ : state) {
    const layout l = read_layout("dictionary", text, {});
    if (l.fields.size() != field_count) state.SkipWithError("not every field read");
    benchmark::DoNotOptimize(l.fields.data());
  }
  // The texts differ in length for the same 2000 fields, so compare dialects by time per round;
  // bytes per second favours the wordier ones.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The editor's Open and commit of the same fields, from the delimiter file's bytes.
void commit_delimiter_lines(benchmark::State& state) {
  const std::string text = tab_text();
  for (auto _ : state) {
    // Splitting into lines and turning them into fields are timed together.
    const std::vector<typ_field> fields = entries_of_lines(tab_lines_of(text));
    if (fields.size() != field_count) state.SkipWithError("not every field read");
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// The last argument is the generator itself, passed as text_of and called inside the benchmark.
BENCHMARK_CAPTURE(read_dictionary, spss_2000_fields, spss_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dictionary, sas_2000_fields, sas_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dictionary, stata_2000_fields, stata_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dictionary, cds_2000_fields, cds_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dictionary, csv_2000_fields, csv_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_dictionary, tab_2000_fields, tab_text)->Unit(benchmark::kMillisecond);
BENCHMARK(commit_delimiter_lines)->Unit(benchmark::kMillisecond);

}  // namespace quorvane
