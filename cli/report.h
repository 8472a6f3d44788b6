// What quorvane-extract says about an input's lines after its run.
#pragma once

#include <optional>
#include <string>

#include "core/columns.h"
#include "core/file_profile.h"
#include "core/run.h"

namespace quorvane {

// The --report line, without the program's name and line end.
std::string report_text(const std::string& input, const line_counts& counts);

// The warning for an input read with the CR rule that holds a LF and no CR at all (it was read
// as one line), without the program's name and line end; nullopt when there is no cause.
std::optional<std::string> lf_warning_text(const std::string& input, const line_counts& counts);

// The advice for an input whose profile lines up under the column rule other than `asked`
// (--guess and --report both give it), without the program's name and line end; nullopt when
// the file fits `asked` as well or better, or is not UTF-8 text with characters of several bytes.
std::optional<std::string> column_rule_advice(const std::string& input, const file_profile& profile,
                                              column_rule asked);

}  // namespace quorvane
