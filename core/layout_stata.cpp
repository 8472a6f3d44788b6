// Stata dictionaries (infile dictionaries with _column() and %w formats, infix dictionaries)
// and the infix command of .do files, continued with /// or written under #delimit ;.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_reading.h"

namespace quorvane::layout_reading {

namespace {

// Turns the text of a Stata dictionary or .do file into a layout: field names, start columns and
// lengths. A lexer first splits the whole text into tokens, and the reader then walks them with
// one cursor, adding to one result as it goes. A dictionary body is looked for first and goes to
// the infile or the infix routine; without one, the commands are searched for an infix. Whatever
// cannot be expressed as one line per case ends in a refusal carrying a line number, so a layout
// is returned complete or not at all.
enum class token_kind { word, number, string, format, punct, end };

struct token {
  token_kind kind;
  // The token as written, except that a string comes without its quotes and line ends, and an
  // `end` token is empty.
  std::string text;
  // The 1-based line on which the token starts, used in refusals; an `end` token takes the line of
  // the token before it.
  std::size_t line;
};

// The tokens of a Stata file, with an `end` token where a command ends: at a line end, or at
// a semicolon under #delimit ;. Inside braces (a dictionary) every line end ends an item and
// a * begins a comment to the end of the line, as in a dictionary file. Comments: * at the
// start of a command, // and /* */; /// continues a command on the next line.
class stata_lexer {
 public:
  explicit stata_lexer(std::string_view text) : text_(text) {}

  // Runs once per lexer, since the result is moved out at the end. The order of the tests matters:
  // /// has to be tried before //, which it also matches, and the comment forms before
  // next_token(), which would split them into punctuation.
  std::vector<token> tokens() {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '\n' || c == '\r') {
        line_end();
      } else if (is_space(c)) {
        ++i_;
      } else if (at_line_start_ && c == '#') {
        directive();
      } else if (starts("///")) {
        // The line end is stepped over here rather than through line_end(), so no `end` token is
        // made and the command goes on.
        skip_to_line_end();
        if (i_ < text_.size()) step_over_line_end();
      } else if (starts("//") && (i_ == 0 || is_space(text_[i_ - 1]) || at_line_start_)) {
        skip_to_line_end();
      } else if (starts("/*")) {
        i_ += 2;
        // Line ends inside the comment are counted but do not end the command, so a command may go
        // on after a comment of several lines.
        while (i_ < text_.size() && !starts("*/")) {
          if (text_[i_] == '\n' || text_[i_] == '\r') {
            step_over_line_end();
          } else {
            ++i_;
          }
        }
        // The clamp matters for a comment that is never closed: the loop stops at the end of the
        // text, and two more would step past it.
        i_ = std::min(i_ + 2, text_.size());
      } else if (c == '*' && at_command_start()) {
        // Under #delimit ; a starred comment is a command like any other and runs over line ends
        // to its semicolon. That semicolon is eaten here; no `end` token is due, because no token
        // of a command was made.
        if (semicolons() && depth_ == 0) {
          while (i_ < text_.size() && text_[i_] != ';') {
            if (text_[i_] == '\n' || text_[i_] == '\r') {
              step_over_line_end();
            } else {
              ++i_;
            }
          }
          if (i_ < text_.size()) ++i_;
        } else {
          skip_to_line_end();
        }
      } else if (c == ';' && semicolons() && depth_ == 0) {
        ++i_;
        end_command();
      } else {
        // From here to the next line end a # is plain punctuation and not a directive.
        at_line_start_ = false;
        tokens_.push_back(next_token());
      }
    }
    // Text that stops without a line end or semicolon still gets its `end`, so a list of tokens
    // that is not empty always closes with one.
    end_command();
    return std::move(tokens_);
  }

 private:
  bool starts(std::string_view s) const { return text_.substr(i_, s.size()) == s; }
  bool semicolons() const { return semicolons_; }
  // True as well before the first token, so a * that opens the file begins a comment.
  bool at_command_start() const {
    return tokens_.empty() || tokens_.back().kind == token_kind::end;
  }

  void end_command() {
    // Blank lines and repeated semicolons add nothing: two `end` tokens never follow each other,
    // and the list never starts with one.
    if (!at_command_start()) tokens_.push_back({token_kind::end, "", tokens_.back().line});
  }

