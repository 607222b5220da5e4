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
cp -p "$build/bin/plufeltolto.exe" "$build/bin/plutool.exe" "$build/bin/plutool-documents.dll" \
   "$build/bin/Rexon.dll" "$build/bin/rexon-helper.exe" "$stage/"
# The shipped copies without debug information (the build folder keeps the full ones for a
# debugger); their times stay the build's, so an unchanged build is not packed again.
for f in plufeltolto.exe plutool.exe plutool-documents.dll Rexon.dll rexon-helper.exe; do
  strip=x86_64-w64-mingw32-strip
  [ "$f" != rexon-helper.exe ] || strip=i686-w64-mingw32-strip
  "$strip" --strip-debug "$stage/$f"
  touch -r "$build/bin/$f" "$stage/$f"
done
cp -p "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$stage/"
# offscreen: plutool's documents (its module) need a GUI application but never a window.
cp -p "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$stage/plugins/platforms/"
cp -p "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
cp -p /usr/share/qt6/translations/qtbase_hu.qm "$stage/translations/"
cp -p /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll \
   /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll \
   /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll /usr/x86_64-w64-mingw32/lib/zlib1.dll "$stage/"
# Debian's MinGW runtime and the Qt build carry their debug information (libstdc++ alone was
# 23.7 MB with it): shipped without it, times kept as above.
for f in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll Qt6Core.dll Qt6Gui.dll \
         Qt6Widgets.dll plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
         plugins/styles/qwindowsvistastyle.dll; do
  stamp="$(stat -c %Y "$stage/$f")"
  x86_64-w64-mingw32-strip --strip-debug "$stage/$f"
  touch -d "@$stamp" "$stage/$f"
done
# Qt finds its plugins and the Hungarian translation beside the program.
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$stage/qt.conf"
touch -r installer/plufeltolto.nsi "$stage/qt.conf"

# The uninstaller removes exactly these files, so nothing the user keeps is ever touched.
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
  printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
done >"$build/installer-files.nsh.new"
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r d; do
  printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
done >>"$build/installer-files.nsh.new"
if cmp -s "$build/installer-files.nsh.new" "$build/installer-files.nsh"; then
  rm -f "$build/installer-files.nsh.new"
else
  mv "$build/installer-files.nsh.new" "$build/installer-files.nsh"
fi

out="$build/plufeltolto-setup-$version.exe"
# Packing takes a minute or two: skip it when no staged file (mtimes kept) or script is newer.
if [ -f "$out" ] && [ -z "$(find "$stage" "$build/installer-files.nsh" installer/plufeltolto.nsi \
                              scripts/windows-installer.sh packaging/plufeltolto.ico -type f -newer "$out" -print -quit)" ]; then
  echo "$out (up to date, $(du -k "$out" | cut -f1) KB)"
  exit 0
fi
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DICON="$(pwd)/packaging/plufeltolto.ico" \
  -DFILELIST="$build/installer-files.nsh" -DOUTFILE="$out" installer/plufeltolto.nsi
echo "$out ($(du -k "$out" | cut -f1) KB)"
