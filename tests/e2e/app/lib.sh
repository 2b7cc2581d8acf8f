# Helpers for end-to-end tests that drive the real app under Xvfb + openbox.
# Source it; it expects QUILLMERE (the binary) and sets up a throw-away HOME.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$ARTIFACTS"
export HOME=$(mktemp -d /tmp/quillmere-home.XXXXXX)
export XDG_RUNTIME_DIR=$HOME/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8
app_pid=""

SCREEN="/usr/bin/python3 $(dirname "${BASH_SOURCE[0]}")/screen.py"

# What the screen showed when a test failed.
fail_hook() { $SCREEN shot "$ARTIFACTS/fail-$(basename "$0" .sh)-$$.png" 2>/dev/null; }
cleanup_app() {
  stop_target
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -s "$HOME/app.log" ] && cp "$HOME/app.log" "$ARTIFACTS/app-$$.log"
  rm -rf "$HOME"
}
trap cleanup_app EXIT

# Waits for a visible window whose title matches; prints its id.
wait_window() { # name-regex [seconds]
  local deadline=$((SECONDS + ${2:-30})) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && viewable "$id" && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# The colour of one screen pixel as #rrggbb.
pixel() { # x y
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | tr 'A-F' 'a-f'
}

# The main window's top-left corner on screen: sets wx, wy.
window_origin() {
  read -r wx wy < <(xwininfo -id "$main_win" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
}

# The main window is painted once its dark background shows near the bottom-left corner.
main_painted() { window_origin && [ "$(pixel $((wx + 10)) $((wy + 900)))" = "#1e1e2e" ]; }

start_app() {
  # An existing settings file, so no first-start question stands in front of the window.
  [ -e "$HOME/.quillmere_settings.json" ] || printf '{}' >"$HOME/.quillmere_settings.json"
  "$QUILLMERE" >"$HOME/app.log" 2>&1 &
  app_pid=$!
  main_win=$(wait_window '^Quillmere$' 60) || fail "the main window did not appear"
  wait_for 30 "the main window was not painted" main_painted
}

start_box() { box=$($SCREEN bbox 89b4fa "$wx" $((wy + 450)) $((wx + 320)) $((wy + 920))); }

# Finds the run buttons and the status row by their colours: sets start_x/start_y (centre of
# Start), stop_x and the status rectangle st_x0 st_y0 st_x1 st_y1.
locate_controls() {
  window_origin
  wait_for 30 "no Start button" start_box
  read -r sx0 sy0 sx1 sy1 _ <<<"$box"
  start_x=$(((sx0 + sx1) / 2)) start_y=$(((sy0 + sy1) / 2))
  stop_x=$((wx + 640 - (start_x - wx)))
  st_x0=$((wx + 150)) st_x1=$((wx + 470)) st_y0=$((sy0 - 75)) st_y1=$((sy0 - 40))
}

click() { xdotool mousemove --sync "$1" "$2" click 1; }

# Whether the status row shows text in a colour right now.
status_has() { $SCREEN bbox "$1" "$st_x0" "$st_y0" "$st_x1" "$st_y1" >/dev/null; }

# Start is enabled when its label is drawn in the window background colour.
start_enabled() { $SCREEN bbox 1e1e2e "$sx0" "$sy0" "$sx1" "$sy1" >/dev/null; }
start_disabled() { ! start_enabled; }

clipboard_holds() { cmp -s "$1" <(xclip -selection clipboard -o 2>/dev/null); }
# Text drawn in the text box, in the foreground colour: wider than the text cursor, which is
# drawn in that colour too.
text_box_filled() {
  local box
  box=$($SCREEN bbox cdd6f4 $((wx + 20)) $((wy + 100)) $((wx + 580)) $((wy + 250))) &&
    [ "$(awk '{print $3 - $1}' <<<"$box")" -gt 8 ]
}

# Puts a file's text into the text box as a user would: copy, click, paste.
paste_text() { # file
  xclip -selection clipboard -i <"$1" >/dev/null 2>&1 &
  wait_for 30 "xclip did not take the clipboard" clipboard_holds "$1"
  # Ctrl+V must reach the main window, not the window that had the focus before the click.
  focus_window "$main_win"
  window_origin
  click $((wx + 300)) $((wy + 140))
  # A loaded machine can drop a keystroke that comes right after the click that focused the
  # box: then Ctrl+V is pressed again, after Ctrl+A, so that a late first paste is replaced, not
  # doubled.
  local deadline=$((SECONDS + 30))
  until xdotool key --clearmodifiers ctrl+a ctrl+v && poll_until 5 text_box_filled; do
    [ $SECONDS -ge $deadline ] && fail "the pasted text did not show in the text box"
  done
}

write_settings() { # json
  printf '%s' "$1" >"$HOME/.quillmere_settings.json"
}
