#!/usr/bin/python3
"""Makes the contents window's 16 x 16 line bitmaps (24-bit BMP) and its
window icon (contents.ico): kind icons of the program, documents, pages and
layers (open, collapsed, without children), visibility and edit-state
icons. Run in this folder: /usr/bin/python3 make_bitmaps.py"""
import struct

W = (255, 255, 255)
K = (0, 0, 0)


def canvas():
    return [[W] * 16 for _ in range(16)]


def rect(c, x0, y0, x1, y1, col, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                c[y][x] = col
            elif fill is not None:
                c[y][x] = fill


def sign(c, plus):
    rect(c, 0, 4, 6, 10, K, W)
    for x in range(1, 6):
        c[7][x] = K
    if plus:
        for y in range(5, 10):
            c[y][3] = K


def document(fill, mark=None):
    c = canvas()
    rect(c, 7, 1, 14, 14, K, fill)
    if mark is not None:
        sign(c, mark)
    return c


def page(fill, mark=None):
    c = canvas()
    rect(c, 8, 3, 14, 13, K, fill)
    if mark is not None:
        sign(c, mark)
    return c


def eye(col):
    c = canvas()
    for x in range(2, 14):
        d = abs(x - 7.5)
        h = int(4 - d * 0.6)
        c[8 - h][x] = col
        c[8 + h][x] = col
    rect(c, 6, 6, 9, 10, col, col)
    return c


def bmp(c):
    rows = b""
    for y in range(15, -1, -1):
        rows += b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in c[y])
    header = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54) + header + rows


root = canvas()
rect(root, 1, 1, 14, 14, K, (32, 60, 120))
rect(root, 4, 4, 11, 11, W, (156, 192, 240))
layer = canvas()
for i in range(4):
    rect(layer, 1 + i, 10 - 2 * i, 12 + i, 12 - 2 * i, K, (200, 220, 255))
hidden = eye((160, 160, 160))
for i in range(14):
    hidden[1 + i][1 + i] = K
locked = canvas()
rect(locked, 3, 7, 12, 14, K, (200, 160, 0))
rect(locked, 5, 2, 10, 7, K)
pencil = canvas()
for i in range(10):
    for t in range(3):
        pencil[13 - i - t // 2][2 + i + t // 2] = (0, 128, 0)
modified = canvas()
rect(modified, 5, 5, 10, 10, (200, 0, 0), (255, 80, 80))
images = {
    6141: root,
    6142: document((255, 255, 200), True),
    6144: document((255, 255, 200), False),
    6145: page((230, 240, 255), False),
    6146: page((230, 240, 255), True),
    6147: layer,
    6148: document((255, 255, 200)),
    6149: page((230, 240, 255)),
    6151: eye(K),
    6152: locked,
    6153: pencil,
    6154: hidden,
    6155: modified,
    6157: eye((0, 0, 200)),
}
for number, image in images.items():
    with open("%d.bmp" % number, "wb") as f:
        f.write(bmp(image))

# The window icon: the program's kind icon as a 16 x 16 32-bit icon.
pixels = b"".join(struct.pack("BBBB", b, g, r, 255) for y in range(15, -1, -1) for (r, g, b) in root[y])
mask = b"\0" * (4 * 16)
dib = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
with open("contents.ico", "wb") as f:
    f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(dib), 22) + dib)
