#!/usr/bin/env bash
# plutool.exe's accents under Wine, in a console and in a file. The console is a terminal
# (script(1) gives Wine one, and Wine's console then shows on it as UTF-8): the list must read
# there as the Linux plutool's does. Redirected to a file, its bytes must be the Linux plutool's.
# Usage: console-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE SAMPLE_CSV
set -euo pipefail
linux="$(realpath -m "$1")" windows="$(realpath -m "$2")" sample="$(realpath -m "$3")"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
build="$(dirname "$windows")"
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
wine_dir="$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")"
export PATH="$PATH:$wine_dir:/usr/lib/wine"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${PLU_QT_MINGW_PREFIX:-$build/qt6-mingw64}/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
# The terminal's and Wine's character set: UTF-8, which every system has.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$linux" import "$sample" >/dev/null

# The file: the same bytes (prices follow the user's locale: the same one on both).
LC_ALL=hu_HU.UTF-8 LANG=hu_HU.UTF-8 "$linux" list >linux.txt 2>/dev/null
LC_ALL=hu_HU.UTF-8 LANG=hu_HU.UTF-8 wine64 "$windows" list >file.txt 2>/dev/null </dev/null
cmp -s linux.txt file.txt || { echo "plutool.exe list > file differs from Linux:"; diff linux.txt file.txt | head; exit 1; }
echo "in a file: $(wc -l <file.txt) lines, byte for byte the Linux plutool's"

# The console: what the terminal shows (the console may lay tabs out as spaces): every name
# with its accents, and no replacement character.
script -qec "wine64 '$windows' list" /dev/null </dev/null >console.raw 2>/dev/null || true
tr -d '\r' <console.raw | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' >console.txt
missing="$(cut -f2 linux.txt | while read -r name; do grep -qF "$name" console.txt || echo "$name"; done)"
if grep -q $'\xef\xbf\xbd' console.txt || [ -n "$missing" ]; then
  echo "plutool.exe list in a console shows:"
  head -5 console.txt
  echo "names not shown as on Linux: $(echo "$missing" | head -3 | tr '\n' ' ')"
  exit 1
fi
echo "in a console: the $(wc -l <linux.txt) names and titles with their accents, as on Linux"
