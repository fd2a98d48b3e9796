// Measuring: the measurement rows of a window's tool state. Labels for the
// chosen tool, live values while a tool draws, and the measurements of one
// element when the selection changes. Values are in work units (unit 0),
// degrees (16) and square work units (32).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools_internal.h"

namespace tarvex::edt {
namespace {

// The kind tells which member of a row's value is in use: the integer, the measure with its unit,
// or the message id.
constexpr uint8_t kInteger = 4, kMeasure = 10, kMessage = 11;
constexpr uint32_t kUnitLength = 0, kUnitDegrees = 16, kUnitArea = 32;
// Work coordinates are divided by this to give work units: a difference of 6144 is 1.5. As a
// double it keeps the fraction.
constexpr double kX = 4096.0;

enum Label : int16_t {
  kObject = 421, kPoints = 422, kAbsX = 423, kAbsY = 424, kRelX = 426, kRelY = 427, kLength = 429,
  kPerimeter = 432, kAngle = 433, kRelAngle = 434, kArea = 435
};

// Writes one row: label and shown always; the changed flag only when kind
// or value bytes differ.
void writeRow(ToolTemplate* t, int index, int16_t label, int32_t shown, uint8_t kind, const MeasureRow& value) {
  // A row outside the table is dropped, so the row helpers need no check of their own.
  if (index < 0 || index >= EDT_MEASURE_ROWS) return;
  MeasureRow& r = t->rows[index];
  r.label = label;
  r.shown = shown;
  // All bytes of the value are compared, also those the kind does not use. The row helpers
  // therefore start from a zeroed MeasureRow; leftover bytes would otherwise pass for a change.
  if (r.kind != kind || std::memcmp(r.value.bytes, value.value.bytes, sizeof r.value.bytes) != 0) {
    r.kind = kind;
    std::memcpy(r.value.bytes, value.value.bytes, sizeof r.value.bytes);
    r.changed = 1;
  }
}

// The value is stored in 16 bits, so v has to lie between -32768 and 32767.
void integerRow(ToolTemplate* t, int i, int16_t label, int32_t shown, int32_t v) {
  MeasureRow m{};
  m.value.integer = static_cast<int16_t>(v);
  writeRow(t, i, label, shown, kInteger, m);
}
void measureRow(ToolTemplate* t, int i, int16_t label, int32_t shown, uint32_t unit, double v) {
  MeasureRow m{};
  m.value.measure.unit = unit;
  m.value.measure.value = v;
  writeRow(t, i, label, shown, kMeasure, m);
}
void messageRow(ToolTemplate* t, int i, int16_t label, int32_t shown, int32_t id) {
  MeasureRow m{};
  m.value.messageId = id;
  writeRow(t, i, label, shown, kMessage, m);
}

// The types with the eleven-row layout (rows 0 to 10). setUpRows and updateRows both branch on
// this test, and it must give them the same answer because updateRows addresses rows by fixed
// index.
bool isPolygonLayout(int32_t type) {
  return type == 9 || type == 68 || type == 76 || type == 84 || type == 92 || type == 100;
}
// These types use the eight-row layout that ends with perimeter and area. They must stay apart
// from the list above.
bool isRectangleShape(int32_t type) {
  return type == 3 || type == 65 || type == 73 || type == 81 || type == 89 || type == 97;
}

// The points of the sketch's polygon (the scratch buffer while drawing).
const MplPoint* polygonPoints(const ToolTemplate* t, uint32_t* count) {
  const PolygonElement& p = t->sketch.polygon;
  // The element's own points come first, the scratch buffer second. The count is capped at what
  // the scratch buffer can hold in either case.
  const MplPoint* pts = p.points != nullptr ? p.points : reinterpret_cast<const MplPoint*>(t->scratch);
  *count = pts != nullptr ? std::min<uint32_t>(p.count, EDT_SCRATCH_SIZE / sizeof(MplPoint)) : 0;
  return pts;
}

// Adds the sides between neighbouring points; a side from the last point back to the first counts
// only if the first point is repeated at the end. The points (0,0), (12288,0), (12288,16384) give
// 3 + 4 = 7. Fewer than two points give 0.
double segmentsLength(const MplPoint* p, uint32_t n) {
  double sum = 0;
  for (uint32_t i = 0; i + 1 < n; ++i)
    sum += std::hypot((static_cast<double>(p[i + 1].x) - p[i].x) / kX, (static_cast<double>(p[i + 1].y) - p[i].y) / kX);
  return sum;
}

}  // namespace

// Zeroing also resets the kind to 0, which no row helper uses, so the next write to a row marks it
// as changed even when its value is zero.
void clearRows(ToolTemplate* t) {
  if (t == nullptr) return;
  t->rowCount = 0;
  std::memset(t->rows, 0, sizeof t->rows);
}

// Lays out the rows for the sketch's type with zero values. The order of the calls fixes the
// indices that updateRows relies on: for a line, 0 is the object, 1 the points, 2 to 5 the
// positions, 6 the length and 7 the angle, which makes rowCount 8.
void setUpRows(ToolTemplate* t) {
  if (t == nullptr) return;
  const int32_t type = t->sketch.hdr.type;
  const int32_t cls = egf_TypeClass(type);
  messageRow(t, 0, kObject, 1, static_cast<int32_t>(EGF_XlatOBJTYPEtoSTRID(type)));
  int n = 1;
  auto length = [&](int16_t label) { measureRow(t, n++, label, 1, kUnitLength, 0.0); };
  auto angle = [&](int16_t label) { measureRow(t, n++, label, 1, kUnitDegrees, 0.0); };
  // The polygon layout is tested by type as well as by class. Classes that fail this test keep the
  // object row alone.
  if (cls == ELC_LINE || cls == ELC_ARROW || isPolygonLayout(type) || cls == ELC_POLYGON) {
    integerRow(t, n++, kPoints, 1, 0);
    length(kAbsX);
    length(kAbsY);
    length(kRelX);
    length(kRelY);
    if (cls == ELC_LINE || cls == ELC_ARROW) {
      length(kLength);
      angle(kAngle);
    } else if (isPolygonLayout(type)) {
      length(kLength);
      angle(kAngle);
      angle(kRelAngle);
      length(kPerimeter);
      measureRow(t, n++, kArea, 1, kUnitArea, 0.0);
    } else {
      length(kPerimeter);
      measureRow(t, n++, kArea, 1, kUnitArea, 0.0);
    }
  }
  t->rowCount = n;
  COM_InitMeasurementWnd();
}

// Fills the rows by fixed index and leaves rowCount alone, so setUpRows must have run for the same
// sketch type.
void updateRows(ToolTemplate* t) {
  if (t == nullptr) return;
  const int32_t type = t->sketch.hdr.type;
  const int32_t cls = egf_TypeClass(type);
  // This serves twice: as the shown flag of the rows that need a start point, and as the number of
  // points placed so far.
  const int32_t act = t->actionInProgress != 0 ? 1 : 0;
  const MplPoint p = t->current;
  if (cls == ELC_LINE || cls == ELC_ARROW) {
    const MplPoint first = cls == ELC_LINE ? t->sketch.line.start : t->sketch.arrow.start;
    const double rx = act ? (static_cast<double>(p.x) - first.x) / kX : 0.0;
    const double ry = act ? (static_cast<double>(p.y) - first.y) / kX : 0.0;
    integerRow(t, 1, kPoints, 1, act);
    measureRow(t, 2, kAbsX, 1, kUnitLength, p.x / kX);
    measureRow(t, 3, kAbsY, 1, kUnitLength, p.y / kX);
    measureRow(t, 4, kRelX, act, kUnitLength, rx);
    measureRow(t, 5, kRelY, act, kUnitLength, ry);
    measureRow(t, 6, kLength, act, kUnitLength, std::hypot(rx, ry));
    measureRow(t, 7, kAngle, act, kUnitDegrees, edt_Angle(rx, ry));
    return;
  }
  if (isRectangleShape(type)) {
    // While a rectangle is drawn, the first two scratch points are its opposite corners.
    const auto* pts = reinterpret_cast<const MplPoint*>(t->scratch);
    double rx = 0, ry = 0;
    if (act && pts != nullptr) {
      rx = (static_cast<double>(pts[1].x) - pts[0].x) / kX;
      ry = (static_cast<double>(pts[1].y) - pts[0].y) / kX;
    }
    integerRow(t, 1, kPoints, 1, act);
    measureRow(t, 2, kAbsX, 1, kUnitLength, p.x / kX);
    measureRow(t, 3, kAbsY, 1, kUnitLength, p.y / kX);
    measureRow(t, 4, kRelX, act, kUnitLength, rx);
    measureRow(t, 5, kRelY, act, kUnitLength, ry);
    // The differences keep their sign in the relative rows, but not here, so the direction of the
    // drag does not matter: rx = -2 and ry = 3 give a perimeter of 10 and an area of 6.
    measureRow(t, 6, kPerimeter, act, kUnitLength, 2.0 * (std::fabs(rx) + std::fabs(ry)));
    measureRow(t, 7, kArea, act, kUnitArea, std::fabs(rx * ry));
    return;
  }
  if (isPolygonLayout(type)) {
    uint32_t n = 0;
    const MplPoint* pts = polygonPoints(t, &n);
    double rx = 0, ry = 0, rel = 0, area = 0, perimeter = 0;
    if (act && n > 0) {
      // Unlike the other branches, this one divides as integers and drops the fraction towards
      // zero: 6144 gives 1 and -6144 gives -1. The length and angle rows below are computed from
      // these whole units. The 64-bit subtraction cannot overflow.
      rx = static_cast<double>((int64_t{p.x} - pts[n - 1].x) / 4096);
      ry = static_cast<double>((int64_t{p.y} - pts[n - 1].y) / 4096);
      // The relative angle compares the side being drawn with the last finished one, so it stays 0
      // until there are two points.
      if (n >= 2) {
        const double lx = (static_cast<double>(pts[n - 1].x) - pts[n - 2].x) / kX;
        const double ly = (static_cast<double>(pts[n - 1].y) - pts[n - 2].y) / kX;
        rel = edt_Angle(rx, ry) - edt_Angle(lx, ly);
      }
      // Both use the n stored points; the current point p enters only the relative rows, the
      // length and the angles.
      perimeter = segmentsLength(pts, n);
      area = edt_RingArea(pts, n);
    }
    integerRow(t, 1, kPoints, 1, type == 9 ? static_cast<int32_t>(n) : act);
    measureRow(t, 2, kAbsX, 1, kUnitLength, p.x / kX);
    measureRow(t, 3, kAbsY, 1, kUnitLength, p.y / kX);
    measureRow(t, 4, kRelX, act, kUnitLength, rx);
    measureRow(t, 5, kRelY, act, kUnitLength, ry);
    measureRow(t, 6, kLength, act, kUnitLength, std::hypot(rx, ry));
    measureRow(t, 7, kAngle, act, kUnitDegrees, edt_Angle(rx, ry));
    measureRow(t, 8, kRelAngle, act, kUnitDegrees, rel);
    measureRow(t, 9, kPerimeter, act, kUnitLength, perimeter);
    measureRow(t, 10, kArea, act, kUnitArea, area);
    return;
  }
  // Other polygon types get just these live values; their remaining rows keep the zeros from
  // setUpRows.
  if (cls == ELC_POLYGON) {
    integerRow(t, 1, kPoints, 1, act);
    measureRow(t, 2, kAbsX, 1, kUnitLength, p.x / kX);
    measureRow(t, 3, kAbsY, 1, kUnitLength, p.y / kX);
  }
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

// The result is in degrees from -180 to 180: (1, 1) gives 45 and (0, -1) gives -90. A zero y gives
// 0 whatever x is.
TARVEX_API double edt_Angle(double x, double y) {
  if (y == 0.0) return 0.0;
  return std::atan2(y, x) * 57.29577951654374;
}

// Half the difference of the two cross sums over the closed ring. For a square with corners (0,0),
// (8192,0), (8192,8192), (0,8192), a is 8 and b is 0, so the area is 4. The absolute value makes
// the winding irrelevant, and a repeated first point at the end adds nothing.
TARVEX_API double edt_RingArea(const MplPoint* points, uint32_t count) {
  if (points == nullptr || count < 3) return 0.0;
  double a = 0, b = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MplPoint& p = points[i];
    const MplPoint& q = points[(i + 1) % count];
    a += (static_cast<double>(p.x) / kX) * (static_cast<double>(q.y) / kX);
    b += (static_cast<double>(p.y) / kX) * (static_cast<double>(q.x) / kX);
  }
  return std::fabs((a - b) / 2.0);
}

TARVEX_API int32_t EDT_ObjectMeasure(void* window, ElementRecord* element) {
  // Remembered before window is replaced, since the case without an element differs: a window
  // passed in gets one message row, the active window gets none.
  const bool given = window != nullptr;
  if (!given) window = COM_GetActiveDocwin();
  ToolTemplate* t = templateOf(window);
  if (window == nullptr || t == nullptr) return 0;
  if (element != nullptr) {
    const int32_t type = EGF_GetObjectType(element);
    const int32_t cls = EGF_GetObjectClass(element);
    if (cls == ELC_LINE || cls == ELC_ARROW) {
      MplPoint a{}, b{};
      if (cls == ELC_LINE) {
        const auto* l = reinterpret_cast<const LineElement*>(element);
        a = l->start;
        b = l->end;
      } else {
        const auto* l = reinterpret_cast<const ArrowElement*>(element);
        a = l->start;
        b = l->tip;
      }
      const double rx = (static_cast<double>(b.x) - a.x) / kX, ry = (static_cast<double>(b.y) - a.y) / kX;
      messageRow(t, 0, kObject, 1, static_cast<int32_t>(EGF_XlatOBJTYPEtoSTRID(type)));
      integerRow(t, 1, kPoints, 1, 2);
      // The absolute rows show the start point, and the relative rows lead from there to the end
      // or the arrow's tip.
      measureRow(t, 2, kAbsX, 1, kUnitLength, a.x / kX);
      measureRow(t, 3, kAbsY, 1, kUnitLength, a.y / kX);
      measureRow(t, 4, kRelX, 1, kUnitLength, rx);
      measureRow(t, 5, kRelY, 1, kUnitLength, ry);
      measureRow(t, 6, kLength, 1, kUnitLength, std::hypot(rx, ry));
      measureRow(t, 7, kAngle, 1, kUnitDegrees, edt_Angle(rx, ry));
      t->rowCount = 8;
    } else if (cls == ELC_POLYGON) {
      const auto* g = reinterpret_cast<const PolygonElement*>(element);
      // Without a point array n is 0, so the code below reads no points and the perimeter and area
      // come out as 0.
      const uint32_t n = g->points != nullptr ? g->count : 0;
      messageRow(t, 0, kObject, 1, static_cast<int32_t>(EGF_XlatOBJTYPEtoSTRID(type)));
      integerRow(t, 1, kPoints, 1, static_cast<int32_t>(g->count));
      // Width and height are read from the first two sides, which works only if the first side is
      // horizontal; other rectangles are measured as a ring below. Points (0,0), (8192,0),
      // (8192,4096) give 2 by 1, a perimeter of 6 and an area of 2.
      if (isRectangleShape(type) && n >= 3 && g->points[1].y == g->points[0].y) {
        const MplPoint* p = g->points;
        const double rx = (static_cast<double>(p[1].x) - p[0].x) / kX;
        const double ry = (static_cast<double>(p[2].y) - p[1].y) / kX;
        measureRow(t, 2, kAbsX, 1, kUnitLength, p[0].x / kX);
        measureRow(t, 3, kAbsY, 1, kUnitLength, p[0].y / kX);
        measureRow(t, 4, kRelX, 1, kUnitLength, rx);
        measureRow(t, 5, kRelY, 1, kUnitLength, ry);
        measureRow(t, 6, kPerimeter, 1, kUnitLength, 2.0 * (std::fabs(rx) + std::fabs(ry)));
        measureRow(t, 7, kArea, 1, kUnitArea, std::fabs(rx * ry));
        t->rowCount = 8;
      } else if (isRectangleShape(type) || isPolygonLayout(type)) {
        double perimeter = segmentsLength(g->points, n);
        // Rows 2 and 3 hold perimeter and area here, not the positions they hold while drawing;
        // rowCount 4 ends the list after them.
        measureRow(t, 2, kPerimeter, 1, kUnitLength, perimeter);
        measureRow(t, 3, kArea, 1, kUnitArea, edt_RingArea(g->points, n));
        t->rowCount = 4;
      } else {
        t->rowCount = 2;
      }
    } else {
      // Other classes leave before the window calls, with the rows and rowCount as they were.
      return 0;
    }
  } else if (given) {
    messageRow(t, 0, kObject, 1, 437);
    t->rowCount = 1;
  } else {
    t->rowCount = 0;
  }
  // Comes after every branch has set its rows and rowCount, the same order as in setUpRows.
  COM_InitMeasurementWnd();
  return COM_UpdateMeasurementWnd();
}

}  // extern "C"
