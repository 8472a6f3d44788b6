// How the columns of a line are counted: one byte each, or one UTF-8 character each.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

enum class column_rule {
  // A column is a byte, whatever the bytes mean.
  bytes,
  // A column is one UTF-8 character (one code point, so a combining mark is a column of its
  // own), and a byte that begins no well-formed UTF-8 sequence is a column by itself, as
  // Python reads a line decoded with errors="surrogateescape". A column never splits a
  // character's bytes, and the bytes of a piece are the input's own.
  utf8,
};

// The most bytes one column takes under either rule.
inline constexpr std::size_t max_column_bytes = 4;

// Whether the `size` bytes at `p` are all below 128: such bytes have as many columns as bytes
// under either rule. Sixteen bytes are looked at a time where the processor can, the last
// sixteen over those before them, so that no byte is looked at alone; else eight.
inline bool is_ascii(const char* p, std::size_t size) {
#if defined(__SSE2__)
  if (size >= 16) {
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
    for (std::size_t i = 0; i + 16 < size; i += 16)
      high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    return _mm_movemask_epi8(high) == 0;
  }
#endif
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    high |= word;
  }
  for (; i < size; ++i) high |= static_cast<unsigned char>(p[i]);
  return (high & 0x8080808080808080u) == 0;
}

// The bytes of the column that starts at `p` (at most `size` bytes are read): 1 to 4 for a
// well-formed UTF-8 sequence (no overlong form, no surrogate, nothing past U+10FFFF), 1 for
// any other byte, a sequence cut short included.
inline std::size_t utf8_column_size(const char* text, std::size_t size) {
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
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return n;
}

// How far utf8_skip() went: the bytes and the columns passed over.
struct column_skip {
  std::size_t bytes;
  std::size_t columns;
};

// Passes over up to `columns` utf8 columns of the `size` bytes at `p`, which begin a column:
// all of them unless the text ends first. Eight bytes are looked at a time while at least
// eight remain, so that a run of ASCII costs one look per word, and the ASCII before a
// character of several bytes one more; such a character, or a bad byte, is decoded alone.
inline column_skip utf8_skip(const char* p, std::size_t size, std::size_t columns) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  std::size_t at = 0;
  std::size_t n = 0;
  while (n < columns && at < size) {
    if (size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      const std::uint64_t high = word & high_bits;
      // The ASCII bytes before the first high one, in the order of the bytes in memory.
      std::size_t ascii = 8;
      if (high != 0) {
        ascii = static_cast<std::size_t>(std::endian::native == std::endian::little
                                             ? std::countr_zero(high)
                                             : std::countl_zero(high)) /
                8;
      }
      ascii = std::min(ascii, columns - n);
      at += ascii;
      n += ascii;
      // Either the word was all ASCII or the columns are all passed: look again.
      if (ascii == 8 || n == columns) continue;
    }
    const auto c = static_cast<unsigned char>(p[at]);
    at += c < 0x80 ? 1 : utf8_column_size(p + at, size - at);
    ++n;
  }
  return {at, n};
}

// Where the columns `edges` (0-based, rising; `count` of them) start in the `size` bytes at `p`
// (`readable` bytes, at least `size`, may be read there, those past `size` never as text),
// found a block of bytes at a time with no branch per character, for bytes that are
// well-formed UTF-8: there a column starts at every byte that does not continue a character.
// offsets[k] receives the byte offset of column edges[k], or `size` when the bytes hold no such
// column, and `columns` the columns the bytes hold, counted up to edges[count - 1]. With `whole`
// the bytes are a whole line, and a character cut short at their end makes them not
// well-formed; without, they go on past `size`, which must be at least
// max_column_bytes * edges[count - 1], so that a character cut there lies past the edges and is
// not looked at. Returns false, and nothing is known, when the bytes are not well-formed:
// utf8_skip() tells those apart.
using utf8_edges_finder = bool (*)(const char* p, std::size_t size, std::size_t readable,
                                   bool whole, const std::size_t* edges, std::size_t count,
                                   std::size_t* offsets, std::size_t& columns);

// The finders this build has that this processor runs, each with a name, the fastest last: one
// that looks at 64 bytes at a time with the instructions of any processor; on x86-64
// processors with AVX2 one that looks at 32 bytes at a time with them; and on those with
// AVX-512's VBMI2 too, one that then writes out where every character starts, so that each edge
// is read from there. They give the same answers.
struct named_edges_finder {
  const char* name;
  utf8_edges_finder find;
};
std::vector<named_edges_finder> utf8_edges_finders();

// The fastest finder of utf8_edges_finders().
utf8_edges_finder fastest_utf8_edges();

// The utf8 columns of the `size` bytes at `p`, counted up to `limit` (a longer text gives
// `limit`).
std::size_t utf8_columns(const char* p, std::size_t size, std::size_t limit);

}  // namespace quorvane
