#!/usr/bin/env python3
"""folian-convert --format epub, run as a user runs it: a FictionBook and a plain-text
book with chapters each make one .epub that EPUBCheck passes with no error and no
warning (skipped, and said, where epubcheck is not installed), its first entry the
media type, stored; its images stored too and the rest deflated; a FictionBook's cover
its cover image, first in the spine and among the landmarks; its contents list the documents that its chapters start; a
FictionBook's description is in its package document, its id the book's identifier
(a UUID as a URN, any other as it stands); two runs
make the same bytes; books of one name get -2; the options of pages are refused with
it; a run that fails while it writes leaves no .epub, and a link at its name is not
written through.

    check-epub.py [--wine WINE] FOLIAN_CONVERT WORKDIR

Under Wine the Windows program is started by it, and the last two cases, made of a
POSIX file size limit and a symbolic link, are left to the native build.
"""
import argparse
import pathlib
import resource
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

BOOKS = pathlib.Path(__file__).resolve().parent.parent / "books"
XHTML = "{http://www.w3.org/1999/xhtml}"
EPUB_NS = "{http://www.idpf.org/2007/ops}"
OPF = "{http://www.idpf.org/2007/opf}"
DC = "{http://purl.org/dc/elements/1.1/}"


class Failure(Exception):
    pass


def run(convert, *args, limit=None):
    """`convert` is the command that starts the program: itself, or Wine and it."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return subprocess.run([*convert, *map(str, args)], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          preexec_fn=limited if limit else None)


def epubcheck(path):
    checker = shutil.which("epubcheck")
    if not checker:
        print(f"SKIPPED EPUBCheck of {path.name}: epubcheck is not installed (apt-get install epubcheck)")
        return
    jar = pathlib.Path(checker).resolve()
    command = ["java", "-jar", str(jar)] if jar.suffix == ".jar" else [checker]
    result = subprocess.run([*command, str(path)], capture_output=True, text=True)
    report = result.stdout + result.stderr
    if result.returncode != 0 or "0 fatals / 0 errors / 0 warnings" not in report:
        raise Failure(f"EPUBCheck on {path.name}:\n{report}")


def check_archive(path):
    with zipfile.ZipFile(path) as archive:
        if archive.testzip() is not None:
            raise Failure(f"{path.name}: an entry fails its CRC")
        first = archive.infolist()[0]
        if (first.filename, first.compress_type, first.extra) != ("mimetype", zipfile.ZIP_STORED, b""):
            raise Failure(f"{path.name}: the first entry is {first.filename}, method {first.compress_type}")
        if archive.read(first) != b"application/epub+zip":
            raise Failure(f"{path.name}: mimetype holds {archive.read(first)!r}")
        for info in archive.infolist()[1:]:
            image = info.filename.startswith("EPUB/images/")
            if info.compress_type != (zipfile.ZIP_STORED if image else zipfile.ZIP_DEFLATED):
                raise Failure(f"{path.name}: {info.filename} is stored with method {info.compress_type}")
        check_contents(path.name, archive)
        check_notes(path.name, archive)


def check_notes(name, archive):
    """Each note's reference leads to the note, a footnote, which leads back to it."""
    documents = {n[5:]: ET.fromstring(archive.read(n)) for n in archive.namelist() if n.endswith(".xhtml")}
    for document, root in documents.items():
        for a in root.iter(XHTML + "a"):
            if a.get(EPUB_NS + "type") != "noteref":
                continue
            file, _, target = a.get("href").partition("#")
            note = next((e for e in documents.get(file, ET.Element("x")).iter() if e.get("id") == target), None)
            if note is None or note.get(EPUB_NS + "type") != "footnote":
                raise Failure(f"{name}: {document}: the reference {a.get('href')} leads to no note")
            back = [b.get("href") for b in note.iter(XHTML + "a") if b.get("class") == "back"]
            if a.get("id") and back != [f"{document}#{a.get('id')}"]:
                raise Failure(f"{name}: {document}: the note {a.get('href')} leads back by {back}")


def check_links(path, linked, unlinked):
    """The links of `linked` (by their words) lead to an element with the id they name in
    the document they name; the words of `unlinked` are text."""
    with zipfile.ZipFile(path) as archive:
        documents = {n[5:]: ET.fromstring(archive.read(n)) for n in archive.namelist() if n.endswith(".xhtml")}
    links = {"".join(a.itertext()): a.get("href") for root in documents.values() for a in root.iter(XHTML + "a")}
    for words in linked:
        file, _, target = (links.get(words) or "#").partition("#")
        if not any(e.get("id") == target for e in documents.get(file, ET.Element("x")).iter()):
            raise Failure(f"{path.name}: the link «{words}» leads to {links.get(words)}, which is not there")
    for words in unlinked:
        if words in links:
            raise Failure(f"{path.name}: «{words}» is a link to {links[words]}")


