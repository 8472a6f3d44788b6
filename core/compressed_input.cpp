// Compressed inputs decoded with the compressors' own libraries: zlib, libbz2, liblzma, libzstd.
#include "core/compressed_input.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "core/file_error.h"

namespace quorvane {

namespace {

// Compressed bytes read at a time.
constexpr std::size_t compressed_block = std::size_t{256} << 10;
// How long a reader of a pipe waits before it looks at its stop token again.
constexpr std::chrono::milliseconds stop_check_interval{100};

// The data cannot be decoded, in the library's words.
struct damaged_data {
  std::string reason;
};

// The most unsigned int holds: zlib and libbz2 count their buffers in it.
unsigned int clamp_to_uint(std::size_t n) {
  return static_cast<unsigned int>(std::min<std::size_t>(n, UINT_MAX));
}

}  // namespace

// One library's decoder. step() makes one call of the library over [in, in_end) into
// [out, out_end) and moves both; `last` says that no input follows. It returns true when a
// stream has ended at `in`; reset() then readies it for a stream that may follow.
class input_reader::decoder {
 public:
  virtual ~decoder() = default;
  virtual bool step(const char*& in, const char* in_end, char*& out, char* out_end, bool last) = 0;
  virtual void reset() = 0;
};

namespace {

class gzip_decoder final : public input_reader::decoder {
 public:
  gzip_decoder() {
    // 16 + the largest window: a gzip header and trailer around the deflate data, whose CRC-32
    // and length are checked at the end of each member.
    if (inflateInit2(&s_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~gzip_decoder() override { inflateEnd(&s_); }

  bool step(const char*& in, const char* in_end, char*& out, char* out_end, bool) override {
    s_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    s_.avail_in = clamp_to_uint(static_cast<std::size_t>(in_end - in));
    s_.next_out = reinterpret_cast<Bytef*>(out);
    s_.avail_out = clamp_to_uint(static_cast<std::size_t>(out_end - out));
    const int r = inflate(&s_, Z_NO_FLUSH);
    in = reinterpret_cast<const char*>(s_.next_in);
    out = reinterpret_cast<char*>(s_.next_out);
    switch (r) {
      case Z_STREAM_END:
        return true;
      case Z_OK:
      case Z_BUF_ERROR:  // no progress possible with what it was given: more input is needed
        return false;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:
        throw damaged_data{s_.msg != nullptr ? s_.msg : zError(r)};
    }
  }
  void reset() override { inflateReset(&s_); }

 private:
  z_stream s_{};
};

class bzip2_decoder final : public input_reader::decoder {
 public:
  bzip2_decoder() { init(); }
  ~bzip2_decoder() override { BZ2_bzDecompressEnd(&s_); }

  bool step(const char*& in, const char* in_end, char*& out, char* out_end, bool) override {
    s_.next_in = const_cast<char*>(in);
    s_.avail_in = clamp_to_uint(static_cast<std::size_t>(in_end - in));
    s_.next_out = out;
    s_.avail_out = clamp_to_uint(static_cast<std::size_t>(out_end - out));
    const int r = BZ2_bzDecompress(&s_);
    in = s_.next_in;
    out = s_.next_out;
    switch (r) {
      case BZ_STREAM_END:
        return true;
      case BZ_OK:
        return false;
      case BZ_MEM_ERROR:
        throw std::bad_alloc();
      case BZ_DATA_ERROR_MAGIC:
        throw damaged_data{"not bzip2 data where a stream should begin"};
      case BZ_DATA_ERROR:
        throw damaged_data{"data integrity error (a damaged block or a CRC mismatch)"};
      default:
        throw damaged_data{"internal error " + std::to_string(r)};
    }
  }
  void reset() override {
    BZ2_bzDecompressEnd(&s_);
    init();
  }

 private:
  void init() {
    s_ = bz_stream{};
    if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }
  bz_stream s_{};
};

class xz_decoder final : public input_reader::decoder {
 public:
  // The most memory a file may ask for: what the largest preset (xz -9) needs, with room; a
  // file that asks for more is refused rather than allowed to take the machine's memory.
  static constexpr std::uint64_t memory_limit = std::uint64_t{256} << 20;

  xz_decoder() { init(); }
  ~xz_decoder() override { lzma_end(&s_); }

  bool step(const char*& in, const char* in_end, char*& out, char* out_end, bool last) override {
    s_.next_in = reinterpret_cast<const std::uint8_t*>(in);
    s_.avail_in = static_cast<std::size_t>(in_end - in);
    s_.next_out = reinterpret_cast<std::uint8_t*>(out);
    s_.avail_out = static_cast<std::size_t>(out_end - out);
    // Concatenated streams and the padding between them are read as one; the decoder says the
    // data has ended only when told that no input follows.
    const lzma_ret r = lzma_code(&s_, last ? LZMA_FINISH : LZMA_RUN);
    in = reinterpret_cast<const char*>(s_.next_in);
    out = reinterpret_cast<char*>(s_.next_out);
    switch (r) {
      case LZMA_STREAM_END:
        return true;
      case LZMA_OK:
      case LZMA_BUF_ERROR:
        return false;
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      case LZMA_MEMLIMIT_ERROR:
        throw damaged_data{"the data needs " + std::to_string(lzma_memusage(&s_) >> 20) +
                           " MiB of memory to decompress, more than the " +
                           std::to_string(memory_limit >> 20) + " MiB allowed"};
      case LZMA_FORMAT_ERROR:
        throw damaged_data{"file format not recognized"};
      case LZMA_OPTIONS_ERROR:
        throw damaged_data{"unsupported compression options"};
      case LZMA_DATA_ERROR:
        throw damaged_data{"compressed data is corrupt"};
      default:
        throw damaged_data{"internal error " + std::to_string(static_cast<int>(r))};
    }
  }
  void reset() override {
    lzma_end(&s_);
    init();
  }

 private:
  void init() {
    s_ = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&s_, memory_limit, LZMA_CONCATENATED) != LZMA_OK) {
      throw std::bad_alloc();
    }
  }
  lzma_stream s_ = LZMA_STREAM_INIT;
};

class zstd_decoder final : public input_reader::decoder {
 public:
  zstd_decoder() : s_(ZSTD_createDCtx()) {
    if (s_ == nullptr) throw std::bad_alloc();
    // The library's default bound on the window (128 MiB) stays: it is what the zstd tool
    // decompresses without being told otherwise.
  }
  ~zstd_decoder() override { ZSTD_freeDCtx(s_); }

