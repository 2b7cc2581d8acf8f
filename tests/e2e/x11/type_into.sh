#!/usr/bin/env bash
# Types a UTF-8 file into a real application through the key injector and checks that it
# arrived exactly and that the keyboard mapping afterwards equals the one before.
#   type_into.sh DRIVER TEXT_FILE TARGET SETUP
#   TARGET: xterm (cat > file) or zenity (GTK text field, printed on OK)
#   SETUP:  plain, caps (Caps Lock on), de (German layout), us_ru (us,ru with group 2 locked)
set -uo pipefail
driver=$1 text=$2 target=$3 setup=$4
export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/x11-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $setup in
plain) ;;
caps) xdotool key Caps_Lock; xset q | grep -q 'Caps Lock: *on' || fail "Caps Lock did not lock" ;;
de) setxkbmap de || fail "setxkbmap de" ;;
us_ru) setxkbmap -layout us,ru && xdotool key ISO_Next_Group || fail "us,ru group 2" ;;
*) fail "unknown setup $setup" ;;
esac
xmodmap -pke >"$work/before.pke"
xkbcomp -xkb "$DISPLAY" "$work/before.xkb" 2>/dev/null

out=$work/out.txt
case $target in
xterm)
  xterm -u8 -title qtarget -e sh -c "stty -echo; cat > '$out'" &
  ;;
zenity)
  zenity --text-info --editable --title qtarget </dev/null >"$out" 2>/dev/null &
  ;;
*) fail "unknown target $target" ;;
esac
app=$!
win=$(timeout 10 xdotool search --sync --name qtarget | head -1)
[ -n "$win" ] || fail "$target window did not appear"
xdotool windowactivate --sync "$win" 2>/dev/null
# A user switches to the target during the countdown, so it is idle when typing starts; a target
# still busy starting up re-reads remapped spare keys too late (see MIN_SPARE_AGE).
sleep 1

"$driver" "$text" || fail "driver failed"

case $target in
xterm)
  # cat writes each line as Enter arrives; the text ends with a line feed. Ctrl+D is not sent
  # because on a layout without Latin letters it would need a remapped key of its own.
  want=$(stat -c %s "$text")
  for _ in $(seq 1 100); do [ "$(stat -c %s "$out" 2>/dev/null || echo 0)" -ge "$want" ] && break; sleep 0.05; done
  sleep 0.2
  kill "$app" 2>/dev/null
  ;;
zenity)
  # Leave the text view, move to OK and press it; zenity then prints the text.
  sleep 0.3; xdotool key ctrl+Tab; sleep 0.2; xdotool key Tab; sleep 0.2; xdotool key Return
  for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
  kill "$app" 2>/dev/null && fail "$target did not finish"
  ;;
esac
wait "$app"

xmodmap -pke >"$work/after.pke"
xkbcomp -xkb "$DISPLAY" "$work/after.xkb" 2>/dev/null
diff "$work/before.pke" "$work/after.pke" >&2 || fail "core keyboard mapping changed"
diff "$work/before.xkb" "$work/after.xkb" >&2 || fail "XKB keymap changed"
if ! cmp -s "$text" "$out"; then
  diff <(od -An -c "$text") <(od -An -c "$out") >&2
  fail "text arrived differently in $target ($setup)"
fi
echo "ok: $target $setup, $(wc -m <"$text") characters"
