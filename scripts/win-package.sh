#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from the cross-built program:
#   win-package.sh EXE QT_DIR ICO NSI VERSION OUT_DIR
# The program and the DLLs and plugins it needs (scripts/win-deploy.sh) go into
# OUT_DIR/stage/Quillmere, which is zipped as OUT_DIR/quillmere-VERSION-win64.zip and packed by
# NSIS into OUT_DIR/Quillmere-VERSION-setup.exe.
set -euo pipefail

die() {
  echo "win-package: ERROR: $*" >&2
  exit 1
}
[ $# -eq 6 ] || die "usage: win-package.sh EXE QT_DIR ICO NSI VERSION OUT_DIR"
exe=$1 qt=$2 ico=$3 nsi=$4 version=$5 out=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v makensis >/dev/null || die "makensis is missing; run scripts/install-deps.sh"
command -v zip >/dev/null || die "zip is missing; run scripts/install-deps.sh"

stage=$out/stage/Quillmere
# A fresh folder each time: nothing left over from an earlier build goes into the package.
rm -rf "$out/stage"
mkdir -p "$stage"
cp "$exe" "$stage/quillmere.exe"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/quillmere.exe"
bash "$here/win-deploy.sh" "$stage" "$qt"

# The uninstaller removes these files and then their folders, deepest first, and nothing else.
files_nsh=$out/stage/files.nsh
{
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(printf '%s' "${f#./}" | tr / '\\')"
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(printf '%s' "${d#./}" | tr / '\\')"
  done
} >"$files_nsh"

setup=$out/Quillmere-$version-setup.exe
zip=$out/quillmere-$version-win64.zip
rm -f "$setup" "$zip"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$ico" -DOUTFILE="$setup" \
  -DFILES_NSH="$files_nsh" "$nsi" || die "makensis failed"
(cd "$out/stage" && zip -qr -9 "$zip" Quillmere) || die "zip failed"
echo "win-package: $(basename "$setup") ($(du -h "$setup" | cut -f1)), $(basename "$zip") ($(du -h "$zip" | cut -f1))"
