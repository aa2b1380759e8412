#!/usr/bin/env python3
"""The same job done the plain way: straightforward.py BOOK OUTDIR."""
import codecs
import os
import sys

PAGE = 9216
HEAD = ('<?xml version="1.0" encoding="KOI8-R"?>\r\n'
        '<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN"\r\n'
        '\t\t\t"http://www.wapforum.org/DTD/wml_1.1.xml">\r\n<wml>\r\n')


def main(book, folder):
    with open(book, 'rb') as f:
        data = f.read().split(b'\0', 1)[0]
    text = codecs.decode(data, 'cp1251', errors='replace')
    lines = text.replace('\r\n', '\n').replace('\r', '\n').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    joined = ''.join(line + '\r\n' for line in lines)
    os.makedirs(folder, exist_ok=True)
    for number, start in enumerate(range(0, len(joined), PAGE)):
        page = joined[start:start + PAGE]
        page = (page.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('$', '$$'))
        deck = (HEAD + '<card id="p%d" title="">\r\n' % number
                + '<do type="prev" label="Back"><prev/></do>\r\n'
                + '<p>' + page + '<br/>\r\n'
                + '<a href="text%d.wml">Next<br/>\r\n</a><br/>\r\n</p>\r\n</card></wml>\r\n' % (number + 1))
        with open(os.path.join(folder, 'text%d.wml' % number), 'wb') as f:
            f.write(codecs.encode(deck, 'koi8_r', errors='replace'))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
