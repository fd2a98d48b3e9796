/* The meeting point of the libraries and the main program: the handles of
 * the frame and the tool windows, the requests other libraries send them,
 * the registry of document windows with their objects, the main program's
 * callbacks for the contents window, a few display facts and flags. All of
 * it is process-wide state used on the main thread only. */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "comstate.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::com {

// The state is built on the first call, so static initialisers elsewhere can call this in any
// order. Callers share one object by reference: a setter's write is seen by the next getter, and
// com_ResetState replaces the contents without moving the object.
UiState& uiState() {
  static UiState s;
  return s;
}

namespace {

// Messages and commands sent to the tool windows.
constexpr UINT kReferenceUpdate = 1043;
constexpr UINT kSymbolUpdate = 1403;
// The two measurement codes travel as the WPARAM of WM_COMMAND, while the two values above are
// message numbers in their own right.
constexpr WPARAM kMeasurementInit = 1426;
constexpr WPARAM kMeasurementUpdate = 1427;
// Frame codes.
constexpr WPARAM kUnblockBox = 36;
constexpr WPARAM kBlockBox = 37;
constexpr WPARAM kCloseAll = 113;
constexpr WPARAM kExternalLoad = 114;
// Unlike the other frame codes, this one also goes straight to the tool windows, in the same
// COM_FRAME_MSG.
constexpr WPARAM kLanguageChanged = 116;
// Colour mode codes of a display block.
constexpr int32_t kMonochrome = 0;
constexpr int32_t kColour = 1;
// Combined with a mode by OR, so the four possible codes are 0, 1, 4096 and 4097.
constexpr int32_t kInvertedBit = 4096;

// A stored handle can outlive its window, so a null test alone does not show that the window still
// exists.
bool isWindow(HWND w) { return w != nullptr && IsWindow(w) != 0; }

// The enumerator's value is the index into the handle array, so a new ToolWindow entry needs a
// slot there. The result is a reference, which lets setTool assign through it.
HWND& toolWindow(ToolWindow which) { return uiState().windows[static_cast<size_t>(which)]; }

HWND setTool(ToolWindow which, HWND w) { return toolWindow(which) = w; }

// The MDI client among the frame's children.
HWND mdiClientOf(HWND frame) {
  // Walks the frame's direct children through their sibling chain; an MDI client nested deeper
  // would not be found. The class name is compared without regard to case.
  for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32];
    if (GetClassName(c, name, sizeof name) > 0 && strcasecmp(name, "MDICLIENT") == 0) return c;
  }
  return nullptr;
}

// Gives null for a handle that was not registered, which callers treat as "no document window".
// The registry lends out the pointer and does not own the object.
void* objectOf(HWND window) {
  const auto& entries = uiState().registry;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->window == window) return it->object;
  return nullptr;
}

// The current page of the active document window, with the window.
void* activePage(void** window) {
  // The window is handed out before the page is looked up, so a caller can receive a window
  // together with a null page.
  void* w = COM_GetActiveDocwin();
  if (window != nullptr) *window = w;
  return w != nullptr ? tarvex::docGet<PROP_CURRENT_PAGE>(w) : nullptr;
}

void* activeViewLayer(ViewPropertyId property) {
  void* window = nullptr;
  void* page = activePage(&window);
  // The page must have a view in this window before a view property is asked for. The property
  // value is the layer pointer itself, carried as an integer.
  if (page == nullptr || DOC_GetView(window, page) == nullptr) return nullptr;
  return reinterpret_cast<void*>(DOC_GetViewProperty(window, page, property));
}

// The class is tested before the cast because a page's children need not be layers. A raster layer
// whose data object is still null does not count as loaded.
bool hasLoadedRaster(void* object) {
  if (OBJ_GetClass(object) != OBJCLASS_LAYER) return false;
  const auto* layer = static_cast<const ElsData*>(object);
  return (layer->kind == DOC_LAYER_RASTER || layer->kind == DOC_LAYER_RASTER2) && layer->dataObject != nullptr;
}

