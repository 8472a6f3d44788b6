// The effects of the keys the program sends to itself, applied to the real widgets.
#pragma once

#include <QString>

namespace quorvane {

// Queues the effect of `keys` to run after the current handler returns (a zero-delay event),
// on whatever then has the focus: "{HOME}+{END}" selects the whole text of a focused line edit;
// "{up}" selects the first row of a focused list with no selected row (Qt may have made a row
// current, unselected, when the list took the focus), or the row above a selected one, raising
// the list's selection signals; "%d" clicks the active window's enabled, visible button whose
// caption carries the accelerator "&D" (any letter case). "{up}" and "%d" wait briefly when no
// window is active yet (a dialog has just closed). Other keys are ignored.
void post_key_effects(const QString& keys);

// Applies the effect of `keys` now, or for "{up}" and "%d" once a window is active (what
// post_key_effects queues).
void apply_key_effects(const QString& keys);

}  // namespace quorvane
