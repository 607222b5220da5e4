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
# Prices follow the user's locale on both systems, so both run under the same one.
for loc in hu_HU.UTF-8 en_US.UTF-8; do
  for order in "" "--by-name"; do
    env LC_ALL="$loc" LANG="$loc" "$linux" list $order >linux.txt 2>/dev/null
    env LC_ALL="$loc" LANG="$loc" "$wine_run" "$windows" list $order >windows.txt 2>/dev/null
    if ! cmp -s linux.txt windows.txt; then
      echo "plutool list $order ($loc) differs:"
      diff linux.txt windows.txt | head -20
      exit 1
    fi
    echo "plutool list $order ($loc): $(wc -l <linux.txt) lines, the same on both"
  done
done
