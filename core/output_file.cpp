// Output files written beside their target and renamed over it once whole.
#include "core/output_file.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/file_error.h"
#include "core/text.h"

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
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (resolved == nullptr) return errno;
  result = resolved.get();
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

// The template mkostemps() makes the temporary file's name from: hidden, beside the target,
// with room for its six letters within the 255 bytes a file name may take.
std::string temporary_template(const std::string& target) {
  const split_path parts = split(target);
  return joined(parts.folder, "." + parts.name.substr(0, 200) + ".XXXXXX.tmp");
}
constexpr int temporary_suffix = 4;  // ".tmp"

// The process's umask. Read from /proc where the kernel shows it, since setting it to read it
// back would, for a moment, give files that other threads create the wrong mode.
mode_t current_umask() {
  try {
    file_descriptor status = file_descriptor::open("/proc/self/status", O_RDONLY);
    char text[4096];
    std::size_t size = 0;
    while (size < sizeof text - 1) {
      const std::optional<std::size_t> n = status.read_some(text + size, sizeof text - 1 - size);
      if (!n || *n == 0) break;
      size += *n;
    }
    text[size] = '\0';
    if (const char* line = std::strstr(text, "\nUmask:"))
      return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8)) & 0777;
  } catch (const file_error&) {
    // No /proc: asked the old way below.
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Copies the user.* extended attributes of `from` to the file open at `to`: 0 or an errno. A
// file system that keeps none has none to copy.
int copy_user_attributes(const std::string& from, int to) {
  std::string names;
  for (;;) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;  // ERANGE: the list grew meanwhile
  }
  std::string value;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* const name = names.c_str() + at;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    ssize_t got = -1;
    do {
      const ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = ::getxattr(from.c_str(), name, value.data(), value.size());
    } while (got < 0 && errno == ERANGE);
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return errno;
    }
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) return errno;
  }
  return 0;
}

