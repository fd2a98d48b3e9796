/* The MI reader's leaders, balloons, hatches and filled areas (groups 71
 * and 81): leader lines with their arrowheads, balloon outlines of lines
 * and arcs, the hatch records that give a filled area its colour and
 * spacing, and the areas whose outer and hole rings are chained from the
 * contours' geometry slots. */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mi_reader.h"

namespace tarvex::vec::mi {

// Leaders, balloons and hatches (3-byte compare).
const KeywordRow kGroup71Rows[] = {
    {key("LED"), &MiReadState::leaderRecord},
    {key("BAL"), &MiReadState::balloonRecord},
    {key("HAT"), &MiReadState::hatchRecord},
};

// Places two barbs at distance size * factor from the tip, 10 degrees to either side of the shaft.
// Mode 0 finds the direction from the two points; other modes ignore the start and take it from
// phi in degrees. A shaft from (0, 0) to (10, 0) with L = 1 gives barbs near (9.98, 0.17) and
// (9.98, -0.17) before rounding of the angles 80 and 100.
void MiReadState::arrowhead(double sx, double sy, double ex, double ey, double size, double factor, int mode, double phi,
                         double& h1x, double& h1y, double& h2x, double& h2y) const {
  const double L = size * factor, k = kDegToRad;
  if (mode == 0) {
    const double dx = sx - ex, dy = sy - ey;
    // The angle is folded into 0 to 90 degrees, and gx and gy restore the quadrant afterwards. A
    // vertical shaft is set to 90 without dividing by zero; a level one is then forced to 0, which
    // also covers a start equal to the tip.
    double theta = dx == 0 ? 90.0 : std::fabs(std::atan(dy / dx)) * kRadToDeg;
    if (std::fabs(dy) < 0.00001) theta = 0;
    const double a1 = (80 - theta) * k, a2 = (100 - theta) * k;
    const double gx = ex - sx <= 0 ? 1.0 : -1.0, gy = ey - sy <= 0 ? 1.0 : -1.0;
    h2x = ex + gx * std::sin(a1) * L;
    h1x = ex + gx * std::sin(a2) * L;
    h2y = ey + gy * std::cos(a1) * L;
    h1y = ey + gy * std::cos(a2) * L;
  } else {
    h2x = ex - std::sin((80 - phi) * k) * L;
    h2y = ey + std::cos((80 - phi) * k) * L;
    h1x = ex - std::sin((100 - phi) * k) * L;
    h1y = ey + std::cos((100 - phi) * k) * L;
  }
}

void MiReadState::leader() {
  recordNumber();
  const Head h = head();
  const int64_t kind = integer();
  double size = real();
  // The size is read even for kind 0, since it occupies a field of the record. Setting it to 0
  // puts both barbs on the tip, so no head shows.
  if (kind == 0) size = 0;
  const int64_t n = count(integer());
  std::vector<FPoint> pts;
  for (int64_t i = 0; i < n; ++i) {
    FPoint p;
    p.x = realf();
    p.y = realf();
    skip(1);
    transform(p.x, p.y);
    pts.push_back(p);
  }
  skipToEnd();
  uint32_t style = lineType(h.type) | (1u << 11);
  if (kind != 3 && kind != 5) style |= ELS_ARROW_SOLID;
  // Each pair of neighbouring points becomes its own arrow element, so four points give three.
  // Writing the bound as i + 1 keeps an empty list from wrapping around.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const FPoint a = pts[i], b = pts[i + 1];
    ArrowElement e{};
    e.hdr.type = ELT_ARROW;
    e.start = map(a.x, a.y);
    e.tip = map(b.x, b.y);
    e.startBarb1 = e.startBarb2 = e.start;
    e.tipBarb1 = e.tipBarb2 = e.tip;
    // Only the last piece gets a real head; the barbs of the others stay on their end points and
    // draw as plain lines.
    if (i + 2 == pts.size()) {
      double h1x, h1y, h2x, h2y;
      arrowhead(a.x, a.y, b.x, b.y, size, arrowFactor_, 0, 0, h1x, h1y, h2x, h2y);
      e.tipBarb1 = map(h1x, h1y);
      e.tipBarb2 = map(h2x, h2y);
    }
    e.width = kWidth2;
    e.colour = colour(h.colour);
    e.style = style;
    put(&e.hdr);
  }
}

// Approximates the arc by points added behind those already in out. The limit applies to the whole
// list, not just to this arc, and the temporary polyline is freed before that check can leave the
// method.
void MiReadState::appendArcPoints(MplPoint centre, int32_t r, double startDeg, double endDeg, std::vector<MplPoint>& out) {
  ArcElement a{};
  a.hdr.type = ELT_ARC;
  a.centre = centre;
  a.rx = a.ry = r;
  a.startAngle = angleMillionths(startDeg);
  a.endAngle = angleMillionths(endDeg);
  PolylineElement* line = EEL_XlatArcToPolyline(&a);
  if (line == nullptr) fail(EFL_ERR_MEMORY);
  for (uint32_t i = 0; i < line->count; ++i) out.push_back(line->points[i]);
  EEL_FreeObject(&line->hdr);
  if (out.size() > static_cast<size_t>(kWorkPoints)) fail();
}

