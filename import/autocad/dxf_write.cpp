/* The DXF writer: a vector layer as an ASCII DXF file of release 12
 * (AC1009) with the sections HEADER, TABLES, an empty BLOCKS and ENTITIES.
 * Element coordinates go back to drawing units through the inverse of the
 * CAD import context's mapping; every entity lies on the layer "Tarvex".
 * A failed write of the stream, the last flush included, is reported. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../element_names.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::dxfwrite {
namespace {

// EFL_WriteDXFFile gathers the layer's descriptor, maps, preferences and mapping context in one
// WriteState, settles the scales, and then runs the section writers in a fixed order. The order
// matters beyond the file format: writeHeader stores the drawing extents in the shared context,
// and writeTables reads them for the viewport and the dash lengths. writeEntities walks the
// top-level elements and sends each through writeElement, which picks a writer by class and
// recurses for groups and formatted text. Return values are bit sets joined with |, so a failure
// deep in the recursion reaches the caller through the same number as a mere loss of detail.
constexpr double kSub = 4096.0;
constexpr double kDegToRad = 0.01745329251888889;
// Lies outside kErrors on purpose: an element that can't be written fully sets this bit, and the
// loops testing kErrors carry on with the next element. The bit still reaches the caller in the
// final result, so 0x8000 means a finished file with something left out.
constexpr int32_t kIncomplete = 0x8000;
constexpr int32_t kErrors = 0x0FFF;
constexpr uint32_t kWalkMask = 31293;
constexpr const char* kLayerName = "Tarvex";
// Groups nest at most this deep in a written layer.
constexpr int kMaxDepth = 1000;

// Shared by all writers of one call. The pointers are borrowed from the layer, the defaults and
// the document, except dxf, which EFL_WriteDXFFile opens and closes.
struct WriteState {
  DxfStream* dxf = nullptr;
  // A private copy, so writeHeader can overwrite the extents without touching the caller's
  // context.
  ACADinfo ctx{};
  // True when the caller passed its own context; its extents and viewport centre are then
  // preferred to values derived from the layer.
  bool fromCell = false;
  EdtDesc* desc = nullptr;
  void* layer = nullptr;
  void* view = nullptr;
  const MapRecord* map = nullptr;
  const FilePrefs* prefs = nullptr;
  void* raster = nullptr;
  int32_t done = 0;
  int32_t total = 1;
  // Starts at -1 so that the first call of progress shows a message even at 0 percent.
  int lastPercent = -1;
  char progressFormat[80] = "";
};

// ---- Groups ----

int32_t putText(WriteState& ws, int code, const char* text) {
  // The group borrows the caller's text, often a literal. The pointer is taken out again before
  // the group is freed, so the free never gets to see memory that the group does not own. A failed
  // allocation returns 1, which counts as an error under kErrors.
  DxfGroup* g = efl_DxfNewGroup(code);
  if (g == nullptr) return 1;
  g->value.text = const_cast<char*>(text);
  const int32_t r = efl_DxfWriteGroup(ws.dxf, g);
  g->value.text = nullptr;
  efl_DxfFreeGroups(g);
  return r;
}
// Reals travel in the first coordinate of the group's value. Infinity and NaN are written as 0,
// since they have no DXF number form; this also catches divisions by zero in the callers'
// arithmetic.
int32_t putReal(WriteState& ws, int code, double v) {
  DxfGroup g{};
  g.code = static_cast<int16_t>(code);
  g.value.point[0] = std::isfinite(v) ? v : 0.0;
  return efl_DxfWriteGroup(ws.dxf, &g);
}
int32_t putInt(WriteState& ws, int code, int32_t v) {
  DxfGroup g{};
  g.code = static_cast<int16_t>(code);
  g.value.integer = v;
  return efl_DxfWriteGroup(ws.dxf, &g);
}

struct Drawing {
  double x, y;
};
// Element points are held in sub-units, 4096 to one element unit, so they are divided first, then
// shifted and scaled. With xOffset 0 and xScale 100, p.x = 819200 gives 200 units and then 2.0 in
// the drawing. The y value changes its sign, because the two systems count y in opposite
// directions. Neither scale may be 0; EFL_WriteDXFFile replaces such scales before the first
// section is written.
Drawing unmap(const WriteState& ws, MplPoint p) {
  const ACADinfo& c = ws.ctx;
  return {(p.x / kSub - c.xOffset) / c.xScale, (-p.y / kSub - c.yOffset) / c.yScale};
}
double unmapLength(const WriteState& ws, double v) { return v / ws.ctx.xScale / kSub; }
// With tile mode 1 the length is only unmapped. Otherwise it is also multiplied by the ratio of
// paper width to model width and divided by ltScale: a paper width of 11 against a model width of
// 23 with ltScale 1 gives 12 / 24, so dashes come out half as long. The added 1 keeps the divisor
// from vanishing for extents of zero width.
double unmapLineTypeLength(const WriteState& ws, double v) {
  const ACADinfo& c = ws.ctx;
  const double l = unmapLength(ws, v);
  if (c.tileMode == 1) return l;
  return l * (c.paperExtMaxX - c.paperExtMinX + 1) / ((c.extMaxX - c.extMinX + 1) * c.ltScale);
}

// The coordinates of one point use codes ten apart, so code 11 writes x as 11, y as 21 and z as
// 31. Elements are flat, hence z is 0.
int32_t put3D(WriteState& ws, int code, MplPoint p) {
  const Drawing d = unmap(ws, p);
  return putReal(ws, code, d.x) | putReal(ws, code + 10, d.y) | putReal(ws, code + 20, 0.0);
}
int32_t put3DValues(WriteState& ws, int code, double x, double y, double z) {
  return putReal(ws, code, x) | putReal(ws, code + 10, y) | putReal(ws, code + 20, z);
}
int32_t put2DValues(WriteState& ws, int code, double x, double y) {
  return putReal(ws, code, x) | putReal(ws, code + 10, y);
}

// Maps exact RGB values to AutoCAD colour indices, ignoring the top byte. The dark and bright
// forms of a hue share one index, so 0x800000 and 0xFF0000 both become 1, red. There is no
// nearest-colour search: a value not listed, black included, becomes 9.
int32_t aciOf(uint32_t colour) {
  switch (colour & 0xFFFFFFu) {
    case 0x000080: case 0x0000FF: return 5;
    case 0x008000: case 0x00FF00: return 3;
    case 0x008080: case 0x00FFFF: return 4;
    case 0x800000: case 0xFF0000: return 1;
    case 0x808000: case 0xFFFF00: return 2;
    case 0x800080: case 0xFF00FF: return 6;
    case 0x808080: case 0xC0C0C0: return 8;
    case 0xFFFFFF: return 7;
    default: return 9;
  }
}

// The low byte of the style is the dash number. Number 0 and numbers without a record fall back to
// CONTINUOUS, which writeTables defines whatever the layer holds. A name that is returned points
// into the layer's dash record and must not be freed.
const char* lineTypeName(const WriteState& ws, uint32_t style) {
  const int32_t id = static_cast<int32_t>(style & 0xFFu);
  if (id != 0 && ws.desc != nullptr)
    if (const DashRecord* r = EGF_GetDashRecordByStyle(ws.desc->dashTable, id)) return r->name;
  return "CONTINUOUS";
}

// The groups that the drawn entities other than TEXT start with. The operator | does not
// short-circuit, so each group is attempted even when another one fails, and the failure shows in
// the joined result.
int32_t common(WriteState& ws, const char* entity, uint32_t style, uint32_t colour) {
  return putText(ws, 0, entity) | putText(ws, 8, kLayerName) | putText(ws, 6, lineTypeName(ws, style)) |
         putInt(ws, 62, aciOf(colour));
}

// The line width in element units, mapped as a length.
double widthOf(const WriteState& ws, const Measurement& m) {
  Measurement to{};
  to.unit = 0;
  MPL_XlatMEAStoMEAS(&m, &to, ws.map);
  return unmapLength(ws, std::trunc(to.value));
}
double dotsOf(const WriteState& ws, const Measurement& m) {
  Measurement to{};
  to.unit = 0;
  MPL_XlatMEAStoMEAS(&m, &to, ws.map);
  return to.value;
}

// Writes a POLYLINE with one VERTEX per point and a closing SEQEND; group 66 announces the
// vertices and group 70 carries the closed flag. The same width goes out as start and end width.
// The caller keeps ownership of pts.
int32_t polyline(WriteState& ws, const MplPoint* pts, uint32_t count, uint32_t style, uint32_t colour, double width,
                 bool closed, bool repeatFirst) {
  int32_t r = common(ws, "POLYLINE", style, colour) | putInt(ws, 66, 1) | put3DValues(ws, 10, 0, 0, 0) |
              putInt(ws, 70, closed ? 1 : 0) | putReal(ws, 40, width) | putReal(ws, 41, width);
  const char* lt = lineTypeName(ws, style);
  // With repeatFirst, four points give five vertices, and i % count brings index 4 back to point
  // 0. A count of 0 gives no vertices, so the modulo never divides by zero.
  for (uint32_t i = 0; i < count + (repeatFirst && count > 0 ? 1 : 0) && (r & kErrors) == 0; ++i) {
    r |= putText(ws, 0, "VERTEX") | putText(ws, 8, kLayerName) | putText(ws, 6, lt) | put3D(ws, 10, pts[i % count]);
  }
  r |= putText(ws, 0, "SEQEND") | putText(ws, 8, kLayerName) | putText(ws, 6, lt);
  return r;
}

// A SOLID joins its corners in a zigzag, not around the outline, so callers pass the last two
// corners of a quadrilateral swapped. A triangle repeats its last corner.
int32_t solid(WriteState& ws, const MplPoint& a, const MplPoint& b, const MplPoint& c, const MplPoint& d,
              uint32_t style, uint32_t colour) {
  return common(ws, "SOLID", style, colour) | put3D(ws, 10, a) | put3D(ws, 11, b) | put3D(ws, 12, c) |
         put3D(ws, 13, d);
}

// ---- Elements ----

int32_t writeElement(WriteState& ws, ElementRecord* e, int depth);

int32_t writeChildren(WriteState& ws, GroupElement* g, int depth) {
  // Bounds the recursion, so that a very deep nesting can't exhaust the stack. Groups beyond the
  // limit are left out and reported as incomplete, while their siblings are still written.
  if (depth > kMaxDepth) return kIncomplete;
  int32_t r = 0;
  ElementRecord* cursor = nullptr;
  while (EEL_GetNextObject(g, &cursor, kWalkMask) != 0 && cursor != nullptr) {
    r |= writeElement(ws, cursor, depth + 1);
    if ((r & kErrors) != 0) break;
  }
  return r;
}

int32_t writeLine(WriteState& ws, LineElement* l) {
  const double w = dotsOf(ws, l->width);
  // A LINE entity has no width, so a line wider than one unit becomes a two-point POLYLINE, which
  // has one.
  if (w > 1.0) {
    const MplPoint pts[2] = {l->start, l->end};
    return polyline(ws, pts, 2, l->style, l->colour, widthOf(ws, l->width), false, false);
  }
  return common(ws, "LINE", l->style, l->colour) | put3D(ws, 10, l->start) | put3D(ws, 11, l->end);
}

// An ARC is circular, so only rx gives the radius; fabs keeps it positive when the x scale is
// negative. Angles are stored in millionths of a degree: 90000000 is written as 90.
int32_t writeArc(WriteState& ws, ArcElement* a) {
  return common(ws, "ARC", a->style, a->colour) | put3D(ws, 10, a->centre) |
         putReal(ws, 40, std::fabs(unmapLength(ws, a->rx))) | putReal(ws, 50, a->startAngle * 0.000001) |
         putReal(ws, 51, a->endAngle * 0.000001);
}

// Small filled shapes with straight edges become a SOLID plus outline; other polygons are written
// as outline only, and a fill that gets lost is reported as incomplete.
int32_t writePolygon(WriteState& ws, PolygonElement* p) {
  if (p->points == nullptr || p->count == 0) return kIncomplete;
  const double width = widthOf(ws, p->width);
  const bool fill = (p->style & 0x700u) != 0;
  const bool closedFlag = (p->style & 0x4000u) != 0;
  const uint32_t curve = p->style & 0x18000u;
  if ((p->count == 3 || p->count == 4) && fill && closedFlag && curve == 0) {
    const MplPoint* q = p->points;
    // For a quadrilateral the corners go out as 0, 1, 3, 2 to suit the zigzag of SOLID; in outline
    // order it would appear as a bow tie. A triangle goes out as 0, 1, 2, 2.
    int32_t r = solid(ws, q[0], q[1], p->count == 3 ? q[2] : q[3], q[2], p->style, p->fillColour);
    r |= polyline(ws, q, p->count, p->style, p->lineColour, width, true, false);
    return r;
  }
  const MplPoint* pts = p->points;
  uint32_t count = p->count;
  MplPoint* curvePoints = nullptr;
  if (curve != 0) {
    int32_t n = 0;
    // The two curve bits, shifted down, give a number from 1 to 3, and a set closed flag lowers it
    // by one: 0x10000 gives 2, or 1 when closed. The returned array belongs to this function and
    // is freed after the outline is written. If no points come back, the control points are drawn
    // with straight edges instead.
    curvePoints = EEL_DiscretizeCurve(p->points, static_cast<int32_t>(p->count),
                                      static_cast<int32_t>(curve >> 15) - (closedFlag ? 1 : 0), 0, &n);
    if (curvePoints != nullptr && n > 0) {
      pts = curvePoints;
      count = static_cast<uint32_t>(n);
    }
  }
  int32_t r = polyline(ws, pts, count, p->style, p->lineColour, width, true, closedFlag);
  if (curvePoints != nullptr) RMM_Free(curvePoints);
  if (fill) r |= kIncomplete;
  return r;
}

int32_t writeArrow(WriteState& ws, ArrowElement* a) {
  const double w = widthOf(ws, a->width);
  const bool filled = (a->style & 0x4000u) != 0, twoHeads = (a->style & 0x8000u) != 0;
  if (filled) {
    // A filled head is a triangle, so its last corner is passed twice. The shaft follows as a
    // separate polyline.
    int32_t r = solid(ws, a->tip, a->tipBarb1, a->tipBarb2, a->tipBarb2, a->style, a->colour);
    if (twoHeads) r |= solid(ws, a->start, a->startBarb1, a->startBarb2, a->startBarb2, a->style, a->colour);
    const MplPoint shaft[2] = {a->start, a->tip};
    return r | polyline(ws, shaft, 2, a->style, a->colour, w, false, false);
  }
  if (twoHeads) {
    // One stroke draws both heads and the shaft: it returns to start and to tip between the barbs,
    // so no segment joins two barbs directly. The order of the points is therefore part of the
    // drawing.
    const MplPoint pts[8] = {a->startBarb2, a->start, a->startBarb1, a->start, a->tip, a->tipBarb2, a->tip, a->tipBarb1};
    return polyline(ws, pts, 8, a->style, a->colour, w, false, false);
  }
  const MplPoint pts[5] = {a->tipBarb2, a->tip, a->tipBarb1, a->tip, a->start};
  return polyline(ws, pts, 5, a->style, a->colour, w, false, false);
}

int32_t writeText(WriteState& ws, TextElement* t) {
  if (t->text == nullptr) return 0;
  double h = dotsOf(ws, t->attr.height), w = dotsOf(ws, t->attr.width);
  float f1 = 1.0f, f2 = 1.0f;
  double f = 1.0;
  // f is the factor from text height to line height. If the face is unknown, the entry for AutoCAD
  // is used and h is divided by f, so that h * f below gives the original height again. With
  // neither entry, f stays 1.
  if (CFG_GlobalFontXlat(t->attr.faceName, nullptr, &f1, &f2, nullptr) != 0) {
    f = f2;
  } else if (CFG_GlobalFontXlat("AutoCAD", nullptr, &f1, &f2, nullptr) != 0) {
    f = f2;
    if (f != 0) h /= f;
  }
  const int32_t rot = t->attr.rotation;
  // The height is in element units, positions in sub-units: lines lie one
  // line height apart.
  const double a = ((900 - rot) / 10) * kDegToRad;
  const double hs = h * f * kSub;
  MplPoint at{mpl_DoubleToInt32Sat(t->position.x + std::trunc(0.800000011920929 * std::cos(a) * hs)),
              mpl_DoubleToInt32Sat(t->position.y + std::trunc(std::sin(a) * hs * 0.75))};
  // Truncation drops the tiny remainder that cos leaves near 90 degrees, so lines of unrotated
  // text keep the same x.
  const MplPoint step{mpl_DoubleToInt32Sat(std::trunc(std::cos(a) * hs)), mpl_DoubleToInt32Sat(std::trunc(std::sin(a) * hs))};
  const double r = rot * 0.1;
  const auto whole = static_cast<int64_t>(std::trunc(r));
  const ACADinfo& c = ws.ctx;
  // Width and height are measured along the text, but the x and y scales may differ. At multiples
  // of 180 degrees the width runs along x, at the other multiples of 90 along y, so the scales
  // swap. At other angles each size is split into its x and y parts, which are scaled and joined
  // again: a width of 10 at 45 degrees with both scales 2 gives 5. The test uses whole degrees, so
  // 0.5 counts as 0.
  if (whole % 180 == 0) {
    w /= c.xScale;
    h /= c.yScale;
  } else if (whole % 90 == 0) {
    w /= c.yScale;
    h /= c.xScale;
  } else {
    const double rad = r * kDegToRad;
    const double ww = w, hh = h;
    w = std::sqrt(std::pow(ww * std::cos(rad) / c.xScale, 2) + std::pow(ww * std::sin(rad) / c.yScale, 2));
    h = std::sqrt(std::pow(hh * std::sin(rad) / c.xScale, 2) + std::pow(hh * std::cos(rad) / c.yScale, 2));
  }
  const uint32_t just = t->attr.justification;
  const int32_t horizontal = (just & 7u) <= 5 ? static_cast<int32_t>(just & 7u) : 0;
  int32_t vertical = 0;
  // Bits 8 and 16 are translated to the codes of DXF group 73: 3 is top, 1 bottom, 2 middle and 0
  // baseline. Group 72 takes the low three bits unchanged, with 6 and 7 falling back to 0.
  switch (just & 24u) {
    case 0: vertical = 3; break;
    case 8: vertical = 1; break;
    case 16: vertical = 2; break;
    default: vertical = 0; break;
  }
  // One TEXT per line; a carriage return ends its line.
  const std::string all = t->text;
  std::vector<std::string> lines;
  std::string current;
  // Only a line feed splits the text; carriage returns are dropped. "a\r\nb" gives "a" and "b",
  // and a trailing line feed adds an empty last line. The line after the loop is pushed even when
  // empty, so there is at least one TEXT.
  for (const char ch : all) {
    if (ch == '\n') {
      lines.push_back(current);
      current.clear();
    } else if (ch != '\r') {
      current.push_back(ch);
    }
  }
  lines.push_back(current);
  int32_t result = 0;
  for (const std::string& l : lines) {
    int32_t rr = putText(ws, 0, "TEXT") | putText(ws, 8, kLayerName) | putInt(ws, 62, aciOf(t->attr.colour)) |
                 put3D(ws, 10, at) | putReal(ws, 40, h) | putText(ws, 1, l.c_str());
    if (rot != 0) rr |= putReal(ws, 50, r);
    // Group 41 is the width relative to the height and defaults to 1, so it is written only when
    // the two differ. The test of h also avoids a division by zero.
    if (w != h && h != 0) rr |= putReal(ws, 41, w / h);
    if ((t->attr.typeface & 128u) != 0) rr |= putReal(ws, 51, 15.0);
    if (t->attr.faceName[0] != '\0') rr |= putText(ws, 7, t->attr.faceName);
    if (horizontal != 0) rr |= putInt(ws, 72, horizontal);
    if (vertical != 0) rr |= putInt(ws, 73, vertical);
    result |= rr;
    if ((result & kErrors) != 0) break;
    // The sum is formed in 64 bits and then clamped, so a long text near the edge of the
    // coordinate range stays at the limit instead of wrapping to the other side.
    at = {mpl_Int64ToInt32Sat(static_cast<int64_t>(at.x) + step.x),
          mpl_Int64ToInt32Sat(static_cast<int64_t>(at.y) + step.y)};
  }
  return result;
}

// Returns the joined bits of whatever was written for the element. A class without a case writes
// nothing and returns 0, and so does formatted text for which no standard object is available.
int32_t writeElement(WriteState& ws, ElementRecord* e, int depth) {
  const int32_t cls = EGF_GetObjectClass(e);
  int32_t r = 0;
  switch (cls) {
    case ELC_GROUP: r = writeChildren(ws, reinterpret_cast<GroupElement*>(e), depth); break;
    case ELC_ARC: r = writeArc(ws, reinterpret_cast<ArcElement*>(e)); break;
    case ELC_LINE: r = writeLine(ws, reinterpret_cast<LineElement*>(e)); break;
    case ELC_ELLIPSE: {
      // The conversion yields a new polygon that belongs to this function and must be freed once
      // written.
      PolygonElement* p = EEL_XlatEllipseToPolygon(reinterpret_cast<EllipseElement*>(e));
      if (p == nullptr) {
        r = kIncomplete;
      } else {
        r = writePolygon(ws, p);
        EEL_FreeObject(&p->hdr);
      }
      break;
    }
    case ELC_ARROW: r = writeArrow(ws, reinterpret_cast<ArrowElement*>(e)); break;
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      r = p->points != nullptr ? polyline(ws, p->points, p->count, p->style, p->colour, widthOf(ws, p->width), false, false)
                               : kIncomplete;
      break;
    }
    case ELC_POLYGON: r = writePolygon(ws, reinterpret_cast<PolygonElement*>(e)); break;
    case ELC_TEXT: r = writeText(ws, reinterpret_cast<TextElement*>(e)); break;
    case ELC_ANNOTATION:
    case ELC_PASTE: r = kIncomplete; break;
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      void* standard = f->textObject != nullptr ? ETX_ObjQueryStdObj(f->textObject, 1) : nullptr;
      if (standard != nullptr) {
        auto* obj = static_cast<ElementRecord*>(standard);
        // The standard object is shifted and turned in place, not copied. After writing, both
        // changes are undone in reverse order, rotation first and about the same centre, so that
        // the object is left where it was found. An early return between these calls would leave
        // it displaced.
        EEL_MoveObject(ws.view, obj, f->placement.x, f->placement.y);
        const MplPoint centre{f->placement.x, f->placement.y};
        EEL_RotateObject(ws.view, obj, &centre, f->placement.rotation, 0);
        r = writeElement(ws, obj, depth + 1);
        EEL_RotateObject(ws.view, obj, &centre, -f->placement.rotation, 0);
        EEL_MoveObject(ws.view, obj, -f->placement.x, -f->placement.y);
      }
      break;
    }
    default: break;
  }
  // Groups and formatted text are not logged here, because the elements inside them have already
  // been logged by their own call.
  if (r != 0 && cls != ELC_GROUP && cls != ELC_FORMATTED_TEXT)
    MSG_LogMsg_Named(-1, MSG_ELEMENT_WRITE_FAILED, reinterpret_cast<intptr_t>(tarvex::import::elementClassName(cls)), 0, "dxfwrite",
                     __LINE__);
  // Elements written incompletely lose their new and modified marks too; only a real error keeps
  // them.
  if ((r & kErrors) == 0) e->flags &= ~(ELF_NEW | ELF_MODIFIED);
  return r;
}

// ---- Sections ----

void mapRectBack(WriteState& ws, const Mer& m) {
  const Drawing a = unmap(ws, {m.xmin, m.ymin});
  const Drawing b = unmap(ws, {m.xmax, m.ymax});
  ACADinfo& c = ws.ctx;
  c.extMinX = std::min(a.x, b.x);
  c.extMaxX = std::max(a.x, b.x);
  c.extMinY = std::min(a.y, b.y);
  c.extMaxY = std::max(a.y, b.y);
  c.paperExtMinX = c.extMinX;
  c.paperExtMinY = c.extMinY;
  c.paperExtMaxX = c.extMaxX;
  c.paperExtMaxY = c.extMaxY;
}

int32_t writeHeader(WriteState& ws) {
  int32_t r = putText(ws, 0, "SECTION") | putText(ws, 2, "HEADER") | putText(ws, 9, "$ACADVER") |
              putText(ws, 1, "AC1009");
  ACADinfo& c = ws.ctx;
  const MapRecord* rasterMap =
      ws.raster != nullptr ? tarvex::tslViewGet<VPROP_MAP>(nullptr, ws.raster) : nullptr;
  // The extents come from the page of the active raster element if auto scaling is on and there is
  // one, otherwise from the bounding box of the layer's root. A context handed in by the caller
  // keeps its own extents in the second case.
  if (ws.prefs != nullptr && ws.prefs->dxfInputAutoScale != 0 && rasterMap != nullptr) {
    MplRect page{}, work{}, xwork{};
    MPL_GetMER(&page, rasterMap);
    MPL_PAGEtoWORK(&page, &work, rasterMap);
    MPL_WORKtoXWORK(&work, &xwork);
    mapRectBack(ws, Mer{xwork.x0, xwork.x1, xwork.y0, xwork.y1});
  } else if (!ws.fromCell && ws.desc != nullptr && ws.desc->root != nullptr) {
    mapRectBack(ws, ws.desc->root->mer);
  }
  r |= putText(ws, 9, "$EXTMIN") | put3DValues(ws, 10, c.extMinX, c.extMinY, 0);
  r |= putText(ws, 9, "$EXTMAX") | put3DValues(ws, 10, c.extMaxX, c.extMaxY, 0);
  r |= putText(ws, 9, "$LIMMIN") | put2DValues(ws, 10, c.extMinX, c.extMinY);
  r |= putText(ws, 9, "$LIMMAX") | put2DValues(ws, 10, c.extMaxX, c.extMaxY);
  r |= putText(ws, 9, "$PEXTMIN") | put3DValues(ws, 10, c.paperExtMinX, c.paperExtMinY, 0);
  r |= putText(ws, 9, "$PEXTMAX") | put3DValues(ws, 10, c.paperExtMaxX, c.paperExtMaxY, 0);
  // Colour 256 means "by layer", matching the line type BYLAYER.
  r |= putText(ws, 9, "$CLAYER") | putText(ws, 8, kLayerName) | putText(ws, 9, "$CELTYPE") |
       putText(ws, 6, "BYLAYER") | putText(ws, 9, "$CECOLOR") | putInt(ws, 62, 256) | putText(ws, 9, "$TILEMODE") |
       putInt(ws, 70, c.tileMode);
  static constexpr std::pair<const char*, int32_t> kInts[] = {
      {"$ORTHOMODE", 1}, {"$REGENMODE", 1}, {"$FILLMODE", 1}, {"$QTEXTMODE", 0}, {"$MIRRTEXT", 1},
      {"$DRAGMODE", 2}, {"$OSMODE", 0}, {"$ATTMODE", 1}, {"$DIMTOL", 0}, {"$DIMLIM", 0}, {"$DIMTIH", 1},
      {"$DIMTOH", 1}, {"$DIMSE1", 0}, {"$DIMSE2", 0}, {"$DIMTAD", 0}, {"$DIMZIN", 0}, {"$DIMASO", 1},
      {"$DIMSHO", 1}, {"$DIMALT", 0}, {"$DIMALTD", 2}, {"$DIMTOFL", 0}, {"$DIMTIX", 0}, {"$DIMSOXD", 0},
      {"$DIMSAH", 0}, {"$DIMCLRD", 0}, {"$DIMCLRE", 0}, {"$DIMCLRT", 0}, {"$LUNITS", 2}, {"$LUPREC", 4},
      {"$AUNITS", 0}, {"$AUPREC", 0}, {"$LIMCHECK", 0}, {"$BLIPMODE", 1}, {"$SKPOLY", 0}, {"$USRTIMER", 1},
      {"$ANGDIR", 0}, {"$PDMODE", 0}, {"$COORDS", 2}, {"$SPLFRAME", 0}, {"$SPLINETYPE", 6},
      {"$SPLINESEGS", 8}, {"$ATTDIA", 0}, {"$ATTREQ", 1}, {"$HANDLING", 0}, {"$SURFTAB1", 6},
      {"$SURFTAB2", 6}, {"$SURFTYPE", 6}, {"$SURFU", 6}, {"$SURFV", 6}, {"$USERI1", 0}, {"$USERI2", 0},
      {"$USERI3", 0}, {"$USERI4", 0}, {"$USERI5", 0}, {"$WORLDVIEW", 1}, {"$SHADEDGE", 3}, {"$SHADEDIF", 70},
      {"$MAXACTVP", 16}, {"$PLIMCHECK", 0}, {"$UNITMODE", 0}, {"$VISRETAIN", 0}, {"$PLINEGEN", 0},
      {"$PSLTSCALE", 1}, {"$TREEDEPTH", 3020}};
  // The tables group header variables by value type: integers use group 70, reals group 40, and
  // texts carry their own code. A variable that needs another group code can't simply be added to
  // kInts or kReals.
  for (const auto& [name, v] : kInts) r |= putText(ws, 9, name) | putInt(ws, 70, v);
  static constexpr std::pair<const char*, double> kReals[] = {
      {"$LTSCALE", 1.0}, {"$TEXTSIZE", 0.2}, {"$TRACEWID", 0.05}, {"$DIMSCALE", 1.0}, {"$DIMASZ", 0.18},
      {"$DIMEXO", 0.0625}, {"$DIMDLI", 0.38}, {"$DIMRND", 0.0}, {"$DIMDLE", 0.0}, {"$DIMEXE", 0.18},
      {"$DIMTP", 0.0}, {"$DIMTM", 0.0}, {"$DIMTXT", 0.18}, {"$DIMCEN", 0.09}, {"$DIMTSZ", 0.0},
      {"$DIMALTF", 25.4}, {"$DIMLFAC", 1.0}, {"$DIMTVP", 0.0}, {"$DIMTFAC", 1.0}, {"$DIMGAP", 0.09},
      {"$SKETCHINC", 0.1}, {"$FILLETRAD", 0.0}, {"$ELEVATION", 0.0}, {"$PELEVATION", 0.0},
      {"$THICKNESS", 0.0}, {"$CHAMFERA", 0.0}, {"$CHAMFERB", 0.0}, {"$TDCREATE", 2448940.0},
      {"$TDUPDATE", 2448940.0}, {"$TDINDWG", 0.00658981}, {"$TDUSRTIMER", 0.00658981}, {"$PDSIZE", 0.0},
      {"$PLINEWID", 0.0}, {"$USERR1", 0.0}, {"$USERR2", 0.0}, {"$USERR3", 0.0}, {"$USERR4", 0.0},
      {"$USERR5", 0.0}};
  for (const auto& [name, v] : kReals) r |= putText(ws, 9, name) | putReal(ws, 40, v);
  static constexpr std::tuple<const char*, int, const char*> kTexts[] = {
      {"$TEXTSTYLE", 7, "STANDARD"}, {"$DIMBLK", 1, ""},  {"$DIMPOST", 1, ""},   {"$DIMAPOST", 1, ""},
      {"$DIMBLK1", 1, ""},           {"$DIMBLK2", 1, ""}, {"$MENU", 1, "acad"},  {"$HANDSEED", 5, "0"},
      {"$DIMSTYLE", 2, "*UNNAMED"},  {"$UCSNAME", 2, ""}, {"$PUCSNAME", 2, ""}, {"$DWGCODEPAGE", 3, "ascii"}};
  for (const auto& [name, code, v] : kTexts) r |= putText(ws, 9, name) | putText(ws, code, v);
  r |= putText(ws, 9, "$ANGBASE") | putReal(ws, 50, 0.0);
  static constexpr std::tuple<const char*, double, double, double> kPoints[] = {
      {"$INSBASE", 0, 0, 0}, {"$PINSBASE", 0, 0, 0}, {"$UCSORG", 0, 0, 0},   {"$UCSXDIR", 1, 0, 0},
      {"$UCSYDIR", 0, 1, 0}, {"$PUCSORG", 0, 0, 0},  {"$PUCSXDIR", 1, 0, 0}, {"$PUCSYDIR", 0, 1, 0}};
  for (const auto& [name, x, y, z] : kPoints) r |= putText(ws, 9, name) | put3DValues(ws, 10, x, y, z);
  r |= putText(ws, 9, "$PLIMMIN") | put2DValues(ws, 10, 0, 0) | putText(ws, 9, "$PLIMMAX") |
       put2DValues(ws, 10, 12.0, 9.0) | putText(ws, 0, "ENDSEC");
  return r;
}

int32_t tableStart(WriteState& ws, const char* name, int32_t count) {
  return putText(ws, 0, "TABLE") | putText(ws, 2, name) | putInt(ws, 70, count);
}

int32_t writeTables(WriteState& ws) {
  const ACADinfo& c = ws.ctx;
  int32_t r = putText(ws, 0, "SECTION") | putText(ws, 2, "TABLES");
  r |= tableStart(ws, "VPORT", 1) | putText(ws, 0, "VPORT") | putText(ws, 2, "*ACTIVE") | putInt(ws, 70, c.vpFlags);
  r |= put2DValues(ws, 10, c.vpLowerLeft[0], c.vpLowerLeft[1]) |
       put2DValues(ws, 11, c.vpUpperRight[0], c.vpUpperRight[1]);
  if (ws.fromCell)
    r |= put2DValues(ws, 12, c.vpCenter[0], c.vpCenter[1]);
  else
    r |= put2DValues(ws, 12, (c.extMaxX - c.extMinX) * 0.5, (c.extMaxY - c.extMinY) * 0.5);
  r |= put2DValues(ws, 13, c.vpSnapBase[0], c.vpSnapBase[1]) |
       put2DValues(ws, 14, c.vpSnapSpacing[0], c.vpSnapSpacing[1]) |
       put2DValues(ws, 15, c.vpGridSpacing[0], c.vpGridSpacing[1]) |
       put3DValues(ws, 16, c.vpViewDirection[0], c.vpViewDirection[1], c.vpViewDirection[2]) |
       put3DValues(ws, 17, c.vpViewTarget[0], c.vpViewTarget[1], c.vpViewTarget[2]);
  r |= putReal(ws, 40, c.vpViewHeight) | putReal(ws, 41, c.vpAspect) | putReal(ws, 42, c.vpLensLength) |
       putReal(ws, 43, c.vpFrontClip) | putReal(ws, 44, c.vpBackClip) | putReal(ws, 50, c.vpSnapAngle) |
       putReal(ws, 51, c.vpTwistAngle);
  r |= putInt(ws, 71, c.vpViewMode) | putInt(ws, 72, c.vpCircleZoom) | putInt(ws, 73, c.vpFastZoom) |
       putInt(ws, 74, c.vpUcsIcon) | putInt(ws, 75, c.vpSnapOn) | putInt(ws, 76, c.vpGridOn) |
       putInt(ws, 77, c.vpSnapStyle) | putInt(ws, 78, c.vpSnapIsoPair) | putText(ws, 0, "ENDTAB");
  r |= tableStart(ws, "APPID", 1) | putText(ws, 0, "APPID") | putText(ws, 2, "ACAD") | putInt(ws, 70, 0) |
       putText(ws, 0, "ENDTAB");
  r |= tableStart(ws, "VPORT", 0) | putText(ws, 0, "ENDTAB");
  r |= tableStart(ws, "LTYPE", 3) | putText(ws, 0, "LTYPE") | putText(ws, 2, "CONTINUOUS") | putInt(ws, 70, 0) |
       putText(ws, 3, "Solid line") | putInt(ws, 72, 65) | putInt(ws, 73, 0) | putReal(ws, 40, 0.0);
  if (ws.desc != nullptr && ws.desc->dashTable != nullptr) {
    for (const DashRecord* d = ws.desc->dashTable->next; d != nullptr && (r & kErrors) == 0; d = d->next) {
      // The cap of 40 applies alike to the announced count, the total and the list of lengths, so
      // the three agree for a longer record.
      const int n = std::min<int>(d->count, 40);
      double total = 0;
      // Gaps are negative lengths, so the total adds absolute values while the single lengths keep
      // their sign: 0.5 and -0.25 give a total of 0.75.
      for (int i = 0; i < n; ++i) total += std::fabs(unmapLineTypeLength(ws, d->lengths[i]));
      r |= putText(ws, 0, "LTYPE") | putText(ws, 2, d->name) | putInt(ws, 70, 0) | putText(ws, 3, d->name) |
           putInt(ws, 72, 65) | putInt(ws, 73, n) | putReal(ws, 40, total);
      for (int i = 0; i < n; ++i) r |= putReal(ws, 49, unmapLineTypeLength(ws, d->lengths[i]));
    }
  }
  r |= putText(ws, 0, "ENDTAB");
  r |= tableStart(ws, "LAYER", 1) | putText(ws, 0, "LAYER") | putText(ws, 2, kLayerName) | putInt(ws, 70, 0) |
       putInt(ws, 62, 2) | putText(ws, 6, "CONTINUOUS") | putText(ws, 0, "ENDTAB");
  r |= tableStart(ws, "STYLE", 2);
  for (const auto& [name, angle] : {std::pair<const char*, double>{"NORMAL", 0.0}, {"ITALIC", 15.0}}) {
    r |= putText(ws, 0, "STYLE") | putText(ws, 2, name) | putInt(ws, 70, 0) | putReal(ws, 40, 1.0) |
         putReal(ws, 41, 2.0) | putReal(ws, 50, angle) | putInt(ws, 71, 0) | putReal(ws, 42, 1.0) |
         putText(ws, 3, "txt") | putText(ws, 4, "");
  }
  r |= putText(ws, 0, "ENDTAB");
  for (const char* name : {"VIEW", "UCS", "DIMSTYLE"}) r |= tableStart(ws, name, 0) | putText(ws, 0, "ENDTAB");
  return r | putText(ws, 0, "ENDSEC");
}

// Updates the status line only when the whole percentage changes. The product is formed in 64
// bits, so a large element count can't overflow it. With 200 elements the message changes at every
// second one.
void progress(WriteState& ws) {
  const auto percent = static_cast<int16_t>(static_cast<int64_t>(ws.done) * 100 / std::max(ws.total, 1));
  if (percent == ws.lastPercent) return;
  ws.lastPercent = percent;
  char text[120];
  // The loaded string is not used as a printf format: the first %d is replaced by hand and the
  // text around it is copied literally. A string without %d is shown as it is.
  const char* at = std::strstr(ws.progressFormat, "%d");
  if (at == nullptr)
    std::snprintf(text, sizeof text, "%s", ws.progressFormat);
  else
    std::snprintf(text, sizeof text, "%.*s%d%s", static_cast<int>(at - ws.progressFormat), ws.progressFormat,
                  static_cast<int>(percent), at + 2);
  efl_StatusMsg(text);
}

int32_t writeEntities(WriteState& ws) {
  MSG_LoadString(MSG_WRITING_DXF_PERCENT, ws.progressFormat, sizeof ws.progressFormat);
  ws.total = std::max(EEL_CountObjects(ws.layer), 1);
  int32_t r = putText(ws, 0, "SECTION") | putText(ws, 2, "ENTITIES");
  ElementRecord* cursor = nullptr;
  // Needs a descriptor with a root, which EFL_WriteDXFFile checks beforehand. Incomplete elements
  // don't end the loop; an error does, and the section is then left without its ENDSEC.
  while ((r & kErrors) == 0 && EEL_GetNextObject(ws.desc->root, &cursor, kWalkMask) != 0 && cursor != nullptr) {
    r |= writeElement(ws, cursor, 0);
    ++ws.done;
    progress(ws);
  }
  if ((r & kErrors) == 0) r |= putText(ws, 0, "ENDSEC");
  efl_StatusMsg(" ");
  return r;
}

}  // namespace
}  // namespace tarvex::dxfwrite

using namespace tarvex::dxfwrite;

extern "C" {

// Returns 0 for a complete file, 2 when the setup fails, and otherwise the joined bits of the
// writers. extra is either 0 or the address of a pointer to a mapping context, which is copied and
// not kept.
TARVEX_API int32_t EFL_WriteDXFFile(void* layerObject, Stream* stream, intptr_t extra) {
  auto* layer = static_cast<ElsData*>(layerObject);
  WriteState ws;
  ws.layer = layer;
  ws.desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (ws.desc == nullptr || ws.desc->root == nullptr) return 2;
  ws.prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ws.raster = COM_GetActiveRasterElement();
  ws.map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  ws.view = DOC_GetView(nullptr, layer);
  ACADinfo* own = EFL_CreateACADinfo(layer, 2);
  if (own == nullptr) return 2;
  ws.ctx = *own;
  RMM_Free(own);
  // Placeholder extents of 0 to 1 that hold until writeHeader derives real ones, or a caller's
  // context replaces them.
  ws.ctx.extMinX = ws.ctx.extMinY = 0;
  ws.ctx.extMaxX = ws.ctx.extMaxY = 1;
  auto** cell = reinterpret_cast<ACADinfo**>(extra);
  if (cell != nullptr && *cell != nullptr) {
    ws.ctx = **cell;
    ws.fromCell = true;
  }
  // From here on no path returns early, so the close at the end is reached and the stream object
  // is not leaked. Any new exit must close it as well.
  ws.dxf = efl_DxfOpenWrite(stream, 4);
  if (ws.dxf == nullptr) return 2;
  if (ws.view != nullptr) EEL_CompactList(ws.view);
  // A caller's context under auto scaling keeps its own scales; in the other cases they are set
  // from the output preferences.
  if (!(ws.prefs != nullptr && ws.prefs->dxfInputAutoScale != 0 && ws.fromCell)) {
    const int32_t units = ws.prefs != nullptr ? ws.prefs->dxfOutputUnits : 0;
    const double factor = ws.prefs != nullptr ? ws.prefs->dxfOutputScaleFactor : 1.0;
    switch (units) {
      case 0: ws.ctx.xScale = ws.ctx.yScale = factor; break;
      case 1:
        ws.ctx.xScale = MPL_GetXres(ws.map) * factor;
        ws.ctx.yScale = MPL_GetYres(ws.map) * factor;
        break;
      case 2:
        // The constant is 1 / 2.54, turning a resolution per inch into one per centimetre. At 300
        // dots per inch and factor 1 the scale is about 118.11, so 300 dots become 2.54, where
        // unit 1 would give 1.0.
        ws.ctx.xScale = MPL_GetXres(ws.map) * factor * 0.39370078740157477;
        ws.ctx.yScale = MPL_GetYres(ws.map) * factor * 0.39370078740157477;
        break;
      default: break;
    }
    if (!ws.fromCell) {
      ws.ctx.xOffset = 0;
      const MapRecord* rasterMap =
          ws.raster != nullptr ? tarvex::tslViewGet<VPROP_MAP>(nullptr, ws.raster)
                               : nullptr;
      MplRect page{}, work{};
      if (rasterMap != nullptr) {
        MPL_GetMER(&page, rasterMap);
        MPL_PAGEtoWORK(&page, &work, rasterMap);
      } else {
        page = MplRect{layer->extent.xmin, layer->extent.xmax, layer->extent.ymin, layer->extent.ymax};
        // An empty layer has a marker in its extent instead of coordinates; a zero rectangle is
        // used so that the marker does not enter the mapping.
        if (layer->extent.xmin == DOC_MER_EMPTY) page = MplRect{};
        MPL_PAGEtoWORK(&page, &work, ws.map);
      }
      ws.ctx.yOffset = mpl_Int64ToInt32Sat(static_cast<int64_t>(work.y1) - work.y0);
    }
  }
  // unmap and the length functions divide by these scales, and a zero factor or resolution would
  // turn the coordinates into infinities, which putReal writes as 0.
  if (ws.ctx.xScale == 0 || !std::isfinite(ws.ctx.xScale)) ws.ctx.xScale = 1;
  if (ws.ctx.yScale == 0 || !std::isfinite(ws.ctx.yScale)) ws.ctx.yScale = 1;
  int32_t result = 0;
  struct Step {
    int32_t (*write)(WriteState&);
    uint32_t message;
  };
  const Step steps[] = {{writeHeader, 1101},
                        {writeTables, 1098},
                        {[](WriteState& w) {
                           return putText(w, 0, "SECTION") | putText(w, 2, "BLOCKS") | putText(w, 0, "ENDSEC");
                         },
                         1100},
                        {writeEntities, 1099}};
  // An error ends the sequence and logs the message of the section that failed; the incomplete bit
  // alone lets the next section run.
  for (const Step& s : steps) {
    result |= s.write(ws);
    if ((result & kErrors) != 0) {
      MSG_LogMsg_Named(-1, s.message, 0, 0, "dxfwrite", __LINE__);
      break;
    }
  }
  if ((result & kErrors) == 0) {
    if (putText(ws, 0, "EOF") != 0) result |= 1;
  }
  // The last flush is checked too: a short write keeps the old file.
  if (efl_DxfFlush(ws.dxf) != 0) result |= 1;
  // The layer is marked as a DXF file only after the flush has succeeded, so a failed write leaves
  // its previous format codes in place. An incomplete but finished file counts as success here.
  if ((result & kErrors) == 0) {
    ws.desc->formatCode1 = EFC_DXF;
    ws.desc->formatCode2 = EFC_DXF;
    efl_StatusMsg(" ");
  }
  efl_DxfClose(ws.dxf);
  return result;
}

}  // extern "C"
