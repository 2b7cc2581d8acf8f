#!/usr/bin/env bash
# The Windows phase of `make test`: the cross build with warnings as errors (the program, the
# unit tests that build for Windows, the installer and the zip), then under Wine, on an X
# server and in a Wine prefix of this run's own, the unit tests and the installer's end-to-end
# test (tests/e2e/windows/test_installer.sh), then the WinHTTP suite (tests/windows) in a
# prefix of its own. The Windows Qt comes from
# scripts/build-win-qt.sh, which builds it first when this machine has none.
#   QUILLMERE_JOBS   parallel build jobs (default: the cores, at most 8)
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build/windows
SCRIPT_NAME=windows
. "$repo/scripts/script_lib.sh"
export QUILLMERE_ARTIFACTS=${QUILLMERE_ARTIFACTS:-$repo/artifacts}
mkdir -p "$QUILLMERE_ARTIFACTS"

# Under the X server: one prefix for the run, shared by every Windows test of it.
if [ "${1:-}" = --in-x ]; then
  export WINEDEBUG=-all WINEARCH=win64
  # No prompts to install Mono or Gecko: nothing here needs either.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-wine.XXXXXX")
  export WINEPREFIX
  fonts=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-wine-fonts.XXXXXX")
  trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$WINEPREFIX" "$fonts"' EXIT
  wine_outline_fonts "$fonts" || { echo "no font set for Wine"; exit 1; }
  started=$SECONDS
  wineboot -i >"$QUILLMERE_ARTIFACTS/wineboot.log" 2>&1 || { echo "wineboot -i failed"; exit 1; }
  wine_sans_dialog_font || { echo "the dialog font could not be set"; exit 1; }
  wineserver -w
  echo "=== windows: Wine prefix made in $((SECONDS - started)) s"
  status=0
  while read -r test; do
    [ -n "$test" ] || continue
    name=$(basename "$test" .exe)
    log=$QUILLMERE_ARTIFACTS/wine-$name.log
    # A failed test makes the program's exit status 1; the summary is checked as well, so a
    # crash on the way out cannot pass for success.
    if timeout 600 wine "$test" --gtest_brief=1 >"$log" 2>&1 && grep -q '^\[  PASSED  \]' "$log" &&
      ! grep -q '^\[  FAILED  \]' "$log"; then
      echo "    $name: $(grep '^\[  PASSED  \]' "$log")"
    else
      echo "    $name: FAILED (log: $log)"
      tail -n 30 "$log"
      status=1
    fi
  done <"$build/unit-tests.txt"
  echo "=== windows: the installer, end to end"
  bash "$repo/tests/e2e/windows/test_installer.sh" "$build" || status=1
  exit $status
fi

jobs=${QUILLMERE_JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
echo "=== windows: Qt for Windows"
if ! QUILLMERE_WIN_QT_DIR=$(bash scripts/build-win-qt.sh); then
  # Only a machine that has no Qt for Windows and cannot build one skips; once built, every
  # later failure fails.
  if ! bash scripts/build-win-qt.sh --check >/dev/null 2>&1; then
    echo "=== windows: SKIPPED: NO QT FOR WINDOWS ON THIS MACHINE AND IT COULD NOT BE BUILT" \
      "(scripts/build-win-qt.sh said why above); the Windows build was not tested"
    exit 0
  fi
  exit 1
fi
export QUILLMERE_WIN_QT_DIR
echo "=== windows: cross build (warnings as errors)"
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j "$jobs" || exit 1
cmake --build --preset windows -j "$jobs" --target windows_package || exit 1
# The unit tests find Qt and the compiler's runtime beside them, as the installed program does.
bash scripts/win-deploy.sh "$build/tests/unit" "$QUILLMERE_WIN_QT_DIR" || exit 1
# The windows the end-to-end test types into: a Win32 recorder and a Qt text box.
tools=$build/e2e-tools
cmake -S tests/windows/input -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DQUILLMERE_WIN_QT_DIR="$QUILLMERE_WIN_QT_DIR" >/dev/null || exit 1
cmake --build "$tools" -j "$jobs" --target recorder qt_recorder >/dev/null || exit 1
bash scripts/win-deploy.sh "$tools" "$QUILLMERE_WIN_QT_DIR" >/dev/null || exit 1
export QUILLMERE_WIN_TOOLS=$tools
echo "=== windows: tests under Wine"
status=0
bash scripts/with-xvfb.sh bash "$repo/scripts/run-wine-tests.sh" --in-x || status=1
# The WinHTTP stream and the Credential Manager, in a Wine prefix of their own. (The input
# backend's own driver, tests/windows/input/run-windows-tests.sh, is not part of it yet: on
# this machine its recorder windows at times never came up under Wine.)
echo "=== windows: WinHTTP and the Credential Manager under Wine"
QUILLMERE_JOBS=$jobs QUILLMERE_WIN_TESTS_BUILD=$build/net-tests bash tests/windows/run-tests.sh ||
  status=1
exit $status
