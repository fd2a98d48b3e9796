/* The built-in command name table: every command the configuration can name,
 * with its id and the texts of its menu entry and status bar (the tool tip is
 * the menu text without its key marker and dots). The texts have message ids
 * of their own, three per row from kFirstTextId (menu, status, tool tip);
 * rows without texts answer -1. Also the key names of accelerator texts. */
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>

#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

struct NamedCommand {
  const char* name;
  int16_t id;
  const char* menuText;
  const char* statusText;
};

// Sorted by name, as the configuration files name the commands.
constexpr NamedCommand kCommands[] = {
    {"CLR_FILL", 1727, "&Füllfarbe", "Wählt die Füllfarbe"},
    {"CLR_FRAME", 1726, "&Rahmenfarbe", "Wählt die Rahmenfarbe"},
    {"CLR_LAYER", 1725, "&Ebenenfarbe", "Wählt die Farbe der Ebene"},
    {"CLR_PALETTE0", 1728, "Farbe 0", "Wählt Farbe 0 der Palette"},
    {"CLR_PALETTE1", 1729, "Farbe 1", "Wählt Farbe 1 der Palette"},
    {"CLR_PALETTE2", 1730, "Farbe 2", "Wählt Farbe 2 der Palette"},
    {"CLR_PALETTE3", 1731, "Farbe 3", "Wählt Farbe 3 der Palette"},
    {"CLR_PALETTE4", 1732, "Farbe 4", "Wählt Farbe 4 der Palette"},
    {"CLR_PALETTE5", 1733, "Farbe 5", "Wählt Farbe 5 der Palette"},
    {"CLR_PALETTE6", 1734, "Farbe 6", "Wählt Farbe 6 der Palette"},
    {"CLR_PALETTE7", 1735, "Farbe 7", "Wählt Farbe 7 der Palette"},
    {"CLR_PALETTE8", 1736, "Farbe 8", "Wählt Farbe 8 der Palette"},
    {"CLR_PALETTE9", 1737, "Farbe 9", "Wählt Farbe 9 der Palette"},
    {"CLR_PALETTE10", 1738, "Farbe 10", "Wählt Farbe 10 der Palette"},
    {"CLR_PALETTE11", 1739, "Farbe 11", "Wählt Farbe 11 der Palette"},
    {"CLR_PALETTE12", 1740, "Farbe 12", "Wählt Farbe 12 der Palette"},
    {"CLR_PALETTE13", 1741, "Farbe 13", "Wählt Farbe 13 der Palette"},
    {"CLR_PALETTE14", 1742, "Farbe 14", "Wählt Farbe 14 der Palette"},
    {"CLR_PALETTE15", 1743, "Farbe 15", "Wählt Farbe 15 der Palette"},
    {"COLOUR_PALETTE", 1724, "&Farbpalette", "Zeigt die Farbpalette"},
    {"DETAILWINDOWMENU_1TO1", 1388, nullptr, nullptr},
    {"DETAILWINDOWMENU_CHNGFREEZE", 1429, nullptr, nullptr},
    {"DETAILWINDOWMENU_MAGNIFY", 1389, nullptr, nullptr},
    {"DETAILWINDOWMENU_REDUCE", 1390, nullptr, nullptr},
    {"EDIT", 1074, "&Bearbeiten", "Befehle zum Bearbeiten"},
    {"EDIT_CLIPBOARD", 1081, "&Zwischenablage...", "Zeigt den Inhalt der Zwischenablage"},
    {"EDIT_COPY", 1078, "&Kopieren", "Kopiert die Auswahl in die Zwischenablage"},
    {"EDIT_COPY_DOCUMENT", 1082, "&Dokument kopieren", "Kopiert das Dokument in die Zwischenablage"},
    {"EDIT_CUT", 1077, "&Ausschneiden", "Schneidet die Auswahl aus"},
    {"EDIT_ENUMERATEACTIVEEDIT", 1626, "Aktive Ebene a&uflisten", "Listet die Elemente der aktiven Ebene auf"},
    {"EDIT_FIND", 1083, "&Suchen...", "Sucht Text in den Vektorebenen"},
    {"EDIT_PASTE", 1079, "&Einfügen", "Fügt den Inhalt der Zwischenablage ein"},
    {"EDIT_PREFS", 1080, "E&instellungen...", "Einstellungen zum Bearbeiten"},
    {"EDIT_REDO", 1076, "&Wiederherstellen", "Stellt die zuletzt rückgängig gemachte Änderung wieder her"},
    {"EDIT_UNDO", 1075, "&Rückgängig", "Macht die letzte Änderung rückgängig"},
    {"FILE", 1024, "&Datei", "Befehle für Dokumente"},
    {"FILE_ACQUIRE", 1049, "Bild &erfassen...", "Erfasst ein Bild vom Scanner"},
    {"FILE_ADD_DOCUMENT", 1053, "Dokument &hinzufügen", "Fügt der Arbeitsliste ein Dokument hinzu"},
    {"FILE_CHECKIN", 1034, "&Einchecken", "Checkt das Dokument ein"},
    {"FILE_CHECKOUT", 1041, "A&uschecken", "Checkt ein Dokument aus"},
    {"FILE_CLOSE", 1047, "&Schließen", "Schließt das aktive Dokument"},
    {"FILE_CLOSEALL", 1048, "&Alle schließen", "Schließt alle Dokumente"},
    {"FILE_EXIT", 1040, "&Beenden", "Beendet das Programm"},
    {"FILE_FAX_SEND", 1031, "&Faxen...", "Sendet das Dokument als Fax"},
    {"FILE_MANSETS", 1039, "Sätze &verwalten...", "Verwaltet die Dokumentsätze"},
    {"FILE_MRULIST", 1055, "Zuletzt geöffnet", "Öffnet ein zuletzt geöffnetes Dokument"},
    {"FILE_NEW", 1025, "&Neu", "Legt ein neues Dokument an"},
    {"FILE_OCR", 1051, "&Texterkennung...", "Startet die Texterkennung"},
    {"FILE_OCR_PAGE", 1046, "Texterkennung der &Seite", "Startet die Texterkennung für die Seite"},
    {"FILE_OCR_REGION", 1045, "Texterkennung eines &Bereichs", "Startet die Texterkennung für einen Bereich"},
    {"FILE_OPEN", 1026, "Ö&ffnen...", "Öffnet ein vorhandenes Dokument"},
    {"FILE_PRINT", 1032, "&Drucken...", "Druckt das Dokument"},
    {"FILE_PRINTASDISPLAYED", 1054, "Drucken wie &angezeigt", "Druckt den angezeigten Ausschnitt"},
    {"FILE_PRINTSETUP", 1033, "Drucker&einrichtung...", "Wählt und richtet den Drucker ein"},
    {"FILE_SAVE", 1028, "&Speichern", "Speichert das Dokument"},
    {"FILE_SAVEAS", 1029, "Speichern &unter...", "Speichert das Dokument unter einem neuen Namen"},
    {"FILE_SCAN", 1030, "S&cannen...", "Scannt eine Seite"},
    {"FILE_SCAN_SETUP", 1044, "Scanner ein&richten...", "Richtet den Scanner ein"},
    {"FILE_SELECT_SOURCE", 1050, "&Quelle wählen...", "Wählt die Scannerquelle"},
    {"FILE_SENDMAIL", 1042, "&Senden...", "Sendet das Dokument per Post"},
    {"FILE_USER", 1052, "&Benutzerbefehl", "Befehl eines angeschlossenen Programms"},
    {"FILE_WORKLIST", 1027, "&Arbeitsliste...", "Zeigt die offenen Dokumente"},
    {"GROUP", 1284, "&Auswahl", "Befehle für die Auswahl"},
    {"GROUP_ATTACHHOTSPOT", 1300, "Hotspot &anhängen", "Hängt einen Hotspot an die Auswahl"},
    {"GROUP_BIND", 1293, "&Binden", "Bindet die Auswahl zu einer Gruppe"},
    {"GROUP_CHANGEATTRIB", 1301, "Attribute ä&ndern...", "Ändert die Attribute der Auswahl"},
    {"GROUP_CHANGETEXT", 1299, "&Text ändern...", "Ändert den Text der Auswahl"},
    {"GROUP_DELETE", 1297, "&Löschen", "Löscht die Auswahl"},
    {"GROUP_DESELALL", 1289, "Auswahl auf&heben", "Hebt die Auswahl auf"},
    {"GROUP_DUP", 1292, "&Duplizieren", "Dupliziert die Auswahl"},
    {"GROUP_HIDE", 1295, "&Verbergen", "Verbirgt die Auswahl"},
    {"GROUP_MOVE", 1286, "Ver&schieben", "Verschiebt die Auswahl"},
    {"GROUP_ROTATE", 1287, "D&rehen", "Dreht die Auswahl"},
    {"GROUP_SELALL", 1288, "&Alles auswählen", "Wählt alle Elemente aus"},
    {"GROUP_SELECT", 1285, "Aus&wählen", "Wählt Elemente aus"},
    {"GROUP_SVSYM", 1298, "Als S&ymbol speichern...", "Speichert die Auswahl als Symbol"},
    {"GROUP_TOBACK", 1291, "Nach &hinten", "Legt die Auswahl nach hinten"},
    {"GROUP_TOFRONT", 1290, "Nach &vorn", "Holt die Auswahl nach vorn"},
    {"GROUP_UNBIND", 1294, "&Lösen", "Löst die Gruppe auf"},
    {"GROUP_UNHIDE", 1296, "&Zeigen", "Zeigt die verborgenen Elemente"},
    {"HELP", 1524, "&Hilfe", "Hilfe zum Programm"},
    {"HELP_ABOUT", 1529, "&Info...", "Zeigt Version und Urheberrecht"},
    {"HELP_API", 1532, "&Programmierschnittstelle", "Hilfe zur Programmierschnittstelle"},
    {"HELP_COMMANDS", 1527, "&Befehle", "Hilfe zu den Befehlen"},
    {"HELP_CONTENTS", 1534, "&Inhalt", "Inhalt der Hilfe"},
    {"HELP_INDEX", 1525, "In&dex", "Index der Hilfe"},
    {"HELP_KEYBOARD", 1526, "&Tastatur", "Hilfe zur Tastatur"},
    {"HELP_PROCEDURES", 1528, "&Vorgehen", "Hilfe zu den Arbeitsschritten"},
    {"HELP_PRODUCT", 1530, "P&rodukt", "Hilfe zum Produkt"},
    {"HELP_SEARCH", 1533, "&Suchen...", "Sucht in der Hilfe"},
    {"HELP_VERSIONS", 1531, "&Versionen", "Zeigt die Versionen der Bibliotheken"},
    {"HIDDEN", 1624, "Verborgen", "Verborgener Befehl"},
    {"LAYER", 1204, "&Ebene", "Befehle für Ebenen"},
    {"LAYER_ACTIVE", 1213, "&Aktivieren", "Macht die Ebene aktiv"},
    {"LAYER_ALIGN", 1218, "A&usrichten...", "Richtet die Ebenen aneinander aus"},
    {"LAYER_ATTRIBUTES", 1220, "A&ttribute...", "Zeigt die Attribute der Ebene"},
    {"LAYER_COLOUR", 1215, "&Farbe...", "Wählt die Farbe der Ebene"},
    {"LAYER_COMPARE", 1224, "&Vergleichen...", "Vergleicht zwei Ebenen"},
    {"LAYER_DISPLAY", 1214, "An&zeigen", "Zeigt die Ebene an"},
    {"LAYER_EXPORT", 1212, "E&xportieren...", "Exportiert die Ebene"},
    {"LAYER_HIDE", 1222, "&Verbergen", "Verbirgt die Ebene"},
    {"LAYER_IMPORT", 1211, "&Importieren...", "Importiert eine Ebene"},
    {"LAYER_INACTIVE", 1223, "&Deaktivieren", "Macht die Ebene inaktiv"},
    {"LAYER_INFO", 1219, "I&nformation...", "Zeigt Informationen zur Ebene"},
    {"LAYER_MOVE", 1221, "Ver&schieben", "Verschiebt die Ebene"},
    {"LAYER_NEW", 1205, "&Neu", "Legt eine neue Ebene an"},
    {"LAYER_REMOVE", 1217, "&Entfernen", "Entfernt die Ebene"},
    {"LAYER_REORDER", 1216, "&Umordnen...", "Ordnet die Ebenen um"},
    {"LINE_INCHES", 1264, "&Zoll", "Linienbreiten in Zoll"},
    {"LINE_MM", 1265, "&Millimeter", "Linienbreiten in Millimetern"},
    {"MEM_HEAPWALK", 1625, "&Speicher prüfen", "Prüft den Speicher"},
    {"MENU_POPUP", 2228, nullptr, nullptr},
    {"MIRROR", 1155, "&Spiegeln", "Spiegelt die Ansicht"},
    {"NEW_ANNOTATION", 1209, "&Anmerkungsebene", "Legt eine Anmerkungsebene an"},
    {"NEW_EDIT", 1207, "&Bearbeitungsebene", "Legt eine Bearbeitungsebene an"},
    {"NEW_FULLEDIT", 1208, "&Vollbearbeitungsebene", "Legt eine Vollbearbeitungsebene an"},
    {"NEW_HOTSPOT", 1210, "&Hotspotebene", "Legt eine Hotspotebene an"},
    {"NEW_REDLINE", 1206, "&Rotstiftebene", "Legt eine Rotstiftebene an"},
    {"OPTIONS", 1374, "&Optionen", "Einstellungen des Programms"},
    {"OPTIONS_ASSOCIATE", 1378, "&Verknüpfungen...", "Verknüpft Dateitypen mit dem Programm"},
    {"OPTIONS_COLORPALETTE", 1394, "&Farbpalette", "Zeigt oder verbirgt die Farbpalette"},
    {"OPTIONS_CROPOPTS", 1399, "&Zuschneiden...", "Einstellungen zum Zuschneiden"},
    {"OPTIONS_DETAILWIN", 1387, "&Detailfenster", "Zeigt oder verbirgt das Detailfenster"},
    {"OPTIONS_DIMOPTS", 1384, "&Bemaßung...", "Einstellungen der Bemaßung"},
    {"OPTIONS_EDITOPTS", 1385, "&Bearbeiten...", "Einstellungen zum Bearbeiten"},
    {"OPTIONS_FILEOPTS", 1380, "&Dateien...", "Einstellungen für Dateien"},
    {"OPTIONS_HOTSPOTOPTS", 1386, "&Hotspots...", "Einstellungen für Hotspots"},
    {"OPTIONS_LAYERSWIN", 1400, "&Inhaltsfenster", "Zeigt oder verbirgt das Inhaltsfenster"},
    {"OPTIONS_LINEPICK", 1395, "&Linienbreiten", "Zeigt oder verbirgt das Fenster der Linienbreiten"},
    {"OPTIONS_LOCALEOPTS", 1409, "&Ländereinstellungen...", "Einstellungen für Einheiten und Zahlen"},
    {"OPTIONS_MEASUREMENTWIN", 1410, "&Messfenster", "Zeigt oder verbirgt das Messfenster"},
    {"OPTIONS_STATUSBAR", 1376, "&Statusleiste", "Zeigt oder verbirgt die Statusleiste"},
    {"OPTIONS_SYMBOLPALETTE", 1401, "S&ymbolfenster", "Zeigt oder verbirgt das Symbolfenster"},
    {"OPTIONS_SYSTEMOPTS", 1379, "S&ystem...", "Einstellungen des Systems"},
    {"OPTIONS_TEXTOPTS", 1383, "&Text...", "Einstellungen für Text"},
    {"OPTIONS_TOOLBAR", 1377, "&Werkzeugleiste", "Zeigt oder verbirgt die Werkzeugleiste"},
    {"OPTIONS_TOOLOPTS", 1382, "W&erkzeuge...", "Einstellungen der Werkzeuge"},
    {"OPTIONS_VIEWEDITBAR", 1428, "Ansichts- und &Bearbeitungsleiste", "Zeigt oder verbirgt die Ansichts- und Bearbeitungsleiste"},
    {"OPTIONS_VIEWOPTS", 1381, "&Ansicht...", "Einstellungen der Ansicht"},
    {"OPTIONS_VIEWRIBBON", 1375, "Ansichts&leiste", "Zeigt oder verbirgt die Ansichtsleiste"},
    {"PAGE", 1174, "&Seite", "Befehle für Seiten"},
    {"PAGE_ATTRIBUTES", 1194, "A&ttribute...", "Zeigt die Attribute der Seite"},
    {"PAGE_CONTENTS", 1186, "&Inhalt...", "Zeigt den Inhalt des Dokuments"},
    {"PAGE_EXPORT", 1185, "E&xportieren...", "Exportiert die Seite"},
    {"PAGE_FIRST", 1188, "&Erste", "Geht zur ersten Seite"},
    {"PAGE_FONTREMAP", 1195, "&Schriftzuordnung...", "Ordnet die Schriften der Seite zu"},
    {"PAGE_GOTO", 1187, "&Gehe zu...", "Geht zu einer Seite"},
    {"PAGE_IMPORT", 1197, "&Importieren", "Importiert Seiten"},
    {"PAGE_IMPORT_AFTER", 1181, "&Nach der aktuellen...", "Importiert Seiten nach der aktuellen"},
    {"PAGE_IMPORT_BEFORE", 1180, "&Vor der aktuellen...", "Importiert Seiten vor der aktuellen"},
    {"PAGE_IMPORT_END", 1182, "Am &Ende...", "Importiert Seiten am Ende"},
    {"PAGE_IMPORT_START", 1179, "Am &Anfang...", "Importiert Seiten am Anfang"},
    {"PAGE_INFO", 1192, "I&nformation...", "Zeigt Informationen zur Seite"},
    {"PAGE_LAST", 1191, "&Letzte", "Geht zur letzten Seite"},
    {"PAGE_NEXT", 1190, "&Nächste", "Geht zur nächsten Seite"},
    {"PAGE_PREV", 1189, "&Vorige", "Geht zur vorigen Seite"},
    {"PAGE_REMOVE", 1184, "E&ntfernen", "Entfernt die Seite"},
    {"PAGE_REORDER", 1183, "&Umordnen...", "Ordnet die Seiten um"},
    {"PAGE_REPLACE", 1193, "E&rsetzen...", "Ersetzt die Seite"},
    {"PAGE_SCAN_AFTER", 1201, "Scannen &danach", "Scannt eine Seite nach der aktuellen"},
    {"PAGE_SCAN_BEFORE", 1200, "Scannen da&vor", "Scannt eine Seite vor der aktuellen"},
    {"PAGE_SCAN_REPLACE", 1199, "Scannen und &ersetzen", "Scannt eine Seite an Stelle der aktuellen"},
    {"PGNEW", 1196, "&Neue Seite", "Legt eine neue Seite an"},
    {"PGNEW_AFTER", 1177, "&Nach der aktuellen", "Legt eine Seite nach der aktuellen an"},
    {"PGNEW_BEFORE", 1176, "&Vor der aktuellen", "Legt eine Seite vor der aktuellen an"},
    {"PGNEW_END", 1178, "Am &Ende", "Legt eine Seite am Ende an"},
    {"PGNEW_START", 1175, "Am &Anfang", "Legt eine Seite am Anfang an"},
    {"TOOL", 1234, "&Werkzeug", "Werkzeuge zum Zeichnen"},
    {"TOOL_ANNO", 1246, "&Anmerkung", "Zeichnet eine Anmerkung"},
    {"TOOL_ARC", 1236, "&Bogen", "Zeichnet einen Bogen"},
    {"TOOL_ARROW", 1243, "&Pfeil", "Zeichnet einen Pfeil"},
    {"TOOL_BOX", 1237, "&Rechteck", "Zeichnet ein Rechteck"},
    {"TOOL_CIRC", 1238, "&Kreis", "Zeichnet einen Kreis"},
    {"TOOL_DIM", 1245, "Be&maßung", "Zeichnet eine Bemaßung"},
    {"TOOL_ELIPS", 1239, "&Ellipse", "Zeichnet eine Ellipse"},
    {"TOOL_ERASEAREA", 1251, "Bereich &löschen", "Löscht einen Bereich des Rasters"},
    {"TOOL_FILL_ERASE", 1278, "Füllung lösch&end", "Füllt löschend"},
    {"TOOL_FILL_HATCH", 1281, "Füllung &schraffiert", "Füllt schraffiert"},
    {"TOOL_FILL_OPAQUE", 1276, "Füllung &deckend", "Füllt deckend"},
    {"TOOL_FILL_TRANSLUCENT", 1277, "Füllung d&urchscheinend", "Füllt durchscheinend"},
    {"TOOL_FILL_TRANSPARENT", 1275, "Füllung &transparent", "Füllt nicht"},
    {"TOOL_HIGHLIGHT", 1253, "Te&xtmarker", "Markiert mit dem Textmarker"},
    {"TOOL_HIGHLIGHTAREA", 1254, "Bereich &markieren", "Markiert einen Bereich"},
    {"TOOL_HOTSPOT", 1249, "&Hotspot", "Zeichnet einen Hotspot"},
    {"TOOL_ICON", 1255, "S&ymbolbild", "Setzt ein Symbolbild"},
    {"TOOL_LDSYM", 1247, "Symbol l&aden...", "Lädt eine Symboldatei"},
    {"TOOL_LINE", 1235, "&Linie", "Zeichnet eine Linie"},
    {"TOOL_PGON", 1242, "&Vieleck", "Zeichnet ein Vieleck"},
    {"TOOL_PLINE", 1241, "Linien&zug", "Zeichnet einen Linienzug"},
    {"TOOL_RUBOUT", 1250, "Radier&er", "Radiert im Raster"},
    {"TOOL_SKETCH", 1240, "&Freihand", "Zeichnet freihändig"},
    {"TOOL_SYMBOL", 1248, "&Symbol", "Setzt ein Symbol"},
    {"TOOL_TEXT", 1244, "&Text", "Schreibt einen Text"},
    {"TOOL_TOOLPREFS", 1252, "Werkzeug&einstellungen...", "Einstellungen des aktuellen Werkzeugs"},
    {"UTIL", 1324, "&Hilfsmittel", "Befehle für Rasterseiten"},
    {"UTIL_CROP", 1329, "&Zuschneiden", "Schneidet das Raster zu"},
    {"UTIL_CROP_AUTO", 1334, "&Automatisch zuschneiden", "Schneidet das Raster selbsttätig zu"},
    {"UTIL_CROP_SET", 1330, "Zuschnitt &festlegen", "Legt den Zuschnitt fest"},
    {"UTIL_CROP_SHIFT", 1331, "Zuschnitt &verschieben", "Verschiebt den Zuschnitt"},
    {"UTIL_CROP_USER", 1344, "&Benutzerformat", "Schneidet auf ein Benutzerformat zu"},
    {"UTIL_DESKEW", 1327, "&Geraderichten", "Richtet das Raster gerade"},
    {"UTIL_DESPECKLE", 1326, "&Entflecken", "Entfernt Flecken aus dem Raster"},
    {"UTIL_MERGE", 1325, "Zusammen&führen...", "Führt die Ebenen zu einem Raster zusammen"},
    {"UTIL_RASTER", 1328, "&Rasterbearbeitung...", "Bearbeitet das Raster"},
    {"UTIL_RESIZE", 1333, "&Größe ändern...", "Ändert die Größe des Rasters"},
    {"UTIL_UNDO", 1332, "&Rückgängig", "Macht die letzte Rasteränderung rückgängig"},
    {"VIEW", 1124, "&Ansicht", "Befehle der Ansicht"},
    {"VIEW_1TO1", 1126, "&1:1", "Zeigt die Seite im Maßstab 1:1"},
    {"VIEW_ACTUAL", 1129, "&Originalgröße", "Zeigt die Seite in Originalgröße"},
    {"VIEW_ANNOTNS", 1137, "&Anmerkungen", "Zeigt die Anmerkungen"},
    {"VIEW_DISPROWCOL", 1161, "&Zeile und Spalte", "Zeigt Zeile und Spalte"},
    {"VIEW_FIT", 1125, "&Einpassen", "Passt die Seite in das Fenster ein"},
    {"VIEW_HAIRLINE", 1166, "&Haarlinien", "Zeichnet mit Haarlinien"},
    {"VIEW_HTFIT", 1127, "&Höhe einpassen", "Passt die Höhe der Seite ein"},
    {"VIEW_IMAGEINFO", 1158, "&Bildinformation...", "Zeigt Informationen zum Bild"},
    {"VIEW_INVERT", 1131, "&Invertieren", "Invertiert die Anzeige"},
    {"VIEW_MAGNIFY", 1134, "&Vergrößern", "Vergrößert die Ansicht"},
    {"VIEW_MAX_ANNOTNS", 1139, "Anmerkungen ö&ffnen", "Öffnet alle Anmerkungen"},
    {"VIEW_MEASURE", 1141, "&Messen", "Misst in der Ansicht"},
    {"VIEW_MIN_ANNOTNS", 1138, "Anmerkungen sch&ließen", "Schließt alle Anmerkungen"},
    {"VIEW_MIRROR", 1151, "&Spiegeln", "Spiegelt die Ansicht"},
    {"VIEW_MONOCHROME", 1167, "Ein&farbig", "Zeigt einfarbig"},
    {"VIEW_NEGATIVE", 1153, "&Negativ", "Zeigt das Raster negativ"},
    {"VIEW_NEW", 1162, "&Neue Ansicht", "Öffnet eine neue Ansicht"},
    {"VIEW_NEW_DEFAULT", 1163, "Neue &Standardansicht", "Öffnet eine neue Standardansicht"},
    {"VIEW_NEW_DUPLICATE", 1164, "Ansicht &duplizieren", "Dupliziert die Ansicht"},
    {"VIEW_ORIGCOLOR", 1171, "&Originalfarben", "Zeigt die Originalfarben"},
    {"VIEW_PREFS", 1140, "E&instellungen...", "Einstellungen der Ansicht"},
    {"VIEW_REDUCE", 1135, "Ver&kleinern", "Verkleinert die Ansicht"},
    {"VIEW_REFRESH", 1130, "A&uffrischen", "Zeichnet die Ansicht neu"},
    {"VIEW_REFWND", 1136, "Ü&bersichtsfenster", "Zeigt oder verbirgt das Übersichtsfenster"},
    {"VIEW_ROT_180", 1157, "Um 1&80° drehen", "Dreht die Ansicht um 180°"},
    {"VIEW_ROT_CCW", 1132, "&Links drehen", "Dreht die Ansicht nach links"},
    {"VIEW_ROT_CW", 1133, "&Rechts drehen", "Dreht die Ansicht nach rechts"},
    {"VIEW_SAMPLE", 1152, "Ab&tasten", "Zeigt das Raster abgetastet"},
    {"VIEW_SCALETOGRAY", 1160, "&Graustufen", "Zeigt das Raster in Graustufen"},
    {"VIEW_VIEW_GRID", 1172, "Ra&ster zeigen", "Zeigt das Fangraster"},
    {"VIEW_SNAP_GRID", 1169, "Am Raster fan&gen", "Fängt Punkte am Raster"},
    {"VIEW_SNAP_ORTHO", 1168, "&Orthogonal fangen", "Fängt Punkte orthogonal"},
    {"VIEW_VTFIT", 1128, "&Breite einpassen", "Passt die Breite der Seite ein"},
    {"VIEW_WIREFRAME", 1165, "&Drahtmodell", "Zeichnet als Drahtmodell"},
    {"VIEW_ZOOM", 1159, "&Zoom", "Vergrößert einen Ausschnitt"},
    {"VIEW_ZOOMCUSTOM", 1170, "Zoom an&passen...", "Stellt den Maßstab ein"},
    {"WINDOW", 1444, "&Fenster", "Befehle für Fenster"},
    {"WINDOW_ARRANGE", 1449, "&Symbole anordnen", "Ordnet die Symbole an"},
    {"WINDOW_CASCADE", 1448, "Ü&berlappend", "Ordnet die Fenster überlappend an"},
    {"WINDOW_CLOSE", 1450, "&Schließen", "Schließt das Fenster"},
    {"WINDOW_HIDE", 1451, "&Ausblenden", "Blendet das Fenster aus"},
    {"WINDOW_HIDEOTHERS", 1452, "&Andere ausblenden", "Blendet die anderen Fenster aus"},
    {"WINDOW_SHOWALL", 1453, "Alle &zeigen", "Zeigt alle Fenster"},
    {"WINDOW_TILE", 1445, "&Nebeneinander", "Ordnet die Fenster nebeneinander an"},
    {"WINDOW_TILESTRIPS", 1446, "In St&reifen", "Ordnet die Fenster in Streifen an"},
    {"WINDOW_TILEVERTICAL", 1447, "&Untereinander", "Ordnet die Fenster untereinander an"},
};
static_assert(std::size(kCommands) == 253, "the command name table has 253 rows");

