// How long the delimiter editor takes to open on an input file: only the sample at the file's
// start is read, so a 2 GB input opens as fast as a small one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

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
  for (long long written = 0; written < bytes;) {
    const auto n = static_cast<std::size_t>(
        std::min<long long>(bytes - written, static_cast<long long>(block.size())));
    std::fwrite(block.data(), 1, n, out);
    written += static_cast<long long>(n);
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

}  // namespace

// The files are written once, before any benchmark runs, and removed at the end.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  const std::string small = scratch_path("small.txt");
  const std::string lines = scratch_path("2gb.txt");
  const std::string hole = scratch_path("2gb-one-line.bin");
  write_lines(small, 30000);  // 250 lines: as many shown as of the large files
  write_lines(lines, two_gb);
  write_hole(hole, two_gb);
  // The write-back of 2 GB would otherwise compete with the first measurements.
  ::sync();
  for (const auto& [name, path] : {std::pair{"small_input", small}, std::pair{"lines_2gb", lines},
                                   std::pair{"one_line_2gb", hole}}) {
    benchmark::RegisterBenchmark(name, [path](benchmark::State& state) {
      open_editor_on(state, path);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& path : {small, lines, hole}) std::remove(path.c_str());
  return 0;
}
