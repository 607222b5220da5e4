#!/usr/bin/env bash
# Informational (Wine is not Windows): the Windows window under wine64, from start to its main
# window being mapped on an Xvfb display, with 8179 records against an empty table.
# Usage: bench/windows/startup-wine.sh [windows-build] [linux-build] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
win="$(cd "${1:-build-windows}" && pwd)" lin="$(cd "${2:-build}" && pwd)" runs="${3:-5}"
root="$(pwd)"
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
  (cd "$dir" && exec "$root/scripts/wine-run.sh" "$win/bin/plufeltolto.exe" -platform windows) >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "PLU feltölt" >/dev/null
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true; wineserver -p
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }
: >"$work/e"; : >"$work/f"
for _ in $(seq "$runs"); do one "$work/empty" >>"$work/e"; one "$work/full" >>"$work/f"; done
echo "window mapped under wine64, median of $runs: empty $(median <"$work/e") ms, 8179 records $(median <"$work/f") ms"
wineserver -k 2>/dev/null || true
