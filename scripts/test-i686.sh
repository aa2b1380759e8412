#!/usr/bin/env bash
# The 32-bit code of the i686 exe that users get, tested on any x86_64 machine, whether
# or not its kernel runs 32-bit programs: the core and the command line built for Linux
# i686 on the exe's baseline, and every test run under qemu-user once for each processor
# model that has the dispatcher pick another kernel (pentium2: the portable ones, no SSE
# at all; core2duo: SSSE3; Haswell: AVX2). A step of scripts/test.sh; it needs
# g++-multilib and qemu-user-static (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset native-i686
cmake --build --preset native-i686
for cpu in pentium2 core2duo haswell; do
  echo "--- under qemu-i386 -cpu $cpu"
  ctest --preset "native-i686-$cpu" -j2
done
