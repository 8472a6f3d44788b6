// The cutting loop: fields cut out of every line, joined, and handed on in large blocks.
#include "core/cutting.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"

namespace quorvane {

namespace {

// Room past the end of the output buffer, the carried line and the separator that lets
// copy_in_steps read and write whole steps.
constexpr std::size_t step = 16;
static_assert(line_reader::slack >= step - 1, "a held line must leave room for a whole step");

// Copies `n` bytes in steps of 16, each a fixed-size copy the compiler turns into one load and
// one store instead of a call. It reads and writes up to 15 bytes past `n`: the caller makes
// sure both exist, and what is written past `n` is overwritten by what follows.
inline char* copy_in_steps(char* to, const char* from, std::size_t n) {
  for (std::size_t k = 0; k < n; k += step) std::memcpy(to + k, from + k, step);
  return to + n;
}

// The bytes of a line any field can reach.
std::size_t farthest_end_of(const std::vector<typ_field>& fields) {
  std::size_t farthest = 0;
  for (const typ_field& f : fields) {
    if (f.length > 0)
      farthest = std::max(farthest, static_cast<std::size_t>(f.start - 1 + f.length));
  }
  return farthest;
}

// The farthest column any field reaches, as the line report counts it: start + length - 1.
std::uint64_t report_column_of(const std::vector<typ_field>& fields) {
  std::int64_t farthest = 0;
  for (const typ_field& f : fields) {
    farthest = std::max<std::int64_t>(farthest, std::int64_t{f.start} + f.length - 1);
  }
  return static_cast<std::uint64_t>(farthest);
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `p` is not a space.
inline unsigned non_space_bits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) & 0xFFFF;
}
#endif

// Drops the spaces at both ends of the `size` bytes at `p`. With `in_steps`, 16 bytes may be
// read from any point of the piece on, and they are looked at 16 at a time.
template <bool in_steps>
inline void trim_spaces(const char*& p, std::size_t& size) {
  if (size == 0 || (p[0] != ' ' && p[size - 1] != ' ')) return;
#if defined(__SSE2__)
  if constexpr (in_steps) {
    while (size > 0) {
      unsigned bits = non_space_bits(p);
      if (size < step) bits &= (1u << size) - 1;
      if (bits != 0) {
        const auto lead = static_cast<std::size_t>(__builtin_ctz(bits));
        p += lead;
        size -= lead;
        break;
      }
      size -= std::min(size, step);
      p += step;
    }
    while (size > 0) {
      // The last (up to) 16 bytes: from the piece's start when it is shorter.
      const std::size_t from = size < step ? 0 : size - step;
      unsigned bits = non_space_bits(p + from);
      if (size < step) bits &= (1u << size) - 1;
      if (bits != 0) {
        size = from + static_cast<std::size_t>(31 - __builtin_clz(bits)) + 1;
        return;
      }
      size = from;
    }
    return;
  }
#endif
  while (size > 0 && *p == ' ') {
    ++p;
    --size;
  }
  while (size > 0 && p[size - 1] == ' ') --size;
}

// Whether the `size` bytes at `p` hold `a`, `b`, `c` or `d`. With `in_steps`, 16 bytes may be
// read from any point of the piece on, and they are looked at 16 at a time.
template <bool in_steps>
inline bool holds_any(const char* p, std::size_t size, char a, char b, char c, char d) {
#if defined(__SSE2__)
  if constexpr (in_steps) {
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                  vd = _mm_set1_epi8(d);
    for (;;) {
      if (size == 0) return false;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (size < step) mask &= (1u << size) - 1;
      if (mask != 0) return true;
      if (size <= step) return false;
      p += step;
      size -= step;
    }
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i] == a || p[i] == b || p[i] == c || p[i] == d) return true;
  }
  return false;
}

// The default options with `separator`.
cut_options cut_options_with(std::string_view separator) {
  cut_options options;
  options.separator = separator;
  return options;
}

}  // namespace

cut_options cut_options_of(const run_request& request) {
  cut_options options;
  options.separator = request.separator;
  options.rule = request.line_end;
  options.csv = request.csv;
  options.trim = request.trim;
  options.names = request.names;
  options.comment = request.comment;
  options.columns = request.columns;
  return options;
}

