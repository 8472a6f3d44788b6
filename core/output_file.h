// Output files that replace a user's file only once they are whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/file_descriptor.h"
#include "core/interrupt.h"

namespace quorvane {

// Writes `path` so that a failure never leaves half a file. A regular file (existing or new)
// is written to a temporary file in the folder of its final target (symbolic links followed)
// and renamed over it by commit(). The temporary file is the owner's alone (0600) until the
// commit gives it the replaced file's permission bits, or 0666 less the umask for a new file. A
// regular file is never written in place: when no temporary file can be made beside it, the output
// is refused before anything is written. "-" (standard output), pipes and devices are written in
// place.
class output_file {
 public:
  // Throws file_error naming `path` when it cannot be opened.
  explicit output_file(const std::string& path);
  // Without commit(): closes and removes the temporary file; an existing file stays whole.
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Writes all of `data` (no buffering of its own: hand it large blocks); false when the
  // interrupt flag stopped it (a pipe that blocks ends at a signal too). Throws file_error
  // (marked existing_kept when an existing file was being replaced), or broken_pipe when the
  // reader of a pipe has gone away. When an existing file is being replaced, the writing of
  // the data to disk starts as it comes (see writeback_step).
  bool write(const char* data, std::size_t size, const interrupt_flag* interrupt = nullptr);
  // Flushes, closes and renames into place. Throws file_error (marked as write() marks it); the
  // temporary file is then gone.
  void commit();
  // Drops the temporary file now (an in-place output keeps what was written).
  void discard();
  // The file descriptor being written (for same-file checks on standard output).
  int fd() const { return fd_.get(); }

  // Replacing a file, the file system writes the new one to disk at the rename (ext4 does, so
  // that a crash cannot leave the name on an empty file), and that can take as long as a large
  // run's cut. So a thread of the output's own starts the writing to disk of every
  // `writeback_step` bytes as they are written: the disk works alongside the cut, and the
  // writer never waits for it (a slow disk only leaves more to the rename). That thread first
  // gives back the memory in which the kernel holds the replaced file's content, so that the
  // new content takes its place rather than other files'. A new file is left to the kernel.
  static constexpr std::size_t writeback_step = std::size_t{1} << 20;

 private:
  // Opens `path_` itself (a pipe, a device) with `flags`; throws file_error.
  void open_in_place(int flags);

  std::string path_;    // as given, for messages
  std::string target_;  // final target (symlinks resolved)
  std::string temp_;    // empty when written in place
  file_descriptor fd_;
  unsigned mode_ = 0;  // the mode commit() gives a temporary file
  // A temporary file is to replace an existing file: a failure says that file was kept.
  bool replaces_existing_ = false;
  class disk_starter;
  // Set while an existing file is being replaced (unless no thread could be started).
  std::unique_ptr<disk_starter> disk_starter_;
};

}  // namespace quorvane
