#!/usr/bin/env bash
# Saving never costs the user the settings they had: with the home directory on a small disk
# that is full, closing the window and Export over an existing file leave both files as they
# were and Export shows its error; with the home directory read-only, the window says at once,
# without a dialog, that the settings cannot be saved, and closing leaves the file as it was.
# The home directory is a 64 KiB tmpfs in a mount namespace of the test's own.
QUILLMERE=$1
if [ -z "${QUILLMERE_E2E_MOUNTS:-}" ]; then
  if [ "$(id -u)" = 0 ]; then
    exec env QUILLMERE_E2E_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
  fi
  exec env QUILLMERE_E2E_MOUNTS=1 unshare --user --map-root-user --mount "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
mount -t tmpfs -o size=64k,mode=700 tmpfs "$HOME" || fail "cannot mount a tmpfs as the home"
# Outside the small disk: the runtime directory (the control socket) and the app's output.
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/quillmere-run.XXXXXX)
log=$XDG_RUNTIME_DIR/app.log
unmount_home() {
  cp "$log" "$ARTIFACTS/app-full-disk-$$.log" 2>/dev/null
  umount "$HOME" 2>/dev/null
  rm -rf "$XDG_RUNTIME_DIR"
  cleanup_app
}
trap unmount_home EXIT

file=$HOME/.quillmere_settings.json
write_settings '{"speed": 31, "randomness": 40}'
printf '{"speed": 77}' >"$HOME/exported.json"
cp "$file" "$XDG_RUNTIME_DIR/settings.before"
cp "$HOME/exported.json" "$XDG_RUNTIME_DIR/exported.before"

run_app() {
  "$QUILLMERE" >"$log" 2>&1 &
  app_pid=$!
  main_win=$(wait_window '^Quillmere$' 60) || fail "the main window did not appear"
  wait_for 30 "the main window was not painted" main_painted
}
close_app() {
  focus_window "$main_win"
  xdotool key --clearmodifiers alt+F4
  app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
  wait_for 30 "the app did not end at close" app_gone
}
unchanged() { # file what
  cmp -s "$1" "$XDG_RUNTIME_DIR/$(basename "$1" | sed 's/^\.quillmere_//; s/\.json$//').before" ||
    fail "$2 changed: $(cat "$1" 2>/dev/null | head -c 200) ($(stat -c %s "$1" 2>/dev/null) bytes)"
}

# Full: every block taken.
dd if=/dev/zero of="$HOME/fill" bs=4k >/dev/null 2>&1
[ "$(df --output=avail -B1 "$HOME" | tail -1 | tr -d " ")" = 0 ] || fail "the disk is not full"
run_app
locate_controls
# "⇧ Export Settings": the right button of the row just above Start.
focus_window "$main_win"
click $((wx + 640 - 160)) $((sy0 - 24))
chooser=$(wait_window '^Export Settings$' 30) || fail "Export Settings did not open its file dialog"
focus_window "$chooser"
xdotool type --delay 20 "$HOME/exported.json"
xdotool key Return
# The dialog asks whether to replace the file: Yes.
export_error() { find_window 'Export Error' >/dev/null; }
asked_to_replace() { [ "$(xdotool search --onlyvisible --name '^Export Settings$' 2>/dev/null | wc -l)" -ge 2 ]; }
answered=0 deadline=$((SECONDS + 60))
until export_error; do
  [ $SECONDS -ge $deadline ] && fail "no Export Error on the full disk"
  if [ $answered = 0 ] && asked_to_replace; then
    xdotool key alt+y
    answered=1
  fi
  sleep 0.05
done
$SCREEN shot "$ARTIFACTS/full_disk_export_error.png"
unchanged "$HOME/exported.json" "the file exported over"
error=$(find_window 'Export Error')
focus_window "$error"
xdotool key Return
close_app
unchanged "$file" "the hidden settings file"
grep -q 'cannot be saved' "$log" || fail "the failed save at close was not said: $(cat "$log")"
echo "full disk: the hidden file and the export target kept, Export Error shown"

# Read-only: said in the window at start, no dialog, nothing lost at close.
rm -f "$HOME/fill"
mount -o remount,ro "$HOME" || fail "cannot make the home read-only"
run_app
notice_shown() { $SCREEN bbox f9e2af "$wx" $((wy + 500)) $((wx + 640)) $((wy + 920)) >/dev/null; }
wait_for 30 "the window does not say that the settings cannot be saved" notice_shown
$SCREEN shot "$ARTIFACTS/read_only_home_notice.png"
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do
  xdotool getwindowname "$w"; done | grep -v -e '^Quillmere$')
[ -z "$others" ] || fail "a window stands beside the main one: $others"
close_app
unchanged "$file" "the hidden settings file"
[ "$(grep -c 'cannot be saved' "$log")" = 1 ] || fail "not said exactly once: $(cat "$log")"
echo "full disk e2e: ok"
