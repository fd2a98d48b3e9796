// The polyline engine: draws a point list with a width, the dash pattern of
// a line style, round caps and round joins, cut to the clip rectangle. The
// pattern state is one per library; every element sets it up afresh and the
// state of the caller is put back when the element is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw.h"
#include "tarvexplat/shapes.h"

namespace tarvex::egf {
namespace {

constexpr double kPi = 3.14159265358979323846;

// std::floor and std::llround for values well inside the 64-bit range
// (widths and pie radials of at most a few ten thousand pixels), worked out
// inline: both are library calls on the processors the build aims at.
// x - trunc(x) is exact here, so these give what the library gives.
inline double floorSmall(double x) {
  const double t = static_cast<double>(static_cast<int64_t>(x));
  return t > x ? t - 1 : t;
}
inline int64_t llroundSmall(double x) {
  const int64_t t = static_cast<int64_t>(x);
  const double f = x - static_cast<double>(t);
  return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

// Aligned to its own size class, so that the state never straddles a page:
// the copies of the element guards were measured several times slower on a
// state that did.
alignas(512) DashState gDash;
static_assert(sizeof(DashState) <= 512);

// A dash record's length in XWORK: the measure converted to dots and
// divided by 1024.
double lengthXwork(int32_t raw, uint32_t unit, const MapRecord* map) {
  Measurement from{};
  from.unit = unit;
  from.value = static_cast<double>(raw);
  Measurement to{};
  to.unit = 0;
  to.value = 0.0;
  if (unit == 0) to.value = from.value;
  else if (MPL_XlatMEAStoMEAS(&from, &to, map) != 0) return 0.0;
  if (!std::isfinite(to.value)) return 0.0;
  return to.value / 1024.0;
}

int32_t xworkToDisplayLength(double xwork, const MapRecord* map) {
  const int32_t work = MPL_ORD_XWORKtoWORK(satd(xwork));
  return map != nullptr ? MPL_SC_WORKtoDISP(work, map) : work;
}

// The next length of the pattern after the one at index, into remaining.
void nextLength(const DashState& s, double& remaining, int& index) {
  // Zero lengths are passed over; the period is above 1, so one is not.
  for (int guard = 0; guard <= s.count; ++guard) {
    remaining = s.lengths[index];
    index = index + 1 < s.count ? index + 1 : 0;
    if (remaining != 0) return;
  }
  remaining = 1;
}

void fetchNext(DashState& s) { nextLength(s, s.remaining, s.index); }

// Consumes a distance of the pattern without drawing.
void consume(DashState& s, double distance) {
  if (!s.active || distance <= 0) return;
  double left = distance;
  const double here = std::fabs(s.remaining);
  if (left < here) {
    s.remaining = s.remaining > 0 ? s.remaining - left : s.remaining + left;
    return;
  }
  left -= here;
  fetchNext(s);
  // A whole period brings the pattern back to the same place.
  if (s.period > 0 && left > s.period) left = std::fmod(left, s.period);
  for (int guard = 0; guard < 4 * kMaxLengths + 4 && left > 0; ++guard) {
    const double r = std::fabs(s.remaining);
    if (left < r) {
      s.remaining = s.remaining > 0 ? s.remaining - left : s.remaining + left;
      return;
    }
    left -= r;
    fetchNext(s);
  }
}

// The display clip in XWORK of the last map and clip converted, kept with
// the pattern state: the elements of a layer, drawn one after another
// through one map and clip, convert it once. Compared byte for byte (the
// map is integers alone), so any change of either converts afresh.
struct ClipMemo {
  bool valid = false;
  MapRecord map;
  MplRect display;
  MplRect xwork;
};
ClipMemo gClipMemo;

// The XWORK rectangle of every point whose display pixel lies in the display
// rectangle. On a reducing view one pixel spans many work units, and the
// corners the rectangle conversion gives stand anywhere in their pixels'
// cells: each edge is moved to the last XWORK value whose pixel is still
// inside, found by halving between the middle and the rectangle converted
// two pixels wider, so that both drawing routes see the whole edge rows.
MplRect cellsInXwork(const MplRect& display, const MapRecord* map) {
  MplRect x{};
  MPL_DISPtoXWORK(&display, &x, map);
  const MplRect d{std::min(display.x0, display.x1), std::max(display.x0, display.x1),
                  std::min(display.y0, display.y1), std::max(display.y0, display.y1)};
  const auto wider = [](int32_t v, int32_t by) { return mpl_Int64ToInt32Sat(int64_t{v} + by); };
  const MplRect outer{wider(d.x0, -2), wider(d.x1, 2), wider(d.y0, -2), wider(d.y1, 2)};
  MplRect w{};
  MPL_DISPtoXWORK(&outer, &w, map);
  const int64_t lo[2] = {std::min(w.x0, w.x1), std::min(w.y0, w.y1)};
  const int64_t hi[2] = {std::max(w.x0, w.x1), std::max(w.y0, w.y1)};
  const int64_t mid[2] = {(int64_t{x.x0} + x.x1) / 2, (int64_t{x.y0} + x.y1) / 2};
  const auto inside = [&](int axis, int64_t v) {
    MplPoint p{static_cast<int32_t>(mid[0]), static_cast<int32_t>(mid[1])};
    (axis == 0 ? p.x : p.y) = static_cast<int32_t>(v);
    MplPoint q{};
    MPL_PT_XWORKtoDISP(&p, &q, map);
    return q.x >= d.x0 && q.x <= d.x1 && q.y >= d.y0 && q.y <= d.y1;
  };
  if (!inside(0, mid[0]) || !inside(1, mid[1])) return x;  // a rectangle too small to search
  int64_t edge[2][2];
  for (int axis = 0; axis < 2; ++axis) {
    // The last value inside toward each end: a stays inside, b outside or at the end.
    for (int end = 0; end < 2; ++end) {
      int64_t a = mid[axis], b = end == 0 ? lo[axis] : hi[axis];
      if (inside(axis, b)) {
        a = b;
      } else {
        while (a - b > 1 || b - a > 1) {
          const int64_t m = a + (b - a) / 2;
          (inside(axis, m) ? a : b) = m;
        }
      }
      edge[axis][end] = a;
    }
  }
  return MplRect{static_cast<int32_t>(edge[0][0]), static_cast<int32_t>(edge[0][1]), static_cast<int32_t>(edge[1][0]),
                 static_cast<int32_t>(edge[1][1])};
}

MplRect clipInXwork(const MplRect& display, const MapRecord* map) {
  ClipMemo& m = gClipMemo;
  if (m.valid && std::memcmp(&m.display, &display, sizeof display) == 0 &&
      std::memcmp(&m.map, map, sizeof(MapRecord)) == 0)
    return m.xwork;
  const MplRect x = cellsInXwork(display, map);
  std::memcpy(&m.map, map, sizeof(MapRecord));
  std::memcpy(&m.display, &display, sizeof display);
  m.xwork = x;
  m.valid = true;
  return x;
}

}  // namespace

void resetEngineState() {
  gDash = DashState{};
  gClipMemo = ClipMemo{};
}

// ---- Pattern set-up ----

int32_t setupPattern(int32_t style, int64_t length, DashRecord* table, const MapRecord* map, uint32_t flags) {
  DashState& s = gDash;
  s.flags = flags;
  s.active = false;
  s.centred = false;
  s.count = 0;
  s.index = 0;
  s.remaining = 0;
  s.period = 0;
  s.startOffset = 0;
  if (style == 0) return 1;
  const DashRecord* rec = EGF_GetDashRecordByStyle(table, style);
  if (rec == nullptr || rec->count == 0) return 1;
  const int n = std::min<int>(rec->count, 40);
  double period = 0;
  for (int i = 0; i < n; ++i) {
    double v = lengthXwork(rec->lengths[i], rec->unit, map);
    if (!(flags & EGF_DASH_XWORK)) v = xworkToDisplayLength(v, map);
    else v = std::trunc(v);
    if (v >= 0 && v < 1) v = 1;
    s.lengths[i] = v;
    period += std::fabs(v);
  }
  int count = n;
  if (count % 2 != 0) s.lengths[count++] = 1;
  if (period <= 1) return 1;
  const double L = static_cast<double>(length);
  if (!(flags & EGF_DASH_NOFIT) && L > 0) {
    const double f = L / (L + period / 2);
    period = 0;
    for (int i = 0; i < count; ++i) {
      s.lengths[i] = std::trunc(s.lengths[i] * f);
      period += std::fabs(s.lengths[i]);
    }
    if (period <= 1) return 1;
  }
  if (flags & EGF_DASH_XWORK) {
    bool gap = false;
    for (int i = 0; i < count; ++i)
      if (s.lengths[i] < 0 && xworkToDisplayLength(-s.lengths[i], map) > 0) gap = true;
    if (!gap) return 1;
  }
  s.count = count;
  s.period = period;
  s.centred = (rec->flags & 1u) != 0;
  s.active = true;
  if (L < period) {
    s.remaining = L + 1;
    s.index = 0;
  } else if (s.centred && (flags & EGF_DASH_NOFIT) && L > 1 && period > 1) {
    s.remaining = std::fmod(std::trunc(L / 2), std::trunc(period / 2)) + std::trunc(s.lengths[0] / 2);
    if (s.remaining == 0) s.remaining = 1;
    s.index = 1 % count;
    s.startOffset = s.remaining;
  } else {
    s.index = 0;
    fetchNext(s);
  }
  return 0;
}

DashGuard::DashGuard() : saved_(gDash) {}
DashGuard::~DashGuard() {
  // The count, index, flags and active switch stay as the element left them.
  DashState& s = gDash;
  const DashState& o = saved_;
  std::copy(std::begin(o.lengths), std::end(o.lengths), std::begin(s.lengths));
  s.remaining = o.remaining;
  s.period = o.period;
  s.startOffset = o.startOffset;
  s.centred = o.centred;
}


// ---- The engine ----
namespace {

struct Engine {
  HDC dc;
  const MapRecord* map;
  bool xwork;
  bool closed;
  int32_t width;      // in the points' units
  int32_t dispWidth;  // pixels
  double clip[4];     // x0, x1, y0, y1 widened
  MplRect view{};     // the display clip rectangle
  bool anyDown = false;
  int32_t cap = 0;
  int32_t join = 0;
  // Thin pieces waiting to be drawn together (pairs of end points), and
  // how: the pen of the fill mode given by value where the context draws
  // pixels; the mode itself and a call sequence per piece on a recording
  // context (made when the first pieces go out, so that the calls come in
  // the order they always had).
  std::vector<POINT>* thin = nullptr;
  DrawTarget* target = nullptr;
  const DisplayBlock* display = nullptr;
  uint32_t colour = 0;
  int32_t fillStyle = 0;
  DrawMode* mode = nullptr;
  bool calls = false;  // the pieces are drawn with calls, in the mode
  bool thinFailed = false;

