#!/usr/bin/python3
"""Draws the main program's own pictures as 16-colour .bmp files (standard
library only): the button pictures of the three sizes, the page buttons and
the grey patterns of the button boxes.

  bmp/2000.bmp .. 2091.bmp  16 x 16 button pictures (2028-2031 the page
                            buttons: previous, next, first, last)
  bmp/2300.bmp .. 2391.bmp  24 x 24 the same pictures
  bmp/2600.bmp .. 2691.bmp  32 x 32 the same pictures
  bmp/500.bmp, 501.bmp, 502.bmp  16, 24 and 32 pixel grey patterns

Light grey (192, 192, 192) is the background a box shows through. Each
button picture carries its number (0-91) in small digits over a coloured
bar, the page buttons their arrows. Run from this folder:
/usr/bin/python3 make_pictures.py
"""
import os
import struct

# The sixteen VGA colours (index: r, g, b).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, GREY, DARK, WHITE = 0, 7, 8, 15
BARS = [9, 2, 12, 5, 6, 3, 1, 4]

# Digits 3 x 5, rows top down.
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def bmp(pixels):
    """pixels: rows top down of VGA indices; a 4-bit BMP file."""
    h = len(pixels)
    w = len(pixels[0])
    row = ((w * 4 + 31) // 32) * 4
    bits = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray(row)
        for x in range(w):
            line[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        bits += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(bits), 2835, 2835, 16, 16)
    offset = 14 + len(header) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + palette + bytes(bits)


def blank(size):
    return [[GREY] * size for _ in range(size)]


def digits(p, text, x0, y0, scale):
    for k, ch in enumerate(text):
        for dy, line in enumerate(DIGITS[ch]):
            for dx, on in enumerate(line):
                if on == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            x = x0 + (k * 4 + dx) * scale + sx
                            y = y0 + dy * scale + sy
                            if 0 <= x < len(p) and 0 <= y < len(p):
                                p[y][x] = BLACK


def numbered(size, n):
    p = blank(size)
    scale = 1 if size < 24 else (1 if size < 32 else 2)
    bar = BARS[n % len(BARS)]
    bar_h = max(2, size // 6)
    for y in range(size - bar_h - 1, size - 1):
        for x in range(1, size - 1):
            p[y][x] = bar
    text = "%02d" % n
    width = (len(text) * 4 - 1) * scale
    digits(p, text, (size - width) // 2, max(1, (size - bar_h - 5 * scale) // 2 - 1), scale)
    return p


def arrow(size, direction, stop):
    """A filled triangle pointing left (-1) or right (1), with a bar at its
    tip for the first and last page."""
    p = blank(size)
    m = size // 2
    half = size // 3
    for i in range(half + 1):
        x = m - half // 2 + i if direction > 0 else m + half // 2 - i
        for y in range(m - (half - i), m + (half - i) + 1):
            p[y][x] = BLACK
    if stop:
        x = m + half // 2 + 2 if direction > 0 else m - half // 2 - 2
        for y in range(m - half, m + half + 1):
            p[y][x] = BLACK
    return p


def pattern(size):
    """Every other pixel white, the rest black: ORed over a picture it greys."""
    return [[WHITE if (x + y) % 2 == 0 else BLACK for x in range(size)] for y in range(size)]


def main():
    out = "bmp"
    os.makedirs(out, exist_ok=True)
    pages = {28: (-1, False), 29: (1, False), 30: (-1, True), 31: (1, True)}
    for base, size in ((2000, 16), (2300, 24), (2600, 32)):
        for n in range(92):
            p = arrow(size, *pages[n]) if n in pages else numbered(size, n)
            with open(os.path.join(out, "%d.bmp" % (base + n)), "wb") as f:
                f.write(bmp(p))
    for number, size in ((500, 16), (501, 24), (502, 32)):
        with open(os.path.join(out, "%d.bmp" % number), "wb") as f:
            f.write(bmp(pattern(size)))


if __name__ == "__main__":
    main()
