#!/usr/bin/env bash
# The i686 builds, which cannot run here, checked as files: a PE32 for i386 (machine 0x14C, read
# from the header), importing only system DLLs; a DLL must export the undecorated __WCArtic.
# Usage: check-i686.sh DLL_EXPORTS_SH FILE...
set -euo pipefail
exports="$1"
shift
objdump=i686-w64-mingw32-objdump
le() { od -An -t"u$2" -j "$1" -N "$2" "$3" | tr -d ' '; }
for f in "$@"; do
  [ -f "$f" ] || { echo "missing: $f"; exit 1; }
  pe=$(le 60 4 "$f")
  [ "$(head -c $((pe + 4)) "$f" | tail -c 4 | od -An -c | tr -d ' ')" = 'PE\0\0' ] \
    || { echo "$f: no PE header"; exit 1; }
  machine=$(printf '0x%X' "$(le $((pe + 4)) 2 "$f")")
  [ "$machine" = 0x14C ] || { echo "$f: machine $machine, not 0x14C"; exit 1; }
  dump="$("$objdump" -p "$f")"
  grep -q 'file format pei-i386' <<<"$dump" || { echo "$f: objdump does not see pei-i386"; exit 1; }
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$dump" | sort -f | paste -sd' ')
  for d in $dlls; do
    case "${d,,}" in
      kernel32.dll|msvcrt.dll) ;;
      *) echo "$f: imports $d (only KERNEL32 and msvcrt may be needed)"; exit 1 ;;
    esac
  done
  line="$(basename "$f"): machine $machine, imports $dlls"
  if [[ "$f" == *.dll ]]; then
    names=$(sh "$exports" "$objdump" "$f")
    [ "$names" = "__WCArtic END" ] || { echo "$f: exports $names"; exit 1; }
    line="$line, exports __WCArtic"
  fi
  echo "$line"
done
echo "i686 files: $# checked"
