// Drawing of the line-like element classes: line, arc, arrow, polyline and
// polygon. Thin solid elements wholly inside the clip go straight to GDI;
// thick, dashed or partly visible ones take the polyline engine.
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "draw.h"

namespace tarvex::egf {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMicro = kPi / 180000000.0;  // millionths of a degree to radians

template <typename R>
R* as(ElementRecord* e, int32_t cls) {
  return e != nullptr && EGF_GetObjectClass(e) == cls ? reinterpret_cast<R*>(e) : nullptr;
}

int32_t lineStyleOf(uint32_t style) { return static_cast<int32_t>(style & 0xFFu); }
constexpr int32_t kNullLineStyle = 253;
int32_t ropOf(uint32_t style) { return static_cast<int32_t>((style >> 8) & 7u); }

// The display angle (radians, counter-clockwise as seen) of a work angle in
// millionths of a degree: the direction of a far point seen through the map.
double displayAngle(int32_t micro, const MapRecord* map) {
  const double a = double(micro) * kMicro;
  if (map == nullptr) return a;
  constexpr double kFar = 20480000.0;
  const MplPoint o{0, 0};
  const MplPoint p{satd(kFar * std::cos(a)), satd(-kFar * std::sin(a))};
  const POINT d0 = toDisplay(o, map), d1 = toDisplay(p, map);
  return std::atan2(-(double(d1.y) - d0.y), double(d1.x) - d0.x);
}

// The lines waiting in a scope, drawn with their last pixel in one colour
// and raster operation: pairs of XWORK end points of one map, whose display
// points are converted together when they go out (a line with an end beyond
// what GDI takes draws nothing, as on the single road), and the segments of
// copied polylines, already display points. A polyline's segments with
// their last pixels are the pixels of the polyline with its own: each
// segment's last pixel is where the next one starts, or the polyline's last
// pixel. They wait only where the raster operation copies, so that a pixel
// drawn twice is drawn alike, and the context's logical units are its
// pixels (MM_TEXT), so that the last pixel of each is the pixel itself.
struct LineBatch {
  static constexpr size_t kMostLines = 256;
  static constexpr size_t kMostSegments = 256;
  HDC dc = nullptr;
  const MapRecord* map = nullptr;
  COLORREF colour = 0;
  int32_t rop2 = R2_COPYPEN;
  size_t points = 0;    // XWORK ends waiting
  size_t segments = 0;  // display segments waiting, at the start of disp
  bool pixelUnits = false;  // the context's map mode was MM_TEXT when the first segment came
  MplPoint ends[2 * kMostLines];
  POINT disp[2 * (kMostSegments + kMostLines)];

  bool empty() const { return points == 0 && segments == 0; }
  void flush() {
    if (empty()) return;
    POINT* const lines = disp + 2 * segments;
    toDisplayAll(ends, lines, points, map);
    size_t kept = 0;
    for (size_t i = 0; i < points; i += 2) {
      const POINT a = lines[i], b = lines[i + 1];
      if (!inGdiRange(a.x, a.y) || !inGdiRange(b.x, b.y)) continue;
      lines[kept++] = a;
      lines[kept++] = b;
    }
    const size_t total = segments + kept / 2;
    points = 0;
    segments = 0;
    if (total != 0) plat_SolidLinesWithLastPixel(dc, disp, static_cast<int>(total), colour, rop2);
  }
};
TARVEX_FAST_TLS thread_local LineBatch* gLineBatch = nullptr;

int32_t radiusToDisplay(int32_t xwork, const MapRecord* map) {
  const int32_t work = MPL_ORD_XWORKtoWORK(sat64(xwork < 0 ? -int64_t{xwork} : int64_t{xwork}));
  return map != nullptr ? MPL_SC_WORKtoDISP(work, map) : work;
}

}  // namespace

