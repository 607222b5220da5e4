#!/usr/bin/env bash
# plutool.exe under Wine reads the files a shop owner brings as the Linux plutool does: the same
# table (compared through the export's bytes) from spreadsheets and from text in each encoding,
# and the same refusal, word for word, for a file of no whole encoding or a damaged archive.
# Usage: plutool-import-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE WINE_RUN FIXTURES_DIR
set -euo pipefail
linux="$1" windows="$2" wine_run="$3" fixtures="$4"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir in
cp "$fixtures/lista.xlsx" "$fixtures/lista.ods" "$fixtures/hibas.xlsx" in/
titles='PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.'
printf '%s\r\n1;Őszibarack édes;A;1;1 250;;0\r\n' "$titles" > in/utf8.csv
printf '%s\r\n1;Őszibarack édes;A;1;1 250;;0\r\n' "$titles" | iconv -f UTF-8 -t CP1250 > in/cp1250.csv
{ printf '\xff\xfe'; printf '%s\r\n1\tŐszibarack édes\tA\t1\t1 250\t\t0\r\n' "${titles//;/$'\t'}" | iconv -f UTF-8 -t UTF-16LE; } > in/unicode.txt
{ printf '%s\r\n1;Őszibarack édes;A;1;100;;0\r\n2;K' "$titles"; printf '\xe9s;A;1;100;;0\r\n'; } > in/stray.csv
head -c 300 "$fixtures/lista.ods" > in/cut.ods

for f in lista.xlsx lista.ods utf8.csv cp1250.csv unicode.txt stray.csv cut.ods hibas.xlsx; do
  for side in linux windows; do
    rm -rf "$side" && mkdir "$side" && cp "in/$f" "$side/"
    (
      cd "$side"
      if [ "$side" = linux ]; then tool=("$linux"); else tool=("$wine_run" "$windows"); fi
      status=0
      # Both streams in one, as the Wine runner gives them; the messages do not depend on the locale.
      "${tool[@]}" import "$f" >import.txt 2>&1 || status=$?
      echo "$status" > import.status
      if [ "$status" -eq 0 ]; then
        "${tool[@]}" export export.csv >/dev/null 2>&1
      fi
    )
  done
  for part in import.status import.txt; do
    if ! cmp -s "linux/$part" "windows/$part"; then
      echo "$f: $part differs:"
      diff "linux/$part" "windows/$part" | head -10
      exit 1
    fi
  done
  if [ "$(cat linux/import.status)" -eq 0 ]; then
    cmp -s linux/export.csv windows/export.csv || { echo "$f: the export differs"; diff linux/export.csv windows/export.csv | head; exit 1; }
    echo "$f: imported, the same table on both ($(($(wc -l <linux/export.csv) - 1)) PLU)"
  else
    echo "$f: refused, the same words on both: $(head -c 120 linux/import.txt)"
  fi
done
