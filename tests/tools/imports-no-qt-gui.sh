#!/usr/bin/env bash
# The Windows build: plutool.exe imports Qt Core but not Qt Gui (only its document module
# does, loaded for labels and pricelist alone).
# Usage: imports-no-qt-gui.sh PLUTOOL_EXE DOCUMENT_MODULE_DLL
set -euo pipefail
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'; }
tool="$(imports "$1")" module="$(imports "$2")"
grep -qx 'qt6core.dll' <<<"$tool" || { echo "plutool.exe imports no Qt Core: the check reads nothing"; exit 1; }
! grep -qx 'qt6gui.dll' <<<"$tool" || { echo "plutool.exe imports Qt Gui"; exit 1; }
grep -qx 'qt6gui.dll' <<<"$module" || { echo "the document module imports no Qt Gui"; exit 1; }
echo "plutool.exe: $(tr '\n' ' ' <<<"$tool")"
