#!/usr/bin/env bash
# The Windows build's typing rate under Wine (from run-all.sh, under an X server): the core's
# run through SendInput into a Win32 window at 15, 100 and 200 characters a second, randomness
# off; prints achieved / nominal. Cross-builds what it needs when this machine has the Qt for
# Windows; prints why not otherwise. Never fails.
#   wine_typing_rate.sh [LINUX_BUILD_DIR]   (the argument of run-all.sh; not used here)
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 0
SCRIPT_NAME=wine-typing-rate
. scripts/script_lib.sh
if ! QUILLMERE_WIN_QT_DIR=$(bash scripts/build-win-qt.sh --check); then
  echo "(skipped: no Qt for Windows on this machine; scripts/build-win-qt.sh builds it)"
  exit 0
fi
export QUILLMERE_WIN_QT_DIR
build=$repo/build/windows tools=$repo/build/windows/e2e-tools
{
  cmake --preset windows && cmake --build --preset windows -j 6 --target bench_pacing_win &&
    cmake -S tests/windows/input -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DQUILLMERE_WIN_QT_DIR="$QUILLMERE_WIN_QT_DIR" &&
    cmake --build "$tools" -j 6 --target recorder &&
    bash scripts/win-deploy.sh "$build" "$QUILLMERE_WIN_QT_DIR"
} >/dev/null 2>&1 || {
  echo "(not built: the Windows build of bench_pacing_win failed)"
  exit 0
}
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bench-wine.XXXXXX")
export WINEPREFIX
fonts=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bench-fonts.XXXXXX")
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$WINEPREFIX" "$fonts"' EXIT
wine_outline_fonts "$fonts" && wineboot -i >/dev/null 2>&1 && wineserver -w || {
  echo "(no Wine prefix could be made)"
  exit 0
}
log=$WINEPREFIX/target.log
wine "$tools/recorder.exe" "Quillmere bench" "Z:${log//\//\\}" >/dev/null 2>&1 &
wine "$build/bench_pacing_win.exe" "Quillmere bench" 2>/dev/null
echo "  (keystrokes received by the window: $(grep -c '^char ' "$log" 2>/dev/null || echo 0))"
exit 0
