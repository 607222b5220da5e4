#!/usr/bin/env bash
# Times the whole `plutool upload` process for a re-upload: 8179 records on the register, 10 of
# them changed, at 9600 baud against the register simulator pacing the line. Each round changes
# the same 10 prices back and forth, so every upload sends 10 records. Builds given as
# arguments run in turns within each round (so that all see the same load), each in its own
# folder against its own simulator (the first build's register-sim for all).
# Prints, per build: median / min / max of the whole process's wall time, the line's floor
# (bytes sent, from the report, × 10 / 9600), the dialogue's floor (those bytes and the two
# answers that end a turn, the Check's and the proof's, 32 + 38 bytes, which nothing else on
# the line overlaps) and the process start (plutool --help) beside them.
# Usage: bench/plutool/reupload.sh [rounds] build-dir [build-dir...]   (default: 9 build)
# With PLU_TRACE_DIR set, the last round's upload of each build runs under strace -f -tt -r
# into that folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds="${1:-9}"
shift || true
[ $# -gt 0 ] || set -- build
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
ROUNDS="$rounds" BUILDS="$(printf '%s\n' "${builds[@]}")" python3 - <<'PY'
import os, re, shutil, signal, statistics, subprocess, time

rounds = int(os.environ["ROUNDS"])
builds = os.environ["BUILDS"].split("\n")
sim_bin = os.path.join(builds[0], "bin", "register-sim")
stems = ["Árvíztűrő", "tükörfúrógép", "Őszibarack", "zsemle", "Kés; villa", "ÜDÍTŐ"]
changed = {k * 811 + 5 for k in range(10)}
for name, bump in (("a.csv", 0), ("b.csv", 1)):
    with open(name, "w", encoding="utf-8-sig", newline="") as f:
        f.write("PLU sz.;Név;ÁFA;Gyüjtő;Ár;Vonalkód;Tiz.p.\r\n")
        for plu in range(1, 8180):
            n = f"{stems[plu % 6]} {plu}"[:18]
            cell = f'"{n}"' if ";" in n else n
            ean = "" if plu % 3 == 0 else str(5990000000000 + plu)
            price = plu * 37 % 10000000 + (bump if plu in changed else 0)
            f.write(f"{plu};{cell};{1 + plu % 5};{1 + plu % 12};{price};{ean};{plu % 4}\r\n")

def konfig(folder, baud):
    with open(os.path.join(folder, "KONFIG.TXT"), "wb") as f:
        f.write(b"$1\tCOM1:%d:MUX0:1\t5\tTarvo Ilo Vand\r\n" % baud)

def start_sim(folder, extra):
    p = subprocess.Popen([sim_bin, "--dir", folder] + extra, stdout=subprocess.PIPE, text=True)
    for line in p.stdout:
        if line.startswith("READY"):
            return p
    raise SystemExit("register-sim did not start")

def stop_sim(p):
    p.send_signal(signal.SIGTERM)
    p.wait()

def tool(build):
    return os.path.join(build, "bin", "plutool")

sims, folders = [], []
for i, b in enumerate(builds):
    folder = os.path.abspath(f"w{i}")
    os.makedirs(folder)
    subprocess.run([tool(b), "import", "../a.csv"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    konfig(folder, 921600)
    fast = start_sim(folder, [])
    subprocess.run([tool(b), "upload"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    stop_sim(fast)
    konfig(folder, 9600)
    sims.append(start_sim(folder, ["--baud", "9600"]))
    folders.append(folder)

wall = {b: [] for b in builds}
start = {b: [] for b in builds}
sent = {b: 0 for b in builds}
trace = os.environ.get("PLU_TRACE_DIR")
for r in range(rounds + 1):
    csv = "../b.csv" if r % 2 == 0 else "../a.csv"
    order = list(range(len(builds)))
    if r % 2:
        order.reverse()
    for i in order:
        b, folder = builds[i], folders[i]
        subprocess.run([tool(b), "import", csv], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        t = time.perf_counter()
        subprocess.run([tool(b), "--help"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        helpt = time.perf_counter() - t
        cmd = [tool(b), "upload"]
        if trace and r == rounds:
            cmd = ["strace", "-f", "-tt", "-o", os.path.join(trace, f"build{i}.trace")] + cmd
        t = time.perf_counter()
        subprocess.run(cmd, cwd=folder, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - t
        report = open(os.path.join(folder, "RAPORT.TXT"), encoding="cp1250").read()
        m = re.search(r"küldve: (\d+),.*kiküldött bájt: (\d+)", report)
        if not m or m.group(1) != "10":
            raise SystemExit(f"the upload did not send 10 records: {report}")
        sent[b] = int(m.group(2))
        if r >= 1 and not (trace and r == rounds):  # the first round warms up
            wall[b].append(elapsed * 1000)
            start[b].append(helpt * 1000)
for p in sims:
    stop_sim(p)
print(f"{rounds} rounds in turns; load average {os.getloadavg()[0]:.1f}")
for b in builds:
    w = wall[b]
    line = sent[b] * 10 / 9600 * 1000
    dialogue = (sent[b] + 32 + 38) * 10 / 9600 * 1000
    print(f"{b}: re-upload median {statistics.median(w):.0f} ms (min {min(w):.0f}, max {max(w):.0f});"
          f" line floor {line:.0f} ms ({sent[b]} bytes sent), {statistics.median(w) / line:.2f}x;"
          f" dialogue floor {dialogue:.0f} ms, {statistics.median(w) / dialogue:.2f}x;"
          f" process start {statistics.median(start[b]):.0f} ms")
PY
