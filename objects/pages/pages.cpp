/* Page services shared by the user interface, the automation server and the
 * page utilities: moving to another page (across the documents of a set,
 * unloading the least recently loaded pages beyond a limit), page numbers,
 * titles and file names, counting a page's layers, and the undo copy a page
 * utility keeps. */
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::obj {
namespace {

// Finds, counts and names pages in the object tree in which nodes hold nodes or layers.
// TSL_PageGoto turns a direction into a child number under a parent; search then walks from that
// child, asking examine at each node whether to stop, enter or pass on, and unloadOldest runs once
// a page is found. A title or file name lives in the node and also in its component list when it
// has one, so the setters write both and the getters prefer the list. TSL_PageCopyData has to run
// before TSL_PageUtilUndo, which uses the kept copy up.
constexpr int32_t kFirst = -1;
constexpr int32_t kPrevious = -2;
constexpr int32_t kNext = -3;
constexpr int32_t kLast = -4;
constexpr int32_t kRootFirst = -5;
// The last two values are modes, not directions. They decide what examine does with a multipage
// document: kAskMode puts the question to the user, kEnterMode enters at once, and with other
// values the document is passed by.
constexpr int32_t kAskMode = -6;
constexpr int32_t kEnterMode = -7;

// Documents nested in sets: a walk that climbs or descends more often than
// this has met a damaged tree.
constexpr int kWalkLimit = 1 << 20;

// The class is tested before the cast, so callers need only one null check to refuse both a
// missing object and one of the wrong class.
DasData* asNode(void* object) {
  return object != nullptr && isNodeClass(object) ? static_cast<DasData*>(object) : nullptr;
}
ElsData* asLayer(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}
bool isDeleted(const FileRecord& r) { return ACL_IsState(&r, ACL_STATE_DELETED, 0) != 0; }
bool isSetKind(uint32_t kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 5; }
bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8; }

void logPage(uint32_t msgid, int32_t routine, intptr_t a1) { MSG_LogMsg_Named(routine, msgid, a1, 0, "pageserv", 0); }

// The verdict of examine that drives the loop in search: stop here, go to a child, go to a
// neighbour, or give up.
enum class Step { Found, Down, Sideways, Fail };

// Examines a node met by the page search.
Step examine(void*& node, int32_t mode) {
  DasData* n = asNode(node);
  if (n == nullptr) return Step::Fail;
  // An unknown kind is resolved first because the tests below go by the kind. A node that cannot
  // be resolved ends the whole search instead of being skipped.
  if (n->kind == DOC_KIND_UNKNOWN && DAS_ResolveAssoc(n) != 0) return Step::Fail;
  if (n->kind >= DOC_KIND_COMPLIST_PAGE) return Step::Found;
  if (isSetKind(n->kind)) return Step::Fail;
  if (mode == kEnterMode) return Step::Down;
  if (mode == kAskMode && MSG_DispInfo(MSG_ENTER_MULTIPAGE, MSG_BOX_QUESTION | MSG_BOX_YESNO, 0, 0) == MSG_ANSWER_YES) return Step::Down;
  return Step::Sideways;
}

// Runs the search from node (examined first unless sideways is set).
void* search(void* node, bool sideways, int32_t direction, int32_t mode) {
  Step step = sideways ? Step::Sideways : examine(node, mode);
  for (int guard = 0; guard < kWalkLimit; ++guard) {
    switch (step) {
      case Step::Found:
        return node;
      case Step::Fail:
        return nullptr;
      case Step::Down: {
        // Moving backwards enters a document at its last child, so going back from the first page
        // of one document reaches the end of the one before it.
        const bool fromEnd = direction == kLast || direction == kPrevious;
        void* child = fromEnd ? OBJ_GetNthChild(node, OBJ_CountLoadedChildren(node) - 1) : OBJ_GetNthChild(node, 0);
        if (child == nullptr) {
          logPage(MSG_NO_FIRST_PAGE, 0, 0);
          return nullptr;
        }
        node = child;
        step = examine(node, mode);
        break;
      }
      case Step::Sideways: {
        // Only next and previous may move on to a neighbour. With kFirst, kLast or a child number,
        // a document that is not entered ends the search with null.
        if (direction != kNext && direction != kPrevious) return nullptr;
        void* at = node;
        void* sibling = nullptr;
        // Looks for a sibling of the node, then of its parent, and so on upwards. The first
        // ancestor with a neighbour in the wanted direction supplies the next node; running out of
        // parents means there is no further page.
        for (int up = 0; at != nullptr && up < kWalkLimit; ++up) {
          sibling = direction == kNext ? OBJ_GetNextSibling(at) : OBJ_GetPrevSibling(at);
          if (sibling != nullptr) break;
          at = OBJ_GetParent(at);
        }
        if (sibling == nullptr) return nullptr;
        node = sibling;
        step = examine(node, mode);
        break;
      }
    }
  }
  return nullptr;
}

// Beyond "Unload Max" loaded pages around the target, the oldest goes.
void unloadOldest(void* target) {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr || prefs->unloadMax <= 0) return;
  int32_t count = 0;
  DasData* oldest = nullptr;
  auto consider = [&](void* page) {
    DasData* n = asNode(page);
    // A load stamp of zero leaves the page out of both the count and the choice. Among equal
    // stamps the page met last is taken, because the comparison is <=.
    if (n == nullptr || n->loadStamp == 0) return;
    ++count;
    if (oldest == nullptr || n->loadStamp <= oldest->loadStamp) oldest = n;
  };
  int guard = 0;
  for (void* p = DOC_GetPrevPage(target, 0); p != nullptr && guard < kWalkLimit; p = DOC_GetPrevPage(p, 0), ++guard)
    consider(p);
  guard = 0;
  for (void* p = DOC_GetNextPage(target, 0); p != nullptr && guard < kWalkLimit; p = DOC_GetNextPage(p, 0), ++guard)
    consider(p);
  // The target is not in the count, hence >= and not >. With a limit of 3 and three other pages
  // loaded, the oldest goes and two stay beside the target. At most one page is unloaded per call.
  if (oldest != nullptr && count >= prefs->unloadMax) DOC_UnloadObject(oldest);
}

