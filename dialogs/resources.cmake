# The dialog library's templates: the open dialog's part of the file
# chooser with the bind box; Save Page As; the progress box; the page count
# dialog; the print and fax dialog, printer select, plot-server setup and
# banner dialog; the merge dialog.
tarvex_resources(${lib} DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/openbind.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/savepage.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/progress/progress.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/pagecount.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/print/print.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/merge/merge.rc)
