/* Save and Save As of a document window: the current page written as one
 * raster file, its raster layer with whatever is drawn over it. Save on a
 * page with an active raster layer writes over that layer's own file in its
 * own format; otherwise the user chooses the name and format. */
#include <cstring>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

constexpr int32_t kSave = 1028;
constexpr int32_t kSaveHelp = 1194;
constexpr uint32_t kRedrawAll = 1034;
constexpr const char* kSourceName = "morlsave";

// Frees the save record and puts the cursor back on every road out.
struct SaveRun {
  SaveInfo* info = TSL_SaveInfoAlloc();
  HCURSOR previous = nullptr;
  bool waiting = false;
  ~SaveRun() {
    if (waiting) SetCursor(previous);
    if (info != nullptr) TSL_SaveInfoFree(info);
  }
  void wait() {
    previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    waiting = true;
  }
};

RastHeaderInfo* headerOf(void* layer) {
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return nullptr;
  auto* els = static_cast<ElsData*>(layer);
  return els->rasterHeader != nullptr ? HEL_QueryUsefulInfo(els->rasterHeader) : nullptr;
}

// After the page's layers were replaced by the merged one, the view shows
// the same area: the visible rectangle goes to component units through the
// old base layer's map and back through the new layer's map once the
// view's map is made again.
void keepVisibleArea(DocwinData* window, void* page, void* layer, const MapRecord& before) {
  void* view = DOC_GetView(window, page);
  auto* display = tarvex::tslViewGet<VPROP_DISPLAY>(window, page);
  if (view == nullptr || display == nullptr || layer == nullptr) return;
  MplRect work{}, component{};
  MPL_PAGEtoWORK(&display->dspView, &work, &before);
  MPL_WORKtoCOMPneg(&work, &component, &before);
  // The view's viewport: the window's area the page is shown in.
  const MplRect viewport = display->dspClipRect;
  VDS_SetMap(page, view, display->dspZoomMode, 0.0f, nullptr, &viewport);
  const auto* now = tarvex::tslViewGet<VPROP_MAP>(window, layer);
  if (now == nullptr) return;
  MPL_COMPtoWORK(&component, &work, now);
  MPL_WORKtoPAGE(&work, &display->dspView, now);
  VDS_MoveViewport(view);
  VDS_SetDISPloc(page, view);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_SavePageOrView(void* windowObject, int32_t command) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return -1;
  auto* window = static_cast<DocwinData*>(windowObject);
  void* page = window->currentPage;
  if (page == nullptr || DOC_GetView(window, page) == nullptr) return -1;
  int32_t layers = 0;
  if (TSL_PageCountLayers(&layers, page) != 0 || layers < 1) return -1;
  SaveRun run;
  if (run.info == nullptr) return -1;
  SaveInfo& info = *run.info;
  info.page = page;
  info.window = window;
  void* raster = tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page);
  void* edit = tarvex::tslViewGet<VPROP_EDIT_LAYER>(window, page);
  void* base = raster != nullptr ? raster : edit != nullptr ? edit : OBJ_GetFirstChild(page);
  if (base == nullptr || OBJ_GetClass(base) != OBJCLASS_LAYER) return -1;
  auto* baseLayer = static_cast<ElsData*>(base);
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(window, base);
  // The base layer's map as it was: the visible area is carried over the
  // replacement of the page's layers through it.
  MapRecord before{};
  if (map != nullptr) before = *map;
  RastHeaderInfo* header = headerOf(raster);
  if (command == kSave && raster != nullptr && header != nullptr) {
    const FileRecord& file = static_cast<ElsData*>(raster)->file;
    static_assert(sizeof info.directory <= sizeof file.directory);
    memcpy(info.directory, file.directory, sizeof info.directory - 1);
    memcpy(info.fileName, file.fileName, sizeof info.fileName - 1);
    info.volume = file.volume;
    info.format = header->formatId;
    info.variant = header->dataType;
  } else {
    SaveRequest request{};
    request.owner = window->guiRef.window;
    request.object = page;
    const auto* palette = tarvex::tslViewGet<VPROP_PALETTE>(window, base);
    request.kind = baseLayer->kind == 1 && palette != nullptr && palette->bitsPerPixel > 1 ? 8 : 1;
    request.titleId = command == kSave ? MSG_PAGE_SAVE_TITLE : MSG_PAGE_SAVE_AS_TITLE;
    request.readOnly = 0;
    request.help = 1;
    request.formatId = -1;
    if (header != nullptr) {
      int32_t index = -1;
      if (CFG_HelToCfgHeader(header->formatId, header->dataType, &index) == 0) request.formatId = index;
    }
    if (baseLayer->file.fileName[0] != '\0') FLR_GetFullFilename(base, request.fileName);
    request.helpContext = kSaveHelp;
    if (DLG_SaveDialog(&request) != 0) return -1;
    if (request.cancelled != 0) return 0;
    if (FLR_SplitPath(request.fileName, info.directory, info.fileName) != 0) return -1;
    int32_t flag = 0;
    if (CFG_CfgToHelHeader(request.formatId, &info.format, &info.variant, &flag) != 0) return -1;
    info.volume = baseLayer->file.volume;
  }
  info.xResolution = map != nullptr ? MPL_GetXres(map) : 0;
  info.yResolution = map != nullptr ? MPL_GetYres(map) : 0;
  run.wait();
  if (TSL_PageMergeSave(&info) != 0) {
    MSG_DispError_Named(0, 0, MSG_FILE_NOT_SAVED, reinterpret_cast<intptr_t>(info.fileName), 0, kSourceName, 175);
    return -1;
  }
  char name[COM_ID_SIZE] = {};
  COM_MakeID(info.fileName, name);
  if (info.resultLayer != nullptr) {
    if (TSL_PageSaveOverwrite(&info) != 0) {
      MSG_DispError_Named(0, 0, MSG_PAGE_NOT_OVERWRITTEN, reinterpret_cast<intptr_t>(info.fileName), 0, kSourceName,
                          187);
      return -1;
    }
    TSL_SetProperty(page, PROP_NAME, reinterpret_cast<intptr_t>(name));
    keepVisibleArea(window, page, info.resultLayer, before);
  } else {
    TSL_SetProperty(page, PROP_NAME, reinterpret_cast<intptr_t>(name));
    if (FileRecord* record = doc_FileRecordOf(page)) {
      memcpy(record->directory, info.directory, sizeof info.directory);
      memcpy(record->fileName, info.fileName, sizeof record->fileName - 1);
    }
    FileSpec spec{};
    memcpy(spec.name, info.fileName, sizeof spec.name - 1);
    memcpy(spec.directory, info.directory, sizeof spec.directory - 1);
    spec.volume = baseLayer->file.volume;
    ELS_ModifyId(base, name, &spec, baseLayer->file.dataOffset);
  }
  if (auto* list = tarvex::tslGet<PROP_COMPONENT_LIST>(page)) {
    strncpy(list->title, name, sizeof list->title - 1);
  }
  VIW_UpdateWindow(window, kRedrawAll);
  return 0;
}

}  // extern "C"
