#!/usr/bin/env bash
# Starts the built desktop program on a real X server (run it under xvfb-run) and drives it
# with xdotool, under the openbox window manager as on a user's desktop: the main window
# appears, Ctrl+G with an empty input box brings up the warning box, Enter answers it; Go
# without fields, and Alt+D, open the Delimiter window, which a click on the background closes;
# Open in the Delimiter window selects the first line of the file read; Return refuses a list
# too long for the field count; a second run brings the View that it refreshes forward; the
# help window lies fully on the screen; Ctrl+X with Enter ends the program. A second start ends
# by SIGTERM during a long run, which leaves no temporary file and the existing output whole. A
# third start cancels a run over 1.5 GB with Escape in its "Extraction" window.
# With --bare no window manager runs, and only the first cases and Open's first line are run:
# the keys the program sends itself must work without a window manager as well.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" real_window_test.sh [--bare] PATH/TO/quorvane
set -euo pipefail

bare=false
if [ "${1:-}" = "--bare" ]; then
  bare=true
  shift
fi
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_real_window "real_window_test.sh [--bare] PATH/TO/quorvane" "${1:-}"

# answer_box TITLE COUNT: waits for a message box titled TITLE beside COUNT - 1 other windows of
# that title, presses Enter in it and waits until it is gone.
answer_box() {
  local box
  wait_for_count "$1" "$2"
  box=$(windows_titled "$1" | grep -vx "${main:-none}" | grep -vx "${editor:-none}" | head -n1)
  press "$box" Return
  wait_for_count "$1" $(($2 - 1))
}

# confirm_unsaved: answers OK to the editor's "Warning, exit without saving changes in the
# file.", whose default button is Cancel: the focus goes to OK (Shift+Tab) and Space presses it.
confirm_unsaved() {
  local box
  wait_for_count Delimiter 2
  box=$(windows_titled Delimiter | grep -vx "$editor" | head -n1)
  press "$box" shift+Tab
  press "$box" space
  wait_for_no_window "$box"
}

# answer_question PATH: waits for the question "Warning, this file already exists, continue...",
# titled with PATH in capitals, and answers OK (Enter).
answer_question() {
  local title
  title=$(printf '%s' "$1" | tr '[:lower:]' '[:upper:]')
  wait_for_title "$title"
  press "$(window_titled "$title")" Return
  wait_for_no_title "$title"
}

# wait_for_end: waits up to 15 s for the program to end and sets `status` to its exit status.
wait_for_end() {
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  status=0
  wait "$pid" || status=$?
  pid=
}

# start_run INPUT OUTPUT: starts the program, returns the layout saved in case 5 from the Delimiter
# window, types INPUT and starts a run (Go) that answers OK to replacing the existing OUTPUT.
start_run() {
  start_program
  press "$main" alt+d
  wait_for_title "Delimiter"
  editor=$(window_titled "Delimiter")
  open_layout "$editor" "$work/layout.tab"
  press "$editor" alt+t
  wait_for_no_title "Delimiter"
  editor=
  press "$main" alt+i
  xdotool type --delay 10 "$1"
  press "$main" ctrl+g
  answer_question "$2"
}

# The desktop's window manager, as users have one.
if ! $bare; then
  start_openbox
fi

# 1. The main window appears.
start_program
echo "main window: $main"

# 2. Ctrl+G with an empty input box: the warning box, a second window titled "Quorvane"; Enter
# answers it (OK) and the main window stays.
press "$main" ctrl+g
answer_box Quorvane 2
[ "$(windows_titled Quorvane)" = "$main" ] || fail "the main window is gone"

# 3. With an existing input and no fields, Go tells "No field defined, go to 'Delimiter'"; once
# answered, the keys the program sends itself (Alt+D) open the Delimiter window. A click on the
# main window's background closes it again.
printf 'A01Ann   Paris\r\nB02Bob   Lyon\r\n' >"$work/data.txt"
press "$main" alt+i
xdotool type --delay 10 "$work/data.txt"
press "$main" ctrl+g
answer_box Quorvane 2
wait_for_title "Delimiter"
wait_for_idle
xdotool mousemove --window "$main" 570 345 click 1
wait_for_no_title "Delimiter"