  // Wide pieces, round ends and joins waiting to be drawn together as one
  // figure (null: each is drawn by its own call), in the order they came.
  static constexpr int kShapes = 64;
  PlatShape* shapes = nullptr;
  int shapeCount = 0;

  void addShape(const PlatShape& s) {
    shapes[shapeCount++] = s;
    if (shapeCount == kShapes) flushShapes();
  }

  // Draws the waiting shapes: together where the context draws pixels,
  // call by call on a recording context.
  void flushShapes() {
    if (shapeCount == 0) return;
    if (!plat_Shapes(dc, shapes, shapeCount)) {
      for (int i = 0; i < shapeCount; ++i) {
        const PlatShape& s = shapes[i];
        if (s.kind == PLAT_SHAPE_POLYGON) Polygon(dc, s.pts, s.count);
        else if (s.kind == PLAT_SHAPE_ELLIPSE) Ellipse(dc, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y);
        else
          Pie(dc, s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y, s.pts[3].x, s.pts[3].y);
      }
    }
    shapeCount = 0;
  }

  // Draws the waiting thin pieces; false when the mode could not be made.
  bool flushThin() {
    if (thin == nullptr) return true;
    std::vector<POINT>& t = *thin;
    if (calls && mode == nullptr) {
      t.clear();
      return false;
    }
    if (!calls) {
      COLORREF pen = 0;
      int32_t rop2 = R2_COPYPEN;
      const bool visible = thinFillPen(dc, colour, fillStyle, display, pen, rop2);
      const int lines = visible ? static_cast<int>(t.size() / 2) : 0;
      if (plat_SolidLinesWithLastPixel(dc, t.data(), lines, pen, rop2)) {
        t.clear();
        return true;
      }
      calls = true;
      mode = EGF_SetFillMode(target, 1, colour, colour, 0, fillStyle, display);
      if (mode == nullptr) return false;
    }
    for (size_t i = 0; i + 1 < t.size(); i += 2) lineWithLastPixel(dc, t[i].x, t[i].y, t[i + 1].x, t[i + 1].y);
    t.clear();
    return true;
  }

