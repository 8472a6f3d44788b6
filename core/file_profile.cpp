// The file profile: lines from the one line reader, counted column by column.
#include "core/file_profile.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/compressed_input.h"
#include "core/parallel_run.h"
#include "core/worker_group.h"

namespace quorvane {

namespace {

constexpr std::size_t limit = file_profile::column_limit;
constexpr std::size_t chunk = 16;                            // columns counted in one step
constexpr std::size_t chunks = (limit + chunk - 1) / chunk;  // 2048
constexpr std::size_t words = (chunks * chunk + 63) / 64;    // 64-column masks of one line
constexpr unsigned batch_lines = 255;                        // what an 8-bit counter holds
constexpr std::uint16_t endless = static_cast<std::uint16_t>(limit);

// Counts lines column by column. Each line adds to 8-bit counters, 16 columns a step; every
// 255 lines they are added into the 64-bit totals and cleared, so a line costs a few
// instructions per 16 bytes. The line's non-space bytes are also kept as a bit mask, from which
// the spaces around each word are taken word by word rather than byte by byte.
class column_counter {
 public:
  column_counter()
      : small_non_space_(new unsigned char[chunks * chunk]()),
        small_digits_(new unsigned char[chunks * chunk]()),
        masks_(new std::uint16_t[words * 4]()) {
    profile_.non_space.assign(limit, 0);
    profile_.digits.assign(limit, 0);
    profile_.spaces_before.assign(limit, 0);
    profile_.spaces_after.assign(limit, 0);
  }

  void operator()(const text_line& line) {
    file_profile& p = profile_;
    p.shortest = p.lines == 0 ? line.length : std::min<std::uint64_t>(p.shortest, line.length);
    p.longest = std::max<std::uint64_t>(p.longest, line.length);
    ++p.lines;
    const bool longer = line.length > limit;
    p.longer += longer ? 1 : 0;
    if (longer) {
      // A line within one block comes whole; of one held across blocks, the reader tells.
      const bool past =
          line.dropped_non_space ||
          std::any_of(
              line.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(line.bytes.size(), limit)),
              line.bytes.end(), [](char c) { return c != ' '; });
      p.past_limit += past ? 1 : 0;
    }
    const std::size_t n = std::min(line.bytes.size(), limit);
    const std::size_t used = (n + chunk - 1) / chunk;
    count_columns(line.bytes.data(), n);
    note_spaces(used, longer);
    batch_chunks_ = std::max(batch_chunks_, used);
    if (++batch_ == batch_lines) add_batch();
  }

  file_profile take(std::uint64_t line_feeds) {
    add_batch();
    file_profile& p = profile_;
    p.line_feeds = line_feeds;
    const std::size_t columns = static_cast<std::size_t>(std::min<std::uint64_t>(p.longest, limit));
    p.non_space.resize(columns);
    p.digits.resize(columns);
    p.spaces_before.resize(columns);
    p.spaces_after.resize(columns);
    return std::move(p);
  }

 private:
  // Adds the line's first `n` bytes to the small counters and leaves its non-space mask in
  // masks_, one bit per column, bits beyond `n` clear.
  void count_columns(const char* bytes, std::size_t n) {
    const std::size_t whole = n / chunk;
    const std::size_t rest = n % chunk;
    for (std::size_t k = 0; k < whole; ++k) count_chunk(bytes + k * chunk, k);
    std::size_t used = whole;
    if (rest > 0) {
      // The last bytes padded with spaces, which count for nothing.
      char tail[chunk];
      std::memset(tail, ' ', chunk);
      std::memcpy(tail, bytes + whole * chunk, rest);
      count_chunk(tail, whole);
      ++used;
    }
    // The 64-column word that holds the last chunk reads all four of its chunks.
    for (std::size_t k = used; k % 4 != 0; ++k) masks_[k] = 0;
  }

#if defined(__SSE2__)
  void count_chunk(const char* bytes, std::size_t k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    auto* non_space = reinterpret_cast<__m128i*>(small_non_space_.get() + k * chunk);
    _mm_storeu_si128(non_space, _mm_add_epi8(_mm_loadu_si128(non_space),
                                             _mm_andnot_si128(space, _mm_set1_epi8(1))));
    const __m128i from_zero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit =
        _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);  // 0..9
    auto* digits = reinterpret_cast<__m128i*>(small_digits_.get() + k * chunk);
    _mm_storeu_si128(digits, _mm_sub_epi8(_mm_loadu_si128(digits), digit));
    masks_[k] = static_cast<std::uint16_t>(~_mm_movemask_epi8(space));
  }
#else
  void count_chunk(const char* bytes, std::size_t k) {
    unsigned char* non_space = small_non_space_.get() + k * chunk;
    unsigned char* digits = small_digits_.get() + k * chunk;
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < chunk; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      non_space[i] += c != ' ';
      digits[i] += static_cast<unsigned char>(c - '0') < 10;
      mask |= static_cast<std::uint16_t>((c != ' ') << i);
    }
    masks_[k] = mask;
  }
