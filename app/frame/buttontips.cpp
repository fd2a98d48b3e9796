/* Button tips: when the cursor rests on a button of a box for a second, a
 * small pale-yellow window shows the command's tip beside the cursor and the
 * status bar its status text; after fifty 100-ms ticks the tip goes and
 * stays away until the cursor leaves the button. Sliding on to the next
 * button within a second of a tip going shows the next tip at once. */
#include <string.h>

#include "app_internal.h"
#include "buttonbox.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080L
#endif

namespace tarvex::img {
namespace {

constexpr const char* kTipClass = "Tarvex:ButtonTipClass";
constexpr UINT kFirstDelay = 1000;
constexpr UINT kTickDelay = 100;
constexpr int32_t kTipTicks = 50;
constexpr uint32_t kNoEditLayer = 132;

// Asks the system for the cursor position, because a timer tick can come after the cursor has left
// the box and mouse moves have stopped. A stale or negative index counts as outside, so a true
// result also means that r.current may be used as an index.
bool cursorInside(HWND window, const ButtonBoxRecord& r) {
  if (r.current < 0 || r.current >= static_cast<int>(r.buttons.size())) return false;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  const RECT& b = r.buttons[static_cast<size_t>(r.current)].rect;
  return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
}

// The text pointer travels through the creation parameter and is not copied, so the string must
// stay valid until the tip is destroyed. Null or empty text gives no window and a null result.
HWND createButtonTip(HWND box, const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  RECT r{};
  GetWindowRect(box, &r);
  // A top-level window owned by the box, in screen coordinates (as a child
  // of the box moved over to the desktop would be), so that every screen
  // shows it above the other windows.
  HWND tip = CreateWindowEx(WS_EX_TOOLWINDOW, kTipClass, nullptr, WS_POPUP | WS_VISIBLE | WS_BORDER, r.left, r.bottom,
                            0, 0, box, nullptr, state().instance, const_cast<char*>(text));
  if (tip != nullptr) UpdateWindow(tip);
  return tip;
}

void startWaiting(HWND window, ButtonBoxRecord& r, int x, int y) {
  const int index = findButton(r, x, y);
  if (index < 0) return;
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512, which is within 1000, so the next tip comes at once. A lastTipTime of 0 means
  // that no tip was up when the timer last stopped.
  const bool recent = r.lastTipTime != 0 && static_cast<DWORD>(GetTickCount() - r.lastTipTime) <= kFirstDelay;
  SetTimer(window, kTipTimer, recent ? 0 : kFirstDelay, nullptr);
  r.current = index;
  r.ticks = 0;
  r.tipState = kTipWaiting;
}

// The tip window: placed beside the cursor, measured with the stock font.
LRESULT tipCreate(HWND tip, const CREATESTRUCT* create) {
  const char* text = create != nullptr ? static_cast<const char*>(create->lpCreateParams) : nullptr;
  // The window keeps the pointer itself in its extra bytes, where tipPaint reads it back.
  SetWindowLongPtr(tip, 0, reinterpret_cast<LONG_PTR>(text));
  HDC dc = GetDC(tip);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE size{};
  const std::string shown = drawnText(text != nullptr ? text : "");
  if (text != nullptr) GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  RECT own{}, desktop{};
  GetWindowRect(tip, &own);
  if (!GetWindowRect(GetDesktopWindow(), &desktop) || desktop.right <= desktop.left)
    desktop = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  POINT cursor{};
  GetCursorPos(&cursor);
  int x = cursor.x, y = cursor.y + 20;
  if (size.cx + own.left + 20 >= desktop.right) x = cursor.x - size.cx - 5;
  else if (size.cy + own.bottom + 20 >= desktop.bottom) y = cursor.y - 20;
  // For text of 120 by 13 the window becomes 125 by 16, which leaves room for the border and the
  // one-pixel indent in tipPaint. No repaint is asked for, since createButtonTip calls
  // UpdateWindow next.
  MoveWindow(tip, x, y, size.cx + 5, size.cy + 3, FALSE);
  return 0;
}

void tipPaint(HWND tip) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(tip, &ps);
  const auto* text = reinterpret_cast<const char*>(GetWindowLongPtr(tip, 0));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  if (text != nullptr) {
    const std::string shown = drawnText(text);
    TextOut(dc, 1, 0, shown.c_str(), static_cast<int>(shown.size()));
  }
  SelectObject(dc, old);
  SetBkMode(dc, oldMode);
  EndPaint(tip, &ps);
}

}  // namespace

// With no tip up it does nothing, so callers need not check first, and the status bar is left
// alone.
void removeButtonTip(ButtonBoxRecord& r) {
  if (r.tip == nullptr) return;
  DestroyWindow(r.tip);
  void* window = COM_GetActiveDocwin();
  void* page = window != nullptr ? tarvex::docGet<PROP_CURRENT_PAGE>(window) : nullptr;
  if (page != nullptr && TSL_GetViewProperty(window, page, VPROP_EDIT_LAYER) != 0)
    EDT_SetStatusMsg(nullptr);
  else
    COM_StatusToolInfo(kNoEditLayer);
  r.tip = nullptr;
}

