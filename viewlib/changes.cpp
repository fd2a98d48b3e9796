// Changes made through a document window and their saving: new empty
// layers, layers read from a file, the raster page utilities on the page
// shown, whether a document has unsaved changes, saving a document (in
// place when nobody prepared a target) or a copy of it or of a layer (where
// the user names when nobody prepared a target) and checking documents in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "viewlib_internal.h"
#include "tarvex_properties.h"

namespace tarvex::viw {

namespace {

constexpr int32_t kOperationRaster = 2;
constexpr int32_t kOperationDeskew = 3;
constexpr int32_t kOperationDespeckle = 4;
constexpr int32_t kOperationCrop = 5;

// State bits of TSL_GetObjectState.
constexpr int32_t kModifiedBit = 1;
constexpr int32_t kNewBit = 2;
// Nesting of sets, documents and pages walked for changes.
constexpr int kDepthLimit = 64;
// Numbered names tried for a page's new list file.
constexpr int kNumberedNames = 1000;
// The raster rotation a save keeps.
constexpr uint16_t kKeepRotation = 0xFFFF;

bool isPage(void* page) { return page != nullptr && OBJ_GetClass(page) == OBJCLASS_NODE; }

// The window after a change of the page's layers.
void layersChanged(DocwinData* r, void* page) {
  if (r == nullptr || page != r->currentPage) return;
  VIW_SetWindowText(r);
  invalidate(r, kRedrawLayers);
}

// Appends a layer as the page's last and shows it in the window.
int32_t appendLayer(DocwinData* r, void* page, void* layer) {
  if (OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer) != 0) {
    OBJ_DestroyObject(layer);
    return -1;
  }
  if (r != nullptr && pageViewOf(r, page) != nullptr) {
    if (DOC_GetView(r, layer) == nullptr) DOC_NewView(r, layer);
    DOC_SetViewProperty(r, layer, VPROP_SHOWN, 1);
  }
  layersChanged(r, page);
  return 0;
}

// Whether a layer holds anything a user made: raster data, elements, or
// (other kinds) whatever it was given.
bool holdsContent(void* layer) {
  const auto* l = static_cast<const ElsData*>(layer);
  if (isRasterKind(l->kind)) return l->dataObject != nullptr;
  if (isVectorKind(l->kind)) {
    const EdtDesc* d = eel_GetEdtDesc(layer);
    return d != nullptr && d->root != nullptr && d->root->firstChild != nullptr;
  }
  return true;
}

// A modified layer, or a new one holding content, under the node. A new
// empty layer (the edit layer a page is given when first shown) is no
// change of the user's. Nodes are walked to a fixed depth.
bool anyUnsaved(void* node, int depth) {
  if (node == nullptr || depth > kDepthLimit) return false;
  if (OBJ_GetClass(node) == OBJCLASS_LAYER) {
    const int32_t s = TSL_GetObjectState(node, 0);
    return (s & kModifiedBit) != 0 || ((s & kNewBit) != 0 && holdsContent(node));
  }
  if (OBJ_GetClass(node) != OBJCLASS_NODE) return false;
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c))
    if (anyUnsaved(c, depth + 1)) return true;
  return false;
}

bool isNode(void* object) {
  return object != nullptr && (OBJ_GetClass(object) == OBJCLASS_NODE || OBJ_GetClass(object) == OBJCLASS_NODE_257);
}

template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// The file a page is saved to in place: the list of its layers' files it
// was read from; for a page that is one file of its own (a scanned
// drawing, a page of a multi-page file) a new list beside that file, named
// after it (with the page's number for a page of a multi-page file), so
// that the file itself stays as it is and its layers, the drawn ones with
// them, are listed. A name another file has is not taken: "-2", "-3", ...
// follow the name. False when no name is free.
bool listTarget(DasData* page, FileSpec& spec) {
  spec = FileSpec{};
  const auto* list = static_cast<const ComponentList*>(page->componentList);
  const bool ownList = page->kind == DOC_KIND_COMPLIST_PAGE && list != nullptr && list->file.fileName[0] != '\0' &&
                       ACL_IsState(&page->file, ACL_STATE_MULTIPAGE, COM_IsDBIStartup()) == 0;
  if (ownList) {
    copyField(spec.name, list->file.fileName);
    copyField(spec.directory, list->file.directory);
    spec.volume = list->file.volume;
    return true;
  }
  std::string directory = page->file.directory;
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (directory.empty() && files != nullptr) directory = files->documentDir;
  std::string base = page->file.fileName;
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  if (base.empty()) base = page->name;
  for (char& c : base)
    if (c == '/' || c == '\\') c = '_';
  if (base.empty()) return false;
  const auto* parent = static_cast<const DasData*>(OBJ_GetParent(page));
  const bool onePageOfMany = page->file.pageIndex > 0 ||
                             (parent != nullptr && (parent->currentFormat == DOC_FORMAT_MULTIPAGE_TIFF ||
                                                    parent->currentFormat == DOC_FORMAT_DCX ||
                                                    parent->currentFormat == DOC_FORMAT_FAX));
  if (onePageOfMany) base += "-" + std::to_string(TSL_GetPageNumber(page));
  const std::string extension =
      files != nullptr ? std::string(files->docOutputExt, strnlen(files->docOutputExt, sizeof files->docOutputExt - 1))
                       : std::string();
  copyField(spec.directory, directory);
  for (int n = 1; n < kNumberedNames; ++n) {
    copyField(spec.name, base + (n > 1 ? "-" + std::to_string(n) : "") + (extension.empty() ? "" : "." + extension));
    if (FLR_FileExists(&spec) == 0) return true;
  }
  return false;
}

