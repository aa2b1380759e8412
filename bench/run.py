#!/usr/bin/env python3
"""Times folian-convert against the floor and prints the ratios and each program's own
peak memory. The honest floor reads the book once and writes the same files (count and
sizes) from a constant buffer; the write-only floor skips the reading. The programs run
in alternation, round after round, and each figure is the median of its rounds. An EPUB's
floor reads the book once and deflates the entries of the EPUB the converter made.

run.py BUILD_DIR WORK_DIR MIB [ROUNDS]"""
import os
import shutil
import statistics
import subprocess
import sys
import zipfile


class Bench:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.measure = os.path.join(build, 'bench', 'folian_measure')

    def tool(self, name):
        return os.path.join(self.build, 'bench', name)

    def run(self, command, folder, code=0):
        """Runs `command` into a fresh `folder`, expecting exit status `code` (the launcher
        gives 1 for any failure); returns (seconds, own peak resident KiB)."""
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        os.sync()  # the last run's files reach the disk now, not during this run
        done = subprocess.run([self.measure] + command, stdout=subprocess.PIPE, text=True)
        if done.returncode != code:
            sys.exit('failed: %s' % ' '.join(command))
        seconds, kib = done.stdout.split()
        return float(seconds), int(kib)

    def alternate(self, programs, rounds):
        """programs: {name: function from OUTDIR to the command}; returns {name: (median s, peak KiB)}."""
        out = os.path.join(self.work, 'out')
        runs = {name: [] for name in programs}
        for _ in range(rounds):
            for name, command in programs.items():
                runs[name].append(self.run(command(out), out))
        shutil.rmtree(out, ignore_errors=True)
        if os.environ.get('FOLIAN_BENCH_EACH'):  # every run's time, to see the spread
            for name, rs in runs.items():
                print('    %-26s %s' % (name, ' '.join('%.3f' % r[0] for r in rs)))
        return {name: (statistics.median(r[0] for r in rs), max(r[1] for r in rs), min(r[0] for r in rs))
                for name, rs in runs.items()}

    def page_sizes(self, convert):
        """Converts once; writes the pages' sizes for the floor; returns (file, page count)."""
        pages = os.path.join(self.work, 'pages')
        self.run(convert(pages), pages)
        # Pages in their order, then any other file of the run (an XHTML book's contents).
        names = sorted((n for n in os.listdir(pages) if n != '.folian.lock'), key=lambda n: (0, int(n[4:n.rindex('.')])) if n.startswith('text') else (1, 0))
        sizes = os.path.join(self.work, 'sizes.txt')
        with open(sizes, 'w') as f:
            f.writelines('%d\n' % os.path.getsize(os.path.join(pages, n)) for n in names)
        shutil.rmtree(pages, ignore_errors=True)
        return sizes, len(names)

    def compare(self, title, book, convert, target, rounds, extra=None, memory_target=None):
        sizes, pages = self.page_sizes(convert)
        floor = self.tool('folian_floor')
        programs = {'folian-convert': convert,
                    'floor (read + write)': lambda out: [floor, sizes, out, book],
                    'floor (write only)': lambda out: [floor, sizes, out]}
        programs.update(extra or {})
        result = self.alternate(programs, rounds)
        mib = os.path.getsize(book) / 2**20
        conv = result['folian-convert'][0]
        print('%s: %.1f MiB, %d pages, medians of %d alternating rounds' % (title, mib, pages, rounds))
        for name, (seconds, kib, _) in result.items():
            print('  %-28s %7.3f s  %6.0f MiB/s  peak %5.1f MiB' % (name, seconds, mib / seconds, kib / 1024))
        print('  converter / read-once floor = %.3f (target <= %.2f); / write-only floor = %.3f'
              % (conv / result['floor (read + write)'][0], target, conv / result['floor (write only)'][0]))
        # Where a one-thread floor is fast or slow by the processor it lands on, its
        # fastest run is the stricter measure.
        print('  fastest runs: converter / read-once floor = %.3f'
              % (result['folian-convert'][2] / result['floor (read + write)'][2]))
        if memory_target:
            print('  converter peak memory %.1f MiB (target <= %d MiB)' % (result['folian-convert'][1] / 1024, memory_target))
        return result

    def compare_epub(self, title, book, convert, target, rounds, memory_target):
        """An EPUB against its floor: the book read once and the EPUB's entries, unzipped
        from the one the converter made before the timing, deflated into one file."""
        made = os.path.join(self.work, 'epub')
        self.run(convert(made), made)
        epub = next(os.path.join(made, n) for n in os.listdir(made) if n.endswith('.epub'))
        entries = os.path.join(self.work, 'entries')
        shutil.rmtree(entries, ignore_errors=True)
        listing = os.path.join(self.work, 'entries.txt')
        with zipfile.ZipFile(epub) as archive, open(listing, 'w') as f:
            infos = archive.infolist()
            for info in infos:
                f.write(archive.extract(info, entries) + '\n')
        shutil.rmtree(made, ignore_errors=True)
        floor = self.tool('folian_epub_floor')
        result = self.alternate({'folian-convert': convert,
                                 'floor (read + deflate)': lambda out: [floor, listing, os.path.join(out, 'b.epub'), book]},
                                rounds)
        shutil.rmtree(entries, ignore_errors=True)
        mib = os.path.getsize(book) / 2**20
        print('%s: %.1f MiB, %d entries, medians of %d alternating rounds' % (title, mib, len(infos), rounds))
        for name, (seconds, kib, _) in result.items():
            print('  %-28s %7.3f s  %6.0f MiB/s  peak %5.1f MiB' % (name, seconds, mib / seconds, kib / 1024))
        print('  converter / read-and-deflate floor = %.3f (target <= %.2f); fastest runs: %.3f'
              % (result['folian-convert'][0] / result['floor (read + deflate)'][0], target,
                 result['folian-convert'][2] / result['floor (read + deflate)'][2]))
        print('  converter peak memory %.1f MiB (target <= %d MiB)' % (result['folian-convert'][1] / 1024, memory_target))
        return result


