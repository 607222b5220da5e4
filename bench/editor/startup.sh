#!/usr/bin/env bash
# Start-up to the first painted grid, whole process: an empty table and 8179 records, beside
# the floor, a process that shows one empty Qt Widgets window, and the same window with one
# line of text (the font system's start, which every window with text pays). Runs interleaved,
# so all four see the same machine load. PLU_STARTUP_PHASES=1 on a probe prints its steps.
# With an older build's directory as the third argument its probe runs beside, on the same tables.
# Usage: bench/editor/startup.sh <build-dir> [runs] [old-build-dir]   (build with -DPLU_BUILD_BENCH=ON)
set -euo pipefail
build="$(cd "$1" && pwd)"
runs="${2:-15}"
probe="$build/bench/editor/editor_startup_probe"
minimal="$build/bench/editor/editor_minimal_window"
old=""
[ -n "${3:-}" ] && old="$(cd "$3" && pwd)/bench/editor/editor_startup_probe"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/full" "$work/minimal" "$work/text"
(cd "$work/empty" && "$probe" --make 0)
(cd "$work/full" && "$probe" --make 8179)
# A table last written long ago, as a user's is when the program starts.
touch -d '1 hour ago' "$work"/empty/PLU.* "$work"/full/PLU.*

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'; }
: >"$work/empty.txt"; : >"$work/full.txt"; : >"$work/minimal.txt"; : >"$work/text.txt"
: >"$work/old-empty.txt"; : >"$work/old-full.txt"
for _ in $(seq "$runs"); do
  (cd "$work/minimal" && "$minimal" "$(date +%s%N)") >>"$work/minimal.txt" 2>/dev/null
  (cd "$work/text" && "$minimal" "$(date +%s%N)" --text) >>"$work/text.txt" 2>/dev/null
  (cd "$work/empty" && "$probe" "$(date +%s%N)") >>"$work/empty.txt" 2>/dev/null
  (cd "$work/full" && "$probe" "$(date +%s%N)") >>"$work/full.txt" 2>/dev/null
  if [ -n "$old" ]; then
    (cd "$work/empty" && "$old" "$(date +%s%N)") >>"$work/old-empty.txt" 2>/dev/null
    (cd "$work/full" && "$old" "$(date +%s%N)") >>"$work/old-full.txt" 2>/dev/null
  fi
done
m=$(median <"$work/minimal.txt"); t=$(median <"$work/text.txt")
e=$(median <"$work/empty.txt"); f=$(median <"$work/full.txt")
echo "start-up to the first paint, median of $runs runs (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
awk -v m="$m" -v t="$t" -v e="$e" -v f="$f" 'BEGIN {
  printf "  a minimal Qt Widgets window:  %6.2f ms\n", m
  printf "  the same with a line of text: %6.2f ms  (%.2fx)\n", t, t / m
  printf "  empty table:                  %6.2f ms  (%.2fx the minimal window, %.2fx the one with text)\n", e, e / m, e / t
  printf "  8179 records:                 %6.2f ms  (%.2fx the minimal window, %.2fx the one with text, %.2fx the empty table)\n", f, f / m, f / t, f / e }'
if [ -n "$old" ]; then
  oe=$(median <"$work/old-empty.txt"); of=$(median <"$work/old-full.txt")
  awk -v m="$m" -v e="$oe" -v f="$of" 'BEGIN {
    printf "  the older build, empty table: %6.2f ms  (%.2fx the minimal window)\n", e, e / m
    printf "  the older build, 8179 records:%6.2f ms  (%.2fx the minimal window)\n", f, f / m }'
fi
