#!/usr/bin/env bash
# Starts the window (build/win64/app/Folian.exe) under Wine on a private Xvfb and saves
# a screenshot of the desktop to build/artifacts/window.png.
#   FOLIAN_WINEPREFIX  the Wine prefix to use (default: build/wineprefix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=${1:-$root/build/win64/app/Folian.exe}
out=$root/build/artifacts/window.png
[ -f "$exe" ] || { echo "no $exe: build the win64 preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
if locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then export LC_ALL=ru_RU.UTF-8; fi
folian_xvfb
trap folian_wine_stop EXIT
folian_wine_prefix

"$WINE" "$exe" </dev/null >/dev/null 2>&1 &
# The window is up once Wine's desktop shows more than its background colour.
for _ in $(seq 60); do
  sleep 0.5
  colours=$(import -window root -crop 360x280+332+244 +repage -format '%k' info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 8 ] && break
done
sleep 1
import -window root "$out"
echo "$out"
