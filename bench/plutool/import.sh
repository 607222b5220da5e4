#!/usr/bin/env bash
# Times whole plutool processes on an 8179-row table, all commands in turns within each round
# (so that every one sees the same machine load), beside the floors:
#   - the process start alone (plutool --help);
#   - the durable write an import cannot avoid: the table's .DB and .PX bytes each written to a
#     temporary file and flushed, renamed over their targets, the folder flushed.
#   - cp of the table's files an import leaves, then sync of them: the same result written by
#     the system's own tools.
#   - for an import that changes a full table: the backup it must write first (a folder made,
#     one file of the table's bytes) and the table's .DB, each written to a temporary file,
#     flushed and renamed, with the folder flushes, as the import does.
# Commands: import into an empty folder (PLU order and shuffled), the same file imported again
# into the full table (every row unchanged, nothing written), a file with one price in ten
# changed imported into the full table, list, export. The rows are the
# benchmarks' realistic list (bench/common), made by the bench build's realistic_csv.
# Prints medians of wall and CPU time (the children's user + system time) and each import's
# ratios to cp + sync and to the process start plus the write floor.
# Usage: bench/plutool/import.sh [build-dir] [rounds]    (default: build, 30; a bench build)
set -euo pipefail
cd "$(dirname "$0")/../.."
tool="$(cd "${1:-build}" && pwd)/bin/plutool"
rounds="${2:-30}"
csv="$(cd "${1:-build}" && pwd)/bench/common/realistic_csv"
[ -x "$tool" ] || { echo "plutool is not built: $tool" >&2; exit 1; }
[ -x "$csv" ] || { echo "not a bench build (-DPLU_BUILD_BENCH=ON): $csv is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$csv" 8179 1 in.csv
"$csv" 8179 1 shuffled.csv --shuffled >/dev/null
TOOL="$tool" ROUNDS="$rounds" python3 - <<'PY'
import os, resource, shutil, statistics, subprocess, time

tool, rounds = os.environ["TOOL"], int(os.environ["ROUNDS"])
os.makedirs("ref")
first = subprocess.run([tool, "import", "../in.csv"], cwd="ref", check=True, capture_output=True, text=True)
accepted = first.stdout.split(" PLU betöltve")[0].strip()
print(f"plutool import accepts {accepted} of 8179 rows")
if accepted != "8179":
    raise SystemExit(first.stdout + first.stderr)
table = {n: open(os.path.join("ref", n), "rb").read() for n in ("PLU.db", "PLU.PX")}
# One price in ten raised, as plutool's own export writes the table.
shutil.copytree("ref", "edit")
subprocess.run([tool, "change", "--plu", "1-818", "--price", "+1"], cwd="edit", check=True, capture_output=True)
subprocess.run([tool, "export", "../changed.csv"], cwd="edit", check=True, capture_output=True)

def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder

def run(args, folder):
    subprocess.run([tool] + args, cwd=folder, check=True, stdout=subprocess.DEVNULL)

def floor_write(folder):
    for n, data in table.items():
        fd = os.open(os.path.join(folder, "." + n + ".tmp"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, data)
        os.fsync(fd)
        os.close(fd)
    for n in table:
        os.rename(os.path.join(folder, "." + n + ".tmp"), os.path.join(folder, n))
    fd = os.open(folder, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)

def durable(path, data):
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".tmp")
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    os.rename(tmp, path)
    fd = os.open(os.path.dirname(path), os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)

def floor_changes(folder):
    backups = os.path.join(folder, "MENTESEK")
    os.mkdir(backups)
    fd = os.open(folder, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    durable(os.path.join(backups, "PLU.MNT"), table["PLU.db"] + table["PLU.PX"])
    durable(os.path.join(folder, "PLU.db"), table["PLU.db"])

def full(folder):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree("ref", folder)
    return folder

def copy_sync(folder):
    subprocess.run(["cp", "ref/PLU.db", "ref/PLU.PX", folder], check=True)
    subprocess.run(["sync", f"{folder}/PLU.db", f"{folder}/PLU.PX", folder], check=True)

shutil.copytree("ref", "full")
cases = [
    ("import, key order", lambda: fresh("imp"), lambda d: run(["import", "../in.csv"], d)),
    ("import, shuffled", lambda: fresh("imp"), lambda d: run(["import", "../shuffled.csv"], d)),
    ("import again, unchanged", lambda: "full", lambda d: run(["import", "../in.csv"], d)),
    ("import of changes, full table", lambda: full("chg"), lambda d: run(["import", "../changed.csv"], d)),
    ("list", lambda: "full", lambda d: run(["list"], d)),
    ("export", lambda: "full", lambda d: run(["export", "../out.csv"], d)),
    ("floor: process start (--help)", lambda: "full", lambda d: run(["--help"], d)),
    ("floor: .DB + .PX written durably", lambda: fresh("floor"), floor_write),
    ("floor: cp + sync of the result", lambda: fresh("copy"), copy_sync),
    ("floor: backup + .DB written durably", lambda: full("floorchg"), floor_changes),
]
wall = {c[0]: [] for c in cases}
cpu = {c[0]: [] for c in cases}
for r in range(rounds + 3):
    for name, prepare, act in cases[r % len(cases):] + cases[:r % len(cases)]:
        folder = prepare()
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        self_before = resource.getrusage(resource.RUSAGE_SELF)
        t = time.perf_counter()
        act(folder)
        elapsed = time.perf_counter() - t
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        self_after = resource.getrusage(resource.RUSAGE_SELF)
        used = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
                + (self_after.ru_utime + self_after.ru_stime - self_before.ru_utime - self_before.ru_stime
                   if name.startswith(("floor: .DB", "floor: backup")) else 0))
        if r >= 3:  # warm-up rounds are not counted
            wall[name].append(elapsed * 1000)
            cpu[name].append(used * 1000)

run(["import", "../shuffled.csv"], fresh("check"))
same = all(open(os.path.join("check", n), "rb").read() == data for n, data in table.items())
again = subprocess.run([tool, "import", "../in.csv"], cwd="full", check=True, capture_output=True, text=True)
if ", 8179 változatlan" not in again.stdout:
    raise SystemExit("the same file did not read as unchanged")
changes = subprocess.run([tool, "import", "../changed.csv"], cwd=full("check"), check=True, capture_output=True, text=True)
if "0 új, 818 módosítva, 7361 változatlan" not in changes.stdout or len(os.listdir("check/MENTESEK")) != 1:
    raise SystemExit("the changed file did not change 818 rows after one backup: " + changes.stdout)
with open("out.csv", encoding="utf-8-sig") as f:
    if len(f.readlines()) != 8180:
        raise SystemExit("export did not write the full table")
med = {n: statistics.median(v) for n, v in wall.items()}
floor = med["floor: process start (--help)"] + med["floor: .DB + .PX written durably"]
copy = med["floor: cp + sync of the result"]
changes_floor = med["floor: process start (--help)"] + med["floor: backup + .DB written durably"]
print(f"{rounds} rounds in turns; load average {os.getloadavg()[0]:.1f}")
print("check: every import wrote the same table" if same else "THE IMPORTS WROTE DIFFERENT TABLES")
for name in wall:
    ratio = (f"; {med[name] / changes_floor:.2f}x start + backup and write floor" if name.startswith("import of changes")
             else f"; {med[name] / copy:.2f}x cp + sync, {med[name] / floor:.2f}x start + write floor"
             if name.startswith("import") else "")
    print(f"{name}: median {med[name]:.1f} ms wall, {statistics.median(cpu[name]):.1f} ms CPU"
          f" (min {min(wall[name]):.1f}, max {max(wall[name]):.1f}){ratio}")
PY