constexpr int32_t kFirstTextId = 4000;
constexpr int32_t kTextsPerRow = 3;
constexpr int32_t kLastTextId = kFirstTextId + kTextsPerRow * static_cast<int32_t>(std::size(kCommands)) - 1;

// The tool tip of a menu text: without the key marker "&" and trailing dots.
std::string tipOf(const char* menuText) {
  std::string tip;
  for (const char* p = menuText; *p != '\0'; ++p)
    if (*p != '&') tip += *p;
  while (!tip.empty() && tip.back() == '.') tip.pop_back();
  return tip;
}

}  // namespace

int32_t commandRowById(int32_t id) {
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (kCommands[i].id == id) return static_cast<int32_t>(i);
  return -1;
}

int32_t commandIdFromName(const char* name) {
  if (name == nullptr) return -1;
  const int32_t number = QEL_OS_atoi(name);
  if (number > 4096) return number;
  if (strncasecmp(name, "IDM_", 4) == 0) name += 4;
  for (const NamedCommand& c : kCommands)
    if (strcasecmp(c.name, name) == 0) return c.id;
  return -1;
}

int32_t commandTextId(int32_t id, int32_t kind) {
  if (kind < 0 || kind > 2) return -1;
  const int32_t row = commandRowById(id);
  if (row < 0 || kCommands[row].menuText == nullptr) return -1;
  return kFirstTextId + row * kTextsPerRow + kind;
}

