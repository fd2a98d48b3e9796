#!/usr/bin/python3
"""Writes the seeds of fuzz_dxf: small drawings made by python3-ezdxf, with
what the DXF reader never looks at left out, so that each run spends its time
in the reader and not in libFuzzer's handling of long inputs.

usage: dxfseeds.py OUTDIR

The drawing is the import tests' one (tests/import/data/make_dxf.py: lines,
circle, arc, polylines with a bulge and with widths, text, solid, trace,
3dface, a block inserted twice with an attribute, coloured, frozen and off
layers, a line type). From ezdxf's output only these tags stay:
  - the sections HEADER, TABLES, BLOCKS and ENTITIES (CLASSES and OBJECTS go);
  - of the header, the variables the reader takes ($ACADVER, the extents,
    limits and paper extents, $FILLMODE, $LTSCALE, $TILEMODE);
  - of the tables, VPORT, LTYPE and LAYER;
  - no handles, owner and reactor links, subclass markers or blocks of
    model and paper space.
Written as ASCII and as binary DXF (ezdxf's own tag writers):
  drawing_r12.dxf, drawing_r12_bin.dxf, drawing_r2000_bin.dxf
and one R12 drawing of the polyline forms alone (bulges, tapered widths,
a closed wide polyline, a centred text of "%%" codes):
  polylines_r12_bin.dxf
"""
import io
import os
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
from ezdxf.lldxf.tagwriter import BinaryTagWriter, TagWriter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "import", "data"))
import make_dxf  # noqa: E402

HEADER_KEPT = {"$ACADVER", "$EXTMIN", "$EXTMAX", "$LIMMIN", "$LIMMAX",
               "$PEXTMIN", "$PEXTMAX", "$FILLMODE", "$LTSCALE", "$TILEMODE"}
TABLES_KEPT = {"VPORT", "LTYPE", "LAYER"}
SECTIONS_KEPT = {"HEADER", "TABLES", "BLOCKS", "ENTITIES"}
LINK_CODES = {5, 105, 100, 330, 360, 102, 1001, 1000, 1002, 1070, 1071}


def tags_of(doc):
    text = io.StringIO()
    doc.write(text)
    text.seek(0)
    return list(ascii_tags_loader(text))


def split_lists(tags):
    """Splits the tags into lists that start with a group 0."""
    lists, current = [], []
    for tag in tags:
        if tag.code == 0 and current:
            lists.append(current)
            current = []
        current.append(tag)
    if current:
        lists.append(current)
    return lists


def keep_header(lst):
    out, keep = [], True  # the section's name, up to the first variable
    for tag in lst:
        if tag.code == 9:
            keep = tag.value in HEADER_KEPT
        if keep:
            out.append(tag)
    return out


def slim(tags):
    out = []
    section = None
    table = None
    in_space_block = False
    for lst in split_lists(tags):
        name = lst[0].value
        if name == "SECTION":
            section = lst[1].value if len(lst) > 1 else None
            table = None
        if section not in SECTIONS_KEPT:
            continue
        if section == "HEADER" and name == "SECTION":
            lst = keep_header(lst)
        if section == "TABLES":
            if name == "TABLE":
                table = next((t.value for t in lst if t.code == 2), None)
            if name not in ("SECTION", "ENDSEC") and table not in TABLES_KEPT:
                continue
        if section == "BLOCKS":
            if name == "BLOCK":
                block = next((t.value for t in lst if t.code == 2), "")
                in_space_block = block.startswith("*")
            if in_space_block:
                if name == "ENDBLK":
                    in_space_block = False
                continue
        out.extend(t for t in lst if t.code not in LINK_CODES)
    return out


def write_ascii(path, tags):
    with open(path, "wt", encoding="cp1252", newline="\r\n") as f:
        w = TagWriter(f, write_handles=False)
        for tag in tags:
            w.write_tag(tag)


def write_binary(path, tags, version):
    with open(path, "wb") as f:
        w = BinaryTagWriter(f, dxfversion=version, write_handles=False)
        w.write_signature()
        for tag in tags:
            w.write_tag(tag)


def polylines():
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_polyline2d([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, -1), (10, 10, 1, 3, 0)],
                       format="xyseb")
    msp.add_polyline2d([(0, 20), (5, 25), (10, 20)], close=True,
                       dxfattribs={"default_start_width": 2, "default_end_width": 2})
    msp.add_text("%%d%%p%%c%%o%%u%%%%%065", dxfattribs={"height": 1, "insert": (0, 30),
                                                        "halign": 1, "align_point": (5, 30)})
    return doc


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    r12 = slim(tags_of(make_dxf.build("R12")))
    write_ascii(os.path.join(out, "drawing_r12.dxf"), r12)
    write_binary(os.path.join(out, "drawing_r12_bin.dxf"), r12, "AC1009")
    r2000 = slim(tags_of(make_dxf.build("R2000")))
    write_binary(os.path.join(out, "drawing_r2000_bin.dxf"), r2000, "AC1015")
    write_binary(os.path.join(out, "polylines_r12_bin.dxf"), slim(tags_of(polylines())), "AC1009")


if __name__ == "__main__":
    main()
