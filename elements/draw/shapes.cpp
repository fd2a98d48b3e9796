// Drawing of ellipses and circles (by GDI when small and plain, else as a
// temporary polygon), icons, and pasted rasters with their background fill
// and placeholder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "draw.h"
#include "tarvex03.h"
#include "tarvex11.h"
#include "tarvex17.h"
#include "tarvex_messages.h"

namespace {

using namespace tarvex::egf;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kEllipseLimit = 15000;

template <typename R>
R* as(ElementRecord* e, int32_t cls) {
  return e != nullptr && EGF_GetObjectClass(e) == cls ? reinterpret_cast<R*>(e) : nullptr;
}

// The point count of an ellipse drawn as a polygon: radii in work units.
int32_t ellipsePointCount(double rx, double ry) {
  const double m = std::max(rx, ry);
  int64_t t = static_cast<int64_t>(2 * kPi / std::sqrt(4.0 / m));
  if (t % 2 != 0) ++t;
  return static_cast<int32_t>(std::clamp<int64_t>(t, 40, 250));
}

// Turns (x, y) about c by tenths of a degree, counter-clockwise as seen
// (y points down).
void turnAbout(const MplPoint& c, int32_t tenths, double x, double y, double& ox, double& oy) {
  const double a = double(tenths) * kPi / 1800.0;
  const double dx = x - c.x, dy = y - c.y;
  ox = c.x + dx * std::cos(a) + dy * std::sin(a);
  oy = c.y - dx * std::sin(a) + dy * std::cos(a);
}

void drawIconAt(HDC dc, HICON icon, POINT p, bool centred) {
  if (icon == nullptr) return;
  int x = p.x, y = p.y;
  if (centred) {
    x -= GetSystemMetrics(SM_CXICON) / 2;
    y -= GetSystemMetrics(SM_CYICON) / 2;
  }
  if (!inGdiRange(x, y)) return;
  DrawIcon(dc, x, y, icon);
}

// Installs a region as the target's clip (within the clip it had).
void installClip(DrawTarget* target, HRGN region) {
  if (target->clipRegion != nullptr) CombineRgn(region, region, static_cast<HRGN>(target->clipRegion), RGN_AND);
  SelectClipRgn(target->dc, region);
  target->clipRegion = region;
}

}  // namespace

