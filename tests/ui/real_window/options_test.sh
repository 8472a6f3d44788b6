#!/usr/bin/env bash
# Starts the built desktop program on a real X server under the openbox window manager, ticks
# Options > Lines end at LF and Options > CSV quoting with the menu's keys, reads a layout in the
# Delimiter window, runs a file whose lines end in LF alone, and compares the output byte for
# byte with what the batch tool writes for the same layout with --lf --csv -s ';'.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" options_test.sh PATH/TO/quorvane
#        PATH/TO/quorvane-extract
set -euo pipefail

# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_real_window "options_test.sh PATH/TO/quorvane PATH/TO/quorvane-extract" "${1:-}"
setup_batch_tool "${2:-}"

# Lines end in LF alone; a code holds the separator, a name a double quote and spaces.
printf 'A;1 Ann"s  \nB02 Bob    \nC03 Cy     \n' >"$work/data.txt"
printf 'CODE          1    3    3\r\nNAME          4    8   11\r\n' >"$work/layout.tab"
"$extract" -q -l "$work/layout.tab" --lf --csv -s ';' -o "$work/expected.xtr" "$work/data.txt"
# Read by CR or written without quoting, the input would give other bytes than these.
grep -q '"' "$work/expected.xtr" || fail "the batch tool quoted nothing: the input tests nothing"
[ "$(wc -l <"$work/expected.xtr")" -eq 4 ] || fail "the batch tool did not read three lines"

start_openbox
start_program

option "$main" l
option "$main" c

# The input, then the layout read in the Delimiter window and handed over by Return.
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" alt+d
wait_for_title "Delimiter"
editor=$(window_titled "Delimiter")
open_layout "$editor" "$work/layout.tab"
press "$editor" alt+t
wait_for_no_title "Delimiter"

# Go writes data.xtr beside the input; the notice that the run ended, once answered, gives way
# to the View.
press "$main" ctrl+g
wait_for_bytes "$work/data.xtr" "$work/expected.xtr"
wait_for_count Quorvane 2
press "$(windows_titled Quorvane | grep -vx "$main" | head -n1)" Return
wait_for_title "View"
echo "PASS: with Options > Lines end at LF and CSV quoting, Go wrote the batch tool's bytes"
