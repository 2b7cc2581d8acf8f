#!/usr/bin/env bash
# The installer end to end under Wine (from scripts/run-wine-tests.sh, with DISPLAY and
# WINEPREFIX set): a silent install puts the program, its Start-menu entry and its entry in
# Apps & features in place for this user; the installed program starts with the settings file
# of the user's profile folder, shows its main window (a screenshot goes to
# $QUILLMERE_ARTIFACTS/windows-main-window.png), types (test_typing.sh, with the recorders of
# $QUILLMERE_WIN_TOOLS), takes a control command and leaves a second
# start to the first; told to close, it saves its settings there; the uninstaller takes away
# everything it installed and leaves the user's settings file.
#   test_installer.sh BUILD_DIR
set -uo pipefail
build=$1
art=${QUILLMERE_ARTIFACTS:?}
fail() {
  echo "    FAILED: $*"
  exit 1
}
pass() { echo "    ok: $*"; }
# Polls a condition every tenth of a second for at most $1 seconds.
wait_for() {
  local bound=$1
  shift
  local deadline=$((SECONDS + bound))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
# A Windows folder of this user's, as a Unix path in the prefix.
win_folder() { winepath -u "$(wine cmd /c "echo $1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }

setup=$(ls "$build"/Quillmere-*-setup.exe 2>/dev/null | head -n 1)
[ -f "$setup" ] || fail "no installer in $build"
version=$(basename "$setup" | sed 's/^Quillmere-\(.*\)-setup\.exe$/\1/')
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere'
profile=$(win_folder %USERPROFILE%)
local_data=$(win_folder %LOCALAPPDATA%)
programs=$(win_folder %APPDATA%)/Microsoft/Windows/Start\ Menu/Programs
[ -d "$profile" ] && [ -d "$local_data" ] || fail "the prefix has no profile folders"
inst=$local_data/Programs/Quillmere
shortcut=$programs/Quillmere.lnk

# Install, silently and without administrator rights.
wine "$setup" /S >"$art/wine-install.log" 2>&1 || fail "the installer ended with $?"
wait_for 120 test -f "$inst/uninstall.exe" || fail "nothing was installed at $inst"
[ -f "$inst/quillmere.exe" ] && [ -f "$inst/Qt6Widgets.dll" ] && [ -f "$inst/platforms/qwindows.dll" ] ||
  fail "the program or its Qt is missing from $inst"
[ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
grep -q "DisplayVersion.*$version" <<<"$entry" || fail "Apps & features has no Quillmere $version: $entry"
grep -q 'UninstallString.*uninstall\.exe' <<<"$entry" || fail "no uninstaller registered: $entry"
pass "installed into $inst, with a Start-menu entry and an uninstaller registered"

# The user has agreed to keep settings before: the file in the profile folder, with one
# setting off its default, in a layout of its own.
settings=$profile/.quillmere_settings.json
# Many typos and retypes, each taken back, and no thinking pauses, so that the typing runs'
# checks need not wait minutes.
printf '{"speed": 42.5, "typo_chance": 20, "word_retype": 10, "pause_chance": 0, "pause_max": 120}' >"$settings"

wine "$inst/quillmere.exe" >"$art/wine-quillmere.log" 2>&1 &
app=$!
windows() { xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null; }
wait_for 120 eval 'windows >/dev/null' || fail "no window titled Quillmere within 120 s (log: $art/wine-quillmere.log)"
# Under Wine the program says once that F6 and F7 need a Windows program's window in front.
notice() { xdotool search --onlyvisible --name '^Hotkeys unavailable$' 2>/dev/null | head -n 1; }
has_notice() { [ -n "$(notice)" ]; }
wait_for 60 has_notice ||
  fail "no word at start-up on the hotkeys under Wine"
xdotool windowactivate --sync "$(notice)" key Return >/dev/null 2>&1
wait_for 60 eval '! has_notice' || fail "the hotkeys' message did not close"
# Painted and settled: two screenshots a moment apart are the same.
shot=$art/windows-main-window.png
settled() {
  import -window root "$shot.next.png" 2>/dev/null || return 1
  if [ -f "$shot" ] && cmp -s <(convert "$shot" rgb:-) <(convert "$shot.next.png" rgb:-); then
    rm -f "$shot.next.png"
    return 0
  fi
  mv "$shot.next.png" "$shot"
  return 1
}
rm -f "$shot"
wait_for 60 settled || fail "the screen did not settle"
pass "the installed program shows its main window (screenshot: $shot)"

bash "$(dirname "$0")/test_typing.sh" "$inst" "${QUILLMERE_WIN_TOOLS:?}" || exit 1

# Control commands reach the instance over its named pipe; a second start raises it and ends.
wine "$inst/quillmere.exe" --stop >>"$art/wine-quillmere.log" 2>&1 || fail "--stop ended with $?"
timeout 60 wine "$inst/quillmere.exe" >>"$art/wine-quillmere.log" 2>&1 ||
  fail "a second start ended with $?"
[ "$(windows | wc -l)" -eq 1 ] || fail "a second start opened a second window"
pass "--stop and a second start reached the running instance"

# Told to close as Windows does it (WM_CLOSE), it saves the settings into the profile folder.
wine taskkill /im quillmere.exe >>"$art/wine-quillmere.log" 2>&1
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for 60 ended || fail "the program did not close within 60 s"
expected='{
    "speed": 42.5,
    "randomness": 20,
    "typo_chance": 20.0,
    "word_retype": 10.0,
    "sentence_retype": 1.0,
    "pause_chance": 0.0,
    "pause_min": 10,
    "pause_max": 120
}'
[ "$(cat "$settings")" = "$expected" ] && [ "$(tail -c 1 "$settings" | od -An -c | tr -d ' ')" = "}" ] ||
  fail "the settings file was not saved as expected: $(cat "$settings")"
pass "closing saved the settings to %USERPROFILE%\\.quillmere_settings.json"

# Uninstall: the uninstaller copies itself away and returns at once, so its work is waited for.
wine "$inst/uninstall.exe" /S >"$art/wine-uninstall.log" 2>&1 || fail "the uninstaller ended with $?"
wait_for 120 test ! -e "$inst" || fail "$inst is still there: $(ls -R "$inst" | head)"
wait_for 30 test ! -e "$shortcut" || fail "the Start-menu entry is still there"
wine reg query "$key" >/dev/null 2>&1 && fail "the entry in Apps & features is still there"
[ -f "$settings" ] || fail "the uninstaller removed the user's settings file"
pass "the uninstaller removed the folder, the Start-menu entry and the registry entry"
