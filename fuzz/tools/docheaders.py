# Writes the smallest file of each document-system and CAD raster format
# (FileNet tiled and banded, ACCESS, Formtek, EDMICS C4, Navy image file,
# Intergraph, Auto-trol, Hitachi, DSI) around a Group 4 body, each header
# laid out field by field after the format's description.
# Usage: docheaders.py BODY OUTDIR   (BODY: e.g. convert g.pbm GROUP4:g.g4)
import struct, sys

body = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
W, H, N = 40, 30, len(body)

def put(b, at, fmt, *v):
    need = at + struct.calcsize(fmt)
    if len(b) < need: b.extend(bytes(need - len(b)))
    struct.pack_into(fmt, b, at, *v)

def write(name, b):
    open(out + '/' + name, 'wb').write(bytes(b))

# FileNet: the directory (one image), its 40-byte header, the body.
b = bytearray()
put(b, 0, '>IIIII', 0x12345678, 1, 1, 20, 40 + N)
put(b, 20, '>I8xHHI4xIIII', 0x12345678, 0, 0, 200, W, H, 0, 0)
write('filenet.fnt', b + body)

# FileNet banded: 8 bytes, one band entry (G4, 30 rows), the body.
b = bytearray()
put(b, 0, '>BBHHHBBH', 2, 0x20, 1, W, H, 6, H, N)
write('banded.fnb', b + body)

# ACCESS: 256 bytes, Group 4, the body.
b = bytearray(256)
b[0:8] = b'HEADER\0\0'
put(b, 12, '<HHHHHH', 13, 200, 0, 1, W, H)
put(b, 148, '<I', N)
write('access.acc', b + body)

# Formtek: 64 bytes, the link record at 68, the image record at 80, one tile.
b = bytearray(64)
b[1:4] = b'HM_'; b[9:12] = b'FD_'
put(b, 60, '>I', 68)
put(b, 72, '>I', 80)
put(b, 80 + 64, '>IIII', W, H, 64, 64)
put(b, 172, '>IIH', 184, N, 4)
b.extend(bytes(184 - len(b)))
write('formtek.ftk', b + body)

# EDMICS C4: 128 bytes, the directory of one tile, the body.
b = bytearray(128)
put(b, 0, '<IHH', 128, H, W // 8)
put(b, 8, '>I', 132)
put(b, 12, '<H', 1)
put(b, 128, '<HH', 0, N)
write('edmics.c4', b + body)

# Navy image file: "IIN1", the directory at 8, two rationals after it.
tags = [(256, 3, 1, W), (257, 3, 1, H), (273, 4, 1, 0), (279, 4, 1, N),
        (282, 5, 1, 0), (283, 5, 1, 0)]
b = bytearray(b'IIN1')
put(b, 4, '<IH', 8, len(tags))
values = 10 + 12 * len(tags) + 4 + 2
data = values + 16
for k, (tag, typ, count, v) in enumerate(tags):
    if tag == 273: v = data
    if tag == 282: v = values
    if tag == 283: v = values + 8
    put(b, 10 + 12 * k, '<HHII', tag, typ, count, v)
put(b, values, '<IIII', 200, 1, 200, 1)
write('navy.nif', b + body)

# Intergraph: one 512-byte block, Group 4 (code 24), 300 dpi.
b = bytearray(512)
put(b, 0, '<HHH', 0x0908, 254, 24)
put(b, 184, '<IIhBB', W, H, -300, 4, 0)
write('intergraph.cit', b + body)

# Auto-trol: "ARF0", a 4-byte block, the linking block, the descriptor, one
# item, a sized block, the tile block, one tile record offset; the tile
# record's line offsets; then the lines (the body cut into 30 lines).
b = bytearray(b'ARF0')
put(b, 4, '>II4x', 116, 4)
put(b, 16 + 10, '>I', 34)
d = 34
put(b, d, '>I2xIIiiHHI', 1, W, H, 0, 0, 200, 200, 1)
put(b, d + 30, '>8xH2x', 2)
put(b, d + 42, '>4xII', 64, 64)
rec = d + 54 + 4
put(b, d + 54, '>I', rec)
first = rec + 4 + 4 * (H + 1)
step = N // H
for r in range(H + 1):
    put(b, rec + 4 + 4 * r, '>I', first + step * r)
write('autotrol.arf', b + body)

# Hitachi: 2520 bytes, parameters at 2368, a table of one raw tile.
b = bytearray(2520)
b[0:11] = b'CADC/KR RST'; b[20:28] = b'01/02/03'
put(b, 280, '<I', 2368)
put(b, 2116, '<dddd', 0, 0, W, H)
put(b, 2440, '<HHIIHH', 0, 0, H, W, 200, 200)
put(b, 2476, '<HHIII', 1, 1, W, H, 2520)
put(b, 2520, '<IIH', 0, 2530, 0)
put(b, 2530, '<H2x', 4 + N)
write('hitachi.rst', b + body)

# DSI: 164 bytes, blocks of 1 and 2 bytes, Group 4.
b = bytearray(164)
b[0:2] = b'DI'
put(b, 38, '<HH', 1, 200)
put(b, 48, '<I', 1)
put(b, 64, '<I', 2)
put(b, 128, '<IHII', N, 4, W, H)
write('dsi.dsi', b + b'\x01\x02\x03' + body)
