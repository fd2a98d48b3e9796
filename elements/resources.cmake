# Bitmaps and icons of the element engine: the fill and placeholder patterns
# and the closed-annotation icon (elements/draw/res, SOURCE.txt says how they
# were made).
set(_res ${CMAKE_CURRENT_LIST_DIR}/draw/res)
tarvex_resources(${lib}
  BITMAP TRANSLUCENT_BMP ${_res}/translucent.bmp
  BITMAP HATCH_BMP ${_res}/hatch.bmp
  BITMAP NOTHATCH_BMP ${_res}/nothatch.bmp
  BITMAP ERASE_BMP ${_res}/erase.bmp
  BITMAP PASTE_BMP ${_res}/paste.bmp
  ICON ANNOTN_ICON ${_res}/annotn.ico)
