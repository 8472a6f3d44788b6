// The identity of files by device and inode.
#include "core/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace quorvane {

namespace {

struct file_identity {
  dev_t device;
  ino_t inode;
  bool operator==(const file_identity&) const = default;
};

std::optional<file_identity> identity_of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return file_identity{st.st_dev, st.st_ino};
}

// The identity of a path, or with "-" of the standard stream `fd`.
std::optional<file_identity> identity_of(const std::string& path, int fd) {
  struct stat st;
  if (path == "-" ? ::fstat(fd, &st) != 0 : ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

}  // namespace

bool same_file(const std::string& input_path, const std::string& output_path) {
  if (input_path != "-" && input_path == output_path) return true;
  const std::optional<file_identity> in = identity_of(input_path, STDIN_FILENO);
  const std::optional<file_identity> out = identity_of(output_path, STDOUT_FILENO);
  return in && out && *in == *out;
}

}  // namespace quorvane
