// The one owner of a file descriptor: opening, reading, writing and closing, with one retry loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/interrupt.h"

namespace quorvane {

// Thrown by write_all when the reader of a pipe has gone away (EPIPE).
struct broken_pipe {};

// A move-only owner of a POSIX file descriptor and the path it was opened by, for the errors
// it throws. A signal that breaks a read or a write restarts it, unless the caller's interrupt
// flag is set: then the call returns and says so, and the caller stops.
//
// A regular file opened by open_for_reading is read as it was at the opening: bytes added later
// are not read, and a read that finds the file shorter than it was throws file_error, so that a
// file cut short while it is read never passes for a whole one. A file that tells a size of 0
// (as those of /proc do) is read to its end.
class file_descriptor {
 public:
  file_descriptor() = default;
  // Owns `fd` (closed at the end) or, with `owned` false, only uses it (the standard streams).
  file_descriptor(int fd, std::string path, bool owned = true) noexcept;
  ~file_descriptor();
  file_descriptor(file_descriptor&& other) noexcept;
  file_descriptor& operator=(file_descriptor&& other) noexcept;
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;

  // Opens a file to read; a folder is refused with EISDIR. Throws file_error naming `path`.
  static file_descriptor open_for_reading(const std::string& path);
  // Opens `path` with `flags` (O_CLOEXEC added), again when a signal breaks the opening of a
  // pipe. Throws file_error naming `path`.
  static file_descriptor open(const std::string& path, int flags);

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The size of a regular file (as it was at the opening, when that fixed it); nullopt for
  // anything else (a pipe, a terminal).
  std::optional<std::uint64_t> regular_size() const;

  // Reads up to `size` bytes: the count, 0 at the end of the file; nullopt when a signal broke
  // the read while `*interrupt` was set. Throws file_error.
  std::optional<std::size_t> read_some(char* buffer, std::size_t size,
                                       const interrupt_flag* interrupt = nullptr);
  // Waits up to `timeout` for data (or the end) to read: false when none came in time or a
  // signal broke the wait. A thread that must not block in read_some() on a pipe asks first.
  // Throws file_error.
  bool readable_within(std::chrono::milliseconds timeout);
  // Moves the position read_some() reads from to `offset` of a regular file, so that what lies
  // before it is never read. Throws file_error.
  void seek(std::uint64_t offset);
  // Reads up to `size` bytes at `offset` without moving the file position: the count, 0 past
  // the end. Throws file_error.
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset);
  // Reads `size` bytes at `offset` across short reads: fewer only at the end of the file.
  // Throws file_error.
  std::size_t read_all_at(char* buffer, std::size_t size, std::uint64_t offset);
  // Writes all of `data`, across partial writes; false when `*interrupt` is set before a write
  // or when a signal broke one while it was set (the rest is then unwritten). Throws
  // file_error, or broken_pipe.
  bool write_all(const char* data, std::size_t size, const interrupt_flag* interrupt = nullptr);
  // Closes now: 0, or the errno of a failed close (some file systems report a failed write only
  // here; EINTR counts as closed). A descriptor not owned is only let go.
  int close() noexcept;

 private:
  // Throws the file_error of a file found shorter than its size at the opening.
  [[noreturn]] void throw_shorter() const;

  int fd_ = -1;
  bool owned_ = false;
  std::string path_;
  // The size of a regular file at the opening, and the bytes read_some() has read of it.
  std::optional<std::uint64_t> fixed_size_;
  std::uint64_t consumed_ = 0;
};

}  // namespace quorvane
