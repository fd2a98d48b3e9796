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

#include "tarvex_commands.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

// One row of the table. Its position matters as much as its content: commandTextId and
// commandTableText work out the message ids from the row index, so a row put in the middle moves
// the text ids of every row after it by three. A new row before CLR_FRAME, for example, would turn
// that command's menu text from 4003 into 4006.
struct NamedCommand {
  // Name without the "IDM_" prefix, because commandIdFromName strips that prefix from its input
  // before it compares. A name stored here with the prefix would not be found.
  const char* name;
  // Held in 16 bits, while the lookups take and return 32 bits. The rows are brace-initialised
  // from constants, so an id that does not fit stops the build as a narrowing conversion instead
  // of being cut off silently.
  int16_t id;
  // Null marks a row without texts, such as MENU_POPUP or the DETAILWINDOWMENU rows. commandTextId
  // and commandTableText test this field only, on behalf of the status text and tool tip too.
  const char* menuText;
  // Must be set wherever menuText is set and null where that is null: commandTableText assigns it
  // to a std::string after testing menuText alone, and a std::string cannot be assigned from a
  // null pointer.
  const char* statusText;
};

// Sorted by name, as the configuration files name the commands.
constexpr NamedCommand kCommands[] = {
    {"CLR_FILL", IDM_CLR_FILL, "&Füllfarbe", "Wählt die Füllfarbe"},
    {"CLR_FRAME", IDM_CLR_FRAME, "&Rahmenfarbe", "Wählt die Rahmenfarbe"},
    {"CLR_LAYER", IDM_CLR_LAYER, "&Ebenenfarbe", "Wählt die Farbe der Ebene"},
    {"CLR_PALETTE0", IDM_CLR_PALETTE0, "Farbe 0", "Wählt Farbe 0 der Palette"},
    {"CLR_PALETTE1", IDM_CLR_PALETTE1, "Farbe 1", "Wählt Farbe 1 der Palette"},
    {"CLR_PALETTE2", IDM_CLR_PALETTE2, "Farbe 2", "Wählt Farbe 2 der Palette"},
    {"CLR_PALETTE3", IDM_CLR_PALETTE3, "Farbe 3", "Wählt Farbe 3 der Palette"},
    {"CLR_PALETTE4", IDM_CLR_PALETTE4, "Farbe 4", "Wählt Farbe 4 der Palette"},
    {"CLR_PALETTE5", IDM_CLR_PALETTE5, "Farbe 5", "Wählt Farbe 5 der Palette"},
    {"CLR_PALETTE6", IDM_CLR_PALETTE6, "Farbe 6", "Wählt Farbe 6 der Palette"},
    {"CLR_PALETTE7", IDM_CLR_PALETTE7, "Farbe 7", "Wählt Farbe 7 der Palette"},
    {"CLR_PALETTE8", IDM_CLR_PALETTE8, "Farbe 8", "Wählt Farbe 8 der Palette"},
    {"CLR_PALETTE9", IDM_CLR_PALETTE9, "Farbe 9", "Wählt Farbe 9 der Palette"},
    {"CLR_PALETTE10", IDM_CLR_PALETTE10, "Farbe 10", "Wählt Farbe 10 der Palette"},
    {"CLR_PALETTE11", IDM_CLR_PALETTE11, "Farbe 11", "Wählt Farbe 11 der Palette"},
    {"CLR_PALETTE12", IDM_CLR_PALETTE12, "Farbe 12", "Wählt Farbe 12 der Palette"},
    {"CLR_PALETTE13", IDM_CLR_PALETTE13, "Farbe 13", "Wählt Farbe 13 der Palette"},
    {"CLR_PALETTE14", IDM_CLR_PALETTE14, "Farbe 14", "Wählt Farbe 14 der Palette"},
    {"CLR_PALETTE15", IDM_CLR_PALETTE15, "Farbe 15", "Wählt Farbe 15 der Palette"},
    {"COLOUR_PALETTE", IDM_COLOUR_PALETTE, "&Farbpalette", "Zeigt die Farbpalette"},
    {"DETAILWINDOWMENU_1TO1", IDM_DETAILWINDOWMENU_1TO1, nullptr, nullptr},
    {"DETAILWINDOWMENU_CHNGFREEZE", IDM_DETAILWINDOWMENU_CHNGFREEZE, nullptr, nullptr},
    {"DETAILWINDOWMENU_MAGNIFY", IDM_DETAILWINDOWMENU_MAGNIFY, nullptr, nullptr},
    {"DETAILWINDOWMENU_REDUCE", IDM_DETAILWINDOWMENU_REDUCE, nullptr, nullptr},
    {"EDIT", IDM_EDIT, "&Bearbeiten", "Befehle zum Bearbeiten"},
    {"EDIT_CLIPBOARD", IDM_EDIT_CLIPBOARD, "&Zwischenablage...", "Zeigt den Inhalt der Zwischenablage"},
    {"EDIT_COPY", IDM_EDIT_COPY, "&Kopieren", "Kopiert die Auswahl in die Zwischenablage"},
    {"EDIT_COPY_DOCUMENT", IDM_EDIT_COPY_DOCUMENT, "&Dokument kopieren", "Kopiert das Dokument in die Zwischenablage"},
    {"EDIT_CUT", IDM_EDIT_CUT, "&Ausschneiden", "Schneidet die Auswahl aus"},
    {"EDIT_ENUMERATEACTIVEEDIT", IDM_EDIT_ENUMERATEACTIVEEDIT, "Aktive Ebene a&uflisten", "Listet die Elemente der aktiven Ebene auf"},
    {"EDIT_FIND", IDM_EDIT_FIND, "&Suchen...", "Sucht Text in den Vektorebenen"},
    {"EDIT_PASTE", IDM_EDIT_PASTE, "&Einfügen", "Fügt den Inhalt der Zwischenablage ein"},
    {"EDIT_PREFS", IDM_EDIT_PREFS, "E&instellungen...", "Einstellungen zum Bearbeiten"},
    {"EDIT_REDO", IDM_EDIT_REDO, "&Wiederherstellen", "Stellt die zuletzt rückgängig gemachte Änderung wieder her"},
    {"EDIT_UNDO", IDM_EDIT_UNDO, "&Rückgängig", "Macht die letzte Änderung rückgängig"},
    {"FILE", IDM_FILE, "&Datei", "Befehle für Dokumente"},
    {"FILE_ACQUIRE", IDM_FILE_ACQUIRE, "Bild &erfassen...", "Erfasst ein Bild vom Scanner"},
    {"FILE_ADD_DOCUMENT", IDM_FILE_ADD_DOCUMENT, "Dokument &hinzufügen", "Fügt der Arbeitsliste ein Dokument hinzu"},
    {"FILE_CHECKIN", IDM_FILE_CHECKIN, "&Einchecken", "Checkt das Dokument ein"},
    {"FILE_CHECKOUT", IDM_FILE_CHECKOUT, "A&uschecken", "Checkt ein Dokument aus"},
    {"FILE_CLOSE", IDM_FILE_CLOSE, "&Schließen", "Schließt das aktive Dokument"},
    {"FILE_CLOSEALL", IDM_FILE_CLOSEALL, "&Alle schließen", "Schließt alle Dokumente"},
    {"FILE_EXIT", IDM_FILE_EXIT, "&Beenden", "Beendet das Programm"},
    {"FILE_FAX_SEND", IDM_FILE_FAX_SEND, "&Faxen...", "Sendet das Dokument als Fax"},
    {"FILE_MANSETS", IDM_FILE_MANSETS, "Sätze &verwalten...", "Verwaltet die Dokumentsätze"},
    {"FILE_MRULIST", IDM_FILE_MRULIST, "Zuletzt geöffnet", "Öffnet ein zuletzt geöffnetes Dokument"},
    {"FILE_NEW", IDM_FILE_NEW, "&Neu", "Legt ein neues Dokument an"},
    {"FILE_OCR", IDM_FILE_OCR, "&Texterkennung...", "Startet die Texterkennung"},
    {"FILE_OCR_PAGE", IDM_FILE_OCR_PAGE, "Texterkennung der &Seite", "Startet die Texterkennung für die Seite"},
    {"FILE_OCR_REGION", IDM_FILE_OCR_REGION, "Texterkennung eines &Bereichs", "Startet die Texterkennung für einen Bereich"},
    {"FILE_OPEN", IDM_FILE_OPEN, "Ö&ffnen...", "Öffnet ein vorhandenes Dokument"},
    {"FILE_PRINT", IDM_FILE_PRINT, "&Drucken...", "Druckt das Dokument"},
    {"FILE_PRINTASDISPLAYED", IDM_FILE_PRINTASDISPLAYED, "Drucken wie &angezeigt", "Druckt den angezeigten Ausschnitt"},
    {"FILE_PRINTSETUP", IDM_FILE_PRINTSETUP, "Drucker&einrichtung...", "Wählt und richtet den Drucker ein"},
    {"FILE_SAVE", IDM_FILE_SAVE, "&Speichern", "Speichert das Dokument"},
    {"FILE_SAVEAS", IDM_FILE_SAVEAS, "Speichern &unter...", "Speichert das Dokument unter einem neuen Namen"},
    {"FILE_SCAN", IDM_FILE_SCAN, "S&cannen...", "Scannt eine Seite"},
    {"FILE_SCAN_SETUP", IDM_FILE_SCAN_SETUP, "Scanner ein&richten...", "Richtet den Scanner ein"},
    {"FILE_SELECT_SOURCE", IDM_FILE_SELECT_SOURCE, "&Quelle wählen...", "Wählt die Scannerquelle"},
    {"FILE_SENDMAIL", IDM_FILE_SENDMAIL, "&Senden...", "Sendet das Dokument per Post"},
    {"FILE_USER", IDM_FILE_USER, "&Benutzerbefehl", "Befehl eines angeschlossenen Programms"},
    {"FILE_WORKLIST", IDM_FILE_WORKLIST, "&Arbeitsliste...", "Zeigt die offenen Dokumente"},
    {"GROUP", IDM_GROUP, "&Auswahl", "Befehle für die Auswahl"},
    {"GROUP_ATTACHHOTSPOT", IDM_GROUP_ATTACHHOTSPOT, "Hotspot &anhängen", "Hängt einen Hotspot an die Auswahl"},
    {"GROUP_BIND", IDM_GROUP_BIND, "&Binden", "Bindet die Auswahl zu einer Gruppe"},
    {"GROUP_CHANGEATTRIB", IDM_GROUP_CHANGEATTRIB, "Attribute ä&ndern...", "Ändert die Attribute der Auswahl"},
    {"GROUP_CHANGETEXT", IDM_GROUP_CHANGETEXT, "&Text ändern...", "Ändert den Text der Auswahl"},
    {"GROUP_DELETE", IDM_GROUP_DELETE, "&Löschen", "Löscht die Auswahl"},
    {"GROUP_DESELALL", IDM_GROUP_DESELALL, "Auswahl auf&heben", "Hebt die Auswahl auf"},
    {"GROUP_DUP", IDM_GROUP_DUP, "&Duplizieren", "Dupliziert die Auswahl"},
    {"GROUP_HIDE", IDM_GROUP_HIDE, "&Verbergen", "Verbirgt die Auswahl"},
    {"GROUP_MOVE", IDM_GROUP_MOVE, "Ver&schieben", "Verschiebt die Auswahl"},
    {"GROUP_ROTATE", IDM_GROUP_ROTATE, "D&rehen", "Dreht die Auswahl"},
    {"GROUP_SELALL", IDM_GROUP_SELALL, "&Alles auswählen", "Wählt alle Elemente aus"},
    {"GROUP_SELECT", IDM_GROUP_SELECT, "Aus&wählen", "Wählt Elemente aus"},
    {"GROUP_SVSYM", IDM_GROUP_SVSYM, "Als S&ymbol speichern...", "Speichert die Auswahl als Symbol"},
    {"GROUP_TOBACK", IDM_GROUP_TOBACK, "Nach &hinten", "Legt die Auswahl nach hinten"},
    {"GROUP_TOFRONT", IDM_GROUP_TOFRONT, "Nach &vorn", "Holt die Auswahl nach vorn"},
    {"GROUP_UNBIND", IDM_GROUP_UNBIND, "&Lösen", "Löst die Gruppe auf"},
    {"GROUP_UNHIDE", IDM_GROUP_UNHIDE, "&Zeigen", "Zeigt die verborgenen Elemente"},
    {"HELP", IDM_HELP, "&Hilfe", "Hilfe zum Programm"},
    {"HELP_ABOUT", IDM_HELP_ABOUT, "&Info...", "Zeigt Version und Urheberrecht"},
    {"HELP_API", IDM_HELP_API, "&Programmierschnittstelle", "Hilfe zur Programmierschnittstelle"},
    {"HELP_COMMANDS", IDM_HELP_COMMANDS, "&Befehle", "Hilfe zu den Befehlen"},
    {"HELP_CONTENTS", IDM_HELP_CONTENTS, "&Inhalt", "Inhalt der Hilfe"},
    {"HELP_INDEX", IDM_HELP_INDEX, "In&dex", "Index der Hilfe"},
    {"HELP_KEYBOARD", IDM_HELP_KEYBOARD, "&Tastatur", "Hilfe zur Tastatur"},
    {"HELP_PROCEDURES", IDM_HELP_PROCEDURES, "&Vorgehen", "Hilfe zu den Arbeitsschritten"},
    {"HELP_PRODUCT", IDM_HELP_PRODUCT, "P&rodukt", "Hilfe zum Produkt"},
    {"HELP_SEARCH", IDM_HELP_SEARCH, "&Suchen...", "Sucht in der Hilfe"},
    {"HELP_VERSIONS", IDM_HELP_VERSIONS, "&Versionen", "Zeigt die Versionen der Bibliotheken"},
    {"HIDDEN", IDM_HIDDEN, "Verborgen", "Verborgener Befehl"},
    {"LAYER", IDM_LAYER, "&Ebene", "Befehle für Ebenen"},
    {"LAYER_ACTIVE", IDM_LAYER_ACTIVE, "&Aktivieren", "Macht die Ebene aktiv"},
    {"LAYER_ALIGN", IDM_LAYER_ALIGN, "A&usrichten...", "Richtet die Ebenen aneinander aus"},
    {"LAYER_ATTRIBUTES", IDM_LAYER_ATTRIBUTES, "A&ttribute...", "Zeigt die Attribute der Ebene"},
    {"LAYER_COLOUR", IDM_LAYER_COLOUR, "&Farbe...", "Wählt die Farbe der Ebene"},
    {"LAYER_COMPARE", IDM_LAYER_COMPARE, "&Vergleichen...", "Vergleicht zwei Ebenen"},
    {"LAYER_DISPLAY", IDM_LAYER_DISPLAY, "An&zeigen", "Zeigt die Ebene an"},
    {"LAYER_EXPORT", IDM_LAYER_EXPORT, "E&xportieren...", "Exportiert die Ebene"},
    {"LAYER_HIDE", IDM_LAYER_HIDE, "&Verbergen", "Verbirgt die Ebene"},
    {"LAYER_IMPORT", IDM_LAYER_IMPORT, "&Importieren...", "Importiert eine Ebene"},
    {"LAYER_INACTIVE", IDM_LAYER_INACTIVE, "&Deaktivieren", "Macht die Ebene inaktiv"},
    {"LAYER_INFO", IDM_LAYER_INFO, "I&nformation...", "Zeigt Informationen zur Ebene"},
    {"LAYER_MOVE", IDM_LAYER_MOVE, "Ver&schieben", "Verschiebt die Ebene"},
    {"LAYER_NEW", IDM_LAYER_NEW, "&Neu", "Legt eine neue Ebene an"},
    {"LAYER_REMOVE", IDM_LAYER_REMOVE, "&Entfernen", "Entfernt die Ebene"},
    {"LAYER_REORDER", IDM_LAYER_REORDER, "&Umordnen...", "Ordnet die Ebenen um"},
    {"LINE_INCHES", IDM_LINE_INCHES, "&Zoll", "Linienbreiten in Zoll"},
    {"LINE_MM", IDM_LINE_MM, "&Millimeter", "Linienbreiten in Millimetern"},
    {"MEM_HEAPWALK", IDM_MEM_HEAPWALK, "&Speicher prüfen", "Prüft den Speicher"},
    {"MENU_POPUP", IDM_MENU_POPUP, nullptr, nullptr},
    {"MIRROR", IDM_MIRROR, "&Spiegeln", "Spiegelt die Ansicht"},
    {"NEW_ANNOTATION", IDM_NEW_ANNOTATION, "&Anmerkungsebene", "Legt eine Anmerkungsebene an"},
    {"NEW_EDIT", IDM_NEW_EDIT, "&Bearbeitungsebene", "Legt eine Bearbeitungsebene an"},
    {"NEW_FULLEDIT", IDM_NEW_FULLEDIT, "&Vollbearbeitungsebene", "Legt eine Vollbearbeitungsebene an"},
    {"NEW_HOTSPOT", IDM_NEW_HOTSPOT, "&Hotspotebene", "Legt eine Hotspotebene an"},
    {"NEW_REDLINE", IDM_NEW_REDLINE, "&Rotstiftebene", "Legt eine Rotstiftebene an"},
    {"OPTIONS", IDM_OPTIONS, "&Optionen", "Einstellungen des Programms"},
    {"OPTIONS_ASSOCIATE", IDM_OPTIONS_ASSOCIATE, "&Verknüpfungen...", "Verknüpft Dateitypen mit dem Programm"},
    {"OPTIONS_COLORPALETTE", IDM_OPTIONS_COLORPALETTE, "&Farbpalette", "Zeigt oder verbirgt die Farbpalette"},
    {"OPTIONS_CROPOPTS", IDM_OPTIONS_CROPOPTS, "&Zuschneiden...", "Einstellungen zum Zuschneiden"},
    {"OPTIONS_DETAILWIN", IDM_OPTIONS_DETAILWIN, "&Detailfenster", "Zeigt oder verbirgt das Detailfenster"},
    {"OPTIONS_DIMOPTS", IDM_OPTIONS_DIMOPTS, "&Bemaßung...", "Einstellungen der Bemaßung"},
    {"OPTIONS_EDITOPTS", IDM_OPTIONS_EDITOPTS, "&Bearbeiten...", "Einstellungen zum Bearbeiten"},
    {"OPTIONS_FILEOPTS", IDM_OPTIONS_FILEOPTS, "&Dateien...", "Einstellungen für Dateien"},
    {"OPTIONS_HOTSPOTOPTS", IDM_OPTIONS_HOTSPOTOPTS, "&Hotspots...", "Einstellungen für Hotspots"},
    {"OPTIONS_LAYERSWIN", IDM_OPTIONS_LAYERSWIN, "&Inhaltsfenster", "Zeigt oder verbirgt das Inhaltsfenster"},
    {"OPTIONS_LINEPICK", IDM_OPTIONS_LINEPICK, "&Linienbreiten", "Zeigt oder verbirgt das Fenster der Linienbreiten"},
    {"OPTIONS_LOCALEOPTS", IDM_OPTIONS_LOCALEOPTS, "&Ländereinstellungen...", "Einstellungen für Einheiten und Zahlen"},
    {"OPTIONS_MEASUREMENTWIN", IDM_OPTIONS_MEASUREMENTWIN, "&Messfenster", "Zeigt oder verbirgt das Messfenster"},
    {"OPTIONS_STATUSBAR", IDM_OPTIONS_STATUSBAR, "&Statusleiste", "Zeigt oder verbirgt die Statusleiste"},
    {"OPTIONS_SYMBOLPALETTE", IDM_OPTIONS_SYMBOLPALETTE, "S&ymbolfenster", "Zeigt oder verbirgt das Symbolfenster"},
    {"OPTIONS_SYSTEMOPTS", IDM_OPTIONS_SYSTEMOPTS, "S&ystem...", "Einstellungen des Systems"},
    {"OPTIONS_TEXTOPTS", IDM_OPTIONS_TEXTOPTS, "&Text...", "Einstellungen für Text"},
    {"OPTIONS_TOOLBAR", IDM_OPTIONS_TOOLBAR, "&Werkzeugleiste", "Zeigt oder verbirgt die Werkzeugleiste"},
    {"OPTIONS_TOOLOPTS", IDM_OPTIONS_TOOLOPTS, "W&erkzeuge...", "Einstellungen der Werkzeuge"},
    {"OPTIONS_VIEWEDITBAR", IDM_OPTIONS_VIEWEDITBAR, "Ansichts- und &Bearbeitungsleiste", "Zeigt oder verbirgt die Ansichts- und Bearbeitungsleiste"},
    {"OPTIONS_VIEWOPTS", IDM_OPTIONS_VIEWOPTS, "&Ansicht...", "Einstellungen der Ansicht"},
    {"OPTIONS_VIEWRIBBON", IDM_OPTIONS_VIEWRIBBON, "Ansichts&leiste", "Zeigt oder verbirgt die Ansichtsleiste"},
    {"PAGE", IDM_PAGE, "&Seite", "Befehle für Seiten"},
    {"PAGE_ATTRIBUTES", IDM_PAGE_ATTRIBUTES, "A&ttribute...", "Zeigt die Attribute der Seite"},
    {"PAGE_CONTENTS", IDM_PAGE_CONTENTS, "&Inhalt...", "Zeigt den Inhalt des Dokuments"},
    {"PAGE_EXPORT", IDM_PAGE_EXPORT, "E&xportieren...", "Exportiert die Seite"},
    {"PAGE_FIRST", IDM_PAGE_FIRST, "&Erste", "Geht zur ersten Seite"},
    {"PAGE_FONTREMAP", IDM_PAGE_FONTREMAP, "&Schriftzuordnung...", "Ordnet die Schriften der Seite zu"},
    {"PAGE_GOTO", IDM_PAGE_GOTO, "&Gehe zu...", "Geht zu einer Seite"},
    {"PAGE_IMPORT", IDM_PAGE_IMPORT, "&Importieren", "Importiert Seiten"},
    {"PAGE_IMPORT_AFTER", IDM_PAGE_IMPORT_AFTER, "&Nach der aktuellen...", "Importiert Seiten nach der aktuellen"},
    {"PAGE_IMPORT_BEFORE", IDM_PAGE_IMPORT_BEFORE, "&Vor der aktuellen...", "Importiert Seiten vor der aktuellen"},
    {"PAGE_IMPORT_END", IDM_PAGE_IMPORT_END, "Am &Ende...", "Importiert Seiten am Ende"},
    {"PAGE_IMPORT_START", IDM_PAGE_IMPORT_START, "Am &Anfang...", "Importiert Seiten am Anfang"},
    {"PAGE_INFO", IDM_PAGE_INFO, "I&nformation...", "Zeigt Informationen zur Seite"},
    {"PAGE_LAST", IDM_PAGE_LAST, "&Letzte", "Geht zur letzten Seite"},
    {"PAGE_NEXT", IDM_PAGE_NEXT, "&Nächste", "Geht zur nächsten Seite"},
    {"PAGE_PREV", IDM_PAGE_PREV, "&Vorige", "Geht zur vorigen Seite"},
    {"PAGE_REMOVE", IDM_PAGE_REMOVE, "E&ntfernen", "Entfernt die Seite"},
    {"PAGE_REORDER", IDM_PAGE_REORDER, "&Umordnen...", "Ordnet die Seiten um"},
    {"PAGE_REPLACE", IDM_PAGE_REPLACE, "E&rsetzen...", "Ersetzt die Seite"},
    {"PAGE_SCAN_AFTER", IDM_PAGE_SCAN_AFTER, "Scannen &danach", "Scannt eine Seite nach der aktuellen"},
    {"PAGE_SCAN_BEFORE", IDM_PAGE_SCAN_BEFORE, "Scannen da&vor", "Scannt eine Seite vor der aktuellen"},
    {"PAGE_SCAN_REPLACE", IDM_PAGE_SCAN_REPLACE, "Scannen und &ersetzen", "Scannt eine Seite an Stelle der aktuellen"},
    {"PGNEW", IDM_PGNEW, "&Neue Seite", "Legt eine neue Seite an"},
    {"PGNEW_AFTER", IDM_PGNEW_AFTER, "&Nach der aktuellen", "Legt eine Seite nach der aktuellen an"},
    {"PGNEW_BEFORE", IDM_PGNEW_BEFORE, "&Vor der aktuellen", "Legt eine Seite vor der aktuellen an"},
    {"PGNEW_END", IDM_PGNEW_END, "Am &Ende", "Legt eine Seite am Ende an"},
    {"PGNEW_START", IDM_PGNEW_START, "Am &Anfang", "Legt eine Seite am Anfang an"},
    {"TOOL", IDM_TOOL, "&Werkzeug", "Werkzeuge zum Zeichnen"},
    {"TOOL_ANNO", IDM_TOOL_ANNO, "&Anmerkung", "Zeichnet eine Anmerkung"},
    {"TOOL_ARC", IDM_TOOL_ARC, "&Bogen", "Zeichnet einen Bogen"},
    {"TOOL_ARROW", IDM_TOOL_ARROW, "&Pfeil", "Zeichnet einen Pfeil"},
    {"TOOL_BOX", IDM_TOOL_BOX, "&Rechteck", "Zeichnet ein Rechteck"},
    {"TOOL_CIRC", IDM_TOOL_CIRC, "&Kreis", "Zeichnet einen Kreis"},
    {"TOOL_DIM", IDM_TOOL_DIM, "Be&maßung", "Zeichnet eine Bemaßung"},
    {"TOOL_ELIPS", IDM_TOOL_ELIPS, "&Ellipse", "Zeichnet eine Ellipse"},
    {"TOOL_ERASEAREA", IDM_TOOL_ERASEAREA, "Bereich &löschen", "Löscht einen Bereich des Rasters"},
    {"TOOL_FILL_ERASE", IDM_TOOL_FILL_ERASE, "Füllung lösch&end", "Füllt löschend"},
    {"TOOL_FILL_HATCH", IDM_TOOL_FILL_HATCH, "Füllung &schraffiert", "Füllt schraffiert"},
    {"TOOL_FILL_OPAQUE", IDM_TOOL_FILL_OPAQUE, "Füllung &deckend", "Füllt deckend"},
    {"TOOL_FILL_TRANSLUCENT", IDM_TOOL_FILL_TRANSLUCENT, "Füllung d&urchscheinend", "Füllt durchscheinend"},
    {"TOOL_FILL_TRANSPARENT", IDM_TOOL_FILL_TRANSPARENT, "Füllung &transparent", "Füllt nicht"},
    {"TOOL_HIGHLIGHT", IDM_TOOL_HIGHLIGHT, "Te&xtmarker", "Markiert mit dem Textmarker"},
    {"TOOL_HIGHLIGHTAREA", IDM_TOOL_HIGHLIGHTAREA, "Bereich &markieren", "Markiert einen Bereich"},
    {"TOOL_HOTSPOT", IDM_TOOL_HOTSPOT, "&Hotspot", "Zeichnet einen Hotspot"},
    {"TOOL_ICON", IDM_TOOL_ICON, "S&ymbolbild", "Setzt ein Symbolbild"},
    {"TOOL_LDSYM", IDM_TOOL_LDSYM, "Symbol l&aden...", "Lädt eine Symboldatei"},
    {"TOOL_LINE", IDM_TOOL_LINE, "&Linie", "Zeichnet eine Linie"},
    {"TOOL_PGON", IDM_TOOL_PGON, "&Vieleck", "Zeichnet ein Vieleck"},
    {"TOOL_PLINE", IDM_TOOL_PLINE, "Linien&zug", "Zeichnet einen Linienzug"},
    {"TOOL_RUBOUT", IDM_TOOL_RUBOUT, "Radier&er", "Radiert im Raster"},
    {"TOOL_SKETCH", IDM_TOOL_SKETCH, "&Freihand", "Zeichnet freihändig"},
    {"TOOL_SYMBOL", IDM_TOOL_SYMBOL, "&Symbol", "Setzt ein Symbol"},
    {"TOOL_TEXT", IDM_TOOL_TEXT, "&Text", "Schreibt einen Text"},
    {"TOOL_TOOLPREFS", IDM_TOOL_TOOLPREFS, "Werkzeug&einstellungen...", "Einstellungen des aktuellen Werkzeugs"},
    {"UTIL", IDM_UTIL, "&Hilfsmittel", "Befehle für Rasterseiten"},
    {"UTIL_CROP", IDM_UTIL_CROP, "&Zuschneiden", "Schneidet das Raster zu"},
    {"UTIL_CROP_AUTO", IDM_UTIL_CROP_AUTO, "&Automatisch zuschneiden", "Schneidet das Raster selbsttätig zu"},
    {"UTIL_CROP_SET", IDM_UTIL_CROP_SET, "Zuschnitt &festlegen", "Legt den Zuschnitt fest"},
    {"UTIL_CROP_SHIFT", IDM_UTIL_CROP_SHIFT, "Zuschnitt &verschieben", "Verschiebt den Zuschnitt"},
    {"UTIL_CROP_USER", IDM_UTIL_CROP_USER, "&Benutzerformat", "Schneidet auf ein Benutzerformat zu"},
    {"UTIL_DESKEW", IDM_UTIL_DESKEW, "&Geraderichten", "Richtet das Raster gerade"},
    {"UTIL_DESPECKLE", IDM_UTIL_DESPECKLE, "&Entflecken", "Entfernt Flecken aus dem Raster"},
    {"UTIL_MERGE", IDM_UTIL_MERGE, "Zusammen&führen...", "Führt die Ebenen zu einem Raster zusammen"},
    {"UTIL_RASTER", IDM_UTIL_RASTER, "&Rasterbearbeitung...", "Bearbeitet das Raster"},
    {"UTIL_RESIZE", IDM_UTIL_RESIZE, "&Größe ändern...", "Ändert die Größe des Rasters"},
    {"UTIL_UNDO", IDM_UTIL_UNDO, "&Rückgängig", "Macht die letzte Rasteränderung rückgängig"},
    {"VIEW", IDM_VIEW, "&Ansicht", "Befehle der Ansicht"},
    {"VIEW_1TO1", IDM_VIEW_1TO1, "&1:1", "Zeigt die Seite im Maßstab 1:1"},
    {"VIEW_ACTUAL", IDM_VIEW_ACTUAL, "&Originalgröße", "Zeigt die Seite in Originalgröße"},
    {"VIEW_ANNOTNS", IDM_VIEW_ANNOTNS, "&Anmerkungen", "Zeigt die Anmerkungen"},
    {"VIEW_DISPROWCOL", IDM_VIEW_DISPROWCOL, "&Zeile und Spalte", "Zeigt Zeile und Spalte"},
    {"VIEW_FIT", IDM_VIEW_FIT, "&Einpassen", "Passt die Seite in das Fenster ein"},
    {"VIEW_HAIRLINE", IDM_VIEW_HAIRLINE, "&Haarlinien", "Zeichnet mit Haarlinien"},
    {"VIEW_HTFIT", IDM_VIEW_HTFIT, "&Höhe einpassen", "Passt die Höhe der Seite ein"},
    {"VIEW_IMAGEINFO", IDM_VIEW_IMAGEINFO, "&Bildinformation...", "Zeigt Informationen zum Bild"},
    {"VIEW_INVERT", IDM_VIEW_INVERT, "&Invertieren", "Invertiert die Anzeige"},
    {"VIEW_MAGNIFY", IDM_VIEW_MAGNIFY, "&Vergrößern", "Vergrößert die Ansicht"},
    {"VIEW_MAX_ANNOTNS", IDM_VIEW_MAX_ANNOTNS, "Anmerkungen ö&ffnen", "Öffnet alle Anmerkungen"},
    {"VIEW_MEASURE", IDM_VIEW_MEASURE, "&Messen", "Misst in der Ansicht"},
    {"VIEW_MIN_ANNOTNS", IDM_VIEW_MIN_ANNOTNS, "Anmerkungen sch&ließen", "Schließt alle Anmerkungen"},
    {"VIEW_MIRROR", IDM_VIEW_MIRROR, "&Spiegeln", "Spiegelt die Ansicht"},
    {"VIEW_MONOCHROME", IDM_VIEW_MONOCHROME, "Ein&farbig", "Zeigt einfarbig"},
    {"VIEW_NEGATIVE", IDM_VIEW_NEGATIVE, "&Negativ", "Zeigt das Raster negativ"},
    {"VIEW_NEW", IDM_VIEW_NEW, "&Neue Ansicht", "Öffnet eine neue Ansicht"},
    {"VIEW_NEW_DEFAULT", IDM_VIEW_NEW_DEFAULT, "Neue &Standardansicht", "Öffnet eine neue Standardansicht"},
    {"VIEW_NEW_DUPLICATE", IDM_VIEW_NEW_DUPLICATE, "Ansicht &duplizieren", "Dupliziert die Ansicht"},
    {"VIEW_ORIGCOLOR", IDM_VIEW_ORIGCOLOR, "&Originalfarben", "Zeigt die Originalfarben"},
    {"VIEW_PREFS", IDM_VIEW_PREFS, "E&instellungen...", "Einstellungen der Ansicht"},
    {"VIEW_REDUCE", IDM_VIEW_REDUCE, "Ver&kleinern", "Verkleinert die Ansicht"},
    {"VIEW_REFRESH", IDM_VIEW_REFRESH, "A&uffrischen", "Zeichnet die Ansicht neu"},
    {"VIEW_REFWND", IDM_VIEW_REFWND, "Ü&bersichtsfenster", "Zeigt oder verbirgt das Übersichtsfenster"},
    {"VIEW_ROT_180", IDM_VIEW_ROT_180, "Um 1&80° drehen", "Dreht die Ansicht um 180°"},
    {"VIEW_ROT_CCW", IDM_VIEW_ROT_CCW, "&Links drehen", "Dreht die Ansicht nach links"},
    {"VIEW_ROT_CW", IDM_VIEW_ROT_CW, "&Rechts drehen", "Dreht die Ansicht nach rechts"},
    {"VIEW_SAMPLE", IDM_VIEW_SAMPLE, "Ab&tasten", "Zeigt das Raster abgetastet"},
    {"VIEW_SCALETOGRAY", IDM_VIEW_SCALETOGRAY, "&Graustufen", "Zeigt das Raster in Graustufen"},
    {"VIEW_VIEW_GRID", IDM_VIEW_VIEW_GRID, "Ra&ster zeigen", "Zeigt das Fangraster"},
    {"VIEW_SNAP_GRID", IDM_VIEW_SNAP_GRID, "Am Raster fan&gen", "Fängt Punkte am Raster"},
    {"VIEW_SNAP_ORTHO", IDM_VIEW_SNAP_ORTHO, "&Orthogonal fangen", "Fängt Punkte orthogonal"},
    {"VIEW_VTFIT", IDM_VIEW_VTFIT, "&Breite einpassen", "Passt die Breite der Seite ein"},
    {"VIEW_WIREFRAME", IDM_VIEW_WIREFRAME, "&Drahtmodell", "Zeichnet als Drahtmodell"},
    {"VIEW_ZOOM", IDM_VIEW_ZOOM, "&Zoom", "Vergrößert einen Ausschnitt"},
    {"VIEW_ZOOMCUSTOM", IDM_VIEW_ZOOMCUSTOM, "Zoom an&passen...", "Stellt den Maßstab ein"},
    {"WINDOW", IDM_WINDOW, "&Fenster", "Befehle für Fenster"},
    {"WINDOW_ARRANGE", IDM_WINDOW_ARRANGE, "&Symbole anordnen", "Ordnet die Symbole an"},
    {"WINDOW_CASCADE", IDM_WINDOW_CASCADE, "Ü&berlappend", "Ordnet die Fenster überlappend an"},
    {"WINDOW_CLOSE", IDM_WINDOW_CLOSE, "&Schließen", "Schließt das Fenster"},
    {"WINDOW_HIDE", IDM_WINDOW_HIDE, "&Ausblenden", "Blendet das Fenster aus"},
    {"WINDOW_HIDEOTHERS", IDM_WINDOW_HIDEOTHERS, "&Andere ausblenden", "Blendet die anderen Fenster aus"},
    {"WINDOW_SHOWALL", IDM_WINDOW_SHOWALL, "Alle &zeigen", "Zeigt alle Fenster"},
    {"WINDOW_TILE", IDM_WINDOW_TILE, "&Nebeneinander", "Ordnet die Fenster nebeneinander an"},
    {"WINDOW_TILESTRIPS", IDM_WINDOW_TILESTRIPS, "In St&reifen", "Ordnet die Fenster in Streifen an"},
    {"WINDOW_TILEVERTICAL", IDM_WINDOW_TILEVERTICAL, "&Untereinander", "Ordnet die Fenster untereinander an"},
};
static_assert(std::size(kCommands) == 253, "the command name table has 253 rows");

