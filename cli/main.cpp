// quorvane-extract: runs the extraction of a layout over input files from the command line.
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_error.h"
#include "cli/console_host.h"
#include "cli/dictionary.h"
#include "cli/export_command.h"
#include "cli/guess_command.h"
#include "cli/options.h"
#include "cli/report.h"
#include "core/field.h"
#include "core/file_error.h"
#include "core/file_profile.h"
#include "core/interrupt.h"
#include "core/layout_source.h"
#include "core/product.h"
#include "core/run.h"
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

// The reason of a write to standard output that failed before it was closed: stdio writes a
// text longer than its buffer in part at once, and the close cannot tell that failure again.
int standard_output_error = 0;

void print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF && standard_output_error == 0) {
    standard_output_error = errno;
  }
}

// The dictionary of -l read whole; a signal ends the tool while it is read (a pipe whose
// writer never comes).
dictionary load_dictionary(const options& opts) {
  std::optional<std::string> bytes;
  try {
    bytes = read_dictionary(opts.layout_path, &stop_signal);
  } catch (const file_error& e) {
    // Opening a pipe with no writer yet, broken by the signal.
    if (stop_signal != 0) die_of_signal(stop_signal);
    throw cli_error(exit_not_done, quoted_name(e.path()) + ": " + e.reason());
  }
  if (!bytes) die_of_signal(stop_signal);
  return dictionary(opts.layout_path, std::move(*bytes), opts.layout_kind, opts.layout_table);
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

// With --report, the advice of --guess when the input's columns line up under the other column
// rule: a second pass over the input, the profile's. Only a regular file can be read again, and
// a --range run looks at part of it only, so neither gets the advice.
void advise_column_rule(const std::string& input, std::uint64_t skip_lines, const options& opts,
                        console_host& host) {
  struct stat st;
  if (!opts.report || opts.range || input == "-" || ::stat(input.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return;
  std::optional<file_profile> profile;
  try {
    profile = profile_input(input, opts, skip_lines, host, &stop_signal);
  } catch (const file_error& e) {
    host.tell(notice_kind::warning, file_error_notice(file_action::read, e), product_name);
    return;
  }
  host.clear_progress();
  if (!profile) return;
  if (const std::optional<std::string> text = column_rule_advice(input, *profile, opts.columns))
    std::fputs(notice_line(*text, product_name).c_str(), stderr);
}

// The fields of `l` as the run cuts them, named in full on the name line.
void take_layout(const layout& l, const options& opts, run_request& request) {
  try {
    request.fields = fields_of_layout(l, nullptr);
  } catch (const layout_error& e) {
    throw cli_error(exit_not_done, layout_error_text(e, opts.layout_path));
  }
  request.names.clear();
  for (const layout_field& f : l.fields) request.names.push_back(f.name);
  request.skip_lines = opts.skip.value_or(l.skip_lines);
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

// Cuts every INPUT by the layout of -l.
int run_extraction_of_inputs(const options& opts, console_host& host) {
  dictionary dict = load_dictionary(opts);
  run_request request;
  request.separator = opts.separator;
  request.names_wanted = opts.names_wanted;
  request.jobs = opts.jobs;
  request.output_path = opts.output_path.value_or("");
  request.interrupt = &stop_signal;
  request.line_end = opts.lf ? line_rule::lf : line_rule::cr;
  request.csv = opts.csv;
  request.trim = opts.trim;
  request.columns = opts.columns;
  request.count_line_feeds = opts.report;
  request.range = opts.range;
  request.comment = opts.comment;

  // The first input's layout stands for all unless the dictionary chooses by input (a CDS
  // ReadMe): a dictionary that cannot be read refuses every input at once.
  const layout* l = nullptr;
  try {
    l = &dict.layout_for(opts.inputs.front());
  } catch (const layout_error& e) {
    throw cli_error(exit_not_done, e.what());
  }
  std::string summary;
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
    try {
      l = &dict.layout_for(input);
    } catch (const layout_error& e) {
      host.tell(notice_kind::stop, e.what(), product_name);
      status = exit_not_done;
      continue;
    }
    if (const std::string said = layout_summary(*l); said != summary) {
      summary = said;
      tell_layout(opts.layout_path, *l, host);
    }
    take_layout(*l, opts, request);
    request.input_path = input;
    const run_result result = run_extraction(request, host);
    host.clear_progress();
    if (result.outcome != run_outcome::done) status = exit_not_done;
    if (result.outcome == run_outcome::done) {
      written.add(result.output_path, input);
      if (result.read_to_end) {
        say_about_lines(input, result.counts, opts);
        advise_column_rule(input, request.skip_lines, opts, host);
      }
      if (stop_signal != 0) say_output_in_place(result.output_path);
    }
  }
  return status;
}

int run(const std::vector<std::string>& args) {
  const options opts = parse_options(args);
  if (opts.help) {
    print(help_text());
    return exit_done;
  }
  if (opts.version) {
    print(std::string(release_text) + "\n");
    return exit_done;
  }

  install_signal_handlers();
  console_host host(stderr, opts.replace, opts.quiet, isatty(STDERR_FILENO) == 1);
  int status = exit_done;
  if (opts.guess) {
    status = run_guess(opts, host, &stop_signal);
  } else if (opts.export_as) {
    status = run_export(opts, load_dictionary(opts), host, &stop_signal);
  } else {
    status = run_extraction_of_inputs(opts, host);
  }
  host.clear_progress();
  if (stop_signal != 0) {
    // A layout written whole before the signal came is in place.
    if ((opts.guess || opts.export_as) && status == exit_done) {
      say_output_in_place(opts.output_path.value_or("-"));
    }
    die_of_signal(stop_signal);
  }
  return status;
}

// Closes standard output as the coreutils' close_stdout() does: a write error that stdio held
// back until now (--version >/dev/full) or one that close() reports is told, and returns false.
// A standard output closed from the start with nothing written to it is no error.
bool close_standard_output() {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  const bool close_failed = std::fclose(stdout) != 0;
  const int err = close_failed ? errno : standard_output_error;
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