// ClipCursor takes screen coordinates, while a client rectangle starts at 0,0. With the origin at
// (100, 50), a 640 by 480 client area becomes (100, 50, 740, 530).
bool clipToClient(HWND window, POINT origin) {
  RECT r{};
  if (GetClientRect(window, &r) == 0) return false;
  r.left += origin.x;
  r.right += origin.x;
  r.top += origin.y;
  r.bottom += origin.y;
  return ClipCursor(&r) != 0;
}

}  // namespace

// When the frame gives no device context the screen's is used, and the handle is set to null so
// that ReleaseDC gets the same window as GetDC. GetDeviceCaps answers -1 for NUMCOLORS on devices
// deeper than 8 bits per pixel; that and 0 are reported as 256, so such a display counts as colour
// in COM_GetColourMap.
int32_t frameColourCount() {
  HWND frame = MSG_GetFrameWnd();
  HDC dc = GetDC(frame);
  if (dc == nullptr) {
    frame = nullptr;
    dc = GetDC(nullptr);
  }
  const int n = GetDeviceCaps(dc, NUMCOLORS);
  ReleaseDC(frame, dc);
  return n > 0 ? n : 256;
}

// SendMessage returns after the frame has handled the request, so callers may pass the address of
// a block on their own stack. Posting instead would leave the frame with a dangling pointer. A
// result of 0 can also mean that there is no frame.
LRESULT sendFrame(WPARAM code, LPARAM data) {
  HWND frame = MSG_GetFrameWnd();
  return isWindow(frame) ? SendMessage(frame, COM_FRAME_MSG, code, data) : 0;
}

}  // namespace tarvex::com

using namespace tarvex::com;

