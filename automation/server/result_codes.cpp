/* Result codes of the automation commands: each code's message text, the
 * commands that answer a code's text and the last error of the DDE server,
 * and the client's request for a code's text. */
#include <stdio.h>
#include <string.h>

#include <vector>

#include "server_internal.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::api {
namespace {

struct ResultText {
  uint32_t messageId;
  int32_t code;
  const char* text;
};

// Searched from the top; the row of zeros ends it and answers a code that
// is not in the table. The texts are this library's own string table: the
// numbers 2817-2852 name other texts in the environment's message table
// (the preferences' key names), as each module's strings are its own.
constexpr ResultText kResultTexts[] = {
    {2817, 0, "Erfolgreich."},
    {2818, -1, "Die Operation ist fehlgeschlagen."},
    {2819, -2, "Nicht genügend Speicher."},
    {2820, -4, "Ungültiger Argumentwert."},
    {2821, -6, "Unbekannte DDE-Funktion."},
    {2822, -7, "Der Befehlstext enthält keinen Befehl."},
    {2824, -13, "Der Vorgang wurde abgebrochen."},
    {2825, -223, "Der Text passt nicht in die angegebene Größe."},
    {2826, -224, "Kein Fenster für Benachrichtigungen gesetzt."},
    {2827, -14, "Keine Antwort vom Server."},
    {2828, -3, "Das Rahmenfenster ist gesperrt."},
    {2829, -5, "Falsche Anzahl von Argumenten."},
    {2830, -10, "Das angeforderte Element ist nicht verfügbar."},
    {2831, -9, "Keine passende Anmeldung gefunden."},
    {2832, -8, "Die Kennung bezeichnet kein Objekt der verlangten Art."},
    {2833, -101, "Die Datei enthält kein Dokument zum Öffnen."},
    {2834, -102, "Dokumentfenster nicht vorhanden."},
    {2835, -44, "Seite nicht vorhanden."},
    {2836, -45, "Ebene nicht vorhanden."},
    {2837, -46, "Das Dokumentfenster hat keine Ansicht dieser Seite."},
    {2838, -103, "Für das Dokument konnte kein Dokumentfenster angelegt werden."},
    {2839, -120, "Das angegebene Fensterhandle ist kein Fenster."},
    {2840, -130, "Nicht unterstützter Fehlercode."},
    {2841, -160, "Die Ansicht der aktuellen Seite hat keine aktive Vektorebene."},
    {2842, -11, "Unbekanntes Dateiformat oder Formatcode außerhalb des Bereichs."},
    {2843, -100, "Dateiname fehlt, ist leer oder zu lang."},
    {2844, -104, "Die Textsuche konnte nicht gestartet werden."},
    {2845, -221, "Ungültige Eigenschaftskennung."},
    {2846, -222, "Die Eigenschaft konnte nicht gesetzt werden."},
    {2847, -250, "Kein Client fängt Menübefehle ab."},
    {2848, -251, "Nicht unterstützter Fehlercode."},
    {2849, -252, "Menübefehlskennung außerhalb des Bereichs."},
    {2850, -253, "Menübefehlskennung nicht in der Menübefehlstabelle."},
    {2851, -15, "Die Ebene hat kein (weiteres) Vektorobjekt."},
    {2852, -16, "Die Objektkennung bezeichnet bereits ein Element der Ebene."},
    {0, 0, ""},
};
static_assert(std::size(kResultTexts) == 36);

// Offsets in the request block of "GetErrorMessage".
constexpr size_t kBlockCode = 45;
constexpr size_t kBlockSize = 47;
constexpr size_t kBlockText = 49;

}  // namespace

int32_t plainGetErrorMessage(unsigned char* block, uint32_t) {
  if (block == nullptr) return API_ERR_INVALID_ARGUMENT;
  const size_t blockSize = tarvex::bo::getU16(block);
  if (blockSize < kBlockText) return API_ERR_INVALID_ARGUMENT;
  const int16_t code = static_cast<int16_t>(tarvex::bo::getU16(block + kBlockCode));
  const size_t size = tarvex::bo::getU16(block + kBlockSize);
  // The text goes no further than the block the client sent.
  const size_t room = std::min(size, blockSize - kBlockText);
  if (room == 0) return API_OK;
  std::vector<char> scratch;
  if (!tarvex::allocates([&] { scratch.assign(room, '\0'); })) {
    return API_ERR_NO_MEMORY;
  }
  api_GetErrorText(code, static_cast<int32_t>(room), scratch.data());
  const size_t n = strnlen(scratch.data(), room - 1);
  memcpy(block + kBlockText, scratch.data(), n);
  block[kBlockText + n] = '\0';
  return API_OK;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API uint32_t api_ErrorMessageID(int32_t code) {
  for (const ResultText& row : kResultTexts)
    if (row.code == code || row.messageId == 0) return row.messageId;
  return 0;
}

TARVEX_API const char* api_ErrorText(int32_t code) {
  for (const ResultText& row : kResultTexts)
    if (row.code == code || row.messageId == 0) return row.text;
  return "";
}

TARVEX_API int32_t api_GetErrorText(int32_t code, int32_t size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  // Cut to size - 1 bytes, never inside a UTF-8 sequence.
  const char* text = api_ErrorText(code);
  size_t n = strnlen(text, static_cast<size_t>(size) - 1);
  if (n < strlen(text))
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  return 0;
}

TARVEX_API int32_t DDE_GETERRORMESSAGE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_OK;
  api_GetErrorText(QEL_OS_atoi(argv[0]), API_RESULT_SIZE, result);
  return API_OK;
}

TARVEX_API int32_t DDE_GETLASTDDEERROR(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  api_WriteResult(result, "GetLastDDEError", "%d", static_cast<int16_t>(api_GetLastDdeError()));
  return API_OK;
}

}  // extern "C"
