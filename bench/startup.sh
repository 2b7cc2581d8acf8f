#!/usr/bin/env bash
# Start-up to the first shown window, and peak memory once it is up: Quillmere beside a bare
# Qt Widgets window, and beside the same window showing one line of text (what any window with
# words on it pays: fontconfig, the fonts, the colour emoji), measured in the same run under
# the same X server. Prints figures only.
#   bench/startup.sh BUILD_DIR   (run inside scripts/with-xvfb.sh)
set -uo pipefail
build=${1:?build dir}
runs=${RUNS:-7}
export HOME=$(mktemp -d) LC_ALL=C.UTF-8
# A runtime directory of its own: with the shared fallback, a Quillmere already running for the
# user would take the start as a second one and the measured process would end at once.
export XDG_RUNTIME_DIR=$HOME/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
echo '{}' >"$HOME/.quillmere_settings.json" # no first-start question in the way

measure() { # binary title [argument] -> "ms kib"
  local start end pid id deadline=$((SECONDS + 60))
  start=$(date +%s%N)
  "$1" ${3:+"$3"} >/dev/null 2>&1 &
  pid=$!
  until id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -1) && [ -n "$id" ]; do
    [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null ||
      { echo "$1 showed no window titled $2 within 60 s" >&2; kill "$pid" 2>/dev/null; exit 0; }
    sleep 0.005
  done
  end=$(date +%s%N)
  sleep 0.5
  local kib
  kib=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null
  echo "$(((end - start) / 1000000)) $kib"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for bin in "$build/quillmere" "$build/bench/bench_bare_window"; do
  [ -x "$bin" ] || { echo "no $bin to measure (make bench builds it)"; exit 0; }
done

declare -A ms kib
for name in quillmere bare text; do
  bin=$build/quillmere title=Quillmere arg=""
  [ $name = bare ] && bin=$build/bench/bench_bare_window title=Bare
  [ $name = text ] && bin=$build/bench/bench_bare_window title="Bare text" arg=--text
  results=$(for _ in $(seq "$runs"); do measure "$bin" "$title" "$arg"; done)
  ms[$name]=$(echo "$results" | awk '{print $1}' | median)
  kib[$name]=$(echo "$results" | awk '{print $2}' | median)
done
rm -rf "$HOME"
[ -n "${ms[quillmere]}" ] && [ -n "${ms[bare]}" ] && [ -n "${ms[text]}" ] ||
  { echo "start-up not measured: a window did not show"; exit 0; }
printf 'start-up to shown window (median of %d): quillmere %d ms, bare Qt %d ms, ratio %.2f\n' \
  "$runs" "${ms[quillmere]}" "${ms[bare]}" "$(echo "${ms[quillmere]} / ${ms[bare]}" | bc -l)"
printf '  bare Qt with one line of text %d ms: it ÷ bare %.2f, quillmere ÷ it %.2f\n' "${ms[text]}" \
  "$(echo "${ms[text]} / ${ms[bare]}" | bc -l)" "$(echo "${ms[quillmere]} / ${ms[text]}" | bc -l)"
printf 'peak memory (VmHWM): quillmere %d KiB, bare Qt %d KiB, ratio %.2f\n' \
  "${kib[quillmere]}" "${kib[bare]}" "$(echo "${kib[quillmere]} / ${kib[bare]}" | bc -l)"
printf '  bare Qt with one line of text %d KiB: it ÷ bare %.2f, quillmere ÷ it %.2f\n' "${kib[text]}" \
  "$(echo "${kib[text]} / ${kib[bare]}" | bc -l)" "$(echo "${kib[quillmere]} / ${kib[text]}" | bc -l)"
