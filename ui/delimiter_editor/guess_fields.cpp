// The delimiter editor's default guess.
#include "ui/delimiter_editor/guess_fields.h"

namespace quorvane {

// The core has no whole-file profile and guess yet; once it has, this returns a function that
// profiles the file (line_rule::cr, the interrupt flag and the progress passed on) and turns
// each guessed typ_field into its field line with line_of_entry.
field_guesser core_field_guesser() { return {}; }

}  // namespace quorvane
