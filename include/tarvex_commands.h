/* The names of the menu command ids: each command of the configuration's
 * command name table (preferences/uiconfig/command_table.cpp) named once as
 * IDM_<configuration name>, the prefix the configuration also accepts, with
 * its menu text. The table names its rows with these constants and checks
 * at compile time that every row's name and id agree with this list.
 * C++ only.
 *
 * The command ids share their numbers with other id spaces: UTIL_DESKEW
 * (1327) is also the message MSG_PIPE_BUILD_FAILED, and the help contexts
 * and status prompts are small numbers of their own. CommandId is a type of
 * its own, apart from MessageId, so that one is never passed for the other
 * without a cast that shows. */
#ifndef TARVEX_COMMANDS_H
#define TARVEX_COMMANDS_H

#ifdef __cplusplus
#include <cstdint>

// X(name, id) for each command of the name table, in the order of the ids.
#define TARVEX_COMMAND_IDS(X) \
  X(FILE, 1024)                         /* "&Datei" */ \
  X(FILE_NEW, 1025)                     /* "&Neu" */ \
  X(FILE_OPEN, 1026)                    /* "Ö&ffnen..." */ \
  X(FILE_WORKLIST, 1027)                /* "&Arbeitsliste..." */ \
  X(FILE_SAVE, 1028)                    /* "&Speichern" */ \
  X(FILE_SAVEAS, 1029)                  /* "Speichern &unter..." */ \
  X(FILE_SCAN, 1030)                    /* "S&cannen..." */ \
  X(FILE_FAX_SEND, 1031)                /* "&Faxen..." */ \
  X(FILE_PRINT, 1032)                   /* "&Drucken..." */ \
  X(FILE_PRINTSETUP, 1033)              /* "Drucker&einrichtung..." */ \
  X(FILE_CHECKIN, 1034)                 /* "&Einchecken" */ \
  X(FILE_MANSETS, 1039)                 /* "Sätze &verwalten..." */ \
  X(FILE_EXIT, 1040)                    /* "&Beenden" */ \
  X(FILE_CHECKOUT, 1041)                /* "A&uschecken" */ \
  X(FILE_SENDMAIL, 1042)                /* "&Senden..." */ \
  X(FILE_SCAN_SETUP, 1044)              /* "Scanner ein&richten..." */ \
  X(FILE_OCR_REGION, 1045)              /* "Texterkennung eines &Bereichs" */ \
  X(FILE_OCR_PAGE, 1046)                /* "Texterkennung der &Seite" */ \
  X(FILE_CLOSE, 1047)                   /* "&Schließen" */ \
  X(FILE_CLOSEALL, 1048)                /* "&Alle schließen" */ \
  X(FILE_ACQUIRE, 1049)                 /* "Bild &erfassen..." */ \
  X(FILE_SELECT_SOURCE, 1050)           /* "&Quelle wählen..." */ \
  X(FILE_OCR, 1051)                     /* "&Texterkennung..." */ \
  X(FILE_USER, 1052)                    /* "&Benutzerbefehl" */ \
  X(FILE_ADD_DOCUMENT, 1053)            /* "Dokument &hinzufügen" */ \
  X(FILE_PRINTASDISPLAYED, 1054)        /* "Drucken wie &angezeigt" */ \
  X(FILE_MRULIST, 1055)                 /* "Zuletzt geöffnet" */ \
  X(EDIT, 1074)                         /* "&Bearbeiten" */ \
  X(EDIT_UNDO, 1075)                    /* "&Rückgängig" */ \
  X(EDIT_REDO, 1076)                    /* "&Wiederherstellen" */ \
  X(EDIT_CUT, 1077)                     /* "&Ausschneiden" */ \
  X(EDIT_COPY, 1078)                    /* "&Kopieren" */ \
  X(EDIT_PASTE, 1079)                   /* "&Einfügen" */ \
  X(EDIT_PREFS, 1080)                   /* "E&instellungen..." */ \
  X(EDIT_CLIPBOARD, 1081)               /* "&Zwischenablage..." */ \
  X(EDIT_COPY_DOCUMENT, 1082)           /* "&Dokument kopieren" */ \
  X(EDIT_FIND, 1083)                    /* "&Suchen..." */ \
  X(VIEW, 1124)                         /* "&Ansicht" */ \
  X(VIEW_FIT, 1125)                     /* "&Einpassen" */ \
  X(VIEW_1TO1, 1126)                    /* "&1:1" */ \
  X(VIEW_HTFIT, 1127)                   /* "&Höhe einpassen" */ \
  X(VIEW_VTFIT, 1128)                   /* "&Breite einpassen" */ \
  X(VIEW_ACTUAL, 1129)                  /* "&Originalgröße" */ \
  X(VIEW_REFRESH, 1130)                 /* "A&uffrischen" */ \
  X(VIEW_INVERT, 1131)                  /* "&Invertieren" */ \
  X(VIEW_ROT_CCW, 1132)                 /* "&Links drehen" */ \
  X(VIEW_ROT_CW, 1133)                  /* "&Rechts drehen" */ \
  X(VIEW_MAGNIFY, 1134)                 /* "&Vergrößern" */ \
  X(VIEW_REDUCE, 1135)                  /* "Ver&kleinern" */ \
  X(VIEW_REFWND, 1136)                  /* "Ü&bersichtsfenster" */ \
  X(VIEW_ANNOTNS, 1137)                 /* "&Anmerkungen" */ \
  X(VIEW_MIN_ANNOTNS, 1138)             /* "Anmerkungen sch&ließen" */ \
  X(VIEW_MAX_ANNOTNS, 1139)             /* "Anmerkungen ö&ffnen" */ \
  X(VIEW_PREFS, 1140)                   /* "E&instellungen..." */ \
  X(VIEW_MEASURE, 1141)                 /* "&Messen" */ \
  X(VIEW_MIRROR, 1151)                  /* "&Spiegeln" */ \
  X(VIEW_SAMPLE, 1152)                  /* "Ab&tasten" */ \
  X(VIEW_NEGATIVE, 1153)                /* "&Negativ" */ \
  X(MIRROR, 1155)                       /* "&Spiegeln" */ \
  X(VIEW_ROT_180, 1157)                 /* "Um 1&80° drehen" */ \
  X(VIEW_IMAGEINFO, 1158)               /* "&Bildinformation..." */ \
  X(VIEW_ZOOM, 1159)                    /* "&Zoom" */ \
  X(VIEW_SCALETOGRAY, 1160)             /* "&Graustufen" */ \
  X(VIEW_DISPROWCOL, 1161)              /* "&Zeile und Spalte" */ \
  X(VIEW_NEW, 1162)                     /* "&Neue Ansicht" */ \
  X(VIEW_NEW_DEFAULT, 1163)             /* "Neue &Standardansicht" */ \
  X(VIEW_NEW_DUPLICATE, 1164)           /* "Ansicht &duplizieren" */ \
  X(VIEW_WIREFRAME, 1165)               /* "&Drahtmodell" */ \
  X(VIEW_HAIRLINE, 1166)                /* "&Haarlinien" */ \
  X(VIEW_MONOCHROME, 1167)              /* "Ein&farbig" */ \
  X(VIEW_SNAP_ORTHO, 1168)              /* "&Orthogonal fangen" */ \
  X(VIEW_SNAP_GRID, 1169)               /* "Am Raster fan&gen" */ \
  X(VIEW_ZOOMCUSTOM, 1170)              /* "Zoom an&passen..." */ \
  X(VIEW_ORIGCOLOR, 1171)               /* "&Originalfarben" */ \
  X(VIEW_VIEW_GRID, 1172)               /* "Ra&ster zeigen" */ \
  X(PAGE, 1174)                         /* "&Seite" */ \
  X(PGNEW_START, 1175)                  /* "Am &Anfang" */ \
  X(PGNEW_BEFORE, 1176)                 /* "&Vor der aktuellen" */ \
  X(PGNEW_AFTER, 1177)                  /* "&Nach der aktuellen" */ \
  X(PGNEW_END, 1178)                    /* "Am &Ende" */ \
  X(PAGE_IMPORT_START, 1179)            /* "Am &Anfang..." */ \
  X(PAGE_IMPORT_BEFORE, 1180)           /* "&Vor der aktuellen..." */ \
  X(PAGE_IMPORT_AFTER, 1181)            /* "&Nach der aktuellen..." */ \
  X(PAGE_IMPORT_END, 1182)              /* "Am &Ende..." */ \
  X(PAGE_REORDER, 1183)                 /* "&Umordnen..." */ \
  X(PAGE_REMOVE, 1184)                  /* "E&ntfernen" */ \
  X(PAGE_EXPORT, 1185)                  /* "E&xportieren..." */ \
  X(PAGE_CONTENTS, 1186)                /* "&Inhalt..." */ \
  X(PAGE_GOTO, 1187)                    /* "&Gehe zu..." */ \
  X(PAGE_FIRST, 1188)                   /* "&Erste" */ \
  X(PAGE_PREV, 1189)                    /* "&Vorige" */ \
  X(PAGE_NEXT, 1190)                    /* "&Nächste" */ \
  X(PAGE_LAST, 1191)                    /* "&Letzte" */ \
  X(PAGE_INFO, 1192)                    /* "I&nformation..." */ \
  X(PAGE_REPLACE, 1193)                 /* "E&rsetzen..." */ \
  X(PAGE_ATTRIBUTES, 1194)              /* "A&ttribute..." */ \
  X(PAGE_FONTREMAP, 1195)               /* "&Schriftzuordnung..." */ \
  X(PGNEW, 1196)                        /* "&Neue Seite" */ \
  X(PAGE_IMPORT, 1197)                  /* "&Importieren" */ \
  X(PAGE_SCAN_REPLACE, 1199)            /* "Scannen und &ersetzen" */ \
  X(PAGE_SCAN_BEFORE, 1200)             /* "Scannen da&vor" */ \
  X(PAGE_SCAN_AFTER, 1201)              /* "Scannen &danach" */ \
  X(LAYER, 1204)                        /* "&Ebene" */ \
  X(LAYER_NEW, 1205)                    /* "&Neu" */ \
  X(NEW_REDLINE, 1206)                  /* "&Rotstiftebene" */ \
  X(NEW_EDIT, 1207)                     /* "&Bearbeitungsebene" */ \
  X(NEW_FULLEDIT, 1208)                 /* "&Vollbearbeitungsebene" */ \
  X(NEW_ANNOTATION, 1209)               /* "&Anmerkungsebene" */ \
  X(NEW_HOTSPOT, 1210)                  /* "&Hotspotebene" */ \
  X(LAYER_IMPORT, 1211)                 /* "&Importieren..." */ \
  X(LAYER_EXPORT, 1212)                 /* "E&xportieren..." */ \
  X(LAYER_ACTIVE, 1213)                 /* "&Aktivieren" */ \
  X(LAYER_DISPLAY, 1214)                /* "An&zeigen" */ \
  X(LAYER_COLOUR, 1215)                 /* "&Farbe..." */ \
  X(LAYER_REORDER, 1216)                /* "&Umordnen..." */ \
  X(LAYER_REMOVE, 1217)                 /* "&Entfernen" */ \
  X(LAYER_ALIGN, 1218)                  /* "A&usrichten..." */ \
  X(LAYER_INFO, 1219)                   /* "I&nformation..." */ \
  X(LAYER_ATTRIBUTES, 1220)             /* "A&ttribute..." */ \
  X(LAYER_MOVE, 1221)                   /* "Ver&schieben" */ \
  X(LAYER_HIDE, 1222)                   /* "&Verbergen" */ \
  X(LAYER_INACTIVE, 1223)               /* "&Deaktivieren" */ \
  X(LAYER_COMPARE, 1224)                /* "&Vergleichen..." */ \
  X(TOOL, 1234)                         /* "&Werkzeug" */ \
  X(TOOL_LINE, 1235)                    /* "&Linie" */ \
  X(TOOL_ARC, 1236)                     /* "&Bogen" */ \
  X(TOOL_BOX, 1237)                     /* "&Rechteck" */ \
  X(TOOL_CIRC, 1238)                    /* "&Kreis" */ \
  X(TOOL_ELIPS, 1239)                   /* "&Ellipse" */ \
  X(TOOL_SKETCH, 1240)                  /* "&Freihand" */ \
  X(TOOL_PLINE, 1241)                   /* "Linien&zug" */ \
  X(TOOL_PGON, 1242)                    /* "&Vieleck" */ \
  X(TOOL_ARROW, 1243)                   /* "&Pfeil" */ \
  X(TOOL_TEXT, 1244)                    /* "&Text" */ \
  X(TOOL_DIM, 1245)                     /* "Be&maßung" */ \
  X(TOOL_ANNO, 1246)                    /* "&Anmerkung" */ \
  X(TOOL_LDSYM, 1247)                   /* "Symbol l&aden..." */ \
  X(TOOL_SYMBOL, 1248)                  /* "&Symbol" */ \
  X(TOOL_HOTSPOT, 1249)                 /* "&Hotspot" */ \
  X(TOOL_RUBOUT, 1250)                  /* "Radier&er" */ \
  X(TOOL_ERASEAREA, 1251)               /* "Bereich &löschen" */ \
  X(TOOL_TOOLPREFS, 1252)               /* "Werkzeug&einstellungen..." */ \
  X(TOOL_HIGHLIGHT, 1253)               /* "Te&xtmarker" */ \
  X(TOOL_HIGHLIGHTAREA, 1254)           /* "Bereich &markieren" */ \
  X(TOOL_ICON, 1255)                    /* "S&ymbolbild" */ \
  X(LINE_INCHES, 1264)                  /* "&Zoll" */ \
  X(LINE_MM, 1265)                      /* "&Millimeter" */ \
  X(TOOL_FILL_TRANSPARENT, 1275)        /* "Füllung &transparent" */ \
  X(TOOL_FILL_OPAQUE, 1276)             /* "Füllung &deckend" */ \
  X(TOOL_FILL_TRANSLUCENT, 1277)        /* "Füllung d&urchscheinend" */ \
  X(TOOL_FILL_ERASE, 1278)              /* "Füllung lösch&end" */ \
  X(TOOL_FILL_HATCH, 1281)              /* "Füllung &schraffiert" */ \
  X(GROUP, 1284)                        /* "&Auswahl" */ \
  X(GROUP_SELECT, 1285)                 /* "Aus&wählen" */ \
  X(GROUP_MOVE, 1286)                   /* "Ver&schieben" */ \
  X(GROUP_ROTATE, 1287)                 /* "D&rehen" */ \
  X(GROUP_SELALL, 1288)                 /* "&Alles auswählen" */ \
  X(GROUP_DESELALL, 1289)               /* "Auswahl auf&heben" */ \
  X(GROUP_TOFRONT, 1290)                /* "Nach &vorn" */ \
  X(GROUP_TOBACK, 1291)                 /* "Nach &hinten" */ \
  X(GROUP_DUP, 1292)                    /* "&Duplizieren" */ \
  X(GROUP_BIND, 1293)                   /* "&Binden" */ \
  X(GROUP_UNBIND, 1294)                 /* "&Lösen" */ \
  X(GROUP_HIDE, 1295)                   /* "&Verbergen" */ \
  X(GROUP_UNHIDE, 1296)                 /* "&Zeigen" */ \
  X(GROUP_DELETE, 1297)                 /* "&Löschen" */ \
  X(GROUP_SVSYM, 1298)                  /* "Als S&ymbol speichern..." */ \
  X(GROUP_CHANGETEXT, 1299)             /* "&Text ändern..." */ \
  X(GROUP_ATTACHHOTSPOT, 1300)          /* "Hotspot &anhängen" */ \
  X(GROUP_CHANGEATTRIB, 1301)           /* "Attribute ä&ndern..." */ \
  X(UTIL, 1324)                         /* "&Hilfsmittel" */ \
  X(UTIL_MERGE, 1325)                   /* "Zusammen&führen..." */ \
  X(UTIL_DESPECKLE, 1326)               /* "&Entflecken" */ \
  X(UTIL_DESKEW, 1327)                  /* "&Geraderichten" */ \
  X(UTIL_RASTER, 1328)                  /* "&Rasterbearbeitung..." */ \
  X(UTIL_CROP, 1329)                    /* "&Zuschneiden" */ \
  X(UTIL_CROP_SET, 1330)                /* "Zuschnitt &festlegen" */ \
  X(UTIL_CROP_SHIFT, 1331)              /* "Zuschnitt &verschieben" */ \
  X(UTIL_UNDO, 1332)                    /* "&Rückgängig" */ \
  X(UTIL_RESIZE, 1333)                  /* "&Größe ändern..." */ \
  X(UTIL_CROP_AUTO, 1334)               /* "&Automatisch zuschneiden" */ \
  X(UTIL_CROP_USER, 1344)               /* "&Benutzerformat" */ \
  X(OPTIONS, 1374)                      /* "&Optionen" */ \
  X(OPTIONS_VIEWRIBBON, 1375)           /* "Ansichts&leiste" */ \
  X(OPTIONS_STATUSBAR, 1376)            /* "&Statusleiste" */ \
  X(OPTIONS_TOOLBAR, 1377)              /* "&Werkzeugleiste" */ \
  X(OPTIONS_ASSOCIATE, 1378)            /* "&Verknüpfungen..." */ \
  X(OPTIONS_SYSTEMOPTS, 1379)           /* "S&ystem..." */ \
  X(OPTIONS_FILEOPTS, 1380)             /* "&Dateien..." */ \
  X(OPTIONS_VIEWOPTS, 1381)             /* "&Ansicht..." */ \
  X(OPTIONS_TOOLOPTS, 1382)             /* "W&erkzeuge..." */ \
  X(OPTIONS_TEXTOPTS, 1383)             /* "&Text..." */ \
  X(OPTIONS_DIMOPTS, 1384)              /* "&Bemaßung..." */ \
  X(OPTIONS_EDITOPTS, 1385)             /* "&Bearbeiten..." */ \
  X(OPTIONS_HOTSPOTOPTS, 1386)          /* "&Hotspots..." */ \
  X(OPTIONS_DETAILWIN, 1387)            /* "&Detailfenster" */ \
  X(DETAILWINDOWMENU_1TO1, 1388)        /* (no texts) */ \
  X(DETAILWINDOWMENU_MAGNIFY, 1389)     /* (no texts) */ \
  X(DETAILWINDOWMENU_REDUCE, 1390)      /* (no texts) */ \
  X(OPTIONS_COLORPALETTE, 1394)         /* "&Farbpalette" */ \
  X(OPTIONS_LINEPICK, 1395)             /* "&Linienbreiten" */ \
  X(OPTIONS_CROPOPTS, 1399)             /* "&Zuschneiden..." */ \
  X(OPTIONS_LAYERSWIN, 1400)            /* "&Inhaltsfenster" */ \
  X(OPTIONS_SYMBOLPALETTE, 1401)        /* "S&ymbolfenster" */ \
  X(OPTIONS_LOCALEOPTS, 1409)           /* "&Ländereinstellungen..." */ \
  X(OPTIONS_MEASUREMENTWIN, 1410)       /* "&Messfenster" */ \
  X(OPTIONS_VIEWEDITBAR, 1428)          /* "Ansichts- und &Bearbeitungsleiste" */ \
  X(DETAILWINDOWMENU_CHNGFREEZE, 1429)  /* (no texts) */ \
  X(WINDOW, 1444)                       /* "&Fenster" */ \
  X(WINDOW_TILE, 1445)                  /* "&Nebeneinander" */ \
  X(WINDOW_TILESTRIPS, 1446)            /* "In St&reifen" */ \
  X(WINDOW_TILEVERTICAL, 1447)          /* "&Untereinander" */ \
  X(WINDOW_CASCADE, 1448)               /* "Ü&berlappend" */ \
  X(WINDOW_ARRANGE, 1449)               /* "&Symbole anordnen" */ \
  X(WINDOW_CLOSE, 1450)                 /* "&Schließen" */ \
  X(WINDOW_HIDE, 1451)                  /* "&Ausblenden" */ \
  X(WINDOW_HIDEOTHERS, 1452)            /* "&Andere ausblenden" */ \
  X(WINDOW_SHOWALL, 1453)               /* "Alle &zeigen" */ \
  X(HELP, 1524)                         /* "&Hilfe" */ \
  X(HELP_INDEX, 1525)                   /* "In&dex" */ \
  X(HELP_KEYBOARD, 1526)                /* "&Tastatur" */ \
  X(HELP_COMMANDS, 1527)                /* "&Befehle" */ \
  X(HELP_PROCEDURES, 1528)              /* "&Vorgehen" */ \
  X(HELP_ABOUT, 1529)                   /* "&Info..." */ \
  X(HELP_PRODUCT, 1530)                 /* "P&rodukt" */ \
  X(HELP_VERSIONS, 1531)                /* "&Versionen" */ \
  X(HELP_API, 1532)                     /* "&Programmierschnittstelle" */ \
  X(HELP_SEARCH, 1533)                  /* "&Suchen..." */ \
  X(HELP_CONTENTS, 1534)                /* "&Inhalt" */ \
  X(HIDDEN, 1624)                       /* "Verborgen" */ \
  X(MEM_HEAPWALK, 1625)                 /* "&Speicher prüfen" */ \
  X(EDIT_ENUMERATEACTIVEEDIT, 1626)     /* "Aktive Ebene a&uflisten" */ \
  X(COLOUR_PALETTE, 1724)               /* "&Farbpalette" */ \
  X(CLR_LAYER, 1725)                    /* "&Ebenenfarbe" */ \
  X(CLR_FRAME, 1726)                    /* "&Rahmenfarbe" */ \
  X(CLR_FILL, 1727)                     /* "&Füllfarbe" */ \
  X(CLR_PALETTE0, 1728)                 /* "Farbe 0" */ \
  X(CLR_PALETTE1, 1729)                 /* "Farbe 1" */ \
  X(CLR_PALETTE2, 1730)                 /* "Farbe 2" */ \
  X(CLR_PALETTE3, 1731)                 /* "Farbe 3" */ \
  X(CLR_PALETTE4, 1732)                 /* "Farbe 4" */ \
  X(CLR_PALETTE5, 1733)                 /* "Farbe 5" */ \
  X(CLR_PALETTE6, 1734)                 /* "Farbe 6" */ \
  X(CLR_PALETTE7, 1735)                 /* "Farbe 7" */ \
  X(CLR_PALETTE8, 1736)                 /* "Farbe 8" */ \
  X(CLR_PALETTE9, 1737)                 /* "Farbe 9" */ \
  X(CLR_PALETTE10, 1738)                /* "Farbe 10" */ \
  X(CLR_PALETTE11, 1739)                /* "Farbe 11" */ \
  X(CLR_PALETTE12, 1740)                /* "Farbe 12" */ \
  X(CLR_PALETTE13, 1741)                /* "Farbe 13" */ \
  X(CLR_PALETTE14, 1742)                /* "Farbe 14" */ \
  X(CLR_PALETTE15, 1743)                /* "Farbe 15" */ \
  X(MENU_POPUP, 2228)                   /* (no texts) */

enum CommandId : int32_t {
#define TARVEX_COMMAND_ID(name, id) IDM_##name = id,
  TARVEX_COMMAND_IDS(TARVEX_COMMAND_ID)
#undef TARVEX_COMMAND_ID
};

// The recent-file commands: FILE_MRULIST and the ids after it, one for each
// entry of the most-recently-used list (at most ten entries).
constexpr int32_t kRecentFileCommands = 10;

#endif
#endif
