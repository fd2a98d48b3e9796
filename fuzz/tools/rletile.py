# Cuts a raw PBM (P4) into tiles and codes each as an RLE tile record: a 16-bit
# little-endian length of the whole record, 5, 0, then per tile row codes of
# runs of 0xFF bytes (kind 0x00), runs of 0x00 bytes (kind 0xC0) and literal
# stretches of inverted bytes (kind 0x80); a length below 32 in the low five
# bits, else bit 5 set and a 13-bit length over two bytes.
# Usage: rletile.py TILEWIDTH TILELENGTH < image.pbm > seed
import sys
tw, tl = int(sys.argv[1]), int(sys.argv[2])
raw = sys.stdin.buffer.read()
fields, pos = [], 2
while len(fields) < 2:
    while raw[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not raw[end:end + 1].isspace(): end += 1
    fields.append(int(raw[pos:end])); pos = end
pos += 1
w, h = fields
rb = (w + 7) // 8
rows = [raw[pos + r * rb: pos + (r + 1) * rb] for r in range(h)]
def code(kind, n, out):
    out += bytes([kind | n]) if n < 32 else bytes([kind | 0x20 | n >> 8, n & 255])
def row(b, out):
    i = 0
    while i < len(b):
        n = 1
        if b[i] in (0, 255):
            while i + n < len(b) and b[i + n] == b[i]: n += 1
            code(0x00 if b[i] == 255 else 0xC0, n, out)
        else:
            while i + n < len(b) and b[i + n] not in (0, 255): n += 1
            code(0x80, n, out); out += bytes(255 - x for x in b[i:i + n])
        i += n
tb = tw // 8
across = (w + tw - 1) // tw
out = bytearray([tw & 255, tw >> 8, tl, across])
for ty in range(0, h, tl):
    for tx in range(across):
        rec = bytearray([0, 0, 5, 0])
        for r in range(ty, min(ty + tl, h)):
            part = rows[r][tx * tb:(tx + 1) * tb]
            row(part + bytes(tb - len(part)), rec)
        rec[0], rec[1] = len(rec) & 255, len(rec) >> 8
        out += rec
sys.stdout.buffer.write(out)
