#!/usr/bin/env bash
# Cross-builds the Windows programs, Rexon.dll and the tests with MinGW-w64 into build-windows/
# (or $1), against Qt for MinGW from ../shared/toolchains, and packs the installer.
#   PLU_QT_MINGW_PREFIX   an unpacked Qt for MinGW prefix to use instead
#   PLU_QT_MINGW_ARCHIVE  the archive to unpack (default ../shared/toolchains/qt6-mingw64-6.4.2.tar.xz)
# Exit status 3 (after one line) when neither is there: the Windows part is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
archive="${PLU_QT_MINGW_ARCHIVE:-../shared/toolchains/qt6-mingw64-6.4.2.tar.xz}"

qt="${PLU_QT_MINGW_PREFIX:-}"
if [ -z "$qt" ]; then
  if [ -d "$build/qt6-mingw64/lib/cmake/Qt6" ]; then
    qt="$build/qt6-mingw64"
  elif [ -f "$archive" ]; then
    mkdir -p "$build"
    tar -C "$build" -xJf "$archive"
    qt="$build/qt6-mingw64"
  else
    echo "Windows part skipped: no Qt for MinGW (set PLU_QT_MINGW_PREFIX or PLU_QT_MINGW_ARCHIVE, see docs/windows.md)."
    exit 3
  fi
fi
qt="$(cd "$qt" && pwd)"

bash scripts/setup.sh --windows

# ccache, when there, makes a second cross-build (a fresh build folder, another checkout) cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(pwd)/scripts/wine-run.sh" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
PLU_QT_MINGW_PREFIX="$qt" bash scripts/windows-installer.sh "$build"
