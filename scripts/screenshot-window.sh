#!/usr/bin/env bash
# Starts the window under Wine on a private Xvfb and saves screenshots of the desktop:
# scripts/screenshot-window.sh [EXE [NAME]] writes build/artifacts/NAME.png at 96 pixels
# per inch and build/artifacts/NAME-144dpi.png at 144 (default: build/win64/app/Folian.exe,
# "window"). The i686 exe runs with FOLIAN_WINE_ARCH=win32 (see wine-env.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=${1:-$root/build/win64/app/Folian.exe}
name=${2:-window}
artifacts=$root/build/artifacts
[ -f "$exe" ] || { echo "no $exe: build its preset first" >&2; exit 1; }
mkdir -p "$artifacts"

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
if locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then export LC_ALL=ru_RU.UTF-8; fi

# Wine takes a program's screen density from the current user's LogPixels as it starts.
desktop='HKCU\Control Panel\Desktop'
density_saved=no
previous_density=
set_density() {
  if [ "$density_saved" = no ]; then
    previous_density=$("$WINE" reg query "$desktop" /v LogPixels </dev/null 2>/dev/null | tr -d '\r' |
      awk '$1 == "LogPixels" { print $3 }' || true)
    density_saved=yes
  fi
  "$WINE" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}
restore_density() {
  [ "$density_saved" = yes ] || return 0
  if [ -n "$previous_density" ]; then
    "$WINE" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$((previous_density))" /f </dev/null >/dev/null 2>&1
  else
    "$WINE" reg delete "$desktop" /v LogPixels /f </dev/null >/dev/null 2>&1 || true
  fi
  density_saved=no
}

folian_xvfb
trap 'restore_density; folian_wine_stop' EXIT
folian_wine_prefix

# Starts the window, waits until Wine's desktop shows more than its background colour
# around the centre, saves the screenshot to $1 and ends the window.
shoot() {
  "$WINE" "$exe" </dev/null >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 60); do
    sleep 0.5
    colours=$(import -window root -crop 360x280+332+244 +repage -format '%k' info: 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 8 ] && break
  done
  sleep 1
  import -window root "$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$1"
}

shoot "$artifacts/$name.png"
set_density 144
shoot "$artifacts/$name-144dpi.png"
restore_density
