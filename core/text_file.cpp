// Line-by-line reading and writing of text files in large blocks.
#include "core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_error.h"

namespace quorvane {

namespace {

constexpr std::size_t block_size = 64 * 1024;

// Writes all of `data`, across partial writes and interruptions; 0 or an errno.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

text_reader::text_reader(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw file_error::from_errno(path_, errno);
  struct stat st;
  int err = ::fstat(fd_, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  if (err != 0) {
    ::close(fd_);
    throw file_error::from_errno(path_, err);
  }
}

text_reader::~text_reader() {
  if (fd_ >= 0) ::close(fd_);
}

// Replaces the consumed buffer with the next block; false at the end of the file.
bool text_reader::fill() {
  if (eof_) return false;
  buffer_.resize(block_size);
  pos_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      buffer_.clear();
      throw file_error::from_errno(path_, err);
    }
    buffer_.resize(static_cast<std::size_t>(n));
    eof_ = n == 0;
    return !eof_;
  }
}

bool text_reader::at_end() { return pos_ >= buffer_.size() && !fill(); }

std::string text_reader::read_line() {
  std::string line;
  for (;;) {
    if (pos_ >= buffer_.size() && !fill()) return line;  // the last line needs no line end
    std::size_t cr = buffer_.find('\r', pos_);
    if (cr == std::string::npos) {
      line.append(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
      continue;
    }
    line.append(buffer_, pos_, cr - pos_);
    pos_ = cr + 1;
    // The line feed of a CR LF pair may open the next block.
    if (pos_ >= buffer_.size()) fill();
    if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
    return line;
  }
}

text_writer::text_writer(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw file_error::from_errno(path_, errno);
  buffer_.reserve(block_size + 2);
}

text_writer::~text_writer() {
  if (fd_ < 0) return;
  write_all(fd_, buffer_.data(), buffer_.size());
  ::close(fd_);
}

void text_writer::write_line(std::string_view t) {
  buffer_.append(t);
  buffer_.append("\r\n");
  if (buffer_.size() < block_size) return;
  int err = write_all(fd_, buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
  if (err != 0) throw file_error::from_errno(path_, err);
}

std::uint64_t text_writer::file_size() const { return flushed_ + buffer_.size(); }

void text_writer::close() {
  if (fd_ < 0) return;
  int err = write_all(fd_, buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
  if (::close(fd_) != 0 && errno != EINTR && err == 0) err = errno;
  fd_ = -1;
  if (err != 0) throw file_error::from_errno(path_, err);
}

}  // namespace quorvane