  // Thin pieces in XWORK wait here (pairs of end points) for their display
  // points, converted together as toDisplay converts each one; they are
  // then drawn in the order they came.
  static constexpr int kPendingPieces = 64;
  MplPoint* pending = nullptr;  // 2 kPendingPieces points, or null: no waiting
  int pendingPoints = 0;

  void queueThin(double ax, double ay, double bx, double by) {
    pending[pendingPoints++] = MplPoint{satd(ax), satd(ay)};
    pending[pendingPoints++] = MplPoint{satd(bx), satd(by)};
    if (pendingPoints == 2 * kPendingPieces) drainThin();
  }

  void drainThin() {
    POINT d[2 * kPendingPieces];
    toDisplayAll(pending, d, static_cast<size_t>(pendingPoints), map);
    for (int i = 0; i < pendingPoints; i += 2) drawPiece(d[i], d[i + 1]);
    pendingPoints = 0;
  }

  // A thin dashed segment seen whole: the pattern walked with its place
  // held in locals, each dash drawn as a piece. What the general walk gives
  // such a segment (no cuts, and a thin piece has no cap and no join); a
  // centred pattern takes the general walk.
  void thinDashes(DashState& s, double x0, double y0, double x1, double y1, double len) {
    const double dx = x1 - x0, dy = y1 - y0;
    double remaining = s.remaining;
    int index = s.index;
    double pos = 0;
    for (int guard = 0; pos < len && guard < 1000000; ++guard) {
      const double r = std::fabs(remaining);
      const bool down = remaining > 0;
      const double step = std::min(r, len - pos);
      const double end = pos + step;
      if (down) {
        const double fa = pos / len, fb = std::min(end, len) / len;
        if (pending != nullptr) {
          queueThin(x0 + dx * fa, y0 + dy * fa, x0 + dx * fb, y0 + dy * fb);
        } else {
          const POINT pa = disp(x0 + dx * fa, y0 + dy * fa);
          drawPiece(pa, disp(x0 + dx * fb, y0 + dy * fb));
        }
        anyDown = true;
      }
      pos = end;
      if (step >= r) nextLength(s, remaining, index);
      else remaining = down ? remaining - step : remaining + step;
    }
    s.remaining = remaining;
    s.index = index;
    if (pos < len) consume(s, len - pos);
  }

