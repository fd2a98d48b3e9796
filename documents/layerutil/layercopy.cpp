/* Small layer operations: a copy of a layer that shares its data, reloading
 * the base raster of a raster layer from its file (also with the other bit
 * order), renaming a layer and pointing it at another file, the default
 * extension for saving a layer kind and the bookmark search. */
#include <cstdint>

#include "../docinternal.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

// A copy's permission word comes from its source, not from a creation rule.
constexpr int32_t kPermissionsOfCopy = 4;
// The bookmark search walks shown, undeleted elements and enters groups.
constexpr uint32_t kBookmarkMask = 0x593D;
constexpr int32_t kBookmarkType = 25;

// Data types reloaded with the other bit order, both ways.
constexpr struct {
  int32_t from;
  int32_t to;
} kMsbPairs[] = {{1, 2}, {21, 22}, {19, 20}, {36, 35}};

void fileSpecOf(const FileRecord& record, FileSpec& spec) {
  spec = FileSpec{};
  copyText(spec.name, sizeof spec.name, record.fileName);
  copyText(spec.directory, sizeof spec.directory, record.directory);
  spec.volume = record.volume;
}

// The layer's raster object: its raster data object of either class.
void* rasterObject(ElsData* l) {
  if (l == nullptr || l->dataObject == nullptr) return nullptr;
  const uint16_t cls = OBJ_GetClass(l->dataObject);
  return cls == OBJCLASS_NRAST_DATA || cls == OBJCLASS_RAST_DATA ? l->dataObject : nullptr;
}

// Steps shared by both reloads: open the layer's file, position it at the
// data, read the raster and chain it to the raster object as its base.
int32_t readBase(ElsData* l, void* object) {
  FileSpec spec{};
  fileSpecOf(l->file, spec);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_DispError_Named(-1, -1, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(l->file.fileName), 0, "elsutil", 0);
    clearBoxMode();
    return -1;
  }
  const uint32_t offset = l->file.dataOffset;
  if (offset != 0 &&
      (offset > 0x7FFFFFFFu || FLR_Seek(stream, static_cast<int32_t>(offset), FLR_SEEK_SET) != static_cast<int32_t>(offset))) {
    FLR_Close(stream);
    return -1;
  }
  HEL_SetPreviewType(l->rasterHeader, 0);
  void* raster = PIL_RasterLoad(stream, l->rasterHeader);
  FLR_Close(stream);
  if (raster == nullptr) {
    MSG_LogMsg_Named(-1, MSG_RASTER_LOAD_FAILED, 0, 0, "elsutil", 0);
    return -1;
  }
  RSL_SetNext(object, raster);
  if (const RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader)) RSL_SetNegative(raster, info->polarity);
  return 0;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API void* ELS_CreateCopy(void* layer) {
  using namespace tarvex::doc;
  ElsData* source = asLayer(layer);
  if (source == nullptr) return nullptr;
  FileSpec spec{};
  fileSpecOf(source->file, spec);
  auto* copy = static_cast<ElsData*>(DOC_CreateLayer(source->name, &spec, source->file.referenceKindAtCreation,
                                                     source->file.pageIndex, source->kind, kPermissionsOfCopy,
                                                     source->file.dataOffset));
  if (copy == nullptr) return nullptr;
  if (source->palette != nullptr) {
    if (ColourTable* palette = QEL_CLOR_Copy(source->palette)) {
      QEL_CLOR_Free(copy->palette);
      copy->palette = palette;
    }
  }
  DOC_SetViewProperty(nullptr, copy, VPROP_COLOUR, DOC_GetViewProperty(nullptr, source, VPROP_COLOUR));
  copy->permissions = source->permissions;
  if (source->dataObject != nullptr) {
    OBJ_AddReference(source->dataObject);
    copy->dataObject = source->dataObject;
  }
  if (source->rasterHeader != nullptr) {
    OBJ_AddReference(source->rasterHeader);
    copy->rasterHeader = source->rasterHeader;
  }
  copy->extent = source->extent;
  DOC_SetViewProperty(nullptr, copy, VPROP_MAP_COPY, DOC_GetViewProperty(nullptr, source, VPROP_MAP));
  return copy;
}

TARVEX_API int32_t ELS_ReloadBase(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  void* object = rasterObject(l);
  if (object == nullptr || l->rasterHeader == nullptr) return -1;
  if (RSL_GetNext(object) != nullptr) return -1;
  return readBase(l, object);
}

TARVEX_API int32_t ELS_ReloadAsMSB(void* layer) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  void* object = rasterObject(l);
  if (object == nullptr || l->rasterHeader == nullptr) return -1;
  // Every raster chained to the object goes: the base and those made from it.
  void* chained = RSL_GetNext(object);
  RSL_SetNext(object, nullptr);
  if (chained != nullptr) RSL_FreeRast(chained);
  HEL_SetPreviewType(l->rasterHeader, 0);
  RastHeaderInfo* info = HEL_QueryUsefulInfo(l->rasterHeader);
  if (info == nullptr) return -1;
  int32_t switched = -1;
  for (const auto& p : kMsbPairs) {
    if (info->dataType == p.from) switched = p.to;
    else if (info->dataType == p.to) switched = p.from;
  }
  if (switched < 0) return -1;
  info->dataType = switched;
  MSG_LogMsg_Named(0, MSG_RELOAD_AS_MSB, reinterpret_cast<intptr_t>(l->file.fileName), 0, "elsutil", 0);
  return readBase(l, object);
}

TARVEX_API int32_t ELS_BuildPreviews(void) { return 0; }

TARVEX_API void ELS_ModifyId(void* layer, const char* name, const FileSpec* file, uint32_t dataOffset) {
  using namespace tarvex::doc;
  ElsData* l = asLayer(layer);
  if (l == nullptr) return;
  if (name != nullptr) copyText(l->name, sizeof l->name, name);
  if (file != nullptr) {
    copyText(l->file.fileName, sizeof l->file.fileName, file->name);
    copyText(l->file.directory, sizeof l->file.directory, file->directory);
    l->file.volume = file->volume;
  }
  l->file.dataOffset = dataOffset;
}

TARVEX_API const char* ELS_GetDefaultExtension(int32_t kind) {
  using namespace tarvex::doc;
  FilePrefs* prefs = filePrefs();
  if (prefs == nullptr) return nullptr;
  switch (kind) {
    case 1: {
      // The output raster list is short; a damaged one must not loop.
      int guard = 0;
      for (RasterEntry* e = prefs->rasterFormats; e != nullptr && guard < 4096; e = e->next, ++guard)
        if (e->index == prefs->outputRasterFormat) return e->extension;
      return nullptr;
    }
    case 2: case 3: case 4: case 6: case 7: case 8:
      return prefs->overlayOutputExt;
    case 5:
      return prefs->textOutputExt;
    default:
      return nullptr;
  }
}

TARVEX_API int32_t ELS_BookmarkSearch(void* layer, const char* text) {
  using namespace tarvex::doc;
  if (asLayer(layer) == nullptr || text == nullptr) return 0;
  void* view = DOC_GetView(nullptr, layer);
  if (view == nullptr) return 0;
  const FindCriteria criteria[] = {{1, kBookmarkType}, {5, 0}, {9, reinterpret_cast<intptr_t>(text)}, {0, 0}};
  ElementRecord** found = EEL_FindObjectByCriteria(view, criteria, nullptr, kBookmarkMask);
  if (found == nullptr) return 0;
  const bool any = found[0] != nullptr;
  RMM_Free(found);
  return any ? 1 : 0;
}

}  // extern "C"
