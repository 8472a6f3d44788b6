// Layouts written for other programs (the delimiter editor, SPSS, SAS, Stata, CSV toolkits, R's
// readr and Python's pandas), and layouts turned into field tables.
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/columns.h"
#include "core/field.h"
#include "core/layout_reading.h"
#include "core/layout_source.h"
#include "core/text.h"

namespace quorvane {

namespace {

using layout_reading::is_digit;
using layout_reading::is_letter;
using layout_reading::upper;

// Names already given, compared as the target compares them.
class name_register {
 public:
  explicit name_register(bool ignore_case) : ignore_case_(ignore_case) {}

  // `name` unless it was given already; else its first bytes (as many as leave room within
  // `longest`), passed through `tidy_cut`, followed by `mark` and the smallest number from 1
  // that gives a name not given. The number tried first for a name is remembered, so that
  // many equal names cost no more than distinct ones.
  std::string unique(const std::string& name, std::size_t longest, const std::string& mark,
                     const std::function<std::string(std::string)>& tidy_cut) {
    std::string result = name;
    std::size_t& k = next_number_[key(name)];
    while (taken(result)) {
      const std::string suffix = mark + std::to_string(++k);
      result = tidy_cut(name.substr(0, longest - std::min(longest, suffix.size()))) + suffix;
    }
    names_.insert(key(result));
    return result;
  }

 private:
  bool taken(const std::string& name) const { return names_.count(key(name)) > 0; }
  std::string key(const std::string& name) const { return ignore_case_ ? upper(name) : name; }
  bool ignore_case_;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::size_t> next_number_;
};

std::string keep_as_is(std::string s) { return s; }

// What a target allows in a variable name.
struct name_rules {
  std::size_t longest;
  bool (*allowed)(char c);
  bool ignore_case;
  std::vector<std::string_view> reserved;  // compared as the target compares names
  bool (*reserved_pattern)(std::string_view name);
  bool underscore_may_begin;
  bool period_may_end;
};

bool spss_character(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '@' || c == '#' || c == '$';
}
bool sas_character(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

bool no_pattern(std::string_view) { return false; }
// Stata's storage types strN and strL cannot name a variable.
bool stata_type_name(std::string_view name) {
  if (name.size() < 3 || name.substr(0, 3) != "str") return false;
  const std::string_view rest = name.substr(3);
  return rest == "L" || (!rest.empty() && std::all_of(rest.begin(), rest.end(), is_digit));
}

const name_rules spss_rules{
    64,         spss_character,
    true,       {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE", "LT", "NE", "NOT", "OR", "TO", "WITH"},
    no_pattern, false,
    false};
const name_rules sas_rules{
    32,
    sas_character,
    true,
    {"_N_", "_ERROR_", "_ALL_", "_NUMERIC_", "_CHARACTER_", "_INFILE_", "_IORC_", "_NULL_",
     "_DATA_", "_LAST_", "_TEMPORARY_", "_CMD_", "_MSG_"},
    no_pattern,
    true,
    true};
const name_rules stata_rules{32,
                             sas_character,
                             false,
                             // The words of the language, and the directives of a dictionary.
                             {"_all",   "_b",     "byte",
                              "_coef",  "_cons",  "double",
                              "float",  "if",     "in",
                              "int",    "long",   "_n",
                              "_N",     "_pi",    "_pred",
                              "_rc",    "_skip",  "str",
                              "using",  "with",   "_column",
                              "_line",  "_lines", "_newline",
                              "_lrecl", "_first", "_firstlineoffile"},
                             stata_type_name,
                             true,
                             true};

bool is_reserved(const name_rules& rules, const std::string& name) {
  for (std::string_view word : rules.reserved) {
    if (rules.ignore_case ? layout_reading::same_word(name, word) : name == word) return true;
  }
  return rules.reserved_pattern(name);
}

// A name made legal for a statistics package, before it is made unique: every byte the
// package does not allow becomes '_'; a name that does not begin with a letter (or, where
// allowed, '_') gets a 'V' in front, and an empty one is V and the field's number; a reserved
// word gets '_' behind it; the name is cut to the longest the package allows, and a period
// that would end it (SPSS) becomes '_'.
std::string legal_name(const name_rules& rules, const std::string& name, std::size_t number) {
  std::string legal;
  for (char c : name) legal += rules.allowed(c) ? c : '_';
  if (legal.empty()) legal = "V" + std::to_string(number);
  if (!is_letter(legal[0]) && !(rules.underscore_may_begin && legal[0] == '_')) {
    legal.insert(0, "V");
  }
  if (is_reserved(rules, legal)) legal += '_';
  legal.resize(std::min(legal.size(), rules.longest));
  if (!rules.period_may_end && legal.back() == '.') legal.back() = '_';
  return legal;
}

// The names of a layout made legal for a package and unique as it compares them: a name that
// is taken already is cut to leave room for "_k" and ends in it, k the smallest number from 1
// that makes it unique.
std::vector<std::string> package_names(const layout& l, const name_rules& rules) {
  name_register given(rules.ignore_case);
  std::vector<std::string> names;
  names.reserve(l.fields.size());
  auto tidy_cut = [&rules](std::string s) {
    if (!rules.period_may_end && !s.empty() && s.back() == '.') s.back() = '_';
    return s;
  };
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    names.push_back(
        given.unique(legal_name(rules, l.fields[i].name, i + 1), rules.longest, "_", tidy_cut));
  }
  return names;
}

// The names of a layout for programs that take any text as a column name but no name twice
// (readr, pandas): control bytes become '_', an empty name becomes V and the field's number,
// and a name given already gets "_k" behind it, k the smallest number from 1 that makes it
// unique.
std::vector<std::string> distinct_names(const layout& l) {
  name_register given(false);
  std::vector<std::string> names;
  names.reserve(l.fields.size());
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    std::string name = l.fields[i].name.empty() ? "V" + std::to_string(i + 1) : l.fields[i].name;
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
    }
    names.push_back(given.unique(name, std::string::npos, "_", keep_as_is));
  }
  return names;
}

std::uint64_t end_of(const layout_field& f) { return std::uint64_t{f.start} + f.length - 1; }

// The record length a reader needs: the dictionary's, or the farthest field end if further.
std::uint64_t record_length_for(const layout& l) {
  std::uint64_t longest = l.record_length.value_or(0);
  for (const layout_field& f : l.fields) longest = std::max(longest, end_of(f));
  return std::max<std::uint64_t>(longest, 1);
}

std::string data_name(const export_context& context, const char* placeholder) {
  return context.data_path.empty() ? placeholder : context.data_path;
}

// A literal in single quotes for SPSS and SAS: a quote inside is doubled, and a line end,
// which would end the literal, becomes a space.
std::string single_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return q + "'";
}

