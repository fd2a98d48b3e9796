/* Making tree nodes and layers: new empty documents, pages, sets and layers
 * for the commands that create them, nodes for files (DAS_CreateAssoc,
 * DOC_CreateUnknown), and the counters that name new objects. */
#include <cstdio>
#include <cstring>
#include <string>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

// Builds document tree nodes and layers and hands them back filled in, or answers null or an error
// code. New documents, sets and pages start from a record with default settings, and their
// generated names take numbers from counters that last for the whole process. Nodes for files pass
// a file name check first, then get a fresh record that setUpFromFile fills; createAssocAfter also
// hangs the node in the tree. When a later step fails, the half-built object is destroyed before
// returning.
struct Counters {
  int32_t names = 1;    // new documents, pages and layers
  int32_t parents = 0;  // new parents
};
Counters g_counters;
// While an entry is null, the matching helper below calls the real module instead.
DocNeighbours g_neighbours = {};

constexpr size_t kMaxDirectory = 256;

}  // namespace

int32_t numInWorkspace() {
  return g_neighbours.cfgGetNumInWorkspace ? g_neighbours.cfgGetNumInWorkspace() : CFG_GetNumInWorkspace();
}
int32_t databaseMode() {
  return g_neighbours.comIsDBIStartup ? g_neighbours.comIsDBIStartup() : COM_IsDBIStartup();
}

// Passing size - 1 to strnlen keeps length below size, so the memset writes at least the closing
// zero. In an 81-byte field "abc" gives 3 copied bytes and 78 zeros, and a text of 100 characters
// keeps its first 80. The text must not overlap the field.
void copyText(char* field, size_t size, const char* text) {
  if (field == nullptr || size == 0) return;
  // A null text clears the field instead of leaving the old content.
  if (text == nullptr) text = "";
  // The text is cut to the field and the rest of the field cleared.
  const size_t length = strnlen(text, size - 1);
  std::memcpy(field, text, length);
  std::memset(field + length, 0, size - length);
}

// The group number decides which record the untyped pointer is cast to, so group and cast must be
// changed together. Callers test the result for null.
ViewEditPrefs* viewPrefs() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }
SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

// Raised before use: the first parent after a reset gets number 1.
int32_t nextParentNumber() { return ++g_counters.parents; }

// "%s %d" of a message text and a number.
void numberedName(char* out, size_t size, uint32_t msgid, int32_t number) {
  char text[128];
  MSG_LoadString(msgid, text, sizeof text);
  // A name longer than its field is cut.
  copyText(out, size, (std::string(text) + ' ' + std::to_string(number)).c_str());
}

// A node with the defaults of new documents, pages and sets.
DasData* newNodeWithDefaults(uint32_t kind) {
  DasData* node = doc_NewNodeRecord();
  if (node == nullptr) return nullptr;
  node->kind = kind;
  node->file.referenceKind = DOC_REF_LOADED;
  node->file.referenceKindAtCreation = DOC_REF_LOADED;
  // Without file preferences the directory stays as doc_NewNodeRecord left it.
  if (const FilePrefs* f = filePrefs()) copyText(node->file.directory, sizeof node->file.directory, f->documentDir);
  node->file.pageIndex = 0;
  return node;
}

// The file name check of nodes made for files: 0 or -4009.
int32_t checkFileName(const FileSpec* file, uint32_t referenceKind) {
  // Only a node that refers to a file must have both a name and a directory; for other reference
  // kinds a null file passes.
  if (referenceKind == DOC_REF_FILE && (file == nullptr || file->name[0] == '\0' || file->directory[0] == '\0'))
    return DAS_ERR_FILENAME;
  // A directory of 256 characters passes, one of 257 is refused.
  if (file != nullptr && std::strlen(file->directory) > kMaxDirectory) return DAS_ERR_FILENAME;
  return 0;
}

// Also used by the opening code on nodes that already stand in a tree, so it touches neither links
// nor children.
void setUpFromFile(DasData* node, void* parent, const char* title, const FileSpec* file, uint16_t pageIndex,
                   uint32_t kind, uint32_t referenceKind) {
  node->kind = kind;
  node->file.referenceKind = referenceKind;
  node->file.referenceKindAtCreation = referenceKind;
  node->file.pageIndex = pageIndex;
  if (file != nullptr) {
    copyText(node->file.fileName, sizeof node->file.fileName, file->name);
    copyText(node->file.directory, sizeof node->file.directory, file->directory);
    node->file.volume = file->volume;
  } else {
    node->file.fileName[0] = '\0';
    // Without a file the directory is inherited from the parent, even when the parent's is empty;
    // the preferences count only when there is no parent node.
    if (DasData* p = asNode(parent)) copyText(node->file.directory, sizeof node->file.directory, p->file.directory);
    else if (const FilePrefs* f = filePrefs()) copyText(node->file.directory, sizeof node->file.directory, f->documentDir);
    node->file.volume = 0;
  }
  copyText(node->name, sizeof node->name, title);
}

