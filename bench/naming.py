#!/usr/bin/env python3
"""Times the naming of a batch's folders: N tiny books all named book.txt (d0/book.txt,
d1/book.txt, ...), whose folders become book, book-2, ..., book-N, against N books of
distinct names (book0.txt, book1.txt, ...). Each set is converted by one run of
folian-convert into a fresh folder; the two times should differ little.

naming.py FOLIAN_CONVERT [N]   (N is 10000 by default)"""
import os
import subprocess
import sys
import tempfile
import time


def fitting_count(args, limit):
    """How many of `args` one exec takes beside the environment: each argument's bytes,
    its terminating zero and its pointer, with a margin for the rest."""
    room = limit - sum(len(k) + len(v) + 2 + 8 for k, v in os.environ.items()) - 4096
    count = 0
    for arg in args:
        room -= len(os.fsencode(arg)) + 1 + 8
        if room < 0:
            break
        count += 1
    return count


def make_books(folder, paths):
    for path in paths:
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(b'x\r\n')


def convert(program, folder, books, outdir):
    """Runs program BOOKS... OUTDIR in `folder`; returns the seconds it took."""
    start = time.perf_counter()
    done = subprocess.run([program] + books + [outdir], cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.stderr.buffer.write(done.stderr[-2000:])
        sys.exit('%s failed with status %d' % (program, done.returncode))
    made = len(os.listdir(os.path.join(folder, outdir)))
    if made != len(books):
        sys.exit('%d folders in %s, not %d' % (made, outdir, len(books)))
    return seconds


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) == 3 else 10000
    alike = ['alike/d%d/book.txt' % i for i in range(n)]
    distinct = ['distinct/book%d.txt' % i for i in range(n)]
    limit = os.sysconf('SC_ARG_MAX')
    fits = min(fitting_count(alike + ['out-alike'], limit), fitting_count(distinct + ['out-distinct'], limit))
    if fits <= n:
        n = fits - 1
        print('%d books at most fit in one command line' % n)
        alike, distinct = alike[:n], distinct[:n]
    with tempfile.TemporaryDirectory(prefix='folian-naming-') as folder:
        make_books(folder, alike + distinct)
        alike_seconds = convert(program, folder, alike, 'out-alike')
        distinct_seconds = convert(program, folder, distinct, 'out-distinct')
    print('%d books named alike: %.2f s; %d distinct: %.2f s; ratio %.2f' %
          (n, alike_seconds, n, distinct_seconds, alike_seconds / distinct_seconds))


if __name__ == '__main__':
    main()
