#!/usr/bin/env bash
# CPU the app uses while it only waits: 10 s idle with its window shown, and 10 s with a run
# paused mid-text; beside a bare Qt Widgets window idle for the same 10 s in the same run.
# Prints figures only.
#   bench/idle_cpu.sh BUILD_DIR   (run inside scripts/with-xvfb.sh)
#   SECONDS_EACH=N  how long each measurement lasts (default 10)
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
QUILLMERE=$build/quillmere
. "$here/../tests/e2e/app/lib.sh"
set +e
span=${SECONDS_EACH:-10}
tick=$(getconf CLK_TCK)

cpu_ms() { # pid -> user+system CPU so far, in ms
  awk -v t="$tick" '{print int(($14 + $15) * 1000 / t)}' "/proc/$1/stat" 2>/dev/null || echo 0
}
# CPU a process uses over the span, in ms.
cpu_over_span() { # pid
  local before
  before=$(cpu_ms "$1")
  sleep "$span"
  echo $(($(cpu_ms "$1") - before))
}

"$build/bench/bench_bare_window" >/dev/null 2>&1 &
bare_pid=$!
wait_window '^Bare$' 60 >/dev/null || fail "the bare window did not appear"
sleep 1 # past its first frames
bare=$(cpu_over_span "$bare_pid")
kill "$bare_pid"; wait "$bare_pid" 2>/dev/null

# A text long enough that the run is still typing when it is paused.
head -c 3000 /dev/zero | tr '\0' 'a' | fold -w 60 >"$HOME/long.txt"
write_settings '{"speed": 10, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
start_target xterm "$HOME/out.txt"
start_app
sleep 1 # past the work deferred to after the first frame
idle=$(cpu_over_span "$app_pid")

paste_text "$HOME/long.txt"
focus_window "$target_win"
timeout 30 "$QUILLMERE" --start || fail "quillmere --start was not taken"
typing() { [ "$(target_size)" -gt 3 ]; }
wait_for 30 "the run typed nothing into the target" typing
timeout 30 "$QUILLMERE" --toggle-pause || fail "quillmere --toggle-pause was not taken"
settle_target 500 30
paused=$(cpu_over_span "$app_pid")
[ "$(target_size)" = "$settled_size" ] || echo "(the run typed on while paused)"

printf 'CPU in %d s idle: quillmere %d ms, bare Qt %d ms\n' "$span" "$idle" "$bare"
printf 'CPU in %d s paused mid-run: quillmere %d ms, bare Qt idle %d ms\n' "$span" "$paused" "$bare"
exit 0
