#!/usr/bin/env bash
# plutool.exe under Wine uploads a table through COM1 to the Linux register simulator, and the
# register then holds exactly the table (as the Linux plutool writes it into ARTICLE.TXT).
# Usage: upload-wine.sh LINUX_BIN WINDOWS_BIN WINE_RUN SAMPLE_CSV [--window DISPLAY SHOT.png]
# With --window, the window's Upload follows on an Xvfb display of that number (":58", or "auto"
# for a free one), driven by key presses through xdotool, with screenshots of the outcome
# (SHOT.png) and of the window after it was closed (SHOT-after.png) to look at.
#
# Wine maps COM1 to $WINEPREFIX/dosdevices/com1, re-made for the machine's /dev/ttyS0 at every
# start unless HKLM\Software\Wine\Ports says otherwise; that key is read when the prefix's
# server starts. So the test uses a prefix of its own (kept in the build folder), sets the key
# to the simulator's pseudo-terminal and restarts that prefix's server: the shared prefix and
# its server, which other tests use meanwhile, stay untouched.
set -euo pipefail
linux_bin="$(realpath -m "$1")" win_bin="$(realpath -m "$2")" wine_run="$(realpath -m "$3")"
sample="$(realpath -m "$4")"
window="" display="" shot=""
if [ "${5:-}" = --window ]; then
  window=1 display="$6" shot="$(realpath -m "$7")"
fi
for p in register-sim plutool; do
  [ -x "$linux_bin/$p" ] || { echo "no Linux $p in $linux_bin (build the Linux tree first)"; exit 1; }
done
wine_dir="$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")"
export PATH="$PATH:$wine_dir:/usr/lib/wine"
export WINEPREFIX="$(dirname "$win_bin")/wineprefix-com" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
speed=19200

