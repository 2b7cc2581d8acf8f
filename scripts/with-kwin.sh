#!/usr/bin/env bash
# Runs a command inside a private headless KWin (kwin_wayland --virtual) with a session bus
# of its own, on which the desktop portal and KDE's portal backend start on demand as they
# would on a Plasma desktop; tears everything down afterwards and exits with the command's
# status. The command gets WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, a fresh
# HOME, XDG_CURRENT_DESKTOP=KDE, XDG_SESSION_TYPE=wayland, no DISPLAY, and KWIN_LOG: KWin's
# output, where what a test's KWin script prints appears (tests/e2e/kde/lib.sh reads it).
#   KWIN_LAYOUT=L          the keyboard layout (default us), e.g. de
#   QUILLMERE_E2E_USER=U   the user everything runs as when started as root (quillmere-e2e)
#
# The wallet is off, as on a desktop whose user turned it down: its first-use assistant would
# otherwise open over everything the first time an application asks it for a secret.
#
# Debian's kwin_wayland carries a file capability (CAP_SYS_RESOURCE) that a container may not
# grant, and then it does not start at all; a copy without it runs with the user's rights.
set -uo pipefail

deadline=$((SECONDS + 60))
NAME=with-kwin
. "$(dirname "${BASH_SOURCE[0]}")/session_user.sh"
[ $# -gt 0 ] || die "usage: with-kwin.sh CMD..."
for tool in kwin_wayland wayland-info dbus-daemon dbus-update-activation-environment gdbus \
  setpriv; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -e /usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service ] &&
  [ -e /usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service ] ||
  die "the desktop portal or its KDE backend is missing (scripts/install-deps.sh installs them)"

bus_pid="" kwin_pid="" cmd_pid="" status=1
cleanup() {
  trap - EXIT INT TERM
  [ -n "$cmd_pid" ] && end "-$cmd_pid"
  [ -n "$kwin_pid" ] && end "$kwin_pid"
  # The bus and what it started (the portals) are one process group.
  [ -n "$bus_pid" ] && end "-$bus_pid"
  wait 2>/dev/null
  finish_run "$status" "$run/kwin.log"
  exit "$status"
}
trap cleanup EXIT
trap 'status=130; exit' INT
trap 'status=143; exit' TERM

cp /usr/bin/kwin_wayland "$run/kwin_wayland" || die "cannot copy kwin_wayland"
mkdir -p "$run/home/.config"
printf '[Layout]\nLayoutList=%s\nUse=true\n' "${KWIN_LAYOUT:-us}" >"$run/home/.config/kxkbrc"
printf '[Wallet]\nEnabled=false\nFirst Use=false\n' >"$run/home/.config/kwalletrc"
[ $as_root = 1 ] && chown -R "$user:" "$run"
check_readable "$@"

base_env=(env -i PATH="$PATH" HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" LANG=C.UTF-8
  USER="$user" LOGNAME="$user")
# The session bus, in a process group of its own; it prints its address once it listens.
"${as_user[@]}" setsid "${base_env[@]}" dbus-daemon --session --nofork --nopidfile \
  --print-address=1 >"$run/bus.address" 2>"$run/bus.log" &
bus_pid=$!
until [ -s "$run/bus.address" ]; do
  gone "$bus_pid" && { cat "$run/bus.log" >&2; die "the session bus ended at start-up"; }
  [ $SECONDS -ge $deadline ] && die "the session bus did not start"
  sleep 0.05
done
bus=$(head -1 "$run/bus.address")

socket=kwin-e2e
session_env=("${base_env[@]}" DBUS_SESSION_BUS_ADDRESS="$bus" WAYLAND_DISPLAY="$socket"
  XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland)
"${as_user[@]}" "${session_env[@]}" KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$run/kwin_wayland" --virtual --socket "$socket" \
  --width 1280 --height 1024 >"$run/kwin.log" 2>&1 &
kwin_pid=$!
until "${as_user[@]}" "${session_env[@]}" wayland-info >/dev/null 2>&1; do
  gone "$kwin_pid" && { tail -20 "$run/kwin.log" >&2; die "KWin ended at start-up"; }
  [ $SECONDS -ge $deadline ] && die "KWin did not open its socket $socket"
  sleep 0.05
done
until "${as_user[@]}" "${session_env[@]}" gdbus introspect --session -d org.kde.KWin \
  -o /Scripting >/dev/null 2>&1; do
  [ $SECONDS -ge $deadline ] && die "KWin did not take its name on the session bus"
  sleep 0.05
done
# What the bus starts (the portals) gets the session's display and desktop.
"${as_user[@]}" "${session_env[@]}" dbus-update-activation-environment WAYLAND_DISPLAY \
  XDG_CURRENT_DESKTOP XDG_SESSION_TYPE QT_QPA_PLATFORM || die "the bus did not take the session's environment"

# The sanitizers' settings (and suppressions) reach the command: env -i leaves them out.
san_env=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  [ -n "${!name:-}" ] && san_env+=("$name=${!name}")
done
"${as_user[@]}" setsid "${session_env[@]}" "${san_env[@]}" KWIN_LOG="$run/kwin.log" \
  QUILLMERE_ARTIFACTS="$run/artifacts" "$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
