#!/usr/bin/env bash
# Keystrokes kept to one window reach no other, however fast the focus moves: the backend looks
# at the focus and sends in one step. Two terminals; another client moves the input focus
# between them as fast as it can while the driver types into the first.
#   focus_keep.sh DRIVER COUNT
set -uo pipefail
. "$(dirname "$0")/../common.sh"
driver=$1 count=$2
work=$(mktemp -d /tmp/x11-keep.XXXXXX)
pids=() mover=""
trap '{ [ -n "$mover" ] && kill "$mover"; kill "${pids[@]}"; } 2>/dev/null; rm -rf "$work"' EXIT
fail_hook() { cat "$work/driver.out" >&2; }

# Each terminal writes what it receives to a file, unechoed and unbuffered.
for t in qa qb; do
  : >"$work/$t.txt"
  xterm -u8 -title "$t" -e sh -c "stty -echo -icanon min 1; exec cat > '$work/$t.txt'" &
  pids+=($!)
done
wait_for 60 "qa was not shown" find_window qa >/dev/null
wait_for 60 "qb was not shown" find_window qb >/dev/null
qa=$(find_window qa) qb=$(find_window qb)
focused_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; }

# The mover: qb, then qa again, over and over, until the driver is done.
(while :; do xdotool windowfocus "$qb"; xdotool windowfocus "$qa"; done >/dev/null 2>&1) &
mover=$!
wait_for 30 "the mover did not move the focus to qb" focused_is "$qb"

mkfifo "$work/driver.in"
"$driver" keep "$count" <"$work/driver.in" >"$work/driver.out" 2>&1 &
pids+=($!)
exec 7>"$work/driver.in"
echo "$((qa))" >&7
driver_done() { grep -q '^sent \|^problem' "$work/driver.out"; }
wait_for 300 "the driver did not finish" driver_done
kill "$mover" 2>/dev/null
wait "$mover" 2>/dev/null
mover=""
grep -q '^problem' "$work/driver.out" && fail "the driver failed: $(cat "$work/driver.out")"
read -r _ sent _ held < <(grep '^sent ' "$work/driver.out")

size_of() { stat -c %s "$work/$1.txt"; }
all_arrived() { [ $(($(size_of qa) + $(size_of qb))) -ge "$count" ]; }
wait_for 60 "not all $count letters arrived in the two terminals" all_arrived
[ "$(size_of qb)" -eq 0 ] || fail "$(size_of qb) letters reached qb, the window the focus passed through"
[ "$(size_of qa)" -eq "$count" ] || fail "qa holds $(size_of qa) letters, not $count"
# The mover must have caught the typing out: otherwise this proved nothing.
[ "$held" -gt 0 ] || fail "the focus never moved while a letter was on its way (held 0 of $sent)"
echo "ok: $count letters into qa, none into qb; $held held back while the focus was away"