// The names of tarvex_commands.h, to check the rows against.
struct HeaderName {
  // Spelling taken from the header's list by the # operator. It has to equal the table's name
  // exactly, upper case and without "IDM_", or the check below fails.
  const char* name;
  // Wider than the id in NamedCommand; the comparison of the two promotes the 16-bit side, so no
  // value is lost in it.
  int32_t id;
};
// TARVEX_COMMAND_IDS applies the macro it is given to each name and id pair, so this array follows
// the header without being edited by hand. The helper macro is undefined right after the array to
// keep its name out of the rest of the code. The array is used only by the compile-time check.
constexpr HeaderName kHeaderNames[] = {
#define TARVEX_COMMAND_NAME(name, id) {#name, id},
    TARVEX_COMMAND_IDS(TARVEX_COMMAND_NAME)
#undef TARVEX_COMMAND_NAME
};

// Written out by hand because strcmp is not usable in a constant expression, and
// rowsAgreeWithHeader has to run in a static_assert. The comparison is case-sensitive, unlike the
// lookup in commandIdFromName. Both pointers must be non-null and point to terminated strings.
constexpr bool sameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so the two current characters are
  // equal only when both strings ended together. For "EDIT" and "EDIT_CUT" it stops after four
  // characters with the terminator against '_', which gives false.
  return *a == *b;
}

