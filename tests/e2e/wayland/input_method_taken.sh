#!/usr/bin/env bash
# With another input method on the seat (here a first driver's, held while it waits), Quillmere
# says so in `quillmere --version --verbose`, a second driver still types what keys carry, and
# refuses a character above U+FFFF before its first keystroke, naming it, instead of typing
# something else.
#   input_method_taken.sh QUILLMERE DRIVER   (under scripts/with-sway.sh)
set -uo pipefail
QUILLMERE=$1 DRIVER=$2
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/wayland-e2e.XXXXXX)
holder_pid=""
trap '[ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null; stop_target; rm -rf "$work"' EXIT

start_target foot "$work/out.txt"
printf 'a' >"$work/first.txt"
mkfifo "$work/release"
"$DRIVER" "$work/first.txt" --hold <"$work/release" >"$work/holder.out" 2>&1 &
holder_pid=$!
exec 9>"$work/release"
holds() { grep -q '^typed' "$work/holder.out"; }
wait_for 30 "the first driver did not type: $(cat "$work/holder.out")" holds

"$QUILLMERE" --version --verbose >"$work/version.out" 2>&1 || fail "--version --verbose failed"
grep -q 'Another input method .* is already on the seat' "$work/version.out" ||
  fail "--version --verbose did not tell of the other input method: $(cat "$work/version.out")"

printf 'bc' >"$work/keys.txt"
"$DRIVER" "$work/keys.txt" >"$work/keys.out" 2>&1 || fail "keys failed: $(cat "$work/keys.out")"
printf 'd😀e' >"$work/astral.txt"
"$DRIVER" "$work/astral.txt" >"$work/astral.out" 2>&1 &&
  fail "a character above U+FFFF was typed with no route for it: $(cat "$work/astral.out")"
grep -q '^failed: .*U+1F600.*Another input method' "$work/astral.out" ||
  fail "the refusal did not name the character and why: $(cat "$work/astral.out")"

exec 9>&-
wait "$holder_pid"
holder_pid=""
# Nothing of the refused text arrived: what did is the first driver's and the second's.
printf 'abc' >"$work/want.txt"
wait_target_text "$work/want.txt" 30 || fail "the target holds more or less than the typed keys"
echo "ok: another input method on the seat is named, and U+1F600 refused before any keystroke"
