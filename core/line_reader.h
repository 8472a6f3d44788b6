// The one line splitter: input fed in blocks of any size, lines handed to a visitor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/interrupt.h"

namespace quorvane {

// What ends a line.
enum class line_rule {
  // CR ends a line, and a LF right behind it belongs to that line end. A LF on its own is an
  // ordinary character: files with LF line ends read as one line, as they always have.
  cr,
  // LF ends a line (Unix text); a CR right before the LF belongs to the line end, a CR
  // anywhere else is data.
  lf,
};

// One line as the reader hands it over, without its line end.
struct text_line {
  // The line's first bytes: all of it, unless it spanned blocks and was longer than `keep`.
  std::string_view bytes;
  // The full length of the line, of which `bytes` is the start.
  std::size_t length;
  // How far memory may be read behind `bytes.data()` (never as line data): the end of the
  // block for a line within one, the end of the held room for a line that spanned blocks.
  const char* readable_end;
  // When the reader watches dropped bytes: some byte past `bytes` that was dropped is not a
  // space.
  bool dropped_non_space = false;
};

// The LF bytes of `data` that are no part of a CR LF line end (the cr rule); `after_cr` says
// that the byte before `data` was a CR.
std::uint64_t inner_line_feeds(const char* data, std::size_t size, bool after_cr);

// What the notices about line ends need to know of some bytes of input. The facts of
// consecutive pieces of one input add up, in order, with append().
struct line_end_facts {
  // The bytes hold a CR; they hold a LF before their first CR.
  bool carriage_return = false;
  bool line_feed = false;
  // When counted: the LF bytes that are no part of a CR LF line end (with the cr rule, the line
  // feeds inside lines).
  std::uint64_t line_feeds = 0;

  void append(const line_end_facts& later);
  bool operator==(const line_end_facts&) const = default;
};

// Gathers the line_end_facts of input fed in blocks of any size. It looks for a CR until it
// has seen one; counting the line feeds costs a pass over every byte and is done only when
// asked for.
class line_end_counter {
 public:
  // `after_cr`: the byte just before the first one fed is a CR.
  explicit line_end_counter(bool count_line_feeds, bool after_cr = false)
      : counting_(count_line_feeds), after_cr_(after_cr) {}
  void add(const char* data, std::size_t size);
  const line_end_facts& facts() const { return facts_; }

 private:
  line_end_facts facts_;
  bool counting_;
  bool after_cr_;
};

// Splits input fed in blocks into lines, also where a line or its CR LF crosses a block edge.
// A line that lies in one block is handed over where it lies, without a copy; only a line
// that spans blocks is held, and of it only its first `keep` bytes, so memory stays bounded
// whatever the line length. The visitor is called as `visitor(const text_line&)`; it is a
// template parameter so that the per-line call costs no virtual call, no allocation and no
// system call.
class line_reader {
 public:
  // Lines are held whole, however long.
  static constexpr std::size_t whole_lines = std::numeric_limits<std::size_t>::max();
  // Bytes that may always be read past the `keep` bytes of a held line.
  static constexpr std::size_t slack = 16;

  line_reader(line_rule rule, std::size_t keep);
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  // Hands over every line that ends in the next block of input.
  template <typename Visitor>
  void feed(const char* data, std::size_t size, Visitor& visitor);
  // The input has ended: hands over a last line without line end.
  template <typename Visitor>
  void finish(Visitor& visitor);

  // The most bytes of one line ever held across blocks; never above `keep`.
  std::size_t carry_high_water() const { return carry_high_water_; }
  line_rule rule() const { return rule_; }
  // The length so far of a line that has begun and not ended; 0 when the last byte fed ended a
  // line (or nothing was fed).
  std::size_t open_line_length() const { return in_line_ ? line_len_ : 0; }
  // Forgets any line in progress, as for a new input; the held room is kept.
  void reset();

  // From now on, note in text_line::dropped_non_space whether the bytes dropped of a held line
  // hold anything but spaces (a pass over those bytes only).
  void watch_dropped_bytes() { watching_dropped_ = true; }

 private:
  template <typename Visitor>
  void feed_cr(const char* p, const char* end, Visitor& visitor);
  template <typename Visitor>
  void feed_lf(const char* p, const char* end, Visitor& visitor);
  // Hands over the held line, `dropped` bytes of line end taken off its tail.
  template <typename Visitor>
  void hand_over_held(Visitor& visitor, std::size_t dropped);
  // Holds the next `size` bytes of a line that has not ended in its block.
  void hold(const char* data, std::size_t size);

