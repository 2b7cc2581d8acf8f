#!/usr/bin/env bash
# The control command as a desktop shortcut runs it: `quillmere --start`, `--stop` and
# `--toggle-pause` reach the running instance and do there what Start, F7 and F6 do, while the
# target keeps the focus; a second plain start brings the first to the front and ends.
#   test_control.sh QUILLMERE TEXT_FILE MODE
#   MODE: stop   without an instance --stop fails with its message and opens nothing; a second
#                start shows the minimized window again and is no second instance; --start,
#                then --stop mid-text: a strict prefix arrived, "Stopped", Start enabled
#         pause  --start, --toggle-pause pauses (nothing arrives while paused), --toggle-pause
#                resumes: the whole text arrives, nothing lost or doubled
QUILLMERE=$1 TEXT=$2 MODE=$3
. "$(dirname "$0")/lib.sh"
# lib.sh gave this test a runtime directory of its own, so it reaches its own instance only.

# Runs quillmere with the arguments as a shortcut would; sets ctl_rc, ctl_out and ctl_err.
control() {
  timeout 30 "$QUILLMERE" "$@" >"$HOME/ctl.out" 2>"$HOME/ctl.err"
  ctl_rc=$?
  ctl_out=$(cat "$HOME/ctl.out") ctl_err=$(cat "$HOME/ctl.err")
}
# The instance took it: exit 0 and not a word.
control_ok() {
  control "$@"
  [ "$ctl_rc" = 0 ] && [ -z "$ctl_out$ctl_err" ] || fail "quillmere $* exited $ctl_rc: $ctl_out$ctl_err"
}
main_windows() { xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | wc -l; }
not_viewable() { ! viewable "$1"; }

write_settings '{"speed": 20, "randomness": 20, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
want=$(stat -c %s "$TEXT")

if [ "$MODE" = stop ]; then
  control --stop
  [ "$ctl_rc" != 0 ] || fail "--stop without an instance exited 0"
  [ "$ctl_err" = "Quillmere is not running, so there is nothing to stop." ] || fail "--stop without an instance said: $ctl_err"
  [ -z "$ctl_out" ] || fail "--stop without an instance printed: $ctl_out"
  control --pause
  [ "$ctl_rc" = 2 ] && grep -q -- '--toggle-pause' <<<"$ctl_err" || fail "an unknown option exited $ctl_rc: $ctl_err"
  [ "$(main_windows)" = 0 ] || fail "a control option opened a window"
fi

start_target xterm "$HOME/out.txt"
start_app

if [ "$MODE" = stop ]; then
  xdotool windowminimize "$main_win"
  wait_for 30 "the main window was not minimized" not_viewable "$main_win"
  control_ok
  wait_for 30 "a second start did not bring the main window back" viewable "$main_win"
  kill -0 "$app_pid" 2>/dev/null || fail "the first instance ended"
  [ "$(main_windows)" = 1 ] || fail "$(main_windows) main windows after a second start"
fi

paste_text "$TEXT"
locate_controls
# The shortcut is pressed in the target, which keeps the focus from start to end.
focus_window "$target_win"
control_ok --start
run_under_way() { start_disabled || [ "$(target_size)" -gt 1 ]; }
wait_for 20 "--start did not start a run" run_under_way
# Some way into the text, so the command lands mid-text.
text_arrived() { [ "$(target_size)" -gt 10 ]; }
wait_for 60 "the text did not arrive in the target" text_arrived

case $MODE in
stop)
  control_ok --stop
  wait_for 30 "Start not enabled after --stop" start_enabled
  settle_target 1000 30
  got=$((settled_size - 1))
  [ "$got" -lt "$want" ] || fail "--stop did not stop the run before the end"
  cmp -s -n "$got" "$TEXT" <(tail -c +2 "$HOME/out.txt") || fail "what arrived is not a prefix of the text"
  focus_window "$main_win"
  wait_for 30 "the status does not read Stopped (no red text)" status_has f38ba8
  echo "--stop stopped after $got of $want bytes"
  ;;
pause)
  control_ok --toggle-pause
  # A keystroke may still be on its way: take what arrived once it stopped changing.
  settle_target 500 30
  paused_at=$((settled_size - 1))
  target_holds_still 2000 || fail "typing went on while paused ($paused_at bytes, then $(target_size))"
  [ "$paused_at" -lt "$want" ] || fail "--toggle-pause did not pause before the end"
  start_disabled || fail "the run ended while paused"
  control_ok --toggle-pause
  wait_for 240 "the run did not finish" start_enabled
  if ! wait_target_text "$TEXT" 30; then
    cp "$HOME/out.txt" "$ARTIFACTS/typed_control_pause.txt"
    fail "the text arrived differently after a pause and a resume"
  fi
  echo "--toggle-pause paused at $paused_at of $want bytes"
  ;;
*) fail "unknown mode $MODE" ;;
esac
echo "control e2e ($MODE): ok"
