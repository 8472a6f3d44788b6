// Parsing of quorvane-extract's command line.
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "cli/cli_error.h"
#include "core/text.h"

namespace quorvane {

namespace {

// What getopt_long() returns for an option: a short option's letter; a long-only option gets a
// number above every letter.
enum option_key : int {
  key_layout = 'l',
  key_output = 'o',
  key_separator = 's',
  key_tab = 't',
  key_replace = 'f',
  key_quiet = 'q',
  key_no_names = 256,
  key_jobs,
  key_help,
  key_version,
  key_guess,
  key_report,
  key_csv,
  key_trim,
  key_lf,
  key_columns,
  key_range,
  key_layout_format,
  key_layout_table,
  key_export,
  key_skip,
  key_comment,
};

constexpr bool has_letter(int key) { return key < 256; }

struct option_row {
  option_key key;
  const char* long_name;  // nullptr: a letter only
  bool takes_value;
};

// Every option the tool knows: a new one is a row here and a case in read_words().
constexpr option_row option_table[] = {
    {key_layout, nullptr, true},
    {key_output, nullptr, true},
    {key_separator, nullptr, true},
    {key_tab, nullptr, false},
    {key_replace, nullptr, false},
    {key_quiet, nullptr, false},
    {key_no_names, "no-names", false},
    {key_jobs, "jobs", true},
    {key_help, "help", false},
    {key_version, "version", false},
    {key_guess, "guess", false},
    {key_report, "report", false},
    {key_csv, "csv", false},
    {key_trim, "trim", false},
    {key_lf, "lf", false},
    {key_columns, "columns", true},
    {key_range, "range", true},
    {key_layout_format, "layout-format", true},
    {key_layout_table, "layout-table", true},
    {key_export, "export", true},
    {key_skip, "skip", true},
    {key_comment, "comment", true},
};

// The letters for getopt_long(). The leading '-' hands back every INPUT in its place among the
// options (key 1), also under POSIXLY_CORRECT; the ':' keeps getopt quiet and tells a missing
// value (':') from an unknown option ('?'), so that the messages stay the tool's own.
std::string short_options() {
  std::string text = "-:";
  for (const option_row& row : option_table) {
    if (!has_letter(row.key)) continue;
    text += static_cast<char>(row.key);
    if (row.takes_value) text += ':';
  }
  return text;
}

std::vector<option> long_options() {
  std::vector<option> table;
  for (const option_row& row : option_table) {
    if (row.long_name == nullptr) continue;
    table.push_back(
        {row.long_name, row.takes_value ? required_argument : no_argument, nullptr, row.key});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The most workers --jobs takes: more than any machine this runs on has cores to give.
constexpr unsigned most_jobs = 64;

// The value of --jobs: a whole number from 1 to most_jobs, in decimal digits only.
unsigned jobs_of(const std::string& text) {
  unsigned n = 0;
  bool valid = !text.empty() && text.size() <= 3;
  for (const char c : text) {
    if (c < '0' || c > '9') valid = false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (!valid || n < 1 || n > most_jobs) {
    throw usage_error("--jobs needs a number from 1 to " + std::to_string(most_jobs) + ", not '" +
                      text + "'");
  }
  return n;
}

// The value of --columns.
column_rule columns_of(const std::string& text) {
  if (text == "bytes") return column_rule::bytes;
  if (text == "utf8") return column_rule::utf8;
  throw usage_error("--columns needs bytes or utf8, not '" + text + "'");
}

// The value of --range: A:B, two byte offsets in decimal digits, A not after B.
byte_range range_of(const std::string& text) {
  auto number = [](std::string_view digits, std::uint64_t& n) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    n = 0;
    for (const char c : digits) {
      const auto d = static_cast<std::uint64_t>(c - '0');
      if (c < '0' || c > '9' || n > (most - d) / 10) return false;
      n = n * 10 + d;
    }
    return !digits.empty();
  };
  const std::size_t colon = text.find(':');
  byte_range range;
  if (colon == std::string::npos || !number(std::string_view(text).substr(0, colon), range.from) ||
      !number(std::string_view(text).substr(colon + 1), range.to) || range.from > range.to) {
    throw usage_error("--range needs A:B, byte offsets with A not after B, not '" + text + "'");
  }
  return range;
}

// The value of --skip: a whole number of lines, in decimal digits only.
std::uint64_t lines_of(const std::string& text) {
  std::uint64_t n = 0;
  bool valid = !text.empty();
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (c < '0' || c > '9' || n > (UINT64_MAX - digit) / 10) {
      valid = false;
      break;
    }
    n = n * 10 + digit;
  }
  if (!valid) throw usage_error("--skip needs a whole number of lines, not '" + text + "'");
  return n;
}

bool is_letter_option(int c) {
  return std::any_of(std::begin(option_table), std::end(option_table),
                     [c](const option_row& row) { return has_letter(row.key) && row.key == c; });
}

// What the words of a command line gave, each value read and checked on its own; how they go
// together is not looked at yet.
struct given_words {
  options values;
  // Told apart from the defaults they would leave in `values`.
  bool layout = false;
  bool separator = false;
  bool tab = false;
  bool no_names = false;
};

// Reads the words in order. A value the tool cannot take, an unknown option or a missing value
// is a usage error as soon as it is met; --help and --version end the reading.
given_words read_words(const std::vector<std::string>& args) {
  // getopt_long() wants writable C strings, and argv[0] in front.
  std::vector<std::string> words{program_name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::string letters = short_options();
  const std::vector<option> longs = long_options();

  given_words given;
  options& o = given.values;
  opterr = 0;
  optind = 0;  // 0, not 1: glibc then forgets a cluster left half-read by an earlier parse
  int key = 0;
  while ((key = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr)) != -1) {
    switch (key) {
      case 1:
        o.inputs.emplace_back(optarg);
        break;
      case key_layout:
        o.layout_path = optarg;
        given.layout = true;
        break;
      case key_output:
        o.output_path = optarg;
        break;
      case key_separator:
        o.separator = optarg;
        given.separator = true;
        break;
      case key_tab:
        o.separator = "\t";
        given.tab = true;
        break;
      case key_replace:
        o.replace = true;
        break;
      case key_quiet:
        o.quiet = true;
        break;
      case key_no_names:
        o.names_wanted = false;
        given.no_names = true;
        break;
      case key_guess:
        o.guess = true;
        break;
      case key_report:
        o.report = true;
        break;
      case key_csv:
        o.csv = true;
        break;
      case key_trim:
        o.trim = true;
        break;
      case key_lf:
        o.lf = true;
        break;
      case key_columns:
        o.columns = columns_of(optarg);
        break;
      case key_jobs:
        o.jobs = jobs_of(optarg);
        break;
      case key_range:
        o.range = range_of(optarg);
        break;
      case key_layout_format:
        o.layout_kind = layout_format_named(optarg);
        if (!o.layout_kind) {
          throw usage_error(std::string("--layout-format is one of tab, spss, sas, stata, cds, "
                                        "csv, not '") +
                            optarg + "'");
        }
        break;
      case key_layout_table:
        o.layout_table = optarg;
        break;
      case key_export:
        o.export_as = export_format_named(optarg);
        if (!o.export_as) {
          throw usage_error(std::string("--export is one of tab, spss, sas, stata, csv, readr, "
                                        "pandas, not '") +
                            optarg + "'");
        }
        break;
      case key_skip:
        o.skip = lines_of(optarg);
        break;
      case key_comment:
        o.comment = optarg;
        if (o.comment.empty()) throw usage_error("--comment needs a text that is not empty");
        break;
      case key_help:
        o.help = true;
        return given;
      case key_version:
        o.version = true;
        return given;
      case ':': {
        // The word that lacks its value was the last one; a letter may sit inside a cluster.
        const std::string word = argv[optind - 1];
        throw usage_error(
            "option " +
            (word.starts_with("--") ? word : std::string("-") + static_cast<char>(optopt)) +
            " needs a value");
      }
      default:
        // A letter the tool does not know comes back in optopt. An unknown or ambiguous long
        // option (optopt 0) and a known one given a value it does not take (optopt its key)
        // were the word just passed.
        if (optopt > 0 && has_letter(optopt) && !is_letter_option(optopt)) {
          throw usage_error(std::string("unknown option -") + static_cast<char>(optopt));
        }
        throw usage_error(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
  return given;
}

// The usage errors of the command: extracting, --guess or --export, each with the layout it
// needs and without the words it has no use for.
void check_command(const given_words& given) {
  const options& o = given.values;
  // What shapes an extraction has no say in a layout written out: refused rather than silently
  // dropped.
  const std::pair<bool, const char*> extraction_only[] = {
      {given.separator, "-s"},          {given.tab, "-t"}, {given.no_names, "--no-names"},
      {o.report, "--report"},           {o.csv, "--csv"},  {o.trim, "--trim"},
      {o.range.has_value(), "--range"},
  };
  if (!given.layout && (o.layout_kind || !o.layout_table.empty())) {
    throw usage_error(std::string(o.layout_kind ? "--layout-format" : "--layout-table") +
                      " is for the dictionary of -l LAYOUT");
  }
  const bool writes_layout = o.guess || o.export_as;
  if (writes_layout) {
    const char* command = o.guess ? "--guess" : "--export";
    for (const auto& [given_here, name] : extraction_only) {
      if (given_here)
        throw usage_error(std::string(command) + " writes a layout; " + name +
                          " is for extracting");
    }
  }
  if (o.guess) {
    if (given.layout) throw usage_error("--guess writes a layout; -l is for extracting");
    if (o.inputs.size() != 1) throw usage_error("--guess reads one INPUT");
  } else if (!given.layout) {
    throw usage_error(o.export_as ? "--export needs -l LAYOUT or --guess"
                                  : "no layout given (-l LAYOUT)");
  } else if (o.export_as && o.inputs.size() > 1) {
    // The one INPUT names the data file that the written layout describes.
    throw usage_error("--export takes at most one INPUT, the data file the layout describes");
  }
}

// The usage errors of a separator that cannot be written as asked.
void check_separator(const given_words& given) {
  const options& o = given.values;
  if (given.separator && given.tab) throw usage_error("-s and -t cannot be used together");
  if (o.csv && o.separator.empty()) throw usage_error("--csv needs a separator that is not empty");
  // Inside a quoted piece these bytes are data: a CSV reader could not tell a separator of
  // them from the data.
  if (o.csv && o.separator.find_first_of("\"\r\n") != std::string::npos) {
    throw usage_error("--csv needs a separator without a double quote, CR or LF");
  }
}

// The usage errors of inputs and an output that do not go together.
void check_inputs_and_output(const options& o) {
  // The run would take such a name as no name and derive one, and with -f replace that file:
  // not what a script that named its output meant.
  if (o.output_path && is_blank(*o.output_path)) {
    throw usage_error("-o needs a file name (use -o - for standard output)");
  }
  if (o.output_path && o.output_path->find('*') != std::string::npos) {
    throw usage_error("-o: the output name holds *");
  }
  if (o.inputs.empty() && !o.export_as) throw usage_error("no INPUT given");
  const auto stdin_count = std::count(o.inputs.begin(), o.inputs.end(), "-");
  if (stdin_count > 1) throw usage_error("the standard input (-) may be given once");
  if (stdin_count == 1 && !o.output_path && !o.guess && !o.export_as) {
    throw usage_error("the standard input (-) needs an output: -o OUTPUT or -o -");
  }
  if (o.range && (o.inputs.size() != 1 || o.inputs.front() == "-")) {
    throw usage_error("--range cuts the bytes of one INPUT, a regular file");
  }
  // The lines to skip are counted from the file's start, which only the range from 0 sees.
  if (o.range && o.range->from != 0 && o.skip.value_or(0) != 0) {
    throw usage_error(
        "--skip leaves out the first lines of a file: with --range, only of a "
        "range that starts at 0");
  }
  if (o.output_path && o.inputs.size() > 1) {
    throw usage_error("-o names the output of one INPUT, not of " +
                      std::to_string(o.inputs.size()));
  }
}

}  // namespace

options parse_options(const std::vector<std::string>& args) {
  given_words given = read_words(args);
  if (given.values.help || given.values.version) return given.values;
  // CSV's own separator, unless the words chose one.
  if (given.values.csv && !given.separator && !given.tab) given.values.separator = ",";
  check_command(given);
  check_separator(given);
  check_inputs_and_output(given.values);
  return given.values;
}

std::string help_text() {
  return R"(Usage: quorvane-extract -l LAYOUT [-o OUTPUT | -o -] [-s TEXT | -t] [--csv] [--trim] [--lf]
                        [--columns bytes|utf8] [--skip N] [--comment TEXT] [--no-names]
                        [--report] [--jobs N] [--range A:B] [-f] [-q] INPUT...
       quorvane-extract --guess [--export FORMAT] [--lf] [--columns bytes|utf8] [--skip N]
                        [--comment TEXT] [-o OUTPUT | -o -] [-f] [-q] INPUT
       quorvane-extract -l LAYOUT --export FORMAT [--skip N] [-o OUTPUT | -o -] [-f] [-q] [INPUT]
Cuts the fields of LAYOUT out of every line of each INPUT, joins the pieces with a separator and
writes one line per input line, ending in CR LF, after a line of field names. An input line ends
at a CR (a CR LF pair ends it too); a line feed on its own stays inside the line. With --guess,
writes a LAYOUT for INPUT instead, guessed from the columns of all its lines; with --export,
writes the layout of LAYOUT or of the guess in a form other programs read.

  -l LAYOUT    the layout: a delimiter file (.tab) holding one field line per line, or the
               dictionary the data came with: SPSS syntax (DATA LIST, GET DATA), a SAS program
               (INPUT), a Stata dictionary or infix command, a CDS ReadMe, or a CSV schema
               (column,start,length). Its kind is recognised from its content. Fields are cut
               in the dictionary's order, named in full on the name line; unless -q, one line
               on standard error says what was read
  --layout-format KIND
               read LAYOUT as KIND: tab, spss, sas, stata, cds or csv
  --layout-table NAME
               the table of a CDS ReadMe to use when none names the INPUT's file
  -o OUTPUT    the output file (with one INPUT only); -o - writes the data to standard output
               without -o, each output is its INPUT with the extension overwritten by .xtr
  -s TEXT      separator: any text, also empty or several characters (default ";")
  -t           separator: a tab
  --csv        quote pieces and names that hold the separator, a double quote, CR or LF, as CSV
               readers expect (RFC 4180); the separator is "," unless -s or -t says otherwise,
               and may hold no double quote, CR or LF
  --trim       drop the spaces at both ends of every piece and name
  --lf         lines end at LF (a CR before it is dropped), as in Unix text; output lines end in LF
  --columns RULE
               bytes (default): a column is a byte; utf8: a column is a UTF-8 character (files
               padded by characters), a byte of no character a column of its own
  --skip N     leave out the first N lines of each INPUT (a header); the default is what the
               dictionary says, and --skip 0 keeps every line
  --comment TEXT
               leave out the lines that start with TEXT
  --no-names   no line of field names first
  --report     after each INPUT, one line on standard error: its lines, those shorter and longer
               than the farthest column of a field, and the line feeds inside lines
  --guess      write the layout guessed from INPUT (to standard output without -o): one field
               per run of columns that are not blank in every line, gaps joined to a neighbour;
               first lines that break the columns of the rest are told, with the --skip that
               leaves them out
  --export FORMAT
               write the layout of -l or of --guess (to standard output without -o) as FORMAT:
               tab (a delimiter file: names longer than 10 bytes are cut to 10, and a name
               that is then taken ends in ~1, ~2, ...), spss (DATA LIST, every field text),
               sas (INPUT with $CHARw.), stata (infix dictionary), csv (column,start,length,
               1-based), readr (an R call) or pandas (a Python call); both read every field as
               text, untrimmed, and skip the header lines. INPUT, when given, names the data
               file in what is written
  -f           replace an existing output; without -f it is left untouched and the input
               counts as refused
  -q           no notice when an input is done, nor of the layout read
  --jobs N     cut a file in chunks with N workers at once (default: one per core, at most 8);
               --jobs 1 reads, cuts and writes on one thread. --guess reads a file in as
               many parts at once. The standard input and pipes are always read on one thread
  --range A:B  cut only the lines that start in bytes A to B-1 of the one INPUT, a regular file
               not compressed; its last line is read on to its end, and the name line comes only
               with a range that starts at 0: the outputs of ranges that cover a file, one after
               the other, are the output of the whole file (contrib/dask/quorvane-dask runs
               them on a cluster)
  --help       show this help
  --version    show the release

INPUT - reads the standard input; an extraction from it needs -o. Several INPUTs run one after
the other. An INPUT compressed with gzip, bzip2, xz or zstd (told by its first bytes, not its
name) is read decompressed, on a thread of its own ahead of the cut. An interrupted run (Ctrl+C,
termination, hangup) removes its temporary output and
leaves an existing output whole; a signal that comes once the new output is being renamed into
place leaves it there, and says so. An input is read as it was when its run began. Exit status:
0 when every INPUT was done, 1 when any was refused, cancelled or failed, 2 for a usage error.

Examples:
  quorvane-extract --guess -o customers.tab customers.txt
  quorvane-extract -l customers.tab customers.txt
      guesses a layout, then writes customers.xtr with the fields separated by ";"
  quorvane-extract -l export.tab --lf --csv --no-names -o - export.gz | head
      cuts a compressed Unix text export into CSV on standard output, without the name line
  quorvane-extract -l survey.sps --csv survey.dat
      cuts the fields of an SPSS DATA LIST, full names first, as CSV
  quorvane-extract -l survey.sps --export readr -o survey.R survey.dat
      writes an R call that reads survey.dat with the same fields
)";
}

}  // namespace quorvane
