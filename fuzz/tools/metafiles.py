#!/usr/bin/python3
"""Seeds of fuzz_metafile_play: small Windows metafiles written record by
record (function number and 16-bit parameters in the order the metafile
format stores them). Writes one file per metafile into the folder given."""
import os
import struct
import sys


def rec(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words)


def text_words(s):
    if len(s) % 2:
        s += b"\0"
    return [s[i] | (s[i + 1] << 8) for i in range(0, len(s), 2)]


def dib_words(w, h, bits, table, rows):
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, 0, 0, 0, len(table), 0)
    data = head + b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) + rows
    if len(data) % 2:
        data += b"\0"
    return [data[i] | (data[i + 1] << 8) for i in range(0, len(data), 2)]


def metafile(records, placeable=False):
    body = b"".join(records) + rec(0)
    words = 9 + len(body) // 2
    biggest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, words, 4, biggest, 0)
    out = header + body
    if placeable:
        p = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 64, 64, 1440, 0)
        check = 0
        for i in range(0, 20, 2):
            check ^= struct.unpack_from("<H", p, i)[0]
        out = p + struct.pack("<H", check) + out
    return out


SHAPES = [
    rec(0x02FA, 0, 3, 0, 0x00FF, 0),        # CreatePenIndirect: solid, 3 wide, red
    rec(0x012D, 0),                         # SelectObject 0
    rec(0x02FC, 0, 0xFF00, 0, 0),           # CreateBrushIndirect: solid green
    rec(0x012D, 1),
    rec(0x0106, 2),                         # SetPolyFillMode WINDING
    rec(0x0324, 5, 32, 2, 50, 60, 4, 22, 60, 22, 14, 60),  # Polygon (a star)
    rec(0x041B, 40, 30, 5, 5),              # Rectangle
    rec(0x0418, 60, 62, 20, 30),            # Ellipse
    rec(0x081A, 2, 60, 40, 62, 62, 62, 2, 2),  # Pie
    rec(0x0830, 62, 2, 2, 62, 62, 62, 2, 2),   # Chord
    rec(0x0817, 62, 32, 32, 2, 62, 62, 2, 2),  # Arc
    rec(0x01F0, 0),                         # DeleteObject 0
    rec(0x0214, 0, 0), rec(0x0213, 63, 63),  # MoveTo, LineTo
]
STATE = [
    rec(0x001E),                            # SaveDC
    rec(0x0103, 8),                         # SetMapMode MM_ANISOTROPIC
    rec(0x020B, 0, 0), rec(0x020C, 200, 100), rec(0x020E, 64, 64),
    rec(0x0416, 50, 90, 10, 10),            # IntersectClipRect
    rec(0x0104, 7),                         # SetROP2 R2_XORPEN
    rec(0x02FC, 2, 0x00FF, 0, 4),           # CreateBrushIndirect: hatched cross
    rec(0x012D, 0),
    rec(0x041B, 99, 199, 0, 0),
    rec(0x0127, -1),                        # RestoreDC -1
    rec(0x0538, 2, 4, 4, 1, 1, 40, 1, 40, 40, 1, 40, 10, 10, 30, 10, 30, 30, 10, 30),  # PolyPolygon
    rec(0x0325, 3, 0, 63, 32, 0, 63, 63),   # Polyline
    rec(0x041F, 0x00FF, 0, 5, 5),           # SetPixel
]
TEXT = [
    rec(0x02FB, *([(-14) & 0xFFFF, 0, 900, 900, 700, 0, 0, 0, 0] + text_words(b"Arial".ljust(32, b"\0")))),
    rec(0x012D, 0),
    rec(0x0209, 0x00FF, 0),                 # SetTextColor
    rec(0x0102, 2), rec(0x0201, 0xFF00, 0xFF),  # OPAQUE, background
    rec(0x0521, 3, *text_words(b"Hi\x80"), 50, 10),  # TextOut
    rec(0x012E, 24),                        # SetTextAlign TA_BASELINE
    rec(0x0A32, 30, 2, 3, 6, 0, 20, 60, 40, *text_words(b"xyz"), 9, 9, 9),  # ExtTextOut, opaque and clipped
]
BITMAPS = [
    rec(0x0F43, 0x0020, 0x00CC, 0, 2, 4, 0, 0, 20, 40, 2, 2,
        *dib_words(4, 2, 4, [(0, 0, 255), (255, 0, 0)], bytes([0x01, 0x10, 0, 0, 0x11, 0, 0, 0]))),   # StretchDIBits
    rec(0x0940, 0x0046, 0x0066, 0, 0, 2, 2, 30, 30,
        *dib_words(2, 2, 24, [], bytes([0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0]))),  # DibBitBlt
    rec(0x0B41, 0x0020, 0x00CC, 2, 2, 0, 0, 20, 20, 40, 40,
        *dib_words(2, 2, 1, [(0, 0, 0), (255, 255, 255)], bytes([0x40, 0, 0, 0, 0x80, 0, 0, 0]))),  # DibStretchBlt
    rec(0x0142, 3, 0, *dib_words(8, 8, 1, [(0, 0, 0), (255, 255, 255)],
                                 b"".join(bytes([0x7F >> i | (0xFF << (8 - i) & 0xFF), 0, 0, 0]) for i in range(8)))),  # DibCreatePatternBrush
    rec(0x012D, 0),
    rec(0x061D, 0x0021, 0x00F0, 20, 20, 2, 40),  # PatBlt PATCOPY
    rec(0x0D33, 0, 2, 0, 0, 0, 2, 4, 50, 2,
        *dib_words(4, 2, 4, [(0, 0, 255), (255, 0, 0)], bytes([0x01, 0x10, 0, 0, 0x11, 0, 0, 0]))),  # SetDIBitsToDevice
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "shapes": metafile(SHAPES),
        "state_placeable": metafile(STATE, placeable=True),
        "text": metafile(TEXT),
        "bitmaps": metafile(BITMAPS),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
