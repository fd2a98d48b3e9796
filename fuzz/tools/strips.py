# Writes the strips of a TIFF's first directory, one after the other.
# Usage: strips.py in.tif > out
import struct, sys
b = open(sys.argv[1], 'rb').read()
o = '>' if b[:2] == b'MM' else '<'
ifd = struct.unpack(o + 'I', b[4:8])[0]
n = struct.unpack(o + 'H', b[ifd:ifd + 2])[0]
tags = {}
for k in range(n):
    e = ifd + 2 + 12 * k
    tag, typ, cnt = struct.unpack(o + 'HHI', b[e:e + 8])
    size = {3: 2, 4: 4}[typ] if tag in (273, 279) else 0
    if tag in (273, 279):
        fmt = o + ('H' if typ == 3 else 'I') * cnt
        raw = b[e + 8:e + 12] if size * cnt <= 4 else b[struct.unpack(o + 'I', b[e + 8:e + 12])[0]:][:size * cnt]
        tags[tag] = struct.unpack(fmt, raw)
for off, cnt in zip(tags[273], tags[279]):
    sys.stdout.buffer.write(b[off:off + cnt])
