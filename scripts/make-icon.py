#!/usr/bin/env python3
"""Draws the program icon (a book beside a WAP phone), 32 x 32 in the 16 standard colours,
and writes it as app/Folian.ico. Run it again after changing the drawing."""
import pathlib
import struct

# The 16 standard colours, in palette order: index -> (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, NAVY, SILVER, GRAY, RED, LIME, YELLOW, BLUE, WHITE = 0, 2, 4, 7, 8, 9, 10, 11, 12, 15
SIZE = 32
CLEAR = None


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        fill(x0, y0, x1, y0, colour)
        fill(x0, y1, x1, y1, colour)
        fill(x0, y0, x0, y1, colour)
        fill(x1, y0, x1, y1, colour)

    # The book: navy cover with a blue spine, white page edges, a yellow title and a red bookmark.
    fill(2, 3, 21, 28, NAVY)
    fill(3, 4, 5, 27, BLUE)
    fill(19, 5, 21, 27, WHITE)
    fill(20, 6, 20, 26, SILVER)
    frame(2, 3, 21, 28, BLACK)
    fill(8, 8, 16, 9, YELLOW)
    fill(8, 12, 14, 12, YELLOW)
    fill(15, 28, 16, 31, RED)
    # The phone: grey body, green screen with lines of text, a keypad.
    fill(17, 11, 29, 31, GRAY)
    frame(17, 11, 29, 31, BLACK)
    fill(26, 7, 27, 10, BLACK)
    fill(19, 13, 27, 21, LIME)
    frame(19, 13, 27, 21, BLACK)
    for y in (15, 17, 19):
        fill(21, y, 25 if y != 19 else 23, y, GREEN)
    for y in (24, 26, 28):
        for x in (20, 23, 26):
            fill(x, y, x + 1, y, SILVER)
    return px


def ico(px):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom-up
        for x in range(0, SIZE, 2):
            hi, lo = (c if c is not None else 0 for c in row[x:x + 2])
            xor.append(hi << 4 | lo)
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (SIZE - 1 - x)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parent.parent / "app" / "Folian.ico"
    out.write_bytes(ico(draw()))
    print(out)
