#!/usr/bin/python3
"""Seed files of the vector exchange fuzz targets, written record by record:
DSI-DWG drawings with IEEE and MBF floats (fuzz_dsidwg), DSI hybrid files
around them (fuzz_dsi), Auto-trol ATTC drawings of SUN and VAX machines
with and without the 12 34 56 78 prefix (fuzz_attc) and Micrografx DRW
drawings of both versions with run-length coded records (fuzz_drw).

    /usr/bin/python3 fuzz/tools/vecseeds.py fuzz/corpus
"""
import os
import struct
import sys


def mbf(value):
    """An IEEE single as Microsoft Binary Format bytes."""
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    sign, exponent, mantissa = bits >> 31, (bits >> 23) & 0xFF, bits & 0x7FFFFF
    if exponent == 0:
        return b"\0\0\0\0"
    return struct.pack("<I", ((exponent + 2) << 24) | (sign << 23) | mantissa)


def record(values, code, colour=1, line_code=1001, segment=0, fill=0, use_mbf=False):
    """A 64-byte record; values maps value numbers (0-4, 6-13) to floats."""
    out = b""
    for v in range(14):
        if v == 5:
            out += struct.pack("<hh", code, 0)
            continue
        f = float(values.get(v, 0.0))
        out += mbf(f) if use_mbf else struct.pack("<f", f)
    return out + struct.pack("<hhhh", colour, line_code, segment, fill)


def drawing(use_mbf):
    units = []
    units.append(record({7: 0, 8: 0, 0: 10, 1: 10}, 16, use_mbf=use_mbf))
    for k, (a, b) in enumerate([((0, 0), (5, 0)), ((5, 0), (5, 5)), ((5, 5), (0, 0))]):
        units.append(record({7: a[0], 8: a[1], 0: b[0], 1: b[1]}, 16, segment=20001 + k, use_mbf=use_mbf))
    units.append(record({3: 9, 6: 2, 10: -1}, 15, segment=3, use_mbf=use_mbf))
    units.append(record({0: 20, 1: 20, 2: 3, 3: 0, 6: 360, 11: 1, 12: 0.5, 4: 30}, 3, use_mbf=use_mbf))
    units.append(record({0: 20, 1: 20, 2: 3, 3: 45, 6: 300, 11: 1, 12: 1}, 3, colour=20, use_mbf=use_mbf))
    units.append(record({7: 0, 8: 30, 0: 10, 1: 30, 2: 2, 12: 0.5}, 20, use_mbf=use_mbf))
    units.append(record({7: 10, 8: 30, 0: 0, 1: 30, 2: 2, 12: 0.5}, 20, use_mbf=use_mbf))
    units.append(record({0: 2, 1: 40, 3: 1.5, 6: 1, 4: 15}, 21, colour=7, use_mbf=use_mbf))
    units.append(b"Plan 7".ljust(64, b"\0"))
    units.append(record({}, 26, use_mbf=use_mbf))
    units.append(b"LIB".ljust(32, b"\0") + b"ID7".ljust(32, b"\0"))
    units.append(record({7: 1, 8: 1, 0: 2, 1: 2, 10: -10002}, 16, line_code=2003, use_mbf=use_mbf))
    header = record({0: len(units) + 1, 1: 100, 7: 1, 11: 1, 12: 1, 13: 100}, 0, colour=0, line_code=0,
                    use_mbf=use_mbf)
    return header + b"".join(units), len(units) + 1


def near_turn():
    """Arcs a little short of a full turn (359.8 and 359.9 degrees, and 90 to
    89.9) and a frame of black (colour 1) segments."""
    units = []
    for start, end in ((0, 359.8), (0, 359.9), (90, 89.9)):
        units.append(record({0: 50, 1: 25, 2: 20, 3: start, 6: end, 11: 1, 12: 1}, 3))
    for a, b in (((0, 0), (100, 0)), ((100, 0), (100, 50)), ((100, 50), (0, 50)), ((0, 50), (0, 0))):
        units.append(record({7: a[0], 8: a[1], 0: b[0], 1: b[1]}, 16, colour=1))
    header = record({0: len(units) + 1, 1: 100, 7: 1, 11: 1, 12: 1, 13: 100}, 0, colour=0, line_code=0)
    return header + b"".join(units)


