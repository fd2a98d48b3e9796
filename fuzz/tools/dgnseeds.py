#!/usr/bin/python3
"""Small DGN design files for fuzz_dgn, written element by element: a 2-D
and a 3-D file with the element kinds the reader draws (lines, line strings
with a disconnect vertex, a filled shape, a curve, circles, ellipses, arcs,
texts, a tag value, a cell with components, B-spline poles, a point string,
a reference attachment with a clip polygon, a raster reference with its
lines), and a GDAL-written one (ogr2ogr -f DGN) when GDAL is installed.

    /usr/bin/python3 fuzz/tools/dgnseeds.py fuzz/corpus/dgn
"""
import os
import struct
import subprocess
import sys
import tempfile


def w(v):
    return struct.pack('<H', v & 0xFFFF)


def i32(v):
    v &= 0xFFFFFFFF
    return w(v >> 16) + w(v)


def rng(v):
    return i32((v & 0xFFFFFFFF) ^ 0x80000000)


def vax(d):
    if d == 0:
        return b'\0' * 8
    bits = struct.unpack('<Q', struct.pack('<d', d))[0]
    sign = bits >> 63
    exp = ((bits >> 52) & 0x7FF) - 894
    frac = bits & ((1 << 52) - 1)
    v = (sign << 63) | (exp << 55) | (frac << 3)
    return i32(v >> 32) + i32(v)