// Every row has the id the header gives its name, and the header names no
// command the table lacks.
constexpr bool rowsAgreeWithHeader() {
  // The loop below goes from table to header only, so by itself it would not notice an extra name
  // in the header. Equal counts close that gap as long as no row is entered twice: 253 different
  // rows that each match leave no header entry over.
  if (std::size(kHeaderNames) != std::size(kCommands)) return false;
  // Compares every row with every header entry, 253 times 253 or 64009 id comparisons, all of them
  // while compiling. Nothing of this is paid for at run time.
  for (const NamedCommand& c : kCommands) {
    // Starts as false for each row, so an id that the header does not contain at all fails in the
    // same way as a wrong name.
    bool found = false;
    // The search goes by id and then compares the name. It does not stop at a match, so if the
    // header gave one id to two names, the later entry would decide, and a row with the earlier
    // name would fail the check.
    for (const HeaderName& h : kHeaderNames)
      if (h.id == c.id) found = sameName(h.name, c.name);
    // One bad row is enough to reject the table. The static_assert reports only its general
    // message, not the row, so look first at the rows and header entries changed last.
    if (!found) return false;
  }
  return true;
}
// Holds table and header together at build time, which is why the lookups below can rely on the
// table alone and never consult the header's list.
static_assert(rowsAgreeWithHeader(), "the command name table and tarvex_commands.h agree");

