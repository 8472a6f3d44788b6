// The file profile: lines from the one line reader, counted column by column.
#include "core/file_profile.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/compressed_input.h"
#include "core/parallel_run.h"
#include "core/worker_group.h"

namespace quorvane {

namespace {

constexpr std::size_t limit = file_profile::column_limit;
constexpr std::size_t band = 16;                          // a band: the columns counted in one step
constexpr std::size_t bands = (limit + band - 1) / band;  // 2048
constexpr std::size_t words = (bands * band + 63) / 64;   // 64-column masks of one line
constexpr unsigned batch_lines = 255;                     // what an 8-bit counter holds
constexpr std::uint16_t endless = static_cast<std::uint16_t>(limit);

// Counts lines column by column. Each line adds to 8-bit counters, a band of 16 columns a step;
// every 255 lines they are added into the 64-bit totals and cleared, so a line costs a few
// instructions per 16 bytes. The line's non-space bytes are also kept as a bit mask, from which
// the spaces around each word are taken word by word rather than byte by byte.
class column_counter {
 public:
  column_counter()
      : small_non_space_(new unsigned char[bands * band]()),
        small_digits_(new unsigned char[bands * band]()),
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
    const std::size_t used = (n + band - 1) / band;
    count_columns(line.bytes.data(), n);
    note_spaces(used, longer);
    batch_bands_ = std::max(batch_bands_, used);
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
    const std::size_t whole = n / band;
    const std::size_t rest = n % band;
    for (std::size_t k = 0; k < whole; ++k) count_band(bytes + k * band, k);
    std::size_t used = whole;
    if (rest > 0) {
      // The last bytes padded with spaces, which count for nothing.
      char tail[band];
      std::memset(tail, ' ', band);
      std::memcpy(tail, bytes + whole * band, rest);
      count_band(tail, whole);
      ++used;
    }
    // The 64-column word that holds the last band reads all four of its bands.
    for (std::size_t k = used; k % 4 != 0; ++k) masks_[k] = 0;
  }

#if defined(__SSE2__)
  void count_band(const char* bytes, std::size_t k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    auto* non_space = reinterpret_cast<__m128i*>(small_non_space_.get() + k * band);
    _mm_storeu_si128(non_space, _mm_add_epi8(_mm_loadu_si128(non_space),
                                             _mm_andnot_si128(space, _mm_set1_epi8(1))));
    const __m128i from_zero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit =
        _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);  // 0..9
    auto* digits = reinterpret_cast<__m128i*>(small_digits_.get() + k * band);
    _mm_storeu_si128(digits, _mm_sub_epi8(_mm_loadu_si128(digits), digit));
    masks_[k] = static_cast<std::uint16_t>(~_mm_movemask_epi8(space));
  }
#else
  void count_band(const char* bytes, std::size_t k) {
    unsigned char* non_space = small_non_space_.get() + k * band;
    unsigned char* digits = small_digits_.get() + k * band;
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < band; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      non_space[i] += c != ' ';
      digits[i] += static_cast<unsigned char>(c - '0') < 10;
      mask |= static_cast<std::uint16_t>((c != ' ') << i);
    }
    masks_[k] = mask;
  }
#endif

  // Walks the words of the line (runs of non-space bytes) through masks_ and raises the most
  // spaces seen before each word's first column and after its last. `used` bands hold the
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
    const std::size_t columns = std::min(batch_bands_ * band, limit);
    std::uint64_t* non_space = profile_.non_space.data();
    std::uint64_t* digits = profile_.digits.data();
    unsigned char* small_non_space = small_non_space_.get();
    unsigned char* small_digits = small_digits_.get();
    for (std::size_t c = 0; c < columns; ++c) {
      non_space[c] += small_non_space[c];
      digits[c] += small_digits[c];
    }
    std::memset(small_non_space, 0, batch_bands_ * band);
    std::memset(small_digits, 0, batch_bands_ * band);
    batch_ = 0;
    batch_bands_ = 0;
  }

  file_profile profile_;
  std::unique_ptr<unsigned char[]> small_non_space_;
  std::unique_ptr<unsigned char[]> small_digits_;
  std::unique_ptr<std::uint16_t[]> masks_;
  unsigned batch_ = 0;           // lines in the small counters
  std::size_t batch_bands_ = 0;  // bands of the longest of them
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

