// Life of the document windows: the records (class 1536) the library makes
// with their MDI children or for a client's own window, showing a document
// in them, closing them (with the save question for a document's last
// window), the destroy steps of the object services, tiling, titles and the
// reference window.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "viewlib_internal.h"
#include "tarvex_properties.h"

namespace tarvex::viw {

namespace {

constexpr uint32_t kCloseQuestion = 198;  // "... wurde geändert. Vor dem Entfernen speichern?"

void resetDisplayState(DocwinData* r) {
  for (int32_t& s : r->displayState.switches) s = 1;
  for (int32_t& v : r->displayState.values) v = 0;
  r->displayState.mask = 0xFFFF;
}

bool isLayer(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_LAYER; }

// The empty edit layer that a page's new view in a window adds after the
// page's layers is there to be drawn on: it becomes the page's active edit
// layer in the window (which also readies the select tool), unless the
// page has one already. lastBefore is the page's last layer before the view
// was made.
void activateViewLayer(DocwinData* r, void* page, void* lastBefore) {
  void* made = DOC_GetLastUndeletedChild(page);
  if (made == nullptr || made == lastBefore || !isLayer(made)) return;
  if (!isVectorKind(static_cast<ElsData*>(made)->kind)) return;
  if (DOC_GetViewProperty(r, page, VPROP_EDIT_LAYER) != 0) return;
  DOC_SetViewProperty(r, page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(made));
}

// The first page of a document, or the node itself when its children are
// layers (a page, or a document that holds its layers directly).
void* firstPageOf(void* node) {
  if (node == nullptr || OBJ_GetClass(node) != OBJCLASS_NODE) return nullptr;
  if (isLayer(OBJ_GetFirstChild(node))) return node;
  return DOC_GetFirstPage(node, 1);
}

const char* titleOf(void* node) {
  const auto* t = node != nullptr ? tarvex::docGet<PROP_NAME>(node) : nullptr;
  return t != nullptr ? t : "";
}

// The next free window number of a document among our windows.
int32_t nextWindowNumber(void* document, const DocwinData* self) {
  int32_t highest = 0;
  for (const auto& [r, e] : state().windows)
    if (r != self && !e.closing && r->document == document) highest = std::max(highest, r->windowNumber);
  return highest + 1;
}

// A document of one page none of whose layers of a file could be loaded
// (each loader said why; a new empty layer the window made for drawing on
// holds nothing of the file): a window would show nothing of it.
bool nothingLoaded(DocwinData* r) {
  void* page = r->currentPage;
  const WindowExtra* e = extraOf(r);
  if (page == nullptr || e == nullptr || e->failedLayers.empty()) return false;
  if (page != r->document && DOC_GetNextPage(page, 1) != nullptr) return false;
  for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l))
    if (isLayer(l) && static_cast<ElsData*>(l)->file.fileName[0] != '\0' && e->failedLayers.count(l) == 0)
      return false;
  return true;
}

bool otherWindowShows(void* document, const DocwinData* self) {
  for (const auto& [r, e] : state().windows)
    if (r != self && !e.closing && r->document == document) return true;
  return false;
}

// The save question for a document's last window: 0 go on, -1 stay open.
int32_t askToSave(DocwinData* r) {
  void* doc = r->document;
  if (doc == nullptr || otherWindowShows(doc, r) || VIW_DetermineChange(doc) == 0) return 0;
  char format[512] = {};
  MSG_LoadString(kCloseQuestion, format, sizeof format);
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, titleOf(doc));
  const int answer = MessageBox(r->guiRef.window, text.c_str(), "Tarvex", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return -1;
  if (answer == IDYES) {
    // Not saved (failed, declined, or nowhere prepared to save it): the
    // window stays, so that no change is lost.
    if (VIW_SaveDocument(r, doc, 2) != 0 || VIW_DetermineChange(doc) != 0) return -1;
  }
  return 0;
}

