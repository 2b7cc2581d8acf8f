#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, checks its metadata and file list,
# validates the desktop entry and the AppStream metainfo it ships, and starts the binary it
# ships from an extracted copy until the main window is on screen.
#   test_package.sh BUILD_DIR VERSION   (under scripts/with-xvfb.sh)
set -uo pipefail
. "$(dirname "$0")/../common.sh"
build=$1 version=$2
id=io.github.quillmere.Quillmere
artifacts=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/quillmere-package.XXXXXX)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A package directory of its own, so parallel runs and the build tree stay apart.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "quillmere_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillmere ] || fail "package name: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version: $(field Version)"
[ "$(field Section)" = utils ] || fail "section: $(field Section)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
depends=$(field Depends)
# Found by dpkg-shlibdeps from the binary, and the plugins it cannot see.
# libcurl and QtKeychain through the services module.
for dep in libqt6widgets6 libx11-6 libxtst6 libc6 qt6-qpa-plugins libqt6svg6 libcurl4 libqt6keychain1; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
share=$root/usr/share
expected=(usr/bin/quillmere usr/lib/quillmere/libquillmere_services.so
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$id.svg)
for size in 16 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "file list differs:
$actual"
[ -x "$root/usr/bin/quillmere" ] || fail "the binary is not executable"
readelf -d "$root/usr/bin/quillmere" | grep -Eq 'RPATH|RUNPATH' && fail "the binary keeps a build-tree run path"

# Each PNG is as large as the folder it is installed in says.
for size in 16 32 48 64 128 256; do
  dims=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' \
    "$share/icons/hicolor/${size}x${size}/apps/$id.png") || fail "$size px icon is not a PNG"
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is not an SVG"

desktop=$share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli refused the metainfo"
# The entry starts the shipped binary and names the shipped icon; the metainfo points at the entry.
[ "$(sed -n 's/^Exec=//p' "$desktop" | cut -d' ' -f1)" = quillmere ] || fail "Exec is not the binary"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "Icon is not the installed icon name"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch the desktop entry"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" || fail "no release $version in the metainfo"

# The shipped binary starts: a settings file is present, so no first-start question appears.
export HOME=$work/home XDG_RUNTIME_DIR=$work/home/run LC_ALL=C.UTF-8
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '{}' >"$HOME/.quillmere_settings.json"
"$root/usr/bin/quillmere" >"$work/app.log" 2>&1 &
app_pid=$!
main_shown() {
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the packaged binary ended"; }
  win=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -1)
  [ -n "$win" ] && viewable "$win"
}
wait_for 60 "the packaged binary showed no main window" main_shown
# The first frame is painted once the dark background shows in the window's corner.
painted() { [ "$(import -window "$win" -crop 1x1+10+900 -depth 8 txt:- 2>/dev/null | grep -o '#1E1E2E')" ]; }
wait_for 30 "the packaged binary's main window was not painted" painted
import -window "$win" "$artifacts/package_main_window.png" 2>/dev/null
echo "package e2e: ok ($(basename "$deb"))"
