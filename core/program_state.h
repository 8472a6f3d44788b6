// The program state that the windows share from start-up to the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/field.h"
#include "core/line_reader.h"
#include "core/run.h"

namespace quorvane {

// How lines are read and pieces shaped, as chosen in the main window's Options menu. They hold
// for the run, the delimiter editor's sample and its guess; the program keeps them while it runs
// and starts every time without any.
struct run_options {
  line_rule line_end = line_rule::cr;
  bool csv = false;
  bool trim = false;
  // Lines left out at the start of the input, and lines left out because they start with
  // `comment` (none when it is empty).
  std::uint64_t skip_lines = 0;
  std::string comment;
  // What a field's start and length count, and so the columns of the sample and the guess.
  column_rule columns = column_rule::bytes;
  bool operator==(const run_options&) const = default;
};

// Sets the members of `request` that the options stand for, exactly as the batch tool's options
// of the same meaning set them. The separator is left alone: the window always gives one.
inline void apply_run_options(const run_options& options, run_request& request) {
  request.line_end = options.line_end;
  request.csv = options.csv;
  request.trim = options.trim;
  request.skip_lines = options.skip_lines;
  request.comment = options.comment;
  request.columns = options.columns;
}

struct program_state {
  std::string dir_start;
  std::string dir_data;
  std::string dir_tab;
  std::string help_file;
  std::string recall_marker;
  // The committed field table: entries 0 to nb_field - 1 are the fields a run cuts.
  std::vector<typ_field> tab_field;
  // A 16-bit count, as the windows keep it.
  std::int16_t nb_field = 0;
  run_options options;
};

}  // namespace quorvane
