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
// and renamed over it by commit(). The temporary file is the writer's alone (0600) until the
// commit gives it what the replaced file has: its owner and group, its mode with the set-id
// bits, its access control list and its user.* extended attributes; a new file gets 0666 less
// the umask. Where the owner cannot be given back (the writer is not root), the set-id bits go
// and the group gets no more than everyone else had: no one gets more access than the old file
// gave. A hard link to the old file keeps the old content. A regular file is never written in
// place: when no temporary file can be made beside it, the output is refused before anything is
// written. "-" (standard output), pipes and devices are written in place.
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
  // Flushes, closes and renames into place; true once the new output is in place. False, with
  // the temporary file gone and an existing file whole, when `*interrupt` is set before the
  // rename: from the rename on, the commit no longer looks at it. Throws file_error (marked as
  // write() marks it); the temporary file is then gone.
  bool commit(const interrupt_flag* interrupt = nullptr);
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
  // The temporary file's path, removed with it unless the commit renamed it; empty when the
  // output is written in place.
  struct temporary {
    std::string path;
    ~temporary();
  };
  // Makes the temporary file beside `target_`; throws std::system_error.
  void create_temporary();
  // Gives the temporary file the owner, mode and attributes it keeps: 0, or an errno with
  // `what` saying what failed.
  int take_over_attributes(std::string& what);

  std::string path_;    // as given, for messages
  std::string target_;  // final target (symlinks resolved)
  temporary temp_;
  file_descriptor fd_;
  unsigned mode_ = 0;  // the mode commit() gives a temporary file
  // A temporary file is to replace an existing file: a failure says that file was kept.
  bool replaces_existing_ = false;
  class disk_starter;
  // Set while an existing file is being replaced (unless no thread could be started).
  std::unique_ptr<disk_starter> disk_starter_;
};

}  // namespace quorvane
