/* Multi-page raster writers: every page of a document, each a single raster
 * layer, into one DCX file of PCX pages or one multi-page TIFF file. The
 * pages go into a temporary file beside the target, which replaces the
 * target only when every page (and the DCX offset table) is written; the
 * layers are pointed at the new file only after that. */
#include <vector>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex_messages.h"

namespace qdf {
namespace {

// Writes a document's pages into one DCX or TIFF file through a single path, writeMultipage, which
// the two exported functions call with their kind. The list of PageEntry values carries the work:
// buildPageList fills in page and layer, writePages adds the place of each page in the file, and
// the last loop of writeMultipage uses these to update the records. Records are changed only after
// the commit, so a failed save leaves the layers naming their old files.
constexpr int32_t kErrNotSingleLayer = -5120;
constexpr int32_t kErrNotRaster = -5121;
// DOC_LoadAllData answers this when it loaded the data just for the save; loadPage turns it into
// loadedHere, and writePages then unloads the layer again.
constexpr int32_t kLoadedForSave = 4202;
// Negative, yet no failure: loadPage lets the save go on.
constexpr int32_t kLoadAccepted = -4210;
constexpr uint32_t kDcxMagic = 987654321;  // 0x3ADE68B1
constexpr int32_t kTiffLsb = 1;
constexpr int32_t kPcx = 10;
constexpr int32_t kPcxRunLength = 6;
constexpr int32_t kG4 = 2;
constexpr int32_t kPackBits = 10;

enum class Kind { Dcx, Tiff };

// The page and layer are borrowed from the document tree and are not freed here. Offset and length
// stay 0 until writePages has written the page.
struct PageEntry {
  DasData* page = nullptr;
  ElsData* layer = nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
};

bool isRasterKind(uint32_t kind) { return kind == DOC_LAYER_RASTER || kind == DOC_LAYER_RASTER2; }

// The pages to write, in order; 0 or a status.
int32_t buildPageList(void* node, std::vector<PageEntry>& entries) {
  if (QDF_PrepareDasForSave(node) == 0) return kFailed;
  void* first = OBJ_GetFirstChild(node);
  void* pages = nullptr;
  // A node with no children, or with a layer as its first child, is itself the only page, so it
  // gets a list of one. Otherwise its children are pages and DOC_GetPages collects them.
  if (first == nullptr || asLayer(first) != nullptr) {
    pages = OBJ_CreateList();
    if (pages != nullptr) OBJ_ListInsertObject(pages, 0, node);
  } else {
    pages = DOC_GetPages(first);
  }
  if (pages == nullptr) return kFailed;
  int32_t status = 0;
  for (uint16_t i = 0, n = OBJ_ListGetCount(pages); i < n && status == 0; ++i) {
    DasData* page = asNode(OBJ_ListGetObject(pages, i));
    if (page == nullptr || isDeleted(page->file)) continue;
    ElsData* layer = nullptr;
    int32_t undeleted = 0;
    for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
      ElsData* l = asLayer(c);
      // The empty edit layer a window gave the page is no layer of it.
      if (l == nullptr || isDeleted(l->file) || doc_IsUntouchedNewLayer(l) != 0) continue;
      // Only the first layer is kept, but the count goes on, so that two or more layers can be
      // told from one.
      if (++undeleted == 1) layer = l;
    }
    // This test must come first: with no layer at all, the pointer is null and the kind test would
    // read through it.
    if (undeleted != 1) status = kErrNotSingleLayer;
    else if (!isRasterKind(layer->kind)) status = kErrNotRaster;
    else entries.push_back(PageEntry{page, layer, 0, 0});
  }
  // Reached after an error as well, since the loop ends on a status instead of returning, so the
  // list is always released.
  OBJ_DestroyObject(pages);
  return status;
}

// Loads the page's layer when needed; 0, or the load's status. loadedHere
// tells that it was loaded only for this save.
int32_t loadPage(PageEntry& e, bool& loadedHere) {
  loadedHere = false;
  if (e.layer->file.referenceKind != DOC_REF_LOADED && e.layer->file.referenceKindAtCreation != DOC_REF_LOADED) {
    const int32_t r = DOC_LoadAllData(e.layer);
    if (r == kLoadedForSave) loadedHere = true;
    else if (r != 0 && r != kLoadAccepted) return r;
  }
  // The page is loaded as well, whether or not its layer needed loading; both special statuses
  // count as success here.
  const int32_t r = DOC_LoadAllData(e.page);
  return r == kLoadedForSave || r == kLoadAccepted ? 0 : r;
}

int32_t writePages(Kind kind, Stream* stream, std::vector<PageEntry>& entries) {
  TagWriter w(stream);
  if (kind == Kind::Dcx) {
    w.u32(kDcxMagic);
    // Reserves the offset table with one slot more than there are pages, for the closing zero.
    // Three pages take 4 + 4 * 4 = 20 bytes, so the first page starts at offset 20.
    for (size_t i = 0; i <= entries.size(); ++i) w.u32(0);
    if (!w.ok()) return w.status();
  }
  // Lives outside the loop because each TIFF page gets its address, so what one call leaves there
  // is seen by the next.
  uint32_t chainLink = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    PageEntry& e = entries[i];
    bool loadedHere = false;
    if (const int32_t r = loadPage(e, loadedHere); r != 0) return r;
    const int32_t start = w.position();
    int32_t r = 0;
    if (kind == Kind::Dcx) {
      r = PIL_SaveRastLayer(e.layer, stream, e.layer->rasterHeader, nullptr, kPcx, kPcxRunLength, 0, nullptr, nullptr,
                            nullptr, static_cast<int32_t>(i), nullptr);
    } else {
      // One bit per pixel selects kG4; deeper pixels, or a layer without a palette, select
      // kPackBits.
      const int32_t type = e.layer->palette != nullptr && e.layer->palette->bitsPerPixel == 1 ? kG4 : kPackBits;
      r = PIL_SaveRastLayer(e.layer, stream, e.layer->rasterHeader, nullptr, kTiffLsb, type, 0, nullptr, nullptr,
                            nullptr, static_cast<int32_t>(i), &chainLink);
    }
    // Done before the status is checked, so a layer loaded for this save is released even when
    // writing it failed.
    if (loadedHere) DOC_UnloadObject(e.layer);
    if (r != 0) return r;
    // Gives the page's end and also leaves the stream there for the next page. A start of 20 and
    // an end of 5020 make a length of 5000.
    const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
    if (start < 0 || end < start) return TFL_ERR_SHORTWRITE;
    e.offset = static_cast<uint32_t>(start);
    e.length = static_cast<uint32_t>(end - start);
  }
  if (kind == Kind::Dcx) {
    // Goes back behind the magic number to fill the reserved slots, now that the offsets are
    // known.
    if (FLR_Seek(stream, 4, FLR_SEEK_SET) != 4) return TFL_ERR_SHORTWRITE;
    for (const PageEntry& e : entries) w.u32(e.offset);
    w.u32(0);
  }
  return w.status();
}

