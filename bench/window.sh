#!/usr/bin/env bash
# The window's route against the command line, both as x86_64 Windows programs under the
# same Wine: bench/window.sh [MiB] [ROUNDS] (default 20 MiB, 5 rounds). Prints the median
# seconds from pressing the convert button to the completion message, and those of
# folian-convert.exe on the same book into the same folder, in alternating rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-20}
rounds=${2:-5}
cd "$root"
cmake --preset native >/dev/null
cmake --build build/native --target folian_makebook >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target folian_window_route folian-convert >/dev/null
. scripts/wine-env.sh
export LC_ALL=ru_RU.UTF-8
folian_xvfb
trap folian_wine_stop EXIT
folian_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"; folian_wine_stop' EXIT
build/native/bench/folian_makebook "$work/book.txt" "$mib"
python3 - "$work" "$rounds" <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, rounds = sys.argv[1], int(sys.argv[2])
wine = os.environ['WINE']
book, out = os.path.join(work, 'book.txt'), os.path.join(work, 'out')
window = ['build/win64/bench/folian_window_route.exe', book, out]
cli = ['build/win64/cli/folian-convert.exe', book, out]
times = {'window': [], 'folian-convert.exe': []}
pages = set()
for _ in range(rounds):
    for name, command in (('window', window), ('folian-convert.exe', cli)):
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        done = subprocess.run([wine] + command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit('failed: %s' % name)
        # The window's own figure is from the press to the message; the command line's
        # is the whole process, its start under Wine included.
        times[name].append(float(done.stdout) if name == 'window' else seconds)
        pages.add(len(os.listdir(out)))
print('load average: %.2f %.2f %.2f' % os.getloadavg())
print('book: %.0f MiB, pages %s' % (os.path.getsize(book) / 2**20, sorted(pages)))
w, c = statistics.median(times['window']), statistics.median(times['folian-convert.exe'])
print('window (press to message): %.3f s   folian-convert.exe: %.3f s   window / command line = %.2f (target <= 1.3)'
      % (w, c, w / c))
PY