void stopButtonTipTimer(HWND window, ButtonBoxRecord& r) {
  // Must run before the state is reset below. A tip that is still shown leaves a time stamp; after
  // an expired tip or a broken-off wait the next button takes the full second.
  r.lastTipTime = r.tipState == kTipShown ? GetTickCount() : 0;
  KillTimer(window, kTipTimer);
  r.tipState = kTipIdle;
}

void hoverMove(HWND window, ButtonBoxRecord& r, int x, int y) {
  if (r.tipState == kTipIdle) {
    startWaiting(window, r, x, y);
    return;
  }
  // On the same button nothing restarts, which also keeps an expired tip away while the cursor
  // stays there.
  if (findButton(r, x, y) == r.current) return;
  removeButtonTip(r);
  // Stamps the time if a tip was up, so startWaiting below finds a gap of about 0 ms and sets the
  // timer to 0 instead of 1000.
  stopButtonTipTimer(window, r);
  startWaiting(window, r, x, y);
}

void tipTick(HWND window, ButtonBoxRecord& r) {
  const bool inside = cursorInside(window, r);
  switch (r.tipState) {
    case kTipShown:
      if (!inside) {
        removeButtonTip(r);
        stopButtonTipTimer(window, r);
      } else if (r.ticks == kTipTicks) {
        removeButtonTip(r);
        // The timer keeps running in this state, because its ticks notice when the cursor leaves
        // the button.
        r.tipState = kTipExpired;
      } else {
        // Fifty ticks bring the count from 0 to 50 and the one after them takes the tip away,
        // about 5.1 seconds after it appeared.
        ++r.ticks;
      }
      return;
    case kTipExpired:
      if (!inside) stopButtonTipTimer(window, r);
      return;
    default:
      if (!inside) {
        stopButtonTipTimer(window, r);
        return;
      }
      {
        const int32_t command = r.buttons[static_cast<size_t>(r.current)].command;
        COM_StatusMsg(reinterpret_cast<const char*>(CFG_GetCommandPropertyByCmdID(command, 1)));
        r.tip = createButtonTip(window, reinterpret_cast<const char*>(CFG_GetCommandPropertyByCmdID(command, 2)));
      }
      // Reusing the timer id replaces the first delay, 0 or 1000 ms, with the 100-ms tick.
      SetTimer(window, kTipTimer, kTickDelay, nullptr);
      // Set even when the command has no tip text and r.tip is null; the ticks then run out in the
      // same way without a window.
      r.tipState = kTipShown;
      return;
  }
}

bool registerButtonTipClass(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = IMG_ButtonTipProc;
  c.cbWndExtra = 8;
  c.hInstance = instance;
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A COLORREF holds blue, green and red from the higher byte to the lowest: blue 0x80 with green
  // and red 0xFF gives the pale yellow.
  static HBRUSH background = CreateSolidBrush(0x0080FFFF);  // one for the process
  c.hbrBackground = background;
  c.lpszClassName = kTipClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterButtonTipClass(HINSTANCE instance) { return registerButtonTipClass(instance) ? 1 : 0; }

TARVEX_API LRESULT IMG_ButtonTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return tipCreate(window, reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_PAINT:
      tipPaint(window);
      return 0;
    case WM_DESTROY:
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

TARVEX_API HWND img_ButtonTipWindow(int32_t box) {
  const ButtonBoxRecord* r = recordOf(img_ButtonBoxWindow(box));
  return r != nullptr ? r->tip : nullptr;
}

TARVEX_API int32_t img_ButtonBoxTipState(int32_t box) {
  const ButtonBoxRecord* r = recordOf(img_ButtonBoxWindow(box));
  return r != nullptr ? r->tipState : -1;
}

// Either output pointer may be null. Without a record for the box the result is -1 and neither
// output is written.
TARVEX_API int32_t img_ButtonBoxInfo(int32_t box, int32_t* buttons, int32_t* pattern) {
  const ButtonBoxRecord* r = recordOf(img_ButtonBoxWindow(box));
  if (r == nullptr) return -1;
  if (buttons != nullptr) *buttons = static_cast<int32_t>(r->buttons.size());
  if (pattern != nullptr) *pattern = r->patternId;
  return 0;
}

TARVEX_API int32_t img_ButtonBoxButtonState(int32_t box, int32_t index) {
  const ButtonBoxRecord* r = recordOf(img_ButtonBoxWindow(box));
  if (r == nullptr || index < 0 || index >= static_cast<int32_t>(r->buttons.size())) return -1;
  return r->buttons[static_cast<size_t>(index)].state;
}

TARVEX_API int32_t img_ButtonDrawCount(void) { return buttonDrawCount(); }

}  // extern "C"
