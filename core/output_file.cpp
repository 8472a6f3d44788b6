// Output files written beside their target and renamed over it once whole.
#include "core/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/file_error.h"

namespace quorvane {

namespace {

struct split_path {
  std::string folder;
  std::string name;
};

// The folder and the last name of `path`, taken as text: "a/b" gives "a" and "b", "b" gives "."
// and "b", "/b" gives "/" and "b".
split_path split(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The absolute form of an existing path with every symbolic link resolved; 0 or an errno.
int real_path(const std::string& path, std::string& result) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  result = resolved;
  std::free(resolved);
  return 0;
}

// The path a new file named `path` ends up at: a dangling symbolic link leads to the file it
// names, which is made there. Returns 0 or an errno.
int final_new_path(const std::string& path, std::string& result) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      split_path parts = split(current);
      if (parts.name.empty()) return EISDIR;
      std::string folder;
      if (int err = real_path(parts.folder, folder)) return err;
      result = joined(folder, parts.name);
      return 0;
    }
    char link[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), link, sizeof link - 1);
    if (n <= 0) return n < 0 ? errno : ENOENT;
    std::string target(link, static_cast<std::size_t>(n));
    current = target.front() == '/' ? target : joined(split(current).folder, target);
  }
  return ELOOP;
}

// A name for the temporary file that no other writer is likely to pick at the same time.
std::string temporary_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  split_path parts = split(target);
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(::getpid()) << 32) ^
                       (static_cast<std::uint64_t>(counter++) << 20);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i, seed /= 36) suffix += digits[seed % 36];
  // Room for the suffix within the 255 bytes a file name may take.
  std::string name = "." + parts.name.substr(0, 200) + "." + suffix + ".tmp";
  return joined(parts.folder, name);
}

// The process's umask. Read from /proc where the kernel shows it, since setting it to read it
// back would, for a moment, give files that other threads create the wrong mode.
mode_t current_umask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      text[n] = '\0';
      if (const char* line = std::strstr(text, "\nUmask:"))
        return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8)) & 0777;
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Creates a new temporary file beside `target`, readable and writable by its owner alone until
// commit() gives it its final mode. Returns the descriptor, or -1 with errno set.
int create_temporary(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_name(target);
    int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

// Starts the writing to disk of what the writer has written, a step at a time, on a thread of
// its own: the start waits until the disk takes a new request, and the writer should not.
class output_file::disk_starter {
 public:
  explicit disk_starter(int fd, std::string replaced)
      : fd_(fd), replaced_(std::move(replaced)), thread_([this] { run(); }) {}
  ~disk_starter() { finish(); }
  disk_starter(const disk_starter&) = delete;
  disk_starter& operator=(const disk_starter&) = delete;

  // `size` more bytes were written.
  void written(std::uint64_t size) {
    bool due;
    {
      std::lock_guard lock(mutex_);
      written_ += size;
      due = written_ - started_ >= writeback_step;
    }
    if (due) changed_.notify_one();
  }
  // The errno of a failure to write to disk that the kernel has told of, else 0.
  int failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  // Starts nothing more and waits for the thread; returns failure(), final now.
  int finish() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  void run() {
    drop_replaced();
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || written_ - started_ >= writeback_step; });
      if (stopping_) return;
      const std::uint64_t from = started_;
      const std::uint64_t size = written_ - started_;
      started_ = written_;
      lock.unlock();
      int err = 0;
      if (::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(size),
                            SYNC_FILE_RANGE_WRITE) != 0)
        err = errno;
      lock.lock();
      if (err == EIO || err == ENOSPC || err == EDQUOT) {
        failure_ = err;
        return;
      }
    }
  }

  // The pages of the file being replaced that the kernel holds in memory are not read again:
  // given back now, they make room for the new file's, which would otherwise push other
  // files' pages out of memory. The file itself stays whole.
  void drop_replaced() {
    const int fd = ::open(replaced_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }

  const int fd_;
  const std::string replaced_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;
  bool stopping_ = false;
  int failure_ = 0;
  std::thread thread_;  // last: it starts once the rest is ready
};

output_file::output_file(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = file_descriptor(STDOUT_FILENO, path_, false);
    return;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (err != ENOENT) throw file_error::from_errno(path_, err);
    // A name ending in a slash can only name a folder, and there is none by that name.
    if (path.back() == '/') throw file_error(path_, "the folder does not exist");
    if (int e = final_new_path(path, target_)) throw file_error::from_errno(path_, e);
    mode_ = 0666 & ~current_umask();
    const int fd = create_temporary(target_, temp_);
    if (fd < 0) {
      err = errno;
      temp_.clear();
      throw file_error::from_errno(path_, err);
    }
    fd_ = file_descriptor(fd, path_);
    return;
  }
  if (S_ISDIR(st.st_mode)) throw file_error::from_errno(path_, EISDIR);
  if (!S_ISREG(st.st_mode)) {
    // A pipe or a device takes the data as it comes; there is nothing to replace.
    open_in_place(O_WRONLY | O_CLOEXEC);
    return;
  }
  if (int err = real_path(path, target_)) throw file_error::from_errno(path_, err);
  mode_ = st.st_mode & 07777;
  const int fd = create_temporary(target_, temp_);
  if (fd < 0) {
    // Writing in place instead would empty the file first, and a failure or an interruption
    // later would lose it: the run stops here, before anything is written.
    const int err = errno;
    temp_.clear();
    throw file_error(path_, "cannot create a temporary file in " + split(target_).folder + ": " +
                                std::strerror(err) + "; the existing file was left as it was.");
  }
  fd_ = file_descriptor(fd, path_);
  replaces_existing_ = true;
  try {
    disk_starter_ = std::make_unique<disk_starter>(fd, target_);
  } catch (const std::system_error&) {
    // No thread to spare: the rename starts the writing to disk, as it would anyway.
  }
}

void output_file::open_in_place(int flags) {
  const int fd = ::open(path_.c_str(), flags);
  if (fd < 0) throw file_error::from_errno(path_, errno);
  fd_ = file_descriptor(fd, path_);
}

output_file::~output_file() { discard(); }

bool output_file::write(const char* data, std::size_t size, const interrupt_flag* interrupt) {
  try {
    if (disk_starter_) {
      if (const int err = disk_starter_->failure()) throw file_error::from_errno(path_, err);
    }
    if (!fd_.write_all(data, size, interrupt)) return false;
  } catch (file_error& e) {
    if (replaces_existing_) e.set_existing_kept();
    throw;
  }
  if (disk_starter_) disk_starter_->written(size);
  return true;
}

void output_file::commit() {
  int err = 0;
  if (disk_starter_) {
    // A failure to write to disk already told of fails the commit; the rename starts the rest.
    err = disk_starter_->finish();
    disk_starter_.reset();
  }
  // The final mode only now, just before the rename: until here the data was the owner's alone.
  if (err == 0 && !temp_.empty() && ::fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0)
    err = errno;
  if (const int close_err = fd_.close(); err == 0) err = close_err;
  if (err == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    discard();
    file_error error = file_error::from_errno(path_, err);
    if (replaces_existing_) error.set_existing_kept();
    throw error;
  }
  temp_.clear();
}

void output_file::discard() {
  disk_starter_.reset();
  fd_.close();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace quorvane
