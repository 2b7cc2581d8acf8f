#!/usr/bin/env bash
# Proves an accessibility test target: xdotool types a file into it, it ends holding what it
# should (its file), and the reader reads back through the bus what it holds.
#   prove_target.sh READ_DRIVER TARGET TYPED_FILE [HOLDS_FILE]
#   (under scripts/with-xvfb.sh scripts/with-a11y-bus.sh)
#   TARGET: code_editor, dropping_view (HOLDS_FILE: what they end holding), or textless_window
#   (it holds what was typed, and the reader finds no text there)
set -uo pipefail
reader=$1 target=$2 typed=$3 holds=${4:-$3}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
. "$(dirname "$0")/../common.sh"
ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$ARTIFACTS"
work=$(mktemp -d /tmp/a11y-target.XXXXXX)
trap 'stop_target; rm -rf "$work"' EXIT
fail_hook() { import -window root "$ARTIFACTS/fail-$target-$$.png" 2>/dev/null; }

target_out=$work/out.txt
/usr/bin/python3 "$E2E_DIR/a11y/$target.py" qtarget "$target_out" &
target_pid=$!
wait_for 60 "the $target window was not shown" find_target
focus_window "$target_win"
# Its first save says it is running; the reader then finds its field focused.
wait_for 30 "the $target did not start" test -e "$target_out"
read_back() { "$reader" 100000 100000 >"$work/read.txt" 2>"$work/read.err"; }
holds_text() { read_back && head -n 1 "$work/read.txt" | grep -q '^text ' ; }
[ "$target" = textless_window ] || wait_for 30 "the reader found no text in $target: $(cat "$work/read.txt")" holds_text

# Line by line, Enter between: xdotool types a line feed as a key that GTK takes for no Enter.
mapfile -t lines <"$typed"
breaks=$(wc -l <"$typed")
for i in "${!lines[@]}"; do
  [ -n "${lines[i]}" ] && xdotool type --delay 15 -- "${lines[i]}"
  [ "$i" -lt "$breaks" ] && xdotool key Return
done
holds() { cmp -s "$holds" "$target_out"; }
poll_until 60 holds || {
  diff <(od -An -c "$holds") <(od -An -c "$target_out") >&2
  fail "$target does not hold what it should"
}
echo "ok: $target holds $(wc -m <"$holds") characters as it should"

if [ "$target" = textless_window ]; then
  read_back
  grep -q "^nothing .*focused element shows no text" "$work/read.txt" ||
    fail "the reader did not say that $target shows no text: $(cat "$work/read.txt" "$work/read.err")"
  echo "ok: the reader says: $(cat "$work/read.txt")"
  exit 0
fi
# What the reader returns after its first line is the whole text, with the caret at its end.
read_matches() { read_back && cmp -s "$holds" <(tail -n +2 "$work/read.txt"); }
poll_until 30 read_matches || {
  diff <(od -An -c "$holds") <(tail -n +2 "$work/read.txt" | od -An -c) >&2
  fail "the reader read back other text than $target holds"
}
caret=$(head -n 1 "$work/read.txt" | sed -E 's/.* caret=([0-9]+) .*/\1/')
[ "$caret" = "$(wc -m <"$holds")" ] || fail "the caret was read at $caret, not at the end"
echo "ok: read back: $(head -n 1 "$work/read.txt")"
