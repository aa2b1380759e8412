#!/usr/bin/env python3
"""Converts a table of books (format x break rule x book x page length) with
folian-convert and checks every document it writes with an XML parser: the doctype and
encoding, each page's links (and with XHTML its title, language, landmarks and heading,
the contents and a batch's index).
The pages' texts, read back from the parsed documents and joined, must be the book as
Python's own codecs decode it, no page longer than the page length, and with
--break words no word cut but where a word is longer than a page. A hard-wrapped book's
XHTML pages hold its words in paragraphs, a paragraph cut by a page going on in the next.

    check-formats.py [--wine WINE | --emulator EMULATOR] FOLIAN_CONVERT WORKDIR

Under Wine, or an emulator such as qemu-i386-static, the program is started by it.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import urllib.parse
import xml.dom.minidom
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
# How a document starts: polyglot HTML has no XML declaration (UTF-8 is XML's default).
START = {"xhtml": b'<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml" ',
         "wml": b'<?xml version="1.0" encoding="KOI8-R"?>\r\n'}
DOCTYPE = {"xhtml": ("html", None, None),
           "wml": ("wml", "-//WAPFORUM//DTD WML 1.1//EN", "http://www.wapforum.org/DTD/wml_1.1.xml")}
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# The words of the links to the contents, by the language the documents are marked with.
CONTENTS = {"ru": "Оглавление", "uk": "Зміст", "be": "Змест", "bg": "Съдържание"}
BREAKS = "\n \t"
BLANKS = re.compile("[\x00-\x20]+")
COMPLETION = "Конвертация завершена"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def russian_prose() -> str:
    words = ["Война", "и", "мир", "«Ну,", "что,", "князь?»", "•", "ёлка", "Ёж", "a<b", "&amp;", '"quoted"',
             "$5", "\x0cformfeed", "\x01", "\x07bell", "tab\there"]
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


def frames() -> str:
    """Tables framed in double and single lines, and the signs of KOI8-R that
    Windows-1251 lacks."""
    rows = [("Пушкин", "Капитанская дочка"), ("Гоголь", "Мёртвые души"), ("Чехов", "Рассказы")]
    double = ["╔" + "═" * 8 + "╦" + "═" * 19 + "╗"]
    single = ["┌" + "─" * 8 + "┬" + "─" * 19 + "┐"]
    for i, (author, title) in enumerate(rows):
        double.append(f"║{author:^8}║{title:^19}║")
        single.append(f"│{author:^8}│{title:^19}│")
        if i + 1 < len(rows):
            double.append("╠" + "═" * 8 + "╬" + "═" * 19 + "╣")
            single.append("├" + "─" * 8 + "┼" + "─" * 19 + "┤")
    double.append("╚" + "═" * 8 + "╩" + "═" * 19 + "╝")
    single.append("└" + "─" * 8 + "┴" + "─" * 19 + "┘")
    signs = "░▒▓█▀▄▌▐ √≈≤≥⌠⌡÷²■∙ ╒╓╕╖╘╙╛╜╞╟╡╢╤╥╧╨╪╫"
    return "\r\n".join(double * 20 + single * 20 + [signs] * 10) + "\r\n"


def every_byte() -> bytes:
    return bytes(1 + (i * 97 + r * 31) % 255 for r in range(3) for i in range(255)) + b"\r\n\n\r\rlast line"


def books():
    """name -> (bytes, --from, Python's codec, whether the WML pages are checked too)"""
    prose = russian_prose()
    plain = "".join(c for c in prose if c not in "«»•")
    return {
        "prose-cp1251": (prose.encode("cp1251"), "cp1251", "cp1251", True),
        "prose-utf-8": (("\ufeff" + prose + " 😀 \ufffe\uffff конец\n").encode("utf-8"), "utf-8", "utf-8", True),
        "prose-cp866": (plain.encode("cp866"), "cp866", "cp866", True),
        "prose-koi8-r": (plain.encode("koi8_r"), "koi8-r", "koi8_r", True),
        "prose-koi8-u": (plain.encode("koi8_u"), "koi8-u", "koi8_u", True),
        "prose-iso-8859-5": (plain.encode("iso8859_5"), "iso-8859-5", "iso8859_5", True),
        "prose-maccyrillic": (prose.encode("mac_cyrillic"), "maccyrillic", "mac_cyrillic", True),
        # Box drawing keeps its KOI8-R bytes on the WML pages; what neither code page has is "?".
        "frames-koi8-r": (frames().encode("koi8_r"), "koi8-r", "koi8_r", True),
        "frames-cp866": (frames().encode("cp866", errors="replace"), "cp866", "cp866", True),
        "frames-koi8-u": (frames().encode("koi8_u", errors="replace"), "koi8-u", "koi8_u", True),
        "frames-utf-8": ((frames() + "中 😀 ☺\r\n").encode("utf-8"), "utf-8", "utf-8", True),
        "long-words": (long_words().encode("cp1251"), "cp1251", "cp1251", True),
        "no-blanks": (("Ж" * 3000 + "я" * 1111).encode("cp1251"), "cp1251", "cp1251", True),
        "empty": (b"", "cp1251", "cp1251", True),
        "nul-ends-it": (b"before\r\n\0after", "cp1251", "cp1251", True),
        # Every byte of each single-byte code page, on the XHTML pages by its standard mapping.
        "every-byte-cp1251": (every_byte(), "cp1251", "cp1251", False),
        "every-byte-cp866": (every_byte(), "cp866", "cp866", False),
        "every-byte-koi8-r": (every_byte(), "koi8-r", "koi8_r", False),
        "every-byte-koi8-u": (every_byte(), "koi8-u", "koi8_u", False),
        "every-byte-iso-8859-5": (every_byte(), "iso-8859-5", "iso8859_5", False),
        "every-byte-maccyrillic": (every_byte(), "maccyrillic", "mac_cyrillic", False),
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


def shown_xhtml(text: str) -> str:
    """What an XHTML page shows of a text: what XML cannot hold replaced, one for one."""
    return "".join(" " if ord(c) < 0x20 and c not in "\t\n\r" else "\ufffd" if c in "\ufffe\uffff" else c
                   for c in text)


# What the KOI8-R code table makes of the Windows-1251 characters that it has no letter
# for, as the WML page shows them: «» become < and >, and the code of • (BEL), ¶ and §
# is written as a reference to them.
WML_OWN = {"«": "<", "»": ">", "\x07": "•", "\x14": "¶", "\x15": "§", "•": "•", "¶": "¶", "§": "§"}


def shown_wml(text: str) -> str:
    """What a WML page shows of a text: a character that Windows-1251 has as the KOI8-R
    code table makes it, one that only KOI8-R has (box drawing, its signs) as it is, and
    any other as "?"."""
    out = []
    for c in text:
        try:
            c.encode("cp1251")
        except UnicodeEncodeError:
            try:
                c.encode("koi8_r")
                out.append(c)
                continue
            except UnicodeEncodeError:
                c = "?"  # a character that neither has
        if c in WML_OWN:
            out.append(WML_OWN[c])
        elif c in "\t\n\r" or " " <= c <= "~" or "А" <= c <= "я" or c in "Ёё":
            out.append(c)
        elif ord(c) < 0x20:
            out.append(" ")
        else:
            raise Failure(f"the test cannot tell what a WML page makes of {c!r}")
    return "".join(out)


def parse(path: pathlib.Path, format_: str, data: bytes = None):
    data = path.read_bytes() if data is None else data
    check(data.startswith(START[format_]), f"{path}: does not start as {format_} documents do")
    try:
        doctype = xml.dom.minidom.parseString(data).doctype
        root = ET.fromstring(data)
    except Exception as e:  # expat's errors and the DOM's
        raise Failure(f"{path}: not well-formed: {e}")
    check(doctype is not None and (doctype.name, doctype.publicId, doctype.systemId) == DOCTYPE[format_],
          f"{path}: not the {format_} doctype")
    if format_ == "wml":
        check(root.tag == "wml", f"{path}: the root is {root.tag}")
        return root
    check(root.tag == XHTML + "html", f"{path}: the root is {root.tag}")
    check(root.get("lang") and root.get("lang") == root.get(XML_LANG), f"{path}: lang {root.attrib}")
    head = root.find(XHTML + "head")
    metas = [m.get("charset") for m in head.iter(XHTML + "meta") if m.get("charset") is not None]
    check(metas == ["utf-8"] and head[0].get("charset") == "utf-8", f"{path}: not first a meta charset")
    check(not [m for m in root.iter(XHTML + "meta") if m.get("http-equiv")], f"{path}: meta http-equiv")
    check(not list(root.iter(XHTML + "script")), f"{path}: script")
    styles = list(root.iter(XHTML + "style"))
    check(len(styles) == 1 and len(styles[0].text.strip().splitlines()) <= 10, f"{path}: more than a few lines of CSS")
    check("@media (prefers-color-scheme:dark)" in styles[0].text, f"{path}: no dark colour scheme")
    body = root.find(XHTML + "body")
    check(len(list(root.iter(XHTML + "h1"))) == 1 and len(list(root.iter(XHTML + "main"))) == 1,
          f"{path}: not one h1 and one main")
    check(body.find(XHTML + "main").find(XHTML + "h1") is not None, f"{path}: the heading is not in main")
    check(all(n.get("aria-label") for n in root.iter(XHTML + "nav")), f"{path}: a nav without a label")
    return root


def head_links(root):
    return [(link.get("rel"), link.get("href")) for link in root.iter(XHTML + "link")]


def language(root) -> str:
    return root.get("lang")


def links(root):
    return [(a.get("rel"), a.get("href")) for a in root.iter(XHTML + "a")]


def xhtml_page_text(root, path) -> str:
    texts = [p for p in root.iter(XHTML + "p") if p.get("class") == "text"]
    check(len(texts) == 1, f"{path}: {len(texts)} text paragraphs")
    out = texts[0].text or ""
    for child in texts[0]:
        check(child.tag == XHTML + "br", f"{path}: {child.tag} in the text")
        out += "\r" + (child.tail or "")
    return out


def wml_page(path: pathlib.Path, number: int) -> str:
    """The text of a WML page, its CRs kept: a parser makes CR LF and CR into LF, but not
    a reference to CR, so the text's CRs are given as such before it is parsed again."""
    data = path.read_bytes()
    root = parse(path, "wml", data)
    card = root.find("card")
    check(card is not None and card.get("id") == f"p{number}", f"{path}: no card p{number}")
    check([a.get("href") for a in root.iter("a")] == [f"text{number + 1}.wml"], f"{path}: not linked to the next page")
    start = data.index(b"<p>") + 3
    end = data.index(b"<br/>", start)  # the text's own "<" are escaped
    kept = data[:start] + data[start:end].replace(b"\r", b"&#13;") + data[end:]
    text = ET.fromstring(kept).find("card/p").text or ""
    check("$" not in text.replace("$$", ""), f"{path}: a $ not doubled")
    return text.replace("$$", "$")


def check_cuts(folder, raw_pages, length: int, rule: str):
    for i, page in enumerate(raw_pages):
        check(len(page) <= length, f"{folder}: page {i} holds {len(page)} characters")
    for i, page in enumerate(raw_pages[:-1]):
        if rule == "exact":
            check(len(page) == length, f"{folder}: page {i} holds {len(page)} characters with exact")
        elif page[-1] not in BREAKS:
            before_cr = raw_pages[i + 1].startswith("\r\n")
            check(not any(c in BREAKS for c in page) and (len(page) == length or len(page) + 1 == length and before_cr),
                  f"{folder}: page {i}, a word cut at {page[-20:]!r}")


def files_of_run(folder: pathlib.Path) -> set:
    """The names in a run's folder but the lock that runs leave there."""
    return {p.name for p in folder.iterdir() if p.name != ".folian.lock"} if folder.is_dir() else set()


def check_wml_book(folder: pathlib.Path, expected: str, length: int, rule: str) -> int:
    names = files_of_run(folder)
    pages = len(names)
    check(names == {f"text{i}.wml" for i in range(pages)}, f"{folder}: files {sorted(names)}")
    raw_pages, at = [], 0
    for i in range(pages):
        path = folder / f"text{i}.wml"
        text = wml_page(path, i)
        raw = expected[at:at + len(text)]
        check(text == shown_wml(raw) and text, f"{path}: text {text[:40]!r} is not the book's {raw[:40]!r} at {at}")
        raw_pages.append(raw)
        at += len(text)
    check(at == len(expected), f"{folder}: the pages hold {at} of the book's {len(expected)} characters")
    check_cuts(folder, raw_pages, length, rule)
    return pages


def check_xhtml_book(folder: pathlib.Path, name: str, expected: str, length: int, rule: str) -> int:
    names = files_of_run(folder)
    pages = len(names) - 1
    check(names == {f"text{i}.html" for i in range(pages)} | {"index.html"}, f"{folder}: files {sorted(names)}")
    raw_pages, at = [], 0
    contents_root = parse(folder / "index.html", "xhtml")
    lang = language(contents_root)
    check(lang == "und" if pages == 0 else lang in ("ru", "uk", "be", "bg", "sr", "mk", "en"),
          f"{folder}/index.html: lang {lang} for a book of {pages} pages")
    for i in range(pages):
        path = folder / f"text{i}.html"
        root = parse(path, "xhtml")
        check(root.find(f"{XHTML}head/{XHTML}title").text == f"{name} {i + 1}/{pages}", f"{path}: title")
        check(language(root) == lang, f"{path}: lang {language(root)}, the contents' {lang}")
        want = ([("prev", f"text{i - 1}.html")] if i > 0 else []) + [("contents", "index.html")] \
            + ([("next", f"text{i + 1}.html")] if i + 1 < pages else [])
        navigation = [links(p) for p in root.iter(XHTML + "p") if p.get("class") == "nav"]
        check(navigation == [want, want] and len(links(root)) == 2 * len(want), f"{path}: links {navigation}")
        check(head_links(root) == want, f"{path}: head links {head_links(root)}")
        words = [a.text for a in root.iter(XHTML + "a") if a.get("rel") == "contents"]
        check(words == [CONTENTS.get(lang, "Contents")] * 2, f"{path}: {words} in a page marked {lang}")
        ends = [p for p in root.iter(XHTML + "p") if p.get("class") == "end"]
        check(len(ends) == (i + 1 == pages), f"{path}: {len(ends)} end marks")
        text = xhtml_page_text(root, path)
        raw = expected[at:at + len(text)]
        check(text == shown_xhtml(raw) and text, f"{path}: text {text[:40]!r} is not the book's {raw[:40]!r} at {at}")
        raw_pages.append(raw)
        at += len(text)
    check(at == len(expected), f"{folder}: the pages hold {at} of the book's {len(expected)} characters")
    check_cuts(folder, raw_pages, length, rule)

    root = contents_root
    check(root.find(f"{XHTML}head/{XHTML}title").text == name, f"{folder}/index.html: title")
    check(not head_links(root) and not list(root.iter(XHTML + "nav")), f"{folder}/index.html: links out of the book")
    entries = list(root.iter(XHTML + "li"))
    check(len(entries) == pages, f"{folder}/index.html: {len(entries)} entries for {pages} pages")
    for i, entry in enumerate(entries):
        a = entry.find(XHTML + "a")
        number = a.find(XHTML + "span")
        check(a.get("href") == f"text{i}.html" and number.text == str(i + 1), f"{folder}/index.html: entry {i}")
        words = (number.tail or "").strip()
        collapsed = " ".join(w for w in BLANKS.split(shown_xhtml(raw_pages[i])) if w)
        cut = words.endswith("…")
        words = words.removesuffix("…")
        check(len(words) <= 40 and collapsed.startswith(words) and (cut or words == collapsed)
              and (not cut or len(words) == 40 or collapsed[len(words)] == " "),
              f"{folder}/index.html: entry {i} {words!r} for {collapsed[:50]!r}")
    return pages + 1


HERE = pathlib.Path(__file__).resolve().parent


def paragraphs(root, path):
    """The paragraphs and headings of a page's text, each as (class, its text with line
    breaks as LF): a heading's class is its tag and its id ("h2#h0"), or "cont"."""
    texts = [div for div in root.iter(XHTML + "div") if div.get("class") == "text"]
    check(len(texts) == 1 and not texts[0].text.strip(), f"{path}: {len(texts)} texts of paragraphs")
    out = []
    for element in texts[0]:
        check(element.tag in (XHTML + "p", XHTML + "hr", XHTML + "h2", XHTML + "h3"),
              f"{path}: {element.tag} among the paragraphs")
        if element.tag == XHTML + "hr":
            check(element.get("class") == "scene", f"{path}: a rule of class {element.get('class')}")
            out.append(("scene", ""))
            continue
        text = element.text or ""
        for child in element:
            check(child.tag == XHTML + "br", f"{path}: {child.tag} in a paragraph")
            text += "\n" + (child.tail or "")
        if element.tag in (XHTML + "h2", XHTML + "h3"):
            heading = element.get("class") or element.tag.removeprefix(XHTML) + "#" + (element.get("id") or "")
            out.append((heading, text))
        else:
            out.append((element.get("class") or "", text))
    return out


def check_wrapped_books(convert, work: pathlib.Path) -> int:
    """Hard-wrapped books, told as such or asked to be: their XHTML pages hold the words of
    the book in paragraphs (a word split at a line end joined again), in order; a page
    that starts within a paragraph goes on with it. The number of documents checked."""
    documents = 0
    for name in ("russian-wrapped", "english-wrapped"):
        data = (HERE.parent / "books" / f"{name}.txt").read_bytes()
        (work / f"{name}.txt").write_bytes(data)
        words = re.sub(r"(?<=ог)-\n(?=ромные)", "", data.decode("utf-8"))
        words = re.sub(r"(?m)^\* \* \*$", "", words)
        expected = "".join(BLANKS.split(words))
        for rule in ("exact", "words"):
            for length in (64, 333, 100000):
                out = f"{name}-wrapped-{rule}-{length}"
                err = convert.run(["--format", "xhtml", "--from", "utf-8", "--break", rule, "--page-length", length,
                                   f"{name}.txt", out], said=True)
                title = "folian-convert: english-wrapped.txt: title «THE KEEPER OF GULL POINT»\n" if name.startswith(
                    "english") else ""
                check(err == title + f"folian-convert: {name}.txt has wrapped lines: joined into paragraphs\n",
                      f"{name}: {err!r}")
                pages = len(list((work / out).glob("text*.html")))
                text, continued, headings = "", 0, {}
                for i in range(pages):
                    path = work / out / f"text{i}.html"
                    found = paragraphs(parse(path, "xhtml"), path)
                    check(all(re.fullmatch(r"((gap|cont) )?(verse|epigraph)|gap|cont|scene|h[23]#h\d+|", c)
                              for c, _ in found), f"{path}: classes {found}")
                    check(all(not c.startswith("cont") for c, _ in found[1:]),
                          f"{path}: a paragraph goes on within the page")
                    continued += bool(found) and found[0][0].startswith("cont")
                    text += "".join(t for _, t in found)
                    headings.update({f"text{i}.html#{c.split('#')[1]}": t for c, t in found if "#" in c})
                check("".join(BLANKS.split(text)) == expected, f"{out}: the words are not the book's")
                check(continued > 0 or pages == 1, f"{out}: no paragraph goes on across {pages} pages")
                # The contents list the three chapters, each linking to its heading.
                contents = parse(work / out / "index.html", "xhtml")
                listed = [(a.get("href"), "".join(a.itertext())) for a in contents.iter(XHTML + "a")
                          if "#" in a.get("href")]
                check(len(listed) == 3 and sorted(h for h, _ in listed) == sorted(headings),
                      f"{out}: contents {listed}, headings {headings}")
                for href, entry in listed:
                    number = int(re.match(r"text(\d+)", href).group(1)) + 1
                    first = headings[href].split("\n")[0].strip()
                    check(entry.startswith(f"{number} {first}"), f"{out}: {entry!r} for {href} {first!r}")
                documents += pages + 1
        # Asked for, the lines stay as they are, the headings among them.
        err = convert.run(["--format", "xhtml", "--paragraphs", "lines", f"{name}.txt", f"{name}-lines"], said=True)
        check("paragraph" not in err, f"{name}: {err!r} with --paragraphs lines")
        root = parse(work / f"{name}-lines" / "text0.html", "xhtml")
        main = root.find(f"{XHTML}body/{XHTML}main")
        shown, ids = "", []
        for element in main[1:]:
            if element.tag == XHTML + "h2":
                ids.append(element.get("id"))
                shown += "".join(element.itertext()) + "\n"
            elif element.get("class") == "text":
                text = element.text or ""
                for child in element:
                    check(child.tag == XHTML + "br", f"{name}: {child.tag} in the lines")
                    text += "\r" + (child.tail or "")
                shown += text.replace("\r\n", "\n")
        check(ids == ["h0", "h1", "h2"], f"{name}: headings {ids} among the lines")
        check(shown.replace("\n", "") == data.decode("utf-8").replace("\n", ""), f"{name}: lines not kept")
        documents += 2
    return documents


def check_fiction_books(convert, work: pathlib.Path) -> int:
    """FictionBooks' XHTML pages at lengths that cut their poems, quotes, notes and tables:
    every page well-formed, every link within the book leading to an id on the page it
    names, each note's reference and the note leading to each other, a link only where the
    book's is http or https."""
    documents = 0
    for book in sorted((HERE.parent / "books" / "fb2").glob("*.fb2")):
        for rule in ("exact", "words"):
            for length in (64, 150, 1000):
                out = work / f"{book.stem}-fb2-{rule}-{length}"
                said = convert.run(["--format", "xhtml", "--break", rule, "--page-length", length, book, out.name],
                                   said=True)
                # Only an image of no kind the pages show is said.
                check(all(re.fullmatch(r"folian-convert: .*: image .* left out: .*", line) for line in said.splitlines()),
                      f"{out}: {said}")
                pages = {p.name: parse(p, "xhtml") for p in out.glob("text*.html")}
                ids = {name: {e.get("id") for e in root.iter() if e.get("id")} for name, root in pages.items()}
                notes = 0
                for name, root in pages.items():
                    for a in root.iter(XHTML + "a"):
                        href = a.get("href") or ""
                        if a.get("rel") or "#" not in href:
                            check(not href.lower().startswith("javascript"), f"{out}/{name}: a link {href}")
                            continue
                        page, _, target = href.partition("#")
                        check(target in ids.get(page, ()), f"{out}/{name}: {href} leads nowhere")
                        # A reference that a page break cut goes on without its id.
                        if a.get("class") == "noteref" and a.get("id"):
                            notes += 1
                            note = next(e for e in pages[page].iter() if e.get("id") == target)
                            check(note.tag == XHTML + "aside", f"{out}/{name}: {href} is no note")
                            back = [b.get("href") for b in note.iter(XHTML + "a") if b.get("class") == "back"]
                            check(back == [f"{name}#{a.get('id')}"], f"{out}/{name}: {href} leads back by {back}")
                check(notes == book.read_text(encoding="utf-8").count('type="note"'), f"{out}: {notes} references")
                documents += len(pages)
    return documents


def windows_1251_books():
    """name -> bytes: Windows-1251 books that the default, --from auto, reads as
    Windows-1251 (where their letters do not tell, as a guess): short ones, ones in
    capitals, mostly Latin ones with a little Russian, other languages, the sample book
    and the books above."""
    master = (HERE.parent / "books" / "russian.txt").read_text(encoding="utf-8")
    english = ("The library stood on the corner of School Street and River Street. Anna kept a notebook of "
               "every book that came and went.\r\n") * 40
    return {
        "one-word": "Мир".encode("cp1251"),
        "one-line": "Ёлка, ёж! «Ура» — №1".encode("cp1251"),
        "heading": master.splitlines()[0].encode("cp1251"),
        "capitals": master.upper().encode("cp1251", errors="replace"),
        "master": master.encode("cp1251", errors="replace"),
        "latin-a-word": (english + "Her favourite word was \"книга\".\r\n").encode("cp1251"),
        "latin-a-line": (english + master.splitlines()[2] + "\r\n" + english).encode("cp1251"),
        "ukrainian": "Сніг падав усю ніч, і вранці село прокинулося біле й тихе. Її брат Іван уже розчищав доріжку, "
                     "а сусідський пес радісно гасав по кучугурах. Єдине, що порушувало тишу, — це скрип їхніх "
                     "кроків.\r\n".encode("cp1251"),
        "bulgarian": "Снегът валеше от сутринта и към вечерта улиците на градчето станаха тихи и бели. Анна затвори "
                     "тетрадката със записките и погледна през прозореца.\r\n".encode("cp1251"),
        "guide": (HERE.parent.parent / "samples" / "folian-guide.txt").read_bytes(),
        **{name: data for name, (data, from_, _, _) in books().items() if from_ == "cp1251"},
    }


def check_read_as_windows_1251(convert, work: pathlib.Path, name: str, data: bytes) -> int:
    """The book's pages by default are those of --from cp1251, in both formats, and the
    default says so. The number of files compared."""
    (work / f"auto-{name}.txt").write_bytes(data)
    compared = 0
    for format_ in ("wml", "xhtml"):
        auto, told = work / f"auto-{name}-{format_}", work / f"cp1251-{name}-{format_}"
        err = convert.run(["--format", format_, f"auto-{name}.txt", auto.name], said=True)
        # The title its first lines give, where they give one, then its paragraphs.
        paragraphs = (rf"(folian-convert: auto-{re.escape(name)}\.txt: title «[^\n]+»(, by [^\n]+)?\r?\n)?"
                      rf"folian-convert: auto-{re.escape(name)}\.txt has (wrapped lines: joined into paragraphs"
                      r"|one paragraph a line|lines that stand as they are)\r?\n" if format_ == "xhtml" else "")
        # A zero byte ends the text, and the run says what it leaves out.
        zero, after = data.find(b"\0"), len(data) - data.find(b"\0") - 1
        zero_said = (rf"folian-convert: auto-{re.escape(name)}\.txt ends at a zero byte at byte offset {zero}: the "
                     rf"{after} {'byte after it is' if after == 1 else 'bytes after it are'} not converted\r?\n"
                     if zero >= 0 and after > 0 else "")
        check(re.fullmatch(rf"folian-convert: reading auto-{re.escape(name)}\.txt as Windows-1251"
                           r"( \(a guess: [^()\n]+\))?\r?\n" + zero_said + paragraphs, err), f"{name}: by default {err!r}")
        err = convert.run(["--format", format_, "--from", "cp1251", f"auto-{name}.txt", told.name], said=True)
        check(re.fullmatch(zero_said + paragraphs, err), f"{name}: with --from {err!r}")
        names = sorted(p.name for p in told.iterdir())
        check(sorted(p.name for p in auto.iterdir()) == names, f"{name}, {format_}: other files by default")
        for file in names:
            check((auto / file).read_bytes() == (told / file).read_bytes(), f"{name}, {format_}: {file} differs")
        compared += len(names)
    return compared


class Converter:
    def __init__(self, command, work: pathlib.Path):
        self.command, self.work = command, work

    def run(self, args, said=False) -> str:
        """Runs folian-convert in WORKDIR with paths relative to it; its stdout, or with
        `said` its stderr, which is otherwise empty."""
        result = subprocess.run(self.command + [str(a) for a in args], cwd=self.work, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=120)
        err = result.stderr.decode("utf-8", "replace")
        # What a zero byte leaves out of a book is said; what it says is checked where the
        # books are read by default.
        quiet = re.sub(r"(?m)^folian-convert: .* ends at a zero byte at byte offset \d+: .*\r?\n", "", err)
        check(result.returncode == 0 and (said or quiet == ""), f"folian-convert {args}: {result.returncode} {err}")
        out = result.stdout.decode("utf-8").replace("\r\n", "\n")
        check(COMPLETION in out.splitlines(), f"folian-convert {args}: {out!r}")
        return err if said else out


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", "--emulator", dest="runner")
    parser.add_argument("convert")
    parser.add_argument("work", type=pathlib.Path)
    args = parser.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    convert = Converter(([args.runner] if args.runner else []) + [os.path.abspath(args.convert)], work)
    documents = 0
    try:
        for name, data in windows_1251_books().items():
            documents += check_read_as_windows_1251(convert, work, name, data)

        for name, (data, from_, codec, wml) in books().items():
            (work / f"{name}.txt").write_bytes(data)
            expected = joined_text(data, codec)
            for format_ in ("wml", "xhtml") if wml else ("xhtml",):
                for rule in ("exact", "words"):
                    for length in (64, 1000):
                        out = f"{name}-{format_}-{rule}-{length}"
                        convert.run(["--format", format_, "--from", from_, "--break", rule, "--page-length", length,
                                     "--paragraphs", "lines", f"{name}.txt", out])
                        if format_ == "wml":
                            documents += check_wml_book(work / out, expected, length, rule)
                        else:
                            documents += check_xhtml_book(work / out, name, expected, length, rule)

        documents += check_wrapped_books(convert, work)
        documents += check_fiction_books(convert, work)

        # A batch: an index of the books, each linking to its contents.
        names = ["война и мир", "long-words", "empty"]
        (work / f"{names[0]}.txt").write_bytes(books()["prose-cp1251"][0])
        convert.run(["--format=xhtml", "--break=words", "--from=cp1251", "--paragraphs=lines", *(f"{n}.txt" for n in names),
                     "batch"])
        root = parse(work / "batch/index.html", "xhtml")
        entries = [(a.text, urllib.parse.unquote(a.get("href"))) for a in root.iter(XHTML + "a")]
        check(entries == [(n, f"{n}/index.html") for n in names], f"batch index: {entries}")
        first = parse(work / "batch" / names[0] / "index.html", "xhtml")
        check(language(root) == language(first),
              f"batch index: lang {language(root)}, the first book's {language(first)}")
        counts = [li.find(f"{XHTML}span").text for li in root.iter(XHTML + "li")]
        check(len(counts) == len(names), f"batch index: page counts {counts}")
        for n, count in zip(names, counts):
            contents = parse(work / "batch" / n / "index.html", "xhtml")
            pages = len(list((work / "batch" / n).glob("text*.html")))
            check(count.split()[1] == str(pages), f"batch index: {n} has {pages} pages, not {count}")
            back = [a.get("href") for nav in contents.iter(XHTML + "nav") for a in nav.iter(XHTML + "a")]
            check(back == ["../index.html"], f"batch: {n}/index.html leads back by {back}")
        documents += 1 + len(names)
    except Failure as e:
        print(f"check-formats: {e}", file=sys.stderr)
        return 1
    print(f"check-formats: {documents} documents well-formed, their texts the books")
    return 0


if __name__ == "__main__":
    sys.exit(main())