void MiReadState::balloon() {
  recordNumber();
  const int64_t c = integer();
  integer();
  real();
  layerMode();
  layers(integer());
  FPoint P[4];
  for (FPoint& p : P) {
    p.x = realf();
    p.y = realf();
    transform(p.x, p.y);
  }
  const int64_t s = integer();
  const double r = real();
  skipToEnd();
  // phi is the tilt of the edge between the first and last corner. u and v are the offset (r, -r)
  // from a corner to its arc's centre, turned by that tilt: level, both equal r; at 30 degrees
  // with r = 10 they are about 13.66 and 3.66.
  double phi = 0, u = r, v = r;
  if (std::fabs(P[0].y - P[3].y) > 0.001) {
    phi = P[0].x == P[3].x ? 1.5707963267 : std::atan((P[0].y - P[3].y) / (P[0].x - P[3].x));
    u = std::fabs((std::sin(phi) + std::cos(phi)) * r);
    v = std::fabs((std::sin(phi) - std::cos(phi)) * r);
  }
  const double pd = phi * kRadToDeg;
  std::vector<MplPoint> out;
  auto pt = [&](double x, double y) { out.push_back(map(x, y)); };
  const int32_t rr = mapX(r);
  if (r == 0) {
    for (int i : {0, 1, 2, 3, 0}) pt(P[i].x, P[i].y);
  } else if (s == 1) {
    // Two half circles form the ends, and the straight sides arise by joining one arc's last point
    // to the next arc's first. Repeating the front point closes the outline.
    appendArcPoints(map(P[0].x + u, P[0].y - v), rr, pd + 90, pd + 270, out);
    appendArcPoints(map(P[3].x - v, P[3].y - u), rr, pd + 270, pd + 90, out);
    if (!out.empty()) out.push_back(out.front());
  } else if (s == 2) {
    // Four quarter circles in corner order, each starting at the angle where the one before it
    // ended, so the outline runs round in one direction.
    appendArcPoints(map(P[0].x + u, P[0].y - v), rr, pd + 90, pd + 180, out);
    appendArcPoints(map(P[1].x + v, P[1].y + u), rr, pd + 180, pd + 270, out);
    appendArcPoints(map(P[2].x - u, P[2].y + v), rr, pd + 270, pd + 360, out);
    appendArcPoints(map(P[3].x - v, P[3].y - u), rr, pd, pd + 90, out);
    if (!out.empty()) out.push_back(out.front());
  } else if (s == 3) {
    pt(P[0].x, P[0].y);
    pt(P[1].x, P[1].y);
    pt(P[2].x, P[2].y);
    // The extra point is the middle of the side between the third and fourth corner, pushed out by
    // r along the tilt. Shape 4 does the same on both sides.
    pt(std::cos(phi) * r + (P[2].x + P[3].x) / 2, std::sin(phi) * r + (P[2].y + P[3].y) / 2);
    pt(P[3].x, P[3].y);
    pt(P[0].x, P[0].y);
  } else if (s == 4) {
    pt(P[0].x, P[0].y);
    pt((P[0].x + P[1].x) / 2 - r * std::cos(phi), (P[0].y + P[1].y) / 2 - r * std::sin(phi));
    pt(P[1].x, P[1].y);
    pt(P[2].x, P[2].y);
    pt((P[2].x + P[3].x) / 2 + r * std::cos(phi), (P[2].y + P[3].y) / 2 + r * std::sin(phi));
    pt(P[3].x, P[3].y);
    pt(P[0].x, P[0].y);
  }
  if (out.size() > static_cast<size_t>(kWorkPoints)) fail();
  putPolyline(out.data(), out.size(), colour(c), 0);
}

void MiReadState::hatch() {
  const int64_t ordinal = hatchOrdinal_;
  recordNumber();
  // The slot is the record's position within its group, not its number in the file. filledArea
  // finds it by subtracting the group's base from the hatch number.
  if (ordinal < 0 || static_cast<size_t>(ordinal) >= hatches_.size()) fail();
  MiHatch& h = hatches_[static_cast<size_t>(ordinal)];
  h.number = static_cast<int32_t>(lastRecord_);
  h.colour = static_cast<int32_t>(integer());
  skip(2);
  layerMode();
  layers(integer());
  skip(3);
  h.spacing = real();
  expectEnd();
}

