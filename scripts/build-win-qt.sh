#!/usr/bin/env bash
# Builds Qt's base modules (Core, Gui, Widgets and the Windows platform plugin) for 64-bit
# Windows from Debian's own source package of the host's Qt, once per machine, into a cache
# outside the clone. Prints the Qt prefix on stdout (progress goes to stderr), so a caller does
#   qt=$(scripts/build-win-qt.sh)
# When the cache is complete it only prints the path. Debian has no mingw build of Qt, and a
# first build takes 20-60 minutes, which a CI run cannot afford.
#   scripts/build-win-qt.sh --check    prints the path if the cache is there, else fails; never builds
#   QUILLMERE_CROSS_CACHE  the cache folder (default /opt/quillmere-cross, else
#                          ~/.cache/quillmere/cross when /opt cannot be written)
#   QUILLMERE_QT_JOBS      parallel build jobs (default: the cores minus two)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCRIPT_NAME=build-win-qt
. "$here/script_lib.sh"
toolchain="$here/../cmake/mingw-w64-x86_64.cmake"

# The cross build runs the host's moc, rcc and uic, so its source must be exactly the host's Qt.
src_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) ||
  die "the host's Qt tools (qt6-base-dev-tools) are not installed; run scripts/install-deps.sh"
qt_version=${src_version%%+*}
qt_version=${qt_version%%-*}
# "12-posix": a new compiler means a new C++ runtime DLL, so a Qt of its own.
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion 2>/dev/null) ||
  die "the mingw-w64 compiler (g++-mingw-w64-x86-64-posix) is missing; run scripts/install-deps.sh"

CONFIGURE_OPTIONS=(
  -release -shared -xplatform win32-g++ -qt-host-path /usr -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-pkg-config -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype
  -qt-harfbuzz -qt-pcre -qt-doubleconversion -no-feature-sql -no-feature-zstd
  # Debian's source leaves out the Wintab headers that tablet events need.
  -no-feature-tabletevent
  -schannel -no-openssl
)

# The stamp holds what the cache was built from; a cache built any other way is built again.
recipe="qt6-base $src_version; mingw-w64 gcc $gcc_version posix; configure ${CONFIGURE_OPTIONS[*]}"
name="qt-$src_version-mingw64-gcc$gcc_version"

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo -n)
can_sudo() { [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; }
stamp_name=.quillmere-complete
complete_in() { [ -f "$1/$name/$stamp_name" ] && [ "$(cat "$1/$name/$stamp_name")" = "$recipe" ]; }

# /opt when the cache there is complete (another user may have built it) or can be written
# (directly or through sudo), the user's cache folder otherwise.
opt=/opt/quillmere-cross
if [ -n "${QUILLMERE_CROSS_CACHE:-}" ]; then
  cache=$QUILLMERE_CROSS_CACHE
elif complete_in "$opt" || [ -w "$opt" ] || { [ ! -e "$opt" ] && can_sudo; }; then
  cache=$opt
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillmere/cross
fi
prefix="$cache/$name"
stamp="$prefix/$stamp_name"

complete() { complete_in "$cache"; }
if complete; then
  echo "$prefix"
  exit 0
fi
# --check: only whether this machine has the cache, never a build.
[ "${1:-}" = --check ] && exit 1

if [ ! -d "$cache" ]; then
  if [ "$cache" = "$opt" ]; then
    "${SUDO[@]}" install -d -o "$(id -u)" -g "$(id -g)" "$cache" || die "cannot create $cache"
  else
    mkdir -p "$cache" || die "cannot create $cache"
  fi
fi
[ -w "$cache" ] || die "$cache cannot be written"

# One build at a time per cache; a second run waits and then finds the first one's result.
exec 9>"$cache/.$name.lock"
if ! flock -n 9; then
  say "another build of $name is running; waiting for it"
  flock 9
fi
if complete; then
  echo "$prefix"
  exit 0
fi

started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-win-qt.XXXXXX")
log="$cache/$name.log"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
: >"$log"

# Runs one step with its output in the log; on failure shows the end of it.
step() {
  local what=$1
  shift
  say "$what"
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "$what failed (the whole log: $log)"
  fi
}

# apt-get source needs a deb-src entry for the release's main component, which Debian's images
# leave out: add one with the mirror the binary packages come from, unless one is there.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "cannot tell the Debian release from /etc/os-release"
has_deb_src() {
  apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(COMPONENT)' 2>/dev/null |
    grep -qx "deb-src $codename main"
}
if ! has_deb_src; then
  can_sudo || die "adding a deb-src entry for $codename main needs root or sudo"
  mirror=$(apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(COMPONENT) $(REPO_URI)' |
    awk -v c="$codename" '$1 == "deb" && $2 == c && $3 == "main" { print $4; exit }')
  [ -n "$mirror" ] || die "no apt source for $codename main to take the mirror from"
  say "adding the source packages of $codename main from $mirror"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$mirror" "$codename" /usr/share/keyrings/debian-archive-keyring.gpg |
    "${SUDO[@]}" tee /etc/apt/sources.list.d/quillmere-src.sources >/dev/null
fi
if can_sudo; then
  step "updating the package lists" "${SUDO[@]}" apt-get update -qq
else
  say "no root or sudo to update the package lists: using them as they are"
fi

cd "$work"
step "fetching the source of qt6-base $src_version" apt-get source -qq "qt6-base=$src_version"
srcdir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$srcdir" ] && [ -x "$srcdir/configure" ] || die "the unpacked source has no configure script"

# A half-built cache from an interrupted run is never trusted.
rm -rf "$prefix"
mkdir -p "$prefix/share/quillmere"
# Qt's installed CMake files name the toolchain file they were built with: keep a copy in the
# cache, so they never point into a clone that may be gone.
cp "$toolchain" "$prefix/share/quillmere/mingw-w64-x86_64.cmake"

mkdir "$work/build"
cd "$work/build"
step "configuring Qt $qt_version for Windows" nice "$srcdir/configure" -prefix "$prefix" \
  "${CONFIGURE_OPTIONS[@]}" -- -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/share/quillmere/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

# Two cores left to the rest of the machine where it has them to spare; nice does the rest.
cores=$(nproc)
jobs=${QUILLMERE_QT_JOBS:-$((cores > 4 ? cores - 2 : cores))}
say "building with $jobs jobs (20-60 minutes; progress every 10%)"
# Ninja's "[done/total]" prefix, reported in steps of a tenth.
if ! NINJA_STATUS='[%f/%t] ' nice ninja -j "$jobs" 2>&1 | tee -a "$log" | awk '
  match($0, /^\[[0-9]+\/[0-9]+\] /) {
    split(substr($0, 2, RLENGTH - 3), n, "/")
    tenth = int(10 * n[1] / n[2])
    if (tenth > shown) { shown = tenth; printf "build-win-qt:   %d%% (%d of %d steps)\n", 10 * tenth, n[1], n[2] > "/dev/stderr"; fflush("/dev/stderr") }
  }'; then
  grep -B2 -A20 -m1 'FAILED:' "$log" >&2 || tail -n 30 "$log" >&2
  die "building Qt failed (the whole log: $log)"
fi
step "installing into $prefix" ninja install

mv "$log" "$prefix/share/quillmere/build.log"
echo "$recipe" >"$stamp"
say "done in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s: $prefix"
echo "$prefix"
