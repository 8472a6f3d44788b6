// Text conventions every rule is built on: numbers as text, pieces of lines, files of lines.
// Text is bytes: one byte is one character; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// The value of the number at the start of `t`. Spaces, tabs and line feeds are skipped
// wherever they stand (also between digits); an optional sign, digits with at most one point,
// an optional exponent (E or D); the prefixes &H and &O. No number gives 0. Never fails.
double text_to_number(std::string_view t);

// Decimal text of `x`: a leading space when not negative, no point for whole numbers, no
// trailing zeros, at most 15 significant digits.
std::string number_to_text(double x);

// `x` rounded to the nearest integer, halves to the even neighbour. Only defined when the
// result lies in -32768..32767; outside it the value saturates (callers check first).
std::int16_t round_to_int16(double x);

// Up to `n` characters of `t` from position `p`; empty when `p` lies beyond the end or `n` is
// 0. Callers pass `p` >= 1 and `n` >= 0 whenever `n` > 0.
std::string_view substring(std::string_view t, long p, long n);
std::string_view left_part(std::string_view t, long n);
std::string_view right_part(std::string_view t, long n);
std::string spaces(long n);
// Space characters (32) only; tabs stay.
std::string_view trim_left(std::string_view t);
std::string_view trim_right(std::string_view t);
bool is_blank(std::string_view t);
// Letters a-z in upper case; other bytes unchanged.
std::string upper_case(std::string_view t);
// A file name as notices show it. A name that holds a control character (or bytes that are
// no UTF-8 text) is quoted as coreutils quote such names, so that it cannot move the cursor,
// colour a terminal or start a line of its own: 'a'$'\n''b', 'it'\''s'$'\033'. Any other name
// stays exactly as it is.
std::string quoted_name(std::string_view name);
// 1-based position of the first occurrence of `s` in `t`; 0 when absent.
long find_text(std::string_view t, std::string_view s);
// True for an existing regular file (not a folder, device or pipe).
bool file_exists(const std::string& path);

}  // namespace quorvane
