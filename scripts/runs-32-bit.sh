#!/usr/bin/env bash
# Whether this machine's kernel runs 32-bit x86 programs, found out by running one: a
# 96-byte static i386 ELF that exits with code 42. Exit 0 when it runs; otherwise prints
# why not in one line and exits 1. (Some kernels have IA-32 emulation switched off, and
# the exec then fails with "Exec format error".)
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'\
'\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00'\
'\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00'\
'\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$dir/exit42"
chmod +x "$dir/exit42"
error=$("$dir/exit42" 2>&1)
status=$?
if [ "$status" -eq 42 ]; then exit 0; fi
error=${error##*: }
echo "this machine's kernel does not run 32-bit programs (${error:-exit code $status})"
exit 1
