#!/usr/bin/python3
"""Writes the DXF benchmark drawing: an R12 ASCII file of about 60 MB with
200,000 LINEs, 50,000 POLYLINEs of 13 vertices and 20,000 TEXTs on five
layers, with HEADER extents and a LAYER table (written directly, not through
ezdxf, so that making it takes seconds).

usage: make_big_dxf.py OUT.dxf
"""
import random
import sys


def main():
    rnd = random.Random(4711)
    out = []
    w = out.append

    def group(code, value):
        w("%3d\n%s\n" % (code, value))

    group(0, "SECTION"); group(2, "HEADER")
    group(9, "$ACADVER"); group(1, "AC1009")
    group(9, "$EXTMIN"); group(10, "0.0"); group(20, "0.0"); group(30, "0.0")
    group(9, "$EXTMAX"); group(10, "1000.0"); group(20, "700.0"); group(30, "0.0")
    group(0, "ENDSEC")
    group(0, "SECTION"); group(2, "TABLES")
    group(0, "TABLE"); group(2, "LAYER"); group(70, 5)
    for i in range(5):
        group(0, "LAYER"); group(2, "L%d" % i); group(70, 0); group(62, i + 1); group(6, "CONTINUOUS")
    group(0, "ENDTAB"); group(0, "ENDSEC")
    group(0, "SECTION"); group(2, "ENTITIES")
    for i in range(200000):
        x, y = rnd.uniform(0, 990), rnd.uniform(0, 690)
        group(0, "LINE"); group(8, "L%d" % (i % 5))
        group(10, "%.6f" % x); group(20, "%.6f" % y); group(30, "0.0")
        group(11, "%.6f" % (x + rnd.uniform(0, 10))); group(21, "%.6f" % (y + rnd.uniform(0, 10))); group(31, "0.0")
    for i in range(50000):
        x, y = rnd.uniform(0, 980), rnd.uniform(0, 680)
        group(0, "POLYLINE"); group(8, "L%d" % (i % 5)); group(66, 1); group(10, "0.0"); group(20, "0.0"); group(30, "0.0")
        for k in range(13):
            group(0, "VERTEX"); group(8, "L%d" % (i % 5))
            group(10, "%.6f" % (x + k)); group(20, "%.6f" % (y + (k % 3))); group(30, "0.0")
        group(0, "SEQEND"); group(8, "L%d" % (i % 5))
    for i in range(20000):
        group(0, "TEXT"); group(8, "L%d" % (i % 5))
        group(10, "%.6f" % rnd.uniform(0, 990)); group(20, "%.6f" % rnd.uniform(0, 690)); group(30, "0.0")
        group(40, "2.5"); group(1, "Text %d" % i)
    group(0, "ENDSEC")
    group(0, "EOF")
    with open(sys.argv[1], "w", newline="\n") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