// Text id of row 0, kind 0. It is the base in both directions, from row to id in commandTextId and
// from id to row in commandTableText, so changing it moves both together.
constexpr int32_t kFirstTextId = 4000;
// Number of text kinds, and the stride between rows. A further kind needs this value, the range
// test in commandTextId and the switch in commandTableText changed together, since the switch
// treats each remainder other than 0 and 1 as the tool tip.
constexpr int32_t kTextsPerRow = 3;
// Last valid id, inclusive: 4000 + 3 * 253 - 1 = 4758, which is the tool tip of row 252,
// WINDOW_TILEVERTICAL. It is computed from the table size, so it grows with the table.
constexpr int32_t kLastTextId = kFirstTextId + kTextsPerRow * static_cast<int32_t>(std::size(kCommands)) - 1;

// The tool tip of a menu text: without the key marker "&" and trailing dots.
std::string tipOf(const char* menuText) {
  // Built anew at each call, as the tool tip is not stored in the table. The caller must have
  // ruled out a null menuText, because the loop reads the first character straight away.
  std::string tip;
  // Drops each '&' wherever it stands, so "E&instellungen..." becomes "Einstellungen..." here, and
  // a doubled "&&" would vanish as well instead of leaving one sign. Dots go in the next step, and
  // only from the end, so a dot inside a text stays. The test for an empty string there keeps
  // back() valid for a text made of dots alone.
  for (const char* p = menuText; *p != '\0'; ++p)
    if (*p != '&') tip += *p;
  while (!tip.empty() && tip.back() == '.') tip.pop_back();
  // For "&Suchen..." the result is "Suchen"; for "&1:1" it is "1:1".
  return tip;
}

}  // namespace

