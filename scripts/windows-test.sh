#!/usr/bin/env bash
# Cross-builds the Windows part (scripts/windows-build.sh) and runs its tests under wine64:
# the logic and widget tests (offscreen), plutool.exe against the Linux plutool on one table,
# and the installer (silent install, the installed program run, silent uninstall).
# Usage: scripts/windows-test.sh [build-dir] [linux-build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
linux_build="${2:-build}"

start=$(date +%s)
status=0
bash scripts/windows-build.sh "$build" || status=$?
if [ "$status" -eq 3 ]; then
  exit 0   # the one line saying why was printed
fi
[ "$status" -eq 0 ] || exit "$status"
build="$(cd "$build" && pwd)"
echo "Windows cross-build: $(( $(date +%s) - start )) s"

wine_dir="$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")"
export PATH="$PATH:$wine_dir:/usr/lib/wine"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PLU_WINE_BUILD="$build" PLU_LINUX_BUILD="$(cd "$linux_build" && pwd)"
bash scripts/wine-prefix.sh
# One Wine server for the whole run, ended (this prefix's only) when the run ends.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
echo "Windows part (build and tests): $(( $(date +%s) - start )) s"
