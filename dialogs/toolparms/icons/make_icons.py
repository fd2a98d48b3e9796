#!/usr/bin/python3
"""Makes the tool parameter dialog's twenty-one 32 x 32 page icons with
ImageMagick: /usr/bin/convert draws each figure on a transparent ground
into an icon file (its mask from the transparency). Run from this folder."""
import subprocess

# name, drawing primitives (ImageMagick -draw; "stroke", "fill" and
# "stroke-width" change the pen for what follows)
ICONS = [
    ("GLOBAL_ICON", ["fill #80C0FF", "circle 15,15 15,2", "fill none", "ellipse 15,15 6,13 0,360",
                     "line 2,15 28,15", "line 15,2 15,28", "line 4,8 26,8", "line 4,22 26,22"]),
    ("LINE_ICON", ["stroke-width 2", "line 4,27 27,4"]),
    ("ARC_ICON", ["stroke-width 2", "arc 3,6 29,32 180,360"]),
    ("ARROW_ICON", ["stroke-width 2", "line 4,27 24,7", "fill black", "polygon 28,3 18,8 23,13"]),
    ("BOX_ICON", ["fill #FFFFC0", "stroke-width 2", "rectangle 4,7 27,24"]),
    ("CIRCLE_ICON", ["fill #C0FFC0", "stroke-width 2", "circle 15,15 15,3"]),
    ("ELLIPSE_ICON", ["fill #C0E0FF", "stroke-width 2", "ellipse 15,15 13,8 0,360"]),
    ("SKETCH_ICON", ["stroke-width 2", "bezier 3,24 9,2 14,30 20,8", "bezier 20,8 24,0 27,16 29,10"]),
    ("POLYLINE_ICON", ["stroke-width 2", "polyline 3,26 10,8 17,20 24,5 29,14"]),
    ("POLYGON_ICON", ["fill #FFD0A0", "stroke-width 2", "polygon 5,26 3,12 14,4 27,9 28,24 16,28"]),
    ("HIGHLIGHTER_ICON", ["stroke #FFFF00", "stroke-width 6", "line 4,24 27,8",
                          "stroke black", "stroke-width 1", "polygon 21,4 29,12 25,16 17,8"]),
    ("HIGHLIGHTAREA_ICON", ["stroke none", "fill #FFFF00", "rectangle 3,6 28,25",
                            "stroke black", "fill none", "rectangle 3,6 28,25", "line 7,12 24,12",
                            "line 7,18 20,18"]),
    ("DIMENSION_ICON", ["line 4,6 4,26", "line 27,6 27,26", "line 4,16 27,16", "fill black",
                        "polygon 4,16 9,13 9,19", "polygon 27,16 22,13 22,19"]),
    ("TEXT_ICON", ["stroke-width 3", "line 6,28 15,3", "line 15,3 24,28", "line 10,19 20,19"]),
    ("ANNO_ICON", ["fill #FFFF80", "polygon 3,3 28,3 28,21 20,29 3,29", "fill none", "line 20,29 20,21",
                   "line 20,21 28,21", "line 7,9 24,9", "line 7,14 24,14", "line 7,19 16,19"]),
    ("SYMBOL_ICON", ["fill #FF8080", "polygon 15,2 19,11 29,12 21,18 24,28 15,22 6,28 9,18 1,12 11,11"]),
    ("HOTSPOT_ICON", ["fill #FF4040", "rectangle 8,8 23,23", "fill none", "line 15,1 15,30", "line 1,15 30,15"]),
    ("ERASEPEN_ICON", ["fill #FFB0C0", "polygon 4,22 18,8 27,17 13,31", "line 10,16 19,25",
                       "line 2,30 12,30"]),
    ("ERASEAREA_ICON", ["stroke-dasharray 3 2 rectangle 3,5 28,26", "stroke #FF0000", "stroke-width 2",
                        "line 8,10 23,21", "line 23,10 8,21"]),
    ("CUTCOPY_ICON", ["stroke-width 2", "line 9,3 20,22", "line 22,3 11,22", "circle 9,26 9,22",
                      "circle 22,26 22,22"]),
    ("PASTE_ICON", ["fill #D0A060", "rectangle 5,5 26,30", "fill white", "rectangle 9,9 22,27",
                    "fill #C0C0C0", "rectangle 11,2 20,7", "fill none", "line 11,14 20,14", "line 11,19 20,19",
                    "line 11,23 17,23"]),
]


def options(prims):
    out = []
    for p in prims:
        word, _, rest = p.partition(" ")
        if word in ("stroke", "fill"):
            out += ["-" + word, rest]
        elif word == "stroke-width":
            out += ["-strokewidth", rest]
        else:
            out += ["-draw", p]
    return out


for name, prims in ICONS:
    cmd = ["/usr/bin/convert", "-size", "32x32", "xc:none", "+antialias", "-fill", "none", "-stroke", "black",
           "-strokewidth", "1"] + options(prims) + [name.lower() + ".ico"]
    subprocess.run(cmd, check=True)
