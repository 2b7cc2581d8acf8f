#!/usr/bin/env bash
# The overlay on sway, where the compositor has a layer shell: while the run types into another
# application, which keeps the focus, the overlay is drawn above that application's window at
# the output's top right (its left edge 220 pixels short of the right edge, 50 below the top),
# in the overlay's colours with "Typing…" in green; it is no window in sway's tree, and it is
# gone once the run has ended. A screenshot of it over the target is kept.
#   app_overlay.sh QUILLMERE TEXT_FILE TARGET   (under scripts/with-sway.sh)
set -uo pipefail
QUILLMERE=$1 TEXT=$2 TARGET=$3
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"
SCREEN="/usr/bin/python3 $E2E_DIR/app/screen.py"
BG_INPUT=313145 GREEN=a6e3a1

app_home app-overlay
"$QUILLMERE" --version --verbose | grep -qx '  used: a layer surface above every window (zwlr_layer_shell_v1)' ||
  fail "--version --verbose does not name the layer surface: $("$QUILLMERE" --version --verbose)"

read -r out_x out_y out_w < <(swaymsg -r -t get_outputs | jq -r '.[0].rect | [.x, .y, .width] | @tsv')
# Where the overlay is anchored, with room around it for a wide status.
gx=$((out_x + out_w - 240)) gy=$((out_y + 30)) gw=240 gh=80
# The pixels of a colour there, as "minx miny maxx maxy count".
in_corner() { $SCREEN bbox "$1" "$gx" "$gy" $((gx + gw - 1)) $((gy + gh - 1)); } # colour
no_overlay() { ! in_corner "$BG_INPUT" >/dev/null; }

start_wayland_app_with_text "$QUILLMERE" "$TEXT"

start_target "$TARGET" "$HOME/out.txt"
target_con=$(view_field "$(view_json app_id qtarget)" id)
no_overlay || fail "the overlay's colour is in the top right corner before the run ($(in_corner "$BG_INPUT"))"
control --start

# The countdown, then "Typing…" in green on the overlay's background, while the target has
# the focus.
typing_shown() {
  box=$(in_corner "$BG_INPUT") && in_corner "$GREEN" >/dev/null && some_arrived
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

wait_target_text "$TEXT" 60 || fail "the text arrived differently in $TARGET"
wait_for 30 "the overlay is still in the top right corner after the run ($(in_corner "$BG_INPUT"))" no_overlay
screenshot "$ARTIFACTS/wayland_overlay_after.png"
con_focused "$target_con" || fail "the target lost the focus during the run (focused: $(focused_view))"

close_wayland_app
echo "ok: the overlay floated above $TARGET while it was typed into, and went at the end"
