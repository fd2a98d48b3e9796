/* Component lists: the record of a page's layers, made empty for a new page,
 * built from the page's own file for a raster, vector or text page (one
 * layer) or a multi-layer raster file, or read from a list file (.clf, DC or
 * GTX project file) by the reader of its form. */
#include <cstring>
#include <string>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex10.h"
#include "tarvex21.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

// Size of the letter buffer that CLS_MakeMultiLayerList passes to ELS_QueryLayerInfo. One letter
// stands for one layer, so layers beyond the 512th are not added.
constexpr int32_t kMaxLayerLetters = 512;

// The answer of the last existence test of a proposed list file name, kept
// while a ListNameScope is open.
struct ListNameCache {
  int scopes = 0;
  bool valid = false;
  std::string directory;
  std::string name;
  bool exists = false;
  StorageObject* storage = nullptr;  // one reference held while scopes > 0
  FileSpec storageFile{};
};
ListNameCache g_listNames;

// How many layers share one storage at most: the reference count is 16 bits.
constexpr uint16_t kMaxStorageSharers = 4096;

// The comparisons are bounded by the array sizes, so a name that fills its array without a
// terminator is not read past its end. Letter case counts.
bool sameFile(const FileSpec& a, const FileSpec& b) {
  return a.volume == b.volume && std::strncmp(a.name, b.name, sizeof a.name) == 0 &&
         std::strncmp(a.directory, b.directory, sizeof a.directory) == 0;
}

// Remembers a single answer, the last one. Within a scope that answer stays fixed until another
// directory or name is asked for or the last scope closes; with no scope open the file system is
// asked on each call.
bool listFileExists(const FileSpec& file) {
  ListNameCache& c = g_listNames;
  if (c.scopes > 0 && c.valid && c.directory == file.directory && c.name == file.name) return c.exists;
  const bool exists = FLR_FileExists(&file) != 0;
  if (c.scopes > 0) {
    c.valid = true;
    c.directory = file.directory;
    c.name = file.name;
    c.exists = exists;
  }
  return exists;
}

bool allowSingleLayerPageFiles() {
  const SystemPrefs* s = systemPrefs();
  return s != nullptr && s->allowSingleLayerPageFiles != 0;
}

void fileSpecOf(const FileRecord& record, FileSpec& spec) {
  spec = FileSpec{};
  copyText(spec.name, sizeof spec.name, record.fileName);
  copyText(spec.directory, sizeof spec.directory, record.directory);
  spec.volume = record.volume;
}

void takeViewDefaults(void* page) {
  if (const ViewEditPrefs* v = viewPrefs()) {
    DOC_SetViewProperty(nullptr, page, VPROP_ZOOM_MODE, v->scaleMode);
    float scale = v->scale;
    // The scale goes by address because the argument is an integer, and casting the float itself
    // would lose its fraction. The local variable has to live until the call returns.
    DOC_SetViewProperty(nullptr, page, VPROP_SCALE, reinterpret_cast<intptr_t>(&scale));
  }
}

// Drops the page's list after a failed build, leaving it without layers.
void dropList(DasData* page) {
  // Reads firstChild afresh on each turn, so the loop ends only because OBJ_RemoveObject takes the
  // child off the head. Removing comes first so that the page does not link to a destroyed object.
  while (void* child = page->header.firstChild) {
    OBJ_RemoveObject(child);
    OBJ_DestroyObject(child);
  }
  RMM_Free(page->componentList);
  // The pointer must be cleared, because the functions that install a new list free whatever it
  // holds and would free this block twice.
  page->componentList = nullptr;
}

// Takes ownership: the layer ends up in the page or is destroyed, so a caller must not touch it
// after false. Null counts as failure, which lets callers pass on a creation result without
// testing it.
bool insertLayer(DasData* page, void* layer) {
  if (layer == nullptr) return false;
  if (OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer) != 0) {
    OBJ_DestroyObject(layer);
    return false;
  }
  return true;
}

}  // namespace

