// Counting columns in UTF-8 characters.
#include "core/columns.h"

namespace quorvane {

namespace {

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_column_size(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  // The second byte's range depends on the first (RFC 3629): E0 and F0 exclude overlong forms,
  // ED the surrogates, F4 what lies past U+10FFFF.
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (size < n || p[1] < low || p[1] > high) return 1;
  for (std::size_t i = 2; i < n; ++i) {
    if (!continuation(p[i])) return 1;
  }
  return n;
}

std::size_t utf8_column_offsets(const char* p, std::size_t size, std::size_t columns,
                                std::size_t* offsets) {
  std::size_t at = 0;
  std::size_t n = 0;
  offsets[0] = 0;
  while (n < columns && at < size) {
    const auto c = static_cast<unsigned char>(p[at]);
    at += c < 0x80 ? 1 : utf8_column_size(p + at, size - at);
    offsets[++n] = at;
  }
  return n;
}

std::size_t utf8_columns(const char* p, std::size_t size, std::size_t limit) {
  std::size_t at = 0;
  std::size_t n = 0;
  while (n < limit && at < size) {
    const auto c = static_cast<unsigned char>(p[at]);
    at += c < 0x80 ? 1 : utf8_column_size(p + at, size - at);
    ++n;
  }
  return n;
}

}  // namespace quorvane
