// The IGES drawing engine: walks from an entity to what it refers to
// (constituents, definitions, views, matrices), keeps the transformation in
// force, sets colour and line style per entity and cuts curves into
// straight segments. Pass 1 only gathers the extents; in pass 2 every move
// and draw goes to the output adapter's polyline pen.
//
// Entities that refer to each other in a cycle (a definition holding an
// instance of itself) end at the first repeated entity, and nesting is
// capped, so a hostile file cannot recurse without end.
#include <algorithm>
#include <cmath>

#include "iges.h"
#include "tarvex_messages.h"

namespace tarvex::iges {
namespace {

// Slightly above 2*pi (6.2831853072), while angleOf wraps with 2 * M_PI. A full turn therefore
// overlaps its start by less than a billionth of a radian.
constexpr double kTwoPi = 6.283185308;
constexpr size_t kMaxNesting = 64;
// Entities one pass draws at most (instances of instances of arrays).
constexpr int64_t kMaxDrawn = 2000000;
// Segments a curve is cut into are bounded: a hostile parameter range
// cannot make a loop without end.
constexpr int kMaxSteps = 1 << 16;

// Tracks the box of pen positions in s. Non-finite values are dropped here, because one infinity
// would stretch the box for the rest of the pass.
void addExtent(Session& s, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  s.minX = std::min(s.minX, x);
  s.minY = std::min(s.minY, y);
  s.maxX = std::max(s.maxX, x);
  s.maxY = std::max(s.maxY, y);
}

// Takes a point already transformed by drawTo. The segment is stored before penX and penY change,
// since the old pen position is its start.
void draw3d(Session& s, double x, double y) {
  if (s.recording) s.segments.push_back({s.penX, s.penY, x, y});
  s.penX = x;
  s.penY = y;
  addExtent(s, x, y);
  if (s.mode == 2) penPolyline(s, x, y, 1);
}

using Handler = void (*)(Session&, DirEntry&);

// The start point alone fixes the radius; the end point gives just an angle. With centre (0,0) and
// start (3,4) the radius is 5, whatever the distance of the end point.
void draw100(Session& s, DirEntry& e) {
  const P100* p = e.as<P100>();
  const double cx = p->centre.x.value, cy = p->centre.y.value;
  const double r = std::hypot(p->start.x.value - cx, p->start.y.value - cy);
  arc(s, cx, cy, p->zt.value, r, angleOf(p->start.x.value - cx, p->start.y.value - cy),
      angleOf(p->end.x.value - cx, p->end.y.value - cy));
}

// Passing false sends each constituent through drawEntity, so it is tested against the views
// itself. That is why drawEntity parks the view matrix for type 102 instead of composing it.
void draw102(Session& s, DirEntry& e) {
  for (const IntCell& c : e.as<P102>()->items) drawByNumber(s, c.value, false);
}

void draw104(Session& s, DirEntry& e) {
  const P104* p = e.as<P104>();
  const double A = p->a.value, B = p->b.value, C = p->c.value, D = p->d.value, E = p->e.value, F = p->f.value;
  const double z = p->zt.value;
  int form = e.form.value;
  // With no cross or linear terms, a conic of form 0 is A*x^2 + C*y^2 + F = 0 and takes the
  // ellipse branch.
  if (form == 0 && B == 0 && D == 0 && E == 0) form = 1;
  const double x1 = p->start.x.value, y1 = p->start.y.value, x2 = p->end.x.value, y2 = p->end.y.value;
  if (form == 1) {
    if (A == 0 || C == 0 || -F / A < 0 || -F / C < 0) return;
    // Half axes of the ellipse: A=1, C=4, F=-4 gives a=2 and b=1. The test above has already
    // excluded a zero divisor and a negative root.
    const double a = std::sqrt(-F / A), b = std::sqrt(-F / C);
    if (!(a > 0) || !(b > 0)) return;
    // Scaling x by b/a turns the point into (b*cos t, b*sin t), so angleOf yields the curve
    // parameter t and not the geometric angle. Equal parameters mean a full ellipse.
    const double t1 = angleOf(x1 * b / a, y1), t2 = angleOf(x2 * b / a, y2);
    double sweep = t2 - t1;
    if (sweep <= 0) sweep += kTwoPi;
    if (t1 == t2) sweep = kTwoPi;
    const double quarter = (a + b) / 4;
    // The step shrinks as the ellipse grows, keeping chords about equally long. For a=2, b=1 the
    // quarter is 0.75, the step asin(0.02083) = 0.0208, and a full turn takes about 302 steps.
    // Very small ellipses use the whole sweep as one step.
    double step = quarter < 0.015625 ? sweep : std::asin(std::min(1.0, 0.015625 / quarter));
    if (!(step > 0)) step = sweep;
    // The while loop has no counter of its own; this lower limit on the step is what keeps it
    // within about kMaxSteps rounds.
    step = std::max(step, sweep / kMaxSteps);
    double t = t1;
    moveTo(s, a * std::cos(t1), b * std::sin(t1), z);
    while (sweep > 0 && !s.exhausted()) {
      sweep -= step;
      drawTo(s, a * std::cos(t), b * std::sin(t), z);
      t += step;
    }
    // The loop stops short of t2, so the last stroke lands exactly on the end parameter.
    drawTo(s, a * std::cos(t2), b * std::sin(t2), z);
  } else if (form == 2) {
    if (C == 0) return;
    // b squared, with the sign chosen by the axis on which the hyperbola opens: A=1, C=-4, F=-4
    // has A*F < 0 and C*F > 0, so v = F/C = 1.
    const double v = (A * F >= 0 || C * F <= 0) ? -F / C : F / C;
    if (!(v > 0)) return;
    const double b = std::sqrt(v);
    const double d = 0.04363323129722222;
    double x = x1, y = y1;
    moveTo(s, x, y, z);
    for (int i = 0; i < kMaxSteps && !s.exhausted(); ++i) {
      // Advances x = a*sec(t), y = b*tan(t) by the angle d using the addition formulas, so neither
      // a nor t is needed. Both new values depend on the old x and y, which must stay unchanged
      // until the two are computed.
      const double nx = x * b / (std::cos(d) * b - y * std::sin(d));
      const double ny = (y + std::tan(d) * b) * b / (b - y * std::tan(d));
      // The walk goes upwards in y. It ends before reaching y2, and also when y stops rising,
      // which happens when the tangent crosses an asymptote and changes sign.
      if (!std::isfinite(nx) || !std::isfinite(ny) || ny >= y2 || ny <= y) break;
      x = nx;
      y = ny;
      drawTo(s, x, y, z);
    }
    drawTo(s, x2, y2, z);
  } else if (form == 3) {
    const double pp = A == 0 ? D : E;
    const double dy = pp / 4 * 0.08726646259444444, second = pp / 4 * 0.0019038588734368927;
    if (dy == 0) return;
    for (int side = 0; side < 2; ++side) {
      const double limit = std::fabs(side == 0 ? x1 : x2);
      const double step = side == 0 ? dy : -dy;
      double x = 0, y = 0, inc = 0;
      moveTo(s, 0, 0, z);
      // Draws one branch from the vertex at the origin. The increment of x itself grows, so after
      // n steps x is second*n*(n+1)/2 while y is n*step, which traces a parabola without a square
      // root. The stroke after the loop joins the branch to its given end point.
      for (int i = 0; i < kMaxSteps && !s.exhausted(); ++i) {
        inc += second;
        x += inc;
        y += step;
        if (std::fabs(x) > limit) break;
        drawTo(s, std::fabs(x), y, z);
      }
      if (side == 0)
        drawTo(s, x1, y1, z);
      else
        drawTo(s, x2, y2, z);
    }
  }
}

void draw106(Session& s, DirEntry& e) {
  const P106* p = e.as<P106>();
  const int form = e.form.value;
  const auto& pts = p->points;
  // With flag 1 the points share the depth zt, and the z cells of the points are not read.
  const bool flat = p->ip.value == 1;
  auto z = [&](size_t i) { return flat ? p->zt.value : pts[i].z.value; };
  // These forms are one connected polyline; the forms in the next branch are separate strokes, one
  // for each pair of points. Other forms draw nothing.
  if (form == 11 || form == 63 || form == 12 || form == 13) {
    for (size_t i = 0; i < pts.size(); ++i) {
      if (i == 0)
        moveTo(s, pts[i].x.value, pts[i].y.value, z(i));
      else
        drawTo(s, pts[i].x.value, pts[i].y.value, z(i));
    }
  } else if (form == 20 || form == 21 || (form >= 31 && form <= 38) || form == 40) {
    // Form 40 leaves out its first point: five points give the strokes 1-2 and 3-4, counted from
    // 0. An unpaired last point is ignored.
    for (size_t i = form == 40 ? 1 : 0; i + 1 < pts.size(); i += 2) {
      moveTo(s, pts[i].x.value, pts[i].y.value, z(i));
      drawTo(s, pts[i + 1].x.value, pts[i + 1].y.value, z(i + 1));
    }
  }
}

void draw110(Session& s, DirEntry& e) {
  if (e.form.value != 0) return;
  const P110* p = e.as<P110>();
  moveTo(s, p->start.x.value, p->start.y.value, p->start.z.value);
  drawTo(s, p->end.x.value, p->end.y.value, p->end.z.value);
}

void draw112(Session& s, DirEntry& e) {
  const P112* p = e.as<P112>();
  // A negative count becomes 0. One block more than the number of segments is required, because
  // the block after the last segment holds the end point.
  const size_t n = static_cast<size_t>(std::max(p->n.value, 0));
  if (p->coef.size() < n + 1 || p->breaks.size() < n + 1) return;
  for (size_t k = 0; k < n; ++k) {
    const auto& c = p->coef[k];
    moveTo(s, c[0], c[1], c[2]);
    // The parameter restarts at 0 in each segment. Breaks 0 and 2 give dt = 1/32, and i = 64
    // reaches t = 2, the segment's end. The cubic is evaluated from its highest coefficients,
    // stored at indices 9 to 11, down to the constant ones at 0 to 2.
    const double dt = (p->breaks[k + 1].value - p->breaks[k].value) / 64;
    for (int i = 0; i <= 64; ++i) {
      const double t = i * dt;
      double v[3];
      for (int a = 0; a < 3; ++a)
        v[a] = ((c[static_cast<size_t>(9 + a)] * t + c[static_cast<size_t>(6 + a)]) * t + c[static_cast<size_t>(3 + a)]) * t +
               c[static_cast<size_t>(a)];
      drawTo(s, v[0], v[1], v[2]);
    }
  }
  const auto& end = p->coef[n];
  drawTo(s, end[0], end[1], end[2]);
}

// De Boor's recursion at u of degree m over the knots (weights when not
// polynomial).
std::array<double, 3> bspline(const P126& p, double u) {
  const int k = p.k.value, m = p.m.value;
  const bool rational = p.prop3.value != 1;
  const auto& t = p.knots;
  int span = 0;
  // Finds the last knot not above u; this relies on the knots being in ascending order.
  for (int i = 0; i < static_cast<int>(t.size()) && t[static_cast<size_t>(i)] <= u; ++i) span = i;
  // Keeps the span where m + 1 control points exist. With k = m = 3 and knots 0,0,0,0,1,1,1,1 the
  // search gives 7 for u = 1, and the clamp brings it back to 3, so the curve's end can be
  // evaluated.
  span = std::clamp(span, m, std::max(m, k));
  std::vector<std::array<double, 4>> d(static_cast<size_t>(m + 1));
  for (int j = 0; j <= m; ++j) {
    const int idx = span - m + j;
    const size_t i = static_cast<size_t>(std::clamp(idx, 0, k));
    const double w = rational && i < p.weights.size() ? p.weights[i] : 1.0;
    const auto& c = i < p.control.size() ? p.control[i] : std::array<double, 3>{};
    // Coordinates are multiplied by the weight and the weight is carried as a fourth component, so
    // the rational case needs just one division at the end.
    d[static_cast<size_t>(j)] = {c[0] * w, c[1] * w, c[2] * w, w};
  }
  // Each round blends neighbours in place. The inner loop runs downwards because d[j] needs d[j -
  // 1] from the previous round; upwards it would read a value already replaced.
  for (int r = 1; r <= m; ++r)
    for (int j = m; j >= r; --j) {
      const int i = span - m + j;
      const double lo = i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)] : 0;
      const int hiIdx = i + m - r + 1;
      const double hi = hiIdx >= 0 && static_cast<size_t>(hiIdx) < t.size() ? t[static_cast<size_t>(hiIdx)] : lo;
      // Repeated knots make the interval empty. An alpha of 0 then takes the left neighbour and
      // avoids a division by zero.
      const double alpha = hi != lo ? (u - lo) / (hi - lo) : 0.0;
      for (int a = 0; a < 4; ++a)
        d[static_cast<size_t>(j)][static_cast<size_t>(a)] =
            (1 - alpha) * d[static_cast<size_t>(j - 1)][static_cast<size_t>(a)] + alpha * d[static_cast<size_t>(j)][static_cast<size_t>(a)];
    }
  const auto& q = d[static_cast<size_t>(m)];
  const double w = q[3] > 0 ? q[3] : 1.0;
  return {q[0] / w, q[1] / w, q[2] / w};
}

