#!/usr/bin/env bash
# The real binary on a KDE session through the desktop portal, driven as a KDE user drives
# it: the text is typed into its box, then the control commands (which the user binds in the
# desktop's shortcut settings) start the run while a GTK field has the focus. The whole text
# arrives exactly; with "stop", --stop mid-text leaves a strict prefix and nothing follows.
#   portal_app.sh QUILLMERE TEXT_FILE [stop]   (under scripts/with-kwin.sh)
set -uo pipefail
QUILLMERE=$1 TEXT=$2 ALSO=${3:-}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"

session_home=$HOME
app_home kde-app
# The session's layout (KWin's kxkbrc), which the app reads to know what the portal can type.
mkdir -p "$HOME/.config" && cp "$session_home/.config/kxkbrc" "$HOME/.config/" ||
  fail "no kxkbrc in the session's home"

start_portal_app "$QUILLMERE"
# What the app has to say at start (that KDE did not bind F6 and F7 for it) is answered first.
dialog_up() { [ -n "$(app_dialogs | head -1)" ]; }
poll_until 10 dialog_up && answer_app_dialogs
focus_window "$app_pid" Quillmere
portal_keys "$(cat "$TEXT"; printf x)"
portal_keys $'\b' # the x kept command substitution from eating the last line feed

start_target "$HOME/whole.txt"
control --start
wait_for 30 "typing did not begin" some_arrived
screenshot "$ARTIFACTS/kde_portal_running.png"
wait_target_text "$TEXT" 60 || fail "the text arrived differently through the portal"
echo "whole text through the portal: ok"

[ "$ALSO" = stop ] && expect_stop_mid_text "$TEXT" start_target "$HOME/stopped.txt"

# The window closed as its close button does: the app ends with status 0.
kwin_js "workspace.clientList().forEach(function (c) {
  if (c.pid == $app_pid && c.caption == \"Quillmere\") c.closeWindow(); });" >/dev/null
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 30 "the app did not end after its window was closed" app_gone
wait "$app_pid"
rc=$?
app_pid=""
[ $rc = 0 ] || fail "the app ended with status $rc after its window was closed"
echo "ok: the app typed through KDE's desktop portal"
