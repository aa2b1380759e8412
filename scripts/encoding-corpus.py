#!/usr/bin/env python3
"""How well the `auto` choice of encoding reads texts it did not grow up on, beside
uchardet and enca (Debian's), as a table per encoding and length.

The texts come from what Debian installs: the translation catalogues of ru, uk, be, bg
and sr (every message of a catalogue, read with the standard library's .mo reader, is one
text), the Russian and Serbian man pages (their roff markup dropped), and the GPL in
English; plus a few texts made by hand for the cases that a guesser gets wrong
(English with curly quotes, "яю" at the start, pseudographics). Each text is taken
whole (up to 1 MB) and as excerpts of 64, 256 and 4096 characters from its middle, as
it stands and in capitals, and written in every encoding that can hold it. Texts are
split by their name's hash into a half to tune on and a half to report on; the table
shows the report half unless --all. No book is kept: the samples live in a temporary
folder.

    encoding-corpus.py [--all] [--limit N] FOLIAN-CONVERT [FOLIAN-CONVERT-BEFORE]

With a second program, its verdicts stand beside the first one's ("before" and "now").
A verdict is right where it gives the text the true encoding gives (a Russian text in
KOI8-U is one in KOI8-R); the last columns count the wrong verdicts Folian did not call
a guess.
enca is given the text's language (-L), which helps it; uchardet and Folian are not.
Needs: uchardet, enca (apt-get install uchardet enca).
"""
import argparse
import collections
import concurrent.futures
import glob
import gettext
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Python's codec for each encoding, by the name the table shows.
ENCODINGS = {
    "cp1251": "cp1251", "cp866": "cp866", "koi8-r": "koi8_r", "koi8-u": "koi8_u", "iso-8859-5": "iso8859_5",
    "maccyrillic": "mac_cyrillic", "utf-8": "utf-8", "utf-16": "utf-16",
}
# What each tool may call them, made plain (lower case, letters and digits only).
ALIASES = {
    "windows1251": "cp1251", "cp1251": "cp1251", "ibm866": "cp866", "cp866": "cp866", "koi8r": "koi8-r",
    "koi8u": "koi8-u", "iso88595": "iso-8859-5", "maccyrillic": "maccyrillic", "xmaccyrillic": "maccyrillic",
    "utf8": "utf-8", "utf16": "utf-16", "utf16le": "utf-16", "utf16be": "utf-16",
}
LENGTHS = [64, 256, 4096, None]  # characters; None: the whole text
LANGUAGES = ["ru", "uk", "be", "bg", "sr"]


def reads_right(data, verdict, truth):
    """Whether the verdict gives the text the true encoding gives: a Russian text in KOI8-U
    is the same text read as KOI8-R, and one in MacCyrillic's capitals the same in CP866."""
    if verdict == truth:
        return True
    if verdict not in ENCODINGS:
        return False
    try:
        return data.decode(ENCODINGS[verdict]) == data.decode(ENCODINGS[truth])
    except UnicodeDecodeError:
        return False


def plain(name):
    key = re.sub(r"[^a-z0-9]", "", name.lower())
    return ALIASES.get(key, key)


def catalogue_texts(limit):
    for language in LANGUAGES:
        files = sorted(glob.glob(f"/usr/share/locale/{language}/LC_MESSAGES/*.mo"))[:limit]
        for path in files:
            try:
                with open(path, "rb") as f:
                    catalogue = gettext.GNUTranslations(f)._catalog
            except Exception:  # a catalogue in an encoding of its own, or broken: not a sample
                continue
            messages = [m if isinstance(m, str) else "\n".join(m) for k, m in catalogue.items() if k]
            text = "\n".join(m for m in messages if m)
            if sum(1 for c in text if "\u0400" <= c <= "\u04ff") >= 200:
                yield f"{language}/{os.path.basename(path)}", language, text


def man_texts(limit):
    for language in ["ru", "sr"]:
        for path in sorted(glob.glob(f"/usr/share/man/{language}/man*/*.gz"))[:limit]:
            with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
                lines = [line for line in f if not line.startswith((".", "'"))]
            text = re.sub(r"\\f[BIRP]|\\\(..|\\-|\\&|\\e", "", "".join(lines))
            if "\ufffd" not in text and sum(1 for c in text if "\u0400" <= c <= "\u04ff") >= 200:
                yield f"man-{language}/{os.path.basename(path)}", language, text


def other_texts():
    with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
        gpl = f.read()
    yield "en/GPL-3", "en", gpl
    # English whose only high bytes are Windows-1251's punctuation.
    yield "en/curly", "en", "The keeper’s boat — “so they say” — came back at dawn.\n" * 20
    # A Windows-1251 book whose first letters make UTF-16's byte order mark.
    yield "ru/yayu", "ru", "яю — так начинается строка. Ещё одна строка русского текста.\n" * 10
    # A menu in a frame of pseudographics, and a banner of shades.
    frame = "┌" + "─" * 30 + "┐\n" + "".join(f"│ {i}. Пункт меню номер {i:<10}│\n" for i in range(1, 9)) + "└" + "─" * 30 + "┘\n"
    yield "ru/frame", "ru", frame * 5
    yield "ru/banner", "ru", ("░▒▓" * 20 + "\n") * 80 + "Добро пожаловать в систему.\n"