void draw126(Session& s, DirEntry& e) {
  const P126* p = e.as<P126>();
  const int k = p->k.value, m = p->m.value;
  // bspline reads control points up to k and knots up to k + m + 1, so shorter lists draw nothing.
  // The limit on m also bounds the table built for each point.
  if (k < 0 || m < 0 || m > 64 || p->control.size() < static_cast<size_t>(k) + 1 ||
      p->knots.size() < static_cast<size_t>(k + m) + 2)
    return;
  const double v0 = p->v0.value, v1 = p->v1.value;
  if (!(v1 > v0)) return;
  double span = v1 - v0, step = span;
  int halvings = 0;
  do {
    step /= 2;
    ++halvings;
  } while (step > 0.05 && halvings < 64);
  // Limits the curve to 128 segments. A range of 1 is halved 5 times to 0.03125, giving 32
  // segments; a range of 10 needs 8 halvings to get under 0.05 and uses 10/128 = 0.078 instead.
  if (halvings >= 8) step = span / 128;
  bool first = true;
  for (int i = 0; i < kMaxSteps && !s.exhausted(); ++i) {
    // Computed from i and not summed up, so rounding errors do not accumulate. The end v1 is left
    // to the stroke after the loop.
    const double u = v0 + i * step;
    if (!(u < v1)) break;
    s.work += int64_t{m + 1} * (m + 1);  // de Boor's recursion at this point
    const auto q = bspline(*p, u);
    if (first)
      moveTo(s, q[0], q[1], q[2]);
    else
      drawTo(s, q[0], q[1], q[2]);
    first = false;
  }
  const auto q = bspline(*p, v1);
  drawTo(s, q[0], q[1], q[2]);
}

