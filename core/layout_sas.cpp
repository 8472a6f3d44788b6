// SAS programs: the fields of a data step's INPUT statement (column input, and pointer input
// with informats, user informats included), with INFILE's LRECL= and FIRSTOBS=.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_reading.h"

namespace quorvane::layout_reading {

namespace {

// Turns the text of a SAS program into a layout whose fields sit at fixed columns. The lexer cuts
// the text into statements of tokens, and the reader goes over them twice: first for the informats
// that INVALUE defines, then for INFILE and INPUT. While INPUT is walked, a running column moves
// with the fields and pointer controls. A field whose width is unknown stays open until an @n or
// the record length closes it. The handlers share one token list and position, which must be set
// before the helpers look at a token. What cannot be placed in columns is refused by an exception.
enum class token_kind { word, number, informat, string, missing, punct };

struct token {
  token_kind kind;
  // As written in the program, except for a string: there it is the value without quotes, with a
  // doubled quote made single.
  std::string text;
  std::size_t line;
};

struct statement {
  std::vector<token> tokens;
  // The line of the first token, not the line where the semicolon before it stood.
  std::size_t line;
};

// Splits a program into statements at the semicolons, leaving out comments: /* */ anywhere
// and the statements that begin with * (or %*).
class sas_lexer {
 public:
  // Keeps a view, so the text must outlive the lexer. The tokens own copies of their text and may
  // be kept longer.
  explicit sas_lexer(std::string_view text) : text_(text) {}

  std::vector<statement> statements() {
    std::vector<statement> result;
    statement current{{}, 1};
    // The comma operator skips blanks and comments before each test, so the body can rely on a
    // character that starts a token, and blanks at the end of the text end the loop.
    while (skip_space_and_comments(), i_ < text_.size()) {
      const char c = text_[i_];
      if (current.tokens.empty()) current.line = line_;
      // An asterisk opens a comment just at the start of a statement. Further on it is a token,
      // which the repeat count in `3*F2.` needs.
      if (current.tokens.empty() && (c == '*' || (c == '%' && next_is('*')))) {
        skip_to_semicolon();
        continue;
      }
      if (c == ';') {
        ++i_;
        // Empty statements, as in `;;`, are dropped here. The reader calls front() on the tokens
        // of each statement and relies on this.
        if (!current.tokens.empty()) result.push_back(std::move(current));
        current = {{}, line_};
        continue;
      }
      current.tokens.push_back(next_token());
    }
    // A last statement without its semicolon is kept.
    if (!current.tokens.empty()) result.push_back(std::move(current));
    return result;
  }

 private:
  bool next_is(char c) const { return i_ + 1 < text_.size() && text_[i_ + 1] == c; }

  void step() {
    // CR LF counts as one line: the CR is passed over and the LF counted. A CR alone counts by
    // itself.
    if (text_[i_] == '\n' || (text_[i_] == '\r' && !next_is('\n'))) ++line_;
    ++i_;
  }

  void skip_space_and_comments() {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (is_space(c) || c == '\n' || c == '\r') {
        step();
      } else if (c == '/' && next_is('*')) {
        step();
        step();
        while (i_ < text_.size() && !(text_[i_] == '*' && next_is('/'))) step();
        // A comment that is not closed runs to the end of the text.
        if (i_ < text_.size()) i_ += 2;
      } else {
        return;
      }
    }
  }

  // The first semicolon ends the comment, even one between quotes. Going by step() keeps the line
  // count right.
  void skip_to_semicolon() {
    while (i_ < text_.size() && text_[i_] != ';') step();
    if (i_ < text_.size()) ++i_;
  }

  std::size_t digits_from(std::size_t at) const {
    while (at < text_.size() && is_digit(text_[at])) ++at;
    return at;
  }

