// Line-by-line reading and writing of 8-bit text files with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// Reads a file line by line. A line ends at CR; a CR LF pair ends it and both are dropped; a
// line feed on its own stays inside the line, so a file with LF line ends reads as one line.
// Throws file_error when the file cannot be opened or read.
class text_reader {
 public:
  explicit text_reader(const std::string& path);
  ~text_reader();
  text_reader(const text_reader&) = delete;
  text_reader& operator=(const text_reader&) = delete;

  // True when no data is left.
  bool at_end();
  // The next line; call only when at_end() is false.
  std::string read_line();

 private:
  bool fill();
  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// Writes lines, each followed by CR LF. Throws file_error on any failure, close included.
class text_writer {
 public:
  explicit text_writer(const std::string& path);
  ~text_writer();
  text_writer(const text_writer&) = delete;
  text_writer& operator=(const text_writer&) = delete;

  void write_line(std::string_view t);
  // Bytes written so far, buffered ones included.
  std::uint64_t file_size() const;
  // Flushes and closes; throws file_error when that fails.
  void close();

 private:
  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t flushed_ = 0;
};

}  // namespace quorvane
