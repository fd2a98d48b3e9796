#!/usr/bin/python3
"""Writes the DXF twin of the DWG benchmark drawing with ezdxf: an R12 file
of COUNT LINEs on layer "0" (line i from (i % 1000, (i // 1000) * 3.5) to
(i % 1000 + 0.75, (i // 1000) * 3.5 + 2)), extents 0,0 to 1000,700, the same
lines that bench/import_dwg.cpp writes as an AC1009 drawing.

usage: make_lines_dxf.py COUNT OUT.dxf
"""
import sys

import ezdxf


def main():
    count = int(sys.argv[1])
    doc = ezdxf.new("R12")
    doc.header["$EXTMIN"] = (0.0, 0.0, 0.0)
    doc.header["$EXTMAX"] = (1000.0, 700.0, 0.0)
    msp = doc.modelspace()
    for i in range(count):
        x = float(i % 1000)
        y = (i // 1000) * 3.5
        msp.add_line((x, y), (x + 0.75, y + 2.0))
    doc.saveas(sys.argv[2])


if __name__ == "__main__":
    main()