def samples(limit):
    texts = [*catalogue_texts(limit), *man_texts(limit), *other_texts()]
    for name, language, text in texts:
        half = "tune" if int(hashlib.sha1(name.encode()).hexdigest(), 16) % 2 == 0 else "report"
        for length in LENGTHS:
            if length is None:
                part = text[:1_000_000]
            elif len(text) <= length:
                continue
            else:
                middle = len(text) // 2 - length // 2
                part = text[middle:middle + length]
            for case, cased in (("as is", part), ("capitals", part.upper())):
                if not any(ord(c) > 127 for c in cased):
                    continue  # every encoding reads it alike
                for encoding, codec in ENCODINGS.items():
                    try:
                        data = cased.encode(codec)
                    except UnicodeEncodeError:
                        continue
                    yield dict(name=name, language=language, half=half, length=length or "whole", case=case,
                               encoding=encoding, data=data)


def folian_verdict(program, path, work):
    out = os.path.join(work, "out")
    done = subprocess.run([program, "--from", "auto", "--page-length", "1048576", path, out], capture_output=True,
                          text=True, errors="replace")
    shutil.rmtree(out, ignore_errors=True)
    said = re.search(r"reading .*? as (\S+)( \(a guess)?", done.stderr)
    if not said:
        return "refused"
    return plain(said.group(1)) + ("?" if said.group(2) else "")


def uchardet_verdict(path):
    done = subprocess.run(["uchardet", path], capture_output=True, text=True)
    return plain(done.stdout.strip() or "none")


def enca_verdict(path, language):
    if not shutil.which("enca"):
        return "-"
    done = subprocess.run(["enca", "-L", language if language != "en" else "none", "-m", path], capture_output=True,
                          text=True)
    return plain(done.stdout.strip() or "none")


def judge(sample, programs, work):
    folder = tempfile.mkdtemp(dir=work)
    try:
        path = os.path.join(folder, "book.txt")
        with open(path, "wb") as f:
            f.write(sample["data"])
        verdicts = [folian_verdict(p, path, folder) for p in programs]
        verdicts += [uchardet_verdict(path), enca_verdict(path, sample["language"])]
        return verdicts
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--all", action="store_true", help="report both halves")
    parser.add_argument("--limit", type=int, default=40, help="catalogues or man pages per language")
    parser.add_argument("--wrong", action="store_true", help="list every sample the first program reads wrong")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]
    tools = (["Folian now", "Folian before"] if len(programs) == 2 else ["Folian"]) + ["uchardet", "enca -L"]
    # A wrong verdict that Folian calls a guess is still wrong, but the user is told.
    unsaid_columns = ["wrong, not called a guess: " + t for t in tools[:len(programs)]]
    chosen = [s for s in samples(args.limit) if args.all or s["half"] == "report"]
    right = collections.defaultdict(lambda: [0] * len(tools))
    unsaid = collections.defaultdict(lambda: [0] * len(programs))
    total = collections.Counter()
    wrong = []
    with tempfile.TemporaryDirectory(prefix="folian-corpus-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            for sample, verdicts in zip(chosen, pool.map(lambda s: judge(s, programs, work), chosen)):
                for key in ((sample["encoding"], sample["length"]), (sample["encoding"], "all"), ("all", "all")):
                    total[key] += 1
                    for k, verdict in enumerate(verdicts):
                        ok = reads_right(sample["data"], verdict.rstrip("?"), sample["encoding"])
                        right[key][k] += ok
                        if k < len(programs):
                            unsaid[key][k] += not ok and verdict != "refused" and not verdict.endswith("?")
                if not reads_right(sample["data"], verdicts[0].rstrip("?"), sample["encoding"]):
                    wrong.append((sample, verdicts[0]))
    print(f"{len(chosen)} samples ({'both halves' if args.all else 'the report half'}); right of each tool")
    print("| encoding | length | samples | " + " | ".join(tools + unsaid_columns) + " |")
    print("|---|---|---|" + "---|" * (len(tools) + len(unsaid_columns)))
    for key in sorted(total, key=lambda k: (k[0] == "all", k[0], k[1] == "all", str(k[1]).zfill(8))):
        cells = " | ".join(f"{100 * r / total[key]:.0f}% ({r})" for r in right[key] + unsaid[key])
        print(f"| {key[0]} | {key[1]} | {total[key]} | {cells} |")
    if args.wrong:
        for sample, verdict in wrong:
            print(f"  {sample['name']} {sample['length']} {sample['case']} {sample['encoding']}: read as {verdict}")


if __name__ == "__main__":
    main()
