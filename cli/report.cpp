// The line report and the line-feed warning of quorvane-extract.
#include "cli/report.h"

#include "core/text.h"

namespace quorvane {

// Turns what was counted or profiled in one input into message text and leaves the printing to the
// caller; the two functions that give advice return nullopt when there is nothing to say.
std::string report_text(const std::string& input, const line_counts& counts) {
  const std::string column = std::to_string(counts.column);
  std::string text = quoted_name(input) + ": " + std::to_string(counts.lines) + " lines; " +
                     std::to_string(counts.shorter) + " shorter than column " + column;
  if (counts.shorter > 0) text += " (first: line " + std::to_string(counts.first_shorter) + ")";
  text += "; " + std::to_string(counts.longer) + " longer than column " + column + "; " +
          std::to_string(counts.ends.line_feeds) + " line feeds inside lines";
  return text;
}

std::optional<std::string> lf_warning_text(const std::string& input, const line_counts& counts) {
  // Nothing here checks which line rule was used, so call this only for input read with the CR
  // rule. An input with neither CR nor LF, such as an empty one, gets no warning.
  if (counts.ends.carriage_return || !counts.ends.line_feed) return std::nullopt;
  return quoted_name(input) +
         ": no carriage return found, so the whole input was read as one line; use --lf for "
         "files whose lines end in LF";
}

std::optional<std::string> column_rule_advice(const std::string& input, const file_profile& profile,
                                              column_rule asked) {
  const std::optional<column_rule> followed = rule_followed(profile);
  // No rule found means no advice. Otherwise only a mismatch speaks: asked bytes, followed utf8
  // gives "use --columns utf8".
  if (!followed || *followed == asked) return std::nullopt;
  return quoted_name(input) +
         (*followed == column_rule::utf8
              ? ": the columns of this file line up in UTF-8 characters, not bytes: use --columns "
                "utf8"
              : ": the columns of this file line up in bytes, not UTF-8 characters: use --columns "
                "bytes");
}

}  // namespace quorvane
