#!/usr/bin/env bash
# The installed program typing under Wine (from test_installer.sh, with DISPLAY, WINEPREFIX and
# the program running with its main window shown): the mixed text pasted into its text box and
# a run started with `quillmere --start` arrives exactly, with typos and retypes on, in a Win32
# window that records what it receives and in a Qt text box; F7 stops a run and F6 pauses and
# resumes it (hotkeys, with a Wine window focused as Wine needs); with the focus moved to a
# second window the run holds and nothing reaches that window.
#   test_typing.sh INSTALL_DIR TOOLS_DIR    TOOLS_DIR holds recorder.exe and qt_recorder.exe
set -uo pipefail
inst=$1
tools=$2
art=${QUILLMERE_ARTIFACTS:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() {
  echo "    FAILED: $*"
  exit 1
}
pass() { echo "    ok: $*"; }
wait_for() { # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
winpath() { echo "Z:${1//\//\\}"; }
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window "$1")" ]; }
# In front as the user would put it there: activated and clicked, for Wine takes the X focus
# as its own foreground window.
focus() { # title
  local id
  id=$(window "$1")
  [ -n "$id" ] || return 1
  xdotool windowactivate --sync "$id" 2>/dev/null
  xdotool mousemove --window "$id" 60 120 click 1 2>/dev/null
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ]
}
control() {
  echo "--- $1" >>"$art/wine-control.log"
  wine "$inst/quillmere.exe" "$1" >>"$art/wine-control.log" 2>&1
}
count() { python3 "$here/final_text.py" "$1" --count 2>/dev/null || echo 0; }
final() { python3 "$here/final_text.py" "$1"; }

# Recorders: a Win32 window (target), a second one (other), a Qt text box. Each log or file
# appears once its window is ready.
start_recorder() { # exe title log
  rm -f "$3"
  wine "$tools/$1" "$2" "$(winpath "$3")" >>"$art/wine-recorders.log" 2>&1 &
  wait_for 120 test -e "$3" && wait_for 60 has_window "$2" || fail "$2 did not come up"
}
target_log=$art/win-target.log other_log=$art/win-other.log qt_file=$art/win-qt.txt
start_recorder recorder.exe "Quillmere target" "$target_log"
start_recorder recorder.exe "Quillmere other" "$other_log"

# The text goes into the main window as a user's paste: the clipboard, a click, Ctrl+V.
paste() { # file
  # Wine takes the clipboard back at times when one of its windows gains the focus: xclip
  # offers the text again until the clipboard holds it.
  local deadline=$((SECONDS + 60)) offer
  until cmp -s "$1" <(xclip -selection clipboard -o 2>/dev/null); do
    [ $SECONDS -lt $deadline ] || fail "xclip did not take the clipboard"
    xclip -selection clipboard -i <"$1" >/dev/null 2>&1 &
    offer=$!
    wait_for 5 cmp -s "$1" <(xclip -selection clipboard -o 2>/dev/null) || kill "$offer" 2>/dev/null
  done
  wait_for 60 focus Quillmere || fail "the main window could not be focused"
  local id
  id=$(window Quillmere)
  xdotool mousemove --window "$id" 300 250 click 1
  xdotool key --clearmodifiers ctrl+a ctrl+v
}
# A run: pasted, the target put in front, then started by the control command, which takes
# no focus; the run types into the window in front when its countdown ends.
run_into() { # text_file title
  paste "$1"
  wait_for 60 focus "$2" || fail "$2 could not be put in front"
  control --start || fail "--start ended with $?"
}
# Part of the text only: a run that had simply ended would hold still as well.
unfinished() { # log
  [ "$(final "$1")" != "$(cat "$long")" ] || fail "the run had ended already"
}
growing() { # log count_before
  [ "$(count "$1")" -gt "$2" ]
}
# Holds still: no keystroke arrives for three seconds (at the run's 40 characters a second,
# over a hundred would have).
holds_still() { # log
  local before
  before=$(count "$1")
  sleep 3
  [ "$(count "$1")" = "$before" ]
}