// Returns the zero-based row index, not the id, because the text ids are calculated from the
// index. commandTextId and commandTableName both go through this function.
int32_t commandRowById(int32_t id) {
  // A linear search, so the order of the rows plays no part in finding an id. If two rows had the
  // same id, the first would win.
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (kCommands[i].id == id) return static_cast<int32_t>(i);
  // No row has this id. Callers must test for the negative value before they use the result as an
  // index into kCommands.
  return -1;
}

// Accepts a command in three forms: a number above 4096, a table name, or a table name with "IDM_"
// in front. Letter case does not matter in the names. A null pointer or an unknown name gives -1.
int32_t commandIdFromName(const char* name) {
  if (name == nullptr) return -1;
  // The number is tried before the name, so a numeric text never reaches the table when its value
  // is large enough.
  const int32_t number = QEL_OS_atoi(name);
  // Returned without a check that the table has a row for it, so "5000" gives 5000 even if no
  // command has that id; commandTableName would then answer null for it. The limit itself is
  // excluded: "4096" goes on to the name search, matches no row and ends as -1.
  if (number > 4096) return number;
  // Moves only the local pointer; the caller's string is not changed. The prefix is removed once,
  // so "idm_file_open" is searched as "file_open" and finds FILE_OPEN, while "IDM_IDM_FILE" is
  // searched as "IDM_FILE" and finds nothing.
  if (strncasecmp(name, "IDM_", 4) == 0) name += 4;
  // Compares whole names, so "FILE" finds the FILE row and not FILE_ACQUIRE, although both begin
  // the same way.
  for (const NamedCommand& c : kCommands)
    if (strcasecmp(c.name, name) == 0) return c.id;
  return -1;
}