enum class escapes { r, python };

// The code point of the well-formed UTF-8 sequence of `n` bytes at `p`.
char32_t code_point(const unsigned char* p, std::size_t n) {
  if (n == 1) return p[0];
  char32_t c = p[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

void append_hex(std::string& out, char32_t value, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
}

// A string literal for R or Python, for text in the data's encoding. In a column name, every
// byte above 126 is written as an escape so that the program's text is ASCII whatever the name
// holds: with `latin1`, as the Latin-1 character the byte is (\u00NN in R, \xNN in Python);
// without, a well-formed UTF-8 sequence as its character (\uNNNN, \UNNNNNNNN) and any other
// byte as under `latin1`. Names reach here without control bytes. A file name (`raw`) keeps its
// bytes, which the system reads back as they are.
std::string escaped_string(const std::string& text, escapes style, bool latin1, bool raw = false) {
  std::string q = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    const std::size_t n =
        raw || latin1 || c < 0x80 ? 1 : utf8_column_size(text.data() + i, text.size() - i);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (n > 1) {
      const char32_t point = code_point(p + i, n);
      q += point > 0xFFFF ? "\\U" : "\\u";
      append_hex(q, point, point > 0xFFFF ? 8 : 4);
    } else if (c < 32 || c == 127 || (!raw && c > 127)) {
      q += style == escapes::r ? "\\u00" : "\\x";
      append_hex(q, c, 2);
    } else {
      q += static_cast<char>(c);
    }
    i += n;
  }
  return q + "\"";
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The first line of an export: what it describes and how it reads the fields.
std::string header_comment(const char* lead, const layout& l, const export_context& context,
                           const char* how) {
  std::string text =
      std::string(lead) + " " + std::to_string(l.fields.size()) + " fields of " +
      (context.data_path.empty() ? std::string("the data file") : context.data_path) + ", " + how;
  if (context.columns == column_rule::utf8) text += " Columns count UTF-8 characters, not bytes.";
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // A file name holding */ would end a SAS comment early.
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) {
    text.insert(at + 1, " ");
  }
  return text;
}

std::string write_tab(const layout& l) {
  std::string out;
  for (const typ_field& f : fields_of_layout(l, nullptr)) out += line_of_entry(f) + "\r\n";
  return out;
}

// Whether a line that begins with `name` would be read as a command of its own even inside
// DATA LIST: PSPP takes a line whose first word abbreviates COMMENT, DOCUMENT or DEFINE for
// that command, and drops the rest of the variables. Such a name goes on the line before.
bool spss_line_cannot_begin_with(const std::string& name) {
  const std::string word = upper(name);
  for (const std::string_view command : {"COMMENT", "DOCUMENT", "DEFINE"}) {
    if (word.size() >= 3 && command.starts_with(word)) return true;
  }
  return false;
}

// The next item of a list of variables: on a line of its own, as a reader expects, unless
// its name cannot begin a line.
std::string spss_item(const std::string& name, const std::string& rest) {
  return (spss_line_cannot_begin_with(name) ? " " : "\n  ") + name + " " + rest;
}

std::string write_spss(const layout& l, const export_context& context) {
  const std::vector<std::string> names = package_names(l, spss_rules);
  std::string out =
      header_comment("*", l, context, "each read as text (A) so that nothing is converted.") + "\n";
  if (context.data_path.empty()) out += "* Put the data file's name after FILE=.\n";
  out += "DATA LIST FILE=" + single_quoted(data_name(context, "data.txt")) + " FIXED RECORDS=1";
  if (l.skip_lines > 0) out += " SKIP=" + std::to_string(l.skip_lines);
  out += " NOTABLE\n  /1";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const layout_field& f = l.fields[i];
    out += spss_item(names[i], std::to_string(f.start) + "-" + std::to_string(end_of(f)) + " (A)");
  }
  out += ".\n";
  std::string labels;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != l.fields[i].name) {
      labels += spss_item(names[i], single_quoted(l.fields[i].name));
    }
  }
  if (!labels.empty()) out += "VARIABLE LABELS" + labels + ".\n";
  return out;
}

