#!/usr/bin/env bash
# Runs a Qt Test program under Wine with Windows' own platform plugin (not offscreen), on an
# Xvfb display of its own.
# Usage: windows-platform.sh WINE_RUN PROGRAM.exe [TEST FUNCTIONS...]
# Wine's desktop process stays on the display of the first window program of a server session
# (another test's display, maybe gone by now), so the run gets a session of its own: the test
# must run alone (RUN_SERIAL), and the persistent server is started again afterwards.
set -uo pipefail
wine_run="$1" program="$2"
shift 2
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/setup.sh --windows)"; exit 1; }
build="$(cd "$(dirname "$program")" && pwd)"
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export PATH="$PATH:/usr/lib/wine"
fd_file="$(mktemp)"
Xvfb -displayfd 9 -screen 0 1024x768x24 9>"$fd_file" >/dev/null 2>&1 &
xvfb=$!
new_session() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
trap 'new_session; wineserver -p 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
[ -s "$fd_file" ] || { echo "Xvfb did not start"; exit 1; }
new_session
DISPLAY=":$(head -1 "$fd_file")" PLU_QTEST_LOG=1 "$wine_run" "$program" -platform windows "$@"