bool firstChildIsLayer(void* node) { return asLayer(OBJ_GetFirstChild(node)) != nullptr; }

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API int32_t TSL_PageCountLayers(int32_t* count, void* page) {
  using namespace tarvex::obj;
  // On failure *count keeps its former value, so callers have to look at the return code first.
  if (count == nullptr || asNode(page) == nullptr) return -1;
  int32_t n = 0;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (ElsData* l = asLayer(c); l != nullptr && !isDeleted(l->file)) ++n;
  *count = n;
  return 0;
}

TARVEX_API int32_t TSL_PageCheckForObjects(int32_t* found, void* page) {
  using namespace tarvex::obj;
  if (found == nullptr || asNode(page) == nullptr) return -1;
  *found = 0;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    // The walk ends at the first deleted layer; layers behind it are not examined.
    // tsl_PageLayerTest stops at the same point.
    if (isDeleted(l->file)) break;
    // A raster layer counts by its mere presence, a vector layer only when it holds objects, so a
    // page with just an empty edit layer can still report 0.
    if (l->kind == DOC_LAYER_RASTER || (isVectorKind(l->kind) && EEL_ObjectsPresent(l) != 0)) {
      *found = 1;
      break;
    }
  }
  return 0;
}

// Returns 0 with the page in *out, 1 when the target is the present child, or -1. A direction of
// zero or more is a child number under parent, counted from 0. When parent is null it is taken
// from page.
TARVEX_API int32_t TSL_PageGoto(void** out, void* parent, void* page, int32_t direction, int32_t mode) {
  using namespace tarvex::obj;
  if (out != nullptr) *out = nullptr;
  if (parent == nullptr && page == nullptr) return -1;
  if (parent == nullptr) {
    parent = OBJ_GetParent(page);
    if (parent == nullptr) {
      logPage(MSG_MULTIPAGE_ONLY, 5004, 0);
      return -1;
    }
  }
  // Without a page the present number is -100, which none of the targets worked out below can
  // equal.
  const int32_t present = page != nullptr ? OBJ_GetChildNum(page) : -100;
  int32_t target = direction;
  bool descend = true;
  switch (direction) {
    case kRootFirst:
      parent = OBJ_GetRoot(parent);
      target = 0;
      break;
    case kFirst:
      target = 0;
      break;
    case kLast:
      target = OBJ_CountLoadedChildren(parent) - 1;
      break;
    case kNext:
      target = present + 1;
      // At the last child there is no node to descend into, so the search starts at the parent and
      // moves sideways from it into the next document. kPrevious does the same at child 0, where
      // the target becomes -1.
      descend = page != nullptr && OBJ_GetNextSibling(page) != nullptr;
      break;
    case kPrevious:
      target = present - 1;
      descend = target >= 0;
      break;
    default:
      if (direction < 0) return -1;
      break;
  }
  // Going to the first page from child 0 gives target 0 and present 0: the call returns 1 with
  // *out null, and nothing is searched or unloaded.
  if (target == present) return 1;
  void* found = nullptr;
  if (descend) {
    void* node = OBJ_GetNthChild(parent, target);
    if (node == nullptr) {
      // The message counts pages from 1, the tree from 0, hence the added 1.
      logPage(MSG_NO_NTH_PAGE, 0, static_cast<intptr_t>(target) + 1);
      return -1;
    }
    found = search(node, false, direction, mode);
  } else {
    found = search(parent, true, direction, mode);
  }
  if (found == nullptr) return -1;
  if (out != nullptr) *out = found;
  unloadOldest(found);
  return 0;
}

