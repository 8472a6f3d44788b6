// quorvane-extract --guess: a layout for one input, guessed from the profile of all its lines.
#pragma once

#include "cli/console_host.h"
#include "cli/options.h"
#include "core/interrupt.h"

namespace quorvane {

// Writes the layout guessed for `opts.inputs[0]` where `opts.output_path` says (standard output
// when absent or "-"), with the rules of every output: never onto the input, an existing file
// replaced only when `host` agrees, through a temporary file. Returns the exit status; returns
// exit_not_done when `interrupt` stopped it.
int run_guess(const options& opts, console_host& host, const interrupt_flag* interrupt);

}  // namespace quorvane
