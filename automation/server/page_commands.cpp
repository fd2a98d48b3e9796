/* The pages and layers of the document in a window for clients: counts and
 * id lists of pages, of pages with unsaved changes and of layers, the id of
 * a numbered page, the number of a page, the parent of an object, and
 * moving the window to a page by number, by id, by an offset from the
 * current page or by a bookmark. Both halves of each pair. */
#include <algorithm>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Page and layer queries and window moves, offered twice: the plain functions take a binary
// request block, the DDE functions take text arguments. The block forms check that the block holds
// the fields, read them, call a shared helper and write the answer back into the block. Most text
// forms call the same helpers and print the answer; a few ask the object services themselves.
// Helpers return a status and fill their output pointers, which callers use after API_OK. The
// moves by number, offset, id and bookmark all end in showPage.
constexpr int32_t kNoPage = -44;
// Object state bits of unsaved changes: modified, new, deleted.
constexpr int32_t kUnsaved = 0x7;
// Request block offsets.
constexpr size_t kIdsAt = 47;

// Null gives 0, so an id that names nothing can go through the same class test as an object of the
// wrong kind.
uint16_t classOf(const void* o) { return o != nullptr ? OBJ_GetClass(o) : 0; }
// An id of 0 gives null without a lookup; helpers that let 0 stand for a window handle it
// themselves.
void* objectOfId(uint32_t id) { return id != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(id)) : nullptr; }

// The pages of the window's document in page order, or a status.
int32_t pagesOfWindow(uint32_t docwinId, std::vector<void*>* pages) {
  // Clearing first means that a caller's old entries do not survive a failure.
  pages->clear();
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  int32_t status = API_OK;
  void* list = pageListOf(w, &status);
  if (list == nullptr) return status;
  for (uint16_t i = 0, n = OBJ_ListGetCount(list); i < n; ++i) pages->push_back(OBJ_ListGetObject(list, i));
  // The list belongs to this function and must be destroyed. The pages in it are still used by the
  // caller afterwards, so the call that also destroys the listed objects would be wrong here.
  OBJ_DestroyObject(list);
  return API_OK;
}