  // Expects i_ to stand on a CR or LF. CR LF is taken as one line end, which keeps line_ right for
  // all three conventions.
  void step_over_line_end() {
    if (text_[i_] == '\r' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') ++i_;
    ++i_;
    ++line_;
    at_line_start_ = true;
  }

  void line_end() {
    step_over_line_end();
    // Under #delimit ; a line end outside braces is mere white space; inside a dictionary it still
    // separates items.
    if (!semicolons() || depth_ > 0) end_command();
  }

  void skip_to_line_end() {
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != '\r') ++i_;
  }

  // #delimit ; and #delimit cr (or #d, #delim) switch what ends a command; other # lines are
  // left alone.
  void directive() {
    const std::size_t from = i_;
    skip_to_line_end();
    // The line without its #. For "#delimit ;" the word is "delimit" and the trimmed value ";".
    // The line end itself is left for tokens() to handle.
    std::string_view rest = text_.substr(from + 1, i_ - from - 1);
    std::size_t word_end = 0;
    while (word_end < rest.size() && is_letter(rest[word_end])) ++word_end;
    const std::string_view word = rest.substr(0, word_end);
    if (word.empty() || !starts_with_word("delimit", word)) return;
    const std::string_view value = trimmed(rest.substr(word_end));
    // Closes a command still open before the rule changes, so that its tokens do not run into
    // those of the next command.
    end_command();
    if (value.substr(0, 1) == ";") semicolons_ = true;
    if (same_word(value, "cr")) semicolons_ = false;
  }

  // Expects i_ on a character that is neither white space nor part of a comment, and moves past at
  // least that one, so tokens() always advances.
  token next_token() {
    const std::size_t from = i_;
    const char c = text_[i_];
    // Cuts from the start of the token to where i_ stands at the moment of the call, so i_ has to
    // be moved to the token's end first.
    auto made = [&](token_kind kind) {
      return token{kind, std::string(text_.substr(from, i_ - from)), line_};
    };
    if (c == '"' || (c == '`' && i_ + 1 < text_.size() && text_[i_ + 1] == '"')) {
      // Kept because line_ moves on when the string spans lines, while the token should name the
      // line where it opens.
      const std::size_t line = line_;
      const bool compound = c == '`';
      i_ += compound ? 2 : 1;
      const std::string_view close = compound ? "\"'" : "\"";
      const std::size_t found = text_.find(close, i_);
      // A string without its closing quote runs to the end of the text.
      const std::size_t stop = std::min(found, text_.size());
      std::string value(text_.substr(i_, stop - i_));
      std::erase(value, '\n');
      std::erase(value, '\r');
      for (std::size_t k = i_; k < stop; ++k) {
        // A CR counts only when no LF follows it within the string, so CR LF adds one line and not
        // two.
        if (text_[k] == '\n' || (text_[k] == '\r' && (k + 1 >= stop || text_[k + 1] != '\n'))) {
          ++line_;
        }
      }
      i_ = found == std::string_view::npos ? text_.size() : found + close.size();
      return {token_kind::string, std::move(value), line};
    }
    if (c == '%') {
      ++i_;
      while (i_ < text_.size() &&
             (is_name_character(text_[i_]) || text_[i_] == '.' || text_[i_] == '-')) {
        ++i_;
      }
      return made(token_kind::format);
    }
    // Digits only, so a column range falls apart into its pieces: 12-13 becomes the number 12, the
    // punctuation - and the number 13.
    if (is_digit(c)) {
      while (i_ < text_.size() && is_digit(text_[i_])) ++i_;
      return made(token_kind::number);
    }
    if (is_name_start(c)) {
      while (i_ < text_.size() && is_name_character(text_[i_])) ++i_;
      return made(token_kind::word);
    }
    if (c == '{') ++depth_;
    // A stray } leaves the depth at zero; the unsigned count would otherwise wrap and every later
    // line would seem to lie in braces.
    if (c == '}' && depth_ > 0) --depth_;
    ++i_;
    return made(token_kind::punct);
  }

  // A view only: the text must live until tokens() has returned. The tokens own their strings and
  // do not need it afterwards.
  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t depth_ = 0;
  bool semicolons_ = false;
  // Stays true over white space and comments, so an indented # directive is still recognised.
  bool at_line_start_ = true;
  std::vector<token> tokens_;
};

bool is_punct(const token& t, char c) {
  return t.kind == token_kind::punct && t.text.size() == 1 && t.text[0] == c;
}
bool is_word(const token& t, std::string_view w) {
  return t.kind == token_kind::word && t.text == w;
}

