#!/usr/bin/python3
"""Draws the icon resources of the hotspot icon library and the annotation
icon of the element library as 16-colour .ico files, and the 8 x 8 pattern
bitmaps of the element library as .bmp files (standard library only).

  commonui/hotspoticons/icons/lg1..10.ico  32 x 32 hotspot marks
  commonui/hotspoticons/icons/md1..10.ico  24 x 24 the same marks
  commonui/hotspoticons/icons/sm1..10.ico  16 x 16 the same marks
  commonui/hotspoticons/icons/icon1..100.ico  32 x 32 numbered badges
  elements/resources/annotation.ico        32 x 32 a note sheet
  elements/resources/translucent.bmp       1 bit: white, black at x 1, 5 of row 0 and x 3, 7 of row 4
  elements/resources/hatch.bmp             1 bit: white, row r black at x 7 - r
  elements/resources/nothatch.bmp          1 bit: the inverse of hatch.bmp
  elements/resources/erase.bmp             4 bits: white, row r black at x (3 - r) mod 4 and that + 4
  elements/resources/paste.bmp             4 bits: white, row r black at x r mod 4 and that + 4

Run from the source root: /usr/bin/python3 scripts/make_resources.py
"""
import math
import os
import struct

# The sixteen VGA colours (index: r, g, b).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, WHITE, YELLOW, RED, BLUE, GREEN = 0, 15, 11, 9, 12, 10
CLEAR = None