std::vector<DocwinData*> windowsOfClient(HWND mdiClient) {
  std::vector<std::pair<uint64_t, DocwinData*>> found;
  for (const auto& [r, e] : state().windows)
    if (!e.external && !e.closing && e.mdiClient == mdiClient && IsWindow(r->guiRef.window))
      found.emplace_back(e.order, r);
  std::sort(found.begin(), found.end());
  std::vector<DocwinData*> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

int32_t tile(HWND mdiClient, bool vertical) {
  RECT area{};
  if (!IsWindow(mdiClient) || !GetClientRect(mdiClient, &area)) return -1;
  const std::vector<DocwinData*> list = windowsOfClient(mdiClient);
  if (list.empty()) return 0;
  const int n = static_cast<int>(list.size());
  const int w = area.right - area.left, h = area.bottom - area.top;
  for (int i = 0; i < n; ++i) {
    HWND child = list[static_cast<size_t>(i)]->guiRef.window;
    if (IsIconic(child) || IsZoomed(child)) ShowWindow(child, SW_SHOWNORMAL);
    if (vertical) {
      const int x0 = w * i / n, x1 = w * (i + 1) / n;
      MoveWindow(child, x0, 0, x1 - x0, h, TRUE);
    } else {
      const int y0 = h * i / n, y1 = h * (i + 1) / n;
      MoveWindow(child, 0, y0, w, y1 - y0, TRUE);
    }
  }
  return 0;
}

// A new MDI child of the view class for a document: its record, or null.
DocwinData* newChild(HWND mdiClient, void* document) {
  if (!registerClasses()) return nullptr;
  RECT area{};
  GetClientRect(mdiClient, &area);
  MDICREATESTRUCT create{};
  create.szClass = state().viewClass.c_str();
  create.szTitle = titleOf(document);
  create.x = 0;
  create.y = 0;
  create.cx = std::max<LONG>(1, area.right - area.left);
  create.cy = std::max<LONG>(1, area.bottom - area.top);
  create.style = WS_VISIBLE | WS_HSCROLL | WS_VSCROLL;
  auto child = reinterpret_cast<HWND>(SendMessage(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
  if (child == nullptr) return nullptr;
  DocwinData* r = newRecord(child, false);
  if (r == nullptr) {
    SendMessage(mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    return nullptr;
  }
  extraOf(r)->mdiClient = mdiClient;
  r->frame = GetParent(mdiClient);
  // Shown maximised: it follows the frame's size, and the frame's caption
  // names its document.
  SendMessage(mdiClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
  return r;
}

}  // namespace

State& state() {
  static State s;
  return s;
}

DocwinData* recordOf(const void* windowOrObject) {
  if (windowOrObject == nullptr) return nullptr;
  State& s = state();
  auto it = s.windows.find(static_cast<DocwinData*>(const_cast<void*>(windowOrObject)));
  if (it != s.windows.end()) return it->first;
  return recordOfWindow(static_cast<HWND>(const_cast<void*>(windowOrObject)));
}

DocwinData* recordOfWindow(HWND window) {
  if (window == nullptr) return nullptr;
  for (const auto& [r, e] : state().windows)
    if (!e.closing && r->guiRef.window == window) return r;
  return nullptr;
}

WindowExtra* extraOf(DocwinData* record) {
  auto it = state().windows.find(record);
  return it == state().windows.end() ? nullptr : &it->second;
}

bool registerClasses() {
  State& s = state();
  const struct {
    const std::string& name;
    WNDPROC proc;
  } classes[] = {{s.viewClass, VIW_ViewWndProc},
                 {s.refViewClass, VIW_RefWndProc},
                 {s.referenceClass, VIW_ReferenceWndProc}};
  for (const auto& c : classes) {
    WNDCLASS cls{};
    if (GetClassInfo(nullptr, c.name.c_str(), &cls)) continue;
    cls.lpfnWndProc = c.proc;
    cls.lpszClassName = c.name.c_str();
    cls.hbrBackground = nullptr;  // the painting covers the whole client area
    if (RegisterClass(&cls) == 0) return false;
  }
  return true;
}

int32_t clientSize(HWND window, int* width, int* height) {
  RECT rc{};
  *width = *height = 0;
  if (!IsWindow(window) || !GetClientRect(window, &rc)) return -1;
  *width = std::max<LONG>(0, rc.right - rc.left);
  *height = std::max<LONG>(0, rc.bottom - rc.top);
  return 0;
}

void noteClientArea(DocwinData* r, int width, int height) {
  if (r != nullptr && width > 0 && height > 0) r->clientRect = MplRect{0, width, 0, height};
}

int32_t fitDisplay(DocwinData* r, void* page, void* view, int32_t zoomMode, float scale, int width, int height) {
  noteClientArea(r, width, height);
  if (page == nullptr || view == nullptr || OBJ_GetClass(view) != OBJCLASS_PAGE_VIEW || width <= 0 || height <= 0)
    return -1;
  const MplRect disp{0, width - 1, 0, height - 1};
  static_cast<PageViewData*>(view)->display.dspClipRect = disp;
  return VDS_SetMap(page, view, zoomMode, scale, nullptr, &disp);
}

DocwinData* newRecord(HWND window, bool external) {
  auto* r = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, OBJ_FLAG_WITH_ID, sizeof(DocwinData), nullptr));
  if (r == nullptr) return nullptr;
  r->guiRef.window = window;
  r->toolTemplate = static_cast<ToolTemplate*>(EDT_AllocBuildArea());
  r->refWindowEnabled = 1;
  int w = 0, h = 0;
  clientSize(window, &w, &h);
  noteClientArea(r, w, h);
  resetDisplayState(r);
  WindowExtra extra;
  extra.external = external;
  extra.order = state().nextOrder++;
  state().windows.emplace(r, std::move(extra));
  COM_RegisterHWnd(window, r);
  return r;
}

int32_t showDocument(DocwinData* r, void* document) {
  if (document == nullptr) return -1;
  if (r->document != document) {
    OBJ_AddReference(document);
    void* old = r->document;
    r->document = document;
    if (old != nullptr) OBJ_DestroyObject(old);
    r->windowNumber = nextWindowNumber(document, r);
  }
  resetDisplayState(r);
  void* page = firstPageOf(document);
  const int32_t shown = showPage(r, page, 1);
  VIW_SetWindowText(r);
  return shown;
}

int32_t showPage(DocwinData* r, void* page, int32_t zoomMode) {
  WindowExtra* e = extraOf(r);
  if (e == nullptr) return -1;
  if (r->currentPage != page) e->failedLayers.clear();
  r->currentPage = page;
  // A view made now starts from the window's client rectangle.
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  noteClientArea(r, w, h);
  if (page == nullptr) {
    invalidate(r, 0);
    return 0;
  }
  loadLayers(page, e);
  void* view = pageViewOf(r, page);
  if (view == nullptr) {
    void* lastBefore = DOC_GetLastUndeletedChild(page);
    view = DOC_NewView(r, page);
    if (view == nullptr) return -1;
    for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l))
      if (isLayer(l)) DOC_SetViewProperty(r, l, VPROP_SHOWN, 1);
    activateViewLayer(r, page, lastBefore);
  }
  if (zoomMode == kKeepZoom && OBJ_GetClass(view) == OBJCLASS_PAGE_VIEW) {
    const DisplayBlock& d = static_cast<const PageViewData*>(view)->display;
    fitDisplay(r, page, view, d.dspZoomMode, d.dspScale, w, h);
  } else {
    fitDisplay(r, page, view, zoomMode, 0.0f, w, h);
  }
  updateScrollBars(r);
  makeBitmap(r);
  invalidate(r, 0);
  showWhereabouts(r);
  return 0;
}