// Accepts str with a length, such as str12, but not a name such as strata, whose tail is not all
// digits.
bool is_storage_type(const token& t) {
  if (t.kind != token_kind::word) return false;
  static const char* const types[] = {"byte", "int", "long", "float", "double", "str", "strL"};
  if (std::find(std::begin(types), std::end(types), t.text) != std::end(types)) return true;
  return t.text.size() > 3 && t.text.substr(0, 3) == "str" &&
         std::all_of(t.text.begin() + 3, t.text.end(), is_digit);
}

// A %infmt of a dictionary: %[-][w][.d]{f|g|e|s|S|d}.
struct stata_format {
  // Left empty when the format gives no width, as in %f, which is different from a written width
  // of 0.
  std::optional<std::uint64_t> width;
  std::uint64_t decimals = 0;
  bool numeric = true;
};

// Worked example: %-10.2f skips the -, takes 10 as the width and 2 as the decimals, and ends on f.
// Returns nothing for a format of any other shape.
std::optional<stata_format> format_of(std::string_view text) {
  stata_format f;
  std::size_t i = 1;  // after %
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t from = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i > from) f.width = whole_number(text.substr(from, i - from));
  if (i < text.size() && text[i] == '.') {
    from = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    f.decimals = whole_number(text.substr(from, i - from)).value_or(0);
  }
  // Exactly one character must be left for the type, so both %10 and a format with further letters
  // after the type are turned down.
  if (i + 1 != text.size()) return std::nullopt;
  const char type = text[i];
  if (type == 's' || type == 'S') {
    f.numeric = false;
  } else if (type != 'f' && type != 'g' && type != 'e' && type != 'd') {
    return std::nullopt;
  }
  return f;
}

const char* const one_line_only = "; only layouts of one line per case can be read";

struct stata_reader {
  explicit stata_reader(const std::string& p) : path(p) {}

  const std::string& path;
  layout result;
  std::vector<token> tokens;
  std::size_t pos = 0;

  bool done() const { return pos >= tokens.size(); }
  const token& at() const { return tokens[pos]; }
  // Past the last token the line of that token is used, and 0 when there are no tokens, so a
  // refusal can be made at any position.
  std::size_t line() const {
    if (!done()) return at().line;
    return tokens.empty() ? 0 : tokens.back().line;
  }
  bool at_punct(char c) const { return !done() && is_punct(at(), c); }
  bool at_kind(token_kind k) const { return !done() && at().kind == k; }
  std::string shown() const {
    if (done() || at().kind == token_kind::end) return "the end of the line";
    return "\"" + at().text + "\"";
  }
  // Names the line of the token at the cursor. Where the cursor has already moved past the
  // offending item, the callers keep its line and call refuse themselves.
  [[noreturn]] void fail(const std::string& what) const { refuse(path, line(), what); }

  void skip_ends() {
    while (at_kind(token_kind::end)) ++pos;
  }

  // The cursor moves only after success, so the refusal still shows the token that was found
  // instead.
  std::uint64_t number(const std::string& what) {
    const std::optional<std::uint64_t> n =
        at_kind(token_kind::number) ? whole_number(at().text) : std::nullopt;
    if (!n) fail(what + ": expected a whole number, found " + shown());
    ++pos;
    return *n;
  }

  // (n) after a directive; `fallback` when the parentheses are left out.
  std::uint64_t argument(const std::string& directive, std::optional<std::uint64_t> fallback) {
    if (!at_punct('(')) {
      if (!fallback) fail(directive + " without (n)");
      return *fallback;
    }
    ++pos;
    const std::uint64_t n = number(directive);
    if (!at_punct(')')) fail(directive + ": expected \")\", found " + shown());
    ++pos;
    return n;
  }

  // A word of a dictionary that is a directive: _name followed by (, or one of those that
  // may go without it. Variable names may begin with _ too.
  bool is_directive() const {
    if (!at_kind(token_kind::word) || at().text.front() != '_') return false;
    if (at().text == "_skip" || at().text == "_newline") return true;
    return pos + 1 < tokens.size() && is_punct(tokens[pos + 1], '(');
  }
  // Expects the cursor just past the directive's word, where argument() looks for the parenthesis.
  // When it returns false the cursor has not moved.
  bool line_directive(const std::string& directive, std::size_t directive_line);