// Saves a node with its changes where it belongs: a page as the list of its
// layers (layers drawn on written as files of their own beside it, changed
// layers into their own files); a document stored in one file of the
// system's own into that file; the changed pages of any other document one
// by one, then the document's own file when it has one of the system's
// own. 0 saved (or nothing to save), -2 declined, -1 failed.
int32_t saveInPlace(void* node, int depth) {
  if (!isNode(node) || depth > kDepthLimit) return -1;
  auto* n = static_cast<DasData*>(node);
  if (!anyUnsaved(n, 0)) return 0;
  const std::string title = n->name;
  void* first = OBJ_GetFirstChild(n);
  if (first == nullptr || OBJ_GetClass(first) == OBJCLASS_LAYER) {
    FileSpec target{};
    if (!listTarget(n, target)) return -1;
    if (TSL_PrepareObjectForSave(n, &target, DOC_FORMAT_DAS_M, title.c_str(), kKeepRotation, nullptr) != 0)
      return -1;
    return TSL_SaveObject(n, 2, 0);
  }
  const bool ownFile = n->file.fileName[0] != '\0' &&
                       (n->currentFormat == DOC_FORMAT_QMF || n->currentFormat == DOC_FORMAT_DAS_M ||
                        n->currentFormat == DOC_FORMAT_DAS_WLD);
  if (!(ownFile && n->currentFormat == DOC_FORMAT_QMF)) {
    for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c)) {
      const int32_t r = saveInPlace(c, depth + 1);
      if (r != 0) return r;
    }
  }
  if (!ownFile || (TSL_GetObjectState(n, 1) & (kModifiedBit | kNewBit)) == 0) return 0;
  FileSpec target{};
  copyField(target.name, n->file.fileName);
  copyField(target.directory, n->file.directory);
  target.volume = n->file.volume;
  if (TSL_PrepareObjectForSave(n, &target, static_cast<int32_t>(n->currentFormat), title.c_str(), kKeepRotation,
                               nullptr) != 0)
    return -1;
  return TSL_SaveObject(n, 2, 0);
}

// A file record names its file as it did before.
void renameBack(FileRecord& record, const FileRecord& before) {
  std::memcpy(record.directory, before.directory, sizeof record.directory);
  std::memcpy(record.fileName, before.fileName, sizeof record.fileName);
  record.volume = before.volume;
}

// What a copy leaves as it was: the object's file record, its component
// list's (a node's), and its pending format and rotation.
struct KeptForCopy {
  FileRecord* record = nullptr;
  FileRecord before{};
  ComponentList* list = nullptr;
  FileRecord listBefore{};
  int32_t format = -1;
  uint16_t rotation = kKeepRotation;
};

KeptForCopy keptForCopy(void* object) {
  KeptForCopy k;
  if (OBJ_GetClass(object) == OBJCLASS_LAYER) {
    auto* l = static_cast<ElsData*>(object);
    k.record = &l->file;
    k.format = l->pendingFormat;
    k.rotation = l->pendingRotation;
  } else {
    auto* n = static_cast<DasData*>(object);
    k.record = &n->file;
    k.list = tarvex::tslGet<PROP_COMPONENT_LIST>(n);
    if (k.list != nullptr) k.listBefore = k.list->file;
    k.format = static_cast<int32_t>(n->pendingFormat);
  }
  k.before = *k.record;
  return k;
}