  token next_token() {
    const std::size_t from = i_;
    const std::size_t line = line_;
    const char c = text_[i_];
    // Copies from the start of the token up to i_, so i_ must stand behind the token before this
    // is called.
    auto made = [&](token_kind kind) {
      return token{kind, std::string(text_.substr(from, i_ - from)), line};
    };
    if (c == '\'' || c == '"') {
      std::string value;
      step();
      while (i_ < text_.size()) {
        if (text_[i_] == c) {
          // `'it''s'` gives the value it's, 4 characters long. invalue() takes widths from this
          // length, so the doubled quote must count once.
          if (next_is(c)) {
            value += c;
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        value += text_[i_];
        step();
      }
      // A letter behind the closing quote makes a hex, name, date or time literal.
      while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
      return {token_kind::string, std::move(value), line};
    }
    // `8.2`, `14.` and `.2` are each one number token. Whether such a token is a width or the
    // decimals of a column range is settled later, by informat_here() and named_field().
    if (is_digit(c) || (c == '.' && i_ + 1 < text_.size() && is_digit(text_[i_ + 1]))) {
      i_ = digits_from(i_);
      if (i_ < text_.size() && text_[i_] == '.') i_ = digits_from(i_ + 1);
      return made(token_kind::number);
    }
    // A point followed by a name, such as `.A`. A point standing alone becomes punctuation
    // instead, so read() tests for both.
    if (c == '.' && i_ + 1 < text_.size() && is_name_start(text_[i_ + 1])) {
      ++i_;
      while (i_ < text_.size() && is_name_character(text_[i_])) ++i_;
      return made(token_kind::missing);
    }
    if (is_name_start(c)) {
      while (i_ < text_.size() && is_name_character(text_[i_])) ++i_;
      // The loop above takes digits as part of the name, so in `Z12.4` it stops at the point. The
      // point makes it an informat, and the digits behind it are taken in.
      if (i_ < text_.size() && text_[i_] == '.') {
        i_ = digits_from(i_ + 1);
        return made(token_kind::informat);
      }
      return made(token_kind::word);
    }
    // Made one token so that a test for `@` does not match the first half of `@@`.
    if (c == '@' && next_is('@')) {
      i_ += 2;
      return made(token_kind::punct);
    }
    step();
    return made(token_kind::punct);
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
};

bool is_punct(const token& t, std::string_view p) {
  return t.kind == token_kind::punct && t.text == p;
}

bool is_keyword(const token& t, std::string_view word) {
  return t.kind == token_kind::word && same_word(t.text, word);
}

// An informat as written: [$]NAME[w].[d]; the name never ends in a digit, so the digits
// before the point are the width ($CHAR4., Z0012.4, N12P2F., 14., 8.2).
struct informat {
  std::string name;  // in capitals, with its $; empty for w.d
  // Empty when no width is written. That differs from a written 0, which place() refuses.
  std::optional<std::uint64_t> width;
  std::uint64_t decimals = 0;
  bool character = false;

  // Spells the informat for messages. Decimals of 0 are left out, so `8.0` is shown as `8.`.
  std::string shown() const {
    return name + (width ? std::to_string(*width) : "") + "." +
           (decimals > 0 ? std::to_string(decimals) : "");
  }
};

// The `$` is a token of its own and comes in as `dollar`. The digits are counted back from the
// point: `CHAR4.` gives the name CHAR and width 4, `8.2` gives no name, width 8 and 2 decimals,
// and `N12P2F.` ends in a letter and so has no width. A width or decimals beyond the range of
// whole_number() give nullopt.
std::optional<informat> informat_of(std::string_view text, bool dollar) {
  informat f;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return std::nullopt;
  std::size_t digits = point;
  while (digits > 0 && is_digit(text[digits - 1])) --digits;
  f.name = (dollar ? "$" : "") + upper(text.substr(0, digits));
  f.character = dollar;
  if (digits < point) {
    f.width = whole_number(text.substr(digits, point - digits));
    if (!f.width) return std::nullopt;
  }
  if (point + 1 < text.size()) {
    const auto decimals = whole_number(text.substr(point + 1));
    if (!decimals) return std::nullopt;
    f.decimals = *decimals;
  }
  return f;
}

// What PROC FORMAT's INVALUE says of an informat the file defines.
struct user_informat {
  std::optional<std::uint64_t> width;
  // Set when one of the nested informats is numeric with decimals. place() then counts a field
  // read with it among those with implied decimals.
  bool implied_decimals = false;
};

// A field whose informat states no width: its width is the gap to the next @n, or to LRECL.
struct open_field {
  std::size_t index;  // in the layout's fields
  std::string informat;
  std::size_t line;
};

struct sas_reader {
  // Keeps a reference to the path, so the caller's string must outlive the reader.
  explicit sas_reader(const std::string& p) : path(p) {}

  const std::string& path;
  layout result;
  std::map<std::string, user_informat> user_informats;  // by name in capitals, with its $
  // 0 until an INPUT is met. The refusal of a second INPUT and the one for a program without INPUT
  // both rest on it.
  std::size_t input_line = 0;
  // Where the next field read with an informat starts, counted from 1.
  std::uint64_t column = 1;
  std::optional<open_field> open;
  std::size_t widths_from_gaps = 0;

  // The statement at hand and the position in it. The pointer leads into the vector held by read()
  // and is null until a pass sets it.
  const std::vector<token>* tokens = nullptr;
  std::size_t pos = 0;

  bool done() const { return pos >= tokens->size(); }
  const token& at() const { return (*tokens)[pos]; }
  // At the end of the statement this is the line of its last token, which is there because the
  // lexer drops empty statements.
  std::size_t line() const { return done() ? tokens->back().line : at().line; }
  bool at_punct(std::string_view p) const { return !done() && is_punct(at(), p); }
  bool at_kind(token_kind k) const { return !done() && at().kind == k; }
  std::string shown() const {
    return done() ? "the end of the statement" : "\"" + at().text + "\"";
  }
  [[noreturn]] void fail(const std::string& what) const { refuse(path, line(), what); }

  // Takes the token and moves on, or throws. whole_number() accepts digits alone, so `8.` and
  // `8.2` are refused here although they are number tokens.
  std::uint64_t number(const std::string& what) {
    const std::optional<std::uint64_t> n =
        at_kind(token_kind::number) ? whole_number(at().text) : std::nullopt;
    if (!n) fail(what + ": expected a whole number, found " + shown());
    ++pos;
    return *n;
  }

  void read(std::string_view bytes);
  void invalue(const statement& s);
  void infile(const statement& s);
  void input(const statement& s);
  void named_field();
  void group_fields();
  void place(const std::string& name, std::size_t at_line, const informat& f);
  void move_to(std::uint64_t to);
  void close_open_field(std::uint64_t end, const char* by);
  std::optional<informat> informat_here();
};

void sas_reader::read(std::string_view bytes) {
  const std::vector<statement> statements = sas_lexer(bytes).statements();
  // Informats may be defined after the data step that uses them.
  bool in_proc_format = false;
  for (const statement& s : statements) {
    const token& first = s.tokens.front();
    if (is_keyword(first, "PROC")) {
      // Stays set until the next PROC. INVALUE is taken whatever its value; it matters just for
      // VALUE.
      in_proc_format = s.tokens.size() > 1 && is_keyword(s.tokens[1], "FORMAT");
    } else if (is_keyword(first, "INVALUE")) {
      invalue(s);
    } else if (in_proc_format && is_keyword(first, "VALUE")) {
      add_note(result, "value labels ignored");
    }
  }
  for (const statement& s : statements) {
    const token& first = s.tokens.front();
    tokens = &s.tokens;
    if (is_keyword(first, "INFILE")) {
      infile(s);
    } else if (is_keyword(first, "INPUT")) {
      input(s);
    } else if (is_keyword(first, "IF") && s.tokens.size() >= 3 &&
               (is_punct(s.tokens.back(), ".") || s.tokens.back().kind == token_kind::missing) &&
               is_punct(s.tokens[s.tokens.size() - 2], "=")) {
      // Matches by the end of the statement: `IF V5 = 9 THEN V5 = .;` closes with an equals sign
      // and a missing value. The codes are not applied, and the note says so once.
      add_note(result, "missing-value codes ignored");
    }
  }
  if (input_line == 0) refuse(path, 0, "no INPUT statement");
  if (widths_from_gaps > 0) {
    add_note(result, std::to_string(widths_from_gaps) +
                         (widths_from_gaps == 1 ? " field takes its" : " fields take their") +
                         " width from the gap to the next field (informat not defined in "
                         "the file)");
  }
}

// INVALUE [$]name [(DEFAULT=w ...)] 'value' = ... OTHER = (|w.d|): the width is DEFAULT=, else
// the longest quoted value left of an equals sign, else the width of OTHER's informat.
void sas_reader::invalue(const statement& s) {
  // The helpers read through `tokens`, which the first pass in read() does not set. Position 1 is
  // behind the keyword.
  tokens = &s.tokens;
  pos = 1;
  const bool dollar = at_punct("$");
  if (dollar) ++pos;
  // An INVALUE without a name is passed over, not refused.
  if (!at_kind(token_kind::word)) return;
  const std::string name = (dollar ? "$" : "") + upper(at().text);
  ++pos;
  user_informat defined;
  std::optional<std::uint64_t> default_width;
  if (at_punct("(")) {
    for (++pos; !done() && !at_punct(")"); ++pos) {
      if (is_keyword(at(), "DEFAULT") && pos + 2 < tokens->size() &&
          is_punct((*tokens)[pos + 1], "=")) {
        // Anything but a whole number leaves this empty, and the width is then sought in the
        // values.
        default_width = whole_number((*tokens)[pos + 2].text);
      }
    }
    ++pos;
  }
  std::uint64_t longest = 0;
  std::optional<informat> other;
  // Each turn takes one `left = right`. In `'A','BBB' = 1` the left side gives 3. Strings on the
  // right are stepped over and do not count towards the width.
  while (!done()) {
    bool is_other = false;
    std::uint64_t left_longest = 0;
    for (; !done() && !at_punct("="); ++pos) {
      if (at_kind(token_kind::string))
        left_longest = std::max<std::uint64_t>(left_longest, at().text.size());
      if (is_keyword(at(), "OTHER")) is_other = true;
    }
    // What is left has no equals sign, so its strings are not counted.
    if (done()) break;
    ++pos;  // =
    longest = std::max(longest, left_longest);
    if (at_punct("(")) {
      // With several informats in the parentheses the last one holds. In `(|8.2|)` the bars are
      // punctuation and `8.2` is found between them.
      std::optional<informat> nested;
      bool nested_dollar = false;
      for (++pos; !done() && !at_punct(")"); ++pos) {
        if (at_punct("$")) nested_dollar = true;
        if (at_kind(token_kind::number) || at_kind(token_kind::informat)) {
          nested = informat_of(at().text, nested_dollar);
        }
      }
      if (is_other && nested) other = nested;
      if (nested && !nested->character && nested->decimals > 0) defined.implied_decimals = true;
    } else if (at_punct("-") || at_punct("+")) {
      // In `= -9` the sign is a token of its own. Passing it here lets the step below pass the
      // number.
      ++pos;
    }
    ++pos;
  }
  if (default_width) {
    defined.width = default_width;
  } else if (longest > 0) {
    defined.width = longest;
  } else if (other && other->width) {
    defined.width = other->width;
  }
  // A later INVALUE of the same name replaces the earlier one.
  user_informats[name] = defined;
}

// INFILE ... LRECL=n FIRSTOBS=n: a delimiter (DLM=, DSD) means fields not placed in columns.
void sas_reader::infile(const statement& s) {
  for (pos = 1; !done(); ++pos) {
    // File names in quotes are string tokens and so are not taken for options.
    if (at().kind != token_kind::word) continue;
    const std::string option = upper(at().text);
    if (option == "DLM" || option == "DELIMITER" || option == "DSD" || option == "DLMSTR") {
      fail("INFILE " + option + ": the fields are separated by delimiters, not placed in columns");
    }
    const bool has_value = pos + 1 < s.tokens.size() && is_punct(s.tokens[pos + 1], "=");
    if (!has_value || (option != "LRECL" && option != "FIRSTOBS")) continue;
    pos += 2;
    // A record length given by a macro variable is left unknown; the lines to skip are not.
    if (option == "LRECL") {
      const std::optional<std::uint64_t> n =
          at_kind(token_kind::number) ? whole_number(at().text) : std::nullopt;
      // input() uses this to close a last open field, so LRECL helps there when INFILE stands
      // before INPUT in the program.
      if (n) result.record_length = *n;
    } else {
      const std::uint64_t n = number(option);
      // number() has already moved past the value and the loop moves on once more, so this steps
      // back to keep the option that follows from being missed.
      --pos;
      // FIRSTOBS=2 skips 1 line. The test for 0 keeps the unsigned subtraction from wrapping.
      result.skip_lines = n > 0 ? n - 1 : 0;
    }
  }
}

void sas_reader::input(const statement& s) {
  if (input_line != 0) {
    refuse(path, s.line,
           "a second INPUT statement (the first is at line " + std::to_string(input_line) +
               "): only one INPUT, one line per case, can be read");
  }
  input_line = s.line;
  result.construct = "SAS INPUT";
  // Looked at before the walk, which would otherwise report a closing `@` as a column computed by
  // an expression.
  if (s.tokens.size() > 1) {
    const token& last = s.tokens.back();
    if (is_punct(last, "@") || is_punct(last, "@@")) {
      refuse(path, last.line,
             "INPUT ending in " + last.text +
                 ": the line is held for another INPUT; only one INPUT, one line per case, "
                 "can be read");
    }
  }
  pos = 1;
  column = 1;
  while (!done()) {
    if (at_punct("@")) {
      ++pos;
      if (at_kind(token_kind::number)) {
        move_to(number("@"));
      } else {
        fail("@" + (done() ? std::string() : at().text) +
             ": a column computed by an expression or a search cannot be read; only @n "
             "with a number");
      }
    } else if (at_punct("@@")) {
      fail("@@: several cases on one line cannot be read");
    } else if (at_punct("+")) {
      ++pos;
      const bool back = at_punct("-");
      if (back) ++pos;
      if (!at_kind(token_kind::number)) fail("+" + shown() + ": only +n with a number");
      const std::uint64_t n = number("+");
      // A move relative to the end of a field needs that end, which an open field does not have
      // yet. An @n is absolute and can close it.
      if (open) fail("the width of " + result.fields[open->index].name + " is not known");
      // Keeps the unsigned column at 1 or more: from column 4, `+-3` leads to column 1 and `+-4`
      // is refused.
      if (back && n >= column) fail("+-" + std::to_string(n) + " moves before column 1");
      column = back ? column - n : column + n;
    } else if (at_punct("#")) {
      ++pos;
      const std::uint64_t n = number("#");
      // `#1` names the line already being read and so changes nothing.
      if (n != 1) {
        fail("#" + std::to_string(n) + ": a second line per case; only one line can be read");
      }
    } else if (at_punct("/")) {
      fail("/: a second line per case; only one line can be read");
    } else if (at_punct("(")) {
      group_fields();
    } else if (at_kind(token_kind::word)) {
      named_field();
    } else {
      fail("unexpected " + shown() + " in INPUT");
    }
  }
  if (open) {
    if (!result.record_length) {
      refuse(path, open->line,
             result.fields[open->index].name + ": informat " + open->informat +
                 " states no width, and neither an @ after it nor LRECL tells it");
    }
    // The end is the column behind the field. With LRECL=80 a field open at column 73 gets the end
    // 81 and the length 8.
    close_open_field(*result.record_length + 1, "LRECL");
  }
  if (result.fields.empty()) fail("INPUT without fields");
}

// A field open at column 5 followed by `@9` gets length 4. It must be closed before the column
// changes.
void sas_reader::move_to(std::uint64_t to) {
  if (open) close_open_field(to, "@");
  column = to;
}

// The field that waits for its width ends where the next @ (or LRECL) says.
void sas_reader::close_open_field(std::uint64_t end, const char* by) {
  layout_field& f = result.fields[open->index];
  // Refuses an empty field and also keeps the subtraction below from wrapping.
  if (end <= f.start) {
    refuse(path, open->line,
           f.name + ": informat " + open->informat + " states no width, and the " + by +
               " after it does not lie beyond column " + std::to_string(f.start));
  }
  // Bounds the difference so that the narrowing to 32 bits below loses nothing.
  if (end - f.start > farthest_column) fail(f.name + ": a field that reaches past every column");
  f.length = static_cast<std::uint32_t>(end - f.start);
  ++widths_from_gaps;
  open.reset();
}

// The informat at hand, [$] included, or nullopt (the position is then unchanged).
std::optional<informat> sas_reader::informat_here() {
  const std::size_t from = pos;
  const bool dollar = at_punct("$");
  if (dollar) ++pos;
  // Tells `X 8.` (an informat) from `X 8` (a column) by the point. A number that begins with the
  // point, as in `X 1-8 .2`, holds the decimals of column input and is left to named_field().
  if (at_kind(token_kind::informat) ||
      (at_kind(token_kind::number) && at().text.find('.') != std::string::npos &&
       at().text.front() != '.')) {
    std::optional<informat> f = informat_of(at().text, dollar);
    if (!f) fail("\"" + at().text + "\" is not an informat");
    ++pos;
    return f;
  }
  // Gives back the `$`, which named_field() looks for again in `X $ 1-8`.
  pos = from;
  return std::nullopt;
}

// Places a field read with informat `f` at the current column.
void sas_reader::place(const std::string& name, std::size_t at_line, const informat& f) {
  // The column is still that of the open field, so nothing can be placed behind it.
  if (open) fail("the width of " + result.fields[open->index].name + " is not known");
  std::optional<std::uint64_t> width = f.width;
  bool implied = !f.character && f.decimals > 0;
  if (!width) {
    // Reached when INPUT states no width; a written width wins and the definition is not looked
    // up. The key has the same form as f.name: capitals, with its `$`.
    if (const auto user = user_informats.find(f.name); user != user_informats.end()) {
      width = user->second.width;
      implied = implied || user->second.implied_decimals;
    }
  }
  if (width && *width == 0) fail(name + ": informat " + f.shown() + " of width 0");
  // For an unknown width the 1 stands in, since add_field() refuses a length of 0.
  // close_open_field() overwrites it.
  add_field(result, path, at_line, name, column, width.value_or(1));
  if (implied) ++result.implied_decimals;
  if (width) {
    column += *width;
  } else {
    // The column stays at the start of this field until an @n moves it.
    open = open_field{result.fields.size() - 1, f.shown(), at_line};
  }
}

// name [$] a[-b] [.d] (column input), or name [$]informat (formatted input).
void sas_reader::named_field() {
  const std::string name = at().text;
  const std::size_t at_line = line();
  ++pos;
  // Tried first because a `$` may begin either form: `X $CHAR8.` is formatted, `X $ 1-8` is column
  // input.
  if (const std::optional<informat> f = informat_here()) {
    place(name, at_line, *f);
    return;
  }
  const bool dollar = at_punct("$");
  if (dollar) ++pos;
  if (at_kind(token_kind::number)) {
    if (open) fail("the width of " + result.fields[open->index].name + " is not known");
    const std::uint64_t first = number(name + ": column");
    // A single column, as in `X 5`, is a field of length 1.
    std::uint64_t last = first;
    std::uint64_t decimals = 0;
    if (at_punct("-")) {
      ++pos;
      // `1-8.2` runs the decimals into the last column.
      const std::string text = at_kind(token_kind::number) ? at().text : "";
      const std::size_t point = text.find('.');
      if (point != std::string::npos && point > 0) {
        // For `1-8.2` the text is `8.2`: the last column is 8 and the decimals are 2. Nothing
        // behind the point counts as 0 decimals.
        const auto end = whole_number(std::string_view(text).substr(0, point));
        const auto d = whole_number(std::string_view(text).substr(point + 1));
        if (!end) fail(name + ": \"" + text + "\" is not a column");
        last = *end;
        decimals = d.value_or(0);
        ++pos;
      } else {
        last = number(name + ": column");
      }
    }
    if (at_kind(token_kind::number) && at().text.front() == '.') {
      decimals = whole_number(std::string_view(at().text).substr(1)).value_or(0);
      ++pos;
    }
    if (first == 0) fail(name + ": columns count from 1");
    // Without this the unsigned length below would wrap.
    if (last < first) {
      fail(name + ": columns " + std::to_string(first) + "-" + std::to_string(last) +
           " end before they begin");
    }
    add_field(result, path, at_line, name, first, last - first + 1);
    if (!dollar && decimals > 0) ++result.implied_decimals;
    // A field with an informat that follows `X 1-8` starts at column 9.
    column = last + 1;
    return;
  }
  if (at_punct(":") || at_punct("&") || at_punct("~")) {
    fail(name + ": list input (" + at().text +
         ") has no columns; only fields in columns can be read");
  }
  fail(name + ": list input without columns or an informat; only fields in columns can be read");
}

// (names) (informats): the informats are taken in turn, from the first again when they run
// out; @n and +n among them move the pointer, n*informat repeats one.
void sas_reader::group_fields() {
  const std::size_t at_line = line();
  ++pos;
  std::vector<std::string> names;
  while (!at_punct(")")) {
    // Also ends the loop when the statement runs out before the closing parenthesis.
    if (!at_kind(token_kind::word)) fail("expected a variable name, found " + shown());
    std::string first = at().text;
    ++pos;
    if (at_punct("-") && pos + 1 < tokens->size() && (*tokens)[pos + 1].kind == token_kind::word) {
      const std::vector<std::string> list =
          numbered_names(path, line(), first, (*tokens)[pos + 1].text, "-");
      // numbered_names() bounds one list; this bounds the names gathered so far together with it,
      // before they are added.
      check_room(result, path, line(), names.size() + list.size());
      names.insert(names.end(), list.begin(), list.end());
      pos += 2;
    } else {
      names.push_back(std::move(first));
    }
  }
  ++pos;
  if (!at_punct("(")) fail("a list of names in parentheses without its informats");
  ++pos;
  struct item {
    enum { read, at_column, forward } kind;
    std::uint64_t n = 0;     // the column or the count of columns to move
    std::size_t format = 0;  // the informat, in `formats`, of a read
  };
  std::vector<informat> formats;
  std::vector<item> items;
  std::size_t reads = 0;
  while (!at_punct(")")) {
    if (done()) fail("a list of informats without \")\"");
    if (at_punct("@") || at_punct("+")) {
      const bool absolute = at_punct("@");
      ++pos;
      items.push_back({absolute ? item::at_column : item::forward, number("pointer"), 0});
      continue;
    }
    std::uint64_t repeat = 1;
    if (at_kind(token_kind::number) && at().text.find('.') == std::string::npos &&
        pos + 1 < tokens->size() && is_punct((*tokens)[pos + 1], "*")) {
      repeat = number("repeat count");
      ++pos;
    }
    const std::optional<informat> f = informat_here();
    if (!f) fail("expected an informat, found " + shown());
    // Informats beyond one per name are never reached.
    repeat = std::min<std::uint64_t>(repeat, names.size() - std::min(names.size(), reads));
    formats.push_back(*f);
    // The repeat is cut to the names still without a read: with 4 names and 3 reads planned,
    // `5*F2.` adds one item. This keeps a huge repeat count from filling the memory.
    for (std::uint64_t r = 0; r < repeat; ++r) items.push_back({item::read, 0, formats.size() - 1});
    reads += repeat;
  }
  ++pos;
  if (names.empty()) fail("an empty list of names");
  // Without a read among the items, the inner loop below would go round without end.
  if (reads == 0) fail("a list of informats without an informat");
  std::size_t next = 0;
  for (const std::string& name : names) {
    // For `(V1-V3) (2. +1)` the fields start at columns 1, 4 and 7: each read moves the column by
    // 2, and the +1 is applied before the next name. Pointer moves behind the last name's informat
    // are not applied.
    while (items[next].kind != item::read) {
      if (items[next].kind == item::at_column) {
        move_to(items[next].n);
      } else {
        column += items[next].n;
      }
      next = (next + 1) % items.size();
    }
    place(name, at_line, formats[items[next].format]);
    next = (next + 1) % items.size();
    if (column > farthest_column) fail("a list of informats that reaches past every column");
  }
}

bool has_statement(const std::vector<statement>& statements, std::string_view word) {
  return std::any_of(statements.begin(), statements.end(),
                     [&](const statement& s) { return is_keyword(s.tokens.front(), word); });
}

}  // namespace

// Works on whole statements, so INPUT inside a comment, a string or the middle of another
// statement does not count.
bool looks_like_sas(std::string_view bytes) {
  const std::vector<statement> statements = sas_lexer(bytes).statements();
  return has_statement(statements, "INPUT") &&
         (has_statement(statements, "DATA") || has_statement(statements, "INFILE"));
}

layout read_sas_layout(const std::string& path, std::string_view bytes) {
  sas_reader reader(path);
  reader.read(bytes);
  // The result is a member, not a local variable, so without std::move it would be copied.
  return std::move(reader.result);
}

}  // namespace quorvane::layout_reading
