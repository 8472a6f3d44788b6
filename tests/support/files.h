// Scratch folders and small file helpers for every test that touches the file system.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "core/file_error.h"

namespace quorvane::testing {

class temp_folder {
 public:
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder, to catch stray temporary files.
  std::set<std::string> names(const std::string& sub = "") const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? path_ : *this / sub))
      result.insert(entry.path().filename().string());
    return result;
  }

 private:
  std::string path_;
};

// Writes `bytes` as the whole file; false, and a test failure, when that cannot be done.
bool write_bytes(const std::string& path, const std::string& bytes);

// The whole file, or "<cannot read PATH>" when it cannot be read (equal for two reads of the
// same missing file, different from any content a test writes).
std::string read_bytes(const std::string& path);

// `bytes` as `command` writes them to its standard output when it reads them on its standard
// input: a compressor ("gzip -c"), run by the shell. Empty, and a test failure, when it fails.
std::string filtered_by(const std::string& command, const std::string& bytes);

// Expects `action` to throw a file_error naming `path` with the system's words for `err`.
template <typename Action>
void expect_file_error(Action action, const std::string& path, int err, const char* name) {
  try {
    action();
    ADD_FAILURE() << name << ": no error";
  } catch (const file_error& e) {
    EXPECT_EQ(e.path(), path) << name;
    EXPECT_EQ(e.reason(), std::strerror(err)) << name;
  }
}

// The permission bits of an existing file.
inline unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for one test and puts the earlier one back.
class scoped_umask {
 public:
  explicit scoped_umask(mode_t mask) : old_(::umask(mask)) {}
  ~scoped_umask() { ::umask(old_); }

 private:
  mode_t old_;
};

}  // namespace quorvane::testing
