/* The status bar as the libraries see it: messages, page and layer names,
 * tool hints and the cursor readout go to the bar window the main program
 * registered, as frame codes 50-54. The cursor readout also measures from
 * a per-view anchor, which is set and reset here. */
#include <cmath>
#include <cstring>

#include "comstate.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::com {
namespace {

constexpr WPARAM kCursorCode = 50;
constexpr WPARAM kTextCode = 51;
constexpr WPARAM kClearCode = 52;
constexpr WPARAM kPageCode = 53;
constexpr WPARAM kLayerCode = 54;
constexpr WPARAM kToggleBar = 1376;
constexpr int32_t kToolTextSize = 61;  // 60 characters and the terminator

StatusState& bar() { return uiState().status; }

bool barShown() { return bar().window != nullptr; }

LRESULT sendBar(WPARAM code, LPARAM data) { return SendMessage(bar().window, COM_FRAME_MSG, code, data); }

void sendText(const char* text) { sendBar(kTextCode, reinterpret_cast<LPARAM>(text != nullptr ? text : "")); }

// The window object, current page, its view and its first layer behind a
// window reference.
struct ViewContext {
  void* window = nullptr;
  void* page = nullptr;
  PageViewData* view = nullptr;
  const MapRecord* layerMap = nullptr;
};

ViewContext contextOf(const GuiRef* guiRef) {
  ViewContext c;
  c.window = COM_GetDocWinDesc(guiRef);
  if (c.window == nullptr) return c;
  c.page = tarvex::docGet<PROP_CURRENT_PAGE>(c.window);
  if (c.page == nullptr) return c;
  c.view = static_cast<PageViewData*>(DOC_GetView(c.window, c.page));
  for (void* l = OBJ_GetFirstChild(c.page); l != nullptr; l = OBJ_GetNextSibling(l)) {
    if (OBJ_GetClass(l) == OBJCLASS_LAYER) {
      c.layerMap = tarvex::docViewGet<VPROP_MAP>(c.window, l);
      break;
    }
  }
  return c;
}

MplPoint pageToWork(MplPoint p, const MapRecord* map) {
  MplPoint out{};
  MPL_PT_PAGEtoWORK(&p, &out, map);
  return out;
}

// The distance of an offset: the length when both parts are non-zero, else
// the non-zero part with its sign (so a point left of the anchor reads
// negative), or 0.
float distanceOf(float dx, float dy) {
  if (dx != 0.0f && dy != 0.0f) return std::sqrt(dx * dx + dy * dy);
  if (dx != 0.0f) return dx;
  return dy;
}

void sendLastWithoutAnchor() {
  bar().last.anchorSet = 0;
  bar().lastSent = true;
  StatusCursorRecord copy = bar().last;
  sendBar(kCursorCode, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace
}  // namespace tarvex::com

using namespace tarvex::com;

extern "C" {

TARVEX_API HWND COM_SetStatusWnd(HWND window) { return bar().window = window; }
TARVEX_API HWND COM_GetStatusWnd(void) { return bar().window; }

TARVEX_API int32_t COM_StatusWndOff(void) {
  if (!barShown()) return -1;
  SendMessage(MSG_GetFrameWnd(), WM_COMMAND, kToggleBar, 0);
  return 0;
}

TARVEX_API int32_t COM_StatusWndOn(void) {
  if (barShown()) return -1;
  SendMessage(MSG_GetFrameWnd(), WM_COMMAND, kToggleBar, 0);
  COM_ClearStatbar();
  return 0;
}

TARVEX_API int32_t COM_ClearStatbar(void) {
  if (barShown()) sendBar(kClearCode, 0);
  return 0;
}

TARVEX_API void COM_StatusMsg(const char* text) {
  if (!barShown()) return;
  sendText(text);
  bar().toolId = COM_FREE_MESSAGE_ID;
}

TARVEX_API int32_t COM_StatusPage(const char* text) {
  if (barShown()) sendBar(kPageCode, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
  return 0;
}

TARVEX_API int32_t COM_StatusLayer(const char* text) {
  if (barShown()) sendBar(kLayerCode, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
  return 0;
}

TARVEX_API int32_t COM_StatusToolInfo(uint32_t messageId) {
  if (!barShown() || messageId == bar().toolId) return 0;
  bar().toolId = messageId;
  if (messageId == COM_FREE_MESSAGE_ID) return 0;
  char text[kToolTextSize];
  MSG_LoadString(messageId, text, sizeof text);
  bar().toolText = text;
  sendText(text);
  return 0;
}

TARVEX_API int32_t COM_QueryToolInfo(void) {
  if (barShown()) sendText(bar().toolText.c_str());
  return 0;
}

TARVEX_API int32_t COM_StatusCursor(const GuiRef* guiRef, int32_t x, int32_t y) {
  if (!barShown()) return 0;
  const ViewContext c = contextOf(guiRef);
  StatusCursorRecord r{};
  r.kind = 1;
  if (c.view != nullptr) r.anchorSet = static_cast<int32_t>(c.view->anchorFlag);
  if (c.layerMap != nullptr && c.view != nullptr) {
    const MplPoint display{x, y};
    MplPoint work{};
    MPL_PT_DISPtoWORK(&display, &work, c.layerMap);
    const MplPoint reference = pageToWork(c.view->origin, c.layerMap);
    r.dx = static_cast<float>(static_cast<int64_t>(work.x) - reference.x);
    r.dy = static_cast<float>(static_cast<int64_t>(work.y) - reference.y);
    if (c.view->anchorFlag != 0) {
      const MplPoint anchor = pageToWork(c.view->anchor, c.layerMap);
      r.anchorDx = static_cast<float>(static_cast<int64_t>(work.x) - anchor.x);
      r.anchorDy = static_cast<float>(static_cast<int64_t>(work.y) - anchor.y);
      r.anchorDistance = distanceOf(r.anchorDx, r.anchorDy);
    }
  }
  auto& s = bar();
  if (s.lastSent && std::memcmp(&s.last, &r, sizeof r) == 0) return 0;
  s.last = r;
  s.lastSent = true;
  sendBar(kCursorCode, reinterpret_cast<LPARAM>(&r));
  return 0;
}

TARVEX_API int32_t COM_SetAnchor(const GuiRef* guiRef, int32_t x, int32_t y) {
  if (!barShown()) return 0;
  const ViewContext c = contextOf(guiRef);
  if (c.view != nullptr) {
    MplPoint anchor{x, y};
    // The point is a display point of the window: kept on the page.
    if (c.layerMap != nullptr) {
      const MplPoint display{x, y};
      MplPoint work{};
      MPL_PT_DISPtoWORK(&display, &work, c.layerMap);
      MPL_PT_WORKtoPAGE(&work, &anchor, c.layerMap);
    }
    c.view->anchor = anchor;
    c.view->anchorFlag = 1;
  }
  sendLastWithoutAnchor();
  return 0;
}

TARVEX_API int32_t COM_ResetAnchor(const GuiRef* guiRef) {
  if (!barShown()) return 0;
  const ViewContext c = contextOf(guiRef);
  if (c.view != nullptr) {
    c.view->anchor = c.view->origin;
    c.view->anchorFlag = 0;
  }
  sendLastWithoutAnchor();
  return 0;
}

}  // extern "C"
