// The error carried by every file-system failure: the path and the system's reason.
#include "core/file_error.h"

#include <cstring>
#include <utility>

#include "core/text.h"

namespace quorvane {

// Joins path and reason into the what() text, which is built before either is moved into its
// member, and turns a failure into a notice for the user.
file_error::file_error(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

// The strerror text is copied into the error, so later strerror calls cannot change it.
file_error file_error::from_errno(std::string path, int err) {
  return file_error(std::move(path), std::strerror(err));
}

std::string file_error_notice(file_action action, const file_error& error) {
  const char* what =
      action == file_action::read ? "Cannot read the file:" : "Cannot write the file:";
  std::string text =
      std::string(what) + "\n\r" + quoted_name(error.path()) + "\n\r" + error.reason();
  if (action == file_action::write && error.existing_kept())
    text += "\n\rThe existing file was left as it was.";
  return text;
}

}  // namespace quorvane
