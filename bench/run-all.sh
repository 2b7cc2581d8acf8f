#!/usr/bin/env bash
# Runs every benchmark against a build directory and prints their figures. Never fails a build.
# Each benchmark bounds its own waits; this bound catches one that does not end all the same.
#   LIMIT=seconds  for each benchmark (default 1200)
build=$(cd "${1:-build/release}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
limit=${LIMIT:-1200}
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
ended() { # exit status of a benchmark
  case $1 in
  0) ;;
  124) echo "(benchmark did not complete within $limit s)" ;;
  *) echo "(benchmark did not complete: exit status $1)" ;;
  esac
}
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run-all.sh ] && continue
  echo "== $(basename "$script" .sh)"
  # The Wayland ones under a headless sway, the others under Xvfb.
  case $(basename "$script") in
  wayland_*) harness=with-sway.sh ;;
  *) harness=with-xvfb.sh ;;
  esac
  timeout "$limit" "$here/../scripts/$harness" bash "$script" "$build"
  ended $?
done
for program in bench_pacing bench_stream bench_assistant_window; do
  echo "== $program"
  [ -x "$build/bench/$program" ] || { echo "(not built: $build/bench/$program)"; continue; }
  (cd "$here/.." && QT_QPA_PLATFORM=offscreen timeout "$limit" "$build/bench/$program")
  ended $?
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit 0
