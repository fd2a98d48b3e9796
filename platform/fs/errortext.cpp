/* The text of a last-error code, as a message box names the cause of a
 * failed file operation: in the language of the system's own messages, for
 * the codes the platform layer sets; any other code is named by its number. */
#include <stdio.h>

#include "tarvexplat.h"

namespace {

struct ErrorText {
  DWORD code;
  const char* text;
};

constexpr ErrorText kTexts[] = {
    {ERROR_FILE_NOT_FOUND, "Datei nicht gefunden"},
    {ERROR_PATH_NOT_FOUND, "Verzeichnis nicht gefunden"},
    {ERROR_ACCESS_DENIED, "keine Berechtigung"},
    {ERROR_INVALID_HANDLE, "ungültige Dateikennung"},
    {ERROR_NOT_ENOUGH_MEMORY, "nicht genügend Arbeitsspeicher"},
    {ERROR_NOT_SAME_DEVICE, "anderer Datenträger"},
    {ERROR_WRITE_FAULT, "Schreibfehler"},
    {ERROR_GEN_FAILURE, "Fehler des Geräts"},
    {ERROR_SHARING_VIOLATION, "Datei wird von einem anderen Vorgang verwendet"},
    {ERROR_FILE_EXISTS, "Datei existiert bereits"},
    {ERROR_INVALID_PARAMETER, "ungültiger Parameter"},
    {ERROR_BUFFER_OVERFLOW, "Dateiname zu lang"},
    {ERROR_DISK_FULL, "kein Speicherplatz mehr auf dem Datenträger"},
    {ERROR_FILENAME_EXCED_RANGE, "Dateiname zu lang"},
    {ERROR_DIR_NOT_EMPTY, "Verzeichnis ist nicht leer"},
    {ERROR_INVALID_NAME, "ungültiger Dateiname"},
};

}  // namespace

extern "C" {

PLAT_API const char* plat_ErrorText(DWORD code) {
  for (const ErrorText& t : kTexts)
    if (t.code == code) return t.text;
  static thread_local char other[48];
  snprintf(other, sizeof other, "Systemfehler %lu", static_cast<unsigned long>(code));
  return other;
}

}  // extern "C"
