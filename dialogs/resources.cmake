# The dialog library's templates: the open dialog's part of the file
# chooser with the bind box; Save Page As; the page and layer reorder; the
# classic-style open and save choosers; the progress box; the page count
# dialog; text entry and find text; the tool parameter dialog and its pages;
# the hatch pattern of the fill samples; the print and fax dialog, printer
# select, plot-server setup and banner dialog; the merge dialog.
tarvex_resources(${lib} DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/openbind.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/savepage.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/tree/reorder.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/classic.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/progress/progress.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/pagecount.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/text/textentry.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/toolparms/toolparms.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/print/print.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/merge/merge.rc
                 BITMAP HATCH_BMP ${CMAKE_CURRENT_LIST_DIR}/toolparms/hatch.bmp)
