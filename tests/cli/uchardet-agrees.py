#!/usr/bin/env python3
"""An outside judge of the default, --from auto: Debian's uchardet. Book-length
fixtures in mixed case (the test books' Russian text and the sample book) are made in
Windows-1251, KOI8-R, CP866, ISO-8859-5, MacCyrillic and UTF-8 by Python's own codecs;
for each, what uchardet says and what folian-convert says it reads the book as must
agree, and be the encoding the fixture was made in. (uchardet has no KOI8-U, and a
Russian book in KOI8-U is one in KOI8-R, byte for byte.)

    uchardet-agrees.py [--emulator EMULATOR] FOLIAN_CONVERT WORKDIR

An emulator, where given, starts the program (a build for another processor).

Skipped (exit status 77) where uchardet is not installed (apt-get install uchardet).
"""
import pathlib
import re
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
# Python's codec, uchardet's name and folian-convert's name of each encoding.
ENCODINGS = [("cp1251", "WINDOWS-1251", "Windows-1251"), ("koi8_r", "KOI8-R", "KOI8-R"),
             ("cp866", "IBM866", "CP866"), ("iso8859_5", "ISO-8859-5", "ISO-8859-5"),
             ("mac_cyrillic", "MAC-CYRILLIC", "MacCyrillic"), ("utf-8", "UTF-8", "UTF-8")]


def fixtures():
    """name -> text"""
    return {
        "russian": (HERE.parent / "books" / "russian.txt").read_text(encoding="utf-8"),
        "guide": (HERE.parent.parent / "samples" / "folian-guide.txt").read_bytes().decode("cp1251"),
    }


def main() -> int:
    args = sys.argv[1:]
    emulator = args[1:2] if args[:1] == ["--emulator"] else []
    args = args[2:] if emulator else args
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("uchardet") is None:
        print("uchardet-agrees: skipped: uchardet is not installed (apt-get install uchardet)")
        return 77
    convert, work = pathlib.Path(args[0]).resolve(), pathlib.Path(args[1])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = []
    for name, text in fixtures().items():
        for codec, judged, said in ENCODINGS:
            book = work / f"{name}.{codec}.txt"
            # Characters that a code page lacks (the KOI8-R and CP866 quotes and dashes) as "?".
            book.write_bytes(text.encode(codec, errors="replace"))
            verdict = subprocess.run(["uchardet", str(book)], capture_output=True, text=True, check=True).stdout
            run = subprocess.run([*emulator, str(convert), book.name, f"out-{name}-{codec}"], cwd=work,
                                 capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
            err = run.stderr.decode("utf-8", "replace")
            chosen = re.match(rf"folian-convert: reading {re.escape(book.name)} as (.+)\n", err)
            told = chosen.group(1) if chosen else repr(err)
            line = f"{book.name}: uchardet {verdict.strip()}, folian-convert {told}"
            print(line)
            if run.returncode != 0 or not chosen or verdict.strip() != judged or chosen.group(1) != said:
                failures.append(line)
    for line in failures:
        print(f"uchardet-agrees: they differ, or differ from the encoding made: {line}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
