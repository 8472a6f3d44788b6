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
extract=$(realpath "${2:-}")
[ -x "$extract" ] || { echo "FAIL: no batch tool at ${2:-}" >&2; exit 1; }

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
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  open window: $(xdotool getwindowname "$w" 2>/dev/null)" >&2
  done
  exit 1
}

# window_titled PREFIX: the id of the first mapped window whose title starts with PREFIX.
window_titled() {
  xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true
}

# wait_for_title PREFIX / wait_for_no_title PREFIX: waits up to 15 s until a mapped window whose
# title starts with PREFIX appears / is gone.
wait_for_title() {
  for _ in $(seq 150); do
    [ -n "$(window_titled "$1")" ] && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  fail "no window titled '$1'"
}
wait_for_no_title() {
  for _ in $(seq 150); do
    [ -z "$(window_titled "$1")" ] && return 0
    sleep 0.1
  done
  fail "the window titled '$1' is still open"
}

# option LETTER: opens the main window's Options menu (Alt+P) and, once the program has opened
# it, presses the item's letter there.
option() {
  press "$main" alt+p
  wait_for_idle
  xdotool key --clearmodifiers "$1"
}

# Lines end in LF alone; a code holds the separator, a name a double quote and spaces.
printf 'A;1 Ann"s  \nB02 Bob    \nC03 Cy     \n' >"$work/data.txt"
printf 'CODE          1    3    3\r\nNAME          4    8   11\r\n' >"$work/layout.tab"
"$extract" -q -l "$work/layout.tab" --lf --csv -s ';' -o "$work/expected.xtr" "$work/data.txt"
# Read by CR or written without quoting, the input would give other bytes than these.
grep -q '"' "$work/expected.xtr" || fail "the batch tool quoted nothing: the input tests nothing"
[ "$(wc -l <"$work/expected.xtr")" -eq 4 ] || fail "the batch tool did not read three lines"

start_openbox /dev/null
(cd "$work" && exec "$program") &
pid=$!
wait_for_title "Quorvane\$"
main=$(window_titled "Quorvane\$")

option l
option c

# The input, then the layout read in the Delimiter window and handed over by Return.
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" alt+d
wait_for_title "Delimiter"
editor=$(window_titled "Delimiter")
press "$editor" ctrl+F12
wait_for_title "Delimiter file to recall"
press "$(window_titled "Delimiter file to recall")" ctrl+a
xdotool type --delay 10 "$work/layout.tab"
xdotool key --clearmodifiers Return
wait_for_no_title "Delimiter file to recall"
press "$editor" alt+t
wait_for_no_title "Delimiter"

# Go writes data.xtr beside the input; the notice that the run ended, once answered, gives way
# to the View.
press "$main" ctrl+g
wait_for_bytes "$work/data.xtr" "$work/expected.xtr"
box=
for _ in $(seq 150); do
  box=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | grep -vx "$main" | head -n1 ||
    true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no notice at the end of the run"
press "$box" Return
wait_for_title "View"
echo "PASS: with Options > Lines end at LF and CSV quoting, Go wrote the batch tool's bytes"
