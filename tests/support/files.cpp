// Whole files written and read back by the tests.
#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorvane::testing {

bool write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The flush pushes buffered bytes out now, so a failed open, insertion or write all show up in
  // this one test of the stream.
  if (out.flush()) return true;
  ADD_FAILURE() << "cannot write " << path;
  return false;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<cannot read " + path + ">";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string filtered_by(const std::string& command, const std::string& bytes) {
  temp_folder dir;
  if (!write_bytes(dir / "in", bytes)) return {};
  // The quotes keep a temporary path with spaces in one piece.
  const std::string line = command + " < '" + (dir / "in") + "' > '" + (dir / "out") + "'";
  if (std::system(line.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << line;
    return {};
  }
  // The bytes are copied out before the destructor of `dir` removes the folder.
  return read_bytes(dir / "out");
}

}  // namespace quorvane::testing
