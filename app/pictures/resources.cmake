# The main program's pictures (made by app/pictures/make_pictures.py): the
# 16-colour button pictures 2000-2091, 2300-2391 and 2600-2691 (the page
# buttons 2028-2031 among them) and the grey patterns 500-502 of the button
# boxes, by number.
set(_pictures ${CMAKE_CURRENT_LIST_DIR}/bmp)
set(_args "")
foreach(base 2000 2300 2600)
  foreach(n RANGE 0 91)
    math(EXPR id "${base} + ${n}")
    list(APPEND _args BITMAP ${id} ${_pictures}/${id}.bmp)
  endforeach()
endforeach()
foreach(id 500 501 502)
  list(APPEND _args BITMAP ${id} ${_pictures}/${id}.bmp)
endforeach()
# The program's own dialog templates.
list(APPEND _args DIALOG * ${CMAKE_CURRENT_LIST_DIR}/../dialogs/gotopage.rc)
list(APPEND _args DIALOG * ${CMAKE_CURRENT_LIST_DIR}/../dialogs/pageremove.rc)
list(APPEND _args DIALOG * ${CMAKE_CURRENT_LIST_DIR}/../dialogs/imginfo.rc)
list(APPEND _args DIALOG * ${CMAKE_CURRENT_LIST_DIR}/../dialogs/sets.rc)
# The finger cursor of the Manage Sets list (made by make_cursor.py).
list(APPEND _args CURSOR CURSOR_FINGER ${CMAKE_CURRENT_LIST_DIR}/finger.cur)
tarvex_resources(${lib} ${_args})
