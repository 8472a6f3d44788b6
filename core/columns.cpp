// Counting columns in UTF-8 characters.
#include "core/columns.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The AVX2 finder is built for x86-64 by compilers that build a function for instructions the
// rest of the program does not use, and chosen only where the processor has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVANE_AVX2_EDGES 1
#include <immintrin.h>
#else
#define QUORVANE_AVX2_EDGES 0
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

// 64 bytes at a time, as bit planes: each test of a byte's bits is one operation on 64 bytes.
bool edges_in_bit_planes(const char* text, std::size_t size, std::size_t, bool whole,
                         const std::size_t* edges, std::size_t count, std::size_t* offsets,
                         std::size_t& columns) {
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

#if QUORVANE_AVX2_EDGES
#define QUORVANE_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

// Byte i of the result is byte i - n of the 64 bytes `previous` then `current` (0 < n < 16).
template <int n>
QUORVANE_AVX2 inline __m256i bytes_before(__m256i current, __m256i previous) {
  return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 16 - n);
}

// Looks up each byte's low nibble in `table`, the same 16 values in both halves.
QUORVANE_AVX2 inline __m256i look_up(__m256i table, __m256i nibbles) {
  return _mm256_shuffle_epi8(table, nibbles);
}

QUORVANE_AVX2 inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The faults of the 32 bytes `current`, which follow the bytes `previous`: a byte i not zero
// where byte i (with the bytes before it) breaks a rule of well-formed UTF-8 (RFC 3629). Each
// pair of a byte and the one before it is looked up by three nibbles in tables of the faults
// they may show (after Keiser and Lemire, "Validating UTF-8 in less than one instruction per
// byte", 2021); what is left is a continuation byte where none is due or none where one is, two
// and three bytes after a lead.
QUORVANE_AVX2 inline __m256i utf8_faults(__m256i current, __m256i previous) {
  // The faults a pair of bytes can show, one bit each; a pair shows a fault when all three of
  // its nibbles allow it.
  constexpr char too_short = 1 << 0;     // a lead, then no continuation
  constexpr char too_long = 1 << 1;      // ASCII, then a continuation
  constexpr char overlong_3 = 1 << 2;    // E0, then 80-9F
  constexpr char too_large = 1 << 3;     // F4, then 90-BF; F5-FF, then 90-BF
  constexpr char surrogate = 1 << 4;     // ED, then A0-BF
  constexpr char overlong_2 = 1 << 5;    // C0 or C1, then a continuation
  constexpr char too_large_80 = 1 << 6;  // F5-FF, then 80-8F
  constexpr char overlong_4 = 1 << 6;    // F0, then 80-8F
  constexpr char two_continuations = static_cast<char>(1 << 7);
  constexpr char any_low = too_short | too_long | two_continuations;
  const __m256i first_high = _mm256_setr_epi8(
      too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long,
      two_continuations, two_continuations, two_continuations, two_continuations,
      too_short | overlong_2, too_short, too_short | overlong_3 | surrogate,
      too_short | too_large | too_large_80 | overlong_4, too_long, too_long, too_long, too_long,
      too_long, too_long, too_long, too_long, two_continuations, two_continuations,
      two_continuations, two_continuations, too_short | overlong_2, too_short,
      too_short | overlong_3 | surrogate, too_short | too_large | too_large_80 | overlong_4);
  constexpr char large = any_low | too_large | too_large_80;
  const __m256i first_low = _mm256_setr_epi8(
      any_low | overlong_3 | overlong_2 | overlong_4, any_low | overlong_2, any_low, any_low,
      any_low | too_large, large, large, large, large, large, large, large, large,
      large | surrogate, large, large, any_low | overlong_3 | overlong_2 | overlong_4,
      any_low | overlong_2, any_low, any_low, any_low | too_large, large, large, large, large,
      large, large, large, large, large | surrogate, large, large);
  constexpr char continuation = too_long | overlong_2 | two_continuations;
  const __m256i second_high = _mm256_setr_epi8(
      too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
      continuation | overlong_3 | too_large_80 | overlong_4, continuation | overlong_3 | too_large,
      continuation | surrogate | too_large, continuation | surrogate | too_large, too_short,
      too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
      too_short, too_short, too_short, continuation | overlong_3 | too_large_80 | overlong_4,
      continuation | overlong_3 | too_large, continuation | surrogate | too_large,
      continuation | surrogate | too_large, too_short, too_short, too_short, too_short);
  const __m256i before_1 = bytes_before<1>(current, previous);
  const __m256i pair_faults = _mm256_and_si256(
      _mm256_and_si256(look_up(first_high, high_nibbles(before_1)),
                       look_up(first_low, _mm256_and_si256(before_1, _mm256_set1_epi8(0x0F)))),
      look_up(second_high, high_nibbles(current)));
  // Two bytes after a lead of three or four bytes, or three after one of four, a continuation
  // is due: the bytes E0-FF two before, or F0-FF three before, are those above 7F once E0 - 80
  // and F0 - 80 are taken from them.
  const __m256i third = _mm256_subs_epu8(bytes_before<2>(current, previous),
                                         _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(bytes_before<3>(current, previous),
                                          _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i due =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  // The two-continuations bit is a fault only where no continuation was due, and its absence
  // where one was.
  return _mm256_xor_si256(due, pair_faults);
}

// Bytes at the end of `v` that begin a character longer than the bytes left after them.
QUORVANE_AVX2 inline __m256i cut_short(__m256i v) {
  const __m256i last_leads =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                       static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(v, last_leads);
}

// The place of set bit `r` (0-based) of `starts`, which has more than `r` set bits.
QUORVANE_AVX2 inline std::size_t nth_start(std::uint32_t starts, std::size_t r) {
  return _tzcnt_u32(_pdep_u32(std::uint32_t{1} << r, starts));
}

// The edges among the columns that start in 32 bytes at `base` (set bits of `starts`), after
// `starts_before` columns in the bytes before them, taken block by block; `e` is the first edge
// not found yet.
struct edge_walk {
  const std::size_t* edges;
  std::size_t count;
  std::size_t* offsets;
  std::size_t e = 0;
  std::size_t starts_before = 0;

  QUORVANE_AVX2 void operator()(std::size_t base, std::uint32_t starts) {
    const std::size_t limit = starts_before + static_cast<std::size_t>(_mm_popcnt_u32(starts));
    // The rest, when the last edge is among these columns; else those before it, which stops
    // the walk with no test of the count.
    if (e < count) {
      if (edges[count - 1] < limit) {
        for (; e < count; ++e) offsets[e] = base + nth_start(starts, edges[e] - starts_before);
      } else {
        for (; edges[e] < limit; ++e)
          offsets[e] = base + nth_start(starts, edges[e] - starts_before);
      }
    }
    starts_before = limit;
  }
};

// The bytes of `v` that begin characters: those not from 80 to BF, which as signed bytes are
// those above -65.
QUORVANE_AVX2 inline std::uint32_t starts_in(__m256i v) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-65))));
}