#endif

  // Walks the words of the line (runs of non-space bytes) through masks_ and raises the most
  // spaces seen before each word's first column and after its last. `used` chunks hold the
  // line; `longer` says that bytes beyond the limit, unseen, follow.
  void note_spaces(std::size_t used, bool longer) {
    std::uint16_t* before = profile_.spaces_before.data();
    std::uint16_t* after = profile_.spaces_after.data();
    std::size_t last_end = 0;  // column of the last non-space byte so far; 0: none yet
    std::uint64_t carry = 0;   // whether the column before this word of bits is non-space
    const std::size_t word_count = (used + 3) / 4;
    for (std::size_t w = 0; w < word_count; ++w) {
      const std::uint16_t* m = masks_.get() + 4 * w;
      const std::uint64_t bits = std::uint64_t{m[0]} | std::uint64_t{m[1]} << 16 |
                                 std::uint64_t{m[2]} << 32 | std::uint64_t{m[3]} << 48;
      // A bit set where a column differs from the one before it: a word starts there, or the
      // column after a word's end.
      std::uint64_t changes = bits ^ (bits << 1 | carry);
      carry = bits >> 63;
      while (changes != 0) {
        const int bit = std::countr_zero(changes);
        changes &= changes - 1;
        const std::size_t column = w * 64 + static_cast<std::size_t>(bit) + 1;
        if ((bits >> bit & 1) != 0) {
          const auto spaces = static_cast<std::uint16_t>(column - last_end - 1);
          before[column - 1] = std::max(before[column - 1], spaces);
          if (last_end != 0) after[last_end - 1] = std::max(after[last_end - 1], spaces);
        } else {
          last_end = column - 1;
        }
      }
    }
    if (carry != 0) last_end = word_count * 64;
    if (last_end != 0) {
      // Beyond the limit the bytes are unseen: only the spaces up to it are known.
      const auto spaces = longer ? static_cast<std::uint16_t>(limit - last_end) : endless;
      after[last_end - 1] = std::max(after[last_end - 1], spaces);
    }
  }

  void add_batch() {
    const std::size_t columns = std::min(batch_chunks_ * chunk, limit);
    std::uint64_t* non_space = profile_.non_space.data();
    std::uint64_t* digits = profile_.digits.data();
    unsigned char* small_non_space = small_non_space_.get();
    unsigned char* small_digits = small_digits_.get();
    for (std::size_t c = 0; c < columns; ++c) {
      non_space[c] += small_non_space[c];
      digits[c] += small_digits[c];
    }
    std::memset(small_non_space, 0, batch_chunks_ * chunk);
    std::memset(small_digits, 0, batch_chunks_ * chunk);
    batch_ = 0;
    batch_chunks_ = 0;
  }

  file_profile profile_;
  std::unique_ptr<unsigned char[]> small_non_space_;
  std::unique_ptr<unsigned char[]> small_digits_;
  std::unique_ptr<std::uint16_t[]> masks_;
  unsigned batch_ = 0;            // lines in the small counters
  std::size_t batch_chunks_ = 0;  // chunks of the longest of them
};

// Adds the profile of more lines to `into`: counts add up, the most spaces are the larger.
void add_profile(file_profile& into, const file_profile& more) {
  // A part may hold line feeds and no line start of its own.
  into.line_feeds += more.line_feeds;
  if (more.lines == 0) return;
  into.shortest = into.lines == 0 ? more.shortest : std::min(into.shortest, more.shortest);
  into.longest = std::max(into.longest, more.longest);
  into.lines += more.lines;
  into.longer += more.longer;
  into.past_limit += more.past_limit;
  const std::size_t columns = std::max(into.columns(), more.columns());
  into.non_space.resize(columns);
  into.digits.resize(columns);
  into.spaces_before.resize(columns);
  into.spaces_after.resize(columns);
  for (std::size_t c = 0; c < more.columns(); ++c) {
    into.non_space[c] += more.non_space[c];
    into.digits[c] += more.digits[c];
    into.spaces_before[c] = std::max(into.spaces_before[c], more.spaces_before[c]);
    into.spaces_after[c] = std::max(into.spaces_after[c], more.spaces_after[c]);
  }
}

