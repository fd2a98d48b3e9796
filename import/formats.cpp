/* Questions about format codes, answered from the import formats' table
 * (format_table.cpp): the status-line name, whether a format is formatted
 * text or a spreadsheet, and the status text a reader shows when it starts. */
#include <array>
#include <cstdio>
#include <cstring>

#include "format_table.h"
#include "tarvex08.h"
#include "tarvex22.h"

namespace tarvex::efl {
namespace {

// The loaded "Lese %s..." text, kept after its first use.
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
  if (!gReadStatusLoaded) {
    MSG_LoadString(1105, gReadStatusFormat, sizeof gReadStatusFormat);
    gReadStatusLoaded = true;
  }
  char name[80] = "";
  if (const uint32_t id = efl_FormatNameId(format); id != 0) MSG_LoadString(id, name, sizeof name);
  char text[80];
  // The format holds one %s; a longer text is cut at the buffer.
  const char* at = std::strstr(gReadStatusFormat, "%s");
  if (at == nullptr) {
    std::snprintf(text, sizeof text, "%s", gReadStatusFormat);
  } else {
    std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - gReadStatusFormat), gReadStatusFormat,
                  name, at + 2);
  }
  efl_StatusMsg(text);
}

}  // extern "C"
