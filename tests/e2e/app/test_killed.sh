#!/usr/bin/env bash
# The app ended mid-run with spare keys mapped leaves the keyboard as it was: SIGTERM gives
# them back on the way out; after SIGKILL the next start gives them back.
#   test_killed.sh QUILLMERE SIGNAL   (TERM or KILL)
QUILLMERE=$1 SIGNAL=$2
. "$(dirname "$0")/lib.sh"

keymap() { xmodmap -pke; xkbcomp -xkb "$DISPLAY" - 2>/dev/null; }
until_keymap() { # want: same|changed; waits up to 30 s
  local deadline=$((SECONDS + 30)) now
  while [ $SECONDS -lt $deadline ]; do
    now=$(keymap)
    if [ "$1" = same ]; then [ "$now" = "$before" ] && return 0; else [ "$now" != "$before" ] && return 0; fi
    sleep 0.2
  done
  return 1
}

out=$HOME/out.txt
printf 'Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний.\n' >"$HOME/text.txt"
write_settings '{"speed": 15, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
before=$(keymap)
start_target xterm "$out"

start_app
paste_text "$HOME/text.txt"
locate_controls
click "$start_x" "$start_y"
focus_window "$target_win"
until_keymap changed || fail "no spare key was mapped during the run"
kill -s "$SIGNAL" "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
if [ "$SIGNAL" = KILL ]; then
  [ "$(keymap)" != "$before" ] || fail "the keymap was restored without the app (nothing to test)"
  ls "$XDG_RUNTIME_DIR"/quillmere-spare-keys-* >/dev/null 2>&1 || fail "no record of the remapped keys"
  start_app
fi
until_keymap same || { diff <(echo "$before") <(keymap) >&2; fail "the keymap is not as before the run ($SIGNAL)"; }
ls "$XDG_RUNTIME_DIR"/quillmere-spare-keys-* >/dev/null 2>&1 && fail "the record of remapped keys is still there"
stop_target
echo "killed mid-run ($SIGNAL): the keymap is as before"
