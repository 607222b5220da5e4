#!/usr/bin/env bash
# Start-up to the first painted grid, whole process: an empty table and 8179 records, beside
# the floor, a process that shows one empty Qt Widgets window. Runs interleaved, so all three
# see the same machine load.
# Usage: bench/editor/startup.sh <build-dir> [runs]   (build with -DPLU_BUILD_BENCH=ON)
set -euo pipefail
build="$(cd "$1" && pwd)"
runs="${2:-15}"
probe="$build/bench/editor/editor_startup_probe"
minimal="$build/bench/editor/editor_minimal_window"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/full" "$work/minimal"
(cd "$work/empty" && "$probe" --make 0)
(cd "$work/full" && "$probe" --make 8179)
# A table last written long ago, as a user's is when the program starts.
touch -d '1 hour ago' "$work/empty/PLU.db" "$work/full/PLU.db"

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }
: >"$work/empty.txt"; : >"$work/full.txt"; : >"$work/minimal.txt"
for _ in $(seq "$runs"); do
  (cd "$work/minimal" && "$minimal" "$(date +%s%N)") >>"$work/minimal.txt" 2>/dev/null
  (cd "$work/empty" && "$probe" "$(date +%s%N)") >>"$work/empty.txt" 2>/dev/null
  (cd "$work/full" && "$probe" "$(date +%s%N)") >>"$work/full.txt" 2>/dev/null
done
m=$(median <"$work/minimal.txt"); e=$(median <"$work/empty.txt"); f=$(median <"$work/full.txt")
echo "start-up to the first paint, median of $runs runs (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  a minimal Qt Widgets window: $m ms"
awk -v m="$m" -v e="$e" -v f="$f" 'BEGIN {
  printf "  empty table:   %s ms  (%.2fx the minimal window)\n", e, e / m
  printf "  8179 records:  %s ms  (%.2fx the minimal window, %.2fx the empty table)\n", f, f / m, f / e }'
