#!/usr/bin/env bash
# Runs a command inside a private X server (Xvfb) with a real window manager (openbox),
# and tears both down afterwards, whatever the command's result.
#   XVFB_SCREEN=WxHxD  screen size (default 1280x1024x24)
#   XVFB_NO_WM=1       no window manager
set -uo pipefail

screen=${XVFB_SCREEN:-1280x1024x24}
# Xvfb picks a free display number itself (-displayfd), so parallel tests never collide.
fifo=$(mktemp -u /tmp/with-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 display <"$fifo"
rm -f "$fifo"
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM
[ -n "${display:-}" ] || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$display"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { echo "with-xvfb: Xvfb did not start on $DISPLAY" >&2; exit 1; }

if [ -z "${XVFB_NO_WM:-}" ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

"$@"