  line_rule rule_;
  std::size_t keep_;
  std::unique_ptr<char[]> held_;  // the start of a line that began in an earlier block
  std::size_t room_ = 0;          // bytes at held_, `slack` included
  std::size_t held_len_ = 0;      // bytes held, at most keep_
  std::size_t line_len_ = 0;      // the held line's full length so far
  std::size_t carry_high_water_ = 0;
  bool watching_dropped_ = false;
  bool dropped_non_space_ = false;  // of the held line, when watching
  bool in_line_ = false;            // a line has begun and its end has not been seen
  bool after_cr_ = false;           // cr rule: the last byte fed ended a line; a LF next is dropped
  bool ends_in_cr_ = false;         // lf rule: the held line's last byte so far is a CR
};

template <typename Visitor>
void line_reader::feed(const char* data, std::size_t size, Visitor& visitor) {
  if (size == 0) return;
  if (rule_ == line_rule::cr) {
    feed_cr(data, data + size, visitor);
  } else {
    feed_lf(data, data + size, visitor);
  }
}

template <typename Visitor>
void line_reader::finish(Visitor& visitor) {
  after_cr_ = false;
  if (in_line_) hand_over_held(visitor, 0);
}

template <typename Visitor>
void line_reader::hand_over_held(Visitor& visitor, std::size_t dropped) {
  in_line_ = false;
  const std::size_t length = line_len_ - dropped;
  const char* const line = held_.get();
  visitor(text_line{std::string_view(line, std::min(held_len_, length)), length, line + room_,
                    dropped_non_space_});
  dropped_non_space_ = false;
  held_len_ = 0;
  line_len_ = 0;
  ends_in_cr_ = false;
}

template <typename Visitor>
void line_reader::feed_cr(const char* p, const char* const end, Visitor& visitor) {
  if (after_cr_) {
    after_cr_ = false;
    if (*p == '\n') ++p;
  }
  if (in_line_ && p != end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    hold(p, (cr ? cr : end) - p);
    if (!cr) return;
    hand_over_held(visitor, 0);
    p = cr + 1;
    if (p == end) {
      after_cr_ = true;
      return;
    }
    if (*p == '\n') ++p;
  }
  while (p != end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    if (cr == nullptr) {
      in_line_ = true;
      hold(p, end - p);
      return;
    }
    const std::size_t n = cr - p;
    visitor(text_line{std::string_view(p, n), n, end});
    p = cr + 1;
    if (p == end) {
      after_cr_ = true;
      return;
    }
    if (*p == '\n') ++p;
  }
}

template <typename Visitor>
void line_reader::feed_lf(const char* p, const char* const end, Visitor& visitor) {
  if (in_line_) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const std::size_t n = (lf ? lf : end) - p;
    if (n > 0) {
      hold(p, n);
      ends_in_cr_ = p[n - 1] == '\r';
    }
    if (!lf) return;
    hand_over_held(visitor, ends_in_cr_ ? 1 : 0);
    p = lf + 1;
  }
  while (p != end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lf == nullptr) {
      in_line_ = true;
      hold(p, end - p);
      ends_in_cr_ = end[-1] == '\r';
      return;
    }
    std::size_t n = lf - p;
    if (n > 0 && p[n - 1] == '\r') --n;
    visitor(text_line{std::string_view(p, n), n, end});
    p = lf + 1;
  }
}

// Where the first line starting in [from, end) begins: `end` when none does. A line starts at
// the beginning of the input and behind every line end (with the cr rule, behind the LF of a
// CR LF, never between the two). `begin` is the beginning of the input or at least two bytes
// before `from`, so that the bytes just before `from` tell whether a line starts at `from`.
const char* first_line_start(line_rule rule, const char* begin, const char* from, const char* end);
// The bytes before a point of the input that first_line_start needs to tell whether a line
// starts there.
constexpr std::size_t line_start_look_back = 2;

// Where the line after the first `lines` lines of `in` (a regular file) begins, lines ending as
// `rule` says: the offset behind their line ends, or the file's size when it holds no more
// lines. Reads with read_all_at in blocks of `block_size` and leaves the file position alone;
// nullopt when `interrupt` was raised first. Throws file_error.
std::optional<std::uint64_t> offset_after_lines(file_descriptor& in, line_rule rule,
                                                std::uint64_t lines,
                                                const interrupt_flag* interrupt = nullptr,
                                                std::size_t block_size = std::size_t{1} << 20);

// How a whole file is streamed through a reader.
struct stream_options {
  std::size_t block_size = std::size_t{1} << 20;
  // When set and it becomes non-zero (from a signal handler), the stream stops before the
  // next read, or when a signal breaks one.
  const interrupt_flag* interrupt = nullptr;
  // When set, called with the bytes read so far about every `progress_interval` while data
  // flows (the clock is read once a block).
  std::function<void(std::uint64_t bytes_done)> progress;
  std::chrono::milliseconds progress_interval{100};
};

// Reads `in` to its end in blocks, handing each block to `consume`; false when the interrupt
// flag stopped it. Throws file_error when a read fails.
bool stream_blocks(file_descriptor& in,
                   const std::function<void(const char*, std::size_t)>& consume,
                   const stream_options& options);

