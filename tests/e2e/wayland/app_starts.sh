#!/usr/bin/env bash
# The real binary starts as a native Wayland client: its window titled Quillmere is in sway's
# tree and painted, a screenshot of it is kept, and once the notices it showed at start are
# answered it ends cleanly when the window is closed.
#   app_starts.sh QUILLMERE   (under scripts/with-sway.sh)
set -uo pipefail
QUILLMERE=$1
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"

# A fresh HOME with a settings file in it: no first-start question stands in front of the window.
HOME=$(mktemp -d /tmp/quillmere-home.XXXXXX) || fail "mktemp failed"
export HOME
printf '{}' >"$HOME/.quillmere_settings.json"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -s "$HOME/app.log" ] && cp "$HOME/app.log" "$ARTIFACTS/app-wayland-$$.log"
  rm -rf "$HOME"
}
trap cleanup EXIT

start_wayland_app "$QUILLMERE"
json=$(view_json title Quillmere)
# The app's own surface, inside the border and title sway draws around it.
read -r x y w h < <(jq -r '[.rect.x + .window_rect.x, .rect.y + .window_rect.y,
  .window_rect.width, .window_rect.height] | @tsv' <<<"$json")

# sway shows a view once it has a first frame; the dark background near its bottom-left
# corner says Qt has drawn the widgets into it.
shot=$ARTIFACTS/wayland_app_starts.png
pixel() { # png x y
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null | tail -1 |
    grep -o '#[0-9A-Fa-f]\{6\}' | tr 'A-F' 'a-f'
}
painted() { screenshot "$shot" && [ "$(pixel "$shot" $((x + 10)) $((y + h - 10)))" = "#1e1e2e" ]; }
wait_for 30 "the window was not painted in the dark theme (see $shot)" painted
echo "windows: $(swaymsg -r -t get_tree | jq -c '[.. | objects | select(has("pid")) |
  {name, app_id, size: "\(.window_rect.width)x\(.window_rect.height)"}]')"

# Each notice the app opened (a modal message box over the window) is answered with Return,
# as a user would, before the window is closed: closing it under an open message box is a
# case of its own.
answer_app_dialogs

close_wayland_app
echo "ok: app started on Wayland (${w}x$h), screenshot $(basename "$shot")"
