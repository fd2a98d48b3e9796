/* Questions about format codes, answered from the import formats' table
 * (format_table.cpp): the status-line name, whether a format is formatted
 * text or a spreadsheet, and the status text a reader shows when it starts. */
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "format_table.h"
#include "office/excel.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::efl {
namespace {

// The loaded "Lese %s..." text, kept after its first use; readers on two
// threads show their status through it, so it is locked.
std::mutex gReadStatusLock;
char gReadStatusFormat[80];
bool gReadStatusLoaded = false;

}  // namespace
}  // namespace tarvex::efl

using namespace tarvex::efl;

extern "C" {

TARVEX_API int32_t EFL_IsFtextFormat(int32_t format) {
  const FormatRow* row = findFormat(format);
  return row != nullptr && row->ftext ? 1 : 0;
}

TARVEX_API int32_t EFL_IsSpreadsheetFormat(int32_t format) {
  const FormatRow* row = findFormat(format);
  return row != nullptr && row->spreadsheet ? 1 : 0;
}

TARVEX_API uint32_t efl_FormatNameId(int32_t format) {
  const FormatRow* row = findFormat(format);
  return row != nullptr ? row->nameId : 0;
}

TARVEX_API void efl_ShowReadStatus(int32_t format) {
  char loaded[sizeof gReadStatusFormat];
  {
    const std::lock_guard<std::mutex> lock(gReadStatusLock);
    if (!gReadStatusLoaded) {
      MSG_LoadString(MSG_READING_NAME, gReadStatusFormat, sizeof gReadStatusFormat);
      gReadStatusLoaded = true;
    }
    std::memcpy(loaded, gReadStatusFormat, sizeof loaded);
  }
  char name[80] = "";
  if (const uint32_t id = efl_FormatNameId(format); id != 0) MSG_LoadString(id, name, sizeof name);
  char text[80];
  // The format holds one %s; a longer text is cut at the buffer.
  const char* at = std::strstr(loaded, "%s");
  if (at == nullptr) {
    std::snprintf(text, sizeof text, "%s", loaded);
  } else {
    std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - loaded), loaded, name, at + 2);
  }
  efl_StatusMsg(text);
}

TARVEX_API void efl_ResetCaches(void) {
  {
    const std::lock_guard<std::mutex> lock(gReadStatusLock);
    gReadStatusFormat[0] = '\0';
    gReadStatusLoaded = false;
  }
  efl_DwgXrefLookup(1);
  tarvex::efl::excel::resetNames();
}

}  // extern "C"
