// The export command: a layout written through the rules of every output.
#include "cli/export_command.h"

#include <cstddef>
#include <utility>

#include "cli/cli_error.h"
#include "core/file_error.h"
#include "core/output_file.h"
#include "core/product.h"
#include "core/run.h"
#include "core/same_file.h"
#include "core/text.h"

namespace quorvane {

namespace {

// The output is none of the files the layout comes from, and replaces a file only when the
// host agrees.
bool output_allowed(const std::vector<std::string>& sources, const std::string& output,
                    run_host& host) {
  for (std::size_t i = 1; i < sources.size(); ++i) {
    if (same_file(sources[i], output)) {
      host.tell(notice_kind::stop, "Input and output files must be different.",
                upper_case(sources[i]));
      return false;
    }
  }
  return output_writable(sources.front(), output, host) == output_check::writable;
}

}  // namespace

int write_layout_output(const layout& l, export_format format, const options& opts,
                        const std::vector<std::string>& sources, console_host& host,
                        const interrupt_flag* interrupt) {
  const std::string output = opts.output_path.value_or("-");
  export_context context;
  if (!opts.inputs.empty() && opts.inputs.front() != "-") context.data_path = opts.inputs.front();
  context.columns = opts.columns;
  std::size_t shortened = 0;
  std::string text;
  try {
    // A delimiter file holds names of 10 bytes and columns up to 32767: what a field table holds.
    if (format == export_format::tab) fields_of_layout(l, &shortened);
    text = write_layout(l, format, context);
  } catch (const layout_error& e) {
    throw cli_error(exit_not_done, layout_error_text(e, sources.front()));
  }
  if (!output_allowed(sources, output, host)) return exit_not_done;
  try {
    output_file out(output);
    // A signal ends a write blocked on a pipe that nobody reads, as it ends a run.
    if (!out.write(text.data(), text.size(), interrupt) || !out.commit(interrupt)) {
      return exit_not_done;
    }
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::write, e), product_name);
    return exit_not_done;
  } catch (const broken_pipe&) {
    return exit_done;
  }
  if (shortened > 0) {
    host.tell(notice_kind::warning,
              std::to_string(shortened) + (shortened == 1 ? " name was" : " names were") +
                  " shortened to fit 10 bytes, each kept unique",
              product_name);
  }
  return exit_done;
}

int run_export(const options& opts, dictionary dict, console_host& host,
               const interrupt_flag* interrupt) {
  const std::string input = opts.inputs.empty() ? std::string() : opts.inputs.front();
  layout l;
  try {
    l = dict.layout_for(input);
  } catch (const layout_error& e) {
    throw cli_error(exit_not_done, e.what());
  }
  tell_layout(opts.layout_path, l, host);
  if (opts.skip) l.skip_lines = *opts.skip;
  std::vector<std::string> sources{opts.layout_path};
  if (!input.empty()) sources.push_back(input);
  const int status = write_layout_output(l, *opts.export_as, opts, sources, host, interrupt);
  if (status == exit_done && opts.output_path && *opts.output_path != "-") {
    host.tell(
        notice_kind::information,
        std::to_string(l.fields.size()) + " fields written to " + quoted_name(*opts.output_path),
        product_name);
  }
  return status;
}

}  // namespace quorvane