ListNameScope::ListNameScope() { ++g_listNames.scopes; }

// An inner scope only lowers the count. The last one forgets the answer and gives up the cache's
// own reference to the storage; callers that were handed the storage hold references of their own.
ListNameScope::~ListNameScope() {
  if (--g_listNames.scopes > 0) return;
  g_listNames.valid = false;
  OBJ_DestroyObject(g_listNames.storage);
  g_listNames.storage = nullptr;
}

// Returns a storage with a reference for the caller, or null. Outside a scope a new one is made
// per call. Inside, the first call makes a storage for the cache and adds a reference for the
// caller; the next call for the same file adds another to the same object.
StorageObject* fileStorageFor(const FileSpec& file) {
  ListNameCache& c = g_listNames;
  if (c.scopes == 0) return FLR_CreateFileStorage(&file, 0, 0);
  // The cache's own reference is in the count. A storage that has reached 4096 references is let
  // go, and a fresh one is started for the same file.
  if (c.storage != nullptr && sameFile(c.storageFile, file) && OBJ_GetReference(c.storage) < kMaxStorageSharers) {
    OBJ_AddReference(c.storage);
    return c.storage;
  }
  OBJ_DestroyObject(c.storage);
  c.storage = FLR_CreateFileStorage(&file, 0, 0);
  if (c.storage == nullptr) return nullptr;
  c.storageFile = file;
  OBJ_AddReference(c.storage);
  return c.storage;
}

}  // namespace tarvex::doc