  // The last point converted: a dash running on across a vertex starts
  // where the piece before it ended, so that point is converted once.
  double lastX = NAN, lastY = NAN;
  POINT lastDisp{0, 0};

  POINT disp(double x, double y) {
    if (x == lastX && y == lastY) return lastDisp;
    lastX = x;
    lastY = y;
    if (!xwork) lastDisp = POINT{satd(std::floor(x + 0.5)), satd(std::floor(y + 0.5))};
    else lastDisp = toDisplay(MplPoint{satd(x), satd(y)}, map);
    return lastDisp;
  }

  // Liang-Barsky: the part of the segment inside the clip, as parameters.
  bool clipSegment(double x0, double y0, double x1, double y1, double& t0, double& t1) const {
    t0 = 0;
    t1 = 1;
    // Both ends inside: all of it (what the cuts below give such a segment).
    if (x0 >= clip[0] && x0 <= clip[1] && y0 >= clip[2] && y0 <= clip[3] && x1 >= clip[0] && x1 <= clip[1] &&
        y1 >= clip[2] && y1 <= clip[3])
      return true;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - clip[0], clip[1] - x0, y0 - clip[2], clip[3] - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
    }
    return t0 <= t1;
  }

  // Whether a display box can touch the clip rectangle at all.
  bool meetsView(int64_t l, int64_t t, int64_t r, int64_t b) const {
    return r >= view.x0 && l <= view.x1 && b >= view.y0 && t <= view.y1;
  }

  void drawPiece(POINT a, POINT b) {
    const int w = dispWidth;
    if (w <= 1) {
      if (!inGdiRange(a.x, a.y) || !inGdiRange(b.x, b.y)) return;
      if (thin == nullptr) {
        lineWithLastPixel(dc, a.x, a.y, b.x, b.y);
        return;
      }
      thin->push_back(a);
      thin->push_back(b);
      if (thin->size() >= 2 * static_cast<size_t>(kPointBuffer)) thinFailed = thinFailed || !flushThin();
      return;
    }
    // The half widths across the piece, (w - 1) times the unit normal,
    // from the direction vector; where a half width falls so near a whole
    // pixel that the rounding of the way it is worked out could decide it,
    // it is worked out from the piece's angle as it always was.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len = std::sqrt(dx * dx + dy * dy);
    double u = len > 0 ? (w - 1) * (dy / len) : 0.0;
    double v = len > 0 ? (w - 1) * (dx / len) : double(w - 1);
    auto nearWhole = [](double h) {
      // |h - round(h)|: the distance to the whole number below or above.
      const double f = h - floorSmall(h);
      return f < 1e-7 || 1.0 - f < 1e-7;
    };
    auto half2 = [](double h) { return h + (h >= 0 ? 1.999 : -1.999); };
    if (len > 0 && (nearWhole(u / 2) || nearWhole(v / 2) || nearWhole(half2(u) / 2) || nearWhole(half2(v) / 2))) {
      const double theta = std::atan2(dy, dx);
      u = (w - 1) * std::cos(kPi / 2 - theta);
      v = (w - 1) * std::sin(kPi / 2 - theta);
    }
    const double u2 = half2(u), v2 = half2(v);
    const int64_t hu = static_cast<int64_t>(std::trunc(u / 2)), hv = static_cast<int64_t>(std::trunc(v / 2));
    const int64_t hu2 = static_cast<int64_t>(std::trunc(u2 / 2)), hv2 = static_cast<int64_t>(std::trunc(v2 / 2));
    const int64_t c[4][2] = {{a.x - hu, a.y + hv}, {a.x + hu2, a.y - hv2}, {b.x + hu2, b.y - hv2}, {b.x - hu, b.y + hv}};
    int64_t l = c[0][0], r = c[0][0], t = c[0][1], bt = c[0][1];
    for (const auto& q : c) l = std::min(l, q[0]), r = std::max(r, q[0]), t = std::min(t, q[1]), bt = std::max(bt, q[1]);
    if (!meetsView(l, t, r, bt)) return;
    POINT pts[4];
    for (int i = 0; i < 4; ++i) {
      if (!inGdiRange(c[i][0], c[i][1])) return;
      pts[i] = POINT{static_cast<LONG>(c[i][0]), static_cast<LONG>(c[i][1])};
    }
    // A piece much larger than the view is cut to it first (the cut edges
    // lie outside what can be seen).
    if (r - l > 64 + (view.x1 - view.x0) || bt - t > 64 + (view.y1 - view.y0)) {
      const MplRect box{view.x0 - 2, view.x1 + 2, view.y0 - 2, view.y1 + 2};
      const std::vector<POINT> cut = clipRing(pts, 4, box);
      if (shapes != nullptr) flushShapes();
      if (cut.size() >= 3) Polygon(dc, cut.data(), static_cast<int>(cut.size()));
      return;
    }
    if (shapes != nullptr) {
      addShape(PlatShape{PLAT_SHAPE_POLYGON, 4, {pts[0], pts[1], pts[2], pts[3]}});
      return;
    }
    Polygon(dc, pts, 4);
  }