// The bytes of `text` 32 at a time with AVX2: the faults, and the starts of characters handed
// to `take(base, starts)` block by block (the last block's bytes past `size` left out). Returns
// whether the bytes are well-formed.
template <class starts_taker>
QUORVANE_AVX2 __attribute__((always_inline)) inline bool check_in_blocks(
    const char* text, std::size_t size, std::size_t readable, bool whole, starts_taker& take) {
  __m256i previous = _mm256_setzero_si256();
  __m256i faults = _mm256_setzero_si256();
  std::size_t base = 0;
  for (; base + 32 <= size; base += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + base));
    faults = _mm256_or_si256(faults, utf8_faults(v, previous));
    previous = v;
    take(base, starts_in(v));
  }
  if (base < size) {
    // The last bytes, followed by NULs, which are ASCII: with `whole` a character cut short
    // shows as such before them, and without, the faults past the bytes are left out.
    const std::size_t n = size - base;
    const __m256i inside = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(static_cast<char>(n)),
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
    __m256i v;
    if (base + 32 <= readable) {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + base));
    } else {
      char last[32] = {};
      std::memcpy(last, text + base, n);
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
    }
    v = _mm256_and_si256(v, inside);
    __m256i found = utf8_faults(v, previous);
    if (!whole) found = _mm256_and_si256(found, inside);
    faults = _mm256_or_si256(faults, found);
    take(base, starts_in(v) & ((std::uint32_t{1} << n) - 1));
  } else if (whole) {
    faults = _mm256_or_si256(faults, cut_short(previous));
  }
  return _mm256_testz_si256(faults, faults);
}

