/* The workspace: the ordered list of the documents open in the system, as
 * the contents window, the worklist and automation show them. Each entry is
 * the root of a document tree, or a file storage naming a document that was
 * closed but stays listed. The list exists only while it holds entries and
 * owns one reference of each entry. */
#include <algorithm>
#include <cstring>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat/win.h"
#include "tarvex_properties.h"

namespace {

void*& workspace() {
  static void* list = nullptr;
  return list;
}

bool isTreeClass(uint16_t c) { return c == OBJCLASS_NODE_257 || c == OBJCLASS_NODE; }

// The number of document windows (class 1536) that show the tree.
int32_t windowCount(void* entry) {
  void* windows = DOC_GetDocwins(entry);
  int32_t n = 0;
  for (uint16_t i = 0; i < OBJ_ListGetCount(windows); ++i)
    if (OBJ_GetClass(OBJ_ListGetObject(windows, i)) == OBJCLASS_DOCWIN) ++n;
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return n;
}

// A file storage that names the entry's file, or null when it has none.
StorageObject* keptFile(void* entry) {
  const auto* record = tarvex::tslGet<PROP_FILE_RECORD>(entry);
  if (record == nullptr || record->fileName[0] == '\0') return nullptr;
  FileSpec spec{};
  // The record's fields need not end in a NUL: copy at most what the
  // (zeroed) spec holds before its terminator.
  auto copy = [](char* out, size_t room, const char* in, size_t inSize) {
    const size_t n = strnlen(in, std::min(inSize, room - 1));
    std::memcpy(out, in, n);
  };
  copy(spec.name, sizeof spec.name, record->fileName, sizeof record->fileName);
  copy(spec.directory, sizeof spec.directory, record->directory, sizeof record->directory);
  spec.volume = record->volume;
  return FLR_CreateFileStorage(&spec, 0, 0);
}

void closeWindows(void* entry) {
  void* windows = DOC_GetDocwins(entry);
  for (uint16_t i = 0; i < OBJ_ListGetCount(windows); ++i) {
    void* w = OBJ_ListGetObject(windows, i);
    if (OBJ_GetClass(w) != OBJCLASS_DOCWIN) continue;
    const auto* gui = tarvex::tslGet<PROP_WINDOW_REF>(w);
    if (gui != nullptr && gui->window != nullptr) SendMessage(gui->window, WM_CLOSE, 0, 0);
  }
  if (windows != nullptr) OBJ_DestroyObject(windows);
}

}  // namespace

extern "C" {

TARVEX_API int32_t CFG_UpdateWorkspace(void) {
  void* list = workspace();
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    void* entry = OBJ_ListGetObject(list, i);
    void* root = OBJ_GetRoot(entry);
    if (root != nullptr && root != entry) {
      OBJ_ListRemoveObject(list, i);
      OBJ_ListInsertObject(list, i, root);
    }
  }
  return 0;
}

TARVEX_API int32_t CFG_FindDocumentInWorkspace(void* object) {
  if (object == nullptr) return -1;
  void* list = workspace();
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i)
    if (OBJ_ListGetObject(list, i) == object) return i;
  return -1;
}

TARVEX_API int32_t CFG_AddToWorkspace(void* object) {
  if (object == nullptr) return -1;
  const uint16_t c = OBJ_GetClass(object);
  if (c == OBJCLASS_OBJ_LIST) {
    const uint16_t count = OBJ_ListGetCount(object);
    if (count == 0) return -1;
    for (uint16_t i = 0; i < count; ++i)
      if (CFG_AddToWorkspace(OBJ_ListGetObject(object, i)) != 0) return -1;
    return 0;
  }
  if (!isTreeClass(c)) return -1;
  CFG_UpdateWorkspace();
  if (CFG_FindDocumentInWorkspace(object) >= 0) return 0;
  void*& list = workspace();
  if (list == nullptr) {
    list = OBJ_CreateList();
    if (list == nullptr) return -1;
    RMM_ChownName(list, "workspace", __LINE__);
  }
  return OBJ_ListInsertObject(list, OBJ_ListGetCount(list), object) == 0 ? 0 : -1;
}

