# shellcheck shell=bash disable=SC2034
# Sourced by the scripts of this folder, which drive the built program on a real X server.
# Each script keeps its own cleanup and `fail`; starting, waiting and pressing keys are shared.

# setup_real_window USAGE PATH: sets `program` to PATH made absolute and fails unless it is an
# executable and an X server is named; makes the work folder `work`, empties `pid`, `wm` and
# `main`, and has `cleanup` run when the script ends, however it ends.
setup_real_window() {
  [ -n "${2:-}" ] || { echo "usage: $1" >&2; exit 1; }
  program=$(realpath "$2")
  [ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
  export QT_QPA_PLATFORM=xcb
  : "${DISPLAY:?no X server: run under xvfb-run -a}"

  work=$(mktemp -d)
  pid=
  wm=
  main=
  trap cleanup EXIT
  # A command that fails outside `fail` ends the script under set -e: say which, and where, rather
  # than end with no message. Inherited by functions (-E).
  set -E
  trap report_failed_command ERR
}

# report_failed_command: tells the command that just failed and its line. It speaks only in the
# script's own shell, not in a command substitution whose failure the caller handles.
report_failed_command() {
  local status=$?
  [ "$BASH_SUBSHELL" -eq 0 ] || return 0
  echo "FAIL: ${BASH_SOURCE[1]##*/}:${BASH_LINENO[0]}: \"$BASH_COMMAND\" ended with status" \
    "$status" >&2
}

# setup_batch_tool PATH: sets `extract` to the batch tool at PATH made absolute, or fails.
setup_batch_tool() {
  extract=$(realpath "${1:-}")
  [ -x "$extract" ] || { echo "FAIL: no batch tool at ${1:-}" >&2; exit 1; }
}

# cleanup: ends the program (asked first, then forced after 2 s) and the window manager, and
# removes the work folder.
cleanup() {
  for p in "$pid" "$wm"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      for _ in $(seq 20); do
        kill -0 "$p" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}

# fail MESSAGE: tells MESSAGE and the titles of the windows open, and ends the script.
fail() {
  echo "FAIL: $*" >&2
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  open window: $(xdotool getwindowname "$w" 2>/dev/null)" >&2
  done
  exit 1
}

# still_running: fails when the program, once started, has ended.
still_running() {
  [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || fail "the program ended early"
}

# window_titled PREFIX: the id of the first mapped window whose title starts with PREFIX.
window_titled() {
  xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true
}

# windows_titled NAME: the ids of the mapped windows whose title is exactly NAME.
windows_titled() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# wait_for_title PREFIX / wait_for_no_title PREFIX: waits up to 15 s until a mapped window whose
# title starts with PREFIX appears / is gone (the desktop may add " — Quorvane" to a title).
wait_for_title() {
  for _ in $(seq 150); do
    [ -n "$(window_titled "$1")" ] && return 0
    still_running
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

# wait_for_count NAME COUNT: waits up to 15 s until COUNT windows titled NAME are mapped.
wait_for_count() {
  local n=0
  for _ in $(seq 150); do
    n=$(windows_titled "$1" | wc -l)
    [ "$n" -eq "$2" ] && return 0
    still_running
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
    still_running
    sleep 0.1
  done
  fail "window $1 did not become active"
}

# wait_for_window PREFIX: prints the id of the mapped window whose title starts with PREFIX once
# it is the active window (up to 15 s each).
wait_for_window() {
  local id
  wait_for_title "$1"
  id=$(window_titled "$1")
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

# start_program: starts the program in the work folder and waits for its main window, `main`.
start_program() {
  (cd "$work" && exec "$program") &
  pid=$!
  wait_for_count Quorvane 1
  main=$(windows_titled Quorvane)
}

# type_into_dialog TITLE PATH: waits for the file dialog TITLE, types PATH as its file name and
# confirms it; returns once the dialog is gone. It needs no window manager.
type_into_dialog() {
  local dialog
  wait_for_title "$1"
  dialog=$(window_titled "$1")
  press "$dialog" ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key --clearmodifiers Return
  # The name box may have opened its list of completions by then, which takes that Return and
  # leaves the dialog open once the program is idle: Return is pressed again.
  for _ in 1 2 3; do
    wait_for_idle
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$dialog" || return 0
    press "$dialog" Return
  done
  wait_for_no_window "$dialog"
}

# open_layout EDITOR PATH: File > Open in the Delimiter window, the path typed into the dialog.
open_layout() {
  press "$1" ctrl+F12
  type_into_dialog "Delimiter file to recall" "$2"
}

# save_as WINDOW PATH: File > Save As (F12) in the Delimiter window WINDOW, PATH typed into the
# file dialog; returns once the file is written.
save_as() {
  press "$1" F12
  type_into_dialog "Save as" "$2"
  wait_for_file "$2"
}

# wait_for_file PATH: waits up to 15 s until PATH exists and is not empty.
wait_for_file() {
  for _ in $(seq 150); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 was not written"
}

# same_bytes PATH EXPECTED: fails unless the file holds exactly the bytes that printf makes of
# EXPECTED.
same_bytes() {
  local expected actual
  # shellcheck disable=SC2059
  expected=$(printf "$2" | od -c)
  actual=$(od -c <"$1")
  [ "$actual" = "$expected" ] || fail "$1 differs:
$actual
expected:
$expected"
}

# start_openbox: starts the openbox window manager, its output added to openbox.log in the work
# folder, sets `wm` to it and waits up to 30 s until it manages the screen. On a loaded machine it may take its time, or
# end before it does: it is started again then, up to three times in all, and a failure shows
# what it said.
start_openbox() {
  local log=$work/openbox.log starts=0
  for _ in $(seq 300); do
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
      [ "$starts" -lt 3 ] || break
      starts=$((starts + 1))
      openbox --sm-disable >>"$log" 2>&1 &
      wm=$!
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  fail "openbox did not start (started $starts time(s)); it said:
$(tail -n 20 "$log" 2>/dev/null)"
}

# program_activity: the context switches of all the program's threads added up, then "asleep"
# when every thread sleeps and "busy" when one runs, waits for a disk or has stopped. A thread
# that ends between the listing and the reading (a guess's worker, say) fails `cat`, which under
# pipefail would end the calling script with no message: its count is simply left out.
program_activity() {
  { cat /proc/"$pid"/task/*/status 2>/dev/null || true; } |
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

# option WINDOW LETTER: opens the Options menu of the main window WINDOW (Alt+P) and, once the
# program has opened it, presses the item's letter there.
option() {
  press "$1" alt+p
  wait_for_idle
  xdotool key --clearmodifiers "$2"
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
