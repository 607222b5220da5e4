#!/usr/bin/env bash
# Packs the cross-built Windows programs into plufeltolto-setup-<version>.exe with NSIS.
# Usage: scripts/windows-installer.sh [build-dir]   (after scripts/windows-build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build-windows}" && pwd)"
qt="${PLU_QT_MINGW_PREFIX:-$build/qt6-mingw64}"
version="$(sed -n 's/^project(plufeltolto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
stage="$build/installer-stage"
rm -rf "$stage"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

# rexon-helper.exe is the i686 build, for the register maker's 32-bit Rexon.dll; the 64-bit
# one beside it is for the tests only.
cp "$build/bin/plufeltolto.exe" "$build/bin/plutool.exe" "$build/bin/Rexon.dll" \
   "$build/bin/rexon-helper.exe" "$stage/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
cp /usr/share/qt6/translations/qtbase_hu.qm "$stage/translations/"
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll \
   /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll \
   /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll /usr/x86_64-w64-mingw32/lib/zlib1.dll "$stage/"
# Qt finds its plugins and the Hungarian translation beside the program.
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$stage/qt.conf"

# The uninstaller removes exactly these files, so nothing the user keeps is ever touched.
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
  printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
done >"$build/installer-files.nsh"
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r d; do
  printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
done >>"$build/installer-files.nsh"

out="$build/plufeltolto-setup-$version.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DFILELIST="$build/installer-files.nsh" -DOUTFILE="$out" installer/plufeltolto.nsi
echo "$out ($(du -k "$out" | cut -f1) KB)"
