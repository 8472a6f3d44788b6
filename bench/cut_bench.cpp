// Micro-benchmarks of the cutting loop: narrow lines (120 columns, 12 fields) and wide lines
// (2000 columns, 40 fields), in memory and through a whole run over a file; and the narrow
// shape counted in UTF-8 characters, on ASCII lines and on lines with one character in ten
// of several bytes, against the byte rule on the same input; and the finders of UTF-8 field
// edges alone, each on those lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/columns.h"
#include "core/cutting.h"
#include "core/run.h"

namespace quorvane {
namespace {

struct shape {
  std::vector<int> widths;  // fields follow one another from column 1
  std::size_t lines;
  // Out of 100 characters, those of several bytes in UTF-8 (drawn from 2-, 3- and 4-byte ones).
  unsigned non_ascii_percent = 0;
};

// 120 columns in 12 fields; 2000 columns in 40 fields of 50. Both with CR LF line ends.
const shape narrow{{8, 12, 10, 6, 14, 10, 9, 11, 10, 10, 12, 8}, 80000};
const shape wide{std::vector<int>(40, 50), 5000};
const shape mixed{narrow.widths, narrow.lines, 10};

std::vector<typ_field> fields_of(const shape& s) {
  std::vector<typ_field> fields;
  int start = 1;
  for (std::size_t i = 0; i < s.widths.size(); ++i) {
    typ_field f;
    f.name = "F";
    f.name += std::to_string(i + 1);
    f.name.resize(10, ' ');
    f.start = static_cast<std::int16_t>(start);
    f.length = static_cast<std::int16_t>(s.widths[i]);
    f.stop = static_cast<std::int16_t>(start + s.widths[i] - 1);
    fields.push_back(f);
    start += s.widths[i];
  }
  return fields;
}

// Lines of printable characters, the same on every run.
std::string input_of(const shape& s) {
  static const char* const several_bytes[] = {"\xC3\xA9", "\xC3\x9F", "\xE4\xB8\xAD",
                                              "\xE5\x8C\x97", "\xF0\x9F\x98\x80"};
  int width = 0;
  for (int w : s.widths) width += w;
  std::mt19937 random(12345);
  std::string input;
  input.reserve(s.lines * (static_cast<std::size_t>(width) + 2));
  for (std::size_t line = 0; line < s.lines; ++line) {
    for (int i = 0; i < width; ++i) {
      if (s.non_ascii_percent > 0 && random() % 100 < s.non_ascii_percent) {
        input += several_bytes[random() % 5];
      } else {
        input += static_cast<char>(' ' + random() % 95);
      }
    }
    input += "\r\n";
  }
  return input;
}

class null_sink final : public byte_sink {
 public:
  void write(const char* data, std::size_t size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
  }
  std::size_t bytes = 0;
};

// The cutter alone: input already in memory, fed in blocks of 1 MiB, output thrown away.
void cut_in_memory(benchmark::State& state, const shape& s,
                   column_rule columns = column_rule::bytes) {
  const std::string input = input_of(s);
  const std::vector<typ_field> fields = fields_of(s);
  const std::size_t block = std::size_t{1} << 20;
  cut_options options;
  options.columns = columns;
  for (auto _ : state) {
    null_sink sink;
    line_cutter cutter(fields, options, sink);
    for (std::size_t at = 0; at < input.size(); at += block)
      cutter.feed(input.data() + at, std::min(block, input.size() - at));
    cutter.finish();
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

class quiet_host final : public run_host {
 public:
  void tell(notice_kind, const std::string&, const std::string&) override {}
  bool ask(const std::string&, const std::string&) override { return true; }
  void busy(bool) override {}
  void set_output_path(const std::string&) override {}
};

// A whole run: the input read from a file (in the page cache after the first round), the
// output written to /dev/null.
void run_over_file(benchmark::State& state, const shape& s) {
  char folder[] = "/tmp/quorvane-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/input.txt";
  const std::string input = input_of(s);
  std::ofstream(path, std::ios::binary) << input;
  run_request request;
  request.input_path = path;
  request.output_path = "/dev/null";
  request.fields = fields_of(s);
  request.names_wanted = false;
  quiet_host host;
  for (auto _ : state) {
    const run_result result = run_extraction(request, host);
    if (result.outcome != run_outcome::done) state.SkipWithError("the run did not finish");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  ::unlink(path.c_str());
  ::rmdir(folder);
}

// One finder of utf8_edges_finders() (by its place there) on the lines of the mixed shape,
// which are well-formed, looking for the columns where its fields start and the last one ends;
// the bytes up to the end of the input may be read, as the cutter lets them be read up to the
// end of its block. Items are lines.
void find_edges(benchmark::State& state) {
  const std::vector<named_edges_finder> finders = utf8_edges_finders();
  const auto which = static_cast<std::size_t>(state.range(0));
  if (which >= finders.size()) {
    state.SkipWithError("this processor has no such finder");
    return;
  }
  const named_edges_finder& finder = finders[which];
  state.SetLabel(finder.name);
  const std::string input = input_of(mixed);
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find("\r\n", at);
    lines.emplace_back(input.data() + at, end - at);
    at = end + 2;
  }
  std::vector<std::size_t> edges{0};
  for (int w : mixed.widths) edges.push_back(edges.back() + static_cast<std::size_t>(w));
  std::vector<std::size_t> offsets(edges.size());
  const char* const input_end = input.data() + input.size();
  bool all_well_formed = true;
  for (auto _ : state) {
    for (std::string_view line : lines) {
      std::size_t columns = 0;
      all_well_formed &=
          finder.find(line.data(), line.size(), static_cast<std::size_t>(input_end - line.data()),
                      true, edges.data(), edges.size(), offsets.data(), columns);
      benchmark::DoNotOptimize(offsets.data());
    }
  }
  if (!all_well_formed) state.SkipWithError("a well-formed line was not taken as one");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}

BENCHMARK_CAPTURE(cut_in_memory, narrow_120_columns_12_fields, narrow);
BENCHMARK_CAPTURE(cut_in_memory, wide_2000_columns_40_fields, wide);
BENCHMARK_CAPTURE(cut_in_memory, narrow_120_columns_12_fields_utf8, narrow, column_rule::utf8);
BENCHMARK_CAPTURE(cut_in_memory, mixed_10pct_non_ascii_bytes, mixed, column_rule::bytes);
BENCHMARK_CAPTURE(cut_in_memory, mixed_10pct_non_ascii_utf8, mixed, column_rule::utf8);
BENCHMARK_CAPTURE(run_over_file, narrow_120_columns_12_fields, narrow);
BENCHMARK_CAPTURE(run_over_file, wide_2000_columns_40_fields, wide);
BENCHMARK(find_edges)->DenseRange(0, 2);

}  // namespace
}  // namespace quorvane
