#!/usr/bin/env bash
# plutool.exe under Wine makes the same bulk change as the Linux plutool: on the same 500-product
# table, the preview (--dry-run) and then the written PLU.db and PLU.PX are the same bytes.
# Prices are spread so that the percent and the endings round in every direction. The texts are
# the program's own (no locale's number format), so any UTF-8 locale will do.
# Usage: plutool-change-wine.sh LINUX_PLUTOOL WINDOWS_PLUTOOL_EXE WINE_RUN
set -euo pipefail
linux="$1" windows="$2" wine_run="$3"
[ -x "$linux" ] || { echo "no Linux plutool at $linux (build the Linux tree first)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
{
  printf 'PluSz;nev;afa;gyujto;ar;EAN;pd\r\n'
  for k in $(seq 1 500); do
    printf '%d;Termék %d Őszi;%d;%d;%d;;%d\r\n' "$k" "$k" $((1 + k % 5)) $((1 + k % 12)) $(((k * 7919) % 20000 + 1)) $((k % 4))
  done
} >"$work/corpus.csv"
(cd "$work/linux" && "$linux" import ../corpus.csv >/dev/null)
cp "$work/linux/PLU.db" "$work/linux/PLU.PX" "$work/windows/"

same() {   # what, Linux file, Windows file
  if ! cmp -s "$1/$3" "$2/$3"; then
    echo "$3 differs after: ${*:4}"; head -5 "$2/$3"
    diff <(od -An -tx1 -v "$1/$3") <(od -An -tx1 -v "$2/$3") | head -10
    exit 1
  fi
}
change() {   # plutool change arguments...
  (cd "$work/linux" && env LC_ALL=C.UTF-8 "$linux" change "$@" >out.txt 2>&1) || true
  (cd "$work/windows" && env LC_ALL=C.UTF-8 "$wine_run" "$windows" change "$@" >out.txt 2>&1) || true
}
change --department 1,3,5 --price +8,5% --round 99 --set-decimals 2 --dry-run
same "$work/linux" "$work/windows" out.txt --dry-run
lines=$(wc -l <"$work/linux/out.txt")
[ "$lines" -gt 100 ] || { echo "the preview lists only $lines lines"; cat "$work/linux/out.txt"; exit 1; }
for rule in "--department 1,3,5 --price +8,5% --round 99 --set-decimals 2" "--vat B,C --price -12,35% --round 5" \
            "--name őszi --price-from 5000 --price +17,77% --round 90 --set-vat E"; do
  # shellcheck disable=SC2086
  change $rule
  grep -q 'termék módosítva' "$work/linux/out.txt" || { echo "not written: $rule"; cat "$work/linux/out.txt"; exit 1; }
  same "$work/linux" "$work/windows" PLU.db $rule
  same "$work/linux" "$work/windows" PLU.PX $rule
done
echo "plutool change: the preview ($lines lines) and three changes of a 500-product table, the same bytes on both"
