/* Object state and the entry points of saving: one set of state bits for a
 * document, page, layer, window or list (modified, new, deleted, read-only,
 * what it holds), setting a node's state, checking that a document's files
 * are all written into one directory, and the save-info record. */
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::obj {
namespace {

// Reports the state of objects as a set of bits and checks or changes what a save depends on.
// objectState picks the reading by class: a layer gives its own bits, a window those of its
// current page's root, and nodes and lists join the bits of what they hold. validate walks the
// same tree, but fills blank directories and names as it checks, so it is not a pure query. The
// exported functions are thin entries to these helpers and to the document calls, and two of them
// create and free the SaveInfo record.
constexpr int32_t kModified = 1;
constexpr int32_t kNew = 2;
constexpr int32_t kDeleted = 4;
constexpr int32_t kReadOnly = 8;
constexpr int32_t kContainer = 0x10;
constexpr int32_t kRaster = 0x20;
constexpr int32_t kVector = 0x40;
constexpr int32_t kFurther = 0x80;
constexpr uint32_t kWritableBit = 0x20000;
// Documents nest in sets a few levels deep; deeper trees are damaged.
constexpr int kDepthLimit = 64;

// Gives null for null or another class, so callers can cast and test in one step.
DasData* asNode(void* object) {
  return object != nullptr && isNodeClass(object) ? static_cast<DasData*>(object) : nullptr;
}
ElsData* asLayer(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}
ComponentList* listOf(DasData* n) { return static_cast<ComponentList*>(n->componentList); }

// A deleted record reports kDeleted alone, with no other bits. Otherwise the bits add up: new,
// modified and without the writable bit gives 2 + 1 + 8 = 11. Null permissions skip the read-only
// test.
int32_t recordState(const FileRecord& r, const uint32_t* permissions) {
  const int32_t db = COM_IsDBIStartup();
  if (ACL_IsState(&r, ACL_STATE_DELETED, db) != 0) return kDeleted;
  int32_t s = 0;
  if (ACL_IsState(&r, ACL_STATE_NEW, db) != 0) s |= kNew;
  if (ACL_IsState(&r, ACL_STATE_MODIFIED, db) != 0) s |= kModified;
  if (ACL_IsState(&r, ACL_STATE_FURTHER, db) != 0) s |= kFurther;
  if (permissions != nullptr && (*permissions & kWritableBit) == 0) s |= kReadOnly;
  return s;
}

int32_t layerState(ElsData* l) {
  int32_t s = recordState(l->file, &l->permissions);
  // Equality is enough here because recordState returns the deleted bit by itself. A deleted layer
  // therefore gets no raster or vector bit.
  if (s == kDeleted) return s;
  if (l->kind == DOC_LAYER_RASTER || l->kind == DOC_LAYER_RASTER2) s |= kRaster;
  else if (l->kind == 9) s |= kRaster | kVector;
  else if (l->kind >= 2 && l->kind <= 8) s |= kVector;
  return s;
}

// The empty edit layer a window gives a page when it shows it (never
// written, nothing drawn on it) is no change of the page: it neither counts
// as one of its layers nor brings its new state in.
bool untouched(ElsData* l) { return doc_IsUntouchedNewLayer(l) != 0; }

// Joins the component list's record, the node's own record and its layers. Without a component
// list the answer is 0, so callers must read the node's own record themselves.
int32_t nodeState(DasData* n) {
  ComponentList* list = listOf(n);
  if (list == nullptr) return 0;
  int32_t s = recordState(list->file, &list->permissions) | recordState(n->file, nullptr);
  int32_t layers = DOC_CountUndeletedChildren(n);
  for (void* c = OBJ_GetFirstChild(n); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    if (untouched(l)) {
      --layers;
      continue;
    }
    s |= layerState(l);
  }
  // More than one real layer counts as a change, except on a DOC_KIND_COMPLIST_PAGE node. Two
  // layers of which one is untouched count as 2 - 1 = 1, so they don't set the bit.
  if (n->kind != DOC_KIND_COMPLIST_PAGE && layers > 1) s |= kModified;
  if (n->kind == DOC_KIND_FTEXT_DOCUMENT) s |= kContainer;
  return s;
}

// A node whose children are nodes: its own state, then its loaded children.
// Nothing that is not loaded is loaded here.
int32_t subtreeState(DasData* n, int depth) {
  // nodeState gives 0 for a node without a component list, so the node's own record and the
  // container bit are added again here.
  int32_t s = nodeState(n) | recordState(n->file, nullptr);
  if (n->kind == DOC_KIND_FTEXT_DOCUMENT) s |= kContainer;
  if (depth >= kDepthLimit) return s;
  // Follows the header links directly instead of calling OBJ_GetFirstChild, in keeping with the
  // rule above.
  for (ObjectHeader* c = hdr(n)->firstChild; c != nullptr; c = c->nextSibling)
    if (DasData* child = asNode(c)) s |= subtreeState(child, depth + 1);
  return s;
}

// deep matters only for nodes without child nodes: zero reads just the file records, nonzero the
// layers too. Null and other classes give 0.
int32_t objectState(void* object, int32_t deep, int depth) {
  if (ElsData* l = asLayer(object)) return layerState(l);
  if (object != nullptr && classOf(object) == OBJCLASS_DOCWIN) {
    void* page = static_cast<DocwinData*>(object)->currentPage;
    // Goes up to the root, so a window reports its whole document and not just the page shown.
    return page != nullptr ? objectState(OBJ_GetRoot(page), deep, depth + 1) : 0;
  }
  if (DasData* n = asNode(object)) {
    void* first = OBJ_GetFirstChild(n);
    // The first child decides for the whole node: if it is not a layer, the children are taken as
    // nodes and deep is ignored.
    if (first != nullptr && asLayer(first) == nullptr) return subtreeState(n, 0);
    if (deep != 0) return nodeState(n);
    ComponentList* list = listOf(n);
    if (list == nullptr) return recordState(n->file, nullptr);
    return recordState(list->file, &list->permissions) | recordState(n->file, nullptr);
  }
  // A list can hold further lists, so the depth limit also ends a list that contains itself.
  if (object != nullptr && classOf(object) == OBJCLASS_OBJ_LIST && depth < kDepthLimit) {
    int32_t s = 0;
    const uint16_t count = OBJ_ListGetCount(object);
    for (uint16_t i = 0; i < count; ++i) s |= objectState(OBJ_ListGetObject(object, i), deep, depth + 1);
    return s;
  }
  return 0;
}

// FLR_PathCmp answers 1 for the same directory.
bool samePath(const char* a, const char* b, int va, int vb) { return FLR_PathCmp(a, b, va, vb) != 0; }

// Cuts the text to N - 1 bytes and zeroes the rest. validate relies on the terminator when it
// tests a field's first byte for emptiness.
template <size_t N>
void copyField(char (&field)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

// Returns 1 if everything would be written into the directory, else 0. Values filled in along the
// way stay in the records even when a later check fails.
int32_t validate(const char* directory, uint16_t volume, void* object, int depth) {
  if (object != nullptr && classOf(object) == OBJCLASS_STORAGE) {
    char path[FLR_FULLNAME_SIZE] = {};
    FLR_GetPath(object, path);
    return samePath(path, directory, FLR_GetVRefNum(object), volume) ? 1 : 0;
  }
  auto* record = tarvex::docGet<PROP_FILE_RECORD>(object);
  if (record == nullptr) return 0;
  // A deleted object passes at once, and nothing below it is checked.
  if (ACL_IsState(record, ACL_STATE_DELETED, 0) != 0) return 1;
  if (record->volume == 0) record->volume = volume;
  // A blank directory is filled only when the given volume is 0. With another volume it stays
  // blank and has to pass the comparison as it is.
  if (record->directory[0] == '\0' && volume == 0) copyField(record->directory, directory);
  if (!samePath(record->directory, directory, record->volume, volume)) return 0;
  // A record without a name gets a unique one in its own directory. If none could be made, the
  // check fails.
  if (record->fileName[0] == '\0') {
    FileSpec spec{};
    copyField(spec.directory, record->directory);
    spec.volume = record->volume;
    const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    FLR_GetUniqueFname(&spec, files != nullptr ? files->docOutputExt : "");
    copyField(record->fileName, spec.name);
    if (record->fileName[0] == '\0') return 0;
  }
  // The component list's file follows the same rules. A directory filled in just now needs no
  // comparison, hence the else.
  if (auto* list = tarvex::docGet<PROP_COMPONENT_LIST>(object)) {
    if (list->file.volume == 0) list->file.volume = volume;
    if (list->file.directory[0] == '\0' && volume == 0) copyField(list->file.directory, directory);
    else if (!samePath(list->file.directory, directory, list->file.volume, volume)) return 0;
    for (void* c = OBJ_GetFirstChild(object); c != nullptr; c = OBJ_GetNextSibling(c)) {
      ElsData* l = asLayer(c);
      if (l == nullptr || ACL_IsState(&l->file, ACL_STATE_DELETED, 0) != 0) continue;
      // The layer's directory is read again below, so the check still fails if ELS_ModifyId did
      // not bring it to the wanted place.
      if (l->file.directory[0] == '\0') {
        FileSpec spec{};
        copyField(spec.name, l->file.fileName);
        copyField(spec.directory, directory);
        spec.volume = volume;
        ELS_ModifyId(l, l->name, &spec, 0);
      }
      if (!samePath(l->file.directory, directory, l->file.volume, volume)) return 0;
    }
  }
  void* first = OBJ_GetFirstChild(object);
  if (first != nullptr && asLayer(first) == nullptr) {
    // Too deep a tree is refused here, whereas subtreeState just stops and returns what it has.
    if (depth >= kDepthLimit) return 0;
    for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c))
      if (validate(directory, volume, c, depth + 1) == 0) return 0;
  }
  return 1;
}

// Gate for the save entry points, which answer -1 for null or an object of another group.
bool isGroupOne(void* object) { return object != nullptr && groupOf(object) == 1; }

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API int32_t TSL_GetObjectState(void* object, int32_t deep) {
  return tarvex::obj::objectState(object, deep, 0);
}

// Takes bits 1, 2 and 4 of the set that TSL_GetObjectState reports and ignores the others. Without
// bit 1 the base state is saved, so 0 marks the node saved and 3 gives modified plus new.
TARVEX_API int32_t TSL_SetObjectState(void* node, int32_t bits) {
  using namespace tarvex::obj;
  if (node == nullptr) return -1;
  const uint16_t c = classOf(node);
  if (c != OBJCLASS_NODE_257 && c != OBJCLASS_NODE && c != OBJCLASS_LAYER) return -1;
  intptr_t state = (bits & 1) != 0 ? ACL_STATE_MODIFIED : ACL_STATE_SAVED;
  if ((bits & 2) != 0) state += ACL_STATE_NEW;
  if ((bits & 4) != 0) state += ACL_STATE_DELETED;
  return DOC_SetProperty(node, PROP_OBJECT_STATE, state);
}

// The full-paths preference is tested first, so with it set the answer is 1 whatever the
// arguments, and no record is touched.
TARVEX_API int32_t TSL_ValidateWritePaths(const char* directory, uint16_t volume, void* object) {
  using namespace tarvex::obj;
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs != nullptr && prefs->saveFullPaths != 0) return 1;
  if (directory == nullptr || object == nullptr) return 0;
  return validate(directory, volume, object, 0);
}

