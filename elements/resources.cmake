# Resources of the element library: the 8 x 8 pattern bitmaps of fills,
# erasure marks and paste placeholders, and the icon of a closed annotation
# (made by scripts/make_resources.py).
set(_res ${CMAKE_CURRENT_LIST_DIR}/resources)
tarvex_resources(${lib}
  BITMAP TRANSLUCENT_BMP ${_res}/translucent.bmp
  BITMAP HATCH_BMP ${_res}/hatch.bmp
  BITMAP NOTHATCH_BMP ${_res}/nothatch.bmp
  BITMAP ERASE_BMP ${_res}/erase.bmp
  BITMAP PASTE_BMP ${_res}/paste.bmp
  ICON ANNOTN_ICON ${_res}/annotation.ico)