// Turns a command id and a text kind (0 menu, 1 status bar, 2 tool tip) into a message id that
// commandTableText can resolve. The answer is -1 for an unknown kind, an unknown command or a row
// without texts.
int32_t commandTextId(int32_t id, int32_t kind) {
  // Keeps the result inside the three ids of its row. Without this test, kind 3 would yield the
  // menu text id of the next row.
  if (kind < 0 || kind > 2) return -1;
  // The index is needed here and not the command id, since the message ids are numbered by table
  // position.
  const int32_t row = commandRowById(id);
  // The order of the two tests matters: a row of -1 must be caught before it is used as an index.
  if (row < 0 || kCommands[row].menuText == nullptr) return -1;
  // CLR_FRAME is row 1, so its tool tip, kind 2, has the id 4000 + 1 * 3 + 2 = 4005.
  return kFirstTextId + row * kTextsPerRow + kind;
}

// Gives the name without its "IDM_" prefix, or null when no row has the id. Rows without texts
// have a name too, so a null here means something different from the -1 of commandTextId. The
// pointer refers to a string literal, so it stays valid for the whole run and must not be freed.
const char* commandTableName(int32_t id) {
  const int32_t row = commandRowById(id);
  return row < 0 ? nullptr : kCommands[row].name;
}

// The reverse of commandTextId: it finds row and kind from the message id alone. When it returns
// false, text keeps the value it had, so the caller has to look at the result and not at the
// string.
bool commandTableText(uint32_t msgid, std::string& text) {
  // Must come before the arithmetic below. msgid is unsigned, so an id under 4000 would wrap to a
  // huge number on subtraction and index far outside the table.
  if (msgid < static_cast<uint32_t>(kFirstTextId) || msgid > static_cast<uint32_t>(kLastTextId))
    return false;
  // The quotient is the row and the remainder in the switch is the kind. For 4005 the offset is 5:
  // 5 / 3 = 1 selects CLR_FRAME, and 5 % 3 = 2 selects the tool tip, "Rahmenfarbe".
  const NamedCommand& c = kCommands[(msgid - kFirstTextId) / kTextsPerRow];
  // An id can be inside the range and still have no text. DETAILWINDOWMENU_1TO1 is row 20, so 4060
  // to 4062 belong to it and all end here. commandTextId never hands out these ids.
  if (c.menuText == nullptr) return false;
  // The kinds must stay in the order that commandTextId documents by its sum: menu, status, tool
  // tip.
  switch ((msgid - kFirstTextId) % kTextsPerRow) {
    case 0: text = c.menuText; break;
    case 1: text = c.statusText; break;
    default: text = tipOf(c.menuText); break;
  }
  // Reached only after one of the three branches has assigned text.
  return true;
}

namespace {

// Pairs a key name from an accelerator text with its virtual-key code. Some names differ from the
// label on the key: PRIOR and NEXT are Page Up and Page Down, BACK is Backspace, CAPITAL is Caps
// Lock and MENU is Alt.
struct KeyName {
  const char* name;
  // Never 0 in the table, because keyCode uses 0 for a name it does not know.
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
// Counts spellings, not keys: DEL and DELETE share 0x2E, and INS and INSERT share 0x2D, so the 50
// names stand for 48 codes. A new alias raises this number like a new key does.
static_assert(std::size(kKeyNames) == 50, "50 key names");

}  // namespace

// Returns the virtual-key code of a named key, or 0 when the name is not in the table. Letters and
// digits are not listed, so "A" gives 0 and a caller has to treat such keys separately.
uint32_t keyCode(const std::string& key) {
  // An exact comparison, unlike the one for command names: "F5" gives 0x74, but "f5" and "VK_F5"
  // give 0. The caller must pass the name in upper case, without prefix and without surrounding
  // blanks.
  for (const KeyName& k : kKeyNames)
    if (key == k.name) return k.code;
  return 0;
}

}  // namespace cfg::ui
