#!/usr/bin/env bash
# Starts the built desktop program on a real X server under the openbox window manager and
# defines layouts through the Delimiter window's sample pane. The input file is typed into the
# main window and Alt+D opens the Delimiter window over it. 1. Ctrl+U guesses the fields from
# the whole file and Save As writes them. 2. Clear all; the name is typed, a click puts the focus
# into the sample, the arrow keys choose columns 7 to 13 and Enter fills the boxes; << OK takes
# the line and Save As writes it. Both saved files are compared byte for byte.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" sample_pane_test.sh PATH/TO/quorvane
set -euo pipefail

# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_real_window "sample_pane_test.sh PATH/TO/quorvane" "${1:-}"

printf 'A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\nC003  Ng           0.00\r\n' \
  >"$work/data.txt"
start_openbox
start_program
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" alt+d
wait_for_title "Delimiter"
editor=$(window_titled "Delimiter")

# 1. Ctrl+U on the empty list asks nothing; the right-aligned amounts take the blank columns on
# their left.
press "$editor" ctrl+u
# Save As waits, as every key press does, until the program is idle: the guess has ended.
save_as "$editor" "$work/guessed.tab"
same_bytes "$work/guessed.tab" \
  'FIELD1        1    6    6\r\nFIELD2        7    7   13\r\nFIELD3       14   10   23\r\n'

# 2. Clear all (Alt+C); Alt+D goes to the list, pressed again to the name box.
press "$editor" alt+c alt+d alt+d
xdotool type --delay 10 "NAME"
# A click in the sample gives it the focus; Home takes its cursor to column 1.
height=$(xdotool getwindowgeometry --shell "$editor" | sed -n 's/^HEIGHT=//p')
wait_for_idle
xdotool mousemove --window "$editor" 200 $((height - 40)) click 1
press "$editor" Home Right Right Right Right Right Right
press "$editor" shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right Return
press "$editor" alt+o
save_as "$editor" "$work/layout.tab"
same_bytes "$work/layout.tab" 'NAME          7    7   13\r\n'
echo "PASS: Ctrl+U guessed and saved a layout; a field chosen in the sample pane was saved"
