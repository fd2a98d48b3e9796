#!/usr/bin/python3
"""Draws the icon resources of the hotspot icon library as 16-colour .ico
files (standard library only).

  commonui/hotspoticons/icons/lg1..10.ico  32 x 32 hotspot marks
  commonui/hotspoticons/icons/md1..10.ico  24 x 24 the same marks
  commonui/hotspoticons/icons/sm1..10.ico  16 x 16 the same marks
  commonui/hotspoticons/icons/icon1..100.ico  32 x 32 numbered badges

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


if __name__ == '__main__':
    main()