int32_t writeMultipage(Kind kind, const FileSpec* target, void* node, int32_t ask) {
  DasData* root = asNode(node);
  if (root == nullptr || target == nullptr) return kFailed;
  std::vector<PageEntry> entries;
  // Comes before any question to the user, so a document that cannot be written this way fails
  // without asking about the target.
  if (const int32_t r = buildPageList(root, entries); r != 0) return r;
  if (entries.empty()) return kFailed;
  const std::string full = fullName(*target);
  const bool exists = FLR_FileExists(target) != 0;
  if (exists && ask != 0 && declines(MSG_REPLACE_FILE, reinterpret_cast<intptr_t>(full.c_str()))) return kDeclined;
  if (exists && FLR_FileWriteAble(target) == 0) {
    showError(MSG_FILE_CANNOT_WRITE, reinterpret_cast<intptr_t>(full.c_str()));
    return kFailed;
  }
  ReplacingFile file(*target);
  if (file.status() == FLR_REPLACE_ERR_TEMPORARY) {
    showError(MSG_NO_UNIQUE_NAME, 0);
    return kFailed;
  }
  if (file.stream() == nullptr) return kFailed;
  int32_t r = 0;
  {
    // The inner block ends the wait cursor before the commit.
    WaitCursor wait;
    r = writePages(kind, file.stream(), entries);
  }
  if (r != 0) return r;
  if (!file.commit()) return TFL_ERR_SHORTWRITE;
  for (size_t i = 0; i < entries.size(); ++i) {
    PageEntry& e = entries[i];
    ELS_ModifyId(e.layer, e.layer->name, target, 0);
    if (kind == Kind::Dcx) {
      e.layer->file.dataLength = e.length;
    } else {
      e.layer->file.dataLength = 0;
      // A TIFF page is found by its index, counted over the written pages only: if the second of
      // three pages is deleted, the third gets index 1.
      e.layer->file.pageIndex = static_cast<uint16_t>(i);
    }
    ACL_SetState(&e.layer->file, ACL_STATE_SAVED, 0);
    ACL_SetState(&e.page->file, ACL_STATE_SAVED, 0);
    if (auto* list = static_cast<ComponentList*>(e.page->componentList)) ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
  }
  ACL_SetState(&root->file, ACL_STATE_SAVED, 0);
  return 0;
}

}  // namespace
}  // namespace qdf

extern "C" {

TARVEX_API int32_t QDF_WriteDCXMultipage(const FileSpec* target, void* node, int32_t ask) {
  return qdf::writeMultipage(qdf::Kind::Dcx, target, node, ask);
}

TARVEX_API int32_t QDF_WriteTIFFMultipage(const FileSpec* target, void* node, int32_t ask) {
  return qdf::writeMultipage(qdf::Kind::Tiff, target, node, ask);
}

}  // extern "C"
