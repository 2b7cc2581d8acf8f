#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time,
# starting from its seed corpus. Fails when a target crashes or breaks a property.
#   scripts/run-fuzz.sh [seconds per target, default 60]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${QUILLMERE_FUZZ_BUILD:-$PWD/build/fuzz}
artifacts=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}/fuzz
mkdir -p "$artifacts"

echo "=== fuzz: build"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "${JOBS:-2}" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in settings_file stream_lines; do
  echo "=== fuzz: $target for ${seconds}s"
  # Seeds stay untouched: new inputs go to a scratch corpus that starts from them.
  work=$(mktemp -d /tmp/quillmere-fuzz-$target.XXXXXX)
  log=$artifacts/$target.log
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log"
  else
    echo "FAIL: fuzz_$target crashed; see $log and the crash-* input in $artifacts" >&2
    tail -40 "$log" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
