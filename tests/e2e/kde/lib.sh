# Helpers for end-to-end tests inside a private headless KWin (scripts/with-kwin.sh); source
# it. The waits and the read-back of common.sh are shared. KWin has no command-line client:
# windows are listed and focused by small KWin scripts loaded over D-Bus, whose print() lines
# land in KWin's log ($KWIN_LOG). Keys for the harness (the text typed into the app's box, the
# probe keystroke) go through a RemoteDesktop session of the portal of its own (portal_keys.py),
# since KWin offers no other way to send them.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${KWIN_LOG:-}" ] || {
  echo "FAIL: no KWin here (WAYLAND_DISPLAY, KWIN_LOG); run under scripts/with-kwin.sh" >&2
  exit 1
}
KDE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$ARTIFACTS"

fail_hook() {
  kwin_windows >"$ARTIFACTS/fail-$(basename "$0" .sh)-$$.windows" 2>&1
}

# Runs a KWin script and prints what it printed; each line it prints must start with "@".
# Each script has a name of its own (callers run in subshells, so no counter would do).
kwin_js() { # script-body
  local name file id deadline=$((SECONDS + 20))
  name=qe2e-$BASHPID-$(date +%s%N)
  file=$(mktemp /tmp/kwin-script.XXXXXX.js)
  printf '%s\nprint("@%s-end");\n' "$1" "$name" | sed "s/print(\"@/print(\"@$name:/g" >"$file"
  id=$(gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript \
    "$file" "$name" | tr -dc 0-9)
  [ -n "$id" ] || fail "KWin did not load a script"
  gdbus call --session -d org.kde.KWin -o "/$id" -m org.kde.kwin.Script.run >/dev/null ||
    fail "KWin did not run a script"
  until grep -aq "js: @$name:$name-end" "$KWIN_LOG"; do
    [ $SECONDS -ge $deadline ] && fail "KWin's script $name did not finish"
    sleep 0.05
  done
  gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.unloadScript \
    "$name" >/dev/null
  rm -f "$file"
  grep -a "js: @$name:" "$KWIN_LOG" | grep -v ":$name-end" | sed "s/^.*js: @$name://"
}

# One line per window: pid, whether it is active, its caption (tab-separated).
kwin_windows() {
  kwin_js 'workspace.clientList().forEach(function (c) {
  print("@" + c.pid + "\t" + (c === workspace.activeClient) + "\t" + c.caption); });'
}
window_of() { kwin_windows | awk -F'\t' -v p="$1" -v t="$2" '$1 == p && $3 == t' | grep -q .; }
# Gives the focus to the window of a process with this caption, and waits until it has it.
focus_window() { # pid caption
  local js
  js="workspace.clientList().forEach(function (c) {
  if (c.pid == $1 && c.caption == \"$2\") workspace.activeClient = c; });"
  window_active() { kwin_windows | awk -F'\t' -v p="$1" -v t="$2" '$1 == p && $2 == "true" && $3 == t' | grep -q .; }
  local deadline=$((SECONDS + 30))
  until window_active "$1" "$2"; do
    [ $SECONDS -ge $deadline ] && fail "the window '$2' of $1 did not get the focus"
    kwin_js "$js" >/dev/null
    sleep 0.1
  done
}

# Types a text (characters of the layout, line feeds, tabs) into the focused window.
portal_keys() { # text
  /usr/bin/python3 "$KDE_DIR/portal_keys.py" "$1" || fail "the harness's keys did not go through the portal"
}

# A GTK text view on GTK's Wayland backend that saves what it receives on every change; it gets
# the focus and one Return, which must arrive before anything else is typed.
start_target() { # out-file
  target_out=$1
  GDK_BACKEND=wayland NO_AT_BRIDGE=1 /usr/bin/python3 "$E2E_DIR/text_target.py" qtarget "$1" \
    >"$1.log" 2>&1 &
  target_pid=$!
  target_window() {
    kill -0 "$target_pid" 2>/dev/null || fail "the target ended: $(tail -3 "$target_out.log")"
    window_of "$target_pid" qtarget
  }
  wait_for 60 "the target's window did not appear" target_window
  focus_window "$target_pid" qtarget
  portal_keys $'\n'
  wait_for 30 "the target did not receive the probe keystroke" probe_arrived
}

# Screenshot of the whole screen.
screenshot() { /usr/bin/python3 "$KDE_DIR/screenshot.py" "$1"; }

# Starts Quillmere as a native Wayland client on the portal and waits for its main window;
# sets app_pid. Its output goes to $HOME/app.log.
start_portal_app() { # binary
  QUILLMERE_BACKEND=portal QT_QPA_PLATFORM=wayland "$1" >"$HOME/app.log" 2>&1 &
  app_pid=$!
  app_window() {
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended at start-up: $(tail -5 "$HOME/app.log")"
    window_of "$app_pid" Quillmere
  }
  wait_for 60 "no window titled Quillmere from the app" app_window
}
# The captions of the app's windows other than its main one: its dialogs.
app_dialogs() { kwin_windows | awk -F'\t' -v p="$app_pid" '$1 == p && $3 != "Quillmere" { print $3 }'; }
# Answers each dialog the app shows with Return, as a user would; prints their captions.
answer_app_dialogs() {
  local dialog
  while dialog=$(app_dialogs | head -1) && [ -n "$dialog" ]; do
    echo "answering: $dialog"
    screenshot "$ARTIFACTS/kde-dialog-$$-${dialog// /_}.png"
    focus_window "$app_pid" "$dialog"
    portal_keys $'\n'
    dialog_gone() { ! app_dialogs | grep -qxF "$dialog"; }
    wait_for 30 "the dialog '$dialog' did not close on Return" dialog_gone
  done
}
