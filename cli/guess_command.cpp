// The guess command: check the files, profile the input, guess, write the layout.
#include "cli/guess_command.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "cli/cli_error.h"
#include "core/field.h"
#include "core/file_error.h"
#include "core/file_profile.h"
#include "core/guess.h"
#include "core/output_file.h"
#include "core/product.h"
#include "core/run.h"
#include "core/text.h"

namespace quorvane {

namespace {

std::optional<file_profile> profile_input(const std::string& input, const options& opts,
                                          console_host& host, const interrupt_flag* interrupt) {
  profile_options profiling;
  profiling.rule = opts.lf ? line_rule::lf : line_rule::cr;
  profiling.interrupt = interrupt;
  profiling.jobs = opts.jobs;
  profiling.progress = [&host](std::uint64_t done, std::uint64_t total) {
    host.progress(done, total);
  };
  file_descriptor in = input == "-" ? file_descriptor(STDIN_FILENO, input, false)
                                    : file_descriptor::open_for_reading(input);
  host.busy(true);
  std::optional<file_profile> profile = profile_file(in, profiling);
  host.busy(false);
  return profile;
}

// The field lines of the layout, each ending in CR LF as every delimiter file does.
std::string layout_text(const field_guess& guess) {
  std::string text;
  for (const typ_field& f : guess.fields) text += line_of_entry(f) + "\r\n";
  return text;
}

}  // namespace

int run_guess(const options& opts, console_host& host, const interrupt_flag* interrupt) {
  const std::string& input = opts.inputs.front();
  const std::string output = opts.output_path.value_or("-");
  if (!input_usable(input, host) || output_writable(input, output, host) != output_check::writable)
    return exit_not_done;
  std::optional<file_profile> profile;
  try {
    profile = profile_input(input, opts, host, interrupt);
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::read, e), product_name);
    return exit_not_done;
  }
  if (!profile) return exit_not_done;

  const field_guess guess = guess_fields(*profile);
  if (guess.fields.empty() && guess.lines_past_limit == 0) {
    host.tell(notice_kind::warning,
              quoted_name(input) + ": no line holds anything but spaces, so the layout is empty",
              product_name);
  }
  if (guess.cut_at_limit) {
    host.tell(notice_kind::warning,
              quoted_name(input) + ": the last field reaches beyond column " +
                  std::to_string(file_profile::column_limit) + " and was cut there",
              product_name);
  }
  if (const std::string text = past_limit_text(guess); !text.empty())
    host.tell(notice_kind::warning, quoted_name(input) + ": " + text, product_name);
  try {
    const std::string text = layout_text(guess);
    output_file out(output);
    // A signal ends a write blocked on a pipe that nobody reads, as it ends a run.
    if (!out.write(text.data(), text.size(), interrupt) || !out.commit(interrupt))
      return exit_not_done;
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::write, e), product_name);
    return exit_not_done;
  } catch (const broken_pipe&) {
    return exit_done;
  }
  if (output != "-") {
    host.tell(notice_kind::information,
              std::to_string(guess.fields.size()) + " fields guessed from " +
                  std::to_string(profile->lines) + " lines, written to " + quoted_name(output),
              product_name);
  }
  return exit_done;
}

}  // namespace quorvane
