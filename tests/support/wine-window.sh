# Sourced by the tests that drive the Windows build's window under Wine with Windows' own
# platform, on an Xvfb display of their own, through real key events (xdotool sends them to the
# X server, which hands them to the window holding the keyboard).
#   wine_window_begin BUILD_BIN    a prefix of the test's own (BUILD_BIN/../wineprefix-NAME,
#                                  NAME from $wine_window_name) with its own server, and Xvfb
#   wine_window_start ARGS...      plufeltolto.exe -platform windows in the current folder;
#                                  sets $win (the main window) and $app
#   wine_window_wait TITLE         the id of a window of that title, waited for ($found)
#   wine_window_shot FILE.png      the display as it is
# Wine's desktop process stays on the display of the first window of a server session, so the
# test has a prefix and a server of its own and runs beside the other tests.
wine_window_begin() {
  wine_bin="$(realpath -m "$1")"
  wine_dir="$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")"
  export PATH="$PATH:$wine_dir:/usr/lib/wine"
  export WINEPREFIX="$(dirname "$wine_bin")/wineprefix-${wine_window_name:?}" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wine_run="$(dirname "$(realpath -m "${BASH_SOURCE[0]}")")/../../scripts/wine-run.sh"
  for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh --windows)"; exit 1; }
  done
  wine_window_dir="$(mktemp -d)"
  xvfb="" app=""
  trap wine_window_end EXIT
  bash "$(dirname "$wine_run")/wine-prefix.sh"
  Xvfb -displayfd 9 -screen 0 1024x768x24 9>"$wine_window_dir/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$wine_window_dir/display" ] && break; sleep 0.1; done
  [ -s "$wine_window_dir/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -1 "$wine_window_dir/display")"
}

wine_window_end() {
  [ -z "$app" ] || { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$wine_window_dir"
}

wine_window_wait() {
  found=""
  for _ in $(seq "${2:-120}"); do
    found="$(xdotool search --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$found" ] && return 0
    sleep 0.5
  done
  return 1
}

wine_window_shot() { import -window root "$1" 2>/dev/null || true; }

# Wine's first window in a server takes its time, more so on a busy machine; a start that
# shows nothing within a minute is tried once more.
wine_window_start() {
  win=""
  for attempt in 1 2; do
    "$wine_run" "$wine_bin/plufeltolto.exe" -platform windows "$@" >"$wine_window_dir/window.log" 2>&1 &
    app=$!
    if wine_window_wait 'PLU feltöltés'; then
      win="$found"
      sleep 2   # the window's first painting and its start-up work
      return 0
    fi
    echo "attempt $attempt: the window did not open on $DISPLAY"
    cat "$wine_window_dir/window.log"
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  done
  return 1
}