  struct dictionary_body {
    std::size_t start;  // the token after the {
    bool infix;         // `infix dictionary`
  };
  std::optional<dictionary_body> dictionary_start() const;
  void infile_dictionary();
  void infix_items(bool in_braces);
  void do_file();
  void note_commands();
};

// Where a dictionary's body begins: just after the { of `[infile|infix] dictionary [using f] {`.
std::optional<stata_reader::dictionary_body> stata_reader::dictionary_start() const {
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!is_word(tokens[k], "dictionary")) continue;
    for (std::size_t j = k + 1; j < tokens.size() && tokens[j].kind != token_kind::end; ++j) {
      if (is_punct(tokens[j], '{'))
        return dictionary_body{j + 1, k > 0 && is_word(tokens[k - 1], "infix")};
    }
  }
  return std::nullopt;
}

// The directives about lines that both kinds of dictionary know: _firstlineoffile(n),
// _lrecl(n), _lines(n), _line(n), _newline. False for any other.
bool stata_reader::line_directive(const std::string& directive, std::size_t directive_line) {
  auto refuse_here = [&](const std::string& what) { refuse(path, directive_line, what); };
  if (directive == "_firstlineoffile" || directive == "_first") {
    const std::uint64_t first = argument(directive, std::nullopt);
    // The directive names the first line to read, the layout the lines before it:
    // _firstlineoffile(3) skips 2. A 0 is taken like 1, which also keeps the subtraction from
    // wrapping.
    result.skip_lines = first > 0 ? first - 1 : 0;
  } else if (directive == "_lrecl") {
    result.record_length = argument(directive, std::nullopt);
  } else if (directive == "_lines") {
    const std::uint64_t lines = argument(directive, std::nullopt);
    if (lines > 1) {
      refuse_here("_lines(" + std::to_string(lines) + "): " + std::to_string(lines) +
                  " lines per case" + one_line_only);
    }
  } else if (directive == "_line") {
    const std::uint64_t n = argument(directive, std::nullopt);
    if (n != 1) {
      refuse_here("_line(" + std::to_string(n) + "): another line of the case" + one_line_only);
    }
  } else if (directive == "_newline") {
    refuse_here("_newline: another line of the case" + std::string(one_line_only));
  } else {
    return false;
  }
  return true;
}

// _column(n) [type] name [:label] [%fmt] ["label"], _skip(n), _firstlineoffile(n), _lrecl(n)
// and _lines(1). A field without a width ends where the _column() after it says.
void stata_reader::infile_dictionary() {
  result.construct = "Stata dictionary";
  std::uint64_t column = 1;
  // The last field waits for its width: no field comes after it until a _column() gives one.
  bool open = false;
  std::size_t open_line = 0;
  std::size_t widths_from_gaps = 0;
  // `end` is the first column after the field: a field at column 5 followed by _column(12) gets
  // length 7.
  auto close_open = [&](std::uint64_t end) {
    layout_field& f = result.fields.back();
    if (end <= f.start) {
      fail(f.name +
           " has no width (%ws, %wf), and the _column() after it does not lie beyond "
           "its start");
    }
    // Limited before the cast, because the check against farthest_column comes only after this
    // call and a huge _column() would otherwise be cut to 32 bits.
    f.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - f.start, farthest_column));
    ++widths_from_gaps;
    open = false;
  };
  while (true) {
    skip_ends();
    if (done()) fail("a dictionary without its closing }");
    if (at_punct('}')) break;
    const token& t = at();
    if (is_directive()) {
      const std::string directive = t.text;
      const std::size_t directive_line = t.line;
      auto refuse_here = [&](const std::string& what) { refuse(path, directive_line, what); };
      ++pos;
      if (directive == "_column") {
        const std::uint64_t to = argument(directive, std::nullopt);
        if (to == 0) refuse_here("_column(0): columns count from 1");
        if (open) close_open(to);
        column = to;
      } else if (directive == "_skip") {
        // After a field of unknown width the current column is unknown too, so there is nothing to
        // skip from.
        if (open) refuse(path, open_line, result.fields.back().name + " has no width (%ws, %wf)");
        column += argument(directive, 1);
      } else if (!line_directive(directive, directive_line)) {
        refuse_here("unknown directive " + directive);
      }
      // Checked after each directive, so no field starts beyond the limit.
      if (column > farthest_column) refuse_here("a column past every column");
      continue;
    }
    // The storage type is passed over without effect: even str12 gives the field no width here.
    if (is_storage_type(t)) ++pos;
    if (!at_kind(token_kind::word)) fail("expected a variable name, found " + shown());
    if (open) refuse(path, open_line, result.fields.back().name + " has no width (%ws, %wf)");
    const std::string name = at().text;
    const std::size_t at_line = line();
    ++pos;
    if (at_punct(':')) {
      ++pos;
      if (at_kind(token_kind::word)) ++pos;
      add_note(result, "value labels ignored");
    }
    std::optional<stata_format> format;
    if (at_kind(token_kind::format)) {
      format = format_of(at().text);
      if (!format) fail(name + ": " + at().text + " is not a format a dictionary reads with");
      ++pos;
    }
    if (at_kind(token_kind::string)) ++pos;
    if (format && format->width == 0) fail(name + ": " + tokens[pos - 1].text + " of width 0");
    // The length 1 is only a placeholder; the field is then marked open below, and the dictionary
    // is refused if no _column() settles it.
    add_field(result, path, at_line, name, column, format && format->width ? *format->width : 1);
    // Counts fields such as %8.2f; %8.0f and string formats do not add to it.
    if (format && format->numeric && format->decimals > 0) ++result.implied_decimals;
    if (format && format->width) {
      // A field at column 1 read with %10f puts the next one at column 11.
      column += *format->width;
    } else {
      open = true;
      open_line = at_line;
    }
  }
  if (open) {
    refuse(path, open_line,
           result.fields.back().name +
               " has no width (%ws, %wf) and no _column() after it: the fields have no "
               "positions");
  }
  if (widths_from_gaps > 0) {
    add_note(result, std::to_string(widths_from_gaps) +
                         (widths_from_gaps == 1 ? " field takes its" : " fields take their") +
                         " width from the _column() of the next field");
  }
  if (result.fields.empty()) fail("a dictionary without fields");
}

