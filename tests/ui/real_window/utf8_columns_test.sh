#!/usr/bin/env bash
# Starts the built desktop program on a real X server under the openbox window manager, ticks
# Options > Count columns in UTF-8 characters with the menu's keys, opens the Delimiter window
# over a file whose names are padded by characters (accented, German, Chinese, an emoji), guesses
# its fields with Ctrl+U and saves them with Save As: the saved layout must be the batch tool's
# --guess --columns utf8 of the same file, which differs from its guess in bytes.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" utf8_columns_test.sh PATH/TO/quorvane
#        PATH/TO/quorvane-extract
set -euo pipefail

# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_real_window "utf8_columns_test.sh PATH/TO/quorvane PATH/TO/quorvane-extract" "${1:-}"
setup_batch_tool "${2:-}"

# Each line is a code, a name padded to 10 characters and an amount, as a program counting
# characters writes them: the names of several bytes push the amounts of their lines right.
printf '%b' \
  'A01 M\xc3\xbcller    1520.50\r\n' \
  'B02 Z\xc3\xbcrich       3.10\r\n' \
  'C03 \xe5\x8c\x97\xe4\xba\xac           0.00\r\n' \
  'D04 Stra\xc3\x9f\xc3\xa9      12.00\r\n' \
  'E05 Sm\xf0\x9f\x98\x80th        7.25\r\n' \
  'F06 Jo          99.99\r\n' >"$work/names.txt"
"$extract" -q --guess --columns utf8 -o "$work/expected.tab" "$work/names.txt"
"$extract" -q --guess -o "$work/in_bytes.tab" "$work/names.txt"
cmp -s "$work/expected.tab" "$work/in_bytes.tab" &&
  fail "the guess in bytes is the guess in characters: the file tests nothing"

start_openbox
start_program
option "$main" u

press "$main" alt+i
xdotool type --delay 10 "$work/names.txt"
press "$main" alt+d
wait_for_title "Delimiter"
editor=$(window_titled "Delimiter")
# Ctrl+U on the empty list asks nothing; Save As waits, as every key press does, until the
# program is idle: the guess has ended.
press "$editor" ctrl+u
save_as "$editor" "$work/guessed.tab"
cmp -s "$work/guessed.tab" "$work/expected.tab" || fail "the saved layout differs:
$(cat "$work/guessed.tab")
expected:
$(cat "$work/expected.tab")"
echo "PASS: with Options > Count columns in UTF-8 characters, Ctrl+U and Save As wrote the" \
  "batch tool's guess in characters"
