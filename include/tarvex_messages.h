/* The names of the message ids that the libraries' own code passes to the
 * message services (MSG_LogMsg, MSG_MsgBox, MSG_GetString, ...): each id of
 * the message table named once, with the start of its text. The texts stand
 * in the message table (environment/messages/msgtable.cpp), which checks at
 * compile time that every id named here has one. C++ only. */
#ifndef TARVEX_MESSAGES_H
#define TARVEX_MESSAGES_H

#ifdef __cplusplus
#include <cstdint>

// X(name, id) for each named message id, in the order of the ids.
#define TARVEX_MESSAGE_IDS(X) \
  X(MSG_OPEN_DOCUMENTS, 3)               /* "Öffne Dokumente" */                                                    \
  X(MSG_ADD_DOCUMENTS, 4)                /* "Dokumente hinzufügen" */                                               \
  X(MSG_CANNOT_DELETE_ALL_PAGES, 7)      /* "Kann alle Seiten eines mehrseitigen Dokumentes nicht löschen" */       \
  X(MSG_PAGES_NOT_DELETED, 8)            /* "Fehler beim Löschen der gewählten Seiten." */                          \
  X(MSG_WINDOW_UPDATE_FAILED, 13)        /* "Fehler beim Aktuallisieren der Daten für das Fenster." */              \
  X(MSG_PAGE_COPY_FAILED, 15)            /* "Fehler beim Kopieren der Seite." */                                    \
  X(MSG_LAYER_NOT_LOADED, 20)            /* "Ebene wurde nicht geladen.  Keine  Information verfügbar." */          \
  X(MSG_OLE_USER_TYPE, 25)              /* "Tarvex 3.8 Document" */                                                \
  X(MSG_OLE_NATIVE_FORMAT, 26)          /* "Tarvex Dokument" */                                                     \
  X(MSG_OLE_MENU_SAVE_COPY, 27)         /* "Speichern Kopie &unter..." */                                           \
  X(MSG_OLE_MENU_UPDATE, 29)            /* "&Aktuallisieren" */                                                     \
  X(MSG_OLE_MENU_EXIT_TO, 31)           /* "&Beenden && zurück zu " */                                              \
  X(MSG_OLE_ASK_UPDATE, 33)             /* "Dokument wurde geändert. Jetzt aktuallisieren?" */                      \
  X(MSG_OLE_WRONG_VERSION, 38)          /* "Falsche OLE2.DLLVersion.  erwarte %04lx, ist %04lx." */                 \
  X(MSG_OLE_INIT_FAILED, 39)            /* "Fataler OLE2 Initialisierungsfehler %ld." */                            \
  X(MSG_OLE_OBJECT_FAILED, 40)         /* "OLE2 Initialisierungsfehler." */                                        \
  X(MSG_PRODUCT_NAME, 49)                /* "Tarvex" */                                                             \
  X(MSG_VIEW_ALLOC_FAILED, 93)           /* "Fehler bei der Speicherreservierung für die Datenstruktur des Ansi..." */\
  X(MSG_NO_FIRST_PAGE, 100)              /* "Fehler: erste Seite der Sektion nicht bekommen." */                    \
  X(MSG_NO_NTH_PAGE, 102)                /* "Fehler: %d. Seite des Mehrseitendokumentes nicht bekommen." */         \
  X(MSG_MULTIPAGE_ONLY, 108)             /* "Operation kann nur bei Mehrseitendokumenten angewendet werden." */     \
  X(MSG_LAYER_ADD_FAILED, 109)           /* "Fehler beim Hinzufügen eines Elementes zur Komponentenliste." */       \
  X(MSG_RESOLUTION_RANGE, 133)           /* "Auflösung muß zwischen %ld und %ld sein." */                            \
  X(MSG_DOCUMENT_EDIT_FAILED, 134)       /* "Fehler beim Bearbeiten des Dokumentes." */                             \
  X(MSG_DOCUMENT_ATTACH_FAILED, 135)     /* "Fehler beim Anhängen des Dokumentes an den Arbeitsbereich." */         \
  X(MSG_ENTER_MULTIPAGE, 141)            /* "Derzeitiger Gegenstand ist ein  Mehrseitendokument.  Möchten Si..." */ \
  X(MSG_KIND_RASTER, 147)                /* "Raster" */                                                              \
  X(MSG_KIND_CHANGE, 148)                /* "Ändern" */                                                              \
  X(MSG_KIND_TEXT, 149)                  /* "Text" */                                                                \
  X(MSG_KIND_ANNOTATION, 150)            /* "Anmerkung" */                                                           \
  X(MSG_KIND_HOTSPOT, 151)               /* "Hotspot" */                                                             \
  X(MSG_KIND_REDLINE, 152)               /* "Rot Linie" */                                                           \
  X(MSG_KIND_FULL_CHANGE, 153)           /* "Voll Ändern" */                                                         \
  X(MSG_KIND_LABEL, 154)                 /* "Bezeichnen" */                                                          \
  X(MSG_KIND_UNKNOWN, 155)               /* "Unbekannt" */                                                           \
  X(MSG_LAYER_NOT_SAVED, 156)            /* "Fehler beim Speichern der Ebene '%s'" */                               \
  X(MSG_REPLACE_LAYER, 157)              /* "Ersetze existierende Ebene '%s',  Verzeichnis %s?" */                  \
  X(MSG_FILE_NOT_WRITABLE, 161)          /* "Datei '%s' ist nicht schreibbar." */                                   \
  X(MSG_SAVE_NAME_MISSING, 163)          /* "Ein Dateiname muß für das Dokument angegeben werden." */               \
  X(MSG_SAVE_NAME_WILDCARDS, 164)        /* "Wildcards (Metazeichen) sind nicht erlaubt." */                        \
  X(MSG_REPLACE_DOCUMENT, 165)           /* "Ersetze Dokument '%s' ?" */                                            \
  X(MSG_DOCUMENT_NOT_SAVED, 166)         /* "Fehler beim Speichern von Dokument '%s'" */                            \
  X(MSG_FOREIGN_FOLDERS, 169)            /* "Dokument darf keine Seiten/Ebenen von anderen Verzeichnissen en..." */ \
  X(MSG_NEW_IMAGE_FAILED, 173)           /* "Fehler beim Erzeugen eines neuen Bildes." */                           \
  X(MSG_LIST_PAGE_WORD, 176)             /* "Bild" */                                                               \
  X(MSG_NO_LAYERS, 184)                  /* "Dieses mehrseitige Dokument enthält keine Ebenen." */                  \
  X(MSG_VIEW_OPTIONS_WINDOW, 188)        /* "Ansichts Optionen" */                                                    \
  X(MSG_CONTENTS_LAYER, 189)             /* "Ebene:" */                                                              \
  X(MSG_CONTENTS_CAD_LAYER, 190)         /* "CAD Ebene" */                                                           \
  X(MSG_SAVE_LAYER_BEFORE_REMOVING, 198) /* "Ebene %s ist entweder neu oder wurde geändert. Vor dem Entfernen..." */ \
  X(MSG_END_NOT_CHECKED_IN, 219)         /* "Einige Dokumente sind nicht eingecheckt.\n Möchten Sie wirklich..." */ \
  X(MSG_CHECK_IN_BEFORE_END, 222)        /* "Einige Dokumente sind noch nicht eingecheckt.\n Möchten Sie sie..." */ \
  X(MSG_DDE_INIT_FAILED, 228)            /* "Fehler bei der DDEML Initialisierung." */                              \
  X(MSG_OK_TEXT, 240)                    /* "OK" */                                                                 \
  X(MSG_LAYER_INFO_CAPTION, 241)         /* "Ändere Ebenen Attribute" */                                            \
  X(MSG_SELECTED_ONE, 290)               /* "1 %s gewählt" */                                                       \
  X(MSG_SELECTED_COUNT, 291)             /* "%ld Objekte gewählt" */                                                \
  X(MSG_SYMBOL_OPEN_FAILED, 293)         /* "Kann Datei %s nicht öffnen" */                                         \
  X(MSG_SYMBOL_WRITE_FAILED, 294)        /* "Fehler beim Schreiben von Symbol Daten in Datei" */                    \
  X(MSG_SYMBOL_EXISTS, 299)              /* "Symbol existiert schon, überschreiben?" */                             \
  X(MSG_TEXT_BUFFER_EXCEEDED, 304)       /* "Interner Zeichenpuffer überschritten" */                                \
  X(MSG_TEXT_TOO_LONG, 305)              /* "Maximaler Textlänge überschritten" */                                   \
  X(MSG_PASTE_FORMAT_LOGGED, 306)        /* "Einfüge-Datenformat nicht unterstützt." */                             \
  X(MSG_PASTE_FORMAT_UNSUPPORTED, 307)   /* "Einfüge-Datenformat nicht unterstützt." */                             \
  X(MSG_SYMBOL_SAVE_FAILED, 308)         /* "Kann Symboldaten nicht in Datei speichern" */                          \
  X(MSG_ELEMENTS_SKIPPED, 309)           /* "Einige oder alle angegebenen Elemente konnten nicht auf dem Ziellayer..." */ \
  X(MSG_SYMBOL_SAVE_CAPTION, 314)       /* "Speichere Symbol unter" */                                             \
  X(MSG_PRINTER_UNSUPPORTED, 315)        /* "Drucker %s wird derzeit nicht unterstützt." */                          \
  X(MSG_FEATURE_UNSUPPORTED, 316)        /* "Feature wird derzeit nicht unterstützt." */                             \
  X(MSG_PRINTER_DC_FAILED, 317)          /* "Kann Datenstruktur für Drucker (DC) nicht anlegen.\nBitte..." */        \
  X(MSG_NO_PRINTER, 318)                 /* "Kein installierter Windows Drucker gefunden." */                        \
  X(MSG_PRINTER_SETUP_FAILED, 319)       /* "Kann Drucker-Setup nicht aufrufen.\nBitte Drucker-Setup..." */          \
  X(MSG_PRINT_FAILED, 320)               /* "Druck fehlgeschlagen, Vorgang abgebrochen." */                          \
  X(MSG_LOCAL_PRINT_FAILED, 322)         /* "Lokaler Druckvorgang fehlgeschlagen." */                                \
  X(MSG_API_PRINT_FAILED, 323)           /* "Druckvorgang über API fehlgeschlagen." */                               \
  X(MSG_REMOTE_IMAGE_FAILED, 324)        /* "Fehler bei der Bearbeitung des Bildes zum fernen Drucken." */           \
  X(MSG_REMOTE_SEND_FAILED, 325)         /* "Fehler bei der Versendung des Bildes zum fernen Drucken." */            \
  X(MSG_PHONE_INVALID, 326)              /* "Ungültige Telefonnummer eingegeben.\nTelefonnummern sind numerisch." */ \
  X(MSG_CHOOSE_SAVE_NAME, 347)           /* "Dateiname und Ort auswählen" */                                         \
  X(MSG_NO_LAYER_FOR_FORMAT, 361)        /* "Keine Ebene für dieses Format gefunden" */                               \
  X(MSG_ENTITY_NAME_MISSING, 367)        /* "Bezeichnung muß angegeben werden" */                                    \
  X(MSG_SEARCH_NOT_FOUND, 368)           /* "Der Suchbegriff konnte nicht gefunden werden." */                       \
  X(MSG_SEARCH_ENDED, 369)               /* "Die Suche nach dem Begriff hat beendet" */                              \
  X(MSG_REORDER_LAYERS_CAPTION, 386)     /* "Layerordnung" */                                                        \
  X(MSG_REORDER_LAYERS_LABEL, 387)       /* "Verfügbare Ebenen:" */                                                  \
  X(MSG_ALREADY_RUNNING, 399)            /* "Es läuft schon eine Version dieses Produktes." */                      \
  X(MSG_CLASS_REGISTER_FAILED, 400)      /* "Fehler beim Registrieren eine Fenster Klasse." */                      \
  X(MSG_SCANNER_INIT_FAILED, 401)        /* "Fehler beim Initialisieren der Scanner Software" */                    \
  X(MSG_FLOATING_POINT, 405)             /* "Gleitkomma Fehler" */                                                  \
  X(MSG_BANNER_FULL_FILE_NAME, 522)      /* "Voll Dateiname" */                                                      \
  X(MSG_BANNER_DOCUMENT_NAME, 524)       /* "Dokumentname" */                                                        \
  X(MSG_BANNER_DATE, 528)                /* "Datum" */                                                               \
  X(MSG_BANNER_TIME, 529)                /* "Zeit" */                                                                \
  X(MSG_BANNER_PAGE, 530)                /* "Seite" */                                                               \
  X(MSG_BANNER_PAGES, 531)               /* "Seiten" */                                                              \
  X(MSG_BANNER_FILE_NAME, 532)           /* "Dateiname" */                                                           \
  X(MSG_BANNER_TILE_ROW, 533)            /* "Kachelreihe" */                                                         \
  X(MSG_BANNER_TILE_COLUMN, 534)         /* "Kachelspalte" */                                                        \
  X(MSG_BANNER_USER_ID, 535)             /* "Benutzer ID" */                                                         \
  X(MSG_REMAP_NOTE, 679)                 /* "Geöffnete Textdokumente müssen geschlossen und neu geladen ..." */        \
  X(MSG_NO_LAYER_FOR_VIEW, 799)          /* "Für das aktuelle Fenster existiert keine Ebene. Kann keine Ansich..." */ \
  X(MSG_FIND_CAPTION, 886)               /* "Suche" */                                                               \
  X(MSG_CONTENTS_ROOT, 992)              /* "Tarvex..." */                                                           \
  X(MSG_CONTENTS_ROOT_INFO, 993)         /* "Verzeichnis der gezeigten Elemente ist das Hauptprogramm" */            \
  X(MSG_CONTENTS_CLOSED, 994)            /* "Dokument nicht geladen\nAuf Brille klicken für wiederladen" */          \
  X(MSG_CONTENTS_EMPTY_DOCUMENT, 995)    /* "ein Leerdokument" */                                                    \
  X(MSG_CONTENTS_EMPTY_PAGE, 996)        /* "ein Leerseite" */                                                       \
  X(MSG_CONTENTS_ADD_LAYER, 997)         /* "Füge eine Ebene für Bearbeitung hinzu" */                               \
  X(MSG_CONTENTS_NO_FILE, 998)           /* "Keine Datei" */                                                         \
  X(MSG_CONTENTS_VIEWS, 999)             /* "Zuordnungs Ansichten" */                                                \
  X(MSG_SWITCH_TO_MULTIPAGE, 1001)       /* "Aktuelles Dokument besteht aus einer Seite. Möchten Sie zu mehrseit..." */\
  X(MSG_CONTENTS_PAGE_OF, 1002)          /* "Seite %s von %s" */                                                     \
  X(MSG_NO_PROPERTIES_EMPTY, 1031)       /* "Eigenschaften von leeren Dateien könen nicht angezeigt werden." */      \
  X(MSG_NO_PROPERTIES_CAD, 1032)         /* "Eigenschaften von CAD Ebene kann nicht angezeigt werden." */            \
  X(MSG_MULTIPAGE_NOT_COPIED, 1033)      /* "Kann mehrseitige Dokumenten nicht in die Zwischenablage einfügen." */   \
  X(MSG_EMPTY_NOT_SAVED, 1034)           /* "Kann ein leeres Dokument nicht speichern. Bitte Ebene einfügen." */     \
  X(MSG_CAD_NOT_SAVED_ALONE, 1035)       /* "Kann CAD Ebene alleine nicht speichern. Bitte Änderungsebene mitsp..." */\
  X(MSG_PIPE_NO_MEMORY, 1038)            /* "Ungenügend Speicher." */                                               \
  X(MSG_PIPE_RUN_ERROR, 1039)            /* "Verbindungsfehler während der Ausführung." */                          \
  X(MSG_PIPE_TOO_MANY_CHILDREN, 1040)    /* "Versuch der Aufbau einer Verbindung mit zu vielen Stellen." */         \
  X(MSG_UNKNOWN_DATA_TYPE, 1042)         /* "Datei enthält nicht unterstützte Datentypen, Datentyp unbekannt" */    \
  X(MSG_DESKEW_TOO_LARGE, 1044)          /* "Ausrichten unmöglich: Länge oder Breite überschreitet 16000 Punkte" */ \
  X(MSG_CCITT_BAD_DATA, 1045)            /* "Fehler: ungültige G3 / G4 Daten in Zeile %ld gefunden - habe fo..." */ \
  X(MSG_CCITT_LINE_COUNT, 1047)          /* "Warnung: G3/G4 Dekoder hat %ld Zeilen erwartet und %ld bearbeitet" */  \
  X(MSG_NO_EDIT_DESCRIPTOR, 1050)        /* "Deskriptor ist NULL, ungültiges Ziel." */                              \
  X(MSG_LOAD_WARNINGS, 1052)             /* "Das Laden der Datei %s verursachte die folgenden Warnungne" */          \
  X(MSG_OBJECTS_NOT_SAVED, 1065)         /* "      %ld Objekte konnten nicht gespeichert werden.%s" */               \
  X(MSG_UNKNOWN_OBJECTS, 1067)           /* "      %ld unbekannte Objekte %s." */                                    \
  X(MSG_UNSUPPORTED_OBJECTS, 1069)       /* "      %ld nicht unterstützte Objekte %s" */                             \
  X(MSG_MI_STYLE_TWICE, 1075)            /* "      %ld Mehrfachdefinitionen des Linientyps %s" */                      \
  X(MSG_DRAWING_TOO_BIG_FOR_OFFSETS, 1079)/* "Zeichnug zu groß um Offsets anzupassen, setze Y-Offset auf 0." */      \
  X(MSG_ATTC_READING, 1082)              /* "Lese AutoTrol Daten." */                                                \
  X(MSG_IGES_READING, 1084)              /* "Lese IGES Datei." */                                                    \
  X(MSG_IGES_PROGRESS, 1085)             /* "Lese IGES Datei, %d%% fertig" */                                        \
  X(MSG_DSI_READ_PROGRESS, 1090)         /* "Lese DSI Daten, %d%% erledigt" */                                       \
  X(MSG_RDL_WRITE_PROGRESS, 1091)        /* "Schreibe RDL Datei, %d%% fertig" */                                    \
  X(MSG_DSI_WRITE_PROGRESS, 1092)        /* "Schreibe DSI Daten, %d%% erledigt" */                                  \
  X(MSG_DRW_READ_PROGRESS, 1094)         /* "Lese DRW Daten, %d%% erledigt" */                                      \
  X(MSG_MI_READ_PROGRESS, 1095)          /* "Lese MI Daten, %d%% erledigt" */                                          \
  X(MSG_ATTC_READ_PROGRESS, 1096)        /* "Lese AutoTrol Daten, %d%% erledigt" */                                 \
  X(MSG_TEXT_READ_PROGRESS, 1097)        /* "Lese ASCII Text Datei, %d%% erledigt" */                               \
  X(MSG_ENTITIES_WRITE_FAILED, 1099)     /* "Fehler beim Schreiben der Datei in ENTITIES Sektion." */               \
  X(MSG_HEADER_WRITE_FAILED, 1101)       /* "Fehler beim Schreiben der Datei Kopf Sektion." */                      \
  X(MSG_ELEMENT_WRITE_FAILED, 1103)      /* "Fehler beim Schreiben des Elementes %s." */                            \
  X(MSG_MI_RECORD_END_MISSING, 1107)    /* "Einige Elemente haben keinen Elementbegrenzung" */                         \
  X(MSG_MI_RECORD_ORDER, 1108)          /* "Einige Elemente liegen in der falschen Reihenfolge vor." */                \
  X(MSG_HEADER_INIT_ERROR, 1110)         /* "Initialisierungs Fehler." */                                           \
  X(MSG_HEADER_NOT_RECOGNISED, 1111)     /* "Konnte Kopf beim Lesen nicht erkennen." */                             \
  X(MSG_HEADER_CANNOT_WRITE_FILE, 1112)  /* "Kann Datei nicht schreiben." */                                        \
  X(MSG_HEADER_CANNOT_READ, 1113)        /* "Kann Kopf nicht lesen." */                                             \
  X(MSG_HEADER_FORMAT_ERROR, 1114)       /* "Fehler beim Lesen des %s Kopf Formates. Fehlerhafte Datei oder ..." */ \
  X(MSG_HEADER_CANNOT_READ_ENTRY, 1115)  /* "Kann Eintrag nicht lesen." */                                          \
  X(MSG_HEADER_CANNOT_WRITE_ENTRY, 1116) /* "Kann Eintrag nicht schreiben." */                                      \
  X(MSG_HEADER_UNKNOWN_DATA_TYPE, 1117)  /* "Datentyp %d im Kopf ist unbekannt." */                                 \
  X(MSG_HEADER_REGISTER_ERROR, 1120)     /* "Initialisierungs Fehler." */                                           \
  X(MSG_HEADER_LINE_PROGRESSION, 1121)   /* "Inkompatibler 'pel line progression' Wert." */                         \
  X(MSG_HEADER_WIDTH_TOO_LARGE, 1122)    /* "Datei Breite %ld überschreitet max. Breite %ld.\nKann Bild nich..." */ \
  X(MSG_HEADER_UNSUPPORTED_TYPE, 1123)   /* "Bild enthält nicht unterstützten Datentyp." */                         \
  X(MSG_HEADER_RESOLUTION_CHANGE, 1124)  /* "Inkompatible Auflösung  %ld DPI.\nFortfahren mit speichern über..." */ \
  X(MSG_HEADER_G3_TWO_D, 1125)           /* "Bild enthält CCITT Group 3 Daten 2-dimensional codiert\n - wird..." */ \
  X(MSG_HEADER_RUN_LENGTH, 1126)         /* "Bild enthält 'Run-length Encoded' Daten - wird von dieser Versi..." */ \
  X(MSG_HEADER_RUN_LENGTH_CODED, 1127)   /* "Das Bild enthält lauflängenkodierte Daten - wird derzeit nicht ..." */ \
  X(MSG_HEADER_COLOURS, 1128)            /* "Bild enthält %ld Color Daten - wird von dieser Version nicht un..." */ \
  X(MSG_HEADER_BIT_COLOURS, 1129)        /* "Bild enthält %ld bit Color Daten - wird von dieser Version nich..." */ \
  X(MSG_HEADER_BAD_LENGTH, 1132)         /* "Bild Länge ist ungültig." */                                           \
  X(MSG_HEADER_BAD_WIDTH, 1133)          /* "Bild Breite ist ungültig." */                                          \
  X(MSG_HEADER_TEST_WIDTH, 1134)         /* "Testbreite %ld  " */                                                   \
  X(MSG_HEADER_IMAGE_TOO_LARGE, 1135)    /* "Das Bild ist zu groß für dieses Dateiformat." */                       \
  X(MSG_HEADER_WPG_VECTORS, 1136)        /* "WordPerfect Graphics File mit Vektorobjekte ist nicht unterstüt..." */ \
  X(MSG_HEADER_INTERNAL_FORMAT, 1139)    /* "Internes Kopf Format" */                                               \
  X(MSG_FILENET_NOT_G4, 1308)            /* "FileNet Datei enthält non-group-4 Bänder." */                          \
  X(MSG_FILENET_DAMAGED, 1309)           /* "FileNet Datei ist defekt." */                                          \
  X(MSG_OUTPUT_OVERFLOW, 1311)           /* "Ausgabepuffer Überlauf." */                                            \
  X(MSG_DISK_WRITE_ERROR, 1312)          /* "Schreibfehler auf Platte." */                                          \
  X(MSG_G4_BAD_DATA, 1316)               /* "Ungültige Daten während Group 4 Kompression." */                       \
  X(MSG_LINES_NO_CHANGES, 1319)          /* "\r\nKeine Übergänge in Zeile %ld gefunden" */                          \
  X(MSG_LINES_CHANGE_TOO_WIDE, 1320)     /* "\r\nZeile %ld, Übergang %ld, zu Breit" */                              \
  X(MSG_LINES_NOT_INCREASING, 1321)      /* "\r\nZeile %ld, Übergang %ld, inkrementiere nicht" */                   \
  X(MSG_LINES_BAD_TERMINATOR, 1322)      /* "\r\nZeile %ld, falscher Wert für Breite+1, %ld gefunden" */            \
  X(MSG_LINES_MOST_CHANGES, 1323)        /* "\r\nAn die Linie %ld, Nummer des Überganges gesucht: %ld" */           \
  X(MSG_NO_DISK_SPACE, 1324)             /* "Nicht genügend Plattenplatz zum Speichern." */                         \
  X(MSG_PREVIEW_LOAD_FAILED, 1326)       /* "Fehler beim Laden des Vorschau Bildes." */                             \
  X(MSG_PIPE_BUILD_FAILED, 1327)         /* "Fehler beim Verbindungsaufbau." */                                     \
  X(MSG_CONVERTER_START_FAILED, 1328)    /* "Fehler beim Starten eines Konverters." */                              \
  X(MSG_PIPE_FAILED, 1329)               /* "Fehler während der Verbindung." */                                     \
  X(MSG_STAGE_START_FAILED, 1330)        /* "Fehler beim Starten des Konverters %s." */                             \
  X(MSG_IMAGE_LOAD_FAILED, 1331)         /* "Fehler beim Laden des Bildes." */                                      \
  X(MSG_NO_RASTER_LAYER, 1335)           /* "Keinen Rasterlayer für diese Operation gefunden." */                   \
  X(MSG_IMAGE_DAMAGED, 1337)             /* "Dieses Bild enthält falsche Daten.  Die Konsistenz von %s dürft..." */ \
  X(MSG_UNSUPPORTED_DATA_TYPE, 1338)     /* "Datei enthält nicht unterstützten Datentyp." */                        \
  X(MSG_SAVE_ABORTED, 1339)              /* "Speichern durch Anwender abgebrochen." */                              \
  X(MSG_SAVING, 1343)                    /* "SPEICHERE..." */                                                       \
  X(MSG_MERGING, 1345)                   /* "MISCHE..." */                                                          \
  X(MSG_PROCESSING, 1348)                /* "Bearbeite..." */                                                       \
  X(MSG_RASTERISING, 1353)               /* "Führe Rasterung durch..." */                                           \
  X(MSG_SAVING_PREVIEW, 1354)            /* "Speichere Vorschau Bild..." */                                         \
  X(MSG_BAD_IMAGE_SIZE, 1355)            /* "Ungültige Länge oder Breite in Kopf. Kann Bild nicht laden." */        \
  X(MSG_TAGGED_BAD_VALUE_TYPE, 1356)     /* "Dateityp ungültig =>  %ld in %s" */                                    \
  X(MSG_TAGGED_BAD_FILE_TYPE, 1357)      /* "Ungültiger Eintrag Dateityp -> %ld" */                                 \
  X(MSG_ASSOC_NODE_COPY_FAILED, 1359)    /* "Fehler: konnte keine Zuordnung erzeugen." */                           \
  X(MSG_ASSOC_BRANCH_COPY_FAILED, 1360)  /* "Fehler beim Kopieren des Zweiges." */                                  \
  X(MSG_ASSOC_LIST_COPY_FAILED, 1361)    /* "Fehler bei Kopierversuch der Zuordnung." */                            \
  X(MSG_EMPTY_DOCUMENT_SET, 1363)        /* "Dokumentensatz ist leer." */                                           \
  X(MSG_NOTHING_FOUND, 1383)             /* "Nichts Zutreffendes gefunden." */                                      \
  X(MSG_ENTRY_READ_FAILED, 1396)         /* "Fehler beim Lesen eines Eintrages." */                                 \
  X(MSG_ENTRY_INFO_READ_FAILED, 1397)    /* "Fehler beim Lesen der Info für einen Eintrag." */                      \
  X(MSG_WRONG_ENTRY_TYPE, 1398)          /* "Der Typ des Eintrages ist falsch." */                                  \
  X(MSG_LOAD_AS_RASTER, 1407)            /* "Datei Öffnungs Fehler -> Versuche %s, %s, als Rasterdatei zu laden" */ \
  X(MSG_ALREADY_LOADED, 1412)            /* "Das Element ist schon geladen." */                                     \
  X(MSG_ELEMENT_LOAD_FAILED, 1413)       /* "Fehler beim Laden des Elementes in den Speicher." */                   \
  X(MSG_HEADER_ALLOC_FAILED, 1415)       /* "Fehler bei der Speicherreservierung für den Kopf der Datei." */        \
  X(MSG_RASTER_LOAD_FAILED, 1416)        /* "Fehler beim Laden des Rasters in den Speicher." */                     \
  X(MSG_CHANGE_RECORD_FAILED, 1417)      /* "Fehler beim Anlegen einer Änderungsstruktur." */                       \
  X(MSG_OBJECT_DATA_MEMORY, 1573)        /* "Fehler aufgetreten im Daten Speicherplatz für die Objektdaten" */      \
  X(MSG_UNREADABLE_FILE, 1418)           /* "Kann Datei %s nicht lesen, unbekannter Typ oder ungültige Datei." */   \
  X(MSG_NOT_A_SYMBOL, 1419) /* "Dieser Dateityp ist kein gültiges Symbol" */ \
  X(MSG_FILE_DAMAGED, 1420)              /* "Fehler beim Lesen der Datei %s, Datei ist defekt oder abgeschni..." */ \
  X(MSG_FILE_NOT_SAVED, 1421)            /* "Fehler beim Speichern der Datei %s." */                                \
  X(MSG_NOT_STORABLE_NOW, 1422)          /* "Gewähltes Element kann jetzt nicht gespeichert werden." */             \
  X(MSG_RELOAD_AS_MSB, 1433)             /* "Fehler beim Laden LSB Bild '%s', wiederhole bitte wie ein MSB B..." */ \
  X(MSG_FILE_IN_USE, 1434)               /* "Datei %s könnte durch andere Applikation benutzt werden. Datei ..." */ \
  X(MSG_DOCUMENT_FETCH_FAILED, 1435)     /* "Fehler beim Erhalt  eines Dokumentes." */                              \
  X(MSG_QMF_ENDED, 1441)                 /* "Unerwartetes Ende der QMF Datei" */                                    \
  X(MSG_QMF_NO_DOCUMENT, 1442)           /* "QMF Datei Fehler: Erwartete Mehrseiten Objektdefinition nicht g..." */ \
  X(MSG_QMF_NO_LENGTH, 1443)             /* "QMF Datei Fehler: Erwarteter Verschiebungseintrag nicht gefunden" */   \
  X(MSG_QMF_NO_OPEN, 1444)               /* "QMF Datei Fehler: Erwarteter Öffnungseintrag nicht gefunden " */       \
  X(MSG_QMF_UNKNOWN_TAG, 1445)           /* "QMF Datei Fehler: Unbekannter Eintrag. Wert = %d" */                   \
  X(MSG_QMF_UNKNOWN_OPEN, 1446)          /* "QMF Datei Fehler: Unbekannter Öffungseintrag. Wert = %d" */            \
  X(MSG_QMF_MISSING_DATA, 1447)          /* "QMF Datei Fehler: Vermisse kritische Daten" */                         \
  X(MSG_QMF2_NOT_SAVED, 1448)            /* "Fehler beim Speichern der QMF 2 Datei." */                             \
  X(MSG_ACAD_R13_UNSUPPORTED, 1450)      /* "Datei %s nicht geladen, AutoCAD Rel.13 ist nicht unterstützt." */      \
  X(MSG_TOO_MANY_FILES, 1451)            /* "Sie können nur %ld Datei öffnen." */                                   \
  X(MSG_FILE_TOO_LARGE, 1452)            /* "Datei %s nicht geladen.\nMaximal Datei größe ist %ld" */               \
  X(MSG_COLOUR_STANDARD, 1455)           /* "Standard" */                                                            \
  X(MSG_COLOUR_MONOCHROME, 1472)         /* "Monochrom" */                                                           \
  X(MSG_UNKNOWN, 1478)                   /* "unbekannt" */                                                          \
  X(MSG_UNKNOWN_TYPE, 1481)              /* "Konvertierung eines unbekannten Typs %ld" */                           \
  X(MSG_MONTH_SHORT_FIRST, 1529)         /* "Jan" */                                                                \
  X(MSG_MONTH_LONG_FIRST, 1541)          /* "Januar" */                                                             \
  X(MSG_DAY_SHORT_FIRST, 1553)           /* "Son" */                                                                \
  X(MSG_DAY_LONG_FIRST, 1560)            /* "Sonntag" */                                                            \
  X(MSG_MORNING_LOWER, 1567)             /* "Vormittag" */                                                          \
  X(MSG_AFTERNOON_LOWER, 1568)           /* "nachmittags" */                                                        \
  X(MSG_MORNING_UPPER, 1569)             /* "VM" */                                                                 \
  X(MSG_AFTERNOON_UPPER, 1570)           /* "NM" */                                                                 \
  X(MSG_STYLE_SOLID, 1650)               /* "Deckend" */                                                             \
  X(MSG_STYLE_DASH_DOT, 1651)            /* "Strichpunktiert" */                                                     \
  X(MSG_STYLE_DOTTED, 1652)              /* "Gepunkted" */                                                           \
  X(MSG_STYLE_LONG_DASH, 1655)           /* "Langer Strich" */                                                       \
  X(MSG_STYLE_DASH_DOT_DOT, 1657)        /* "Strich Punkt Punkt" */                                                  \
  X(MSG_STYLE_DASH_POINT, 1659)          /* "Strich Punkt" */                                                        \
  X(MSG_STYLE_CENTRED_DASH, 1660)        /* "Zentrierter Strich" */                                                  \
  X(MSG_STYLE_CENTRED_DASH_DASH, 1661)   /* "Zentriert Strich Strich" */                                             \
  X(MSG_STYLE_PHANTOM, 1662)             /* "Phantom" */                                                             \
  X(MSG_CFG_KEY_MISSING, 2392)           /* "ID String für '%ld' nicht in MSG gefunden" */                          \
  X(MSG_CFG_SECTION_MISSING, 2393)       /* "Sektion String für '%ld' nicht in MSG gefunden" */                     \
  X(MSG_CFG_UNKNOWN_GROUP_READ, 2406)    /* "Anfrage um unbekannte Konfigurationsgruppe %d zu lesen fehlgesc..." */ \
  X(MSG_CFG_UNKNOWN_GROUP_WRITE, 2407)   /* "Anfrage um unbekannte Konfigurationsgruppe %d zu schreiben fehl..." */ \
  X(MSG_CFG_DASH_ALLOC_FAILED, 2408)     /* "RMM_Alloc() failed, unable to load line dashing table" */              \
  X(MSG_CFG_BAD_DASH, 2409)              /* "Strichdefinition %s falsch, muß abwechselnd +ve Strich und -ve ..." */ \
  X(MSG_DIR_INVALID, 2394)               /* "%s: '%s' ist kein gültiges Verzeichnis." */                               \
  X(MSG_DIR_MISSING, 2395)               /* "%s: Verzeichnis muß angegeben werden." */                                 \
  X(MSG_EXT_INVALID, 2396)               /* "Ungültige %s Extension '%s'." */                                          \
  X(MSG_EXT_ONLY_ONE, 2397)              /* "Nur eine %s Extension ist erlaubt." */                                    \
  X(MSG_EXT_MISSING, 2398)               /* "Eine %s Erweiterung muß angegeben werden." */                             \
  X(MSG_PREVIEW_SIZE_INTEGER, 2400)      /* "Vorschau Bildgröße '%s' muß ganzzahlig sein" */                           \
  X(MSG_DPI_INTEGER, 2401)               /* "Bildschirmauflösungswert '%s' DPI muß ganz sein" */                       \
  X(MSG_CROP_INCOMPLETE, 2411)           /* "Vermisse Bezeichnung, oder X, oder Y, oder Einheit, oder ungü..." */      \
  X(MSG_CROP_TOO_MANY, 2412)             /* "Maximaler Wert der 'Crop Size' ist 18" */                                 \
  X(MSG_CROP_BAD_SIZE, 2414)             /* "Ungültige 'width' oder 'length'" */                                       \
  X(MSG_TEXT_ONLY, 2524)                 /* "%s" */                                                                    \
  X(MSG_NO_INFORMATION, 2525)            /* "Keine Information verfügbar." */                                       \
  X(MSG_OLE_ASK_CAPTION, 2526)           /* "Tarvex" */                                                             \
  X(MSG_LOG_RECORD_LOG, 2445)            /* "\r\n\r\nLOG: %s,  Task %u,  Routine %u" */                             \
  X(MSG_LOG_RECORD_ERROR, 2446)          /* "\r\n\r\nERROR: %s,  Task %u,  Routine %u,  Error %d" */                \
  X(MSG_LOG_RECORD_WARNING, 2447)        /* "\r\n\r\nWARNING: %s, ..." */                                           \
  X(MSG_LOG_RECORD_MESSAGE, 2444)        /* "\r\n   Nachricht ist '%s'" */                                          \
  X(MSG_LOG_START_TIME, 2449)            /* "\r\nFehler: System Prüfdatei Startzeit: %s" */                         \
  X(MSG_BOX_ERROR_TITLE, 2441)           /* "%s: Fehler" */                                                         \
  X(MSG_BOX_WARNING_TITLE, 2442)         /* "%s: Warnung" */                                                        \
  X(MSG_COMPANY_NAME, 439)               /* "Quentara" */                                                           \
  X(MSG_PROGRESS_CUTTING, 1346)          /* "Schneide..." */                                                        \
  X(MSG_PROGRESS_DESKEWING, 1347)        /* "Richte aus..." */                                                      \
  X(MSG_PROGRESS_DESPECKLING, 1349)      /* "Entferne Flecken..." */                                                \
  X(MSG_PROGRESS_PRINTING, 1342)         /* "DRUCKE..." */                                                          \
  X(MSG_PROGRESS_LOADING, 1350)          /* "LADE..." */                                                            \
  X(MSG_PLAIN_TEXT, 2443)                /* "%s" */                                                                 \
  X(MSG_CHECK_LOG, 2451)                 /* "Fehler / Warnungen wurden protokolliert. Bitte Log-Datei prüfen." */   \
  X(MSG_DDE_SERVICE, 2477)               /* "Tarvex" */                                                             \
  X(MSG_DDE_TOPIC_IMAGING, 2478)         /* "Imaging" */                                                            \
  X(MSG_NOTIFY_FIRST_ITEM, 2498)         /* "NotifyTV -- HSAActivated" .. "NotifyTV -- OperationIntercept" */      \
  X(MSG_NOTIFY_CLOSE_DOCWIN, 2503)       /* "NotifyTV -- CloseDocWinId" */                                          \
  X(MSG_NOTIFY_NEW_DOCWIN, 2511)         /* "NotifyTV -- NewDocWin" */                                              \
  X(MSG_NOTIFY_TERMINATION_REQUEST, 2517) /* "NotifyTV -- TerminationRequest" */                                   \
  X(MSG_POKE_FIRST_ITEM, 2521)           /* "DocWinDescOffset", "SetHotspotData", "SetHotspot" */                   \
  X(MSG_DDE_SYSTEM_TOPICS, 2479)         /* "System\tImaging" */                                                   \
  X(MSG_DDE_SYSTEM_ITEMS, 2480)          /* "SysItems\tTopics\tStatus\tFormats\tHelp\tTopicItemList" */            \
  X(MSG_DDE_STATUS_READY, 2481)          /* "Ready" */                                                              \
  X(MSG_DDE_FORMATS, 2482)               /* "CF_TEXT" */                                                            \
  X(MSG_DDE_FIRST_REQUEST_ITEM, 2483)    /* "Session" .. "_GetLayersDirtyStatus" */                                 \
  X(MSG_DIALOG_FAILED, 2529)             /* "Fehler beim Ausführen der Dialogbox %s." */                             \
  X(MSG_CANNOT_OPEN_FILE, 2530)          /* "Fehler beim Öffnen der Datei %s." */                                   \
  X(MSG_NO_MEMORY, 2533)                 /* "Fehler bei der Speicherreservierung." */                               \
  X(MSG_HEADER_FAILED, 2559)             /* "Fehler aufgetreten in der Kopfstruktur." */                            \
  X(MSG_HEADER_COPY_FAILED, 2560)        /* "Fehler beim Kopieren der Kopfstruktur." */                             \
  X(MSG_PREPARE_FAILED, 2561)            /* "Fehler bei der Vorbereitung von Elementen." */                         \
  X(MSG_NO_UNIQUE_NAME, 2563)            /* "Kann keine eindeutigen Dateinamen erzeugen." */                        \
  X(MSG_CLIPBOARD_OPEN_FAILED, 2565)     /* "Fehler beim Öffnen des Zwischenablage." */                             \
  X(MSG_CLIPBOARD_EMPTY_FAILED, 2566)    /* "Fehler beim Leeren des Zwischenablage." */                             \
  X(MSG_CLIPBOARD_CLOSE_FAILED, 2567)    /* "Fehler beim Schließen des Zwischenablage." */                          \
  X(MSG_DRAWING_TIME, 2568)              /* "Verstrichene Zeit für letztes Zeichnen: %5ld ms." */                   \
  X(MSG_REPLACE_EXISTING_FILE, 2579)     /* "Ersetze existierende Datei '%s' ?" */                                  \
  X(MSG_NEW_RASTER_NAME, 2570)           /* "Neues Raster" */                                                       \
  X(MSG_UNKNOWN_FILE_FORMAT, 2582)       /* "Dateiformat nicht erkannt: %s." */                                     \
  X(MSG_UNSUPPORTED_VARIANT, 2583)       /* "Nicht unterstützte Dateiformatvariante: %s." */                        \
  X(MSG_MEMORY_TOO_LOW, 2584)            /* "Extrem wenig Speicher (%ld KBytes frei).\nKann nicht fortsetzen..." */ \
  X(MSG_MERGE_MEMORY_LOW, 2587)          /* "Warnung: Wenig Speicher:  Sie haben %ld KBytes verfügbar. Empfohle..." */\
  X(MSG_MEMORY_LOW, 2585)                /* "Warnung: Wenig Speicher:  Sie haben %ld KBytes verfügbar. Empfo..." */ \
  X(MSG_OPERATION_MEMORY_LOW, 2590)      /* "Warnung: Wenig Speicher:  Sie haben %ld KBytes verfügbar. Empfo..." */   \
  X(MSG_NEW_LAYER_MEMORY_LOW, 2593)      /* "Warnung: Wenig Speicher:  Sie haben %ld KBytes verfügbar. Empfo..." */ \
  X(MSG_DOUBLE_QUOTE_SIGN, 2607)         /* "\"" */                                                                 \
  X(MSG_DEGREE_SIGN, 2614)               /* "Deg" */                                                                \
  X(MSG_AREA_SIGN, 2626)                 /* "˛" */                                                                  \
  X(MSG_VOLUME_SIGN, 2627)               /* "ł" */                                                                  \
  X(MSG_UNKNOWN_TEST_CASE, 2645)         /* "Vermisse Fall bei Kommando Test%ld" */                                 \
  X(MSG_REPLACE_FILE, 2646)              /* "Ersetze existierende Datei %s ?" */                                    \
  X(MSG_FILE_CANNOT_WRITE, 2647)         /* "Datei %s kann nicht geschrieben werden" */ \
  X(MSG_SCAN_FILE_NOT_SAVED, 2653) /* "Fehler beim Bilddatei speichern (Platte voll?)" */ \
  X(MSG_SCAN_NO_DOCUMENT, 2655) /* "Kann nicht prepariere Dokument für das Bild vom Scanner" */ \
  X(MSG_SCAN_NOT_IN_WORKSPACE, 2656) /* "Kann nicht scannen Bild im Arbeitsfenster plazieren" */ \
  X(MSG_TWAIN_ALREADY_OPEN, 2657) /* "TWAIN Fenster schon geöffnet (oder System Fehler erscheint)" */ \
  X(MSG_TWAIN_CANNOT_CLOSE, 2658) /* "Kann nicht TWAIN driver schließen. ..." */ \
  X(MSG_SCAN_NO_IMAGE, 2659) /* "Kann nicht das Bild vom Scanner bekommen, bitte Scanner prüfen" */ \
  X(MSG_TWAIN_TRANSFER_RUNNING, 2670) /* "Eine TWAIN Übertragung läuft schon" */ \
  X(MSG_TWAIN_MANAGER_NOT_LOADED, 2671) /* "Kann nicht TWAIN Quellenverwaltung laden" */ \
  X(MSG_TWAIN_MANAGER_NOT_OPENED, 2672) /* "Kann nicht TWAIN Quellenverwaltung öffnen" */ \
  X(MSG_TWAIN_NO_DEFAULT_SOURCE, 2673) /* "Kann nicht TWAIN Standardquelle öffnen" */ \
  X(MSG_TWAIN_NOT_ENABLED, 2674) /* "Kann nicht TWAIN Quelle aktivieren" */ \
  X(MSG_STATUS_NO_LAYER, 2890)           /* "Keine Ebene" */                                                        \
  X(MSG_STATUS_DISTANCE_LABEL, 2891)     /* "Abstand:" */                                                           \
  X(MSG_STATUS_DX_LABEL, 2892)           /* "dX:" */                                                                \
  X(MSG_STATUS_DY_LABEL, 2893)           /* "dY:" */                                                                \
  X(MSG_MEASURE_NO_VALUES, 2894)         /* "Keine Messwerte" */                                                    \
  X(MSG_TOOL_WINDOW_NO_MEMORY, 2895)     /* "Nicht genug Speicher für das Fenster." */ \
  X(MSG_DIALOG_OK, 483)                  /* "&OK" */ \
  X(MSG_DIALOG_CANCEL, 484)              /* "Abbre&chen" */ \
  X(MSG_SETS_CAPTION, 1900)              /* "Manage Sets" */ \
  X(MSG_SETS_ADD, 1901)                  /* "&Add..." */ \
  X(MSG_SETS_DELETE, 1902)               /* "&Delete" */ \
  X(MSG_SETS_NEW, 1903)                  /* "&New" */ \
  X(MSG_SETS_OPEN, 1904)                 /* "&Open..." */ \
  X(MSG_SETS_SAVE, 1905)                 /* "&Save" */ \
  X(MSG_SETS_SAVE_AS, 1906)              /* "Sa&ve As..." */ \
  X(MSG_SETS_GROUP, 1907)                /* "Page" */ \
  X(MSG_CANCEL_TEXT, 1908)               /* "Cancel" */ \
  X(MSG_PAGE_REMOVE_CAPTION, 1909)       /* "Page Remove" */ \
  X(MSG_PAGE_REMOVE_NAME, 1910)          /* "Remove Layers" */ \
  X(MSG_GOTO_CAPTION, 1911)              /* "Gehe zu Seite" */ \
  X(MSG_GOTO_PAGE_LABEL, 1912)           /* "Seite:" */ \
  X(MSG_GOTO_COUNT_LABEL, 1913)          /* "Seiten:" */ \
  X(MSG_INFO_CAPTION, 1914)              /* "Information" */ \
  X(MSG_INFO_VERSION_LABEL, 1915)        /* "Version:" */ \
  X(MSG_INFO_DATE_LABEL, 1916)           /* "Erstellt am:" */ \
  X(MSG_VERSIONS_CAPTION, 1917)          /* "Dateiversionen" */ \
  X(MSG_VERSIONS_NAME_COLUMN, 1918)      /* "Datei" */ \
  X(MSG_VERSIONS_VERSION_COLUMN, 1919)   /* "Version" */ \
  X(MSG_VERSIONS_SIZE_COLUMN, 1920)      /* "Größe" */ \
  X(MSG_VERSIONS_REPORT_BUTTON, 1921)    /* "&Bericht" */ \
  X(MSG_VERSIONS_REPORT_TITLE, 1922)     /* "Tarvex Dateiversionen\r\n" */ \
  X(MSG_VERSIONS_REPORT_DATE, 1923)      /* "Stand: %02d/%02d/%02d %02d:%02d:%02d\r\n\r\n" */ \
  X(MSG_VERSIONS_REPORT_HEADER, 1924)    /* "%-15s %-20s %s\r\n" */ \
  X(MSG_VERSIONS_REPORT_DONE, 1925)      /* "Versionsbericht geschrieben: %s" */ \
  X(MSG_VERSIONS_REPORT_FAILED, 1926)    /* "Kann Versionsbericht %s nicht erstellen." */ \
  X(MSG_MAIL_SEND_FAILED, 1927)          /* "Das Dokument konnte nicht per Mail versendet werden (Fehl..." */ \
  X(MSG_SYMBOL_READ_FAILED, 1928)        /* "Kann Symbol %s nicht lesen." */ \
  X(MSG_CONTENTS_COLOUR_LABEL, 1929)      /* "Farbe" */ \
  X(MSG_PAGE_SAVE_TITLE, 1930)           /* "Seite speichern" */ \
  X(MSG_PAGE_SAVE_AS_TITLE, 1931)        /* "Seite speichern unter" */ \
  X(MSG_PAGE_NOT_OVERWRITTEN, 1932)      /* "Seite %s konnte nicht überschrieben werden." */ \
  X(MSG_ALIGN_ACTIVE, 130)               /* "Ausrichten ist aktiv. Bitte beenden oder abbrechen ." */ \
  X(MSG_CANNOT_LOAD_FILE_AS, 209)        /* "Kann %s nicht laden. Datei defekt oder Datei ist nicht %s." */ \
  X(MSG_UNKNOWN_FILE_TYPE, 230)          /* "Datei %s.\nUnbekannter Typ oder Fehler in Identifikation." */ \
  X(MSG_POINT_BUFFER_OVERFLOW, 300)      /* "Punktpuffer Überlauf, Objekt abgeschnitten" */ \
  X(MSG_HOTSPOT_LIST_FAILED, 301)        /* "Kann Hotspotliste (EEL_CreateDesc()) nicht erzeugen" */ \
  X(MSG_INTERNAL_POINT_BUFFER_EXCEEDED, 302) /* "Interner Punktpuffer überschritten, Objekt abgeschnitten" */ \
  X(MSG_OBJECT_POINT_LIMIT, 303)         /* "Das Objekt hat die max. zulässige Zahl Punkte pro Objekt ..." */ \
  X(MSG_ANNOTATION_TEXT, 311)            /* "Anmerkungs-Text" */ \
  X(MSG_DIMENSION_TEXT, 312)             /* "Bemaßungs-Text" */ \
  X(MSG_HOTSPOT_DATA, 313)               /* "Hotspot-Daten" */ \
  X(MSG_SELECTION_OPTIONS_IN, 336)       /* "%s Optionen für Auswahl in %s" */ \
  X(MSG_ASCII_TEMPLATE, 339)             /* "ASCII Vorlage" */ \
  X(MSG_PAGE_NUMBER, 373)                /* " Seite %d" */ \
  X(MSG_PAGE_RANGE, 374)                 /* " Seiten %d..%d" */ \
  X(MSG_DETAIL, 406)                     /* "Detail" */ \
  X(MSG_SYMBOLS, 411)                    /* "Symbolen" */ \
  X(MSG_OPTIONS_OF, 680)                 /* "%s Optionen" */ \
  X(MSG_MENU_CLIPBOARD, 977)             /* "&Zwischenablage" */ \
  X(MSG_CONTENTS_TEXT_MEMORY, 991)       /* "Tarvex Inhalt - zuwenig Speicher, kann Text nicht laden" */ \
  X(MSG_UNKNOWN_OBJECT_TYPE, 1048)       /* "Unbekannter Objekttyp %ld in den Daten erkannt, wird igno..." */ \
  X(MSG_UNKNOWN_DATA_FORMAT, 1049)       /* "Datei hat unbekanntes Datenformat und kann nicht gelesen ..." */ \
  X(MSG_ERROR_COUNT_EXCEEDED, 1051)      /* "Maximum des Fehlerzählers überschritten, Lesen abgebrochen." */ \
  X(MSG_EDT_HEADER_READ_FAILED, 1054)    /* "EDT Fehler beim Lesen des Dateikopfes." */ \
  X(MSG_EDT_DESCRIPTOR_READ_FAILED, 1055) /* "EDT Fehler beim Lesen des Ebenen Deskriptors." */ \
  X(MSG_EDT_OBJECT_READ_FAILED, 1057)    /* "EDT Fehler beim Lesen eines Objektes %ld in static _readP..." */ \
  X(MSG_EDT_OBJECT_DATA_READ_FAILED, 1058) /* "EDT Fehler beim Lesen object %ld data in static _read<obj..." */ \
  X(MSG_EDT_OBJECT_HEADER_READ_FAILED, 1059) /* "EDT Fehler beim Lesen des Objekt %ld Datenkopfs in static..." */ \
  X(MSG_EDT_UNKNOWN_OBJECT_SKIPPED, 1060) /* "EDT Lesen erkannte unbekanntes Objekt %ld bei Offset %ld,..." */ \
  X(MSG_EDT_OVERLAPPING_OBJECTS, 1062)   /* "EDT Lesen: überlagerte  Objekte gefunden." */ \
  X(MSG_EARLY_END_OF_FILE, 1063)         /* "Vorzeitiges EOF bei Offset %ld, Datei ist abgeschnitten." */ \
  X(MSG_HPGL_UNKNOWN_OBJECTS, 1064)      /* "HPGL Lesen: abgebrochen, %d unbekannte Objekte." */ \
  X(MSG_FINDING_EXTERNAL_REFERENCES, 1078) /* "Ermittle externe Referenzen " */ \
  X(MSG_READING_DGN, 1081)               /* "Lese DGN Daten." */ \
  X(MSG_READING_HPGL_PERCENT, 1086)      /* "Lese HPGL Daten, %d%% erledigt" */ \
  X(MSG_READING_DXF_PERCENT, 1087)       /* "Lese DXF Daten, %d%% erledigt" */ \
  X(MSG_READING_DWG_PERCENT, 1088)       /* "Lese DWG%s Datei, %d%% fertig" */ \
  X(MSG_READING_DGN_PERCENT, 1089)       /* "Lese DGN Daten, %d%% erledigt" */ \
  X(MSG_WRITING_DXF_PERCENT, 1093)       /* "Schreibe DXF Daten, %d%% erledigt" */ \
  X(MSG_READING_NAME, 1105)              /* "Lese %s..." */ \
  X(MSG_FORMATTING, 1106)                /* "Formatiere..." */ \
  X(MSG_MI_BINARY_NOT_LOADED, 1109)      /* "Dies ist eine MI Binärdatei. Kann derzeit nicht geladen w..." */ \
  X(MSG_INCOMPATIBLE_GROUP4, 1130)       /* "Bild enthält nicht kompatible CCITT GroupIV Daten, die be..." */ \
  X(MSG_TWO_DATA_TYPES, 1137)            /* "Dieses Format enthält zwei Datentypen - wird nicht unters..." */ \
  X(MSG_CHILD_CONNECTION_FAILED, 1315)   /* "Verbindungsfehler zu Kind." */ \
  X(MSG_PRINTING_FAILED, 1325)           /* "Fehler beim Drucken." */ \
  X(MSG_IMAGE_TOO_WIDE, 1336)            /* "Fehler: Bild Breite %ld überschreitet max. Breite %ld." */ \
  X(MSG_ALLOCATION_FAILED, 1384)         /* "Fehler bei Speicherreservierung." */ \
  X(MSG_COMPONENT_ADD_FAILED, 1385)      /* "Fehler beim Zufügen eines Elementes an Komponentenliste." */ \
  X(MSG_COMPONENT_LIST_READ_FAILED, 1387) /* "Fehler: konnte Komponentenliste nicht von Platte lesen." */ \
  X(MSG_COMPONENT_LIST_TYPE_MISSING, 1391) /* "Geforderter Komponentenlistentyp existiert nicht." */ \
  X(MSG_COMPONENT_ELEMENT_MEMORY, 1392)  /* "Fehler bei der Speicherreserveirung für ein neues Element..." */ \
  X(MSG_FILE_ENTRY_READ_FAILED, 1394)    /* "Fehler beim Lesen des Dateieintrages." */ \
  X(MSG_COMPONENT_LIST_WRONG_TYPE, 1395) /* "Falscher Dateityp in Komponentenlistendatei." */ \
  X(MSG_CHANGE_DESCRIPTOR_FAILED, 1399)  /* "Fehler beim Erzeugen eines Änderungsdeskriptors." */ \
  X(MSG_DOCUMENT_SET, 1409)              /* "Dokumenten Satz" */ \
  X(MSG_TEMPORARY_BUFFER_FAILED, 1479)   /* "Fehler aufgetreten im temporären Puffer" */ \
  X(MSG_RASTER_INSERT_FAILED, 1480)      /* "Fehler beim Einfügen von Rasterdaten" */ \
  X(MSG_DESCRIPTOR_FAILED, 1571)         /* "Fehler aufgetreten im Deskriptor" */ \
  X(MSG_OBJECT_MEMORY_FAILED, 1572)      /* "Fehler aufgetreten im >Speicherplatz für ein Objekt" */ \
  X(MSG_ARC_ROTATE_FAILED, 1574)         /* "Fehler beim Drehen des Kreisbogens. Konvertierung in Vekt..." */ \
  X(MSG_ELLIPSE_ROTATE_FAILED, 1575)     /* "Fehler beim Drehen der Ellipse. Konvertierung in Vektor u..." */ \
  X(MSG_PEN_NUMBER, 1880)                /* "Pen %d" */ \
  X(MSG_CANNOT_OPEN_NAMED_FILE, 2435)    /* "Kann Datei nicht öffnen -> '%s'" */ \
  X(MSG_FILE_WRITE_FAILED, 2437)         /* "Fehler beim Schreiben in die Datei" */ \
  X(MSG_ELEMENT_FETCH_FAILED, 2534)      /* "Fehler beim Erhalt des Elementes %s." */ \
  X(MSG_UNTITLED, 2574)                  /* "ohne Titel" */ \
  X(MSG_RELEASE, 2632)                   /* "Release" */ \
  X(MSG_ABOUT, 2634)                     /* "Über" */ \
  X(MSG_PAGE_OFFSET_BACKWARDS, 2648)     /* "Seitenverschiebung falsch" */ \
  X(MSG_PAGE_OFFSET_BEHIND, 2649)        /* "Seitenverschiebung falsch" */ \
  X(MSG_LINE_BREAK, 2651)                /* "\r\n" */ \
  X(MSG_COLOUR_NAME_BLACK, 1456)         /* "Hintergrund": the names of the 16 standard colours follow in order */

enum MessageId : uint32_t {
#define TARVEX_MESSAGE_ID(name, id) name = id,
  TARVEX_MESSAGE_IDS(TARVEX_MESSAGE_ID)
#undef TARVEX_MESSAGE_ID
};

#endif
#endif
