#!/usr/bin/env bash
# Installs every Debian package Quillmere needs to build, run and test. Does nothing when
# all of them are present.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev libxtst-dev libxkbcommon-dev
  libcurl4-openssl-dev nlohmann-json3-dev qtkeychain-qt6-dev
  # Wayland: the client library, its protocol scanner, and Qt's Wayland platform
  libwayland-dev libwayland-bin qt6-wayland
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev python3 openssl clang libclang-rt-14-dev
  # GoogleTest's sources, built with the mingw toolchain for the Windows tests
  googletest
  # a message bus of the tests' own, and the fake desktop portal on it (GLib's D-Bus)
  dbus-daemon python3-gi gir1.2-glib-2.0
  # a real X server, window manager and target applications for end-to-end tests
  xvfb xauth openbox xterm x11-utils x11-xkb-utils x11-xserver-utils xdotool xclip
  python3-gi gir1.2-gtk-3.0
  # the accessibility bus (its launcher and registry) that the read-back and the Wayland focus
  # watch talk to, gdbus, which switches it on for the tests, and pgrep, which finds its daemon
  at-spi2-core libglib2.0-bin procps
  # what the end-to-end tests read off the bus (the verdict, a document's paragraphs), and a
  # word processor with its default autocorrection to type into
  gir1.2-atspi-2.0 libreoffice-writer libreoffice-gtk3
  # a Chromium-based browser, the engine most browsers and Electron applications type into
  chromium
  # a headless Wayland compositor with a native terminal, wtype as the benchmark's and the
  # harness's typing peer, grim for screenshots and jq to read what sway reports
  sway foot wtype grim jq
  # the cursor theme the overlay's move cursor is looked for in
  adwaita-icon-theme
  # a headless KWin with the desktop portal and its KDE backend, for the portal's end-to-end
  # tests (qtwayland5: the KDE backend is a Qt 5 program)
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 wayland-utils
  bc imagemagick fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk
  # a locale with a decimal comma, for the tests of how numbers are written
  locales
  # the Debian package, its desktop files, and the SVG window icon
  dpkg-dev desktop-file-utils appstream libqt6svg6 qt6-qpa-plugins
  # Windows: the mingw-w64 cross compilers (POSIX threads, so std::thread works) and their
  # headers, Wine to run the result (64-bit only) with its fonts, and NSIS for the installer
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev wine64 wine fonts-wine nsis zip
  # fc-list, which picks the fonts the tests' Wine prefixes may see
  fontconfig
  # building Qt for Windows from Debian's source package (scripts/build-win-qt.sh):
  # apt-get source needs dpkg-dev (above); Qt's own build uses perl, python3 and ninja
  perl xz-utils
)

# The German locale for the number tests; generated once.
ensure_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
  echo "Generating the de_DE.UTF-8 locale"
  "${SUDO[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
  "${SUDO[@]}" locale-gen >/dev/null
}

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
ensure_locale