// Makes a node for a file and either inserts it below *parent or, when *parent holds no node,
// stores it there as a new root. The checks run before the record is made, so a refused call has
// nothing to release.
int32_t createAssocAfter(void** parent, void* after, const char* title, const FileSpec* file, uint16_t pageIndex,
                         uint32_t kind, uint32_t referenceKind) {
  if (parent == nullptr) return DAS_ERR_NONODE;
  DasData* p = asNode(*parent);
  // Kinds may not decrease on the way down the tree: a child's kind is equal to its parent's or
  // higher. Parents from DOC_KIND_COMPLIST_PAGE upwards take no children here.
  if (p != nullptr && (p->kind > kind || p->kind >= DOC_KIND_COMPLIST_PAGE)) return DAS_ERR_PARENTKIND;
  const int32_t check = checkFileName(file, referenceKind);
  if (check != 0) return check;
  DasData* node = doc_NewNodeRecord();
  if (node == nullptr) return DAS_ERR_NONODE;
  setUpFromFile(node, p, title, file, pageIndex, kind, referenceKind);
  if (p == nullptr) {
    *parent = node;
  } else if (OBJ_InsertObject(p, after, node) != 0) {
    // The node did not get into the tree, so nothing else would release it.
    OBJ_DestroyObject(node);
    return DAS_ERR_NONODE;
  }
  ACL_SetState(&node->file, ACL_STATE_NEW, 1);
  return 0;
}

}  // namespace tarvex::doc

extern "C" {

TARVEX_API void doc_SetNeighbours(const DocNeighbours* neighbours) {
  // The table is copied, so the caller's struct may go away afterwards, but the functions it
  // points to must stay callable. Null restores the real modules.
  tarvex::doc::g_neighbours = neighbours != nullptr ? *neighbours : DocNeighbours{};
}

TARVEX_API void doc_ResetCounters(void) { tarvex::doc::g_counters = {}; }

TARVEX_API void* DOC_CreateLayer(const char* name, const FileSpec* file, uint32_t referenceKind, uint16_t pageIndex,
                                 uint32_t kind, int32_t permissionSource, uint32_t dataOffset) {
  using namespace tarvex::doc;
  ElsData* layer = doc_NewLayerRecord(kind, 4, referenceKind);
  if (layer == nullptr) return nullptr;
  // The view is made first because the colour and map settings further down are stored in it.
  if (DOC_NewView(nullptr, layer) == nullptr) {
    OBJ_DestroyObject(layer);
    return nullptr;
  }
  if (name != nullptr) copyText(layer->name, sizeof layer->name, name);
  if (file != nullptr) {
    // An empty directory or name does not overwrite what the new record already holds.
    if (file->directory[0] != '\0') copyText(layer->file.directory, sizeof layer->file.directory, file->directory);
    if (file->name[0] != '\0') copyText(layer->file.fileName, sizeof layer->file.fileName, file->name);
    layer->file.volume = file->volume;
    // The layer takes over the one reference this returns; while a ListNameScope is open, layers
    // of the same file share the storage behind it.
    layer->currentStorage = fileStorageFor(*file);
  }
  layer->file.dataOffset = dataOffset;
  ACL_SetState(&layer->file, ACL_STATE_SAVED, 0);
  layer->file.pageIndex = pageIndex;
  const ViewEditPrefs* view = viewPrefs();
  // Only raster layers take their colour from the preferences; other kinds, or missing
  // preferences, get 254.
  DOC_SetViewProperty(nullptr, layer, VPROP_COLOUR, kind == DOC_LAYER_RASTER && view != nullptr ? view->rastColor : 254);
  // For other values of permissionSource the permissions stay as the new record has them.
  if (permissionSource == 1 || permissionSource == 3) layer->permissions = doc_DefaultPermissions(permissionSource);
  if (kind != DOC_LAYER_RASTER) {
    const SystemPrefs* s = systemPrefs();
    // At 1200 dpi, or without system preferences, the map stays as the new view has it.
    if (s != nullptr && s->vectorLayerDpi != 1200) {
      auto* map = tarvex::docViewGet<VPROP_MAP>(nullptr, layer);
      if (map != nullptr) MPL_SetElemMap(s->vectorLayerDpi, s->vectorLayerDpi, 0, 0, map);
    }
  }
  layer->pendingCadContext = nullptr;
  return layer;
}

TARVEX_API void* DOC_CreateNewLayer(uint32_t kind, int32_t permissionSource) {
  using namespace tarvex::doc;
  char name[81];
  // The number is used before the counter rises, so the first layer after a reset is number 1. It
  // is spent even when making the layer fails.
  numberedName(name, sizeof name, 2571, g_counters.names++);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(name, nullptr, DOC_REF_LOADED, 0, kind, permissionSource, 0));
  if (layer == nullptr) {
    MSG_LogMsg_Named(-1, MSG_COMPONENT_ELEMENT_MEMORY, 0, 0, "doccreat", 197);
    return nullptr;
  }
  layer->isNew = 1;
  if (kind >= 2 && kind <= 8 && kind != DOC_LAYER_FTEXT) {
    // The element engine hangs its descriptor object on the layer itself
    // (property 115); the descriptor it answers lies inside that object.
    if (EEL_CreateEdtDesc(layer, 2) == nullptr || layer->dataObject == nullptr) {
      MSG_LogMsg_Named(-1, MSG_CHANGE_DESCRIPTOR_FAILED, 0, 0, "doccreat", 212);
      OBJ_DestroyObject(layer);
      return nullptr;
    }
  }
  layer->file.referenceKind = DOC_REF_LOADED;
  ACL_SetState(&layer->file, ACL_STATE_NEW, 1);
  return layer;
}

