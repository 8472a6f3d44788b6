// Where "Guess fields" gets its guess: the core's profile and guess of a whole file.
#pragma once

#include "ui/delimiter_editor/guess_job.h"

namespace quorvane {

// The guess the delimiter editor runs by default: the field lines of the core's guess over the
// whole file, read with the run's line rule. Empty when this build holds no such guess; the
// editor then keeps "Guess fields" disabled.
field_guesser core_field_guesser();

}  // namespace quorvane
