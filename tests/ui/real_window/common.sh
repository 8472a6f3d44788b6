# shellcheck shell=bash disable=SC2034
# Sourced by the scripts of this folder, which drive the built program on a real X server.
# Each script keeps its own cleanup and `fail`; these two steps are the same in all of them.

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