// Reads `in` to its end through `reader`, handing every line to `visitor`, the last one
// without line end included; false when the interrupt flag stopped it. Throws file_error.
template <typename Visitor>
bool read_lines(file_descriptor& in, line_reader& reader, Visitor& visitor,
                const stream_options& options = {}) {
  const bool whole = stream_blocks(
      in, [&](const char* data, std::size_t size) { reader.feed(data, size, visitor); }, options);
  if (whole) reader.finish(visitor);
  return whole;
}

// A part of a file to be read line by line: the lines that start in bytes [from, to).
struct byte_range {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// How a range_reader reads.
struct range_options {
  line_rule rule = line_rule::cr;
  // How much of a range's last line its reader needs. Past the range's end the line is read on
  // until it ends, or until more than `keep` of its bytes are known to be line data: its first
  // `keep` bytes are all fed, and a longer line is never seen as `keep` bytes or shorter.
  std::size_t keep = line_reader::whole_lines;
  std::size_t block_size = std::size_t{1} << 20;
  // Count the line feeds into the facts (see line_end_counter).
  bool count_line_feeds = false;
};

// Reads parts of a regular file line by line, so that parts read apart (on several threads or
// in several runs) give together what the whole file read in one stream gives: a line belongs
// to the part in which it starts, and the line-end facts of a byte to the part that holds the
// byte. One buffer of block_size bytes serves every part read.
class range_reader {
 public:
  explicit range_reader(const range_options& options);
  range_reader(const range_reader&) = delete;
  range_reader& operator=(const range_reader&) = delete;

  // Feeds `lines` the lines of `in` that start in `range`: the bytes from the first line start
  // at or after range.from up to range.to, in blocks, then past range.to the rest of the last
  // line, as far as `keep` asks. `lines` is fed by lines.feed(data, size) and tells how long its
  // last line is so far by lines.open_line_length(), as line_reader does (a line_cutter is such
  // a reader); it is not finished here. After each block `step(bytes)` is called with the bytes
  // of the range the block held (0 past the range's end): false stops the reading, and read()
  // returns false. Throws file_error when a read fails.
  template <typename Lines, typename Step>
  bool read(file_descriptor& in, const byte_range& range, Lines& lines, Step&& step);

  // The line-end facts of the bytes of the range last read, [from, to) exactly (up to where it
  // stopped), whatever lines they belong to.
  const line_end_facts& facts() const { return facts_; }

 private:
  // Reads the bytes [at, to) as far as they fit the buffer, with the bytes before them that
  // first_line_start needs when `with_lead`; the bytes of [at, to) read are [own, end), the
  // buffer's start is at most look-back bytes before `own`. False at the file's end.
  bool read_block(file_descriptor& in, std::uint64_t at, std::uint64_t to, bool with_lead,
                  const char*& own, const char*& end);

  range_options options_;
  std::unique_ptr<char[]> buffer_;  // line_start_look_back + block_size bytes
  line_end_facts facts_;
};

template <typename Lines, typename Step>
bool range_reader::read(file_descriptor& in, const byte_range& range, Lines& lines, Step&& step) {
  line_end_counter counter(options_.count_line_feeds);
  facts_ = {};
  bool started = false;  // a line starts in the range, and its bytes are being fed
  char last = 0;         // the last byte fed
  std::uint64_t at = range.from;
  const char* own = nullptr;
  const char* end = nullptr;
  while (at < range.to && read_block(in, at, range.to, !started, own, end)) {
    if (at == range.from) {
      counter =
          line_end_counter(options_.count_line_feeds, own != buffer_.get() && own[-1] == '\r');
    }
    counter.add(own, static_cast<std::size_t>(end - own));
    facts_ = counter.facts();
    // Until a line start is found, the block's first bytes may still belong to a line that
    // started before the range.
    const char* const first =
        started ? own : first_line_start(options_.rule, buffer_.get(), own, end);
    if (first != end) {
      started = true;
      lines.feed(first, static_cast<std::size_t>(end - first));
      last = end[-1];
    }
    at += static_cast<std::uint64_t>(end - own);
    if (!step(static_cast<std::uint64_t>(end - own))) return false;
  }
  if (!started) return true;
  // The last line, on past the range.
  const char line_end = options_.rule == line_rule::cr ? '\r' : '\n';
  for (;;) {
    const std::size_t open = lines.open_line_length();
    if (open == 0) return true;  // it has ended
    // With the lf rule, a CR fed last is data only if no LF follows.
    const std::size_t known = options_.rule == line_rule::lf && last == '\r' ? open - 1 : open;
    if (known > options_.keep) return true;
    const std::size_t wanted = options_.keep == line_reader::whole_lines
                                   ? options_.block_size
                                   : std::min(options_.block_size, options_.keep - known + 2);
    if (!read_block(in, at, at + wanted, false, own, end)) return true;
    const auto* found = static_cast<const char*>(std::memchr(own, line_end, end - own));
    if (found != nullptr) end = found + 1;
    lines.feed(own, static_cast<std::size_t>(end - own));
    last = end[-1];
    at += static_cast<std::uint64_t>(end - own);
    if (!step(0)) return false;
  }
}

}  // namespace quorvane
