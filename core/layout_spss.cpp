// SPSS dictionaries (not read yet).
#include "core/layout_reading.h"

namespace quorvane::layout_reading {

bool looks_like_spss(std::string_view) { return false; }

layout read_spss_layout(const std::string& path, std::string_view) {
  refuse(path, 0, "SPSS dictionaries are not read yet");
}

}  // namespace quorvane::layout_reading
