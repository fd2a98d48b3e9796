/* The master list of file formats: every format the save dialogs can offer,
 * with what it can hold (bilevel, grey or deeper rasters, vectors, several
 * layers, several pages). Built at system start from the configured raster
 * formats and a fixed table; a query copies the formats that hold what an
 * object tree needs, so a colour page is never offered a bilevel format and
 * a page of several layers only the system's own document formats. */
#include <algorithm>
#include <cstring>
#include <utility>

#include "../kit/kit_state.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr uint32_t kNeedBits = 0xFFFu;
constexpr int32_t kFirstDocumentFormat = DOC_FORMAT_DAS_M;
constexpr int32_t kMultiPageOnly = DOC_FORMAT_DAS_WLD;  // offered only when pages are needed
constexpr int kNameSize = 81;            // names hold at most 80 bytes
// A configured list longer than this is taken as damaged (the preference
// indexes run from 1 to 66).
constexpr int kMaxConfigured = 1024;
// Trees deeper than this are not followed (a document set, documents,
// pages and layers need five levels).
constexpr int kMaxDepth = 64;

// The header library's save tests of the configured raster formats.
constexpr int32_t kTestSaveGrey8 = 1;
constexpr int32_t kTestSaveBilevel = 4;
constexpr int32_t kTestSaveDeep = 6;

struct FixedFormat {
  int32_t id;
  uint32_t msgid;
  const char* extension;
  uint32_t attributes;
};
constexpr FixedFormat kFixed[] = {
    {106, 358, "DWG", 0x1008}, {108, 359, "RDL", 0x1008}, {102, 357, "DXF", 0x1008}, {100, 352, "EDT", 0x1018},
    {112, 360, "WMF", 0x1008}, {DOC_FORMAT_DAS_M, 350, "DAS", 0x271F}, {DOC_FORMAT_DAS_M, 351, "CLF", 0x231F},
    {DOC_FORMAT_QMF, 348, "QMF", 0x1FFF}, {DOC_FORMAT_MULTIPAGE_TIFF, 354, "TIF", 0x1407}, {DOC_FORMAT_DCX, 355, "DCX", 0x1407}};

struct FormatListState {
  FileFormatRecord* master = nullptr;  // LstArray
  bool noDocumentFormats = false;
  bool noExternalLists = false;
};

FormatListState& formats() {
  static FormatListState s;
  return s;
}

// Fills a record: the name cut to 80 bytes, the extension to 3 letters.
FileFormatRecord makeRecord(int32_t id, const char* name, size_t nameLimit, const char* extension,
                            size_t extensionLimit, uint32_t attributes) {
  FileFormatRecord r{};
  r.formatId = id;
  if (name != nullptr) std::memcpy(r.name, name, strnlen(name, std::min<size_t>(nameLimit, sizeof r.name - 1)));
  if (extension != nullptr)
    std::memcpy(r.extension, extension,
                strnlen(extension, std::min<size_t>(extensionLimit, sizeof r.extension - 1)));
  r.attributes = attributes;
  return r;
}

bool append(FileFormatRecord** list, const FileFormatRecord& r) {
  const uint16_t n = lst_GetCount(*list);
  if (lst_Insert(reinterpret_cast<void**>(list), sizeof(FileFormatRecord), n, 1) != 0) return false;
  (*list)[n] = r;
  return true;
}

uint32_t rasterAttributes(int32_t index) {
  int32_t format = 0, dataType = 0, variant = 0;
  uint32_t bits = FMT_BUILT;
  if (CFG_CfgToHelHeader(index, &format, &dataType, &variant) != 0) return bits;
  if (HEL_TestAttrib(format, dataType, kTestSaveBilevel) == 1) bits |= FMT_HOLDS_BILEVEL;
  if (HEL_TestAttrib(format, dataType, kTestSaveGrey8) == 1) bits |= FMT_HOLDS_GREY8;
  if (HEL_TestAttrib(format, dataType, kTestSaveDeep) == 1) bits |= FMT_HOLDS_DEEP;
  return bits;
}

bool leftOut(const FileFormatRecord& r, uint32_t need, const FormatListState& s) {
  if (r.formatId == kMultiPageOnly && (need & FMT_HOLDS_PAGES) == 0) return true;
  if (s.noDocumentFormats && r.formatId >= kFirstDocumentFormat) return true;
  if (s.noExternalLists && (r.formatId == 200 || r.formatId == 202)) return true;
  return false;
}

// Bits per pixel of a raster layer: its colour table's, else its header's
// data type; unknown counts as deep so that no lossy format is offered.
int32_t layerBits(const ElsData* layer) {
  if (layer->palette != nullptr) return layer->palette->bitsPerPixel;
  return 24;
}

