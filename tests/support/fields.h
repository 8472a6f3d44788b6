// Field definitions as a committed table holds them, for tests that build one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/field.h"

namespace quorvane::testing {

// The name padded or cut to 10 characters, the numbers as given.
inline typ_field field(std::string name, int start, int length, int stop) {
  name.resize(10, ' ');
  return {name, static_cast<std::int16_t>(start), static_cast<std::int16_t>(length),
          static_cast<std::int16_t>(stop)};
}

// The same with the stop that the start and the length give.
inline typ_field field(std::string name, int start, int length) {
  return field(std::move(name), start, length, start + length - 1);
}

}  // namespace quorvane::testing