extern "C" {

// ---- Window variables ----

TARVEX_API HWND COM_SetFrameWnd(HWND window) {
  // The frame handle is kept by the message library and not in UiState, so com_ResetState leaves
  // it as it is.
  MSG_SetFrameWnd(window);
  return window;
}
TARVEX_API HWND COM_GetFrameWnd(void) { return MSG_GetFrameWnd(); }
TARVEX_API HWND COM_SetDetailWnd(HWND window) { return setTool(ToolWindow::Detail, window); }
TARVEX_API HWND COM_GetDetailWnd(void) { return toolWindow(ToolWindow::Detail); }
TARVEX_API HWND COM_SetContentsWnd(HWND window) { return setTool(ToolWindow::Contents, window); }
TARVEX_API HWND COM_GetContentsWnd(void) { return toolWindow(ToolWindow::Contents); }
TARVEX_API HWND COM_SetLineWidthWnd(HWND window) { return setTool(ToolWindow::LineWidth, window); }
TARVEX_API HWND COM_GetLineWidthWnd(void) { return toolWindow(ToolWindow::LineWidth); }
TARVEX_API HWND COM_SetReferenceWnd(HWND window) { return setTool(ToolWindow::Reference, window); }
TARVEX_API HWND COM_GetReferenceWindow(void) { return toolWindow(ToolWindow::Reference); }
TARVEX_API HWND COM_SetSymbolWnd(HWND window) { return setTool(ToolWindow::Symbol, window); }
TARVEX_API HWND COM_GetSymbolWnd(void) { return toolWindow(ToolWindow::Symbol); }
TARVEX_API HWND COM_SetMeasurementWnd(HWND window) { return setTool(ToolWindow::Measurement, window); }
TARVEX_API HWND COM_GetMeasurementWnd(void) { return toolWindow(ToolWindow::Measurement); }
TARVEX_API HWND COM_SetLoadWindow(HWND window) { return setTool(ToolWindow::Load, window); }
TARVEX_API HWND COM_GetLoadWindow(void) { return toolWindow(ToolWindow::Load); }
TARVEX_API HWND COM_GetLayersWnd(void) { return nullptr; }

// ---- Window requests ----

TARVEX_API int32_t COM_UpdateDetailWindow(void) {
  // The area is invalidated without erasing its background, and UpdateWindow then has it painted
  // before this call returns instead of when the message queue runs empty.
  if (HWND w = toolWindow(ToolWindow::Detail); w != nullptr) {
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  }
  return 0;
}

TARVEX_API int32_t COM_UpdateLineWidthWindow(void) {
  if (HWND w = toolWindow(ToolWindow::LineWidth); w != nullptr) {
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  }
  return 0;
}

// Two windows may be told: the shared reference window and the one belonging to the active
// document window. The messages are posted, so the update happens after the caller returns to its
// message loop.
TARVEX_API void COM_UpdateReferenceWindow(void) {
  if (HWND w = toolWindow(ToolWindow::Reference); w != nullptr) PostMessage(w, kReferenceUpdate, 0, 0);
  // The reference window the active document window keeps for itself.
  if (auto* active = static_cast<DocwinData*>(COM_GetActiveDocwin());
      active != nullptr && OBJ_GetClass(active) == OBJCLASS_DOCWIN && active->refWindow != nullptr)
    PostMessage(active->refWindow, kReferenceUpdate, 0, 0);
}

TARVEX_API int32_t COM_UpdateSymbolWnd(void) {
  if (HWND w = toolWindow(ToolWindow::Symbol); w != nullptr) PostMessage(w, kSymbolUpdate, 0, 0);
  return 0;
}

TARVEX_API int32_t COM_InitMeasurementWnd(void) {
  if (HWND w = toolWindow(ToolWindow::Measurement); w != nullptr) PostMessage(w, WM_COMMAND, kMeasurementInit, 0);
  return 0;
}

TARVEX_API int32_t COM_UpdateMeasurementWnd(void) {
  if (HWND w = toolWindow(ToolWindow::Measurement); w != nullptr)
    PostMessage(w, WM_COMMAND, kMeasurementUpdate, 0);
  return 0;
}

// A block value of 1 disables the windows and 0 enables them; other values are refused before
// anything changes. The measurement and load windows are not touched. Boxes 1 to 3 are reached
// through the frame, one request for each number.
TARVEX_API int32_t COM_UI_BlockFloatWindows(int32_t block) {
  if (block != 0 && block != 1) return -1;
  for (ToolWindow t : {ToolWindow::Detail, ToolWindow::Contents, ToolWindow::LineWidth, ToolWindow::Reference,
                       ToolWindow::Symbol})
    if (HWND w = toolWindow(t); isWindow(w)) EnableWindow(w, block == 1 ? FALSE : TRUE);
  for (LPARAM box = 1; box <= 3; ++box) sendFrame(block == 1 ? kBlockBox : kUnblockBox, box);
  return 0;
}

// The language library is closed before the frame and the tool windows hear of the change, so they
// do not answer the message with the old library still open. The messages are sent, not posted, so
// the windows have handled them on return.
TARVEX_API int32_t COM_ChangeLanguage(void) {
  MSG_CloseLangLib();
  COM_CallHelp(MSG_GetFrameWnd(), 2, 0);
  sendFrame(kLanguageChanged, 0);
  for (ToolWindow t : {ToolWindow::Detail, ToolWindow::Contents, ToolWindow::LineWidth, ToolWindow::Reference,
                       ToolWindow::Symbol, ToolWindow::Measurement})
    if (HWND w = toolWindow(t); isWindow(w)) SendMessage(w, COM_FRAME_MSG, kLanguageChanged, 0);
  return 0;
}

TARVEX_API int32_t COM_CloseAllWindows(const GuiRef* first, const GuiRef* second, int32_t value) {
  // The block starts zeroed, so a null reference leaves its part zero. The references are copied
  // in, and the frame's answer is passed back as the result.
  ComCloseAllBlock block{};
  if (first != nullptr) block.first = *first;
  if (second != nullptr) block.second = *second;
  block.value = value;
  return static_cast<int32_t>(sendFrame(kCloseAll, reinterpret_cast<LPARAM>(&block)));
}

TARVEX_API int32_t COM_ExternalLoad(const GuiRef* guiRef, const char* name, const char* secondName,
                                    int32_t value) {
  ComExternalLoadBlock block{};
  if (guiRef != nullptr) block.guiRef = *guiRef;
  // Names longer than a block's field are refused rather than cut: a cut
  // name would load another file.
  if ((name != nullptr && std::strlen(name) >= sizeof block.name) ||
      (secondName != nullptr && std::strlen(secondName) >= sizeof block.secondName))
    return -1;
  // The length tests above use >=, so the terminator fits too: a field of N bytes takes at most N
  // - 1 characters. When either name is too long, nothing is sent.
  if (name != nullptr) std::strcpy(block.name, name);
  if (secondName != nullptr) std::strcpy(block.secondName, secondName);
  block.value = value;
  return static_cast<int32_t>(sendFrame(kExternalLoad, reinterpret_cast<LPARAM>(&block)));
}

TARVEX_API int32_t COM_UI_ShowTarvex(int32_t show) {
  OLE_ShowTarvex(show);
  if (HWND frame = MSG_GetFrameWnd(); isWindow(frame)) ShowWindow(frame, show);
  return 0;
}

// ---- Document-window registry ----

TARVEX_API int32_t COM_RegisterHWnd(HWND window, void* object) {
  // A handle that is already known gets its object replaced in place, so the registry holds one
  // entry for a handle and COM_UnregisterHWnd needs to remove just one.
  auto& entries = uiState().registry;
  for (auto& e : entries) {
    if (e.window == window) {
      e.object = object;
      return 0;
    }
  }
  entries.push_back({window, object});
  return 0;
}

TARVEX_API int32_t COM_UnregisterHWnd(HWND window) {
  auto& entries = uiState().registry;
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const RegistryEntry& e) { return e.window == window; });
  if (it == entries.end()) return -1;
  // Erasing drops the entry alone; the object is not destroyed here.
  entries.erase(it);
  return 0;
}