range_options range_options_of(const line_cutter& cutter, const run_request& request,
                               std::size_t block_size) {
  range_options options;
  options.rule = cutter.rule();
  options.keep = cutter.line_bytes_needed();
  options.block_size = block_size;
  options.count_line_feeds = request.count_line_feeds && cutter.rule() == line_rule::cr;
  return options;
}

std::optional<line_counts> cut_range(file_descriptor& in, const byte_range& range,
                                     range_reader& reader, line_cutter& cutter,
                                     const std::function<bool(std::uint64_t)>& step) {
  if (!reader.read(in, range, cutter, step)) return std::nullopt;
  cutter.finish();
  line_counts counts = cutter.counts();
  counts.ends = reader.facts();
  return counts;
}

void line_counts::append(const line_counts& later) {
  if (first_shorter == 0 && later.first_shorter != 0) first_shorter = lines + later.first_shorter;
  lines += later.lines;
  shorter += later.shorter;
  longer += later.longer;
  ends.append(later.ends);
}

line_cutter::line_cutter(const std::vector<typ_field>& fields, std::string_view separator,
                         byte_sink& sink, std::size_t out_capacity)
    : line_cutter(fields, cut_options_with(separator), sink, out_capacity) {}

line_cutter::line_cutter(const std::vector<typ_field>& fields, const cut_options& options,
                         byte_sink& sink, std::size_t out_capacity)
    : separator_(options.separator),
      csv_(options.csv),
      trim_(options.trim),
      shaped_(options.csv || options.trim),
      quote_mark_(options.separator.empty() ? '"' : options.separator[0]),
      line_end_{options.rule == line_rule::lf ? '\n' : '\r', '\n'},
      line_end_size_(options.rule == line_rule::lf ? 1 : 2),
      sink_(sink),
      farthest_end_(farthest_end_of(fields)),
      skip_left_(options.skip_lines),
      comment_(options.comment),
      utf8_(options.columns == column_rule::utf8),
      columns_looked_(
          std::max<std::size_t>(farthest_end_, static_cast<std::size_t>(report_column_of(fields))) +
          1),
      // A comment is recognised by its first bytes, which a line that spans blocks keeps too.
      reader_(options.rule,
              utf8_ ? std::max(max_column_bytes * columns_looked_, comment_.size()) : line_reach()),
      out_capacity_(std::max<std::size_t>(out_capacity, 1)) {
  counts_.column = report_column_of(fields);
  separator_steps_.reset(new char[separator_.size() + step]());
  std::memcpy(separator_steps_.get(), separator_.data(), separator_.size());
  spans_.reserve(fields.size());
  // A piece of n columns takes up to max_column_bytes * n bytes under the utf8 rule.
  const std::size_t width = utf8_ ? max_column_bytes : 1;
  std::string name_room;
  // Names given for some fields only would shift every name: such a list is not used.
  const bool full_names = options.names.size() == fields.size();
  for (const typ_field& f : fields) {
    // A field of length 0 gives an empty piece wherever it starts.
    span s{0, 0};
    if (f.length > 0) {
      s.offset = static_cast<std::size_t>(f.start - 1);
      s.length = static_cast<std::size_t>(f.length);
    }
    spans_.push_back(s);
    if (&f != &fields.front()) name_line_ += separator_;
    const std::string_view name = trim_right(
        full_names ? options.names[static_cast<std::size_t>(&f - fields.data())] : f.name);
    name_room.assign(2 * name.size() + 2 + step, '\0');
    char* const end = shape_piece<false>(name_room.data(), name.data(), name.size(), csv_);
    name_line_.append(name_room.data(), static_cast<std::size_t>(end - name_room.data()));
    max_line_out_ += width * s.length;
    max_shaped_out_ += 2 * width * s.length + 2;
  }
  const std::size_t separators = spans_.empty() ? 0 : (spans_.size() - 1) * separator_.size();
  max_line_out_ += separators + 2;
  max_shaped_out_ += separators + 2;
  fast_line_limit_ = std::max<std::size_t>(out_capacity_ / 4, 1);
  out_.reset(new char[out_capacity_ + step]);
  if (utf8_) find_edges();
}