// Passing true uses drawChild: the views were already dealt with for the entity that led here, and
// testing them again would draw the members once more per view.
void draw308(Session& s, DirEntry& e) {
  for (const IntCell& c : e.as<P308>()->entities) drawByNumber(s, c.value, true);
}

void draw402(Session& s, DirEntry& e) {
  const P402* p = e.as<P402>();
  // Just these forms hold members to draw. Forms 3 and 4 list views and are consulted by
  // visibleIn; as entities of their own they draw nothing.
  switch (e.form.value) {
    case 1: case 7: case 14: case 15:
      for (const IntCell& c : p->members) drawByNumber(s, c.value, true);
      break;
    case 16:
      // The members after the three integers: as many as the second counts.
      for (size_t i = 3; i < p->members.size(); ++i) drawByNumber(s, p->members[i].value, true);
      break;
    default: break;
  }
}

void draw404(Session& s, DirEntry& e) {
  for (const IntCell& c : e.as<P404>()->annotations) drawByNumber(s, c.value, true);
}

// Changes s.current without a push, because drawEntity and drawChild save and restore it around
// the handler. A scale that was not given counts as 1.
void draw408(Session& s, DirEntry& e) {
  const P408* p = e.as<P408>();
  const double sc = p->scale.status == kGiven ? p->scale.value : 1.0;
  composeTRS(s, p->translation.x.value, p->translation.y.value, p->translation.z.value, sc, sc, sc);
  drawByNumber(s, p->definition.value, true);
}

