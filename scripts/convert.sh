#!/usr/bin/env bash
# Builds the command-line converter and converts a book:
#   scripts/convert.sh [BOOK] [OUTDIR]
# BOOK defaults to the sample book samples/folian-guide.txt, OUTDIR to out/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
book=${1:-$root/samples/folian-guide.txt}
out=${2:-$root/out}
# The compilers and the libraries the build links (cmake/Dependencies.cmake).
need=()
for p in cmake ninja-build g++ libexpat1-dev zlib1g-dev libminizip-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
# A plain Release build, as a user makes it; quiet when it works, the whole log when not.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$root/build/convert" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLIAN_TESTS=OFF -DFOLIAN_BENCH=OFF &&
       cmake --build "$root/build/convert" --target folian-convert; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "convert.sh: building folian-convert failed (the log is above)" >&2
  exit 1
fi
"$root/build/convert/cli/folian-convert" "$book" "$out"
