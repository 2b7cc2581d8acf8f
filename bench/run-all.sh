#!/usr/bin/env bash
# Runs every benchmark against a build directory and prints their figures. Never fails a build.
build=$(cd "${1:-build/release}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run-all.sh ] && continue
  echo "== $(basename "$script" .sh)"
  # The Wayland ones under a headless sway, the others under Xvfb.
  case $(basename "$script") in
  wayland_*) harness=with-sway.sh ;;
  *) harness=with-xvfb.sh ;;
  esac
  "$here/../scripts/$harness" bash "$script" "$build" || echo "(benchmark did not complete)"
done
for program in bench_pacing bench_stream bench_assistant_window; do
  [ -x "$build/bench/$program" ] || continue
  echo "== $program"
  (cd "$here/.." && QT_QPA_PLATFORM=offscreen "$build/bench/$program") || echo "(benchmark did not complete)"
done
exit 0
