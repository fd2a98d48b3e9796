# The program icons (icons/SOURCE.txt says how they were made): the main
# program's and the dialog library's "ImageIcon", "ViewIcon" and "ScanIcon",
# and the document icon of the file registration.
set(_icons ${CMAKE_CURRENT_LIST_DIR}/icons)
tarvex_resources(${lib} ICON ImageIcon ${_icons}/image.ico ICON ViewIcon ${_icons}/view.ico
                 ICON ScanIcon ${_icons}/scan.ico ICON DocumentIcon ${_icons}/document.ico)
