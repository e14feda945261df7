#!/usr/bin/env bash
# The Windows build's libraries, fetched and built once per version into a cache outside the
# repository (MORVANE_WIN_DEPS, /var/cache/morvane-win-deps by default), so that the build itself
# fetches nothing and a second run of this script does nothing:
#   webview2-VERSION/     the WebView2 SDK (NuGet package Microsoft.Web.WebView2), restored with
#                         dotnet at the version pinned in cmake/webview2-version.txt
#   libsodium-VERSION/    libsodium, cross-built with mingw-w64 from Debian's source package of the
#   brotli-VERSION/       version Linux uses; likewise Brotli's decoder (and the common part it
#                         needs), as static libraries
# Called by install-deps.sh once the Debian packages are in place.
set -euo pipefail
cd "$(dirname "$0")/.."
cache="${MORVANE_WIN_DEPS:-/var/cache/morvane-win-deps}"
triple=x86_64-w64-mingw32
jobs=$(nproc)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo mkdir -p "$cache"
[ -w "$cache" ] || $sudo chown "$(id -u):$(id -g)" "$cache"

debian_version() { dpkg-query -W -f='${Version}' "$1"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Source packages come from the same archive as the binary ones: a deb-src twin of each of the
# machine's own Debian source entries, in a file of its own beside them.
enable_source_packages() {
  local list=/etc/apt/sources.list.d/morvane-deb-src
  [ -f "$list.sources" ] || [ -f "$list.list" ] && return
  local found=()
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q '^Types:.*\bdeb\b' "$f" && grep -q '^URIs:.*debian' "$f" && found+=("$f")
  done
  if ((${#found[@]})); then
    for f in "${found[@]}"; do sed 's/^Types:.*/Types: deb-src/' "$f"; echo; done |
      $sudo tee "$list.new" >/dev/null
    $sudo mv "$list.new" "$list.sources"
  elif grep -qE '^deb [^#]*debian' /etc/apt/sources.list 2>/dev/null; then
    grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee "$list.new" >/dev/null
    $sudo mv "$list.new" "$list.list"
  else
    echo "install-win-deps: no Debian apt source to make a deb-src entry from" >&2
    return 1
  fi
  $sudo apt-get update -qq
}

# Unpacks Debian's source package NAME at VERSION (its patches applied) and prints its folder.
debian_source() {
  local name=$1 version=$2
  (cd "$work" && apt-get source -qq --only-source "$name=$version" >/dev/null)
  find "$work" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n1
}

webview2() {
  local version
  version=$(tr -d '[:space:]' <cmake/webview2-version.txt)
  local dest="$cache/webview2-$version"
  [ -f "$dest/build/native/include/WebView2.h" ] && return
  command -v dotnet >/dev/null || { echo "install-win-deps: dotnet is needed for the WebView2 SDK" >&2; return 1; }
  mkdir -p "$work/webview2"
  # A restore-only project: it names the package and downloads it, nothing is built. Its
  # framework is the SDK's own, which every SDK can restore for.
  local framework
  framework="net$(dotnet --version | cut -d. -f1-2)"
  cat >"$work/webview2/restore.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>$framework</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Microsoft.Web.WebView2" Version="[$version]" /></ItemGroup>
</Project>
EOF
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
    dotnet restore "$work/webview2/restore.csproj" --packages "$work/packages" >/dev/null
  rm -rf "$dest.part"
  cp -a "$work/packages/microsoft.web.webview2/$version" "$dest.part"
  mv "$dest.part" "$dest"
}

libsodium() {
  local version
  version=$(debian_version libsodium-dev)
  local dest="$cache/libsodium-$version"
  [ -f "$dest/lib/libsodium.a" ] && return
  enable_source_packages
  local src
  src=$(debian_source libsodium "$version")
  rm -rf "$dest.part"
  # Debian's source carries no generated configure script; its own build makes it the same way.
  (cd "$src" && autoreconf -fi >/dev/null 2>&1 && ./configure -q --host=$triple --prefix="$dest.part" --disable-shared --enable-static \
     CC=$triple-gcc-posix CFLAGS="-O2" >/dev/null && make -s -j"$jobs" >/dev/null && make -s install >/dev/null)
  mv "$dest.part" "$dest"
  # pkg-config files name the prefix they were installed to.
  sed -i "s|$dest.part|$dest|g" "$dest"/lib/pkgconfig/*.pc
}

brotli() {
  local version
  version=$(debian_version libbrotli-dev)
  # A security update's source may not be served where its binary is (this archive's security
  # pool lacks brotli's); then the Debian release it updates is built, and said so.
  local base=${version%%+deb*}
  local dest="$cache/brotli-$version"
  for built in "$dest" "$cache/brotli-$base"; do
    [ -f "$built/lib/libbrotlidec-static.a" ] && return
  done
  enable_source_packages
  local src
  if ! src=$(debian_source brotli "$version" 2>/dev/null) || [ -z "$src" ]; then
    echo "install-win-deps: brotli $version's source cannot be had; building $base" >&2
    dest="$cache/brotli-$base"
    src=$(debian_source brotli "$base")
  fi
  cmake -S "$src" -B "$work/brotli-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
  # The decoder only: the program decompresses its packaged page and never compresses.
  cmake --build "$work/brotli-build" -j "$jobs" --target brotlidec-static brotlicommon-static >/dev/null
  rm -rf "$dest.part"
  mkdir -p "$dest.part/lib" "$dest.part/include"
  cp "$work"/brotli-build/libbrotli{dec,common}-static.a "$dest.part/lib/"
  cp -r "$src/c/include/brotli" "$dest.part/include/"
  mv "$dest.part" "$dest"
}

webview2
libsodium
brotli
