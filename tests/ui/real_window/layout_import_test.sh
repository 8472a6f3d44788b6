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

cleanup() {
  for p in "$pid" "$wm"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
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

# windows_titled NAME: the ids of the mapped windows whose title is exactly NAME.
windows_titled() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# wait_for_count NAME COUNT: waits up to 15 s until COUNT windows titled NAME are mapped.
wait_for_count() {
  local n=0
  for _ in $(seq 150); do
    n=$(windows_titled "$1" | wc -l)
    [ "$n" -eq "$2" ] && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  fail "expected $2 window(s) titled '$1', found $n"
}

# wait_for_active ID: waits up to 15 s until the window ID is the active window, so that keys
# pressed next reach it.
wait_for_active() {
  for _ in $(seq 150); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
    xdotool windowactivate "$1" 2>/dev/null || true
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  fail "window $1 did not become active"
}

# wait_for_window PREFIX: prints the id of the mapped window whose title starts with PREFIX once
# it is the active window (up to 15 s each).
wait_for_window() {
  local id=
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window titled '$1'"
  wait_for_active "$id"
  echo "$id"
}

# wait_for_no_window ID: waits up to 15 s until the window ID is no longer mapped.
wait_for_no_window() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "window $1 is still open"
}

# keys KEYS...: presses the keys in the active window.
keys() {
  xdotool key --clearmodifiers --delay 40 "$@"
}

# type_into_dialog TITLE PATH: waits for the file dialog TITLE, types PATH as its file name and
# confirms it; returns once the dialog is gone.
type_into_dialog() {
  local dialog
  dialog=$(wait_for_window "$1")
  keys ctrl+a
  xdotool type --delay 10 "$2"
  keys Return
  wait_for_no_window "$dialog"
}

# wait_for_file PATH: until PATH exists and is not empty (up to 15 s).
wait_for_file() {
  for _ in $(seq 150); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

start_openbox /dev/null

# A CSV schema whose two long names are alike in their first 10 bytes.
printf 'column,start,length\nhousehold_code,1,3\nhousehold_name,4,7\ncity,11,5\n' \
  >"$work/survey.csv"
cd "$work"
"$program" &
pid=$!

main=$(wait_for_window "Quorvane\$")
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
keys F12
type_into_dialog "Save as" "$work/survey.tab"
wait_for_file "$work/survey.tab"
expected=$(printf 'household_    1    3    3\r\nhousehol~1    4    7   10\r\ncity         11    5   15\r\n' |
  od -c)
actual=$(od -c <"$work/survey.tab")
[ "$actual" = "$expected" ] || fail "survey.tab differs:
$actual
expected:
$expected"
[ "$main" != "$editor" ] || fail "the editor is the main window"
echo "PASS: Layout > Import read a dictionary into the Delimiter window, and Save As wrote it"
