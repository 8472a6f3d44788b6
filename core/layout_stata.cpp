// Stata dictionaries (not read yet).
#include "core/layout_reading.h"

namespace quorvane::layout_reading {

bool looks_like_stata(std::string_view) { return false; }

layout read_stata_layout(const std::string& path, std::string_view) {
  refuse(path, 0, "Stata dictionaries are not read yet");
}

}  // namespace quorvane::layout_reading
