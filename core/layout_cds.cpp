// CDS dictionaries (not read yet).
#include "core/layout_reading.h"

namespace quorvane::layout_reading {

bool looks_like_cds(std::string_view) { return false; }

layout read_cds_layout(const std::string& path, std::string_view, const layout_read_options&) {
  refuse(path, 0, "CDS dictionaries are not read yet");
}

}  // namespace quorvane::layout_reading
