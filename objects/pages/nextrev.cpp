/* Placing the result of a raster page utility: either on the page in place
 * of its base raster, keeping an undo copy of the page, or as the first page
 * of a new document (the next revision) that the frame window opens. */
#include <algorithm>
#include <cstring>

#include "pages_internal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex23.h"
#include "tarvexplat/win.h"
#include "tarvex_messages.h"

namespace tarvex::obj::pages {
namespace {

constexpr UINT kFrameMessage = 2224;
constexpr WPARAM kFrameOpenDocument = 1;
constexpr int32_t kRedrawData = 1034;
constexpr const char* kSource = "pageutil";

TslUtilityOperation operationHook = nullptr;

void showError(uint32_t msgid) { MSG_DispError_Named(0, 0, msgid, 0, 0, kSource, __LINE__); }

int32_t runOperation(MergeDocwinData* r, int32_t operation) {
  if (operationHook != nullptr) return operationHook(r, operation);
  switch (operation) {
    case 1: return TSL_PageMerge(r);
    case 2: return TSL_PageRaster(r);
    case 3: return TSL_PageDeskew(r);
    case 4: return TSL_PageDespeckle(r);
    case 5: return TSL_PageCrop(r);
    default: return -1;
  }
}

// Until the first utility runs: bilevel, or the colours of the base raster
// shown in the window.
void settleColourHint(void* window, MergeDocwinData* r) {
  if (r->colourHint != 0) return;
  r->colourHint = 2;
  if (window == nullptr || classOf(window) != OBJCLASS_DOCWIN) return;
  void* page = static_cast<DocwinData*>(window)->currentPage;
  PageViewData* pv = page != nullptr ? asPageView(DOC_GetView(window, page)) : nullptr;
  ElsData* base = pv != nullptr ? asLayer(pv->rasterRefLayer) : nullptr;
  if (base != nullptr && base->palette != nullptr && base->palette->colourCount > 0)
    r->colourHint = base->palette->colourCount;
}

FileSpec specOf(const FileRecord& f) {
  FileSpec spec{};
  static_assert(sizeof spec.name >= sizeof f.fileName);
  std::memcpy(spec.name, f.fileName, sizeof f.fileName);
  spec.name[sizeof spec.name - 1] = '\0';
  const size_t n = strnlen(f.directory, sizeof f.directory);
  std::memcpy(spec.directory, f.directory, std::min(n, sizeof spec.directory - 1));
  spec.volume = f.volume;
  return spec;
}

// The overlay layers of the page (kinds 4 and 6) as layers of the new node,
// each after the last one not marked deleted. False when one cannot be made.
bool addOverlays(DasData* node, void* page, bool* added) {
  *added = false;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr || (l->kind != 4 && l->kind != 6)) continue;
    const FileSpec spec = specOf(l->file);
    auto* copy = static_cast<ElsData*>(
        DOC_CreateLayer(node->name, &spec, DOC_REF_FILE, l->file.pageIndex, l->kind, 4, 0));
    if (copy == nullptr) return false;
    copy->permissions = l->permissions;
    if (OBJ_InsertObject(node, DOC_GetLastUndeletedChild(node), copy) != 0) {
      OBJ_DestroyObject(copy);
      return false;
    }
    *added = true;
  }
  return true;
}

}  // namespace
}  // namespace tarvex::obj::pages

extern "C" {

TARVEX_API void tsl_SetUtilityOperation(TslUtilityOperation operation) {
  tarvex::obj::pages::operationHook = operation;
}

TARVEX_API int32_t TSL_DocCreateNextRev(MergeDocwinData* record) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN) return -1;
  ElsData* source = asLayer(record->sourceLayer);
  if (source == nullptr || asNode(record->page) == nullptr) return -1;
  const FileSpec spec = specOf(source->file);
  void* made = nullptr;
  if (DAS_CreateAssoc(&made, source->name, &spec, source->file.pageIndex, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED) != 0 ||
      asNode(made) == nullptr) {
    OBJ_DestroyObject(made);
    return -1;
  }
  auto* node = static_cast<DasData*>(made);
  auto fail = [&]() {
    OBJ_DestroyObject(node);
    return -1;
  };
  node->file.referenceKind = DOC_REF_LOADED;
  node->file.referenceKindAtCreation = DOC_REF_FILE;
  FileSpec listSpec = spec;
  if (CLS_CreateCompList(source->name, &listSpec, source->file.pageIndex, node) != 0 || node->componentList == nullptr)
    return fail();
  auto* copy = static_cast<ElsData*>(OBJ_CopyObject(source));
  if (copy == nullptr) return fail();
  copy->loaded = 1;
  if (OBJ_InsertObject(node, nullptr, copy) != 0) {
    OBJ_DestroyObject(copy);
    return fail();
  }
  bool added = false;
  if (!addOverlays(node, record->page, &added)) return fail();
  if (added) node->kind = DOC_KIND_COMPLIST_PAGE;
  // The list holds what it was made with: loaded, nothing to save.
  auto* list = static_cast<ComponentList*>(node->componentList);
  list->loaded = 1;
  ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
  record->result = node;
  return 0;
}

TARVEX_API int32_t TSL_RasterUtility(void* window, MergeDocwinData* record, int32_t operation) {
  using namespace tarvex::obj;
  using namespace tarvex::obj::pages;
  if (record == nullptr || classOf(record) != OBJCLASS_MERGE_DOCWIN) return -1;
  settleColourHint(window, record);
  if (runOperation(record, operation) != 0) {
    if (record->error != 0) return 0;
    showError(MSG_DOCUMENT_EDIT_FAILED);
    return -1;
  }
  record->operation = operation;
  if (overwriteWanted()) {
    void* page = record->page;
    if (TSL_PageCopyData(page) != 0) {
      showError(MSG_PAGE_COPY_FAILED);
      return -1;
    }
    record->view = window != nullptr ? DOC_GetView(window, page) : nullptr;
    void* target = record->result != nullptr ? record->result : page;
    if (TSL_PageOverwrite(target, record) != 0) {
      showError(MSG_WINDOW_UPDATE_FAILED);
      return -1;
    }
    VIW_UpdateWindow(window, kRedrawData);
    return 0;
  }
  if (TSL_DocCreateNextRev(record) != 0) {
    showError(MSG_NEW_IMAGE_FAILED);
    return -1;
  }
  HWND frame = COM_GetFrameWnd();
  const LRESULT answer =
      frame != nullptr ? SendMessage(frame, kFrameMessage, kFrameOpenDocument, reinterpret_cast<LPARAM>(record->result))
                       : 0;
  // The frame holds its own reference to a document it opened.
  OBJ_DestroyObject(record->result);
  record->result = nullptr;
  if (answer == -1) {
    MSG_LogMsg_Named(0, MSG_DOCUMENT_ATTACH_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  return 0;
}

}  // extern "C"
