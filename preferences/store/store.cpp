/* The preference store: the numbered preference groups with their live
 * records, the dirty word, the initialisation file's name, opening and
 * closing the library (closing writes the dirty groups and the
 * most-recently-used list), the printer-device parser and the map between
 * preference raster format indexes and the header library's formats. */
#include <cstring>
#include <iterator>

#include "store_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_messages.h"

namespace cfg {

namespace {

constexpr const char* kSource = "cfg";

using Reader = void* (*)(int32_t);
using Writer = int32_t (*)(const void*, int32_t);

void* readGroup3(int32_t) {
  CFG_ClearDirty(CFG_DIRTY_GROUP3);
  return nullptr;
}
int32_t writeNothing(const void*, int32_t) { return 0; }

struct GroupRow {
  int32_t group;
  Reader reader;
  Writer writer;  // null: the group has no writer
  uint32_t dirtyBit;
};

constexpr GroupRow kGroups[] = {
    {0, CFG_ReadSystemPrefs, CFG_WriteSystemPrefs, CFG_DIRTY_SYSTEM},
    {1, CFG_ReadFilePrefs, CFG_WriteFilePrefs, CFG_DIRTY_FILE},
    {2, CFG_ReadViewEditPrefs, CFG_WriteViewEditPrefs, CFG_DIRTY_VIEWEDIT},
    {3, readGroup3, writeNothing, CFG_DIRTY_GROUP3},
    {4, CFG_ReadPrintPrefs, CFG_WritePrintPrefs, CFG_DIRTY_PRINT},
    {5, CFG_ReadWindowPrefs, CFG_WriteWindowPrefs, CFG_DIRTY_WINDOW},
    {6, CFG_ReadRelativePrefs, CFG_WriteRelativePrefs, CFG_DIRTY_RELATIVE},
    {7, CFG_ReadHpglPrefs, CFG_WriteHpglPrefs, CFG_DIRTY_HPGL},
    {8, CFG_ReadSessionPrefs, CFG_WriteSessionPrefs, CFG_DIRTY_SESSION},
    {9, CFG_ReadFaxPrefs, CFG_WriteFaxPrefs, CFG_DIRTY_FAX},
    {10, CFG_ReadDashTable, CFG_WriteDashTable, CFG_DIRTY_DASH},
    {11, CFG_ReadScanPrefs, nullptr, 0},
    {12, CFG_ReadAsciiTextPrefs, CFG_WriteAsciiTextPrefs, CFG_DIRTY_ASCIITEXT},
    {13, CFG_ReadToolPrefs, CFG_WriteToolPrefs, CFG_DIRTY_TOOL},
    {14, CFG_ReadFontXlatPrefs, CFG_WriteFontXlatPrefs, CFG_DIRTY_FONTXLAT},
    {15, CFG_ReadUiPrefs, CFG_WriteUiPrefs, CFG_DIRTY_UI},
    {16, CFG_ReadUtilityPrefs, CFG_WriteUtilityPrefs, CFG_DIRTY_UTILITY},
    {17, CFG_ReadPalettePrefs, CFG_WritePalettePrefs, CFG_DIRTY_PALETTE},
    {19, CFG_ReadDgnFontPrefs, nullptr, 0},
    {21, CFG_ReadTextSearchPrefs, CFG_WriteTextSearchPrefs, CFG_DIRTY_TEXTSEARCH},
    {22, CFG_ReadUnitsPrefs, CFG_WriteUnitsPrefs, CFG_DIRTY_UNITS},
};

const GroupRow* findGroup(int32_t group) {
  for (const GroupRow& row : kGroups)
    if (row.group == group) return &row;
  return nullptr;
}

// Groups written at close when dirty, in this order.
constexpr int32_t kCloseOrder[] = {8, 21, 17, 4, 5, 6, 15, 16};

}  // namespace

State::State() {
  system.defaults = builtinSystemPrefs();
  file.defaults = builtinFilePrefs();
  session.defaults = builtinSessionPrefs();
  window.defaults = builtinWindowPrefs();
  ui.defaults = builtinUiPrefs();
  palette.defaults = builtinPalettePrefs();
}

State& state() {
  static State s;
  return s;
}

int32_t finishWrite(int32_t status, uint32_t dirtyBit) {
  if (status == 0) CFG_ClearDirty(dirtyBit);
  else CFG_SetDirty(dirtyBit);
  return status;
}

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API uint32_t CFG_GetDirty(void) { return state().dirty; }
TARVEX_API void CFG_SetDirty(uint32_t bits) { state().dirty |= bits; }
TARVEX_API void CFG_ClearDirty(uint32_t bits) { state().dirty &= ~bits; }

TARVEX_API FileSpec* CFG_ResolveIniFile(int32_t* exists) {
  FileSpec& spec = state().iniFile;
  spec = FileSpec{};
  const char* name = QEL_GetINIFilename();
  if (name != nullptr) FLR_SplitPath(name, spec.directory, spec.name);
  spec.volume = 0;
  if (exists != nullptr) *exists = spec.name[0] != '\0' && FLR_FileExists(&spec) ? 1 : 0;
  return &spec;
}

TARVEX_API int32_t CFG_GetFileName(FileSpec** out, int32_t* exists) {
  if (out == nullptr) return -1;
  int32_t found = 0;
  *out = CFG_ResolveIniFile(&found);
  if (exists != nullptr) *exists = found;
  return 0;
}

TARVEX_API void* CFG_GetDefaults(int32_t group, int32_t reload) {
  const GroupRow* row = findGroup(group);
  if (row == nullptr) {
    MSG_LogMsg_Named(-1, MSG_CFG_UNKNOWN_GROUP_READ, group, 0, kSource, __LINE__);
    return nullptr;
  }
  return row->reader(reload);
}

TARVEX_API int32_t CFG_SetDefaults(int32_t group, const void* record, int32_t write) {
  const GroupRow* row = findGroup(group);
  if (row == nullptr || row->writer == nullptr) {
    MSG_LogMsg_Named(-1, MSG_CFG_UNKNOWN_GROUP_WRITE, group, 0, kSource, __LINE__);
    return -1;
  }
  return row->writer(record, write);
}

TARVEX_API int32_t CFG_OpenLib(void) { return 0; }

}  // extern "C"

