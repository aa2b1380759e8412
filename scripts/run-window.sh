#!/usr/bin/env bash
# Builds the window for x86_64 Windows and opens it under Wine: one command on Debian.
# Installs what is missing when run as root; uses a private Xvfb when there is no DISPLAY.
#   FOLIAN_WINEPREFIX  the Wine prefix to use (default: build/wineprefix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine xvfb cmake ninja-build googletest locales)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The window's Russian texts want a Cyrillic code page, as on a Russian Windows.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
  if [ "$(id -u)" -eq 0 ]; then localedef -i ru_RU -f UTF-8 ru_RU.UTF-8; fi
fi
locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$' && export LC_ALL=ru_RU.UTF-8

cd "$root"
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Folian

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
if [ -z "${DISPLAY:-}" ]; then
  folian_xvfb
  echo "no DISPLAY: the window runs on the private Xvfb $DISPLAY" >&2
  trap folian_wine_stop EXIT
fi
folian_wine_prefix
"$WINE" "$root/build/win64/app/Folian.exe"
