// Whole files written and read back by the tests.
#include "tests/support/files.h"

#include <cstdlib>

namespace quorvane::testing {

bool write_bytes(const std::string& path, const std::string& bytes) {
  if (write_whole_file(path, bytes)) return true;
  ADD_FAILURE() << "cannot write " << path;
  return false;
}

std::string read_bytes(const std::string& path) {
  return read_whole_file(path).value_or("<cannot read " + path + ">");
}

std::string filtered_by(const std::string& command, const std::string& bytes) {
  temp_folder dir;
  if (!write_bytes(dir / "in", bytes)) return {};
  const std::string line = command + " < '" + (dir / "in") + "' > '" + (dir / "out") + "'";
  if (std::system(line.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << line;
    return {};
  }
  return read_bytes(dir / "out");
}

}  // namespace quorvane::testing
