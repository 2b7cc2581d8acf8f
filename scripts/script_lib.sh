# Small helpers shared by the build and Windows test scripts; source it after setting
# SCRIPT_NAME, the prefix of their messages.
say() { echo "${SCRIPT_NAME:-script}: $*" >&2; }
die() {
  say "ERROR: $*"
  exit 1
}
# The output folder from the first argument or a default, made and printed as an absolute path.
output_folder() { # [argument] default
  local out=${1:-$2}
  mkdir -p "$out" && (cd "$out" && pwd)
}
# Points the Wine programs started from here at the host's outline fonts only (FONTCONFIG_FILE),
# before their prefix is made. Wine offers every font fontconfig's folders hold, and Qt's
# Windows font engine crashes on a font that has a character map but no outlines (a bitmap
# colour-emoji font such as Noto Color Emoji: Wine's GetOutlineTextMetrics answers 0 for it,
# which Qt does not check) the first time a fallback reaches it. Windows' own emoji font has
# outlines. Wine's own fonts come from its own folder and stay.
wine_outline_fonts() { # folder for the font links, the configuration and fontconfig's cache
  local dir=$1 file
  mkdir -p "$dir/fonts" "$dir/cache" || return 1
  while IFS= read -r file; do
    [ -f "$file" ] && ln -sf "$file" "$dir/fonts/$(basename "$file")"
  done < <(fc-list :outline=True --format '%{file}\n' | sort -u)
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n  <dir>%s</dir>\n  <cachedir>%s</cachedir>\n</fontconfig>\n' \
    "$dir/fonts" "$dir/cache" >"$dir/fonts.conf"
  export FONTCONFIG_FILE=$dir/fonts.conf
}
# In a made prefix: Windows' dialog font names, which Wine maps to Tahoma, a font Debian's Wine
# lacks (its stand-in is a serif), shown in the host's DejaVu Sans, so that a screenshot under
# Wine looks like Windows' sans-serif interface.
wine_sans_dialog_font() {
  local name
  fc-list 'DejaVu Sans' family | grep -q . || return 0
  for name in "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$name" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1 || return 1
  done
}
