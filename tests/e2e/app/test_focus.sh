#!/usr/bin/env bash
# The focus guard, resume after a stop, and "Finish in", as a person meets them.
#   test_focus.sh QUILLMERE MODE
#   MODE: focus   the window manager moves the focus to a second terminal mid-run: nothing
#                 arrives there, the run holds ("Paused — focus left qtarget"), goes on when the
#                 focus is back, and the target ends with exactly the text
#         resume  F7 mid-run, then "↻ Resume": the target ends with exactly the text
#         finish  "Finish in" 1 min: the run ends within 10 % of a minute after Start
QUILLMERE=$1 MODE=$2
. "$(dirname "$0")/lib.sh"

other_pid=""
trap '[ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null; cleanup_app' EXIT

text=$HOME/text.txt
for i in $(seq 1 ${REPEAT:-6}); do
  printf 'The quick brown fox %d jumps over the lazy dog. Pack my box with five dozen jugs! ' "$i"
done >"$text"
want=$(stat -c %s "$text")

speed=15 chances='"typo_chance": 0, "word_retype": 0, "sentence_retype": 0'
[ "$MODE" = finish ] && chances='"typo_chance": 3, "word_retype": 2, "sentence_retype": 1'
write_settings "{\"speed\": $speed, \"randomness\": 20, $chances, \"pause_chance\": 0}"
if [ "$MODE" = finish ]; then
  mkdir -p "$HOME/.config/Quillmere"
  printf '[typing]\nfinish_by=true\nfinish_minutes=1\n' >"$HOME/.config/Quillmere/Quillmere.conf"
fi

if [ "$MODE" = focus ]; then
  # The second terminal, where nothing may arrive.
  other_out=$HOME/other.txt
  : >"$other_out"
  xterm -u8 -geometry 60x10+0+400 -title qother -e sh -c "stty -echo -icanon min 1; exec cat > '$other_out'" &
  other_pid=$!
  find_other() { other_win=$(xdotool search --onlyvisible --name '^qother$' 2>/dev/null | head -1); [ -n "$other_win" ] && viewable "$other_win"; }
  wait_for 60 "the second terminal's window was not shown" find_other
fi
# Typos and retypes need a target where Backspace erases: a terminal in raw mode keeps them.
if [ "$MODE" = finish ]; then
  start_target gtk "$HOME/out.txt"
else
  start_target xterm "$HOME/out.txt" 80x20+500+400
fi
start_app
paste_text "$text"
locate_controls
click "$start_x" "$start_y"
started=$(now_ms)
focus_window "$target_win"

arrived() { [ "$(target_size)" -gt "$1" ]; }
case $MODE in
focus)
  wait_for 60 "no text arrived in the target" arrived 40
  focus_window "$other_win"
  wait_for 30 "the status does not show the hold (no yellow text)" status_has f9e2af
  $SCREEN shot "$ARTIFACTS/focus_paused.png"
  # A keystroke on its way when the focus moved is the only one at risk: take what arrived
  # once it stopped changing, then nothing more may arrive while the focus is away.
  settle_target 500 30
  held_at=$settled_size
  target_holds_still 2000 || fail "typing went on while the focus was away ($held_at bytes, then $(target_size))"
  [ "$held_at" -lt "$want" ] || fail "the run ended before the focus moved"
  [ -s "$other_out" ] && fail "keystrokes arrived in the second terminal: $(od -An -c "$other_out" | head -3)"
  focus_window "$target_win"
  ;;
resume)
  wait_for 60 "no text arrived in the target" arrived 40
  xdotool key F7
  focus_window "$main_win"
  wait_for 30 "the status does not read Stopped (no red text)" status_has f38ba8
  settle_target 500 30
  stopped_at=$settled_size
  [ "$stopped_at" -lt "$want" ] || fail "F7 did not stop the run before the end"
  resume_box() { box=$($SCREEN bbox a6e3a1 "$wx" "$sy0" $((wx + 640)) "$sy1"); }
  wait_for 30 "no Resume button after the stop" resume_box
  read -r rx0 ry0 rx1 ry1 _ <<<"$box"
  $SCREEN shot "$ARTIFACTS/resume_shown.png"
  click $(((rx0 + rx1) / 2)) $(((ry0 + ry1) / 2))
  focus_window "$target_win"
  ;;
esac

wait_target_text "$text" 240 || fail "the target does not hold exactly the text ($MODE)"
ended=$(now_ms)
if [ "$MODE" = focus ]; then
  [ -s "$other_out" ] && fail "keystrokes arrived in the second terminal"
  echo "held at $held_at of $want bytes; nothing reached the second terminal"
fi
[ "$MODE" = resume ] && echo "stopped at $stopped_at of $want bytes, resumed to the end"
if [ "$MODE" = finish ]; then
  took=$((ended - started))
  echo "Finish in 1 min: the run took $took ms"
  [ "$took" -ge 54000 ] && [ "$took" -le 66000 ] || fail "the run took $took ms, not within 10 % of 60000"
fi
echo "focus e2e ($MODE): ok"
