#!/usr/bin/env bash
# A fast typist at the real window: on an Xvfb display of its own, xdotool types two new
# products, one after the other, 20 ms a key with nothing waited for after the commands' Alt
# letters (Alt+U, the fields, Alt+S, Alt+U, ...), then Alt+K. Both must be in the table as typed.
# Usage: typist-x11.sh BIN_DIR SAMPLE_CSV
set -euo pipefail
bin="$(realpath -m "$1")" sample="$(realpath -m "$2")"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh)"; exit 1; }
done
work="$(mktemp -d)"
xvfb="" app=""
cleanup() {
  [ -z "$app" ] || { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
unset QT_QPA_PLATFORM
mkdir "$work/shop"
cd "$work/shop"
"$bin/plutool" import "$sample" >/dev/null
"$bin/plufeltolto" -platform xcb >"$work/window.log" 2>&1 &
app=$!
win=""
for _ in $(seq 100); do
  win="$(xdotool search --name 'PLU feltöltés' 2>/dev/null | head -1 || true)"
  [ -n "$win" ] && break
  kill -0 "$app" 2>/dev/null || { cat "$work/window.log"; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "the window did not open"; exit 1; }
sleep 1
# No window manager: the window gets the keyboard as a click on it would give it.
xdotool windowfocus --sync "$win"
# PLU 8101 "kifli", VAT B, department 1, 45 Ft; PLU 8102 "tej", VAT C, department 3, 299 Ft,
# barcode 5998200451236 padded as typed, 3 decimals.
xdotool key --delay 20 alt+u 8 1 0 1 Tab k i f l i Tab b Tab Tab 4 5 Tab Tab 0 alt+s \
  alt+u 8 1 0 2 Tab t e j Tab c Tab 3 Tab 2 9 9 Tab 1 2 3 Tab 3 alt+s alt+k
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "the window did not close on Alt+K (a message box open?)"
  exit 1
fi
wait "$app" 2>/dev/null || true
app=""
"$bin/plutool" list >list.txt
got="$(grep -P '^810[12]\t' list.txt || true)"
want="$(printf '8101\tkifli\t2\t1\t45 Ft\t\t0\n8102\ttej\t3\t3\t299 Ft\t0000000000123\t3')"
if [ "$got" != "$want" ]; then
  echo "typed at 20 ms a key, the table holds:"
  echo "${got:-(neither product)}"
  echo "expected:"
  echo "$want"
  exit 1
fi
echo "two products typed at 20 ms a key: both saved as typed"
