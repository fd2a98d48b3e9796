#!/usr/bin/python3
# Writes the seed compiled configurations of the ui_config fuzz target with
# an encoder of its own: the 7-byte id "|>$$'C" and a version byte, then tag
# records (tag, value type byte, value least significant byte first; a text
# has the negative length as its type byte).
import struct

def none(tag): return bytes([tag, 0])
def word(tag, v): return bytes([tag, 2]) + struct.pack('<H', v & 0xFFFF)
def dword(tag, v): return bytes([tag, 3]) + struct.pack('<I', v & 0xFFFFFFFF)
def text(tag, s):
    b = s.encode('utf-8')
    return bytes([tag, (256 - len(b)) & 0xFF]) + b if b else none(tag)
def cfg(version, *records): return b"|>$$'C" + bytes([version]) + b''.join(records)

menus = cfg(1,
    text(80, 'extres.so'),
    none(5),
    text(90, 'Sub'), text(94, 'sub'), word(95, 1026), text(95, 'sub'),
    text(90, '&Open...'), text(93, 'O'), word(92, 1026),
    text(90, '@@'), word(92, 1028),
    text(90, '@@view_zoom_submenu'), text(91, 'second'), word(92, 1134),
    none(90), word(92, 0xFFFE),
    text(100, '&File'), word(103, 0xFFFE), word(101, 1), word(102, 1026), word(102, 0xFFFE),
    word(102, 1028), text(102, 'sub'),
    text(100, '@@'), word(103, 1124), word(101, 2), word(102, 1134),
    none(8),
    none(1), word(70, 1026), text(71, 'Opens'), text(72, '@@'), dword(73, 116),
    dword(73, 0x11004F), word(70, 5000), text(71, 'outside'), none(8))
boxes = cfg(0,
    none(4), word(48, 1028), word(48, 0xFFFF), none(8),
    none(6), word(15, 0), word(25, 7), word(56, 1), none(8),
    none(2), word(10, 5), text(11, '@@button box 1'), word(13, 0), word(12, 5), dword(14, 0x102030),
    word(15, 9), word(16, 200), word(17, 100), word(22, 20), word(23, 20), word(28, 1), word(31, 5),
    word(34, 2),
    none(3), word(50, 1025), word(53, 0), word(49, 4), word(51, 0), word(52, 0), none(9),
    none(3), word(50, 1026), word(53, 1), word(54, 30), word(55, 30), word(60, 150), word(61, 60), none(9),
    none(8),
    none(2), word(10, 2), word(13, 1), word(12, 4), word(22, 24), word(23, 22), word(34, 3),
    none(3), word(50, 1032), none(9), none(3), word(50, 1033), none(9), none(8),
    none(3), word(50, 1040), none(9),
    none(7), word(1, 2), text(2, 'unknown'), none(8))
open('menus.cfg', 'wb').write(menus)
open('boxes.cfg', 'wb').write(boxes)
