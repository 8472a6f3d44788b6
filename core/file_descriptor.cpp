// The one owner of a file descriptor and the one retry loop for interrupted system calls.
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/file_error.h"

namespace quorvane {

namespace {

// Makes `call` (a system call that returns -1 and sets errno when it fails) again while a
// signal breaks it, unless `interrupt` is set: then the -1 with EINTR is returned.
template <typename Call>
auto retry(Call call, const interrupt_flag* interrupt) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR || interrupt_raised(interrupt)) return result;
  }
}

}  // namespace

file_descriptor::file_descriptor(int fd, std::string path, bool owned) noexcept
    : fd_(fd), owned_(owned), path_(std::move(path)) {}

file_descriptor::~file_descriptor() { close(); }

file_descriptor::file_descriptor(file_descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      path_(std::move(other.path_)),
      fixed_size_(std::exchange(other.fixed_size_, std::nullopt)),
      consumed_(std::exchange(other.consumed_, 0)) {}

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    path_ = std::move(other.path_);
    fixed_size_ = std::exchange(other.fixed_size_, std::nullopt);
    consumed_ = std::exchange(other.consumed_, 0);
  }
  return *this;
}

file_descriptor file_descriptor::open(const std::string& path, int flags) {
  std::string name = path;  // copied first: once the file is open, nothing may throw but errors
  const int fd = retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }, nullptr);
  if (fd < 0) throw file_error::from_errno(std::move(name), errno);
  return file_descriptor(fd, std::move(name));
}

file_descriptor file_descriptor::open_for_reading(const std::string& path) {
  file_descriptor in = open(path, O_RDONLY);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) throw file_error::from_errno(path, errno);
  if (S_ISDIR(st.st_mode)) throw file_error::from_errno(path, EISDIR);
  if (S_ISREG(st.st_mode) && st.st_size > 0)
    in.fixed_size_ = static_cast<std::uint64_t>(st.st_size);
  return in;
}

void file_descriptor::throw_shorter() const {
  struct stat st;
  const std::string now = ::fstat(fd_, &st) == 0
                              ? ", now " + std::to_string(static_cast<std::uint64_t>(st.st_size))
                              : "";
  throw file_error(path_, "the file is shorter than when it was opened (" +
                              std::to_string(*fixed_size_) + " bytes" + now + ")");
}

std::optional<std::uint64_t> file_descriptor::regular_size() const {
  if (fixed_size_) return fixed_size_;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

void file_descriptor::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw file_error::from_errno(path_, errno);
  }
  consumed_ = fixed_size_ ? std::min(offset, *fixed_size_) : offset;
}

std::optional<std::size_t> file_descriptor::read_some(char* buffer, std::size_t size,
                                                      const interrupt_flag* interrupt) {
  if (fixed_size_) {
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, *fixed_size_ - consumed_));
    if (size == 0) return 0;
  }
  const ssize_t n = retry([&] { return ::read(fd_, buffer, size); }, interrupt);
  if (n > 0) {
    consumed_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  if (n == 0) {
    if (fixed_size_) throw_shorter();
    return 0;
  }
  if (errno == EINTR) return std::nullopt;
  throw file_error::from_errno(path_, errno);
}

bool file_descriptor::readable_within(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (n < 0) {
    if (errno == EINTR) return false;
    throw file_error::from_errno(path_, errno);
  }
  // An error or a hang-up is left to the read that follows, which reports it or sees the end.
  return n > 0;
}

std::size_t file_descriptor::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  if (fixed_size_) {
    if (offset >= *fixed_size_) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, *fixed_size_ - offset));
  }
  const ssize_t n =
      retry([&] { return ::pread(fd_, buffer, size, static_cast<off_t>(offset)); }, nullptr);
  if (n < 0) throw file_error::from_errno(path_, errno);
  if (n == 0 && size > 0 && fixed_size_) throw_shorter();
  return static_cast<std::size_t>(n);
}

std::size_t file_descriptor::read_all_at(char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = read_at(buffer + got, size - got, offset + got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

bool file_descriptor::write_all(const char* data, std::size_t size,
                                const interrupt_flag* interrupt) {
  while (size > 0) {
    // A signal that lands once part of the data is through makes write() return that part, not
    // EINTR: the flag is looked at before each write, or the next one would block again.
    if (interrupt_raised(interrupt)) return false;
    const ssize_t n = retry([&] { return ::write(fd_, data, size); }, interrupt);
    if (n < 0) {
      if (errno == EINTR) return false;
      if (errno == EPIPE) throw broken_pipe{};
      throw file_error::from_errno(path_, errno);
    }
    if (n == 0) throw file_error::from_errno(path_, ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int file_descriptor::close() noexcept {
  const int fd = std::exchange(fd_, -1);
  const bool owned = std::exchange(owned_, false);
  if (fd < 0 || !owned) return 0;
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace quorvane
