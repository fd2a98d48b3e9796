#!/usr/bin/python3
"""Seed files of the vector exchange fuzz targets, written record by record:
DSI-DWG drawings with IEEE and MBF floats (fuzz_dsidwg) and DSI hybrid files
around them (fuzz_dsi).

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


def main():
    root = sys.argv[1]
    for target in ("dsidwg", "dsi"):
        os.makedirs(os.path.join(root, target), exist_ok=True)
    for name, use_mbf in (("ieee", False), ("mbf", True)):
        data, count = drawing(use_mbf)
        with open(os.path.join(root, "dsidwg", name + ".dwg"), "wb") as f:
            f.write(data)
        with open(os.path.join(root, "dsi", name + ".dsi"), "wb") as f:
            f.write(hybrid(data, count))


if __name__ == "__main__":
    main()
