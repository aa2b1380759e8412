# Sourced by the scripts that run Windows builds under Wine: a throwaway prefix of the
# build's own, no debugger dialogs, Wine's own fonts, and a virtual desktop.
#   FOLIAN_WINE_ARCH   win64 (default): the x86_64 programs, loader wine64, prefix build/wineprefix;
#                      win32: the i686 programs, the 32-bit loader in a 32-bit prefix of its
#                      own, build/wineprefix32 (a WoW64 prefix would run them through wine64)
#   FOLIAN_WINEPREFIX  where the prefix lives (default: as above)
_folian_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${FOLIAN_WINE_ARCH:-win64}" = win32 ]; then
  export WINEARCH=win32
  export WINEPREFIX=${FOLIAN_WINEPREFIX:-$_folian_root/build/wineprefix32}
  export WINE=/usr/lib/wine/wine
else
  unset WINEARCH
  export WINEPREFIX=${FOLIAN_WINEPREFIX:-$_folian_root/build/wineprefix}
  export WINE=/usr/lib/wine/wine64
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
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
  # Keep the desktop up until the server ends (tests/support/HoldDesktop.cpp says why),
  # and wait until it is.
  local holder=$_folian_root/build/${FOLIAN_WINE_ARCH:-win64}/tests/folian_hold_desktop.exe
  if [ -f "$holder" ]; then
    "$WINE" "$holder" </dev/null >/dev/null 2>&1 &
    local i; for i in $(seq 100); do pgrep -f 'explorer.exe /desktop' >/dev/null && break; sleep 0.1; done
  fi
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