def ico(pixels):
    """pixels: rows top down of VGA indices or CLEAR."""
    h = len(pixels)
    w = len(pixels[0])
    xor_row = ((w * 4 + 31) // 32) * 4
    and_row = ((w + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(xor_row)
        bits = bytearray(and_row)
        for x, p in enumerate(row):
            v = 0 if p is CLEAR else p
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
            if p is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
    image = header + table + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', w % 256, h % 256, 16, 0, 1, 4,
                                                          len(image), 6 + 16)
    return directory + image


def canvas(n):
    return [[CLEAR] * n for _ in range(n)]


def mark(shape, n):
    """One of ten hotspot marks, filled in its colour with a black outline."""
    colours = [RED, BLUE, GREEN, YELLOW, 13, 14, 1, 4, 3, 8]
    c = colours[shape]
    img = canvas(n)
    m = n / 2.0 - 0.5

    def inside(x, y):
        u, v = (x - m) / (n / 2.0 - 1), (y - m) / (n / 2.0 - 1)
        if shape == 0:
            return u * u + v * v <= 1.0                       # disc
        if shape == 1:
            return abs(u) <= 0.85 and abs(v) <= 0.85          # square
        if shape == 2:
            return v <= 0.85 and abs(u) <= (v + 1.0) / 2.0    # triangle
        if shape == 3:
            return abs(u) + abs(v) <= 1.0                     # diamond
        if shape == 4:
            return abs(u) <= 0.3 or abs(v) <= 0.3             # plus
        if shape == 5:
            return abs(u - v) <= 0.4 or abs(u + v) <= 0.4     # cross
        if shape == 6:
            return 0.45 <= u * u + v * v <= 1.0               # ring
        if shape == 7:                                        # star
            a = math.atan2(v, u)
            r = math.hypot(u, v)
            return r <= 0.45 + 0.55 * abs(math.cos(2.5 * a))
        if shape == 8:                                        # flag
            return (-0.8 <= u <= -0.6) or (-0.6 < u <= 0.8 and -0.9 <= v <= 0.0)
        return -0.9 <= v <= 0.9 and abs(u) <= 0.9 - abs(v) * 0.0 and (v >= 0.1 or abs(u) <= 0.35)  # arrow

    for y in range(n):
        for x in range(n):
            if inside(x, y):
                img[y][x] = c
    for y in range(n):
        for x in range(n):
            if img[y][x] is not CLEAR:
                edge = any(not (0 <= x + dx < n and 0 <= y + dy < n) or img[y + dy][x + dx] is CLEAR
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if edge:
                    img[y][x] = BLACK
    for y in range(n):
        for x in range(n):
            if img[y][x] == -1:
                img[y][x] = BLACK
    return img


# A 3 x 5 digit font.
DIGITS = ['111101101101111', '010110010010111', '111001111100111', '111001111001111', '101101111001001',
          '111100111001111', '111100111101111', '111001001001001', '111101111101111', '111101111001111']


def badge(number):
    """A framed square with its number in the middle, scaled up twice."""
    img = canvas(32)
    colours = [RED, BLUE, GREEN, YELLOW, 13, 14]
    fill = colours[(number - 1) % len(colours)]
    for y in range(2, 30):
        for x in range(2, 30):
            edge = x in (2, 29) or y in (2, 29)
            img[y][x] = BLACK if edge else fill
    text = str(number)
    scale = 2 if len(text) < 3 else 1
    width = len(text) * 3 * scale + (len(text) - 1) * scale
    x0 = (32 - width) // 2
    y0 = (32 - 5 * scale) // 2
    for i, ch in enumerate(text):
        glyph = DIGITS[int(ch)]
        for gy in range(5):
            for gx in range(3):
                if glyph[gy * 3 + gx] == '1':
                    for sy in range(scale):
                        for sx in range(scale):
                            img[y0 + gy * scale + sy][x0 + i * 4 * scale + gx * scale + sx] = WHITE if fill in (
                                BLUE, RED, 13) else BLACK
    return img


def note():
    """A yellow sheet with a folded corner and four lines of text."""
    img = canvas(32)
    for y in range(3, 29):
        for x in range(5, 27):
            if x - 5 + 28 - y >= 22 + 26 - 8 and x > 18 and y < 11:
                continue
            img[y][x] = YELLOW
    for y in range(3, 29):
        for x in range(5, 27):
            if img[y][x] is CLEAR:
                continue
            edge = any(img[y + dy][x + dx] is CLEAR for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if edge:
                img[y][x] = BLACK
    for y in (13, 17, 21, 25):
        for x in range(8, 24):
            img[y][x] = BLACK
    return img


def bmp(rows, bits):
    """rows: 8 rows top down of 0 (black) or 1 (white); 1-bit table black,
    white; 4-bit table the sixteen VGA colours (black 0, white 15)."""
    h = len(rows)
    w = len(rows[0])
    stride = ((w * bits + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, v in enumerate(row):
            if bits == 1:
                line[x // 8] |= v << (7 - x % 8)
            else:
                line[x // 2] |= (15 if v else 0) << (4 if x % 2 == 0 else 0)
        data += line
    colours = [(0, 0, 0), (255, 255, 255)] if bits == 1 else VGA
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colours)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(data), 2835, 2835, len(colours), 0)
    offset = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + table + bytes(data)


def pattern(black):
    return [[0 if black(x, y) else 1 for x in range(8)] for y in range(8)]


PATTERNS = {
    'translucent.bmp': (1, lambda x, y: (y == 0 and x in (1, 5)) or (y == 4 and x in (3, 7))),
    'hatch.bmp': (1, lambda x, y: x == 7 - y),
    'nothatch.bmp': (1, lambda x, y: x != 7 - y),
    'erase.bmp': (4, lambda x, y: x % 4 == (3 - y) % 4),
    'paste.bmp': (4, lambda x, y: x % 4 == y % 4),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    icons = os.path.join(root, 'commonui', 'hotspoticons', 'icons')
    os.makedirs(icons, exist_ok=True)
    for i in range(10):
        for prefix, size in (('lg', 32), ('md', 24), ('sm', 16)):
            with open(os.path.join(icons, '%s%d.ico' % (prefix, i + 1)), 'wb') as f:
                f.write(ico(mark(i, size)))
    for n in range(1, 101):
        with open(os.path.join(icons, 'icon%d.ico' % n), 'wb') as f:
            f.write(ico(badge(n)))
    resources = os.path.join(root, 'elements', 'resources')
    os.makedirs(resources, exist_ok=True)
    with open(os.path.join(resources, 'annotation.ico'), 'wb') as f:
        f.write(ico(note()))
    for name, (bits, black) in PATTERNS.items():
        with open(os.path.join(resources, name), 'wb') as f:
            f.write(bmp(pattern(black), bits))


if __name__ == '__main__':
    main()
