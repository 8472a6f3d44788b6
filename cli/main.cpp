// quorvane-extract: runs the extraction of a layout over input files from the command line.
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_error.h"
#include "cli/console_host.h"
#include "cli/guess_command.h"
#include "cli/options.h"
#include "cli/report.h"
#include "core/field.h"
#include "core/file_error.h"
#include "core/interrupt.h"
#include "core/product.h"
#include "core/run.h"
#include "core/tab_file.h"
#include "core/text.h"

namespace quorvane {
namespace {

// The number of the signal that asked the tool to stop; the run watches it between blocks.
interrupt_flag stop_signal{0};

extern "C" void on_stop_signal(int signo) { stop_signal.store(signo, std::memory_order_relaxed); }

// Ctrl+C, termination and a hangup only set the flag, so that the run can remove its temporary
// output. No SA_RESTART: a read blocked on a pipe or terminal returns and the run sees the flag.
// A signal the tool was started with ignored (a background job of a script, nohup) stays
// ignored. A closed pipe downstream arrives as EPIPE from write(), and the run ends quietly; a
// file-size limit (ulimit -f) arrives as EFBIG, and the run fails with its usual message.
void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signo, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Ends the tool the way the signal would have, so that a calling shell sees 128 + its number
// and stops its loop too.
[[noreturn]] void die_of_signal(int signo) {
  std::signal(signo, SIG_DFL);
  std::raise(signo);
  _exit(128 + signo);
}

// The layout's lines committed to a field table, as the delimiter editor commits its list. Of
// each line only what a field line uses is held, so that a layout that never ends (a device,
// a pipe) takes no memory to speak of; a signal ends the tool while it is read.
std::vector<typ_field> load_layout(const std::string& path) {
  try {
    std::optional<std::vector<tab_line_start>> read = read_layout_lines(path, &stop_signal);
    if (!read) die_of_signal(stop_signal);
    std::vector<std::string> lines;
    lines.reserve(read->size());
    for (tab_line_start& line : *read) lines.push_back(std::move(line.bytes));
    return entries_of_lines(lines);
  } catch (const file_error& e) {
    // Opening a pipe with no writer yet, broken by the signal.
    if (stop_signal != 0) die_of_signal(stop_signal);
    throw cli_error(exit_not_done, quoted_name(e.path()) + ": " + e.reason());
  } catch (const layout_line_error& e) {
    throw cli_error(exit_not_done, quoted_name(path) + ": line " + std::to_string(e.line()) + ": " +
                                       e.range_text());
  }
}

// The --report line, or else the warning for an input with LF line ends read by CR; shown with
// -q too, since -q only silences the notice of a finished input.
void say_about_lines(const std::string& input, const line_counts& counts, const options& opts) {
  std::optional<std::string> text;
  if (opts.report) {
    text = report_text(input, counts);
  } else if (!opts.lf) {
    text = lf_warning_text(input, counts);
  }
  if (text) std::fputs(notice_line(*text, product_name).c_str(), stderr);
}

// A signal that comes once an output's rename has begun no longer stops that output: the tool
// still ends as the signal asks, and says that the new output is in place, also with -q, so
// that the status alone does not pass for "the old output was kept".
void say_output_in_place(const std::string& output) {
  if (output == "-") return;
  std::fputs(notice_line(quoted_name(output) +
                             " was complete when the signal came: the new output is in place",
                         product_name)
                 .c_str(),
             stderr);
}

// The outputs written by this call, by file identity, with the input each came from: an input
// whose output is one of them is refused, rather than replacing what an earlier input wrote.
class written_outputs {
 public:
  // The input that wrote `output` earlier in this call, if any.
  std::optional<std::string> writer_of(const std::string& output) const {
    const std::optional<std::pair<dev_t, ino_t>> id = identity(output);
    if (!id) return std::nullopt;
    for (const auto& [written, input] : written_)
      if (written == *id) return input;
    return std::nullopt;
  }
  void add(const std::string& output, const std::string& input) {
    if (const auto id = identity(output)) written_.emplace_back(*id, input);
  }

 private:
  static std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
    struct stat st;
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
  }
  std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> written_;
};

int run(const std::vector<std::string>& args) {
  const options opts = parse_options(args);
  if (opts.help) {
    std::fputs(help_text().c_str(), stdout);
    return exit_done;
  }
  if (opts.version) {
    std::printf("%s\n", release_text);
    return exit_done;
  }

  install_signal_handlers();
  console_host host(stderr, opts.replace, opts.quiet, isatty(STDERR_FILENO) == 1);
  if (opts.guess) {
    const int status = run_guess(opts, host, &stop_signal);
    host.clear_progress();
    if (stop_signal != 0) {
      if (status == exit_done) say_output_in_place(opts.output_path.value_or("-"));
      die_of_signal(stop_signal);
    }
    return status;
  }

  run_request request;
  request.fields = load_layout(opts.layout_path);
  request.separator = opts.separator;
  request.names_wanted = opts.names_wanted;
  request.jobs = opts.jobs;
  request.output_path = opts.output_path.value_or("");
  request.interrupt = &stop_signal;
  request.line_end = opts.lf ? line_rule::lf : line_rule::cr;
  request.csv = opts.csv;
  request.trim = opts.trim;
  request.count_line_feeds = opts.report;
  request.range = opts.range;

  int status = exit_done;
  written_outputs written;
  for (const std::string& input : opts.inputs) {
    if (stop_signal != 0) break;
    if (!opts.output_path) {
      const std::string output = derive_output_path(input);
      if (const std::optional<std::string> writer = written.writer_of(output)) {
        std::fputs(
            notice_line(quoted_name(input) + ": not extracted: its output " + quoted_name(output) +
                            " was written from " + quoted_name(*writer),
                        product_name)
                .c_str(),
            stderr);
        status = exit_not_done;
        continue;
      }
    }
    request.input_path = input;
    const run_result result = run_extraction(request, host);
    host.clear_progress();
    if (result.outcome != run_outcome::done) status = exit_not_done;
    if (result.outcome == run_outcome::done) {
      written.add(result.output_path, input);
      if (result.read_to_end) say_about_lines(input, result.counts, opts);
      if (stop_signal != 0) say_output_in_place(result.output_path);
    }
  }
  if (stop_signal != 0) die_of_signal(stop_signal);
  return status;
}

// Closes standard output as the coreutils' close_stdout() does: a write error that stdio held
// back until now (--version >/dev/full) or one that close() reports is told, and returns false.
// A standard output closed from the start with nothing written to it is no error.
bool close_standard_output() {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  const bool close_failed = std::fclose(stdout) != 0;
  const int err = close_failed ? errno : 0;
  if (!failed_before && (!close_failed || (!pending && err == EBADF))) return true;
  if (err != 0) {
    std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(err));
  } else {
    std::fprintf(stderr, "%s: write error\n", program_name);
  }
  return false;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using namespace quorvane;
  try {
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    // The data of -o - went out by write() and was checked there; the close still counts.
    if (!close_standard_output()) return exit_not_done;
    return status;
  } catch (const cli_error& e) {
    std::fprintf(stderr, "%s: %s\n", program_name, e.what());
    if (e.status() == exit_usage) std::fprintf(stderr, "Try '%s --help'.\n", program_name);
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program_name, e.what());
    return exit_not_done;
  }
}