def check_contents(name, archive):
    """Every entry of the table of contents names a document whose first heading, where
    it has one, is the entry's title; every document a heading starts is listed."""
    nav = ET.fromstring(archive.read("EPUB/nav.xhtml"))
    toc = next(n for n in nav.iter(XHTML + "nav") if n.get(EPUB_NS + "type") == "toc")
    entries = [(a.get("href"), "".join(a.itertext())) for a in toc.iter(XHTML + "a")]
    if not entries:
        raise Failure(f"{name}: the table of contents is empty")
    documents = sorted(n for n in archive.namelist() if n.startswith("EPUB/text"))
    headed = set()
    for document in documents:
        root = ET.fromstring(archive.read(document))
        body = root.find(XHTML + "body")
        first = next((e for e in body.iter() if e.tag in (XHTML + "h2", XHTML + "h3")), None)
        if first is not None and body.find(".//*[@id]") is not None:
            headed.add((document[len("EPUB/"):], " ".join("".join(first.itertext()).split())))
    for href, title in entries:
        if f"EPUB/{href}" not in documents:
            raise Failure(f"{name}: the contents link to {href}, which is not in the book")
    missing = headed - {(href, " ".join(title.split())) for href, title in entries}
    if missing:
        raise Failure(f"{name}: chapters missing from the contents: {sorted(missing)}")


def check_cover(convert, work):
    """The book's cover and its other image, whole, with the cover image its cover."""
    book = BOOKS / "fb2" / "cover-and-image.fb2"
    convert_one(convert, work, book, "cover-and-image.epub")
    opf_ns = "{http://www.idpf.org/2007/opf}"
    with zipfile.ZipFile(work / "one-cover-and-image.epub" / "cover-and-image.epub") as archive:
        package = ET.fromstring(archive.read("EPUB/package.opf"))
        items = {i.get("id"): i for i in package.iter(opf_ns + "item")}
        covers = [i.get("href") for i in items.values() if i.get("properties") == "cover-image"]
        meta = [m.get("content") for m in package.iter(opf_ns + "meta") if m.get("name") == "cover"]
        spine = [r.get("idref") for r in package.iter(opf_ns + "itemref")]
        media = sorted((i.get("href"), i.get("media-type")) for i in items.values() if i.get("href").startswith("images/"))
        if (covers != ["images/img1.png"] or meta != ["img1"] or items[spine[0]].get("href") != "cover.xhtml"
                or media != [("images/img1.png", "image/png"), ("images/img2.gif", "image/gif")]):
            raise Failure(f"cover: cover-image {covers}, meta {meta}, spine {spine}, images {media}")
        nav = ET.fromstring(archive.read("EPUB/nav.xhtml"))
        landmarks = next(n for n in nav.iter(XHTML + "nav") if n.get(EPUB_NS + "type") == "landmarks")
        if [a.get(EPUB_NS + "type") for a in landmarks.iter(XHTML + "a")] != ["cover", "bodymatter"]:
            raise Failure("cover: the landmarks do not start with the cover")
        page = ET.fromstring(archive.read("EPUB/cover.xhtml"))
        if [(i.get("src"), i.get("alt")) for i in page.iter(XHTML + "img")] != [("images/img1.png", "Обложка")]:
            raise Failure("cover: the cover page does not show the cover image")
        if archive.read("EPUB/images/img1.png")[:8] != b"\x89PNG\r\n\x1a\n":
            raise Failure("cover: img1.png is not the book's PNG")


def check_package(path, identifier):
    """The package document of described.fb2's book: what its description says, each
    where a reader looks for it."""
    with zipfile.ZipFile(path) as archive:
        package = ET.fromstring(archive.read("EPUB/package.opf"))
        ncx = ET.fromstring(archive.read("EPUB/toc.ncx"))
    metadata = package.find(OPF + "metadata")
    texts = lambda tag: [e.text for e in metadata.iter(tag)]
    unique = package.get("unique-identifier")
    ids = [e.text for e in metadata.iter(DC + "identifier") if e.get("id") == unique]
    uid = [m.get("content") for m in ncx.iter("{http://www.daisy.org/z3986/2005/ncx/}meta") if m.get("name") == "dtb:uid"]
    if ids != [identifier] or uid != [identifier]:
        raise Failure(f"{path.name}: identifier {ids}, NCX {uid}, not {identifier!r}")
    refines = {(m.get("refines"), m.get("property"), m.get("scheme"), m.text) for m in metadata.iter(OPF + "meta")}
    contributors = [(e.text, e.get("id")) for e in metadata.iter(DC + "contributor")]
    if ([text for text, _ in contributors] != ["Пётр Переводчиков"]
            or (f"#{contributors[0][1]}", "role", "marc:relators", "trl") not in refines):
        raise Failure(f"{path.name}: translators {contributors}")
    collection = [m for m in metadata.iter(OPF + "meta") if m.get("property") == "belongs-to-collection"]
    if ([m.text for m in collection] != ['Повести "Белкина"']
            or not {(f"#{collection[0].get('id')}", "collection-type", None, "series"),
                    (f"#{collection[0].get('id')}", "group-position", None, "3")} <= refines):
        raise Failure(f"{path.name}: series {[m.text for m in collection]}, {refines}")
    expected = {DC + "description": ["Повесть о зимней дороге, венчании & ошибке.\nВторая часть <аннотации>."],
                DC + "subject": ["prose_classic", "adventure"], DC + "creator": ["Иван Белкин"]}
    for tag, values in expected.items():
        if texts(tag) != values:
            raise Failure(f"{path.name}: {tag} {texts(tag)}, not {values}")


