#!/usr/bin/env bash
# Checks that the i686 executables users get import nothing beyond Windows' own DLLs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|ole32|oleaut32|advapi32|msvcrt|shlwapi|uxtheme|version|api-ms-win-.*)\.dll$'
status=0
for exe in "$root/build/win32/app/Folian.exe" "$root/build/win32/cli/folian-convert.exe"; do
  if [ ! -f "$exe" ]; then
    [ "$(basename "$exe")" = Folian.exe ] && { echo "missing $exe: build the win32 preset first" >&2; status=1; }
    continue
  fi
  # objdump translates "DLL Name" in other locales.
  dlls=$(LC_ALL=C i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "$(basename "$exe"): no imports found in objdump's output" >&2
    status=1
    continue
  fi
  bad=$(printf '%s\n' "$dlls" | tr 'A-Z' 'a-z' | grep -v -E "$allowed" || true)
  echo "$(basename "$exe"): $(printf '%s ' $dlls)"
  if [ -n "$bad" ]; then
    echo "  imports beyond the system DLLs: $bad" >&2
    status=1
  fi
done
exit $status
