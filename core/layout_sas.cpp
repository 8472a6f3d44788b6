// SAS dictionaries (not read yet).
#include "core/layout_reading.h"

namespace quorvane::layout_reading {

bool looks_like_sas(std::string_view) { return false; }

layout read_sas_layout(const std::string& path, std::string_view) {
  refuse(path, 0, "SAS dictionaries are not read yet");
}

}  // namespace quorvane::layout_reading
