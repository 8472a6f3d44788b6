// Text conventions: numbers read from and written as text, pieces of lines, a file test.
#include "core/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvane {

namespace {

// Characters a number may hold anywhere without ending it: a number typed across a line break
// or with a space between its digits still reads as one number.
bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads the characters of `t` one by one, stepping over the skipped ones.
class number_scanner {
 public:
  explicit number_scanner(std::string_view t) : t_(t) { skip(); }
  bool done() const { return pos_ >= t_.size(); }
  char peek() const { return done() ? '\0' : t_[pos_]; }
  void next() {
    ++pos_;
    skip();
  }
  std::size_t position() const { return pos_; }
  void rewind(std::size_t pos) { pos_ = pos; }

 private:
  void skip() {
    while (pos_ < t_.size() && is_skipped(t_[pos_])) ++pos_;
  }
  std::string_view t_;
  std::size_t pos_ = 0;
};

// Where the first significant digit of a stripped decimal number stands: 1 for 1.5, 0 for 0.5,
// -2 for 0.005, shifted by the exponent. Only its sign matters, to tell overflow from underflow.
long decimal_magnitude(const std::string& text) {
  std::size_t e = text.find('e');
  std::string_view mantissa = std::string_view(text).substr(0, e);
  long exponent = 0;
  if (e != std::string::npos) {
    std::string_view digits = std::string_view(text).substr(e + 1);
    bool minus = !digits.empty() && digits.front() == '-';
    if (minus) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000L);
    if (minus) exponent = -exponent;
  }
  std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0;
  std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  long place =
      first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
  return place + exponent;
}

int digit_value(char c, int radix) {
  int v = -1;
  if (is_digit(c)) {
    v = c - '0';
  } else if (to_upper(c) >= 'A' && to_upper(c) <= 'F') {
    v = to_upper(c) - 'A' + 10;
  }
  return v < radix ? v : -1;
}

// The digits behind &H or &O, as a non-negative value.
double read_radix_digits(number_scanner& s, int radix) {
  double value = 0;
  for (int d = digit_value(s.peek(), radix); d >= 0; d = digit_value(s.peek(), radix)) {
    value = value * radix + d;
    s.next();
  }
  return value;
}

