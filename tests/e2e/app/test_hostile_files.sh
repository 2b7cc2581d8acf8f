#!/usr/bin/env bash
# Files that are no settings files: a broken hidden file is kept aside and reported at start,
# and Import Settings refuses a named pipe and an endless device at once, with the window
# still answering.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"
file=$HOME/.quillmere_settings.json
broken='{"speed": 88, "randomness": 5,}'
printf '%s' "$broken" >"$file"

start_app
kept_box=$(wait_window '^Settings file kept$' 30) || fail "the broken settings file was not reported"
$SCREEN shot "$ARTIFACTS/hostile_kept.png"
kept="$file.broken-$(date +%F)"
[ "$(cat "$kept" 2>/dev/null)" = "$broken" ] || fail "the broken file was not kept as $kept"
[ -e "$file" ] && fail "the broken file still stands under its own name"
focus_window "$kept_box"
xdotool key Return
kept_gone() { ! viewable "$kept_box"; }
wait_for 30 "the report did not close" kept_gone

mkfifo "$HOME/pipe.json"
locate_controls
# "⇩ Import Settings": the left button of the row just above Start.
import_x=$((wx + 160)) import_y=$((sy0 - 24))
refuse() { # path what-the-message-says
  focus_window "$main_win"
  click "$import_x" "$import_y"
  local chooser error
  chooser=$(wait_window '^Import Settings$' 30) || fail "Import Settings did not open its file dialog"
  focus_window "$chooser"
  xdotool type --delay 20 "$1"
  xdotool key Return
  local asked=$SECONDS
  error=$(wait_window '^Import Error$' 15) || fail "no Import Error for $1 within 15 s"
  echo "$1 refused after $((SECONDS - asked)) s"
  $SCREEN shot "$ARTIFACTS/hostile_import_$(basename "$1").png"
  focus_window "$error"
  xdotool key Return
  error_gone() { ! viewable "$error"; }
  wait_for 30 "the Import Error box did not close" error_gone
  kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
}
refuse "$HOME/pipe.json"
refuse /dev/zero

# Still answering: Start with an empty text box warns at once.
focus_window "$main_win"
click "$start_x" "$start_y"
wait_window '^No text$' 15 >/dev/null || fail "the window no longer answers after the imports"
# The app's memory stayed small: /dev/zero was not read.
rss_kib=$(awk '/VmRSS/ {print $2}' "/proc/$app_pid/status")
[ "$rss_kib" -lt $((400 * 1024)) ] || fail "the app holds $rss_kib KiB after the imports"
echo "hostile files e2e: ok (rss $rss_kib KiB)"
