# Helpers for end-to-end tests inside a private headless sway (scripts/with-sway.sh); source
# it. The waits and the read-back of common.sh are shared; start_target is replaced by one for
# Wayland targets, and windows are found and focused through sway's tree instead of xdotool.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ] || {
  echo "FAIL: no sway here (WAYLAND_DISPLAY, SWAYSOCK); run under scripts/with-sway.sh" >&2
  exit 1
}

ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$ARTIFACTS"

# Where a colour is on the output, for tests that look at what windows show (screen.py).
SCREEN="/usr/bin/python3 $E2E_DIR/app/screen.py"

# The whole output as a PNG.
screenshot() { grim "$1"; }

# What the screen showed and what sway knew when a test failed.
fail_hook() {
  local base
  base=$ARTIFACTS/fail-$(basename "$0" .sh)-$$
  screenshot "$base.png" 2>/dev/null
  swaymsg -r -t get_tree >"$base.tree.json" 2>/dev/null
}

# The first view (a window of a client) whose app id or title is exactly the value, as one
# line of JSON; nothing when there is none.
view_json() { # app_id|title value
  local field=$1
  [ "$field" = title ] && field=name
  swaymsg -r -t get_tree 2>/dev/null |
    jq -c --arg f "$field" --arg v "$2" \
      'first(.. | objects | select(has("pid") and .[$f] == $v)) // empty'
}
view_field() { jq -r ".$2" <<<"$1"; } # json field
view_of_pid() { # pid
  swaymsg -r -t get_tree 2>/dev/null |
    jq -c --argjson p "$1" 'first(.. | objects | select(has("pid") and .pid == $p)) // empty'
}
# The view with this container id, the same way.
con_json() { # id
  swaymsg -r -t get_tree 2>/dev/null |
    jq -c --argjson id "$1" 'first(.. | objects | select(has("pid") and .id == $id)) // empty'
}
con_shown() { [ -n "$(con_json "$1")" ]; }
con_focused() { [ "$(view_field "$(con_json "$1")" focused 2>/dev/null)" = true ]; }
focused_view() {
  swaymsg -r -t get_tree | jq -c 'first(.. | objects | select(.focused == true)) | {name, app_id}'
}

# Waits for a view; prints its container id.
wait_view() { # app_id|title value [seconds]
  local deadline=$((SECONDS + ${3:-30})) json
  while [ $SECONDS -lt $deadline ]; do
    json=$(view_json "$1" "$2")
    [ -n "$json" ] && { view_field "$json" id; return 0; }
    sleep 0.05
  done
  return 1
}

# Asks sway to focus a view until its tree says it is focused. The request is repeated now and
# then: one made while the window is still being mapped can be overtaken by the new window's
# own focus.
focus_con() { # container-id
  local deadline=$((SECONDS + 30)) asked=-10
  until con_focused "$1"; do
    [ $SECONDS -ge $deadline ] &&
      fail "the view $1 ($(view_field "$(con_json "$1")" name 2>/dev/null)) did not get the focus" \
        "(focused: $(focused_view))"
    if [ $((SECONDS - asked)) -ge 2 ]; then
      swaymsg "[con_id=$1] focus" >/dev/null 2>&1
      asked=$SECONDS
    fi
    sleep 0.05
  done
}
focus_view() { # app_id|title value
  local id
  id=$(wait_view "$1" "$2") || fail "no view with $1 '$2' to focus"
  focus_con "$id"
}

# The layout the seat's keyboard shows, as xkb names it ("English (US)", "German").
seat_layout() {
  swaymsg -r -t get_inputs |
    jq -r 'first(.[] | select(.type == "keyboard") | .xkb_active_layout_name) // "none"'
}

# Fails unless the seat's keyboard has the layout given by its short name (us, de).
expect_seat_layout() { # us|de
  local want
  case $1 in
  us) want="English (US)" ;;
  de) want=German ;;
  *) fail "unknown layout $1" ;;
  esac
  [ "$(seat_layout)" = "$want" ] || fail "the seat's keyboard has the layout '$(seat_layout)', not $want"
}

# Starts Quillmere as a native Wayland client, floating so it keeps its own size, and waits
# until its main window is in sway's tree; sets app_pid and app_con. The app's output goes to
# $HOME/app.log.
start_wayland_app() { # binary
  swaymsg 'for_window [app_id="^io\.github\.quillmere\.Quillmere$"] floating enable' >/dev/null ||
    fail "swaymsg could not add the floating rule"
  QT_QPA_PLATFORM=wayland "$1" >"$HOME/app.log" 2>&1 &
  app_pid=$!
  wait_for 60 "no window titled Quillmere from the app in sway's tree" app_window
  app_con=$(view_field "$(view_json title Quillmere)" id)
}
app_window() {
  kill -0 "$app_pid" 2>/dev/null || fail "the app ended at start-up: $(tail -5 "$HOME/app.log")"
  local json
  json=$(view_json title Quillmere)
  [ -n "$json" ] && [ "$(view_field "$json" pid)" = "$app_pid" ]
}
# The app's windows other than its main one: its dialogs.
app_dialogs() {
  swaymsg -r -t get_tree | jq -r --argjson pid "$app_pid" --argjson main "$app_con" \
    '.. | objects | select(has("pid") and .pid == $pid and .id != $main) | .id'
}
# Answers each dialog the app shows with Return, as a user would; prints what they were.
answer_app_dialogs() {
  local dialog
  while dialog=$(app_dialogs | head -1) && [ -n "$dialog" ]; do
    echo "answering: $(view_field "$(con_json "$dialog")" name)"
    focus_con "$dialog"
    wtype -k Return || fail "wtype could not answer the dialog"
    dialog_gone() { ! con_shown "$dialog"; }
    wait_for 30 "the dialog $dialog did not close on Return" dialog_gone
  done
}

