#!/usr/bin/python3
"""Draws the main program's own pictures as 16-colour .bmp files (standard
library only): the button pictures of the three sizes, the page buttons and
the grey patterns of the button boxes.

  bmp/2000.bmp .. 2091.bmp  16 x 16 button pictures
  bmp/2300.bmp .. 2391.bmp  24 x 24 the same pictures
  bmp/2600.bmp .. 2691.bmp  32 x 32 the same pictures
  bmp/500.bmp, 501.bmp, 502.bmp  16, 24 and 32 pixel grey patterns

The pictures show what the buttons of the shipped configuration do:
   0 open (a folder)        1 print (a printer)      2 magnify (glass, +)
   3 reduce (glass, -)      4 save (a disk)          5 cut (scissors)
   6 copy (two sheets)      7 paste (a clipboard)    8 undo (arrow back)
   9 redo (arrow on)       10 fit (a sheet in its frame)
  11 select (the pointer)  12 line                  13 arrow
  14 box                   15 circle                16 ellipse
  17 polyline              18 polygon               19 sketch (free hand)
  20 text (a letter A)     21 annotation (a note)   22 dimension
  23 hotspot (a target)
  28-31 the page buttons: previous, next, first, last (black arrows, which
        the status bar greys by their black)
The other numbers, which the shipped configuration does not use, show a
plain button face. Each picture is drawn on a 16 x 16 grid and enlarged for
the larger sizes. Light grey (192, 192, 192) is the background a box shows
through. Run from this folder: /usr/bin/python3 make_pictures.py
"""
import math
import os
import struct

# The sixteen VGA colours (index: r, g, b).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GREY, DARK = 0, 1, 2, 3, 4, 5, 6, 7, 8
RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = 9, 10, 11, 12, 13, 14, 15
GRID = 16

# Letters of the pixel drawings below.
KEY = {".": GREY, "k": BLACK, "w": WHITE, "y": YELLOW, "o": OLIVE, "r": RED, "R": MAROON, "b": BLUE,
       "n": NAVY, "d": DARK, "g": GREEN, "G": LIME, "c": CYAN, "t": TEAL}

DRAWN = {
    0: ["................",
        "................",
        "................",
        ".kkkk...........",
        "kyyyyk..........",
        "kywwyykkkkkkk...",
        "kywyyyyyyyyyk...",
        "kywykkkkkkkkkkk.",
        "kywkooooooooook.",
        "kyykooooooooook.",
        "kykooooooooook..",
        "kykoooooooooook.",
        "kkooooooooooook.",
        "kkkkkkkkkkkkkk..",
        "................",
        "................"],
    1: ["................",
        "....kkkkkkkk....",
        "....kwwwwwwk....",
        "....kwkkkkwk....",
        "....kwwwwwwk....",
        "..kkkwkkkkwkkk..",
        ".kwwwwwwwwwwwwk.",
        ".kw.........Gdk.",
        ".kw..........dk.",
        ".kddddddddddddk.",
        ".kkkkkkkkkkkkkk.",
        "..kwwwwwwwwwwk..",
        "..kwkkkkkkkkwk..",
        "..kwwwwwwwwwwk..",
        "..kkkkkkkkkkkk..",
        "................"],
    4: ["................",
        ".kkkkkkkkkkkkkk.",
        ".knkwwwwwwwwknk.",
        ".knkwwwwwwwwknk.",
        ".knkwkkkkkkwknk.",
        ".knkwwwwwwwwknk.",
        ".knkwkkkkkkwknk.",
        ".knkwwwwwwwwknk.",
        ".knnkkkkkkkknnk.",
        ".knnnnnnnnnnnnk.",
        ".knnkkkkkkkknnk.",
        ".knnkddddkwknnk.",
        ".knnkddddkwknnk.",
        ".knnkddddkwknnk.",
        "..kkkkkkkkkkkkk.",
        "................"],
    5: ["................",
        "....k.....k.....",
        "....k.....k.....",
        "....kk...kk.....",
        ".....k...k......",
        ".....kk.kk......",
        "......kkk.......",
        ".......k........",
        "......k.k.......",
        "....rrr.rrr.....",
        "...r..r.r..r....",
        "...r..r.r..r....",
        "...r..r.r..r....",
        "....rr...rr.....",
        "................",
        "................"],
    7: ["................",
        ".....kkkkk......",
        "..kkkkwwwkkkk...",
        ".koookkkkkoook..",
        ".koooooooooook..",
        ".koooookkkkkkkkk",
        ".koooookwwwwwwkk",
        ".koooookwkkkkwkk",
        ".koooookwwwwwwkk",
        ".koooookwkkkkwkk",
        ".koooookwwwwwwkk",
        ".koooookwkkkkwkk",
        ".koooookwwwwwwkk",
        ".kkkkkkkwwwwwwkk",
        ".......kkkkkkkkk",
        "................"],
    8: ["................",
        "................",
        "....k...........",
        "...kk...........",
        "..kbkkkkkkk.....",
        ".kbbbbbbbbbk....",
        "..kbkkkkkkbbk...",
        "...kk....kkbbk..",
        "....k......kbk..",
        "...........kbk..",
        "..........kbbk..",
        ".........kbbk...",
        "......kkkbbk....",
        "......kbbbk.....",
        "......kkkk......",
        "................"],
    11: ["................",
         "...k............",
         "...kk...........",
         "...kwk..........",
         "...kwwk.........",
         "...kwwwk........",
         "...kwwwwk.......",
         "...kwwwwwk......",
         "...kwwwwwwk.....",
         "...kwwwwkkkk....",
         "...kwkkwk.......",
         "...kk..kwk......",
         "...k...kwk......",
         "........kwk.....",
         "........kkk.....",
         "................"],
    20: ["................",
         "......kkk.......",
         "......kkk.......",
         ".....kk.kk......",
         ".....kk.kk......",
         ".....kk.kk......",
         "....kk...kk.....",
         "....kk...kk.....",
         "...kkkkkkkkk....",
         "...kk.....kk....",
         "..kk.......kk...",
         "..kk.......kk...",
         ".kkk.......kkk..",
         "................",
         "................",
         "................"],
    21: ["................",
         ".kkkkkkkkkkkkk..",
         ".kyyyyyyyyyyyk..",
         ".kykkkkkkkkyyk..",
         ".kyyyyyyyyyyyk..",
         ".kykkkkkkkkkyk..",
         ".kyyyyyyyyyyyk..",
         ".kykkkkkkyyyyk..",
         ".kyyyyyyyyyyyk..",
         ".kyyyyyyyyyook..",
         ".kyyyyyyyyyok...",
         ".kkkkkkkkkkk....",
         "................",
         "................",
         "................",
         "................"],
}


