#!/usr/bin/env bash
# Remakes docs/screenshot.png: the main window with the sample list, photographed under Xvfb.
# Usage: scripts/screenshot.sh [build-dir]   (default: build; built first when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"

need=()
for p in xvfb xdotool imagemagick fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
[ -x "$build/bin/plufeltolto" ] || bash scripts/setup.sh "$build"
bin="$(cd "$build/bin" && pwd)"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
"$bin/plutool" import "$root/data/minta-termekek.csv" >/dev/null
"$bin/plutool" config COM1 9600 >/dev/null

# A free display number.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

unset QT_QPA_PLATFORM
LANG=hu_HU.UTF-8 "$bin/plufeltolto" >/dev/null 2>&1 &
app_pid=$!
win="$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" | head -n1)"
xdotool windowsize "$win" 760 460
sleep 1.5    # the first paint after the resize
import -window "$win" "$root/docs/screenshot.png"
echo "docs/screenshot.png: $(identify -format '%wx%h' "$root/docs/screenshot.png")"