def hybrid(vectors, count):
    head = bytearray(164)
    head[0:2] = b"DI"
    struct.pack_into("<ffff", head, 14, 0.0, 100.0, 50.0, 0.0)
    struct.pack_into("<H", head, 38, 1)
    struct.pack_into("<H", head, 40, 200)
    blocks = [b"a" * 7, b"b" * 3, b"c" * 11]
    for at, block in zip((48, 64, 80), blocks):
        struct.pack_into("<I", head, at, len(block))
    struct.pack_into("<I", head, 102, count)
    struct.pack_into("<I", head, 128, 1)
    struct.pack_into("<H", head, 132, 4)
    struct.pack_into("<II", head, 134, 1000, 500)
    return bytes(head) + b"".join(blocks) + vectors


class Attc:
    """An ATTC drawing in the byte order of its machine."""

    def __init__(self, machine):
        self.machine = machine
        self.end = ">" if machine != "VAX" else "<"

    def i32(self, v):
        return struct.pack(self.end + "i", v)

    def real(self, v, wide):
        return struct.pack(self.end + ("d" if wide else "f"), v)

    def point(self, x, y, wide):
        if wide:
            return struct.pack(self.end + "ddd", x, y, 0.0)
        return struct.pack(self.end + "ff", x, y) + b"\0" * 4

    def rec(self, code, body):
        return self.i32(code) + self.i32(len(body) // 4) + b"\0" * 8 + body

    def records(self):
        r = self.rec(57, self.i32(8))
        r += self.rec(51, self.real(3, False) + b"\0" * 8 + self.real(0, False) + b"\0" * 4 + self.i32(1) +
                      b"helv    ")
        r += self.rec(53, self.real(0.5, False) + b"\0" * 8 + b"DASH    " + self.i32(0x400) + self.i32(2) +
                      self.real(1, False) + self.real(0.5, False))
        r += self.rec(101, b"".join(self.point(x, y, False) for x, y in ((1, 1), (50, 20), (99, 99))))
        r += self.rec(102, b"".join(self.point(x, y, True) for x, y in ((5, 5), (6, 80))))
        r += self.rec(58, self.i32(12))
        r += self.rec(110, self.i32(1) + b"\0" * 40 + self.point(0, 0, True))
        r += self.rec(110, self.i32(3) + b"".join(self.point(x, y, True) for x, y in ((0, 0), (40, 0), (40, 40))))
        r += self.rec(110, self.i32(2))
        r += self.rec(110, self.i32(3) + b"".join(self.point(x, y, True) for x, y in ((10, 10), (20, 10), (20, 20))))
        r += self.rec(110, self.i32(4))
        text = b"A<b>C@D\0"
        body = b"".join(self.real(v, False) for v in (1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0))
        body += self.point(10, 10, False) + self.point(40, 20, False) + b"\0" * 4 + self.i32(7) + text
        r += self.rec(105, body)
        r += self.rec(103, b"\0" * 4 + self.point(3, 3, False))
        return r

    def block(self, next_block, records):
        h = self.i32(next_block) + b"\0" * 4 + self.i32(0) + b"\0" * 4 + self.i32(6) + b"\0" * 4
        h += self.real(2, True) + b"\0" * 16 + self.real(0, True) + b"\0" * 8 + self.i32(1) + b"helv    "
        h += self.real(-1, True)
        h = h.ljust(388, b"\0") + self.i32(0)
        h = h.ljust(496, b"\0")
        return (h + records + self.rec(0, b"")).ljust(6144, b"\0")

    def file(self, prefix):
        head = bytearray(244)
        head[36:36 + len(self.machine)] = self.machine.encode()
        head[76:80] = self.i32(120)
        head[112:116] = self.i32(2)
        for i, v in enumerate((0.0, 0.0, 0.0, 100.0, 100.0, 0.0)):
            head[184 + 8 * i:192 + 8 * i] = self.real(v, True)
        body = bytes(head).ljust(1024, b"\0") + self.block(3, self.records()) + self.block(0, self.records())
        return (b"\x12\x34\x56\x78" + b"\0" * 12 if prefix else b"") + body


def rle(data):
    """Runs of four or more bytes, and every byte 255, as 255, count, value."""
    out, i = bytearray(), 0
    while i < len(data):
        n = 1
        while i + n < len(data) and data[i + n] == data[i] and n < 254:
            n += 1
        if n >= 4 or data[i] == 255:
            out += bytes((255, n, data[i]))
        else:
            out += bytes(data[i:i + 1]) * n
        i += n
    return bytes(out)


def drw_record(rtype, data, coded=True):
    head = bytes((len(data),)) if len(data) < 255 else b"\xff" + struct.pack("<H", len(data))
    return head + bytes((rtype,)) + (rle(data) if coded else data)


def drw_object(kind, fields):
    b = bytearray(83)
    b[0] = kind
    struct.pack_into("<hhhh", b, 6, -30000, -30000, 30000, 30000)
    for at, fmt, value in fields:
        struct.pack_into("<" + fmt, b, at, value)
    return drw_record(7, bytes(b))


def drw(version):
    body = drw_record(255, bytes((version,)), False) + drw_record(3, b"\1\0\2\0")
    body += drw_object(10, [(39, "h", 10), (41, "h", 20), (43, "h", 30), (45, "h", 40)])
    body += drw_object(9, [(34, "B", 0x40), (39, "h", 20), (41, "h", 10), (43, "h", 10), (45, "h", 20),
                           (51, "h", 20), (53, "h", 20)])
    body += drw_object(3, [(20, "B", 255), (39, "h", 0), (43, "h", 40), (45, "h", 20)])
    body += drw_object(6, [(38, "h", 40), (62, "B", 32), (63, "B", 3)])
    body += drw_object(2, [(38, "H", 2), (14, "h", 450)])
    body += drw_object(19, [(41, "H", 3)]) + drw_record(6, struct.pack("<hhhhhh", 0, 0, 50, 0, 50, 50))
    body += drw_object(24, [(41, "H", 4), (34, "B", 0x40)]) + drw_record(6, struct.pack("<8h", 0, 0, 10, 30, 20, 30, 30, 0))
    body += drw_object(17, [(43, "H", 2)])
    body += drw_object(0, [(39, "h", 20), (41, "h", 10), (45, "h", 10), (51, "h", 20), (53, "h", 20)])
    body += drw_object(6, [(34, "h", 0), (38, "h", 40)])
    body += drw_object(5, [(37, "H", 5), (39, "H", 20), (41, "H", 10), (45, "h", 5)]) + drw_record(8, b"Hello")
    body += drw_object(25, [(38, "h", 10)])
    body += drw_record(34, b"\4\0\0" + struct.pack("<hhHHIh", 1, 2, 8, 30, 0, 2) + b"Hi") + drw_record(36, b"x")
    body += drw_object(18, [(39, "h", 0), (41, "h", 0), (43, "h", 10), (45, "h", 10), (47, "h", 20), (49, "h", 0)])
    body += drw_object(22, [])
    body += drw_record(255, b"\xff" * 300, False)
    return body + drw_record(0, b"", False)


def drw_white():
    """Lines, a text and a filled rectangle in white (255, 255, 255)."""
    body = drw_record(255, b"\1", False) + drw_record(3, b"\1\0\2\0")
    white = [(20, "B", 255), (21, "B", 255), (22, "B", 255)]
    body += drw_object(10, white + [(39, "h", 0), (41, "h", 0), (43, "h", 400), (45, "h", 200)])
    body += drw_object(10, white + [(34, "B", 0x40), (35, "B", 255), (36, "B", 255), (37, "B", 255), (39, "h", 10),
                                     (41, "h", 10), (43, "h", 40), (45, "h", 40)])
    body += drw_object(6, white + [(38, "h", 400), (40, "h", 200)])
    body += drw_object(5, white + [(37, "H", 2), (39, "H", 20), (41, "H", 10), (45, "h", 50)]) + drw_record(8, b"OK")
    return body + drw_record(0, b"", False)


def main():
    root = sys.argv[1]
    for target in ("dsidwg", "dsi", "attc", "drw"):
        os.makedirs(os.path.join(root, target), exist_ok=True)
    for name, use_mbf in (("ieee", False), ("mbf", True)):
        data, count = drawing(use_mbf)
        with open(os.path.join(root, "dsidwg", name + ".dwg"), "wb") as f:
            f.write(data)
        with open(os.path.join(root, "dsi", name + ".dsi"), "wb") as f:
            f.write(hybrid(data, count))
    for machine, prefix in (("SUN", False), ("VAX", True)):
        name = machine.lower() + ("_prefixed" if prefix else "") + ".atc"
        with open(os.path.join(root, "attc", name), "wb") as f:
            f.write(Attc(machine).file(prefix))
    for version in (1, 2):
        with open(os.path.join(root, "drw", "version%d.drw" % version), "wb") as f:
            f.write(drw(version))
    with open(os.path.join(root, "dsidwg", "near_turn.dwg"), "wb") as f:
        f.write(near_turn())
    with open(os.path.join(root, "drw", "white.drw"), "wb") as f:
        f.write(drw_white())


if __name__ == "__main__":
    main()