int32_t numberOfPages(uint32_t docwinId, uint16_t* count) {
  // An id of 0 is resolved by docwinById; another id is looked up as a general object. That allows
  // two answers: an id that names nothing is API_ERR_NO_OBJECT, an object that is not a window is
  // API_ERR_NO_DOCWIN.
  void* o = docwinId == 0 ? static_cast<void*>(docwinById(0)) : objectOfId(docwinId);
  if (docwinId == 0 && o == nullptr) return API_ERR_NO_DOCWIN;
  if (o == nullptr) return API_ERR_NO_OBJECT;
  if (classOf(o) != OBJCLASS_DOCWIN) return API_ERR_NO_DOCWIN;
  auto* w = static_cast<DocwinData*>(o);
  // The document is reached through the root of the current page, so without that page there is
  // nothing to count.
  if (w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  *count = static_cast<uint16_t>(DOC_CountPages(OBJ_GetRoot(w->currentPage)));
  return API_OK;
}

// The page ids (all, or those with unsaved changes), at most capacity.
int32_t pageIds(uint32_t docwinId, bool dirtyOnly, size_t capacity, std::vector<uint32_t>* ids) {
  ids->clear();
  std::vector<void*> pages;
  const int32_t r = pagesOfWindow(docwinId, &pages);
  if (r != API_OK) return r;
  for (void* p : pages) {
    // Pages beyond the capacity are dropped without an error. With capacity 2 and unsaved changes
    // on pages 1, 3 and 5, the ids of pages 1 and 3 come back with API_OK.
    if (ids->size() >= capacity) break;
    // Other state bits do not count as unsaved: a state of 0x8 alone is skipped, 0x2 is kept.
    if (dirtyOnly && (TSL_GetObjectState(p, 1) & kUnsaved) == 0) continue;
    ids->push_back(objectIdOf(p));
  }
  return API_OK;
}

// The id of page n (0: the current page) of a window or of a tree node's
// document.
int32_t pageIdOfNumber(uint32_t objectId, uint16_t n, uint32_t* id) {
  void* o = objectOfId(objectId);
  DocwinData* w = nullptr;
  // For id 0 the lookup above gave null, so the window found here replaces it as the source of the
  // page list.
  if (objectId == 0 || classOf(o) == OBJCLASS_DOCWIN) {
    w = docwinById(objectId);
    if (w == nullptr) return API_ERR_NO_DOCWIN;
    o = w;
  } else if (!isTreeNode(o)) {
    return API_ERR_NO_OBJECT;
  }
  // A current page belongs to a window. For a tree node w is still null, so asking for page 0 of
  // it is refused.
  if (n == 0) {
    if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
    *id = objectIdOf(w->currentPage);
    return API_OK;
  }
  int32_t status = API_OK;
  void* list = pageListOf(o, &status);
  if (list == nullptr) return status;
  const uint16_t count = OBJ_ListGetCount(list);
  // The result is kept in a variable so that found and not found both pass the list's destruction
  // below. A number past the last page leaves it at API_ERR_FAILED.
  int32_t r = API_ERR_FAILED;
  // Page numbers start at 1 and list indexes at 0, so page 3 is read at index 2. The case n == 0
  // was dealt with above, so n - 1 cannot wrap.
  if (n <= count) {
    *id = objectIdOf(OBJ_ListGetObject(list, static_cast<uint16_t>(n - 1)));
    r = API_OK;
  }
  OBJ_DestroyObject(list);
  return r;
}

// The id may be 0 for the window docwinById(0) finds, a window for its current page, or a node
// taken as it is. Objects of other classes are refused.
int32_t pageNumber(uint32_t objectId, uint16_t* number) {
  void* page = nullptr;
  if (objectId == 0) {
    DocwinData* w = docwinById(0);
    if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
    page = w->currentPage;
  } else {
    void* o = objectOfId(objectId);
    if (o == nullptr) return API_ERR_NO_OBJECT;
    if (classOf(o) == OBJCLASS_NODE) {
      page = o;
    } else if (classOf(o) == OBJCLASS_DOCWIN) {
      page = static_cast<DocwinData*>(o)->currentPage;
      if (page == nullptr) return API_ERR_NO_DOCWIN;
    } else {
      return API_ERR_NO_OBJECT;
    }
  }
  *number = static_cast<uint16_t>(TSL_GetPageNumber(page));
  return API_OK;
}

int32_t parentOf(uint32_t objectId, uint32_t* id) {
  void* o = objectOfId(objectId);
  if (o == nullptr) return API_ERR_NO_OBJECT;
  void* parent = OBJ_GetParent(o);
  // The top node of a tree has no parent and so gets the same status as an unknown id.
  if (parent == nullptr) return API_ERR_NO_OBJECT;
  *id = objectIdOf(parent);
  return API_OK;
}

// The count covers all children of the page, while the ids stop at capacity: five children with
// capacity 3 give three ids and a count of 5.
void layerIdsOf(void* page, size_t capacity, std::vector<uint32_t>* ids, uint16_t* count) {
  ids->clear();
  uint16_t n = 0;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c), ++n)
    if (ids->size() < capacity) ids->push_back(objectIdOf(c));
  *count = n;
}

int32_t numberOfLayers(uint32_t docwinId, uint32_t pageId, uint16_t* count) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, pageId);
  if (page == nullptr || classOf(page) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  // The data is loaded before the walk so that children which appear through loading are counted
  // too.
  if (DOC_LoadAllData(page) != 0) return API_ERR_FAILED;
  uint16_t n = 0;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) ++n;
  *count = n;
  return API_OK;
}

// The window shows the page (clients told when it is another one).
void showPage(DocwinData* w, void* page) {
  // The comparison and the notice must come before the property is set, since they need the page
  // shown until now. The display is renewed even when the page is the same.
  if (page != w->currentPage) API_NotifyChangePage(w, page);
  DOC_SetProperty(w, PROP_CURRENT_PAGE, reinterpret_cast<intptr_t>(page));
  VIW_DisplayComponent(w);
}

