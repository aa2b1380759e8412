#!/usr/bin/env bash
# The benchmark: bench/run.sh [MiB] [ROUNDS] (default 100 MiB, 5 rounds). Builds the
# native release, makes a Windows-1251 book of that size and prints the converter's time
# against the floors (reading the book once and writing the same files; writing only)
# and a straightforward Python script, the EPUB against reading the book and deflating
# its entries, each one's peak memory, and the in-memory speeds
# of WinToKOI and of the kernels on the book (each way against the portable one, on its
# first 4 MiB and on the whole); then the same for a UTF-8 book of that size (--from
# utf-8 and --from auto).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset native -S "$root" >/dev/null
cmake --build "$root/build/native" --target folian-convert folian_makebook folian_floor folian_epub_floor folian_measure folian_recode_speed folian_decode_speed folian_fb2_speed >/dev/null
work="$root/build/bench-work"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/run.py" "$root/build/native" "$work" "${1:-100}" "${2:-5}"
