#!/usr/bin/env bash
# The focus watch over the accessibility bus on a headless sway, where no other interface tells
# a client which window has the focus: it follows the focus from a GTK field to another
# application and back, and says "unseen" for a terminal that is not on the bus.
#   bus_focus.sh DRIVER   (under scripts/with-sway.sh scripts/with-a11y-bus.sh)
set -uo pipefail
driver=$1
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/wayland-bus-focus.XXXXXX)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

log=$work/focus.log
seen() { [ "$(tail -n 1 "$log" 2>/dev/null)" = "focus: $1" ]; }
# Moves the focus with sway and waits until the watch reports the window.
expect_focus() { # title-of-view-to-focus reported
  focus_view title "$1"
  wait_for 30 "the watch did not report '$2' after the focus went to $1 (log: $(tr '\n' '|' <"$log"))" seen "$2"
  echo "ok: focus on $1 reported as '$2'"
}

for title in Editor Chat; do
  /usr/bin/python3 "$E2E_DIR/text_target.py" "$title" "$work/$title.txt" &
  pids+=($!)
  wait_view title "$title" 60 >/dev/null || fail "the $title window was not shown"
done
foot --title Terminal sh -c 'exec cat >/dev/null' &
pids+=($!)
wait_view title Terminal 60 >/dev/null || fail "the terminal was not shown"
focus_view title Editor

"$driver" >"$log" 2>"$work/driver.err" &
pids+=($!)
# The focus was on the editor before the watch started: it finds it there.
wait_for 30 "the watch did not find the focused editor (log: $(cat "$log" "$work/driver.err"))" seen Editor
echo "ok: the editor's focus found at start"
expect_focus Chat Chat
expect_focus Editor Editor
expect_focus Terminal unseen
expect_focus Editor Editor