// A copy of a node or a layer under the name and format the user chooses
// in the Save As chooser (-2 when the user cancels). The chooser prepares
// the object and writes the chosen name into its file record, and the save
// names the copy in the records of a node and of its component list and
// marks a written layer saved; a copy leaves the object's files as they
// were, so those names (and a layer's whole record, its new or changed
// state with it: the layer itself is still unsaved) come back and the
// copy's target goes: a later save in place writes the object's own files
// again, never over the copy.
int32_t saveCopyAs(DocwinData* r, void* object) {
  GuiRef owner{};
  COM_InitGUI(&owner);
  if (r != nullptr) owner = r->guiRef;
  const KeptForCopy kept = keptForCopy(object);
  SavePageRequest request{};
  request.object = object;
  if (DLG_SaveAs(&owner, &request) != 1) return -2;
  const int32_t saved = TSL_SaveObject(object, 3, 1);
  if (OBJ_GetClass(object) == OBJCLASS_LAYER) *kept.record = kept.before;
  else renameBack(*kept.record, kept.before);
  if (kept.list != nullptr && kept.list == tarvex::tslGet<PROP_COMPONENT_LIST>(object))
    renameBack(kept.list->file, kept.listBefore);
  TSL_PrepareObjectForSave(object, nullptr, kept.format, nullptr, kept.rotation, nullptr);
  return saved;
}

// Whether nobody prepared a save target for a node or a layer.
bool unprepared(void* object) {
  if (isNode(object)) return static_cast<DasData*>(object)->pendingStorage == nullptr;
  return OBJ_GetClass(object) == OBJCLASS_LAYER && static_cast<ElsData*>(object)->pendingStorage == nullptr;
}

}  // namespace

int32_t runUtility(DocwinData* r, int32_t operation, void (*fill)(MergeDocwinData*, const void*), const void* data) {
  if (r == nullptr || r->currentPage == nullptr) return -1;
  MergeDocwinData* m = TSL_UtilInfoAlloc();
  if (m == nullptr) return -1;
  m->window = r;
  m->page = r->currentPage;
  m->view = pageViewOf(r, r->currentPage);
  m->guiRef = r->guiRef;
  fill(m, data);
  const int32_t result = TSL_RasterUtility(r, m, operation);
  OBJ_DestroyObject(m);
  if (result == 0 && extraOf(r) != nullptr) {
    VIW_SetWindowText(r);
    invalidate(r, kRedrawData);
  }
  return result == 0 ? 0 : -1;
}

}  // namespace tarvex::viw

using namespace tarvex::viw;

