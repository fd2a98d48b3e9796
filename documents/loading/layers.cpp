/* Loading a layer's data when it is first needed: a raster layer gets its
 * header, its coordinate map and the raster the pipeline decodes; a vector
 * layer an edit descriptor that the import dispatcher fills; a text layer
 * one filled by the text importer. Afterwards the page's views in every
 * open window are brought up to date. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

// ELS_LoadLayerData returns this positive code on success, while the loaders it calls return 0. A
// caller that tests both kinds of result against zero would take a good load for a failure.
constexpr int32_t kLoaded = 4202;
constexpr int32_t kErrAlreadyLoaded = -4210;
constexpr int32_t kErrCannotOpen = -4214;
constexpr int32_t kErrUnreadable = -6405;

constexpr int32_t kHeaderNoFormat = 2402;     // the header library found no format for the file

constexpr uint32_t kTimeLoad = 3;   // "LoadTime" and "Load"
constexpr uint32_t kTimeLoadOnly = 2;

// Used for both axes when COM_GetLoadedRaster finds no raster for the layer, or the raster it
// finds has no map.
constexpr int32_t kDefaultVectorDpi = 1200;
constexpr uint32_t kReadOnlyBit = 0x20000;

// Shown messages clear the box bit afterwards: later failures of the same
// load are only logged.
void show(uint32_t msgid, int32_t code, intptr_t a1) {
  MSG_DispError_Named(-1, code, msgid, a1, 0, "elsload", 0);
  clearBoxMode();
}

void logged(uint32_t msgid, intptr_t a1 = 0) { MSG_LogMsg_Named(-1, msgid, a1, 0, "elsload", 0); }

void fileSpecOf(const FileRecord& record, FileSpec& spec) {
  spec = FileSpec{};
  copyText(spec.name, sizeof spec.name, record.fileName);
  copyText(spec.directory, sizeof spec.directory, record.directory);
  spec.volume = record.volume;
}

// A null spec, as a load from memory passes, gives an empty string. When the full name cannot be
// built, the bare file name stands in for it.
std::string fullName(const FileSpec* spec) {
  if (spec == nullptr) return {};
  char out[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(out, spec->directory, spec->name) != 0) return spec->name;
  return out;
}

// The text kind is left out so that ELS_LoadLayerStream passes it on to ELS_LoadTextLayer.
// ELS_ClearReadOnlyMark tests the same range of 2 to 8 without that exception.
bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8 && kind != DOC_LAYER_FTEXT; }

// Positions the stream at the layer's data; false when that fails.
bool seekToData(ElsData* layer, Stream* stream) {
  // Offset 0 leaves the stream where it stands. FLR_Seek takes a signed 32-bit position, so larger
  // offsets are refused before the cast could turn them negative, and success means that it
  // returns exactly the position asked for.
  const uint32_t offset = layer->file.dataOffset;
  if (offset == 0) return true;
  if (offset > 0x7FFFFFFFu) return false;
  return FLR_Seek(stream, static_cast<int32_t>(offset), FLR_SEEK_SET) == static_cast<int32_t>(offset);
}

// Name of a tagged file type as message 1407 shows it.
std::string taggedTypeName(TaggedFileType type) {
  uint32_t msgid = 0;
  switch (type) {
    case TFL_TYPE_W: case TFL_TYPE_L: case TFL_TYPE_d: msgid = 1409; break;
    case TFL_TYPE_M: case TFL_TYPE_B: msgid = 1410; break;
    case TFL_TYPE_D: msgid = 1411; break;
    case TFL_TYPE_e: msgid = 1408; break;
    default: msgid = 1408; break;
  }
  char text[26] = {};
  MSG_LoadString(msgid, text, sizeof text);
  return text;
}

// The header could not be read: which message fits the file, then the code.
int32_t headerFailed(ElsData* layer, Stream* stream, int32_t readStatus) {
  // Reading the header has moved the stream, and the file type is looked for at its very start.
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  TaggedFileType type = 0;
  const int tagged = TFL_ReadFileType(stream, &type);
  if (tagged != TFL_ERR_NOTTAGGED && tagged != TFL_ERR_SHORTREAD && tagged != TFL_ERR_TYPE) {
    const std::string name = taggedTypeName(type);
    MSG_DispError_Named(-1, -1, MSG_LOAD_AS_RASTER, reinterpret_cast<intptr_t>(name.c_str()),
                        reinterpret_cast<intptr_t>(layer->name), "elsload", __LINE__);
  } else {
    MSG_DispError_Named(-1, -1, MSG_FILE_DAMAGED, reinterpret_cast<intptr_t>(layer->name), 0, "elsload", __LINE__);
  }
  clearBoxMode();
  HEL_FreeHeader(layer->rasterHeader);
  // ELS_LoadRasterLayer reads a header only when this pointer is null, so clearing it lets a later
  // load start again and keeps the freed header from being used.
  layer->rasterHeader = nullptr;
  return readStatus == kHeaderNoFormat ? kErrUnreadable : -1;
}

// Keeps only the header of the layer's page of a multi-page file; false
// when the chain ends before it.
bool keepPageHeader(ElsData* layer) {
  const auto page = static_cast<int16_t>(layer->file.pageIndex);
  // Page numbers count from 0. A single header is accepted whatever the page number, and for page
  // 0 the chain stays as it is, since its first header is already the wanted one. Numbers above
  // 32767 turn negative in the cast and are treated like page 0.
  if (HEL_QueryNext(layer->rasterHeader) == nullptr || page <= 0) return true;
  for (int16_t p = 0; p < page; ++p) {
    // The successor is detached before its predecessor is freed, or the rest of the chain would be
    // out of reach. For page 2 of A, B, C, D the loop frees A and then B, and the step after it
    // cuts D off and frees it, leaving C. When the chain ends early, rasterHeader is left null.
    RastHeaderObject* next = HEL_SetNext(layer->rasterHeader, nullptr);
    HEL_FreeHeader(layer->rasterHeader);
    layer->rasterHeader = next;
    if (next == nullptr) return false;
  }
  if (RastHeaderObject* rest = HEL_SetNext(layer->rasterHeader, nullptr)) HEL_FreeHeader(rest);
  return true;
}

// The page's CAD context from a raster header's world rectangle.
void makeCadContext(ElsData* layer, const RastHeaderInfo& info, void** slot) {
  const double x0 = info.world[0], y0 = info.world[1], x1 = info.world[2], y1 = info.world[3];
  // A context already in the slot is kept, and a rectangle without width or height is refused
  // because the scales divide by both.
  if (slot == nullptr || *slot != nullptr || x1 - x0 == 0.0 || y1 - y0 == 0.0) return;
  ACADinfo* cad = EFL_CreateACADinfo(layer, 0);
  if (cad == nullptr) return;
  cad->extMinX = x0;
  cad->extMinY = y0;
  cad->extMaxX = x1;
  cad->extMaxY = y1;
  // Scales are pixels per world unit. With a width of 1000 and x from 10 to 20, xScale is 100 and
  // xOffset is -1000, so world x 10 lands on pixel 0. With a height of 500 and y from 2 to 7,
  // yScale is 100 and yOffset is -(500 + 200) = -700.
  cad->xScale = info.width / (x1 - x0);
  cad->yScale = info.height / (y1 - y0);
  cad->xOffset = mpl_DoubleToInt32Sat(std::round(-(cad->xScale * x0)));
  cad->yOffset = mpl_DoubleToInt32Sat(-(info.height + std::round(y0 * cad->yScale)));
  cad->transformSet = 1;
  *slot = cad;
}

void replacePalette(ElsData* layer, const ColourTable* from) {
  if (from == nullptr) return;
  // The copy is made before the old palette is freed, so a failed copy leaves the layer with the
  // palette it had.
  ColourTable* copy = QEL_CLOR_Copy(from);
  if (copy == nullptr) return;
  QEL_CLOR_Free(layer->palette);
  layer->palette = copy;
}

// The layer's map and display block of its default view from its header.
void placeRaster(ElsData* layer) {
  auto* display = tarvex::docViewGet<VPROP_DISPLAY>(nullptr, layer);
  auto* map = tarvex::docViewGet<VPROP_MAP>(nullptr, layer);
  const RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader);
  if (display == nullptr || map == nullptr || info == nullptr) return;
  // The display block gets the header's values first, because its rotation and mirror go into the
  // map in the next step. The extent is read from the map last, once resolution and location are
  // set.
  HEL_HdrToElem(layer->rasterHeader, display);
  MPL_SetElemMap(info->xResolution, info->yResolution, display->dspRotation, display->dspMirror, map);
  MPL_SetCOMPloc(0, 0, info->width, info->height, map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  // Mer lists both x limits and then both y limits, not two corners; updatePageViews relies on the
  // same order.
  layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
}

// The views of the layer's page in every window that shows its tree.
void updatePageViews(ElsData* layer) {
  void* page = OBJ_GetParent(layer);
  if (page == nullptr || !anyWindowViews()) return;
  void* windows = DOC_GetDocwins(page);
  const uint16_t count = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < count; ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    auto* pv = static_cast<PageViewData*>(findView(w, page));
    if (pv == nullptr || classOf(pv) != OBJCLASS_PAGE_VIEW) continue;
    auto* map = tarvex::docViewGet<VPROP_MAP>(w, layer);
    DisplayBlock& d = pv->display;
    if (d.dspAlign != 0 && map != nullptr) MPL_CenterImage(d.dspWidth, d.dspHeight, d.dspAlign, map);
    const MplRect extent{layer->extent.xmin, layer->extent.xmax, layer->extent.ymin, layer->extent.ymax};
    // An extent still marked empty must not be merged, or its marker value would be taken for a
    // real coordinate and distort the view's extent.
    if (layer->extent.xmin != DOC_MER_EMPTY) MPL_AdjustMER(&d.dspExtent, &extent);
    // The first raster layer loaded for a view becomes its reference, and later ones do not
    // replace it.
    if (layer->kind == DOC_LAYER_RASTER && pv->rasterRefLayer == nullptr) pv->rasterRefLayer = layer;
    // The flag starts at 1 and drops to 0 as soon as one layer of the page is found not loaded.
    // That search runs only when this layer is shown in the window; otherwise the flag stays 1.
    pv->allLoaded = 1;
    if (DOC_GetViewProperty(w, layer, VPROP_SHOWN) == 1) {
      for (ObjectHeader* c = static_cast<ObjectHeader*>(page)->firstChild; c != nullptr; c = c->nextSibling)
        if (ElsData* l = asLayer(c); l != nullptr && l->loaded == 0) pv->allLoaded = 0;
    }
  }
  // The window list is made for this call and must be released here; the views found through it
  // are not touched by that.
  OBJ_DestroyObject(windows);
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API void ELS_ClearReadOnlyMark(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr || l->kind < 2 || l->kind > 8) return;
  const auto* desc = static_cast<const EdtDesc*>(eel_GetEdtDesc(l));
  if (desc == nullptr) return;
  static constexpr int32_t kReadOnlyFormats[] = {2, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 19, 23};
  bool listed = false;
  for (int32_t f : kReadOnlyFormats) listed = listed || desc->formatCode1 == f;
  const FilePrefs* prefs = filePrefs();
  // The bit is cleared only when the format is in the table and the preference is non-zero. In
  // every other case the layer's permissions stay as they were.
  if (listed && prefs != nullptr && prefs->disableReadOnlyMods != 0) l->permissions &= ~kReadOnlyBit;
}

TARVEX_API int32_t ELS_LoadRasterLayer(void* layer, Stream* stream, void** importSlot) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr || stream == nullptr) return -1;
  // Data inside a larger file keeps the length recorded with its offset. Without an offset the
  // data is the whole stream, so its size is taken as the length.
  if (l->file.dataOffset != 0) {
    if (!seekToData(l, stream)) return -1;
  } else {
    l->file.dataLength = streamSizeOf(stream);
  }
  // Remembered before the header is read, since that moves the stream and the strips may have to
  // be read from here again.
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (l->rasterHeader == nullptr) {
    l->rasterHeader = HEL_AllocateHeader();
    if (l->rasterHeader == nullptr) {
      logged(MSG_HEADER_ALLOC_FAILED);
      return -1;
    }
    const SystemPrefs* s = systemPrefs();
    // The preview type has to be set before the header is read. ELS_LoadLayerData sets it back to
    // 0 once the layer has loaded.
    if (s != nullptr && (s->optMode & 16) != 0) HEL_SetPreviewType(l->rasterHeader, 1);
    const int32_t read = HEL_ReadHeader(l->rasterHeader, stream);
    if (read != 0) return headerFailed(l, stream, read);
    if (!keepPageHeader(l)) return -1;
  }
  placeRaster(l);
  const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
  if (info != nullptr) makeCadContext(l, *info, importSlot);
  // When the header gives a position for the first strip, the stream goes back to where the
  // layer's data began. Otherwise the decoder carries on from where reading the header stopped.
  if (info != nullptr && info->stripOffsets != nullptr && info->stripCount > 0 && info->stripOffsets[0] != 0)
    FLR_Seek(stream, start, FLR_SEEK_SET);
  void* raster = PIL_LoadRaster(stream, l->rasterHeader);
  if (raster == nullptr) {
    HEL_FreeHeader(l->rasterHeader);
    l->rasterHeader = nullptr;
    logged(MSG_RASTER_LOAD_FAILED);
    return -1;
  }
  l->dataObject = raster;
  if (info != nullptr) replacePalette(l, info->palette);
  // From now on ELS_LoadLayerFile returns 0 for this layer without opening its file.
  l->file.referenceKind = DOC_REF_LOADED;
  return 0;
}

TARVEX_API int32_t ELS_LoadVectorLayer(void* layer, Stream* stream, const FileSpec* spec, void** importSlot) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr || stream == nullptr) return -1;
  if (l->palette != nullptr) QEL_CLOR_SetDefault(l->palette, 1);
  if (!seekToData(l, stream)) return -1;
  // A descriptor the layer already has (a new layer's empty one) goes
  // first: the new one takes its place, and the old one's root group
  // would be left behind with its elements.
  EEL_DestroyEdtDesc(l);
  if (EEL_CreateEdtDesc(l, 2) == nullptr) {
    logged(MSG_CHANGE_RECORD_FAILED);
    return -1;
  }
  auto* map = tarvex::docViewGet<VPROP_MAP>(nullptr, l);
  int32_t xres = kDefaultVectorDpi, yres = kDefaultVectorDpi;
  // Taking over the raster's resolution gives both layers maps with the same number of units per
  // inch.
  if (void* raster = COM_GetLoadedRaster(l)) {
    const auto* rasterMap = tarvex::docViewGet<VPROP_MAP>(nullptr, raster);
    if (rasterMap != nullptr) {
      xres = MPL_GetXres(rasterMap);
      yres = MPL_GetYres(rasterMap);
    }
  }
  if (map != nullptr) MPL_SetElemMap(xres, yres, 0, 0, map);
  const int32_t result = EFL_ReadFile(l, stream, spec, importSlot);
  // Only negative results are failures; a positive one from the importer still ends in a return of
  // 0. On failure the partly filled descriptor is destroyed, so no half-read drawing stays on the
  // layer.
  if (result < 0) {
    EEL_DestroyEdtDesc(l);
    const intptr_t name = reinterpret_cast<intptr_t>(l->file.fileName);
    switch (result) {
      case -512: show(MSG_FILE_IN_USE, result, name); break;
      case -23: show(MSG_ACAD_R13_UNSUPPORTED, result, name); break;
      case -6406: case -6404: case -6403: show(MSG_NO_MEMORY, result, 0); break;
      case -6405: show(MSG_UNREADABLE_FILE, result, name); break;
      case -6401: show(MSG_FILE_DAMAGED, result, name); break;
      default: break;  // -6402 and the rest are reported by the importer
    }
    return result;
  }
  auto* desc = static_cast<EdtDesc*>(eel_GetEdtDesc(l));
  Mer mer{};
  if (desc != nullptr && desc->root != nullptr && map != nullptr &&
      EEL_GetObjectMer(reinterpret_cast<ElementRecord*>(desc->root), &mer, map) == 0) {
    const MplRect xwork{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
    MplRect work{};
    MPL_XWORKtoWORK(&xwork, &work);
    // The rectangle's limits are inclusive, hence the + 1: x from 10 to 109 is 100 wide. If the
    // elements' rectangle cannot be found, this block is skipped and the layer keeps its earlier
    // extent.
    MPL_SetCOMPloc(work.x0, work.y0, work.x1 - work.x0 + 1, work.y1 - work.y0 + 1, map);
    MplRect extent{};
    MPL_GetMER(&extent, map);
    l->extent = Mer{extent.x0, extent.x1, extent.y0, extent.y1};
  }
  l->file.referenceKind = DOC_REF_LOADED;
  if (desc != nullptr && EFL_IsFtextFormat(desc->formatCode1) != 0) {
    char id[COM_ID_SIZE] = {};
    COM_MakeID(l->file.fileName, id);
    // The name is replaced only while it still agrees with the file's id over the shorter of the
    // two, ignoring case. With the id PLAN, the names "plan" and "Plan-2" are replaced and "Roof"
    // is kept. An empty name compares zero characters and is replaced too.
    const size_t shorter = std::min(std::strlen(id), std::strlen(l->name));
    if (strncasecmp(id, l->name, shorter) == 0) {
      char labelled[81] = {};
      COM_MakeID2(l, labelled, sizeof labelled);
      copyText(l->name, sizeof l->name, labelled);
    }
  }
  return 0;
}

TARVEX_API int32_t ELS_LoadTextLayer(void* layer, Stream* stream) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr) return -1;
  EEL_DestroyEdtDesc(l);  // as for a vector layer: the old one would be left behind
  if (EEL_CreateEdtDesc(l, 2) == nullptr) {
    logged(MSG_CHANGE_RECORD_FAILED);
    return -1;
  }
  // Unlike the vector importer, any result other than 0 counts as a failure here.
  if (EFL_ReadTextFile(l, stream) == 0) {
    l->file.referenceKind = DOC_REF_LOADED;
    return 0;
  }
  EEL_DestroyEdtDesc(l);
  logged(MSG_FILE_DAMAGED, reinterpret_cast<intptr_t>(l->file.fileName));
  return -1;
}

TARVEX_API int32_t ELS_LoadLayerStream(void* layer, Stream* stream, const FileSpec* spec, void** importSlot) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr || stream == nullptr) return -1;
  if (l->kind == DOC_LAYER_UNKNOWN) {
    const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    // The raster formats are tried first, and the edit formats only when none fits. Each probe
    // moves the stream, so it is put back before the second probe and again before loading. If
    // neither probe succeeds, the kind stays unknown and the next load probes again.
    if (HEL_DetermineHeader(stream, nullptr) < 1) {
      FLR_Seek(stream, at, FLR_SEEK_SET);
      const std::string name = fullName(spec);
      const int32_t format = EFL_DetermineEditFile(stream, name.c_str());
      if (format == 1000 || format == 1001) {
        show(format == 1000 ? MSG_UNKNOWN_FILE_FORMAT : MSG_UNSUPPORTED_VARIANT, -1,
             reinterpret_cast<intptr_t>(name.c_str()));
        return -1;
      }
      l->kind = DOC_LAYER_EDIT;
    } else {
      l->kind = DOC_LAYER_RASTER;
    }
    FLR_Seek(stream, at, FLR_SEEK_SET);
  }
  // The context changes owner: the slot's old one is freed, the slot takes the layer's, and the
  // layer's pointer is cleared so that only one owner is left. makeCadContext then finds the slot
  // filled and leaves it alone. Without a slot the context stays with the layer.
  if (l->pendingCadContext != nullptr && importSlot != nullptr) {
    RMM_Free(*importSlot);
    *importSlot = l->pendingCadContext;
    l->pendingCadContext = nullptr;
  }
  if (l->kind == DOC_LAYER_RASTER) return ELS_LoadRasterLayer(l, stream, importSlot);
  if (isVectorKind(l->kind)) return ELS_LoadVectorLayer(l, stream, spec, importSlot);
  if (l->kind == DOC_LAYER_FTEXT) return ELS_LoadTextLayer(l, stream);
  // Layers of other kinds hold nothing a file could give them.
  return -1;
}

TARVEX_API int32_t ELS_LoadLayerFile(void* layer, void** importSlot) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr) return -1;
  QEL_TIME_Start(kTimeLoad, l->file.fileName);
  // Zero here means that there is no file to read, and ELS_LoadLayerData then goes on as after a
  // successful load.
  if (l->file.referenceKind != DOC_REF_FILE) return 0;
  FileSpec spec{};
  fileSpecOf(l->file, spec);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    show(MSG_CANNOT_OPEN_FILE, kErrCannotOpen, reinterpret_cast<intptr_t>(l->file.fileName));
    return kErrCannotOpen;
  }
  const int32_t result = ELS_LoadLayerStream(l, stream, &spec, importSlot);
  FLR_Close(stream);
  QEL_TIME_Stop(kTimeLoadOnly);
  QEL_TIME_Write(kTimeLoadOnly);
  return result;
}

TARVEX_API int32_t ELS_LoadLayerData(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr) return -1;
  if (l->dataObject != nullptr) {
    logged(MSG_ALREADY_LOADED);
    return kErrAlreadyLoaded;
  }
  // References of the resolver kinds must be resolved before ELS_LoadLayerFile looks at the
  // reference kind; a failure ends the load before any file is opened.
  if (l->file.referenceKind >= DOC_REF_RESOLVER_FIRST && ACL_ResolveGaccEntry(&l->file, l, 0) != 0) return -1;
  // The import context is kept in the page, so the page's layers share one slot. A layer whose
  // parent is no such node passes null, and makeCadContext then creates nothing.
  DasData* page = asNode(OBJ_GetParent(l));
  const int32_t result = ELS_LoadLayerFile(l, page != nullptr ? &page->writerBlock : nullptr);
  if (result != 0) {
    logged(MSG_ELEMENT_LOAD_FAILED);
    return result;
  }
  // Set before updatePageViews runs, which would otherwise count this layer as not loaded and
  // clear the views' allLoaded flag.
  l->loaded = 1;
  if (l->kind == DOC_LAYER_RASTER && l->rasterHeader != nullptr) HEL_SetPreviewType(l->rasterHeader, 0);
  // This has to follow the load, because it decides by the format code in the layer's edit
  // descriptor.
  ELS_ClearReadOnlyMark(l);
  updatePageViews(l);
  return kLoaded;
}

TARVEX_API int32_t ELS_LoadElementFromMemory(const void* block, uint32_t length, void* layer, void** importSlot) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(block, FLR_MODE_READ, length, &stream) != 0 || stream == nullptr) {
    tarvex::doc::show(MSG_CANNOT_OPEN_FILE, tarvex::doc::kErrCannotOpen, reinterpret_cast<intptr_t>(""));
    return tarvex::doc::kErrCannotOpen;
  }
  // Without a file spec, a format message shows an empty name. Only the layer's data is loaded
  // here: the loaded mark, the read-only bit and the page views are handled in ELS_LoadLayerData
  // alone.
  const int32_t result = ELS_LoadLayerStream(layer, stream, nullptr, importSlot);
  FLR_Close(stream);
  return result;
}

}  // extern "C"
