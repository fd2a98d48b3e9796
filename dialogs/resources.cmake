# The dialog library's templates: the open dialog's part of the file
# chooser with the bind box.
tarvex_resources(${lib} DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/openbind.rc)