namespace {

// The window is the one the status bar speaks of: the active MDI child, or
// a client's own window (which has no MDI client).
bool isActiveWindow(DocwinData* r) {
  WindowExtra* e = extraOf(r);
  if (e == nullptr || e->closing || r->guiRef.window == nullptr) return false;
  if (e->mdiClient == nullptr) return true;
  return reinterpret_cast<HWND>(SendMessage(e->mdiClient, WM_MDIGETACTIVE, 0, 0)) == r->guiRef.window;
}

// The page's number in its document: 1 for a document that holds its
// layers itself.
int32_t pageNumber(DocwinData* r, void* page) {
  if (page == r->document || OBJ_GetParent(page) == nullptr) return 1;
  return OBJ_GetChildNum(page) + 1;
}

}  // namespace

void showWhereabouts(DocwinData* r) {
  if (r == nullptr || !isActiveWindow(r)) return;
  void* page = r->currentPage;
  if (page == nullptr) {
    clearWhereabouts();
    return;
  }
  char number[16] = {};
  std::snprintf(number, sizeof number, "%d", pageNumber(r, page));
  COM_StatusPage(number);
  void* layer = tarvex::docViewGet<VPROP_EDIT_LAYER>(r, page);
  if (!isLayer(layer)) layer = tarvex::docViewGet<VPROP_RASTER_LAYER>(r, page);
  // An empty name, like no layer, shows the bar's placeholder.
  COM_StatusLayer(isLayer(layer) ? static_cast<ElsData*>(layer)->name : " ");
}

