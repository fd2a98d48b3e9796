/* Document functions that automation and the view library use: the format
 * code conversions of the automation interface, closing a document's windows,
 * a document's file name, a window's refresh flag, zooming, and walking a
 * tree by criteria. */
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat/win.h"
#include "tarvex_properties.h"

namespace tarvex::obj {
namespace {

// Gives automation callers and the view library plain functions over documents, document windows
// and object trees, mostly answering with integer codes. The window functions first pass their
// handle through one class check, so a foreign object is refused instead of being written to. A
// criteria search is built in steps: TSL_AddToCritList fills a list, then TSL_GetObjectsByCriteria
// walks the tree with TSL_ForEveryObject, which hands visited objects to testCriteria. That
// callback collects matches through a CritWalk and ends the walk by returning nonzero.
struct ZoomCommand {
  int32_t mode;
  WPARAM command;
};

// Zoom modes of TSL_SetZoom and the view window's commands; mode 7 sends nothing.
constexpr ZoomCommand kZoomCommands[] = {
    {1, 1134}, {2, 1135}, {3, 1125}, {4, 1127}, {5, 1128}, {6, 1129}, {8, 1126},
};

DocwinData* asDocwin(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(object) : nullptr;
}

// The meaning of value depends on kind: a CritTest function for 1, a class number for 2, a pointer
// to a name for 3. Only kind 1 reads extra.
struct CritEntry {
  uint32_t kind;
  uintptr_t value;
  uintptr_t extra;
};

struct CritWalk {
  void* list;
  void* criteria;
  bool stop;
};

using CritTest = int32_t (*)(void* object, uintptr_t extra);

// Entries are joined by AND: the first test giving 0 rejects the object. With no testing entries
// the result stays 1, so an object is accepted.
int32_t testCriteria(void* object, void* data) {
  auto* walk = static_cast<CritWalk*>(data);
  const auto* entries = static_cast<const CritEntry*>(walk->criteria);
  const uint16_t count = lst_GetCount(walk->criteria);
  int32_t result = 1;
  bool stopAfter = false;
  for (uint16_t i = 0; i < count; ++i) {
    const CritEntry& e = entries[i];
    switch (e.kind) {
      case 1:
        result = reinterpret_cast<CritTest>(e.value)(object, e.extra);
        break;
      case 2:
        result = OBJ_GetClass(object) == static_cast<uint16_t>(e.value) ? 1 : 0;
        break;
      case 3: {
        const char* name = tarvex::tslGet<PROP_NAME>(object);
        result = name != nullptr && std::strcmp(name, reinterpret_cast<const char*>(e.value)) == 0 ? 1 : 0;
        break;
      }
      case 4:
        // Kind 4 tests nothing; it makes the first accepted object end the whole walk.
        stopAfter = true;
        continue;
      default:
        continue;
    }
    if (result == 0) return 0;
  }
  // A CritTest may return other nonzero values, but the last test run must have given exactly 1.
  if (result != 1) return 0;
  OBJ_ListInsertObject(walk->list, 0, object);
  return stopAfter ? 1 : 0;
}

}  // namespace
}  // namespace tarvex::obj