TARVEX_API void* COM_GetDocWinObject(HWND window) { return objectOf(window); }

TARVEX_API void* COM_GetDocWinDesc(const GuiRef* guiRef) {
  if (guiRef == nullptr) return nullptr;
  void* object = objectOf(guiRef->window);
  // The offset counts bytes from the start of the object, hence the cast to char*. With offset 0
  // the description is the object itself; with 16 it begins 16 bytes further in.
  return object != nullptr ? static_cast<char*>(object) + uiState().descriptorOffset : nullptr;
}

// Goes from the frame to its MDI client, asks that for the active child and looks the child up in
// the registry. An iconic child counts as no active window, so the functions built on this one
// answer null while the document is minimised.
TARVEX_API void* COM_GetActiveDocwin(void) {
  HWND frame = MSG_GetFrameWnd();
  if (!isWindow(frame)) return nullptr;
  HWND client = mdiClientOf(frame);
  if (client == nullptr) return nullptr;
  auto child = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (!isWindow(child) || IsIconic(child)) return nullptr;
  return objectOf(child);
}

TARVEX_API void* COM_GetActiveRasterElement(void) { return activeViewLayer(VPROP_RASTER_LAYER); }
TARVEX_API void* COM_GetActiveEditElement(void) { return activeViewLayer(VPROP_EDIT_LAYER); }

TARVEX_API void* COM_GetFirstElement(void) {
  void* page = activePage(nullptr);
  if (page == nullptr) return nullptr;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (OBJ_GetClass(c) == OBJCLASS_LAYER) return c;
  return nullptr;
}

// The reference window's handle serves as a registry key like a document window's, so this finds
// an object only if that handle was registered.
TARVEX_API void* COM_GetRefDocwin(void) { return objectOf(toolWindow(ToolWindow::Reference)); }

