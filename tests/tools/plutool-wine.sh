#!/usr/bin/env bash
# plutool.exe under Wine prints a table written on Linux exactly as the Linux plutool does,
# in both orders (the name order goes through Windows' own collation there).
# Usage: plutool-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE WINE_RUN SAMPLE_CSV
set -euo pipefail
linux="$1" windows="$2" wine_run="$3" sample="$4"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$linux" import "$sample" >/dev/null
for order in "" "--by-name"; do
  "$linux" list $order >linux.txt
  "$wine_run" "$windows" list $order >windows.txt
  if ! cmp -s linux.txt windows.txt; then
    echo "plutool list $order differs:"
    diff linux.txt windows.txt | head -20
    exit 1
  fi
  echo "plutool list $order: $(wc -l <linux.txt) lines, the same on both"
done