def make_fiction_book(prose, path):
    """A FictionBook of the prose of a UTF-8 book: its paragraphs in sections of parts and
    chapters, a poem and a note in every chapter, and the notes' body at the end."""
    with open(prose, encoding='utf-8', errors='replace') as f:
        paragraphs = [line.strip() for line in f if line.strip()]
    escape = lambda t: t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    with open(path, 'w', encoding='utf-8') as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"'
                  ' xmlns:l="http://www.w3.org/1999/xlink">\n<description><title-info><author><first-name>Иван</first-name>'
                  '<last-name>Белкин</last-name></author><book-title>Повести</book-title><lang>ru</lang></title-info>'
                  '</description>\n<body>\n')
        notes = 0
        for chapter, start in enumerate(range(0, len(paragraphs), 200)):
            if chapter % 20 == 0:
                out.write('%s<section><title><p>Часть %d</p></title>\n' % ('</section>\n' if chapter else '', chapter // 20 + 1))
            notes += 1
            out.write('<section><title><p>Глава %d</p></title>\n' % (chapter + 1))
            for k, text in enumerate(paragraphs[start:start + 200]):
                note = '<a l:href="#n%d" type="note">[%d]</a>' % (notes, notes) if k == 1 else ''
                out.write('<p>%s%s</p>\n' % (escape(text), note))
                if k == 100:
                    out.write('<poem><stanza><v>Буря мглою небо кроет,</v><v>Вихри снежные крутя;</v></stanza></poem>\n')
            out.write('</section>\n')
        out.write('</section>\n</body>\n<body name="notes">\n')
        for n in range(1, notes + 1):
            out.write('<section id="n%d"><title><p>%d</p></title><p>Примечание.</p></section>\n' % (n, n))
        out.write('</body>\n</FictionBook>\n')


def main(build, work, mib, rounds):
    bench = Bench(build, work)
    convert = os.path.join(build, 'cli', 'folian-convert')
    print('load average before: %.2f %.2f %.2f' % os.getloadavg())

    book = os.path.join(work, 'book.txt')
    subprocess.run([bench.tool('folian_makebook'), book, str(mib)], check=True)
    result = bench.compare('Windows-1251 book', book, lambda out: [convert, '--from', 'cp1251', book, out], 1.12,
                           rounds, {'folian-convert --break words':
                                    lambda out: [convert, '--from', 'cp1251', '--break', 'words', book, out],
                                    'folian-convert --from auto': lambda out: [convert, '--from', 'auto', book, out]},
                           memory_target=64)
    print('  WML --break words / exact = %.3f (target <= 1.15)'
          % (result['folian-convert --break words'][0] / result['folian-convert'][0]))
    # What telling the encoding costs: --from auto reads the same pages.
    print('  WML --from auto / --from cp1251 = %.3f (target <= 1.05)'
          % (result['folian-convert --from auto'][0] / result['folian-convert'][0]))
    # XHTML pages end between words by default; exact breaks beside them.
    xhtml = bench.compare('XHTML pages of the Windows-1251 book (between words, the default)', book,
                          lambda out: [convert, '--from', 'cp1251', '--format', 'xhtml', book, out], 1.25, rounds,
                          {'folian-convert --break exact':
                           lambda out: [convert, '--from', 'cp1251', '--format', 'xhtml', '--break', 'exact', book, out]},
                          memory_target=64)
    print('  XHTML --break exact / read-once floor = %.3f (target <= 1.30)'
          % (xhtml['folian-convert --break exact'][0] / xhtml['floor (read + write)'][0]))
    # The same book as one EPUB, against deflating its entries.
    bench.compare_epub('EPUB of the Windows-1251 book', book,
                       lambda out: [convert, '--from', 'cp1251', '--format', 'epub', book, out], 1.3, rounds, 64)
    # The most pages, and the longest contents: memory must stay small all the same.
    out = os.path.join(work, 'out')
    seconds, kib = bench.run([convert, '--from', 'cp1251', '--format', 'xhtml', '--page-length', '64', book, out], out)
    shutil.rmtree(out, ignore_errors=True)
    print('XHTML pages of 64 characters: %.3f s, peak %.1f MiB (target <= 64 MiB)' % (seconds, kib / 1024))
    out = os.path.join(work, 'out')
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'straightforward.py')
    py_s, py_kib = bench.run([sys.executable, script, book, out], out)
    print('  python script                %7.3f s  -> script / converter = %.1f, peak %.1f MiB'
          % (py_s, py_s / result['folian-convert'][0], py_kib / 1024))
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([bench.tool('folian_recode_speed'), book], check=True)
    # An output path of 127 KiB, the most one argument holds: refused before any level of
    # it is made, at once, whatever the book.
    out = os.path.join(work, 'out')
    seconds, kib = bench.run([convert, '--from', 'cp1251', book, os.path.join(out, 'a/' * 65000)], out, code=1)
    shutil.rmtree(out, ignore_errors=True)
    print('An output path of 127 KiB refused: %.3f s, peak %.1f MiB' % (seconds, kib / 1024))
    os.remove(book)

    # The same prose in UTF-8: two bytes a letter, so fewer pages for the same size.
    book = os.path.join(work, 'book-utf8.txt')
    subprocess.run([bench.tool('folian_makebook'), book, str(mib), 'crlf', 'utf-8'], check=True)
    bench.compare('UTF-8 book of Russian prose, --from utf-8', book, lambda out: [convert, '--from', 'utf-8', book, out],
                  1.25, rounds, {'folian-convert --from auto': lambda out: [convert, '--from', 'auto', book, out]},
                  memory_target=64)
    fiction_book = os.path.join(work, 'book.fb2')
    make_fiction_book(book, fiction_book)
    bench.compare('FictionBook of that prose, XHTML', fiction_book,
                  lambda out: [convert, '--format', 'xhtml', fiction_book, out], 2.0, rounds, memory_target=64)
    subprocess.run([bench.tool('folian_fb2_speed'), fiction_book], check=True)
    os.remove(fiction_book)
    print('load average after: %.2f %.2f %.2f' % os.getloadavg())
    subprocess.run([bench.tool('folian_decode_speed'), book], check=True)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 5)
