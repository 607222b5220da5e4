#!/usr/bin/env bash
# The installer under Wine: silent install, the installed programs run from the Start-menu
# data folder with only what was installed (no WINEPATH), silent uninstall; the user's data
# folder survives byte for byte.
# Usage: install-wine.sh SETUP_EXE SAMPLE_CSV   (the Wine prefix: WINEPREFIX, else the one
# of the build folder that holds SETUP_EXE)
set -euo pipefail
setup="$1" sample="$2"
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$setup")" && pwd)/wineprefix}"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
export WINEDEBUG=-all
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
users="$WINEPREFIX/drive_c/users"

"$wine" "$setup" /S </dev/null >/dev/null 2>&1
exe="$(find "$users" -path '*AppData/Local/Programs/PLU feltolto/plufeltolto.exe' | head -1)"
[ -n "$exe" ] || { echo "not installed"; exit 1; }
inst="$(dirname "$exe")"
for f in plutool.exe plutool-documents.dll Rexon.dll Qt6Core.dll Qt6Widgets.dll plugins/platforms/qwindows.dll \
         plugins/styles/qwindowsvistastyle.dll translations/qtbase_hu.qm qt.conf uninstall.exe; do
  [ -f "$inst/$f" ] || { echo "missing after install: $f"; exit 1; }
done
lnk="$(find "$users" -name 'PLU feltöltő.lnk' | head -1)"
[ -n "$lnk" ] || { echo "no Start-menu shortcut"; exit 1; }
data="$(find "$users" -maxdepth 3 -type d -name 'PLU feltöltő' -path '*Documents*' | head -1)"
[ -n "$data" ] || { echo "no data folder"; exit 1; }
echo "installed: $inst; data folder: $data"
# No shipped program or library carries debug information (the 64-bit ones; the i686
# helper is stripped by the same script).
while read -r f; do
  case "$(basename "$f")" in rexon-helper.exe|uninstall.exe) continue ;; esac
  ! x86_64-w64-mingw32-objdump -h "$f" 2>/dev/null | grep -q '\.debug_' || { echo "$f ships debug information"; exit 1; }
done < <(find "$inst" -name '*.exe' -o -name '*.dll')
installed_kb="$(du -sk "$inst" | cut -f1)"
setup_kb="$(du -k "$setup" | cut -f1)"
echo "installed: $(( installed_kb / 1024 )) MB; the setup program: $(( setup_kb / 1024 )) MB"
# docs/windows.md gives the setup program's size: within a tenth of the one built.
documented="$(sed -n 's/^- The installer `plufeltolto-setup-[0-9.]*exe`: \([0-9.]*\) MB.*/\1/p' "$(dirname "$0")/../../docs/windows.md")"
[ -n "$documented" ] || { echo "docs/windows.md gives no size of the setup program"; exit 1; }
awk -v d="$documented" -v kb="$setup_kb" 'BEGIN { m = kb / 1024; exit !(m > d * 0.9 && m < d * 1.1) }' \
  || { echo "docs/windows.md gives the setup program as $documented MB; it is $(( setup_kb / 1024 )) MB"; exit 1; }
# The setup program's version resource (its Properties): the project's version.
version="$(basename "$setup" .exe)"
version="${version#plufeltolto-setup-}"
strings -el "$setup" | grep -A1 -x 'ProductVersion' | grep -qx "$version" \
  || { echo "the setup program has no version resource with $version"; exit 1; }
# The refusal while the program runs names no button: their captions are the system's.
! grep -n 'MessageBox' "$(dirname "$0")/../../installer/plufeltolto.nsi" | grep -i 'gomb' \
  || { echo "an installer message names a button"; exit 1; }
# Add/Remove Programs: who made it, its icon, where it lies and how big it is.
entry="$("$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\plufeltolto' 2>/dev/null | tr -d '\r')"
for v in DisplayName DisplayVersion Publisher DisplayIcon InstallLocation EstimatedSize UninstallString; do
  grep -q "^ *$v " <<<"$entry" || { echo "the uninstall entry has no $v"; echo "$entry"; exit 1; }
done

# The user's data, made by the installed plutool in the data folder.
cd "$data"
"$wine" "$inst/plutool.exe" import "$(winepath -w "$sample" 2>/dev/null || echo "Z:$sample")" >import.log 2>&1 </dev/null
rm -f import.log
"$wine" "$inst/plutool.exe" config COM1 9600 >/dev/null 2>&1 </dev/null
"$wine" "$inst/plutool.exe" list >list.txt 2>&1 </dev/null
printf 'x\r\n#0\r\n' >RAPORT.TXT
[ -f PLU.db ] && [ -f KONFIG.TXT ] || { echo "the installed plutool did not run"; cat list.txt; exit 1; }
[ "$(grep -c . list.txt)" -gt 1 ] || { echo "the installed plutool listed nothing"; cat list.txt; exit 1; }
# The price list through the installed document module, into a folder of the test's own.
pdf_dir="$(mktemp -d)"
"$wine" "$inst/plutool.exe" pricelist "$(winepath -w "$pdf_dir/arlista.pdf" 2>/dev/null || echo "Z:$pdf_dir/arlista.pdf")" \
  >"$pdf_dir/pricelist.log" 2>&1 </dev/null || { echo "the installed plutool made no price list"; cat "$pdf_dir/pricelist.log"; exit 1; }