// The bytes of a line that the utf8 rule counts one by one (see profile_options::columns).
constexpr std::size_t utf8_look = max_column_bytes * (limit + 1);

// The columns of `profile` as fields would see them.
column_fit fit_of(const file_profile& profile) {
  column_fit fit;
  fit.one_length = profile.lines > 0 && profile.shortest == profile.longest;
  std::size_t last = profile.columns();
  while (last > 0 && profile.non_space[last - 1] == 0) --last;
  for (std::size_t c = 0; c < last; ++c) fit.gaps += profile.non_space[c] == 0 ? 1 : 0;
  return fit;
}

// The profiles of some lines by kind: the lines of ASCII bytes, on which both column rules
// agree, once; the others under each rule, as long as they may be UTF-8 text (under the
// rule not asked for, only for as long).
struct profile_parts {
  file_profile ascii;
  file_profile bytes;
  file_profile utf8;
  bool invalid = false;     // some line holds a byte that is no part of a UTF-8 character
  bool multi_byte = false;  // some line holds a character of several bytes
  std::uint64_t line_feeds = 0;
  // The lines profiled, and the first of them as the rule asked for sees their columns.
  std::uint64_t lines = 0;
  std::vector<std::string> first_lines;

  void add(const profile_parts& more) {
    // Those of the later part follow while every line before it is among them.
    if (first_lines.size() == lines) {
      for (const std::string& line : more.first_lines) {
        if (first_lines.size() == file_profile::first_lines_kept) break;
        first_lines.push_back(line);
      }
    }
    lines += more.lines;
    add_profile(ascii, more.ascii);
    add_profile(bytes, more.bytes);
    add_profile(utf8, more.utf8);
    invalid = invalid || more.invalid;
    multi_byte = multi_byte || more.multi_byte;
    line_feeds += more.line_feeds;
  }

  // The profile under `rule`, with the fits of both rules when the lines are UTF-8 text.
  file_profile finish(column_rule rule) const {
    file_profile under_bytes = ascii;
    add_profile(under_bytes, bytes);
    file_profile under_utf8 = ascii;
    add_profile(under_utf8, utf8);
    file_profile& profile = rule == column_rule::bytes ? under_bytes : under_utf8;
    if (multi_byte && !invalid) {
      profile.fits = file_profile::rule_fits{fit_of(under_bytes), fit_of(under_utf8)};
    }
    profile.line_feeds = line_feeds;
    profile.first_lines = first_lines;
    return std::move(profile);
  }
};

// Counts lines under a column rule. A line whose first bytes are ASCII is counted once, as
// both rules see it; any other is counted under the rule asked for and, while the lines may
// be UTF-8 text, under the other one too. Under the utf8 rule a line is handed to its
// column_counter as one byte per column: the column's byte when it is ASCII, else 0x80,
// which is neither a space nor a digit. The first `skip` lines and those that start with
// `comment` (when not empty) are left out before any of this.
class rule_counter {
 public:
  rule_counter(column_rule rule, std::uint64_t skip, std::string comment)
      : rule_(rule),
        skip_left_(skip),
        comment_(std::move(comment)),
        ascii_(std::make_unique<column_counter>()),
        image_(new char[limit]) {}

  void operator()(const text_line& line) {
    if (skip_left_ > 0) {
      --skip_left_;
      return;
    }
    if (!comment_.empty() && line.bytes.starts_with(comment_)) return;
    ++lines_;
    if (is_ascii(line.bytes.data(), std::min(line.bytes.size(), utf8_look))) {
      keep_first(line.bytes);
      (*ascii_)(line);
      return;
    }
    const bool under_utf8 = rule_ == column_rule::utf8;
    if (under_utf8 || !invalid_) {
      const text_line columns = utf8_columns_of(line);
      if (under_utf8) keep_first(columns.bytes);
      if (under_utf8 || !invalid_) counter(utf8_)(columns);
    }
    if (!under_utf8) keep_first(line.bytes);
    if (!under_utf8 || !invalid_) counter(bytes_)(line);
  }