void MiReadState::group71() {
  const int64_t n = part().count[S71];
  for (int64_t r = 0; r < n; ++r) {
    next();
    layerOfRecord_ = 0;
    // Leaders and balloons advance this position too, so hatches_ is indexed by all records of the
    // group, not by hatches alone.
    hatchOrdinal_ = r;
    readByKeyword(kGroup71Rows, keyOf(line_, 3), nullptr);
  }
}

// Appends the points of the contour's members to the point buffer after
// used; the ring's size, or -1 when it gave no point.
int MiReadState::ring(int64_t contour, size_t& used) {
  // Contour numbers run through the whole file, so the group's base is taken off to get an index.
  // The members listed in the slot index geometrySlots_ directly.
  const int64_t ci = contour - part().base[S63];
  if (ci < 0 || static_cast<size_t>(ci) >= contourSlots_.size()) fail();
  const MiGeometrySlot& cs = contourSlots_[static_cast<size_t>(ci)];
  const size_t start = used;
  auto append = [&](MplPoint p) {
    if (used >= static_cast<size_t>(kWorkPoints)) fail();
    s_.points[used++] = p;
  };
  auto mapped = [&](int32_t index) {
    const FPoint p = pointIndex(index);
    return map(p.x, p.y);
  };
  auto member = [&](size_t m) -> const MiGeometrySlot& {
    const int32_t g = cs.values[m];
    if (g < 0 || static_cast<size_t>(g) >= geometrySlots_.size()) fail();
    return geometrySlots_[static_cast<size_t>(g)];
  };
  // An index outside the slot yields a number that no 32-bit point index can equal, so a missing
  // end does not match a real one.
  auto value = [](const MiGeometrySlot& s, int64_t i) -> int64_t {
    return i >= 0 && static_cast<size_t>(i) < s.values.size() ? s.values[static_cast<size_t>(i)] : INT64_MIN;
  };
  if (cs.values.empty()) return -1;
  // The first member has no predecessor to set its direction, so it is compared with the second:
  // it is run so that it finishes at a point where the second begins or ends. A lone member is
  // compared with itself.
  const MiGeometrySlot& N = member(cs.values.size() > 1 ? 1 : 0);
  auto meets = [&](int64_t v) { return v == value(N, 0) || v == value(N, N.kind - 1); };
  int64_t end = 0;
  for (size_t m = 0; m < cs.values.size(); ++m) {
    const MiGeometrySlot& g = member(m);
    const uint32_t k = keyOf(g.keyword, 4);
    const bool first = used == start;
    // After the first line only the far end is added, as the near one is already stored. Lines (1,
    // 2), (3, 2) and (3, 4) with kind 2 give points 1 and 2, then 3, then 4, with end following
    // each time.
    auto lineMember = [&](int64_t a, int64_t b) {
      if (first) {
        if (meets(b)) {
          append(mapped(static_cast<int32_t>(a)));
          append(mapped(static_cast<int32_t>(b)));
          end = b;
        } else {
          append(mapped(static_cast<int32_t>(b)));
          append(mapped(static_cast<int32_t>(a)));
          end = a;
        }
      } else if (a != end) {
        append(mapped(static_cast<int32_t>(a)));
        end = a;
      } else {
        append(mapped(static_cast<int32_t>(b)));
        end = b;
      }
    };
    auto run = [&](const std::vector<MplPoint>& pts, bool forward) {
      if (forward) for (const MplPoint& p : pts) append(p);
      else for (auto it = pts.rbegin(); it != pts.rend(); ++it) append(*it);
    };
    if (k == key("LIN") && g.values.size() >= 2) {
      lineMember(g.values[0], g.values[1]);
    } else if (k == key("PLN") && !g.values.empty()) {
      std::vector<MplPoint> pts;
      for (int32_t v : g.values) pts.push_back(mapped(v));
      // A later polyline runs forward only if its first point is where the chain stands; otherwise
      // it is walked backwards. All its points are added, so the joint is stored twice.
      const bool forward = first ? meets(g.values.back()) : g.values.front() == end;
      run(pts, forward);
      end = forward ? g.values.back() : g.values.front();
    } else if ((k == key("SPL") || k == key("BSPL")) && g.values.size() >= 2) {
      std::vector<MplPoint> pts;
      // Spline values are taken as coordinate pairs and go in without map(), unlike the point
      // indices of the other kinds.
      for (size_t i = 0; i + 1 < g.values.size(); i += 2) pts.push_back({g.values[i], g.values[i + 1]});
      const int64_t K = g.kind;
      if (first) {
        const bool forward = meets(value(g, K - 1));
        run(pts, forward);
        if (!forward) end = g.values.front();
      } else {
        const bool forward = g.values.front() == end;
        run(pts, forward);
        if (!forward) end = g.values.front();
      }
    } else if (k == key("CIR") && g.values.size() >= 2) {
      const FPoint c = pointIndex(g.values[0]), q = pointIndex(g.values[1]);
      EllipseElement e{};
      e.hdr.type = ELT_ELLIPSE;
      e.centre = map(c.x, c.y);
      const double r = distance(c, q);
      // The circle becomes an ellipse whose corner lies one radius from the centre on both axes.
      // The sums are formed in double, so they cannot overflow before trunc32.
      e.corner = {trunc32(static_cast<double>(e.centre.x) + mapX(r)), trunc32(static_cast<double>(e.centre.y) + mapY(r))};
      PolygonElement* p = EEL_XlatEllipseToPolygon(&e);
      if (p == nullptr) fail(EFL_ERR_MEMORY);
      for (uint32_t i = 0; i < p->count; ++i) append(p->points[i]);
      EEL_FreeObject(&p->hdr);
      end = g.values[1];
    } else if ((k == key("ARC") || k == key("FIL")) && g.values.size() >= 3) {
      // The slot holds start, centre and end in that order, and the radius is the distance from
      // centre to end.
      const int64_t b = g.values[0], a = g.values[1], c = g.values[2];
      const FPoint pa = pointIndex(a), pb = pointIndex(b), pc = pointIndex(c);
      if (std::fabs(pb.x - pc.x) < 0.0001 && std::fabs(pb.y - pc.y) < 0.0001) {
        // A degenerate arc continues the chain as a line between its ends.
        lineMember(b, c);
        continue;
      }
      std::vector<MplPoint> pts;
      appendArcPoints(map(pa.x, pa.y), mapX(distance(pa, pc)), direction(pa, pb), direction(pa, pc), pts);
      bool forward;
      if (first) {
        forward = meets(c);
      } else {
        forward = b == end;
      }
      run(pts, forward);
      end = forward ? c : b;
    }
  }
  if (used == start) return -1;
  // The ring is closed by repeating its first point, and that point is included in the returned
  // size.
  append(s_.points[start]);
  return static_cast<int>(used - start);
}