  void drawCap(POINT p) {
    const int64_t w = dispWidth;
    if (cap != 0 || w < 3) return;
    const int64_t l = p.x - w / 2 + 1, t = p.y - w / 2 + 1, r = p.x + (w + 1) / 2, b = p.y + (w + 1) / 2;
    if (!inGdiRange(l, t) || !inGdiRange(r, b) || !meetsView(l, t, r, b)) return;
    if (shapes != nullptr) {
      addShape(PlatShape{PLAT_SHAPE_ELLIPSE, 0, {POINT{LONG(l), LONG(t)}, POINT{LONG(r), LONG(b)}, POINT{}, POINT{}}});
      return;
    }
    Ellipse(dc, int(l), int(t), int(r), int(b));
  }

  // A pie on the outer side of the vertex v between the segment from prev
  // and the one to next.
  void drawJoin(double px, double py, double vx, double vy, double nx, double ny) {
    if (join != 0 || dispWidth < 2) return;
    drawJoinAt(px, py, vx, vy, nx, ny, disp(vx, vy));
  }

  // The same with the vertex's display point pv given (the start of the
  // piece after it, converted already).
  void drawJoinAt(double px, double py, double vx, double vy, double nx, double ny, POINT pv) {
    if (join != 0 || dispWidth < 2) return;
    if (!inGdiRange(pv.x, pv.y)) return;
    const int64_t w = std::min<int64_t>(dispWidth, 3000);
    // Directions from the vertex along both edges, y up: from the XWORK
    // geometry for XWORK points (display points may coincide; the
    // neighbours' display points are not needed then), from the display
    // points otherwise.
    double e1x, e1y, e2x, e2y;
    if (xwork) {
      e1x = px - vx, e1y = -(py - vy), e2x = nx - vx, e2y = -(ny - vy);
      const MapRecord* m = map;
      if (m != nullptr && MPL_GetMirror(m) != 0) e1x = -e1x, e2x = -e2x;
    } else {
      const POINT pp = disp(px, py), pn = disp(nx, ny);
      e1x = double(pp.x) - pv.x, e1y = -(double(pp.y) - pv.y);
      e2x = double(pn.x) - pv.x, e2y = -(double(pn.y) - pv.y);
    }
    // Lengths by the square root of the sum of squares (the directions are
    // whole numbers of at most 2^33 or unit vectors: nothing overflows or
    // underflows); an end that a last-place difference could move lies
    // near half a pixel and is worked out from the angles below.
    const double l1 = std::sqrt(e1x * e1x + e1y * e1y), l2 = std::sqrt(e2x * e2x + e2y * e2y);
    if (l1 == 0 || l2 == 0) return;
    // The inner bisector, turned to the outer side.
    const double bx = e1x / l1 + e2x / l2, by = e1y / l1 + e2y / l2;
    const double bl = std::sqrt(bx * bx + by * by);
    const bool straight = bl < 1e-9;  // a straight continuation
    const double r = 10.0 * double(w);
    // The pie's radials, at half its angle on both sides of the outer
    // direction: rotations of that direction by the half angle, whose sine
    // and cosine follow from the cosine of the angle between the edges.
    const double u1x = e1x / l1, u1y = e1y / l1, u2x = e2x / l2, u2y = e2y / l2;
    const double c = std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0);
    const double ox = straight ? u1y : -bx / bl, oy = straight ? -u1x : -by / bl;
    // Half of (the turn less the angle between the edges, and 5 degrees).
    const double cq = std::sqrt((1 - c) / 2), sq = std::sqrt((1 + c) / 2);
    constexpr double kC = 0.99904822158185780, kS = 0.043619387365336000;  // cos, sin of 2.5 degrees
    const double ch = cq * kC - sq * kS, sh = sq * kC + cq * kS;
    double cs = r * (ox * ch + oy * sh), ss = r * (oy * ch - ox * sh);
    double ce = r * (ox * ch - oy * sh), se = r * (oy * ch + ox * sh);
    // The square roots lose precision near a straight or a reversed turn:
    // an end that lands near half a pixel is worked out from the angles.
    const double tolerance = 1e-6 * r + 1e-9;
    auto nearHalf = [tolerance](double v) { return std::fabs(std::fabs(v - floorSmall(v)) - 0.5) < tolerance; };
    if (nearHalf(cs) || nearHalf(ss) || nearHalf(ce) || nearHalf(se)) {
      const double a1 = std::atan2(e1y, e1x), a2 = std::atan2(e2y, e2x);
      double diff = std::fabs(a1 - a2);
      if (diff > kPi) diff = 2 * kPi - diff;
      const double outer = straight ? a1 - kPi / 2 : std::atan2(by, bx) + kPi;
      const double half = (std::fabs(diff - kPi) + 5.0 * kPi / 180.0) / 2;
      const double s = outer - half, e = outer + half;
      cs = r * std::cos(s), ss = r * std::sin(s), ce = r * std::cos(e), se = r * std::sin(e);
    }
    const int64_t sx = pv.x + llroundSmall(cs), sy = pv.y - llroundSmall(ss);
    const int64_t ex = pv.x + llroundSmall(ce), ey = pv.y - llroundSmall(se);
    if (sx == ex && sy == ey) return;
    const int64_t l = pv.x - w / 2 + 1, t = pv.y - w / 2 + 1, rr = pv.x + (w + 1) / 2, b = pv.y + (w + 1) / 2;
    if (!meetsView(l, t, rr, b)) return;
    if (shapes != nullptr) {
      addShape(PlatShape{PLAT_SHAPE_PIE,
                         0,
                         {POINT{LONG(l), LONG(t)}, POINT{LONG(rr), LONG(b)}, POINT{sat64(sx), sat64(sy)},
                          POINT{sat64(ex), sat64(ey)}}});
      return;
    }
    Pie(dc, int(l), int(t), int(rr), int(b), sat64(sx), sat64(sy), sat64(ex), sat64(ey));
  }
};

// One segment of the polyline as the pattern walks it: its ends, its
// length, its visible part (as clip parameters and as lengths along it)
// and where it stands in the line.
struct Segment {
  int32_t index;
  bool last;
  bool firstSegment;  // the line's first segment
  double x0, y0, x1, y1;
  double len;
  double t0, t1;
  double visA, visB;
  bool firstPiece = true;
};

// The piece of a segment from a to b along it, kept where it meets the
// visible part: a dash is drawn (with the line's start cap, the join to
// the segment before and the end cap where it takes them), a gap moves on.
void emitPiece(Engine& g, Segment& sg, const MplPoint* points, int32_t count, double a, double b, bool down) {
  const bool cutA = a < sg.visA, cutB = b > sg.visB;
  const double ca = std::max(a, sg.visA), cb = std::min(b, sg.visB);
  if (ca > cb) return;
  if (down) {
    // The ends of a gap are never needed.
    const double len = sg.len, x0 = sg.x0, y0 = sg.y0, x1 = sg.x1, y1 = sg.y1;
    const double fa = len > 0 ? ca / len : 0, fb = len > 0 ? cb / len : 0;
    if (g.pending != nullptr) {
      // A thin piece: no cap, no join.
      g.queueThin(x0 + (x1 - x0) * fa, y0 + (y1 - y0) * fa, x0 + (x1 - x0) * fb, y0 + (y1 - y0) * fb);
      g.anyDown = true;
      sg.firstPiece = false;
      return;
    }
    const POINT pa = g.disp(x0 + (x1 - x0) * fa, y0 + (y1 - y0) * fa);
    const POINT pb = g.disp(x0 + (x1 - x0) * fb, y0 + (y1 - y0) * fb);
    const bool atStart = a == 0 && !cutA && ca == 0 && sg.t0 == 0;
    if (atStart && sg.firstSegment && !g.closed) g.drawCap(pa);
    if (atStart && !sg.firstSegment && g.anyDown && sg.firstPiece) {
      const MplPoint& pp = points[(sg.index + count - 1) % count];
      // The vertex is the piece's start: pa is its display point.
      g.drawJoinAt(pp.x, pp.y, x0, y0, x1, y1, pa);
    }
    g.drawPiece(pa, pb);
    const bool atEnd = b >= len && !cutB && sg.t1 == 1;
    if (atEnd && sg.last && !g.closed) g.drawCap(pb);
    g.anyDown = true;
  }
  sg.firstPiece = false;
}

// The pattern over a segment, from pos to the end of its visible part,
// one dash or gap at a time; what lies beyond is consumed. A centred
// pattern's last dash reaches the line's end.
void walkPattern(Engine& g, DashState& s, Segment& sg, const MplPoint* points, int32_t count, double pos) {
  const double len = sg.len;
  const double stop = std::min(len, sg.visB);
  for (int guard = 0; pos < stop && guard < 1000000; ++guard) {
    double r = std::fabs(s.remaining);
    const bool down = s.remaining > 0;
    if (s.centred && sg.last && !g.closed && down) {
      const double unit = g.xwork ? 4096.0 : 1.0;
      if (len - pos <= s.startOffset + unit) r = std::max(r, len - pos);
    }
    const double step = std::min(r, len - pos);
    emitPiece(g, sg, points, count, pos, pos + step, down);
    pos += step;
    if (step >= std::fabs(s.remaining)) fetchNext(s);
    else s.remaining = down ? s.remaining - step : s.remaining + step;
  }
  if (pos < len) consume(s, len - pos);
}

// One segment of the line: clipped, measured, and drawn whole or in the
// pieces of the pattern. An invisible one only moves the pattern on.
void drawSegment(Engine& g, DashState& s, const MplPoint* points, int32_t count, int32_t i, int32_t segments,
                 bool firstSegment) {
  const MplPoint& p0 = points[i];
  const MplPoint& p1 = points[i + 1 == count ? 0 : i + 1];
  Segment sg{};
  sg.index = i;
  sg.last = i == segments - 1;
  sg.firstSegment = firstSegment;
  sg.x0 = p0.x, sg.y0 = p0.y, sg.x1 = p1.x, sg.y1 = p1.y;
  const bool point = sg.x0 == sg.x1 && sg.y0 == sg.y1;
  double t0 = 0, t1 = 0;
  const bool visible = g.clipSegment(sg.x0, sg.y0, sg.x1, sg.y1, t0, t1);
  // The length serves the pattern and a segment cut by the clip; a whole
  // solid segment runs from end to end (parameters 0 and 1) at any
  // positive length.
  const bool measured = s.active || !visible || t0 != 0 || t1 != 1;
  const double len = point ? 0.0 : measured ? segmentLength(sg.x1 - sg.x0, sg.y1 - sg.y0) : 1.0;
  if (!visible) {
    consume(s, len);
    return;
  }
  if (g.thin != nullptr && s.active && !s.centred && t0 == 0 && t1 == 1 && len > 0) {
    g.thinDashes(s, sg.x0, sg.y0, sg.x1, sg.y1, len);
    return;
  }
  // The pattern runs over the whole segment; pieces are kept where they
  // meet the visible part.
  sg.len = len;
  sg.t0 = t0;
  sg.t1 = t1;
  sg.visA = t0 * len;
  sg.visB = t1 * len;
  double pos = 0;
  if (s.active && sg.visA > 0) {
    consume(s, sg.visA);
    pos = sg.visA;
  }
  if (!s.active) {
    emitPiece(g, sg, points, count, 0, len, true);
  } else {
    walkPattern(g, s, sg, points, count, pos);
  }
}

// The join at the first point of a closed line, between its last segment
// and its first.
void closingJoin(Engine& g, const MplPoint* points, int32_t count) {
  const MplPoint& a = points[count - 1];
  const MplPoint& v = points[0];
  const MplPoint& b = points[1];
  double c0 = 0, c1 = 0;
  if (g.clipSegment(v.x, v.y, v.x, v.y, c0, c1)) g.drawJoin(a.x, a.y, v.x, v.y, b.x, b.y);
}

// The engine's view and clip: the display's clip rectangle, in XWORK for
// XWORK points, widened by the line's width (which is below the GDI range
// here).
void setClip(Engine& g, const MapRecord* map, const DisplayBlock* display) {
  MplRect c = clipRect(display);
  g.view = MplRect{std::min(c.x0, c.x1), std::max(c.x0, c.x1), std::min(c.y0, c.y1), std::max(c.y0, c.y1)};
  if (g.xwork && map != nullptr && display != nullptr) c = clipInXwork(c, map);
  const double widen = g.xwork && g.dispWidth > 0 ? std::min<double>(g.width, double(g.width) / g.dispWidth * 2 * (kGdiLimit + 1))
                                                  : std::min<double>(g.width, 2 * (kGdiLimit + 1));
  g.clip[0] = double(std::min(c.x0, c.x1)) - widen;
  g.clip[1] = double(std::max(c.x0, c.x1)) + widen;
  g.clip[2] = double(std::min(c.y0, c.y1)) - widen;
  g.clip[3] = double(std::max(c.y0, c.y1)) + widen;
}

}  // namespace