int32_t gotoPageId(uint32_t docwinId, uint32_t pageId) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Zero is refused here, although pageIdOfNumber takes a page number of 0 as the current page.
  if (pageId == 0) return API_ERR_INVALID_ARGUMENT;
  // A node of the window's document: a page, or a document or set that
  // leads to its first page.
  void* node = objectOfId(pageId);
  // The tests run left to right: the node and the current page must be known to exist before their
  // roots are compared. Different roots mean a node from another document, which the window must
  // not show.
  if (!isTreeNode(node) || w->currentPage == nullptr || OBJ_GetRoot(node) != OBJ_GetRoot(w->currentPage))
    return kNoPage;
  // Follows first children down until a node has none or its first child is a layer. From a set
  // holding a document whose first page has layers, two steps reach that page. The bound of 4096
  // ends the walk whatever the tree looks like.
  for (int guard = 0; guard < 4096; ++guard) {
    void* first = OBJ_GetFirstChild(node);
    if (first == nullptr || asLayerObject(first) != nullptr) break;
    node = first;
  }
  showPage(w, node);
  return API_OK;
}

int32_t gotoPage(uint32_t docwinId, uint16_t n) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Without this test, 0 would reach pageIdOfNumber and mean the current page.
  if (n == 0) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  // The failures of the lookup, such as a number past the last page, are merged into one status.
  if (pageIdOfNumber(objectIdOf(w), n, &id) != API_OK) return API_ERR_NO_OBJECT;
  return gotoPageId(objectIdOf(w), id);
}

int32_t gotoPageRelative(uint32_t docwinId, int16_t offset) {
  if (offset == 0) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // The window is resolved once and its real id used from here on, so that the steps below concern
  // the same window even if the client passed 0.
  const uint32_t window = objectIdOf(w);
  uint32_t currentId = 0;
  if (pageIdOfNumber(window, 0, &currentId) != API_OK) return API_ERR_NO_OBJECT;
  uint16_t number = 0;
  // A page number of 0 is treated as unknown, since no target could be worked out from it.
  if (pageNumber(currentId, &number) != API_OK || number == 0) return API_ERR_FAILED;
  uint16_t count = 0;
  if (const int32_t r = numberOfPages(window, &count); r != API_OK) return r;
  const auto target = static_cast<int16_t>(number + offset);
  // Targets outside the document stop at its ends instead of failing. On page 3 of 10, an offset
  // of 2 goes to page 5, -5 gives -2 and so page 1, and 20 gives 23 and so page 10.
  const uint16_t page = target < 1 ? 1 : (target > count ? count : static_cast<uint16_t>(target));
  return gotoPage(window, page);
}

// The count leads and the ids follow, separated by commas: "3,101,102,103", or just "0" for an
// empty list. The count is passed separately because it need not be derived from the ids.
std::string idList(size_t count, const std::vector<uint32_t>& ids) {
  std::string text = std::to_string(count);
  for (uint32_t id : ids) text += "," + std::to_string(id);
  return text;
}

// The ids into the block from byte 47 behind their count at 45; the
// capacity must fit in the block.
int32_t putIds(ApiBlock& b, size_t count, const std::vector<uint32_t>& ids) {
  // The answer goes into the request block itself, so callers must have read their fields before
  // this call. The third id, for example, lands at 47 + 8 = 55.
  b.put16(blocks::kArgs, static_cast<uint16_t>(count));
  for (size_t i = 0; i < ids.size(); ++i) b.put32(kIdsAt + 4 * i, ids[i]);
  return API_OK;
}

}  // namespace

int32_t plainGetNumberPages(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetNumberPages;
  ApiBlock b(block);
  // The length must be checked before the field is read; the answer is written on success alone,
  // so a failed call leaves the block unchanged.
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint16_t count = 0;
  const int32_t r = numberOfPages(b.get32(row.at("docwin")), &count);
  if (r == API_OK) b.put16(blocks::kArgs, count);
  return r;
}

int32_t plainGetPageIDs(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetPageIDs;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(row.at("max"));
  // Room for the full capacity is required even if fewer ids come back. A capacity of 10 needs the
  // 40 bytes from 47 to 86, and this is what lets putIds write without checks of its own.
  if (!b.holds(kIdsAt, size_t{capacity} * 4)) return API_ERR_INVALID_ARGUMENT;
  std::vector<uint32_t> ids;
  const int32_t r = pageIds(b.get32(row.at("docwin")), false, capacity, &ids);
  // The count returned is the number of ids written, not the number of pages in the document.
  return r == API_OK ? putIds(b, ids.size(), ids) : r;
}

