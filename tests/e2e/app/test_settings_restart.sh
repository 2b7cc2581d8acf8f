#!/usr/bin/env bash
# Settings survive a restart: the first start asks as a real dialog, yes keeps a file, a
# moved slider is saved at close and shows again at the next start.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"
file=$HOME/.quillmere_settings.json

"$QUILLMERE" >"$HOME/app.log" 2>&1 &
app_pid=$!
question=$(wait_window '^Auto-Save Settings$' 60) || fail "no consent question at the first start"
$SCREEN shot "$ARTIFACTS/settings_question.png"
[ -e "$file" ] && fail "a settings file exists before the answer"
focus_window "$question"
xdotool key Return # Yes is the default button
main_win=$(wait_window '^Quillmere$' 30) || fail "no main window after the answer"
defaults_written() { [ "$(stat -c %s "$file" 2>/dev/null)" = 187 ]; }
wait_for 30 "yes did not write the 187-byte defaults file" defaults_written
wait_for 30 "the main window was not painted" main_painted

# The speed slider: the first trough in the settings section. A click right of the knob
# moves it up one page.
trough() { read -r gx0 gy0 gx1 _ _ < <($SCREEN bbox 313145 $((wx + 300)) $((wy + 280)) $((wx + 560)) $((wy + 380))); }
wait_for 30 "no slider trough" trough
# The speed's value and its words a minute, right of the trough.
label_box="$((gx1 + 3)) $gy0 $((gx1 + 153)) $((gy0 + 14))"
label_pixels() { import -window root -crop "150x15+$((gx1 + 3))+$gy0" -depth 8 rgb:-; }
label_pixels >"$HOME/label_initial.rgb"
click $((gx1 - 5)) $((gy0 + 7))
label_changed() { ! cmp -s "$HOME/label_initial.rgb" <(label_pixels); }
wait_for 30 "the speed label did not change after the click" label_changed
label_pixels >"$HOME/label_before.rgb"

focus_window "$main_win"
xdotool key --clearmodifiers alt+F4
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 30 "the app did not end at close" app_gone
grep -q '"speed": 15.0,' "$file" && fail "the moved slider was not saved at close: $(cat "$file")"
speed=$(sed -n 's/.*"speed": \(.*\),/\1/p' "$file")

start_app # no question this time
window_origin
label_kept() { cmp -s "$HOME/label_before.rgb" <(label_pixels); }
wait_for 30 "the speed label after the restart differs from the one before" label_kept
echo "settings restart e2e: ok (speed $speed kept; $label_box)"