// The items of an infix field list: [type] name a[-b], `n lines`, `n:` choosing a line, and
// in a dictionary the directives about lines.
// In braces they run to the closing brace; in a command, to `using`.
void stata_reader::infix_items(bool in_braces) {
  while (true) {
    if (in_braces) skip_ends();
    if (done() || at_kind(token_kind::end)) {
      if (in_braces) fail("a dictionary without its closing }");
      fail("infix without using");
    }
    if (in_braces ? at_punct('}') : is_word(at(), "using")) break;
    // Only in braces: in a command a word beginning with _ is taken as a variable name.
    if (in_braces && is_directive()) {
      const std::string directive = at().text;
      const std::size_t directive_line = line();
      ++pos;
      if (!line_directive(directive, directive_line)) {
        refuse(path, directive_line, "unknown directive " + directive + " in an infix dictionary");
      }
      continue;
    }
    // A number where an item should begin concerns lines and not columns: `1 lines` and `1:` are
    // accepted and change nothing, while a higher number is refused.
    if (at_kind(token_kind::number)) {
      const std::size_t at_line = line();
      const std::uint64_t n = number("line");
      if (at_kind(token_kind::word) && at().text == "lines") {
        ++pos;
        if (n > 1) refuse(path, at_line, std::to_string(n) + " lines per case" + one_line_only);
        continue;
      }
      if (!at_punct(':')) fail("a column without a variable name before it");
      ++pos;
      if (n != 1)
        refuse(path, at_line, std::to_string(n) + ": another line of the case" + one_line_only);
      continue;
    }
    if (is_storage_type(at())) ++pos;
    if (!at_kind(token_kind::word)) fail("expected a variable name, found " + shown());
    const std::string name = at().text;
    const std::size_t at_line = line();
    ++pos;
    if (!at_kind(token_kind::number)) fail(name + ": no columns");
    std::uint64_t first = number(name + ": column");
    // Only the colon tells that the number just read was a line. In `age 1:12-13` the 1 is checked
    // and dropped, and first is read again as 12.
    if (at_punct(':')) {  // a line number before the columns
      ++pos;
      if (first != 1) fail(std::to_string(first) + ": another line of the case" + one_line_only);
      first = number(name + ": column");
    }
    // A single column is a range of one: `sex 7` runs from 7 to 7 and has length 1.
    std::uint64_t last = first;
    if (at_punct('-')) {
      ++pos;
      last = number(name + ": column");
    }
    if (first == 0) fail(name + ": columns count from 1");
    // Must come before the length is computed, since last - first is unsigned and would wrap.
    if (last < first) {
      fail(name + ": columns " + std::to_string(first) + "-" + std::to_string(last) +
           " end before they begin");
    }
    // Both ends belong to the field, hence the 1: columns 12-13 have length 2.
    add_field(result, path, at_line, name, first, last - first + 1);
  }
  if (result.fields.empty()) fail("infix without fields");
}

