#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: all suites in the debug build, then the
# unit and widget suites again under ASan+UBSan, then the Windows build's tests under Wine. With "tsan": the suites under ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
export QUILLMERE_WERROR=ON
export QUILLMERE_ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$QUILLMERE_ARTIFACTS"
jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
run_preset() { # preset, ctest label regex
  local preset=$1 labels=$2
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null || return 1
  cmake --build --preset "$preset" -j "$jobs" || return 1
  echo "=== $preset: tests ($labels)"
  rm -f "build/$preset/Testing/Temporary/LastTestsFailed.log"
  ctest --preset "$preset" -j "$jobs" -L "$labels" --timeout 600
}

if [ "${1:-}" = tsan ]; then
  # die_after_fork=0: the portal backend reads the GNOME layout through gsettings (QProcess),
  # which forks from a process that has threads.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/tests/tsan.supp}
  run_preset tsan 'unit|gui|integration|e2e' || status=1
  exit $status
fi

run_preset debug 'unit|gui|integration|e2e' || status=1
run_preset asan 'unit|gui|integration' || status=1
bash scripts/run-fuzz.sh 60 || status=1
# Windows: the cross build, its unit tests and the installer under Wine.
bash scripts/run-wine-tests.sh || { echo "=== windows: FAILED"; status=1; }
if [ $status -eq 0 ]; then echo "=== all test suites passed"; exit 0; fi
# The end of the log is what survives a long run: name the failed tests there again.
for preset in debug asan; do
  failed=build/$preset/Testing/Temporary/LastTestsFailed.log
  [ -s "$failed" ] || continue
  echo "=== $preset: failed tests"
  cat "$failed"
  # Each one's last lines of output, which say why.
  while IFS=: read -r _ name; do
    echo "--- $name:"
    awk -v t="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " t "$" {on = 1; n = 0; next}
      on && /^<end of output>/ {on = 0; for (i = (n > 12 ? n - 12 : 0); i < n; i++) print l[i]}
      on {l[n++] = $0}' "build/$preset/Testing/Temporary/LastTest.log"
  done <"$failed"
done
echo "=== some test suites FAILED"
exit $status
