/* Pages added to a window's document for clients: an empty page or
 * document node, or the pages of a file (opened now) or of an external
 * location (resolved when first loaded), placed before or after a page of
 * the document or first or last under a given parent; the window then
 * shows its contents again. A node that cannot be placed is destroyed
 * with its tree and the document stays as it was. */
#include <string.h>

#include <string>

#include "server_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Insert modes: before or after the page at the position, first or last
// under the parent.
constexpr uint16_t kBefore = 0, kAfter = 1, kFirstChild = 2, kLastChild = 3;
// Node kinds of a new node: a page, a document node.
constexpr uint16_t kNewPage = 0, kNewDocument = 1;
// The reference kind that opens the file now.
constexpr uint16_t kOpenNow = 2;
// Document node kinds.
constexpr uint32_t kDocumentKinds[] = {7, 8};
// The saved state of a file record.
constexpr uint32_t kSaved = 1;

bool isDocumentNode(void* node) {
  if (!isTreeNode(node)) return false;
  const uint32_t kind = static_cast<DasData*>(node)->kind;
  return kind == kDocumentKinds[0] || kind == kDocumentKinds[1];
}

void destroyTree(void* node) {
  if (node != nullptr) OBJ_DestroyObject(OBJ_GetRoot(node));
}

// Message boxes switched off for a scope; the old mode comes back on every
// road out.
class QuietBoxes {
 public:
  QuietBoxes() : mode_(MSG_GetCurMode()) {
    if (mode_ >= 0) MSG_ChangeMode(mode_ & ~MSG_MODE_BOX);
  }
  ~QuietBoxes() {
    if (mode_ >= 0) MSG_ChangeMode(mode_);
  }
  QuietBoxes(const QuietBoxes&) = delete;
  QuietBoxes& operator=(const QuietBoxes&) = delete;

 private:
  int32_t mode_;
};

// A page with nothing on it: no children but layers without a file of their
// own and without elements (the edit layer a window gives the page it shows
// is such a layer).
bool isEmptyPage(void* page) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayerObject(c);
    if (l == nullptr || l->file.fileName[0] != '\0') return false;
    int32_t count = 0;
    if (TSL_GetVectorObjectCount(l, &count) != 0 || count != 0) return false;
  }
  return true;
}

// The new node placed into the window's document; the window shows its
// contents again.
int32_t insertNode(uint32_t windowId, void* node, uint16_t position, uint16_t mode, uint32_t parentId) {
  DocwinData* w = docwinById(windowId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* parent = parentId != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(parentId)) : nullptr;
  if (parent != nullptr && !isTreeNode(parent)) parent = nullptr;
  void* after = nullptr;
  void* placeholder = nullptr;
  if (mode == kFirstChild || mode == kLastChild) {
    if (parent == nullptr) return API_ERR_FAILED;
    if (mode == kLastChild)
      for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) after = c;
  } else {
    if (w->currentPage == nullptr) return API_ERR_FAILED;
    void* pages = DOC_GetPages(OBJ_GetRoot(w->currentPage));
    if (pages == nullptr) return API_ERR_FAILED;
    const int32_t count = OBJ_ListGetCount(pages);
    if (position == 0) {
      position = 1;
      mode = kAfter;
    }
    void* anchor = position <= count ? OBJ_ListGetObject(pages, static_cast<uint16_t>(position - 1)) : nullptr;
    OBJ_DestroyObject(pages);
    if (anchor == nullptr) return API_ERR_INVALID_ARGUMENT;
    if (parent == nullptr) parent = OBJ_GetParent(anchor);
    if (parent == nullptr) {
      // A file opened alone: a parent is made above it, and its one empty
      // page gives way to the new node.
      parent = DOC_CreateParent(anchor);
      if (parent == nullptr) return API_ERR_FAILED;
      if (count == 1 && isEmptyPage(anchor)) placeholder = anchor;
    }
    if (OBJ_IsDescendant(parent, anchor) == 0) return API_ERR_FAILED;
    if (mode == kBefore) {
      void* previous = nullptr;
      for (void* c = OBJ_GetFirstChild(OBJ_GetParent(anchor)); c != nullptr && c != anchor; c = OBJ_GetNextSibling(c))
        previous = c;
      after = previous;
    } else {
      after = anchor;
    }
    // The node goes among the anchor's siblings; a parent given higher up
    // takes it after the anchor's branch.
    if (OBJ_GetParent(anchor) != parent) {
      void* branch = anchor;
      while (branch != nullptr && OBJ_GetParent(branch) != parent) branch = OBJ_GetParent(branch);
      after = branch;
    }
  }
  if (const int32_t r = OBJ_InsertObject(parent, after, node); r != 0) return r < 0 ? r : API_ERR_FAILED;
  if (placeholder != nullptr) {
    void* shown = node;
    if (isDocumentNode(node)) {
      shown = OBJ_GetFirstChild(node);
      if (shown == nullptr) return API_OK;
    }
    DOC_SetProperty(w, PROP_CURRENT_PAGE, reinterpret_cast<intptr_t>(shown));
    VIW_DisplayComponent(w);
    // The window was opened on the empty page and holds it as its
    // document: the parent made above the pages takes that place (its
    // own reference becomes the window's), and the page's reference goes
    // with the page, so the window never names a freed page.
    if (w->document == placeholder) w->document = OBJ_GetRoot(node);
    if (void* removed = OBJ_RemoveObject(placeholder); removed != nullptr) OBJ_DestroyObject(removed);
  }
  VIW_DisplayComponent(w);
  return API_OK;
}