extern "C" {

// Gives the page an empty list record in place of its old one and settles the list's file name.
// The file argument works both ways: when its name is empty, the chosen directory and the unique
// name are written back to it. Null is treated as an empty file.
TARVEX_API int32_t CLS_CreateCompList(const char* title, FileSpec* file, uint16_t pageIndex, void* page) {
  using namespace tarvex::doc;
  DasData* node = asNode(page);
  if (node == nullptr) return -1;
  auto* list = static_cast<ComponentList*>(RMM_Calloc(1, sizeof(ComponentList)));
  if (list == nullptr) return -1;
  RMM_Free(node->componentList);
  node->componentList = list;
  DOC_NewView(nullptr, node);
  copyText(list->title, sizeof list->title, title);
  list->loaded = 0;
  FileSpec local{};
  FileSpec& spec = file != nullptr ? *file : local;
  const char* directory = spec.directory;
  // The directory comes from the first source that has one: the caller's file, then the page's own
  // file, then the document directory of the preferences.
  if (directory[0] == '\0') directory = node->file.directory;
  if (directory[0] == '\0') {
    const FilePrefs* f = filePrefs();
    directory = f != nullptr ? f->documentDir : "";
  }
  copyText(list->file.directory, sizeof list->file.directory, directory);
  if (spec.name[0] != '\0') {
    copyText(list->file.fileName, sizeof list->file.fileName, spec.name);
  } else {
    copyText(spec.directory, sizeof spec.directory, list->file.directory);
    FLR_GetUniqueFname(&spec, ".CLF");
    copyText(list->file.fileName, sizeof list->file.fileName, spec.name);
  }
  list->file.volume = spec.volume;
  list->file.pageIndex = pageIndex;
  node->file.pageIndex = pageIndex;
  list->permissions = CLS_PERM_DEFAULT;
  list->reserved = 0;
  ACL_SetState(&list->file, ACL_STATE_NEW, 1);
  return 0;
}

// Yields the form number that CLS_GetCompList switches on: 1, 3 and 5 build one layer from the
// page's file, 9 builds layers from the letters found in it, and 0 means that the page's file is
// itself a list to be read.
TARVEX_API int32_t CLS_ListFormOfKind(uint32_t kind) {
  switch (kind) {
    case DOC_KIND_RASTER_PAGE:
    case DOC_KIND_PIF_RASTER_PAGE:
      return 1;
    case DOC_KIND_VECTOR_PAGE:
      return 3;
    case DOC_KIND_TEXT_DOCUMENT:
      return 5;
    case DOC_KIND_MULTILAYER_PAGE:
      return 9;
    default:
      return 0;
  }
}

// An empty name in the result asks CLS_CreateCompList to make a unique one. That is the outcome
// for a page without a file name, a page under a DOC_KIND_FTEXT_DOCUMENT parent, and a proposed
// name that is already taken.
TARVEX_API void CLS_MakeClfName(void* page, FileSpec* file, FileRecord* pageRecord) {
  using namespace tarvex::doc;
  if (file == nullptr || pageRecord == nullptr) return;
  *file = FileSpec{};
  DasData* parent = asNode(OBJ_GetParent(page));
  if (pageRecord->fileName[0] == '\0' || (parent != nullptr && parent->kind == DOC_KIND_FTEXT_DOCUMENT)) return;
  std::string name(pageRecord->fileName);
  // Cuts at the first dot, not the last: "plan.v2.tif" becomes "plan.CLF".
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  name += ".CLF";
  copyText(file->directory, sizeof file->directory, pageRecord->directory);
  copyText(file->name, sizeof file->name, name.c_str());
  file->volume = pageRecord->volume;
  if (listFileExists(*file)) file->name[0] = '\0';  // a unique name is made instead
}

// Makes the list record first, then one layer on the page's own file with the same data offset and
// length. If the layer fails, the record is dropped again, so the page has no list rather than an
// empty one.
TARVEX_API int32_t CLS_MakeSingleLayerList(FileRecord* pageRecord, void* page, uint32_t layerKind) {
  using namespace tarvex::doc;
  DasData* node = asNode(page);
  if (node == nullptr || pageRecord == nullptr) return -1;
  FileSpec clf{};
  CLS_MakeClfName(page, &clf, pageRecord);
  if (CLS_CreateCompList(node->name, &clf, pageRecord->pageIndex, page) != 0) return -1;
  takeViewDefaults(page);
  FileSpec own{};
  fileSpecOf(*pageRecord, own);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(nullptr, &own, pageRecord->referenceKind, pageRecord->pageIndex,
                                                      layerKind, 3, pageRecord->dataOffset));
  if (layer != nullptr) layer->file.dataLength = pageRecord->dataLength;
  if (!insertLayer(node, layer)) {
    dropList(node);
    return -1;
  }
  ComponentList* list = listOf(node);
  ACL_SetState(&list->file, ACL_STATE_SAVED, 1);
  ACL_SetState(&node->file, ACL_STATE_SAVED, 1);
  if (allowSingleLayerPageFiles()) {
    ACL_SetState(&list->file, ACL_STATE_NEW, 0);
    ACL_SetState(&node->file, ACL_STATE_NEW, 0);
  }
  return 0;
}

// Returns how many letters the buffer holds, with 0 for a failure too. The result is kept within 0
// and size: for a size of 512, a reported 600 becomes 512 and -1 becomes 0, so a caller may index
// the buffer up to it.
TARVEX_API int32_t ELS_QueryLayerInfo(Stream* stream, char* buffer, int32_t size) {
  if (stream == nullptr || buffer == nullptr || size <= 0) return 0;
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int32_t format = HEL_DetermineHeader(stream, nullptr);
  if (format <= 0) return 0;
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int32_t count = HEL_QueryLayers(stream, buffer, size, format);
  return count < 0 ? 0 : (count > size ? size : count);
}

