#!/usr/bin/env bash
# Starts an installed desktop program (run it under xvfb-run) from a folder without a help file,
# under the openbox window manager: its main window shows, F1 opens the help window from the
# help file installed with it, and the window's class is the one its desktop entry names.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" installed_window_test.sh PATH/TO/bin/quorvane
#        DESKTOP_FILE
set -euo pipefail
# shellcheck source=SCRIPTDIR/../ui/real_window/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../ui/real_window/common.sh"
setup_real_window "installed_window_test.sh PATH/TO/bin/quorvane DESKTOP_FILE" "${1:-}"
desktop_file=${2:?usage: installed_window_test.sh PATH/TO/bin/quorvane DESKTOP_FILE}

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  fi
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

# wait_for_window TITLE: waits up to 15 s for a mapped window titled exactly TITLE and prints
# its id; fails when the program ends first.
wait_for_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended before a window titled '$1' showed"
    sleep 0.1
  done
  fail "no window titled '$1'"
}

start_openbox
mkdir "$work/start"
(cd "$work/start" && exec "$program") &
pid=$!
main=$(wait_for_window Quorvane)
echo "main window: $main"

# The class a desktop matches its entry by (StartupWMClass) is the window's WM_CLASS.
class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
xprop -id "$main" WM_CLASS | grep -q "\"$class\"" ||
  fail "WM_CLASS is $(xprop -id "$main" WM_CLASS), the desktop entry names '$class'"

# No help file in the start folder: Help > Index shows the installed one (a missing one would
# bring a message box titled Quorvane instead).
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers F1
help=$(wait_for_window "Help — Quorvane")
echo "help window: $help"