TARVEX_API int32_t COM_EnableRefWnd(const GuiRef* guiRef, int32_t value) {
  if (guiRef == nullptr || !isWindow(guiRef->window)) return -1;
  // Only a document window's record has the switch; a print or reference
  // window registered under the handle is left alone.
  void* object = objectOf(guiRef->window);
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_DOCWIN) return -1;
  static_cast<DocwinData*>(COM_GetDocWinDesc(guiRef))->refWindowEnabled = value;
  return 0;
}

// Answers 1 for success and 0 for refusal, unlike the 0 and -1 of its neighbours. An offset of 8
// is accepted; 6 or -4 is refused and the former offset stays.
TARVEX_API int32_t COM_SetDocWinDescOffset(int32_t offset) {
  if (offset < 0 || offset % 4 != 0) return 0;
  uiState().descriptorOffset = offset;
  return 1;
}
TARVEX_API int32_t COM_GetDocWinDescOffset(void) { return uiState().descriptorOffset; }

TARVEX_API int32_t COM_InitGUI(GuiRef* guiRef) {
  if (guiRef != nullptr) *guiRef = GuiRef{};
  return 0;
}

// ---- The main program's callbacks ----

TARVEX_API int32_t COM_InitImgInterface(ComContentsDataProc contentsData, ComContentsStatusProc contentsStatus,
                                        ComContentsCommandProc contentsCommand,
                                        ComPointAtDocumentProc pointAtDocument, ComDropFilesProc dropFiles) {
  auto& c = uiState().callbacks;
  // The five callbacks are replaced together, and their order must match the fields of the
  // callbacks struct. A null pointer switches that callback off, since the forwarding functions
  // below test for it.
  c = {contentsData, contentsStatus, contentsCommand, pointAtDocument, dropFiles};
  return 0;
}

TARVEX_API int32_t COM_GetContentsData(int32_t document, int32_t page, int32_t layer, char* text,
                                       int32_t textSize, char* annotation, int32_t annotationSize) {
  auto proc = uiState().callbacks.contentsData;
  // Without a callback the answer is 0 and the text buffers are not written, so a caller should
  // not read them unless it filled them beforehand.
  return proc != nullptr ? proc(document, page, layer, text, textSize, annotation, annotationSize) : 0;
}

TARVEX_API int32_t COM_GetContentsStatus(int32_t document, int32_t page, int32_t layer, uint32_t* status) {
  auto proc = uiState().callbacks.contentsStatus;
  return proc != nullptr ? proc(document, page, layer, status) : 0;
}

TARVEX_API int32_t COM_ContentsCommand(int32_t document, int32_t page, int32_t layer, int32_t code,
                                       intptr_t data) {
  auto proc = uiState().callbacks.contentsCommand;
  return proc != nullptr ? proc(document, page, layer, code, data) : 0;
}

TARVEX_API int32_t COM_PointAtDocument(void* window) {
  auto proc = uiState().callbacks.pointAtDocument;
  return proc != nullptr ? proc(window) : 0;
}

TARVEX_API int32_t COM_DropFiles(HDROP drop) {
  if (auto proc = uiState().callbacks.dropFiles; proc != nullptr) proc(drop);
  return 0;
}

// ---- Display facts ----

TARVEX_API int32_t COM_GetColourCount(void) { return frameColourCount(); }

TARVEX_API int32_t COM_GetColourMap(const DisplayBlock* display) {
  if (display == nullptr) return -1;
  // Monochrome gives 0 or 4096 and colour gives 1 or 4097. A display with fewer than three colours
  // counts as monochrome whatever the block says.
  const int32_t inverted = display->dspInvert != 0 ? kInvertedBit : 0;
  if (display->dspMonochrome != 0 || frameColourCount() < 3) return kMonochrome | inverted;
  return kColour | inverted;
}

