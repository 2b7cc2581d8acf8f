#!/usr/bin/env bash
# Cross-builds the Windows backend's tests with the mingw toolchain and runs them under Wine, in
# a Wine prefix of their own: the unit tests headless, then the end-to-end driver on a private
# X server (the recorder windows, the focus guard, the hotkeys; on request a Qt text box).
#   run-windows-tests.sh [OUT_DIR]     default: build/windows-input-tests in the clone
#   QUILLMERE_WIN_QT_DIR=<dir>         the Windows Qt; without it, scripts/build-win-qt.sh is
#                                      asked where there is one, else only the unit tests run
#   WIN_TESTS_QT=1                     also type into a Qt text box, at the injector's full
#                                      speed; under Wine the box does not keep the foreground
#                                      here yet (tests/e2e/windows types into one at a run's
#                                      pace through the installed program)
#   WIN_TESTS_TIMEOUT=seconds          how long the end-to-end driver may take (default 600)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
SCRIPT_NAME=windows-input-tests
. "$repo/scripts/script_lib.sh"
winpath() { echo "Z:${1//\//\\}"; }

# Under the X server (run-windows-tests.sh --in-x OUT_DIR): the driver and its windows.
in_x() {
  local out=$1
  local dir=$out/e2e
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$out/build/recorder.exe" "$out/build/typing_driver.exe" "$dir/"
  [ -f "$out/build/qt_recorder.exe" ] && cp "$out/build/qt_recorder.exe" "$dir/"
  local status=0
  timeout "${WIN_TESTS_TIMEOUT:-600}" wine "$dir/typing_driver.exe" "$(winpath "$dir")" \
    ${WIN_TESTS_QT:+--qt} \
    >"$out/e2e.txt" 2>"$out/e2e-wine.log" || status=$?
  import -window root "$out/e2e.png" 2>/dev/null || true
  cat "$out/e2e.txt" >&2
  [ "$status" = 0 ] || die "end-to-end: exit status $status (see $out/e2e.txt, $out/e2e-wine.log)"
}

if [ "${1:-}" = --in-x ]; then
  in_x "$2"
  exit 0
fi

out=$(output_folder "${1:-}" "$repo/build/windows-input-tests")
qt=${QUILLMERE_WIN_QT_DIR:-}
if [ -z "$qt" ] && [ -x "$repo/scripts/build-win-qt.sh" ]; then
  qt=$("$repo/scripts/build-win-qt.sh")
fi

cmake -S "$repo/tests/windows/input" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  ${qt:+-DQUILLMERE_WIN_QT_DIR="$qt"} >"$out/configure.log" || die "configure (see $out/configure.log)"
cmake --build "$out/build" -j"${WIN_TESTS_JOBS:-6}" >"$out/build.log" || die "build (see $out/build.log)"

export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/quillmere-win-tests.XXXXXX)
export WINEPREFIX
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
# Only the Qt text box needs fonts Qt's Windows engine can take; the Win32 windows are left
# the prefix's usual fonts.
if [ -n "${WIN_TESTS_QT:-}" ]; then
  wine_outline_fonts "$out/fonts" || die "no font set for Wine"
fi
# The Qt programs find Qt's DLLs, the compiler's runtime and Qt's Windows platform here.
export WINEPATH="$(winpath "${qt:-/nonexistent}/bin");$(winpath /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winpath /usr/x86_64-w64-mingw32/lib)"
[ -n "$qt" ] && export QT_PLUGIN_PATH="$(winpath "$qt/plugins")"
DISPLAY="" wineboot -i >"$out/wineboot.log" 2>&1 || die "wineboot -i (see $out/wineboot.log)"
wineserver -w

say "unit tests (headless)"
DISPLAY="" wine "$out/build/win_unit_tests.exe" >"$out/unit.txt" 2>&1 || {
  cat "$out/unit.txt" >&2
  die "unit tests"
}
tail -n 3 "$out/unit.txt" >&2

if [ ! -f "$out/build/typing_driver.exe" ]; then
  say "no Windows Qt: the end-to-end driver was not built"
  exit 0
fi
say "end to end (Wine on a private X server)"
"$repo/scripts/with-xvfb.sh" "$0" --in-x "$out"
say "passed; screenshot: $out/e2e.png"
