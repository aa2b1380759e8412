# Sourced by the scripts that run Windows builds under Wine: a throwaway prefix of the
# build's own, no debugger dialogs, Wine's own fonts, and a virtual desktop.
#   FOLIAN_WINEPREFIX  where the prefix lives (default: build/wineprefix in the repository)
_folian_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${FOLIAN_WINEPREFIX:-$_folian_root/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver

folian_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1 </dev/null
    "$WINESERVER" -w
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 </dev/null
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 </dev/null
    "$WINESERVER" -w
  fi
  # Keep one server running so that every test process starts quickly, and start Wine's
  # background services once with no pipe to inherit: otherwise they hold the pipe of
  # the first program run through one, and a reader of that pipe never sees its end.
  "$WINESERVER" -p 2>/dev/null || true
  "$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# Starts Xvfb on a free display and exports DISPLAY; FOLIAN_XVFB_PID holds its pid.
folian_xvfb() {
  local f; f=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$f" >/dev/null 2>&1 &
  FOLIAN_XVFB_PID=$!
  local i; for i in $(seq 100); do [ -s "$f" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$f")"
  rm -f "$f"
}

folian_wine_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "${FOLIAN_XVFB_PID:-}" ] && kill "$FOLIAN_XVFB_PID" 2>/dev/null || true
}