void line_cutter::find_edges() {
  edge_columns_ = {farthest_end_, columns_looked_};
  for (const span& s : spans_) {
    edge_columns_.push_back(s.offset);
    edge_columns_.push_back(s.offset + s.length);
  }
  std::sort(edge_columns_.begin(), edge_columns_.end());
  edge_columns_.erase(std::unique(edge_columns_.begin(), edge_columns_.end()), edge_columns_.end());
  auto edge_of = [this](std::size_t column) {
    return static_cast<std::size_t>(
        std::lower_bound(edge_columns_.begin(), edge_columns_.end(), column) -
        edge_columns_.begin());
  };
  for (const span& s : spans_)
    field_edges_.emplace_back(edge_of(s.offset), edge_of(s.offset + s.length));
  farthest_edge_ = edge_of(farthest_end_);
  edge_offsets_.resize(edge_columns_.size());
  line_spans_.resize(spans_.size());
}

std::size_t line_cutter::line_bytes_needed() const {
  if (utf8_) return std::max(max_column_bytes * columns_looked_, comment_.size());
  return std::max<std::size_t>(line_reach(), static_cast<std::size_t>(counts_.column));
}

void line_cutter::flush() {
  if (out_len_ == 0) return;
  // Counted as written before the sink sees it, so that the output size stays right when
  // the sink throws.
  const std::size_t size = out_len_;
  flushed_ += size;
  out_len_ = 0;
  sink_.write(out_.get(), size);
}

void line_cutter::append(const char* data, std::size_t size) {
  while (size > 0) {
    if (out_len_ == out_capacity_) flush();
    const std::size_t n = std::min(size, out_capacity_ - out_len_);
    std::memcpy(out_.get() + out_len_, data, n);
    out_len_ += n;
    data += n;
    size -= n;
  }
}

void line_cutter::add_preview(const char* text, std::size_t size) {
  if (output_size() > preview_limit) {
    previewing_ = false;
    return;
  }
  preview_.emplace_back(text, size);
  shown_ = written_;
}

void line_cutter::restart(std::uint64_t output_before, std::int64_t written_before,
                          bool previewing) {
  reader_.reset();
  out_len_ = 0;
  flushed_ = output_before;
  written_ = written_before;
  shown_ = written_before;
  previewing_ = previewing;
  preview_.clear();
  const std::uint64_t column = counts_.column;
  counts_ = line_counts{};
  counts_.column = column;
}

// Counted for every line, whatever its length: the bytes a cutter keeps of a line do not
// matter here.
inline void line_cutter::count(std::size_t length) {
  ++counts_.lines;
  const bool shorter = length < counts_.column;
  counts_.shorter += shorter ? 1 : 0;
  counts_.longer += length > counts_.column ? 1 : 0;
  if (shorter && counts_.first_shorter == 0) counts_.first_shorter = counts_.lines;
}

void line_cutter::write_names() {
  append(name_line_.data(), name_line_.size());
  append(line_end_, line_end_size_);
  ++written_;
  shown_ = written_;
  preview_.push_back(name_line_);
}

const line_cutter::span* line_cutter::spans_in(const span* spans) { return spans; }

const line_cutter::span* line_cutter::spans_in(edge_spans spans) {
  for (span& s : line_spans_) {
    s = *spans;
    ++spans;
  }
  return line_spans_.data();
}