def blank():
    return [[GREY] * GRID for _ in range(GRID)]


def from_rows(rows):
    return [[KEY[ch] for ch in row] for row in rows]


def mirrored(p):
    return [list(reversed(row)) for row in p]


def put(p, x, y, c):
    if 0 <= x < GRID and 0 <= y < GRID:
        p[y][x] = c


def line(p, x0, y0, x1, y1, c, thick=1):
    """A straight line of 1 or 2 pixels (the second below the first)."""
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        for t in range(thick):
            put(p, x, y + t, c)


def rect(p, x0, y0, x1, y1, edge, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if x in (x0, x1) or y in (y0, y1):
                put(p, x, y, edge)
            elif fill is not None:
                put(p, x, y, fill)


def ellipse(p, cx, cy, rx, ry, edge, fill=None):
    """An outline of about 1.5 pixels around a filled inside."""
    for y in range(GRID):
        for x in range(GRID):
            d = math.hypot((x - cx) / rx, (y - cy) / ry)
            r = min(rx, ry)
            if abs(d - 1.0) * r <= 0.75:
                p[y][x] = edge
            elif d < 1.0 and fill is not None:
                p[y][x] = fill


def sheet(p, x0, y0, x1, y1):
    """A white sheet with lines of text."""
    rect(p, x0, y0, x1, y1, BLACK, WHITE)
    for y in range(y0 + 2, y1 - 1, 2):
        line(p, x0 + 2, y, x1 - 2, y, DARK)


def magnifier(plus):
    p = blank()
    ellipse(p, 6, 6, 5, 5, BLACK, WHITE)
    line(p, 4, 6, 8, 6, BLACK)
    if plus:
        line(p, 6, 4, 6, 8, BLACK)
    for i in range(5):
        line(p, 10 + i, 10 + i, 11 + i, 10 + i, BLACK)
        put(p, 10 + i, 11 + i, BLACK)
    return p


def copy():
    p = blank()
    sheet(p, 1, 1, 8, 10)
    sheet(p, 6, 5, 14, 14)
    return p


def fit():
    p = blank()
    for (x, y, dx, dy) in ((0, 0, 1, 1), (15, 0, -1, 1), (0, 15, 1, -1), (15, 15, -1, -1)):
        for i in range(4):
            put(p, x + dx * i, y, BLACK)
            put(p, x, y + dy * i, BLACK)
    sheet(p, 3, 3, 12, 12)
    return p


def shape(n):
    p = blank()
    if n == 12:                                             # line
        line(p, 2, 12, 13, 2, BLACK, 2)
    elif n == 13:                                           # arrow
        line(p, 2, 13, 12, 3, BLACK, 2)
        for i in range(6):
            line(p, 8 + i, 2 + i, 13, 2 + i, BLACK)
    elif n == 14:                                           # box
        rect(p, 2, 3, 13, 12, BLACK)
        rect(p, 3, 4, 12, 11, BLACK)
    elif n == 15:                                           # circle
        ellipse(p, 7.5, 7.5, 6, 6, BLACK)
    elif n == 16:                                           # ellipse
        ellipse(p, 7.5, 7.5, 7, 4, BLACK)
    elif n == 17:                                           # polyline
        points = [(1, 12), (5, 3), (9, 11), (14, 4)]
        for a, b in zip(points, points[1:]):
            line(p, a[0], a[1], b[0], b[1], BLACK, 2)
    elif n == 18:                                           # polygon
        points = [(7, 1), (14, 6), (11, 14), (3, 14), (1, 6), (7, 1)]
        for a, b in zip(points, points[1:]):
            line(p, a[0], a[1], b[0], b[1], BLACK)
        for y in range(GRID):
            row = [x for x in range(GRID) if p[y][x] == BLACK]
            for x in range(row[0] + 1, row[-1]) if row else ():
                p[y][x] = CYAN
    elif n == 19:                                           # sketch
        last = None
        for x in range(1, 15):
            y = round(8 - 4 * math.sin((x - 1) * 0.9))
            if last is not None:
                line(p, last[0], last[1], x, y, BLACK, 2)
            last = (x, y)
    elif n == 22:                                           # dimension
        line(p, 1, 3, 1, 12, BLACK)
        line(p, 14, 3, 14, 12, BLACK)
        line(p, 2, 7, 13, 7, BLACK, 2)
        for i in range(1, 4):
            line(p, 1 + i, 7 - i, 1 + i, 8 + i, BLACK)
            line(p, 14 - i, 7 - i, 14 - i, 8 + i, BLACK)
    elif n == 23:                                           # hotspot
        ellipse(p, 7.5, 7.5, 6.5, 6.5, BLACK, WHITE)
        ellipse(p, 7.5, 7.5, 4, 4, RED, WHITE)
        ellipse(p, 7.5, 7.5, 1.6, 1.6, RED, RED)
    return p


def page_arrow(direction, stop):
    """A filled triangle pointing left (-1) or right (1), with a bar at its
    tip for the first and last page."""
    p = blank()
    m = GRID // 2
    half = GRID // 3
    for i in range(half + 1):
        x = m - half // 2 + i if direction > 0 else m + half // 2 - i
        for y in range(m - (half - i), m + (half - i) + 1):
            p[y][x] = BLACK
    if stop:
        x = m + half // 2 + 2 if direction > 0 else m - half // 2 - 2
        for y in range(m - half, m + half + 1):
            p[y][x] = BLACK
    return p


def picture(n):
    """The 16 x 16 picture of button picture number n."""
    pages = {28: (-1, False), 29: (1, False), 30: (-1, True), 31: (1, True)}
    if n in pages:
        return page_arrow(*pages[n])
    if n in DRAWN:
        return from_rows(DRAWN[n])
    if n == 9:
        return mirrored(from_rows(DRAWN[8]))
    if n in (2, 3):
        return magnifier(n == 2)
    if n == 6:
        return copy()
    if n == 10:
        return fit()
    return shape(n)


def enlarged(p, size):
    """Nearest neighbour: each grid pixel covers size / 16 pixels."""
    return [[p[y * GRID // size][x * GRID // size] for x in range(size)] for y in range(size)]


def bmp(pixels):
    """pixels: rows top down of VGA indices; a 4-bit BMP file."""
    h = len(pixels)
    w = len(pixels[0])
    row = ((w * 4 + 31) // 32) * 4
    bits = bytearray()
    for y in range(h - 1, -1, -1):
        line_bits = bytearray(row)
        for x in range(w):
            line_bits[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        bits += line_bits
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(bits), 2835, 2835, 16, 16)
    offset = 14 + len(header) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + palette + bytes(bits)


def pattern(size):
    """Every other pixel white, the rest black: ORed over a picture it greys."""
    return [[WHITE if (x + y) % 2 == 0 else BLACK for x in range(size)] for y in range(size)]


def main():
    out = "bmp"
    os.makedirs(out, exist_ok=True)
    for n in range(92):
        p = picture(n)
        assert len(p) == GRID and all(len(row) == GRID for row in p), n
        for base, size in ((2000, 16), (2300, 24), (2600, 32)):
            with open(os.path.join(out, "%d.bmp" % (base + n)), "wb") as f:
                f.write(bmp(enlarged(p, size)))
    for number, size in ((500, 16), (501, 24), (502, 32)):
        with open(os.path.join(out, "%d.bmp" % number), "wb") as f:
            f.write(bmp(pattern(size)))


if __name__ == "__main__":
    main()