TARVEX_API int32_t CFG_GetNumInWorkspace(void) { return OBJ_ListGetCount(workspace()); }

TARVEX_API int32_t CFG_GetDocument(int32_t index, void** object, int32_t* windows) {
  void* list = workspace();
  if (list == nullptr || index < 0 || index >= OBJ_ListGetCount(list)) return -1;
  void* entry = OBJ_ListGetObject(list, static_cast<uint16_t>(index));
  if (object != nullptr) *object = entry;
  if (windows != nullptr) *windows = OBJ_GetClass(entry) == OBJCLASS_STORAGE ? 0 : windowCount(entry);
  return 0;
}

TARVEX_API int32_t CFG_RemoveDocumentFromWorkspace(void* object, int32_t keepFile) {
  if (object == nullptr) return -1;
  const uint16_t c = OBJ_GetClass(object);
  if (!isTreeClass(c) && c != OBJCLASS_STORAGE) return -1;
  const int32_t index = CFG_FindDocumentInWorkspace(object);
  if (index < 0) return -1;
  void*& list = workspace();
  if (OBJ_GetReference(object) == 0) {
    // A document destroyed elsewhere leaves the list from its destroy step:
    // it is only taken out.
    OBJ_ListRemoveObject(list, static_cast<uint16_t>(index));
  } else {
    StorageObject* storage = keepFile != 0 && c != OBJCLASS_STORAGE ? keptFile(object) : nullptr;
    if (c != OBJCLASS_STORAGE) closeWindows(object);
    // Out of the list first: destroying the tree asks the workspace to drop it.
    OBJ_ListRemoveObject(list, static_cast<uint16_t>(index));
    OBJ_DestroyObject(OBJ_GetRoot(object));
    if (storage != nullptr && OBJ_ListInsertObject(list, static_cast<uint16_t>(index), storage) != 0)
      OBJ_DestroyObject(storage);
  }
  if (OBJ_ListGetCount(list) == 0) {
    OBJ_DestroyObject(list);
    list = nullptr;
  }
  return 0;
}

TARVEX_API int32_t CFG_WorkspaceDelete(void) {
  while (CFG_GetNumInWorkspace() > 0) {
    void* entry = OBJ_ListGetObject(workspace(), 0);
    const int32_t before = CFG_GetNumInWorkspace();
    if (OBJ_GetClass(entry) != OBJCLASS_STORAGE && TSL_FileClose(entry) != 0) return -1;
    // Closing a document's last window destroys the document, which takes
    // it out of the workspace and frees the entry: only an entry still in
    // its place is removed here.
    if (CFG_GetNumInWorkspace() == before && OBJ_ListGetObject(workspace(), 0) == entry)
      CFG_RemoveDocumentFromWorkspace(entry, 0);
  }
  return 0;
}

TARVEX_API int32_t CFG_WorkspaceMoveDocument(int32_t index, int32_t direction) {
  void* list = workspace();
  const int32_t count = OBJ_ListGetCount(list);
  if (index < 0 || index >= count) return 0;
  const auto at = static_cast<uint16_t>(index);
  switch (direction) {
    case 0:
      if (index > 0) OBJ_SwapObjects(list, at, static_cast<uint16_t>(index - 1));
      break;
    case 1: OBJ_SwapObjects(list, at, static_cast<uint16_t>(index + 1)); break;
    case 2: OBJ_SwapObjects(list, at, 0); break;
    case 3: OBJ_SwapObjects(list, at, static_cast<uint16_t>(count - 1)); break;
    default: break;
  }
  return 0;
}

TARVEX_API int32_t CFG_SaveWorkspace(int32_t, int32_t) { return -1; }

}  // extern "C"
