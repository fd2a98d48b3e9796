# Writes the seeds of fuzz_qmf_load: QMF documents built tag by tag (the
# forms the storage tests use), with a small G4 TIFF made by ImageMagick as
# the data of their raster layers. Run from this folder:
#   /usr/bin/convert -size 32x16 xc:white -fill black -draw "circle 8,8 12,8" -monochrome -compress Group4 page.tif
#   /usr/bin/python3 make_seeds.py page.tif && rm page.tif
import struct
import sys

ID = b"\x7c\x3e\x24\x24\x27\x58"


def none(t): return bytes([t, 0])
def word(t, v): return bytes([t, 2]) + struct.pack("<H", v)
def dword(t, v): return bytes([t, 3]) + struct.pack("<I", v & 0xFFFFFFFF)
def text(t, s): return bytes([t, (256 - len(s)) & 0xFF]) + s


def head(tag, name, count, body=0):
    return none(tag) + dword(66, body) + text(1, name.ljust(80, b"\0")) + word(64, 0) + word(7, count)


def layer(name, kind, data, colour=None):
    inner = head(61, name, 1, 2 + len(data) + 10)
    if colour is not None:
        inner += word(28, colour)
    inner += none(0) + struct.pack("<H", kind) + data + bytes(10) + none(62)
    return head(60, name, 1) + none(0) + inner + none(62)


def page(name, layers, prefs=True):
    tags = word(20, 0) + word(21, 0) + word(13, 1) + word(22, 4) + word(27, 100) + word(28, 0) + word(77, 0)
    for i, _ in enumerate(layers):
        tags += dword(18, 100 * i) + dword(19, 50 * i)
    if prefs:
        tags += none(12) + dword(10, 1) + dword(10, 2) + word(26, 3)
        tags += none(68) + dword(10, 0) + dword(10, 1000) + dword(10, 0) + dword(10, 800)
    tags += word(15, 2)
    body = b"".join(layers)
    return head(59, name, len(layers)) + tags + none(0) + body + none(62)


def doc(name, children, documents=False):
    count = len(children)
    return (head(58, name, count if documents else 0) + word(65, 0 if documents else count) + word(69, 0) +
            none(0) + b"".join(children) + none(62))


def qmf(title, root, version=0x21, rect=None):
    header = text(1, title) if title else b""
    if rect:
        header += none(67) + b"".join(dword(10, v) for v in rect)
    return ID + bytes([version]) + header + none(0) + root + none(63)


tif = open(sys.argv[1], "rb").read()
raster = layer(b"Raster", 1, tif)
vector = layer(b"Vektor", 8, b"\0" * 40, colour=7)
seeds = {
    "two_pages.qmf": qmf(b"Zwei Seiten", doc(b"Dokument", [page(b"Seite 1", [raster]), page(b"Seite 2", [raster, vector])])),
    "one_page.qmf": qmf(b"Eine Seite", doc(b"Dokument", [page(b"Seite 1", [raster])])),
    "set_of_documents.qmf": qmf(b"Satz", doc(b"Satz", [doc(b"A", [page(b"A1", [raster])]),
                                                       doc(b"B", [page(b"B1", [vector]), page(b"B2", [raster])])],
                                             documents=True)),
    "version_20.qmf": qmf(b"Alt", doc(b"Dokument", [page(b"Seite", [vector, raster], prefs=False)]), version=0x20),
    "window_rect.qmf": qmf(b"OLE", doc(b"Dokument", [page(b"Seite", [raster])]), rect=(10, 620, 20, 480)),
    "root_page.qmf": qmf(b"", page(b"Seite", [raster])),
}
for name, data in seeds.items():
    open(name, "wb").write(data)
