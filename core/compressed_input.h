// Compressed inputs: told by their first bytes and read decompressed, on a thread of their own
// when a whole input is streamed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/line_reader.h"

namespace quorvane {

enum class compression { none, gzip, bzip2, xz, zstd };

// The first bytes of an input that compression_of() looks at.
inline constexpr std::size_t signature_size = 10;

// The compression whose signature begins `head`, the first bytes of an input; none for any
// other start, and for a start too short to hold a whole signature.
compression compression_of(std::string_view head);

// The format's usual name ("gzip", "bzip2", "xz", "zstd"), "none" for none.
const char* compression_name(compression kind);

// The compression of a regular file, told from its first bytes read without moving its
// position; none for anything that is not a regular file. Throws file_error.
compression compression_of_file(file_descriptor& in);

// The bytes of an input as a run cuts them: decompressed when the input starts with the
// signature of a gzip, bzip2, xz or zstd stream, as they are otherwise. Concatenated streams
// read as one, as the compressors' own tools read them. A regular file's start is looked at
// in place; a pipe's first bytes are held and handed on.
class input_reader {
 public:
  explicit input_reader(file_descriptor& in);
  ~input_reader();
  input_reader(const input_reader&) = delete;
  input_reader& operator=(const input_reader&) = delete;

  // Reads the input's first bytes and tells its compression; nullopt when the interrupt flag
  // (or the stop token) stopped the read. read() does this itself when it has not been done.
  std::optional<compression> open(const interrupt_flag* interrupt = nullptr);

  // Up to `size` bytes from where the last read ended: 0 at the end of the input; nullopt when
  // the interrupt flag (or the stop token) stopped a read. Decompressed bytes fill `size`
  // unless the data ends first. Throws file_error naming the input: the system's reason when a
  // read fails, the library's when the compressed data is damaged, "unexpected end of file"
  // when it ends before its last stream does.
  std::optional<std::size_t> read(char* buffer, std::size_t size,
                                  const interrupt_flag* interrupt = nullptr);

  // The bytes of a pipe read by open() and not yet handed on by read(); they count as handed
  // on now. Empty for a regular file, whose start is looked at in place.
  std::string_view take_held();

  // The compression, once open() has looked.
  compression kind() const { return kind_; }
  // The bytes read from the file so far (for a compressed input, compressed bytes); safe to
  // read on another thread.
  std::uint64_t bytes_in() const { return bytes_in_.load(std::memory_order_relaxed); }
  // From now on a read from a pipe or a device waits in steps of 100 ms and gives up (nullopt)
  // once `stop` is asked, so that a thread reading one can always be stopped.
  void stop_when(std::stop_token stop) { stop_ = std::move(stop); }

  class decoder;

 private:
  std::optional<std::size_t> read_raw(char* buffer, std::size_t size,
                                      const interrupt_flag* interrupt);
  std::optional<std::size_t> read_decoded(char* buffer, std::size_t size,
                                          const interrupt_flag* interrupt);
  [[noreturn]] void fail(const std::string& reason) const;

  file_descriptor& in_;
  bool regular_ = false;
  bool opened_ = false;
  compression kind_ = compression::none;
  std::string head_;           // a pipe's first bytes, read to tell its compression
  std::size_t head_used_ = 0;  // of them, those handed on
  std::unique_ptr<decoder> decoder_;
  std::unique_ptr<char[]> compressed_;  // compressed bytes read and not yet decoded
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool file_ended_ = false;
  bool between_streams_ = false;  // a stream ended at next_; another may follow
  bool data_ended_ = false;
  std::atomic<std::uint64_t> bytes_in_{0};
  std::stop_token stop_;
};

// Reads `in` to its end in blocks, handing each to `consume` on the calling thread, as
// stream_blocks() does. A compressed input is decompressed on a thread of its own, a few blocks
// ahead of `consume`, so that cutting costs no time beside decompressing. `options.progress`
// counts the bytes read from the file (compressed bytes), which measured against the file's
// size tell how much is done. False when the interrupt flag stopped it. Throws file_error when
// a read fails or the compressed data is damaged or ends early.
bool stream_input(file_descriptor& in, const std::function<void(const char*, std::size_t)>& consume,
                  const stream_options& options);

}  // namespace quorvane
