#!/usr/bin/env bash
# plutool.exe under Wine makes the labels and the price list, and Linux's independent readers
# check them: zbarimg finds exactly the products' valid EAN-13 codes, pdftotext every name
# (accents included) and price, pdffonts only embedded fonts. The Linux plutool's labels scan
# the same.
# Usage: labels-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE WINE_RUN
set -euo pipefail
linux="$(realpath "$1")" windows="$(realpath "$2")" wine_run="$(realpath "$3")"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Prices follow the user's locale: Hungarian on both (Wine takes it from these).
hu=(env LC_ALL=hu_HU.UTF-8 LANG=hu_HU.UTF-8)
{
  printf '\xef\xbb\xbfPLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n'
  printf '1;Őszibarack 1 kg;A;1;899;5990000000016;0\r\n'
  printf '2;ŰRHAJÓS CSOKI 25 g;B;2;9999999;5990000000023;0\r\n'
  printf '3;Árvíztűrő tükör;A;1;1299;5990000000030;0\r\n'
  printf '4;Kenyér;A;3;45;;0\r\n'
  printf '5;Tojás 10 db;A;3;899;5990000000048;0\r\n'
} >a.csv
"$linux" import a.csv >/dev/null
"${hu[@]}" "$wine_run" "$windows" labels w.pdf --template a4-3x7 --start 2 >w.out 2>&1 || { cat w.out; exit 1; }
"${hu[@]}" "$linux" labels l.pdf --template a4-3x7 --start 2 >/dev/null 2>&1
"${hu[@]}" "$wine_run" "$windows" pricelist p.pdf >p.out 2>&1 || { cat p.out; exit 1; }

fail=0
codes() {   # pdf: the decoded codes, one a line, sorted
  rm -rf pages && mkdir pages
  pdftoppm -r 300 -gray "$1" pages/p
  zbarimg -q pages/* | sort || true
}
expected=$'EAN-13:5990000000016\nEAN-13:5990000000023\nEAN-13:5990000000030'
for pdf in w.pdf l.pdf; do
  got="$(codes "$pdf")"
  if [ "$got" != "$expected" ]; then
    echo "$pdf: decoded codes differ:"; echo "$got"; fail=1
  fi
done
for pdf in w.pdf p.pdf; do
  text="$(pdftotext -layout -enc UTF-8 "$pdf" - | sed 's/\xc2\xa0/ /g; s/\xe2\x80\xaf/ /g')"
  for shown in "Őszibarack 1 kg" "ŰRHAJÓS CSOKI 25 g" "Árvíztűrő tükör" "Kenyér" "Tojás 10 db" \
               "899 Ft" "9 999 999 Ft" "1 299 Ft" "45 Ft"; do
    grep -qF -- "$shown" <<<"$text" || { echo "$pdf: \"$shown\" not found"; fail=1; }
  done
  if pdffonts "$pdf" | tail -n +3 | awk '{ if ($(NF-4) != "yes") bad=1 } END { exit bad }'; then :; else
    echo "$pdf: a font is not embedded"; pdffonts "$pdf"; fail=1
  fi
done
text="$(pdftotext -layout -enc UTF-8 w.pdf - | sed 's/\xc2\xa0/ /g')"
for shown in "899 Ft/kg" "90 Ft/db" "399 999 960 Ft/kg"; do
  grep -qF -- "$shown" <<<"$text" || { echo "w.pdf: unit price \"$shown\" not found"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "labels and price list of plutool.exe: 3 codes decoded, names and prices found, fonts embedded"
exit "$fail"