namespace cfg {
namespace {

// The frame's window state into group 5: the tool windows and button boxes
// shown, the maximised flag and, unless maximised, the frame's rectangle.
// Written when the group is dirty or the state differs from the record.
void recordWindowState(HWND frame, const WindowPrefs& record, bool dirty) {
  WindowPrefs now = record;
  now.ribbon = COM_UI_IsButtonBox(1) != 0 ? 1 : 0;
  now.toolBar = COM_UI_IsButtonBox(2) != 0 ? 1 : 0;
  now.buttonBox3 = COM_UI_IsButtonBox(3) != 0 ? 1 : 0;
  now.status = COM_GetStatusWnd() != nullptr ? 1 : 0;
  now.detailWindow = COM_GetDetailWnd() != nullptr ? 1 : 0;
  now.lineWidthWindow = COM_GetLineWidthWnd() != nullptr ? 1 : 0;
  now.referenceWindow = COM_GetReferenceWindow() != nullptr ? 1 : 0;
  now.contentsWindow = COM_GetContentsWnd() != nullptr ? 1 : 0;
  now.symbolWindow = COM_GetSymbolWnd() != nullptr ? 1 : 0;
  now.measurementWindow = COM_GetMeasurementWnd() != nullptr ? 1 : 0;
  now.maximized = IsZoomed(frame) ? 1 : 0;
  now.layersWindow = 0;
  if (now.maximized == 0) {
    RECT r{};
    GetWindowRect(frame, &r);
    now.x = r.left;
    now.y = r.top;
    now.width = r.right - r.left;
    now.height = r.bottom - r.top;
  }
  const bool changed = now.x != record.x || now.y != record.y || now.width != record.width ||
                       now.height != record.height || now.ribbon != record.ribbon || now.toolBar != record.toolBar ||
                       now.buttonBox3 != record.buttonBox3 || now.status != record.status ||
                       now.detailWindow != record.detailWindow || now.lineWidthWindow != record.lineWidthWindow ||
                       now.referenceWindow != record.referenceWindow || now.contentsWindow != record.contentsWindow ||
                       now.symbolWindow != record.symbolWindow || now.measurementWindow != record.measurementWindow ||
                       now.maximized != record.maximized;
  if (dirty || changed) CFG_WriteWindowPrefs(&now, 1);
}

}  // namespace
}  // namespace cfg

