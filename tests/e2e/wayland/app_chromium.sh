#!/usr/bin/env bash
# The real binary as a native Wayland client types into a <textarea> of Chromium, itself a
# native Wayland client, with typos and word and sentence retypes on, started from the target
# as a compositor key binding starts it: what stands in the field at the end is exactly the
# text, and Backspace did reach the page on the way.
#   app_chromium.sh QUILLMERE TEXT_FILE LAYOUT   (under scripts/with-sway.sh)
#   LAYOUT: us or de (the seat's)
set -uo pipefail
QUILLMERE=$1 TEXT=$2 LAYOUT=$3
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
[ -x "$QUILLMERE" ] || fail "$QUILLMERE is not a program this user can run"

app_home app-chromium '{"speed": 60, "randomness": 30, "typo_chance": 6, "word_retype": 6, "sentence_retype": 20, "pause_chance": 0}'
expect_seat_layout "$LAYOUT"
start_wayland_app_with_text "$QUILLMERE" "$TEXT"

start_target chromium "$HOME/typed.txt"
started=$(now_ms)
control --start
wait_target_text "$TEXT" 240 || fail "the text arrived differently in Chromium ($LAYOUT)"
erased=$(cat "$HOME/typed.txt.erased" 2>/dev/null || echo 0)
[ "$erased" -gt 0 ] || fail "no typo or retype was erased in Chromium: the mistakes did not run"
echo "$(wc -m <"$TEXT") characters into Chromium ($LAYOUT) in $(($(now_ms) - started)) ms," \
  "$erased erasures on the way: ok"
stop_target
close_wayland_app
echo "ok: the app on Wayland typed the text exactly into Chromium ($LAYOUT)"