bool listed(const std::vector<IntCell>& list, int32_t position) {
  for (const IntCell& c : list)
    if (c.value == position) return true;
  return false;
}
// An empty list draws every position. Otherwise flag 0 draws the listed positions and flag 1 those
// not listed; with another flag nothing is drawn.
bool drawn(const std::vector<IntCell>& list, int32_t flag, int32_t position) {
  if (list.empty()) return true;
  const bool in = listed(list, position);
  return (in && flag == 0) || (!in && flag == 1);
}

void draw412(Session& s, DirEntry& e) {
  const P412* p = e.as<P412>();
  const int64_t columns = std::clamp(p->columns.value, 0, 4096), rows = std::clamp(p->rows.value, 0, 4096);
  // Bounds the product as well, since two counts of 4096 would pass their own limits and still ask
  // for 16 million instances.
  if (columns * rows > 65536) return;
  const double sc = p->scale.status == kGiven ? p->scale.value : 1.0;
  int32_t position = 0;
  for (int64_t j = 0; j < columns && !s.exhausted(); ++j)
    for (int64_t k = 0; k < rows && !s.exhausted(); ++k) {
      // Positions count from 1, with rows running fastest: with 3 rows, the first cell of the
      // second column is 4. The count advances before the test, so skipped cells keep their
      // number.
      ++position;
      if (!drawn(p->positions, p->flag.value, position)) continue;
      push(s);
      composeTRS(s, p->origin.x.value + j * p->dx.value, p->origin.y.value + k * p->dy.value, p->origin.z.value, sc,
                 sc, sc);
      composeRotZ(s, p->angle.value);
      drawByNumber(s, p->definition.value, true);
      pop(s);
    }
}

// Places instances on a circle. With radius 2, start 0 and delta pi/2, the second lands at (0,2)
// from the centre. Instances are moved but not turned; push and pop keep one placement from adding
// to the next.
void draw414(Session& s, DirEntry& e) {
  const P414* p = e.as<P414>();
  const int32_t count = std::clamp(p->count.value, 0, 65536);
  for (int32_t i = 1; i <= count && !s.exhausted(); ++i) {
    if (!drawn(p->positions, p->flag.value, i)) continue;
    const double theta = p->start.value + (i - 1) * p->delta.value;
    push(s);
    composeTRS(s, p->centre.x.value + p->radius.value * std::cos(theta),
               p->centre.y.value + p->radius.value * std::sin(theta), p->centre.z.value, 1.0, 1.0, 1.0);
    drawByNumber(s, p->definition.value, true);
    pop(s);
  }
}