void clearWhereabouts() {
  COM_StatusPage(" ");
  COM_StatusLayer(" ");
}

// Gives back what a record holds: views, display bitmap, tool state, the
// document's reference. Safe to call twice.
void releaseRecord(DocwinData* r) {
  if (r->guiRef.window != nullptr) COM_UnregisterHWnd(r->guiRef.window);
  DOC_DestroyViews(r, 0);
  freeBitmap(r);
  if (r->toolTemplate != nullptr) {
    EDT_FreeBuildArea(r->toolTemplate);
    r->toolTemplate = nullptr;
  }
  // A text search of the window goes with it.
  if (void* search = r->search) {
    r->search = nullptr;
    OBJ_DestroyObject(search);
  }
  r->currentPage = nullptr;
  if (void* doc = r->document) {
    r->document = nullptr;
    OBJ_DestroyObject(doc);
  }
  r->guiRef.window = nullptr;
}

// The window of a record is going: release what it holds and drop the
// window's reference (a block kept by its destroy step goes now). While a
// paint of it is under way, that paint finishes the job.
void windowDestroyed(DocwinData* r) {
  WindowExtra* e = extraOf(r);
  if (e == nullptr) return;
  const bool first = !e->closing;
  e->closing = true;
  referenceLetGo(r);
  // The automation clients hear of the window's end once, while its id
  // still names it.
  if (first && API_NotifyRequired(MSG_NOTIFY_CLOSE_DOCWIN) != 0) API_NotifyCloseDocwin(r);
  if (e->painting > 0) return;
  if (!first && r->guiRef.window == nullptr && r->document == nullptr && !e->kept) return;
  releaseRecord(r);
  OBJ_DestroyObject(r);  // the destroy step sees a closing window and lets it go
}

}  // namespace tarvex::viw

using namespace tarvex::viw;

