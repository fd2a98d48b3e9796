/* The selection frame and its handles: the rectangles of the scaling
 * handles at the corners and side middles, the rotation handles and the
 * rotation centre, and their drawing with reversible raster operations, so
 * that drawing a handle or the frame a second time removes it. */
#include <cstdint>

#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvexplat.h"

namespace tarvex::egf {
namespace {

// Handle size before any device context was seen; the device's width in
// pixels divided by this gives it afterwards.
constexpr int32_t kDefaultHandleSize = 10;
constexpr int32_t kPixelsPerHandle = 120;
// The inset of the rotation centre's diagonals, as a part of the size.
constexpr double kDiagonalInset = 0.293;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct ControlState {
  int32_t handleSize = 0;  // 0: not computed yet
};

ControlState& state() {
  static ControlState s;
  return s;
}

HDC dcOf(const DrawTarget* target) { return target != nullptr ? target->dc : nullptr; }

// The handle size, computed once from the first device context seen.
int32_t handleSize(const DrawTarget* target) {
  ControlState& s = state();
  if (s.handleSize == 0) {
    HDC dc = dcOf(target);
    if (dc == nullptr) return kDefaultHandleSize;
    const int width = GetDeviceCaps(dc, HORZRES);
    if (width <= 0) return kDefaultHandleSize;
    s.handleSize = width / kPixelsPerHandle;
  }
  return s.handleSize;
}

bool blackBackground(HDC dc) { return (GetBkColor(dc) & 0xFFFFFFu) == kBlack; }

// Selects a pen, a brush and a raster operation for one drawing, and puts
// the former ones back (deleting the pen it made) when it ends.
class Selection {
 public:
  Selection(HDC dc, int penStyle, int penWidth, COLORREF colour, int brush, int rop) : dc_(dc) {
    pen_ = CreatePen(penStyle, penWidth, colour);
    formerPen_ = SelectObject(dc_, pen_);
    formerBrush_ = SelectObject(dc_, GetStockObject(brush));
    formerRop_ = SetROP2(dc_, rop);
  }
  ~Selection() {
    SetROP2(dc_, formerRop_);
    SelectObject(dc_, formerBrush_);
    SelectObject(dc_, formerPen_);
    DeleteObject(pen_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ formerPen_;
  HGDIOBJ formerBrush_;
  int formerRop_;
};

bool isCorner(int32_t sides) { return sides == 5 || sides == 6 || sides == 9 || sides == 10; }

}  // namespace
}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

TARVEX_API int32_t EGF_DefineControl(DrawTarget* target, const MplRect* frame, int32_t sides, MplRect* handle) {
  if (frame == nullptr || handle == nullptr) return -1;
  const int64_t s = handleSize(target), m = s / 3;
  const int64_t l = frame->x0, r = frame->x1, t = frame->y0, b = frame->y1;
  int64_t left = l + (r - l) / 2 - s / 2, right = l + (r - l) / 2 + s / 2 + 1;
  int64_t top = t + (b - t) / 2 - s / 2, bottom = t + (b - t) / 2 + s / 2 + 1;
  if (sides & EGF_SIDE_LEFT) {
    left = l - m - s - 6;
    right = l - m - 5;
  }
  if (sides & EGF_SIDE_TOP) {
    top = t - m - s - 6;
    bottom = t - m - 5;
  }
  if (sides & EGF_SIDE_RIGHT) {
    left = r + m + 6;
    right = r + m + s + 7;
  }
  if (sides & EGF_SIDE_BOTTOM) {
    top = b + m + 6;
    bottom = b + m + s + 7;
  }
  handle->x0 = mpl_Int64ToInt32Sat(left);
  handle->x1 = mpl_Int64ToInt32Sat(right);
  handle->y0 = mpl_Int64ToInt32Sat(top);
  handle->y1 = mpl_Int64ToInt32Sat(bottom);
  return 0;
}

TARVEX_API int32_t EGF_DefineCenterControl(DrawTarget* target, const MplPoint* point, MplRect* handle) {
  const int32_t s = handleSize(target);
  if (point == nullptr || handle == nullptr) return s;
  handle->x0 = mpl_Int64ToInt32Sat(int64_t{point->x} - s);
  handle->x1 = mpl_Int64ToInt32Sat(int64_t{point->x} + s);
  handle->y0 = mpl_Int64ToInt32Sat(int64_t{point->y} - s);
  handle->y1 = mpl_Int64ToInt32Sat(int64_t{point->y} + s);
  return s;
}

TARVEX_API void EGF_DrawScaleControl(DrawTarget* target, const MplRect* handle) {
  HDC dc = dcOf(target);
  if (dc == nullptr || handle == nullptr) return;
  Selection sel(dc, PS_SOLID, 2, kWhite, HOLLOW_BRUSH, R2_XORPEN);
  Rectangle(dc, handle->x0, handle->y0, handle->x1, handle->y1);
}

TARVEX_API void EGF_DrawRotateControl(DrawTarget* target, const MplRect* handle, int32_t sides) {
  HDC dc = dcOf(target);
  if (dc == nullptr || handle == nullptr) return;
  if (isCorner(sides)) {
    Selection sel(dc, PS_SOLID, 2, kWhite, HOLLOW_BRUSH, R2_XORPEN);
    Ellipse(dc, handle->x0 - 3, handle->y0, handle->x1 + 3, handle->y1);
    return;
  }
  if (sides != EGF_SIDE_CENTRE) return;
  const COLORREF sketch = COM_GetSketchColour();
  const int rop = blackBackground(dc) ? R2_XORPEN : R2_NOTXORPEN;
  {
    Selection sel(dc, PS_SOLID, 2, sketch, NULL_BRUSH, rop);
    Ellipse(dc, handle->x0, handle->y0, handle->x1, handle->y1);
  }
  const int32_t d = static_cast<int32_t>(kDiagonalInset * handleSize(target));
  Selection sel(dc, PS_SOLID, 1, sketch, NULL_BRUSH, rop);
  MoveToEx(dc, handle->x0 + d, handle->y0 + d, nullptr);
  LineTo(dc, handle->x1 - d, handle->y1 - d);
  MoveToEx(dc, handle->x1 - d, handle->y0 + d, nullptr);
  LineTo(dc, handle->x0 + d, handle->y1 - d);
}

TARVEX_API void EGF_DrawCenterControl(DrawTarget* target, const MplPoint* point) {
  HDC dc = dcOf(target);
  if (dc == nullptr || point == nullptr) return;
  MplRect square;
  EGF_DefineCenterControl(target, point, &square);
  Selection sel(dc, PS_SOLID, 2, kWhite, HOLLOW_BRUSH, R2_XORPEN);
  Ellipse(dc, square.x0, square.y0, square.x1, square.y1);
  Ellipse(dc, point->x - 1, point->y - 1, point->x + 1, point->y + 1);
}

TARVEX_API void EGF_DrawFrame(DrawTarget* target, const MplRect* frame, int32_t lineStyle, int32_t, int32_t margin) {
  HDC dc = dcOf(target);
  if (dc == nullptr || frame == nullptr) return;
  const bool black = blackBackground(dc);
  Selection sel(dc, EGF_XlatLSTYLEtoGUI(lineStyle), 0, black ? kWhite : kBlack, NULL_BRUSH,
                black ? R2_XORPEN : R2_NOTXORPEN);
  const int32_t l = mpl_Int64ToInt32Sat(int64_t{frame->x0} - margin), r = mpl_Int64ToInt32Sat(int64_t{frame->x1} + margin);
  const int32_t t = mpl_Int64ToInt32Sat(int64_t{frame->y0} - margin), b = mpl_Int64ToInt32Sat(int64_t{frame->y1} + margin);
  const POINT corners[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  Polyline(dc, corners, 5);
}

TARVEX_API void egf_ResetControls(void) { state() = ControlState{}; }

}  // extern "C"
