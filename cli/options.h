// The command line of quorvane-extract, parsed into what one invocation asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/layout_source.h"
#include "core/line_reader.h"

namespace quorvane {

inline constexpr const char* program_name = "quorvane-extract";

struct options {
  // -l: a delimiter file or any dictionary the core reads.
  std::string layout_path;
  // Unset: the dictionary's kind is recognised from its content.
  std::optional<layout_format> layout_kind;
  // The table of a CDS ReadMe to use when none names the INPUT.
  std::string layout_table;
  // Write the layout (of -l, or guessed) in this form instead of extracting.
  std::optional<export_format> export_as;
  // Lines left out at the start of each input; unset: as many as the dictionary says.
  std::optional<std::uint64_t> skip;
  // Lines that start with this text are left out; empty: none.
  std::string comment;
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
  // --columns: what a field's start and length count.
  column_rule columns = column_rule::bytes;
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
