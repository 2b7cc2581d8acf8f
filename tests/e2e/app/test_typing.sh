#!/usr/bin/env bash
# A person's run: paste a text, press Start, switch to the target within the countdown, and
# read back what arrived.
#   test_typing.sh QUILLMERE TEXT_FILE TARGET MODE
#   TARGET: xterm (cat in a terminal) or gtk (a GTK text view), both read back live
#   MODE:   exact      the text arrives exactly
#           mistakes   typos and retypes at high chances; the text still arrives exactly
#           caps       Caps Lock on
#           de         the German layout
#           us_ru      layouts us,ru with the second group locked
#           f7         F7 mid-text: a prefix arrived, "Stopped", Start enabled
#           f6         F6 pauses (nothing arrives while paused), F6 resumes: nothing lost or doubled
#           f6_taps    F6 tapped many times during a fast run: nothing lost or doubled
#           loaded_N   at N chars/sec while more busy processes than cores load the machine
QUILLMERE=$1 TEXT=$2 TARGET=$3 MODE=$4
. "$(dirname "$0")/lib.sh"

speed=60
chances='"typo_chance": 0, "word_retype": 0, "sentence_retype": 0'
case $MODE in
mistakes) chances='"typo_chance": 30, "word_retype": 25, "sentence_retype": 15' speed=120 ;;
f7 | f6) speed=25 ;;
loaded_*)
  speed=${MODE#loaded_}
  load_pids=()
  for _ in $(seq 0 "$(nproc)"); do (while :; do :; done) & load_pids+=($!); done
  trap 'kill "${load_pids[@]}" 2>/dev/null; cleanup_app' EXIT
  ;;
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

start_target "$TARGET" "$HOME/out.txt"
start_app
paste_text "$TEXT"
# The second group is locked after pasting: Ctrl+V needs a Latin v.
[ "$MODE" = us_ru ] && { setxkbmap -layout us,ru && xdotool key ISO_Next_Group || fail "us,ru group 2"; xmodmap -pke >"$HOME/before.pke"; }
locate_controls
click "$start_x" "$start_y"
# Straight into the target, well within the countdown, as a person would; looking at the
# screen takes long on a loaded machine, so Start is checked afterwards (the run goes on).
focus_window "$target_win"
# A fast run on a loaded machine can be over before the first look: text arriving shows it ran.
run_under_way() { start_disabled || [ "$(target_size)" -gt 1 ]; }
wait_for 20 "Start still enabled and nothing typed" run_under_way

want=$(stat -c %s "$TEXT")
# As a person would, the hotkey tests wait until they see the typing under way rather than for a
# fixed time a loaded machine may not keep.
text_arrived() { [ "$(target_size)" -gt 1 ]; }
typing_seen() { wait_for 60 "no text arrived in $TARGET" text_arrived; }
f6_press() { # held for a quarter of a second, as a person does
  xdotool keydown F6; sleep 0.25; xdotool keyup F6
}
case $MODE in
f7)
  typing_seen
  xdotool key F7
  focus_window "$main_win"
  wait_for 30 "the status does not read Stopped (no red text)" status_has f38ba8
  wait_for 30 "Start not enabled after F7" start_enabled
  $SCREEN shot "$ARTIFACTS/typing_stopped_$TARGET.png"
  ;;
f6)
  # While F6 is down the hotkey grab has the keyboard, so anything typed then would be lost
  # to the target. A keystroke may still be on its way after the press: take what arrived
  # once it stopped changing, then nothing more may arrive while paused.
  typing_seen
  f6_press
  settle_target 500 30
  paused_at=$settled_size
  target_holds_still 2000 || fail "typing went on while paused ($paused_at bytes, then $(target_size))"
  [ "$paused_at" -le "$want" ] || fail "F6 did not pause before the end"
  f6_press
  ;;
f6_taps)
  typing_seen
  for _ in $(seq 1 16); do xdotool keydown F6; sleep 0.04; xdotool keyup F6; sleep 0.2; done
  ;;
esac

wait_for 240 "the run did not finish" start_enabled
if [ "$MODE" = f7 ]; then
  settle_target 1000 30
  got=$((settled_size - 1))
  [ "$got" -lt "$want" ] || fail "F7 did not stop the run before the end"
  cmp -s -n "$got" "$TEXT" <(tail -c +2 "$HOME/out.txt") || fail "what arrived is not a prefix of the text"
  echo "F7 stopped after $got of $want bytes"
elif ! wait_target_text "$TEXT" 30; then
  cp "$TEXT" "$ARTIFACTS/wanted_${TARGET}_$MODE.txt"; cp "$HOME/out.txt" "$ARTIFACTS/typed_${TARGET}_$MODE.txt"
  fail "the text arrived differently in $TARGET ($MODE)"
fi
stop_target

# The spare keys go back a few seconds after the last one was typed, once the target has had
# time to read it.
mapping_restored() { xmodmap -pke >"$HOME/after.pke"; cmp -s "$HOME/before.pke" "$HOME/after.pke"; }
poll_until 30 mapping_restored || { diff "$HOME/before.pke" "$HOME/after.pke" >&2; fail "the keyboard mapping changed"; }
[ "$MODE" = f6 ] && echo "F6 paused at $paused_at of $want bytes"
echo "typing e2e ($TARGET, $MODE): ok"
