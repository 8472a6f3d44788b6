// How the columns of a line are counted: one byte each, or one UTF-8 character each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
// under either rule. Eight bytes are looked at a time, which the compiler widens further.
inline bool is_ascii(const char* p, std::size_t size) {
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
std::size_t utf8_column_size(const char* p, std::size_t size);

// Finds where the first `columns` utf8 columns of the `size` bytes at `p` start:
// offsets[k] is the byte offset of column k + 1 (0-based k), for k up to the number of columns
// found, n, which is returned; offsets[n] is the byte offset of their end. `offsets` has room
// for `columns` + 1 values. Only the first max_column_bytes * `columns` bytes are ever read.
std::size_t utf8_column_offsets(const char* p, std::size_t size, std::size_t columns,
                                std::size_t* offsets);

// The utf8 columns of the `size` bytes at `p`, counted up to `limit` (a longer text gives
// `limit`).
std::size_t utf8_columns(const char* p, std::size_t size, std::size_t limit);

}  // namespace quorvane
