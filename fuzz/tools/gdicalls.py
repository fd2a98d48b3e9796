#!/usr/bin/python3
"""Seeds of fuzz_gdi_calls: small programs of byte-coded drawing calls (see
the target's header comment for the coding). Writes one file per program
into the folder given."""
import os
import struct
import sys


def c(v):
    """A coordinate: one byte for -32..95, else 0x80 and four bytes."""
    if -32 <= v <= 95:
        return bytes([v + 32])
    return b"\x80" + struct.pack(">i", v)


def pts(points):
    return bytes([len(points)]) + b"".join(c(x) + c(y) for x, y in points)


STAR = [(32, 2), (50, 60), (4, 22), (60, 22), (14, 60)]
PROGRAMS = {
    "shapes": b"\x03"
    + b"\x00" + c(0) + c(0) + c(63) + c(40)                       # MoveTo/LineTo
    + b"\x0b\x01\x05\x07"                                          # dashed pen
    + b"\x01" + pts([(1, 1), (60, 5), (30, 50)])                   # Polyline
    + b"\x0a\x02" + b"\x0c\x00\x1c"                                # WINDING, solid brush
    + b"\x02" + pts(STAR)                                          # Polygon
    + b"\x0b\x00\x05\x30"                                          # wide pen
    + b"\x04" + c(5) + c(5) + c(40) + c(30)                        # Rectangle
    + b"\x05" + c(10) + c(12) + c(60) + c(50)                      # Ellipse
    + b"\x07" + c(0) + c(0) + c(50) + c(50) + c(50) + c(25) + c(25) + c(0),  # Pie
    "clip_rop": b"\x00"
    + b"\x0d\x01\x01" + c(4) + c(4) + c(50) + c(40) + b"\x00" + c(10) + c(10) + c(60) + c(60) + b"\x02" + c(1) + c(2)
    + b"\x08\x07" + b"\x0c\x01\x03\x2a"                            # XOR, hatch brush
    + b"\x06" + c(0) + c(0) + c(63) + c(63) + c(63) + c(32) + c(32) + c(0)  # Arc
    + b"\x0f\x04" + c(0) + c(0) + c(64) + c(64) + c(0) + c(0) + c(16) + c(16) + b"\x66\x01"  # StretchBlt
    + b"\x11" + c(3) + c(3) + c(30) + c(20) + b"\x02",             # DrawFocusRect
    "huge": b"\x02"
    + b"\x00" + c(-2**31) + c(-2**31) + c(2**31 - 1) + c(2**31 - 1)
    + b"\x05" + c(-2**31) + c(-7) + c(2**31 - 1) + c(70)
    + b"\x0e\x01" + c(0) + c(0) + c(0) + c(0) + c(1) + c(1) + c(2**31 - 1) + c(-2**31)
    + b"\x04" + c(-3) + c(-3) + c(3) + c(3)
    + b"\x03" + pts([(0, 0), (5, 0)]) + b"\x03\x05\x00\x09",       # rings beyond the points
    "dib": b"\x01"
    + b"\x14\x01" + b"\x13\x00\x01\x00\x40"                       # SaveDC, GetDIBits 1-bit
    + b"\x10" + c(8) + c(4) + b"\x00" + c(0) + c(0) + c(32) + c(16) + c(0) + c(0) + c(8) + c(4) + b"\xcc"
    + bytes(range(16)),                                            # 8 x 4, 1 bit, 4 bytes a row
    "text": b"\x00"
    + b"\x16" + c(-20) + c(0) + b"\x00\x18"                       # Arial 20, baseline
    + b"\x17" + c(4) + c(30) + b"\x05" + b"Tarv\x80" + bytes(5) + b"\x02"  # ExtTextOut, opaque
    + b"\x16" + c(24) + c(900) + b"\x06\x00"                      # bold Courier New, turned
    + b"\x18" + c(2) + c(2) + b"\x04Text" + c(60) + c(60) + b"\x25\x00"  # DrawText, centred
    + b"\x19\x4f\x02" + b"\x01\x00\x00\x00\x00\x00\x01\x00",        # GetGlyphOutline native
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in PROGRAMS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
