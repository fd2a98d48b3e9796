# The cursor of help mode, "QueryHelp" (cursors/SOURCE.txt says how it was made).
tarvex_resources(${lib} CURSOR QueryHelp ${CMAKE_CURRENT_LIST_DIR}/cursors/queryhelp.cur)
