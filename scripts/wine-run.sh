#!/usr/bin/env bash
# Runs one Windows program of the cross-build under wine64, as ctest's emulator and by hand:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# One Wine prefix per build folder (PLU_WINE_BUILD, else the build folder holding the program),
# Qt's DLLs and the
# MinGW runtime found through WINEPATH, the offscreen platform unless QT_QPA_PLATFORM says
# otherwise. A console program's output under Wine may not reach a pipe, so it goes to a file
# first and is copied to standard output afterwards.
set -uo pipefail
build="${PLU_WINE_BUILD:-}"
if [ -z "$build" ]; then
  build="$(cd "$(dirname "$1")" && pwd)"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
fi
build="$(cd "$build" && pwd)"
qt="${PLU_QT_MINGW_PREFIX:-$build/qt6-mingw64}"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QT_PLUGIN_PATH="Z:$qt/plugins"
runtime="Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
export WINEPATH="Z:$qt/bin;$runtime${WINEPATH:+;$WINEPATH}"

log="$(mktemp)"
"$wine" "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
rm -f "$log"
exit $status
