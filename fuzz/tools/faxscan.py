# Writes the smallest file of each fax, scanner and imaging-board header
# format into the directory given, each header laid out field by field after
# its format's table, with a few data bytes behind it.
# Usage: faxscan.py DIR
import os, struct, sys

out = sys.argv[1]
DATA = bytes(range(16))


def put(name, b):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes(b))


def at(b, off, fmt, *v):
    b[off:off + struct.calcsize(fmt)] = struct.pack(fmt, *v)


# Brooktrout: 0xBB, 1, resolutions, width 40, lines 30.
b = bytearray(128)
b[0], b[3] = 0xBB, 1
at(b, 4, '<HH', 200, 200)
at(b, 9, '<H', 40)
at(b, 45, '<H', 30)
put('fax.brk', b + DATA)

# WinFax: Group 3, the data's end (plus 129) and one page.
b = bytearray(128)
at(b, 0, '<H', 8971)
at(b, 3, '<HH', 40, 30)
at(b, 97, '<I', 128 + len(DATA) + 129)
put('fax.fxs', b + DATA)


# Skantek: first block, block 0xFFFE, a gap and the image block.
def skantek(o, gap):
    image = 132 + 476 + gap
    b = bytearray(image + 132)
    at(b, 0, o + 'H', 0xFFFF)
    at(b, 4, o + 'HH', 0xFFFE, 0xFFFD)
    at(b, 48, o + 'I', 132)
    at(b, 52, o + 'II', 132, image)
    at(b, 132, o + 'H', 0xFFFE)
    at(b, 132 + 468, o + 'I', 476)
    at(b, image, o + 'H', 0xFFFD)
    at(b, image + 6, o + 'HH', 300, 0)
    at(b, image + 10, o + 'H', 6)
    at(b, image + 112, o + 'I', len(DATA))
    at(b, image + 124, o + 'II', 30, 40)
    return b + DATA


put('skantek_be.skn', skantek('>', 0))
put('skantek_le_gap.skn', skantek('<', 100))

# MORLU original: 3 lines of 5 bytes with a line table of 4 entries.
b = bytearray(128) + b'\x44' * 15
for k in range(32, 128):
    b[k] = 0xAA
at(b, 0, '<H', 2)
at(b, 4, '<HH', 3, 5)
b += bytearray(256 - len(b))
for k in range(4):
    pos = 128 + 5 * k
    b += bytes([pos // 128 % 256, pos // 128 // 256, pos % 128, 0])
put('morlu_original.mor', b)


# MORLU extended and version 1: 3 strips of 10 lines of 5 bytes, a strip
# table (high word first) at block 2.
def morlu(v1, coding):
    b = bytearray(128)
    for k in range(92 if v1 else 42, 128):
        b[k] = 0xAA
    at(b, 0, '<I' if v1 else '<H', 2)
    at(b, 4, '<HH', 3, 5)
    b[36], b[37], b[40], b[41] = coding, 10, 0xAA, 0
    at(b, 38, '<H', 300)
    if v1:
        b[43], b[44] = 0xAA, 0xAA
    b += b'\x33' * 90 + bytearray(256 - 128 - 90)
    for k in range(3):
        b += struct.pack('<HH', 0, 30 * k)
    return b


put('morlu_extended.mor', morlu(False, 1))
put('morlu_v1.mor', morlu(True, 4))

# Xionics: the signature, Group 4 coding, 5 bytes a line, 30 lines.
b = bytearray(70)
b[0:14] = b'\0\0Xionics F\x1b\x7f\0'
at(b, 28, '<H', 3)
at(b, 31, '<HH', 5, 30)
at(b, 39, '<H', 150)
at(b, 48, '<H', 200)
at(b, 53, '<H', 200)
put('scanner.xio', b + DATA)

# LaserView: Group 4, most significant bit first, 30 lines of 40.
b = bytearray(512)
b[0] = b[1] = 0xDC
at(b, 6, '<HH', 30, 40)
b[12], b[13] = 5, 1
at(b, 16, '<HH', 200, 200)
at(b, 28, '<I', 512 + len(DATA))
put('scanner.lv', b + DATA)

# Photomatrix: two tiles of 40 x 15, offsets from the header's end.
b = bytearray(5 * 14)
at(b, 0, '<H', 70)
at(b, 6, '<HI', 40, 30)
at(b, 14, '<HHH', 300, 90, 270)
at(b, 26, '<HHHI', 1, 2, 40, 15)
at(b, 36, '<HHH', 2, 1, 0)
at(b, 42, '<HII', 2, 8, 0)
at(b, 56, '<HII', 2, 8, 8)
put('scanner.pmx', b + DATA)

# TG4: 30 lines of 5 bytes, one tile, and a reduced image behind it.
def tg4(reduced, lines, size):
    b = bytearray(128)
    at(b, 0, '<IHH', 128, lines, 5)
    at(b, 20, '<I', reduced)
    b[36] = 4
    at(b, 38, '<H', 300)
    return b + struct.pack('<HH', 0, size)


main = tg4(0, 30, 16) + DATA
reduced = len(main)
main = tg4(reduced, 30, 16) + DATA + tg4(0, 8, 4) + DATA[:4]
put('board.tg4', main)

# MARS: 30 lines of 40 in two strips of 15, the size table behind the data.
b = bytearray(512)
b[2:6] = b'PBIT'
at(b, 8, '>H', 300)
at(b, 12, '>II', 30, 40)
at(b, 40, '>I', 512 + 16)
at(b, 48, '>HH', 15, 40)
put('board.mars', b + DATA + struct.pack('>II', 8, 8))

# File Magic: two pages of 40 x 30, each with its page header and data.
b = bytearray(128)
b[0:6] = b'WTI\0-\0'
at(b, 6, '<HI', 2, 128)
b += bytearray(8 + 16)
for k in range(2):
    page = len(b)
    at(b, 136 + 8 * k, '<I', page)
    h = bytearray(140)
    at(h, 2, '<HHHH', 200, 200, 40, 30)
    at(h, 100, '<II', page + 140, 8)
    b += h + DATA[:8]
put('board.wti', b)