def element(etype, level, body, colour=0, weight=0, style=0, flags=0, props=0, attr=0):
    if len(body) % 2:
        body += b'\0'
    out = w(level | (etype << 8) | flags) + w((32 + len(body)) // 2)
    out += b''.join(rng(v) for v in (-100000, -100000, 0, 100000, 100000, 0))
    out += w(0) + w(attr) + w(props) + w(style | (weight << 3) | (colour << 8))
    return out + body


def header(three_d):
    body = b'\0' * 10
    for k in range(9):
        rot = [1, 0, 0, 0, 1, 0, 0, 0, 1] if three_d else [1, 0, 0, 1, 0, 0, 0, 0, 0]
        body += w(0x0008 if k else 0x3838) + w(0xFFFF) * 4 + i32(0) * 3 + i32(100000) * 3
        body += b''.join(vax(r) for r in rot) + vax(0) + i32(0)
    body += b'\0' * (1500 - len(body))
    return element(9, 8, body, flags=0xC0 if three_d else 0)


def pts(points, three_d):
    return b''.join(i32(x) + i32(y) + (i32(0) if three_d else b'') for x, y in points)


def design(three_d):
    d = three_d
    out = header(d) + element(8, 0, b'\0' * 20) + element(10, 0, b'\0' * 20)
    table = b'\0\0' + bytes([0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0]) + bytes(range(256)) * 3
    out += element(5, 1, table[:2 + 768], attr=434)
    out += element(3, 1, pts([(0, 0), (20000, 10000)], d), colour=3, weight=2, style=1)
    out += element(4, 2, w(4) + pts([(0, 0), (1000, 0), (-2147483648, 0), (0, 500)], d), colour=1)
    shape = w(5) + pts([(0, 0), (5000, 0), (5000, 5000), (0, 5000), (0, 0)], d)
    link = bytes([7, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0])
    out += element(6, 3, shape + link, props=0x800, attr=(36 + len(shape)) // 2 - 16)
    out += element(11, 4, w(7) + pts([(i * 3000, (i % 2) * 2000) for i in range(7)], d))
    if d:
        q = i32(2147483647) + i32(0) * 3
        out += element(15, 5, vax(4000) + vax(4000) + q + vax(20000) + vax(20000) + vax(0), flags=0x40)
        out += element(16, 5, i32(350 * 360000) + i32(20 * 360000) + vax(3000) + vax(2000) + q +
                       vax(10000) + vax(10000) + vax(0))
        out += element(17, 6, bytes([3, 1]) + i32(100000) + i32(100000) + q + i32(1000) + i32(1000) + i32(0) +
                       bytes([2, 0]) + b'AB')
    else:
        out += element(15, 5, vax(4000) + vax(4000) + i32(0) + vax(20000) + vax(20000))
        out += element(15, 5, vax(4000) + vax(2000) + i32(30 * 360000) + vax(30000) + vax(20000))
        out += element(16, 5, i32(45 * 360000) + i32(90 * 360000) + vax(3000) + vax(3000) + i32(0) +
                       vax(10000) + vax(10000))
        out += element(16, 5, i32(10 * 360000) + i32(0x80000000 | 90 * 360000) + vax(3000) + vax(2000) +
                       i32(0) + vax(10000) + vax(10000))
        out += element(17, 6, bytes([3, 1]) + i32(100000) + i32(100000) + i32(0) + i32(1000) + i32(1000) +
                       bytes([3, 0]) + b'ABC')
        out += element(17, 6, bytes([9, 4]) + i32(100000) + i32(100000) + i32(0) + i32(1000) + i32(1000) +
                       bytes([1, 0]) + b'B')
        out += element(37, 7, bytes([0, 1]) + i32(50000) + i32(50000) + i32(0) + i32(10) + i32(10) +
                       bytes([1, 0]) + b'A')
    out += element(2, 8, b'\0' * 20)
    out += element(3, 8, pts([(0, 0), (100, 100)], d), flags=0x80)
    out += element(27, 9, b'\0' * 4 + w(0x80) + b'\0' * 6)
    out += element(21, 9, w(4) + pts([(0, 0), (100, 300), (400, 300), (500, 0)], d), flags=0x80)
    out += element(22, 10, w(2) + pts([(0, 0), (5, 5)], d))
    att = bytearray(494 - 36)
    att[0:2] = w(8)
    att[2:10] = b'SEED.DGN'
    att[103 - 36] = 1
    att[106 - 36:108 - 36] = w(2)
    att[124 - 36:132 - 36] = b'\xff' * 8
    for k, r in enumerate([1, 0, 0, 1, 0, 0, 0, 0, 0]):
        att[200 - 36 + 8 * k:208 - 36 + 8 * k] = vax(r)
    att[272 - 36:280 - 36] = vax(1.0)
    att[492 - 36:494 - 36] = w(5)
    clip = b''.join(i32(x) + i32(y) for x, y in [(0, 0), (900, 0), (900, 900), (0, 900), (0, 0)])
    out += element(66, 5, bytes(att) + clip)
    raster = w(0x0008) + bytes([1, 0]) + w(16) + w(2) + w(0) + w(0) + vax(0) + vax(100)
    raster += i32(0) + i32(0) + i32(0) + w(0)
    out += element(87, 11, raster)
    for line in range(2):
        out += element(88, 11, w(0) + b'\0\0' + w(0) + w(line) + w(16) + b'\x5a\xa5', flags=0x80)
    return out + b'\xff\xff'


def gdal_seed(target):
    geojson = ('{"type": "FeatureCollection", "features": ['
               '{"type": "Feature", "properties": {"Level": 2, "ColorIndex": 3}, "geometry": '
               '{"type": "LineString", "coordinates": [[0, 0], [100, 50], [200, 0]]}},'
               '{"type": "Feature", "properties": {"Level": 6}, "geometry": {"type": "Polygon", '
               '"coordinates": [[[0, 0], [100, 0], [100, 100], [0, 0]]]}},'
               '{"type": "Feature", "properties": {"Level": 12, "OGR_STYLE": "LABEL(t:\\"Hi\\",s:10g)"},'
               ' "geometry": {"type": "Point", "coordinates": [50, 50]}}]}')
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'in.geojson')
        with open(src, 'w') as f:
            f.write(geojson)
        out = os.path.join(tmp, 'out.dgn')
        if subprocess.run(['ogr2ogr', '-f', 'DGN', out, src], capture_output=True).returncode == 0:
            with open(out, 'rb') as f:
                data = f.read()
            with open(target, 'wb') as f:
                f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, three_d in (('elements_2d.dgn', False), ('elements_3d.dgn', True)):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(design(three_d))
    gdal_seed(os.path.join(out, 'gdal_written.dgn'))


main()
