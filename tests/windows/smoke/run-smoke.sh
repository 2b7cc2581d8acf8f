#!/usr/bin/env bash
# Cross-builds the smoke program with the toolchain file and the cached Windows Qt, copies in
# its DLLs with scripts/win-deploy.sh, and starts it under Wine on an X server and in a Wine
# prefix of its own. Passes when the window comes up on Qt's Windows platform; leaves a
# screenshot of the screen at OUT_DIR/smoke.png.
#   run-smoke.sh [OUT_DIR]      (default: build/windows-smoke in the clone)
#   SMOKE_TIMEOUT=seconds       how long Wine may take to start and show it (default 180)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
SCRIPT_NAME=smoke
. "$repo/scripts/script_lib.sh"
now() { date +%s.%N; }
since() { printf '%.1f s' "$(echo "$(now) - $1" | bc)"; }

# Under the X server (run-smoke.sh --in-x OUT_DIR, from with-xvfb.sh): a fresh Wine prefix,
# the program started, its report awaited, the screen taken.
in_x() {
  local out=$1 timeout=${SMOKE_TIMEOUT:-180} start
  local report=$out/report.txt
  export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
  # No prompts to install Mono or Gecko: the program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$(mktemp -d /tmp/quillmere-smoke-wine.XXXXXX)
  trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
  start=$(now)
  wineboot -i >"$out/wineboot.log" 2>&1 || die "wineboot -i (see $out/wineboot.log)"
  wineserver -w
  say "Wine prefix made: $(since "$start")"

  rm -f "$report"
  start=$(now)
  # Z: is the Unix root in a Wine prefix.
  wine "$out/app/win_smoke.exe" "Z:${report//\//\\}" >"$out/wine.log" 2>&1 &
  local wine_pid=$!
  disown "$wine_pid" # ended by wineserver -k at the end, which is no failure to report
  local deadline=$((SECONDS + timeout))
  until [ -f "$report" ]; do
    kill -0 "$wine_pid" 2>/dev/null || die "the program ended before its window showed (see $out/wine.log)"
    [ $SECONDS -lt $deadline ] || die "no window within ${timeout} s"
    sleep 0.1
  done
  say "start to window: $(since "$start")"
  # The program has painted; the screen is taken once X shows that paint: the window's area
  # light (Qt's Windows palette), not the black of the empty screen.
  local shot_deadline=$((SECONDS + 30)) info x y w h mean=0
  until [ "$(echo "$mean > 0.6" | bc)" = 1 ]; do
    [ $SECONDS -lt $shot_deadline ] || die "no painted window on the X screen (mean brightness $mean)"
    sleep 0.2
    info=$(xwininfo -name "Quillmere smoke test" 2>/dev/null) || continue
    x=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    w=$(awk '/Width:/ { print $NF }' <<<"$info")
    h=$(awk '/Height:/ { print $NF }' <<<"$info")
    import -window root "$out/smoke.png"
    mean=$(convert "$out/smoke.png" -crop "${w}x${h}+${x}+${y}" -colorspace Gray -format '%[fx:mean]' info:)
  done
  say "window painted on X, mean brightness $mean"
  cat "$report" >&2
  grep -qx 'platform=windows' "$report" || die "not on Qt's Windows platform"
  grep -qx 'qt=6\..*' "$report" || die "no Qt version in the report"
  grep -qx 'visible=1' "$report" || die "the window is not visible"
  grep -qx 'thread=42' "$report" || die "std::thread did not run"
  say "passed; screenshot: $out/smoke.png"
}

if [ "${1:-}" = --in-x ]; then
  in_x "$2"
  exit 0
fi

out=$(output_folder "${1:-}" "$repo/build/windows-smoke")
qt=$("$repo/scripts/build-win-qt.sh")
say "Windows Qt: $qt"

start=$(now)
cmake -S "$repo/tests/windows/smoke" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DQUILLMERE_WIN_QT_DIR="$qt" \
  >"$out/configure.log" || die "configure (see $out/configure.log)"
cmake --build "$out/build" >"$out/build.log" || die "build (see $out/build.log)"
say "cross build: $(since "$start")"

rm -rf "$out/app"
mkdir -p "$out/app"
cp "$out/build/win_smoke.exe" "$out/app/"
"$repo/scripts/win-deploy.sh" "$out/app" "$qt" || die "deploy"

exec "$repo/scripts/with-xvfb.sh" "${BASH_SOURCE[0]}" --in-x "$out"
