#!/usr/bin/env bash
# Times the whole `plutool upload` process for a re-upload: the benchmarks' realistic list of
# 8179 records (bench/common, made by the first build's realistic_csv, so that build must be a
# bench build) on the register, 10 of them changed, at 9600 baud against the register simulator
# pacing the line. Each round changes the same 10 prices back and forth, so every upload sends
# 10 records. Builds given as arguments run in turns within each round (so that all see the
# same load), each in its own folder against its own simulator (the first build's
# register-sim for all). Each round also writes one durable file of each size the upload
# writes (a temporary flushed, renamed over, the folder flushed) in a folder of its own.
# Prints, per build, the median / min / max of the whole process's wall time beside three
# floors:
#   - the line: the bytes sent (from the report) × 10 / 9600;
#   - the dialogue: those bytes and the register's bytes that must follow the host's last byte
#     of a turn: the rest of the last data frame's acknowledgement (40 bytes, begun as that
#     frame is in, while the 22-byte Check still arrives) and the Check's answer (32), then the
#     proof's answer (38; the commit's answer, 27, goes out while the 32-byte Prove arrives);
#   - the whole process: the process start (plutool --help), the dialogue, and the durable
#     writes that cannot overlap the line: the article file before the call (the library reads
#     it), the register's store as far as it outlasts the Prove on the line (one flushed file of
#     REGISTER.TXT's size, less 5 byte times), the final report after the proof and the upload
#     log after the report.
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
csv="${builds[0]}/bench/common/realistic_csv"
[ -x "$csv" ] || { echo "not a bench build (-DPLU_BUILD_BENCH=ON): $csv is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$csv" 8179 1 a.csv
ROUNDS="$rounds" BUILDS="$(printf '%s\n' "${builds[@]}")" python3 - <<'PY'
import csv, os, re, shutil, signal, statistics, subprocess, time

rounds = int(os.environ["ROUNDS"])
builds = os.environ["BUILDS"].split("\n")
sim_bin = os.path.join(builds[0], "bin", "register-sim")
changed = {k * 811 + 5 for k in range(10)}
# b.csv: the realistic list with 10 prices one forint up (down at the top of the range).
with open("a.csv", encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
for row in rows[1:]:
    if int(row[0]) in changed:
        price = int(row[4])
        row[4] = str(price + 1 if price < 9999999 else price - 1)
with open("b.csv", "w", encoding="utf-8-sig", newline="") as f:
    csv.writer(f, delimiter=";", lineterminator="\r\n").writerows(rows)

def wire(payload):  # a frame's bytes on the line (docs/protocol.md)
    return 8 + payload + 4 + 2 * (2 + (payload + 4) // 24)

ACK, CHECK, CHECK_REPLY = wire(22), wire(6), wire(16)
COMMIT_REPLY, PROVE, PROVE_REPLY = wire(11), wire(16), wire(20)
REGISTER_TAIL = max(0, ACK - CHECK) + CHECK_REPLY + max(0, COMMIT_REPLY - PROVE) + PROVE_REPLY
BYTE_MS = 10 / 9600 * 1000

def durable_write(folder, name, size):
    t = time.perf_counter()
    path = os.path.join(folder, name)
    fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, b"x" * size)
    os.fsync(fd)
    os.close(fd)
    os.rename(path + ".tmp", path)
    fd = os.open(folder, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    return (time.perf_counter() - t) * 1000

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

files = {}  # name -> size, of the first build's folder after its first upload
flushes = {}
os.makedirs("flush")
wall = {b: [] for b in builds}
start = {b: [] for b in builds}
sent = {b: 0 for b in builds}
trace = os.environ.get("PLU_TRACE_DIR")
for r in range(rounds + 1):
    rows_csv = "../b.csv" if r % 2 == 0 else "../a.csv"
    order = list(range(len(builds)))
    if r % 2:
        order.reverse()
    for i in order:
        b, folder = builds[i], folders[i]
        subprocess.run([tool(b), "import", rows_csv], cwd=folder, check=True, stdout=subprocess.DEVNULL)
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
        if i == 0 and not files:
            backups = os.path.join(folder, "MENTESEK")
            files = {n: os.path.getsize(os.path.join(folder, n))
                     for n in ("ARTICLE.TXT", "REGISTER.TXT", "RAPORT.TXT", "FELTOLTES.LOG",
                               "OUT.TXT", "FELTOLTVE.DAT", "VALTOZOTT.DAT")}
            files["backup"] = max(os.path.getsize(os.path.join(backups, n)) for n in os.listdir(backups))
    if r >= 1:
        for n, size in files.items():
            flushes.setdefault(n, []).append(durable_write("flush", n, size))
for p in sims:
    stop_sim(p)
print(f"{rounds} rounds in turns; load average {os.getloadavg()[0]:.1f}")
flush = {n: statistics.median(v) for n, v in flushes.items()}
print("one durable write of each size, median: " + ", ".join(
    f"{n} ({files[n]} bytes) {flush[n]:.2f} ms" for n in files))
for b in builds:
    w = statistics.median(wall[b])
    line = sent[b] * BYTE_MS
    dialogue = (sent[b] + REGISTER_TAIL) * BYTE_MS
    proc = statistics.median(start[b])
    writes = (flush["ARTICLE.TXT"] + max(0.0, flush["REGISTER.TXT"] - (PROVE - COMMIT_REPLY) * BYTE_MS)
              + flush["RAPORT.TXT"] + flush["FELTOLTES.LOG"])
    whole = proc + dialogue + writes
    print(f"{b}: re-upload median {w:.0f} ms (min {min(wall[b]):.0f}, max {max(wall[b]):.0f});"
          f" line floor {line:.0f} ms ({sent[b]} bytes sent), {w / line:.2f}x;"
          f" dialogue floor {dialogue:.0f} ms ({sent[b]} + {REGISTER_TAIL} bytes), {w / dialogue:.2f}x;"
          f" whole floor {whole:.0f} ms (process start {proc:.0f} + dialogue + writes {writes:.1f}),"
          f" {w / whole:.2f}x")
PY
