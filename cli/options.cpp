// Parsing of quorvane-extract's command line.
#include "cli/options.h"

#include <algorithm>

#include "cli/cli_error.h"

namespace quorvane {

namespace {

// Short options that take a value.
bool takes_value(char c) { return c == 'l' || c == 'o' || c == 's'; }

}  // namespace

options parse_options(const std::vector<std::string>& args) {
  options o;
  bool layout_given = false;
  bool separator_given = false;
  bool tab_given = false;
  bool options_ended = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      if (arg == "--help") {
        o.help = true;
        return o;
      }
      if (arg == "--version") {
        o.version = true;
        return o;
      }
      if (arg == "--no-names") {
        o.names_wanted = false;
        continue;
      }
      throw usage_error("unknown option " + arg);
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      if (takes_value(c)) {
        std::string value;
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          throw usage_error(std::string("option -") + c + " needs a value");
        }
        if (c == 'l') {
          o.layout_path = value;
          layout_given = true;
        } else if (c == 'o') {
          o.output_path = value;
        } else {
          o.separator = value;
          separator_given = true;
        }
        break;
      }
      switch (c) {
        case 't':
          o.separator = "\t";
          tab_given = true;
          break;
        case 'f':
          o.replace = true;
          break;
        case 'q':
          o.quiet = true;
          break;
        default:
          throw usage_error(std::string("unknown option -") + c);
      }
    }
  }

  if (!layout_given) throw usage_error("no layout given (-l LAYOUT)");
  if (separator_given && tab_given) throw usage_error("-s and -t cannot be used together");
  if (o.inputs.empty()) throw usage_error("no INPUT given");
  const auto stdin_count = std::count(o.inputs.begin(), o.inputs.end(), "-");
  if (stdin_count > 1) throw usage_error("the standard input (-) may be given once");
  if (stdin_count == 1 && !o.output_path) {
    throw usage_error("the standard input (-) needs an output: -o OUTPUT or -o -");
  }
  if (o.output_path && o.inputs.size() > 1) {
    throw usage_error("-o names the output of one INPUT, not of " +
                      std::to_string(o.inputs.size()));
  }
  return o;
}

std::string help_text() {
  return R"(Usage: quorvane-extract -l LAYOUT [-o OUTPUT | -o -] [-s TEXT | -t] [--no-names] [-f] [-q]
                        INPUT...
Cuts the fields of LAYOUT out of every line of each INPUT, joins the pieces with a separator and
writes one line per input line, ending in CR LF, after a line of field names. An input line ends
at a CR (a CR LF pair ends it too); a line feed on its own stays inside the line.

  -l LAYOUT    delimiter file (.tab) holding one field line per line
  -o OUTPUT    the output file (with one INPUT only); -o - writes the data to standard output
               without -o, each output is its INPUT with the extension overwritten by .xtr
  -s TEXT      separator: any text, also empty or several characters (default ";")
  -t           separator: a tab
  --no-names   no line of field names first
  -f           replace an existing output; without -f it is left untouched and the input
               counts as refused
  -q           no notice when an input is done
  --help       show this help
  --version    show the release

INPUT - reads the standard input; it needs -o. Several INPUTs run one after the other.
An interrupted run (Ctrl+C, termination) removes its temporary output and leaves an existing
output whole. Exit status: 0 when every INPUT was done, 1 when any was refused, cancelled or
failed, 2 for a usage error.

Examples:
  quorvane-extract -l customers.tab customers.txt
      writes customers.xtr, the fields separated by ";"
  zcat export.gz | quorvane-extract -l export.tab -t --no-names -o - - | head
      cuts a compressed export in a pipe, tab-separated, without the name line
)";
}

}  // namespace quorvane
