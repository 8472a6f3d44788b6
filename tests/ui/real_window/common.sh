# shellcheck shell=bash disable=SC2034
# Sourced by the scripts of this folder, which drive the built program on a real X server.
# Each script keeps its own cleanup and `fail`; starting, waiting and pressing keys are shared.

# setup_real_window USAGE PATH: sets `program` to PATH made absolute and fails unless it is an
# executable and an X server is named; makes the work folder `work` and empties `pid` and `wm`.
setup_real_window() {
  [ -n "${2:-}" ] || { echo "usage: $1" >&2; exit 1; }
  program=$(realpath "$2")
  [ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
  export QT_QPA_PLATFORM=xcb
  : "${DISPLAY:?no X server: run under xvfb-run -a}"

  work=$(mktemp -d)
  pid=
  wm=
}

# start_openbox LOG: starts the openbox window manager, its output to LOG, sets `wm` to it and
# waits up to 10 s until it manages the screen.
start_openbox() {
  openbox --sm-disable >"$1" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    fail "openbox did not start"
}

# program_activity: the context switches of all the program's threads added up, then "asleep"
# when every thread sleeps and "busy" when one runs, waits for a disk or has stopped.
program_activity() {
  cat /proc/"$pid"/task/*/status 2>/dev/null |
    awk '/^State:/ { if ($2 != "S") busy = 1 }
         /ctxt_switches:/ { n += $2 }
         END { print n, (busy ? "busy" : "asleep") }'
}

# wait_for_idle: waits up to 30 s until the program has handled all it was given: every thread
# asleep, and none woken between two looks 0.2 s apart. Whatever an earlier step set going (a
# file read into a list, the keys the program sends itself, a guess on its worker thread) has
# then run its course, however loaded the machine. A run in progress is never idle.
wait_for_idle() {
  local before after
  before=$(program_activity)
  for _ in $(seq 150); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    after=$(program_activity)
    [ "$after" = "$before" ] && [ "${after% asleep}" != "$after" ] && return 0
    before=$after
  done
  fail "the program stayed busy: $after"
}

# focus_window WINDOW: gives WINDOW the keyboard focus, through the window manager when one runs,
# and waits up to 15 s until the X server has given it.
focus_window() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null ||
    xdotool windowfocus "$1"
  for _ in $(seq 150); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "window $1 did not get the keyboard focus"
}

# press WINDOW KEYS...: gives WINDOW the keyboard focus and, once the program has caught up with
# that and with every step before, presses KEYS there.
press() {
  local window=$1
  shift
  focus_window "$window"
  wait_for_idle
  xdotool key --clearmodifiers --delay 40 "$@"
}

# press_during_run WINDOW KEYS...: the same while a run goes, which never lets the program idle:
# the keys follow the focus in the program's queue of events.
press_during_run() {
  local window=$1
  shift
  focus_window "$window"
  xdotool key --clearmodifiers --delay 40 "$@"
}

# wait_for_bytes PATH EXPECTED: waits up to 15 s until the file PATH holds exactly the bytes of the
# file EXPECTED.
wait_for_bytes() {
  for _ in $(seq 150); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  fail "$1 holds $(od -c "$1" 2>/dev/null | head -3), not $(od -c "$2" | head -3)"
}