// The data set is named after the data file, as far as SAS allows.
std::string sas_data_set_name(const export_context& context) {
  std::string stem = context.data_path.substr(context.data_path.find_last_of('/') + 1);
  stem = stem.substr(0, stem.find('.'));
  return legal_name(sas_rules, stem.empty() ? "fields" : stem, 1);
}

std::string write_sas(const layout& l, const export_context& context) {
  const std::vector<std::string> names = package_names(l, sas_rules);
  std::string out =
      header_comment("/*", l, context, "each read as text with $CHARw., leading spaces kept.") +
      " */\n";
  out += "DATA " + sas_data_set_name(context) + ";\n";
  out += "  INFILE " + single_quoted(data_name(context, "data.txt")) +
         " LRECL=" + std::to_string(record_length_for(l));
  if (l.skip_lines > 0) out += " FIRSTOBS=" + std::to_string(l.skip_lines + 1);
  out += " TRUNCOVER;\n  INPUT";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const layout_field& f = l.fields[i];
    out += "\n    @" + std::to_string(f.start) + " " + names[i] + " $CHAR" +
           std::to_string(f.length) + ".";
  }
  out += "\n  ;\n";
  std::string labels;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != l.fields[i].name) {
      labels += "\n    " + names[i] + " = " + single_quoted(l.fields[i].name);
    }
  }
  if (!labels.empty()) out += "  LABEL" + labels + "\n  ;\n";
  out += "RUN;\n";
  return out;
}

std::string write_stata(const layout& l, const export_context& context) {
  const std::vector<std::string> names = package_names(l, stata_rules);
  const std::string data = data_name(context, "data.txt");
  // A name holding a double quote needs Stata's compound quotes. The dictionary's first line
  // must name it, so the comment comes inside.
  const bool plain = data.find('"') == std::string::npos;
  std::string out =
      "infix dictionary using " + (plain ? "\"" + data + "\"" : "`\"" + data + "\"'") + " {\n";
  out += header_comment("*", l, context, "each read as text (str).") + "\n";
  if (l.skip_lines > 0) out += "_firstlineoffile(" + std::to_string(l.skip_lines + 1) + ")\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const layout_field& f = l.fields[i];
    out +=
        "str " + names[i] + " " + std::to_string(f.start) + "-" + std::to_string(end_of(f)) + "\n";
  }
  out += "}\n";
  return out;
}