  profile_parts take(std::uint64_t line_feeds) {
    profile_parts parts;
    parts.ascii = ascii_->take(0);
    if (bytes_) parts.bytes = bytes_->take(0);
    if (utf8_) parts.utf8 = utf8_->take(0);
    parts.invalid = invalid_;
    parts.multi_byte = multi_byte_;
    parts.line_feeds = line_feeds;
    parts.lines = lines_;
    parts.first_lines = std::move(first_lines_);
    return parts;
  }

 private:
  void keep_first(std::string_view columns) {
    if (first_lines_.size() < file_profile::first_lines_kept) {
      first_lines_.emplace_back(columns.substr(0, limit));
    }
  }

  static column_counter& counter(std::unique_ptr<column_counter>& c) {
    if (!c) c = std::make_unique<column_counter>();
    return *c;
  }

  // The line as the utf8 rule's columns, one byte each, up to the limit; notes whether it is
  // UTF-8 text.
  text_line utf8_columns_of(const text_line& line) {
    const char* const p = line.bytes.data();
    const std::size_t look = std::min(line.bytes.size(), utf8_look);
    // A line kept short of its end may end its looked-at bytes inside a character.
    const bool cut_short = look < line.length;
    bool past = line.dropped_non_space;
    std::size_t at = 0;
    std::size_t n = 0;
    while (at < look) {
      const auto c = static_cast<unsigned char>(p[at]);
      std::size_t size = 1;
      if (c >= 0x80) {
        size = utf8_column_size(p + at, look - at);
        if (size > 1) {
          multi_byte_ = true;
        } else if (!cut_short || at + max_column_bytes <= look) {
          invalid_ = true;
        }
      }
      if (n < limit) {
        image_[n] = c < 0x80 ? static_cast<char>(c) : '\x80';
      } else if (c != ' ') {
        past = true;
      }
      at += size;
      ++n;
    }
    for (std::size_t i = look; i < line.bytes.size() && !past; ++i) past = p[i] != ' ';
    const std::size_t shown = std::min(n, limit);
    return text_line{std::string_view(image_.get(), shown), n + (line.length - look),
                     image_.get() + shown, past};
  }

  column_rule rule_;
  std::uint64_t skip_left_;
  std::string comment_;
  std::uint64_t lines_ = 0;
  std::vector<std::string> first_lines_;
  std::unique_ptr<column_counter> ascii_;
  std::unique_ptr<column_counter> bytes_;
  std::unique_ptr<column_counter> utf8_;
  std::unique_ptr<char[]> image_;
  bool invalid_ = false;
  bool multi_byte_ = false;
};

// A rule_counter fed through a line reader, as a range_reader feeds its lines.
struct counted_lines {
  line_reader& reader;
  rule_counter& counter;
  void feed(const char* data, std::size_t size) { reader.feed(data, size, counter); }
  std::size_t open_line_length() const { return reader.open_line_length(); }
};

// Profiles a regular file in parts, one thread per part. A part takes the lines that start in
// its byte range, whole; the profiles of the parts add up to the profile of the file read in one
// pass.
class part_profiler {
 public:
  // Profiles the lines that start at `from` (a line start) or later.
  part_profiler(file_descriptor& in, std::uint64_t from, std::uint64_t size, unsigned parts,
                const profile_options& options)
      : in_(in),
        from_(from),
        size_(size),
        parts_(parts),
        options_(options),
        group_(options.interrupt) {}

  std::optional<file_profile> run() {
    std::vector<profile_parts> results(parts_);
    std::function<void(std::uint64_t)> progress;
    if (options_.progress)
      progress = [this](std::uint64_t done) { options_.progress(from_ + done, size_); };
    const bool whole = group_.run(
        parts_, [this, &results](unsigned part) { results[part] = profile_part(part); }, progress);
    if (!whole) return std::nullopt;
    profile_parts total;
    for (const profile_parts& part : results) total.add(part);
    return total.finish(options_.columns);
  }

 private:
  // Whether to go on; counts `bytes` as done.
  bool step(std::uint64_t bytes) {
    group_.add_done(bytes);
    return !group_.stopping();
  }

