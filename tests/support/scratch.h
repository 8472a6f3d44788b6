// Scratch folders and whole files, for every test and fuzzer that touches the file system; free
// of GoogleTest, so that the fuzzers can use them too (files.h adds the test checks).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quorvane::testing {

// A new folder under the temporary directory, removed with everything in it at the end.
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

// Writes `bytes` as the whole file, emptying one that is there; false when that cannot be done.
inline bool write_whole_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out.good();
}

// The whole file, or nothing when it cannot be read.
inline std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace quorvane::testing