mixed=$art/win-mixed.txt
printf '%s' $'Hello, World! ~!@#$%^&*()_+{}|:"<>? 1+1=2\nàéîõü ÀÉÎÕÜ çÇ ñÑ ß\tΑλφα ΩΜΈΓΑ\tЖёлтый ЩУКА\n中文字符 日本語 한국어\na😀b 👩‍💻 🇩🇪 👍🏽 😀😀 end' >"$mixed"
exact() { [ "$(final "$1")" = "$(cat "$mixed")" ]; }

# 1. The mixed text into the Win32 window, typos and retypes on.
run_into "$mixed" "Quillmere target"
wait_for 240 exact "$target_log" || fail "the Win32 window holds \"$(final "$target_log")\""
typed=$(count "$target_log")
[ "$typed" -gt "$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$mixed")" ] ||
  fail "no typo was made and taken back ($typed keystrokes)"
pass "the mixed text arrived exactly in a Win32 window ($typed keystrokes with the typos and retypes)"

# 2. The same into a Qt text box.
rm -f "$qt_file"
wine "$tools/qt_recorder.exe" "Quillmere Qt" "$(winpath "$qt_file")" >>"$art/wine-recorders.log" 2>&1 &
wait_for 120 test -e "$qt_file" && wait_for 60 has_window "Quillmere Qt" || fail "the Qt text box did not come up"
run_into "$mixed" "Quillmere Qt"
qt_exact() { cmp -s "$qt_file" "$mixed"; }
wait_for 240 qt_exact || fail "the Qt text box holds \"$(cat "$qt_file")\""
pass "the mixed text arrived exactly in a Qt text box"

# A long text for the runs that are stopped, paused and guarded.
long=$art/win-long.txt
: >"$long"
for _ in $(seq 40); do printf 'the quick brown fox jumps over the lazy dog ' >>"$long"; done

# 3. F6 pauses and resumes, F7 stops: pressed while the target, a Wine window, has the focus.
start_recorder recorder.exe "Quillmere keys" "$art/win-keys.log"
run_into "$long" "Quillmere keys"
wait_for 120 growing "$art/win-keys.log" 20 || fail "the run did not begin"
xdotool key F6
wait_for 60 holds_still "$art/win-keys.log" || fail "F6 did not pause the run"
unfinished "$art/win-keys.log"
paused_at=$(count "$art/win-keys.log")
xdotool key F6
wait_for 60 growing "$art/win-keys.log" "$paused_at" || fail "F6 did not resume the run"
pass "F6 paused the run at $paused_at keystrokes and resumed it"
xdotool key F7
wait_for 60 holds_still "$art/win-keys.log" || fail "F7 did not stop the run"
unfinished "$art/win-keys.log"
stopped_at=$(count "$art/win-keys.log")
pass "F7 stopped the run at $stopped_at keystrokes"

# 4. The focus guard: the focus moves to the other window; the run holds and nothing reaches
# it; back on the target the run goes on.
rm -f "$target_log"
start_recorder recorder.exe "Quillmere guarded" "$target_log"
run_into "$long" "Quillmere guarded"
wait_for 120 growing "$target_log" 20 || fail "the guarded run did not begin"
wait_for 60 focus "Quillmere other" || fail "the other window could not be put in front"
wait_for 60 holds_still "$target_log" || fail "the run went on with the focus elsewhere"
unfinished "$target_log"
held_at=$(count "$target_log")
wait_for 60 focus "Quillmere guarded" || fail "the target could not be put in front again"
wait_for 60 growing "$target_log" "$held_at" || fail "the run did not go on in the target"
[ "$(count "$other_log")" = 0 ] || fail "the other window received \"$(final "$other_log")\""
pass "with the focus elsewhere the run held at $held_at keystrokes, nothing reached that window"
control --stop || fail "--stop ended with $?"
wait_for 60 holds_still "$target_log" || fail "--stop did not stop the run"
