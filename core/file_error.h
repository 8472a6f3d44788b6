// One error type for every file-system failure: the path and the system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Thrown where a file cannot be read, created or written. `path` is the path as the caller
// gave it; `reason` is the system's own words (strerror of the failing call's errno).
class file_error : public std::runtime_error {
 public:
  file_error(std::string path, std::string reason);
  // Builds the error from an errno value.
  static file_error from_errno(std::string path, int err);

  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

enum class file_action { read, write };

// What the user is told of a failed file: "Cannot read the file:" or "Cannot write the file:",
// then the path and the system's reason, each after a LF CR break.
std::string file_error_notice(file_action action, const file_error& error);

}  // namespace quorvane
