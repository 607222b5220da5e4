#!/usr/bin/env bash
# Prepares the Wine prefix $WINEPREFIX for the Windows tests, idempotently:
# - created once (wineboot, about 18 s);
# - its Documents, Desktop, ... made plain folders: Wine links them to the real home folder,
#   and the tests (the installer's data folder) must never write outside the build;
# - QT_QPA_PLATFORM=offscreen in the prefix's user environment: Wine does not hand QT_*
#   variables of the Linux environment to Windows programs. A run that wants real windows
#   passes "-platform windows" on the command line. The offscreen platform on Windows reads
#   fonts from a folder only (QT_QPA_FONTDIR): the DejaVu fonts the Linux tests use.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
server="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$server" -w
fi
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm -f "$link"
    mkdir -p "$link"
  fi
done
fonts='Z:\usr\share\fonts\truetype\dejavu'
if ! grep -q '^"QT_QPA_FONTDIR"=' "$WINEPREFIX/user.reg" 2>/dev/null; then
  "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d offscreen /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ /d "$fonts" /f >/dev/null 2>&1
  "$server" -w
fi
