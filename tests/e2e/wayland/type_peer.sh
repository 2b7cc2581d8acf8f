#!/usr/bin/env bash
# The Wayland harness itself, with wtype as the typing peer: a UTF-8 file typed into a native
# Wayland application arrives exactly, on the layout the seat was given.
#   type_peer.sh TEXT_FILE TARGET LAYOUT   (under scripts/with-sway.sh with SWAY_LAYOUT=LAYOUT)
#   TARGET: foot (cat in a terminal) or gtk (a GTK text view), both read back live
#   LAYOUT: us or de
set -uo pipefail
text=$1 target=$2 layout=$3
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/wayland-e2e.XXXXXX)
trap 'stop_target; rm -rf "$work"' EXIT

expect_seat_layout "$layout"

start_target "$target" "$work/out.txt"
started=$(now_ms)
# From standard input: a text that starts with a dash is not taken for an option.
wtype - <"$text" >"$work/wtype.out" 2>&1 || { cat "$work/wtype.out" >&2; fail "wtype failed"; }
wait_target_text "$text" 40 || fail "text arrived differently in $target ($layout)"
echo "ok: $target $layout, $(wc -m <"$text") characters arrived in $(($(now_ms) - started)) ms"