# Starts the app (start_wayland_app), answers its notice about F6 and F7 on Wayland and types the
# text into its box, which has the focus when the window opens.
start_wayland_app_with_text() { # binary text-file
  start_wayland_app "$1"
  dialog_up() { [ -n "$(app_dialogs | head -1)" ]; }
  wait_for 30 "the app did not say how to bind F6 and F7 on Wayland" dialog_up
  answer_app_dialogs
  focus_con "$app_con"
  wtype - <"$2" || fail "wtype could not type into the text box"
}

# Closes the main window through the compositor, as its close button does: the process must
# end with status 0.
close_wayland_app() {
  swaymsg "[con_id=$app_con] kill" >/dev/null || fail "swaymsg could not close the window"
  app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
  wait_for 30 "the app did not end after its window was closed" app_gone
  wait "$app_pid"
  local rc=$?
  app_pid=""
  [ $rc = 0 ] || fail "the app ended with status $rc after its window was closed"
}

# A sway view of the target: its window is in the tree, from the process started here.
find_target() {
  kill -0 "$target_pid" 2>/dev/null ||
    fail "the target ended before its window appeared: $(tail -3 "$target_out.log" 2>/dev/null)"
  local json
  json=$(view_json app_id qtarget)
  # Chromium names a window of a page alone after its address, not after our app id.
  [ -z "$json" ] && json=$(view_of_pid "$target_pid")
  [ -n "$json" ] && [ "$(view_field "$json" pid)" = "$target_pid" ] &&
    target_con=$(view_field "$json" id)
}

# foot's child is cat, already writing to the file: the terminal settings were made before it.
foot_reading() {
  local pid want
  want=$(readlink -f "$target_out")
  for pid in $(pgrep -P "$target_pid" -x cat); do
    [ "$(readlink "/proc/$pid/fd/1")" = "$want" ] && return 0
  done
  return 1
}

# Starts a target that writes what it receives to a file as it arrives, gives it the focus and
# sends it one Return through wtype, which must arrive before anything else is typed: then the
# window is mapped, focused and reading keys. Everything it receives afterwards follows that
# line feed. Both have the app id and title qtarget.
#   foot  cat in a native terminal in raw mode (no echo, no line editing): each byte lands at once
#   gtk   a GTK 3 text view (text_target.py) on GTK's Wayland backend, saving on every change
#   chromium  a <textarea> in Chromium as a native Wayland client (chromium_target.py), posting
#         its value to a server on 127.0.0.1 after every change
# The Return reaches the target only because the seat already has a keyboard (with-sway.sh
# gives it one); a virtual keyboard alone on an empty seat loses its first keys.
start_target() { # foot|gtk out-file
  target_out=$2
  case $1 in
  foot)
    foot --app-id=qtarget --title=qtarget sh -c "stty -echo -icanon min 1; exec cat > '$2'" \
      >"$2.log" 2>&1 &
    ;;
  gtk)
    GDK_BACKEND=wayland NO_AT_BRIDGE=1 /usr/bin/python3 "$E2E_DIR/text_target.py" qtarget "$2" \
      >"$2.log" 2>&1 &
    ;;
  chromium)
    # sway leaves the seat without a keyboard once a virtual keyboard that typed last is gone
    # (wtype's), and Chromium ends at start-up when the seat gives it no keymap: a reload hands
    # the seat one of the keyboards still there. swaymsg gives up after 3 s, which a reload on a
    # loaded machine can take; asking again does no harm.
    poll_until 60 swaymsg reload >/dev/null 2>&1 || fail "swaymsg reload failed for 60 s"
    /usr/bin/python3 "$E2E_DIR/chromium_target.py" qtarget "$2" --ozone-platform=wayland \
      >"$2.log" 2>&1 &
    ;;
  *) fail "unknown target $1" ;;
  esac
  target_pid=$!
  wait_for 60 "the $1 target's window did not appear in sway's tree" find_target
  focus_con "$target_con"
  [ "$1" = foot ] && wait_for 30 "cat did not start in foot" foot_reading
  [ "$1" = chromium ] && wait_for 60 "Chromium's text area did not get the keyboard focus" \
    test -e "$2.focused"
  # Chromium on a loaded machine sometimes drops wtype's lone key (seen: the field had the
  # focus, the key never came); a probe that has not arrived after 10 s, with nothing else
  # there, is sent again, at most three times.
  local try
  for try in 1 2 3; do
    wtype -k Return || fail "wtype could not send the probe keystroke"
    poll_until 10 probe_arrived && return 0
    [ "$(target_size)" = 0 ] || break
  done
  fail "the $1 target did not receive the probe keystroke ($try tries, then $(target_size) bytes)"
}
