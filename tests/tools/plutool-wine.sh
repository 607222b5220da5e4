#!/usr/bin/env bash
# plutool.exe under Wine gives the same bytes as the Linux plutool for a table written on Linux:
# the list in both orders, the article file in name order and the export. The table holds the
# sample products and a corpus of names that sort differently under different systems' rules.
# Usage: plutool-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE WINE_RUN SAMPLE_CSV NAMES_CSV
set -euo pipefail
linux="$1" windows="$2" wine_run="$3" sample="$4" names="$5"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$linux" import "$sample" >/dev/null
"$linux" import "$names" >/dev/null

same() {   # what, Linux file, Windows file
  if ! cmp -s "$2" "$3"; then
    echo "$1 differs:"
    diff "$2" "$3" | head -20
    exit 1
  fi
  echo "$1: $(wc -l <"$2") lines, the same on both"
}
# Prices follow the user's locale on both systems, so both run under the same one; the name
# order does not depend on it.
run() {   # locale, output file, plutool arguments...
  local loc="$1" outfile="$2"
  shift 2
  env LC_ALL="$loc" LANG="$loc" "$linux" "$@" >"linux-$outfile" 2>/dev/null
  [ ! -f ARTICLE.TXT ] || mv ARTICLE.TXT linux-ARTICLE.TXT
  [ ! -f export.csv ] || mv export.csv linux-export.csv
  env LC_ALL="$loc" LANG="$loc" "$wine_run" "$windows" "$@" >"windows-$outfile" 2>/dev/null
  [ ! -f ARTICLE.TXT ] || mv ARTICLE.TXT windows-ARTICLE.TXT
  [ ! -f export.csv ] || mv export.csv windows-export.csv
  # The export's message names the file as each system writes paths.
  [ "$1" = export ] || same "plutool $* ($loc)" "linux-$outfile" "windows-$outfile"
}
run hu_HU.UTF-8 list.txt list
run en_US.UTF-8 list.txt list
run hu_HU.UTF-8 list-by-name.txt list --by-name
run hu_HU.UTF-8 article.txt article --by-name
same "ARTICLE.TXT in name order" linux-ARTICLE.TXT windows-ARTICLE.TXT
run hu_HU.UTF-8 export.txt export export.csv
same "the export" linux-export.csv windows-export.csv