[ -s "$pdf_dir/arlista.pdf" ] || { echo "the installed plutool made no price list"; cat "$pdf_dir/pricelist.log"; exit 1; }
rm -rf "$pdf_dir"
before="$(cd "$data" && sha256sum PLU.db PLU.PX KONFIG.TXT RAPORT.TXT list.txt)"

# The window, when a display can be had: it must start and stay up (no missing DLL or plugin).
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  # A display the server chooses itself, waited for: a busy machine starts it late.
  fd_file="$(mktemp)"
  Xvfb -displayfd 9 -screen 0 1024x768x24 9>"$fd_file" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  [ -s "$fd_file" ] || { echo "Xvfb did not start"; exit 1; }
  display=":$(head -1 "$fd_file")"
  rm -f "$fd_file"
  # A server session of its own: Wine's desktop process stays on the display (or the lack of
  # one) of the session's first window, and the setup program ran without a display. The test
  # runs alone (RUN_SERIAL), so the shared server may be ended; it is made persistent again.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # Started as the Start-menu shortcut starts it: its data folder is the installer's.
  (cd / && DISPLAY="$display" exec "$wine" "$exe" -platform windows --data-folder </dev/null >/dev/null 2>&1) &
  win=$!
  # Up once its main window shows (Wine's first window takes its time on a busy machine) and
  # still running a moment later; a program that exits early never gets there.
  alive=0
  for _ in $(seq 90); do
    kill -0 "$win" 2>/dev/null || break
    if DISPLAY="$display" xdotool search --name 'PLU feltöltés' >/dev/null 2>&1; then
      sleep 2
      kill -0 "$win" 2>/dev/null && alive=1
      break
    fi
    sleep 1
  done
  if [ "$alive" -eq 1 ]; then
    # A second installation while it runs gives up and replaces nothing.
    stamp="$(sha256sum "$exe")"
    rc=0
    "$wine" "$setup" /S </dev/null >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 3 ] || { echo "the installer did not refuse while the program runs (exit $rc)"; kill "$win"; exit 1; }
    [ "$stamp" = "$(sha256sum "$exe")" ] || { echo "the running program was replaced"; kill "$win"; exit 1; }
    echo "the installer refused while the program runs"
    # So does the uninstaller, run in place (_?= the folder, unquoted, so through cmd), with
    # the installer's code: a plain uninstall.exe starts a copy of itself and exits 0 once the
    # copy runs, whatever the copy does (docs/windows.md). An empty folder is NSIS's own
    # failure, 2, which must not pass for the refusal.
    winst="$("$wine" winepath -w "$inst" 2>/dev/null | tr -d '\r')"
    [ -n "$winst" ] || { echo "no Windows path for $inst"; kill "$win"; exit 1; }
    for want in "2 " "3 $winst"; do
      rc=0
      (cd "$inst" && "$wine" cmd /c "uninstall.exe /S _?=${want#* }") </dev/null >/dev/null 2>&1 || rc=$?
      [ "$rc" -eq "${want%% *}" ] || { echo "uninstall.exe /S _?=${want#* }: exit $rc, not ${want%% *}"; kill "$win"; exit 1; }
      [ "$stamp" = "$(sha256sum "$exe")" ] || { echo "the uninstaller removed the running program"; kill "$win"; exit 1; }
    done
    echo "the uninstaller refused while the program runs (exit $rc)"
  fi
  kill "$win" 2>/dev/null || true
  wait "$win" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
  [ "$alive" -eq 1 ] || { echo "the installed window did not stay up"; exit 1; }
  echo "the installed window started"
  [ "$(find "$users" -type d -name 'PLU feltöltő' -not -path '*Start Menu*' | wc -l)" -eq 1 ] \
    || { echo "more than one data folder:"; find "$users" -type d -name 'PLU feltöltő'; exit 1; }
fi

"$wine" "$inst/uninstall.exe" /S </dev/null >/dev/null 2>&1
# The uninstaller runs from a copy of itself: wait for it to finish.
for _ in $(seq 60); do
  [ -e "$inst/plufeltolto.exe" ] || [ -e "$inst/Qt6Core.dll" ] || break
  sleep 1
done
for f in plufeltolto.exe plutool.exe Rexon.dll Qt6Core.dll uninstall.exe; do
  [ ! -e "$inst/$f" ] || { echo "left after uninstall: $f"; exit 1; }
done
[ -z "$(find "$users" -name 'PLU feltöltő.lnk')" ] || { echo "shortcut left after uninstall"; exit 1; }
after="$(cd "$data" && sha256sum PLU.db PLU.PX KONFIG.TXT RAPORT.TXT list.txt)"
[ "$before" = "$after" ] || { echo "the data folder changed"; exit 1; }
echo "uninstalled; the data folder is intact"
