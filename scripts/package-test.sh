#!/usr/bin/env bash
# The package as a user meets it, on an already built tree: builds the .deb, checks it with
# lintian, desktop-file-validate and appstreamcli, installs it into a temporary tree (dpkg -x;
# with PLU_PACKAGE_TEST_DPKG=1, as root and when it is not installed yet: dpkg -i, and dpkg -P at
# the end), then from the installed files: both programs' --version, a start by the desktop
# entry's command that must create the user's data folder, a headless import and upload against
# the register simulator there; removes the package and checks the data folder is untouched.
# Usage: scripts/package-test.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(cd "${1:-build}" && pwd)"

rm -f "$build"/package/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$build/package.log" 2>&1 ||
  { cat "$build/package.log" >&2; exit 1; }
deb="$(ls "$build"/package/*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
echo "== $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

fail() { echo "CSOMAGTESZT HIBA: $*" >&2; exit 1; }

# Errors and unexplained warnings fail; the accepted ones are explained in the file.
lintian --fail-on error,warning --suppress-tags-from-file packaging/lintian-accepted "$deb" ||
  fail "lintian"

# What lintian leaves to others: the desktop entry and the AppStream metadata by their own tools.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/hu.plufeltolto.plufeltolto.desktop >"$build/package/check.desktop"
desktop-file-validate "$build/package/check.desktop" || fail "desktop-file-validate"
dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards './usr/share/metainfo/*.xml' >"$build/package/check.metainfo.xml"
appstreamcli validate --no-net --pedantic "$build/package/check.metainfo.xml" || fail "appstreamcli validate"

tmp="$(mktemp -d)"
sim=""
app=""
installed_by_us=""
cleanup() {
  [ -n "$app" ] && { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
  [ -n "$sim" ] && { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  [ -n "$installed_by_us" ] && dpkg -P plufeltolto >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ "${PLU_PACKAGE_TEST_DPKG:-0}" = 1 ] && [ "$(id -u)" -eq 0 ] &&
   ! dpkg-query -W -f='${Status}' plufeltolto 2>/dev/null | grep -q "install ok installed"; then
  installed_by_us=1
  dpkg -i "$deb" >/dev/null
  prefix=/usr
else
  dpkg -x "$deb" "$tmp/tree"
  prefix="$tmp/tree/usr"
fi
echo "== installed under $prefix"

[ "$("$prefix/bin/plutool" --version)" = "plutool $version" ] || fail "plutool --version"
[ "$("$prefix/bin/plufeltolto" --version)" = "plufeltolto $version" ] || fail "plufeltolto --version"

# The user: a home folder with nothing in it, the desktop's start folder being the home folder.
home="$tmp/home"
mkdir -p "$home"
data="$home/PLU feltöltő"
desktop="$prefix/share/applications/hu.plufeltolto.plufeltolto.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[ "${exec_line%% *}" = plufeltolto ] || fail "Exec= of $desktop: $exec_line"
(
  cd "$home"
  # Exec= has no field codes: its words are the command line.
  # shellcheck disable=SC2086
  exec env HOME="$home" PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen $exec_line
) >"$tmp/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do
  [ -f "$data/PLU.db" ] && [ -f "$data/KONFIG.TXT" ] && break
  kill -0 "$app" 2>/dev/null || { cat "$tmp/app.log" >&2; fail "the desktop start ended early"; }
  sleep 0.1
done
[ -f "$data/PLU.db" ] && [ -f "$data/KONFIG.TXT" ] || fail "the desktop start made no data folder"
kill "$app"; wait "$app" 2>/dev/null || true; app=""
[ ! -e "$home/PLU.db" ] || fail "the desktop start worked in the home folder"
echo "== desktop start: data folder $data made"

# Started from a terminal the window works in the current folder, data folder or not.
mkdir -p "$tmp/terminal"
(cd "$tmp/terminal" && exec env HOME="$home" QT_QPA_PLATFORM=offscreen "$prefix/bin/plufeltolto") \
  >"$tmp/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do
  [ -f "$tmp/terminal/PLU.db" ] && break
  kill -0 "$app" 2>/dev/null || { cat "$tmp/app.log" >&2; fail "the terminal start ended early"; }
  sleep 0.1
done
[ -f "$tmp/terminal/PLU.db" ] || fail "the terminal start did not work in the current folder"
kill "$app"; wait "$app" 2>/dev/null || true; app=""

# Headless, from a terminal in the data folder: import and upload to the simulator.
"$build/bin/register-sim" --dir "$data" --port COM1 --memory "$tmp/REGISTER.TXT" >"$tmp/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q '^READY' "$tmp/sim.log" && break
  kill -0 "$sim" 2>/dev/null || { cat "$tmp/sim.log" >&2; fail "register-sim"; }
  sleep 0.05
done
grep -q '^READY' "$tmp/sim.log" || fail "register-sim is not ready"
(
  cd "$data"
  export HOME="$home"
  "$prefix/bin/plutool" config COM1 9600 >/dev/null
  "$prefix/bin/plutool" import "$root/data/minta-termekek.csv"
  "$prefix/bin/plutool" upload | tee "$tmp/upload.out"
) || fail "headless import and upload"
grep -q "Sikeres feltöltés!" "$tmp/upload.out" || fail "no success reported"
# The price list comes from plutool's document module, installed in the package's own folder.
[ -f "$prefix/lib/plufeltolto/libplutool-documents.so" ] || fail "the document module is not installed"
(cd "$data" && HOME="$home" "$prefix/bin/plutool" pricelist "$tmp/arlista.pdf") || fail "plutool pricelist"
[ "$(pdfinfo "$tmp/arlista.pdf" | sed -n 's/^Pages: *//p')" -ge 1 ] || fail "the price list has no page"
rows=$(($(grep -c . "$root/data/minta-termekek.csv") - 1))
held=$(LC_ALL=C grep -a -c -v -e '^#' -e '^.$' "$tmp/REGISTER.TXT")
[ "$held" -eq "$rows" ] || fail "the register holds $held records, not $rows"
kill "$sim"; wait "$sim" 2>/dev/null || true; sim=""
echo "== headless upload: $held records in the register"

# Removing the package leaves the user's data alone.
before="$(cd "$data" && find . -type f -exec sha256sum {} + | sort)"
if [ -n "$installed_by_us" ]; then
  # Purged, not only removed: nothing of the package, not even its record, stays behind.
  dpkg -P plufeltolto >/dev/null
  installed_by_us=""
  [ ! -e /usr/bin/plufeltolto ] || fail "dpkg -P left /usr/bin/plufeltolto"
  ! dpkg-query -W plufeltolto >/dev/null 2>&1 || fail "dpkg -P left the package's record"
else
  rm -rf "$tmp/tree"
fi
after="$(cd "$data" && find . -type f -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "the data folder changed at removal"
echo "== removed; the data folder is untouched ($(echo "$before" | wc -l) files)"
echo "PACKAGE TEST PASSED"