// Keeps a list the page already has and adds the new layers after its own. A file that cannot be
// opened leaves the count at zero; the page then gets no new layers and the result is still 0.
TARVEX_API int32_t CLS_MakeMultiLayerList(FileRecord* pageRecord, void* page) {
  using namespace tarvex::doc;
  DasData* node = asNode(page);
  if (node == nullptr || pageRecord == nullptr) return -1;
  FileSpec own{};
  fileSpecOf(*pageRecord, own);
  char letters[kMaxLayerLetters] = {};
  int32_t count = 0;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&own, FLR_MODE_READ, &stream) == 0 && stream != nullptr) {
    count = ELS_QueryLayerInfo(stream, letters, kMaxLayerLetters);
    FLR_Close(stream);
  }
  if (node->componentList == nullptr) {
    // The list takes the page's own file name here, not a .CLF name. A copy is passed because
    // CLS_CreateCompList may write to its argument, while own is still needed for the layers.
    FileSpec listSpec = own;
    if (CLS_CreateCompList(node->name, &listSpec, pageRecord->pageIndex, page) != 0) return -1;
    ComponentList* list = listOf(node);
    ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
    ACL_SetState(&node->file, ACL_STATE_SAVED, 0);
    if (allowSingleLayerPageFiles()) {
      ACL_SetState(&list->file, ACL_STATE_NEW, 0);
      ACL_SetState(&node->file, ACL_STATE_NEW, 0);
    }
  }
  takeViewDefaults(page);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    // Other letters are passed over: "RXE" gives a raster layer and then a layer of kind 3.
    if (letters[i] == 'R') kind = DOC_LAYER_RASTER;
    else if (letters[i] == 'E') kind = 3;
    else continue;
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer(pageRecord->fileName, &own, pageRecord->referenceKind,
                                                        pageRecord->pageIndex, kind, 3, pageRecord->dataOffset));
    if (layer != nullptr) layer->file.dataLength = pageRecord->dataLength;
    if (!insertLayer(node, layer)) {
      dropList(node);
      return -1;
    }
  }
  return 0;
}

// First finds the form of the file as a read code, then hands the open stream to the reader of
// that form; 10 and 11 are this function's own codes for DC and GTX. The page must already have
// its list record. On failure the record and the layers read so far are left for the caller to
// drop.
TARVEX_API int32_t CLS_ReadCompListStream(const FileSpec* file, void* page) {
  using namespace tarvex::doc;
  ComponentList* list = listOf(page);
  if (file == nullptr || list == nullptr) return -1;
  Stream* stream = nullptr;
  if (FLR_OpenFile(file, FLR_MODE_READ, &stream) != 0 || stream == nullptr) {
    MSG_LogMsg_Named(-1, MSG_COMPONENT_LIST_READ_FAILED, 0, 0, "clsread", __LINE__);
    return -1;
  }
  int32_t readCode = -1;
  TaggedFileType type = 0;
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  const int version = TFL_ReadFileType(stream, &type);
  if (version != TFL_ERR_NOTTAGGED && version != TFL_ERR_SHORTREAD) {
    if (version == TFL_ERR_TYPE || type != TFL_TYPE_D) {
      MSG_LogMsg_Named(-1, MSG_COMPONENT_LIST_WRONG_TYPE, 0, 0, "clsread", __LINE__);
      FLR_Close(stream);
      return -1;
    }
    readCode = version;
  } else if (QDF_IsDCFormat(stream) == 1) {
    readCode = 10;
  } else if (QDF_IsGTXPRJFormat(stream) == 1) {
    readCode = 11;
  } else {
    MSG_LogMsg_Named(-1, MSG_FILE_ENTRY_READ_FAILED, 0, 0, "clsread", __LINE__);
    FLR_Close(stream);
    return -1;
  }
  int32_t result = -1;
  switch (readCode) {
    case 1:
      result = CLS_ReadClfVersion1(page, stream);
      break;
    case 2:
    case 3:
      result = CLS_ReadClfVersion2(page, stream, readCode);
      break;
    case 10:
      FLR_Seek(stream, 0, FLR_SEEK_SET);
      result = CLS_ReadDcFile(stream, file, page);
      break;
    case 11:
      FLR_Seek(stream, 0, FLR_SEEK_SET);
      result = CLS_ReadGtxFile(stream, file, page);
      break;
    default:
      break;
  }
  FLR_Close(stream);
  // Set whatever the reader returned, as CLS_ReadCompListFile drops the list on failure.
  // CLS_GetCompList uses this field to tell a list read from a file from one it built.
  list->loaded = 1;
  list->file.referenceKind = DOC_REF_LOADED;
  ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
  return result;
}

