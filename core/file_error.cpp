// The error carried by every file-system failure: the path and the system's reason.
#include "core/file_error.h"

#include <cstring>
#include <utility>

namespace quorvane {

file_error::file_error(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

file_error file_error::from_errno(std::string path, int err) {
  return file_error(std::move(path), std::strerror(err));
}

}  // namespace quorvane
