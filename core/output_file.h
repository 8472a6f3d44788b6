// Output files that replace a user's file only once they are whole.
#pragma once

#include <cstddef>
#include <string>

#include "core/file_descriptor.h"

namespace quorvane {

// Writes `path` so that a failure never leaves half a file. A regular file (existing or new)
// is written to a temporary file in the folder of its final target (symbolic links followed)
// and renamed over it by commit(); the replaced file's permission bits are kept, a new file
// gets 0666 less the umask. "-" (standard output), pipes, devices, and an existing writable
// file in a folder where no new file can be made are written in place.
class output_file {
 public:
  // Throws file_error naming `path` when it cannot be opened.
  explicit output_file(const std::string& path);
  // Without commit(): closes and removes the temporary file; an existing file stays whole.
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Writes all of `data` (no buffering of its own: hand it large blocks). Throws file_error,
  // or broken_pipe when the reader of a pipe has gone away.
  void write(const char* data, std::size_t size);
  // Flushes, closes and renames into place. Throws file_error; the temporary file is then gone.
  void commit();
  // Drops the temporary file now (an in-place output keeps what was written).
  void discard();
  // The file descriptor being written (for same-file checks on standard output).
  int fd() const { return fd_.get(); }

 private:
  // Opens `path_` itself with `flags`; throws file_error.
  void open_in_place(int flags);

  std::string path_;    // as given, for messages
  std::string target_;  // final target (symlinks resolved)
  std::string temp_;    // empty when written in place
  file_descriptor fd_;
  bool keep_mode_ = false;
  unsigned mode_ = 0;
};

}  // namespace quorvane
