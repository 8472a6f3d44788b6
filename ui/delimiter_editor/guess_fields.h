// Where "Guess fields" gets its guess: the core's profile and guess of a whole file.
#pragma once

#include <string>
#include <vector>

#include "core/program_state.h"
#include "ui/delimiter_editor/guess_job.h"

namespace quorvane {

// The field lines the core guesses from the whole file, its lines read as a run with `options`
// reads them, and what the guess tells of data past its last column; no lines when `*interrupt`
// stopped the pass or no line holds anything but spaces. Throws file_error when the file cannot
// be read.
guessed_fields guess_field_lines(const std::string& path, const run_options& options,
                                 const interrupt_flag* interrupt, const guess_progress& progress);

}  // namespace quorvane
