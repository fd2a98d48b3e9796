/* Commands that make, open and close document windows for clients: a new
 * empty document, a file opened in new windows (the shell's open command),
 * a file loaded into a client's external window, a window's document
 * replaced by one from a file, and closing a window; both
 * halves of each (the execute language's and the request block's), and the
 * window procedure of a client's external window. */
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::api {
namespace {

// "OpenDocwin" shows at most this many of the windows it opened.
constexpr uint16_t kMostWindows = 100;
// Message mode bit: message boxes shown.
constexpr int32_t kModeBoxes = 2;
// Flags of an external window's first window word.
constexpr LONG_PTR kExtRightButton = 1;
constexpr LONG_PTR kExtLeftButton = 2;
constexpr LONG_PTR kExtScrolling = 4;
// The ids an opening answers come after their count.
constexpr size_t kOpenedIds = blocks::kArgs + 2;

// A request block the handler reads: its own first word says its size,
// and nothing is read or written past it.
class Block {
 public:
  explicit Block(unsigned char* b) : b_(b), size_(b != nullptr ? tarvex::bo::getU16(b) : 0) {}
  bool holds(size_t offset, size_t n) const { return b_ != nullptr && offset + n <= size_; }
  uint16_t get16(size_t o) const { return holds(o, 2) ? tarvex::bo::getU16(b_ + o) : 0; }
  uint32_t get32(size_t o) const { return holds(o, 4) ? tarvex::bo::getU32(b_ + o) : 0; }
  bool put16(size_t o, uint16_t v) {
    if (!holds(o, 2)) return false;
    tarvex::bo::putU16(b_ + o, v);
    return true;
  }
  bool put32(size_t o, uint32_t v) {
    if (!holds(o, 4)) return false;
    tarvex::bo::putU32(b_ + o, v);
    return true;
  }
  // The text from offset up to its terminator, the end (exclusive) or the
  // block's end, whichever comes first.
  std::string text(size_t offset, size_t end = SIZE_MAX) const {
    const size_t stop = std::min(end, size_);
    if (b_ == nullptr || offset >= stop) return {};
    const char* p = reinterpret_cast<const char*>(b_ + offset);
    return std::string(p, strnlen(p, stop - offset));
  }

 private:
  unsigned char* b_;
  size_t size_;
};

HWND mdiClient() {
  HWND frame = COM_GetFrameWnd();
  for (HWND c = frame != nullptr ? GetWindow(frame, GW_CHILD) : nullptr; c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[16] = {};
    if (GetClassName(c, name, sizeof name) > 0 && strcasecmp(name, "MDICLIENT") == 0) return c;
  }
  return nullptr;
}

DocwinData* docwinObject(void* object) {
  return object != nullptr && OBJ_GetClass(object) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(object) : nullptr;
}

// The document window of an id; 0 names the active one.
DocwinData* getDocwin(uint32_t id) {
  if (id != 0) return docwinObject(OBJ_GetObjectFromID(static_cast<ObjectId>(id)));
  HWND client = mdiClient();
  HWND active = client != nullptr ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  return active != nullptr ? docwinObject(COM_GetDocWinObject(active)) : nullptr;
}

// A document window with its window descriptor, or null.
DocwinData* getDescribedDocwin(uint32_t id) {
  DocwinData* w = getDocwin(id);
  return w != nullptr && w->guiRef.window != nullptr ? w : nullptr;
}

uint32_t idOf(const void* object) { return static_cast<uint32_t>(OBJ_GetObjectID(object)); }

bool isList(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_OBJ_LIST; }

// Message boxes off and the wait cursor shown for the time of a load; both
// come back on every road out.
class QuietLoad {
 public:
  QuietLoad() : mode_(MSG_GetCurMode()), cursor_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {
    if (mode_ >= 0) MSG_ChangeMode(mode_ & ~kModeBoxes);
  }
  ~QuietLoad() {
    if (mode_ >= 0) MSG_ChangeMode(mode_);
    SetCursor(cursor_);
  }
  QuietLoad(const QuietLoad&) = delete;
  QuietLoad& operator=(const QuietLoad&) = delete;

 private:
  int32_t mode_;
  HCURSOR cursor_;
};

// The document made of a file (a node, or a list of them) through a
// one-entry storage list; null when no reader took the file.
void* documentFromFile(const std::string& file) {
  const char* names[2] = {file.c_str(), nullptr};
  void* storages = FLR_FnameListToStorageList(names);
  if (storages == nullptr) return nullptr;
  void* documents = DOC_CreateDocumentObj(nullptr, nullptr, storages, 1);
  OBJ_DestroyListAndObjects(storages);
  return documents;
}

void dropDocument(void* document) {
  if (document == nullptr) return;
  if (isList(document)) {
    for (uint16_t i = 0; i < OBJ_ListGetCount(document); ++i) OBJ_DestroyObject(OBJ_GetRoot(OBJ_ListGetObject(document, i)));
    OBJ_DestroyObject(document);
  } else {
    OBJ_DestroyObject(OBJ_GetRoot(document));
  }
}

// Opens the file in new document windows: the ids of at most `largest`
// of them in `ids`. 0, or a negative status (no ids then).
int32_t openDocumentWindow(uint16_t kind, const std::string& file, uint16_t largest, std::vector<uint32_t>& ids) {
  ids.clear();
  const QuietLoad quiet;
  void* document = nullptr;
  if (kind == 0) {
    // A name longer than a FileSpec record holds is no file to read.
    FileSpec spec{};
    if (FLR_SplitPath(file.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
    document = documentFromFile(file);
    if (document == nullptr) return API_ERR_UNKNOWN_FORMAT;
    if (isList(document) && OBJ_ListGetCount(document) == 0) {
      OBJ_DestroyObject(document);
      return API_ERR_NO_DOCUMENT;
    }
  } else {
    FileSpec spec{};
    if (FLR_SplitPath(file.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
    document = DOC_CreateUnknown(nullptr, &spec, kind);
    if (document == nullptr) return API_ERR_NO_MEMORY;
  }
  if (CFG_AddToWorkspace(document) != 0) {
    dropDocument(document);
    return API_ERR_NO_MEMORY;
  }
  void* windows = VIW_NewDocumentWindows(mdiClient(), document, 1);
  if (windows == nullptr) {
    if (isList(document)) OBJ_DestroyObject(document);
    return API_ERR_NO_WINDOWS;
  }
  // Every window's document drops the reference its making held (one per
  // document, as each document has its one new window); the first
  // `largest` are answered.
  const uint16_t count = OBJ_ListGetCount(windows);
  int32_t result = count > 0 ? API_OK : API_ERR_NO_WINDOWS;
  for (uint16_t i = 0; i < count; ++i) {
    auto* w = docwinObject(OBJ_ListGetObject(windows, i));
    if (w == nullptr) {
      result = API_ERR_NO_WINDOWS;
      continue;
    }
    if (w->currentPage != nullptr) OBJ_DestroyObject(OBJ_GetRoot(w->currentPage));
    if (w->guiRef.window != nullptr) InvalidateRect(w->guiRef.window, nullptr, TRUE);
    if (ids.size() < largest) ids.push_back(idOf(w));
  }
  if (isList(document)) OBJ_DestroyObject(document);
  OBJ_DestroyObject(windows);
  if (result != API_OK) ids.clear();
  return result;
}

// A new empty document of one page in a new window: its id, or -1.
int32_t createDocumentWindow(const std::string& title, uint32_t* id) {
  *id = 0;
  void* page = DOC_CreateNewPage();
  if (page == nullptr) return API_ERR_FAILED;
  if (!title.empty()) TSL_SetPageTitle(page, title.c_str());
  if (CFG_AddToWorkspace(page) != 0) {
    OBJ_DestroyObject(OBJ_GetRoot(page));
    return API_ERR_FAILED;
  }
  void* windows = VIW_NewDocumentWindows(mdiClient(), page, 1);
  if (windows == nullptr) return API_ERR_FAILED;
  void* first = OBJ_ListGetCount(windows) > 0 ? OBJ_ListGetObject(windows, 0) : nullptr;
  OBJ_DestroyObject(OBJ_GetRoot(page));
  OBJ_DestroyObject(windows);
  if (first == nullptr) return API_ERR_FAILED;
  *id = idOf(first);
  return API_OK;
}

int32_t openExternalDocumentWindow(uint32_t id, uint16_t kind, uint16_t flags, const std::string& file,
                                   const std::string& second) {
  if (id == 0) return API_ERR_NO_DOCWIN;
  DocwinData* w = getDescribedDocwin(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (kind != 0) return API_ERR_INVALID_ARGUMENT;
  if (file.empty()) return API_ERR_FILE_NAME;
  const int32_t r =
      COM_ExternalLoad(&w->guiRef, file.c_str(), second.empty() ? nullptr : second.c_str(), flags & 3);
  return r == 0 ? API_OK : API_ERR_FAILED;
}

int32_t closeDocumentWindow(uint32_t id, uint16_t closeFlag) {
  HWND frame = COM_GetFrameWnd();
  if (frame != nullptr && !IsWindowEnabled(frame)) return API_ERR_FRAME_DISABLED;
  DocwinData* w = getDescribedDocwin(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  HWND window = w->guiRef.window;
  if (closeFlag != 0) {
    SendMessage(window, WM_CLOSE, 0, 0);
  } else {
    HWND client = mdiClient();
    if (client != nullptr)
      SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
    else
      DestroyWindow(window);
  }
  return API_OK;
}

// Shows a new document from the file in the same window: the window's old
// document window object goes, the window gets a new one (its id in *id).
// With the close flag the window's content is closed first, which asks to
// save unsaved changes; a refusal keeps the old document (-1), an unchanged
// document or a "No" lets the window show the new one.
int32_t replaceDocument(uint32_t id, uint16_t closeFlag, uint16_t kind, const std::string& file, uint32_t* newId) {
  *newId = 0;
  DocwinData* w = getDescribedDocwin(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (kind != 0) return API_ERR_INVALID_ARGUMENT;
  if (file.empty()) return API_ERR_FILE_NAME;
  const QuietLoad quiet;
  void* document = documentFromFile(file);
  if (document == nullptr) return API_ERR_FAILED;
  if (isList(document) && OBJ_ListGetCount(document) == 0) {
    OBJ_DestroyObject(document);
    return API_ERR_FAILED;
  }
  if (CFG_AddToWorkspace(document) != 0) {
    dropDocument(document);
    return API_ERR_FAILED;
  }
  HWND window = w->guiRef.window;
  // The document of a list shown is its first one; the workspace holds them
  // all, and the list itself goes once the window shows the first.
  void* shown = isList(document) ? OBJ_ListGetObject(document, 0) : document;
  auto dropMaking = [&] {
    // The reference the making held: the workspace (and the window, once
    // it shows it) keep the document.
    dropDocument(document);
  };
  DragAcceptFiles(window, FALSE);
  // The window stays: only its content closes, which asks to save.
  if (closeFlag != 0 && (viw_CloseContent(window, w) == -1 || !IsWindow(window))) {
    if (IsWindow(window)) DragAcceptFiles(window, TRUE);
    dropMaking();
    return API_ERR_FAILED;
  }
  API_NotifyCloseDocwin(w);
  // What the old view showed goes into the view preferences for the time
  // the new document is shown.
  auto* prefs = static_cast<ViewEditPrefs*>(CFG_GetDefaults(2, 0));
  const bool ownRef = w->refWindow != nullptr && IsWindow(w->refWindow);
  const bool refShown = ownRef || COM_GetRefDocwin() != nullptr;
  void* oldView = w->currentPage != nullptr ? DOC_GetView(w, w->currentPage) : nullptr;
  const int32_t horzBar = oldView != nullptr ? static_cast<int32_t>(DOC_GetViewProperty(w, w->currentPage, VPROP_HORZ_BAR)) : 1;
  const int32_t vertBar = oldView != nullptr ? static_cast<int32_t>(DOC_GetViewProperty(w, w->currentPage, VPROP_VERT_BAR)) : 1;
  if (ownRef) DestroyWindow(w->refWindow);
  // A document window object whose window still shows it stays in the
  // view library's hands until the window gets its new one.
  OBJ_DestroyObject(w);
  w = nullptr;
  ViewEditPrefs saved{};
  if (prefs != nullptr) {
    saved = *prefs;
    prefs->horzBar = horzBar;
    prefs->vertBar = vertBar;
    prefs->refWind = refShown ? 1 : 0;
  }
  DragAcceptFiles(window, TRUE);
  const int32_t shownResult = VIW_Initialize(window, shown);
  if (prefs != nullptr) {
    prefs->horzBar = saved.horzBar;
    prefs->vertBar = saved.vertBar;
    prefs->refWind = saved.refWind;
  }
  dropMaking();
  if (shownResult != 0) {
    MSG_LogMsg_Named(0, MSG_WINDOW_UPDATE_FAILED, 0, 0, __FILE__, __LINE__);
    return API_ERR_FAILED;
  }
  auto* fresh = docwinObject(COM_GetDocWinObject(window));
  if (fresh == nullptr) return API_ERR_FAILED;
  VIW_SetWindowText(fresh);
  RECT area{};
  GetClientRect(window, &area);
  VIW_ChangeWindow(window, nullptr, area.right - area.left, area.bottom - area.top);
  *newId = idOf(fresh);
  return API_OK;
}

// The page title shown in the window, and its caption renewed.
void titleWindow(uint32_t id, const char* title) {
  DocwinData* w = getDocwin(id);
  if (w == nullptr) return;
  if (title != nullptr && title[0] != '\0' && w->currentPage != nullptr)
    TSL_SetPageTitle(OBJ_GetRoot(w->currentPage), title);
  VIW_SetWindowText(w);
}

}  // namespace

DocwinData* docwinById(uint32_t id) { return getDocwin(id); }

int32_t plainCreateDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kCreateDocumentWindow;
  Block b(block);
  if (!b.holds(row.at("title"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = createDocumentWindow(b.text(row.at("title")), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainOpenDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kOpenDocumentWindow;
  Block b(block);
  if (!b.holds(row.at("location"), 2)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t kind = b.get16(row.at("location"));
  const std::string file = b.text(row.at("fileName"), row.end("fileName"));
  const uint16_t largest = b.get16(row.at("maxIds"));
  std::vector<uint32_t> ids;
  const int32_t r = file.empty() ? API_ERR_FILE_NAME : openDocumentWindow(kind, file, largest, ids);
  // The ids go no further than the block the client sent.
  uint16_t written = 0;
  for (uint32_t id : ids) {
    if (!b.put32(kOpenedIds + 4u * written, id)) break;
    ++written;
  }
  b.put16(blocks::kArgs, written);
  return r;
}

int32_t plainOpenExternalDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kOpenExternalDocumentWindow;
  Block b(block);
  if (!b.holds(row.at("window"), 4)) return API_ERR_INVALID_ARGUMENT;
  return openExternalDocumentWindow(b.get32(row.at("window")), b.get16(row.at("location")), b.get16(row.at("flags")),
                                    b.text(row.at("fileName"), row.end("fileName")), b.text(row.at("title")));
}

int32_t plainCloseDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kCloseDocumentWindow;
  Block b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  return closeDocumentWindow(b.get32(row.at("docwin")), b.get16(row.at("save")));
}

int32_t plainReplaceDocument(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kReplaceDocument;
  Block b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = replaceDocument(b.get32(row.at("docwin")), b.get16(row.at("p1")), b.get16(row.at("p2")),
                                    b.text(row.at("fileName")), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_CREATEDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = createDocumentWindow(argv[0], &id);
  if (r == API_OK) api_WriteResult(result, "CreateDocwin", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_NEWDOCUMENT(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = createDocumentWindow(argv[0], &id);
  if (r != API_OK) {
    api_WriteResult(result, "NewDocument", "0");
    return r;
  }
  api_WriteResult(result, "NewDocument", "1,%lu", static_cast<unsigned long>(id));
  if (strlen(argv[1]) >= 2) {
    DocwinData* w = getDocwin(id);
    FileSpec spec{};
    if (w != nullptr && w->currentPage != nullptr && FLR_SplitPath(argv[1], spec.directory, spec.name) == 0) {
      TSL_SetPageFilename(w->currentPage, &spec);
      VIW_SetWindowText(w);
    }
  }
  return r;
}

TARVEX_API int32_t DDE_OPENDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 7 && argc != 9) return API_ERR_ARGUMENT_COUNT;
  const uint16_t kind = static_cast<uint16_t>(QEL_OS_atoi(argv[0]));
  const char* file = argv[2];
  if (file[0] == '\0') return API_ERR_FILE_NAME;
  std::vector<uint32_t> ids;
  const int32_t r = openDocumentWindow(kind, file, kMostWindows, ids);
  if (r != API_OK) return r;
  if (!ids.empty()) titleWindow(ids[0], argv[3]);
  if (result != nullptr) {
    std::string text = std::to_string(ids.size());
    for (uint32_t id : ids) text += "," + std::to_string(id);
    api_WriteResult(result, "OpenDocwin", "%s", text.c_str());
  }
  return r;
}

TARVEX_API int32_t DDE_OPENEXTDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 9) return API_ERR_ARGUMENT_COUNT;
  return openExternalDocumentWindow(static_cast<uint32_t>(QEL_OS_atol(argv[0])),
                                    static_cast<uint16_t>(QEL_OS_atoi(argv[1])),
                                    static_cast<uint16_t>(QEL_OS_atoi(argv[8])), argv[3], argv[4]);
}

TARVEX_API int32_t DDE_CLOSEDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return closeDocumentWindow(static_cast<uint32_t>(QEL_OS_atol(argv[0])), static_cast<uint16_t>(QEL_OS_atoi(argv[1])));
}

TARVEX_API int32_t DDE_REPLACEDOCUMENT(int32_t argc, char** argv, char* result) {
  if (argc != 9) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = replaceDocument(static_cast<uint32_t>(QEL_OS_atol(argv[0])),
                                    static_cast<uint16_t>(QEL_OS_atoi(argv[1])),
                                    static_cast<uint16_t>(QEL_OS_atoi(argv[2])), argv[4], &id);
  if (r == API_OK) api_WriteResult(result, "ReplaceDocument", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t API_DdeReplaceDocument(int32_t argc, char** argv, char* result) {
  return DDE_REPLACEDOCUMENT(argc, argv, result);
}

TARVEX_API LRESULT API_ExternalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The mode flags are the window's first word (the class holds 2 bytes).
  const LONG_PTR flags = GetWindowWord(window, 0);
  bool forward = true;
  switch (message) {
    case WM_KEYDOWN:
      forward = (flags & kExtScrolling) != 0 && wParam >= 37 && wParam <= 40;
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      forward = (flags & kExtScrolling) != 0;
      break;
    case WM_LBUTTONDOWN:
      forward = (flags & kExtLeftButton) != 0;
      break;
    case WM_RBUTTONDOWN:
      forward = (flags & kExtRightButton) != 0;
      break;
    default:
      break;
  }
  if (forward && VIW_ExtWindProc(window, message, wParam, lParam) == 1) return 0;
  return DefWindowProc(window, message, wParam, lParam);
}

}  // extern "C"
