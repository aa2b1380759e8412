#!/usr/bin/env python3
"""Checks a folder of pages: text0.wml .. textN-1.wml with no gap, each a well-formed
XML document (parsed, not matched), each but the last linking to the next.

    check-pages.py FOLDER [--pages N]
"""
import argparse
import pathlib
import re
import sys
import xml.etree.ElementTree as ET


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--pages", type=int, help="the number of pages expected")
    args = parser.parse_args()

    numbers = sorted(int(m.group(1)) for p in args.folder.iterdir() if (m := re.fullmatch(r"text(\d+)\.wml", p.name)))
    if not numbers:
        print(f"check-pages: no pages in {args.folder}", file=sys.stderr)
        return 1
    if numbers != list(range(len(numbers))):
        print(f"check-pages: pages are not text0 .. text{len(numbers) - 1}: {numbers[:10]}...", file=sys.stderr)
        return 1
    if args.pages is not None and len(numbers) != args.pages:
        print(f"check-pages: {len(numbers)} pages, expected {args.pages}", file=sys.stderr)
        return 1
    for n in numbers:
        path = args.folder / f"text{n}.wml"
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            print(f"check-pages: {path}: not well-formed: {e}", file=sys.stderr)
            return 1
        links = [a.get("href") for a in root.iter("a")]
        if root.tag != "wml" or links != [f"text{n + 1}.wml"]:
            print(f"check-pages: {path}: not a page deck (root {root.tag}, links {links})", file=sys.stderr)
            return 1
    print(f"check-pages: {len(numbers)} well-formed pages in {args.folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