void MiReadState::filledArea() {
  recordNumber();
  skip(count(integer()));
  const int64_t hatchNumber = integer();
  const int64_t outer = integer();
  const int64_t holes = count(integer());
  std::vector<int64_t> holeNumbers;
  for (int64_t i = 0; i < holes; ++i) holeNumbers.push_back(integer());
  skipToEnd();
  const int64_t hi = hatchNumber - part().base[S71];
  if (hi < 0 || static_cast<size_t>(hi) >= hatches_.size()) fail();
  const MiHatch& h = hatches_[static_cast<size_t>(hi)];
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.lineColour = e.fillColour = colour(h.colour);
  e.width = kWidth0;
  // In the fill bits 8 to 10 of the style, a spacing of 0 or less gives kind 1 and a positive
  // spacing kind 4.
  e.style = h.spacing <= 0 ? 0x4100 : 0x4400;
  // The element only points at the shared buffer, which the next area fills again from index 0.
  // sizes is declared outside the branch below so that ringSizes is still valid when the element
  // is put.
  e.points = s_.points;
  size_t used = 0;
  const int outerSize = ring(outer, used);
  std::vector<uint16_t> sizes;
  if (holes > 0) {
    // The outer ring comes first, followed by the holes in buffer order, so the sizes add up to
    // the point count: 5 and 4 make 9. Without holes the ring fields stay empty.
    sizes.push_back(static_cast<uint16_t>(outerSize > 0 ? outerSize : 0));
    for (int64_t number : holeNumbers) {
      // Without an outer ring the holes are not collected either, so the count stays 0 and nothing
      // is put.
      if (outerSize < 0) break;
      const int64_t ci = number - part().base[S63];
      if (ci < 0 || static_cast<size_t>(ci) >= contourSlots_.size()) fail();
      // Only contours whose keyword contains COC are taken as holes; other listed contours are
      // passed over.
      if (std::strstr(contourSlots_[static_cast<size_t>(ci)].keyword, "COC") == nullptr) continue;
      const int size = ring(number, used);
      if (size > 0) sizes.push_back(static_cast<uint16_t>(size));
    }
    e.ringCount = static_cast<uint32_t>(sizes.size());
    e.ringSizes = sizes.data();
  }
  e.count = static_cast<uint32_t>(used);
  if (e.count == 0) return;  // a polygon without a point is nothing to put
  put(&e.hdr);
}

void MiReadState::group81() {
  const int64_t n = part().count[S81];
  for (int64_t r = 0; r < n; ++r) {
    next();
    layerOfRecord_ = 0;
    // Other records of the group are still read to their end, so that the next one starts in the
    // right place.
    if (keyOf(line_, 3) == key("PFA")) filledArea();
    else skipToEnd();
  }
}

}  // namespace tarvex::vec::mi