// The result depends on the mode: in the monochrome modes the flag flips and its new value is
// returned, while in the colour modes the flag is set and the unchanged mode is returned. The mode
// field itself is not written.
TARVEX_API int32_t COM_MapInvert(DisplayBlock* display) {
  if (display == nullptr) return -1;
  switch (display->dspDisplayMode) {
    case kMonochrome:
    case kMonochrome | kInvertedBit:
      display->dspInvert = display->dspInvert != 0 ? 0 : 1;
      return display->dspInvert;
    case kColour:
    case kColour | kInvertedBit:
      display->dspInvert = 1;
      return display->dspDisplayMode;
    default:
      return -1;
  }
}

// The ratio is horizontal to vertical pixels per inch: 96 by 96 gives 1.0, 120 by 60 gives 2.0. On
// failure the output is left untouched.
TARVEX_API int32_t COM_GetAspect(float* out) {
  if (out == nullptr) return -1;
  HWND frame = MSG_GetFrameWnd();
  HDC dc = GetDC(frame);
  if (dc == nullptr) {
    frame = nullptr;
    dc = GetDC(nullptr);
  }
  const int x = GetDeviceCaps(dc, LOGPIXELSX);
  const int y = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(frame, dc);
  if (x <= 0 || y <= 0) return -1;
  *out = static_cast<float>(x) / static_cast<float>(y);
  return 0;
}

TARVEX_API int32_t COM_GetMaxScreenDim(void) {
  // These metrics describe the client area of a full-screen window on the primary monitor, so the
  // caption and taskbar are already taken off.
  return std::max(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
}

TARVEX_API int32_t COM_CenterWindow(HWND window) {
  HWND frame = MSG_GetFrameWnd();
  if (!isWindow(window) || !isWindow(frame)) return -1;
  RECT w{}, client{};
  GetWindowRect(window, &w);
  GetClientRect(frame, &client);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  const LONG width = w.right - w.left;
  const LONG height = w.bottom - w.top;
  // Works in screen coordinates. A 300 by 200 window over an 800 by 600 client area at (100, 80)
  // goes to x = 100 + 250 = 350 and y = 80 + 200 = 280.
  LONG x = origin.x + (client.right - client.left - width) / 2;
  LONG y = origin.y + (client.bottom - client.top - height) / 2;
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  // Right and bottom first, then left and top, so that a window larger
  // than the screen keeps its top-left corner on it.
  if (x + width > screenW) x = screenW - width;
  if (y + height > screenH) y = screenH - height;
  // On a screen 1024 wide, a window 1200 wide pushed left by the step above would start at -176;
  // this brings it back to 0.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // A child window is placed in its parent's client coordinates.
  if (HWND parent = GetParent(window); parent != nullptr && (GetWindowLong(window, GWL_STYLE) & WS_CHILD) != 0) {
    POINT p{x, y};
    ScreenToClient(parent, &p);
    x = p.x;
    y = p.y;
  }
  // SWP_NOSIZE makes the call ignore the two zero sizes. SWP_NOREDRAW means nothing is repainted,
  // so a caller moving a visible window has to see to that itself.
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  return 0;
}

// The cursor stays confined after this returns, until COM_UnclipDrawingArea or another ClipCursor
// call changes it.
TARVEX_API int32_t COM_LockCurInWindow(HWND window) {
  if (!isWindow(window)) return -1;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return clipToClient(window, origin) ? 0 : -1;
}

// The rectangle comes in as client coordinates and goes back as screen coordinates, even if the
// clipping then fails. Passing the same rectangle again would shift it a second time, so callers
// must refill it.
TARVEX_API int32_t COM_LockCurInRect(HWND window, RECT* rect) {
  if (!isWindow(window) || rect == nullptr) return -1;
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ClientToScreen(window, &corners[0]);
  ClientToScreen(window, &corners[1]);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return ClipCursor(rect) != 0 ? 0 : -1;
}

TARVEX_API int32_t COM_ClipDrawingArea(const GuiRef* guiRef) {
  if (guiRef == nullptr || !isWindow(guiRef->window)) return -1;
  HWND window = guiRef->window;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // The top-left corner is kept inside the parent's client area.
  if (HWND parent = GetParent(window); isWindow(parent)) {
    POINT parentOrigin{0, 0};
    ClientToScreen(parent, &parentOrigin);
    origin.x = std::max(origin.x, parentOrigin.x);
    origin.y = std::max(origin.y, parentOrigin.y);
  }
  RECT r{};
  GetClientRect(window, &r);
  // The window's own origin is fetched again because the first one may have been moved to the
  // parent's corner. With the window at (80, 90), the parent at (100, 100) and a 400 by 300 client
  // area, the clip is (100, 100, 480, 390); adding the width to the moved corner would give 500.
  POINT windowOrigin{0, 0};
  ClientToScreen(window, &windowOrigin);
  RECT clip{origin.x, origin.y, windowOrigin.x + r.right, windowOrigin.y + r.bottom};
  return ClipCursor(&clip) != 0 ? 0 : -1;
}

TARVEX_API int32_t COM_UnclipDrawingArea(void) {
  ClipCursor(nullptr);
  return 0;
}

TARVEX_API int32_t COM_IsWild(const char* text) {
  return text != nullptr && std::strpbrk(text, "*?") != nullptr ? 1 : 0;
}

TARVEX_API void* COM_GetLoadedRaster(void* layer) {
  if (layer == nullptr) return nullptr;
  void* parent = OBJ_GetParent(layer);
  // The search starts at the parent's first child, so the result may be a sibling of the given
  // layer, even when that layer has a loaded raster itself. Without a parent it starts at the
  // layer.
  void* first = parent != nullptr ? OBJ_GetFirstChild(parent) : layer;
  for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c))
    if (hasLoadedRaster(c)) return c;
  return nullptr;
}