LineBatchScope::LineBatchScope(HDC dc) {
  if (gLineBatch != nullptr || dc == nullptr || !plat_SolidLinesWithLastPixel(dc, nullptr, 0, 0, R2_COPYPEN)) return;
  auto* batch = new (std::nothrow) LineBatch;
  if (batch == nullptr) return;
  batch->dc = dc;
  gLineBatch = batch;
  owner_ = true;
}

LineBatchScope::~LineBatchScope() {
  if (!owner_) return;
  gLineBatch->flush();
  delete gLineBatch;
  gLineBatch = nullptr;
}

void flushLineBatch() {
  if (gLineBatch != nullptr) gLineBatch->flush();
}

int32_t drawArcPrimitive(DrawTarget* target, ArcElement* a, DashRecord* table, void* cadLayer, const MapRecord* map,
                         const DisplayBlock* display) {
  int32_t xw = 0, dw = 0;
  widthsOf(a->width, map, display, xw, dw);
  const POINT c = toDisplay(a->centre, map);
  const int64_t rx = radiusToDisplay(a->rx, map), ry = radiusToDisplay(a->ry, map);
  double start = displayAngle(a->startAngle, map), end = displayAngle(a->endAngle, map);
  if (map != nullptr && MPL_GetMirror(map) != 0) std::swap(start, end);
  const bool full = a->startAngle == a->endAngle;
  if ((full && end == start) || end < start) end += 2 * kPi;
  // The arc's points, in a buffer kept from one arc to the next.
  TARVEX_FAST_TLS static thread_local std::vector<MplPoint> buffer;
  ScratchPoints<MplPoint> scratch(buffer);
  std::vector<MplPoint>& pts = scratch.points;
  double length = 0;
  if (rx == 0 || ry == 0) {
    const MplPoint p0{sat64(c.x - (rx == 0 ? 0 : rx)), sat64(c.y - (rx == 0 ? ry : 0))};
    const MplPoint p1{sat64(c.x + (rx == 0 ? 0 : rx)), sat64(c.y + (rx == 0 ? ry : 0))};
    pts = {p0, p1};
    length = 2.0 * double(rx == 0 ? ry : rx);
  } else {
    const double step = std::max(1.0 / double(rx + ry + 2), 2.0 * kPi / 180.0);
    const double rx2 = double(rx) * double(rx), ry2 = double(ry) * double(ry);
    // Only a map that enlarges moves a point to the centre of its cell.
    const bool centre = map != nullptr && (map->workScaleX.num > map->workScaleX.den ||
                                           map->workScaleY.num > map->workScaleY.den);
    auto at = [&](double t) {
      const double ct = std::cos(t), st = std::sin(t);
      const double r = std::sqrt(rx2 * ry2 / (ct * ct * ry2 + st * st * rx2));
      MplPoint p{satd(std::floor(c.x + r * ct + 0.5)), satd(std::floor(c.y - r * st + 0.5))};
      if (centre) MPL_PT_Center(&p, map);
      return p;
    };
    // The points are written in place, in room made for all of them (the
    // sweep over a step of two degrees or more, and the end).
    const double steps = std::ceil((end - start) / step);
    const size_t most = (steps > 0 ? static_cast<size_t>(std::min(steps, 1.0e7)) : 0) + 4;
    pts.resize(most);
    MplPoint* out = pts.data();
    size_t n = 0;
    for (double t = start; t < end && n + 1 < most; t += step) out[n++] = at(t);
    out[n++] = at(end);
    pts.resize(n);
    // Neighbours at the same pixel (most of them on a small arc) add nothing.
    for (size_t i = 1; i < n; ++i)
      if (out[i].x != out[i - 1].x || out[i].y != out[i - 1].y)
        length += segmentLength(double(out[i].x) - out[i - 1].x, double(out[i].y) - out[i - 1].y);
  }
  DashGuard guard;
  setupPattern(lineStyleOf(a->style), static_cast<int64_t>(length), table, map, EGF_DASH_NOFIT);
  const int32_t cap = static_cast<int32_t>((a->style >> 11) & 3u), join = static_cast<int32_t>((a->style >> 13) & 3u);
  return drawPolylineEngine(target, pts.data(), static_cast<int32_t>(pts.size()), dw, a->colour, ropOf(a->style), cap,
                            join, cadLayer, map, display);
}

}  // namespace tarvex::egf

