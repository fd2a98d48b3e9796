#!/usr/bin/python3
"""Writes the DXF drawings of the import tests with python3-ezdxf.

usage: make_dxf.py OUTDIR
  sample_r12.dxf      R12 ASCII: LINE, CIRCLE, ARC, POLYLINEs with a bulge
                      and with widths, TEXT "%%UHello", SOLID, TRACE, 3DFACE,
                      a BLOCK with an ATTDEF inserted twice (one with an
                      ATTRIB), coloured LAYERs (one frozen, one off), an LTYPE
  sample_r12_bin.dxf  the same drawing as binary DXF
  sample_r2000.dxf    the same entities in an R2000 drawing (LWPOLYLINE is
                      not read: its polylines are written as POLYLINE)
  sample_r2000_bin.dxf  that drawing as binary DXF
"""
import os
import sys

import ezdxf


def build(version):
    doc = ezdxf.new(version)
    doc.header["$EXTMIN"] = (0, 0, 0)
    doc.header["$EXTMAX"] = (100, 50, 0)
    doc.linetypes.new("DASHED2", dxfattribs={"description": "dashed",
                                             "pattern": [0.75, 0.5, -0.25]})
    doc.layers.new("RED", dxfattribs={"color": 1, "linetype": "DASHED2"})
    doc.layers.new("HUE", dxfattribs={"color": 30})
    frozen = doc.layers.new("FROZEN", dxfattribs={"color": 3})
    frozen.freeze()
    off = doc.layers.new("OFF", dxfattribs={"color": 5})
    off.off()
    blk = doc.blocks.new(name="BLK", base_point=(0, 0))
    blk.add_line((0, 0), (4, 0), dxfattribs={"layer": "0"})
    blk.add_arc((0, 0), 2, 0, 90)
    blk.add_attdef("TAG", (0, 1), dxfattribs={"height": 0.5})
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5), dxfattribs={"layer": "RED"})
    msp.add_line((0, 10), (10, 10), dxfattribs={"color": 7})
    msp.add_line((0, 12), (10, 12), dxfattribs={"color": 250})
    msp.add_line((0, 14), (10, 14), dxfattribs={"color": 255})
    msp.add_line((0, 16), (10, 16), dxfattribs={"layer": "HUE"})
    msp.add_line((0, 18), (10, 18), dxfattribs={"layer": "FROZEN"})
    msp.add_line((0, 19), (10, 19), dxfattribs={"layer": "OFF"})
    msp.add_circle((5, 5), 2)
    msp.add_arc((20, 5), 3, 0, 90)
    msp.add_polyline2d([(0, 20, 0, 0, 1), (10, 20, 0, 0, 0), (10, 30, 0, 0, 0)],
                       format="xyseb")
    msp.add_polyline2d([(30, 0), (40, 0), (40, 10)],
                       dxfattribs={"default_start_width": 1, "default_end_width": 1})
    msp.add_text("%%UHello", dxfattribs={"height": 2.5, "insert": (50, 5)})
    msp.add_solid([(60, 0), (70, 0), (60, 10), (70, 10)])
    msp.add_trace([(75, 0), (85, 0), (75, 10), (85, 10)])
    msp.add_3dface([(0, 40), (10, 40), (10, 45), (0, 45)])
    msp.add_blockref("BLK", (50, 30))
    ref = msp.add_blockref("BLK", (70, 30))
    ref.add_auto_attribs({"TAG": "V1"})
    return doc


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for version, stem in (("R12", "sample_r12"), ("R2000", "sample_r2000")):
        doc = build(version)
        doc.saveas(os.path.join(out, stem + ".dxf"))
        doc.saveas(os.path.join(out, stem + "_bin.dxf"), fmt="bin")


if __name__ == "__main__":
    main()
