#!/usr/bin/env bash
# Builds as a user does, in a fresh copy of the source with no build tree and no
# developer preset: runs the README's first command there and checks every page it
# wrote, then makes a plain Release build of every native target (warnings stay
# warnings there, so this is what a user's compiler sees).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/folian
mkdir -p "$copy"
# The files a clone would hold (tracked ones, and new ones not ignored yet).
(cd "$root" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$root" && xargs -0 cp --parents -t "$copy" 2>/dev/null || true)

first=$(awk '/^```sh/{getline; print; exit}' "$root/README.md" | sed 's/[[:space:]]*#.*$//')
echo "README's first command: $first"
(cd "$copy" && bash -c "$first")
python3 "$root/scripts/check-pages.py" "$copy/out"

cmake -S "$copy" -B "$work/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/release"
echo "A plain Release build of every native target succeeded."
