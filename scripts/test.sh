#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: what a user
# runs (the README's first command in a fresh copy, a plain Release build), then
# native, under AddressSanitizer and UndefinedBehaviorSanitizer, under ThreadSanitizer,
# the fuzzer for a short while, the 32-bit code of the i686 exe as a Linux i686 build
# under qemu-user on three processor models (one for each kernel), the i686 Windows
# build with its imports checked, the x86_64 Windows build with the core's and the
# window's tests under Wine on a private Xvfb, and the same tests against the i686 build
# under 32-bit Wine where this machine runs 32-bit programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
step() { printf '\n=== %s\n' "$*"; }

step "Installing what is missing"
bash scripts/install-deps.sh

step "Formatting (clang-format)"
bash scripts/check-format.sh

step "As a user builds it: the README's first command in a fresh copy, a plain Release build"
bash scripts/check-user-build.sh

step "Native build and tests"
cmake --preset native
cmake --build --preset native
ctest --preset native -j2

step "XHTML pages in a real browser (headless Chromium)"
python3 scripts/browser-test.py

step "XHTML pages judged by outside tools (xmllint, the Nu HTML Checker, axe-core in Chromium)"
bash scripts/check-pages.sh

step "WML pages compiled by a WAP gateway's WML compiler (wml_tester)"
bash scripts/check-wml.sh

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset native-asan
cmake --build --preset native-asan
ctest --preset native-asan -j2

step "ThreadSanitizer"
cmake --preset native-tsan
cmake --build --preset native-tsan
ctest --preset native-tsan -j2

step "Fuzzing pages for ${FOLIAN_FUZZ_SECONDS:-30} s"
cmake --preset fuzz -DFOLIAN_FUZZ_SECONDS="${FOLIAN_FUZZ_SECONDS:-30}"
cmake --build --preset fuzz
ctest --test-dir build/fuzz --output-on-failure

step "Linux i686 under qemu-user: the exe's 32-bit code on any machine, with each kernel"
bash scripts/test-i686.sh

step "Windows i686: the program users get"
cmake --preset win32
cmake --build --preset win32
bash scripts/check-imports.sh

# Runs every Windows test of one build ($1: win64 or win32) under Wine on a private Xvfb.
wine_tests() (
  export FOLIAN_WINE_ARCH=$1
  # shellcheck source=wine-env.sh
  . scripts/wine-env.sh
  export LC_ALL=ru_RU.UTF-8
  folian_xvfb
  trap folian_wine_stop EXIT
  folian_wine_prefix
  ctest --preset "$1"
)

step "Windows x86_64 under Wine"
cmake --preset win64
cmake --build --preset win64
wine_tests win64
bash scripts/screenshot-window.sh

step "Windows i686 under 32-bit Wine: the program users get"
if why=$(bash scripts/runs-32-bit.sh); then
  if [ ! -x /usr/lib/wine/wine ]; then
    echo "This machine runs 32-bit programs but has no 32-bit Wine: run scripts/install-deps.sh" >&2
    exit 1
  fi
  wine_tests win32
  FOLIAN_WINE_ARCH=win32 bash scripts/screenshot-window.sh build/win32/app/Folian.exe window-i686
else
  echo "The i686 tests are not run: $why."
fi
echo "All tests passed."