// The hot path, once per line. `readable_end` bounds the memory that may be read behind the
// line: when every field lies in the line and 15 bytes more can be read, the pieces are copied
// in steps; otherwise piece by piece, exactly.
template <class span_list>
inline void line_cutter::emit(const char* line, std::size_t size, const char* readable_end,
                              span_list spans, std::size_t reach) {
  if (max_line_out_ > fast_line_limit_) {
    emit_slow(line, size, spans_in(spans));
    return;
  }
  if (out_capacity_ - out_len_ < max_line_out_) flush();
  char* d = out_.get() + out_len_;
  span_list s = spans;
  const span_list end = s + spans_.size();
  const std::size_t sep_size = separator_.size();
  if (size >= reach && static_cast<std::size_t>(readable_end - line) >= reach + step - 1) {
    const char* const sep = separator_steps_.get();
    if (s != end) {
      const span piece = *s;
      d = copy_in_steps(d, line + piece.offset, piece.length);
      ++s;
    }
    if (sep_size == 1) {
      const char c = sep[0];
      for (; s != end; ++s) {
        *d++ = c;
        const span piece = *s;
        d = copy_in_steps(d, line + piece.offset, piece.length);
      }
    } else {
      for (; s != end; ++s) {
        d = copy_in_steps(d, sep, sep_size);
        const span piece = *s;
        d = copy_in_steps(d, line + piece.offset, piece.length);
      }
    }
  } else {
    const char* const sep = separator_.data();
    for (bool first = true; s != end; ++s, first = false) {
      if (!first) {
        std::memcpy(d, sep, sep_size);
        d += sep_size;
      }
      const span piece = *s;
      if (piece.offset < size) {
        const std::size_t n = std::min(piece.length, size - piece.offset);
        std::memcpy(d, line + piece.offset, n);
        d += n;
      }
    }
  }
  const std::size_t start = out_len_;
  std::memcpy(d, line_end_, 2);
  out_len_ = static_cast<std::size_t>(d + line_end_size_ - out_.get());
  ++written_;
  if (previewing_) add_preview(out_.get() + start, out_len_ - line_end_size_ - start);
}

// A data line of a layout too wide for the fast path: its pieces go out one after the other
// through the output buffer, shaped as they go, so that the memory a line takes and the time
// it costs follow what the line holds, not the width the layout could give it.
void line_cutter::emit_slow(const char* line, std::size_t size, const span* spans) {
  slow_preview_.clear();
  slow_previewing_ = previewing_;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (i > 0) put_slow(separator_.data(), separator_.size());
    const span& s = spans[i];
    if (s.offset >= size) continue;
    const std::size_t n = std::min(s.length, size - s.offset);
    if (shaped_) {
      put_shaped_piece(line + s.offset, n);
    } else {
      put_slow(line + s.offset, n);
    }
  }
  append(line_end_, line_end_size_);
  ++written_;
  if (previewing_) add_preview(slow_preview_.data(), slow_preview_.size());
}

// Part of a line of emit_slow(). What it writes is kept for the preview only while the output
// stays within the preview limit, so the copy never grows past it.
void line_cutter::put_slow(const char* data, std::size_t size) {
  append(data, size);
  if (!slow_previewing_) return;
  if (output_size() > preview_limit) {
    slow_previewing_ = false;  // add_preview() will leave the line out
  } else {
    slow_preview_.append(data, size);
  }
}

void line_cutter::put_shaped_piece(const char* piece, std::size_t size) {
  if (trim_) trim_spaces<false>(piece, size);
  if (!csv_ || !needs_quotes<false>(piece, size)) {
    put_slow(piece, size);
    return;
  }
  put_slow("\"", 1);
  while (const auto* quote = static_cast<const char*>(std::memchr(piece, '"', size))) {
    const std::size_t n = static_cast<std::size_t>(quote + 1 - piece);
    put_slow(piece, n);
    put_slow("\"", 1);
    piece += n;
    size -= n;
  }
  put_slow(piece, size);
  put_slow("\"", 1);
}

// Whether a piece must go between double quotes. With `in_steps`, 16 bytes may be read from
// any point of the piece on.
template <bool in_steps>
inline bool line_cutter::needs_quotes(const char* piece, std::size_t size) const {
  if (!holds_any<in_steps>(piece, size, '"', '\r', '\n', quote_mark_)) return false;
  if (separator_.size() <= 1) return true;
  // A byte of the separator alone calls for no quotes.
  const std::string_view text(piece, size);
  return text.find_first_of("\"\r\n") != std::string_view::npos ||
         text.find(separator_) != std::string_view::npos;
}

