/* Format codes: one table row per code with its status-line name, whether it
 * is a formatted-text or spreadsheet format, and the status text an office
 * reader shows when it starts. */
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tarvex08.h"
#include "tarvex22.h"

namespace tarvex::efl {
namespace {

struct FormatRow {
  int32_t code;
  uint32_t nameId;   // message id of the name, 0 for none
  bool ftext;        // formatted-text format
  bool spreadsheet;  // spreadsheet format
};

// Codes 0-27, then the outside-filter codes that have a name and a reader.
constexpr FormatRow kFormats[] = {
    {0, 2569, false, false},    {1, 1177, false, false},    {2, 1181, false, false},
    {3, 1179, false, false},    {4, 1170, false, false},    {5, 1182, false, false},
    {6, 1178, false, false},    {7, 1242, true, false},     {8, 1245, true, false},
    {9, 1184, false, false},    {10, 1246, false, false},   {11, 1247, false, false},
    {12, 1244, true, false},    {13, 1184, false, false},   {14, 1180, false, false},
    {15, 1263, true, false},    {16, 1235, false, false},   {17, 1243, true, false},
    {18, 1236, false, false},   {19, 1293, false, false},   {20, 0, false, false},
    {21, 0, false, false},      {22, 1265, true, true},     {23, 1181, false, false},
    {24, 0, false, false},      {25, 1266, true, false},    {26, 0, false, false},
    {27, 0, false, false},      {202, 1248, true, false},   {203, 1249, true, false},
    {204, 1250, true, false},   {205, 1251, true, false},   {206, 1252, true, false},
    {208, 1253, true, false},   {209, 1254, true, false},   {210, 1255, true, false},
    {211, 1256, true, false},   {213, 1257, true, false},   {214, 1258, true, false},
    {215, 1259, true, false},   {216, 1260, true, false},   {217, 1261, true, false},
    {218, 1262, true, false},   {220, 1264, true, true},    {221, 1267, true, true},
    {222, 1268, true, false},   {223, 1269, true, false},   {224, 1270, true, false},
    {225, 1271, true, false},   {226, 1272, true, false},   {227, 1273, true, false},
    {228, 1274, true, false},   {229, 1275, true, false},   {230, 1276, true, false},
    {231, 1277, true, false},   {232, 1278, true, false},   {233, 1279, true, false},
    {235, 1280, true, false},   {237, 1281, true, false},   {240, 1282, true, false},
    {242, 1283, true, false},   {243, 1284, true, false},   {244, 1285, true, false},
    {246, 1280, true, false},   {251, 1286, true, false},   {252, 1287, true, false},
    {254, 1288, true, false},   {259, 1289, true, false},   {260, 1290, true, false},
    {1000, 1176, false, false},
};

const FormatRow* findFormat(int32_t code) {
  for (const FormatRow& row : kFormats)
    if (row.code == code) return &row;
  return nullptr;
}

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
      MSG_LoadString(1105, gReadStatusFormat, sizeof gReadStatusFormat);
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
}

}  // extern "C"
