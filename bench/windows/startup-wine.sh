#!/usr/bin/env bash
# Informational (Wine is not Windows): the Windows window under wine64, from start to its main
# window being mapped on an Xvfb display, with 8179 records against an empty table, and the
# floor: plutool.exe --version (process start and Qt's DLLs). The Wine server stays up between
# runs, as a running Windows would.
# Usage: bench/windows/startup-wine.sh [windows-build] [linux-build] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
win="$(cd "${1:-build-windows}" && pwd)" lin="$(cd "${2:-build}" && pwd)" runs="${3:-5}"
root="$(pwd)"
export PATH="$PATH:/usr/lib/wine"
# As scripts/wine-run.sh: Qt's DLLs and the MinGW runtime through WINEPATH.
export WINEPATH="Z:$win/qt6-mingw64/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all
bash scripts/wine-prefix.sh
work="$(mktemp -d)"
display=":91"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$display"
mkdir "$work/empty" "$work/full"
{ echo "PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p."; for i in $(seq 8179); do echo "$i;Termék $i;A;1;$((i * 10)) Ft;;0"; done; } >"$work/full.csv"
(cd "$work/full" && "$lin/bin/plutool" import "$work/full.csv" >/dev/null && "$lin/bin/plutool" config COM1 9600 >/dev/null)
(cd "$work/empty" && "$lin/bin/plutool" list >/dev/null && "$lin/bin/plutool" config COM1 9600 >/dev/null)
wineserver -p
one() {
  local dir="$1" start end pid
  start=$(date +%s%N)
  (cd "$dir" && exec wine64 "$win/bin/plufeltolto.exe" -platform windows) >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "PLU feltölt" >/dev/null
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }
floor() {
  local start end
  start=$(date +%s%N)
  wine64 "$win/bin/plutool.exe" --version >/dev/null 2>&1 </dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
: >"$work/e"; : >"$work/f"; : >"$work/v"
for _ in $(seq "$runs"); do
  one "$work/empty" >>"$work/e"; one "$work/full" >>"$work/f"; floor >>"$work/v"
done
echo "under wine64, median of $runs: window mapped with an empty table $(median <"$work/e") ms," \
     "with 8179 records $(median <"$work/f") ms; plutool.exe --version $(median <"$work/v") ms"
wineserver -k 2>/dev/null || true