extern "C" {

// Codes without a counterpart give -1. For example, 505 becomes 105 and 604 becomes 204.
TARVEX_API int32_t TSL_FFConvertFromAPI(int32_t code) {
  if (code >= 1 && code <= 59) return code;
  if (code == 60) return 63;
  if (code >= 500 && code <= 512) return code - 400;
  if (code >= 600 && code <= 604) return code - 400;
  if (code == 606) return 55;
  if (code == 607) return 208;
  if (code >= 700 && code <= 704) return code;
  return -1;
}

// Not a full inverse: 606 converts to 55, which comes back as 55, and 512 converts to 112, which
// gives -1 here.
TARVEX_API int32_t TSL_FFConvertToAPI(int32_t code) {
  if (code >= 1 && code <= 59) return code;
  if (code == 63) return 60;
  if (code >= 100 && code <= 111) return code + 400;
  if (code >= 700 && code <= 704) return code;
  return -1;  // 112 and the document storage formats have no API code
}

TARVEX_API int32_t TSL_SetDocumentWindowRefresh(void* docwin, int32_t noRefresh) {
  DocwinData* w = tarvex::obj::asDocwin(docwin);
  if (w == nullptr) return -1;
  // Only the low 16 bits count, so 0x10000 stores 0.
  w->noRefresh = (noRefresh & 0xFFFF) != 0 ? 1 : 0;
  return w->noRefresh;
}

TARVEX_API int32_t TSL_GetDocumentWindowRefresh(void* docwin) {
  DocwinData* w = tarvex::obj::asDocwin(docwin);
  // The answer is the stored flag inverted: 1 means refreshing is on. A handle that is no document
  // window also gives 0.
  return w != nullptr && w->noRefresh == 0 ? 1 : 0;
}

TARVEX_API int32_t TSL_SetZoom(void* docwin, int32_t mode) {
  DocwinData* w = tarvex::obj::asDocwin(docwin);
  if (w == nullptr) return -1;
  const int32_t m = mode & 0xFFFF;
  if (m == 7) return 0;
  for (const auto& z : tarvex::obj::kZoomCommands) {
    if (z.mode == m) {
      // Calling the window procedure directly runs the command before this function returns.
      VIW_ViewWndProc(w->guiRef.window, WM_COMMAND, z.command, 0);
      return 0;
    }
  }
  return -1;
}

// Returns the length written, or 0 with an empty string when the directory or name is missing. No
// size is passed, so the buffer must have room for the full name.
TARVEX_API int32_t TSL_GetDocumentFilename(void* object, char* buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  void* root = object != nullptr ? OBJ_GetRoot(object) : nullptr;
  const FileRecord* file = root != nullptr ? doc_FileRecordOf(root) : nullptr;
  if (file == nullptr || file->directory[0] == '\0' || file->fileName[0] == '\0') return 0;
  FLR_FullFileName(buffer, file->directory, file->fileName);
  return static_cast<int32_t>(std::strlen(buffer));
}

TARVEX_API void* TSL_GetDocwinFromGui(const GuiRef* guiRef) {
  // The common user interface keeps which document window a reference belongs to.
  void* window = guiRef != nullptr ? COM_GetDocWinDesc(guiRef) : nullptr;
  return tarvex::obj::asDocwin(window);
}

TARVEX_API int32_t TSL_FileClose(void* node) {
  void* windows = DOC_GetDocwins(node);
  const uint16_t count = OBJ_ListGetCount(windows);
  for (uint16_t i = 0; i < count; ++i) {
    auto* w = tarvex::obj::asDocwin(OBJ_ListGetObject(windows, i));
    if (w == nullptr) continue;
    // A window answering -1 stops the loop; windows closed before it stay closed. The list is
    // destroyed on both ways out.
    if (VIW_CloseWindow(w->guiRef.window, w) == -1) {
      OBJ_DestroyObject(windows);
      return -1;
    }
  }
  OBJ_DestroyObject(windows);
  return 0;
}

// Visits the object before its descendants, and the first nonzero result ends the walk and is
// returned. An object of stopClass is itself visited, but its children are not.
TARVEX_API int32_t TSL_ForEveryObject(void* object, uint16_t stopClass, TslObjectFunc function, void* data) {
  if (object == nullptr || function == nullptr) return 0;
  const int32_t own = function(object, data);
  if (own != 0) return own;
  if (OBJ_GetClass(object) == OBJCLASS_OBJ_LIST) {
    const uint16_t count = OBJ_ListGetCount(object);
    for (uint16_t i = 0; i < count; ++i) {
      const int32_t r = TSL_ForEveryObject(OBJ_ListGetObject(object, i), stopClass, function, data);
      if (r != 0) return r;
    }
    return 0;
  }
  if (OBJ_GetClass(object) == stopClass) return 0;
  // The next sibling is read after the child was visited, so the function must not destroy the
  // object it is given.
  for (void* child = OBJ_GetFirstChild(object); child != nullptr; child = OBJ_GetNextSibling(child)) {
    const int32_t r = TSL_ForEveryObject(child, stopClass, function, data);
    if (r != 0) return r;
  }
  return 0;
}

TARVEX_API int32_t TSL_AddToCritList(void** listRef, uint32_t kind, uintptr_t value, uintptr_t extra) {
  if (listRef == nullptr) return -1;
  if (lst_Insert(listRef, sizeof(tarvex::obj::CritEntry), 0, 1) < 0) return -1;
  // Written through *listRef only after the insert, which may change that pointer. Being at index
  // 0, the newest entry is tested first. A name is kept as a pointer, so it must outlive the
  // search.
  static_cast<tarvex::obj::CritEntry*>(*listRef)[0] = {kind, value, extra};
  return 0;
}

// Null means the list could not be created; no match, or a null root, gives an empty list. The
// caller must destroy the returned list.
TARVEX_API void* TSL_GetObjectsByCriteria(void* root, uint16_t stopClass, void* criteria) {
  void* list = OBJ_CreateList();
  if (list == nullptr) return nullptr;
  tarvex::obj::CritWalk walk{list, criteria, false};
  TSL_ForEveryObject(root, stopClass, tarvex::obj::testCriteria, &walk);
  return list;
}

}  // extern "C"
