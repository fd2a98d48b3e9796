# The dialog library's templates: the open dialog's part of the file
# chooser with the bind box; Save Page As; the page and layer reorder; the
# classic-style open and save choosers; the progress box; the page count
# dialog; text entry and find text; the tool parameter dialog and its pages;
# the hatch pattern of the fill samples and the pages' icons
# (toolparms/icons/make_icons.py makes them); the print and fax dialog,
# printer select, plot-server setup and banner dialog; the merge dialog; the
# preference dialogs, the options dialog and its page icons
# (prefs/icons/make_icons.py); select layer and measurement calibration;
# raster resize and raster operations; view options and custom zoom; layer
# compare; the splash screen (splash.txt says how its picture is made) and
# the about box; the information dialogs; the contents window's icon and
# line bitmaps (contents/bitmaps/make_bitmaps.py makes them).
set(_icons ${CMAKE_CURRENT_LIST_DIR}/toolparms/icons)
set(_prefsIcons ${CMAKE_CURRENT_LIST_DIR}/prefs/icons)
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
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/prefs/prefdialogs.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/files/fileprefs.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/prefs/options.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/layers/layers.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/rasterops.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/prefs/viewprefs.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/layercompare.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/about.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/layerinfo.rc
                 DIALOG * ${CMAKE_CURRENT_LIST_DIR}/info/entinfo.rc
                 BITMAP SPLASH_BMP ${CMAKE_CURRENT_LIST_DIR}/splash.bmp
                 ICON 6131 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/contents.ico
                 BITMAP 6141 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6141.bmp
                 BITMAP 6142 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6142.bmp
                 BITMAP 6144 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6144.bmp
                 BITMAP 6145 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6145.bmp
                 BITMAP 6146 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6146.bmp
                 BITMAP 6147 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6147.bmp
                 BITMAP 6148 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6148.bmp
                 BITMAP 6149 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6149.bmp
                 BITMAP 6151 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6151.bmp
                 BITMAP 6152 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6152.bmp
                 BITMAP 6153 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6153.bmp
                 BITMAP 6154 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6154.bmp
                 BITMAP 6155 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6155.bmp
                 BITMAP 6157 ${CMAKE_CURRENT_LIST_DIR}/contents/bitmaps/6157.bmp
                 BITMAP HATCH_BMP ${CMAKE_CURRENT_LIST_DIR}/toolparms/hatch.bmp
                 ICON GLOBAL_ICON ${_icons}/global_icon.ico
                 ICON LINE_ICON ${_icons}/line_icon.ico
                 ICON ARC_ICON ${_icons}/arc_icon.ico
                 ICON ARROW_ICON ${_icons}/arrow_icon.ico
                 ICON BOX_ICON ${_icons}/box_icon.ico
                 ICON CIRCLE_ICON ${_icons}/circle_icon.ico
                 ICON ELLIPSE_ICON ${_icons}/ellipse_icon.ico
                 ICON SKETCH_ICON ${_icons}/sketch_icon.ico
                 ICON POLYLINE_ICON ${_icons}/polyline_icon.ico
                 ICON POLYGON_ICON ${_icons}/polygon_icon.ico
                 ICON HIGHLIGHTER_ICON ${_icons}/highlighter_icon.ico
                 ICON HIGHLIGHTAREA_ICON ${_icons}/highlightarea_icon.ico
                 ICON DIMENSION_ICON ${_icons}/dimension_icon.ico
                 ICON TEXT_ICON ${_icons}/text_icon.ico
                 ICON ANNO_ICON ${_icons}/anno_icon.ico
                 ICON SYMBOL_ICON ${_icons}/symbol_icon.ico
                 ICON HOTSPOT_ICON ${_icons}/hotspot_icon.ico
                 ICON ERASEPEN_ICON ${_icons}/erasepen_icon.ico
                 ICON ERASEAREA_ICON ${_icons}/erasearea_icon.ico
                 ICON CUTCOPY_ICON ${_icons}/cutcopy_icon.ico
                 ICON PASTE_ICON ${_icons}/paste_icon.ico
                 ICON OPTSYST_ICON ${_prefsIcons}/optsyst_icon.ico
                 ICON OPTCROP_ICON ${_prefsIcons}/optcrop_icon.ico
                 ICON OPTMEAS_ICON ${_prefsIcons}/optmeas_icon.ico
                 ICON OPTEXTE_ICON ${_prefsIcons}/optexte_icon.ico
                 ICON OPTFILE_ICON ${_prefsIcons}/optfile_icon.ico
                 ICON OPTPENS_ICON ${_prefsIcons}/optpens_icon.ico
                 ICON OPTTEXT_ICON ${_prefsIcons}/opttext_icon.ico)
