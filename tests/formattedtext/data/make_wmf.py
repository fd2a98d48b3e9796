#!/usr/bin/python3
# Writes the test picture as a Windows metafile, record by record from the
# format's description: a 1000 x 500 window, a blue background box, a red
# ellipse on the left and a black box on the right, no outlines; no
# viewport (the program that plays it sets its own, as Word's pictures expect).
#   make_wmf.py out.wmf            the bare metafile (as RTF embeds it)
#   make_wmf.py out.wmf placeable  with the placeable header (for wmf2gd)
import struct
import sys


def record(function, *words):
    return struct.pack('<IH', 3 + len(words), function) + b''.join(struct.pack('<H', w & 0xFFFF) for w in words)


def colour(r, g, b):
    return [r | (g << 8), b]  # a COLORREF as two words


records = [
    record(0x0103, 8),                       # SetMapMode MM_ANISOTROPIC
    record(0x020B, 0, 0),                    # SetWindowOrg y, x
    record(0x020C, 500, 1000),               # SetWindowExt y, x
    record(0x02FA, 5, 0, 0, *colour(0, 0, 0)),  # CreatePenIndirect PS_NULL -> object 0
    record(0x012D, 0),                       # SelectObject pen
    record(0x02FC, 0, *colour(0, 0, 255), 0),   # CreateBrushIndirect blue -> 1
    record(0x012D, 1),
    record(0x041B, 500, 1000, 0, 0),         # Rectangle bottom, right, top, left
    record(0x02FC, 0, *colour(255, 0, 0), 0),   # red -> 2
    record(0x012D, 2),
    record(0x0418, 400, 400, 100, 100),      # Ellipse
    record(0x02FC, 0, *colour(0, 0, 0), 0),     # black -> 3
    record(0x012D, 3),
    record(0x041B, 400, 900, 100, 600),      # Rectangle
    record(0x0000),                          # end of file
]
body = b''.join(records)
size_words = (18 + len(body)) // 2
largest = max(len(r) // 2 for r in records)
header = struct.pack('<HHHIHIH', 1, 9, 0x0300, size_words, 4, largest, 0)
data = header + body
if len(sys.argv) > 2 and sys.argv[2] == 'placeable':
    head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 1000, 500, 1440, 0)
    check = 0
    for i in range(0, len(head), 2):
        check ^= struct.unpack_from('<H', head, i)[0]
    data = head + struct.pack('<H', check) + data
with open(sys.argv[1], 'wb') as out:
    out.write(data)