// 32 bytes at a time with AVX2: the faults and the starts of characters as above, the edges
// walked block by block.
QUORVANE_AVX2 bool edges_with_avx2(const char* text, std::size_t size, std::size_t readable,
                                   bool whole, const std::size_t* edges, std::size_t count,
                                   std::size_t* offsets, std::size_t& columns) {
  edge_walk walk{edges, count, offsets};
  if (!check_in_blocks(text, size, readable, whole, walk)) return false;
  for (std::size_t e = walk.e; e < count; ++e) offsets[e] = size;
  columns = count == 0 ? 0 : std::min(walk.starts_before, edges[count - 1]);
  return true;
}

#define QUORVANE_AVX512 __attribute__((target("avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vbmi2")))

// The most bytes whose starts edges_with_compress() lays out; longer text is walked.
constexpr std::size_t compress_limit = 4096;

// The starts of characters of up to compress_limit bytes, block by block.
struct start_masks {
  std::uint32_t starts[compress_limit / 32];
  std::size_t blocks = 0;

  void operator()(std::size_t, std::uint32_t block_starts) { starts[blocks++] = block_starts; }
};

// The same check; then the place of every start is written out in order, a block at a time by
// AVX-512's compress, so that each edge is one look-up with no branch on the text.
QUORVANE_AVX512 bool edges_with_compress(const char* text, std::size_t size, std::size_t readable,
                                         bool whole, const std::size_t* edges, std::size_t count,
                                         std::size_t* offsets, std::size_t& columns) {
  if (size > compress_limit)
    return edges_with_avx2(text, size, readable, whole, edges, count, offsets, columns);
  start_masks masks;
  if (!check_in_blocks(text, size, readable, whole, masks)) return false;
  // Room for a whole vector written at the last start, and for the place past the last one.
  alignas(64) std::uint16_t places[compress_limit + 32];
  const __m512i iota = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  std::size_t found = 0;
  for (std::size_t b = 0; b < masks.blocks; ++b) {
    const __m512i at = _mm512_add_epi16(iota, _mm512_set1_epi16(static_cast<short>(32 * b)));
    _mm512_storeu_si512(places + found, _mm512_maskz_compress_epi16(masks.starts[b], at));
    found += static_cast<std::size_t>(_mm_popcnt_u32(masks.starts[b]));
  }
  places[found] = static_cast<std::uint16_t>(size);
  for (std::size_t e = 0; e < count; ++e) offsets[e] = places[std::min(edges[e], found)];
  columns = count == 0 ? 0 : std::min(found, edges[count - 1]);
  return true;
}
#endif

}  // namespace

std::vector<named_edges_finder> utf8_edges_finders() {
  std::vector<named_edges_finder> finders{{"bit_planes", edges_in_bit_planes}};
#if QUORVANE_AVX2_EDGES
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt")) {
    finders.push_back({"avx2", edges_with_avx2});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2"))
      finders.push_back({"avx512_compress", edges_with_compress});
  }
#endif
  return finders;
}

utf8_edges_finder fastest_utf8_edges() {
  static const utf8_edges_finder fastest = utf8_edges_finders().back().find;
  return fastest;
}

std::size_t utf8_columns(const char* p, std::size_t size, std::size_t limit) {
  return utf8_skip(p, size, limit).columns;
}

}  // namespace quorvane