// A column_counter fed through a line reader, as a range_reader feeds its lines.
struct counted_lines {
  line_reader& reader;
  column_counter& counter;
  void feed(const char* data, std::size_t size) { reader.feed(data, size, counter); }
  std::size_t open_line_length() const { return reader.open_line_length(); }
};

// Profiles a regular file in parts, one thread per part. A part takes the lines that start in
// its byte range, whole; the profiles of the parts add up to the profile of the file read in one
// pass.
class part_profiler {
 public:
  part_profiler(file_descriptor& in, std::uint64_t size, unsigned parts,
                const profile_options& options)
      : in_(in), size_(size), parts_(parts), options_(options), group_(options.interrupt) {}

  std::optional<file_profile> run() {
    std::vector<file_profile> results(parts_);
    std::function<void(std::uint64_t)> progress;
    if (options_.progress)
      progress = [this](std::uint64_t done) { options_.progress(done, size_); };
    const bool whole = group_.run(
        parts_, [this, &results](unsigned part) { results[part] = profile_part(part); }, progress);
    if (!whole) return std::nullopt;
    file_profile total;
    for (const file_profile& part : results) add_profile(total, part);
    return total;
  }

 private:
  // Whether to go on; counts `bytes` as done.
  bool step(std::uint64_t bytes) {
    group_.add_done(bytes);
    return !group_.stopping();
  }

  file_profile profile_part(unsigned part) {
    range_options ranged;
    ranged.rule = options_.rule;
    ranged.block_size = options_.block_size;
    ranged.count_line_feeds = options_.rule == line_rule::cr;
    range_reader ranges(ranged);
    line_reader reader(options_.rule, limit);
    reader.watch_dropped_bytes();
    auto counter = std::make_unique<column_counter>();
    counted_lines lines{reader, *counter};
    const byte_range range{size_ * part / parts_, size_ * (part + 1) / parts_};
    if (!ranges.read(in_, range, lines, [this](std::uint64_t bytes) { return step(bytes); }))
      return file_profile{};
    reader.finish(*counter);
    return counter->take(ranges.facts().line_feeds);
  }

  file_descriptor& in_;
  const std::uint64_t size_;
  const unsigned parts_;
  const profile_options& options_;
  worker_group group_;
};

}  // namespace

std::optional<file_profile> profile_file(file_descriptor& in, const profile_options& options) {
  const std::optional<std::uint64_t> regular_size = in.regular_size();
  const std::uint64_t total = regular_size.value_or(0);
  // A compressed stream can only be read from its start on: in one pass.
  if (regular_size && compression_of_file(in) == compression::none) {
    // Automatically, one part per MiB at least, so that a small file takes no threads.
    const std::uint64_t parts = std::min<std::uint64_t>(
        options.jobs != 0 ? options.jobs : plan_chunks(0, total).workers, total);
    if (parts > 1) {
      part_profiler profiler(in, total, static_cast<unsigned>(parts), options);
      return profiler.run();
    }
  }
  line_reader reader(options.rule, limit);
  reader.watch_dropped_bytes();
  line_end_counter ends(options.rule == line_rule::cr);
  auto counter = std::make_unique<column_counter>();
  stream_options stream;
  stream.block_size = options.block_size;
  stream.interrupt = options.interrupt;
  if (options.progress) {
    stream.progress = [&](std::uint64_t done) { options.progress(done, total); };
  }
  auto count = [&](const char* data, std::size_t size) {
    ends.add(data, size);
    reader.feed(data, size, *counter);
  };
  if (!stream_input(in, count, stream)) return std::nullopt;
  reader.finish(*counter);
  return counter->take(ends.facts().line_feeds);
}

std::optional<file_profile> profile_file(const std::string& path, const profile_options& options) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return profile_file(in, options);
}

}  // namespace quorvane