extern "C" {

TARVEX_API int32_t EGF_DrwEllipse(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                  const MapRecord* map, const DisplayBlock* display, int32_t containment) {
  auto* e = as<EllipseElement>(element, ELC_ELLIPSE);
  if (e == nullptr || target == nullptr || target->dc == nullptr) return -1;
  int32_t dw = displayWidth(xworkWidth(e->width, map), map);
  if (thinLines(display) || dw <= 0) dw = 1;
  const uint32_t lineColour = effectiveColour(e->lineColour, cadLayer);
  const uint32_t fillColour = effectiveColour(e->fillColour, cadLayer);
  const int32_t lineStyle = static_cast<int32_t>(e->style & 0xFFu);
  const int32_t fillStyle = static_cast<int32_t>((e->style >> 8) & 7u);
  DrawMode* mode = EGF_SetFillMode(target, dw, lineColour, fillColour, lineStyle, fillStyle, display);
  if (mode == nullptr) return -1;
  int32_t rc = 0;
  bool byGdi = false;
  if (e->rotation % 3600 == 0) {
    const POINT c = toDisplay(e->centre, map), k = toDisplay(e->corner, map);
    const int64_t rx = std::llabs(int64_t{k.x} - c.x), ry = std::llabs(int64_t{k.y} - c.y);
    if (rx > kEllipseLimit || ry > kEllipseLimit) {
      EGF_ResetMode(target, mode);
      return 0;
    }
    const int64_t l = c.x - rx, t = c.y - ry, r = c.x + rx, b = c.y + ry;
    const auto inLimit = [](int64_t v) { return v >= -kEllipseLimit && v <= kEllipseLimit; };
    if (rx != 0 && ry != 0 && rx <= 2000 && ry <= 2000 && inLimit(l) && inLimit(t) && inLimit(r) && inLimit(b) &&
        dw < 2 && lineStyle == 0) {
      byGdi = true;
      if (e->hdr.flags & ELF_MASK) {
        HRGN region = CreateEllipticRgn(int(l), int(t), int(r + 1), int(b + 1));
        if (region != nullptr) installClip(target, region);
      } else {
        Ellipse(target->dc, int(l), int(t), int(r + 1), int(b + 1));
      }
    }
  }
  if (!byGdi) {
    const double rxx = std::fabs(double(int64_t{e->corner.x} - e->centre.x));
    const double ryx = std::fabs(double(int64_t{e->corner.y} - e->centre.y));
    if (rxx / 4096.0 < 1 && ryx / 4096.0 < 1) {
      EGF_ResetMode(target, mode);
      return 0;
    }
    const int32_t n = ellipsePointCount(rxx / 4096.0, ryx / 4096.0);
    auto* pts = static_cast<MplPoint*>(RMM_AllocName(static_cast<uint32_t>(n), sizeof(MplPoint), __FILE__, __LINE__));
    if (pts == nullptr) {
      MSG_LogMsg_Named(-1, MSG_TEMPORARY_BUFFER_FAILED, 0, 0, __FILE__, __LINE__);
      EGF_ResetMode(target, mode);
      return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
      const double a = 2 * kPi * i / n;
      const double x = e->centre.x + rxx * std::cos(a), y = e->centre.y - ryx * std::sin(a);
      double ox = x, oy = y;
      if (e->rotation != 0) turnAbout(e->centre, e->rotation, x, y, ox, oy);
      pts[i] = MplPoint{satd(ox), satd(oy)};
    }
    PolygonElement poly{};
    poly.hdr.type = ELT_POLYGON;
    poly.hdr.flags = e->hdr.flags;
    poly.hdr.cadLayer = e->hdr.cadLayer;
    poly.points = pts;
    poly.mer = e->mer;
    poly.width = e->width;
    poly.lineColour = e->lineColour;
    poly.fillColour = e->fillColour;
    poly.style = (e->style & 0x7FFu) | ELS_CLOSED;
    poly.count = static_cast<uint32_t>(n);
    rc = EGF_DrwPolygon(target, &poly.hdr, table, cadLayer, map, display, containment);
    RMM_Free(pts);
  }
  EGF_ResetMode(target, mode);
  return rc;
}

TARVEX_API int32_t EGF_DrwIcon(DrawTarget* target, ElementRecord* element, DashRecord*, void*, const MapRecord* map,
                               const DisplayBlock*, int32_t) {
  auto* icon = as<IconElement>(element, ELC_ICON);
  if (icon == nullptr || target == nullptr || target->dc == nullptr) return -1;
  HICON h = HOT_GetIcon(static_cast<int32_t>(icon->iconId));
  if (h == nullptr) return -1;
  drawIconAt(target->dc, h, toDisplay(icon->position, map), true);
  return 0;
}

TARVEX_API int32_t EGF_DrwPaste(DrawTarget* target, ElementRecord* element, DashRecord*, void* cadLayer,
                                const MapRecord* map, const DisplayBlock* display, int32_t) {
  auto* p = as<PasteElement>(element, ELC_PASTE);
  if (p == nullptr || target == nullptr || target->dc == nullptr) return -1;
  HDC dc = target->dc;
  const MplPoint origin{p->rect.x0, p->rect.y0};
  const double corners[4][2] = {{double(p->rect.x0), double(p->rect.y0)},
                                {double(p->rect.x0), double(p->rect.y1)},
                                {double(p->rect.x1), double(p->rect.y1)},
                                {double(p->rect.x1), double(p->rect.y0)}};
  POINT quad[4];
  for (int i = 0; i < 4; ++i) {
    double x = corners[i][0], y = corners[i][1];
    if (i > 0 && p->angle != 0) turnAbout(origin, p->angle, corners[i][0], corners[i][1], x, y);
    quad[i] = toDisplay(MplPoint{satd(x), satd(y)}, map);
  }
  int32_t penWidth = 1;
  if (map != nullptr && map->workScaleX.den > 0 && map->workScaleX.num > map->workScaleX.den)
    penWidth = static_cast<int32_t>((int64_t{map->workScaleX.num} + map->workScaleX.den - 1) / map->workScaleX.den);
  const COLORREF bk = GetBkColor(dc);
  const int ropBefore = GetROP2(dc);
  const int fillBefore = GetPolyFillMode(dc);
  const COLORREF textBefore = GetTextColor(dc);
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ penBefore = nullptr, brushBefore = nullptr;
  auto fillQuad = [&](COLORREF colour, int width) {
    HPEN fp = CreatePen(PS_SOLID, width, colour);
    HBRUSH fb = CreateSolidBrush(colour);
    HGDIOBJ op = SelectObject(dc, fp), ob = SelectObject(dc, fb);
    SetROP2(dc, R2_COPYPEN);
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, quad, 4);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(fp);
    DeleteObject(fb);
  };
  int32_t rc = 0;
  if (p->colour == 0 && p->mode == 0) {
    fillQuad(bk, penWidth);
  } else if (placeholders(display)) {
    pen = CreatePen(PS_SOLID, penWidth, COM_GetSketchColour());
    bitmap = loadPattern("PASTE_BMP");
    brush = bitmap != nullptr ? CreatePatternBrush(bitmap) : nullptr;
    penBefore = SelectObject(dc, pen);
    brushBefore = SelectObject(dc, brush != nullptr ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_COPYPEN);
    Polygon(dc, quad, 4);
  } else {
    const COLORREF colour = EGF_XlatCOLOURtoGUI(effectiveColour(p->colour, cadLayer), display);
    SetTextColor(dc, colour);
    pen = CreatePen(PS_SOLID, 1, colour);
    penBefore = SelectObject(dc, pen);
    if (p->angle != 0 && p->mode == 0) fillQuad(bk, penWidth);
    if (PIL_Paste(target, map, p, p->colour, display) != 0) {
      MSG_LogMsg_Named(-1, MSG_RASTER_INSERT_FAILED, 0, 0, __FILE__, __LINE__);
      rc = -1;
    }
  }
  if (penBefore != nullptr) SelectObject(dc, penBefore);
  if (brushBefore != nullptr) SelectObject(dc, brushBefore);
  if (pen != nullptr) DeleteObject(pen);
  if (brush != nullptr) DeleteObject(brush);
  if (bitmap != nullptr) DeleteObject(bitmap);
  SetROP2(dc, ropBefore);
  SetPolyFillMode(dc, fillBefore);
  SetTextColor(dc, textBefore);
  return rc;
}

}  // extern "C"
