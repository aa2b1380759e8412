#!/usr/bin/env python3
"""Converts a table of books (break rule x book x page length) with xhtml_demo and
checks every document it writes with an XML parser: the XHTML Mobile doctype and UTF-8,
each page's title and links, the contents and a batch's index. The pages' texts, read
back from the parsed documents and joined, must be the book as Python's own codecs
decode it, no page longer than the page length, and with --break words no word cut but
where a word is longer than a page.

    check-xhtml.py XHTML_DEMO WORKDIR
"""
import pathlib
import re
import shutil
import subprocess
import sys
import urllib.parse
import xml.dom.minidom
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>\n'
PUBLIC_ID = "-//WAPFORUM//DTD XHTML Mobile 1.0//EN"
SYSTEM_ID = "http://www.wapforum.org/DTD/xhtml-mobile10.dtd"
BREAKS = "\n \t"
BLANKS = re.compile("[\x00-\x20]+")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def russian_prose() -> str:
    words = ["Война", "и", "мир", "«Ну,", "что,", "князь?»", "—", "№ 5", "ёлка", "Ёж",
             "a<b", "&amp;", '"quoted"', "0\x98", "\x0cformfeed", "\x01", "tab\there"]
    line_ends = ["\r\n", "\n", "\r", "\n\r", "\r\n\r\n"]
    out, line = [], []
    for i in range(1400):
        line.append(words[(i * 7 + i // 5) % len(words)])
        if i % 11 == 10:
            out.append(" ".join(line) + line_ends[i % len(line_ends)])
            line = []
    return "".join(out) + " ".join(line)


def long_words() -> str:
    return " ".join(chr(0x430 + i % 32) * (1 + (i * 37) % 250) + ("\r\n" if i % 6 == 5 else "")
                    for i in range(60))


def every_byte() -> bytes:
    return bytes(1 + (i * 97 + r * 31) % 255 for r in range(3) for i in range(255)) + b"\r\n\n\r\rlast line"


def books():
    """name -> (bytes, codec of the demo's --from, Python's codec)"""
    prose = russian_prose()
    plain = "".join(c for c in prose if c not in "«»—№\x98")
    return {
        "prose-cp1251": (prose.replace("\x98", "").encode("cp1251") + b" \x98 end", "cp1251", "cp1251"),
        "prose-utf-8": (("\ufeff" + prose + " 😀 \ufffe\uffff конец\n").encode("utf-8"), "utf-8", "utf-8"),
        "prose-cp866": (plain.encode("cp866"), "cp866", "cp866"),
        "prose-koi8-r": (plain.encode("koi8_r"), "koi8-r", "koi8_r"),
        "long-words": (long_words().encode("cp1251"), "cp1251", "cp1251"),
        "no-blanks": (("Ж" * 3000 + "я" * 1111).encode("cp1251"), "cp1251", "cp1251"),
        "empty": (b"", "cp1251", "cp1251"),
        "nul-ends-it": (b"before\r\n\0after", "cp1251", "cp1251"),
        "every-byte-cp1251": (every_byte(), "cp1251", "cp1251"),
        "every-byte-cp866": (every_byte(), "cp866", "cp866"),
        "every-byte-koi8-r": (every_byte(), "koi8-r", "koi8_r"),
    }


def joined_text(data: bytes, codec: str) -> str:
    """The book's lines, each followed by CR LF, by Python's decoding."""
    data = data.split(b"\0", 1)[0]
    if codec == "utf-8":
        text = data.decode("utf-8").removeprefix("\ufeff")
    else:
        text = data.decode(codec, errors="replace")  # cp1251's unassigned 0x98 is U+FFFD
    lines = re.split("\r\n|\r|\n", text)
    if lines[-1] == "":
        lines.pop()
    return "".join(line + "\r\n" for line in lines)


def shown(text: str) -> str:
    """What a page shows of a text: what XML cannot hold replaced, one for one."""
    return "".join(" " if ord(c) < 0x20 and c not in "\t\n\r" else "\ufffd" if c in "\ufffe\uffff" else c
                   for c in text)


def parse(path: pathlib.Path):
    data = path.read_bytes()
    check(data.startswith(DECLARATION), f"{path}: no UTF-8 XML declaration")
    try:
        doctype = xml.dom.minidom.parseString(data).doctype
        root = ET.fromstring(data)
    except Exception as e:  # expat's errors and the DOM's
        raise Failure(f"{path}: not well-formed: {e}")
    check(doctype is not None and doctype.name == "html" and doctype.publicId == PUBLIC_ID
          and doctype.systemId == SYSTEM_ID, f"{path}: not the XHTML Mobile 1.0 doctype")
    check(root.tag == XHTML + "html", f"{path}: the root is {root.tag}")
    metas = [m.get("content", "") for m in root.iter(XHTML + "meta") if m.get("http-equiv") == "Content-Type"]
    check(len(metas) == 1 and "charset=UTF-8" in metas[0], f"{path}: no meta charset")
    check(not list(root.iter(XHTML + "script")) and not list(root.iter(XHTML + "link")), f"{path}: script or link")
    styles = list(root.iter(XHTML + "style"))
    check(len(styles) == 1 and len(styles[0].text.strip().splitlines()) <= 6, f"{path}: more than a few lines of CSS")
    return root


def links(root):
    return [(a.get("rel"), a.get("href")) for a in root.iter(XHTML + "a")]


def page_text(root, path) -> str:
    texts = [p for p in root.iter(XHTML + "p") if p.get("class") == "text"]
    check(len(texts) == 1, f"{path}: {len(texts)} text paragraphs")
    out = texts[0].text or ""
    for child in texts[0]:
        check(child.tag == XHTML + "br", f"{path}: {child.tag} in the text")
        out += "\r" + (child.tail or "")
    return out


def check_book(folder: pathlib.Path, name: str, expected: str, length: int, rule: str) -> int:
    names = {p.name for p in folder.iterdir()}
    pages = len(names) - 1
    check(names == {f"text{i}.html" for i in range(pages)} | {"index.html"}, f"{folder}: files {sorted(names)}")
    raw_pages, at = [], 0
    for i in range(pages):
        path = folder / f"text{i}.html"
        root = parse(path)
        check(root.find(f"{XHTML}head/{XHTML}title").text == f"{name} {i + 1}/{pages}", f"{path}: title")
        want = ([("prev", f"text{i - 1}.html")] if i > 0 else []) + [("contents", "index.html")] \
            + ([("next", f"text{i + 1}.html")] if i + 1 < pages else [])
        navigation = [links(p) for p in root.iter(XHTML + "p") if p.get("class") == "nav"]
        check(navigation == [want, want] and len(links(root)) == 2 * len(want), f"{path}: links {navigation}")
        text = page_text(root, path)
        raw = expected[at:at + len(text)]
        check(text == shown(raw) and text, f"{path}: text {text[:40]!r} is not the book's {raw[:40]!r} at {at}")
        check(len(text) <= length, f"{path}: {len(text)} characters")
        raw_pages.append(raw)
        at += len(text)
    check(at == len(expected), f"{folder}: the pages hold {at} of the book's {len(expected)} characters")
    for i, page in enumerate(raw_pages[:-1]):
        if rule == "exact":
            check(len(page) == length, f"{folder}/text{i}.html: {len(page)} characters with exact")
        elif page[-1] not in BREAKS:
            before_cr = raw_pages[i + 1].startswith("\r\n")
            check(not any(c in BREAKS for c in page) and (len(page) == length or len(page) + 1 == length and before_cr),
                  f"{folder}/text{i}.html: a word cut at {page[-20:]!r}")

    root = parse(folder / "index.html")
    check(root.find(f"{XHTML}head/{XHTML}title").text == name, f"{folder}/index.html: title")
    entries = list(root.iter(XHTML + "li"))
    check(len(entries) == pages, f"{folder}/index.html: {len(entries)} entries for {pages} pages")
    for i, entry in enumerate(entries):
        a = entry.find(XHTML + "a")
        number = a.find(XHTML + "span")
        check(a.get("href") == f"text{i}.html" and number.text == str(i + 1), f"{folder}/index.html: entry {i}")
        words = (number.tail or "").strip()
        collapsed = " ".join(w for w in BLANKS.split(shown(raw_pages[i])) if w)
        cut = words.endswith("…")
        words = words.removesuffix("…")
        check(len(words) <= 40 and collapsed.startswith(words) and (cut or words == collapsed)
              and (not cut or len(words) == 40 or collapsed[len(words)] == " "),
              f"{folder}/index.html: entry {i} {words!r} for {collapsed[:50]!r}")
    return pages + 1


def run(demo, args):
    result = subprocess.run([demo, *map(str, args)], capture_output=True, text=True)
    check(result.returncode == 0, f"xhtml_demo {args}: {result.returncode} {result.stderr}")


def main() -> int:
    demo, work = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    documents = 0
    try:
        for name, (data, from_, codec) in books().items():
            book = work / f"{name}.txt"
            book.write_bytes(data)
            expected = joined_text(data, codec)
            for rule in ("exact", "words"):
                for length in (64, 1000):
                    folder = work / f"{name}-{rule}-{length}"
                    run(demo, ["--from", from_, "--break", rule, "--page-length", length, book, folder])
                    documents += check_book(folder, name, expected, length, rule)

        # A batch: an index of the books, each linking to its contents.
        names = ["война и мир", "long-words", "empty"]
        for n in names[:1]:
            (work / f"{n}.txt").write_bytes(books()["prose-cp1251"][0])
        batch = work / "batch"
        run(demo, ["--break", "words", *(work / f"{n}.txt" for n in names), batch])
        root = parse(batch / "index.html")
        entries = [(a.text, urllib.parse.unquote(a.get("href"))) for a in root.iter(XHTML + "a")]
        check(entries == [(n, f"{n}/index.html") for n in names], f"batch index: {entries}")
        for n in names:
            check((batch / n / "index.html").is_file(), f"batch: no {n}/index.html")
        documents += 1
    except Failure as e:
        print(f"check-xhtml: {e}", file=sys.stderr)
        return 1
    print(f"check-xhtml: {documents} documents well-formed, their texts the books")
    return 0


if __name__ == "__main__":
    sys.exit(main())