void draw420(Session& s, DirEntry& e) {
  const P420* p = e.as<P420>();
  // Each axis falls back to 1 on its own, so a record may give just one of the three scales.
  auto scale = [](const RealCell& c) { return c.status == kGiven ? c.value : 1.0; };
  composeTRS(s, p->translation.x.value, p->translation.y.value, p->translation.z.value, scale(p->scale.x),
             scale(p->scale.y), scale(p->scale.z));
  drawByNumber(s, p->definition.value, true);
}

void drawNothing(Session&, DirEntry&) {}

struct DrawRow {
  int32_t type;
  Handler draw;
};
// A type needs a row here to be drawn. The handlers dereference their parameter record without a
// test and rely on prepare having checked that it exists.
constexpr DrawRow kDrawTable[] = {
    {0, drawNothing},         {100, draw100},        {102, draw102},        {104, draw104},
    {106, draw106},           {110, draw110},        {112, draw112},        {116, drawNothing},
    {126, draw126},           {202, drawAnnotation}, {206, drawAnnotation}, {210, drawAnnotation},
    {212, drawNote},          {214, drawLeader},     {216, drawAnnotation}, {218, drawAnnotation},
    {220, drawAnnotation},    {222, drawAnnotation}, {228, drawAnnotation}, {230, drawSectionedArea},
    {308, draw308},           {320, draw308},        {402, draw402},        {404, draw404},
    {408, draw408},           {412, draw412},        {414, draw414},        {420, draw420},
};

// The handler of a type: null for type 0 and every type outside the table.
Handler handlerOf(int32_t type) {
  // Starting at 1 passes over the row for type 0, which is what makes that type return null.
  for (size_t i = 1; i < std::size(kDrawTable); ++i)
    if (kDrawTable[i].type == type) return kDrawTable[i].draw;
  return nullptr;
}

// Whether the record a handler reads is there (an entity of a known type
// whose parameters could not be read has none).
bool hasParams(const DirEntry& e) { return e.type == 116 || e.params != nullptr; }

// The entity is visible in the view: its own view field, or an
// associativity of views (form 3 or 4) that lists it; form 4 gives the
// entity that view's attributes.
bool visibleIn(Session& s, DirEntry& e, const ViewNode& v) {
  const int32_t field = e.view.value;
  // Field 0 means visible in all views. Other values that do not name this view are looked up by
  // absolute value as a possible associativity.
  if (field == 0 || field == v.number) return true;
  DirEntry a;
  fetchEntity(s, std::abs(field), a);
  const P402* p = a.as<P402>();
  bool visible = false;
  if (a.type == 402 && p != nullptr && (a.form.value == 3 || a.form.value == 4)) {
    for (size_t i = 0; i < p->views.size(); ++i) {
      if (p->views[i].value != v.number) continue;
      visible = true;
      // Overrides the attributes prepare has set from the entity itself, so it must run after
      // prepare. Pass 1 has no output to style.
      if (a.form.value == 4 && i < p->fonts.size() && s.mode == 2)
        applyAttributes(s, e, p->fonts[i].value, p->colours[i].value);
      break;
    }
  }
  freeEntity(a);
  return visible;
}

// The surfaces, solids and their topology, which no handler draws: the
// name of the kind as the register counts it (the standard's name and the
// type number), or null for a kind that is drawn (or is no geometry).
const char* notDrawnKind(int32_t type) {
  // Consulted just for types without a handler, so a type that gains a row in kDrawTable is no
  // longer counted even if it stays listed here.
  switch (type) {
    case 108: return "Plane (108)";
    case 114: return "Parametric Spline Surface (114)";
    case 118: return "Ruled Surface (118)";
    case 120: return "Surface of Revolution (120)";
    case 122: return "Tabulated Cylinder (122)";
    case 128: return "Rational B-Spline Surface (128)";
    case 140: return "Offset Surface (140)";
    case 143: return "Bounded Surface (143)";
    case 144: return "Trimmed Surface (144)";
    case 150: return "Block (150)";
    case 152: return "Right Angular Wedge (152)";
    case 154: return "Right Circular Cylinder (154)";
    case 156: return "Right Circular Cone Frustum (156)";
    case 158: return "Sphere (158)";
    case 160: return "Torus (160)";
    case 162: return "Solid of Revolution (162)";
    case 164: return "Solid of Linear Extrusion (164)";
    case 168: return "Ellipsoid (168)";
    case 180: return "Boolean Tree (180)";
    case 184: return "Solid Assembly (184)";
    case 186: return "Manifold Solid B-Rep Object (186)";
    case 190: return "Plane Surface (190)";
    case 192: return "Right Circular Cylindrical Surface (192)";
    case 194: return "Right Circular Conical Surface (194)";
    case 196: return "Spherical Surface (196)";
    case 198: return "Toroidal Surface (198)";
    case 430: return "Solid Instance (430)";
    case 510: return "Face (510)";
    case 514: return "Shell (514)";
    default: return nullptr;
  }
}