def convert_one(convert, work, book, name):
    out = work / ("one-" + name)
    result = run(convert, "--format", "epub", book, out)
    if result.returncode != 0:
        raise Failure(f"{book.name}: exit {result.returncode}: {result.stderr}")
    files = sorted(p.name for p in out.iterdir() if p.name != ".folian.lock")
    if files != [name]:
        raise Failure(f"{book.name}: {out} holds {files}, not {name} alone")
    check_archive(out / name)
    epubcheck(out / name)
    again = work / ("again-" + name)
    run(convert, "--format", "epub", book, again)
    if (again / name).read_bytes() != (out / name).read_bytes():
        raise Failure(f"{book.name}: two runs made different bytes")


def check_batch(convert, work):
    other = work / "other"
    other.mkdir()
    shutil.copy(BOOKS / "russian.txt", other / "russian.txt")
    out = work / "batch"
    result = run(convert, "--format", "epub", BOOKS / "russian.txt", other / "russian.txt", out)
    files = sorted(p.name for p in out.iterdir() if p.name != ".folian.lock")
    if result.returncode != 0 or files != ["russian-2.epub", "russian.epub"]:
        raise Failure(f"batch: exit {result.returncode}, files {files}: {result.stderr}")


REFUSED = [
    ["--page-length", "1024"],
    ["--break", "words"],
    ["--clean"],
    ["--wml-lines"],
]


def check_refused(convert, work):
    for options in REFUSED:
        out = work / "refused"
        for order in (["--format", "epub", *options], [*options, "--format=epub"]):
            result = run(convert, *order, BOOKS / "russian.txt", out)
            lines = result.stderr.splitlines()
            if (result.returncode != 2 or len(lines) != 2 or not lines[0].startswith("folian-convert: " + options[0])
                    or not lines[1].startswith("Try 'folian-convert --help'") or out.exists()):
                raise Failure(f"{order}: exit {result.returncode}, stderr {result.stderr!r}")


def check_failures(convert, work):
    # A book of several megabytes, and a file size limit that stops the writing midway.
    big = work / "big.txt"
    big.write_text((BOOKS / "russian.txt").read_text(encoding="utf-8") * 3000, encoding="utf-8")
    out = work / "limited"
    result = run(convert, "--format", "epub", big, out, limit=200_000)
    left = sorted(p.name for p in out.iterdir() if p.name != ".folian.lock") if out.exists() else []
    if result.returncode != 1 or left:
        raise Failure(f"a run stopped by the file size limit: exit {result.returncode}, left {left}")
    # A link at the book's name: neither followed nor replaced.
    out = work / "linked"
    out.mkdir()
    target = work / "target.txt"
    target.write_text("kept")
    (out / "russian.epub").symlink_to(target)
    result = run(convert, "--format", "epub", BOOKS / "russian.txt", out)
    if result.returncode != 1 or target.read_text() != "kept" or not (out / "russian.epub").is_symlink():
        raise Failure(f"a link at the name: exit {result.returncode}, {result.stderr}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine")
    parser.add_argument("convert")
    parser.add_argument("work", type=pathlib.Path)
    args = parser.parse_args()
    convert, work = ([args.wine] if args.wine else []) + [args.convert], args.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    try:
        convert_one(convert, work, BOOKS / "fb2" / "poems-and-notes.fb2", "poems-and-notes.epub")
        convert_one(convert, work, BOOKS / "fb2" / "structure.fb2", "structure.epub")
        convert_one(convert, work, BOOKS / "fb2" / "table.fb2", "table.epub")
        # A link back leads to its target in the document that holds it; one forward is
        # text, as that document is not known yet when the link is written.
        convert_one(convert, work, BOOKS / "fb2" / "links.fb2", "links.epub")
        check_links(work / "one-links.epub" / "links.epub", ["стихи выше", "начало этой главы", "Назад ко второй главе"],
                    ["то, что дальше"])
        convert_one(convert, work, BOOKS / "russian.txt", "russian.epub")
        check_cover(convert, work)
        convert_one(convert, work, BOOKS / "fb2" / "described.fb2", "described.epub")
        check_package(work / "one-described.epub" / "described.epub", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e")
        # An id that is no UUID is the identifier as it stands.
        other = work / "other-id.fb2"
        other.write_bytes((BOOKS / "fb2" / "described.fb2").read_bytes().replace(
            b"0F8FAD5B-D9CB-469F-A165-70867728950E", b"lib:12 &amp; 34"))
        convert_one(convert, work, other, "other-id.epub")
        check_package(work / "one-other-id.epub" / "other-id.epub", "lib:12 & 34")
        check_batch(convert, work)
        check_refused(convert, work)
        if not args.wine:
            check_failures(convert, work)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    print("epub: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
