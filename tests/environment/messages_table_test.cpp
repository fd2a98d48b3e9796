// The message table: a sample of ids from every subsystem against the texts
// that the system reports, and MSG_LoadString's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex22.h"

// Checks two ways of reading a message text by id: msg_TableText returns the stored text itself,
// while MSG_LoadString copies it into a caller's buffer and returns that buffer. The first sample
// runs each id through both, so the two must agree with the expected text and with each other; the
// second sample and the advise item range use the direct lookup alone. The remaining tests cover
// ids that have no text, unusable buffers, and cuts when the buffer is too small for the text.
TEST(MessageTable, SampleOfIdsHasTheirTexts) {
  // Texts with conversions such as %ld or %s are listed unexpanded, because neither lookup formats
  // them. Arguments are filled in by whoever uses the text, so changing a conversion in the table
  // also changes what those callers must pass.
  struct Case {
    uint32_t id;
    const char* text;
  } cases[] = {
      {2525, "Keine Information verfügbar."},
      {2440, "Kein Dateiname angegeben."},
      {1449, "Pooleintritserschöpfung für Objekt des Typ %lu"},
      {2434, "Ungültiger Datei Öffnungsmodus -> %ld"},
      {1357, "Ungültiger Eintrag Dateityp -> %ld"},
      {1664, "TARVEX.INI"},
      {1665, "TARVEX.CFG"},
      {2450, "TARVEX.LOG"},
      {2441, "%s: Fehler"},
      {2442, "%s: Warnung"},
      {2443, "%s"},
      {2444, "\r\n   Nachricht ist '%s'"},
      {2445, "\r\n\r\nLOG: %s,  Task %u,  Routine %u"},
      {2446, "\r\n\r\nERROR: %s,  Task %u,  Routine %u,  Error %d"},
      {2447, "\r\n\r\nWARNING: %s,  Task %u,  Routine %u,  Warning %d"},
      {2448, "\r\nTIME LOG: %s"},
      {2449, "\r\nFehler: System Prüfdatei Startzeit: %s"},
      {1441, "Unerwartetes Ende der QMF Datei"},
      {2600, "Punkte"},
      {1799, "Font Database"},
      {1368, "Unbekanntes Dateiformat"},
      {2645, "Vermisse Fall bei Kommando Test%ld"},
      {1135, "Das Bild ist zu groß für dieses Dateiformat."},
      {1111, "Konnte Kopf beim Lesen nicht erkennen."},
      {1045, "Fehler: ungültige G3 / G4 Daten in Zeile %ld gefunden - habe fortgesetzt"},
      {1141, "Tag Image File Format - LSB"},
      {1038, "Ungenügend Speicher."},
      {1355, "Ungültige Länge oder Breite in Kopf. Kann Bild nicht laden."},
      {1124, "Inkompatible Auflösung  %ld DPI.\nFortfahren mit speichern überschreibt alten Eintrag %ld DPI. Genauigkeit könnte leiden."},
      {1317, "Mischen von Breite %ld Pkt. wird auf %ld Pkt. gekürzt.\nDaten auf der rechten Seite gehen verloren."},
      {228, "Fehler bei der DDEML Initialisierung."},
      {1496, "kein(es)"},
      {2657, "TWAIN Fenster schon geöffnet (oder System Fehler erscheint)"},
      {407, "&1:1\tCtrl+F2"},
      {2529, "Fehler beim Ausführen der Dialogbox %s."},
      {483, "&OK"},
      {1340, "Prozent erledigt."},
      {340, "Sätze"},
      {2569, "N/A"},
      {1049, "Datei hat unbekanntes Datenformat und kann nicht gelesen werden."},
      {1118, "GIF Datei. GIF ist derzeit nicht installiert. Bitte fragen Sie Quentara Representate für dieser Filter."},
      {1251, "Microsoft Word v3.x bis v5.x Format"},
      {1079, "Zeichnug zu groß um Offsets anzupassen, setze Y-Offset auf 0."},
      {1650, "Deckend"},
      {38, "Falsche OLE2.DLLVersion.  erwarte %04lx, ist %04lx."},
      {2521, "DocWinDescOffset"},
      {1075, "      %ld Mehrfachdefinitionen des Linientyps %s"},
      {2514, "NotifyTV -- ChangePage"},
      {1336, "Fehler: Bild Breite %ld überschreitet max. Breite %ld."},
      {2626, "˛"},
  };
  for (const Case& c : cases) {
    char buf[MSG_TEXT_SIZE];
    // The buffer starts uninitialised, so the test stops here if the load fails instead of
    // comparing whatever the stack holds. MSG_TEXT_SIZE must have room for the longest text in the
    // sample, since a cut copy would fail the comparison below.
    ASSERT_EQ(MSG_LoadString(c.id, buf, sizeof buf), buf) << c.id;
    EXPECT_STREQ(buf, c.text) << c.id;
    EXPECT_STREQ(msg_TableText(c.id), c.text) << c.id;
  }
}

