#!/usr/bin/env bash
# The settings dialog under Wine with Windows' own platform takes the keyboard when it opens:
# opened by the pop-up menu's keys, Tab, "com3" and Alt+R typed through the system write COM3
# into KONFIG.TXT. Only the main window is given the keyboard, as a click on it would; the
# dialog must take it itself.
# Usage: settings-wine.sh WINDOWS_BIN [SHOT.png]
set -euo pipefail
wine_window_name=keys
source "$(dirname "$0")/../support/wine-window.sh"
wine_window_begin "$1"
shot="$(realpath -m "${2:-$wine_window_dir/settings.png}")"
mkdir "$wine_window_dir/shop"
cd "$wine_window_dir/shop"
wine_window_start || exit 1
grep -q 'COM1:9600' KONFIG.TXT || { echo "no first-run KONFIG.TXT with COM1"; exit 1; }

fail() { echo "$1"; wine_window_shot "$shot"; exit 1; }
xdotool windowfocus --sync "$win"
for menu_key in Menu shift+F10; do
  xdotool key "$menu_key"
  sleep 0.5
  xdotool key b
  wine_window_wait 'Beállítás' 20 || fail "$menu_key then B opened no settings dialog"
  sleep 0.5
  [ "$menu_key" = Menu ] && wine_window_shot "${shot%.png}-dialog.png"
  # Rendben holds the focus at the first showing, Tab goes on to the port box; a later showing
  # has it where it was left, in the port box. Its text is emptied and the port typed.
  if [ "$menu_key" = Menu ]; then
    port=com3
    xdotool key Tab
  else
    port=com4
  fi
  xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 60 "$port"
  xdotool key alt+r
  for _ in $(seq 20); do
    grep -q "${port^^}:9600" KONFIG.TXT && break
    sleep 0.25
  done
  grep -q "${port^^}:9600" KONFIG.TXT || fail "after $menu_key, B, $port, Alt+R KONFIG.TXT holds: $(tr -d '\r' <KONFIG.TXT)"
  for _ in $(seq 20); do
    xdotool search --onlyvisible --name 'Beállítás' >/dev/null 2>&1 || break
    sleep 0.25
  done
  ! xdotool search --onlyvisible --name 'Beállítás' >/dev/null 2>&1 || fail "the dialog stayed open"
  echo "$menu_key, B, $port into the port box, Alt+R: KONFIG.TXT holds ${port^^}:9600"
done
wine_window_shot "$shot"
xdotool key alt+k
for _ in $(seq 20); do kill -0 "$app" 2>/dev/null || break; sleep 0.5; done