# 4. Alt+D pressed in the main window opens the Delimiter window as well.
press "$main" alt+d
wait_for_title "Delimiter"
editor=$(window_titled "Delimiter")

# 5. Open selects the first line of the file it read, once the editor is active again: Erase
# (Alt+A), enabled only while a line is selected, then removes that line, and Save writes the
# rest back.
printf 'CODE          1    3    3\r\nNAME          4    6    9\r\nCITY         10    5   14\r\n' \
  >"$work/layout.tab"
open_layout "$editor" "$work/layout.tab"
press "$editor" alt+a
press "$editor" shift+F12
printf 'NAME          4    6    9\r\nCITY         10    5   14\r\n' >"$work/expected.tab"
wait_for_bytes "$work/layout.tab" "$work/expected.tab"
echo "Open selected the first line"

if $bare; then
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  echo "PASS (no window manager): main window, warning box, Go without fields, Alt+D, Open"
  exit 0
fi

# 6. Open refuses a file of more than 32767 lines. A file of 32767 lines opens; Insert field
# (Alt+E) makes the list one line longer, and Return refuses it: after the warning about the
# unsaved change, a message box titled "Delimiter" beside the editor; once it is answered the
# editor stays open with its list.
awk 'BEGIN { for (i = 1; i <= 32768; i++) printf "F%-9d     1    1    1\r\n", i }' \
  >"$work/long.tab"
open_layout "$editor" "$work/long.tab"
answer_box Delimiter 2  # "Cannot read the file:" ... "more than 32767 field lines"
echo "Open refused 32768 lines"
awk 'BEGIN { for (i = 1; i <= 32767; i++) printf "F%-9d     1    1    1\r\n", i }' \
  >"$work/long.tab"
open_layout "$editor" "$work/long.tab"
# The first line is selected once the editor is active again: press waits for that.
press "$editor" alt+e
press "$editor" alt+t
confirm_unsaved
echo "Return warned of the unsaved change"
answer_box Delimiter 2  # "The list holds 32768 lines; at most 32767 can be returned."
[ "$(windows_titled Delimiter)" = "$editor" ] || fail "the editor closed on a refused Return"

# 7. The layout of case 5 returned: Return (Alt+T) hands it to the main window (the list was
# changed in case 6, so Return warns first).
open_layout "$editor" "$work/layout.tab"
press "$editor" alt+t
confirm_unsaved
wait_for_no_title "Delimiter"

# 8. A run shows the View; a second run, started from the main window, hands its result to the
# open View and brings it forward: it is the active window.
press "$main" ctrl+g
answer_box Quorvane 2
wait_for_title "View"
view=$(window_titled "View")
press "$main" ctrl+g
answer_question "$work/data.xtr"
answer_box Quorvane 2  # "Extraction terminated for the file:"
for _ in $(seq 50); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$view" ] && break
  sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$view" ] ||
  fail "the refreshed View is not the active window"
echo "the refreshed View came forward"

# 9. Help (F1) opens the help window fully on the screen.
printf '<html><body><h1>Help</h1></body></html>\n' >"$work/QUORVANE32.HLP"
press "$main" F1
wait_for_title "Help"
help=$(window_titled "Help")
wait_for_idle
eval "$(xdotool getwindowgeometry --shell "$help")"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
# The frame openbox puts around it: left, right, top, bottom.
IFS=', ' read -r fl fr ft fb < <(xprop -id "$help" _NET_FRAME_EXTENTS | sed 's/.*= //')
echo "help window: ${WIDTH}x${HEIGHT} at $X,$Y, frame $fl,$fr,$ft,$fb on ${screen_w}x${screen_h}"
[ $((X - fl)) -ge 0 ] && [ $((Y - ft)) -ge 0 ] && [ $((X + WIDTH + fr)) -le "$screen_w" ] &&
  [ $((Y + HEIGHT + fb)) -le "$screen_h" ] || fail "the help window runs off the screen"