int32_t plainGetDirtyPageIDs(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDirtyPageIDs;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(row.at("max"));
  if (!b.holds(kIdsAt, size_t{capacity} * 4)) return API_ERR_INVALID_ARGUMENT;
  std::vector<uint32_t> ids;
  // Here the capacity limits the changed pages; unchanged ones passed on the way take up no room.
  const int32_t r = pageIds(b.get32(row.at("docwin")), true, capacity, &ids);
  return r == API_OK ? putIds(b, ids.size(), ids) : r;
}

int32_t plainGetPageID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetPageID;
  ApiBlock b(block);
  // The two fields are checked separately, so nothing is assumed about where they lie relative to
  // each other.
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("pageNumber"), 2)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = pageIdOfNumber(b.get32(row.at("docwin")), b.get16(row.at("pageNumber")), &id);
  if (r == API_OK) b.put32(47, id);
  return r;
}

int32_t plainGetPageNumber(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetPageNumber;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 8)) return API_ERR_INVALID_ARGUMENT;
  uint16_t number = 0;
  const int32_t r = pageNumber(b.get32(row.at("page")), &number);
  if (r == API_OK) b.put16(blocks::kArgs, number);
  return r;
}

int32_t plainGetParentID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetParentID;
  ApiBlock b(block);
  // The parent's id is written to bytes 51 to 54, so that range is confirmed before anything is
  // looked up.
  if (!b.holds(51, 6)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = parentOf(b.get32(row.at("object")), &id);
  if (r == API_OK) b.put32(51, id);
  return r;
}

int32_t plainGetLayerIDs(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetLayerIDs;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 10)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(row.at("max"));
  if (!b.holds(kIdsAt, size_t{capacity} * 4)) return API_ERR_INVALID_ARGUMENT;
  void* page = objectOfId(b.get32(row.at("page")));
  // The page is found by its id alone, without a window. An unknown id gives class 0 and is
  // refused here, before its children are walked.
  if (classOf(page) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  std::vector<uint32_t> ids;
  uint16_t count = 0;
  layerIdsOf(page, capacity, &ids, &count);
  // The full child count is left unused; clients of the block learn how many ids were really
  // stored.
  return putIds(b, ids.size(), ids);
}

int32_t plainGetNumberLayers(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetNumberLayers;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  uint16_t count = 0;
  const int32_t r = numberOfLayers(b.get32(row.at("docwin")), b.get32(row.at("page")), &count);
  if (r == API_OK) b.put16(blocks::kArgs, count);
  return r;
}

int32_t plainGotoPage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGotoPage;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("pageNumber"), 2)) return API_ERR_INVALID_ARGUMENT;
  return gotoPage(b.get32(row.at("docwin")), b.get16(row.at("pageNumber")));
}

int32_t plainGotoPageID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGotoPageID;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  return gotoPageId(b.get32(row.at("docwin")), b.get32(row.at("page")));
}

int32_t plainGotoPageRelative(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGotoPageRelative;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("step"), 2)) return API_ERR_INVALID_ARGUMENT;
  // The step is read as an unsigned 16-bit value and must be made signed to go backwards: 0xFFFF
  // becomes -1, the previous page.
  return gotoPageRelative(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("step"))));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_GETNUMBERPAGES(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  uint16_t count = 0;
  const int32_t r = numberOfPages(argId(argv[0]), &count);
  if (r == API_OK) api_WriteResult(result, "GetNumberPages", "%u", static_cast<unsigned>(count));
  return r;
}

TARVEX_API int32_t DDE_GETPAGEIDS(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  std::vector<uint32_t> ids;
  const int32_t r = pageIds(argId(argv[0]), false, SIZE_MAX, &ids);
  // Text answers have no client capacity, so SIZE_MAX lifts the limit and the count equals the
  // number of pages.
  if (r == API_OK) api_WriteResult(result, "GetPageIDs", "%s", idList(ids.size(), ids).c_str());
  return r;
}

