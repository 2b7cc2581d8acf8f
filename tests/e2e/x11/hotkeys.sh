#!/usr/bin/env bash
# F6/F7 through the hotkeys backend: they fire with NumLock and Caps Lock on, a held key fires
# once and is let go once, binding reports which key serves each action, a second program asking for the same keys is told plainly and keeps running, and the
# backend stops cleanly.
#   hotkeys.sh DRIVER
set -uo pipefail
. "$(dirname "$0")/../common.sh"
driver=$1
work=$(mktemp -d /tmp/x11-hotkeys.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
fail_hook() { cat "$work"/*.out >&2 2>/dev/null; }

# Starts a driver whose standard input is a FIFO held open on the given descriptor.
start_driver() { # name fd
  mkfifo "$work/$1.in"
  "$driver" <"$work/$1.in" >"$work/$1.out" 2>&1 &
  pids+=($!)
  eval "exec $2>\"$work/$1.in\""
  wait_for 30 "$1 did not get ready" grep -q '^ready$' "$work/$1.out"
}
count() { grep -c "^$2\$" "$work/$1.out"; }
has_count() { [ "$(count "$1" "$2")" = "$3" ]; }
expect_count() { # name key n
  poll_until 30 has_count "$@" || fail "$1: expected $3 x $2, got $(count "$1" "$2")"
}

start_driver first 7
grep -q '^problem' "$work/first.out" && fail "first registration reported a problem"
grep -q '^bound F6: F6$' "$work/first.out" && grep -q '^bound F7: F7$' "$work/first.out" ||
  fail "first registration did not report F6 and F7 bound"

xdotool key F6; expect_count first F6 1
xdotool key F7; expect_count first F7 1
xdotool key Num_Lock; xset q | grep -q 'Num Lock: *on' || fail "NumLock did not lock"
xdotool key F6; expect_count first F6 2
xdotool key Caps_Lock; xset q | grep -q 'Caps Lock: *on' || fail "Caps Lock did not lock"
xdotool key F7; expect_count first F7 2

# Held past the server's auto-repeat delay, F6 must still fire once. The F7 after it reaches
# the driver after any repeat of F6 would, so once it is counted F6's count is final.
xset q | grep -q 'auto repeat: *on' || fail "auto-repeat is off, the held-key check would prove nothing"
xdotool keydown F6; sleep 1.2; xdotool keyup F6
xdotool key F7; expect_count first F7 3
has_count first F6 3 || fail "held F6 fired $(count first F6) times in all, not 3"
has_count first "F6 up" 3 || fail "F6 was let go $(count first "F6 up") times in all, not 3"

start_driver second 8
grep -q '^problem: .*F6 is already taken by another program' "$work/second.out" ||
  fail "second registration did not report F6 as taken"
grep -q 'F7 is already taken by another program; use the Stop button' "$work/second.out" ||
  fail "second registration did not report F7 as taken"
grep -q '^bound F7: -$' "$work/second.out" || fail "second registration reported F7 as bound"
xdotool key F7; expect_count first F7 4
[ "$(count second F7)" = 0 ] || fail "second received F7"

exec 8>&-
exec 7>&-
for p in "${pids[@]}"; do wait "$p" || fail "a driver exited with $?"; done
pids=()
grep -q '^stopped$' "$work/first.out" || fail "first did not stop cleanly"
grep -q '^stopped$' "$work/second.out" || fail "second did not stop cleanly"
echo "ok: hotkeys"