TEST(MessageTable, ProgressTextsDialogLabelsAndAutomationItems) {
  struct Case {
    uint32_t id;
    const char* text;
  } cases[] = {
      {21, "Mail"},
      {24, "cmc.dll"},
      {33, "Dokument wurde geändert. Jetzt aktuallisieren?"},
      {586, "Ikoniert vom Initial"},
      {682, "Ansicht"},
      {723, "Öffne Dateien vom Typ "},
      {775, "Vektor Stifte"},
      {1070, "AutoCAD Version nicht unterstützt: r13"},
      {1089, "Lese DGN Daten, %d%% erledigt"},
      {1091, "Schreibe RDL Datei, %d%% fertig"},
      {1109, "Dies ist eine MI Binärdatei. Kann derzeit nicht geladen werden"},
      {1126, "Bild enthält 'Run-length Encoded' Daten - wird von dieser Version nicht unterstützt."},
      {1427, "Ungültiges Ausgabeformat gewählt, wähle EDT."},
      {2478, "Imaging"},
      {2479, "System\tImaging"},
      {2480, "SysItems\tTopics\tStatus\tFormats\tHelp\tTopicItemList"},
      {2489, "_GetLayersDirtyStatus"},
      {2501, "NotifyTV -- HotspotPlaced"},
      {2508, "NotifyTV -- API In Use"},
      {2517, "NotifyTV -- TerminationRequest"},
      {2559, "Fehler aufgetreten in der Kopfstruktur."},
  };
  // A null from the lookup counts as a mismatch in EXPECT_STREQ, so an id without text is reported
  // and the loop goes on to the next one. Doubled percent signs, as in id 1089, stay doubled at
  // this stage.
  for (const Case& c : cases) EXPECT_STREQ(msg_TableText(c.id), c.text) << c.id;
}

TEST(MessageTable, EveryAdviseItemIdNamesANotification) {
  // The 23 advise items of the automation server are ids 2498 to 2520.
  for (uint32_t id = 2498; id <= 2520; ++id) {
    const char* text = msg_TableText(id);
    // Must stay an ASSERT: building a std::string from a null pointer in the next check is
    // undefined behaviour.
    ASSERT_NE(text, nullptr) << id;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the prefix anywhere later in the text does not count.
    EXPECT_EQ(std::string(text).rfind("NotifyTV -- ", 0), 0u) << id << ": " << text;
  }
}

TEST(MessageTable, IdsWithoutTextAnswerNullAndEmptyBuffer) {
  char buf[16] = "unchanged";
  for (uint32_t id : {2660u, 2817u, 0xFFFFFFFFu}) {
    // Refilled for each id, so that the empty string checked below comes from this call and not
    // from the one before it.
    std::strcpy(buf, "unchanged");
    EXPECT_EQ(MSG_LoadString(id, buf, sizeof buf), nullptr) << id;
    EXPECT_STREQ(buf, "") << id;
    EXPECT_EQ(msg_TableText(id), nullptr) << id;
  }
  // Id 2525 does have a text, so the null result here is due to the missing buffer and, in the
  // next call, to a size of 0, which leaves no room even for a terminator.
  EXPECT_EQ(MSG_LoadString(2525, nullptr, 10), nullptr);
  EXPECT_EQ(MSG_LoadString(2525, buf, 0), nullptr);
}

TEST(MessageTable, LoadStringCutsToSizeOnCharacterBoundaries) {
  char buf[64];
  // With no zero byte left in the buffer, the terminator that ends the first result has to be
  // written by the call.
  std::memset(buf, 'x', sizeof buf);
  // "Keine Information verfügbar." with room for 5 bytes and the terminator.
  ASSERT_EQ(MSG_LoadString(2525, buf, 6), buf);
  EXPECT_STREQ(buf, "Keine");
  // The cut falls inside "ü" (two bytes at offsets 22 and 23): the whole
  // character is left out.
  ASSERT_EQ(MSG_LoadString(2525, buf, 24), buf);
  // Size 24 leaves 23 bytes for text, which would end after offset 22, halfway through the "ü".
  // The result therefore stops at 22 bytes; one more byte of room, as in the next call, lets the
  // whole character in.
  EXPECT_STREQ(buf, "Keine Information verf");
  ASSERT_EQ(MSG_LoadString(2525, buf, 25), buf);
  EXPECT_STREQ(buf, "Keine Information verfü");
  // Size 1 holds just the terminator. That still counts as success and returns the buffer, unlike
  // size 0, which answers null.
  ASSERT_EQ(MSG_LoadString(2525, buf, 1), buf);
  EXPECT_STREQ(buf, "");
}
