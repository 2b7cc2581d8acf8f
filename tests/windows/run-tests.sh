#!/usr/bin/env bash
# Builds the Windows platform parts' tests with the mingw-w64 toolchain and runs them under
# Wine, headless, in a Wine prefix of their own, against net_peer.py on 127.0.0.1. The system
# proxy and the environment's proxies all name the peer's recording proxy.
#   tests/windows/run-tests.sh [gtest options...]
#   QUILLMERE_WIN_QT_DIR   the Windows Qt (default: what scripts/build-win-qt.sh prints, else
#                          the cache folder's Qt 6.4.2)
#   QUILLMERE_WIN_TESTS_BUILD  the build folder (default build/windows-tests)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
SCRIPT_NAME=windows-tests
. "$root/scripts/script_lib.sh"
build=${QUILLMERE_WIN_TESTS_BUILD:-$root/build/windows-tests}
qt=${QUILLMERE_WIN_QT_DIR:-}
if [ -z "$qt" ] && [ -x "$root/scripts/build-win-qt.sh" ]; then
  qt=$("$root/scripts/build-win-qt.sh")
fi
qt=${qt:-/opt/quillmere-cross/qt-6.4.2+dfsg-10-mingw64-gcc12-posix}
[ -f "$qt/bin/Qt6Core.dll" ] || die "no Windows Qt at $qt; run scripts/build-win-qt.sh"
for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver winepath openssl python3; do
  command -v "$tool" >/dev/null || die "$tool is missing; run scripts/install-deps.sh"
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUILLMERE_WIN_QT_DIR="$qt" >/dev/null
cmake --build "$build" -j "${QUILLMERE_JOBS:-8}"

work=$(mktemp -d /tmp/quillmere-windows-tests.XXXXXX)
peer_pid=
cleanup() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
say "making a Wine prefix"
wineboot -i >/dev/null 2>&1 || die "wineboot failed"

mkdir "$work/peer"
python3 "$here/net_peer.py" "$work/peer" &
peer_pid=$!
for _ in $(seq 600); do
  [ -s "$work/peer/ports" ] && break
  kill -0 "$peer_pid" 2>/dev/null || die "the peer ended before it was ready"
  sleep 0.1
done
[ -s "$work/peer/ports" ] || die "the peer wrote no ports within a minute"
read -r _ _ _ proxy_port <"$work/peer/ports"
proxy=http://127.0.0.1:$proxy_port

# The user's proxy setting, as the Settings app keeps it; the tests set the machine-wide
# WinHTTP one themselves.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' \
  /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' \
  /v ProxyServer /t REG_SZ /d "127.0.0.1:$proxy_port" /f >/dev/null 2>&1
export http_proxy=$proxy HTTP_PROXY=$proxy https_proxy=$proxy HTTPS_PROXY=$proxy \
  all_proxy=$proxy ALL_PROXY=$proxy

# The DLLs come from where they were built: Qt's, and the compiler's runtime.
dlls=("$qt/bin")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  dlls+=("$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")")
done
path=
for dir in "${dlls[@]}"; do
  path+="$(winepath -w "$dir" 2>/dev/null);"
done
export WINEPATH=$path
export QUILLMERE_PEER_DIR
QUILLMERE_PEER_DIR=$(winepath -w "$work/peer" 2>/dev/null)

say "running under Wine"
timeout 600 wine "$build/bin/windows_tests.exe" "$@"
