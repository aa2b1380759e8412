#!/usr/bin/env python3
"""Hostile but ordinary situations, against the real folian-convert: whatever stops a
run, every page left on disk is whole and nothing else is left; the book is never
written over; nothing is written through a link; nothing hangs.

    hostile.py CONVERT                 the native program
    hostile.py --wine WINE CONVERT     the Windows program under Wine (the cases that
                                       exist on Windows)
    hostile.py --emulator EMULATOR CONVERT   a Linux program for another processor under
                                       its emulator (qemu-i386-static)
"""
import argparse
import dataclasses
import fcntl
import io
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import typing
import unittest
import zipfile
import xml.etree.ElementTree as ET

CONVERT: list = []  # the command that runs the program
WINDOWS = False
SANITIZED = False  # the program is built with AddressSanitizer or ThreadSanitizer
EMULATED = False  # the program runs under an emulator, whose own memory counts in the peak
SEP = "/"

# A line of Windows-1251 text with characters that need escaping: «Строка N &<$»•
LINE = b"\xab\xd1\xf2\xf0\xee\xea\xe0 %d &<$\xbb\x95 and some more words to make a line\r\n"


def book_bytes(size):
    lines = []
    total = 0
    for i in range(size // 40 + 1):
        lines.append(LINE % i)
        total += len(lines[-1])
        if total >= size:
            break
    return b"".join(lines)


SMALL = book_bytes(3 * 9216 - 100)  # three pages
BIG_MIB = 100


XHTML = "{http://www.w3.org/1999/xhtml}"
LOCK = ".folian.lock"  # the lock a run holds in its folder, left there unheld after


def run_files(folder):
    """The names in `folder` but the lock that runs leave there."""
    return [n for n in os.listdir(folder) if n != LOCK]


def assert_pages_whole(test, folder, pages=None, ext="wml"):
    """Every entry of `folder` is a page text0.EXT .. textN-1.EXT with no gap (and for
    XHTML pages their contents, index.html), each a whole, well-formed document linking
    to the next; nothing else is there."""
    names = run_files(folder) if os.path.isdir(folder) else []
    numbers = sorted(int(m.group(1)) for n in names if (m := re.fullmatch(rf"text(0|[1-9]\d*)\.{ext}", n)))
    others = set(names) - {f"text{n}.{ext}" for n in numbers} - ({"index.html"} if ext == "html" else set())
    test.assertEqual(others, set(), f"not only pages in {folder}")
    test.assertEqual(numbers, list(range(len(numbers))), f"pages with a gap in {folder}")
    if pages is not None:
        test.assertEqual(len(numbers), pages, folder)
    for n in numbers:
        path = os.path.join(folder, f"text{n}.{ext}")
        with open(path, "rb") as f:
            data = f.read()
        test.assertTrue(data.endswith(b"</card></wml>\r\n" if ext == "wml" else b"</html>\n"), f"{path} is cut short")
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            test.fail(f"{path} is not well-formed: {e}")
        if ext == "wml":
            test.assertEqual(root.find("card").get("id"), f"p{n}", path)
            test.assertEqual([a.get("href") for a in root.iter("a")], [f"text{n + 1}.wml"], path)
        else:
            title = root.find(f"{XHTML}head/{XHTML}title").text
            test.assertRegex(title, rf" {n + 1}/\d+$", path)
            test.assertEqual({a.get("rel"): a.get("href") for a in root.iter(XHTML + "a")}.get("next"),
                             None if title.endswith(f"/{n + 1}") else f"text{n + 1}.html", path)
    return len(numbers)


def read_bytes_of(pid):
    try:
        with open(f"/proc/{pid}/io") as f:
            return int(re.search(r"rchar: (\d+)", f.read()).group(1))
    except OSError:
        return 0


def count_pages(folder, new_only=False):
    """Pages in `folder`; with `new_only`, those written since the folder was prepared
    (preparing dates its pages 1970)."""
    try:
        with os.scandir(folder) as entries:
            return sum(1 for e in entries if e.name.startswith("text") and (not new_only or e.stat().st_mtime > 1))
    except OSError:
        return 0


def can_mount():
    try:
        return subprocess.run(["unshare", "--mount", "true"], capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


@dataclasses.dataclass
class Case:
    name: str
    args: list                     # paths relative to the case's folder, where the program runs
    code: int = 0
    err: typing.Optional[str] = None  # stderr, exactly; "{sep}" is the platform's separator
    err_match: typing.Optional[str] = None  # or a pattern it must match whole
    reads: tuple = ()  # books (may be {big}) whose "reading NAME as Windows-1251" lines come before err
    prepare: typing.Optional[typing.Callable] = None  # (folder) before the run
    check: typing.Optional[typing.Callable] = None    # (test, folder, result) after it
    pages: typing.Optional[str] = None  # a folder whose pages must all be whole
    ext: str = "wml"                    # of those pages
    page_count: typing.Optional[int] = None
    stdin: typing.Optional[str] = None  # "file:NAME" or "pipe:NAME" (NAME may be {big})
    env: typing.Optional[dict] = None   # added to the program's environment
    stop: typing.Optional[tuple] = None  # (signal, ("read", bytes) or ("pages", n)) in OUT
    file_limit: typing.Optional[int] = None  # RLIMIT_FSIZE in bytes
    fd_limit: typing.Optional[int] = None    # RLIMIT_NOFILE
    memory_limit: typing.Optional[int] = None  # RLIMIT_AS in bytes
    full_disk: bool = False          # OUT on a small filesystem of its own
    full_temp: bool = False          # TMPDIR on a small filesystem of its own
    shrink_at: typing.Optional[int] = None  # the book cut short once this many pages exist
    nul_at: typing.Optional[int] = None  # a NUL written into the book's middle once this many pages exist
    written: bytes = b"\0"              # or this byte
    closed: tuple = ()                   # standard descriptors closed in the program
    stdout: typing.Optional[str] = None  # a file for the program's stdout instead of a capture
    disk_kib: int = 1024                 # the size of the small filesystem (full_disk)
    meanwhile: typing.Optional[list] = None  # a run made while the case's run is paused (stop with SIGSTOP)
    seconds: float = 60              # nothing may take longer (a hang)
    windows: bool = True             # the case exists on Windows
    linux: bool = True               # the case exists on Linux
    sanitized: bool = True           # the case runs under the sanitizers too
    emulated: bool = True            # the case runs under an emulator too
    measured: bool = False           # the program's own peak memory is taken (peak_kib)


FB2_HEAD = b'<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><section>'
FB2_SMALL = (FB2_HEAD + "<title><p>Глава 1</p></title><p>Текст главы.</p></section></body></FictionBook>".encode())
# With its own title, which names its pages whatever the file (or standard input) is called.
FB2_TITLED = FB2_SMALL.replace(b"<body>", "<description><title-info><book-title>Книга</book-title></title-info>"
                                          "</description><body>".encode(), 1)
BILLION_LAUGHS = (b'<?xml version="1.0"?><!DOCTYPE FictionBook [<!ENTITY a "' + b"a" * 32 + b'">' +
                  b"".join(b"<!ENTITY %c \"%s\">" % (c, (b"&%c;" % (c - 1)) * 10) for c in range(ord("b"), ord("l"))) +
                  b"]>" + FB2_HEAD + b"<p>&k;</p></section></body></FictionBook>")


def zip_of(entries):
    """A zip archive of (name, bytes) entries, deflated."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return buffer.getvalue()


def reading(book):
    """What the program says of a book that it reads as Windows-1251, as it does SMALL and
    the big book by default."""
    return f"folian-convert: reading {book} as Windows-1251\n"


def without_paragraphs(stderr):
    """stderr without the lines that say how an XHTML book's lines make paragraphs, each
    right after the line that says the book is read (the command line's own tests check
    them)."""
    return re.sub(r"(?m)^(folian-convert: reading (.+?) as [^\n]*\n)folian-convert: \2 has "
                  r"(?:wrapped lines: joined into paragraphs|one paragraph a line|lines that stand as they are)\n", r"\1", stderr)


def stop_said_pages(used):
    """The stop's note says how many whole pages of the book the run wrote (in a used
    folder, those written since it was prepared)."""
    def check(test, folder, result):
        said = re.search(r"stopped; (\d+) whole pages? of the book (is|are) in out\n", result.stderr.decode())
        test.assertIsNotNone(said, result.stderr)
        test.assertEqual(int(said.group(1)), count_pages(os.path.join(folder, "out"), new_only=used))
        test.assertEqual(said.group(2), "is" if said.group(1) == "1" else "are")
    return check


STOPPED = r"folian-convert: stopped; \d+ whole pages? of the book (is|are) in out\n"


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def small_book(folder, name="book.txt"):
    write(folder, name, SMALL)


def book_at_text0(folder):
    write(folder, "out/text0.wml", SMALL)


def hard_link_at_text1(folder):
    small_book(folder)
    os.makedirs(os.path.join(folder, "out"))
    os.link(os.path.join(folder, "book.txt"), os.path.join(folder, "out", "text1.wml"))


def symlink_to_book_at_text0(folder):
    small_book(folder)
    os.makedirs(os.path.join(folder, "out"))
    os.symlink(os.path.join("..", "book.txt"), os.path.join(folder, "out", "text0.wml"))


def book_through_symlink(folder):
    book_at_text0(folder)
    os.symlink(os.path.join("out", "text0.wml"), os.path.join(folder, "link.txt"))


def book_at(name):
    return lambda folder: write(folder, "out/" + name, SMALL)


def hard_link_at(name):
    def prepare(folder):
        small_book(folder)
        os.makedirs(os.path.join(folder, "out"))
        os.link(os.path.join(folder, "book.txt"), os.path.join(folder, "out", name))
    return prepare


def book_at_text9(folder):
    write(folder, "out/text9.wml", SMALL)


def pages_of_a_shorter_book(folder, options=()):
    """OUT with the first 3000 pages of the big book (pages of 1024 characters)."""
    with open(BIG, "rb") as f:
        write(folder, "shorter.txt", f.read(3000 * 1024 - 100))
    result = run([*options, "--page-length", "1024", "shorter.txt", "out"], folder)
    assert result.returncode == 0, (result.returncode, result.stdout, result.stderr)
    for name in os.listdir(os.path.join(folder, "out")):
        os.utime(os.path.join(folder, "out", name), (0, 0))


def book_unchanged(path):
    def check(test, folder, result):
        with open(os.path.join(folder, path), "rb") as f:
            test.assertEqual(f.read(), SMALL, "the book was written over")
    return check


def only(*names, folder="out"):
    def check(test, case_folder, result):
        test.assertEqual(sorted(run_files(os.path.join(case_folder, folder))), sorted(names))
    return check


def both(*checks):
    def check(test, folder, result):
        for c in checks:
            c(test, folder, result)
    return check


def in_the_way(make):
    def prepare(folder):
        small_book(folder)
        os.makedirs(os.path.join(folder, "out"))
        write(folder, "target", b"keep")
        make(os.path.join(folder, "out", "text1.wml"), folder)
    return prepare


def target_kept(test, folder, result):
    with open(os.path.join(folder, "target"), "rb") as f:
        test.assertEqual(f.read(), b"keep")
    test.assertTrue(os.path.exists(os.path.join(folder, "out", "text0.wml")))
    names = set(run_files(os.path.join(folder, "out")))
    test.assertEqual(names, {"text0.wml", "text1.wml"}, "a temporary file stayed")


def make_device(path, folder):
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        raise unittest.SkipTest("no device can be made here")


def same_pages_as(*reference_args, out="out"):
    """The pages in `out` are those that the book's file gives with `reference_args`."""
    def check(test, folder, result):
        reference = run(list(reference_args) + ["reference"], folder)
        test.assertEqual(reference.returncode, 0, reference.stderr)
        names = sorted(os.listdir(os.path.join(folder, "reference")))
        test.assertEqual(sorted(os.listdir(os.path.join(folder, out))), names)
        for name in names:
            with open(os.path.join(folder, "reference", name), "rb") as a, open(os.path.join(folder, out, name), "rb") as b:
                test.assertEqual(a.read(), b.read(), name)
    return check


def utf8_big_book(folder):
    """big.txt: the big book's first 16 MiB in UTF-8."""
    with open(BIG, "rb") as f:
        write(folder, "big.txt", f.read(16 << 20).decode("cp1251").encode("utf-8"))


def utf8_book(folder):
    write(folder, "book.txt", SMALL.decode("cp1251").encode("utf-8"))


def held_lock(prepare, where="out"):
    """`prepare`, then the lock of the folder `where` held by this test, standing for a
    live run (of either platform's program) writing there."""
    def prepare_locked(folder):
        prepare(folder)
        lock = open(write(folder, f"{where}/{LOCK}", b""), "r+b")
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
        return lock
    return prepare_locked


def a_used_folder(folder):
    """OUT with the pages of a longer book, other files, and a dead run's temporary file,
    all dated 1970: what a refused run must leave as it is."""
    earlier_pages(folder)
    write(folder, "out/.folian99999.tmp", b"left by a killed run")
    for name in os.listdir(os.path.join(folder, "out")):
        os.utime(os.path.join(folder, "out", name), (0, 0))


def used_folder_untouched(test, folder, result):
    out = os.path.join(folder, "out")
    test.assertEqual(sorted(run_files(out)), sorted(["Text", "notes.txt", "text0.wml", "text01.wml", "text1.wml",
                                                      "text2.wml", "text2.wml.bak", "text3", "textX.wml",
                                                      ".folian99999.tmp"]))
    test.assertEqual([n for n in run_files(out) if os.stat(os.path.join(out, n)).st_mtime != 0], [], "files written")


def batch_of_two(folder):
    small_book(folder)
    small_book(folder, "other.txt")


def in_the_lock_s_place(make):
    def prepare(folder):
        small_book(folder)
        os.makedirs(os.path.join(folder, "out"))
        write(folder, "target", b"keep")
        make(os.path.join(folder, "out", LOCK), folder)
    return prepare


def lock_target_kept(test, folder, result):
    test.assertEqual(read(folder, "target"), b"keep")
    test.assertEqual(run_files(os.path.join(folder, "out")), [])


def refused_meanwhile(test, folder, result):
    """The run made while the case's run was paused midway was refused."""
    test.assertEqual(result.alongside.returncode, 1, result.alongside.stderr)
    test.assertEqual(without_paragraphs(result.alongside.stderr.decode()),
                     reading("short.txt") + "folian-convert: another run is writing into out\n")


def earlier_pages(folder):
    small_book(folder, "long.txt")
    write(folder, "short.txt", SMALL[:5000])
    result = run(["long.txt", "out"], folder)
    assert result.returncode == 0, (result.returncode, result.stdout, result.stderr)
    for name in ["notes.txt", "text01.wml", "text2.wml.bak", "textX.wml", "Text", "text3"]:
        write(folder, "out/" + name, b"not a page")


def earlier_pages_kept(test, folder, result):
    test.assertIn("text2.wml", os.listdir(os.path.join(folder, "out")))


def earlier_pages_removed(test, folder, result):
    test.assertEqual(sorted(run_files(os.path.join(folder, "out"))),
                     ["Text", "notes.txt", "text0.wml", "text01.wml", "text2.wml.bak", "text3", "textX.wml"])
    test.assertEqual(result.stdout.decode().splitlines()[-1],
                     f"Removed 2 pages of an earlier book (text1.wml to text2.wml) from out")


def every_page_in_little_memory(test, folder, result):
    """All the big book's pages, with a peak resident memory under 64 MiB, which a copy
    of the 100 MiB book in memory cannot keep (about 27 MiB under ASan or TSan)."""
    test.assertEqual(count_pages(os.path.join(folder, "out")), -(-os.path.getsize(BIG) // 9216))
    if result.peak_kib:
        test.assertLess(result.peak_kib, 64 * 1024, "the piped book took too much memory")


def locked_folder(folder):
    small_book(folder)
    locked = os.path.join(folder, "locked")
    os.makedirs(locked)
    os.chmod(locked, 0o555)
    if os.access(locked, os.W_OK):
        raise unittest.SkipTest("the tests run as root, who writes anywhere; the full temporary folder stands for it")


def no_outdir(test, folder, result):
    test.assertFalse(os.path.exists(os.path.join(folder, "out")), "OUTDIR was made")


def small_and_made_nothing(test, folder, result):
    """A hang is caught by the case's time limit; how fast it fails is bench/run.py's figure."""
    if result.peak_kib:
        test.assertLess(result.peak_kib, 128 * 1024, "the long path took too much memory")
    test.assertEqual(os.listdir(folder), ["book.txt"], "levels of the long path were made")


def batch_book_in_a_page_folder(name):
    """book.txt, and a second book of the batch standing where the first one's pages go."""
    def prepare(folder):
        small_book(folder)
        write(folder, "out/book/" + name, SMALL)
    return prepare


def as_many_pages_as_fit(disk_kib):
    """The small filesystem took pages until the next would not fit: files made ahead did
    not crowd them out."""
    def check(test, folder, result):
        out = os.path.join(folder, "out")
        sizes = [os.path.getsize(os.path.join(out, n)) for n in run_files(out)]
        test.assertTrue(sizes, "no page fitted")
        blocks = -(-max(sizes) // 4096) * 4096
        test.assertGreater((len(sizes) + 1) * blocks, disk_kib * 1024,
                           f"only {len(sizes)} pages of {blocks} bytes on {disk_kib} KiB")
    return check


def temporary_files(folder):
    """In OUT: a dead run's temporary file, one a live run holds its lock on (this test,
    standing for a run of the other platform's program), and a book named like one."""
    small_book(folder)
    write(folder, "out/.folian99999.tmp", b"left by a killed run")
    write(folder, "out/.folian99998-3.tmp", b"left by a killed run")
    write(folder, "out/.folian12.tmp", SMALL)
    live = open(write(folder, "out/.folian99997.tmp", b"being written"), "r+b")
    fcntl.lockf(live, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
    return live


def every_page_said(test, folder, result):
    """As many pages in OUT as the summary says were written."""
    said = re.fullmatch(r"(\d+) pages? written to out", result.stdout.decode().splitlines()[-1])
    test.assertIsNotNone(said, result.stdout)
    test.assertEqual(count_pages(os.path.join(folder, "out")), int(said.group(1)))


def long_path():
    """127 KiB, the most that one argument can hold on Linux; 31 KiB on Windows, whose
    whole command line holds 32767 characters."""
    return "a/" * (16000 if WINDOWS else 65000)


CASES = [
    # The book is never written over, nor is anything written in its folder then.
    Case("the book as text0.wml of OUTDIR", ["out/text0.wml", "out"], 1, reads=("out/text0.wml",),
         err="folian-convert: The book out/text0.wml is among the pages to be written to out; it would be overwritten\n",
         prepare=book_at_text0, check=both(book_unchanged("out/text0.wml"), only("text0.wml"))),
    Case("the book hard-linked as text1.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: The book book.txt is among the pages to be written to out; it would be overwritten\n",
         prepare=hard_link_at_text1, check=both(book_unchanged("book.txt"), only("text1.wml"))),
    Case("a symbolic link to the book as text0.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: The book book.txt is among the pages to be written to out; it would be overwritten\n",
         prepare=symlink_to_book_at_text0, check=both(book_unchanged("book.txt"), only("text0.wml")), windows=False),
    Case("the book named through a symbolic link", ["link.txt", "out"], 1, reads=("link.txt",),
         err="folian-convert: The book link.txt is among the pages to be written to out; it would be overwritten\n",
         prepare=book_through_symlink, check=both(book_unchanged("out/text0.wml"), only("text0.wml")), windows=False),
    Case("the book as text9.wml, past the new pages", ["out/text9.wml", "out"], 0, err="", reads=("out/text9.wml",),
         prepare=book_at_text9, check=both(book_unchanged("out/text9.wml"),
                                           only("text0.wml", "text1.wml", "text2.wml", "text9.wml"))),
    # Nor by the XHTML pages and their contents.
    *[Case(f"XHTML: the book as {name} of OUTDIR", ["--format", "xhtml", f"out/{name}", "out"], 1, reads=(f"out/{name}",),
           err=f"folian-convert: The book out/{name} is among the pages to be written to out; it would be overwritten\n",
           prepare=book_at(name), check=both(book_unchanged(f"out/{name}"), only(name)))
      for name in ["text0.html", "index.html"]],
    Case("XHTML: the book hard-linked as text2.html", ["--format", "xhtml", "book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: The book book.txt is among the pages to be written to out; it would be overwritten\n",
         prepare=hard_link_at("text2.html"), check=both(book_unchanged("book.txt"), only("text2.html"))),
    Case("XHTML: the book as text3.html, past the new pages", ["--format", "xhtml", "out/text3.html", "out"], 0,
         err="", reads=("out/text3.html",), prepare=book_at("text3.html"),
         check=both(book_unchanged("out/text3.html"),
                    only("index.html", "text0.html", "text1.html", "text2.html", "text3.html"))),

    # No book of a batch is written over by another book's files, in either order, nor
    # removed by --clean; the other books still convert.
    Case("a batch: the second book where the first one's pages go", ["book.txt", "out/book/text0.wml", "out"], 1,
         err=reading("book.txt") + "folian-convert: book.txt: The book out/book/text0.wml is among the pages to be "
             "written to out{sep}book; it would be overwritten\n" + reading("out/book/text0.wml") +
             "folian-convert: 1 of 2 books failed\n",
         prepare=batch_book_in_a_page_folder("text0.wml"),
         check=both(book_unchanged("out/book/text0.wml"), only("text0.wml", folder="out/book"),
                    only("text0.wml", "text1.wml", "text2.wml", folder="out/text0"))),
    Case("a batch: the first book where the second one's pages go", ["out/book/text0.wml", "book.txt", "out"], 1,
         reads=("out/book/text0.wml", "book.txt"),
         err="folian-convert: book.txt: The book out/book/text0.wml is among the pages to be written to "
             "out{sep}book; it would be overwritten\nfolian-convert: 1 of 2 books failed\n",
         prepare=batch_book_in_a_page_folder("text0.wml"),
         check=both(book_unchanged("out/book/text0.wml"), only("text0.wml", folder="out/book"))),
    Case("XHTML, a batch: the second book as the first one's contents",
         ["--format", "xhtml", "book.txt", "out/book/index.html", "out"], 1,
         err=reading("book.txt") + "folian-convert: book.txt: The book out/book/index.html is among the pages to be "
             "written to out{sep}book; it would be overwritten\n" + reading("out/book/index.html") +
             "folian-convert: 1 of 2 books failed\n",
         prepare=batch_book_in_a_page_folder("index.html"),
         check=both(book_unchanged("out/book/index.html"), only("index.html", folder="out/book"))),
    Case("--clean, a batch: the second book past the first one's pages", ["--clean", "book.txt", "out/book/text9.wml", "out"],
         0, err="", reads=("book.txt", "out/book/text9.wml"), prepare=batch_book_in_a_page_folder("text9.wml"),
         check=both(book_unchanged("out/book/text9.wml"),
                    only("text0.wml", "text1.wml", "text2.wml", "text9.wml", folder="out/book"))),
    Case("a batch: a second book in capitals where the first one's pages go", ["book.txt", "out/book/TEXT0.WML", "out"],
         1, err=reading("book.txt") + "folian-convert: book.txt: The book out/book/TEXT0.WML is among the pages to be "
                "written to out{sep}book; it would be overwritten\n" + reading("out/book/TEXT0.WML") +
                "folian-convert: 1 of 2 books failed\n",
         prepare=batch_book_in_a_page_folder("TEXT0.WML"),
         check=both(book_unchanged("out/book/TEXT0.WML"), only("TEXT0.WML", folder="out/book")), linux=False),

    # Stopped runs leave whole pages only: at several moments of a long book, into a new
    # folder and into one that holds the first 3000 pages already (which are replaced);
    # the last line says how many.
    *[Case(f"{signal.Signals(s).name} {what}{' into a used folder' if used else ''}",
           ["--page-length", "1024", "{big}", "out"], 128 + s, reads=("{big}",), err_match=STOPPED,
           check=stop_said_pages(used), stop=(s, moment), pages="out",
           prepare=pages_of_a_shorter_book if used else None, windows=False)
      for s, what, moment, used in [
          (signal.SIGINT, "while the book is read", ("read", 20 << 20), False),
          (signal.SIGINT, "at the first page", ("pages", 1), False),
          (signal.SIGINT, "after 2000 pages", ("new pages", 2000), True),
          (signal.SIGTERM, "while the book is read", ("read", 60 << 20), True),
          (signal.SIGTERM, "at the first page", ("new pages", 1), True),
          (signal.SIGTERM, "after 2000 pages", ("pages", 2000), False),
          (signal.SIGHUP, "after 500 pages", ("new pages", 500), True),
      ]],

    # The same for XHTML pages, whose contents come last.
    *[Case(f"XHTML: {signal.Signals(s).name} {what}{' into a used folder' if used else ''}",
           ["--format", "xhtml", "--break", "words", "--page-length", "1024", "{big}", "out"], 128 + s,
           reads=("{big}",), err_match=STOPPED, check=stop_said_pages(used), stop=(s, moment), pages="out",
           ext="html", windows=False,
           prepare=(lambda d: pages_of_a_shorter_book(d, ["--format", "xhtml", "--break", "words"])) if used else None)
      for s, what, moment, used in [
          (signal.SIGINT, "at the first page", ("pages", 1), False),
          (signal.SIGTERM, "after 500 pages", ("new pages", 500), True),
      ]],

    # An EPUB is in OUT whole or not at all: a stop while the book is read, or while it is
    # written, leaves none, and says so.
    *[Case(f"EPUB: SIGTERM {what}", ["--format", "epub", "{big}", "out"], 128 + signal.SIGTERM, reads=("{big}",),
           err_match=r"(?:folian-convert: \S+ has lines that stand as they are\n)?"
                     r"folian-convert: stopped; the book's file was not written to out\n",
           check=lambda test, d, _: test.assertEqual(run_files(os.path.join(d, "out")), []),
           stop=(signal.SIGTERM, ("read", n)), prepare=lambda d: os.mkdir(os.path.join(d, "out")), windows=False)
      for what, n in [("while the book is read", 20 << 20), ("while its file is written", 150 << 20)]],

    # Writes that stop short leave no part of a page.
    Case("a file size limit", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: Stream write error: out{sep}text0.wml: File too large\n",
         prepare=small_book, file_limit=4096, pages="out", page_count=0, windows=False),
    Case("a full filesystem", ["{big}", "out"], 1, reads=("{big}",),
         err_match=r"folian-convert: Stream write error: out{sep}text\d+\.wml: No space left on device\n",
         full_disk=True, pages="out", windows=False),
    # Files made ahead are given up when the disk fills, so that every page that fits is written.
    Case("a nearly full filesystem", ["--page-length", "64", "{big}", "out"], 1, reads=("{big}",),
         err_match=r"folian-convert: Stream write error: out{sep}text\d+\.wml: No space left on device\n",
         full_disk=True, disk_kib=128, pages="out", check=as_many_pages_as_fit(128), windows=False),

    # Too little memory to start a thread: said so, not as the library's bare error.
    Case("no memory for a thread", ["--page-length", "1024", "{big}", "out"], 1,
         err="folian-convert: Cannot start a thread: Resource temporarily unavailable\n", memory_limit=12 << 20,
         # The sanitizers reserve far more than that, and an emulator does not start in it.
         check=no_outdir, windows=False, sanitized=False, emulated=False),

    # Few file handles: the files made ahead give way to the page in its turn.
    Case("ten file handles", ["--page-length", "1024", "{big}", "out"], 0, err="", reads=("{big}",), fd_limit=10,
         pages="out",
         check=every_page_said, windows=False,
         # The sanitizers need descriptors of their own at their checks, and none is left
         # at the moment this case is about.
         sanitized=False),

    # One run at a time writes into a folder: a run into one whose lock another run holds
    # is refused before anything there is written or removed (--clean included); in a
    # batch, that book's folder, or OUTDIR where the batch index goes.
    Case("another run writing into OUTDIR", ["short.txt", "out"], 1, reads=("short.txt",),
         err="folian-convert: another run is writing into out\n", prepare=held_lock(a_used_folder),
         check=used_folder_untouched),
    Case("--clean while another run writes into OUTDIR", ["--clean", "short.txt", "out"], 1, reads=("short.txt",),
         err="folian-convert: another run is writing into out\n", prepare=held_lock(a_used_folder),
         check=used_folder_untouched),
    Case("a batch: another run writing into one book's folder", ["book.txt", "other.txt", "out"], 1,
         err=reading("book.txt") + "folian-convert: book.txt: another run is writing into out{sep}book\n" +
             reading("other.txt") + "folian-convert: 1 of 2 books failed\n",
         prepare=held_lock(batch_of_two, "out/book"),
         check=both(only(folder="out/book"), only("text0.wml", "text1.wml", "text2.wml", folder="out/other"))),
    Case("XHTML, a batch: another run writing into OUTDIR", ["--format", "xhtml", "book.txt", "other.txt", "out"], 1,
         reads=("book.txt", "other.txt"), err="folian-convert: another run is writing into out\n",
         prepare=held_lock(batch_of_two), check=only("book", "other")),
    # What stands at the lock's name is never opened, nor followed.
    *[Case(f"{what} at {LOCK}", ["book.txt", "out"], 1, reads=("book.txt",),
           err=f"folian-convert: Cannot lock the folder's file out{{sep}}{LOCK}: {what} stands in its place\n",
           prepare=in_the_lock_s_place(make), check=lock_target_kept, seconds=10, windows=False)
      for what, make in [("a symbolic link", lambda p, d: os.symlink(os.path.join(d, "target"), p)),
                         ("a FIFO", lambda p, d: os.mkfifo(p)), ("a device", make_device),
                         ("a folder", lambda p, d: os.mkdir(p))]],
    # Two real runs: the second, made while the first is paused midway (it holds the
    # lock), is refused; the first goes on to its end.
    Case("a second run while the first is midway", ["--page-length", "1024", "{big}", "out"], 0, reads=("{big}",),
         err="", prepare=lambda d: write(d, "short.txt", SMALL[:5000]), stop=(signal.SIGSTOP, ("pages", 100)),
         meanwhile=["--clean", "short.txt", "out"], check=refused_meanwhile, pages="out", windows=False),

    # Nothing is written through what stands at a page's name, and nothing hangs.
    Case("a symbolic link at text1.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: Cannot write the page out{sep}text1.wml: a symbolic link stands in its place\n",
         prepare=in_the_way(lambda p, d: os.symlink(os.path.join(d, "target"), p)), check=target_kept, windows=False),
    Case("a FIFO at text1.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: Cannot write the page out{sep}text1.wml: a FIFO stands in its place\n",
         prepare=in_the_way(lambda p, d: os.mkfifo(p)), check=target_kept, seconds=10, windows=False),
    Case("a device at text1.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err="folian-convert: Cannot write the page out{sep}text1.wml: a device stands in its place\n",
         prepare=in_the_way(make_device), check=target_kept, seconds=10, windows=False),
    Case("a folder at text1.wml", ["book.txt", "out"], 1, reads=("book.txt",),
         err_match=r"folian-convert: Cannot create file out{sep}text1\.wml: .+\n",
         prepare=in_the_way(lambda p, d: os.mkdir(p)), check=target_kept),

    # Books that are not regular files: refused at once, or read once from standard input.
    Case("a FIFO as the book", ["fifo", "out"], 1, err="folian-convert: The book fifo is a FIFO, not a regular file\n",
         prepare=lambda d: os.mkfifo(os.path.join(d, "fifo")), check=lambda t, d, r: t.assertFalse(os.path.exists(os.path.join(d, "out"))),
         seconds=10, windows=False),
    Case("/dev/zero as the book", ["/dev/zero", "out"], 1,
         err="folian-convert: The book /dev/zero is a device, not a regular file\n", seconds=10, windows=False),
    Case("- from a file", ["-", "out"], 0, err="", reads=("standard input",), prepare=small_book, stdin="file:book.txt",
         check=same_pages_as("book.txt"), pages="out", page_count=3),
    Case("- from a pipe", ["-", "out"], 0, err="", reads=("standard input",), prepare=small_book, stdin="pipe:book.txt",
         check=same_pages_as("book.txt"), pages="out", page_count=3),
    Case("XHTML: - from a pipe", ["--format", "xhtml", "-", "book"], 0, err="", reads=("standard input",),
         prepare=small_book,
         stdin="pipe:book.txt", check=same_pages_as("--format", "xhtml", "book.txt", out="book"), pages="book",
         ext="html", page_count=3),
    Case("- from a pipe, --from auto", ["--from", "auto", "-", "out"], 0,
         err="folian-convert: reading standard input as UTF-8\n", prepare=utf8_book, stdin="pipe:book.txt",
         check=same_pages_as("--from", "utf-8", "book.txt"), pages="out"),
    # A piped book is copied into a temporary file without a name: memory stays small
    # whatever its size, and a temporary folder that takes no copy stops the run at once.
    Case("- from a pipe of 100 MiB, in little memory", ["-", "out"], 0, err="", reads=("standard input",),
         stdin="pipe:{big}", check=every_page_in_little_memory, measured=True, windows=False),
    Case("- from a pipe, TMPDIR naming no folder", ["-", "out"], 0, err="", reads=("standard input",),
         prepare=small_book,
         stdin="pipe:book.txt", env={"TMPDIR": "missing"}, check=same_pages_as("book.txt"), pages="out",
         page_count=3, windows=False),
    Case("- from a pipe, a full temporary folder", ["-", "out"], 1,
         err_match=r"folian-convert: Cannot open file standard input: the temporary folder .+: No space left on device"
                   r"\n",
         prepare=lambda d: write(d, "book.txt", book_bytes(3 << 20)), stdin="pipe:book.txt", full_temp=True,
         check=no_outdir, windows=False),
    Case("- from a pipe, a temporary folder that cannot be written", ["-", "out"], 1,
         err="folian-convert: Cannot open file standard input: the temporary folder locked: Permission denied\n",
         prepare=locked_folder, stdin="pipe:book.txt", env={"TMPDIR": "locked"}, check=no_outdir, windows=False),
    Case("a book that shrinks while it is converted", ["--page-length", "1024", "big.txt", "out"], 1,
         reads=("big.txt",),
         err="folian-convert: The book big.txt changed while it was read: it became shorter\n",
         prepare=lambda d: shutil.copy(BIG, os.path.join(d, "big.txt")), shrink_at=1, pages="out", windows=False),

    *[Case(f"{'XHTML: ' if xhtml else ''}a zero byte written into the book while it is converted",
           [*(["--format", "xhtml"] if xhtml else []), "--page-length", "1024", "big.txt", "out"], 1,
           reads=("big.txt",),
           err="folian-convert: The book big.txt changed while it was read: its text ends earlier than before\n",
           prepare=lambda d: shutil.copy(BIG, os.path.join(d, "big.txt")), nul_at=1, pages="out",
           ext="html" if xhtml else "wml", windows=False)
      for xhtml in (False, True)],

    # A UTF-8 book that breaks its rules once converted: it changed, and no --from fits it.
    *[Case(f"{'XHTML: ' if xhtml else ''}a bad byte written into a UTF-8 book while it is converted",
           [*(["--format", "xhtml", "--paragraphs", "lines"] if xhtml else []), "--from", "utf-8", "--page-length",
            "1024", "big.txt", "out"], 1,
           err_match=r"folian-convert: The book big\.txt changed while it was read: it is no longer well-formed at "
                     r"byte offset \d+\n",
           prepare=utf8_big_book, nul_at=1, written=b"\xff", pages="out", ext="html" if xhtml else "wml",
           windows=False)
      for xhtml in (False, True)],

    # A zero byte ends the book's text, as it always has, and now it is said; standard
    # input is read only up to it (from /dev/zero, nothing fills the disk), but for a
    # UTF-16 book, whose characters hold zero bytes.
    Case("a zero byte in the book", ["book.txt", "out"], 0, reads=("book.txt",),
         err=f"folian-convert: book.txt ends at a zero byte at byte offset {len(SMALL)}: the 40 bytes after it are "
             "not converted\n",
         prepare=lambda d: (write(d, "book.txt", SMALL + b"\0" + b"not a page" * 4), small_book(d, "whole.txt")),
         check=same_pages_as("whole.txt"), pages="out", page_count=3),
    Case("- from /dev/zero", ["-", "out"], 0, reads=("standard input",),
         err="folian-convert: standard input ends at a zero byte at byte offset 0: the rest of standard input is not "
             "read\n", stdin="file:/dev/zero", seconds=10, pages="out", page_count=0, windows=False),
    Case("- from a pipe with a zero byte", ["-", "out"], 0, reads=("standard input",),
         err=f"folian-convert: standard input ends at a zero byte at byte offset {len(SMALL)}: the rest of standard "
             "input is not read\n",
         prepare=lambda d: write(d, "book.txt", SMALL + b"\0" + b"not a page" * 4), stdin="pipe:book.txt",
         pages="out", page_count=3),
    Case("- from a pipe, a UTF-16 book", ["--from", "auto", "-", "out"], 0,
         err="folian-convert: reading standard input as UTF-16\n",
         prepare=lambda d: (write(d, "book.txt", SMALL.decode("cp1251").encode("utf-16")),
                            write(d, "utf8.txt", SMALL.decode("cp1251").encode("utf-8"))),
         stdin="pipe:book.txt", check=same_pages_as("--from", "utf-8", "utf8.txt"), pages="out", page_count=3),

    # What looks like UTF-16's mark in a single-byte book ("яю" in Windows-1251) is its text.
    Case("a Windows-1251 book that starts with яю", ["book.txt", "out"], 0, reads=("book.txt",), err="",
         prepare=lambda d: write(d, "book.txt", "яю — так начинается книга.\r\n".encode("cp1251") + SMALL),
         check=same_pages_as("--from", "cp1251", "book.txt"), pages="out"),

    # UTF-16 books read by their mark; what cannot be read is refused by name, not turned
    # into a page of garbage.
    Case("--from auto, a UTF-16 book", ["--from", "auto", "book.txt", "out"], 0,
         err="folian-convert: reading book.txt as UTF-16\n",
         prepare=lambda d: (write(d, "book.txt", SMALL.decode("cp1251").encode("utf-16")),
                            write(d, "utf8.txt", SMALL.decode("cp1251").encode("utf-8"))),
         check=same_pages_as("--from", "utf-8", "utf8.txt"), pages="out", page_count=3),
    *[Case(f"--from auto, {what}", ["--from", "auto", "book.txt", "out"], 1, err_match=rf"folian-convert: .*{said}.*\n",
           prepare=lambda d, data=data: write(d, "book.txt", data), check=no_outdir)
      for what, data, said in [
          ("a UTF-32 book", SMALL.decode("cp1251").encode("utf-32"), "UTF-32"),
          ("a UTF-16 book without its mark", SMALL.decode("cp1251").encode("utf-16-le"), "UTF-16 without a byte order mark"),
      ]],

    # FictionBooks that are malformed, hostile or zipped wrong: refused by name, with the
    # parser's words or the archive's fault, before any page; a deep one converts.
    *[Case(f"a FictionBook: {what}", ["book.fb2", "out"], 1, err_match=rf"folian-convert: book\.fb2: {said}\n",
           prepare=lambda d, data=data: write(d, "book.fb2", data), check=no_outdir, seconds=20)
      for what, data, said in [
          ("malformed", FB2_HEAD + b"<p>text</section></body></FictionBook>", r"line 1, column \d+: mismatched tag"),
          ("cut short", FB2_HEAD + b"<p>text", r"line 1, column \d+: no element found"),
          ("entities that grow a billion times", BILLION_LAUGHS, r"line \d+, column \d+: .*amplification.*"),
          ("a zip without a .fb2", zip_of([("book.txt", b"text")]),
           r"the zip archive holds no FictionBook \(\.fb2\)"),
          ("a zip of two", zip_of([("a.fb2", FB2_SMALL), ("b.fb2", FB2_SMALL)]),
           r"the zip archive holds more than one FictionBook: a\.fb2, b\.fb2"),
          ("a zip cut short", zip_of([("a.fb2", FB2_SMALL)])[:-30], r"the zip archive is broken"),
          ("a zip of another document", zip_of([("a.fb2", FB2_SMALL * 2)]),
           r"line 1, column \d+: junk after document element"),
      ]],
    Case("a FictionBook of 100000 nested sections", ["--format", "xhtml", "book.fb2", "out"], 0, err="",
         prepare=lambda d: write(d, "book.fb2", FB2_HEAD + b"<section><title><p>T</p></title>" * 100000 +
                                 b"<p>text</p>" + b"</section>" * 100001 + b"</body></FictionBook>"),
         pages="out", ext="html", seconds=30),
    Case("a zipped FictionBook gives the pages of the one inside", ["--format", "xhtml", "book.fb2.zip", "out"], 0,
         err="", prepare=lambda d: (write(d, "book.fb2.zip", zip_of([("book.fb2", FB2_SMALL)])),
                                    write(d, "book.fb2", FB2_SMALL)),
         check=same_pages_as("--format", "xhtml", "book.fb2"), pages="out", ext="html"),
    # From a pipe, whose copy would stop at a zero byte of plain text: a zip holds them.
    *[Case(f"- from a pipe, a zipped FictionBook{with_from}", ["--format", "xhtml", *from_, "-", "out"], 0, err="",
           prepare=lambda d: (write(d, "book.fb2.zip", zip_of([("book.fb2", FB2_TITLED)])),
                              write(d, "book.fb2", FB2_TITLED)),
           stdin="pipe:book.fb2.zip", check=same_pages_as("--format", "xhtml", "book.fb2"), pages="out", ext="html")
      for with_from, from_ in (("", []), (", --from cp1251", ["--from", "cp1251"]))],

    # Closed standard streams: no file of the run takes their numbers.
    Case("- from a pipe with stderr closed", ["--from", "auto", "-", "out"], 0, err="", prepare=small_book,
         stdin="pipe:book.txt", closed=(2,), check=same_pages_as("book.txt"), pages="out", page_count=3,
         windows=False),
    Case("- with stdin closed", ["-", "out"], 1,
         err="folian-convert: Cannot open file standard input: Bad file descriptor\n", closed=(0,), check=no_outdir,
         windows=False),
    Case("stdout closed", ["book.txt", "out"], 1, reads=("book.txt",), err="folian-convert: write error: Bad file descriptor\n",
         prepare=small_book, closed=(1,), pages="out", page_count=3, windows=False),
    # A summary that cannot be written is a failure.
    *[Case(f"stdout on a full device: {' '.join(args)}", args, 1,
           err="folian-convert: write error: No space left on device\n", reads=tuple(args[:1] if len(args) > 1 else ()),
           prepare=small_book, stdout="/dev/full",
           windows=False)
      for args in (["book.txt", "out"], ["--help"], ["--version"])],

    # OUTDIR as given: on Linux "out " is not "out".
    Case("OUTDIR with a blank at its end", ["book.txt", "out "], 0, err="", reads=("book.txt",),
         prepare=lambda d: (small_book(d), write(d, "out/text0.wml", b"another book's page")),
         check=lambda t, d, r: (t.assertEqual(read(d, "out/text0.wml"), b"another book's page"),
                                t.assertEqual(r.stdout.decode().splitlines()[-1], "3 pages written to out ")),
         pages="out ", page_count=3, windows=False),
    # An empty book makes its folder, as a book of one page would.
    Case("an empty book", ["empty.txt", "o"], 0, err="", reads=("empty.txt",), prepare=lambda d: write(d, "empty.txt", b""),
         check=lambda t, d, r: (t.assertEqual(r.stdout.decode().splitlines()[-1], "0 pages written to o"),
                                t.assertEqual(run_files(os.path.join(d, "o")), []))),

    # Two books of one 255-byte name: the second folder's name is shortened to take its "-2".
    Case("two books of one 255-byte name", ["a/" + "x" * 255, "b/" + "x" * 255, "out"], 0, err="",
         reads=("a/" + "x" * 255, "b/" + "x" * 255),
         prepare=lambda d: (write(d, "a/" + "x" * 255, SMALL), write(d, "b/" + "x" * 255, SMALL)),
         check=lambda t, d, r: (assert_pages_whole(t, os.path.join(d, "out", "x" * 255), 3),
                                assert_pages_whole(t, os.path.join(d, "out", "x" * 253 + "-2"), 3)),
         windows=False),

    # Temporary files that killed runs left are removed by the next run; a live run's
    # (it holds a lock on it) and a book named like one stay.
    Case("temporary files of dead and live runs", ["out/.folian12.tmp", "out"], 0, err="",
         reads=("out/.folian12.tmp",),
         prepare=temporary_files,
         check=both(book_unchanged("out/.folian12.tmp"),
                    only(".folian12.tmp", ".folian99997.tmp", "text0.wml", "text1.wml", "text2.wml"))),

    # A name holding a terminal's escape is shown quoted, as a shell reads it back.
    Case("a book name holding a terminal escape", ["a\x1b]0;x\x07b.txt", "o\x1b[2J"], 1,
         err="folian-convert: reading 'a'$'\\033'']0;x'$'\\007''b.txt' as Windows-1251\n"
             "folian-convert: The book 'a'$'\\033'']0;x'$'\\007''b.txt' is among the pages to be written to "
             "'o'$'\\033''[2J'; it would be overwritten\n",
         prepare=lambda d: write(d, "o\x1b[2J/text0.wml", SMALL) and os.link(os.path.join(d, "o\x1b[2J/text0.wml"),
                                                                      os.path.join(d, "a\x1b]0;x\x07b.txt")),
         windows=False),

    # Causes on the terminal.
    Case("a missing book", ["missing.txt", "out"], 1,
         err_match=r"folian-convert: Cannot open file missing\.txt: .+\n"),
    Case("a folder as the book", [".", "out"], 1, err_match=r"folian-convert: Cannot open file \.: .+\n"),

    # An absurd output path fails in little memory and makes nothing.
    Case("an output path of 127 KiB (31 KiB on Windows)", ["book.txt", "{long}"], 1, reads=("book.txt",),
         err_match=r"folian-convert: Cannot create file {long}text0\.wml: .+\n",
         prepare=small_book, check=small_and_made_nothing, seconds=120, measured=True),

    # Pages of an earlier, longer book: said, and removed with --clean (those only).
    Case("pages of an earlier book", ["short.txt", "out"], 0, reads=("short.txt",),
         err="folian-convert: out still holds 2 pages of an earlier book (text1.wml to text2.wml); --clean removes them\n",
         prepare=earlier_pages, check=earlier_pages_kept),
    Case("--clean", ["--clean", "short.txt", "out"], 0, err="", reads=("short.txt",), prepare=earlier_pages,
         check=earlier_pages_removed),
    # A folder at a page's name past the new pages is no page: neither said nor removed.
    *[Case(f"a folder at text9.wml{', --clean' if clean else ''}", [*(["--clean"] if clean else []), "book.txt", "out"],
           0, err="", reads=("book.txt",), prepare=lambda d: (small_book(d), write(d, "out/text9.wml/notes", b"keep")),
           check=both(only("text0.wml", "text1.wml", "text2.wml", "text9.wml"),
                      lambda t, d, r: t.assertEqual(read(d, "out/text9.wml/notes"), b"keep")))
      for clean in (False, True)],
]

BIG = ""  # the 100 MiB book, made once


@dataclasses.dataclass
class Result:
    returncode: int
    stdout: bytes
    stderr: bytes
    seconds: float
    peak_kib: int
    alongside: typing.Optional["Result"] = None  # the run made meanwhile


def feed(pipe, path):
    """Writes the file at `path` into `pipe` piece by piece, then closes it; a reader that
    is gone ends it."""
    try:
        with open(path, "rb") as f:
            while piece := f.read(1 << 16):
                pipe.write(piece)
    except BrokenPipeError:
        pass
    finally:
        try:
            pipe.close()
        except BrokenPipeError:  # what was left in its buffer
            pass


def stopped(pid):
    """Whether the process is stopped (by SIGSTOP)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"
    except OSError:
        return False


def peak_of(peak_file, command):
    """Runs `command` and writes its own peak resident memory (KiB) to `peak_file`; exits
    as it did. Linux counts a parent's memory at fork into its child's peak, so the
    program is started from this small process, not from the tests' large one."""
    process = subprocess.Popen(command)
    _, status, usage = os.wait4(process.pid, 0)
    with open(peak_file, "w") as f:
        f.write(str(usage.ru_maxrss))
    code = os.waitstatus_to_exitcode(status)
    sys.exit(code if code >= 0 else 128 - code)


def run(args, folder, stdin=None, seconds=60, preexec=None, stop=None, shrink_at=None, book=None, env=None,
        nul_at=None, stdout=None, meanwhile=None, measured=False, written=b"\0"):
    """Runs the program in `folder`; with `stop`, signals it at a moment of the run, with
    `shrink_at`, cuts `book` short then, with `nul_at`, writes a zero byte (or `written`)
    into its middle.
    A stop with SIGSTOP pauses it: once it is paused, the run `meanwhile` is made, and
    then it goes on. With `measured`, the peak memory is the program's own (peak_of);
    else it may be that of this process."""
    environment = {**os.environ, **(env or {})}
    if stop:
        # A stop ends the process with _exit, leaving its threads unjoined on purpose;
        # ThreadSanitizer would call a thread that had just finished a leak.
        environment["TSAN_OPTIONS"] = (environment.get("TSAN_OPTIONS", "") + " report_thread_leaks=0").strip()
    args = [a.replace("{big}", BIG).replace("{long}", long_path()) for a in args]
    command = CONVERT + args
    # No peak memory under Wine or an emulator: it would be theirs, not the program's.
    peak_file = os.path.join(folder, ".peak") if measured and not WINDOWS and not EMULATED else None
    if peak_file:
        command = [sys.executable, os.path.abspath(__file__), "--peak-of", peak_file] + command
    stdin_path = os.path.join(folder, stdin[5:].replace("{big}", BIG)) if stdin else None
    stdin_file = subprocess.DEVNULL
    if stdin and stdin.startswith("file:"):
        stdin_file = open(stdin_path, "rb")
    elif stdin and stdin.startswith("pipe:"):
        stdin_file = subprocess.PIPE
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        out_file = open(stdout, "wb") if stdout else out
        process = subprocess.Popen(command, cwd=folder, stdout=out_file, stderr=err, stdin=stdin_file,
                                   preexec_fn=preexec, env=environment)
        if stdout:
            out_file.close()
        # From a thread, so that a program that stops reading cannot hold the run up.
        feeder = None
        if process.stdin:
            feeder = threading.Thread(target=feed, args=(process.stdin, stdin_path), daemon=True)
            feeder.start()
        elif stdin_file is not subprocess.DEVNULL:
            stdin_file.close()
        change_at = shrink_at if shrink_at is not None else nul_at
        moment = stop[1] if stop else ("pages", change_at) if change_at is not None else None
        reached = moment is None
        status = usage = None
        alongside = None
        while time.monotonic() - start < seconds:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if not reached:
                kind, n = moment
                out_folder = os.path.join(folder, "out")
                if (read_bytes_of(process.pid) if kind == "read" else
                        count_pages(out_folder, new_only=kind == "new pages")) >= n:
                    reached = True
                    if stop:
                        process.send_signal(stop[0])
                        if stop[0] == signal.SIGSTOP:
                            while not stopped(process.pid):
                                time.sleep(0.001)
                            alongside = run(meanwhile, folder, seconds=seconds)
                            process.send_signal(signal.SIGCONT)
                    elif shrink_at is not None:
                        os.truncate(book, 1000)
                    else:
                        with open(book, "r+b") as f:
                            f.seek(os.path.getsize(book) // 2)
                            f.write(written)
            time.sleep(0.001 if not reached else 0.005)
        else:
            process.kill()
            process.wait()
            raise AssertionError(f"{' '.join(args)[:200]} did not end within {seconds} s")
        if feeder:
            feeder.join(seconds)
        process.returncode = os.waitstatus_to_exitcode(status)
        if not reached:
            raise AssertionError(f"the run ended before the moment {moment} came")
        out.seek(0)
        err.seek(0)
        peak = 0
        if peak_file:
            with open(peak_file) as f:
                peak = int(f.read())
            os.remove(peak_file)
        return Result(process.returncode, out.read(), err.read(), time.monotonic() - start, peak, alongside)


class Hostile(unittest.TestCase):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                if ((WINDOWS and not case.windows) or (not WINDOWS and not case.linux) or
                        (SANITIZED and not case.sanitized) or (EMULATED and not case.emulated)):
                    continue
                with tempfile.TemporaryDirectory(prefix="folian-hostile-") as folder:
                    self.run_case(case, folder)

    def run_case(self, case, folder):
        # What prepare returns (an open file holding a lock) is kept for the run.
        kept = case.prepare(folder) if case.prepare else None
        try:
            self.run_prepared_case(case, folder)
        finally:
            if hasattr(kept, "close"):
                kept.close()

    def run_prepared_case(self, case, folder):
        preexec = None
        if case.file_limit or case.fd_limit or case.memory_limit or case.closed:
            def preexec():
                if case.memory_limit:
                    resource.setrlimit(resource.RLIMIT_AS, (case.memory_limit, case.memory_limit))
                if case.file_limit:
                    resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_limit, case.file_limit))
                if case.fd_limit:
                    resource.setrlimit(resource.RLIMIT_NOFILE, (case.fd_limit, case.fd_limit))
                for fd in case.closed:
                    os.close(fd)
        if case.full_disk or case.full_temp:
            if not can_mount():
                self.skipTest("no small filesystem can be mounted here; a file size limit and a temporary folder "
                              "that cannot be written stand for it")
            result = self.run_on_small_filesystem(case, folder)
        else:
            result = run(case.args, folder, case.stdin, case.seconds, preexec, case.stop, case.shrink_at,
                         os.path.join(folder, "big.txt"), case.env, case.nul_at, case.stdout, case.meanwhile,
                         case.measured, case.written)
        stderr = without_paragraphs(result.stderr.decode("utf-8", "replace"))
        self.assertEqual(result.returncode, case.code, stderr)
        reading = "".join(globals()["reading"](book.replace("{big}", BIG)) for book in case.reads)
        if case.err is not None:
            self.assertEqual(stderr, reading + case.err.replace("{sep}", SEP))
        if case.err_match is not None:
            pattern = (case.err_match.replace("{sep}", re.escape(SEP)).replace("{long}", re.escape(long_path()))
                       .replace("{big}", re.escape(BIG)))
            self.assertRegex(stderr, "^" + re.escape(reading) + pattern + "$")
        if case.pages:
            count = assert_pages_whole(self, os.path.join(folder, case.pages), case.page_count, case.ext)
            if case.stop and case.stop[1][0] != "read":
                self.assertGreaterEqual(count, case.stop[1][1])
        if case.check:
            case.check(self, folder, result)

    def run_on_small_filesystem(self, case, folder):
        """Runs the case in a 1 MiB filesystem of its own, then copies OUT out of it; or,
        with `full_temp`, in its folder with TMPDIR there."""
        mounted = os.path.join(folder, "small")
        os.makedirs(mounted)
        if case.full_temp:
            script = 'm=$1; shift 2; mount -t tmpfs -o size=1m tmpfs "$m" && TMPDIR="$m" "$@"'
        else:
            script = (f'm=$1; f=$2; shift 2; mount -t tmpfs -o size={case.disk_kib}k tmpfs "$m" && cd "$m" && "$@"; '
                      'code=$?; cp -a "$m/out" "$f/out"; exit $code')
        args = [a.replace("{big}", BIG) for a in case.args]
        data = None
        if case.stdin:
            with open(os.path.join(folder, case.stdin[5:]), "rb") as f:
                data = f.read()
        process = subprocess.run(["unshare", "--mount", "sh", "-c", script, "sh", mounted, folder] + CONVERT + args,
                                 cwd=folder, input=data, capture_output=True, timeout=case.seconds)
        return Result(process.returncode, process.stdout, process.stderr, 0, 0)


def main():
    global CONVERT, WINDOWS, SEP, BIG, SANITIZED, EMULATED
    if sys.argv[1:2] == ["--peak-of"]:
        peak_of(sys.argv[2], sys.argv[3:])
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine")
    parser.add_argument("--emulator")
    parser.add_argument("convert")
    args, rest = parser.parse_known_args()
    CONVERT = [r for r in (args.wine, args.emulator) if r] + [os.path.abspath(args.convert)]
    WINDOWS = bool(args.wine)
    EMULATED = bool(args.emulator)
    with open(args.convert, "rb") as f:
        program = f.read()
    SANITIZED = b"__asan_init" in program or b"__tsan_init" in program
    SEP = "\\" if WINDOWS else "/"
    with tempfile.TemporaryDirectory(prefix="folian-hostile-book-") as folder:
        BIG = os.path.join(folder, "big.txt")
        with open(BIG, "wb") as f:
            chunk = book_bytes(1 << 20)
            for _ in range(BIG_MIB):
                f.write(chunk)
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if result.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
