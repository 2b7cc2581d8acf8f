#!/usr/bin/env bash
# Settings survive a restart: the first start asks as a real dialog, yes keeps a file, a
# moved slider is saved at close and shows again at the next start.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"
file=$HOME/.quillmere_settings.json

"$QUILLMERE" >"$HOME/app.log" 2>&1 &
app_pid=$!
question=$(wait_window '^Auto-Save Settings$' 15) || fail "no consent question at the first start"
$SCREEN shot "$ARTIFACTS/settings_question.png"
[ -e "$file" ] && fail "a settings file exists before the answer"
xdotool windowactivate --sync "$question" key Return # Yes is the default button
main_win=$(wait_window '^Quillmere$' 15) || fail "no main window after the answer"
[ "$(stat -c %s "$file")" = 187 ] || fail "yes did not write the 187-byte defaults file"
sleep 0.5

# The speed slider: the first trough in the settings section. A click right of the knob
# moves it up one page.
window_origin
read -r gx0 gy0 gx1 _ _ < <($SCREEN bbox 313145 $((wx + 300)) $((wy + 280)) $((wx + 560)) $((wy + 380))) ||
  fail "no slider trough"
label_box="$((wx + 560)) $gy0 $((wx + 630)) $((gy0 + 14))"
click $((gx1 - 5)) $((gy0 + 7))
sleep 0.5
import -window root -crop "70x15+$((wx + 560))+$gy0" -depth 8 "$HOME/label_before.png"

xdotool windowactivate --sync "$main_win" key --clearmodifiers alt+F4
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the app did not end at close"
grep -q '"speed": 15.0,' "$file" && fail "the moved slider was not saved at close: $(cat "$file")"
speed=$(sed -n 's/.*"speed": \(.*\),/\1/p' "$file")

start_app # no question this time
sleep 0.8
import -window root -crop "70x15+$((wx + 560))+$gy0" -depth 8 "$HOME/label_after.png"
cmp -s <(convert "$HOME/label_before.png" rgb:-) <(convert "$HOME/label_after.png" rgb:-) ||
  fail "the speed label after the restart differs from the one before"
echo "settings restart e2e: ok (speed $speed kept; $label_box)"