TARVEX_API int32_t TSL_PrepareObjectForSave(void* object, const FileSpec* file, int32_t format, const char* name,
                                            uint16_t rotation, const char* headerText) {
  if (!tarvex::obj::isGroupOne(object)) return -1;
  return DOC_PrepareDocForSave(object, file, format, name, rotation, headerText);
}

TARVEX_API int32_t TSL_SaveObject(void* object, int32_t mode, int32_t ask) {
  if (!tarvex::obj::isGroupOne(object)) return -1;
  return DOC_SaveDocument(object, mode, ask);
}

// The views are copied before the save, so that it works with those of the given window.
TARVEX_API int32_t TSL_SaveObjectAsViewed(void* window, void* object, int32_t mode, int32_t ask) {
  DOC_CopyViews(object, window, nullptr);
  return TSL_SaveObject(object, mode, ask);
}

// The record starts out owning its result layer. A caller that wants to keep the layer must clear
// release before freeing the record. Returns null when memory runs out.
TARVEX_API SaveInfo* TSL_SaveInfoAlloc(void) {
  auto* info = static_cast<SaveInfo*>(RMM_CallocName(1, sizeof(SaveInfo), "SaveInfo", __LINE__));
  if (info != nullptr) info->release = 1;
  return info;
}

// Null is accepted. The layer goes first because the record holds the pointer to it.
TARVEX_API int32_t TSL_SaveInfoFree(SaveInfo* info) {
  if (info == nullptr) return 0;
  if (info->release != 0 && info->resultLayer != nullptr) OBJ_DestroyObject(info->resultLayer);
  RMM_Free(info);
  return 0;
}

}  // extern "C"
