#!/usr/bin/env bash
# Installs what the build needs (Debian packages, only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  # Qt's private headers: the widget tests' keys with chosen times (tests/support/TimedKeys.h)
  qt6-base-private-dev
  # The font configuration, started early beside the application object (src/common/OsFonts.h)
  libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The benchmarks' realistic PLU list is made from the Hungarian word list
  hunspell-hu
  pxlib-dev libfec-dev zlib1g-dev
  dpkg-dev file lintian desktop-file-utils appstream
  # The documents' typeface (built in), and the independent readers of their PDFs in the tests:
  # zint (barcode encoder), poppler-utils (render, text), zbar-tools (barcode scanner)
  fonts-dejavu-core zint poppler-utils zbar-tools
  # twm: a window manager that ignores size hints, to look at the window forced below its minimum
  xvfb xdotool imagemagick twm
)
# scripts/setup.sh --windows: only the packages of the Windows cross-build (compilers, Wine,
# NSIS, zlib for MinGW, GoogleTest's sources; DejaVu for the offscreen tests under Wine; Xvfb,
# xdotool and ImageMagick for the installed window and the window's upload through COM1 under
# Wine; poppler-utils and zbar-tools read the Windows build's PDFs), then nothing else.
windows_only=0
if [ "${1:-}" = "--windows" ]; then
  windows_only=1
  packages=(
    cmake ninja-build qt6-base-dev-tools qt6-translations-l10n googletest
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 nsis xz-utils fonts-dejavu-core
    xvfb xdotool imagemagick poppler-utils zbar-tools
  )
fi
# scripts/setup.sh --sanitize: clang and its libFuzzer runtime, for scripts/sanitize.sh (the
# sanitizers of the test suite are GCC's, which the Linux list brings), then nothing else.
if [ "${1:-}" = "--sanitize" ]; then
  windows_only=1
  packages=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$windows_only" -eq 0 ] || exit 0

build="${1:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
