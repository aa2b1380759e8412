#!/usr/bin/env python3
"""Times folian-convert against the floor (a program that only writes the same files)
and a straightforward Python script, and prints the ratios and peak memory.
run.py BUILD_DIR WORK_DIR MIB [ROUNDS]"""
import os
import shutil
import subprocess
import sys
import time


def measure(command, folder):
    """Runs `command` into a fresh `folder`; returns (seconds, peak resident KiB)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit('failed: %s' % ' '.join(command))
    return seconds, usage.ru_maxrss


def best(command, folder, rounds):
    runs = [measure(command, folder) for _ in range(rounds)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def main(build, work, mib, rounds):
    book = os.path.join(work, 'book.txt')
    subprocess.run([os.path.join(build, 'bench', 'folian_makebook'), book, str(mib)], check=True)
    book_mib = os.path.getsize(book) / 2**20
    convert = os.path.join(build, 'cli', 'folian-convert')

    # One conversion first, for the sizes of the pages that the floor writes again.
    pages = os.path.join(work, 'pages')
    measure([convert, book, pages], pages)
    names = sorted(os.listdir(pages), key=lambda n: int(n[4:-4]))
    with open(os.path.join(work, 'sizes.txt'), 'w') as f:
        f.writelines('%d\n' % os.path.getsize(os.path.join(pages, n)) for n in names)

    out = os.path.join(work, 'out')
    conv_s, conv_kib = best([convert, book, out], out, rounds)
    floor_s, _ = best([os.path.join(build, 'bench', 'folian_floor'), os.path.join(work, 'sizes.txt'), out], out, rounds)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'straightforward.py')
    py_s, py_kib = best([sys.executable, script, book, out], out, 1)
    shutil.rmtree(out, ignore_errors=True)

    print('book: %.1f MiB, %d pages' % (book_mib, len(names)))
    print('folian-convert:  %.3f s  (%.0f MiB/s), peak memory %.1f MiB (target <= book + 32 = %.0f MiB)'
          % (conv_s, book_mib / conv_s, conv_kib / 1024, book_mib + 32))
    print('floor:           %.3f s  -> converter / floor = %.2f (target <= 1.3)' % (floor_s, conv_s / floor_s))
    print('python script:   %.3f s  -> script / converter = %.1f, peak memory %.1f MiB'
          % (py_s, py_s / conv_s, py_kib / 1024))
    subprocess.run([os.path.join(build, 'bench', 'folian_recode_speed')], check=True)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 3)