// ---- Flags ----

TARVEX_API int32_t COM_SetDBIStartup(int32_t value) { return uiState().dbiStartup = value; }
// COM_SetDirtyFlags hands this value to the state calls that mark a page and its layer as changed.
TARVEX_API int32_t COM_IsDBIStartup(void) { return uiState().dbiStartup; }
// The same flag as the import writers ask for it; the argument makes no
// difference to the answer.
TARVEX_API int32_t COM_IsOEMStartup(int32_t unused) {
  (void)unused;
  return uiState().dbiStartup;
}
// Any nonzero value is stored as 1, whereas the startup and mail flags keep the value they are
// given.
TARVEX_API int32_t COM_SetIconicDialogs(int32_t value) { return uiState().iconicDialogs = value != 0 ? 1 : 0; }
TARVEX_API int32_t COM_GetIconicDialogs(void) { return uiState().iconicDialogs; }
TARVEX_API int32_t COM_SetCMCMailSupport(int32_t value) { return uiState().mailSupported = value; }
TARVEX_API int32_t COM_IsCMCMailSupported(void) { return uiState().mailSupported; }

TARVEX_API int32_t COM_UseCTL3D_DLL(void) {
  auto& s = uiState();
  // The value -1 stands for "not read yet". If the preferences are unavailable the field stays -1
  // and the next call tries again; once a value is stored, later changes to the preferences go
  // unnoticed.
  if (s.ctl3d == -1) {
    const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs == nullptr) return -1;
    s.ctl3d = prefs->useCtl3d;
  }
  return s.ctl3d;
}

// ---- Tests ----

TARVEX_API void com_ResetState(void) {
  auto& s = uiState();
  // The library has to be freed before the assignment, which overwrites its handle. The assignment
  // also empties the window registry and the callbacks, but does not destroy the registered
  // objects.
  if (s.menus.extResource != nullptr) FreeLibrary(s.menus.extResource);
  s = UiState{};
}

}  // extern "C"
