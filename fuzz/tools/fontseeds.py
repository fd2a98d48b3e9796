#!/usr/bin/python3
"""Makes the seeds of the font database and font data table fuzz targets:
a small font database of two faces (one block each, a proportional and a
fixed width group) and the data table of one font, written by hand from the
file layouts. Run from the repository root."""
import struct

def tag(t, kind, value=b""):
    return bytes([t, kind]) + value

def u16(t, v): return tag(t, 2, struct.pack("<H", v & 0xFFFF))
def u32(t, v): return tag(t, 3, struct.pack("<I", v))
def none(t): return tag(t, 0)
def text(t, s): return bytes([t, (-len(s)) & 0xFF]) + s
def words(t, ws): return bytes([t, 7]) + struct.pack("<H", 2 * len(ws)) + struct.pack("<%dH" % len(ws), *ws)
def blob(t, b): return bytes([t, 6]) + struct.pack("<H", len(b)) + b

def block(index, height):
    b = none(10) + u16(51, index) + u16(59, 1) + u16(64, 1) + none(65)
    for t, v in ((67, height), (68, height * 3 // 4), (69, height // 4), (70, 0), (71, 0),
                 (72, 0), (73, 0), (74, 0x22), (75, height // 2)):
        b += u16(t, v)
    b += none(76) + u16(78, 65) + u16(79, 70) + words(80, [10, 11, 12, 13, 14, 15])
    b += none(77) + u16(78, 48) + u16(79, 57) + u16(80, 9)
    return b + none(66) + none(11)

head_len = 7 + 4 + 6 + 6 + 2 + 6
body = b""
offsets = []
for i, h in enumerate((100, 200)):
    offsets.append(head_len + len(body))
    body += block(i, h)
index_pos = head_len + len(body)
index = none(12)
for i, off in enumerate(offsets):
    index += u32(55, off) + u16(51, i)
index += none(13)
names = text(56, b"Arial") + u16(57, 400) + tag(58, 1, b"\0") + u16(51, 0) + u16(57, 700) + u16(51, 1) + none(14)
name_off = index_pos + len(index)
match_off = name_off + len(names)
match = blob(52, bytes([2, 2, 2, 5, 2, 2, 3, 2, 2])) + u16(53, 0) + u16(51, 0) + u16(51, 1)
header = b"|>$$'0\x01" + u16(50, 2) + u32(1, name_off) + u32(3, match_off) + none(2) + u32(54, index_pos)
data = header + body + index + names + match
assert len(header) == head_len
open("fuzz/corpus/font_database/two_faces.fdb", "wb").write(data)

table = ("                         ASCII FONT DATA TABLE\r\n"
         "                         =====================\r\n"
         "***** DO NOT CHANGE THE NEXT LINE *****\r\n"
         "  FONT NAME: Arial (BOLD Italic)\r\n> FONT TYPE: TrueType\r\n"
         "> NUMBER OF SIZES:         1\r\n> SIZE NO: 1\r\n>      HEIGHT:      2048\r\n"
         ">      ASCENT:      1638\r\n>      DESCENT:       410\r\n>      ILEADING:         0\r\n"
         ">      LF_FFAMILY: VARIABLE_PITCH & FF_SWISS\r\n>      MISSINGWID:      1000\r\n"
         ">      PROPORTIONAL WIDTH GROUP:\r\n>           FIRST CHARACTER:        65\r\n"
         ">           LAST CHARACTER:        67\r\n                   CHARACTER           WIDTH\r\n"
         ">           WIDTH:      65             650\r\n>           WIDTH:      66             660\r\n"
         ">           WIDTH:      67             670\r\n>      FIXED WIDTH GROUP:\r\n"
         ">           FIRST CHARACTER:        66\r\n>           LAST CHARACTER:        90\r\n"
         ">           WIDTH:       500\r\n\r\n> START PANOSE INFO:\r\n"
         ">      CHARACTER SET: ANSI_CHARSET\r\n>      STROKE WEIGHT: 9\r\n"
         "  END OF FONT      ***** DO NOT CHANGE THIS LINE *****\r\n\r\n\r\n")
open("fuzz/corpus/font_table/one_font.txt", "w", newline="").write(table)
