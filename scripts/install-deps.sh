#!/usr/bin/env bash
# Installs every Debian package Quillmere needs to build, run and test. Does nothing when
# all of them are present.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev libxtst-dev libxkbcommon-dev
  libcurl4-openssl-dev nlohmann-json3-dev qtkeychain-qt6-dev
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev python3 openssl clang libclang-rt-14-dev
  # a real X server, window manager and target applications for end-to-end tests
  xvfb xauth openbox xterm x11-utils x11-xkb-utils x11-xserver-utils xdotool xclip
  python3-gi gir1.2-gtk-3.0
  bc imagemagick fonts-dejavu-core fonts-noto-color-emoji
  # the Debian package, its desktop files, and the SVG window icon
  dpkg-dev desktop-file-utils appstream libqt6svg6 qt6-qpa-plugins
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
"${SUDO[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