// Converts a decimal number already stripped to [digits][.digits][e[-]digits]; independent of
// the locale, so a decimal comma locale never changes what a field line means. Beyond the range
// of a double the value becomes the largest finite one, below it zero.
double convert_decimal(const std::string& text, bool negative) {
  double value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    value = decimal_magnitude(text) > 0 ? std::numeric_limits<double>::max() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

double text_to_number(std::string_view t) {
  number_scanner s(t);
  if (s.peek() == '&') {
    s.next();
    char prefix = to_upper(s.peek());
    if (prefix != 'H' && prefix != 'O') return 0;
    s.next();
    return read_radix_digits(s, prefix == 'H' ? 16 : 8);
  }

  bool negative = false;
  if (s.peek() == '+' || s.peek() == '-') {
    negative = s.peek() == '-';
    s.next();
  }
  std::string text;
  bool any_digit = false;
  while (is_digit(s.peek())) {
    text += s.peek();
    any_digit = true;
    s.next();
  }
  if (s.peek() == '.') {
    s.next();
    text += text.empty() ? "0." : ".";
    while (is_digit(s.peek())) {
      text += s.peek();
      any_digit = true;
      s.next();
    }
  }
  if (!any_digit) return 0;

  char e = to_upper(s.peek());
  if (e == 'E' || e == 'D') {
    // The exponent counts only when digits follow; "12E" and "12E+" read as 12.
    std::size_t mark = s.position();
    s.next();
    std::string exponent = "e";
    if (s.peek() == '+' || s.peek() == '-') {
      if (s.peek() == '-') exponent += '-';
      s.next();
    }
    bool exponent_digits = false;
    while (is_digit(s.peek())) {
      exponent += s.peek();
      exponent_digits = true;
      s.next();
    }
    if (exponent_digits) {
      text += exponent;
    } else {
      s.rewind(mark);
    }
  }
  return convert_decimal(text, negative);
}

std::string number_to_text(double x) {
  if (x == 0) x = 0;  // -0 prints as 0
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
  (void)ec;  // 64 characters hold every double at 15 digits
  std::string digits(buffer, end);
  for (char& c : digits) c = to_upper(c);  // 1e+20 reads 1E+20
  return std::signbit(x) ? digits : " " + digits;
}

std::int16_t round_to_int16(double x) {
  if (std::isnan(x)) return 0;
  double r = std::nearbyint(x);
  if (r <= std::numeric_limits<std::int16_t>::min())
    return std::numeric_limits<std::int16_t>::min();
  if (r >= std::numeric_limits<std::int16_t>::max())
    return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(r);
}

std::string_view substring(std::string_view t, long p, long n) {
  if (n <= 0) return {};
  if (p < 1) {
    // Positions before the first character hold nothing: keep what falls from position 1 on.
    long end = p + n;  // cannot overflow: p < 1 and n > 0
    if (end <= 1) return {};
    n = end - 1;
    p = 1;
  }
  if (static_cast<unsigned long>(p) > t.size()) return {};
  return t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

std::string_view left_part(std::string_view t, long n) {
  if (n <= 0) return {};
  return t.substr(0, static_cast<std::size_t>(n));
}

std::string_view right_part(std::string_view t, long n) {
  if (n <= 0) return {};
  if (static_cast<unsigned long>(n) >= t.size()) return t;
  return t.substr(t.size() - static_cast<std::size_t>(n));
}

std::string spaces(long n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : ""; }

std::string_view trim_left(std::string_view t) {
  std::size_t first = t.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : t.substr(first);
}

std::string_view trim_right(std::string_view t) {
  std::size_t last = t.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : t.substr(0, last + 1);
}

bool is_blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

namespace {

// The length of the printable UTF-8 character that starts at `p`, whose first byte is above
// 127; 0 when the bytes up to `end` are no such character (a C1 control, or not UTF-8).
std::size_t printable_utf8_length(const unsigned char* p, const unsigned char* end) {
  std::size_t length = 0;
  char32_t least = 0;
  if (*p >= 0xC2 && *p <= 0xDF) {
    length = 2;
    least = 0xA0;  // U+0080..U+009F are the C1 controls
  } else if (*p >= 0xE0 && *p <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (*p >= 0xF0 && *p <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  char32_t code = *p & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// How many bytes at `p` go out as they are (a printable character); 0 for a byte to escape.
std::size_t printable_length(const unsigned char* p, const unsigned char* end) {
  if (*p < 0x80) return *p >= 0x20 && *p != 0x7F ? 1 : 0;
  return printable_utf8_length(p, end);
}

}  // namespace

std::string quoted_name(std::string_view name) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(name.data());
  const auto* const end = begin + name.size();
  bool plain = true;
  for (const unsigned char* p = begin; p < end && plain;) {
    const std::size_t n = printable_length(p, end);
    plain = n > 0;
    p += n;
  }
  if (plain) return std::string(name);
  // Printable runs between single quotes, the other bytes in $'...' with C escapes.
  enum class part { none, quoted, escaped } open = part::none;
  std::string text;
  auto enter = [&](part wanted) {
    if (open == wanted) return;
    if (open != part::none) text += '\'';
    text += wanted == part::escaped ? "$'" : "'";
    open = wanted;
  };
  for (const unsigned char* p = begin; p < end;) {
    if (const std::size_t n = printable_length(p, end)) {
      enter(part::quoted);
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\'') {
          text += "'\\''";
        } else {
          text += static_cast<char>(p[i]);
        }
      }
      p += n;
      continue;
    }
    enter(part::escaped);
    static constexpr char letters[] = "abtnvfr";  // bytes 7 to 13
    if (*p >= 7 && *p <= 13) {
      text += '\\';
      text += letters[*p - 7];
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (*p >> 6)),
                             static_cast<char>('0' + (*p >> 3 & 7)),
                             static_cast<char>('0' + (*p & 7))};
      text.append(digits, sizeof digits);
    }
    ++p;
  }
  text += '\'';
  return text;
}

std::string upper_case(std::string_view t) {
  std::string result(t);
  for (char& c : result) c = to_upper(c);
  return result;
}

long find_text(std::string_view t, std::string_view s) {
  std::size_t at = t.find(s);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quorvane
