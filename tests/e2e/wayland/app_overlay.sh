#!/usr/bin/env bash
# The overlay on sway, where the compositor has a layer shell: while the run types into another
# application, which keeps the focus, the overlay is drawn above that application's window at
# the output's top right (its left edge 220 pixels short of the right edge, 50 below the top),
# in the overlay's colours with "Typing…" in green; it is no window in sway's tree; a mouse
# shows the move cursor over its handle only, and drags it by its label exactly as far as the
# pointer went, while the target keeps the focus;
# it is gone once the run has ended. A screenshot of it over the target is kept.
#   app_overlay.sh QUILLMERE TEXT_FILE TARGET POINTER_DRIVER   (under scripts/with-sway.sh)
set -uo pipefail
QUILLMERE=$1 TARGET=$3 POINTER=$4
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"
BG_INPUT=313145 GREEN=a6e3a1

app_home app-overlay
# The text three times over, so the run lasts while the overlay is looked at and dragged.
TEXT=$HOME/text.txt
cat "$2" "$2" "$2" >"$TEXT"
"$QUILLMERE" --version --verbose | grep -qx '  used: a layer surface above every window (zwlr_layer_shell_v1)' ||
  fail "--version --verbose does not name the layer surface: $("$QUILLMERE" --version --verbose)"

read -r out_x out_y out_w out_h < <(swaymsg -r -t get_outputs |
  jq -r '.[0].rect | [.x, .y, .width, .height] | @tsv')
# Where the overlay is anchored, with room around it for a wide status, and where the drag
# below takes it: right of the main window, which floats in the middle.
gx=$((out_x + out_w - 240)) gy=$((out_y + 30)) gw=240 gh=80
DRAG_X=-40 DRAG_Y=400
# The pixels of a colour in the corner, or where the drag took it, as "minx miny maxx maxy count".
in_corner() { $SCREEN bbox "$1" "$gx" "$gy" $((gx + gw - 1)) $((gy + gh - 1)); } # colour
in_dragged() { # colour
  $SCREEN bbox "$1" $((gx + DRAG_X)) $((gy + DRAG_Y)) $((gx + gw - 1)) $((gy + DRAG_Y + gh - 1))
}
no_overlay() { ! in_corner "$BG_INPUT" >/dev/null && ! in_dragged "$BG_INPUT" >/dev/null; }

# The mouse, on the seat before the app starts, as a desktop's would be.
coproc MOUSE { "$POINTER" "$out_w" "$out_h"; }
mouse() { # command...
  local reply
  echo "$*" >&"${MOUSE[1]}"
  read -r -t 30 reply <&"${MOUSE[0]}" && [ "$reply" = ok ] || fail "the mouse did not take '$*' (${reply:-no answer})"
}
read -r -t 30 ready <&"${MOUSE[0]}" && [ "$ready" = ready ] || fail "the virtual pointer did not start"
mouse to 10 $((out_h - 10))

start_wayland_app_with_text "$QUILLMERE" "$TEXT"

start_target "$TARGET" "$HOME/out.txt"
target_con=$(view_field "$(view_json app_id qtarget)" id)
no_overlay || fail "the overlay's colour is in the top right corner before the run ($(in_corner "$BG_INPUT"))"
control --start

# The countdown, then "Typing…" in green on the overlay's background (both in one picture),
# while the target has the focus.
typing_shown() {
  some_arrived && both=$(in_corner "$BG_INPUT,$GREEN") && box=$(head -1 <<<"$both")
}
wait_for 60 "no overlay with green text in the top right corner while typing" typing_shown
con_focused "$target_con" || fail "the target lost the focus to the overlay (focused: $(focused_view))"
screenshot "$ARTIFACTS/wayland_overlay_typing.png"
read -r x0 y0 x1 y1 n <<<"$box"
# The 1-pixel ridge around it is lighter and darker than its background.
left=$((out_x + out_w - 220)) top=$((out_y + 50))
[ $((x0 - left)) -ge 0 ] && [ $((x0 - left)) -le 2 ] && [ $((y0 - top)) -ge 0 ] && [ $((y0 - top)) -le 2 ] ||
  fail "the overlay's background starts at $x0,$y0, not at $left,$top"
[ $((x1 - x0)) -ge 60 ] && [ $((y1 - y0)) -ge 15 ] || fail "the overlay is only $((x1 - x0))x$((y1 - y0))"
echo "overlay while typing: background $x0,$y0 to $x1,$y1 ($n pixels), green text, target focused"
# A layer surface is no view: the app has its main window in the tree and nothing else.
[ -z "$(app_dialogs)" ] || fail "the app has another view in sway's tree: $(app_dialogs)"

# The move cursor over the handle, the ordinary one over the status label (the theme's, Adwaita:
# its four-way arrows reach left of the pointer's hot spot, the ordinary arrow does not).
white_left_of() { $SCREEN bbox ffffff $(($1 - 9)) "$y0" $(($1 - 2)) "$y1" >/dev/null; } # x
label_cursor() { ! white_left_of $((x1 - 20)); }
mouse to $((x0 + 10)) $(((y0 + y1) / 2))
wait_for 30 "the pointer over the handle shows no move cursor" white_left_of $((x0 + 10))
screenshot "$ARTIFACTS/wayland_overlay_handle.png"
# Dragged by its status label in ten steps: its background follows the pointer's travel to the
# pixel, and the focus stays in the target.
mouse to $((x1 - 20)) $(((y0 + y1) / 2))
wait_for 30 "the pointer over the status label shows the move cursor" label_cursor
mouse down
for _ in $(seq 10); do mouse by $((DRAG_X / 10)) $((DRAG_Y / 10)); done
mouse up
dragged_there() {
  moved=$(in_dragged "$BG_INPUT") && read -r mx0 my0 _ _ _ <<<"$moved" &&
    [ "$mx0" = $((x0 + DRAG_X)) ] && [ "$my0" = $((y0 + DRAG_Y)) ] && ! in_corner "$BG_INPUT" >/dev/null
}
wait_for 30 "the overlay was not dragged by ($DRAG_X, $DRAG_Y) from $x0,$y0 (now: ${moved:-not found})" dragged_there
con_focused "$target_con" || fail "dragging the overlay took the focus from the target (focused: $(focused_view))"
screenshot "$ARTIFACTS/wayland_overlay_dragged.png"
echo "dragged by ($DRAG_X, $DRAG_Y): background now from $mx0,$my0, target focused"
some_arrived || fail "nothing arrived in the target"

wait_target_text "$TEXT" 90 || fail "the text arrived differently in $TARGET"
wait_for 30 "the overlay is still in the top right corner after the run ($(in_corner "$BG_INPUT"))" no_overlay
screenshot "$ARTIFACTS/wayland_overlay_after.png"
con_focused "$target_con" || fail "the target lost the focus during the run (focused: $(focused_view))"

close_wayland_app
echo "ok: the overlay floated above $TARGET while it was typed into, and went at the end"
