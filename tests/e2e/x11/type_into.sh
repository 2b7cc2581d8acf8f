#!/usr/bin/env bash
# Types a UTF-8 file into a real application through the key injector and checks that it
# arrived exactly and that the keyboard mapping afterwards equals the one before.
#   type_into.sh DRIVER TEXT_FILE TARGET SETUP
#   TARGET: xterm (cat in a terminal), gtk or qt (a GTK or Qt text box), all read back live
#   SETUP:  plain, caps (Caps Lock on), caps_midway (Caps Lock turned on once 60 characters have
#           arrived), numlock (Num Lock on), de (German layout), us_ru (us,ru, group 2 locked)
set -uo pipefail
driver=$1 text=$2 target=$3 setup=$4
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/../common.sh"
work=$(mktemp -d /tmp/x11-e2e.XXXXXX)
driver_pid=""
trap '[ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null; stop_target; rm -rf "$work"' EXIT

case $setup in
plain | caps_midway) ;;
caps) xdotool key Caps_Lock; xset q | grep -q 'Caps Lock: *on' || fail "Caps Lock did not lock" ;;
numlock) xdotool key Num_Lock; xset q | grep -q 'Num Lock: *on' || fail "Num Lock did not lock" ;;
de) setxkbmap de || fail "setxkbmap de" ;;
us_ru) setxkbmap -layout us,ru && xdotool key ISO_Next_Group || fail "us,ru group 2" ;;
*) fail "unknown setup $setup" ;;
esac
xmodmap -pke >"$work/before.pke"
xkbcomp -xkb "$DISPLAY" "$work/before.xkb" 2>/dev/null

# Typing starts only once the target has shown that it is mapped, focused and reading keys (a
# target still starting up would drop the keystrokes or read remapped spare keys too late).
start_target "$target" "$work/out.txt"
# The driver keeps its spare keys mapped until the text has arrived: how long the injector
# itself waits before giving them back is not what this test is about, and a loaded machine
# can leave the target further behind than that.
mkfifo "$work/release"
"$driver" "$text" --hold <"$work/release" >"$work/driver.out" 2>&1 &
driver_pid=$!
exec 9>"$work/release"
if [ "$setup" = caps_midway ]; then
  wait_for 60 "60 characters did not arrive" eval '[ "$(wc -m <"$work/out.txt")" -ge 60 ]'
  xdotool key Caps_Lock
fi
arrived=0
wait_target_text "$text" 120 && arrived=1
exec 9>&-
wait "$driver_pid" || { cat "$work/driver.out" >&2; fail "driver failed"; }
driver_pid=""
cat "$work/driver.out"
[ $arrived = 1 ] || fail "text arrived differently in $target ($setup)"
stop_target

xmodmap -pke >"$work/after.pke"
xkbcomp -xkb "$DISPLAY" "$work/after.xkb" 2>/dev/null
diff "$work/before.pke" "$work/after.pke" >&2 || fail "core keyboard mapping changed"
diff "$work/before.xkb" "$work/after.xkb" >&2 || fail "XKB keymap changed"
echo "ok: $target $setup, $(wc -m <"$text") characters"