// Writes a piece trimmed and quoted as the options say. With `in_steps`, 16 bytes may be read
// from any point of the piece on and 15 bytes may be written past its end.
template <bool in_steps>
inline char* line_cutter::shape_piece(char* d, const char* piece, std::size_t size,
                                      bool may_quote) const {
  if (trim_) trim_spaces<in_steps>(piece, size);
  if (may_quote) {
    if (needs_quotes<in_steps>(piece, size)) {
      *d++ = '"';
      for (std::size_t i = 0; i < size; ++i) {
        if (piece[i] == '"') *d++ = '"';
        *d++ = piece[i];
      }
      *d++ = '"';
      return d;
    }
  }
  if constexpr (in_steps) return copy_in_steps(d, piece, size);
  if (size > 0) std::memcpy(d, piece, size);
  return d + size;
}

// Writes the data line of `line`, shaped, without line end; `d` has room for max_shaped_out_
// bytes (and 15 more with `in_steps`, when every field lies in the line and 15 bytes more can
// be read behind the farthest field end).
template <bool in_steps>
char* line_cutter::shape_line(char* d, const char* line, std::size_t size, const span* spans,
                              bool may_quote) const {
  const span* s = spans;
  const span* const end = s + spans_.size();
  const std::size_t sep_size = separator_.size();
  if constexpr (in_steps) {
    // Every field lies in the line, as in emit().
    if (s != end) {
      d = shape_piece<true>(d, line + s->offset, s->length, may_quote);
      ++s;
    }
    if (sep_size == 1) {
      const char c = separator_[0];
      for (; s != end; ++s) {
        *d++ = c;
        d = shape_piece<true>(d, line + s->offset, s->length, may_quote);
      }
    } else {
      for (; s != end; ++s) {
        d = copy_in_steps(d, separator_steps_.get(), sep_size);
        d = shape_piece<true>(d, line + s->offset, s->length, may_quote);
      }
    }
    return d;
  }
  for (bool first = true; s != end; ++s, first = false) {
    if (!first) {
      std::memcpy(d, separator_.data(), sep_size);
      d += sep_size;
    }
    if (s->offset < size) {
      d = shape_piece<false>(d, line + s->offset, std::min(s->length, size - s->offset), may_quote);
    }
  }
  return d;
}

// A line of a run that trims or quotes.
void line_cutter::emit_shaped(const char* line, std::size_t size, const char* readable_end,
                              const span* spans, std::size_t reach) {
  if (max_shaped_out_ > fast_line_limit_) {
    emit_slow(line, size, spans);
    return;
  }
  if (out_capacity_ - out_len_ < max_shaped_out_) flush();
  // Most lines hold nothing that calls for quotes: one look over the whole line tells, and
  // without trimming such a line takes the plain path.
  const bool in_steps =
      size >= reach && static_cast<std::size_t>(readable_end - line) >= reach + step - 1;
  const std::size_t looked = std::min(size, reach);
  const bool may_quote =
      csv_ && (in_steps ? holds_any<true>(line, looked, '"', '\r', '\n', quote_mark_)
                        : holds_any<false>(line, looked, '"', '\r', '\n', quote_mark_));
  if (!may_quote && !trim_) {
    emit(line, size, readable_end, spans, reach);
    return;
  }
  char* const start = out_.get() + out_len_;
  char* const d = in_steps ? shape_line<true>(start, line, size, spans, may_quote)
                           : shape_line<false>(start, line, size, spans, may_quote);
  std::memcpy(d, line_end_, 2);
  out_len_ = static_cast<std::size_t>(d + line_end_size_ - out_.get());
  ++written_;
  if (previewing_) add_preview(start, static_cast<std::size_t>(d - start));
}