// Here the page's file is the list file, so its location is copied to the new record. The record
// goes onto the page before the reading, because CLS_ReadCompListStream looks it up there.
TARVEX_API int32_t CLS_ReadCompListFile(FileRecord* pageRecord, void* page) {
  using namespace tarvex::doc;
  DasData* node = asNode(page);
  if (node == nullptr || pageRecord == nullptr) return -1;
  auto* list = static_cast<ComponentList*>(RMM_Calloc(1, sizeof(ComponentList)));
  if (list == nullptr) {
    MSG_LogMsg_Named(-1, MSG_ALLOCATION_FAILED, 0, 0, "clsread", __LINE__);
    return -1;
  }
  RMM_Free(node->componentList);
  node->componentList = list;
  DOC_NewView(nullptr, node);
  list->loaded = 0;
  list->file.pageIndex = pageRecord->pageIndex;
  list->file.volume = pageRecord->volume;
  copyText(list->file.fileName, sizeof list->file.fileName, pageRecord->fileName);
  copyText(list->file.directory, sizeof list->file.directory, pageRecord->directory);
  FileSpec spec{};
  fileSpecOf(list->file, spec);
  if (CLS_ReadCompListStream(&spec, page) != 0) {
    dropList(node);
    return -1;
  }
  return 0;
}

// Resolves the page's file reference if need be, then picks the builder or reader by page kind. It
// sets both reference kinds to DOC_REF_LOADED only after success, so it does not mark a failed
// page as loaded.
TARVEX_API int32_t CLS_GetCompList(void* page) {
  using namespace tarvex::doc;
  DasData* node = asNode(page);
  if (node == nullptr) return -1;
  if (node->file.referenceKind >= DOC_REF_RESOLVER_FIRST && ACL_ResolveGaccEntry(&node->file, node, 0) != 0)
    return -1;
  if (node->file.referenceKind != DOC_REF_FILE) {
    MSG_LogMsg_Named(-1, MSG_COMPONENT_LIST_TYPE_MISSING, 0, 0, "clsget", __LINE__);
    return -1;
  }
  const int32_t form = CLS_ListFormOfKind(node->kind);
  int32_t result = -1;
  switch (form) {
    case 1:
      result = CLS_MakeSingleLayerList(&node->file, page, DOC_LAYER_RASTER);
      break;
    case 3:
      result = CLS_MakeSingleLayerList(&node->file, page, 3);
      break;
    case 5:
      result = CLS_MakeSingleLayerList(&node->file, page, DOC_LAYER_FTEXT);
      break;
    case 9:
      result = CLS_MakeMultiLayerList(&node->file, page);
      break;
    default:
      result = CLS_ReadCompListFile(&node->file, page);
      break;
  }
  if (result != 0) {
    MSG_LogMsg_Named(-1, form == 0 ? 1387 : 1386, 0, 0, "clsget", __LINE__);
    return -1;
  }
  ComponentList* list = listOf(node);
  list->reserved = 0;
  if (allowSingleLayerPageFiles()) {
    if (list->loaded == 0) ACL_SetState(&list->file, ACL_STATE_NEW, 0);
  } else {
    ACL_SetState(&list->file, ACL_STATE_SAVED, 1);
  }
  node->file.referenceKind = DOC_REF_LOADED;
  list->file.referenceKind = DOC_REF_LOADED;
  return 0;
}

TARVEX_API void CLS_DropCompList(void* page) {
  if (DasData* n = tarvex::doc::asNode(page)) tarvex::doc::dropList(n);
}

