#!/usr/bin/env bash
# Makes a folder with a Windows program in it runnable on its own: copies in the Qt DLLs and
# the mingw-w64 runtime DLLs every .exe and .dll there needs (read from their import tables,
# so a DLL that needs another brings it along), and the Qt plugins that are loaded by name
# rather than imported: the Windows platform and the native style. No image format plugins:
# PNG is built into QtGui, and each plugin present is loaded when Qt has to guess a format.
# The copies are stripped: Debian's runtime DLLs carry their debugging data (libstdc++ alone
# 23 MB of its 24). windeployqt would do all this, but a cross build of Qt does not build it.
#   win-deploy.sh EXE_DIR [QT_DIR]
# QT_DIR defaults to $QUILLMERE_WIN_QT_DIR, then to what scripts/build-win-qt.sh prints.
set -euo pipefail

say() { echo "win-deploy: $*" >&2; }
die() {
  say "ERROR: $*"
  exit 1
}

[ $# -ge 1 ] && [ $# -le 2 ] || die "usage: win-deploy.sh EXE_DIR [QT_DIR]"
dest=$1
[ -d "$dest" ] || die "$dest is not a folder"
qt=${2:-${QUILLMERE_WIN_QT_DIR:-}}
if [ -z "$qt" ]; then
  qt=$("$(dirname "${BASH_SOURCE[0]}")/build-win-qt.sh") || die "no Windows Qt"
fi
[ -f "$qt/bin/Qt6Core.dll" ] || die "$qt is not a Windows Qt (no bin/Qt6Core.dll)"

triplet=x86_64-w64-mingw32
objdump=$triplet-objdump
command -v "$objdump" >/dev/null || die "$objdump is missing; run scripts/install-deps.sh"

# Where a needed DLL may come from: Qt, and the folders the compiler takes its runtime from.
search=("$qt/bin")
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  path=$("$triplet-g++-posix" -print-file-name="$dll")
  [ -f "$path" ] || die "the mingw-w64 runtime has no $dll"
  search+=("$(cd "$(dirname "$path")" && pwd)")
done
# Every DLL there by its name in lower case (Windows ignores case); the first folder wins.
declare -A available=()
for dir in "${search[@]}"; do
  for path in "$dir"/*.[dD][lL][lL]; do
    [ -e "$path" ] || continue
    name=${path##*/}
    [ -n "${available[${name,,}]:-}" ] || available[${name,,}]=$path
  done
done
# Windows' own DLLs, as Wine provides them: a name found neither there nor above is an error,
# not something to leave for Windows to find. Without Wine, such names are left to Windows.
declare -A windows=()
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
for path in "$wine_dlls"/*.dll; do
  [ -e "$path" ] || continue
  name=${path##*/}
  windows[${name,,}]=1
done

# Copies one DLL into a folder unless the copy there is as new, without its symbols.
install_dll() {
  local to=$2/${1##*/}
  [ -e "$to" ] && ! [ "$1" -nt "$to" ] && return 1
  cp -p "$1" "$to" || die "cannot copy $1"
  "$triplet-strip" -p --strip-unneeded "$to" || die "cannot strip $to"
}

# Plugins first, so that their imports are followed too. Of the platforms only the desktop's
# (not Direct2D, minimal or offscreen).
plugins=("$qt/plugins/platforms/qwindows.dll" "$qt/plugins/styles"/*.dll)
for plugin in "${plugins[@]}"; do
  [ -f "$plugin" ] || die "$qt has no ${plugin#"$qt/"}"
  kind=$(basename "$(dirname "$plugin")")
  mkdir -p "$dest/$kind"
  install_dll "$plugin" "$dest/$kind" || true
done

# The import names of one PE file.
imports() { "$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }'; }

declare -A seen=()
mapfile -t queue < <(find "$dest" -type f \( -iname '*.exe' -o -iname '*.dll' \))
[ ${#queue[@]} -gt 0 ] || die "no .exe or .dll in $dest"
copied=0
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=${available[$key]:-}
    if [ -n "$found" ]; then
      install_dll "$found" "$dest" && copied=$((copied + 1))
      queue+=("$dest/${found##*/}")
    elif [[ $key == api-ms-win-* || $key == ext-ms-win-* ]]; then
      continue # an API set: a name Windows maps to one of its DLLs, never a file to ship
    elif [ ${#windows[@]} -gt 0 ] && [ -z "${windows[$key]:-}" ]; then
      die "$(basename "$file") needs $name, which is neither in Qt, the mingw-w64 runtime nor Windows"
    fi
  done < <(imports "$file")
done
say "$dest: $copied DLLs copied, with the plugins of $qt"