int32_t newPage(uint32_t windowId, uint16_t position, uint16_t mode, uint32_t parentId, uint16_t kind,
                const std::string& title, uint32_t* out) {
  *out = 0;
  if (mode > kLastChild) return API_ERR_INVALID_ARGUMENT;
  if (kind != kNewPage && kind != kNewDocument) return API_ERR_INVALID_ARGUMENT;
  void* node = kind == kNewPage ? DOC_CreateNewPage() : DOC_CreateNewDocument();
  if (node == nullptr) return API_ERR_FAILED;
  if (!title.empty()) DOC_SetProperty(node, PROP_NAME, reinterpret_cast<intptr_t>(title.c_str()));
  if (const int32_t r = insertNode(windowId, node, position, mode, parentId); r != API_OK) {
    destroyTree(node);
    return r;
  }
  *out = objectIdOf(node);
  return API_OK;
}

// The first node a list or a single object holds.
void* firstNode(void* made) {
  if (made == nullptr || OBJ_GetClass(made) != OBJCLASS_OBJ_LIST) return made;
  return OBJ_ListGetCount(made) > 0 ? OBJ_ListGetObject(made, 0) : nullptr;
}

int32_t importPage(uint32_t windowId, uint16_t position, uint16_t mode, uint32_t parentId, uint16_t location,
                   const std::string& file, const std::string& title, uint32_t* out) {
  *out = 0;
  if (mode > kLastChild) return API_ERR_INVALID_ARGUMENT;
  const QuietBoxes quiet;
  void* node = nullptr;
  if (location == kOpenNow) {
    const char* names[] = {file.c_str(), nullptr};
    void* storages = FLR_FnameListToStorageList(names);
    if (storages == nullptr) return API_ERR_FAILED;
    void* made = DOC_CreateDocumentObj(nullptr, nullptr, storages, 0);
    OBJ_DestroyListAndObjects(storages);
    node = firstNode(made);
    if (made != nullptr && made != node) {
      // Nodes built beyond the first are not inserted.
      for (int32_t i = OBJ_ListGetCount(made) - 1; i > 0; --i) destroyTree(OBJ_ListGetObject(made, static_cast<uint16_t>(i)));
      OBJ_DestroyObject(made);
    }
  } else {
    FileSpec spec{};
    if (FLR_SplitPath(file.c_str(), spec.directory, spec.name) != 0) return API_ERR_FAILED;
    node = DOC_CreateUnknown(nullptr, &spec, location);
  }
  if (node == nullptr) return API_ERR_FAILED;
  if (auto* record = tarvex::docGet<PROP_FILE_RECORD>(node); record != nullptr)
    ACL_SetState(record, kSaved, 0);
  if (!title.empty()) TSL_SetPageTitle(node, title.c_str());
  if (const int32_t r = insertNode(windowId, node, position, mode, parentId); r != API_OK) {
    destroyTree(node);
    return r;
  }
  *out = objectIdOf(node);
  return API_OK;
}

}  // namespace

int32_t plainNewPage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kNewPage;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 16)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = newPage(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.get16(row.at("p2")),
                            b.get32(row.at("p3")), b.get16(row.at("p4")), "", &id);
  b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainImportPage(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kImportPage;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 16)) return API_ERR_INVALID_ARGUMENT;
  // The file name must end inside the block.
  const std::string file = b.text(row.at("fileName"));
  if (!b.holds(row.at("fileName"), file.size() + 1)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = importPage(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.get16(row.at("p2")),
                               b.get32(row.at("p3")), b.get16(row.at("p4")), file, "", &id);
  b.put32(blocks::kArgs, id);
  return r;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_NEWPAGE(int32_t argc, char** argv, char* result) {
  if (argc != 6) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = newPage(argId(argv[0]), static_cast<uint16_t>(argShort(argv[1])),
                            static_cast<uint16_t>(argShort(argv[2])), argId(argv[3]),
                            static_cast<uint16_t>(argShort(argv[4])), argv[5] != nullptr ? argv[5] : "", &id);
  if (r == API_OK) api_WriteResult(result, "NewPage", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_IMPORTPAGE(int32_t argc, char** argv, char* result) {
  if (argc != 6 && argc != 7) return API_ERR_ARGUMENT_COUNT;
  if (argv[4] == nullptr || argv[4][0] == '\0') return API_ERR_FILE_NAME;
  uint16_t location = argc == 7 ? static_cast<uint16_t>(argShort(argv[6])) : 0;
  if (location == 0) location = kOpenNow;
  uint32_t id = 0;
  const int32_t r = importPage(argId(argv[0]), static_cast<uint16_t>(argShort(argv[1])),
                               static_cast<uint16_t>(argShort(argv[2])), argId(argv[3]), location, argv[4],
                               argv[5] != nullptr ? argv[5] : "", &id);
  if (r == API_OK) api_WriteResult(result, "ImportPage", "%lu", static_cast<unsigned long>(id));
  return r;
}

}  // extern "C"