extern "C" {

TARVEX_API int32_t VIW_NewLayer(void* window, void* page, int32_t kind) {
  if (!isPage(page) || kind < 2 || kind > 8) return -1;
  void* layer = DOC_CreateNewLayer(static_cast<uint32_t>(kind), 3);
  if (layer == nullptr) return -1;
  return appendLayer(recordOf(window), page, layer);
}

TARVEX_API int32_t VIW_LayerAttributes(void* window, int32_t flag) {
  DocwinData* r = recordOf(window);
  if (r == nullptr || r->currentPage == nullptr) return 0;
  if (DLG_LayerInfo(r, flag) == 0) layersChanged(r, r->currentPage);
  return 0;
}

TARVEX_API int32_t VIW_ImportElement(void* window, void* page, const char* identifier, const FileSpec* file,
                                     int32_t kind, int32_t referenceKind) {
  if (!isPage(page) || file == nullptr || file->name[0] == '\0' || kind < 0) return -1;
  (void)identifier;  // names the document in the database; none here
  (void)referenceKind;  // the layer is read now: it refers to its file
  void* layer = DOC_CreateLayer(file->name, file, DOC_REF_FILE, 0, static_cast<uint32_t>(kind), 3, 0);
  if (layer == nullptr) return -1;
  if (ELS_LoadLayerData(layer) < 0 || static_cast<ElsData*>(layer)->dataObject == nullptr) {
    OBJ_DestroyObject(layer);
    return -1;
  }
  return appendLayer(recordOf(window), page, layer);
}

TARVEX_API int32_t VIW_PageDespeckle(void* window, int32_t speckleSize) {
  if (speckleSize < 1 || speckleSize > 30) return -1;
  return runUtility(recordOf(window), kOperationDespeckle,
                    [](MergeDocwinData* m, const void* d) { m->despeckleSize = *static_cast<const int32_t*>(d); },
                    &speckleSize);
}

TARVEX_API int32_t VIW_PageDeskew(void* window, float angle) {
  if (!std::isfinite(angle) || std::fabs(angle) > 45.0f) return -1;
  return runUtility(recordOf(window), kOperationDeskew,
                    [](MergeDocwinData* m, const void* d) { m->angle = *static_cast<const float*>(d); }, &angle);
}

TARVEX_API int32_t VIW_PageResizeUtil(void* window, double vertical, double ratio) {
  if (!std::isfinite(vertical) || !std::isfinite(ratio) || vertical <= 0.0 || ratio <= 0.0) return -1;
  if (!std::isfinite(vertical * ratio) || vertical * ratio > 100.0 || vertical > 100.0) return -1;
  // The page is rasterised at its base raster's resolution, so that the
  // factors change its size and not its resolution.
  DocwinData* r = recordOf(window);
  void* base = r != nullptr && r->currentPage != nullptr
                   ? tarvex::docViewGet<VPROP_RASTER_LAYER>(r, r->currentPage)
                   : nullptr;
  const auto* map = base != nullptr ? tarvex::docViewGet<VPROP_MAP>(r, base) : nullptr;
  if (map == nullptr || MPL_GetXres(map) <= 0 || MPL_GetYres(map) <= 0) return -1;
  struct Resize {
    int32_t xResolution, yResolution;
    double vertical, ratio;
  } const resize{MPL_GetXres(map), MPL_GetYres(map), vertical, ratio};
  // Rasterising multiplies the vertical scale by the record's x scale and
  // the horizontal-to-vertical ratio by its y scale.
  return runUtility(r, kOperationRaster,
                    [](MergeDocwinData* m, const void* d) {
                      const auto* f = static_cast<const Resize*>(d);
                      m->xResolution = f->xResolution;
                      m->yResolution = f->yResolution;
                      m->xScale = f->vertical;
                      m->yScale = f->ratio;
                    },
                    &resize);
}

TARVEX_API int32_t VIW_PageRasterUtil(void* window, int32_t xResolution, int32_t yResolution, int32_t mode,
                                      int32_t value1, int32_t value2) {
  if (xResolution <= 0 || yResolution <= 0 || xResolution > 100000 || yResolution > 100000) return -1;
  const int32_t values[5] = {xResolution, yResolution, mode, value1, value2};
  return runUtility(recordOf(window), kOperationRaster,
                    [](MergeDocwinData* m, const void* d) {
                      const auto* v = static_cast<const int32_t*>(d);
                      m->xResolution = v[0];
                      m->yResolution = v[1];
                      m->mode = v[2];
                      m->mergeValue1 = v[3];
                      m->mergeValue2 = v[4];
                    },
                    values);
}

TARVEX_API int32_t VIW_PageCrop(void* window, const MplRect* pageRect) {
  if (pageRect == nullptr || pageRect->x1 < pageRect->x0 || pageRect->y1 < pageRect->y0) return -1;
  return runUtility(recordOf(window), kOperationCrop,
                    [](MergeDocwinData* m, const void* d) { m->cropRect = *static_cast<const MplRect*>(d); },
                    pageRect);
}

TARVEX_API int32_t VIW_DetermineChange(void* root) { return anyUnsaved(root, 0) ? 1 : 0; }

TARVEX_API int32_t VIW_SaveDocument(void* window, void* node, int32_t mode) {
  if (node == nullptr || (mode != 2 && mode != 3)) return -1;
  // A node nobody prepared a target for is saved where it belongs, and a
  // copy of it where the user names; so is a copy of such a layer (a layer
  // saved, not copied, goes into its own file).
  const bool ask = unprepared(node);
  const int32_t saved = mode == 3 ? (ask ? saveCopyAs(recordOf(window), node) : TSL_SaveObject(node, 3, 0))
                        : ask && isNode(node) ? saveInPlace(node, 0)
                                              : TSL_SaveObject(node, 2, 0);
  if (saved == -2) return -2;
  if (saved != 0) return -1;
  // Titles lose their change mark.
  for (const auto& [r, e] : state().windows)
    if (!e.closing) VIW_SetWindowText(r);
  (void)window;
  return 0;
}

TARVEX_API int32_t VIW_CheckIn(HWND mdiClient, void* window, int32_t mode) {
  DocwinData* r = recordOf(window);
  if (r == nullptr && mode != 0) return 0;
  std::vector<void*> documents;
  if (r != nullptr) {
    documents.push_back(r->document);
  } else {
    for (const auto& [rec, e] : state().windows)
      if (!e.closing && (mdiClient == nullptr || e.mdiClient == mdiClient) && rec->document != nullptr)
        documents.push_back(rec->document);
  }
  bool ok = !documents.empty();
  for (void* doc : documents) {
    if (doc == nullptr || VIW_DetermineChange(doc) == 0) continue;
    if (VIW_SaveDocument(r, doc, 2) != 0 || VIW_DetermineChange(doc) != 0) ok = false;
  }
  if (ok && r != nullptr && r->frame != nullptr && IsWindow(r->frame)) InvalidateRect(r->frame, nullptr, FALSE);
  return ok ? 1 : 0;
}

TARVEX_API int32_t VIW_CheckInSet(intptr_t, intptr_t, intptr_t) { return VIW_CheckIn(nullptr, nullptr, 0); }

}  // extern "C"
