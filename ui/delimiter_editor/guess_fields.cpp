// The delimiter editor's guess: the core's profile of the whole file and its guess.
#include "ui/delimiter_editor/guess_fields.h"

#include <optional>

#include "core/field.h"
#include "core/file_profile.h"
#include "core/guess.h"

namespace quorvane {

std::vector<std::string> guess_field_lines(const std::string& path, const run_options& options,
                                           const interrupt_flag* interrupt,
                                           const guess_progress& progress) {
  profile_options profiling;
  profiling.rule = options.line_end;
  profiling.interrupt = interrupt;
  profiling.progress = progress;
  const std::optional<file_profile> profile = profile_file(path, profiling);
  std::vector<std::string> lines;
  if (!profile) return lines;
  for (const typ_field& field : guess_fields(*profile).fields) {
    lines.push_back(line_of_entry(field));
  }
  return lines;
}

}  // namespace quorvane
