// The delimiter editor's guess: the core's profile of the whole file and its guess.
#include "ui/delimiter_editor/guess_fields.h"

#include <optional>

#include "core/field.h"
#include "core/file_profile.h"
#include "core/guess.h"

namespace quorvane {

// Profiles the whole file under the run's reading options, then turns each field guessed from that
// profile into a list line. It uses only its arguments, because guess_job runs it on the task's
// thread.
guessed_fields guess_field_lines(const std::string& path, const run_options& options,
                                 const interrupt_flag* interrupt, const guess_progress& progress) {
  profile_options profiling;
  profiling.rule = options.line_end;
  profiling.skip_lines = options.skip_lines;
  profiling.comment = options.comment;
  profiling.columns = options.columns;
  profiling.interrupt = interrupt;
  profiling.progress = progress;
  const std::optional<file_profile> profile = profile_file(path, profiling);
  guessed_fields result;
  // Without a profile the lines and notice stay empty; guess_finished checks cancelled() first, so
  // a stopped guess brings up no message.
  if (!profile) return result;
  const field_guess guess = guess_fields(*profile);
  for (const typ_field& field : guess.fields) result.lines.push_back(line_of_entry(field));
  result.notice = past_limit_text(guess);
  return result;
}

}  // namespace quorvane