# 10. Ctrl+X asks "Are you sure you want to quit?"; Enter (OK) ends the program.
press "$main" ctrl+x
wait_for_count Quorvane 2
question=$(windows_titled Quorvane | grep -vx "$main" | head -n1)
press "$question" Return
wait_for_end
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# 11. SIGTERM during a run over an existing output: the run stops, its temporary file is
# removed, the existing output stays whole and the program ends as the signal asks.
{ yes $'A01Ann   Paris    0123456789012345678901234567890123456789\r' || true; } |
  head -c 400000000 >"$work/big.txt"
printf 'old\r\n' >"$work/big.xtr"
start_run "$work/big.txt" "$work/big.xtr"
temp=
for _ in $(seq 150); do
  temp=$(find "$work" -maxdepth 1 -name '.big.xtr.*' | head -n1)
  [ -n "$temp" ] && break
  sleep 0.1
done
[ -n "$temp" ] || fail "the run wrote no temporary file"
# The run is under way once its first block of output has been written.
for _ in $(seq 150); do
  [ -s "$temp" ] && break
  sleep 0.1
done
[ -s "$temp" ] || fail "the run wrote nothing into $temp"
kill -TERM "$pid"
wait_for_end
[ -z "$(find "$work" -maxdepth 1 -name '.big.xtr.*')" ] ||
  fail "a temporary file is left: $(ls -la "$work")"
printf 'old\r\n' | cmp -s - "$work/big.xtr" || fail "the existing output was changed"
[ "$status" -eq $((128 + 15)) ] || fail "the program ended with status $status, not by SIGTERM"
echo "SIGTERM during a run left no temporary file"

rm -f "$work/big.txt"

# 12. A run over 1.5 GB that would replace an existing output shows the "Extraction" window;
# Escape cancels the run, the notice says so, and the old output is as it was with nothing else
# left in the folder. The input is 12.3 million lines of 120 columns (a block of 1000 different
# lines, repeated).
chunk=$(awk 'BEGIN {
  for (i = 0; i < 1000; i++) {
    s = sprintf("%08d", i * 7919)
    for (j = 0; j < 14; j++)
      s = s sprintf("%-8s", substr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", (i + j) % 26 + 1, 1 + (i * j) % 7))
    printf "%s\r%s", s, (i < 999 ? "\n" : "")
  }
}')
{ yes "$chunk" || true; } | head -c $((122 * 12295082)) >"$work/long.txt"
printf 'the old output\r\nstays as it was\r\n' >"$work/long.xtr"
files_before=$(ls -A "$work")
start_run "$work/long.txt" "$work/long.xtr"
progress=
for _ in $(seq 200); do
  progress=$(windows_titled Extraction)
  [ -n "$progress" ] && break
  sleep 0.05
done
[ -n "$progress" ] || fail "no window titled 'Extraction' during the run"
echo "progress window: $progress"
press_during_run "$progress" Escape
# "Extraction cancelled; the output file was not changed.", once the progress window is gone.
wait_for_count Quorvane 2
[ -z "$(windows_titled Extraction)" ] || fail "the progress window is still open at the notice"
answer_box Quorvane 2
printf 'the old output\r\nstays as it was\r\n' | cmp -s - "$work/long.xtr" ||
  fail "the existing output was changed"
[ "$(ls -A "$work")" = "$files_before" ] || fail "the folder holds: $(ls -A "$work" | tr '\n' ' ')"
rm -f "$work/long.txt"
echo "Escape in the Extraction window cancelled the run and kept the old output"
press "$main" ctrl+x
wait_for_count Quorvane 2
question=$(windows_titled Quorvane | grep -vx "$main" | head -n1)
press "$question" Return
wait_for_end
[ "$status" -eq 0 ] || fail "the program ended with status $status"

echo "PASS: main window, warning box, Go without fields, Alt+D, Open, a refused Return, View" \
  "forward, help on the screen, Exit, SIGTERM during a run, Cancel of a long run"
