/* Scrolling the contents of a device context or of a window's client area:
 * the pixels of the scroll rectangle move by (dx, dy) inside the clip
 * rectangle through a private copy, so overlapping source and target
 * areas come out right; the uncovered strip keeps its old pixels, as on
 * Windows, and is answered as the update rectangle. */
#include <algorithm>

#include "tarvexplat/gdi.h"
#include "tarvexplat/win.h"
#include "tarvexplat/winui.h"

namespace {

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The part of the clip rectangle that the moved pixels no longer cover
// (its bounding rectangle when the move is diagonal).
RECT uncovered(const RECT& clip, const RECT& moved) {
  if (empty(moved)) return clip;
  RECT r = clip;
  if (moved.left == clip.left && moved.right == clip.right) {
    if (moved.top > clip.top) r.bottom = moved.top;
    else r.top = moved.bottom;
  } else if (moved.top == clip.top && moved.bottom == clip.bottom) {
    if (moved.left > clip.left) r.right = moved.left;
    else r.left = moved.right;
  }
  return r;
}

}  // namespace

extern "C" {

PLAT_API BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
  (void)update;
  if (dc == nullptr || scroll == nullptr) return FALSE;
  const RECT source = *scroll;
  const RECT bounds = clip != nullptr ? *clip : source;
  const RECT shifted{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
  const RECT target = intersect(shifted, bounds);
  if (updateRect != nullptr) *updateRect = uncovered(bounds, target);
  if (empty(target)) return TRUE;
  const int w = target.right - target.left;
  const int h = target.bottom - target.top;
  HDC copy = CreateCompatibleDC(dc);
  if (copy == nullptr) return FALSE;
  HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
  if (bits == nullptr) {
    DeleteDC(copy);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(copy, bits);
  BOOL ok = BitBlt(copy, 0, 0, w, h, dc, target.left - dx, target.top - dy, SRCCOPY);
  if (ok) ok = BitBlt(dc, target.left, target.top, w, h, copy, 0, 0, SRCCOPY);
  SelectObject(copy, old);
  DeleteObject(bits);
  DeleteDC(copy);
  return ok;
}

PLAT_API BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
  if (!IsWindow(window)) return FALSE;
  RECT client{};
  GetClientRect(window, &client);
  const RECT source = scroll != nullptr ? intersect(*scroll, client) : client;
  const RECT bounds = clip != nullptr ? intersect(*clip, client) : client;
  HDC dc = GetDC(window);
  if (dc == nullptr) return FALSE;
  RECT open{};
  const BOOL ok = ScrollDC(dc, dx, dy, &source, &bounds, nullptr, &open);
  ReleaseDC(window, dc);
  if (ok && !empty(open)) InvalidateRect(window, &open, FALSE);
  return ok;
}

}  // extern "C"
