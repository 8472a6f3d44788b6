#!/usr/bin/env bash
# Starts the built desktop program on a real X server (run it under xvfb-run) and drives it
# with xdotool: the main window appears, Ctrl+G with an empty input box brings up the warning
# box, Enter answers it; Go without fields, and Alt+D, open the Delimiter window, which a click
# on the background closes; Ctrl+X with Enter ends the program.
# Usage: xvfb-run -a real_window_test.sh PATH/TO/quorvane
set -euo pipefail

program=$(realpath "${1:?usage: real_window_test.sh PATH/TO/quorvane}")
[ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
: "${DISPLAY:?no X server: run under xvfb-run -a}"

work=$(mktemp -d)
pid=
# The program is ended whatever happens, and the work folder removed.
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    sleep 1
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# visible_windows NAME: the ids of the mapped windows whose title is exactly NAME.
visible_windows() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# wait_for_count NAME COUNT: waits up to 15 s until COUNT windows titled NAME are mapped.
wait_for_count() {
  local n
  for _ in $(seq 150); do
    n=$(visible_windows "$1" | wc -l)
    [ "$n" -eq "$2" ] && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended early"
    sleep 0.1
  done
  fail "expected $2 window(s) titled '$1', found $n"
}

# wait_for_title PREFIX / wait_for_no_title PREFIX: waits up to 15 s until a mapped window whose
# title starts with PREFIX appears / is gone (the desktop may add " — Quorvane" to a title).
wait_for_title() {
  for _ in $(seq 150); do
    [ -n "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "no window titled '$1'"
}
wait_for_no_title() {
  for _ in $(seq 150); do
    [ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "the window titled '$1' is still open"
}

# press WINDOW KEYS: gives WINDOW the keyboard focus and presses KEYS there.
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key --clearmodifiers "$2"
}

cd "$work"
"$program" &
pid=$!

# 1. The main window appears.
wait_for_count Quorvane 1
main=$(visible_windows Quorvane)
echo "main window: $main"
sleep 0.5

# 2. Ctrl+G with an empty input box: the warning box, a second window titled "Quorvane".
press "$main" ctrl+g
wait_for_count Quorvane 2
box=$(visible_windows Quorvane | grep -vx "$main" | head -n1)
[ -n "$box" ] || fail "the warning box is the main window itself"
echo "warning box: $box"

# 3. Enter answers it (OK); the main window stays.
press "$box" Return
wait_for_count Quorvane 1
[ "$(visible_windows Quorvane)" = "$main" ] || fail "the main window is gone"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the warning"

# 4. With an existing input and no fields, Go tells "No field defined, go to 'Delimiter'"; once
# answered, the keys the program sends itself (Alt+D) open the Delimiter window. A click on the
# main window's background closes it again.
printf 'A01Ann\r\n' >"$work/data.txt"
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" ctrl+g
wait_for_count Quorvane 2
notice=$(visible_windows Quorvane | grep -vx "$main" | head -n1)
press "$notice" Return
wait_for_count Quorvane 1
wait_for_title "Delimiter"
xdotool mousemove --window "$main" 570 345 click 1
wait_for_no_title "Delimiter"

# 5. Alt+D pressed in the main window opens the Delimiter window as well; the background click
# closes it.
press "$main" alt+d
wait_for_title "Delimiter"
xdotool mousemove --window "$main" 570 345 click 1
wait_for_no_title "Delimiter"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the Delimiter window closed"

# 6. Ctrl+X asks "Are you sure you want to quit?"; Enter (OK) ends the program.
press "$main" ctrl+x
wait_for_count Quorvane 2
question=$(visible_windows Quorvane | grep -vx "$main" | head -n1)
press "$question" Return
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Exit"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS: main window, warning box, Go without fields, Alt+D, background click, Exit"
