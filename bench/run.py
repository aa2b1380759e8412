#!/usr/bin/env python3
"""Times folian-convert against the floor (a program that only writes the same files)
and a straightforward Python script, and prints the ratios and peak memory.
run.py BUILD_DIR WORK_DIR MIB [ROUNDS]"""
import os
import shutil
import subprocess
import sys
import time


def measure(command, folder, quiet=False):
    """Runs `command` into a fresh `folder`; returns (seconds, peak resident KiB)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL if quiet else None)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit('failed: %s' % ' '.join(command))
    return seconds, usage.ru_maxrss


def best(command, folder, rounds, quiet=False):
    runs = [measure(command, folder, quiet) for _ in range(rounds)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def pages_and_floor(build, work, convert_cmd, rounds):
    """Converts once for the page sizes, then times the converter and the floor."""
    pages = os.path.join(work, 'pages')
    measure(convert_cmd + [pages], pages)
    names = sorted(os.listdir(pages), key=lambda n: int(n[4:-4]))
    sizes = os.path.join(work, 'sizes.txt')
    with open(sizes, 'w') as f:
        f.writelines('%d\n' % os.path.getsize(os.path.join(pages, n)) for n in names)
    shutil.rmtree(pages, ignore_errors=True)
    out = os.path.join(work, 'out')
    conv_s, conv_kib = best(convert_cmd + [out], out, rounds)
    floor_s, _ = best([os.path.join(build, 'bench', 'folian_floor'), sizes, out], out, rounds)
    return len(names), conv_s, conv_kib, floor_s, out


def main(build, work, mib, rounds):
    makebook = os.path.join(build, 'bench', 'folian_makebook')
    convert = os.path.join(build, 'cli', 'folian-convert')

    book = os.path.join(work, 'book.txt')
    subprocess.run([makebook, book, str(mib)], check=True)
    book_mib = os.path.getsize(book) / 2**20
    pages, conv_s, conv_kib, floor_s, out = pages_and_floor(build, work, [convert, book], rounds)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'straightforward.py')
    py_s, py_kib = best([sys.executable, script, book, out], out, 1)
    shutil.rmtree(out, ignore_errors=True)
    os.remove(book)

    print('book: %.1f MiB, %d pages' % (book_mib, pages))
    print('folian-convert:  %.3f s  (%.0f MiB/s), peak memory %.1f MiB (target <= book + 32 = %.0f MiB)'
          % (conv_s, book_mib / conv_s, conv_kib / 1024, book_mib + 32))
    print('floor:           %.3f s  -> converter / floor = %.2f (target <= 1.3)' % (floor_s, conv_s / floor_s))
    print('python script:   %.3f s  -> script / converter = %.1f, peak memory %.1f MiB'
          % (py_s, py_s / conv_s, py_kib / 1024))

    # The same prose in UTF-8: two bytes a letter, so fewer pages for the same size.
    book = os.path.join(work, 'book-utf8.txt')
    subprocess.run([makebook, book, str(mib), 'crlf', 'utf-8'], check=True)
    book_mib = os.path.getsize(book) / 2**20
    pages, conv_s, conv_kib, floor_s, out = pages_and_floor(
        build, work, [convert, '--from', 'utf-8', book], rounds)
    auto_s, _ = best([convert, '--from', 'auto', book, out], out, rounds, quiet=True)
    shutil.rmtree(out, ignore_errors=True)
    print('UTF-8 book: %.1f MiB, %d pages' % (book_mib, pages))
    print('folian-convert --from utf-8: %.3f s  (%.0f MiB/s), peak memory %.1f MiB'
          % (conv_s, book_mib / conv_s, conv_kib / 1024))
    print('floor:           %.3f s  -> converter / floor = %.2f (target <= 1.5)' % (floor_s, conv_s / floor_s))
    print('folian-convert --from auto:  %.3f s  -> auto / floor = %.2f' % (auto_s, auto_s / floor_s))
    subprocess.run([os.path.join(build, 'bench', 'folian_decode_speed'), book], check=True)
    subprocess.run([os.path.join(build, 'bench', 'folian_recode_speed')], check=True)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 3)
