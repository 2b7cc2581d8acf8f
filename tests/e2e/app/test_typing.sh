#!/usr/bin/env bash
# A person's run: paste a text, press Start, switch to the target within the countdown, and
# read back what arrived.
#   test_typing.sh QUILLMERE TEXT_FILE TARGET MODE
#   TARGET: xterm (cat > file) or zenity (GTK text field)
#   MODE:   exact      the text arrives exactly
#           mistakes   typos and retypes at high chances; the text still arrives exactly
#           caps       Caps Lock on
#           de         the German layout
#           us_ru      layouts us,ru with the second group locked
#           f7         F7 mid-text: a prefix arrived, "Stopped", Start enabled
#           f6         F6 pauses, F6 resumes: nothing lost or doubled
#           f6_taps    F6 tapped many times during a fast run: nothing lost or doubled
QUILLMERE=$1 TEXT=$2 TARGET=$3 MODE=$4
. "$(dirname "$0")/lib.sh"

out=$HOME/out.txt
speed=60
chances='"typo_chance": 0, "word_retype": 0, "sentence_retype": 0'
case $MODE in
mistakes) chances='"typo_chance": 30, "word_retype": 25, "sentence_retype": 15' speed=120 ;;
f7 | f6) speed=25 ;;
f6_taps)
  # Fast, so that a tap often lands while a keystroke is on its way to the X server.
  speed=200
  for _ in $(seq 1 12); do cat "$TEXT"; done >"$HOME/taps.txt"
  TEXT=$HOME/taps.txt
  ;;
esac
write_settings "{\"speed\": $speed, \"randomness\": 20, $chances, \"pause_chance\": 0}"
[ "$MODE" = caps ] && { xdotool key Caps_Lock; xset q | grep -q 'Caps Lock: *on' || fail "no Caps Lock"; }
[ "$MODE" = de ] && { setxkbmap de || fail "setxkbmap de"; }
xmodmap -pke >"$HOME/before.pke"

case $TARGET in
xterm) xterm -u8 -title qtarget -e sh -c "stty -echo; cat > '$out'" & ;;
zenity) zenity --text-info --editable --title qtarget </dev/null >"$out" 2>/dev/null & ;;
esac
target_pid=$!
target_win=$(wait_window qtarget 10) || fail "$TARGET did not appear"

start_app
paste_text "$TEXT"
# The second group is locked after pasting: Ctrl+V needs a Latin v.
[ "$MODE" = us_ru ] && { setxkbmap -layout us,ru && xdotool key ISO_Next_Group || fail "us,ru group 2"; xmodmap -pke >"$HOME/before.pke"; }
locate_controls
click "$start_x" "$start_y"
sleep 0.5
start_enabled && fail "Start still enabled during the run"
xdotool windowactivate --sync "$target_win"

want=$(stat -c %s "$TEXT")
size() { stat -c %s "$out" 2>/dev/null || echo 0; }
# As a person would, the hotkey tests wait until they see the typing under way (cat writes the
# first line once its Enter arrives) rather than for a fixed time a loaded machine may not keep.
typing_seen() {
  local deadline=$((SECONDS + 30))
  until [ "$(size)" -gt 0 ] || [ $SECONDS -gt $deadline ]; do sleep 0.05; done
  [ "$(size)" -gt 0 ] || fail "no text arrived in $TARGET"
}
case $MODE in
f7)
  typing_seen
  xdotool key F7
  sleep 1.5
  xdotool windowactivate --sync "$main_win"; sleep 0.5
  status_has f38ba8 || { $SCREEN shot "$ARTIFACTS/typing_not_stopped_$TARGET.png"; fail "the status does not read Stopped (no red text)"; }
  start_enabled || fail "Start not enabled after F7"
  $SCREEN shot "$ARTIFACTS/typing_stopped_$TARGET.png"
  ;;
f6)
  # Held for a quarter of a second as a person does: while F6 is down the hotkey grab has the
  # keyboard, so anything typed then would be lost to the target.
  typing_seen
  xdotool keydown F6; sleep 0.25; xdotool keyup F6
  sleep 0.5
  before=$(size)
  sleep 2
  xdotool keydown F6; sleep 0.25; xdotool keyup F6
  ;;
f6_taps)
  typing_seen
  for _ in $(seq 1 16); do xdotool keydown F6; sleep 0.04; xdotool keyup F6; sleep 0.2; done
  ;;
esac

deadline=$((SECONDS + 120))
finished() { [ "$MODE" = f7 ] && return 0; start_enabled; }
until finished || [ $SECONDS -gt $deadline ]; do sleep 0.5; done
[ $SECONDS -gt $deadline ] && fail "the run did not finish"
sleep 0.5

case $TARGET in
xterm)
  for _ in $(seq 1 40); do [ "$(size)" -ge "$want" ] && break; sleep 0.05; done
  kill "$target_pid" 2>/dev/null
  ;;
zenity)
  xdotool windowactivate --sync "$target_win"; sleep 0.3
  xdotool key ctrl+Tab; sleep 0.2; xdotool key Tab; sleep 0.2; xdotool key Return
  for _ in $(seq 1 100); do kill -0 "$target_pid" 2>/dev/null || break; sleep 0.05; done
  ;;
esac
wait "$target_pid" 2>/dev/null

xmodmap -pke >"$HOME/after.pke"
diff "$HOME/before.pke" "$HOME/after.pke" >&2 || fail "the keyboard mapping changed"
case $MODE in
f7)
  got=$(size)
  [ "$got" -lt "$want" ] || fail "F7 did not stop the run before the end"
  cmp -s -n "$got" "$TEXT" "$out" || fail "what arrived is not a prefix of the text"
  echo "F7 stopped after $got of $want bytes"
  ;;
*)
  if ! cmp -s "$TEXT" "$out"; then
    diff <(od -An -c "$TEXT") <(od -An -c "$out") >&2
    cp "$TEXT" "$ARTIFACTS/wanted_${TARGET}_$MODE.txt"; cp "$out" "$ARTIFACTS/typed_${TARGET}_$MODE.txt"
    fail "the text arrived differently in $TARGET ($MODE)"
  fi
  ;;
esac
[ "$MODE" = f6 ] && { [ "$before" -lt "$want" ] || fail "F6 did not pause before the end"; }
echo "typing e2e ($TARGET, $MODE): ok"
