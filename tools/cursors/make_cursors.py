#!/usr/bin/python3
"""Makes the editing tools' seventeen 32 x 32 cursors with ImageMagick
(/usr/bin/convert draws each into an icon file) and sets each file's
resource type to cursor and its hot spot. Run from this folder."""
import struct
import subprocess

# name, hot spot, drawing primitives (ImageMagick -draw, black on none)
CROSS = ["line 15,2 15,28", "line 2,15 28,15"]
CURSORS = [
    ("MOVE_CURS", (16, 16), ["line 16,2 16,30", "line 2,16 30,16", "polygon 16,0 12,5 20,5",
                             "polygon 16,31 12,26 20,26", "polygon 0,16 5,12 5,20", "polygon 31,16 26,12 26,20"]),
    ("SCISSOR_CURS", (3, 3), ["line 3,3 20,20", "line 3,20 20,3", "circle 24,24 24,29", "circle 24,0 24,5"]),
    ("SEL_CURS", (15, 15), CROSS + ["rectangle 11,11 19,19"]),
    ("DRAW_CURS", (15, 15), CROSS),
    ("EXPLODE_CURS", (15, 15), CROSS + ["line 4,4 10,10", "line 26,4 20,10", "line 4,26 10,20", "line 26,26 20,20"]),
    ("IMPLODE_CURS", (15, 15), CROSS + ["line 10,10 12,12", "line 20,10 18,12", "circle 15,15 15,25"]),
    ("ROT_CURS", (16, 16), ["arc 4,4 28,28 200,520", "polygon 28,16 24,10 31,10"]),
    ("ROT_CTR_CURS", (16, 16), CROSS + ["circle 16,16 16,22"]),
    ("DRAW_ANN_CURS", (15, 15), CROSS + ["rectangle 20,20 30,30"]),
    ("SM_HOT_CURS", (15, 15), CROSS + ["rectangle 13,13 17,17"]),
    ("MD_HOT_CURS", (15, 15), CROSS + ["rectangle 10,10 20,20"]),
    ("LG_HOT_CURS", (15, 15), CROSS + ["rectangle 6,6 24,24"]),
    ("SM_HOT_EXPLODE_CURS", (15, 15), CROSS + ["rectangle 13,13 17,17", "line 4,4 10,10", "line 26,26 20,20"]),
    ("MD_HOT_EXPLODE_CURS", (15, 15), CROSS + ["rectangle 10,10 20,20", "line 2,2 8,8", "line 28,28 22,22"]),
    ("LG_HOT_EXPLODE_CURS", (15, 15), CROSS + ["rectangle 6,6 24,24", "line 0,0 4,4", "line 30,30 26,26"]),
    ("HOTSPOT_CURS", (15, 15), ["polygon 15,15 15,30 19,26 23,31 25,30 21,25 27,25"] + ["rectangle 2,2 12,12"]),
    ("EDIT_TEXT_CURS", (2, 29), ["line 2,4 2,29", "line 0,4 4,4", "line 0,29 4,29", "rectangle 8,10 28,12",
                                 "rectangle 8,16 24,18", "rectangle 8,22 26,24"]),
]

for name, (hx, hy), prims in CURSORS:
    out = name.lower() + ".cur"
    cmd = ["/usr/bin/convert", "-size", "32x32", "xc:none", "+antialias", "-fill", "none", "-stroke", "black",
           "-strokewidth", "1"]
    for p in prims:
        cmd += ["-draw", p]
    cmd.append(out)
    subprocess.run(cmd, check=True)
    b = bytearray(open(out, "rb").read())
    b[2:4] = struct.pack("<H", 2)            # resource type 2: cursor
    b[10:14] = struct.pack("<HH", hx, hy)    # hot spot
    open(out, "wb").write(b)