int32_t drawPolylineEngine(DrawTarget* target, const MplPoint* points, int32_t count, int32_t width,
                           uint32_t colour, int32_t rop, int32_t cap, int32_t join, void* cadLayer,
                           const MapRecord* map, const DisplayBlock* display) {
  if (target == nullptr || target->dc == nullptr || points == nullptr || count < 2) return -1;
  DashState& s = gDash;
  Engine g{};
  g.dc = target->dc;
  g.map = map;
  g.xwork = (s.flags & EGF_DASH_XWORK) != 0;
  g.closed = (s.flags & EGF_DASH_CLOSED) != 0 && count > 2;
  g.cap = cap;
  g.join = join;
  g.width = std::max(0, width);
  g.dispWidth = g.xwork ? displayWidth(g.width, map) : g.width;
  if (thinLines(display)) g.dispWidth = std::min(g.dispWidth, 1);
  // A piece wider than the GDI range on both sides of its axis can never be
  // drawn: such a width draws nothing.
  if (g.dispWidth > 2 * (kGdiLimit + 1)) {
    consume(s, static_cast<double>(pathLength(points, static_cast<size_t>(count), g.closed)));
    return 0;
  }
  setClip(g, map, display);
  colour = effectiveColour(colour, cadLayer);
  const int32_t style = (rop == 0 && colour == 0) ? 2 : rop == 0 ? 1 : rop == 2 ? 5 : 3;
  // Thin pieces (nothing else is drawn between them: caps and joins need a
  // width) go to GDI together, without a mode where the context draws
  // pixels; wider ones are drawn in the fill mode.
  TARVEX_FAST_TLS static thread_local std::vector<POINT> thinBuffer;
  ScratchPoints<POINT> thinPieces(thinBuffer);
  DrawMode* mode = nullptr;
  MplPoint pendingPoints[2 * Engine::kPendingPieces];
  if (g.dispWidth <= 1) {
    if (!modeAvailable()) return -1;
    g.thin = &thinPieces.points;
    if (g.xwork) g.pending = pendingPoints;
    g.target = target;
    g.display = display;
    g.colour = colour;
    g.fillStyle = style;
  } else {
    mode = EGF_SetFillMode(target, 1, colour, colour, 0, style, display);
    if (mode == nullptr) return -1;
  }
  // The pieces of a wide line, its ends and joins, go out as one figure.
  PlatShape shapeBuffer[Engine::kShapes];
  if (g.dispWidth > 1) g.shapes = shapeBuffer;

  const int32_t segments = g.closed ? count : count - 1;
  bool firstSegment = true;
  for (int32_t i = 0; i < segments; ++i) {
    const MplPoint& p0 = points[i];
    const MplPoint& p1 = points[i + 1 == count ? 0 : i + 1];
    // A repeated point of a line of more than two is passed over.
    if (p0.x == p1.x && p0.y == p1.y && count > 2) continue;
    drawSegment(g, s, points, count, i, segments, firstSegment);
    firstSegment = false;
  }
  if (g.closed && g.anyDown && count > 2) closingJoin(g, points, count);
  if (g.shapes != nullptr) g.flushShapes();
  if (g.thin != nullptr) {
    if (g.pending != nullptr) g.drainThin();
    if (g.thinFailed || !g.flushThin()) return -1;
    mode = g.mode;
  }
  EGF_ResetMode(target, mode);
  return 0;
}

}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

TARVEX_API int32_t EGF_SetTVLineStyle(int32_t style, int64_t length, DashRecord* table, const MapRecord* map,
                                      uint32_t flags) {
  return setupPattern(style, length, table, map, flags);
}

TARVEX_API int32_t EGF_SetIMLineStyle(int32_t style, int64_t length, DashRecord* table, const MapRecord* map,
                                      uint32_t flags) {
  return setupPattern(style, length, table, map, flags);
}

TARVEX_API int32_t EGF_DrwPolylineSegments(DrawTarget* target, const MplPoint* points, int32_t count, int32_t width,
                                           uint32_t colour, int32_t rop, int32_t cap, int32_t join, void* cadLayer,
                                           const MapRecord* map, const DisplayBlock* display) {
  return drawPolylineEngine(target, points, count, width, colour, rop, cap, join, cadLayer, map, display);
}

}  // extern "C"