// Looks up the handler, adds the entity's own matrix to s.current and sets its attributes. The
// caller must push before and pop after, whatever the result; false means the entity is not to be
// drawn.
bool prepare(Session& s, DirEntry& e, Handler* handler) {
  *handler = handlerOf(e.type);
  // Surfaces and solids have no drawing: each one the drawing pass meets
  // (on its own or as a member of a group) is counted by its kind, so that
  // the user learns what the drawing holds that is not shown.
  if (*handler == nullptr && s.mode == 2)
    if (const char* kind = notDrawnKind(e.type)) efl_NoteMissingItem(MSG_UNSUPPORTED_OBJECTS, kind);
  if (*handler == nullptr || !hasParams(e)) return false;
  if (e.matrix.value != 0) {
    DirEntry m;
    fetchEntity(s, std::abs(e.matrix.value), m);
    // A reference to something other than a 124 record leaves the transformation as it is.
    if (const P124* p = m.as<P124>(); p != nullptr && m.type == 124) compose(s, p->matrix);
    freeEntity(m);
  }
  if (s.mode == 2) applyAttributes(s, e, e.lineFont.value, e.colour.value);
  return true;
}

}  // namespace

// Resolves line font and colour and passes them to the output adapter. Zero or positive values are
// direct numbers, with font 0 taken as 1; negative ones refer to a definition entity.
void applyAttributes(Session& s, const DirEntry& e, int32_t lineFont, int32_t colour) {
  int32_t font = lineFont == 0 ? 1 : lineFont;
  if (font < 0) {
    DirEntry d;
    readDirEntry(s, -font, d);
    font = d.lineFont.value;
  }
  // Comes after the font is resolved so that a blanked entity overrides both its own font and one
  // taken from a definition.
  if (e.blank.value == 1) font = -1;
  setLineStyle(s, font);
  int32_t number = colour;
  if (number < 0) {
    DirEntry d;
    fetchEntity(s, -number, d);
    number = d.colour.value;
    if (number == 0) {
      const P314* p = d.as<P314>();
      const bool r = p != nullptr && p->red.value >= 50, g = p != nullptr && p->green.value >= 50,
                 b = p != nullptr && p->blue.value >= 50;
      // Indexed by red = 1, green = 2, blue = 4, each counted as on from 50 upwards. Red 80, green
      // 60, blue 10 gives index 3 and colour 5. Without a colour record the index is 0, so colour
      // 1 results.
      static constexpr int32_t kByMix[8] = {1, 2, 3, 5, 4, 6, 7, 8};
      number = kByMix[(r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0)];
    }
    freeEntity(d);
  }
  setColour(s, number);
}

// Clears what belongs to one pass. s.work is left alone because its limit covers the whole read,
// while s.drawn counts the entities of a single pass.
void resetPass(Session& s, int mode) {
  s.mode = mode;
  s.minX = s.minY = 999;
  s.maxX = s.maxY = -999;
  s.views.clear();
  s.stack.clear();
  s.current = Matrix::identity();
  s.viewMatrix = Matrix::identity();
  s.drawing.clear();
  s.drawn = 0;
  s.segments.clear();
  s.recording = false;
}

void push(Session& s) { s.stack.push_back(s.current); }
void pop(Session& s) {
  if (s.stack.empty()) return;
  s.current = s.stack.back();
  s.stack.pop_back();
}

// The result acts as the current transformation first and the operand second. The operand is laid
// out as a 124 entity holds it, but s.current keeps its 3x3 part transposed; transform reads it
// that way, so the two must change together.
void compose(Session& s, const Matrix& operand) {
  const Matrix& p = s.current;
  // Built apart from s.current, because p refers to s.current and its old values are needed until
  // the last element is done.
  Matrix out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += p.r(i, k) * operand.r(j, k);
      out.m[static_cast<size_t>(4 * i + j)] = v;
    }
  }
  // The old translation goes through the operand's rotation and then gains the operand's own:
  // translation 5 followed by scale 2 and shift 1 gives 11.
  for (int i = 0; i < 3; ++i) {
    double v = operand.t(i);
    for (int k = 0; k < 3; ++k) v += operand.r(i, k) * p.t(k);
    out.m[static_cast<size_t>(4 * i + 3)] = v;
  }
  s.current = out;
}

