// SPSS syntax files: the fields of DATA LIST (columns, or a list of formats) or of GET DATA
// /ARRANGEMENT=FIXED, the record length of FILE HANDLE.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_reading.h"

namespace quorvane::layout_reading {

namespace {

enum class token_kind { word, number, string, punct };

struct token {
  token_kind kind;
  std::string text;
  std::size_t line;
};

struct command {
  std::vector<token> tokens;
  std::size_t line;
};

bool is_word_start(char c) {
  return is_letter(c) || c == '@' || c == '#' || c == '$' || c == '_' ||
         static_cast<unsigned char>(c) >= 128;
}
bool is_word_character(char c) { return is_word_start(c) || is_digit(c) || c == '.'; }

// `word` stands for `keyword`: the whole keyword, or its first three letters or more, as SPSS
// takes abbreviations.
bool is_keyword(std::string_view word, std::string_view keyword) {
  return word.size() >= std::min<std::size_t>(3, keyword.size()) && word.size() <= keyword.size() &&
         same_word(word, keyword.substr(0, word.size()));
}

// The tokens of one line, its /* */ comments left out; a comment that is not closed on its
// line ends there.
void tokenize_line(std::string_view text, std::size_t line, std::vector<token>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (c == '\'' || c == '"') {
      std::string value;
      ++i;
      while (i < text.size()) {
        if (text[i] == c) {
          if (i + 1 < text.size() && text[i + 1] == c) {
            value += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      out.push_back({token_kind::string, std::move(value), line});
    } else if (is_digit(c)) {
      std::size_t end = i;
      while (end < text.size() && is_digit(text[end])) ++end;
      if (end + 1 < text.size() && text[end] == '.' && is_digit(text[end + 1])) {
        ++end;
        while (end < text.size() && is_digit(text[end])) ++end;
      }
      // Digits run into letters in a format list: 2X, 10F1.0.
      if (end < text.size() && is_word_start(text[end])) {
        while (end < text.size() && is_word_character(text[end])) ++end;
        while (text[end - 1] == '.') --end;
        out.push_back({token_kind::word, std::string(text.substr(i, end - i)), line});
      } else {
        out.push_back({token_kind::number, std::string(text.substr(i, end - i)), line});
      }
      i = end;
    } else if (is_word_start(c)) {
      std::size_t end = i;
      while (end < text.size() && is_word_character(text[end])) ++end;
      // A name never ends in a period: one behind it ends the command.
      while (text[end - 1] == '.') --end;
      out.push_back({token_kind::word, std::string(text.substr(i, end - i)), line});
      i = end;
    } else {
      out.push_back({token_kind::punct, std::string(1, c), line});
      ++i;
    }
  }
}

// The first two words of a line that begins in its first column, in capitals.
std::pair<std::string, std::string> first_words(std::string_view text) {
  std::string words[2];
  std::size_t i = 0;
  for (std::string& w : words) {
    while (i < text.size() && is_space(text[i])) ++i;
    while (i < text.size() && is_letter(text[i])) w += upper_char(text[i++]);
  }
  return {words[0], words[1]};
}

// A command that a line can only begin: seen in the first column inside another command, it
// ends that one, which lacked its period.
bool begins_command(std::string_view text) {
  if (text.empty() || is_space(text[0])) return false;
  const auto [first, second] = first_words(text);
  static const std::pair<const char*, const char*> commands[] = {
      {"DATA", "LIST"},       {"FILE", "HANDLE"},    {"GET", "DATA"},
      {"VARIABLE", "LABELS"}, {"VAR", "LABELS"},     {"VALUE", "LABELS"},
      {"ADD", "VALUE"},       {"MISSING", "VALUES"}, {"SAVE", "OUTFILE"},
  };
  for (const auto& [a, b] : commands) {
    if (first == a && second == b) return true;
  }
  return false;
}

bool is_comment_start(std::string_view t) {
  return (!t.empty() && t[0] == '*') ||
         (starts_with_word(t, "COMMENT") && (t.size() == 7 || is_space(t[7])));
}

bool ends_in_period(std::string_view t) {
  t = trimmed(t);
  return !t.empty() && t.back() == '.';
}

// The commands of a syntax file. A command ends at a period that ends a line (a blank line
// does not end one: providers leave blank lines inside their variable lists); comment
// commands (* or COMMENT) are left out whole.
std::vector<command> commands_of(std::string_view bytes) {
  std::vector<command> commands;
  bool in_command = false;
  bool in_comment = false;
  for (const text_line_ref& line : lines_of(bytes)) {
    const std::string_view text = line.text;
    const std::string_view t = trimmed(text);
    if (in_comment) {
      in_comment = !ends_in_period(t);
      continue;
    }
    // Inside a command only a `*` line starts a comment: COMMENT there is more often a
    // variable named so, placed in column 1 like the others.
    if (in_command && (begins_command(text) || (!t.empty() && t[0] == '*'))) in_command = false;
    if (!in_command) {
      if (t.empty()) continue;
      if (is_comment_start(t)) {
        in_comment = !ends_in_period(t);
        continue;
      }
      commands.push_back({{}, line.number});
      in_command = true;
    }
    std::vector<token>& tokens = commands.back().tokens;
    const std::size_t before = tokens.size();
    tokenize_line(text, line.number, tokens);
    if (tokens.size() > before && tokens.back().kind == token_kind::punct &&
        tokens.back().text == ".") {
      tokens.pop_back();
      in_command = false;
    }
  }
  return commands;
}

bool is_punct(const token& t, char c) {
  return t.kind == token_kind::punct && t.text.size() == 1 && t.text[0] == c;
}

bool is_word(const token& t, std::string_view keyword) {
  return t.kind == token_kind::word && is_keyword(t.text, keyword);
}

bool names_command(const command& c, std::string_view first, std::string_view second) {
  return c.tokens.size() >= 2 && is_word(c.tokens[0], first) && is_word(c.tokens[1], second);
}

// What reading one syntax file gathers.
struct spss_reader {
  explicit spss_reader(const std::string& p) : path(p) {}

  const std::string& path;
  layout result;
  std::size_t layout_line = 0;                          // where DATA LIST or GET DATA stood
  std::map<std::string, std::uint64_t> handle_lengths;  // FILE HANDLE name (capitals) -> LRECL
  std::uint64_t column = 1;    // where the next field of a format list begins
  std::size_t names_line = 0;  // where the names before the columns or formats began

  // The tokens of the command being read, and the position in them.
  const std::vector<token>* tokens = nullptr;
  std::size_t pos = 0;
  std::size_t command_line = 0;

  bool done() const { return pos >= tokens->size(); }
  const token& at() const { return (*tokens)[pos]; }
  // The line of the token at hand; at the end of the command, that of its last token.
  std::size_t line() const {
    if (!done()) return at().line;
    return tokens->empty() ? command_line : tokens->back().line;
  }
  bool at_punct(char c) const { return !done() && is_punct(at(), c); }
  bool at_kind(token_kind k) const { return !done() && at().kind == k; }
  std::string shown() const { return done() ? "the end of the command" : "\"" + at().text + "\""; }

  [[noreturn]] void fail(const std::string& what) const { refuse(path, line(), what); }

  void skip_equals() {
    if (at_punct('=')) ++pos;
  }

  std::uint64_t number(const std::string& what) {
    if (!at_kind(token_kind::number)) fail(what + ": expected a number, found " + shown());
    const std::optional<std::uint64_t> n = whole_number(at().text);
    if (!n) fail(what + ": " + at().text + " is not a whole number within reach");
    ++pos;
    return *n;
  }

  // Reads the count of records per case that `construct` states, refusing more than one.
  void one_record_only(const std::string& construct) {
    const std::size_t at_line = line();
    const std::uint64_t records = number(construct);
    if (records > 1) {
      refuse(path, at_line,
             construct + ": " + std::to_string(records) +
                 " records per case; only layouts of one line per case can be read");
    }
  }

  void read(std::string_view bytes);
  void file_handle();
  void data_list();
  void get_data();
  std::vector<std::string> variable_names();
  void column_fields(const std::vector<std::string>& names);
  void format_list_fields(const std::vector<std::string>& names);
  void check_one_layout(const char* construct);
};

void spss_reader::read(std::string_view bytes) {
  const std::vector<command> commands = commands_of(bytes);
  for (const command& c : commands) {
    tokens = &c.tokens;
    pos = 0;
    command_line = c.line;
    if (names_command(c, "FILE", "HANDLE")) {
      file_handle();
    } else if (names_command(c, "DATA", "LIST")) {
      data_list();
    } else if (names_command(c, "GET", "DATA")) {
      get_data();
    } else if (names_command(c, "FILE", "TYPE")) {
      fail("FILE TYPE: records of several types; only layouts of one line per case can be read");
    } else if (names_command(c, "VALUE", "LABELS") || names_command(c, "ADD", "VALUE")) {
      add_note(result, "value labels ignored");
    } else if (names_command(c, "MISSING", "VALUES")) {
      add_note(result, "missing-value codes ignored");
    }
  }
  if (layout_line == 0) refuse(path, 0, "no DATA LIST or GET DATA command");
}

// FILE HANDLE h /NAME='...' /LRECL=n: the slash before LRECL is often left out.
void spss_reader::file_handle() {
  pos = 2;
  if (!at_kind(token_kind::word)) return;
  const std::string handle = upper(at().text);
  for (; !done(); ++pos) {
    if (at().kind == token_kind::word && same_word(at().text, "LRECL")) {
      ++pos;
      skip_equals();
      handle_lengths[handle] = number("LRECL");
      return;
    }
  }
}

void spss_reader::check_one_layout(const char* construct) {
  if (layout_line != 0) {
    fail(std::string("a second ") + construct + " (the first is at line " +
         std::to_string(layout_line) + "): only one layout per file can be read");
  }
  layout_line = command_line;
}

void spss_reader::data_list() {
  check_one_layout("DATA LIST");
  result.construct = "SPSS DATA LIST";
  pos = 2;
  std::string file;
  while (at_kind(token_kind::word)) {
    const std::string& word = at().text;
    if (is_word(at(), "FILE") || is_word(at(), "ENCODING") || same_word(word, "END")) {
      const bool is_file = is_word(at(), "FILE");
      ++pos;
      skip_equals();
      if (done()) fail("DATA LIST: " + word + " without a value");
      if (is_file) file = upper(at().text);
      ++pos;
    } else if (is_word(at(), "FIXED") || is_word(at(), "TABLE") || is_word(at(), "NOTABLE")) {
      ++pos;
    } else if (is_word(at(), "FREE") || is_word(at(), "LIST")) {
      fail("DATA LIST " + upper(word) +
           ": the fields are separated by delimiters, not placed in columns");
    } else if (is_word(at(), "RECORDS")) {
      ++pos;
      skip_equals();
      const bool parenthesis = at_punct('(');
      if (parenthesis) ++pos;
      one_record_only("DATA LIST RECORDS");
      if (parenthesis && at_punct(')')) ++pos;
    } else if (is_word(at(), "SKIP")) {
      ++pos;
      skip_equals();
      result.skip_lines = number("SKIP");
      if (result.skip_lines >= farthest_column) fail("SKIP: more lines than any file holds");
    } else {
      break;
    }
  }
  if (const auto found = handle_lengths.find(file); found != handle_lengths.end()) {
    result.record_length = found->second;
  }
  column = 1;
  while (!done()) {
    if (at_punct('/')) {
      const std::size_t slash_line = line();
      ++pos;
      std::uint64_t record = 0;
      if (at_kind(token_kind::number)) record = number("record");
      if (record > 1 || (record == 0 && !result.fields.empty())) {
        refuse(path, slash_line,
               "DATA LIST: a second record (/" + (record > 0 ? std::to_string(record) : "") +
                   "); only layouts of one line per case can be read");
      }
      continue;
    }
    const std::vector<std::string> names = variable_names();
    if (at_kind(token_kind::number)) {
      column_fields(names);
    } else if (at_punct('(')) {
      format_list_fields(names);
    } else {
      fail(names.back() + ": no columns and no format: only fields in columns can be read");
    }
  }
  if (result.fields.empty()) fail("DATA LIST without fields");
}

// Names, and lists `A1 TO A9`, up to the columns or the format list that follows them.
std::vector<std::string> spss_reader::variable_names() {
  std::vector<std::string> names;
  names_line = line();
  while (at_kind(token_kind::word)) {
    if (same_word(at().text, "TO")) {
      if (names.empty()) fail("TO without a name before it");
      ++pos;
      if (!at_kind(token_kind::word)) fail("TO without a name after it");
      const std::vector<std::string> list =
          numbered_names(path, line(), names.back(), at().text, " TO ");
      check_room(result, path, line(), names.size() + list.size());
      names.pop_back();
      names.insert(names.end(), list.begin(), list.end());
    } else {
      names.push_back(at().text);
    }
    ++pos;
  }
  if (names.empty()) fail("expected a variable name, found " + shown());
  return names;
}

struct format_spec {
  std::string type;  // letters, in capitals
  std::optional<std::uint64_t> width;
  std::uint64_t decimals = 0;
  std::uint64_t repeat = 1;
};

// A format as SPSS writes one: [repeat]TYPE[width][.decimals] (10F1.0, A8, COMMA9.2, 2X, T40).
std::optional<format_spec> format_of(std::string_view text) {
  format_spec f;
  std::size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i > 0) {
    const auto repeat = whole_number(text.substr(0, i));
    if (!repeat) return std::nullopt;
    f.repeat = *repeat;
  }
  const std::size_t type_from = i;
  while (i < text.size() && is_letter(text[i])) ++i;
  if (i == type_from) return std::nullopt;
  f.type = upper(text.substr(type_from, i - type_from));
  const std::size_t width_from = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i > width_from) {
    f.width = whole_number(text.substr(width_from, i - width_from));
    if (!f.width) return std::nullopt;
  }
  if (i < text.size() && text[i] == '.') {
    const auto decimals = whole_number(text.substr(i + 1));
    if (!decimals) return std::nullopt;
    f.decimals = *decimals;
    i = text.size();
  }
  if (i != text.size()) return std::nullopt;
  return f;
}

bool is_string_type(std::string_view type) { return type == "A" || type == "AHEX"; }

// `names a[-b] [(format)]`: the columns are shared equally among the names.
void spss_reader::column_fields(const std::vector<std::string>& names) {
  const std::size_t at_line = line();
  const std::uint64_t first = number("column");
  std::uint64_t last = first;
  if (at_punct('-')) {
    ++pos;
    last = number("column");
  }
  if (first == 0) fail(names.front() + ": columns count from 1");
  if (last < first) {
    fail(names.front() + ": columns " + std::to_string(first) + "-" + std::to_string(last) +
         " end before they begin");
  }
  const std::uint64_t columns = last - first + 1;
  if (columns % names.size() != 0) {
    fail(names.front() + " TO " + names.back() + ": " + std::to_string(names.size()) +
         " fields cannot share " + std::to_string(columns) + " columns equally");
  }
  bool implied = false;
  if (at_punct('(')) {
    ++pos;
    std::optional<format_spec> f;
    if (at_kind(token_kind::number)) {
      f = format_spec{"F", std::nullopt, number("decimals"), 1};
    } else if (at_kind(token_kind::word)) {
      f = format_of(at().text);
      if (!f) fail("\"" + at().text + "\" is not a format");
      ++pos;
      if (at_punct(',')) {
        ++pos;
        f->decimals = number("decimals");
      }
    }
    if (!at_punct(')')) fail("expected \")\" after the format, found " + shown());
    ++pos;
    implied = f && !is_string_type(f->type) && f->decimals > 0;
  }
  const std::uint64_t width = columns / names.size();
  check_room(result, path, at_line, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    add_field(result, path, at_line, names[i], first + i * width, width);
  }
  if (implied) result.implied_decimals += names.size();
  column = last + 1;
}

// `names (F8.2, A10, 2X, T40)`: each value format takes the next name, at the column where
// the previous field ended; nX moves n columns on and Tn to column n. A count before a format
// or a parenthesised group repeats it.
void spss_reader::format_list_fields(const std::vector<std::string>& names) {
  const std::size_t at_line = names_line;
  // Format lists may nest; each level is expanded in place, within a bound, so that a few
  // bytes cannot ask for endless repetition.
  constexpr std::size_t most_elements = 4 * most_fields;
  constexpr int deepest = 16;
  std::vector<format_spec> elements;
  std::function<void(int)> read_group = [&](int depth) {
    if (depth > deepest) fail("format lists nested too deeply");
    ++pos;  // the opening parenthesis
    while (!at_punct(')')) {
      if (done()) fail("format list without \")\"");
      if (at_punct(',')) {
        ++pos;
        continue;
      }
      if (at_punct('/')) {
        fail(
            "DATA LIST: a second record (/ in a format list); only layouts of one line per "
            "case can be read");
      }
      std::uint64_t repeat = 1;
      if (at_kind(token_kind::number)) repeat = number("repeat count");
      if (at_punct('(')) {
        const std::size_t from = elements.size();
        read_group(depth + 1);
        const std::vector<format_spec> group(elements.begin() + static_cast<long>(from),
                                             elements.end());
        if (repeat == 0) fail("a repeat count of 0");
        if ((repeat - 1) * group.size() > most_elements) fail("format list too long");
        for (std::uint64_t r = 1; r < repeat; ++r) {
          elements.insert(elements.end(), group.begin(), group.end());
        }
      } else {
        if (!at_kind(token_kind::word)) fail("expected a format, found " + shown());
        std::optional<format_spec> f = format_of(at().text);
        if (!f) fail("\"" + at().text + "\" is not a format");
        ++pos;
        if (f->repeat == 0 || repeat == 0) fail("a repeat count of 0");
        f->repeat *= repeat;
        if (f->repeat > most_elements || elements.size() + f->repeat > most_elements) {
          fail("format list too long");
        }
        const std::uint64_t n = f->repeat;
        f->repeat = 1;
        elements.insert(elements.end(), n, *f);
      }
      if (elements.size() > most_elements) fail("format list too long");
    }
    ++pos;  // the closing parenthesis
  };
  read_group(0);
  std::size_t next_name = 0;
  for (const format_spec& f : elements) {
    if (f.type == "X") {
      column += f.width.value_or(1) * f.repeat;
    } else if (f.type == "T") {
      if (!f.width || *f.width == 0) fail("T without a column");
      column = *f.width;
    } else {
      if (next_name == names.size()) break;  // formats left over take no field
      if (!f.width || *f.width == 0) fail("format " + f.type + " without a width");
      add_field(result, path, at_line, names[next_name++], column, *f.width);
      if (!is_string_type(f.type) && f.decimals > 0) ++result.implied_decimals;
      column += *f.width;
    }
    if (column > farthest_column) fail("a format list that reaches past every column");
  }
  if (next_name < names.size()) {
    refuse(path, at_line,
           std::to_string(names.size()) + " names but formats for only " +
               std::to_string(next_name) + " of them (from " + names[next_name] + " on)");
  }
}

// GET DATA /TYPE=TXT /ARRANGEMENT=FIXED /FIRSTCASE=n /VARIABLES=/1 name a-b FORMAT ...: the
// columns count from 0, and /1 names the first line of the case, not a second record.
void spss_reader::get_data() {
  check_one_layout("GET DATA");
  result.construct = "SPSS GET DATA";
  pos = 2;
  bool delimited = false;
  std::size_t delimited_line = 0;
  while (!done()) {
    if (!at_punct('/')) {
      ++pos;
      continue;
    }
    ++pos;
    if (!at_kind(token_kind::word)) continue;
    const token& key = at();
    ++pos;
    skip_equals();
    if (is_word(key, "TYPE")) {
      if (!done() && !same_word(at().text, "TXT")) {
        fail("GET DATA /TYPE=" + at().text + ": not a text file");
      }
    } else if (is_word(key, "ARRANGEMENT")) {
      if (!done() && is_keyword(at().text, "DELIMITED")) {
        delimited = true;
        delimited_line = at().line;
      }
    } else if (is_word(key, "FIXCASE")) {
      one_record_only("GET DATA /FIXCASE");
    } else if (is_word(key, "FIRSTCASE")) {
      const std::uint64_t first = number("FIRSTCASE");
      result.skip_lines = first > 0 ? first - 1 : 0;
    } else if (is_word(key, "VARIABLES")) {
      if (delimited) {
        refuse(path, delimited_line,
               "GET DATA /ARRANGEMENT=DELIMITED: the fields are separated by delimiters, not "
               "placed in columns");
      }
      while (!done()) {
        if (at_punct('/')) {
          if (pos + 1 < tokens->size() && (*tokens)[pos + 1].kind == token_kind::word) break;
          ++pos;
          if (!at_kind(token_kind::number)) continue;
          const std::uint64_t record = whole_number(at().text).value_or(farthest_column);
          if (record != 1) {
            fail("GET DATA /VARIABLES /" + at().text +
                 ": a second record; only layouts of one line per case can be read");
          }
          ++pos;
          continue;
        }
        if (!at_kind(token_kind::word)) fail("expected a variable name, found " + shown());
        const std::string name = at().text;
        const std::size_t at_line = line();
        ++pos;
        if (!at_kind(token_kind::number)) {
          fail(name + ": no columns: only fields in columns can be read");
        }
        const std::uint64_t first = number("column");
        std::uint64_t last = first;
        if (at_punct('-')) {
          ++pos;
          last = number("column");
        }
        if (last < first) {
          fail(name + ": columns " + std::to_string(first) + "-" + std::to_string(last) +
               " end before they begin");
        }
        if (at_kind(token_kind::word)) {
          const std::optional<format_spec> f = format_of(at().text);
          if (f && !is_string_type(f->type) && f->decimals > 0) ++result.implied_decimals;
          ++pos;
        }
        add_field(result, path, at_line, name, first + 1, last - first + 1);
      }
    }
  }
  if (result.fields.empty()) fail("GET DATA without /VARIABLES");
}

}  // namespace

bool looks_like_spss(std::string_view bytes) {
  for (const command& c : commands_of(bytes)) {
    // "DATA LIST;" would be a SAS data step that makes a data set named LIST.
    const bool sas_data_step = c.tokens.size() >= 3 && is_punct(c.tokens[2], ';');
    if ((names_command(c, "DATA", "LIST") && !sas_data_step) || names_command(c, "GET", "DATA")) {
      return true;
    }
  }
  return false;
}

layout read_spss_layout(const std::string& path, std::string_view bytes) {
  spss_reader reader(path);
  reader.read(bytes);
  return std::move(reader.result);
}

}  // namespace quorvane::layout_reading