TARVEX_API int32_t DDE_GETDIRTYPAGEIDS(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  std::vector<uint32_t> ids;
  const int32_t r = pageIds(argId(argv[0]), true, SIZE_MAX, &ids);
  if (r == API_OK) api_WriteResult(result, "GetDirtyPageIDs", "%s", idList(ids.size(), ids).c_str());
  return r;
}

TARVEX_API int32_t DDE_GETPAGEID(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  // The window is resolved before the helper runs, so a missing one is API_ERR_NO_OBJECT here,
  // while the block form answers API_ERR_NO_DOCWIN for an id of 0 without a window.
  if (w == nullptr) return API_ERR_NO_OBJECT;
  uint32_t id = 0;
  // The number becomes unsigned, so -1 turns into 65535 and is handled as a page number past the
  // end.
  const int32_t r = pageIdOfNumber(objectIdOf(w), static_cast<uint16_t>(argShort(argv[1])), &id);
  if (r == API_OK) api_WriteResult(result, "GetPageID", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_GETPAGENUMBER(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  // The text form names a window and an optional page, while the block form takes a single id. The
  // default of 0 is left to pageOfDocwin.
  void* page = pageOfDocwin(docwinById(argId(argv[0])), argc == 2 ? argId(argv[1]) : 0);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetPageNumber", "%u", static_cast<unsigned>(TSL_GetPageNumber(page)));
  return API_OK;
}

TARVEX_API int32_t DDE_GETPARENTPAGEID(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  void* page = pageOfDocwin(docwinById(argId(argv[0])), argc == 2 ? argId(argv[1]) : 0);
  // The parent is asked for only if a page was found; a missing page and a page at the top of its
  // tree then share one status.
  void* parent = page != nullptr ? OBJ_GetParent(page) : nullptr;
  if (parent == nullptr) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetParentPageID", "%lu", static_cast<unsigned long>(objectIdOf(parent)));
  return API_OK;
}

TARVEX_API int32_t DDE_GETLAYERIDS(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, argc == 2 ? argId(argv[1]) : 0);
  // A missing page is -44 here, apart from the status for an object of the wrong class below.
  if (page == nullptr) return kNoPage;
  if (classOf(page) != OBJCLASS_NODE) return API_ERR_NO_OBJECT;
  std::vector<uint32_t> ids;
  uint16_t count = 0;
  layerIdsOf(page, SIZE_MAX, &ids, &count);
  // With no limit on the ids, the child count and the number of ids listed agree.
  api_WriteResult(result, "GetLayerIDs", "%s", idList(count, ids).c_str());
  return API_OK;
}

TARVEX_API int32_t DDE_GETNUMBERLAYERS(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  uint16_t count = 0;
  const int32_t r = numberOfLayers(argId(argv[0]), argc == 2 ? argId(argv[1]) : 0, &count);
  if (r == API_OK) api_WriteResult(result, "GetNumberLayers", "%u", static_cast<unsigned>(count));
  return r;
}

TARVEX_API int32_t DDE_GOTOPAGE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // A page of 0 is refused inside gotoPage, and a negative number becomes a large unsigned one
  // that the page lookup has to reject.
  return gotoPage(argId(argv[0]), static_cast<uint16_t>(argShort(argv[1])));
}

TARVEX_API int32_t DDE_GOTOPAGEID(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return gotoPageId(argId(argv[0]), argId(argv[1]));
}

TARVEX_API int32_t DDE_GOTOPAGERELATIVE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return gotoPageRelative(argId(argv[0]), static_cast<int16_t>(argShort(argv[1])));
}

TARVEX_API int32_t DDE_GOTOBOOKMARK(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = nullptr;
  // The search starts from the current page, so that is tested first. A bookmark that is not found
  // leaves the window where it is and still answers API_OK, so the status does not tell a client
  // whether the window moved.
  if (w->currentPage == nullptr || TSL_PageBookmarkSearch(w->currentPage, argv[1], &page) != 0 || page == nullptr)
    return API_OK;
  showPage(w, page);
  return API_OK;
}

}  // extern "C"