// RFC 4180: quoted when the name holds a comma, a quote, a line end or spaces at an end.
std::string csv_cell(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// Starts count from 1 when the first field starts in column 1. A schema whose first start is
// not 1 is read as counting from 0, so such a layout is written counting from 0; but then a
// first field in column 2 would be written as 1 and read as counting from 1: the convention
// cannot state that layout, and it is refused rather than written to be misread.
std::string write_csv(const layout& l) {
  if (!l.fields.empty() && l.fields.front().start == 2) {
    throw layout_error("", 0,
                       "a CSV schema cannot say that its first field (" + l.fields.front().name +
                           ") starts in column 2: its starts count from 1 only when the first "
                           "is 1, and from 0 otherwise");
  }
  const bool from_one = l.fields.empty() || l.fields.front().start == 1;
  std::string out = "column,start,length\n";
  for (const layout_field& f : l.fields) {
    out += csv_cell(f.name) + "," + std::to_string(from_one ? f.start : f.start - 1) + "," +
           std::to_string(f.length) + "\n";
  }
  return out;
}

// readr::read_fwf counts bytes whatever the encoding, so under the utf8 rule the lines are read
// whole as UTF-8 and cut by R's substr(), which counts characters.
std::string write_readr_characters(const layout& l, const export_context& context,
                                   const std::vector<std::string>& names) {
  std::vector<std::string> pieces, quoted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    pieces.push_back("substr(lines, " + std::to_string(l.fields[i].start) + ", " +
                     std::to_string(end_of(l.fields[i])) + ")");
    quoted.push_back(escaped_string(names[i], escapes::r, false));
  }
  std::string out = header_comment("#", l, context, "each read as text, spaces kept.") + "\n";
  out += "lines <- readr::read_lines(\n";
  out += "  " + escaped_string(data_name(context, "data.txt"), escapes::r, false, true) + ",\n";
  out += "  skip = " + std::to_string(l.skip_lines) + ",\n";
  out += "  skip_empty_rows = FALSE,\n";
  out += "  locale = readr::locale(encoding = \"UTF-8\")\n";
  out += ")\n";
  out += "data <- tibble::as_tibble(setNames(\n";
  out += "  list(" + joined(pieces, ", ") + "),\n";
  out += "  c(" + joined(quoted, ", ") + ")\n";
  out += "))\n";
  return out;
}

std::string write_readr(const layout& l, const export_context& context) {
  const std::vector<std::string> names = distinct_names(l);
  if (context.columns == column_rule::utf8) return write_readr_characters(l, context, names);
  std::vector<std::string> starts, ends, quoted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    starts.push_back(std::to_string(l.fields[i].start));
    ends.push_back(std::to_string(end_of(l.fields[i])));
    quoted.push_back(escaped_string(names[i], escapes::r, true));
  }
  std::string out =
      header_comment("#", l, context, "each read as text, spaces kept, a byte a character.") + "\n";
  out += "data <- readr::read_fwf(\n";
  out += "  " + escaped_string(data_name(context, "data.txt"), escapes::r, false, true) + ",\n";
  out += "  col_positions = readr::fwf_positions(\n";
  out += "    start = c(" + joined(starts, ", ") + "),\n";
  out += "    end = c(" + joined(ends, ", ") + "),\n";
  out += "    col_names = c(" + joined(quoted, ", ") + ")\n";
  out += "  ),\n";
  out += "  col_types = readr::cols(.default = readr::col_character()),\n";
  out += "  locale = readr::locale(encoding = \"latin1\"),\n";
  out += "  na = character(),\n";
  out += "  trim_ws = FALSE,\n";
  out += "  skip = " + std::to_string(l.skip_lines) + ",\n";
  out += "  skip_empty_rows = FALSE\n";
  out += ")\n";
  return out;
}

