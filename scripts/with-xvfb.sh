#!/usr/bin/env bash
# Runs a command inside a private X server (Xvfb) with a real window manager (openbox),
# and tears both down afterwards, whatever the command's result.
#   XVFB_SCREEN=WxHxD  screen size (default 1280x1024x24)
#   XVFB_NO_WM=1       no window manager
set -uo pipefail

screen=${XVFB_SCREEN:-1280x1024x24}
# Generous: a loaded machine can take many seconds to start a server.
deadline=$((SECONDS + 60))
# Xvfb picks a free display number itself (-displayfd), so parallel tests never collide.
tmp=$(mktemp -d /tmp/with-xvfb.XXXXXX)
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$tmp/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 60 display <"$tmp/displayfd"
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
[ -n "${display:-}" ] || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$display"
until xdpyinfo >/dev/null 2>&1; do
  [ $SECONDS -ge $deadline ] && { echo "with-xvfb: Xvfb did not start on $DISPLAY" >&2; exit 1; }
  sleep 0.05
done

if [ -z "${XVFB_NO_WM:-}" ]; then
  # openbox claims the screen long before it manages windows; until then a new window is
  # neither placed nor focused. It runs the --startup command once it is fully running.
  openbox --sm-disable --startup "touch $tmp/wm-running" >/dev/null 2>&1 &
  wm_pid=$!
  until [ -e "$tmp/wm-running" ]; do
    kill -0 "$wm_pid" 2>/dev/null || { echo "with-xvfb: openbox ended at start-up" >&2; exit 1; }
    [ $SECONDS -ge $deadline ] && { echo "with-xvfb: openbox did not finish starting" >&2; exit 1; }
    sleep 0.05
  done
fi

# Whose CPU a benchmark counts: these two, not another test's server or window manager.
export WITH_XVFB_SERVER_PID=$xvfb_pid WITH_XVFB_WM_PID=${wm_pid:-0}
"$@"