work="$(mktemp -d)"
sim="" xvfb=""
cleanup() {
  [ -z "$sim" ] || { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sim" "$work/shop"

bash "$(dirname "$wine_run")/wine-prefix.sh"
"$linux_bin/register-sim" --dir "$work/sim" --port COM1 --memory "$work/REGISTER.TXT" \
  --baud "$speed" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q '^READY' "$work/sim.log" && break
  kill -0 "$sim" 2>/dev/null || { cat "$work/sim.log"; exit 1; }
  sleep 0.05
done
pty="$(sed -n 's/^DEVICE //p' "$work/sim.log")"
[ -n "$pty" ] || { echo "register-sim did not start"; cat "$work/sim.log"; exit 1; }

wine64 reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$pty" /f >/dev/null 2>&1
wineserver -w   # the next start reads the key

# The table and what the register must hold, made by the Linux build.
cd "$work/shop"
"$linux_bin/plutool" import "$sample" >/dev/null
"$linux_bin/plutool" article >/dev/null
mv ARTICLE.TXT expected-article.txt
"$wine_run" "$win_bin/plutool.exe" config COM1 "$speed" >/dev/null

status=0
"$wine_run" "$win_bin/plutool.exe" upload >upload.out 2>&1 || status=$?
link="$(readlink "$WINEPREFIX/dosdevices/com1" || true)"
echo "Wine's com1 -> $link (the simulator's terminal: $pty)"
if [ "$status" -ne 0 ] || ! grep -q 'Sikeres feltöltés!' upload.out; then
  echo "plutool.exe upload failed ($status):"
  cat upload.out
  iconv -f WINDOWS-1250 -t UTF-8 RAPORT.TXT 2>/dev/null || true
  cat "$work/sim.log"
  exit 1
fi

# The article file's records (PLU, name without its padding, VAT, department, barcode, price,
# decimals) against the register's memory file, line by line.
same_as_register() {
  LC_ALL=C awk -F'\t' -v OFS='\t' '/^\$/ { sub(/\r$/, ""); sub(/^\$/, "", $1); sub(/ +$/, "", $2);
    print $1, $2, $3, $4, $5, $6, $8 }' expected-article.txt | sort >expected.txt
  LC_ALL=C awk '!/^#/ { sub(/\r$/, ""); print }' "$work/REGISTER.TXT" | sort >register.txt
  [ -s expected.txt ] || { echo "the Linux plutool wrote no records"; return 1; }
  if ! cmp -s expected.txt register.txt; then
    echo "the register's memory differs from the table:"
    diff expected.txt register.txt | iconv -f WINDOWS-1250 -t UTF-8 | head -20
    return 1
  fi
}
same_as_register
echo "plutool.exe upload through COM1: $(wc -l <register.txt) PLUs in the register, equal to the table"
grep '^SESSION' "$work/sim.log" | tail -1
[ -n "$window" ] || exit 0

# The window's Upload, on a table changed on Linux so that the register must change with it:
# every price one more.
LC_ALL=C awk -F';' -v OFS=';' 'NR > 1 { $5 = ($5 + 0) + 1 } { print }' "$sample" >changed.csv
"$linux_bin/plutool" import changed.csv >/dev/null
"$linux_bin/plutool" article >/dev/null
mv ARTICLE.TXT expected-article.txt
if [ "$display" = auto ]; then
  Xvfb -displayfd 9 -screen 0 1024x768x24 9>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
else
  Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
fi
rm -f RAPORT.TXT
# Wine's first window in a server takes its time, more so on a busy machine; a start that shows
# nothing within a minute is tried once more, with what the display held kept to look at.
app=""
win=""
for attempt in 1 2; do
  DISPLAY="$display" "$wine_run" "$win_bin/plufeltolto.exe" -platform windows >window.log 2>&1 &
  app=$!
  for _ in $(seq 120); do
    win="$(DISPLAY="$display" xdotool search --name 'PLU feltöltés' 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$win" ] && break
  echo "attempt $attempt: the window did not open on $display; windows there:"
  DISPLAY="$display" xdotool search --name '.' getwindowname %@ 2>/dev/null | head -10 || true
  DISPLAY="$display" import -window root "${shot%.png}-failed-$attempt.png" || true
  cat window.log
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
done
[ -n "$win" ] || exit 1
sleep 3
# No window manager on Xvfb: focus the window directly, then type as a person would.
DISPLAY="$display" xdotool windowfocus --sync "$win"
DISPLAY="$display" xdotool key --clearmodifiers alt+f
# First the preview of what the register will receive; Enter takes its default, Feltöltés.
preview=""
for _ in $(seq 60); do
  preview="$(DISPLAY="$display" xdotool search --name 'Feltöltés előnézete' 2>/dev/null | head -1 || true)"
  [ -n "$preview" ] && break
  sleep 0.5
done
[ -n "$preview" ] || { echo "no upload preview appeared"; DISPLAY="$display" import -window root "${shot%.png}-no-preview.png" || true; exit 1; }
sleep 2
DISPLAY="$display" import -window root "${shot%.png}-preview.png"
DISPLAY="$display" xdotool windowfocus --sync "$preview"
DISPLAY="$display" xdotool key Return
# The library leaves its report when the transfer is over; the outcome's window follows.
for _ in $(seq 120); do
  [ -f RAPORT.TXT ] && break
  sleep 0.5
done
sleep 4
DISPLAY="$display" import -window root "$shot"
DISPLAY="$display" xdotool key Return
sleep 2
DISPLAY="$display" import -window root "${shot%.png}-after.png"
DISPLAY="$display" xdotool key alt+k
for _ in $(seq 20); do kill -0 "$app" 2>/dev/null || break; sleep 0.5; done
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
iconv -f WINDOWS-1250 -t UTF-8 RAPORT.TXT | tr -d '\r'
same_as_register
echo "the window's Upload through COM1: $(wc -l <register.txt) PLUs in the register, equal to the changed table"
