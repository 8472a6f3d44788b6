// How long the delimiter editor takes to open on an input file: only the sample at the file's
// start is read, so a 2 GB input opens as fast as a small one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/program_state.h"
#include "platform/fake_platform.h"
#include "ui/application.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/main_window/frm_xtract.h"

namespace {

constexpr long long two_gb = 2LL << 30;

std::string scratch_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/quorvane-bench-" + name;
}

// A file of 120-byte CR LF lines up to `bytes`.
void write_lines(const std::string& path, long long bytes) {
  std::string block;
  for (int i = 0; block.size() < (1u << 20); ++i) {
    std::string line = std::to_string(100000 + i) + std::string(112, 'x') + "\r\n";
    block += line;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  for (long long written = 0; written < bytes; written += static_cast<long long>(block.size())) {
    std::fwrite(block.data(), 1, block.size(), out);
  }
  std::fclose(out);
}

// A file of `bytes` zero bytes without a line end (a hole: no disk space taken).
void write_hole(const std::string& path, long long bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, bytes) != 0) std::abort();
  ::close(fd);
}

// Opens and unloads the editor with the main window's input box naming `path`.
void open_editor_on(benchmark::State& state, const std::string& path) {
  quorvane::program_state program;
  quorvane::fake_platform platform("/tmp");
  quorvane::application app(program, platform);
  app.start().findChild<QLineEdit*>("txt_entree")->setText(QString::fromStdString(path));
  for (auto _ : state) {
    quorvane::frm_delimit& editor = app.open_delimiter_editor();
    benchmark::DoNotOptimize(editor.sample_path());
    app.unload_delimiter_editor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void small_input(benchmark::State& state) {
  const std::string path = scratch_path("small.txt");
  write_lines(path, 6000);
  open_editor_on(state, path);
  std::remove(path.c_str());
}

void lines_2gb(benchmark::State& state) {
  const std::string path = scratch_path("2gb.txt");
  write_lines(path, two_gb);
  open_editor_on(state, path);
  std::remove(path.c_str());
}

void one_line_2gb(benchmark::State& state) {
  const std::string path = scratch_path("2gb-one-line.bin");
  write_hole(path, two_gb);
  open_editor_on(state, path);
  std::remove(path.c_str());
}

BENCHMARK(small_input)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_2gb)->Unit(benchmark::kMillisecond);
BENCHMARK(one_line_2gb)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
