#!/usr/bin/env bash
# The focus guard of the real binary on sway, where the accessibility bus tells which
# window has the focus. With a GTK field on the bus as the target, the focus moved to another
# application mid-run holds the run (nothing more arrives, the status turns the hold's yellow)
# and the focus back lets it go on: the field ends holding exactly the text, and nothing but the
# keystroke in flight at that moment reaches the other window although the bus tells of the
# change late. With foot, which is not on the bus, the run types on, the window says the guard
# is off, and the text arrives.
#   app_bus_guard.sh QUILLMERE TEXT_FILE gtk|foot
#   (under scripts/with-sway.sh scripts/with-a11y-bus.sh)
set -uo pipefail
QUILLMERE=$1 TEXT=$2 TARGET=$3
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"
HOLD_YELLOW=f9e2af

app_home app-bus-guard
others=()
trap 'kill "${others[@]}" 2>/dev/null; end_app_home' EXIT
want=$(stat -c %s "$TEXT")

start_wayland_app_with_text "$QUILLMERE" "$TEXT"
# The hold's colour inside the main window (the overlay, in its corner, is left out).
in_app() {
  local x y w h
  read -r x y w h < <(con_json "$app_con" | jq -r '.rect | [.x, .y, .width, .height] | @tsv')
  $SCREEN bbox "$1" "$x" "$y" $((x + w - 1)) $((y + h - 1)) >/dev/null
}
# What the target holds equals the text, byte for byte.
holds_text() { cmp -s "$TEXT" "$target_out"; }

target_out=$HOME/out.txt
case $TARGET in
gtk)
  # Both on the bus (no NO_AT_BRIDGE): their focus events are what the guard follows.
  for title in qtarget Chat; do
    GDK_BACKEND=wayland /usr/bin/python3 "$E2E_DIR/text_target.py" "$title" "$HOME/$title.txt" \
      >"$HOME/$title.log" 2>&1 &
    others+=($!)
    wait_view title "$title" 60 >/dev/null || fail "the $title window was not shown"
  done
  target_out=$HOME/qtarget.txt
  focus_view title qtarget
  in_app "$HOLD_YELLOW" && fail "the hold's colour is in the app's window before the run"
  control --start
  wait_for 60 "no text arrived in the GTK field" some_arrived
  focus_view title Chat
  wait_for 30 "the status does not show the hold (no $HOLD_YELLOW in the app's window)" \
    in_app "$HOLD_YELLOW"
  screenshot "$ARTIFACTS/wayland_bus_guard_held.png"
  # A keystroke on its way when the focus moved is the only one at risk: take what arrived
  # once it stopped changing, then nothing more may arrive while the focus is away.
  settle_target 500 30
  held_at=$settled_size
  target_holds_still 2000 || fail "typing went on while the focus was away ($held_at bytes, then $(target_size))"
  [ "$held_at" -lt "$want" ] || fail "the run ended before the focus moved"
  # sway gives each keystroke to the window focused when it reads it, and no Wayland protocol
  # lets a client make one depend on the focus: the guard asks sway right before each one, yet
  # a focus change sway handles between that answer and the keystroke takes it (on a loaded
  # machine, now and then). That one is allowed and nothing else: at most the character that
  # follows what the field held, which the check of what arrives then mends in the field.
  in_flight=$(/usr/bin/python3 -c \
    'import sys; print(open(sys.argv[1], "rb").read()[int(sys.argv[2]):].decode()[0], end="")' \
    "$TEXT" "$held_at")
  stray() { [ -s "$HOME/Chat.txt" ] && [ "$(cat "$HOME/Chat.txt")" != "$in_flight" ]; }
  stray && fail "keystrokes arrived in the other window: $(head -c 80 "$HOME/Chat.txt")"
  focus_view title qtarget
  poll_until 60 holds_text || fail "after the focus came back the field holds '$(cat "$target_out")'"
  stray && fail "keystrokes arrived in the other window: $(head -c 80 "$HOME/Chat.txt")"
  [ -s "$HOME/Chat.txt" ] && echo "the keystroke in flight when the focus moved reached the other window"
  echo "held at $held_at of $want bytes while the focus was away, then the rest: ok"
  ;;
foot)
  foot --app-id=qtarget --title=qtarget sh -c "stty -echo -icanon min 1; exec cat > '$target_out'" \
    >"$HOME/foot.log" 2>&1 &
  target_pid=$!
  wait_for 60 "foot's window did not appear" find_target
  focus_con "$target_con"
  wait_for 30 "cat did not start in foot" foot_reading
  control --start
  poll_until 60 holds_text || fail "foot holds '$(cat "$target_out")', not the text"
  wait_for 30 "the window does not say the guard is off (no $HOLD_YELLOW in it)" in_app "$HOLD_YELLOW"
  screenshot "$ARTIFACTS/wayland_bus_guard_blind.png"
  echo "the run typed on into foot, off the bus, and said the guard is off: ok"
  ;;
*) fail "unknown target $TARGET" ;;
esac

close_wayland_app
echo "ok: the focus guard over the accessibility bus, $TARGET"
