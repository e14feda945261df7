#!/usr/bin/env bash
# Installs, by Debian package name, everything the build, the tests and the demo need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # build and unit tests (ccache: the compiler launcher scripts/test.sh and a shared build
  # machine use, CMAKE_CXX_COMPILER_LAUNCHER=ccache; the build does not need it)
  cmake ninja-build g++ pkg-config clang-format ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev brotli libasio-dev
  libicu-dev
  # fuzzing
  clang-16 libclang-rt-16-dev
  # the Linux backend (WebKit's headers bring libsoup's, which its API uses), and GLib's TLS
  # backend, through which WebKit loads https pages
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libkeybinder-3.0-dev libnotify-dev
  glib-networking
  # the dictionary WebKit checks spelling with (through Enchant's hunspell provider) for an
  # English locale, which the end-to-end tests use; other languages are the user's packages
  hunspell-en-us
  # the demo update channel and the end-to-end tests
  minisign xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-dbus
  python3-gi gir1.2-gtk-3.0 xdotool imagemagick procps fonts-dejavu-core x11-utils
  # systemd's reading of the sign-in entries (its XDG autostart generator), which the package test
  # asks what a sign-in would start
  systemd
  # the demo workspace: a private network and mount namespace, a throwaway TLS authority, and
  # the clients that show it is trusted (curl, WebKit through PyGObject, GIO's link hand-off)
  util-linux mount iproute2 openssl ca-certificates curl gir1.2-webkit2-4.1 libglib2.0-bin
  # the Windows services: cross-built with mingw-w64 (GCC 12, POSIX threads), tested under Wine
  g++-mingw-w64-x86-64-posix wine64
  # its libraries, cross-built from Debian's source packages (scripts/install-win-deps.sh)
  autoconf automake libtool
  # its setup program (makensis; its pictures are made with imagemagick's convert, above), and
  # Authenticode signing of both when the build is given a certificate
  nsis osslsigncode
  # the Debian package: CPack's shared-library dependencies (dpkg-shlibdeps) and the checks on
  # what it installs
  dpkg-dev desktop-file-utils appstream lintian
)
# Node.js is the URL oracle and runs the page tests; keep a newer one when the machine has it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Windows build's libraries, cached by version outside the repository.
bash "$(dirname "$0")/install-win-deps.sh"