// pandas takes the spaces at a field's ends for filler and strips them unless the filler is a
// character the data never holds; a NUL byte is that character.
std::string write_pandas(const layout& l, const export_context& context) {
  const std::vector<std::string> names = distinct_names(l);
  const bool latin1 = context.columns == column_rule::bytes;
  std::vector<std::string> specs, quoted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    specs.push_back("(" + std::to_string(l.fields[i].start - 1) + ", " +
                    std::to_string(end_of(l.fields[i])) + ")");
    quoted.push_back(escaped_string(names[i], escapes::python, latin1));
  }
  std::string out = header_comment("#", l, context,
                                   latin1 ? "each read as text, spaces kept, a byte a character."
                                          : "each read as text, spaces kept.") +
                    "\n";
  out += "import pandas\n\n";
  out += "frame = pandas.read_fwf(\n";
  out +=
      "    " + escaped_string(data_name(context, "data.txt"), escapes::python, false, true) + ",\n";
  out += "    colspecs=[" + joined(specs, ", ") + "],\n";
  out += "    names=[" + joined(quoted, ", ") + "],\n";
  out += "    header=None,\n";
  out += "    dtype=str,\n";
  // A byte that begins no UTF-8 character is a column of its own, as surrogateescape reads it.
  out += latin1 ? "    encoding=\"latin-1\",\n"
                : "    encoding=\"utf-8\",\n    encoding_errors=\"surrogateescape\",\n";
  out += "    delimiter=\"\\x00\",\n";
  out += "    na_filter=False,\n";
  out += "    skip_blank_lines=False,\n";
  out += "    skiprows=" + std::to_string(l.skip_lines) + ",\n";
  out += ")\n";
  return out;
}

}  // namespace

std::optional<export_format> export_format_named(std::string_view name) {
  const std::pair<std::string_view, export_format> names[] = {
      {"tab", export_format::tab},       {"spss", export_format::spss},
      {"sas", export_format::sas},       {"stata", export_format::stata},
      {"csv", export_format::csv},       {"readr", export_format::readr},
      {"pandas", export_format::pandas},
  };
  for (const auto& [text, format] : names) {
    if (layout_reading::same_word(name, text)) return format;
  }
  return std::nullopt;
}

// A field that cuts nothing (a blank line of a delimiter file) has no columns to state in the
// other programs' terms; only a delimiter file keeps it.
std::string write_layout(const layout& whole, export_format format, const export_context& context) {
  if (format == export_format::tab) return write_tab(whole);
  layout l = whole;
  std::erase_if(l.fields, [](const layout_field& f) { return f.length == 0; });
  switch (format) {
    case export_format::tab:
      return write_tab(l);
    case export_format::spss:
      return write_spss(l, context);
    case export_format::sas:
      return write_sas(l, context);
    case export_format::stata:
      return write_stata(l, context);
    case export_format::csv:
      return write_csv(l);
    case export_format::readr:
      return write_readr(l, context);
    case export_format::pandas:
      return write_pandas(l, context);
  }
  return {};
}

// The names of a field table are 10 bytes of a text line: a byte that would break the line
// (CR, LF or another control byte) becomes '_' and a longer name keeps its first 10 bytes.
// A name that is then the same as an earlier one keeps as many bytes as leave room for "~k"
// and ends in it, k the smallest number from 1 that makes it unique ("HOUSEHOLD_", then
// "HOUSEHOL~1"). Blank names (lines of a delimiter file that cut nothing) stay blank, as often
// as they come.
std::vector<typ_field> fields_of_layout(const layout& l, std::size_t* shortened) {
  constexpr std::size_t name_width = 10;
  name_register given(false);
  std::vector<typ_field> fields;
  fields.reserve(l.fields.size());
  std::size_t changed = 0;
  for (const layout_field& f : l.fields) {
    const std::uint64_t end = end_of(f);
    if (f.length > 0 && end > most_field_table_column) {
      throw layout_error("", 0,
                         "field " + f.name + " ends in column " + std::to_string(end) +
                             ", past column 32767, where a field table ends");
    }
    const std::string wanted(trim_right(f.name));
    std::string name = wanted;
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
    }
    name = std::string(trim_right(name.substr(0, name_width)));
    if (!is_blank(name)) {
      name = given.unique(name, name_width, "~",
                          [](std::string s) { return std::string(trim_right(s)); });
    }
    if (name != wanted) ++changed;
    typ_field e;
    e.name = name + std::string(name_width - name.size(), ' ');
    e.start = static_cast<std::int16_t>(f.start);
    e.length = static_cast<std::int16_t>(f.length);
    e.stop = static_cast<std::int16_t>(static_cast<std::int64_t>(f.start) + f.length - 1);
    fields.push_back(e);
  }
  if (shortened != nullptr) *shortened = changed;
  return fields;
}

}  // namespace quorvane