// Returns a copy that is in no page yet, which the caller must insert or destroy; null when a part
// cannot be copied. With share set, both layers use one data object.
TARVEX_API void* CLS_CopyLayer(void* layer, int32_t share) {
  using namespace tarvex::doc;
  ElsData* source = asLayer(layer);
  if (source == nullptr) return nullptr;
  FileSpec spec{};
  fileSpecOf(source->file, spec);
  // Passes the reference kind kept from creation, since the current one may have changed on
  // loading.
  auto* copy = static_cast<ElsData*>(DOC_CreateLayer(source->name, &spec, source->file.referenceKindAtCreation,
                                                     source->file.pageIndex, source->kind, 4,
                                                     source->file.dataOffset));
  if (copy == nullptr) return nullptr;
  DOC_SetViewProperty(nullptr, copy, VPROP_SHOWN, DOC_GetViewProperty(nullptr, source, VPROP_SHOWN));
  DOC_SetViewProperty(nullptr, copy, VPROP_COLOUR, DOC_GetViewProperty(nullptr, source, VPROP_COLOUR));
  DOC_SetViewProperty(nullptr, copy, VPROP_MAP_COPY, DOC_GetViewProperty(nullptr, source, VPROP_MAP_COPY));
  DOC_SetViewProperty(nullptr, copy, VPROP_DISPLAY_COPY, DOC_GetViewProperty(nullptr, source, VPROP_DISPLAY));
  copy->permissions = source->permissions;
  copy->extent = source->extent;
  if (source->rasterHeader != nullptr) {
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(source->rasterHeader);
    copy->rasterHeader = HEL_AllocateHeader();
    // The new header is stored in the copy before these tests, so destroying the copy is the one
    // way out for the three failures.
    if (copy->rasterHeader == nullptr || info == nullptr ||
        HEL_CopyHeader(source->rasterHeader, copy->rasterHeader, info->formatId) != 0) {
      OBJ_DestroyObject(copy);
      return nullptr;
    }
  }
  QEL_CLOR_Free(copy->palette);
  copy->palette = source->palette != nullptr ? QEL_CLOR_Copy(source->palette) : nullptr;
  if (source->palette != nullptr && copy->palette == nullptr) {
    OBJ_DestroyObject(copy);
    return nullptr;
  }
  copy->file.accessState = source->file.accessState;
  if (share != 0 && source->dataObject != nullptr) {
    copy->dataObject = source->dataObject;
    // The added reference keeps the shared object alive when one of the two layers goes away.
    OBJ_AddReference(source->dataObject);
  }
  return copy;
}

// The two pages must differ, since the target's old list is freed before the source's fields are
// read. Children that are not layers are left out, and one layer that cannot be copied undoes the
// whole target list.
TARVEX_API int32_t CLS_CopyCompList(void* copyPage, void* sourcePage, int32_t share) {
  using namespace tarvex::doc;
  DasData* page = asNode(copyPage);
  const ComponentList* from = listOf(sourcePage);
  if (page == nullptr || from == nullptr) return -1;
  auto* list = static_cast<ComponentList*>(RMM_Calloc(1, sizeof(ComponentList)));
  if (list == nullptr) return -1;
  RMM_Free(page->componentList);
  page->componentList = list;
  DOC_NewView(nullptr, page);
  DOC_CopyDefaultView(page, sourcePage);
  copyText(list->title, sizeof list->title, from->title);
  list->permissions = from->permissions;
  list->loaded = 0;
  list->file.referenceKind = from->file.referenceKindAtCreation;
  list->file.referenceKindAtCreation = from->file.referenceKindAtCreation;
  list->file.pageIndex = from->file.pageIndex;
  list->carried[0] = from->carried[0];
  list->carried[1] = from->carried[1];
  copyText(list->file.directory, sizeof list->file.directory, from->file.directory);
  copyText(list->file.fileName, sizeof list->file.fileName, from->file.fileName);
  list->file.volume = from->file.volume;
  for (void* c = OBJ_GetFirstChild(sourcePage); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (!isLayer(c)) continue;
    if (!insertLayer(page, CLS_CopyLayer(c, share))) {
      dropList(page);
      MSG_LogMsg_Named(-1, MSG_COMPONENT_ADD_FAILED, 0, 0, "complist", __LINE__);
      return -1;
    }
  }
  list->file.accessState = from->file.accessState;
  return 0;
}

}  // extern "C"
