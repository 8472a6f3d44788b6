// The program state that the windows share from start-up to the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/field.h"

namespace quorvane {

struct program_state {
  std::string dir_start;
  std::string dir_data;
  std::string dir_tab;
  std::string help_file;
  std::string recall_marker;
  // The committed field table: entries 0 to nb_field - 1 are the fields a run cuts.
  std::vector<typ_field> tab_field;
  // A 16-bit count, as the windows keep it.
  std::int16_t nb_field = 0;
};

}  // namespace quorvane
