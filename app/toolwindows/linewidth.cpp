/* The line-width window: a tiny captionless popup with its own caption
 * strip showing the current drawing tool's line width, a dark wedge from
 * thin to thick and a marker at the width in the tool's colour. Dragging
 * along the wedge sets the width of the tool's entry in the edit layer's
 * element defaults; dragging the strip moves the window. */
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "tarvex_messages.h"
#include "toolwindows.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087
#endif

namespace tarvex::img {
namespace {

constexpr const char* kClass = "Tarvex:LineWidthClass";
constexpr int kWidth = 88, kHeight = 57;
// The wedge is 78 pixels wide. img_WidthToPosition and img_PositionToWidth contain the left edge
// as the numbers 5 and 45, so moving the wedge means changing them too.
constexpr int kWedgeLeft = 5, kWedgeRight = 83, kWedgeTop = 16, kWedgeBottom = 48;
constexpr int kStripBottom = 11, kStripActiveBottom = 12;
// The marker sticks out two pixels above and below the wedge, so redrawing the wedge alone would
// not remove an old one.
constexpr int kMarkerTop = 14, kMarkerBottom = 50;
constexpr uint32_t kHelp = 1050;
constexpr int kTextSize = 32;

// Base step, decimals and unit name of the width's unit.
struct WidthScale {
  // Smallest width on the wedge. Each pair of pixels adds one step up to 20 steps, and ten steps
  // beyond that.
  double step;
  // Number of decimals in the caption.
  int decimals;
  // Message number of the unit's name.
  uint32_t name;
};
// Indexed by the unit of the Measurement, so the order matters. A further row also needs the limit
// in scaleOf raised.
constexpr WidthScale kScales[] = {
    {1.0, 0, 2600}, {0.0025, 4, 2605}, {0.05, 2, 2602}, {0.05, 2, 2603}, {0.0025, 4, 2604}, {0.005, 3, 2608},
};

// Lives in memory from RMM_AllocName and is built by placement new in WM_CREATE. At most one of
// the two drag flags is set at a time, as onButtonDown refuses a second drag.
struct LineWidthRecord {
  int32_t active = 0;
  int32_t widthDrag = 0;
  int32_t moveDrag = 0;
  // Last mouse position of a window move, in client coordinates.
  POINT last{};
  // Where the marker was last drawn, needed to erase it; 0 means that there was no width to show.
  int32_t marker = 0;
  // The cursor's clip rectangle from before a width drag, put back by endWidthDrag.
  RECT savedClip{};
  // Outline shown while the window is being moved, in screen coordinates.
  RECT moveRect{};
};

LineWidthRecord* recordOf(HWND window) {
  return window != nullptr ? reinterpret_cast<LineWidthRecord*>(GetWindowLongPtr(window, 0)) : nullptr;
}

bool frameDisabled() {
  HWND frame = state().frame;
  return frame != nullptr && !IsWindowEnabled(frame);
}

// The width and colour of the current tool's entry in the element
// defaults of the active window's edit layer.
struct ToolWidth {
  // Points into the edit layer's live defaults, not to a copy, so writing through it changes the
  // tool's width at once. The pointer is looked up again for each use and must not be kept,
  // because the document, page or tool can change.
  Measurement* width = nullptr;
  uint32_t colour = 0;
};

// Walks from the active document window through its page, view and edit layer to the defaults,
// then picks the entry by the tool's command. If a link is missing or the tool has no entry here,
// the width stays null, and callers treat that as nothing to show or set.
ToolWidth currentToolWidth() {
  ToolWidth w;
  void* window = COM_GetActiveDocwin();
  if (window == nullptr) return w;
  void* page = tarvex::docGet<PROP_CURRENT_PAGE>(window);
  // The view is checked first because the edit layer is asked for from the view of this page.
  if (page == nullptr || DOC_GetView(window, page) == nullptr) return w;
  void* layer = tarvex::docViewGet<VPROP_EDIT_LAYER>(window, page);
  const auto* tool = tarvex::docGet<PROP_TOOL_TEMPLATE>(window);
  if (layer == nullptr || tool == nullptr) return w;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  auto* prefs = desc != nullptr ? static_cast<ToolPrefs*>(desc->defaults) : nullptr;
  if (prefs == nullptr) return w;
  // Two helpers, as the two pen types name their colour field differently.
  auto pen = [&w](ToolPen& p) {
    w.width = &p.width;
    w.colour = p.colour;
  };
  auto shape = [&w](ToolShapePen& p) {
    w.width = &p.width;
    w.colour = p.lineColour;
  };
  switch (tool->toolCommand) {
    case IDM_TOOL_LINE: pen(prefs->line); break;
    case IDM_TOOL_ARC: pen(prefs->arc); break;
    case IDM_TOOL_BOX: shape(prefs->box); break;
    case IDM_TOOL_CIRC: shape(prefs->circle); break;
    case IDM_TOOL_ELIPS: shape(prefs->ellipse); break;
    case IDM_TOOL_SKETCH: pen(prefs->sketch); break;
    case IDM_TOOL_PLINE: pen(prefs->polyline); break;
    case IDM_TOOL_PGON: shape(prefs->polygon); break;
    case IDM_TOOL_ARROW:
      w.width = &prefs->arrow.width;
      w.colour = prefs->arrow.colour;
      break;
    case IDM_TOOL_DIM:
      w.width = &prefs->dimension.pen.width;
      w.colour = prefs->dimension.pen.colour;
      break;
    case IDM_TOOL_RUBOUT: pen(prefs->rubout); break;
    case IDM_TOOL_HIGHLIGHT: pen(prefs->highlighter); break;
    case IDM_TOOL_HIGHLIGHTAREA: shape(prefs->highlightArea.pen); break;
    default: break;
  }
  return w;
}

// Null for a missing width and for units above 5, which have no row in the table. This is the one
// guard before the index.
const WidthScale* scaleOf(const Measurement* width) {
  if (width == nullptr || width->unit > 5) return nullptr;
  return &kScales[width->unit];
}

// A position from x: kept on the wedge, whose ends are 5 and 83 (a display
// that cannot confine the cursor may report any x).
int32_t wedgePosition(int32_t x) { return std::clamp(x, kWedgeLeft, kWedgeRight); }

// Fills the strip, draws the line under it and writes the text. Mode, colours and font are put
// back at the end because the caller's device context is used further.
void drawCaption(HDC dc, const std::string& text, bool active) {
  RECT strip{0, 0, kWidth, kStripBottom};
  FillRect(dc, &strip, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  MoveToEx(dc, 0, kStripBottom, nullptr);
  LineTo(dc, kWidth, kStripBottom);
  const int oldMode = SetMapMode(dc, MM_TEXT);
  HFONT font = CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  const COLORREF oldText =
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  const COLORREF oldBack = SetBkColor(dc, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  DrawText(dc, text.c_str(), -1, &strip, 5  /* centred both ways */);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SetMapMode(dc, oldMode);
  // The font has to be deselected before it can be deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// The order counts: erase the old marker, redraw the wedge that the erasing cut into, then draw
// the new marker on top. Both markers use a pen three pixels wide, so the erasing covers the whole
// line. Runs from WM_PAINT and directly from the mouse handlers.
void drawLineWidth(HDC dc, LineWidthRecord& r) {
  HPEN erase = CreatePen(PS_SOLID, 3, GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldPen = SelectObject(dc, erase);
  MoveToEx(dc, r.marker, kMarkerTop, nullptr);
  LineTo(dc, r.marker, kMarkerBottom);
  SelectObject(dc, oldPen);
  DeleteObject(erase);
  const POINT wedge[3] = {{kWedgeLeft, 32}, {kWedgeRight, kWedgeTop}, {kWedgeRight, kWedgeBottom}};
  HBRUSH fill = CreateSolidBrush(EGF_XlatCOLOURtoGUI(15, nullptr));
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Polygon(dc, wedge, 3);
  SelectObject(dc, oldBrush);
  DeleteObject(fill);
  char value[kTextSize] = {}, unit[kTextSize] = {};
  const int32_t p = img_WidthToPosition(value, unit);
  // Kept for the next call, which has to erase the marker at exactly this place.
  r.marker = p;
  std::string caption;
  // Without a width the wedge has no marker and the caption is empty.
  if (p > 0) {
    const uint32_t c = currentToolWidth().colour;
    // The stored colour has red in bits 16 to 23, whereas a COLORREF has it in the lowest byte:
    // 0xFF0000 becomes RGB(255, 0, 0).
    const COLORREF screen = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    HPEN marker = CreatePen(PS_SOLID, 3, screen);
    oldPen = SelectObject(dc, marker);
    MoveToEx(dc, p, kMarkerTop, nullptr);
    LineTo(dc, p, kMarkerBottom);
    SelectObject(dc, oldPen);
    DeleteObject(marker);
    caption = std::string(value) + " " + unit;
  }
  drawCaption(dc, caption, r.active != 0);
  // Remembered so that img_LineWidthCaption can report what was drawn.
  lastCaption() = caption;
}

// Draws at once instead of waiting for WM_PAINT, so the marker follows the mouse during a drag.
void repaint(HWND window, LineWidthRecord& r) {
  HDC dc = GetDC(window);
  drawLineWidth(dc, r);
  ReleaseDC(window, dc);
}

void screenRect(HWND window, RECT* out) { GetWindowRect(window, out); }

// A press in the wedge's bounding rectangle starts a width drag, one on the strip a window move. A
// press while either is going on is ignored; it would overwrite the saved clip rectangle or the
// outline.
void onButtonDown(HWND window, LineWidthRecord& r, int x, int y) {
  if (COM_CallHelpQuery(window, static_cast<int32_t>(kHelp)) != 0) return;
  if (r.widthDrag != 0 || r.moveDrag != 0) return;
  if (x >= kWedgeLeft && x <= kWedgeRight && y >= kWedgeTop && y <= kWedgeBottom) {
    // The width is set on the press already, so a click without a drag is enough.
    img_PositionToWidth(x);
    repaint(window, r);
    r.widthDrag = 1;
    SetCapture(window);
    // Must come before COM_LockCurInRect, or the saved rectangle would be the lock itself.
    GetClipCursor(&r.savedClip);
    POINT a{kWedgeLeft, y}, b{kWedgeRight, y};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    // Right and bottom of a clip rectangle are exclusive, hence the added 1: the cursor can move
    // from 5 to 83 on a single row.
    RECT line{a.x, a.y, b.x + 1, b.y + 1};
    COM_LockCurInRect(window, &line);
  } else if (x >= 0 && x <= kWidth && y >= 0 && y <= kStripActiveBottom) {
    r.moveDrag = 1;
    SetCapture(window);
    r.last = POINT{x, y};
    screenRect(window, &r.moveRect);
    HDC screen = GetDC(nullptr);
    // DrawFocusRect inverts pixels, so a second call with the same rectangle removes the outline.
    // Each one drawn here needs exactly one such call later.
    DrawFocusRect(screen, &r.moveRect);
    ReleaseDC(nullptr, screen);
  }
}

void drawMoveRect(const RECT& rect) {
  HDC screen = GetDC(nullptr);
  DrawFocusRect(screen, &rect);
  ReleaseDC(nullptr, screen);
}

// For a move the old outline is removed, shifted and drawn again. The window itself stays put
// until the button is released, so client coordinates remain comparable: from (10, 5) to (13, 4)
// the outline shifts by 3 and -1.
void onMove(HWND window, LineWidthRecord& r, int x, int y) {
  if (r.widthDrag != 0) {
    img_PositionToWidth(x);
    repaint(window, r);
  } else if (r.moveDrag != 0) {
    drawMoveRect(r.moveRect);
    const LONG dx = x - r.last.x, dy = y - r.last.y;
    r.moveRect = RECT{r.moveRect.left + dx, r.moveRect.top + dy, r.moveRect.right + dx, r.moveRect.bottom + dy};
    drawMoveRect(r.moveRect);
    r.last = POINT{x, y};
  }
}

// Shared by a normal end and a cancel. Without it the cursor would stay confined to the wedge.
void endWidthDrag(LineWidthRecord& r) {
  r.widthDrag = 0;
  ClipCursor(&r.savedClip);
  ReleaseCapture();
}

void onButtonUp(HWND window, LineWidthRecord& r, int x) {
  if (r.widthDrag != 0) {
    endWidthDrag(r);
    // The release position counts as well, in case no mouse move was reported for it.
    img_PositionToWidth(x);
    repaint(window, r);
  } else if (r.moveDrag != 0) {
    r.moveDrag = 0;
    // Removes the last outline before the window moves and repaints.
    drawMoveRect(r.moveRect);
    ReleaseCapture();
    POINT corner{r.moveRect.left, r.moveRect.top};
    if (HWND parent = GetParent(window)) ScreenToClient(parent, &corner);
    MoveWindow(window, corner.x, corner.y, kWidth, kHeight, TRUE);
  }
}

// The right button ends a drag early. A move is dropped and the window stays where it was; a width
// already set by dragging is kept.
void onRightDown(LineWidthRecord& r) {
  if (r.widthDrag != 0) {
    endWidthDrag(r);
  } else if (r.moveDrag != 0) {
    r.moveDrag = 0;
    drawMoveRect(r.moveRect);
    ReleaseCapture();
  }
}

}  // namespace

// One string for the whole process, so the text outlives the window that drew it.
std::string& lastCaption() {
  static std::string caption;
  return caption;
}

bool registerLineWidthClass(HINSTANCE instance) {
  WNDCLASS c{};
  c.lpfnWndProc = _LineWidthWndProc;
  // Space for the record pointer, which recordOf reads at offset 0.
  c.cbWndExtra = 8;
  c.hInstance = instance;
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c.lpszClassName = kClass;
  return RegisterClass(&c) != 0;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_RegisterLineWidthClass(HINSTANCE instance) { return registerLineWidthClass(instance) ? 1 : 0; }

// Turns the current width into a marker x and, on request, texts. With step 1 a width of 5 gives 2
// * 4 + 5 = 13 and a width of 30 gives 2 * 1 + 45 = 47; from 200 on it stays at 81. Returns 0 with
// empty texts when there is no width. Text buffers must hold 32 bytes.
TARVEX_API int32_t img_WidthToPosition(char* valueText, char* unitText) {
  if (valueText != nullptr) valueText[0] = '\0';
  if (unitText != nullptr) unitText[0] = '\0';
  const ToolWidth w = currentToolWidth();
  const WidthScale* s = scaleOf(w.width);
  if (s == nullptr) return 0;
  double v = w.width->value;
  // Written before the limit below, so the caption shows the real width even where the marker has
  // stopped.
  if (valueText != nullptr) QEL_OS_ftoa(valueText, kTextSize, v, s->decimals);
  if (unitText != nullptr) MSG_LoadString(s->name, unitText, kTextSize);
  const double b = s->step;
  if (!(v < 200 * b)) v = 200 * b;  // NaN too
  double position = 0;
  if (v < 20 * b)
    position = 2 * std::trunc((v - b) / b) + 5;
  else
    position = 2 * std::trunc((v - 20 * b) / (10 * b)) + 45;
  // Bounds the value before the cast, as converting a double outside the range of int32_t is
  // undefined.
  return static_cast<int32_t>(std::clamp(position, -1000.0, 1000.0));
}

// The counterpart of img_WidthToPosition. With step 1, x = 13 gives d = 8 and width 5, and x = 47
// gives d = 42 and width 30; both lead back to the same x. Does nothing when the tool has no
// width.
TARVEX_API void img_PositionToWidth(int32_t x) {
  const ToolWidth w = currentToolWidth();
  const WidthScale* s = scaleOf(w.width);
  if (s == nullptr) return;
  const int32_t d = std::min(wedgePosition(x) - kWedgeLeft, 80);
  const double b = s->step;
  // The integer division is intended: two neighbouring pixels share one width, as d = 8 and d = 9
  // both give 5 steps.
  const double v = d < 40 ? (d / 2 + 1) * b : ((d - 40) / 2 * 10 + 20) * b;
  w.width->value = v;
}

TARVEX_API int32_t img_ToggleLineWidthWindow(HWND frame, HWND mdiClient) {
  if (HWND existing = COM_GetLineWidthWnd()) {
    // Forgotten before it is destroyed, because WM_DESTROY refreshes the user interface and should
    // not meet a dying window there.
    COM_SetLineWidthWnd(nullptr);
    DestroyWindow(existing);
    if (frame != nullptr) SetFocus(frame);
    return 1;
  }
  const auto* prefs = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  int x = 0, y = 0;
  RECT stored{};
  if (prefs != nullptr) stored = storedRect(prefs->lineWidthWindowRect);
  // left + 88 must reach into the desktop; the stored right still makes
  // the rectangle larger than 20 pixels.
  const bool usable = prefs != nullptr &&
                      storedRectFits(RECT{stored.left, stored.top, stored.left + kWidth, stored.bottom}) &&
                      static_cast<int64_t>(stored.left) + 20 < stored.right;
  if (usable) {
    x = stored.left;
    y = stored.top;
  } else {
    RECT client{};
    if (mdiClient != nullptr) GetWindowRect(mdiClient, &client);
    x = client.left;
    y = client.bottom - kHeight;
  }
  HWND window = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kClass, nullptr, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU,
                               x, y, kWidth, kHeight, frame, nullptr, state().instance, nullptr);
  // Creating the window may take the focus; it goes back to the frame even when creation failed.
  if (frame != nullptr) SetFocus(frame);
  if (window == nullptr) return 0;
  UpdateWindow(window);
  COM_SetLineWidthWnd(window);
  COM_UI_Refresh(nullptr);
  return 1;
}

TARVEX_API LRESULT _LineWidthWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LineWidthRecord* r = recordOf(window);
  // Read as signed 16-bit values because a captured mouse can be left of or above the window:
  // 0xFFFE means -2, not 65534.
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  switch (message) {
    case WM_CREATE:
    {
      void* block = RMM_AllocName(1, sizeof(LineWidthRecord), "linewind", __LINE__);
      if (block == nullptr) {
        MSG_DispError_Named(6027, -1, MSG_TOOL_WINDOW_NO_MEMORY, 0, 0, "linewind", __LINE__);
        return -1;
      }
      // The allocation is raw memory; placement new gives the fields their initial values.
      SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(new (block) LineWidthRecord));
    }
      if (HMENU system = GetSystemMenu(window, FALSE)) {
        for (UINT c : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKLIST}) RemoveMenu(system, c, MF_BYCOMMAND);
        COM_RemoveExtraSeparators(system);
      }
      return 0;
    case WM_DESTROY:
      // Has to happen while the window still exists and has its rectangle.
      storeRectIfChanged(window, &WindowPrefs::lineWidthWindowRect);
      COM_UI_Refresh(nullptr);
      SetWindowLongPtr(window, 0, 0);
      if (r != nullptr) {
        // Counterpart of the placement new; RMM_Free just returns the memory.
        r->~LineWidthRecord();
        RMM_Free(r);
      }
      break;
    case WM_CLOSE:
      COM_SetLineWidthWnd(nullptr);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // Called even without a record, since BeginPaint validates the region and so ends the series
      // of WM_PAINT messages.
      HDC dc = BeginPaint(window, &ps);
      if (r != nullptr) drawLineWidth(dc, *r);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      // The help topic is set even if the frame is disabled; the redraw below is not done then.
      // Returning without DefWindowProc also skips its default of moving the focus here.
      if (LOWORD(wParam) != WA_INACTIVE) COM_SetDialogId(static_cast<int32_t>(kHelp));
      if (frameDisabled() || r == nullptr) return 0;
      r->active = LOWORD(wParam) != WA_INACTIVE ? 1 : 0;
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
      return 0;
    case WM_LBUTTONDOWN:
      if (frameDisabled() || r == nullptr) return 0;
      onButtonDown(window, *r, x, y);
      return 0;
    case WM_MOUSEMOVE:
      if (frameDisabled() || r == nullptr) return 0;
      onMove(window, *r, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (frameDisabled() || r == nullptr) return 0;
      // Just x is passed: a width drag needs nothing more, and a move ends at the outline already
      // tracked.
      onButtonUp(window, *r, x);
      return 0;
    case WM_RBUTTONDOWN:
      if (frameDisabled() || r == nullptr) return 0;
      onRightDown(*r);
      return 0;
    case WM_SETCURSOR:
      if (frameDisabled()) return 0;
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        return 1;
      }
      break;
    case WM_HELP:
      toolWindowF1(window, kHelp);
      return 1;
    case WM_GETDLGCODE:
      return 4;  // every key
    case WM_SYSCOMMAND:
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
      if (frameDisabled()) return 0;
      break;
    case IMG_FRAME_MSG:
    case IMG_CONTEXT_MENU_MSG:
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Copies the last drawn caption, cut to size - 1 bytes and terminated. Returns the marker
// position, or -1 for a bad buffer or when no window is open; in the latter case the text is still
// written.
TARVEX_API int32_t img_LineWidthCaption(char* out, int32_t size) {
  if (out == nullptr || size <= 0) return -1;
  const std::string& c = lastCaption();
  const size_t n = std::min(c.size(), static_cast<size_t>(size - 1));
  memcpy(out, c.c_str(), n);
  out[n] = '\0';
  LineWidthRecord* r = recordOf(COM_GetLineWidthWnd());
  return r != nullptr ? r->marker : -1;
}

}  // extern "C"
