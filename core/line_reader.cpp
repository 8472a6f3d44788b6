// The line splitter's held line, and whole files streamed through it in blocks.
#include "core/line_reader.h"

#include <algorithm>

namespace quorvane {

namespace {

// Room held at first: enough for every line the cutter keeps (its fields end by column 65534),
// so that it never grows during a run.
constexpr std::size_t first_room = std::size_t{64} << 10;

}  // namespace

line_reader::line_reader(line_rule rule, std::size_t keep)
    : rule_(rule),
      keep_(keep),
      held_(new char[std::min(keep, first_room) + slack]()),
      room_(std::min(keep, first_room) + slack) {}

std::uint64_t inner_line_feeds(const char* data, std::size_t size, bool after_cr) {
  if (size == 0) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::uint64_t count = p[0] == '\n' && !after_cr ? 1 : 0;
  // In pieces whose count fits 16 bits, so that the compiler keeps narrow lanes when it
  // vectorises the loop.
  for (std::size_t i = 1; i < size;) {
    const std::size_t stop = std::min(size, i + 65535);
    std::uint16_t piece = 0;
    for (; i < stop; ++i) piece += (p[i] == '\n') & (p[i - 1] != '\r');
    count += piece;
  }
  return count;
}

void line_end_facts::append(const line_end_facts& later) {
  // Only a LF before the input's first CR counts.
  line_feed = line_feed || (!carriage_return && later.line_feed);
  carriage_return = carriage_return || later.carriage_return;
  line_feeds += later.line_feeds;
}

void line_end_counter::add(const char* data, std::size_t size) {
  if (size == 0) return;
  if (!facts_.carriage_return) {
    const auto* cr = static_cast<const char*>(std::memchr(data, '\r', size));
    const std::size_t before = cr == nullptr ? size : static_cast<std::size_t>(cr - data);
    if (!facts_.line_feed && std::memchr(data, '\n', before) != nullptr) facts_.line_feed = true;
    facts_.carriage_return = cr != nullptr;
  }
  if (counting_) facts_.line_feeds += inner_line_feeds(data, size, after_cr_);
  after_cr_ = data[size - 1] == '\r';
}

void line_reader::reset() {
  held_len_ = 0;
  line_len_ = 0;
  in_line_ = false;
  after_cr_ = false;
  dropped_non_space_ = false;
  ends_in_cr_ = false;
}

const char* first_line_start(line_rule rule, const char* begin, const char* from, const char* end) {
  if (from >= end) return end;
  if (from == begin) return from;
  const char before = from[-1];
  if (rule == line_rule::lf) {
    if (before == '\n') return from;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
    return lf ? lf + 1 : end;
  }
  // A LF right behind a CR belongs to that line end, wherever the two fall.
  if (before == '\r') {
    if (*from != '\n') return from;
    return from + 1 < end ? from + 1 : end;
  }
  if (before == '\n' && from - begin >= 2 && from[-2] == '\r') return from;
  const char* cr = static_cast<const char*>(std::memchr(from, '\r', end - from));
  if (cr == nullptr || cr + 1 >= end) return end;
  return cr[1] == '\n' ? std::min(cr + 2, end) : cr + 1;
}

void line_reader::hold(const char* data, std::size_t size) {
  line_len_ += size;
  const std::size_t n = std::min(size, keep_ - held_len_);
  if (watching_dropped_ && !dropped_non_space_) {
    dropped_non_space_ = std::any_of(data + n, data + size, [](char c) { return c != ' '; });
  }
  if (n == 0) return;
  if (held_len_ + n + slack > room_) {
    // Only lines held whole (or with a large bound) get here: the room doubles as they grow.
    const std::size_t wanted = std::max(held_len_ + n, std::min(keep_, 2 * (room_ - slack)));
    std::unique_ptr<char[]> larger(new char[wanted + slack]());
    std::memcpy(larger.get(), held_.get(), held_len_);
    held_ = std::move(larger);
    room_ = wanted + slack;
  }
  std::memcpy(held_.get() + held_len_, data, n);
  held_len_ += n;
  carry_high_water_ = std::max(carry_high_water_, held_len_);
}

range_reader::range_reader(const range_options& options)
    : options_(options),
      buffer_(new char[line_start_look_back + std::max<std::size_t>(options.block_size, 1)]) {
  options_.block_size = std::max<std::size_t>(options.block_size, 1);
}

bool range_reader::read_block(file_descriptor& in, std::uint64_t at, std::uint64_t to,
                              bool with_lead, const char*& own, const char*& end) {
  const std::size_t lead =
      with_lead ? static_cast<std::size_t>(std::min<std::uint64_t>(at, line_start_look_back)) : 0;
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(options_.block_size, to - at));
  const std::size_t got = in.read_all_at(buffer_.get(), lead + wanted, at - lead);
  if (got <= lead) return false;
  own = buffer_.get() + lead;
  end = buffer_.get() + got;
  return true;
}

bool stream_blocks(file_descriptor& in,
                   const std::function<void(const char*, std::size_t)>& consume,
                   const stream_options& options) {
  using clock = std::chrono::steady_clock;
  const std::size_t block_size = std::max<std::size_t>(options.block_size, 1);
  const std::unique_ptr<char[]> block(new char[block_size]);
  auto interrupted = [&options] { return interrupt_raised(options.interrupt); };
  std::uint64_t done = 0;
  auto last_progress = clock::now();
  for (;;) {
    if (interrupted()) return false;
    const std::optional<std::size_t> n = in.read_some(block.get(), block_size, options.interrupt);
    if (!n) return false;  // a signal broke the read while the flag was set
    if (*n == 0) return true;
    consume(block.get(), *n);
    done += *n;
    if (options.progress) {
      const auto now = clock::now();
      if (now - last_progress >= options.progress_interval) {
        last_progress = now;
        options.progress(done);
      }
    }
  }
}

std::optional<std::uint64_t> offset_after_lines(file_descriptor& in, line_rule rule,
                                                std::uint64_t lines,
                                                const interrupt_flag* interrupt,
                                                std::size_t block_size) {
  if (lines == 0) return 0;
  block_size = std::max<std::size_t>(block_size, 1);
  const std::unique_ptr<char[]> buffer(new char[line_start_look_back + block_size]);
  // The first line starts at 0; each further one at the first line start after the one before,
  // found in a window that keeps the bytes before it that tell whether a line starts there.
  std::uint64_t found = 0;
  std::uint64_t search = 1;
  for (;;) {
    if (interrupt_raised(interrupt)) return std::nullopt;
    const std::size_t lead =
        static_cast<std::size_t>(std::min<std::uint64_t>(search, line_start_look_back));
    const std::size_t got = in.read_all_at(buffer.get(), lead + block_size, search - lead);
    if (got <= lead) return search - lead + got;  // the file's end
    const char* const begin = buffer.get();
    const char* const end = begin + got;
    for (const char* from = begin + lead;;) {
      const char* const start = first_line_start(rule, begin, from, end);
      if (start == end) break;
      if (++found == lines) return search + static_cast<std::uint64_t>(start - (begin + lead));
      from = start + 1;
    }
    // A CR that ends the window may have its LF in the next one: the search goes on from the
    // window's end, where the look-back shows that CR again.
    search += got - lead;
    if (got < lead + block_size) return search;
  }
}

}  // namespace quorvane
