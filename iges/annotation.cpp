// Annotation entities: dimensions, labels and symbols draw what they consist
// of (notes, leaders, witness lines, geometry) and a box for a basic
// dimension; the leader draws its line and its arrowhead; the sectioned area
// hatches the region inside its boundary.
#include <algorithm>
#include <cmath>

#include "iges.h"

namespace tarvex::iges {
namespace {

constexpr double kTwoPi = 6.283185308;
// Spacing between neighbouring strokes or circles of a filled head, in the drawing's own units.
// The factor 300.03 that drawLeader uses to count strokes is its reciprocal, so the two must
// change together.
constexpr double kFill = 0.003333;
// A filled head's strokes and circles are bounded: a hostile width cannot
// make a loop without end.
constexpr int kMaxFill = 100000;
// Hatch lines of one area.
constexpr int64_t kMaxHatchLines = 100000;

void child(Session& s, const IntCell& c) { drawByNumber(s, c.value, true); }

// The basic-dimension box: the first property of form 31 as a closed
// rectangle through its corners.
void basicBox(Session& s, const DirEntry& e) {
  // Each property has to be read before its type and form are known, so q is freed on every pass,
  // match or not. The walk ends at the first match, so a second form 31 property draws nothing.
  for (const IntCell& ref : e.properties) {
    DirEntry q;
    readEntity(s, ref.value, q);
    const P406* p = q.as<P406>();
    const bool box = q.type == 406 && q.form.value == 31 && p != nullptr;
    if (box) {
      moveTo(s, p->corners[0].x.value, p->corners[0].y.value, 0);
      // Corner 0 comes round again at the end to close the outline.
      for (int i : {1, 2, 3, 0}) drawTo(s, p->corners[static_cast<size_t>(i)].x.value, p->corners[static_cast<size_t>(i)].y.value, 0);
    }
    freeEntity(q);
    if (box) return;
  }
}

// An arc about the vertex from a to b (flag 1) or b to a (flag 0).
void leaderArc(Session& s, double vx, double vy, double r, double a, double b, int flag) {
  if (flag)
    arc(s, vx, vy, 0, r, a, b);
  else
    arc(s, vx, vy, 0, r, b, a);
}

// Draws a dimension's leader along a circle of radius r about the vertex instead of straight. The
// shaft is drawn here; the head is left to the leader's own drawing, after its record has been cut
// down to one short segment. An entity that is not a 214 or has no segments is freed and draws
// nothing.
void arcLeader(Session& s, int32_t number, double vx, double vy, double r, int flag) {
  DirEntry e;
  fetchEntity(s, number, e);
  P214* p = e.as<P214>();
  if (e.type != 214 || p == nullptr || p->segments.empty()) {
    freeEntity(e);
    return;
  }
  setLineStyle(s, 1);
  const double px = p->head.x.value, py = p->head.y.value, h = p->height.value;
  const double a = angleOf(px - vx, py - vy) + kTwoPi;
  const double b = angleOf(p->segments[0].x.value - vx, p->segments[0].y.value - vy) + kTwoPi;
  leaderArc(s, vx, vy, r, a, b, flag);
  // With more segments, the arc runs on from the first point to the second unless their angles
  // differ by 0.01 radians or less. Points from the third on are joined by straight lines.
  if (p->segments.size() > 1) {
    const double a1 = angleOf(p->segments[0].x.value - vx, p->segments[0].y.value - vy);
    const double a2 = angleOf(p->segments[1].x.value - vx, p->segments[1].y.value - vy);
    if (std::fabs(a1 - a2) > 0.01) leaderArc(s, vx, vy, r, a1, a2, flag);
    for (size_t i = 2; i < p->segments.size(); ++i) drawTo(s, p->segments[i].x.value, p->segments[i].y.value, 0);
  }
  // The tangent at the head is its angle about the vertex turned a quarter circle, forwards for
  // flag 1 and backwards for flag 0. A step of h along it is pulled back onto the circle. With
  // vertex (0,0), r 2, head (2,0), h 0.1 and flag 1, the step reaches (2,0.1) and the new point is
  // about (1.9975,0.0999).
  const double t = a + (flag ? M_PI / 2 : -M_PI / 2) - kTwoPi;
  const double qx = px + h * std::cos(t) - vx, qy = py + h * std::sin(t) - vy;
  const double len = std::hypot(qx, qy);
  // If the step lands on the vertex there is no direction to scale, and the first segment stays as
  // read.
  if (len > 0) {
    p->segments[0].x.value = vx + r * qx / len;
    p->segments[0].y.value = vy + r * qy / len;
  }
  // The original points are overwritten and dropped here, so this must follow the shaft drawing
  // above. The stored count is kept equal to the list's length.
  p->segments.resize(1);
  p->n.value = 1;
  // Drawn as a child with its segment replaced: its arrowhead lies along
  // the arc's tangent.
  drawChild(s, e);
}

}  // namespace

// The record is used without a null check in each case, so the caller must pass an entry whose
// record was built for its type. A type not listed returns at once, without looking for a box.
void drawAnnotation(Session& s, DirEntry& e) {
  bool box = true;
  switch (e.type) {
    case 202: {
      const P202* p = e.as<P202>();
      child(s, p->note);
      child(s, p->witness1);
      child(s, p->witness2);
      // The two leaders go round the vertex in opposite senses, hence the flags 1 and 0.
      arcLeader(s, p->leader1.value, p->vertex.x.value, p->vertex.y.value, p->radius.value, 1);
      arcLeader(s, p->leader2.value, p->vertex.x.value, p->vertex.y.value, p->radius.value, 0);
      break;
    }
    case 206: {
      const P206* p = e.as<P206>();
      child(s, p->note);
      child(s, p->leader1);
      child(s, p->leader2);
      break;
    }
    case 210: {
      const P210* p = e.as<P210>();
      child(s, p->note);
      for (const IntCell& c : p->leaders) child(s, c);
      break;
    }
    case 216: {
      const P216* p = e.as<P216>();
      for (const IntCell* c : {&p->note, &p->leader1, &p->leader2, &p->witness1, &p->witness2}) child(s, *c);
      break;
    }
    case 218: {
      const P218* p = e.as<P218>();
      child(s, p->note);
      child(s, p->witness);
      if (e.form.value == 1) child(s, p->leader);
      break;
    }
    case 220: {
      const P220* p = e.as<P220>();
      child(s, p->note);
      child(s, p->leader);
      child(s, p->geometry);
      break;
    }
    case 222: {
      const P222* p = e.as<P222>();
      child(s, p->note);
      child(s, p->leader);
      if (e.form.value == 1) child(s, p->leader2);
      break;
    }
    case 228: {
      const P228* p = e.as<P228>();
      child(s, p->note);
      for (const IntCell& c : p->geometry) child(s, c);
      for (const IntCell& c : p->leaders) child(s, c);
      // This is the one drawn type that gets no basic-dimension box.
      box = false;
      break;
    }
    default: return;
  }
  if (box) basicBox(s, e);
}

void drawLeader(Session& s, DirEntry& e) {
  const P214* p = e.as<P214>();
  if (p->segments.empty()) return;
  const int form = e.form.value;
  const double px = p->head.x.value, py = p->head.y.value, z = p->zt.value;
  const double h = p->height.value, w = p->width.value;
  // Angle from the head's tip back along the leader; the head shapes are built on this axis.
  // Points a and b are the head's rear corners, h along the axis and w/2 to either side. With the
  // tip at (0,0), the leader running along +x, h 0.2 and w 0.1, a is (0.2,0.05) and b is
  // (0.2,-0.05).
  const double th = angleOf(p->segments[0].x.value - px, p->segments[0].y.value - py);
  const double c = std::cos(th), sn = std::sin(th);
  const double ax = px + h * c - (w / 2) * sn, ay = py + h * sn + (w / 2) * c;
  const double bx = px + h * c + (w / 2) * sn, by = py + h * sn - (w / 2) * c;
  // For these forms the shaft starts at the rear of the head, h from the tip, so that it does not
  // cross the shape. For the others it starts at the tip.
  const bool offset = form == 5 || form == 6 || form == 7 || form == 8 || form == 11;
  moveTo(s, offset ? px + h * c : px, offset ? py + h * sn : py, z);
  for (const XY& q : p->segments) drawTo(s, q.x.value, q.y.value, z);
  // In mode 1 every form gets the same open arrowhead.
  if (s.mode == 1) {
    moveTo(s, ax, ay, z);
    drawTo(s, px, py, z);
    drawTo(s, bx, by, z);
    return;
  }
  // Number of kFill steps that fit in the width: 0.125 gives 37. A negative width gives none, and
  // the clamp bounds a huge one.
  const int strokes = std::clamp(mpl_DoubleToInt32Sat(std::trunc(w * 300.03000300030004)), 0, kMaxFill);
  switch (form) {
    case 1:
      moveTo(s, ax, ay, z);
      drawTo(s, px, py, z);
      drawTo(s, bx, by, z);
      break;
    case 2:
    case 11:
      moveTo(s, px, py, z);
      drawTo(s, ax, ay, z);
      drawTo(s, bx, by, z);
      drawTo(s, px, py, z);
      break;
    // Filled triangle: strokes fan out from the tip to points stepped from a towards b. Coinciding
    // corners give a zero direction rather than a division by zero.
    case 3: {
      const double len = std::hypot(bx - ax, by - ay);
      const double ux = len > 0 ? (bx - ax) / len : 0, uy = len > 0 ? (by - ay) / len : 0;
      for (int i = 0; i < strokes && !s.exhausted(); ++i) {
        moveTo(s, px, py, z);
        drawTo(s, ax + ux * kFill * i, ay + uy * kFill * i, z);
      }
      break;
    }
    case 5:
      arc(s, px + (h / 2) * c, py + (h / 2) * sn, z, h / 2, 0, 0);
      break;
    case 6:
      // Concentric circles shrink by kFill until the radius is used up: h 0.02 gives four, from
      // 0.01 down to 0.000001. The negated test also stops on a radius that is not a number.
      for (int i = 0; i < kMaxFill && !s.exhausted(); ++i) {
        const double r = h / 2 - kFill * i;
        if (!(r > 0)) break;
        arc(s, px + (h / 2) * c, py + (h / 2) * sn, z, r, 0, 0);
      }
      break;
    case 7:
      moveTo(s, ax, ay, z);
      drawTo(s, px - (w / 2) * sn, py + (w / 2) * c, z);
      drawTo(s, px + (w / 2) * sn, py - (w / 2) * c, z);
      drawTo(s, bx, by, z);
      drawTo(s, ax, ay, z);
      break;
    case 8: {
      // Strokes from the far side to the side through the arrowhead.
      const double ux = sn, uy = -c;
      const double sx = px - (w / 2) * sn, sy = py + (w / 2) * c;
      for (int i = 0; i < strokes && !s.exhausted(); ++i) {
        moveTo(s, ax + ux * kFill * i, ay + uy * kFill * i, z);
        drawTo(s, sx + ux * kFill * i, sy + uy * kFill * i, z);
      }
      break;
    }
    // A slash centred on the tip: with the example above it runs from (0.1,0.05) to (-0.1,-0.05).
    case 9: {
      const double qx = px - (h / 2) * c, qy = py - (h / 2) * sn;
      moveTo(s, qx + (ax - px), qy + (ay - py), z);
      drawTo(s, qx + (w / 2) * sn, qy - (w / 2) * c, z);
      break;
    }
    case 10: {
      const double qx = px - (h / 2) * c, qy = py - (h / 2) * sn;
      // Turns a point given along (u) and across (v) the leader into drawing coordinates about the
      // tip. Sign -1 mirrors it through the tip, so the second half of the S curve repeats the
      // first in reverse order.
      auto rot = [&](double u, double v, double sign) {
        drawTo(s, px + sign * (u * c - v * sn), py + sign * (u * sn + v * c), z);
      };
      moveTo(s, qx + (ax - px), qy + (ay - py), z);
      rot(h / 4, 0.433 * w, 1);
      rot(0.067 * h, w / 4, 1);
      drawTo(s, px, py, z);
      rot(0.067 * h, w / 4, -1);
      rot(h / 4, 0.433 * w, -1);
      drawTo(s, qx + (w / 2) * sn, qy - (w / 2) * c, z);
      break;
    }
    case 12:
      arc(s, px, py, z, h / 2, 0, 0);
      break;
    // Other forms, such as 4, get the shaft alone.
    default:
      break;
  }
}

namespace {

// The line fonts one pattern cycles through, of which the first count entries are used; -1 leaves
// that line out. The table is indexed by pattern code.
struct HatchPattern {
  int count;
  int32_t fonts[5];
};
constexpr HatchPattern kPatterns[20] = {
    {1, {-1}},           {1, {1}},           {3, {1, 1, -1}},    {4, {1, 1, 1, -1}},     {5, {1, 1, 1, 1, -1}},
    {1, {2}},            {4, {1, 1, 1, 2}},  {3, {1, 1, 2}},     {4, {1, 1, 2, 2}},      {2, {1, 2}},
    {3, {1, 2, 2}},      {4, {1, 2, 2, 2}},  {4, {1, 2, 1, -1}}, {4, {2, 2, -1, -1}},    {4, {2, 2, 2, -1}},
    {1, {2}},            {1, {1}},           {1, {1}},           {1, {1}},               {1, {1}},
};

// Fills the recorded segments with parallel lines at angle alpha, d apart, one of which would pass
// through (x0,y0). Each line is cut with every segment and drawn between alternate crossings, so
// islands inside a boundary stay empty.
void hatch(Session& s, double x0, double y0, double alpha, double d, int pattern) {
  s.recording = false;
  if (pattern < 0 || pattern > 19) return;
  // Turned back by 45 degrees before the split below, so that both line sets of pattern 18 are
  // tilted.
  if (pattern == 15 || pattern == 18) alpha -= 0.7853981635;
  if (pattern == 0) return;
  // The record's distance is replaced by a fixed fine one; 0.0635 is 0.0025 times 25.4.
  if (pattern == 19) d = s.unitsScale == 1.0 ? 0.0025 : 0.0635;
  // Crossed patterns are two plain ones at right angles. The inner calls use 1 or 5, which do not
  // split again.
  if (pattern == 16 || pattern == 17 || pattern == 18) {
    hatch(s, x0, y0, alpha, d, 1);
    hatch(s, x0, y0, alpha + 1.570796327, d, pattern == 17 ? 5 : 1);
    return;
  }
  // A distance of 0 or less draws no hatch.
  if (!(d > 0) || s.segments.empty()) return;
  const double ux = std::cos(alpha), uy = std::sin(alpha);
  const double nx = -uy, ny = ux;
  // Signed distance of a point across the hatch direction. Measuring start points alone is enough
  // for a closed outline, where each end is another segment's start.
  auto offset = [&](double x, double y) { return y * ux - x * uy; };
  double lo = offset(s.segments[0].x0, s.segments[0].y0), hi = lo;
  for (const Segment& g : s.segments) {
    const double o = offset(g.x0, g.y0);
    lo = std::min(lo, o);
    hi = std::max(hi, o);
  }
  const double ref = offset(x0, y0);
  // Line numbers counted from the reference point: offsets -2.5 to 3.2 with d 1 give lines -2 to
  // 3.
  const double kFirst = std::trunc((lo - ref) / d), kLast = std::trunc((hi - ref) / d);
  // The negated comparisons also reject values that are not numbers, and the bound keeps the casts
  // to int64_t in range. Too many lines means no hatch at all, not a partial one.
  if (!(std::fabs(kFirst) < 1e15) || !(std::fabs(kLast) < 1e15) || kLast - kFirst > kMaxHatchLines) return;
  const HatchPattern& pat = kPatterns[pattern];
  int64_t m = 0;
  std::vector<double> params;
  for (int64_t k = static_cast<int64_t>(kFirst); k <= static_cast<int64_t>(kLast) && !s.exhausted(); ++k) {
    const double lx = x0 + k * d * nx, ly = y0 + k * d * ny;
    params.clear();
    s.work += static_cast<int64_t>(s.segments.size());
    for (const Segment& g : s.segments) {
      const double sx = g.x1 - g.x0, sy = g.y1 - g.y0;
      const double det = ux * (-sy) - uy * (-sx);
      // Segments parallel to the hatch line, or extremely short, have no usable crossing.
      if (std::fabs(det) < 0.00001) continue;
      const double rx = g.x0 - lx, ry = g.y0 - ly;
      const double t = (rx * (-sy) - ry * (-sx)) / det;  // along the line
      const double u = (ux * ry - uy * rx) / det;        // along the segment
      // The range leaves out a segment's start and takes in its end, so a corner shared by two
      // segments counts once. A double count would shift the pairing below and hatch the outside.
      if (u >= 0.00001 && u <= 1.00001) params.push_back(t);
    }
    std::sort(params.begin(), params.end());
    std::vector<double> kept;
    for (double t : params)
      if (kept.empty() || t - kept.back() >= 0.00001) kept.push_back(t);
    // Counted before use, and for skipped lines too, so the cycle starts at the second font:
    // pattern 2 draws a line, skips one, then draws two and skips one repeatedly.
    ++m;
    const int32_t font = pat.fonts[m % pat.count];
    if (font == -1) continue;
    setLineStyle(s, font);
    // Crossings at 0, 3, 5 and 8 draw 0 to 3 and 5 to 8; an unpaired last crossing is ignored.
    for (size_t i = 0; i + 1 < kept.size(); i += 2) {
      const double ax = lx + kept[i] * ux, ay = ly + kept[i] * uy;
      const double bx = lx + kept[i + 1] * ux, by = ly + kept[i + 1] * uy;
      // Not transformed: the recorded segments already are.
      s.penX = ax;
      s.penY = ay;
      // Output is made in mode 2 alone; otherwise just the pen position moves.
      if (s.mode == 2) penPolyline(s, ax, ay, 0);
      s.penX = bx;
      s.penY = by;
      if (s.mode == 2) penPolyline(s, bx, by, 1);
    }
  }
  setLineStyle(s, 0);
}

}  // namespace

// The outlines are drawn with recording on, and the segments this collects are what hatch fills.
void drawSectionedArea(Session& s, DirEntry& e) {
  const P230* p = e.as<P230>();
  auto record = [&] {
    s.segments.clear();
    s.recording = true;
  };
  if (e.form.value == 0) {
    record();
    drawByNumber(s, p->boundary.value, false);
  } else {
    // For other forms the boundary is drawn before recording starts, so the islands alone limit
    // the hatch and it falls inside them.
    drawByNumber(s, p->boundary.value, false);
    record();
  }
  for (const IntCell& c : p->islands) drawByNumber(s, c.value, false);
  // An angle that was not given defaults to 45 degrees, in radians.
  const double angle = p->angle.status == kGiven ? p->angle.value : 0.7853981635;
  hatch(s, p->reference.x.value, p->reference.y.value, angle, p->distance.value, p->pattern.value);
  s.recording = false;
  s.segments.clear();
}

}  // namespace tarvex::iges