TARVEX_API int32_t TSL_PageBookmarkSearch(void* node, const char* bookmark, void** out) {
  if (out != nullptr) *out = nullptr;
  if (node == nullptr || bookmark == nullptr || out == nullptr) return -1;
  void* root = OBJ_GetRoot(node);
  void* page = DOC_GetFirstPage(root, 1);
  // Pages in page order, each loaded fully on the way.
  for (int guard = 0; page != nullptr && guard < tarvex::obj::kWalkLimit; ++guard, page = DOC_GetNextPage(page, 1)) {
    // A page that cannot be loaded is passed over, so one bad page does not hide a bookmark on a
    // later one.
    if (DOC_LoadAllData(page) != 0) continue;
    for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
      if (OBJ_GetClass(c) == OBJCLASS_LAYER && ELS_BookmarkSearch(c, bookmark) == 1) {
        *out = page;
        return 0;
      }
    }
  }
  return -1;
}

TARVEX_API int32_t TSL_GetPageNumber(void* page) {
  using namespace tarvex::obj;
  DasData* p = asNode(page);
  if (p == nullptr) return 0;
  // A node whose first child is not a layer is a document and has no number, so the result is 0. A
  // node without children is still numbered.
  if (OBJ_GetFirstChild(p) != nullptr && !firstChildIsLayer(p)) return 0;
  void* first = OBJ_GetRoot(p);
  // Follows first children down from the root to the very first page, where the backward count has
  // to stop.
  for (int guard = 0; first != nullptr && guard < kWalkLimit; ++guard) {
    void* c = OBJ_GetFirstChild(first);
    if (c == nullptr || asLayer(c) != nullptr) break;
    first = c;
  }
  int32_t number = 1;
  void* at = p;
  // Walks back one page at a time and adds 1 for each step. Take a root with document A (pages a1,
  // a2) and document B (page b1). From b1 there is no previous sibling, so the walk climbs to B,
  // steps to A and goes down to a2 (2), then to a1 (3), which is the first page. The result is 3.
  for (int guard = 0; at != nullptr && at != first && guard < kWalkLimit; ++guard) {
    void* prev = OBJ_GetPrevSibling(at);
    void* up = at;
    while (prev == nullptr) {
      up = OBJ_GetParent(up);
      if (up == nullptr) return number;
      prev = OBJ_GetPrevSibling(up);
    }
    // Down the last children to the page that ends that part of the tree.
    for (int down = 0; down < kWalkLimit; ++down) {
      void* last = OBJ_GetLastChild(prev);
      if (last == nullptr || asLayer(last) != nullptr) break;
      prev = last;
    }
    at = prev;
    ++number;
  }
  return number;
}

TARVEX_API const char* TSL_GetPageTitle(void* page, char* buffer) {
  using namespace tarvex::obj;
  DasData* p = asNode(page);
  const char* title = "";
  if (p != nullptr) {
    const auto* list = static_cast<const ComponentList*>(p->componentList);
    // Without a buffer the caller gets the stored title itself, not a copy, so the pointer lasts
    // no longer than the node or list that holds it.
    title = list != nullptr ? list->title : p->name;
  }
  if (buffer == nullptr) return title;
  std::strcpy(buffer, title);
  return buffer;
}

