// The cutting loop: fields cut out of every line, joined, and handed on in large blocks.
#include "core/cutting.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

line_cutter::line_cutter(const std::vector<typ_field>& fields, std::string_view separator,
                         byte_sink& sink, std::size_t out_capacity)
    : separator_(separator),
      sink_(sink),
      farthest_end_(farthest_end_of(fields)),
      reader_(line_rule::cr, farthest_end_),
      out_capacity_(std::max<std::size_t>(out_capacity, 1)) {
  spans_.reserve(fields.size());
  for (const typ_field& f : fields) {
    // A field of length 0 gives an empty piece wherever it starts.
    span s{0, 0};
    if (f.length > 0) {
      s.offset = static_cast<std::size_t>(f.start - 1);
      s.length = static_cast<std::size_t>(f.length);
    }
    spans_.push_back(s);
    if (&f != &fields.front()) name_line_ += separator_;
    name_line_ += trim_right(f.name);
    max_line_out_ += s.length;
  }
  if (!spans_.empty()) max_line_out_ += (spans_.size() - 1) * separator_.size();
  max_line_out_ += 2;
  out_.reset(new char[out_capacity_ + step]);
  separator_steps_.reset(new char[separator_.size() + step]());
  std::memcpy(separator_steps_.get(), separator_.data(), separator_.size());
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

void line_cutter::add_preview(const char* line, std::size_t size) {
  if (output_size() > preview_limit) {
    previewing_ = false;
    return;
  }
  std::string text;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (i > 0) text += separator_;
    const span& s = spans_[i];
    if (s.offset < size) text.append(line + s.offset, std::min(s.length, size - s.offset));
  }
  preview_.push_back(std::move(text));
  shown_ = written_;
}

void line_cutter::write_names() {
  append(name_line_.data(), name_line_.size());
  append("\r\n", 2);
  ++written_;
  shown_ = written_;
  preview_.push_back(name_line_);
}

// The hot path, once per line. `readable_end` bounds the memory that may be read behind the
// line: when every field lies in the line and 15 bytes more can be read, the pieces are copied
// in steps; otherwise piece by piece, exactly.
inline void line_cutter::emit(const char* line, std::size_t size, const char* readable_end) {
  if (out_capacity_ - out_len_ < max_line_out_) {
    flush();
    if (out_capacity_ < max_line_out_) {
      emit_slow(line, size);
      return;
    }
  }
  char* d = out_.get() + out_len_;
  const span* s = spans_.data();
  const span* const end = s + spans_.size();
  const std::size_t sep_size = separator_.size();
  if (size >= farthest_end_ &&
      static_cast<std::size_t>(readable_end - line) >= farthest_end_ + step - 1) {
    const char* const sep = separator_steps_.get();
    if (s != end) {
      d = copy_in_steps(d, line + s->offset, s->length);
      ++s;
    }
    if (sep_size == 1) {
      const char c = sep[0];
      for (; s != end; ++s) {
        *d++ = c;
        d = copy_in_steps(d, line + s->offset, s->length);
      }
    } else {
      for (; s != end; ++s) {
        d = copy_in_steps(d, sep, sep_size);
        d = copy_in_steps(d, line + s->offset, s->length);
      }
    }
  } else {
    const char* const sep = separator_.data();
    for (bool first = true; s != end; ++s, first = false) {
      if (!first) {
        std::memcpy(d, sep, sep_size);
        d += sep_size;
      }
      if (s->offset < size) {
        const std::size_t n = std::min(s->length, size - s->offset);
        std::memcpy(d, line + s->offset, n);
        d += n;
      }
    }
  }
  d[0] = '\r';
  d[1] = '\n';
  out_len_ = static_cast<std::size_t>(d + 2 - out_.get());
  ++written_;
  if (previewing_) add_preview(line, size);
}

// A data line that may be longer than the whole output buffer: written piece by piece.
void line_cutter::emit_slow(const char* line, std::size_t size) {
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (i > 0) append(separator_.data(), separator_.size());
    const span& s = spans_[i];
    if (s.offset < size) append(line + s.offset, std::min(s.length, size - s.offset));
  }
  append("\r\n", 2);
  ++written_;
  if (previewing_) add_preview(line, size);
}

void line_cutter::feed(const char* data, std::size_t size) {
  auto cut_line = [this](const text_line& line) {
    emit(line.bytes.data(), line.bytes.size(), line.readable_end);
  };
  reader_.feed(data, size, cut_line);
}

void line_cutter::finish() {
  auto cut_line = [this](const text_line& line) {
    emit(line.bytes.data(), line.bytes.size(), line.readable_end);
  };
  reader_.finish(cut_line);
  flush();
}

}  // namespace quorvane