  profile_parts profile_part(unsigned part) {
    range_options ranged;
    ranged.rule = options_.rule;
    ranged.block_size = options_.block_size;
    ranged.count_line_feeds = options_.rule == line_rule::cr;
    range_reader ranges(ranged);
    line_reader reader(options_.rule, std::max(utf8_look, options_.comment.size()));
    reader.watch_dropped_bytes();
    rule_counter counter(options_.columns, 0, options_.comment);
    counted_lines lines{reader, counter};
    const std::uint64_t bytes = size_ - from_;
    const byte_range range{from_ + bytes * part / parts_, from_ + bytes * (part + 1) / parts_};
    if (!ranges.read(in_, range, lines, [this](std::uint64_t bytes) { return step(bytes); }))
      return profile_parts{};
    reader.finish(counter);
    return counter.take(ranges.facts().line_feeds);
  }

  file_descriptor& in_;
  const std::uint64_t from_;
  const std::uint64_t size_;
  const unsigned parts_;
  const profile_options& options_;
  worker_group group_;
};

}  // namespace

std::optional<file_profile> profile_file(file_descriptor& in, const profile_options& options) {
  const std::optional<std::uint64_t> regular_size = in.regular_size();
  const std::uint64_t total = regular_size.value_or(0);
  // A compressed stream can only be read from its start on: in one pass, which leaves out the
  // lines to skip as it reads them, as it does from a pipe.
  const bool in_place = regular_size && compression_of_file(in) == compression::none;
  std::uint64_t from = 0;
  if (in_place) {
    // The lines to skip are found once and never read again: the parts divide what follows
    // them, and one pass starts behind them.
    if (options.skip_lines > 0) {
      const std::optional<std::uint64_t> after =
          offset_after_lines(in, options.rule, options.skip_lines, options.interrupt);
      if (!after) return std::nullopt;
      from = *after;
    }
    // Automatically, one part per MiB at least, so that a small file takes no threads.
    const std::uint64_t parts = std::min<std::uint64_t>(
        options.jobs != 0 ? options.jobs : plan_chunks(0, total - from).workers, total - from);
    if (parts > 1) {
      part_profiler profiler(in, from, total, static_cast<unsigned>(parts), options);
      return profiler.run();
    }
    in.seek(from);
  }
  line_reader reader(options.rule, std::max(utf8_look, options.comment.size()));
  reader.watch_dropped_bytes();
  line_end_counter ends(options.rule == line_rule::cr);
  auto counter = std::make_unique<rule_counter>(options.columns, in_place ? 0 : options.skip_lines,
                                                options.comment);
  stream_options stream;
  stream.block_size = options.block_size;
  stream.interrupt = options.interrupt;
  if (options.progress) {
    stream.progress = [&](std::uint64_t done) { options.progress(from + done, total); };
  }
  auto count = [&](const char* data, std::size_t size) {
    ends.add(data, size);
    reader.feed(data, size, *counter);
  };
  if (!stream_input(in, count, stream)) return std::nullopt;
  reader.finish(*counter);
  return counter->take(ends.facts().line_feeds).finish(options.columns);
}

std::optional<column_rule> rule_followed(const file_profile& profile) {
  if (!profile.fits) return std::nullopt;
  const column_fit& bytes = profile.fits->bytes;
  const column_fit& utf8 = profile.fits->utf8;
  if (bytes.one_length != utf8.one_length)
    return utf8.one_length ? column_rule::utf8 : column_rule::bytes;
  if (bytes.gaps != utf8.gaps)
    return utf8.gaps > bytes.gaps ? column_rule::utf8 : column_rule::bytes;
  return std::nullopt;
}

file_profile profile_lines(const std::vector<std::string>& lines, const profile_options& options) {
  rule_counter counter(options.columns, options.skip_lines, options.comment);
  for (const std::string& line : lines) {
    counter(text_line{line, line.size(), line.data() + line.size()});
  }
  return counter.take(0).finish(options.columns);
}

std::optional<file_profile> profile_file(const std::string& path, const profile_options& options) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return profile_file(in, options);
}

}  // namespace quorvane
