/* Every road by which a document file reaches a window: File Open, the
 * recently-used entries, a name from the command-line parser, dropped files,
 * OLE's embedding requests and a client's own window; and the all-saved
 * check asked before the program ends. */
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex12.h"
#include "tarvex14.h"
#include "tarvex16.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"

namespace tarvex::img {
namespace {

constexpr size_t kDropPool = 10240;   // the name pool's first size; it grows
constexpr UINT kDropName = 260;       // bytes of one dropped name
constexpr int32_t kFullNameSize = 514;
constexpr int kClassNameSize = 50;
constexpr int32_t kOpenHelp = 1101;
constexpr int32_t kViewModeKeepSize = 2;


bool isList(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_OBJ_LIST; }

// The documents of a list (or the one node), for dropping their roots.
std::vector<void*> documentsOf(void* documents) {
  std::vector<void*> out;
  if (isList(documents)) {
    for (uint16_t i = 0; i < OBJ_ListGetCount(documents); ++i) out.push_back(OBJ_ListGetObject(documents, i));
  } else if (documents != nullptr) {
    out.push_back(documents);
  }
  return out;
}

void dropRoots(void* documents) {
  for (void* d : documentsOf(documents)) OBJ_DestroyObject(OBJ_GetRoot(d));
}

// One document: the node itself, or the list's first.
void* firstDocument(void* documents) {
  if (!isList(documents)) return documents;
  return OBJ_ListGetCount(documents) > 0 ? OBJ_ListGetObject(documents, 0) : nullptr;
}

HWND windowHandleOf(void* windowObject) {
  return windowObject != nullptr ? static_cast<DocwinData*>(windowObject)->guiRef.window : nullptr;
}

// The first window object of a window list (the list is dropped).
void* takeFirstWindow(void* windows) {
  void* first = windows != nullptr && OBJ_ListGetCount(windows) > 0 ? OBJ_ListGetObject(windows, 0) : nullptr;
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return first;
}

// The dropped names: one pool that grows as the names need, and the
// pointers into it made once the pool no longer moves.
struct DropNames {
  std::vector<char> pool;
  std::vector<size_t> offsets;
  std::vector<const char*> pointers;
  void add(const char* name) {
    offsets.push_back(pool.size());
    pool.insert(pool.end(), name, name + strlen(name) + 1);
  }
  const char* const* array() {
    pointers.clear();
    for (size_t o : offsets) pointers.push_back(pool.data() + o);
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// The loaders turn message boxes off after the first failure of a load, so
// that one load shows one box; the next file the user opens shows its own.
class KeepMessageMode {
 public:
  KeepMessageMode() : mode_(MSG_GetCurMode()) {}
  ~KeepMessageMode() {
    if (mode_ >= 0) MSG_ChangeMode(mode_);
  }
  KeepMessageMode(const KeepMessageMode&) = delete;
  KeepMessageMode& operator=(const KeepMessageMode&) = delete;

 private:
  int32_t mode_;
};

// No document could be made of a file the user named: an empty file is
// damaged, any other is of a format no reader knows. When the open path has
// already said why it refused the file (its size, the number of documents,
// a damaged set) since `reportsBefore`, that one message stands alone.
void reportNoDocument(const char* name, uint32_t reportsBefore) {
  if (msg_ReportCount() != reportsBefore) return;
  struct stat st{};
  const bool empty = stat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
  MSG_DispError_Named(-1, 0, empty ? MSG_FILE_DAMAGED : MSG_UNKNOWN_FILE_FORMAT, reinterpret_cast<intptr_t>(name), 0, kSource,
                      __LINE__);
}

}  // namespace

void* makeDocuments(const char* const* names, const char* identifier) {
  void* storages = FLR_FnameListToStorageList(names);
  if (storages == nullptr) return nullptr;
  void* documents = DOC_CreateDocumentObj(nullptr, identifier, storages, 1);
  OBJ_DestroyListAndObjects(storages);
  return documents;
}

int32_t showDocuments(void* documents) {
  const int32_t refused = CFG_AddToWorkspace(documents);
  if (refused != 0) return refused;
  void* windows = VIW_NewDocumentWindows(state().mdiClient, documents, 1);
  if (windows == nullptr) return -1;
  dropRoots(documents);
  OBJ_DestroyObject(windows);
  return 0;
}

void dropDocuments(void* documents) {
  if (isList(documents)) OBJ_DestroyObject(documents);
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_OpenFiles(HWND frame, HWND mdiClient) {
  if (ODMA_FileOpen() != 0) return 0;
  char title[128] = {};
  MSG_LoadString(MSG_PRODUCT_NAME, title, sizeof title);
  OpenDialogRequest request{};
  request.owner = frame;
  request.kind = 1;
  request.title = title;
  request.options[0] = 1;
  request.options[1] = 0;
  request.options[2] = 1;
  request.options[3] = 1;
  request.helpContext = kOpenHelp;
  if (DLG_OpenDialog(&request) != 0) return -1;
  UpdateWindow(frame);
  if (request.files == nullptr || request.files[0] == nullptr) return 0;
  COM_UI_RefreshEnable(0);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const KeepMessageMode keep;
  int32_t result = 0;
  const uint32_t reportsBefore = msg_ReportCount();
  void* documents = makeDocuments(request.files, nullptr);
  if (documents == nullptr) {
    result = -1;
    if (request.files[1] == nullptr) reportNoDocument(request.files[0], reportsBefore);
  }
  for (char** f = request.files; *f != nullptr; ++f) {
    FileSpec spec{};
    FLR_SplitPath(*f, spec.directory, spec.name);
    TSLINI_AddFilenameToMRU(&spec);
    RMM_Free(*f);
  }
  RMM_Free(request.files);
  if (documents != nullptr && request.result == 1) {
    void* parent = DOC_CreateParent(documents);
    if (parent == nullptr) {
      result = -1;
    } else {
      // The parent takes the first child's directory and an empty name,
      // and is marked new and then modified.
      void* first = firstDocument(documents);
      dropDocuments(documents);
      documents = parent;
      FileRecord* record = doc_FileRecordOf(parent);
      const FileRecord* child = first != nullptr ? doc_FileRecordOf(first) : nullptr;
      if (record != nullptr) {
        if (child != nullptr) memcpy(record->directory, child->directory, sizeof record->directory);
        ACL_SetState(record, ACL_STATE_NEW, 0);
        ACL_SetState(record, ACL_STATE_MODIFIED, 0);
        record->fileName[0] = '\0';
      }
    }
  }
  if (documents != nullptr && result == 0) {
    const int32_t shown = showDocuments(documents);
    if (shown != 0) result = shown;
  }
  dropDocuments(documents);
  SetCursor(previous);
  COM_UI_RefreshEnable(1);
  COM_UI_Refresh(nullptr);
  return result;
}

TARVEX_API void img_OpenMRUFile(int32_t index, HWND) {
  FileSpec spec{};
  if (TSLINI_GetMRUFilename(index, &spec) != 0) return;
  char full[kFullNameSize] = {};
  FLR_FullFileName(full, spec.directory, spec.name);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const KeepMessageMode keep;
  const char* names[] = {full, nullptr};
  void* documents = makeDocuments(names, nullptr);
  TSLINI_AddFilenameToMRU(&spec);
  if (documents != nullptr) showDocuments(documents);
  SetCursor(previous);
  dropDocuments(documents);
}

TARVEX_API int32_t img_OpenNamedFile(HWND, char* fileName) {
  if (fileName == nullptr) return 0;
  FileSpec spec{};
  FLR_SplitPath(fileName, spec.directory, spec.name);
  const KeepMessageMode keep;
  if (FLR_FileExists(&spec) != 0) {
    const char* names[] = {fileName, nullptr};
    const uint32_t reportsBefore = msg_ReportCount();
    void* documents = makeDocuments(names, nullptr);
    if (documents != nullptr && !documentsOf(documents).empty())
      showDocuments(documents);
    else
      reportNoDocument(fileName, reportsBefore);
    dropDocuments(documents);
  } else {
    // The user named a file that is not there (or cannot be opened): say
    // so, as the layer loader says of a file it cannot open.
    MSG_DispError_Named(-1, 0, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(fileName), 0, kSource, __LINE__);
  }
  RMM_Free(fileName);
  refreshContents();
  // The menus and buttons follow the window opened (or its absence).
  COM_UI_Refresh(nullptr);
  return 0;
}

TARVEX_API void IMG_DropFiles(HDROP drop) {
  const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  const KeepMessageMode keep;
  if (count != 0) {
    DropNames names;
    names.pool.reserve(kDropPool);
    for (UINT i = 0; i < count; ++i) {
      char name[kDropName] = {};
      DragQueryFile(drop, i, name, sizeof name);
      char target[kDropName] = {};
      if (OLE_ResolveIt(state().frame, name, target) == 1) {
        target[sizeof target - 1] = '\0';
        names.add(target);
      } else {
        names.add(name);
      }
    }
    void* documents = makeDocuments(names.array(), nullptr);
    if (documents != nullptr) {
      if (showDocuments(documents) == 0) refreshContents();
      dropDocuments(documents);
    }
  }
  DragFinish(drop);
}

TARVEX_API HWND img_NewEmbeddedWindow(void) {
  void* page = DOC_CreateNewPage();
  if (page == nullptr) return nullptr;
  void* first = takeFirstWindow(VIW_NewDocumentWindows(state().mdiClient, page, 0));
  if (first != nullptr) OBJ_DestroyObject(page);
  return windowHandleOf(first);
}

TARVEX_API HWND img_OpenEmbeddedFile(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const char* names[] = {fileName, nullptr};
  void* documents = makeDocuments(names, nullptr);
  void* document = firstDocument(documents);
  if (document == nullptr) {
    dropDocuments(documents);
    return nullptr;
  }
  auto* window = static_cast<DocwinData*>(takeFirstWindow(VIW_NewDocumentWindows(state().mdiClient, document, 0)));
  if (window == nullptr) {
    dropRoots(documents);
    dropDocuments(documents);
    return nullptr;
  }
  const int32_t pageNumber = QDF_ActivePageNumber();
  void* current = window->currentPage;
  HWND handle = window->guiRef.window;
  OBJ_DestroyObject(OBJ_GetRoot(document));
  if (pageNumber != 0 && TSL_PageGoto(&window->currentPage, nullptr, current, pageNumber, -8) == 0) {
    API_NotifyChangePage(window, window->currentPage);
    VIW_DisplayComponent(window);
  }
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (QDF_DispRectFound() != 0 && (system == nullptr || system->viewMode != kViewModeKeepSize)) {
    MplRect disp{};
    QDF_GetDispRect(&disp);
    RECT r{};
    MPL_DISPtoWIN(&disp, &r);
    RECT outer{}, inner{};
    GetWindowRect(handle, &outer);
    GetClientRect(handle, &inner);
    const int extraW = (outer.right - outer.left) - (inner.right - inner.left);
    const int extraH = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    MoveWindow(handle, 0, 0, (r.right - r.left) + extraW, (r.bottom - r.top) + extraH, TRUE);
  }
  dropDocuments(documents);
  return handle;
}

TARVEX_API int32_t img_ExternalLoad(HWND window, const char* fileName, const char* identifier, int32_t flags) {
  if (fileName == nullptr) return -1;
  FileSpec spec{};
  FLR_SplitPath(fileName, spec.directory, spec.name);
  const DocFileTypeRow* type = doc_FileTypeRow(TSL_FileGetType(&spec));
  if (type == nullptr || type->externalLoad == 0) return -1;
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  if (storage == nullptr) return -1;
  void* document =
      DOC_CreateDocumentObj(nullptr, identifier != nullptr && identifier[0] != '\0' ? identifier : nullptr, storage, 1);
  OBJ_DestroyObject(storage);
  if (document == nullptr) return -1;
  if (CFG_AddToWorkspace(document) != 0) return -1;
  void* resolved = nullptr;
  DOC_ResolveUnknown(document, &resolved);
  auto* record = static_cast<DocwinData*>(docwinOf(window));
  if (record == nullptr) return -1;
  SetScrollRange(window, SB_HORZ, 0, (flags & 1) != 0 ? 10000 : 0, FALSE);
  SetScrollRange(window, SB_VERT, 0, (flags & 2) != 0 ? 10000 : 0, FALSE);
  if (DOC_LoadAllData(document) != 0) return -1;
  if (DOC_NewView(record, document) == nullptr) return -1;
  record->currentPage = document;
  if (VIW_CreateBmap(record, 1) != 0) return -1;
  return 0;
}

TARVEX_API BOOL IMG_CheckEnumProc(HWND window, LPARAM) {
  State& s = state();
  char name[kClassNameSize] = {};
  GetClassName(window, name, sizeof name);
  if (GetWindow(window, GW_OWNER) != nullptr || strcmp(name, kViewClass) != 0 || OLE_IsEmbeddedObject(window) != 0)
    return TRUE;
  auto* record = static_cast<DocwinData*>(docwinOf(window));
  if (record == nullptr || record->currentPage == nullptr) return TRUE;
  if (VIW_DetermineChange(OBJ_GetRoot(record->currentPage)) != 0) s.allSaved = 0;
  if (s.deletedPages != 0 && DOC_IsChildDeleted(record->currentPage) != 0) s.allSaved = 0;
  return TRUE;
}

TARVEX_API int32_t img_AllSaved(HWND parent) {
  State& s = state();
  s.allSaved = 1;
  s.deletedPages = COM_IsDBIStartup() != 0 ? 1 : 0;
  if (parent != nullptr) EnumChildWindows(parent, IMG_CheckEnumProc, 0);
  return s.allSaved == 1 ? 0 : -1;
}

}  // extern "C"
