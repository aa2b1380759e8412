#!/usr/bin/env python3
"""Converts a book with `folian-convert --format xhtml --break words`, opens its pages
in headless Chromium (Debian's package, /usr/bin/chromium; this script installs
nothing) and walks them as a reader does, through the DOM that Chromium dumps: from
the contents to the first page, then Next to the end. Every page must be visited once,
in order, each titled "name N/T" and showing the book's text, the last without Next.
Then it saves screenshots of the contents and of a page.

    browser-test.py [--convert PATH] [--book BOOK] [--page-length N] [--artifacts DIR]
"""
import argparse
import html.parser
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--hide-scrollbars"]


class Failure(Exception):
    pass


class Dom(html.parser.HTMLParser):
    """The title, the links (rel, href) and the book's text of a dumped DOM."""

    def __init__(self, markup: str):
        super().__init__()
        self.title, self.links, self.text = "", [], ""
        self._in_title = self._in_text = self._in_paragraphs = False
        self.feed(markup)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "title":
            self._in_title = True
        elif tag == "a":
            self.links.append((attrs.get("rel"), attrs.get("href")))
        elif tag == "div" and attrs.get("class") == "text":
            self._in_paragraphs = True  # a wrapped book's paragraphs
        elif tag == "p" and (attrs.get("class") == "text" or self._in_paragraphs):
            self._in_text = True
        elif tag in ("h2", "h3"):  # the book's headings, between its lines
            self._in_text = True
            self.text += "\n"
        elif tag == "br" and self._in_text:
            self.text += "\n"

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif tag == "div":
            self._in_paragraphs = False
        elif tag == "p":
            if self._in_text:
                self.text += "\n"  # paragraphs stand apart
            self._in_text = False
        elif tag in ("h2", "h3"):
            self._in_text = False
            self.text += "\n"

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        elif self._in_text:
            self.text += data


class Chromium:
    def __init__(self, binary: str):
        self.binary = binary
        self.profile = tempfile.mkdtemp(prefix="folian-chromium-")

    def close(self):
        shutil.rmtree(self.profile, ignore_errors=True)

    def run(self, *args) -> str:
        command = [self.binary, *CHROMIUM_FLAGS, f"--user-data-dir={self.profile}", *args]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise Failure(f"chromium {args}: exit {result.returncode}\n{result.stderr[-2000:]}")
        return result.stdout

    def dom(self, url: str) -> Dom:
        return Dom(self.run("--dump-dom", url))

    def screenshot(self, url: str, path: pathlib.Path, size: str):
        path.unlink(missing_ok=True)
        self.run(f"--screenshot={path}", f"--window-size={size}", url)
        if not path.is_file() or path.stat().st_size == 0:
            raise Failure(f"chromium wrote no screenshot {path}")


def words(text: str) -> str:
    return " ".join(text.split())


def walk(chromium: Chromium, folder: pathlib.Path, name: str, book_text: str) -> list:
    """Follows the links from the contents to the end; returns the pages' file names."""
    contents_url = (folder / "index.html").as_uri()
    contents = chromium.dom(contents_url)
    if contents.title != name:
        raise Failure(f"contents: title {contents.title!r}")
    # Entries of pages, or of chapters at their places on the pages.
    entries = [href for _, href in contents.links if href and re.fullmatch(r"text\d+\.html(#h\d+)?", href)]
    if not entries:
        raise Failure("contents: no pages listed")
    url = urllib.parse.urljoin(contents_url, entries[0].split("#")[0])
    first = re.fullmatch(rf"{re.escape(name)} 1/(\d+)", chromium.dom(url).title)
    if not first:
        raise Failure(f"{entries[0]}: not the first page")
    total = int(first.group(1))
    visited, shown = [], ""
    while True:
        page = pathlib.PurePosixPath(urllib.parse.urlparse(url).path).name
        if page in visited:
            raise Failure(f"{page} visited again after {visited}")
        visited.append(page)
        dom = chromium.dom(url)
        number = len(visited)
        if dom.title != f"{name} {number}/{total}":
            raise Failure(f"{page}: title {dom.title!r}, expected '{name} {number}/{total}'")
        rels = dict(dom.links)
        if rels.get("contents") != "index.html":
            raise Failure(f"{page}: no link to the contents: {dom.links}")
        if number > 1 and rels.get("prev") != visited[-2]:
            raise Failure(f"{page}: Previous leads to {rels.get('prev')}, not {visited[-2]}")
        if number == 1 and "prev" in rels:
            raise Failure(f"{page}: the first page has a Previous link")
        shown += dom.text
        if "next" not in rels:
            break
        url = urllib.parse.urljoin(url, rels["next"])
    expected = [f"text{i}.html" for i in range(total)]
    if visited != expected:
        raise Failure(f"visited {visited}, expected {expected}")
    # The pages' texts as Chromium decoded them, joined: the book's words, not mojibake.
    if words(shown) != words(book_text):
        raise Failure(f"the pages do not show the book: {words(shown)[:80]!r} for {words(book_text)[:80]!r}")
    return visited


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", type=pathlib.Path, default=ROOT / "build/native/cli/folian-convert")
    parser.add_argument("--book", type=pathlib.Path, default=ROOT / "samples/folian-guide.txt")
    parser.add_argument("--page-length", type=int, default=400)
    parser.add_argument("--artifacts", type=pathlib.Path, default=ROOT / "build/artifacts")
    args = parser.parse_args()

    binary = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    if not os.access(binary, os.X_OK):
        print(f"browser-test: no Chromium at {binary} (Debian's package chromium)", file=sys.stderr)
        return 1
    if not os.access(args.convert, os.X_OK):
        print(f"browser-test: no {args.convert}: build the native preset first", file=sys.stderr)
        return 1

    work = pathlib.Path(tempfile.mkdtemp(prefix="folian-browser-"))
    chromium = Chromium(binary)
    try:
        folder = work / args.book.stem
        run = subprocess.run([args.convert, "--format", "xhtml", "--break", "words", "--page-length",
                              str(args.page_length), args.book, folder], check=True, capture_output=True)
        # The pages are titled by the book's own title where its first lines give one, as
        # the command line says; else by its file name.
        said = re.search(r": title \u00ab(.*?)\u00bb", run.stderr.decode("utf-8", "replace"))
        name = said.group(1) if said else args.book.stem
        book_text = args.book.read_bytes().decode("cp1251", errors="replace")
        visited = walk(chromium, folder, name, book_text)
        args.artifacts.mkdir(parents=True, exist_ok=True)
        chromium.screenshot((folder / "index.html").as_uri(), args.artifacts / "xhtml-index.png", "480,800")
        middle = visited[len(visited) // 2]
        chromium.screenshot((folder / middle).as_uri(), args.artifacts / "xhtml-page.png", "480,800")
        print(f"browser-test: Chromium walked {len(visited)} pages from the contents to the end in order; "
              f"screenshots in {args.artifacts}")
        return 0
    except (Failure, subprocess.SubprocessError) as e:
        print(f"browser-test: {e}", file=sys.stderr)
        return 1
    finally:
        chromium.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