FormatNeedMask ownNeed(void* object) {
  if (OBJ_GetClass(object) != OBJCLASS_LAYER) return 0;
  const auto* layer = static_cast<const ElsData*>(object);
  const int32_t bits = layerBits(layer);
  switch (layer->kind) {
    case DOC_LAYER_RASTER:
      return bits < 2 ? FMT_HOLDS_BILEVEL : bits < 9 ? FMT_HOLDS_GREY8 : FMT_HOLDS_DEEP;
    case DOC_LAYER_RASTER2:
      return bits < 9 ? FMT_HOLDS_GREY8 : FMT_HOLDS_DEEP;
    default:
      return FMT_HOLDS_VECTOR;
  }
}

FormatNeedMask needOf(void* object, int depth) {
  if (object == nullptr || depth > kMaxDepth) return 0;
  FormatNeedMask need = ownNeed(object);
  void* first = OBJ_GetFirstChild(object);
  if (first != nullptr && OBJ_GetNextSibling(first) != nullptr) {
    const uint16_t cls = OBJ_GetClass(first);
    if (cls == OBJCLASS_NODE_257 || cls == OBJCLASS_NODE) need |= FMT_HOLDS_PAGES;
    if (cls == OBJCLASS_LAYER) need |= FMT_HOLDS_LAYERS;
  }
  for (void* child = first; child != nullptr; child = OBJ_GetNextSibling(child)) need |= needOf(child, depth + 1);
  return need;
}

}  // namespace

namespace tarvex::dlg {

void resetFormatList() {
  FormatListState& s = formats();
  lst_Free(reinterpret_cast<void**>(&s.master));
  s.noDocumentFormats = false;
  s.noExternalLists = false;
}

}  // namespace tarvex::dlg

extern "C" {

TARVEX_API int32_t DLG_BuildFormatList(void) {
  FormatListState& s = formats();
  const auto* file = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  int n = 0;
  for (const RasterEntry* e = file != nullptr ? file->rasterFormats : nullptr; e != nullptr && n < kMaxConfigured;
       e = e->next, ++n) {
    // A record that cannot be had is left out; the build goes on.
    append(&s.master, makeRecord(e->index, e->name, sizeof e->name, e->extension, 3, rasterAttributes(e->index)));
  }
  for (const FixedFormat& f : kFixed) {
    char name[kNameSize];
    MSG_LoadString(f.msgid, name, sizeof name);
    append(&s.master, makeRecord(f.id, name, kNameSize - 1, f.extension, 3, f.attributes));
  }
  return 0;
}

TARVEX_API int32_t DLG_DestroyFormatList(void) {
  lst_Free(reinterpret_cast<void**>(&formats().master));
  return 0;
}

TARVEX_API void dlg_SetFormatQueryOptions(int32_t noDocumentFormats, int32_t noExternalLists) {
  FormatListState& s = formats();
  s.noDocumentFormats = noDocumentFormats != 0;
  s.noExternalLists = noExternalLists != 0;
}

TARVEX_API FileFormatRecord* FMT_GetPossibleFormats(FormatNeedMask need) {
  FormatListState& s = formats();
  const uint32_t n = need & kNeedBits;
  FileFormatRecord* result = nullptr;
  const uint16_t count = lst_GetCount(s.master);
  for (uint16_t i = 0; i < count; ++i) {
    const FileFormatRecord& r = s.master[i];
    if ((r.attributes & n) != n || leftOut(r, need, s)) continue;
    // Out of memory: what was copied so far.
    if (!append(&result, r)) break;
  }
  s.noDocumentFormats = false;
  s.noExternalLists = false;
  return result;
}

TARVEX_API int32_t DLG_EditMasterListFormat(int32_t formatId, const char* name, const char* extension,
                                            uint32_t attributes) {
  const int32_t i = dlg_FindMasterFormat(formatId);
  if (i < 0) return -1;
  FileFormatRecord& r = formats().master[i];
  r = makeRecord(formatId, name, kNameSize - 1, extension, 3, attributes);
  return 0;
}

TARVEX_API int32_t dlg_FindMasterFormat(int32_t formatId) {
  const FormatListState& s = formats();
  const uint16_t count = lst_GetCount(s.master);
  for (uint16_t i = 0; i < count; ++i)
    if (s.master[i].formatId == formatId) return i;
  return -1;
}

TARVEX_API FormatNeedMask dlg_NeedMask(void* object) { return needOf(object, 0); }

TARVEX_API int32_t dlg_SortFormatsByName(FileFormatRecord* list) {
  const uint16_t count = lst_GetCount(list);
  // Neighbours swapped until a pass swaps nothing: equal names keep their order.
  for (bool swapped = true; swapped && count > 1;) {
    swapped = false;
    for (uint16_t i = 0; i + 1 < count; ++i) {
      if (std::strncmp(list[i].name, list[i + 1].name, sizeof list[i].name) > 0) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
      }
    }
  }
  return 0;
}

}  // extern "C"
