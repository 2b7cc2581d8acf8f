#!/usr/bin/env bash
# A run's time and CPU with the check of what arrives on and off: the same text and settings
# typed through the X11 injector into a GTK text view on an accessibility bus of its own.
# Prints figures only.
#   bench/read_back.sh BUILD_DIR   (run inside scripts/with-xvfb.sh)
#   RUNS=N  runs each way (default 3)
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
program=$build/bench/bench_read_back
[ -x "$program" ] || { echo "(not built: $program)"; exit 0; }
if [ -z "${A11Y_BUS_ADDRESS:-}" ]; then
  exec "$here/../scripts/with-a11y-bus.sh" bash "$0" "$build"
fi
. "$here/../tests/e2e/common.sh"
trap - EXIT
set +e
# A benchmark never fails: a target that cannot be set up leaves nothing measured.
fail() {
  echo "($*: nothing measured)"
  exit 0
}
work=$(mktemp -d /tmp/bench-read-back.XXXXXX)
/usr/bin/python3 "$E2E_DIR/text_target.py" qtarget "$work/out.txt" >"$work/target.log" 2>&1 &
target_pid=$!
target_out=$work/out.txt
win=""
shown() { win=$(find_window qtarget); }
if poll_until 60 shown; then
  focus_window "$win"
  "$program" "${RUNS:-3}"
  echo "  target holds $(wc -m <"$work/out.txt" 2>/dev/null || echo 0) characters at the end"
else
  echo "(the GTK target did not show: nothing measured)"
fi
kill "$target_pid" 2>/dev/null
wait "$target_pid" 2>/dev/null
rm -rf "$work"
exit 0