extern "C" {

TARVEX_API int32_t VIW_SetViewClass(const char* className) {
  if (className != nullptr && className[0] != '\0') state().viewClass = className;
  return 0;
}

TARVEX_API int32_t VIW_SetRefClass(const char* className) {
  if (className != nullptr && className[0] != '\0') state().refViewClass = className;
  return 0;
}

TARVEX_API const char* VIW_GetViewClass(void) { return state().viewClass.c_str(); }

TARVEX_API void* VIW_NewDocumentWindows(HWND mdiClient, void* nodeOrList, int32_t workspace) {
  if (!IsWindow(mdiClient) || nodeOrList == nullptr) return nullptr;
  std::vector<void*> nodes;
  if (OBJ_GetClass(nodeOrList) == OBJCLASS_OBJ_LIST) {
    const uint16_t n = OBJ_ListGetCount(nodeOrList);
    for (uint16_t i = 0; i < n; ++i)
      if (void* o = OBJ_ListGetObject(nodeOrList, i)) nodes.push_back(o);
  } else {
    nodes.push_back(nodeOrList);
  }
  void* list = OBJ_CreateList();
  if (list == nullptr) return nullptr;
  for (void* node : nodes) {
    if (OBJ_GetClass(node) != OBJCLASS_NODE) continue;
    DocwinData* r = newChild(mdiClient, node);
    if (r == nullptr) continue;
    if (showDocument(r, node) != 0) {
      MSG_LogMsg_Named(0, MSG_UNKNOWN_FILE_FORMAT, 0, 0, "viewlib", __LINE__);
    }
    // A document whose file every reader refused opens no empty window.
    if (nothingLoaded(r)) {
      HWND child = r->guiRef.window;
      if (IsWindow(child)) SendMessage(mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
      continue;
    }
    OBJ_ListInsertObject(list, OBJ_ListGetCount(list), r);
    // The automation clients hear of each window once it shows its document.
    if (API_NotifyRequired(MSG_NOTIFY_NEW_DOCWIN) != 0) API_NotifyNewDocwin(r);
  }
  (void)workspace;  // the frame adds workspace documents to its list itself
  if (OBJ_ListGetCount(list) == 0) {
    OBJ_DestroyObject(list);
    return nullptr;
  }
  return list;
}

TARVEX_API int32_t VIW_CreateDocwin(HWND clientWindow, void** out) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (!IsWindow(clientWindow)) return -1;
  DocwinData* r = newRecord(clientWindow, true);
  if (r == nullptr) return -1;
  r->frame = nullptr;
  *out = r;
  return 0;
}

TARVEX_API int32_t VIW_Initialize(HWND window, void* document) {
  DocwinData* r = recordOfWindow(window);
  if (r == nullptr || document == nullptr || OBJ_GetClass(document) != OBJCLASS_NODE) return -1;
  WindowExtra* e = extraOf(r);
  if (e->kept && e->painting == 0) {
    // The window's record was destroyed while the window still showed it:
    // the old record goes, and the same window gets a new one (a new id).
    const bool external = e->external;
    HWND mdiClient = e->mdiClient, frame = r->frame;
    e->closing = true;
    releaseRecord(r);
    OBJ_DestroyObject(r);  // the destroy step sees a closing window and lets it go
    r = newRecord(window, external);
    if (r == nullptr) return -1;
    extraOf(r)->mdiClient = mdiClient;
    r->frame = frame;
  }
  return showDocument(r, document);
}

TARVEX_API int32_t VIW_CloseWindow(HWND window, void* windowRecord) {
  DocwinData* r = recordOf(windowRecord);
  if (r == nullptr) r = recordOfWindow(window);
  if (r == nullptr) return 0;  // no window of ours: nothing to close
  WindowExtra* e = extraOf(r);
  if (e->closing) return 0;
  if (askToSave(r) != 0) return -1;
  e = extraOf(r);
  if (e == nullptr || e->closing) return 0;
  HWND child = r->guiRef.window;
  if (e->external || !IsWindow(child)) {
    windowDestroyed(r);
  } else if (IsWindow(e->mdiClient)) {
    SendMessage(e->mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  } else {
    DestroyWindow(child);
  }
  return 0;
}

TARVEX_API int32_t viw_CloseContent(HWND window, void* windowRecord) {
  DocwinData* r = recordOf(windowRecord);
  if (r == nullptr) r = recordOfWindow(window);
  if (r == nullptr || extraOf(r)->closing) return 0;
  return askToSave(r) != 0 ? -1 : 0;
}

TARVEX_API int32_t VIW_Cleanup(void* windowObject) {
  State& s = state();
  auto it = s.windows.find(static_cast<DocwinData*>(windowObject));
  if (it == s.windows.end()) return 0;  // not ours: the block goes
  DocwinData* r = it->first;
  WindowExtra& e = it->second;
  if (!e.closing && !e.external && IsWindow(r->guiRef.window)) {
    e.kept = true;  // its window still shows it: the block goes with the window
    return 1;
  }
  if (e.painting > 0) {
    e.kept = true;
    e.closing = true;
    return 1;
  }
  releaseRecord(r);
  s.windows.erase(it);
  return 0;
}

TARVEX_API int32_t VIW_RefCleanup(void* windowObject) {
  State& s = state();
  if (windowObject == nullptr || windowObject != s.reference) return 0;
  if (IsWindow(s.referenceWindow)) return 1;
  DOC_DestroyViews(windowObject, 0);
  s.reference = nullptr;
  return 0;
}

TARVEX_API intptr_t VIW_RefGetProperty(void* windowObject, int32_t property) {
  RefDocwinData* ref = state().reference;
  if (windowObject == nullptr || windowObject != ref) return 0;
  switch (property) {
    case 102: return reinterpret_cast<intptr_t>(&ref->guiRef);
    case 107: return reinterpret_cast<intptr_t>(ref->currentPage);
    case 109: return reinterpret_cast<intptr_t>(ref->guiRef.window);
    case 1536: return reinterpret_cast<intptr_t>(ref->docwin);
    default: return 0;
  }
}

TARVEX_API int32_t VIW_SetWindowText(void* window) {
  DocwinData* r = recordOf(window);
  if (r == nullptr || !IsWindow(r->guiRef.window)) return -1;
  if (extraOf(r)->external) return 0;  // the client titles its own window
  std::string title = titleOf(r->document);
  if (r->windowNumber > 1) title += ":" + std::to_string(r->windowNumber);
  if (r->currentPage != nullptr && VIW_DetermineChange(r->currentPage) != 0) title += " *";
  SetWindowText(r->guiRef.window, title.c_str());
  return 0;
}

TARVEX_API int32_t VIW_TileStrips(HWND mdiClient, HWND) { return tile(mdiClient, false); }

TARVEX_API int32_t VIW_TileVerticalStrips(HWND mdiClient, HWND) { return tile(mdiClient, true); }

TARVEX_API int32_t VIW_SetRefLock(int32_t lock) {
  state().refLock = lock != 0;
  return 0;
}

TARVEX_API void viw_ResetState(void) {
  State& s = state();
  std::vector<DocwinData*> records;
  for (const auto& [r, e] : s.windows) records.push_back(r);
  for (DocwinData* r : records) {
    WindowExtra* e = extraOf(r);
    if (e == nullptr) continue;
    if (!e->external && IsWindow(r->guiRef.window)) {
      DestroyWindow(r->guiRef.window);  // WM_DESTROY lets the record go
    } else {
      windowDestroyed(r);
    }
  }
  for (const auto& [r, e] : s.windows) releaseRecord(r);
  s.windows.clear();
  if (IsWindow(s.referenceWindow)) DestroyWindow(s.referenceWindow);
  s.referenceWindow = nullptr;
  if (s.reference != nullptr) {
    RefDocwinData* ref = s.reference;
    DOC_DestroyViews(ref, 0);
    s.reference = nullptr;
    OBJ_DestroyObject(ref);
  }
  s = State{};
}

TARVEX_API void viw_RecordCalls(int32_t on) {
  state().recording = on != 0;
  state().calls.clear();
}

TARVEX_API int32_t viw_RecordedCalls(ViwCall* out, int32_t capacity) {
  const auto& calls = state().calls;
  for (int32_t i = 0; out != nullptr && i < capacity && i < static_cast<int32_t>(calls.size()); ++i) out[i] = calls[i];
  return static_cast<int32_t>(calls.size());
}

TARVEX_API int32_t viw_WindowCount(void) {
  int32_t n = 0;
  for (const auto& [r, e] : state().windows)
    if (!e.closing) ++n;
  return n;
}

}  // extern "C"