// A line under the utf8 rule. One whose columns up to those looked at are ASCII bytes has as
// many columns as bytes there, and takes the byte path (when the line before was such a line
// too); any other has the byte offsets of its field edges found (by counting the bytes that
// begin characters when the bytes are well-formed UTF-8, else character by character), and its
// fields' byte spans read from them.
template <bool shaped>
void line_cutter::cut_utf8(const text_line& line) {
  const char* const p = line.bytes.data();
  const std::size_t size = line.bytes.size();
  if (ascii_first_ && is_ascii(p, std::min(size, columns_looked_))) {
    count(line.length);
    if constexpr (shaped) {
      emit_shaped(p, size, line.readable_end, spans_.data(), farthest_end_);
    } else {
      emit(p, size, line.readable_end, spans_.data(), farthest_end_);
    }
    return;
  }
  const std::size_t* const edges = edge_columns_.data();
  std::size_t* const at = edge_offsets_.data();
  const std::size_t edge_count = edge_columns_.size();
  // The columns looked at lie in their first max_column_bytes bytes each; the bytes after them
  // hold the start of the column past them.
  const std::size_t looked =
      std::min(size, max_column_bytes * columns_looked_ + max_column_bytes - 1);
  std::size_t column = 0;
  const auto readable = static_cast<std::size_t>(line.readable_end - p);
  if (!find_utf8_edges_(p, looked, readable, looked == line.length, edges, edge_count, at,
                        column)) {
    // Not well-formed: from edge to edge, character by character where not ASCII.
    std::size_t offset = 0;
    std::size_t e = 0;
    for (; e < edge_count; ++e) {
      const column_skip passed = utf8_skip(p + offset, size - offset, edges[e] - column);
      offset += passed.bytes;
      column += passed.columns;
      at[e] = offset;
      if (column < edges[e]) break;  // the line ends before this edge, and so before the rest
    }
    for (; e < edge_count; ++e) at[e] = offset;
  }
  // Lines tend to be like the line before: after one whose columns up to the last edge were not
  // all bytes, the next is not looked at as ASCII first, which would mostly be a look wasted. The
  // edges find the columns of an ASCII line all the same.
  ascii_first_ = at[edge_count - 1] == column;
  // Fewer columns than looked for means the line ended before them; as many means it is at
  // least that long, which is all that count() tells apart.
  count(column);
  const edge_spans spans{at, field_edges_.data()};
  const std::size_t reach = at[farthest_edge_];
  if constexpr (shaped) {
    emit_shaped(p, size, line.readable_end, spans_in(spans), reach);
  } else {
    emit(p, size, line.readable_end, spans, reach);
  }
}

inline bool line_cutter::left_out(const text_line& line) {
  if (skip_left_ > 0) {
    --skip_left_;
    return true;
  }
  return !comment_.empty() && line.bytes.starts_with(comment_);
}

template <bool shaped, bool filtered, bool utf8>
void line_cutter::cut_line(const text_line& line) {
  if constexpr (filtered) {
    if (left_out(line)) return;
  }
  if constexpr (utf8) {
    cut_utf8<shaped>(line);
  } else {
    count(line.length);
    if constexpr (shaped) {
      emit_shaped(line.bytes.data(), line.bytes.size(), line.readable_end, spans_.data(),
                  farthest_end_);
    } else {
      emit(line.bytes.data(), line.bytes.size(), line.readable_end, spans_.data(), farthest_end_);
    }
  }
}

template <bool shaped, bool filtered, bool utf8>
void line_cutter::read_lines(const char* data, std::size_t size) {
  auto visit = [this](const text_line& line) { cut_line<shaped, filtered, utf8>(line); };
  if (data == nullptr) {
    reader_.finish(visit);
  } else {
    reader_.feed(data, size, visit);
  }
}

line_cutter::lines_path line_cutter::path() const {
  // Indexed by shaped * 4 + filtered * 2 + utf8.
  static constexpr lines_path paths[] = {
      &line_cutter::read_lines<false, false, false>, &line_cutter::read_lines<false, false, true>,
      &line_cutter::read_lines<false, true, false>,  &line_cutter::read_lines<false, true, true>,
      &line_cutter::read_lines<true, false, false>,  &line_cutter::read_lines<true, false, true>,
      &line_cutter::read_lines<true, true, false>,   &line_cutter::read_lines<true, true, true>,
  };
  const bool filtered = skip_left_ > 0 || !comment_.empty();
  return paths[(shaped_ ? 4 : 0) + (filtered ? 2 : 0) + (utf8_ ? 1 : 0)];
}

void line_cutter::feed(const char* data, std::size_t size) {
  if (size > 0) (this->*path())(data, size);
}

void line_cutter::finish() {
  (this->*path())(nullptr, 0);
  flush();
}

}  // namespace quorvane
