// The command line of quorvane-extract, parsed into what one invocation asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/line_reader.h"

namespace quorvane {

inline constexpr const char* program_name = "quorvane-extract";

struct options {
  std::string layout_path;
  // Absent: the run derives each output name. "-": the standard output.
  std::optional<std::string> output_path;
  std::string separator = ";";
  bool names_wanted = true;
  bool replace = false;
  bool quiet = false;
  // Workers cutting a regular file at once; 0: one per core, at most 8.
  unsigned jobs = 0;
  // Write a layout guessed from the one INPUT instead of extracting.
  bool guess = false;
  // One line of counts per input on standard error.
  bool report = false;
  bool csv = false;
  bool trim = false;
  // Lines end at LF (a CR before it dropped); output lines end in LF.
  bool lf = false;
  // Cut only the lines of the one INPUT that start in these bytes.
  std::optional<byte_range> range;
  // "-" is the standard input.
  std::vector<std::string> inputs;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name with getopt_long(). Short options may be clustered
// (-fq) and take their value attached or as the next argument (-l x.tab, -lx.tab); a long option
// may be shortened while it stays unambiguous (--no for --no-names); options and inputs may come
// in any order; "--" ends the options. --help and --version end parsing as soon as they are seen.
// Throws cli_error (a usage error) for anything the tool cannot run.
options parse_options(const std::vector<std::string>& args);

// The text printed by --help.
std::string help_text();

}  // namespace quorvane