using namespace tarvex::egf;

namespace {

// The directions of an arc's ends as seen through a map: cosine and sine of
// the display angles of its start and end (swapped in a mirrored view).
// Arcs of a drawing mostly share their angles, and the display angles are
// a function of the two work angles and the map's values alone: the last
// pair asked for is kept, per thread, with the map's values it was seen
// through.
struct ArcTurns {
  bool known = false;
  bool hasMap = false;
  int32_t start = 0, end = 0;
  MapRecord map{};
  double cosS = 0, sinS = 0, cosE = 0, sinE = 0;
};

const ArcTurns& arcTurns(int32_t start, int32_t end, const MapRecord* map) {
  TARVEX_FAST_TLS static thread_local ArcTurns last;
  if (last.known && last.start == start && last.end == end && last.hasMap == (map != nullptr) &&
      (map == nullptr || std::memcmp(&last.map, map, sizeof *map) == 0))
    return last;
  double s = displayAngle(start, map), e = displayAngle(end, map);
  if (map != nullptr && MPL_GetMirror(map) != 0) std::swap(s, e);
  last.known = true;
  last.start = start;
  last.end = end;
  last.hasMap = map != nullptr;
  if (map != nullptr) std::memcpy(&last.map, map, sizeof *map);
  last.cosS = std::cos(s);
  last.sinS = std::sin(s);
  last.cosE = std::cos(e);
  last.sinE = std::sin(e);
  return last;
}

// Half a turn in millionths of a degree.
constexpr int64_t kHalfTurn = 180000000;

// The display points of an arc's start and end radials that Arc is given,
// about its display centre (x, y) with display radii rx, ry.
void arcEnds(const ArcElement* a, const MapRecord* map, int x, int y, int64_t rx, int64_t ry, int& sx, int& sy,
             int& ex, int& ey) {
  const ArcTurns& t = arcTurns(a->startAngle, a->endAngle, map);
  const double r = (rx < 100 && ry < 100) ? 100.0 * double(rx) : double(rx);
  sx = x + int(std::lround(r * t.cosS));
  sy = y - int(std::lround(r * t.sinS));
  ex = x + int(std::lround(r * t.cosE));
  ey = y - int(std::lround(r * t.sinE));
}

// Draws the polygon's display points (rings or one list) with GDI in the
// current mode.
void gdiPolygon(HDC dc, const std::vector<POINT>& pts, const std::vector<int>& rings, bool closed) {
  if (pts.empty()) return;
  if (rings.empty()) {
    if (closed) Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    else polylineInParts(dc, pts.data(), pts.size());
    return;
  }
  if (closed) {
    PolyPolygon(dc, pts.data(), rings.data(), static_cast<int>(rings.size()));
    return;
  }
  size_t at = 0;
  for (int n : rings) {
    polylineInParts(dc, pts.data() + at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
}

HRGN ringRegion(const POINT* ring, size_t n, const MplRect& box) {
  const std::vector<POINT> cut = clipRing(ring, n, box);
  if (cut.size() < 3) return CreateRectRgn(0, 0, 0, 0);
  return CreatePolygonRgn(cut.data(), static_cast<int>(cut.size()), ALTERNATE);
}

HRGN polygonRegion(const std::vector<POINT>& pts, const std::vector<int>& rings, const MplRect& box) {
  if (rings.empty()) return ringRegion(pts.data(), pts.size(), box);
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  size_t at = 0;
  for (int n : rings) {
    HRGN r = ringRegion(pts.data() + at, static_cast<size_t>(n), box);
    if (r != nullptr) {
      CombineRgn(all, all, r, RGN_XOR);
      DeleteObject(r);
    }
    at += static_cast<size_t>(n);
  }
  return all;
}

}  // namespace

extern "C" {

TARVEX_API int32_t EGF_DrwLine(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t containment) {
  auto* l = as<LineElement>(element, ELC_LINE);
  if (l == nullptr || target == nullptr || target->dc == nullptr) return -1;
  int32_t xw = 0, dw = 0;
  widthsOf(l->width, map, display, xw, dw);
  const int32_t style = lineStyleOf(l->style), rop = ropOf(l->style);
  if (containment == EGF_DRAW_INSIDE && dw <= 1 && style == 0) {
    if (LineBatch* batch = gLineBatch; batch != nullptr && batch->dc == target->dc) {
      // The colour and raster operation of thinSolidStroke's stroke, which
      // draws the same pixels.
      const uint32_t colour = effectiveColour(l->colour, cadLayer);
      const COLORREF gdi = EGF_XlatCOLOURtoGUI(colour, display);
      const int32_t lineRop = colour == 0 && rop == 0 && eraseMarking(display) ? 1 : rop;
      const int32_t rop2 = EGF_XlatROPtoGUI(lineRop == 0 ? 0u : GetBkColor(target->dc), lineRop);
      if (rop2 >= R2_BLACK && rop2 <= R2_WHITE) {
        if (!modeAvailable()) return -1;
        if (!batch->empty() && (batch->colour != gdi || batch->rop2 != rop2 || batch->map != map)) batch->flush();
        batch->map = map;
        batch->colour = gdi;
        batch->rop2 = rop2;
        batch->ends[batch->points++] = l->start;
        batch->ends[batch->points++] = l->end;
        if (batch->points == 2 * LineBatch::kMostLines) batch->flush();
        return 0;
      }
    }
    const MplPoint ends[2] = {l->start, l->end};
    POINT disp[2];
    toDisplayAll(ends, disp, 2, map);
    const POINT a = disp[0], b = disp[1];
    flushLineBatch();
    if (inGdiRange(a.x, a.y) && inGdiRange(b.x, b.y)) {
      // The line and its last pixel as one stroke.
      const POINT stroke[3] = {a, b, POINT{b.x + 1, b.y}};
      const int32_t drawn = thinSolidStroke(target, effectiveColour(l->colour, cadLayer), rop, display, stroke, 3);
      if (drawn != 0) return drawn > 0 ? 0 : -1;
    }
    DrawMode* mode = EGF_SetOutlineMode(target, 1, effectiveColour(l->colour, cadLayer), rop, 0, display);
    if (mode == nullptr) return -1;
    if (inGdiRange(a.x, a.y) && inGdiRange(b.x, b.y)) lineWithLastPixel(target->dc, a.x, a.y, b.x, b.y);
    EGF_ResetMode(target, mode);
    return 0;
  }
  flushLineBatch();
  const MplPoint pts[2] = {l->start, l->end};
  DashGuard guard;
  setupPattern(style, pathLength(pts, 2, false), table, map, EGF_DASH_XWORK | EGF_DASH_NOFIT);
  return drawPolylineEngine(target, pts, 2, xw, l->colour, rop, 0, 0, cadLayer, map, display);
}

TARVEX_API int32_t EGF_ArcPrimitive(DrawTarget* target, ElementRecord* arc, DashRecord* table, void* cadLayer,
                                    int32_t, const MapRecord* map, const DisplayBlock* display) {
  auto* a = as<ArcElement>(arc, ELC_ARC);
  if (a == nullptr || target == nullptr || target->dc == nullptr) return -1;
  return drawArcPrimitive(target, a, table, cadLayer, map, display);
}

TARVEX_API int32_t EGF_DrwArc(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                              const MapRecord* map, const DisplayBlock* display, int32_t containment) {
  auto* a = as<ArcElement>(element, ELC_ARC);
  if (a == nullptr || target == nullptr || target->dc == nullptr) return -1;
  int32_t xw = 0, dw = 0;
  widthsOf(a->width, map, display, xw, dw);
  if (containment == EGF_DRAW_INSIDE && xw <= 4096 && lineStyleOf(a->style) == 0) {
    const POINT c = toDisplay(a->centre, map);
    const int64_t rx = radiusToDisplay(a->rx, map), ry = radiusToDisplay(a->ry, map);
    if (rx <= 2000 && ry <= 2000 && inGdiRange(c.x, c.y)) {
      HDC dc = target->dc;
      const int x = c.x, y = c.y, irx = int(rx), iry = int(ry);
      int64_t sweep = int64_t{a->endAngle} - a->startAngle;
      while (sweep < 0) sweep += 360000000;
      if (a->endAngle == a->startAngle) sweep = 360000000;
      if (rx != 0 && ry != 0) {
        // The figure in one call with the pen of the outline mode given by
        // value, where the context draws pixels: the pixels of the mode set,
        // the call made and the mode reset, without the state changes.
        bool whole = sweep >= 359900000;
        int sx = 0, sy = 0, ex = 0, ey = 0;
        if (!whole) arcEnds(a, map, x, y, rx, ry, sx, sy, ex, ey);
        // Ends that fall on one point of the radials: an arc of more than
        // half a turn is the whole figure at this size (359.8 degrees on a
        // small circle), a shorter one is nothing.
        if (!whole && sx == ex && sy == ey && sweep > kHalfTurn) whole = true;
        const uint32_t colour = effectiveColour(a->colour, cadLayer);
        const COLORREF gdi = EGF_XlatCOLOURtoGUI(colour, display);
        const int32_t rop = ropOf(a->style);
        const int32_t arcRop = colour == 0 && rop == 0 && eraseMarking(display) ? 1 : rop;
        const int32_t rop2 = EGF_XlatROPtoGUI(arcRop == 0 ? 0u : GetBkColor(dc), arcRop);
        if (rop2 >= R2_BLACK && rop2 <= R2_WHITE) {
          if (!modeAvailable()) return -1;
          if (!whole && sx == ex && sy == ey) return 0;
          if (plat_SolidArc(dc, x - irx, y - iry, x + irx + 1, y + iry + 1, sx, sy, ex, ey, whole ? TRUE : FALSE,
                            gdi, rop2))
            return 0;
        }
      }
      DrawMode* mode =
          EGF_SetOutlineMode(target, 1, effectiveColour(a->colour, cadLayer), ropOf(a->style), 0, display);
      if (mode == nullptr) return -1;
      if (rx == 0 && ry == 0) {
        lineWithLastPixel(dc, x, y, x, y);
      } else if (rx == 0) {
        lineWithLastPixel(dc, x, y - iry, x, y + iry);
      } else if (ry == 0) {
        lineWithLastPixel(dc, x - irx, y, x + irx, y);
      } else {
        int sx = 0, sy = 0, ex = 0, ey = 0;
        if (sweep < 359900000) arcEnds(a, map, x, y, rx, ry, sx, sy, ex, ey);
        if (sweep >= 359900000 || (sx == ex && sy == ey && sweep > kHalfTurn)) {
          HGDIOBJ before = SelectObject(dc, GetStockObject(NULL_BRUSH));
          Ellipse(dc, x - irx, y - iry, x + irx + 1, y + iry + 1);
          SelectObject(dc, before);
        } else if (sx != ex || sy != ey) {
          Arc(dc, x - irx, y - iry, x + irx + 1, y + iry + 1, sx, sy, ex, ey);
        }
      }
      EGF_ResetMode(target, mode);
      return 0;
    }
  }
  return drawArcPrimitive(target, a, table, cadLayer, map, display);
}

TARVEX_API int32_t EGF_DrwArrow(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                const MapRecord* map, const DisplayBlock* display, int32_t) {
  auto* a = as<ArrowElement>(element, ELC_ARROW);
  if (a == nullptr || target == nullptr || target->dc == nullptr) return -1;
  int32_t xw = 0, dw = 0;
  widthsOf(a->width, map, display, xw, dw);
  const int32_t rop = ropOf(a->style);
  DashGuard guard;
  const MplPoint shaft[2] = {a->start, a->tip};
  setupPattern(lineStyleOf(a->style), pathLength(shaft, 2, false), table, map, EGF_DASH_XWORK | EGF_DASH_NOFIT);
  int32_t rc = drawPolylineEngine(target, shaft, 2, xw, a->colour, rop, 0, 0, cadLayer, map, display);
  const bool both = (a->style & ELS_ARROW_DOUBLE) != 0;
  if (a->style & ELS_ARROW_SOLID) {
    const uint32_t colour = effectiveColour(a->colour, cadLayer);
    DrawMode* mode = EGF_SetFillMode(target, dw, colour, colour, 0, 1, display);
    if (mode == nullptr) return -1;
    auto head = [&](const MplPoint& p, const MplPoint& b1, const MplPoint& b2) {
      const POINT t[3] = {toDisplay(p, map), toDisplay(b1, map), toDisplay(b2, map)};
      for (const POINT& q : t)
        if (!inGdiRange(q.x, q.y)) return;
      Polygon(target->dc, t, 3);
    };
    head(a->tip, a->tipBarb1, a->tipBarb2);
    if (both) head(a->start, a->startBarb1, a->startBarb2);
    EGF_ResetMode(target, mode);
    return rc;
  }
  setupPattern(0, 0, table, map, EGF_DASH_XWORK | EGF_DASH_NOFIT);
  const MplPoint h1[3] = {a->tipBarb1, a->tip, a->tipBarb2};
  if (drawPolylineEngine(target, h1, 3, xw, a->colour, rop, 0, 0, cadLayer, map, display) != 0) rc = -1;
  if (both) {
    const MplPoint h2[3] = {a->startBarb1, a->start, a->startBarb2};
    if (drawPolylineEngine(target, h2, 3, xw, a->colour, rop, 0, 0, cadLayer, map, display) != 0) rc = -1;
  }
  return rc;
}

TARVEX_API int32_t EGF_DrwPolyline(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                   const MapRecord* map, const DisplayBlock* display, int32_t containment) {
  auto* p = as<PolylineElement>(element, ELC_POLYLINE);
  if (p == nullptr || target == nullptr || target->dc == nullptr || p->points == nullptr || p->count < 2) return -1;
  int32_t xw = 0, dw = 0;
  widthsOf(p->width, map, display, xw, dw);
  const int32_t style = lineStyleOf(p->style), rop = ropOf(p->style);
  if (containment == EGF_DRAW_INSIDE && dw <= 1 && style == 0) {
    // Short lists (the usual case) are converted on the stack; longer ones
    // in a buffer kept from element to element.
    constexpr uint32_t kShort = 62;
    POINT local[kShort + 1];
    TARVEX_FAST_TLS static thread_local std::vector<POINT> buffer;
    POINT* pts = local;
    std::optional<ScratchPoints<POINT>> scratch;
    if (p->count > kShort) {
      scratch.emplace(buffer);
      scratch->points.resize(size_t{p->count} + 1);
      pts = scratch->points.data();
    }
    toDisplayAll(p->points, pts, p->count, map);
    // Repeated display points are dropped: each point is written after the
    // last one kept and kept when it differs from the point before it (the
    // one kept last, or one equal to it), without a branch on the points
    // or a read of what was just written.
    size_t n = 1;
    POINT last = pts[0];
    for (uint32_t i = 1; i < p->count; ++i) {
      const POINT q = pts[i];
      pts[n] = q;
      n += static_cast<size_t>((last.x != q.x) | (last.y != q.y));
      last = q;
    }
    pts[n] = POINT{pts[n - 1].x, pts[n - 1].y + 1};
    ++n;
    const uint32_t colour = effectiveColour(p->colour, cadLayer);
    LineBatch* const batch = gLineBatch;
    if (batch != nullptr && batch->dc == target->dc && n - 1 <= LineBatch::kMostSegments) {
      // Copied onto a context that draws pixels: its segments wait with the
      // lines (as thinSolidStroke chooses the colour and raster operation).
      const COLORREF gdi = EGF_XlatCOLOURtoGUI(colour, display);
      const int32_t strokeRop = colour == 0 && rop == 0 && eraseMarking(display) ? 1 : rop;
      const int32_t rop2 = EGF_XlatROPtoGUI(strokeRop == 0 ? 0u : GetBkColor(target->dc), strokeRop);
      bool inRange = true;
      for (size_t i = 0; i + 1 < n; ++i) inRange &= inGdiRange(pts[i].x, pts[i].y);
      // The map mode is asked once a batch: within a draw it changes only
      // while another element is drawn, which sends the waiting lines out
      // first.
      if (batch->segments == 0) batch->pixelUnits = GetMapMode(target->dc) == MM_TEXT;
      if (rop2 == R2_COPYPEN && inRange && batch->pixelUnits) {
        if (!modeAvailable()) return -1;
        if (!batch->empty() && (batch->colour != gdi || batch->rop2 != rop2)) batch->flush();
        // The segments, or the one pixel of a polyline whose points all fell
        // on one (its last point, below the one before, is left out).
        const size_t segments = n > 2 ? n - 2 : 1;
        if (batch->segments + segments > LineBatch::kMostSegments) batch->flush();
        batch->colour = gdi;
        batch->rop2 = rop2;
        POINT* out = batch->disp + 2 * batch->segments;
        if (n > 2) {
          for (size_t i = 0; i + 2 < n; ++i) {
            *out++ = pts[i];
            *out++ = pts[i + 1];
          }
        } else {
          *out++ = pts[0];
          *out++ = pts[0];
        }
        batch->segments += segments;
        return 0;
      }
    }
    flushLineBatch();
    const int32_t drawn = thinSolidStroke(target, colour, rop, display, pts, n);
    if (drawn != 0) return drawn > 0 ? 0 : -1;
    DrawMode* mode = EGF_SetOutlineMode(target, 1, effectiveColour(p->colour, cadLayer), rop, 0, display);
    if (mode == nullptr) return -1;
    polylineInParts(target->dc, pts, n);
    EGF_ResetMode(target, mode);
    return 0;
  }
  flushLineBatch();
  const double first = segmentLength(double(p->points[1].x) - p->points[0].x, double(p->points[1].y) - p->points[0].y);
  const double total = first * double(p->count - 1);
  DashGuard guard;
  setupPattern(style, total > 9.0e18 ? INT64_MAX : static_cast<int64_t>(total), table, map,
               EGF_DASH_XWORK | EGF_DASH_NOFIT);
  const int32_t cap = static_cast<int32_t>((p->style >> 11) & 3u), join = static_cast<int32_t>((p->style >> 13) & 3u);
  return drawPolylineEngine(target, p->points, static_cast<int32_t>(p->count), xw, p->colour, rop, cap, join,
                            cadLayer, map, display);
}

TARVEX_API int32_t EGF_DrwPolygon(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                  const MapRecord* map, const DisplayBlock* display, int32_t containment) {
  auto* p = as<PolygonElement>(element, ELC_POLYGON);
  if (p == nullptr || target == nullptr || target->dc == nullptr || p->points == nullptr || p->count == 0) return -1;
  // Ring sizes must add up to the point count.
  std::vector<int> rings;
  if (p->ringCount > 0) {
    if (p->ringSizes == nullptr) return -1;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < p->ringCount; ++i) {
      if (p->ringSizes[i] == 0) return -1;
      sum += p->ringSizes[i];
      rings.push_back(p->ringSizes[i]);
    }
    if (sum != p->count) return -1;
  }
  const bool closed = (p->style & ELS_CLOSED) != 0;
  const int32_t fillStyle = static_cast<int32_t>((p->style >> 8) & 7u);
  const int32_t style = lineStyleOf(p->style);
  uint32_t lineColour = effectiveColour(p->lineColour, cadLayer), fillColour = effectiveColour(p->fillColour, cadLayer);
  if (fillStyle == 2) lineColour = fillColour = 0;
  int32_t xw = 0, dw = 0;
  widthsOf(p->width, map, display, xw, dw);

  const MplPoint* src = p->points;
  int32_t count = static_cast<int32_t>(std::min<uint32_t>(p->count, INT32_MAX));
  MplPoint* curve = nullptr;
  const int32_t curveKind = static_cast<int32_t>((p->style >> 15) & 3u);
  if (curveKind != 0 && count > 3 && rings.empty()) {
    int32_t n = 0;
    curve = EEL_DiscretizeCurve(p->points, count, curveKind, closed ? 1 : 0, &n);
    if (curve == nullptr) return -1;
    src = curve;
    count = n;
  }
  struct CurveFree {
    MplPoint* p;
    ~CurveFree() {
      if (p != nullptr) RMM_Free(p);
    }
  } curveFree{curve};
  if (count < 1) return -1;

  // The display points in a buffer of the thread kept from call to call
  // (nothing this function calls draws another polygon).
  TARVEX_FAST_TLS static thread_local std::vector<POINT> polygonPoints;
  ScratchPoints<POINT> scratch(polygonPoints);
  std::vector<POINT>& pts = scratch.points;
  pts.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const POINT q = toDisplay(src[i], map);
    if (rings.empty()) {
      if (!inGdiRange(q.x, q.y)) continue;
      if (!pts.empty() && pts.back().x == q.x && pts.back().y == q.y) continue;
    }
    pts.push_back(q);
  }
  HDC dc = target->dc;
  if (p->hdr.flags & ELF_MASK) {
    if (pts.size() < 3) return -1;
    const MplRect v = clipRect(display);
    const MplRect box{std::min(v.x0, v.x1) - 2, std::max(v.x0, v.x1) + 2, std::min(v.y0, v.y1) - 2,
                      std::max(v.y0, v.y1) + 2};
    HRGN region = polygonRegion(pts, rings, box);
    if (region == nullptr) return -1;
    if (target->clipRegion != nullptr) CombineRgn(region, region, static_cast<HRGN>(target->clipRegion), RGN_AND);
    SelectClipRgn(dc, region);
    target->clipRegion = region;
    return 0;
  }
  if (dw <= 1 && style == 0) {
    DrawMode* mode = EGF_SetFillMode(target, dw, lineColour, fillColour, 0, fillStyle, display);
    if (mode == nullptr) return -1;
    gdiPolygon(dc, pts, rings, closed);
    EGF_ResetMode(target, mode);
    (void)containment;
    return 0;
  }
  if (closed && fillStyle != 0) {
    DrawMode* mode = EGF_SetFillMode(target, 0, lineColour, fillColour, 253, fillStyle, display);
    if (mode == nullptr) return -1;
    gdiPolygon(dc, pts, rings, true);
    EGF_ResetMode(target, mode);
  }
  // Line style 253 is the null pen: the fill alone.
  if (style == kNullLineStyle) return 0;
  const uint32_t flags = EGF_DASH_XWORK | (closed ? EGF_DASH_CLOSED : 0u);
  const int32_t rop = fillStyle == 3 ? 1 : 0;
  const int32_t join = static_cast<int32_t>((p->style >> 11) & 3u);
  DashGuard guard;
  // Without rings the points are one ring.
  const int whole[1] = {count};
  int32_t at = 0, rc = 0;
  for (int n : rings.empty() ? std::span<const int>(whole) : std::span<const int>(rings)) {
    setupPattern(style, pathLength(src + at, static_cast<size_t>(n), closed), table, map, flags);
    if (n >= 2 && drawPolylineEngine(target, src + at, n, xw, lineColour, rop, 0, join, nullptr, map, display) != 0)
      rc = -1;
    at += n;
  }
  return rc;
}

}  // extern "C"
