// Delimiter files: one field line per text line, CR LF line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The name to write to: nullopt when `name` holds "*" or is blank; `name` + ".tab" when it holds
// no point anywhere (a point in a folder name counts); otherwise `name` unchanged.
std::optional<std::string> complete_tab_name(std::string_view name);

// Writes the non-blank lines through a temporary file in the same folder and a rename, so a
// failure leaves an earlier file whole. Throws file_error.
void write_tab_file(const std::string& path, const std::vector<std::string>& lines);

// Every line of the file, blank ones included. Throws file_error.
std::vector<std::string> read_tab_file(const std::string& path);

}  // namespace quorvane
