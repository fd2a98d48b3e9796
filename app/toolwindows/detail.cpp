/* The detail window: a small floating window in which the view library
 * paints an enlarged part of the active document. The window keeps the
 * zoom factor, the scale and the pin flag in its record, offers a popup
 * menu and keys to zoom, and stores its place when it closes. */
#include <string.h>

#include <algorithm>
#include <string>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "toolwindows.h"
#include "tarvex_commands.h"

#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087
#endif

#ifndef VK_F2
#define VK_F2 0x71
#endif
#ifndef VK_F11
#define VK_F11 0x7A
#endif
#ifndef VK_ADD
#define VK_ADD 0x6B
#endif
#ifndef VK_SUBTRACT
#define VK_SUBTRACT 0x6D
#endif

namespace tarvex::img {
namespace {

constexpr const char* kClass = "Tarvex:DetailClass";
constexpr uint32_t kHelp = 1053;
constexpr int kCaptionSize = 32;
// Two steps nearly double the scale, as 1.41 * 1.41 is 1.9881.
constexpr float kDefaultZoom = 1.41f;
constexpr int kMinTrack = 50;

// The sizes WM_GETMINMAXINFO asks for (the Windows layout).
struct MinMaxInfo {
  // Laid over memory that Windows supplies, so the five points must keep this order; minTrackSize
  // has to stay the fourth.
  POINT reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

// Gives null until WM_CREATE has stored the record and again once WM_DESTROY has cleared it, since
// Windows zeroes a window's extra bytes at creation. Messages such as WM_GETMINMAXINFO arrive
// earlier, so callers must check.
DetailRecord* recordOf(HWND window) {
  return window != nullptr ? reinterpret_cast<DetailRecord*>(GetWindowLongPtr(window, VIW_DETAIL_RECORD_OFFSET))
                           : nullptr;
}

// Tells whether input has to be ignored because the frame is disabled, as it is under a modal
// dialog. Without a frame the answer is false.
bool frameDisabled() {
  HWND frame = state().frame;
  return frame != nullptr && !IsWindowEnabled(frame);
}

std::string caption() {
  char text[kCaptionSize] = {};
  MSG_LoadString(MSG_DETAIL, text, sizeof text);
  return text;
}

// The result starts as the input, so a check that writes nothing leaves the scale as it was.
float checkedScale(float scale) {
  float out = scale;
  MPL_CheckScale(scale, &out);
  return out;
}

void command(HWND window, DetailRecord& r, int32_t id) {
  switch (id) {
    case IDM_DETAILWINDOWMENU_1TO1:
      r.scale = 1.0f;
      COM_UpdateDetailWindow();
      break;
    case IDM_DETAILWINDOWMENU_MAGNIFY:
      // The record holds ten times the value that the check works on. With scale 1.0 and factor
      // 1.41 the check gets 0.141, and if it accepts that, the new scale is 1.41.
      r.scale = 10.0f * checkedScale(r.scale * 0.1f * r.zoomFactor);
      COM_UpdateDetailWindow();
      break;
    case IDM_DETAILWINDOWMENU_REDUCE:
      r.scale = 10.0f * checkedScale(r.scale * 0.1f / r.zoomFactor);
      COM_UpdateDetailWindow();
      break;
    case IDM_DETAILWINDOWMENU_CHNGFREEZE:
      r.pinned = r.pinned != 0 ? 0 : 1;
      break;
    default:
      break;
  }
  (void)window;
}

// The caller owns the menu and must destroy it. Items are added with empty text because
// COM_SetMenuText addresses them by command, so they have to exist first.
HMENU detailMenu(const DetailRecord& r) {
  HMENU menu = CreatePopupMenu();
  static constexpr struct {
    int32_t command;
    uint32_t text;
  } kItems[] = {{1388, 407}, {1389, 408}, {1390, 409}, {1429, 410}};
  for (const auto& item : kItems) {
    AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(item.command), "");
    COM_SetMenuText(menu, item.command, item.text);
  }
  if (r.pinned != 0) CheckMenuItem(menu, 1429, MF_BYCOMMAND | MF_CHECKED);
  return menu;
}

// TrackPopupMenu sends the choice to the window as WM_COMMAND, so menu and keys end in the same
// handler. It wants screen coordinates, which GetCursorPos delivers.
void popup(HWND window, DetailRecord* r) {
  if (frameDisabled() || r == nullptr) return;
  HMENU menu = detailMenu(*r);
  POINT p{};
  GetCursorPos(&p);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
  DestroyMenu(menu);
}

// Keys become WM_COMMAND messages instead of direct calls, so they pass the same checks as the
// menu. The high bit of GetKeyState means that the key is down.
LRESULT onKeyUp(HWND window, WPARAM key) {
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (ctrl && (key == '1' || key == VK_F2)) {
    SendMessage(window, WM_COMMAND, 1388, 0);
    return 0;
  }
  if (key == VK_ADD || key == VK_SUBTRACT) {
    SendMessage(window, WM_COMMAND, key == VK_ADD ? 1389 : 1390, 0);
    return 1;
  }
  if (ctrl && key == VK_F11) {
    SendMessage(window, WM_COMMAND, 1429, 0);
    return 0;
  }
  return DefWindowProc(window, WM_KEYUP, key, 0);
}

}  // namespace

bool registerDetailClass(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = _DetailWndProc;
  // Room for one 64-bit pointer behind the offset where recordOf reads it.
  c.cbWndExtra = VIW_DETAIL_RECORD_OFFSET + 8;
  c.hInstance = instance;
  c.hIcon = LoadIcon(OEM_Instance(), "ImageIcon");
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = kClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterDetailClass(HINSTANCE instance) { return registerDetailClass(instance) ? 1 : 0; }

TARVEX_API int32_t img_ToggleDetailWindow(HWND frame, HWND mdiClient) {
  // The string needs a name of its own: the structure below keeps just its c_str pointer, which
  // must stay valid during the call.
  const std::string text = caption();
  return toggleSmallToolWindow({&COM_GetDetailWnd, &COM_SetDetailWnd, &WindowPrefs::detailWindowRect, kClass, text.c_str()},
                               frame, mdiClient);
}

// Cases that break go on to DefWindowProc; cases that return keep the message from it.
TARVEX_API LRESULT _DetailWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DetailRecord* r = recordOf(window);
  switch (message) {
    case WM_CREATE: {
      auto* made = static_cast<DetailRecord*>(RMM_AllocName(1, sizeof(DetailRecord), "detail", __LINE__));
      if (made == nullptr) {
        MSG_DispError_Named(-1, -1, MSG_TOOL_WINDOW_NO_MEMORY, 0, 0, "detail", __LINE__);
        // With -1 from WM_CREATE, CreateWindowEx returns null and the toggle function reports 0.
        return -1;
      }
      memset(made, 0, sizeof *made);
      const auto* view = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
      made->zoomFactor = kDefaultZoom;
      made->scale = view != nullptr ? view->detailScale : 1.0f;
      // Half the step is taken just above 2, which keeps the factor greater than 1: a step of 3
      // gives 1.5, a step of 2 leaves 1.41.
      if (view != nullptr && view->zoomStep > 2.0f) made->zoomFactor = view->zoomStep * 0.5f;
      SetWindowLongPtr(window, VIW_DETAIL_RECORD_OFFSET, reinterpret_cast<LONG_PTR>(made));
      // FALSE yields this window's own copy of the system menu, so other windows keep their
      // entries.
      if (HMENU system = GetSystemMenu(window, FALSE)) {
        for (UINT c : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKLIST}) RemoveMenu(system, c, MF_BYCOMMAND);
        COM_RemoveExtraSeparators(system);
      }
      return 0;
    }
    case WM_DESTROY:
      if (r != nullptr) RMM_Free(r);
      // Cleared so that messages still to come, such as WM_NCDESTROY, find no freed record.
      SetWindowLongPtr(window, VIW_DETAIL_RECORD_OFFSET, 0);
      storeRectIfChanged(window, &WindowPrefs::detailWindowRect);
      COM_UI_Refresh(nullptr);
      return 0;
    case WM_CLOSE:
      // The handle is forgotten first; DefWindowProc then destroys the window, which leads to
      // WM_DESTROY.
      COM_SetDetailWnd(nullptr);
      if (state().frame != nullptr) SetFocus(state().frame);
      break;
    case WM_PAINT:
      // DefWindowProc still runs after this and validates what remains of the update region;
      // otherwise Windows would go on sending WM_PAINT.
      if (r != nullptr) VIW_DetailPaint();
      break;
    case WM_COMMAND:
      if (frameDisabled()) return 0;
      if (r != nullptr) {
        const int32_t id = LOWORD(wParam);
        if (id == IDM_DETAILWINDOWMENU_1TO1 || id == IDM_DETAILWINDOWMENU_MAGNIFY ||
            id == IDM_DETAILWINDOWMENU_REDUCE ||
            id == IDM_DETAILWINDOWMENU_CHNGFREEZE) {
          command(window, *r, id);
          return 0;
        }
      }
      break;
    case WM_KEYUP:
      if (frameDisabled()) return 0;
      return onKeyUp(window, wParam);
    case WM_GETDLGCODE:
      return 4;  // every key
    case WM_RBUTTONDOWN:
    case IMG_CONTEXT_MENU_MSG:
      popup(window, r);
      return 0;
    case IMG_FRAME_MSG:
      if (wParam == 116) SetWindowText(window, caption().c_str());
      return 0;
    case WM_SIZE:
      if (frameDisabled()) return 0;
      // The whole client area is repainted, not just the strip uncovered by the new size.
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_GETMINMAXINFO:
      // Needs no record, because this message comes before WM_CREATE as well.
      if (auto* info = reinterpret_cast<MinMaxInfo*>(lParam)) info->minTrackSize = POINT{kMinTrack, kMinTrack};
      return 0;
    case WM_ACTIVATE:
    case WM_HELP:
    case WM_NCLBUTTONDOWN:
      if (LRESULT taken = 0; toolWindowHelp(window, message, wParam, kHelp, &taken)) return taken;
      break;
    case WM_SETCURSOR:
      if (frameDisabled()) return 0;
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        // A result of 1 stops DefWindowProc from putting the class arrow back.
        return 1;
      }
      break;
    case WM_LBUTTONDOWN:
      if (frameDisabled()) return 0;
      if (COM_CallHelpQuery(window, static_cast<int32_t>(kHelp)) != 0) return 0;
      break;
    case WM_SYSCOMMAND:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
      // This also holds back the close box while the frame is disabled, since it arrives as
      // WM_SYSCOMMAND.
      if (frameDisabled()) return 0;
      break;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Returns -1 and leaves the outputs untouched when there is no window or record. Each output
// pointer may be null.
TARVEX_API int32_t img_DetailState(float* zoomFactor, float* scale, int32_t* pinned) {
  const DetailRecord* r = recordOf(COM_GetDetailWnd());
  if (r == nullptr) return -1;
  if (zoomFactor != nullptr) *zoomFactor = r->zoomFactor;
  if (scale != nullptr) *scale = r->scale;
  if (pinned != nullptr) *pinned = r->pinned;
  return 0;
}

}  // extern "C"
