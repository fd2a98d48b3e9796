/* The built-in "BUTTON" class: push and default push buttons, check boxes
 * of two and three states, radio buttons and group boxes, drawn in the
 * system colours. A click (the mouse let go inside after pressing it,
 * Space let go, BM_CLICK) changes an automatic button's state (a radio
 * button clears the others of its group) and then sends BN_CLICKED. */
#include "../dlgstate.h"

using namespace platwin;

namespace {

// Messages enter at buttonProc, which changes a button's state through setCheck, setPushed and
// click and draws it through paint. The check value, the pushed look and the mouse tracking flag
// live in the window's ControlData, read and written under the state lock. The setters let go of
// that lock before asking for a repaint, and paint works from copies, so drawing and messages to
// the parent run outside these locked blocks. Mouse, Space and BM_CLICK all end in click, which
// settles the check state before the parent hears BN_CLICKED.
constexpr int kBox = 13;      // check box and radio button size
constexpr int kTextGap = 4;   // between box and text

UINT kindOf(HWND h) { return static_cast<UINT>(GetWindowLong(h, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheck(UINT kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool isRadio(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
// Kinds above BS_AUTORADIOBUTTON count as push buttons, BS_OWNERDRAW among them, so paint has to
// test for owner-draw before it asks isPush.
bool isPush(UINT kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind > BS_AUTORADIOBUTTON; }

void setCheck(HWND h, UINT check) {
  const UINT kind = kindOf(h);
  if (!isCheck(kind) && !isRadio(kind)) return;
  // Two-state kinds take the indeterminate value as checked. Values above it become unchecked, so
  // BM_SETCHECK with 5 stores 0.
  if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) check = BST_CHECKED;
  if (check > BST_INDETERMINATE) check = BST_UNCHECKED;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return;
    // A checked radio button is the one Tab stops at in its group.
    if (isRadio(kind)) {
      Window* w = find(s, h);
      if (check == BST_CHECKED) w->style |= WS_TABSTOP;
      else w->style &= ~WS_TABSTOP;
    }
    // This return comes after the WS_TABSTOP change on purpose: a radio button told the check it
    // already has still gets its tab stop put right, and only the repaint is spared.
    if (c->check == check) return;
    c->check = check;
  }
  InvalidateRect(h, nullptr, FALSE);
}

UINT checkOf(HWND h) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ControlData* c = controlOf(s, h);
  return c != nullptr ? c->check : 0;
}

void setPushed(HWND h, bool pushed) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    // An unchanged state asks for no repaint, so dragging the mouse within the button redraws
    // nothing until the pointer crosses its edge.
    if (c == nullptr || c->pushed == pushed) return;
    c->pushed = pushed;
  }
  InvalidateRect(h, nullptr, FALSE);
}

// The other automatic radio buttons of the group are cleared.
void clearGroup(HWND h) {
  HWND parent = GetParent(h);
  if (parent == nullptr) return;
  HWND other = h;
  // The walk goes round the group until it is back at h; the bound ends it should h never come up
  // again.
  for (int n = 0; n < 4096; ++n) {
    other = GetNextDlgGroupItem(parent, other, FALSE);
    if (other == nullptr || other == h) break;
    // Plain BS_RADIOBUTTON members keep their check, as only automatic ones are managed here.
    // Clearing also takes WS_TABSTOP from the button, which leaves it with h among the automatic
    // ones.
    if (kindOf(other) == BS_AUTORADIOBUTTON) setCheck(other, BST_UNCHECKED);
  }
}

void click(HWND h) {
  const UINT kind = kindOf(h);
  if (kind == BS_GROUPBOX) return;
  // The old check decides the new one: an automatic three-state box goes 0, 1, 2 and back to 0 by
  // (check + 1) % 3.
  const UINT check = checkOf(h);
  if (kind == BS_AUTOCHECKBOX) setCheck(h, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  else if (kind == BS_AUTO3STATE) setCheck(h, (check + 1) % 3);
  else if (kind == BS_AUTORADIOBUTTON) {
    setCheck(h, BST_CHECKED);
    clearGroup(h);
  }
  // Sent last, so a parent that asks for BM_GETCHECK in its handler sees the new state, and h is
  // not used here after the handler has run.
  notifyParent(h, BN_CLICKED);
}

// A check mark of 7 x 7 pixels, one row a line, bit 6 the leftmost.
constexpr BYTE kTick[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

void drawTick(HDC dc, int x, int y, int colour) {
  // Bit 0x40 >> col stands for column col: row 2, 0x47, sets columns 0, 4, 5 and 6.
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 7; ++col)
      if (kTick[row] & (0x40 >> col)) fillSys(dc, RECT{x + col, y + row, x + col + 1, y + row + 1}, colour);
}

void drawBox(HDC dc, RECT box, UINT kind, UINT check, bool pushed, bool enabled) {
  if (isRadio(kind)) {
    HGDIOBJ oldPen = SelectObject(dc, CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW));
    Ellipse(dc, box.left, box.top, box.left + kBox - 1, box.top + kBox - 1);
    // Selecting the old pen hands back the one created above, which may be deleted only once it is
    // out of the device context. The system colour brushes are not ours to delete and are just
    // deselected.
    DeleteObject(SelectObject(dc, oldPen));
    if (check == BST_CHECKED) {
      // Without a pen the dot has no outline. Its bounds, 3 to 9 within the circle's 0 to 12,
      // leave the same margin on both sides.
      HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      Ellipse(dc, box.left + 3, box.top + 3, box.left + 9, box.top + 9);
      SelectObject(dc, pen);
    }
    SelectObject(dc, oldBrush);
    return;
  }
  drawEdge(dc, box, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  // Two one-pixel edges leave a 9 x 9 field of the 13 x 13 box, and the 7 x 7 tick sits in it with
  // a pixel to spare all round.
  RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  drawEdge(dc, inner, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  fillSys(dc, RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1},
          pushed || !enabled || check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
  if (check != BST_UNCHECKED)
    drawTick(dc, inner.left + 2, inner.top + 2, check == BST_INDETERMINATE || !enabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  RECT r;
  GetClientRect(h, &r);
  const UINT kind = kindOf(h);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  bool pushed = false;
  UINT check = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ControlData* c = controlOf(s, h)) {
      pushed = c->pushed;
      check = c->check;
    }
  }
  const bool enabled = IsWindowEnabled(h) != 0;
  const bool focused = GetFocus() == h;
  char buf[1024];
  // The buffer limits a drawn caption to 1023 bytes; a longer one is cut.
  std::string text(buf, static_cast<size_t>(GetWindowText(h, buf, sizeof buf)));
  // The font has to be selected before the metrics and text extents below are taken, or they would
  // measure another font.
  selectControlFont(h, dc);
  HBRUSH back = controlColours(h, dc, isPush(kind) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  // Set after controlColours, so that grey for a disabled button wins over a text colour chosen
  // there.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  else if (isPush(kind)) SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (kind == BS_OWNERDRAW) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = (pushed ? ODS_SELECTED : 0u) | (enabled ? 0u : ODS_DISABLED) | (focused ? ODS_FOCUS : 0u);
    d.hwndItem = h;
    d.hDC = dc;
    d.rcItem = r;
    // The structure lives on this stack frame; SendMessage returns only after the parent has
    // handled it, so the pointer holds long enough.
    if (HWND parent = GetParent(h)) SendMessage(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  } else if (isPush(kind)) {
    fillSys(dc, r, COLOR_BTNFACE);
    RECT b = r;
    if (kind == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOWFRAME));
      // The edges move in by a pixel to keep the default button's frame visible around them.
      b = RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
    }
    if (pushed) {
      drawEdge(dc, b, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    } else {
      drawEdge(dc, b, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
      drawEdge(dc, RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, COLOR_3DLIGHT, COLOR_BTNSHADOW);
    }
    RECT t{r.left + 4, r.top + 2, r.right - 4, r.bottom - 2};
    if (pushed) t = RECT{t.left + 1, t.top + 1, t.right + 1, t.bottom + 1};
    drawLabel(dc, text, t, DT_CENTER, false, true, true);
    if (focused) {
      const RECT f{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
      DrawFocusRect(dc, &f);
    }
  } else if (kind == BS_GROUPBOX) {
    FillRect(dc, &r, back);
    // The frame's top line runs through the middle of the caption: with a text height of 16 it
    // lies 8 pixels down.
    const int top = tm.tmHeight / 2;
    const RECT outer{r.left, r.top + top, r.right - 1, r.bottom - 1};
    FrameRect(dc, &outer, GetSysColorBrush(COLOR_BTNSHADOW));
    const RECT inner{r.left + 1, r.top + top + 1, r.right, r.bottom};
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    if (!text.empty()) {
      SIZE sz{};
      const std::string shown = gdiText(text);
      GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
      // The caption's background is filled over the frame to open a gap in its top line, so it
      // must follow both FrameRect calls. With r.left 0 and a text 50 wide the gap runs from 8 to
      // 62, two pixels beyond the text on either side; a long caption stops short of the right
      // edge.
      const RECT label{r.left + 8, r.top, std::min<LONG>(r.right - 2, r.left + 8 + sz.cx + 4), r.top + tm.tmHeight};
      FillRect(dc, &label, back);
      drawLabel(dc, text, RECT{label.left + 2, label.top, label.right, label.bottom}, DT_LEFT, false, true, false);
    }
  } else {
    FillRect(dc, &r, back);
    const bool left = (style & BS_LEFTTEXT) != 0;
    const int boxTop = r.top + (r.bottom - r.top - kBox) / 2;
    const RECT box = left ? RECT{r.right - kBox, boxTop, r.right, boxTop + kBox}
                          : RECT{r.left, boxTop, r.left + kBox, boxTop + kBox};
    drawBox(dc, box, kind, check, pushed, enabled);
    const RECT t = left ? RECT{r.left, r.top, box.left - kTextGap, r.bottom}
                        : RECT{box.right + kTextGap, r.top, r.right, r.bottom};
    drawLabel(dc, text, t, DT_LEFT, false, true, true);
    if (focused && !text.empty()) {
      SIZE sz{};
      const std::string shown = gdiText(text);
      GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
      const int y = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
      // The focus rectangle hugs the text rather than the control: text starting at 17 and 40 wide
      // gets 16 to 58, cut at the end of the text area.
      const RECT f{t.left - 1, y - 1, std::min<LONG>(t.right, t.left + sz.cx + 1), y + tm.tmHeight + 1};
      DrawFocusRect(dc, &f);
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

namespace platwin {

LRESULT buttonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: {
      const UINT kind = kindOf(h);
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (isRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
    case WM_SETFONT:
    case WM_GETFONT: return controlFontMessage(h, m, w, l);
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(h, m, w, l);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_GETCHECK: return checkOf(h);
    case BM_SETCHECK: setCheck(h, static_cast<UINT>(w)); return 0;
    case BM_GETSTATE: {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ControlData* c = controlOf(s, h);
      if (c == nullptr) return 0;
      // The check value (0 to 2) fills the low two bits and the flags lie above it, so a checked
      // button held down gives 1 + 4 = 5.
      return static_cast<LRESULT>(c->check | (c->pushed ? BST_PUSHED : 0) | (s.focus == h ? BST_FOCUS : 0));
    }
    case BM_SETSTATE: setPushed(h, w != 0); return 0;
    case BM_SETSTYLE: {
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        // Only the low 16 bits, the button's own styles, are replaced; window styles such as
        // WS_TABSTOP and WS_VISIBLE stay.
        if (Window* win = find(s, h)) win->style = (win->style & ~0xFFFFu) | (static_cast<DWORD>(w) & 0xFFFFu);
      }
      if (LOWORD(l)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK: click(h); return 0;
    // The second press of a double click counts as an ordinary press, so quick clicking loses no
    // clicks.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (kindOf(h) == BS_GROUPBOX) return 0;
      SetFocus(h);
      // Capture brings the moves and the release here even when the pointer has left the button.
      SetCapture(h);
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ControlData* c = controlOf(s, h)) c->tracking = true;
      }
      setPushed(h, true);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      bool tracking = false;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ControlData* c = controlOf(s, h)) tracking = c->tracking;
      }
      // Without a press that began here, a move or release does nothing. Tracking lasts until the
      // release, while pushed follows the pointer in and out.
      if (!tracking) return 0;
      RECT r;
      GetClientRect(h, &r);
      // Under capture the coordinates can be negative, so the words are read as signed: 0xFFFE is
      // -2.
      const int x = static_cast<int16_t>(LOWORD(l)), y = static_cast<int16_t>(HIWORD(l));
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (m == WM_MOUSEMOVE) {
        setPushed(h, inside);
        return 0;
      }
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ControlData* c = controlOf(s, h)) c->tracking = false;
      }
      ReleaseCapture();
      setPushed(h, false);
      // The click comes after tracking, capture and the pushed look are cleared, because the
      // parent's handler may run for long or send this button more messages.
      if (inside) click(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (w == VK_SPACE && kindOf(h) != BS_GROUPBOX) setPushed(h, true);
      return 0;
    case WM_KEYUP:
      if (w == VK_SPACE) {
        bool pushed = false;
        {
          State& s = state();
          std::lock_guard<std::recursive_mutex> g(s.lock);
          if (ControlData* c = controlOf(s, h)) pushed = c->pushed;
        }
        // Space clicks only if the button is still pushed; losing focus in between clears that and
        // so cancels the click.
        if (pushed) {
          setPushed(h, false);
          click(h);
        }
      }
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      setPushed(h, false);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    // Claims the background as erased, since paint fills it for the kinds it draws itself; erasing
    // first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(h); return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

}  // namespace platwin
