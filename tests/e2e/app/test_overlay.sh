#!/usr/bin/env bash
# The floating overlay during a real run: undecorated, above other windows, at its corner,
# draggable from any part without taking the focus, gone at the end.
#   test_overlay.sh QUILLMERE MODE    MODE: full (a run with thinking pauses) or stop (F7)
QUILLMERE=$1 MODE=$2
. "$(dirname "$0")/lib.sh"

screen_w=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}')
out=$HOME/out.txt
printf 'ab cd ef\n' >"$HOME/text.txt"
write_settings '{"speed": 2, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 100, "pause_min": 8, "pause_max": 8}'

xterm -u8 -geometry 120x40+0+0 -title qtarget -e sh -c "cat > '$out'" &
target_pid=$!
target_win=$(wait_window qtarget 10) || fail "xterm did not appear"
start_app
paste_text "$HOME/text.txt"
locate_controls
click "$start_x" "$start_y"
clicked=$(date +%s%N)
xdotool windowactivate --sync "$target_win"

find_overlay() {
  local w
  for w in $(xdotool search --onlyvisible --class quillmere 2>/dev/null); do
    [ "$w" != "$main_win" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" != Quillmere ] && { echo "$w"; return 0; }
  done
  return 1
}
ov=$(find_overlay) || fail "no overlay window"
origin() { xwininfo -id "$ov" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
# The window manager may map it before it takes its place: give it a moment.
for _ in $(seq 1 50); do
  read -r ox oy ow oh < <(origin)
  [ "$ox" -eq $((screen_w - 220)) ] && [ "$oy" -eq 50 ] && break
  sleep 0.1
done
[ "$ox" -eq $((screen_w - 220)) ] && [ "$oy" -eq 50 ] || fail "overlay at $ox,$oy, not $((screen_w - 220)),50"
xprop -id "$ov" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "overlay not kept above"
xprop -id "$ov" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0' || fail "overlay has a window-manager frame"
[ "$(xdotool getactivewindow)" = "$target_win" ] || fail "the overlay took the focus"
# Raise the target over it: the overlay stays on top.
xdotool windowraise "$target_win"; sleep 0.3
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk '{print $NF}')
[ "$((stacking))" -eq "$ov" ] || fail "overlay is not the topmost window after raising another"

if [ "$MODE" = stop ]; then
  xdotool key F7
  for _ in $(seq 1 30); do find_overlay >/dev/null || break; sleep 0.1; done
  find_overlay >/dev/null && fail "the overlay is still there after F7"
  kill "$target_pid"
  echo "overlay e2e (stop, screen $screen_w): ok"
  exit 0
fi

# Dragging from the label, the handle and the border, while "ab cd" is being typed (two
# characters a second after the countdown), moves it by the pointer's travel and leaves the
# focus in the target.
while [ $(( ($(date +%s%N) - clicked) / 1000000 )) -lt 5200 ]; do sleep 0.05; done
drag() { # x y dx dy
  xdotool mousemove --sync "$1" "$2" mousedown 1
  xdotool mousemove --sync $(($1 + $3 / 2)) $(($2 + $4 / 2))
  xdotool mousemove --sync $(($1 + $3)) $(($2 + $4)) mouseup 1
  sleep 0.3
}
for part in label handle border; do
  read -r ox oy ow oh < <(origin)
  case $part in
  label) px=$((ox + ow - 30)) py=$((oy + oh / 2)) ;;
  handle) px=$((ox + 9)) py=$((oy + oh / 2)) ;;
  border) px=$((ox + ow / 2)) py=$oy ;;
  esac
  drag "$px" "$py" -120 70
  read -r nx ny _ _ < <(origin)
  [ "$nx" -eq $((ox - 120)) ] && [ "$ny" -eq $((oy + 70)) ] || fail "drag by $part moved it from $ox,$oy to $nx,$ny"
  [ "$(xdotool getactivewindow)" = "$target_win" ] || fail "dragging by $part took the focus"
done

# A thinking pause: the overlay counts down in yellow over the terminal.
read -r ox oy ow oh < <(origin)
thinking=0
for _ in $(seq 1 100); do
  # Wider than "Starting in 5…" (147 px here) and yellow: the countdown of a pause.
  read -r ox oy ow oh < <(origin)
  if [ "${ow:-0}" -gt 150 ] && $SCREEN bbox f9e2af "$ox" "$oy" $((ox + ow)) $((oy + oh)) >/dev/null; then
    thinking=1
    $SCREEN shot "$ARTIFACTS/overlay_thinking.png"
    break
  fi
  sleep 0.2
done
[ $thinking = 1 ] || fail "the overlay never showed a thinking countdown"

for _ in $(seq 1 300); do find_overlay >/dev/null || break; sleep 0.1; done
find_overlay >/dev/null && fail "the overlay is still there after the run"
sleep 0.3
kill "$target_pid"; wait "$target_pid" 2>/dev/null
cmp -s "$HOME/text.txt" "$out" || fail "the text arrived differently: $(od -c "$out")"
echo "overlay e2e (full, screen $screen_w): ok"
