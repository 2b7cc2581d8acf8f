#!/usr/bin/env bash
# The real binary as a native Wayland client, driven as a sway user drives it: the text is
# typed into its box, then the compositor's key bindings run the control commands while the
# target has the focus. The whole text arrives exactly in foot (the overlay that comes up with
# the run never takes the focus); --stop mid-text leaves a strict prefix; --toggle-pause twice
# pauses and resumes with nothing lost or doubled.
#   app_control.sh QUILLMERE TEXT_FILE TARGET LAYOUT [whole]   (under scripts/with-sway.sh)
#   TARGET: foot or gtk; LAYOUT: us or de (the seat's); with "whole", only the whole text
set -uo pipefail
QUILLMERE=$1 TEXT=$2 TARGET=$3 LAYOUT=$4 ONLY=${5:-}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"

app_home app-control
want=$(stat -c %s "$TEXT")

expect_seat_layout "$LAYOUT"
start_wayland_app_with_text "$QUILLMERE" "$TEXT"

# 1. The whole text, started from the target with the command a key binding runs.
start_target "$TARGET" "$HOME/whole.txt"
control --start
wait_for 30 "typing did not begin" some_arrived
screenshot "$ARTIFACTS/wayland_app_running.png" # the overlay at the top right
wait_target_text "$TEXT" 60 || fail "the text arrived differently in $TARGET ($LAYOUT)"
echo "whole text into $TARGET ($LAYOUT): ok"
if [ "$ONLY" = whole ]; then
  stop_target
  close_wayland_app
  echo "ok: the app on Wayland typed the whole text into $TARGET ($LAYOUT)"
  exit 0
fi

# 2. --stop mid-text: a strict prefix arrived and nothing follows.
expect_stop_mid_text "$TEXT" start_target "$TARGET" "$HOME/stopped.txt"

# 3. --toggle-pause twice: held while paused, then the rest, exactly once.
stop_target
start_target "$TARGET" "$HOME/paused.txt"
control --start
wait_for 30 "typing did not begin" some_arrived
control --toggle-pause
settle_target 500 30
paused_at=$settled_size
target_holds_still 1500 || fail "typing went on while paused ($paused_at bytes, then $(target_size))"
[ "$paused_at" -le "$want" ] || fail "--toggle-pause did not pause before the end"
control --toggle-pause
wait_target_text "$TEXT" 60 || fail "after the pause the text arrived differently"
echo "--toggle-pause at $paused_at of $want bytes, then the rest: ok"

close_wayland_app
echo "ok: the app on Wayland, driven by its control commands"