const char* commandTableName(int32_t id) {
  const int32_t row = commandRowById(id);
  return row < 0 ? nullptr : kCommands[row].name;
}

bool commandTableText(uint32_t msgid, std::string& text) {
  if (msgid < static_cast<uint32_t>(kFirstTextId) || msgid > static_cast<uint32_t>(kLastTextId))
    return false;
  const NamedCommand& c = kCommands[(msgid - kFirstTextId) / kTextsPerRow];
  if (c.menuText == nullptr) return false;
  switch ((msgid - kFirstTextId) % kTextsPerRow) {
    case 0: text = c.menuText; break;
    case 1: text = c.statusText; break;
    default: text = tipOf(c.menuText); break;
  }
  return true;
}

namespace {

struct KeyName {
  const char* name;
  uint16_t code;
};

// Windows virtual-key names without their "VK_" prefix.
constexpr KeyName kKeyNames[] = {
    {"ADD", 0x6B},      {"BACK", 0x08},     {"CAPITAL", 0x14},  {"DOWN", 0x28},
    {"DEL", 0x2E},      {"DELETE", 0x2E},   {"DECIMAL", 0x6E},  {"DIVIDE", 0x6F},
    {"END", 0x23},      {"F1", 0x70},       {"F2", 0x71},       {"F3", 0x72},
    {"F4", 0x73},       {"F5", 0x74},       {"F6", 0x75},       {"F7", 0x76},
    {"F8", 0x77},       {"F9", 0x78},       {"F10", 0x79},      {"F11", 0x7A},
    {"F12", 0x7B},      {"HELP", 0x2F},     {"HOME", 0x24},     {"INS", 0x2D},
    {"INSERT", 0x2D},   {"LEFT", 0x25},     {"MENU", 0x12},     {"MULTIPLY", 0x6A},
    {"NEXT", 0x22},     {"NUMLOCK", 0x90},  {"NUMPAD0", 0x60},  {"NUMPAD1", 0x61},
    {"NUMPAD2", 0x62},  {"NUMPAD3", 0x63},  {"NUMPAD4", 0x64},  {"NUMPAD5", 0x65},
    {"NUMPAD6", 0x66},  {"NUMPAD7", 0x67},  {"NUMPAD8", 0x68},  {"NUMPAD9", 0x69},
    {"PAUSE", 0x13},    {"PRINT", 0x2A},    {"PRIOR", 0x21},    {"RETURN", 0x0D},
    {"RIGHT", 0x27},    {"SELECT", 0x29},   {"SUBTRACT", 0x6D}, {"SPACE", 0x20},
    {"TAB", 0x09},      {"UP", 0x26},
};
static_assert(std::size(kKeyNames) == 50, "50 key names");

}  // namespace

uint32_t keyCode(const std::string& key) {
  for (const KeyName& k : kKeyNames)
    if (key == k.name) return k.code;
  return 0;
}

}  // namespace cfg::ui
