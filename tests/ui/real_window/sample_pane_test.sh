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

cleanup() {
  for p in "$pid" "$wm"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      for _ in $(seq 20); do
        kill -0 "$p" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for_title PREFIX: the id of the mapped window whose title starts with PREFIX (up to 15 s).
wait_for_title() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  fail "no window titled '$1'"
}

# wait_for_file PATH: until PATH exists and is not empty (up to 10 s).
wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

start_openbox /dev/null

# save_as WINDOW PATH: File > Save As (F12) in WINDOW, the path typed into the file dialog.
save_as() {
  press "$1" F12
  local dialog
  dialog=$(wait_for_title "Save as")
  press "$dialog" ctrl+a
  xdotool type --delay 10 "$2"
  press "$dialog" Return
  wait_for_file "$2"
}

# same_bytes PATH EXPECTED: fails unless the file holds exactly the bytes that printf makes
# of EXPECTED.
same_bytes() {
  local expected actual
  expected=$(printf "$2" | od -c)
  actual=$(od -c <"$1")
  [ "$actual" = "$expected" ] || fail "$1 differs:
$actual
expected:
$expected"
}

printf 'A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\nC003  Ng           0.00\r\n' \
  >"$work/data.txt"
cd "$work"
"$program" &
pid=$!

main=$(wait_for_title "Quorvane\$")
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" alt+d
editor=$(wait_for_title "Delimiter")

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
