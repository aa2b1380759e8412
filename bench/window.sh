#!/usr/bin/env bash
# The window's route against the command line, both as Windows programs under the same
# Wine: bench/window.sh [MiB] [ROUNDS] (default 20 MiB, 7 rounds), the x86_64 build; with
# FOLIAN_WINE_ARCH=win32 the i686 one under 32-bit Wine. In alternating rounds, on the
# same book into the same folder, it times
#   - the window from pressing the convert button to the completion message,
#   - the window's whole process (start, window, conversion, message, end), and within
#     it the making and showing of the window before the press,
#   - folian-convert.exe --from cp1251 (the window's encoding) as a whole process,
# and prints the medians and the two ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-20}
rounds=${2:-7}
arch=${FOLIAN_WINE_ARCH:-win64}
cd "$root"
cmake --preset native >/dev/null
cmake --build build/native --target folian_makebook >/dev/null
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch" --target folian_window_route folian-convert folian_hold_desktop >/dev/null
. scripts/wine-env.sh
export LC_ALL=ru_RU.UTF-8
folian_xvfb
work=$(mktemp -d)
trap 'rm -rf "$work"; folian_wine_stop' EXIT
folian_wine_prefix
build/native/bench/folian_makebook "$work/book.txt" "$mib"
python3 - "$work" "$rounds" "$arch" <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, rounds, arch = sys.argv[1], int(sys.argv[2]), sys.argv[3]
wine = os.environ['WINE']
book, out = os.path.join(work, 'book.txt'), os.path.join(work, 'out')
window = ['build/%s/bench/folian_window_route.exe' % arch, book, out]
cli = ['build/%s/cli/folian-convert.exe' % arch, '--from', 'cp1251', book, out]
times = {'press': [], 'setup': [], 'window': [], 'cli': []}
pages = set()
for _ in range(rounds):
    for name, command in (('window', window), ('cli', cli)):
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        done = subprocess.run([wine] + command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit('failed: %s' % name)
        times[name].append(seconds)
        if name == 'window':
            press, setup = done.stdout.split()
            times['press'].append(float(press))
            times['setup'].append(float(setup))
        pages.add(len(os.listdir(out)))
print('%s build, load average: %.2f %.2f %.2f' % ((arch,) + os.getloadavg()))
print('book: %.0f MiB, pages %s, %d rounds' % (os.path.getsize(book) / 2**20, sorted(pages), rounds))
p, s, w, c = (statistics.median(times[k]) for k in ('press', 'setup', 'window', 'cli'))
print('window, press to message: %.3f s   window process: %.3f s (of it %.3f s making and showing the window)'
      % (p, w, s))
print('folian-convert.exe process: %.3f s' % c)
print('press to message / command line = %.2f   window process / command line = %.2f   (target <= 1.2)'
      % (p / c, w / c))
PY
