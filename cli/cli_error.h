// The batch tool's one error type: what went wrong, and the exit status it ends the tool with.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Exit statuses of quorvane-extract.
inline constexpr int exit_done = 0;
inline constexpr int exit_not_done = 1;
inline constexpr int exit_usage = 2;

// Raised wherever the tool cannot go on; main() alone turns it into a message and a status.
// A usage error (status exit_usage) is followed by a hint pointing at --help.
class cli_error : public std::runtime_error {
 public:
  cli_error(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline cli_error usage_error(const std::string& message) { return {exit_usage, message}; }

}  // namespace quorvane
