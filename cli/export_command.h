// quorvane-extract --export: a layout written in a form that other programs read.
#pragma once

#include <string>
#include <vector>

#include "cli/console_host.h"
#include "cli/dictionary.h"
#include "cli/options.h"
#include "core/interrupt.h"
#include "core/layout_source.h"

namespace quorvane {

// Writes `l` as `format` where `opts.output_path` says (standard output when absent or "-"),
// with the rules of every output: never onto any of `sources` (the files the layout was made
// from), an existing file replaced only when `host` agrees, through a temporary file. A layout
// written as a delimiter file tells how many names were shortened. Returns the exit status
// (exit_done also when the reader of a pipe went away; exit_not_done when `*interrupt` was set
// before the layout was in place); tells nothing when it is written.
int write_layout_output(const layout& l, export_format format, const options& opts,
                        const std::vector<std::string>& sources, console_host& host,
                        const interrupt_flag* interrupt);

// --export with -l: the layout of the dictionary (for the one INPUT, when given, which also
// names the data file in what is written), with --skip in place of the dictionary's own
// skip when given. Returns the exit status.
int run_export(const options& opts, dictionary dict, console_host& host,
               const interrupt_flag* interrupt);

}  // namespace quorvane
