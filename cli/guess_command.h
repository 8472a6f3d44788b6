// quorvane-extract --guess: a layout for one input, guessed from the profile of all its lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/console_host.h"
#include "cli/options.h"
#include "core/file_profile.h"
#include "core/interrupt.h"

namespace quorvane {

// The profile of `input` ("-": standard input) read as `opts` says (line ends, column rule,
// comment lines, workers), `skip_lines` left out at its start, with progress shown on `host`;
// nullopt when `interrupt` stopped it. Throws file_error when it cannot be opened or read.
std::optional<file_profile> profile_input(const std::string& input, const options& opts,
                                          std::uint64_t skip_lines, console_host& host,
                                          const interrupt_flag* interrupt);

// Writes the layout guessed for `opts.inputs[0]` where `opts.output_path` says (standard output
// when absent or "-"), with the rules of every output: never onto the input, an existing file
// replaced only when `host` agrees, through a temporary file. Returns the exit status; returns
// exit_not_done when `interrupt` stopped it.
int run_guess(const options& opts, console_host& host, const interrupt_flag* interrupt);

}  // namespace quorvane