void composeTRS(Session& s, double x, double y, double z, double sx, double sy, double sz) {
  Matrix m;
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = sz;
  m.m[3] = x;
  m.m[7] = y;
  m.m[11] = z;
  compose(s, m);
}

void composeRotZ(Session& s, double a) {
  Matrix m = Matrix::identity();
  m.m[0] = std::cos(a);
  m.m[1] = std::sin(a);
  m.m[4] = -std::sin(a);
  m.m[5] = std::cos(a);
  compose(s, m);
}

// Composes the view matrix last, so it acts after everything gathered in s.current, and then
// restores s.current. The reference m is valid only until that pop.
void transform(Session& s, double& x, double& y, double& z) {
  push(s);
  compose(s, s.viewMatrix);
  const Matrix& m = s.current;
  // An axis that is purely shifted skips the products, so a non-finite y or z cannot turn x into
  // NaN through a multiplication by 0.
  const double nx = (m.r(0, 0) == 1 && m.r(1, 0) == 0 && m.r(2, 0) == 0) ? x + m.t(0)
                                                                          : m.r(0, 0) * x + m.r(1, 0) * y + m.r(2, 0) * z + m.t(0);
  const double ny = (m.r(1, 1) == 1 && m.r(0, 1) == 0 && m.r(2, 1) == 0) ? y + m.t(1)
                                                                          : m.r(0, 1) * x + m.r(1, 1) * y + m.r(2, 1) * z + m.t(1);
  const double nz = m.r(0, 2) * x + m.r(1, 2) * y + m.r(2, 2) * z + m.t(2);
  x = nx;
  y = ny;
  z = nz;
  pop(s);
}

// Pass 1 collects coordinates as the entities give them; the transformation is applied just in
// pass 2. The work count raised here and in drawTo is what the curve loops test through
// exhausted().
void moveTo(Session& s, double x, double y, double z) {
  ++s.work;
  s.penX = x;
  s.penY = y;
  if (s.mode == 2) transform(s, x, y, z);
  addExtent(s, x, y);
  if (s.mode == 2) penPolyline(s, x, y, 0);
}

void drawTo(Session& s, double x, double y, double z) {
  ++s.work;
  if (s.mode == 2) transform(s, x, y, z);
  draw3d(s, x, y);
}

// Angle of a vector from 0 to 2*pi: (0,-1) gives atan2 = -pi/2 and so 4.712. A vector shorter than
// about 0.003 has no usable direction and returns kTwoPi; the negated comparison sends NaN the
// same way.
double angleOf(double dx, double dy) {
  const double len2 = dx * dx + dy * dy;
  if (!(len2 >= 0.00001)) return kTwoPi;
  const double len = std::sqrt(len2);
  double a = std::atan2(dy / len, dx / len);
  if (a < 0) a += 2 * M_PI;
  return a;
}

void arc(Session& s, double cx, double cy, double z, double r, double a0, double a1) {
  // For the extents the corners of the full circle's box are enough, even when just part of the
  // circle is drawn.
  if (s.mode == 1) {
    moveTo(s, cx - r, cy - r, z);
    moveTo(s, cx + r, cy - r, z);
    moveTo(s, cx - r, cy + r, z);
    moveTo(s, cx + r, cy + r, z);
    return;
  }
  // Arcs run counterclockwise. From 6.0 to 1.0 the sweep wraps to 6.283 - 5.0 = 1.283, and equal
  // angles mean a full circle.
  double sweep = a1 > a0 ? a1 - a0 : a1 < a0 ? kTwoPi - (a0 - a1) : kTwoPi;
  const double step = sweep / (r >= 0.125 ? 64 : 12);
  if (!(step > 0) || !std::isfinite(sweep)) return;
  double a = a0;
  moveTo(s, cx + r * std::cos(a), cy + r * std::sin(a), z);
  for (int i = 0; i < kMaxSteps && sweep >= step && !s.exhausted(); ++i) {
    a += step;
    drawTo(s, cx + r * std::cos(a), cy + r * std::sin(a), z);
    sweep -= step;
  }
  // Ends exactly on a1, whatever rounding has done to the summed angle.
  drawTo(s, cx + r * std::cos(a1), cy + r * std::sin(a1), z);
}

