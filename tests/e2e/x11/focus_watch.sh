#!/usr/bin/env bash
# The X11 focus watch follows the focus from window to window: through the window manager's
# _NET_ACTIVE_WINDOW (openbox), or, run with XVFB_NO_WM=1, through the X server's input focus,
# which xdotool moves itself.
#   focus_watch.sh DRIVER
set -uo pipefail
. "$(dirname "$0")/../common.sh"
driver=$1
work=$(mktemp -d /tmp/x11-focus.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
fail_hook() { cat "$work/driver.out" >&2; }

for t in qa qb; do
  xterm -title "$t" -e sleep 600 &
  pids+=($!)
done
wait_for 60 "qa was not shown" find_window qa >/dev/null
wait_for 60 "qb was not shown" find_window qb >/dev/null
qa=$(find_window qa) qb=$(find_window qb)

with_wm=1
[ -n "${XVFB_NO_WM:-}" ] && with_wm=""
move_focus() { # window
  if [ -n "$with_wm" ]; then
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
  else
    xdotool windowfocus --sync "$1" >/dev/null 2>&1
  fi
}

mkfifo "$work/driver.in"
"$driver" <"$work/driver.in" >"$work/driver.out" 2>&1 &
pids+=($!)
exec 7>"$work/driver.in"
wait_for 30 "the driver did not report the focus" grep -q '^focus ' "$work/driver.out"
grep -q '^none' "$work/driver.out" && fail "the X11 backend has no focus watch"

# Each move is reported with the window's id and title, in order.
last_is() { [ "$(tail -1 "$work/driver.out")" = "focus $1 $2" ]; }
for step in qa qb qa qb; do
  id=${!step}
  move_focus "$id"
  wait_for 30 "the move to $step ($id) was not reported (last: $(tail -1 "$work/driver.out"))" last_is "$id" "$step"
done
exec 7>&-
wait "${pids[-1]}" || fail "the driver exited with $?"
grep -q '^stopped$' "$work/driver.out" || fail "the driver did not stop cleanly"
echo "ok: focus watch ($([ -n "$with_wm" ] && echo "_NET_ACTIVE_WINDOW" || echo "input focus"))"