TARVEX_API int32_t TSL_SetPageTitle(void* node, const char* title) {
  using namespace tarvex::obj;
  DasData* n = asNode(node);
  if (n == nullptr || title == nullptr) return 0;
  // At most 80 characters are kept. A title of 100 characters is stored as 80 and the call returns
  // 81, the terminator included; an empty title returns 1, which keeps 0 free to mean failure.
  const size_t length = strnlen(title, 80);
  std::memcpy(n->name, title, length);
  n->name[length] = '\0';
  if (auto* list = static_cast<ComponentList*>(n->componentList)) {
    std::memcpy(list->title, title, length);
    list->title[length] = '\0';
  }
  return static_cast<int32_t>(length + 1);
}

TARVEX_API int32_t TSL_GetPageFilename(void* page, char* buffer) {
  using namespace tarvex::obj;
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  DasData* p = asNode(page);
  const auto* list = p != nullptr ? static_cast<const ComponentList*>(p->componentList) : nullptr;
  if (list == nullptr || list->file.directory[0] == '\0' || list->file.fileName[0] == '\0') return 0;
  if (FLR_FullFileName(buffer, list->file.directory, list->file.fileName) != 0) {
    // The buffer is emptied again because the failed call may have left part of a name in it.
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<int32_t>(std::strlen(buffer));
}

TARVEX_API int32_t TSL_SetPageFilename(void* node, const FileSpec* file) {
  using namespace tarvex::obj;
  DasData* n = asNode(node);
  if (n == nullptr || file == nullptr) return -1;
  auto setRecord = [&](FileRecord& r) {
    std::strncpy(r.directory, file->directory, sizeof r.directory - 1);
    // strncpy adds no terminator when the source fills the field, so the last byte is set by hand.
    r.directory[sizeof r.directory - 1] = '\0';
    std::strncpy(r.fileName, file->name, sizeof r.fileName - 1);
    r.fileName[sizeof r.fileName - 1] = '\0';
    r.volume = file->volume;
  };
  setRecord(n->file);
  if (auto* list = static_cast<ComponentList*>(n->componentList)) setRecord(list->file);
  return 0;
}

TARVEX_API int32_t TSL_PageCopyData(void* page) {
  using namespace tarvex::obj;
  DasData* p = asNode(page);
  if (p == nullptr) return -1;
  // The former copy is destroyed before the new one is made. If the copying then fails, the page
  // has no undo copy at all and TSL_PageUtilUndo returns -1.
  if (p->undoCopy != nullptr) {
    OBJ_DestroyObject(p->undoCopy);
    p->undoCopy = nullptr;
  }
  void* copy = nullptr;
  if (DAS_CopySubtree(&copy, p) != 0 || copy == nullptr) return -1;
  p->undoCopy = copy;
  return 0;
}

TARVEX_API int32_t TSL_PageUtilUndo(void* page) {
  using namespace tarvex::obj;
  DasData* p = asNode(page);
  if (p == nullptr || p->undoCopy == nullptr) return -1;
  void* copy = p->undoCopy;
  // Detached before any work, so a copy serves for one undo only. Only the children are exchanged;
  // the page's own title and file name stay as they are.
  p->undoCopy = nullptr;
  // The present children go; those of the copy take their place in order.
  for (void* c = OBJ_GetFirstChild(p); c != nullptr; c = OBJ_GetFirstChild(p)) {
    if (OBJ_RemoveObject(c) == nullptr) {
      // A child that refuses to go is unlinked all the same.
      unlinkFromTree(hdr(c));
    }
    OBJ_DestroyObject(c);
  }
  void* after = nullptr;
  for (void* c = OBJ_GetFirstChild(copy); c != nullptr; c = OBJ_GetFirstChild(copy)) {
    // Each child leaves the copy before it is offered to the page. This lets the loop end, and it
    // keeps the final destruction of the copy from taking the moved layers with it.
    unlinkFromTree(hdr(c));
    if (OBJ_InsertObject(p, after, c) != 0) {
      // A child that cannot be placed is destroyed, and after stays put, so the next one follows
      // the last child that was placed.
      OBJ_DestroyObject(c);
      continue;
    }
    after = c;
  }
  OBJ_DestroyObject(copy);
  return 0;
}

}  // extern "C"