  bool step(const char*& in, const char* in_end, char*& out, char* out_end, bool) override {
    ZSTD_inBuffer input{in, static_cast<std::size_t>(in_end - in), 0};
    ZSTD_outBuffer output{out, static_cast<std::size_t>(out_end - out), 0};
    const std::size_t r = ZSTD_decompressStream(s_, &output, &input);
    in += input.pos;
    out += output.pos;
    if (ZSTD_isError(r)) {
      if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      throw damaged_data{ZSTD_getErrorName(r)};
    }
    // 0: a frame has been decoded and flushed whole; the next byte may begin another.
    return r == 0;
  }
  void reset() override {}

 private:
  ZSTD_DCtx* s_;
};

}  // namespace

compression compression_of(std::string_view head) {
  auto starts = [head](std::string_view signature) { return head.starts_with(signature); };
  if (starts("\x1f\x8b\x08")) return compression::gzip;  // deflate, gzip's only method
  if (starts(std::string_view("\xfd"
                              "7zXZ\0",
                              6)))
    return compression::xz;
  if (starts("\x28\xb5\x2f\xfd")) return compression::zstd;
  // A skippable frame (0x184D2A50 to 0x184D2A5F) may come first, as the parallel zstd tool
  // writes it.
  if (head.size() >= 4 && (head[0] & 0xf0) == 0x50 && head.substr(1, 3) == "\x2a\x4d\x18") {
    return compression::zstd;
  }
  // "BZh", the block size 1 to 9, then the magic of a first block or of the end of an empty
  // stream: "BZh9" alone could begin a text.
  if (head.size() >= 10 && starts("BZh") && head[3] >= '1' && head[3] <= '9' &&
      (head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59" ||
       head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90")) {
    return compression::bzip2;
  }
  return compression::none;
}

const char* compression_name(compression kind) {
  switch (kind) {
    case compression::gzip:
      return "gzip";
    case compression::bzip2:
      return "bzip2";
    case compression::xz:
      return "xz";
    case compression::zstd:
      return "zstd";
    case compression::none:
      break;
  }
  return "none";
}

compression compression_of_file(file_descriptor& in) {
  if (!in.regular_size()) return compression::none;
  char head[signature_size];
  const std::size_t n = in.read_all_at(head, sizeof head, 0);
  return compression_of(std::string_view(head, n));
}

input_reader::input_reader(file_descriptor& in) : in_(in) {}

input_reader::~input_reader() = default;

std::optional<compression> input_reader::open(const interrupt_flag* interrupt) {
  if (opened_) return kind_;
  regular_ = in_.regular_size().has_value();
  if (regular_) {
    kind_ = compression_of_file(in_);
  } else {
    // A pipe cannot be read twice: its first bytes are kept and handed on by read_raw().
    char head[signature_size];
    std::size_t got = 0;
    while (got < signature_size) {
      const std::optional<std::size_t> n = read_raw(head + got, signature_size - got, interrupt);
      if (!n) return std::nullopt;
      if (*n == 0) break;
      got += *n;
    }
    head_.assign(head, got);
    kind_ = compression_of(head_);
  }
  switch (kind_) {
    case compression::gzip:
      decoder_ = std::make_unique<gzip_decoder>();
      break;
    case compression::bzip2:
      decoder_ = std::make_unique<bzip2_decoder>();
      break;
    case compression::xz:
      decoder_ = std::make_unique<xz_decoder>();
      break;
    case compression::zstd:
      decoder_ = std::make_unique<zstd_decoder>();
      break;
    case compression::none:
      break;
  }
  if (decoder_) compressed_.reset(new char[compressed_block]);
  opened_ = true;
  return kind_;
}

std::optional<std::size_t> input_reader::read(char* buffer, std::size_t size,
                                              const interrupt_flag* interrupt) {
  if (!opened_ && !open(interrupt)) return std::nullopt;
  if (!decoder_) return read_raw(buffer, size, interrupt);
  try {
    return read_decoded(buffer, size, interrupt);
  } catch (const damaged_data& d) {
    fail(d.reason);
  }
}

std::optional<std::size_t> input_reader::read_raw(char* buffer, std::size_t size,
                                                  const interrupt_flag* interrupt) {
  if (head_used_ < head_.size()) {
    // Bytes counted when they were read.
    const std::size_t n = std::min(size, head_.size() - head_used_);
    std::memcpy(buffer, head_.data() + head_used_, n);
    head_used_ += n;
    return n;
  }
  if (!regular_ && stop_.stop_possible()) {
    while (!in_.readable_within(stop_check_interval)) {
      if (stop_.stop_requested() || interrupt_raised(interrupt)) return std::nullopt;
    }
  }
  if (stop_.stop_requested()) return std::nullopt;
  const std::optional<std::size_t> n = in_.read_some(buffer, size, interrupt);
  if (n) bytes_in_.fetch_add(*n, std::memory_order_relaxed);
  return n;
}

std::optional<std::size_t> input_reader::read_decoded(char* buffer, std::size_t size,
                                                      const interrupt_flag* interrupt) {
  char* out = buffer;
  char* const out_end = buffer + size;
  while (out < out_end && !data_ended_) {
    if (next_ == end_ && !file_ended_) {
      const std::optional<std::size_t> n = read_raw(compressed_.get(), compressed_block, interrupt);
      if (!n) return std::nullopt;
      next_ = compressed_.get();
      end_ = next_ + *n;
      file_ended_ = *n == 0;
    }
    if (between_streams_) {
      if (next_ == end_) {
        data_ended_ = file_ended_;
        continue;
      }
      decoder_->reset();
      between_streams_ = false;
    }
    const char* const in_before = next_;
    char* const out_before = out;
    if (decoder_->step(next_, end_, out, out_end, file_ended_)) {
      between_streams_ = true;
    } else if (next_ == in_before && out == out_before) {
      // Neither read nor written with room on both sides: the data stops inside a stream.
      if (file_ended_) throw damaged_data{"unexpected end of file"};
      if (next_ != end_) throw damaged_data{"the decoder makes no progress"};
    }
  }
  return static_cast<std::size_t>(out - buffer);
}

std::string_view input_reader::take_held() {
  const std::string_view held = std::string_view(head_).substr(head_used_);
  head_used_ = head_.size();
  return held;
}

void input_reader::fail(const std::string& reason) const {
  throw file_error(in_.path(), std::string(compression_name(kind_)) + " data: " + reason);
}

namespace {

// Blocks of decompressed data handed from the decoding thread to the calling thread: the decoder
// fills up to `ring` blocks ahead of the consumer, so memory stays a few blocks whatever the
// ratio of the compression.
class decoding_pipeline {
 public:
  static constexpr std::size_t ring = 3;

  decoding_pipeline(input_reader& reader, const stream_options& options)
      : reader_(reader),
        options_(options),
        block_size_(std::max<std::size_t>(options.block_size, 1)) {
    for (auto& block : blocks_) block.reset(new char[block_size_]);
  }

  bool run(const std::function<void(const char*, std::size_t)>& consume) {
    using clock = std::chrono::steady_clock;
    // However run() is left, an exception of `consume` (a failed write) included, the thread is
    // asked to stop and joined before the blocks it fills go.
    std::jthread decoder([this](std::stop_token stop) { decode(std::move(stop)); });
    // The flag is looked at while waiting too, at least every 100 ms.
    const auto wait = std::clamp<std::chrono::milliseconds>(
        options_.progress_interval, std::chrono::milliseconds(1), stop_check_interval);
    auto last_progress = clock::now();
    auto report = [&] {
      const auto now = clock::now();
      if (!options_.progress || now - last_progress < options_.progress_interval) return;
      last_progress = now;
      options_.progress(reader_.bytes_in());
    };
    for (;;) {
      std::size_t n = 0;
      const char* block = nullptr;
      {
        std::unique_lock lock(mutex_);
        while (consumed_ == produced_ && !done_) {
          changed_.wait_for(lock, wait);
          if (interrupted()) return false;
          lock.unlock();
          report();
          lock.lock();
        }
        if (consumed_ == produced_) {
          lock.unlock();
          decoder.join();
          if (failure_) std::rethrow_exception(failure_);
          return !stopped_;
        }
        block = blocks_[consumed_ % ring].get();
        n = sizes_[consumed_ % ring];
      }
      consume(block, n);
      {
        std::lock_guard lock(mutex_);
        ++consumed_;
      }
      changed_.notify_all();
      if (interrupted()) return false;
      report();
    }
  }

 private:
  bool interrupted() const { return interrupt_raised(options_.interrupt); }

  void decode(std::stop_token stop) {
    reader_.stop_when(stop);
    for (;;) {
      std::size_t slot = 0;
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [this] { return produced_ - consumed_ < ring; })) return;
        slot = produced_ % ring;
      }
      std::optional<std::size_t> n;
      std::exception_ptr failure;
      try {
        n = reader_.read(blocks_[slot].get(), block_size_, options_.interrupt);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        if (failure || !n || *n == 0) {
          failure_ = failure;
          stopped_ = !failure && !n;
          done_ = true;
        } else {
          sizes_[slot] = *n;
          ++produced_;
        }
      }
      changed_.notify_all();
      if (failure || !n || *n == 0) return;
    }
  }

  input_reader& reader_;
  const stream_options& options_;
  const std::size_t block_size_;
  std::unique_ptr<char[]> blocks_[ring];
  std::size_t sizes_[ring] = {};
  std::mutex mutex_;
  std::condition_variable_any changed_;
  // Guarded by mutex_: blocks filled and blocks handed on so far, and how the decoding ended.
  std::uint64_t produced_ = 0;
  std::uint64_t consumed_ = 0;
  bool done_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

}  // namespace

bool stream_input(file_descriptor& in, const std::function<void(const char*, std::size_t)>& consume,
                  const stream_options& options) {
  input_reader reader(in);
  const std::optional<compression> kind = reader.open(options.interrupt);
  if (!kind) return false;
  if (*kind != compression::none) return decoding_pipeline(reader, options).run(consume);
  // Plain: a pipe's first bytes, read to look at them, then the rest as it comes.
  const std::string_view held = reader.take_held();
  if (!held.empty()) consume(held.data(), held.size());
  stream_options rest = options;
  if (options.progress) {
    rest.progress = [&options, n = held.size()](std::uint64_t done) { options.progress(done + n); };
  }
  return stream_blocks(in, consume, rest);
}

}  // namespace quorvane
