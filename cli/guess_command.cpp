// The guess command: check the files, profile the input, guess, write the layout.
#include "cli/guess_command.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_error.h"
#include "cli/export_command.h"
#include "cli/report.h"
#include "core/field.h"
#include "core/file_error.h"
#include "core/file_profile.h"
#include "core/guess.h"
#include "core/layout_source.h"
#include "core/product.h"
#include "core/run.h"
#include "core/text.h"

namespace quorvane {

// Turns one input into a layout. profile_input condenses the input's lines into a file_profile;
// run_guess derives fields from that profile, tells the host what looks doubtful about them, and
// hands the resulting layout to write_layout_output. The extraction in main.cpp also calls
// profile_input, for its column advice, and passes the skip count separately because there it may
// come from the dictionary instead of --skip. A file_error passes through profile_input, so each
// caller catches it and words its own notice.
std::optional<file_profile> profile_input(const std::string& input, const options& opts,
                                          std::uint64_t skip_lines, console_host& host,
                                          const interrupt_flag* interrupt) {
  profile_options profiling;
  // The same choice as run_extraction_of_inputs makes, so that a guess and an extraction given the
  // same options split the input into the same lines.
  profiling.rule = opts.lf ? line_rule::lf : line_rule::cr;
  profiling.columns = opts.columns;
  profiling.interrupt = interrupt;
  profiling.jobs = opts.jobs;
  profiling.skip_lines = skip_lines;
  profiling.comment = opts.comment;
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

namespace {

// The guessed fields as a layout that any export form can write.
layout layout_of_guess(const field_guess& guess, std::uint64_t skip_lines) {
  layout l;
  l.construct = "guess";
  // Lines left out of the profile must also be left out by whoever uses the layout, so the count
  // travels with the fields.
  l.skip_lines = skip_lines;
  for (const typ_field& f : guess.fields) {
    l.fields.push_back({std::string(trim_right(f.name)), static_cast<std::uint32_t>(f.start),
                        static_cast<std::uint32_t>(f.length)});
  }
  return l;
}

}  // namespace

int run_guess(const options& opts, console_host& host, const interrupt_flag* interrupt) {
  // Needs at least one input; check_command has already refused --guess with any number but one.
  const std::string& input = opts.inputs.front();
  const std::string output = opts.output_path.value_or("-");
  // The output is checked before the input is read, and again when it is written.
  if (!input_usable(input, host) || output_writable(input, output, host) != output_check::writable)
    return exit_not_done;
  std::optional<file_profile> profile;
  try {
    profile = profile_input(input, opts, opts.skip.value_or(0), host, interrupt);
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::read, e), product_name);
    return exit_not_done;
  }
  // No notice here: an empty profile means an interrupt, and run() in main.cpp ends the tool by
  // that signal afterwards.
  if (!profile) return exit_not_done;

  const field_guess guess = guess_fields(*profile);
  if (const std::optional<std::string> text = column_rule_advice(input, *profile, opts.columns))
    host.tell(notice_kind::warning, *text, product_name);
  // Lines that break the columns of the rest (column names, a title) widen or split the
  // fields guessed: said before the layout, with the --skip that leaves them out.
  if (const std::size_t header = header_lines(*profile); header > 0) {
    // The profile starts after the lines already skipped, while --skip counts from the start of
    // the file, so the two are added: with --skip 2 and one header line found, the advice is
    // --skip 3.
    const std::uint64_t skip = opts.skip.value_or(0) + header;
    const std::string skipped = opts.skip.value_or(0) > 0 ? " after those skipped" : std::string();
    host.tell(notice_kind::warning,
              quoted_name(input) + ": the first " +
                  (header == 1 ? "line" + skipped + " looks"
                               : std::to_string(header) + " lines" + skipped + " look") +
                  " like a header, not like the columns below; --skip " + std::to_string(skip) +
                  " leaves " + (header == 1 ? "it" : "them") + " out",
              product_name);
  }
  // No fields alone does not prove a blank input: when lines went past the limit, this claim is
  // withheld.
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
  // The warnings above stop nothing: even an empty layout is written, in the tab form unless
  // --export chose another.
  const int status = write_layout_output(layout_of_guess(guess, opts.skip.value_or(0)),
                                         opts.export_as.value_or(export_format::tab), opts, {input},
                                         host, interrupt);
  // The status goes back unchanged, since run() takes exit_done after a signal to mean that the
  // new output is in place.
  if (status != exit_done) return status;
  if (output != "-") {
    host.tell(notice_kind::information,
              std::to_string(guess.fields.size()) + " fields guessed from " +
                  std::to_string(profile->lines) + " lines, written to " + quoted_name(output),
              product_name);
  }
  return exit_done;
}

}  // namespace quorvane