// Gives the file open at `to` the access control list of `from`, when it has one beyond its
// mode; with `group_kept` false, its owning group entry gets no more than the entry of everyone
// else, since it now names the writer's group. 0 or an errno.
int copy_access_acl(const std::string& from, int to, bool group_kept) {
  const int extended = ::acl_extended_file(from.c_str());
  if (extended == 0 || (extended < 0 && errno == ENOTSUP)) return 0;
  if (extended < 0) return errno;
  acl_t acl = ::acl_get_file(from.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return errno;
  int err = 0;
  if (!group_kept) {
    acl_permset_t others = nullptr;
    acl_permset_t group = nullptr;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      ::acl_get_tag_type(entry, &tag);
      if (tag == ACL_OTHER) ::acl_get_permset(entry, &others);
      if (tag == ACL_GROUP_OBJ) ::acl_get_permset(entry, &group);
    }
    if (group != nullptr && others != nullptr) {
      for (const acl_perm_t perm : {ACL_READ, ACL_WRITE, ACL_EXECUTE}) {
        if (::acl_get_perm(others, perm) != 1) ::acl_delete_perm(group, perm);
      }
    }
  }
  if (::acl_set_fd(to, acl) != 0) err = errno;
  ::acl_free(acl);
  return err;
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
    try {
      const file_descriptor old =
          file_descriptor::open(replaced_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
      struct stat st;
      if (::fstat(old.get(), &st) == 0 && S_ISREG(st.st_mode))
        ::posix_fadvise(old.get(), 0, 0, POSIX_FADV_DONTNEED);
    } catch (...) {
      // Only a hint, on a thread that has no one to tell: whatever stops it (an unreadable
      // file, no memory left for its name) leaves the pages where they are, and must not end
      // the program as an exception out of the thread would.
    }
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

output_file::temporary::~temporary() {
  if (!path.empty()) ::unlink(path.c_str());
}

void output_file::create_temporary() {
  // Everything the file needs is allocated before it exists, and from the moment it exists it
  // is owned: a failure after this (memory, a thread) takes it away with the output_file.
  std::string name = temporary_template(target_);
  std::string fd_path = path_;
  const int fd = ::mkostemps(name.data(), temporary_suffix, O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  temp_.path = std::move(name);
  fd_ = file_descriptor(fd, std::move(fd_path));
}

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
    try {
      create_temporary();
    } catch (const std::system_error& e) {
      throw file_error::from_errno(path_, e.code().value());
    }
    return;
  }
  if (S_ISDIR(st.st_mode)) throw file_error::from_errno(path_, EISDIR);
  if (!S_ISREG(st.st_mode)) {
    // A pipe or a device takes the data as it comes; there is nothing to replace.
    fd_ = file_descriptor::open(path_, O_WRONLY);
    return;
  }
  if (int err = real_path(path, target_)) throw file_error::from_errno(path_, err);
  mode_ = st.st_mode & 07777;
  try {
    create_temporary();
  } catch (const std::system_error& e) {
    // Writing in place instead would empty the file first, and a failure or an interruption
    // later would lose it: the run stops here, before anything is written.
    throw file_error(
        path_, "cannot create a temporary file in " + quoted_name(split(target_).folder) + ": " +
                   std::strerror(e.code().value()) + "; the existing file was left as it was.");
  }
  replaces_existing_ = true;
  try {
    disk_starter_ = std::make_unique<disk_starter>(fd_.get(), target_);
  } catch (const std::system_error&) {
    // No thread to spare: the rename starts the writing to disk, as it would anyway.
  }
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

int output_file::take_over_attributes(std::string& what) {
  const int fd = fd_.get();
  struct stat old;
  if (!replaces_existing_ || ::stat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    what = "cannot set the permissions";
    return ::fchmod(fd, static_cast<mode_t>(mode_)) == 0 ? 0 : errno;
  }
  // The attributes first, while the file is still the writer's alone; then the owner, before
  // the ACL and the mode, so that no one but the old owner and group ever gets their rights.
  what = "cannot copy the user.* extended attributes of the replaced file";
  if (const int err = copy_user_attributes(target_, fd)) return err;
  bool owner_kept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  // Where the owner cannot be given back (not root), the group may still be, if the writer
  // belongs to it.
  bool group_kept = owner_kept || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  what = "cannot copy the access control list of the replaced file";
  if (const int err = copy_access_acl(target_, fd, group_kept)) return err;
  mode_t mode = old.st_mode & 07777;
  // A set-id file that now belongs to the writer would run with the writer's rights.
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (!group_kept && ::acl_extended_fd(fd) != 1) {
    // The group bits now speak for the writer's group: no more than everyone else had.
    mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
  }
  what = "cannot set the permissions";
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

bool output_file::commit(const interrupt_flag* interrupt) {
  int err = 0;
  std::string what;
  if (disk_starter_) {
    // A failure to write to disk already told of fails the commit; the rename starts the rest.
    err = disk_starter_->finish();
    disk_starter_.reset();
  }
  // The final owner, mode and attributes only now, just before the rename: until here the data
  // was the writer's alone.
  if (err == 0 && !temp_.path.empty()) err = take_over_attributes(what);
  if (const int close_err = fd_.close(); err == 0) {
    err = close_err;
    what.clear();
  }
  // The last moment at which a signal still leaves the old output: once the rename has begun,
  // the new output is in place.
  if (err == 0 && !temp_.path.empty() && interrupt_raised(interrupt)) {
    discard();
    return false;
  }
  if (err == 0 && !temp_.path.empty() && ::rename(temp_.path.c_str(), target_.c_str()) != 0)
    err = errno;
  if (err != 0) {
    discard();
    file_error error = what.empty() ? file_error::from_errno(path_, err)
                                    : file_error(path_, what + ": " + std::strerror(err));
    if (replaces_existing_) error.set_existing_kept();
    throw error;
  }
  temp_.path.clear();
  return true;
}

void output_file::discard() {
  disk_starter_.reset();
  fd_.close();
  if (!temp_.path.empty()) ::unlink(temp_.path.c_str());
  temp_.path.clear();
}

}  // namespace quorvane
