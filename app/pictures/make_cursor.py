#!/usr/bin/python3
"""Draws the finger cursor of the Manage Sets list (CURSOR_FINGER): a hand
pointing up, black outline on white, 32 x 32, hot spot at the finger tip.
ImageMagick (/usr/bin/convert) draws it as an icon; the header is then
turned into a cursor's (resource type 2) with its hot spot. Run from this
folder: /usr/bin/python3 make_cursor.py
"""
import struct
import subprocess

HOT_SPOT = (11, 1)

subprocess.run(["/usr/bin/convert", "-size", "32x32", "xc:none", "+antialias",
                "-fill", "white", "-stroke", "black", "-strokewidth", "1",
                "-draw", "roundrectangle 9,1 13,20 2,2",      # the index finger
                "-draw", "roundrectangle 9,13 24,29 3,3",     # the palm and the folded fingers
                "-draw", "line 14,14 14,19", "-draw", "line 18,14 18,19", "-draw", "line 21,14 21,19",
                "-draw", "roundrectangle 4,16 9,22 2,2",      # the thumb
                "finger.cur"], check=True)
data = bytearray(open("finger.cur", "rb").read())
data[2:4] = struct.pack("<H", 2)
data[10:14] = struct.pack("<HH", *HOT_SPOT)
open("finger.cur", "wb").write(data)
