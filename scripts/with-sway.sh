#!/usr/bin/env bash
# Runs a command inside a private headless sway and tears it down afterwards, whatever the
# command's result; exits with the command's status.
#   SWAY_LAYOUT=L          keyboard layout of the seat (default us), e.g. de or us,ru
#   SWAY_RESOLUTION=WxH    size of the one output (default 1280x1024)
#   SWAY_SEAT_KEYBOARD=0   leave the seat without a keyboard (see below)
#   QUILLMERE_E2E_USER=U   the user everything runs as when started as root (quillmere-e2e)
#
# The command gets WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR, a fresh HOME and
# XDG_SESSION_TYPE=wayland, and no DISPLAY, so nothing falls back to X11. What it leaves in
# $QUILLMERE_ARTIFACTS is copied to the caller's $QUILLMERE_ARTIFACTS (default ./artifacts),
# with sway's log when the command failed.
#
# sway refuses to run as root: see session_user.sh for the user it runs as then.
#
# A headless seat has no keyboard, and a client binds its wl_keyboard only once the seat gains
# one: the first keys of a virtual keyboard that comes alone reach nobody. So the seat gets an
# idle keyboard that stays for the whole run, as a desktop's physical one would (wtype
# sleeping), and sway gives it the layout: clients see that keymap, and a new virtual
# keyboard's keys reach them from the first one.
set -uo pipefail

layout=${SWAY_LAYOUT:-us}
resolution=${SWAY_RESOLUTION:-1280x1024}
# Generous: a loaded machine can take many seconds to start a compositor.
deadline=$((SECONDS + 60))

NAME=with-sway
. "$(dirname "${BASH_SOURCE[0]}")/session_user.sh"
[ $# -gt 0 ] || die "usage: with-sway.sh CMD..."
for tool in sway swaymsg jq setpriv; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

sway_pid="" keyboard_pid="" cmd_pid="" status=1
cleanup() {
  trap - EXIT INT TERM
  # The command's background processes too: it ran in a process group of its own.
  [ -n "$cmd_pid" ] && end "-$cmd_pid"
  [ -n "$keyboard_pid" ] && end "$keyboard_pid"
  [ -n "$sway_pid" ] && end "$sway_pid"
  wait 2>/dev/null
  finish_run "$status" "$run/sway.log"
  exit "$status"
}
trap cleanup EXIT
trap 'status=130; exit' INT
trap 'status=143; exit' TERM

cat >"$run/config" <<EOF
# Written by with-sway.sh for one run: no bar, no Xwayland, no background, a known layout.
xwayland disable
swaybg_command -
output * resolution $resolution
input * xkb_layout $layout
EOF
[ $as_root = 1 ] && chown -R "$user:" "$run"

check_readable "$@"

"${as_user[@]}" env -i PATH="$PATH" HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" LANG=C.UTF-8 \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER="${WLR_RENDERER:-pixman}" \
  sway -c "$run/config" >"$run/sway.log" 2>&1 &
sway_pid=$!

# The runtime dir is this run's alone: the one Wayland socket in it is sway's, and sway names
# its IPC socket after its uid and pid (env and setpriv exec it, so $! is sway's pid).
swaysock=$run/runtime/sway-ipc.$(id -u "$user").$sway_pid.sock
wayland_socket() {
  local s
  for s in "$run/runtime"/wayland-*; do
    [ -S "$s" ] && { basename "$s"; return 0; }
  done
  return 1
}
until wayland_display=$(wayland_socket) && [ -S "$swaysock" ]; do
  gone "$sway_pid" && { cat "$run/sway.log" >&2; die "sway ended at start-up"; }
  [ $SECONDS -ge $deadline ] && die "sway did not open its sockets in $run/runtime"
  sleep 0.05
done
in_sway=("${as_user[@]}" env -i PATH="$PATH" HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime"
  WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock")
until "${in_sway[@]}" swaymsg -t get_version >/dev/null 2>&1; do
  [ $SECONDS -ge $deadline ] && die "sway does not answer on $swaysock"
  sleep 0.05
done

# The layout names of the seat's keyboards, one line each: "-" for one without names.
keyboard_layouts() {
  "${in_sway[@]}" swaymsg -r -t get_inputs 2>/dev/null |
    jq -r '.[] | select(.type == "keyboard") |
      (.xkb_layout_names | if length > 0 then join(",") else "-" end)'
}
if [ "${SWAY_SEAT_KEYBOARD:-1}" != 0 ]; then
  command -v wtype >/dev/null || die "wtype is missing (scripts/install-deps.sh installs it)"
  # One day: longer than any test.
  "${in_sway[@]}" wtype -s 86400000 >/dev/null 2>&1 &
  keyboard_pid=$!
  # The keyboard first gets the layout from sway, then the keymap wtype uploads, which has no
  # layout names; a reload makes sway impose the configured layout on it again.
  until [ "$(keyboard_layouts)" = "-" ]; do
    gone "$keyboard_pid" && die "the seat's keyboard (wtype) ended at start-up"
    [ $SECONDS -ge $deadline ] &&
      die "the seat's keyboard did not appear (keyboards: $(keyboard_layouts | tr '\n' ' '))"
    sleep 0.05
  done
  # swaymsg gives up after 3 s, which a reload on a loaded machine can take; asking again
  # does no harm.
  until "${in_sway[@]}" swaymsg reload >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && die "swaymsg reload failed"
    sleep 0.5
  done
  until layouts=$(keyboard_layouts) && [ -n "$layouts" ] && [ "$layouts" != "-" ]; do
    [ $SECONDS -ge $deadline ] && die "the seat's keyboard did not take the layout $layout"
    sleep 0.05
  done
fi

# The command runs in a session (and process group) of its own, so that what it leaves
# running can be ended with it.
"${as_user[@]}" setsid env -u DISPLAY -u XAUTHORITY -u WAYLAND_SOCKET -u DBUS_SESSION_BUS_ADDRESS \
  -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$run/home" USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="$run/runtime" \
  WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock" XDG_SESSION_TYPE=wayland \
  XDG_CURRENT_DESKTOP=sway SWAY_LAYOUT="$layout" QUILLMERE_ARTIFACTS="$run/artifacts" "$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
