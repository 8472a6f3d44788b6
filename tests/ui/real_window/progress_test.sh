#!/usr/bin/env bash
# Starts the built desktop program on a real X server and drives a long run with xdotool: a
# generated input of 1.5 GB replaces an existing output; the "Extraction" window shows, Escape
# cancels the run, the notice is answered, and the old output is still there byte for byte with
# nothing else left in the folder.
# Usage: xvfb-run -a progress_test.sh PATH/TO/quorvane
set -euo pipefail

program=$(realpath "${1:?usage: progress_test.sh PATH/TO/quorvane}")
[ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
: "${DISPLAY:?no X server: run under xvfb-run -a}"

work=$(mktemp -d)
pid=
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

visible_windows() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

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

press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key --clearmodifiers "$2"
}

# 1. The files: 12.3 million lines of 120 columns (1.5 GB), a layout of three fields and the
# output the run is to replace.
chunk=$(awk 'BEGIN {
  for (i = 0; i < 1000; i++) {
    s = sprintf("%08d", i * 7919)
    for (j = 0; j < 14; j++) s = s sprintf("%-8s", substr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", (i + j) % 26 + 1, 1 + (i * j) % 7))
    printf "%s\r%s", s, (i < 999 ? "\n" : "")
  }
}')
(yes "$chunk" || true) | head -c $((122 * 12295082)) >"$work/big.txt"
printf 'CODE          1    8    8\r\nNAME          9   24   32\r\nCITY        101   20  120\r\n' \
  >"$work/layout.tab"
printf 'the old output\r\nstays as it was\r\n' >"$work/old.xtr"
cp "$work/old.xtr" "$work.old"
trap 'cleanup; rm -f "$work.old"' EXIT

cd "$work"
"$program" &
pid=$!
wait_for_count Quorvane 1
main=$(visible_windows Quorvane)
sleep 0.5

# 2. The fields: Alt+D opens the Delimiter window, its File > Open (Ctrl+F12) reads the layout,
# Return (Alt+T) commits it.
press "$main" alt+d
wait_for_title Delimiter
editor=$(xdotool search --onlyvisible --name "^Delimiter" | head -n1)
press "$editor" ctrl+F12
wait_for_title "Delimiter file to recall"
dialog=$(xdotool search --onlyvisible --name "^Delimiter file to recall" | head -n1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool type --delay 10 "$work/layout.tab"
xdotool key Return
wait_for_no_title "Delimiter file to recall"
press "$editor" alt+t
wait_for_no_title Delimiter

# 3. The input and the existing output, then Go; the question about the existing output is
# answered OK.
press "$main" alt+i
xdotool type --delay 10 "$work/big.txt"
press "$main" alt+o
xdotool type --delay 10 "$work/old.xtr"
press "$main" ctrl+g
# The question is titled with the output's path in capitals.
wait_for_count "${work^^}/OLD.XTR" 1
question=$(visible_windows "${work^^}/OLD.XTR")
press "$question" Return

# 4. The progress window shows while the run goes; Escape cancels the run.
for _ in $(seq 100); do
  progress=$(visible_windows Extraction | head -n1)
  [ -n "$progress" ] && break
  sleep 0.05
done
[ -n "$progress" ] || fail "no window titled 'Extraction' during the run"
echo "progress window: $progress"
xdotool windowfocus --sync "$progress" 2>/dev/null || true
xdotool key Escape

# 5. The notice "Extraction cancelled; ..." (titled Quorvane), answered with Enter.
wait_for_count Quorvane 2
notice=$(visible_windows Quorvane | grep -vx "$main" | head -n1)
[ -z "$(visible_windows Extraction)" ] || fail "the progress window is still open at the notice"
press "$notice" Return
wait_for_count Quorvane 1

# 6. The old output is unchanged and no temporary file is left.
cmp "$work/old.xtr" "$work.old" || fail "the old output has changed"
left=$(ls -A "$work" | sort | tr '\n' ' ')
[ "$left" = "big.txt layout.tab old.xtr " ] || fail "the folder holds: $left"
rm -f "$work/big.txt"

# 7. The program is still there and ends by Exit.
kill -0 "$pid" 2>/dev/null || fail "the program ended after the cancelled run"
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
echo "PASS: the Extraction window of a 1.5 GB run, Escape, the notice, the old output kept"
