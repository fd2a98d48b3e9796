#!/usr/bin/python3
"""Makes the options dialog's seven 32 x 32 page icons with ImageMagick:
/usr/bin/convert draws each figure on a transparent ground into an icon
file (its mask from the transparency). Run from this folder."""
import subprocess

# name, drawing primitives (ImageMagick -draw; "stroke", "fill" and
# "stroke-width" change the pen for what follows)
ICONS = [
    ("OPTSYST_ICON", ["fill #C0E0FF", "rectangle 3,4 28,22", "fill #404040", "rectangle 12,23 19,27",
                      "rectangle 8,27 23,29", "fill none", "line 6,8 20,8", "line 6,12 24,12"]),
    ("OPTCROP_ICON", ["stroke-width 2", "line 8,2 8,24", "line 8,24 30,24", "line 2,8 24,8", "line 24,8 24,30",
                      "stroke-width 1", "stroke #FF0000", "line 12,20 20,12"]),
    ("OPTMEAS_ICON", ["fill #FFE080", "rectangle 2,10 29,21", "fill none", "line 6,10 6,15", "line 10,10 10,13",
                      "line 14,10 14,15", "line 18,10 18,13", "line 22,10 22,15", "line 26,10 26,13"]),
    ("OPTEXTE_ICON", ["fill #FFFFFF", "polygon 6,2 21,2 27,8 27,29 6,29", "fill none", "line 21,2 21,8",
                      "line 21,8 27,8", "stroke #0000C0", "line 9,18 24,18", "line 9,22 20,22"]),
    ("OPTFILE_ICON", ["fill #F0D070", "polygon 2,8 12,8 15,11 29,11 29,27 2,27", "fill none",
                      "line 2,14 29,14"]),
    ("OPTPENS_ICON", ["fill #80C080", "polygon 6,26 22,4 27,8 11,30", "fill #000000", "polygon 6,26 11,30 4,31",
                      "fill none", "stroke #0000FF", "stroke-width 2", "line 16,28 29,28"]),
    ("OPTTEXT_ICON", ["stroke-width 3", "line 8,4 24,4", "line 16,4 16,28", "stroke-width 1",
                      "line 11,28 21,28"]),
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
