#!/usr/bin/env bash
# The floating overlay during a real run: undecorated, above other windows, at its corner,
# draggable from any part without taking the focus, gone at the end.
#   test_overlay.sh QUILLMERE MODE    MODE: full (a run with thinking pauses) or stop (F7)
QUILLMERE=$1 MODE=$2
. "$(dirname "$0")/lib.sh"

screen_w=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}')
out=$HOME/out.txt
printf 'ab cd ef gh ij\n' >"$HOME/text.txt"
write_settings '{"speed": 2, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 100, "pause_min": 8, "pause_max": 8}'

start_target xterm "$out" 120x40+0+0
start_app
paste_text "$HOME/text.txt"
locate_controls
click "$start_x" "$start_y"
focus_window "$target_win"

find_overlay() {
  local w
  for w in $(xdotool search --onlyvisible --class quillmere 2>/dev/null); do
    [ "$w" != "$main_win" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" != Quillmere ] && { echo "$w"; return 0; }
  done
  return 1
}
overlay_shown() { ov=$(find_overlay); }
wait_for 30 "no overlay window" overlay_shown
origin() { xwininfo -id "$ov" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
# The window manager may map it before it takes its place.
overlay_at() { read -r ox oy ow oh < <(origin); [ "$ox" -eq "$1" ] && [ "$oy" -eq "$2" ]; }
poll_until 30 overlay_at $((screen_w - 220)) 50 || fail "overlay at $ox,$oy, not $((screen_w - 220)),50"
xprop -id "$ov" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "overlay not kept above"
xprop -id "$ov" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0' || fail "overlay has a window-manager frame"
is_active "$target_win" || fail "the overlay took the focus"
# Raise the main window over the target: once the window manager has restacked them, the
# overlay is still on top.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk '{for (i = 5; i <= NF; i++) print $i + 0}'; }
main_over_target() { stacking | awk -v m=$((main_win)) -v t=$((target_win)) '$1 == t {seen = 1} $1 == m && seen {ok = 1} END {exit !ok}'; }
xdotool windowraise "$main_win"
wait_for 30 "the main window was not raised over the target" main_over_target
[ "$(stacking | tail -1)" -eq "$ov" ] || fail "overlay is not the topmost window after raising another"
xdotool windowraise "$target_win"

overlay_gone() { ! find_overlay >/dev/null; }
if [ "$MODE" = stop ]; then
  xdotool key F7
  wait_for 30 "the overlay is still there after F7" overlay_gone
  echo "overlay e2e (stop, screen $screen_w): ok"
  exit 0
fi

# Dragging from the label, the handle and the border, while the text is being typed (two
# characters a second once the countdown is over), moves it by the pointer's travel and leaves
# the focus in the target.
text_arrived() { [ "$(target_size)" -gt 1 ]; }
wait_for 60 "no text arrived in xterm" text_arrived
drag() { # x y dx dy
  xdotool mousemove --sync "$1" "$2" mousedown 1
  xdotool mousemove --sync $(($1 + $3 / 2)) $(($2 + $4 / 2))
  xdotool mousemove --sync $(($1 + $3)) $(($2 + $4)) mouseup 1
}
for part in label handle border; do
  read -r ox oy ow oh < <(origin)
  case $part in
  label) px=$((ox + ow - 30)) py=$((oy + oh / 2)) ;;
  handle) px=$((ox + 9)) py=$((oy + oh / 2)) ;;
  border) px=$((ox + ow / 2)) py=$oy ;;
  esac
  drag "$px" "$py" -120 70
  sx=$ox sy=$oy
  poll_until 30 overlay_at $((sx - 120)) $((sy + 70)) || fail "drag by $part moved it from $sx,$sy to $ox,$oy"
  is_active "$target_win" || fail "dragging by $part took the focus"
done

# A thinking pause: the overlay counts down in yellow over the terminal. Wider than
# "Starting in 5…" (147 px here) and yellow: the countdown of a pause.
thinking_shown() {
  read -r ox oy ow oh < <(origin)
  [ "${ow:-0}" -gt 150 ] && $SCREEN bbox f9e2af "$ox" "$oy" $((ox + ow)) $((oy + oh)) >/dev/null
}
wait_for 60 "the overlay never showed a thinking countdown" thinking_shown
$SCREEN shot "$ARTIFACTS/overlay_thinking.png"

wait_for 120 "the overlay is still there after the run" overlay_gone
wait_target_text "$HOME/text.txt" 30 || fail "the text arrived differently"
echo "overlay e2e (full, screen $screen_w): ok"
