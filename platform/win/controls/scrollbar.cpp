/* Scroll bars: the drawing and the parts a click hits (two arrow buttons,
 * the trough either side of the thumb), shared by the built-in
 * "SCROLLBAR" class and the list boxes' own bar. The class keeps a range
 * and a position (SBM_ messages) and tells its parent what was clicked
 * with WM_VSCROLL or WM_HSCROLL. */
#include <algorithm>

#include "../dlgstate.h"

using namespace platwin;

namespace platwin {

namespace {

struct BarParts {
  RECT less, more, thumb, trough;
};

// The one source of the bar's geometry, used for drawing, hit tests and dragging alike, so that
// they agree. A vertical bar 16 by 116 with range 0 to 99, page 10 and position 45 has arrows of
// 16, a trough of 84, a thumb of 84 * 10 / 100 = 8 and a thumb offset of (84 - 8) * 45 / 90 = 38.
BarParts partsOf(const ScrollBarLook& b) {
  const RECT& r = b.rect;
  BarParts p{};
  const int along = b.vertical ? r.bottom - r.top : r.right - r.left;
  const int across = b.vertical ? r.right - r.left : r.bottom - r.top;
  // Arrows are square until the bar is too short for two: a length of 20 with a width of 16 gives
  // two of 10 and an empty trough.
  const int arrow = std::min(across, along / 2);
  const int troughLength = std::max(0, along - 2 * arrow);
  // Taken in 64 bits, as the distance between two int limits can overflow an int.
  const int64_t span = std::max<int64_t>(1, int64_t{b.max} - b.min + 1);
  int thumb = b.page > 0 ? static_cast<int>(troughLength * std::min<int64_t>(b.page, span) / span) : arrow;
  // The lower bound is itself cut to the trough, because std::clamp needs its bounds in order; a
  // trough of 5 gives a thumb of 5.
  thumb = std::clamp(thumb, std::min(8, troughLength), troughLength);
  // The number of steps the position can move. A page of 10 in 0 to 99 leaves 90, so position 90
  // puts the thumb at the very end; without a page it is 99.
  const int64_t room = std::max<int64_t>(1, span - std::max(b.page, 1));
  const int64_t at = std::clamp<int64_t>(int64_t{b.pos} - b.min, 0, room);
  const int offset = static_cast<int>((troughLength - thumb) * at / room);
  if (b.vertical) {
    p.less = RECT{r.left, r.top, r.right, r.top + arrow};
    p.more = RECT{r.left, r.bottom - arrow, r.right, r.bottom};
    p.trough = RECT{r.left, r.top + arrow, r.right, r.bottom - arrow};
    p.thumb = RECT{r.left, p.trough.top + offset, r.right, p.trough.top + offset + thumb};
  } else {
    p.less = RECT{r.left, r.top, r.left + arrow, r.bottom};
    p.more = RECT{r.right - arrow, r.top, r.right, r.bottom};
    p.trough = RECT{r.left + arrow, r.top, r.right - arrow, r.bottom};
    p.thumb = RECT{p.trough.left + offset, r.top, p.trough.left + offset + thumb, r.bottom};
  }
  return p;
}

void raised(HDC dc, const RECT& r) {
  fillSys(dc, r, COLOR_BTNFACE);
  drawEdge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  drawEdge(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

// A small filled triangle pointing up, down, left or right in a button.
void arrowIn(HDC dc, const RECT& r, int direction, bool enabled) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int colour = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  // Four one-pixel slices make the triangle; pointing up, their widths are 1, 3, 5 and 7 from the
  // tip down.
  for (int i = 0; i < 4; ++i) {
    RECT line{};
    switch (direction) {
      case 0: line = RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}; break;   // up
      case 1: line = RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}; break;   // down
      case 2: line = RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}; break;   // left
      default: line = RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}; break;  // right
    }
    fillSys(dc, line, colour);
  }
}

}  // namespace

void drawArrowButton(HDC dc, const RECT& r, int direction, bool enabled) {
  raised(dc, r);
  arrowIn(dc, r, direction, enabled);
}

void drawScrollBar(HDC dc, const ScrollBarLook& b) {
  const BarParts p = partsOf(b);
  fillSys(dc, p.trough, COLOR_3DLIGHT);
  raised(dc, p.less);
  raised(dc, p.more);
  // A range of a single value leaves nothing to scroll, so the bar is then drawn with grey arrows
  // and no thumb.
  const bool enabled = b.max > b.min && !b.disabled;
  arrowIn(dc, p.less, b.vertical ? 0 : 2, enabled);
  arrowIn(dc, p.more, b.vertical ? 1 : 3, enabled);
  if (enabled && p.thumb.bottom > p.thumb.top && p.thumb.right > p.thumb.left) raised(dc, p.thumb);
}

// The thumb lies inside the trough and so must be tested first. Right and bottom edges are
// exclusive, so neighbouring parts do not both claim a point. Horizontal bars get the same codes,
// as SB_LINELEFT and its fellows have equal values.
int scrollBarHit(const ScrollBarLook& b, POINT at) {
  const BarParts p = partsOf(b);
  auto in = [&](const RECT& r) { return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom; };
  if (in(p.less)) return SB_LINEUP;
  if (in(p.more)) return SB_LINEDOWN;
  if (in(p.thumb)) return SB_THUMBPOSITION;
  if (!in(p.trough)) return -1;
  const bool before = b.vertical ? at.y < p.thumb.top : at.x < p.thumb.left;
  return before ? SB_PAGEUP : SB_PAGEDOWN;
}

