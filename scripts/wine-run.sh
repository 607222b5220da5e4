#!/usr/bin/env bash
# Runs one Windows program of the cross-build under wine64, as ctest's emulator and by hand:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# One Wine prefix per build folder (PLU_WINE_BUILD, else the build folder holding the program),
# Qt's DLLs and the
# MinGW runtime found through WINEPATH. The prefix is prepared by scripts/wine-prefix.sh (the
# offscreen platform comes from there: Wine drops QT_* variables). A console program's output under Wine may not reach a pipe, so it goes to a file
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
runtime="Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
export WINEPATH="Z:$qt/bin;$runtime${WINEPATH:+;$WINEPATH}"

[ -f "$WINEPREFIX/system.reg" ] || bash "$(dirname "$0")/wine-prefix.sh"

log="$(mktemp)"
if [ "${PLU_QTEST_LOG:-0}" = 1 ]; then
  # A Qt Test program's report does not reach a pipe or file under Wine: it writes it itself.
  "$wine" "$@" -o "Z:$log.qt,txt" >"$log" 2>&1 </dev/null
else
  "$wine" "$@" >"$log" 2>&1 </dev/null
fi
status=$?
cat "$log" "$log.qt" 2>/dev/null
rm -f "$log" "$log.qt"
exit $status
