#!/usr/bin/env bash
# A UTF-8 file typed into a native Wayland application arrives exactly, whatever layout the
# seat has: through Quillmere's own backend (the driver: the virtual keyboard, the registry's
# first choice in a Wayland session), or through wtype, the harness's peer.
#   type_into.sh DRIVER|wtype TEXT_FILE TARGET LAYOUT   (under scripts/with-sway.sh)
#   TARGET: foot (cat in a terminal) or gtk (a GTK text view); LAYOUT: us or de
set -uo pipefail
driver=$1 text=$2 target=$3 layout=$4
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/wayland-e2e.XXXXXX)
trap 'stop_target; rm -rf "$work"' EXIT

expect_seat_layout "$layout"

start_target "$target" "$work/out.txt"
started=$(now_ms)
if [ "$driver" = wtype ]; then
  # From standard input: a text that starts with a dash is not taken for an option.
  wtype - <"$text" >"$work/driver.out" 2>&1 || { cat "$work/driver.out" >&2; fail "wtype failed"; }
else
  "$driver" "$text" >"$work/driver.out" 2>&1 || { cat "$work/driver.out" >&2; fail "the driver failed"; }
  grep -q '^backend: Wayland virtual keyboard$' "$work/driver.out" ||
    fail "the driver did not choose the Wayland backend: $(cat "$work/driver.out")"
  grep -q '^problem' "$work/driver.out" && fail "the driver reported: $(cat "$work/driver.out")"
fi
wait_target_text "$text" 40 || fail "text arrived differently in $target ($layout)"
echo "ok: $target $layout, $(wc -m <"$text") characters arrived in $(($(now_ms) - started)) ms"
