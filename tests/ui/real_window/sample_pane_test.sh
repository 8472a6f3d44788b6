#!/usr/bin/env bash
# Starts the built desktop program on a real X server under a window manager (openbox) and
# defines a field through the Delimiter window's sample pane: the input file is typed into the
# main window, Alt+D opens the Delimiter window over it, the name is typed, a click puts the focus
# into the sample, the arrow keys choose columns 6 to 15 and Enter fills the boxes; << OK takes
# the line and Save As writes it. The saved bytes are compared with the field line.
# Usage: xvfb-run -a sample_pane_test.sh PATH/TO/quorvane
set -euo pipefail

program=$(realpath "${1:?usage: sample_pane_test.sh PATH/TO/quorvane}")
[ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
: "${DISPLAY:?no X server: run under xvfb-run -a}"

work=$(mktemp -d)
pid=
wm=
cleanup() {
  for p in "$pid" "$wm"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      sleep 0.5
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

# press WINDOW KEYS...: gives WINDOW the keyboard focus and presses the keys there.
press() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.2
  xdotool key --clearmodifiers --delay 40 "$@"
}

# wait_for_file PATH: until PATH exists and is not empty (up to 10 s).
wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi

printf '00017Dupont    Marie     Lyon\r\n00018Okafor    Chinedu   Lagos\r\n' >"$work/data.txt"
cd "$work"
"$program" &
pid=$!

main=$(wait_for_title "Quorvane\$")
sleep 0.5
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" alt+d
editor=$(wait_for_title "Delimiter")
sleep 0.5

# Alt+D goes to the list, pressed again to the name box.
press "$editor" alt+d alt+d
xdotool type --delay 10 "LAST"
# A click in the sample gives it the focus; Home takes its cursor to column 1.
height=$(xdotool getwindowgeometry --shell "$editor" | sed -n 's/^HEIGHT=//p')
xdotool mousemove --window "$editor" 200 $((height - 40)) click 1
sleep 0.3
press "$editor" Home Right Right Right Right Right
press "$editor" shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right \
  shift+Right shift+Right shift+Right Return
press "$editor" alt+o

# Save As (F12): the file dialog takes a typed path.
press "$editor" F12
dialog=$(wait_for_title "Save as")
sleep 0.5
press "$dialog" ctrl+a
xdotool type --delay 10 "$work/layout.tab"
press "$dialog" Return
wait_for_file "$work/layout.tab"

expected=$(printf 'LAST          6   10   15\r\n' | od -c)
actual=$(od -c <"$work/layout.tab")
[ "$actual" = "$expected" ] || fail "saved bytes differ:
$actual
expected:
$expected"
echo "PASS: a field chosen in the sample pane with the keyboard, saved with Save As"