bool is_prefix_word(const token& t) {
  static const char* const prefixes[] = {"quietly", "qui",     "quiet", "noisily",
                                         "noi",     "capture", "cap",   "capt"};
  return t.kind == token_kind::word &&
         std::find(std::begin(prefixes), std::end(prefixes), t.text) != std::end(prefixes);
}

// The position of each command's command word, in order: its first token past quietly: and
// the like.
std::vector<std::size_t> command_words(const std::vector<token>& tokens) {
  std::vector<std::size_t> words;
  bool command_start = true;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (command_start) {
      std::size_t w = k;
      while (w < tokens.size() && (is_prefix_word(tokens[w]) || is_punct(tokens[w], ':'))) ++w;
      if (w < tokens.size()) words.push_back(w);
    }
    command_start = tokens[k].kind == token_kind::end;
  }
  return words;
}

// The infix command of a .do file: one, with its field list before `using`.
void stata_reader::do_file() {
  std::optional<std::size_t> found_line;
  for (const std::size_t w : command_words(tokens)) {
    const token& word = tokens[w];
    const bool infile_using =
        is_word(word, "infile") && w + 1 < tokens.size() && is_word(tokens[w + 1], "using");
    if (!is_word(word, "infix") && !infile_using) continue;
    if (found_line) {
      refuse(path, word.line,
             "a second infix (the first is at line " + std::to_string(*found_line) +
                 "): only one layout per file can be read");
    }
    found_line = word.line;
    pos = w + 1;
    // An infile gets this far only with `using` behind it, so it always ends in the refusal below;
    // only infix goes on to the field list.
    if (at_kind(token_kind::word) && at().text == "using") {
      ++pos;
      std::string file;
      // An unquoted name arrives in pieces, such as my, . and dct, and is joined again without
      // spaces for the message.
      for (; !done() && !at_kind(token_kind::end) && !at_punct(','); ++pos) file += at().text;
      refuse(path, word.line,
             word.text + " using " + file +
                 ": the fields are in that dictionary; read the dictionary instead");
    }
    result.construct = "Stata infix";
    infix_items(false);
  }
  if (!found_line) refuse(path, 0, "no dictionary and no infix command");
}

// Value labels and missing-value codes that a .do file sets up beside its infix.
void stata_reader::note_commands() {
  for (const std::size_t w : command_words(tokens)) {
    // Positions come in ascending order, so once one has no token behind it, no later one has
    // either.
    if (w + 1 >= tokens.size()) break;
    if ((is_word(tokens[w], "label") || is_word(tokens[w], "lab")) &&
        (is_word(tokens[w + 1], "define") || is_word(tokens[w + 1], "values"))) {
      add_note(result, "value labels ignored");
    } else if (is_word(tokens[w], "mvdecode")) {
      add_note(result, "missing-value codes ignored");
    }
  }
}

}  // namespace

// Decides by tokens, so a mention of infix in a comment or a string does not count. An `infile
// using` alone is not enough either.
bool looks_like_stata(std::string_view bytes) {
  stata_reader reader("");
  reader.tokens = stata_lexer(bytes).tokens();
  if (reader.dictionary_start()) return true;
  const std::vector<std::size_t> words = command_words(reader.tokens);
  return std::any_of(words.begin(), words.end(),
                     [&](std::size_t w) { return is_word(reader.tokens[w], "infix"); });
}

layout read_stata_layout(const std::string& path, std::string_view bytes) {
  stata_reader reader(path);
  reader.tokens = stata_lexer(bytes).tokens();
  // A dictionary takes precedence: when the file holds one, its infix commands are not read.
  if (const auto body = reader.dictionary_start()) {
    reader.pos = body->start;
    if (body->infix) {
      // Set here because infix_items() serves both forms and does not name the construct itself.
      reader.result.construct = "Stata infix dictionary";
      reader.infix_items(true);
    } else {
      reader.infile_dictionary();
    }
  } else {
    reader.do_file();
  }
  reader.note_commands();
  // The result is a member and not a local variable, so without the explicit move it would be
  // copied.
  return std::move(reader.result);
}

}  // namespace quorvane::layout_reading
