#!/usr/bin/env bash
# The benchmark: bench/run.sh [MiB] (default 100). Builds the native release, makes a
# Windows-1251 book of that size and prints the converter's time against the floor and
# a straightforward Python script, its peak memory, and WinToKOI's speed in memory; then
# the same for a UTF-8 book of that size (--from utf-8 and --from auto against the floor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset native -S "$root" >/dev/null
cmake --build "$root/build/native" --target folian-convert folian_makebook folian_floor folian_recode_speed folian_decode_speed >/dev/null
work="$root/build/bench-work"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/run.py" "$root/build/native" "$work" "${1:-100}" "${2:-3}"
