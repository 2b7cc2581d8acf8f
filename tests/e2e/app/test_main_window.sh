#!/usr/bin/env bash
# The real binary shows its main window on screen with its title and size, in its colours,
# and ends when the window is closed.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"

start_app # returns once the first frame is painted
geometry=$(xwininfo -id "$main_win")
echo "$geometry" | grep -q 'Map State: IsViewable' || fail "window not viewable"
echo "$geometry" | grep -q 'Width: 640' || fail "width is not 640: $geometry"
echo "$geometry" | grep -q 'Height: 920' || fail "height is not 920: $geometry"
[ "$(xdotool getwindowname "$main_win")" = Quillmere ] || fail "title"

x=$(echo "$geometry" | awk '/Absolute upper-left X/ {print $4}')
y=$(echo "$geometry" | awk '/Absolute upper-left Y/ {print $4}')
import -window root "$ARTIFACTS/main_window.png"
# Window background near the bottom-left corner, and the Start button's accent.
[ "$(pixel $((x + 10)) $((y + 900)))" = "#1e1e2e" ] || fail "background is not the dark theme"
found_accent=0
for dy in $(seq 600 4 760); do
  [ "$(pixel $((x + 100)) $((y + dy)))" = "#89b4fa" ] && { found_accent=1; break; }
done
[ $found_accent = 1 ] || fail "no Start button in the accent colour"

# Closing through the window manager ends the process.
focus_window "$main_win"
xdotool key --clearmodifiers alt+F4
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 30 "the process did not end after the window was closed" app_gone
app_pid=""
echo "main window e2e: ok"
