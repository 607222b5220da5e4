#!/usr/bin/env bash
# Times "plutool import" of an 8179-row CSV into an empty table (each run starts without PLU.db),
# in key order and in reverse order, beside its floors: the process start alone (--help) and
# writing the same table bytes with one file fsync and one folder fsync. Then the export of the
# full table, and the import of the same file again, which finds every row unchanged and writes
# nothing (the table stays in place for both).
# Usage: bench/plutool/import.sh [build-dir]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
tool="$(cd "${1:-build}" && pwd)/bin/plutool"
[ -x "$tool" ] || { echo "plutool is not built: $tool" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
stems = ["Árvíztűrő", "tükörfúrógép", "Őszibarack", "zsemle", "Kés; villa", "ÜDÍTŐ"]
rows = []
for plu in range(1, 8180):
    name = f"{stems[plu % 6]} {plu}"[:18]
    cell = f'"{name}"' if ";" in name else name
    ean = "" if plu % 3 == 0 else str(5990000000000 + plu)
    rows.append(f"{plu};{cell};{1 + plu % 5};{1 + plu % 12};{plu * 37 % 10000000};{ean};{plu % 4}\r\n")
for name, order in (("in.csv", rows), ("reverse.csv", rows[::-1])):
    with open(name, "w", encoding="utf-8-sig", newline="") as f:
        f.write("PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n")
        f.writelines(order)
PY
mkdir -p ref floor
(cd ref && "$tool" import ../in.csv >/dev/null)
hyperfine --warmup 3 --runs 30 --export-json import.json \
  --prepare 'rm -f PLU.db PLU.PX' \
  "$tool import in.csv" \
  "$tool import reverse.csv" \
  "$tool --help" \
  "sh -c 'cat ref/PLU.db > floor/PLU.db && sync floor/PLU.db floor'"
"$tool" import in.csv >/dev/null
hyperfine --warmup 3 --runs 30 --export-json export.json "$tool export out.csv" "$tool import in.csv"
"$tool" import in.csv | grep -q ', 8179 változatlan' || { echo "the same file did not read as unchanged" >&2; exit 1; }
head -1 out.csv | grep -q 'PLU sz' && [ "$(wc -l < out.csv)" -eq 8180 ] || { echo "export did not write the full table" >&2; exit 1; }
python3 - <<'PY'
import json, statistics
for f in ("import.json", "export.json"):
    for r in json.load(open(f))["results"]:
        print(f"{r['command'].replace(chr(39), '')[-60:]}: median {statistics.median(r['times'])*1000:.1f} ms")
PY
