#!/usr/bin/env bash
# Starts the built desktop program on a real X server under the openbox window manager, opens the
# Delimiter window with Alt+D, imports a dictionary through Layout > Import (Alt+L, I), answers
# the notice about shortened names, and saves the list with Save As; the saved delimiter file is
# compared byte for byte. Every step waits for something it can see: a window, the active
# window, a file.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" layout_import_test.sh PATH/TO/quorvane
set -euo pipefail

# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_real_window "layout_import_test.sh PATH/TO/quorvane" "${1:-}"

# keys KEYS...: presses the keys in the active window.
keys() {
  xdotool key --clearmodifiers --delay 40 "$@"
}

start_openbox

# A CSV schema whose two long names are alike in their first 10 bytes.
printf 'column,start,length\nhousehold_code,1,3\nhousehold_name,4,7\ncity,11,5\n' \
  >"$work/survey.csv"
start_program
wait_for_active "$main"
keys alt+d
editor=$(wait_for_window "Delimiter")

# Layout > Import: the dialog, then the notice of the two shortened names, answered with Enter.
keys alt+l i
type_into_dialog "Import layout" "$work/survey.csv"
wait_for_count Delimiter 2
notice=$(windows_titled Delimiter | grep -vx "$editor" | head -n1)
wait_for_active "$notice"
keys Return
wait_for_no_window "$notice"

# Save As (F12) writes the imported list.
wait_for_active "$editor"
save_as "$editor" "$work/survey.tab"
same_bytes "$work/survey.tab" \
  'household_    1    3    3\r\nhousehol~1    4    7   10\r\ncity         11    5   15\r\n'
[ "$main" != "$editor" ] || fail "the editor is the main window"
echo "PASS: Layout > Import read a dictionary into the Delimiter window, and Save As wrote it"