// Draws an entity once for each view it is visible in, or once if no views are set up. It frees
// the entity's record, so the caller must not use e afterwards.
void drawEntity(Session& s, DirEntry& e) {
  push(s);
  Handler handler = nullptr;
  if (prepare(s, e, &handler)) {
    if (s.views.empty()) {
      handler(s, e);
    } else {
      for (auto it = s.views.rbegin(); it != s.views.rend(); ++it) {
        if (!visibleIn(s, e, *it)) continue;
        // Each view starts from the entity's own matrix; without this inner push the matrices of
        // successive views would pile up.
        push(s);
        const Matrix saved = s.viewMatrix;
        // These types draw other entities, whose matrices are composed later. Their view matrix is
        // held back in s.viewMatrix so that transform applies it after those; for other types it
        // is composed at once and s.viewMatrix becomes identity, which keeps it from acting twice.
        if (e.type == 102 || e.type == 230 || e.type == 402 || e.type == 408 || e.type == 420) {
          s.viewMatrix = it->matrix;
        } else {
          compose(s, it->matrix);
          s.viewMatrix = Matrix::identity();
        }
        handler(s, e);
        s.viewMatrix = saved;
        pop(s);
      }
    }
  }
  freeEntity(e);
  pop(s);
}

// Like drawEntity, but without the loop over views: the child inherits the view its parent is
// being drawn in through s.current and s.viewMatrix.
void drawChild(Session& s, DirEntry& e) {
  push(s);
  Handler handler = nullptr;
  if (prepare(s, e, &handler)) handler(s, e);
  freeEntity(e);
  pop(s);
}

void drawByNumber(Session& s, int32_t n, bool child) {
  if (n <= 0 || s.failed) return;
  // An entity that is being drawn already (a cycle), or nesting past the
  // cap, draws nothing more.
  if (s.drawing.size() >= kMaxNesting || std::find(s.drawing.begin(), s.drawing.end(), n) != s.drawing.end()) return;
  // Counted after the cycle test, so references that end there do not use up the pass's allowance.
  if (++s.drawn > kMaxDrawn || s.exhausted()) return;
  s.drawing.push_back(n);
  DirEntry e;
  fetchEntity(s, n, e);
  if (child)
    drawChild(s, e);
  else
    drawEntity(s, e);
  // Taken off again so that a sibling can draw the same definition. Just a reference from inside
  // it counts as a cycle: with 5 holding 7 and 7 referring to 5, the list is 5, 7 and the second 5
  // stops.
  s.drawing.pop_back();
}

// Sets up the views of the selected entity: one for a view (410), or those listed in a drawing
// (404), whose annotations are drawn here too. Other types set up no view.
void setupSelection(Session& s, int32_t n) {
  DirEntry e;
  fetchEntity(s, n, e);
  auto setupView = [&](int32_t number, double ox, double oy) {
    DirEntry v;
    fetchEntity(s, number, v);
    const P410* p = v.as<P410>();
    s.current = Matrix::identity();
    if (v.matrix.value != 0) {
      DirEntry m;
      fetchEntity(s, std::abs(v.matrix.value), m);
      if (const P124* q = m.as<P124>()) s.current = q->matrix;
      freeEntity(m);
    }
    const double sc = p != nullptr ? p->scale.value : 1.0;
    // Scale and origin act after the view's own matrix: x = 10 with translation 5, scale 2 and
    // origin 1 becomes 2 * (10 + 5) + 1 = 31.
    composeTRS(s, ox, oy, 0, sc, sc, sc);
    ViewNode node;
    node.matrix = s.current;
    node.number = number;
    s.views.push_back(node);
    s.viewMatrix = node.matrix;
    freeEntity(v);
  };
  if (e.type == 410) {
    setupView(n, 0, 0);
  } else if (e.type == 404) {
    if (const P404* p = e.as<P404>()) {
      const long count = static_cast<long>(p->annotations.size());
      if (count > 0) trace(stderr, "This Drawing contains %ld Annotation Entit%s\n", count, count == 1 ? "y" : "ies");
      s.viewMatrix = Matrix::identity();
      // Annotations are drawn with an identity view matrix and before the views are set up, so no
      // view's scale or origin affects them.
      for (const IntCell& c : p->annotations) drawByNumber(s, c.value, true);
      const long views = static_cast<long>(p->views.size());
      trace(stderr, "This Drawing contains %ld View%s\n", views, views == 1 ? "" : "s");
      for (const P404::View& v : p->views) setupView(v.view.value, v.origin.x.value, v.origin.y.value);
    }
  }
  if (s.mode == 2) setColour(s, 0);
  // setupView uses s.current as its workspace, so it is reset before entities are drawn.
  // s.viewMatrix stays at the last view set up, and endPass maps the extents with it.
  s.current = Matrix::identity();
  freeEntity(e);
}

void endPass(Session& s) {
  // Moves count towards the extents too, so in pass 1 this brings the origin into the box; it must
  // come before the limits are read below.
  moveTo(s, 0, 0, 0);
  if (s.mode != 1) return;
  double x0 = s.minX, y0 = s.minY, z0 = 0, x1 = s.maxX, y1 = s.maxY, z1 = 0;
  transform(s, x0, y0, z0);
  transform(s, x1, y1, z1);
  putExtents(s, x0, y0, x1, y1);
}

}  // namespace tarvex::iges
