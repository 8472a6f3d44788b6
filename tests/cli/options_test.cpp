// The batch tool's command line: where each word goes, and the usage errors of the odd ones.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_error.h"

namespace quorvane {
namespace {

// The parsed options in one line, so that a table row can say all it expects at once.
std::string described(const options& o) {
  // The layout path and the separator are written even when nothing set them, so a row without -l
  // shows "l=" and a row without -s, -t or --csv shows "s=;". What follows is added only when it
  // was set, so a stray flag puts extra text in the line and fails the row.
  std::string text = "l=" + o.layout_path;
  // The path is optional, and "-" is kept as the word itself: -o - gives "o=-".
  if (o.output_path) text += " o=" + *o.output_path;
  // An empty separator shows as "s=" with nothing after it, which keeps -s "" apart from the
  // default "s=;". A tab stands in the text as the tab byte.
  text += " s=" + o.separator;
  // This flag is on by default, so its absence is what gets written.
  if (!o.names_wanted) text += " no-names";
  if (o.replace) text += " f";
  if (o.quiet) text += " q";
  // 0 stands for "not given". It cannot be confused with a given value, because --jobs takes 1 to
  // 64 and refuses 0.
  if (o.jobs != 0) text += " jobs=" + std::to_string(o.jobs);
  if (o.help) text += " help";
  if (o.version) text += " version";
  if (o.guess) text += " guess";
  if (o.report) text += " report";
  if (o.csv) text += " csv";
  if (o.trim) text += " trim";
  if (o.lf) text += " lf";
  // Only utf8 leaves a mark. A row with --columns bytes therefore reads the same as one without
  // the option, and the row that gives bytes first and utf8 after it shows " utf8".
  if (o.columns == column_rule::utf8) text += " utf8";
  // Both ends are written in full, so the largest 64-bit offset, 18446744073709551615, must come
  // through the parser unchanged. An empty range such as 7:7 is a range too, and a later --range
  // replaces it.
  if (o.range)
    text += " range=" + std::to_string(o.range->from) + ":" + std::to_string(o.range->to);
  // The kind is written as its enumerator's number: SPSS gives "kind=1". Reordering the
  // enumerators changes the numbers that the rows expect.
  if (o.layout_kind) text += " kind=" + std::to_string(static_cast<int>(*o.layout_kind));
  if (!o.layout_table.empty()) text += " table=" + o.layout_table;
  // Numbered by its own enumeration, apart from the layout kinds: stata gives 3, readr 5 and
  // pandas 6.
  if (o.export_as) text += " export=" + std::to_string(static_cast<int>(*o.export_as));
  // Tested for presence, not for being nonzero, so --skip=0 shows "skip=0" while a command line
  // without --skip shows nothing.
  if (o.skip) text += " skip=" + std::to_string(*o.skip);
  // Emptiness can stand for "not given" here because --comment refuses an empty text.
  if (!o.comment.empty()) text += " comment=" + o.comment;
  text += " in=[";
  // The bar goes before each input but the first, so an empty word still shows when others follow:
  // "" and "a" give "in=[|a]". One empty input alone would look like no input, "in=[]".
  for (std::size_t i = 0; i < o.inputs.size(); ++i) text += (i ? "|" : "") + o.inputs[i];
  return text + "]";
}

// Each row is parsed afresh and compared as a whole. A row whose parse throws ends the test there,
// and the rows after it are not run.
TEST(parse_options, puts_every_word_in_its_place) {
  const struct {
    const char* name;
    // The words start at the first argument, without the program's name. In "-fqlx.tab" f and q
    // are flags, then l takes the rest of the word, "x.tab", as its value. Long names may be
    // shortened, as in --j=64 and --col.
    std::vector<std::string> args;
    // What described() must give, in its fixed order and not in the order of the words: "-t --csv
    // --trim -lx a" gives "l=x s=\t csv trim in=[a]".
    std::string parsed;
  } cases[] = {
      {"inputs keep their order among the options",
       {"a.txt", "-l", "x.tab", "b.txt", "-q", "c.txt"},
       "l=x.tab s=; q in=[a.txt|b.txt|c.txt]"},
      {"clustered flags, then a value attached", {"-fqlx.tab", "a"}, "l=x.tab s=; f q in=[a]"},
      {"-s, is one word", {"-s,", "-l", "x", "a"}, "l=x s=, in=[a]"},
      {"an empty separator as the next word", {"-l", "x", "-s", "", "a"}, "l=x s= in=[a]"},
      {"a value that looks like an option", {"-s", "-t", "-lx", "a"}, "l=x s=-t in=[a]"},
      {"a tab and no names", {"-t", "--no-names", "-lx", "a"}, "l=x s=\t no-names in=[a]"},
      {"-- ends the options",
       {"-l", "x", "--", "-q", "--no-names", "--"},
       "l=x s=; in=[-q|--no-names|--]"},
      {"- is the standard input", {"-lx", "-o", "-", "-"}, "l=x o=- s=; in=[-]"},
      {"an empty word is an input", {"-lx", "", "a"}, "l=x s=; in=[|a]"},
      {"the last value given wins",
       {"-l", "x", "-ly", "-o", "p", "-oq", "a"},
       "l=y o=q s=; in=[a]"},
      {"--jobs with its value attached or next",
       {"--jobs=3", "-lx", "--jobs", "2", "a"},
       "l=x s=; jobs=2 in=[a]"},
      {"--jobs at its limits", {"--jobs", "1", "-lx", "--j=64", "a"}, "l=x s=; jobs=64 in=[a]"},
      {"--csv makes \",\" the separator", {"--csv", "-lx", "a"}, "l=x s=, csv in=[a]"},
      {"--csv keeps -s and -t", {"-t", "--csv", "--trim", "-lx", "a"}, "l=x s=\t csv trim in=[a]"},
      {"--range, empty, and at the largest offsets",
       {"-lx", "--range", "7:7", "--range=0:18446744073709551615", "a"},
       "l=x s=; range=0:18446744073709551615 in=[a]"},
      {"--guess needs no layout", {"--guess", "--lf", "-"}, "l= s=; guess lf in=[-]"},
      {"--columns, the last one given",
       {"--columns", "bytes", "-lx", "--columns=utf8", "a"},
       "l=x s=; utf8 in=[a]"},
      {"--columns bytes", {"--guess", "--col", "bytes", "a"}, "l= s=; guess in=[a]"},
      {"--help stops at once", {"--help", "--bogus"}, "l= s=; help in=[]"},
      {"a dictionary's kind and table",
       {"-lx", "--layout-format", "SPSS", "--layout-table=t2.dat", "a"},
       "l=x s=; kind=1 table=t2.dat in=[a]"},
      {"--export of -l needs no INPUT", {"-lx", "--export", "readr"}, "l=x s=; export=5 in=[]"},
      {"--export of -l with the data it describes",
       {"--export=pandas", "-lx", "-o", "x.py", "a"},
       "l=x o=x.py s=; export=6 in=[a]"},
      {"--export of a guess",
       {"--guess", "--export", "stata", "a"},
       "l= s=; guess export=3 in=[a]"},
      {"--skip up to the largest count",
       {"-lx", "--skip", "18446744073709551615", "a"},
       "l=x s=; skip=18446744073709551615 in=[a]"},
      {"--skip 0 and a comment",
       {"-lx", "--skip=0", "--comment", "#", "a"},
       "l=x s=; skip=0 comment=# in=[a]"},
      {"--version after other options",
       {"-l", "x", "a", "--version", "-x"},
       "l=x s=; version in=[a]"},
  };
  for (const auto& c : cases) {
    // All rows fail at the same source line, so the row's name is what tells them apart in the
    // report.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(described(parse_options(c.args)), c.parsed);
  }
}

// Rows cover words that cannot be read and also options that are fine alone but clash, such as
// --guess with --csv. Each has one message, the first error that stops the parse.
TEST(parse_options, names_the_word_it_cannot_use) {
  const struct {
    const char* name;
    // The fault may sit inside a word: in "-tqz" t and q are accepted and z is named, while
    // "-no-names" is read as a cluster and fails at its first letter, as "-n".
    std::vector<std::string> args;
    // The whole text, with the refused value as it was typed: "2x" comes back as '2x', not as the
    // 2 that a lenient number reader would make of it.
    std::string message;
  } cases[] = {
      {"unknown letter inside a cluster", {"-lx", "-tqz", "a"}, "unknown option -z"},
      {"unknown letter after a long option",
       {"--no-names", "-qz", "-lx", "a"},
       "unknown option -z"},
      {"a colon is no option", {"-:", "-lx", "a"}, "unknown option -:"},
      {"a question mark is no option", {"-?", "-lx", "a"}, "unknown option -?"},
      {"a value given to a long flag", {"--no-names=1", "-lx", "a"}, "unknown option --no-names=1"},
      {"a value given to --help", {"--help=1"}, "unknown option --help=1"},
      {"a long option with one dash", {"-no-names", "-lx", "a"}, "unknown option -n"},
      {"a value missing at the end of a cluster", {"a", "-tl"}, "option -l needs a value"},
      {"-o last", {"-lx", "a", "-o"}, "option -o needs a value"},
      {"--jobs last", {"-lx", "a", "--jobs"}, "option --jobs needs a value"},
      {"--jobs 0", {"-lx", "--jobs", "0", "a"}, "--jobs needs a number from 1 to 64, not '0'"},
      {"--jobs above the limit",
       {"-lx", "--jobs=65", "a"},
       "--jobs needs a number from 1 to 64, not '65'"},
      {"--jobs not a number",
       {"-lx", "--jobs", "2x", "a"},
       "--jobs needs a number from 1 to 64, not '2x'"},
      {"--jobs with a sign",
       {"-lx", "--jobs", "+2", "a"},
       "--jobs needs a number from 1 to 64, not '+2'"},
      {"--jobs empty", {"-lx", "--jobs=", "a"}, "--jobs needs a number from 1 to 64, not ''"},
      {"--columns of another rule",
       {"-lx", "--columns", "UTF-8", "a"},
       "--columns needs bytes or utf8, not 'UTF-8'"},
      {"--csv with an empty separator",
       {"-lx", "--csv", "-s", "", "a"},
       "--csv needs a separator that is not empty"},
      {"--guess with a layout",
       {"--guess", "-lx", "a"},
       "--guess writes a layout; -l is for extracting"},
      {"--guess with --csv",
       {"--guess", "--csv", "a"},
       "--guess writes a layout; --csv is for extracting"},
      {"--guess of two inputs", {"--guess", "a", "b"}, "--guess reads one INPUT"},
      {"--range backwards",
       {"-lx", "--range", "10:9", "a"},
       "--range needs A:B, byte offsets with A not after B, not '10:9'"},
      {"--range without its colon",
       {"-lx", "--range", "10", "a"},
       "--range needs A:B, byte offsets with A not after B, not '10'"},
      {"--range with a sign or a blank",
       {"-lx", "--range", "0:+9", "a"},
       "--range needs A:B, byte offsets with A not after B, not '0:+9'"},
      {"--range past what 64 bits hold",
       {"-lx", "--range", "0:18446744073709551616", "a"},
       "--range needs A:B, byte offsets with A not after B, not '0:18446744073709551616'"},
      {"--range of two inputs",
       {"-lx", "--range", "0:9", "a", "b"},
       "--range cuts the bytes of one INPUT, a regular file"},
      {"--range of the standard input",
       {"-lx", "--range", "0:9", "-o", "out", "-"},
       "--range cuts the bytes of one INPUT, a regular file"},
      {"--range with --skip past the start",
       {"-lx", "--range", "9:20", "--skip", "1", "a"},
       "--skip leaves out the first lines of a file: with --range, only of a range that starts "
       "at 0"},
      {"--range with --guess",
       {"--guess", "--range", "0:9", "a"},
       "--guess writes a layout; --range is for extracting"},
      {"an unknown dictionary kind",
       {"-lx", "--layout-format", "dbf", "a"},
       "--layout-format is one of tab, spss, sas, stata, cds, csv, not 'dbf'"},
      {"a dictionary's kind without a dictionary",
       {"--guess", "--layout-format", "spss", "a"},
       "--layout-format is for the dictionary of -l LAYOUT"},
      {"a table without a dictionary",
       {"--layout-table", "t.dat", "a"},
       "--layout-table is for the dictionary of -l LAYOUT"},
      {"an unknown export form",
       {"-lx", "--export", "xls"},
       "--export is one of tab, spss, sas, stata, csv, readr, pandas, not 'xls'"},
      {"--export with nothing to export",
       {"--export", "spss", "a"},
       "--export needs -l LAYOUT or --guess"},
      {"--export of -l for two inputs",
       {"-lx", "--export", "spss", "a", "b"},
       "--export takes at most one INPUT, the data file the layout describes"},
      {"--export with a separator",
       {"-lx", "--export", "spss", "-t"},
       "--export writes a layout; -t is for extracting"},
      {"--skip not a number",
       {"-lx", "--skip", "-1", "a"},
       "--skip needs a whole number of lines, not '-1'"},
      {"--skip past the largest count",
       {"-lx", "--skip", "18446744073709551616", "a"},
       "--skip needs a whole number of lines, not '18446744073709551616'"},
      {"--comment empty",
       {"-lx", "--comment", "", "a"},
       "--comment needs a text that is not empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The try is inside the loop, so a usage error ends only its own row and the next one still
    // runs. An exception of another type is not caught here and fails the test.
    try {
      // The result is dropped, since these rows are only about the throw.
      parse_options(c.args);
      // Reached only when the parse returned. The failure is recorded without leaving the test, so
      // the remaining rows are still checked.
      ADD_FAILURE() << "no usage error";
    } catch (const cli_error& e) {
      // The status is checked apart from the text, because a message could be right while the
      // error carries another exit code.
      EXPECT_EQ(e.status(), exit_usage);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorvane
