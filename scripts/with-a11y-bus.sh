#!/usr/bin/env bash
# Runs a command with a session bus and an accessibility bus of its own, switched on as a
# screen reader switches it, and tears both down afterwards; exits with the command's status.
# Wrap it inside with-xvfb.sh or with-sway.sh: the accessibility bus is named after the display.
#   A11Y_BUS_OFF=1   leave org.a11y.Status IsEnabled false (applications then show no text)
#
# The command gets DBUS_SESSION_BUS_ADDRESS, A11Y_BUS_ADDRESS (the accessibility bus, for tools
# that talk to it directly) and A11Y_BUS_PID (its daemon's process); targets it starts show
# their text on the bus. QT_ACCESSIBILITY=1 is set too, as Debian's session start sets it.
set -uo pipefail

SCRIPT_NAME=with-a11y-bus
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
[ $# -gt 0 ] || die "usage: with-a11y-bus.sh CMD..."
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-daemon gdbus "$launcher"; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
# Generous: a loaded machine can take seconds to start a bus.
deadline=$((SECONDS + 60))
tmp=$(mktemp -d /tmp/with-a11y-bus.XXXXXX)
bus_pid="" launcher_pid="" status=1
cleanup() {
  trap - EXIT INT TERM
  # The launcher's own bus and the registry it started share its process group.
  [ -n "$launcher_pid" ] && kill -- "-$launcher_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'status=130; exit' INT
trap 'status=143; exit' TERM

# The launcher names its bus's socket after the display, in XDG_RUNTIME_DIR or else in
# ~/.cache: without a runtime dir of the caller's, one of this run's keeps runs apart.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 0700 "$tmp/runtime"
  export XDG_RUNTIME_DIR=$tmp/runtime
fi
setsid dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/session" \
  --print-address=3 3>"$tmp/address" >/dev/null 2>&1 &
bus_pid=$!
until [ -s "$tmp/address" ]; do
  kill -0 "$bus_pid" 2>/dev/null || die "the session bus ended at start-up"
  [ $SECONDS -ge $deadline ] && die "the session bus did not start"
  sleep 0.05
done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/session

session_call() { gdbus call --session --timeout 10 -d org.a11y.Bus -o /org/a11y/bus "$@"; }
setsid "$launcher" >"$tmp/launcher.log" 2>&1 &
launcher_pid=$!
until A11Y_BUS_ADDRESS=$(session_call -m org.a11y.Bus.GetAddress 2>/dev/null); do
  kill -0 "$launcher_pid" 2>/dev/null || { cat "$tmp/launcher.log" >&2; die "at-spi-bus-launcher ended at start-up"; }
  [ $SECONDS -ge $deadline ] && die "at-spi-bus-launcher did not take its name"
  sleep 0.05
done
A11Y_BUS_ADDRESS=$(sed -E "s/^\('(.*)',\)$/\1/" <<<"$A11Y_BUS_ADDRESS")
# The launcher's own bus daemon, for tests that kill the bus under a reader.
A11Y_BUS_PID=$(pgrep -P "$launcher_pid" -x dbus-daemon | head -1)
export A11Y_BUS_ADDRESS A11Y_BUS_PID QT_ACCESSIBILITY=1

# Set either way: the launcher's default comes from the desktop's settings.
switch=true
[ -n "${A11Y_BUS_OFF:-}" ] && switch=false
session_call -m org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<$switch>" >/dev/null ||
  die "IsEnabled could not be set"
session_call -m org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled '<false>' >/dev/null ||
  die "ScreenReaderEnabled could not be set"
if [ $switch = true ]; then
  # The registry answers on the accessibility bus once it is running; targets started before
  # it would find no one to announce themselves to.
  until gdbus call --address "$A11Y_BUS_ADDRESS" --timeout 10 -d org.a11y.atspi.Registry \
    -o /org/a11y/atspi/accessible/root -m org.a11y.atspi.Accessible.GetChildren >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && die "the accessibility registry did not answer"
    sleep 0.05
  done
fi

"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