extern "C" {

TARVEX_API int32_t CFG_CloseLib(void) {
  State& s = state();
  // With a minimised frame nothing of the window state is taken: a dirty
  // group 5 is written as its live record stands. Otherwise a "Save" other
  // than 1 keeps the section as the user left it (group 5 is not written),
  // and with "Save" 1 the frame's state is recorded.
  HWND frame = COM_GetFrameWnd();
  if (frame == nullptr || !IsIconic(frame)) {
    auto* window = static_cast<WindowPrefs*>(CFG_ReadWindowPrefs(0));
    if (window != nullptr && window->save != 1)
      CFG_ClearDirty(CFG_DIRTY_WINDOW);
    else if (window != nullptr && frame != nullptr)
      recordWindowState(frame, *window, (s.dirty & CFG_DIRTY_WINDOW) != 0);
  }
  // Library-owned objects of groups 0 and 8.
  if (s.system.defaultsCopied != 0 && s.system.live.hotspotIconLibrary != nullptr) {
    FreeLibrary(s.system.live.hotspotIconLibrary);
    s.system.live.hotspotIconLibrary = nullptr;
  }
  if (s.session.defaultsCopied != 0 && s.session.live.activeSymbolLayer != nullptr) {
    OBJ_DestroyObject(s.session.live.activeSymbolLayer);
    s.session.live.activeSymbolLayer = nullptr;
  }
  if (s.system.defaultsCopied != 0 && s.system.live.userAttributes != nullptr) {
    OBJ_DestroyObject(s.system.live.userAttributes);
    s.system.live.userAttributes = nullptr;
  }
  int32_t status = 0;
  for (int32_t group : kCloseOrder) {
    const GroupRow* row = findGroup(group);
    if ((s.dirty & row->dirtyBit) == 0) continue;
    if (row->writer(nullptr, 1) != 0) status = -1;
  }
  if (CFG_WriteMruList(nullptr, 1) != 0) status = -1;
  freeFileTables();
  freeTextTables();
  freeToolTables();
  freePrintTables();
  CFG_FreeXRefPaths();
  return status;
}

TARVEX_API char* CFG_ParseDeviceEntry(const char* entry, int32_t length, char* dest) {
  if (dest == nullptr || length <= 0) return dest;
  size_t n = static_cast<size_t>(length);
  if (entry == nullptr) entry = "";
  std::strncpy(dest, entry, n);
  // A full-length entry has no terminator of its own: the last byte ends it,
  // so that nothing is read beyond the length given.
  if (std::memchr(dest, '\0', n) == nullptr) dest[n - 1] = '\0';
  char* p = dest;
  for (int field = 0; field < 2; ++field) {
    char* comma = std::strchr(p, ',');
    if (comma == nullptr) return dest + std::strlen(dest);
    *comma = '\0';
    p = comma + 1;
    while (*p == ' ' || *p == '\t') ++p;
  }
  return p;
}

}  // extern "C"

extern "C" TARVEX_API void cfg_ResetState(void) {
  freeSystemTables();
  freeFileTables();
  freeTextTables();
  freeToolTables();
  freePrintTables();
  CFG_FreeXRefPaths();
  state() = State{};
}
