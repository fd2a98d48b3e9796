#!/usr/bin/python3
"""Independent reference of the common palette: builds the 255 entries
(6 x 6 x 6 cube of 0, 70, 128, 175, 217, 255, greys 7 j for j = 1..35 but
10, 25 and 31, then grey 0xC0, red, green, blue, yellow, magenta and cyan
of 240), or the 16 element colours with argument 16, and prints the nearest
entry (squared distance, first wins ties) of each 15-bit colour as two hex
digits, 32768 in a row, after one line of the entries."""
import sys

if len(sys.argv) > 1 and sys.argv[1] == '16':
    pal = [(0, 0, 0), (0, 0, 255), (0, 255, 255), (255, 0, 0), (255, 255, 0), (0, 255, 0), (255, 0, 255),
           (192, 192, 192), (0, 0, 128), (0, 128, 128), (128, 0, 0), (128, 128, 0), (0, 128, 0),
           (128, 0, 128), (128, 128, 128), (255, 255, 255)]
else:
    levels = [0, 70, 128, 175, 217, 255]
    pal = [(r, g, b) for r in levels for g in levels for b in levels]
    pal += [(7 * j,) * 3 for j in range(1, 36) if j not in (10, 25, 31)]
    pal += [(192, 192, 192), (240, 0, 0), (0, 240, 0), (0, 0, 240), (240, 240, 0), (240, 0, 240), (0, 240, 240)]

print(' '.join('%02x%02x%02x' % c for c in pal))
try:
    import numpy as np
    p = np.array(pal, dtype=np.int64)
    idx = np.arange(32768)
    c = np.stack([((idx >> 10) & 31) * 8, ((idx >> 5) & 31) * 8, (idx & 31) * 8], axis=1)
    d = ((c[:, None, :] - p[None, :, :]) ** 2).sum(axis=2)
    best = d.argmin(axis=1)  # the first minimum: ties go to the lower entry
    print(''.join('%02x' % v for v in best))
except ImportError:
    out = []
    for i in range(32768):
        r, g, b = ((i >> 10) & 31) * 8, ((i >> 5) & 31) * 8, (i & 31) * 8
        best, bd = 0, None
        for k, (pr, pg, pb) in enumerate(pal):
            dd = (r - pr) ** 2 + (g - pg) ** 2 + (b - pb) ** 2
            if bd is None or dd < bd:
                best, bd = k, dd
        out.append('%02x' % best)
    print(''.join(out))
