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
  std::string text = "l=" + o.layout_path;
  if (o.output_path) text += " o=" + *o.output_path;
  text += " s=" + o.separator;
  if (!o.names_wanted) text += " no-names";
  if (o.replace) text += " f";
  if (o.quiet) text += " q";
  if (o.help) text += " help";
  if (o.version) text += " version";
  text += " in=[";
  for (std::size_t i = 0; i < o.inputs.size(); ++i) text += (i ? "|" : "") + o.inputs[i];
  return text + "]";
}

TEST(parse_options, puts_every_word_in_its_place) {
  const struct {
    const char* name;
    std::vector<std::string> args;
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
      {"--help stops at once", {"--help", "--bogus"}, "l= s=; help in=[]"},
      {"--version after other options",
       {"-l", "x", "a", "--version", "-x"},
       "l=x s=; version in=[a]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(described(parse_options(c.args)), c.parsed);
  }
}

TEST(parse_options, names_the_word_it_cannot_use) {
  const struct {
    const char* name;
    std::vector<std::string> args;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_options(c.args);
      ADD_FAILURE() << "no usage error";
    } catch (const cli_error& e) {
      EXPECT_EQ(e.status(), exit_usage);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorvane
