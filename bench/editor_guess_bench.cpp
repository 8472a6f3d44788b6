// How fast "Guess fields" reads a whole file: the editor's one guess function over the file
// named by QUORVANE_GUESS_FILE, to set against quorvane-extract --guess on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/delimiter_editor/guess_fields.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* path = std::getenv("QUORVANE_GUESS_FILE");
  if (path == nullptr) {
    std::fprintf(stderr, "editor_guess_bench: set QUORVANE_GUESS_FILE to the file to guess\n");
    return 2;
  }
  benchmark::RegisterBenchmark("editor_guess_fields", [file = std::string(path)](
                                                          benchmark::State& state) {
    std::uint64_t reports = 0;
    for (auto _ : state) {
      const std::vector<std::string> lines =
          quorvane::guess_field_lines(file, quorvane::run_options{}, nullptr,
                                      [&reports](std::uint64_t, std::uint64_t) { ++reports; })
              .lines;
      benchmark::DoNotOptimize(lines.data());
    }
    state.counters["progress_reports"] = static_cast<double>(reports);
  })->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