TARVEX_API void* DOC_CreateNewDocument(void) {
  using namespace tarvex::doc;
  DasData* node = newNodeWithDefaults(DOC_KIND_DOCUMENT);
  if (node == nullptr) return nullptr;
  // Here the counter rises before use, so a document made first after a reset gets number 2. A
  // failed allocation returns earlier and spends no number.
  numberedName(node->name, sizeof node->name, 2573, ++g_counters.names);
  return node;
}

TARVEX_API void* DOC_CreateNewSet(const char* title) {
  using namespace tarvex::doc;
  DasData* node = newNodeWithDefaults(DOC_KIND_SET);
  if (node == nullptr) return nullptr;
  // The caller supplies the title, so no number is spent; a null title gives an empty name.
  copyText(node->name, sizeof node->name, title);
  return node;
}

TARVEX_API void* DOC_CreateNewPage(void) {
  using namespace tarvex::doc;
  DasData* page = newNodeWithDefaults(DOC_KIND_COMPLIST_PAGE);
  if (page == nullptr) return nullptr;
  numberedName(page->name, sizeof page->name, 2575, ++g_counters.names);
  FileSpec empty{};
  // The component list takes the page's name, so the name must be set before this call. The page
  // is not handed out without its list.
  if (CLS_CreateCompList(page->name, &empty, 0, page) != 0) {
    MSG_LogMsg_Named(0, MSG_DOCUMENT_FETCH_FAILED, 0, 0, "doccreat", 247);
    OBJ_DestroyObject(page);
    return nullptr;
  }
  DOC_SetViewProperty(nullptr, page, VPROP_ZOOM_MODE, 0);
  return page;
}

// Makes a parentless node of unknown kind. Null stands for a refused file name as well as for a
// failed allocation. With a null file the directory comes from the file preferences.
TARVEX_API void* DOC_CreateUnknown(const char* title, const FileSpec* file, uint16_t referenceKind) {
  using namespace tarvex::doc;
  if (checkFileName(file, referenceKind) != 0) return nullptr;
  DasData* node = doc_NewNodeRecord();
  if (node == nullptr) return nullptr;
  setUpFromFile(node, nullptr, title, file, 0, DOC_KIND_UNKNOWN, referenceKind);
  return node;
}

// With an existing parent the new node is not handed back; the caller reaches it through the
// parent's child links. Only a new root is written to *parent.
TARVEX_API int32_t DAS_CreateAssoc(void** parent, const char* title, const FileSpec* file, uint16_t pageIndex,
                                   uint32_t kind, uint32_t referenceKind) {
  void* last = parent != nullptr ? *parent : nullptr;  // the parent itself: after its last child
  return tarvex::doc::createAssocAfter(parent, last, title, file, pageIndex, kind, referenceKind);
}

}  // extern "C"
