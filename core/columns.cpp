// Counting columns in UTF-8 characters.
#include "core/columns.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

namespace {

// The bit planes of 64 bytes: planes[k] holds bit k of byte i at bit i.
struct bit_planes {
  std::uint64_t b[8];
};

bit_planes planes_of(const unsigned char* p) {
  bit_planes planes{};
#if defined(__SSE2__)
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    // Shifting each 64-bit lane left moves bit k of every byte to its bit 7, which movemask
    // gathers; no bit of one byte reaches another's bit 7.
    for (int k = 7; k >= 0; --k) {
      planes.b[k] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)))
                     << (16 * part);
      v = _mm_slli_epi64(v, 1);
    }
  }
#else
  for (int i = 0; i < 64; ++i) {
    for (int k = 0; k < 8; ++k) planes.b[k] |= static_cast<std::uint64_t>((p[i] >> k) & 1) << i;
  }
#endif
  return planes;
}

// The set bits of a byte by place: places[v][k] is the place of set bit k of v.
constexpr auto places = [] {
  std::array<std::array<std::uint8_t, 8>, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned k = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((v >> bit) & 1) t[v][k++] = static_cast<std::uint8_t>(bit);
  }
  return t;
}();

// Per byte of `x`, the set bits in it and in the bytes below it (at most 64 each). Written out
// because the machines this is built for need not count bits in one instruction.
std::uint64_t running_counts(std::uint64_t x) {
  std::uint64_t s = x - ((x >> 1) & 0x5555555555555555u);
  s = (s & 0x3333333333333333u) + ((s >> 2) & 0x3333333333333333u);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return s * 0x0101010101010101u;
}

// The place of set bit `r` (0-based) of `x`, which has more than `r` set bits, from its
// running counts: the byte first, then the bit in it.
unsigned select_bit(std::uint64_t x, std::uint64_t running, unsigned r) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  // High bit set in the bytes whose running count passes r (counts are at most 64).
  const std::uint64_t past = ((running | highs) - ones * (r + 1)) & highs;
  const unsigned byte = static_cast<unsigned>(std::countr_zero(past)) / 8;
  const auto before = static_cast<unsigned>(((running << 8) >> (8 * byte)) & 0xFF);
  return 8 * byte + places[(x >> (8 * byte)) & 0xFF][r - before];
}

}  // namespace

bool utf8_edges(const char* text, std::size_t size, bool whole, const std::size_t* edges,
                std::size_t count, std::size_t* offsets, std::size_t& columns) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::uint64_t need_in = 0, e0_in = 0, ed_in = 0, f0_in = 0, f4_in = 0;  // from the bytes before
  std::uint64_t bad = 0;
  std::size_t starts_before = 0;
  std::size_t e = 0;
  unsigned char last[64];
  for (std::size_t base = 0; base < size; base += 64) {
    const std::size_t n = std::min<std::size_t>(64, size - base);
    const unsigned char* chunk = p + base;
    if (n < 64) {
      // The last bytes, followed by NULs, which are ASCII and change nothing.
      std::memset(last, 0, sizeof last);
      std::memcpy(last, chunk, n);
      chunk = last;
    }
    const bit_planes pl = planes_of(chunk);
    const std::uint64_t b7 = pl.b[7], b6 = pl.b[6], b5 = pl.b[5], b4 = pl.b[4], b3 = pl.b[3],
                        b2 = pl.b[2], b1 = pl.b[1], b0 = pl.b[0];
    const std::uint64_t in = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t cont = b7 & ~b6;                        // 80-BF
    const std::uint64_t c0_df = b7 & b6 & ~b5;                  // C0-DF
    const std::uint64_t c0_c1 = c0_df & ~b4 & ~b3 & ~b2 & ~b1;  // overlong two-byte leads
    const std::uint64_t l2 = c0_df & ~c0_c1;                    // C2-DF
    const std::uint64_t l3 = b7 & b6 & b5 & ~b4;                // E0-EF
    const std::uint64_t f0_f7 = b7 & b6 & b5 & b4 & ~b3;
    const std::uint64_t f5_f7 = f0_f7 & b2 & (b1 | b0);
    const std::uint64_t l4 = f0_f7 & ~f5_f7;  // F0-F4
    const std::uint64_t e0 = l3 & ~b3 & ~b2 & ~b1 & ~b0;
    const std::uint64_t ed = l3 & b3 & b2 & ~b1 & b0;
    const std::uint64_t f0 = l4 & ~b2 & ~b1 & ~b0;
    const std::uint64_t f4 = l4 & b2 & ~b1 & ~b0;
    const std::uint64_t to_9f = cont & ~b5;   // 80-9F
    const std::uint64_t to_8f = to_9f & ~b4;  // 80-8F
    // The bytes that must continue a character: 1 after a two-byte lead, 2 after a three-byte
    // one, 3 after a four-byte one, and exactly those.
    const std::uint64_t need =
        (l2 << 1) | (l3 << 1) | (l3 << 2) | (l4 << 1) | (l4 << 2) | (l4 << 3) | need_in;
    bad |= ((need ^ cont) & in) | c0_c1 | f5_f7 | (b7 & b6 & b5 & b4 & b3);
    // The second byte's range after E0 (no overlong form), ED (no surrogate), F0 (no overlong
    // form) and F4 (nothing past U+10FFFF).
    bad |= (((e0 << 1) | e0_in) & to_9f) | (((ed << 1) | ed_in) & cont & ~to_9f) |
           (((f0 << 1) | f0_in) & to_8f) | (((f4 << 1) | f4_in) & cont & ~to_8f);
    if (whole && n < 64) bad |= need & ~in;  // a character cut short by the line's end
    need_in = (l2 >> 63) | (l3 >> 63) | (l3 >> 62) | (l4 >> 63) | (l4 >> 62) | (l4 >> 61);
    e0_in = e0 >> 63;
    ed_in = ed >> 63;
    f0_in = f0 >> 63;
    f4_in = f4 >> 63;
    const std::uint64_t starts = ~cont & in;
    const std::uint64_t running = running_counts(starts);
    const std::size_t found = running >> 56;
    for (; e < count && edges[e] < starts_before + found; ++e) {
      offsets[e] =
          base + select_bit(starts, running, static_cast<unsigned>(edges[e] - starts_before));
    }
    starts_before += found;
  }
  if (whole && size % 64 == 0) bad |= need_in;
  if (bad != 0) return false;
  for (; e < count; ++e) offsets[e] = size;
  columns = count == 0 ? 0 : std::min(starts_before, edges[count - 1]);
  return true;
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
  return utf8_skip(p, size, limit).columns;
}

}  // namespace quorvane