// Pairs with scrollBarPosAt: this edge plus the distance dragged is what that function turns back
// into a position.
int scrollBarThumbEdge(const ScrollBarLook& b) {
  const BarParts p = partsOf(b);
  return b.vertical ? p.thumb.top : p.thumb.left;
}

// The inverse of the offset in partsOf. In the bar of 116 above, an edge of 54 is 38 along a
// travel of 76, and (38 * 90 + 38) / 76 gives 45 again. Edges beyond the trough are clamped to its
// ends.
int scrollBarPosAt(const ScrollBarLook& b, int edge) {
  const BarParts p = partsOf(b);
  const int64_t start = b.vertical ? p.trough.top : p.trough.left;
  const int64_t travel = (b.vertical ? p.trough.bottom - p.trough.top : p.trough.right - p.trough.left) -
                         (b.vertical ? p.thumb.bottom - p.thumb.top : p.thumb.right - p.thumb.left);
  const int64_t span = std::max<int64_t>(1, int64_t{b.max} - b.min + 1);
  const int64_t room = std::max<int64_t>(1, span - std::max(b.page, 1));
  // A thumb that fills the trough cannot travel; leaving here also avoids a division by zero.
  if (travel <= 0) return b.min;
  const int64_t along = std::clamp<int64_t>(edge - start, 0, travel);
  // Rounded to the nearest position, so that a thumb put back where it was
  // stands for the position it showed.
  return static_cast<int>(b.min + (along * room + travel / 2) / travel);
}

LRESULT scrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Takes a snapshot under the lock and releases it on return, so the parent can be sent messages
  // afterwards without this lock held.
  auto look = [&]() {
    ScrollBarLook b;
    GetClientRect(h, &b.rect);
    b.vertical = (GetWindowLong(h, GWL_STYLE) & SBS_VERT) != 0;
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ControlData* c = controlOf(s, h)) {
      b.min = c->min;
      b.max = c->max;
      b.pos = c->pos;
    }
    return b;
  };
  switch (m) {
    case SBM_SETPOS:
    case SBM_SETRANGE: {
      int old = 0;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        ControlData* c = controlOf(s, h);
        if (c == nullptr) return 0;
        old = c->pos;
        if (m == SBM_SETRANGE) {
          c->min = static_cast<int>(w);
          c->max = static_cast<int>(l);
          // A reversed range collapses to its minimum, which std::clamp below needs. Cutting 0 to
          // 100 down to 0 to 50 with the position at 80 moves it to 50 and returns 80.
          if (c->max < c->min) c->max = c->min;
        } else {
          c->pos = static_cast<int>(w);
        }
        c->pos = std::clamp(c->pos, c->min, c->max);
      }
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS: return look().pos;
    case SBM_GETRANGE: {
      const ScrollBarLook b = look();
      // Either pointer may be null, and that limit is then not written.
      if (w != 0) *reinterpret_cast<int*>(w) = b.min;
      if (l != 0) *reinterpret_cast<int*>(l) = b.max;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      // The arrows, Page Up and Page Down, Home and End of a bar with the
      // focus are its requests.
      const ScrollBarLook b = look();
      int part = -1;
      switch (w) {
        case VK_UP: case VK_LEFT: part = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: part = SB_LINEDOWN; break;
        case VK_PRIOR: part = SB_PAGEUP; break;
        case VK_NEXT: part = SB_PAGEDOWN; break;
        case VK_HOME: part = SB_TOP; break;
        case VK_END: part = SB_BOTTOM; break;
        default: return 0;
      }
      HWND parent = GetParent(h);
      if (parent == nullptr) return 0;
      const UINT message = b.vertical ? WM_VSCROLL : WM_HSCROLL;
      // The bar only asks and does not move its own position; the parent answers with SBM_SETPOS.
      // SB_ENDSCROLL follows to close the request.
      SendMessage(parent, message, MAKEWPARAM(part, 0), reinterpret_cast<LPARAM>(h));
      SendMessage(parent, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetWindowLong(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
      // Read after SetFocus, whose handlers may have changed the bar.
      const ScrollBarLook b = look();
      const int part = scrollBarHit(b, POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))});
      HWND parent = GetParent(h);
      // A press on the thumb asks for nothing here.
      if (part < 0 || part == SB_THUMBPOSITION || parent == nullptr) return 0;
      const UINT message = b.vertical ? WM_VSCROLL : WM_HSCROLL;
      SendMessage(parent, message, MAKEWPARAM(part, 0), reinterpret_cast<LPARAM>(h));
      SendMessage(parent, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    // The two buttons and the trough cover the whole client area, so no erasing is needed.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc != nullptr) {
        drawScrollBar(dc, look());
        EndPaint(h, &ps);
      }
      return 0;
    }
    default: return DefWindowProc(h, m, w, l);
  }
}

}  // namespace platwin
