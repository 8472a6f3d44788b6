// Whether an output would land on the input it is made from.
#pragma once

#include <string>

namespace quorvane {

// True when `output_path` names the file `input_path` names: the same text, or the same regular
// file under another name (a link, "./"). "-" stands for the standard input as input and the
// standard output as output. Terminals, pipes and other files that are not regular never count
// as the same, since reading and writing one loses no data.
bool same_file(const std::string& input_path, const std::string& output_path);

}  // namespace quorvane
