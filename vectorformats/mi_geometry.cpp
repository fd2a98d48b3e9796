/* The MI reader's geometry: the placement of a part's points through its
 * instance's matrices and its parents', and the records of groups 61, 62
 * and 63: points, lines, construction lines, arcs, circles, polylines,
 * B-splines, interpolating splines, markers and the contours that filled
 * areas are built of. Each drawn record puts its elements under the read's
 * group and notes the record's layer; with filled areas in the part it
 * keeps its point numbers in a geometry slot for the contours. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "mi_reader.h"

namespace tarvex::vec::mi {

// Geometry records (4-byte keyword compare).
const KeywordRow kGeometryRows[] = {
    {key("LIN"), &MiReadState::lineRecord},         {key("CHA"), &MiReadState::lineRecord},
    {key("CLIN"), &MiReadState::constructionLine},  {key("ARC"), &MiReadState::arcRecord},
    {key("FIL"), &MiReadState::arcRecord},          {key("CIR"), &MiReadState::circleByPoint},
    {key("CCIR"), &MiReadState::circleByRadius},    {key("PLN"), &MiReadState::polylineRecord},
    {key("SPL"), &MiReadState::splineRecord},       {key("BSPL"), &MiReadState::bsplineRecord},
    {key("PMA"), &MiReadState::markerRecord},
};

// ---- reader services

void MiReadState::transform(float& x, float& y) {
  // The point is placed from the inside out: first the part's own scale and offset with its
  // instance's matrix, then the parent instance's matrix, then the matrices further up the chain.
  // A part without a parent goes through a default Matrix with a parent scale of 1, so the
  // formulas below serve both cases.
  const Part& P = part();
  const int i = instance();
  const Matrix& T = transformOf(P, transformIndexOf(P, i));
  const float S = static_cast<float>(P.pl.scale);
  Matrix parent;
  float parentScale = 1.0f;
  int16_t q = parentPartOf(P, i);
  int16_t j = parentInstanceOf(P, i);
  if (q != kNone) {
    const Part& Q = partAt(q);
    parent = transformOf(Q, j);
    parent.tx = static_cast<float>(parent.tx);
    parent.ty = static_cast<float>(parent.ty);
    parentScale = static_cast<float>(Q.pl.scale);
  }
  // The offset is turned by the matrix but not multiplied by the part's scale, and the translation
  // takes the parent's scale. With m11 = 1, m12 = 0, a part scale of 2, an offset of 10, tx = 5
  // and a parent scale of 3, x = 4 gives 10 + 8 + 15 = 33. The terms are narrowed to float before
  // the sum, so removing a cast changes the last digits.
  const float X = static_cast<float>(static_cast<float>(T.m11 * P.pl.ox) + static_cast<float>(T.m12 * P.pl.oy) +
                                     static_cast<float>((T.m11 * x + T.m12 * y) * S) +
                                     static_cast<float>(T.tx * parentScale));
  const float Y = static_cast<float>(static_cast<float>(T.m21 * P.pl.ox) + static_cast<float>(T.m22 * P.pl.oy) +
                                     static_cast<float>((T.m21 * x + T.m22 * y) * S) +
                                     static_cast<float>(T.ty * parentScale));
  // Both rows need the pair X and Y as it came out of the instance's matrix, which is why the
  // results go into x and y only now.
  x = static_cast<float>(parent.m11 * X + parent.m12 * Y + parent.tx);
  y = static_cast<float>(parent.m21 * X + parent.m22 * Y + parent.ty);
  // Up the chain of parents; the depth is bounded by the part count.
  for (size_t depth = 0; q != kNone && depth <= parts_.size(); ++depth) {
    // The direct parent's matrix is already applied, so the climb starts with the parent of (q,
    // j). Both lookups need the old j, so q2 is read before j is replaced.
    const Part& Q = partAt(q);
    const int16_t q2 = parentPartOf(Q, j);
    if (q2 == kNone) break;
    j = parentInstanceOf(Q, j);
    q = q2;
    const Matrix& M = transformOf(partAt(q), j);
    const float nx = static_cast<float>(M.m11 * x + M.m12 * y + M.tx);
    const float ny = static_cast<float>(M.m21 * x + M.m22 * y + M.ty);
    x = nx;
    y = ny;
  }
}

// Gets the turn in radians from the first row of the matrix: the arc sine of |m12| gives an angle
// up to a quarter turn and the signs of m12 and m11 choose the quadrant. For m11 = 0.866 and m12 =
// -0.5 the result is 30 degrees; for m11 = -0.866 and m12 = 0.5 it is 180 + 30 = 210 degrees.
double MiReadState::rotationOf(const Matrix& m) const {
  // An entry slightly beyond 1, from rounding or a scale in the matrix, would make asin return
  // NaN.
  const double m12 = std::clamp(m.m12, -1.0, 1.0);
  const double a = std::fabs(std::asin(m12));
  if (m12 < 0 && m.m11 < 0) return kPi - a;
  if (m12 > 0 && m.m11 < 0) return kPi + a;
  if (m12 > 0 && m.m11 > 0) return 2 * kPi - a;
  return a;
}

// Adds to the caller's angle instead of replacing it, and works in radians like rotationOf. A part
// without a parent gets just the turn of its own matrix.
void MiReadState::rotate(double& angle) {
  const Part& P = part();
  const int i = instance();
  angle += rotationOf(transformOf(P, transformIndexOf(P, i)));
  const int16_t q = parentPartOf(P, i);
  if (q == kNone) return;
  const Part& Q = partAt(q);
  const int16_t j = parentInstanceOf(P, i);
  angle += rotationOf(transformOf(Q, j));
  const int16_t g = parentPartOf(Q, j);
  if (g != kNone) angle += rotationOf(transformOf(partAt(g), 0));
}

// In the short layout the part structure carries no scale line and partStructure leaves the scale
// at 1, so an enlargement can show up in the matrix alone. The second test covers quarter turns:
// with m11 = 0 and m12 = -2 the scale is 2. Entries of 1 or less fall back to the stored scale.
double MiReadState::partScale() {
  const Part& P = part();
  if (!shortLayout_) return P.pl.scale;
  const Matrix& T = transformOf(P, transformIndexOf(P, instance()));
  if (std::fabs(T.m11) > 1) return std::fabs(T.m11);
  if (std::fabs(T.m12) > 1) return std::fabs(T.m12);
  return P.pl.scale;
}

// A flip of one axis gives the diagonal entries opposite signs, as in m11 = -1, m22 = 1. A half
// turn makes both negative, so the product is positive and it does not count as a mirror.
// arcRecord uses the answer to exchange an arc's ends.
bool MiReadState::mirrored() {
  const Part& P = part();
  const int i = instance();
  const Matrix& T = transformOf(P, transformIndexOf(P, i));
  if (T.m11 * T.m22 < 0) return true;
  const int16_t q = parentPartOf(P, i);
  if (q == kNone) return false;
  const Matrix& M = transformOf(partAt(q), parentInstanceOf(P, i));
  return M.m11 * M.m22 < 0;
}

ElementRecord* MiReadState::put(ElementRecord* e) {
  ElementRecord* copy = s_.put(e);
  if (copy == nullptr) fail(-1);
  EEL_SetObjectFlags(copy, 0x4001);
  int32_t l = layerOfRecord_;
  // An index outside the layer tables falls back to layer 0 instead of failing the read. The mark
  // in layerUsed_ is what makes run() create a CAD layer object for this index, so elements that
  // bypass this method would leave their layer without one.
  if (l < 0 || l > layerCount_ || static_cast<size_t>(l) >= layerUsed_.size()) l = 0;
  if (!layerUsed_.empty()) layerUsed_[static_cast<size_t>(l)] = 1;
  copy->cadLayer = static_cast<uint8_t>(l);
  return copy;
}

// ---- points, geometry, contours

void MiReadState::putLine(MplPoint a, MplPoint b, uint32_t colour, uint32_t style, Measurement width) {
  LineElement e{};
  e.hdr.type = ELT_LINE;
  e.start = a;
  e.end = b;
  e.width = width;
  e.colour = colour;
  e.style = style;
  put(&e.hdr);
}

void MiReadState::putArc(MplPoint centre, int32_t rx, int32_t ry, int32_t start, int32_t end, uint32_t colour,
                      uint32_t style, Measurement width) {
  ArcElement e{};
  e.hdr.type = ELT_ARC;
  e.centre = centre;
  e.rx = rx;
  e.ry = ry;
  e.startAngle = start;
  e.endAngle = end;
  e.width = width;
  e.colour = colour;
  e.style = style;
  put(&e.hdr);
}

void MiReadState::putPolyline(const MplPoint* pts, size_t n, uint32_t colour, uint32_t style) {
  // The work buffer is the limit for a polyline, so the count is tested before anything is moved.
  // Callers that built their points in s_.points already skip the move; memmove also allows a
  // source that overlaps the buffer.
  if (n > static_cast<size_t>(kWorkPoints)) fail();
  if (pts != s_.points && n > 0) std::memmove(s_.points, pts, n * sizeof(MplPoint));
  PolylineElement e{};
  e.hdr.type = ELT_POLYLINE;
  e.points = s_.points;
  e.count = static_cast<uint32_t>(n);
  e.width = kWidth2;
  e.colour = colour;
  e.style = style;
  put(&e.hdr);
}

// The direction of b seen from a, in degrees.
double direction(FPoint a, FPoint b) {
  const float dy = b.y - a.y, dx = b.x - a.x;
  const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  // The angle is first folded into 0 to 90 degrees and then placed by the signs of dx and dy: from
  // (0, 0) to (-1, 1) a0 is 45 and the result 135. The comparison with r avoids a division by zero
  // for two equal points, which yield 90, and keeps asin's argument below 1.
  const double a0 = std::fabs(dy) < r ? std::fabs(std::asin(dy / r)) * kRadToDeg : 90.0;
  if (dx < 0 && dy > 0) return 180 - a0;
  if (dx < 0 && dy < 0) return 180 + a0;
  if (dx > 0 && dy < 0) return 360 - a0;
  // The quadrant tests above are strict, so the directions along the negative axes need cases of
  // their own. Without them left would come out as 0 and down as 90.
  if (dy == 0 && dx < 0) return 180;
  if (dx == 0 && dy < 0) return 270;
  return a0;
}

double distance(FPoint a, FPoint b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Element angles are whole millionths of a degree: 45.5 degrees become 45500000, and a full turn
// of 360000000 still fits 32 bits.
int32_t angleMillionths(double degrees) { return trunc32(degrees * 1000000.0); }

void MiReadState::groupPoints() {
  const Part& p = part();
  // The extents move by the part's offset because constructionLine ends its lines at them. The
  // order in ext_ is minimum x, minimum y, maximum x, maximum y.
  ext_[0] += p.pl.ox;
  ext_[2] += p.pl.ox;
  ext_[1] += p.pl.oy;
  ext_[3] += p.pl.oy;
  for (int64_t r = 0; r < p.count[S61]; ++r) {
    next();
    recordNumber();
    // Points are stored by their place in the group and already transformed, so the records of the
    // later groups use them as they are and must not transform them again. The table is refilled
    // for the next placement, which is why a part is read again for it.
    FPoint& pt = pointIndex(r);
    pt.x = realf();
    pt.y = realf();
    transform(pt.x, pt.y);
    expectEnd();
  }
}

void MiReadState::groupGeometry() {
  const int64_t n = part().count[S62];
  for (int64_t ordinal = 0; ordinal < n; ++ordinal) {
    next();
    MiGeometrySlot* slot = nullptr;
    if (filledAreas()) {
      // A record takes the slot of its ordinal even when its handler stores nothing but the
      // keyword, so the slots stay in step with the record order of the group. The pointer stays
      // null when no filled areas are wanted, and the handlers test for that.
      if (static_cast<size_t>(ordinal) >= geometrySlots_.size()) fail();
      slot = &geometrySlots_[static_cast<size_t>(ordinal)];
      *slot = MiGeometrySlot{};
      std::snprintf(slot->keyword, sizeof slot->keyword, "%s", line_);
    }
    // Without the reset a record would inherit the previous one's layer. The value also matters to
    // layers(), which takes a 1 found there as the mark of the construction layer.
    layerOfRecord_ = 0;
    readByKeyword(kGeometryRows, keyOf(line_, 4), slot);
  }
}

void MiReadState::lineRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  // The two numbers are read in separate declarators, whose order is fixed, because the file gives
  // the start first.
  const int64_t a = integer(), b = integer();
  const FPoint pa = pointAt(a), pb = pointAt(b);
  if (slot != nullptr) {
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = 2;
    // The slot keeps point numbers relative to the part's first point, so they can serve as places
    // in the point table: with a base of 100, point 103 is stored as 3. Here kind equals the
    // number of points.
    slot->values = {static_cast<int32_t>(a - part().base[S61]), static_cast<int32_t>(b - part().base[S61])};
  }
  putLine(map(pa.x, pa.y), map(pb.x, pb.y), colour(h.colour), lineType(h.type) | (1u << 11), kWidth2);
  expectEnd();
}

void MiReadState::constructionLine(MiGeometrySlot*) {
  recordNumber();
  const Head h = head();
  const FPoint p = pointAt(integer());
  const double dx = real(), dy = real();
  expectEnd();
  // A vertical direction would divide by zero, so it is set to 90 degrees directly. The arc
  // tangent gives -90 to 90 degrees otherwise, which is enough because the line runs both ways
  // from its point.
  double angle = dx == 0 ? 90.0 : std::atan(dy / dx) * kRadToDeg;
  if (std::fabs(dy) < 0.00001) angle = 0;
  const double s = partScale();
  const double xmin = ext_[0], ymin = ext_[1], xmax = ext_[2], ymax = ext_[3];
  double x1, y1, x2, y2;
  // Flat lines are ended at the left and right extents, steep ones at the top and bottom, so the
  // tangent stays within 1 in size and the ends do not run far off. With a scale of 1, x extents
  // of 0 and 10, the point (2, 3) and a slope of 0.5, the ends are (10, 7) and (0, 2). A vertical
  // line has t = 0 and keeps the point's x.
  if (std::fabs(angle) < 45) {
    const double t = std::tan(angle * kDegToRad);
    x1 = xmax * s;
    y1 = p.y + (xmax - p.x) * t * s;
    x2 = xmin * s;
    y2 = p.y - (p.x - xmin) * t * s;
  } else {
    const double t = std::tan((90 - angle) * kDegToRad);
    x1 = p.x + (ymax - s * p.y) * t;
    y1 = s * ymax;
    x2 = p.x - (p.y - s * ymin) * t;
    y2 = s * ymin;
  }
  putLine(map(x1, y1), map(x2, y2), colour(h.colour), lineType(h.type) | (1u << 11), kWidth2);
}

void MiReadState::arcRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  const int64_t ia = integer(), ib = integer(), ic = integer();
  // The first number is the centre, the next two are the points where the arc begins and ends. The
  // slot below stores them in another order: begin, centre, end.
  const FPoint a = pointAt(ia), b = pointAt(ib), c = pointAt(ic);
  if (slot != nullptr) {
    const int64_t base = part().base[S61];
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = 3;
    slot->values = {static_cast<int32_t>(ib - base), static_cast<int32_t>(ia - base), static_cast<int32_t>(ic - base)};
  }
  const double r1 = distance(a, b), r2 = distance(a, c);
  const double a1 = direction(a, b), a2 = direction(a, c);
  const int64_t way = integer();
  expectEnd();
  // Equal directions leave no sweep to draw. By this time the record has been read to its end and
  // its slot filled, so the group goes on normally and a contour can still refer to it.
  if (a1 == a2) return;
  int32_t start = angleMillionths(a1), end = angleMillionths(a2);
  if (start != end) {
    // A negative page scale mirrors the arc, so the angles are normalized for it and the ends
    // exchanged. When both scales are negative the two exchanges cancel out, as a half turn keeps
    // the sense of the sweep.
    const bool nx = cx().xScale < 0, ny = cx().yScale < 0;
    start = efl_NormalizeAngle(start, ny, nx);
    end = efl_NormalizeAngle(end, ny, nx);
    if (nx) std::swap(start, end);
    if (ny) std::swap(start, end);
  }
  // These exchanges are independent of each other and of those above: a mirrored part with way
  // equal to 1 exchanges twice and ends up with the order it had.
  if (mirrored()) std::swap(start, end);
  if (way == 1) std::swap(start, end);
  putArc(map(a.x, a.y), mapX(r2), mapY(r1), start, end, colour(h.colour), lineType(h.type) | (1u << 11), kWidth2);
}

// Serves both circle records: radiusPoint tells whether a second point number or a plain radius
// follows the centre. The distance to a second point is already in placed coordinates, since
// groupPoints transformed both points.
void MiReadState::circleRecord(MiGeometrySlot* slot, bool radiusPoint) {
  recordNumber();
  const Head h = head();
  const int64_t ic = integer();
  const FPoint c = pointAt(ic);
  double r;
  int64_t iq = 0;
  if (radiusPoint) {
    iq = integer();
    r = distance(c, pointAt(iq));
  } else {
    r = real();
  }
  expectEnd();
  if (slot != nullptr) {
    const int64_t base = part().base[S61];
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->values = {static_cast<int32_t>(ic - base), static_cast<int32_t>(iq - base)};
    // With a plain radius there is no second point and iq is still 0, so its meaningless
    // difference to the base is dropped again.
    if (!radiusPoint) slot->values.resize(1);
  }
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.centre = map(c.x, c.y);
  // The ellipse is described by its centre and a corner one radius away on both axes. The sum is
  // made in double because two large 32-bit values could overflow as integers.
  e.corner = {trunc32(static_cast<double>(e.centre.x) + mapX(r)), trunc32(static_cast<double>(e.centre.y) + mapY(r))};
  e.width = kWidth2;
  e.lineColour = colour(h.colour);
  e.fillColour = 0;
  e.style = lineType(h.type);
  put(&e.hdr);
}

void MiReadState::polylineRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  skip(2);
  const int64_t n = count(integer());
  // The loop below writes to the work buffer unchecked, so the limit must hold before it starts. A
  // slot has its own, separate limit on the values it may keep.
  if (n < 0 || n > kWorkPoints || (slot != nullptr && n > kSlotValues)) fail();
  if (slot != nullptr) {
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = static_cast<int32_t>(n);
    slot->values.clear();
  }
  for (int64_t i = 0; i < n; ++i) {
    const int64_t number = integer();
    const FPoint p = pointAt(number);
    // Points are mapped straight into the work buffer, which lets putPolyline use them without
    // moving them. The line after each point number is skipped to stay in step with the record.
    s_.points[i] = map(p.x, p.y);
    if (slot != nullptr) slot->values.push_back(static_cast<int32_t>(number - part().base[S61]));
    skip(1);
  }
  expectEnd();
  putPolyline(s_.points, static_cast<size_t>(n), colour(h.colour), lineType(h.type));
}

void MiReadState::bsplineRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  const int64_t k = integer();
  const int64_t closed = integer();
  const double t0 = real(), t1 = real();
  skip(2);
  const int64_t n = count(integer());
  if (k < 1 || k > kMaxOrder || n < 0 || n > kMaxKnots) fail();
  std::vector<FPoint> control;
  control.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) control.push_back(pointAt(integer()));
  const int64_t m = integer();
  if (m < 0 || m > kMaxKnots) fail();
  // The extra element lets the test of knot[j + 1] stay inside the array for the last knot, even
  // when m equals kMaxKnots.
  double knot[kMaxKnots + 1] = {};
  for (int64_t i = 0; i < m; ++i) knot[i] = real();
  int64_t N = integer();
  // N is the number of steps along the curve. Closed curves get 50; for open ones a request below
  // 20 becomes 25, and 20 or more is used as given. The check that follows leaves room for N + 1
  // samples and the closing point.
  if (closed != 0) N = 50;
  else if (N < 20) N = 25;
  if (N + 2 > kWorkPoints) fail();
  skipToEnd();
  // The basis of each order is kept with the range of its non-zero values:
  // outside it both values a basis value stands on are 0, so is the value.
  double rowA[kMaxKnots + 1], rowB[kMaxKnots + 1];
  size_t kept = 0;
  for (int64_t i = 0; i <= N; ++i) {
    // The parameter runs evenly from t0 to t1: with 0, 1 and N = 50, step 25 is at 0.5. The basis
    // is then built up order by order by the Cox-de Boor recursion, with two rows that change
    // places.
    const double t = static_cast<double>(i) * (t1 - t0) / static_cast<double>(N) + t0;
    double* prev = rowA;
    double* cur = rowB;
    int64_t lo = m, hi = -1;
    for (int64_t j = 0; j < m; ++j) {
      // The knot intervals are half open, so a parameter equal to the last knot of a rising row
      // lies in none of them. That sample has no basis value, which is why an open curve gets its
      // last control point appended after the loop.
      prev[j] = knot[j] <= t && t < knot[j + 1] ? 1.0 : 0.0;
      if (prev[j] != 0) {
        lo = std::min(lo, j);
        hi = j;
      }
    }
    for (int64_t p = 2; p <= k && lo <= hi; ++p) {
      // The rows are reused without clearing, so entries outside lo to hi are leftovers of an
      // earlier order or sample and have to be read as 0.
      auto at = [&](int64_t j) { return j >= lo && j <= hi ? prev[j] : 0.0; };
      // A value at j rests on j and j + 1 of the order before, so the range can grow by one to the
      // left. The bound m - p keeps knot[j + p] within the array.
      const int64_t from = std::max<int64_t>(0, lo - 1), to = std::min(m - p, hi);
      int64_t nlo = m, nhi = -1;
      for (int64_t j = from; j <= to; ++j) {
        // Repeated knots give intervals of length 0. Their terms count as 0 instead of dividing by
        // zero.
        const double d1 = knot[j + p - 1] - knot[j];
        double v = d1 != 0 ? (t - knot[j]) / d1 * at(j) : 0.0;
        const double d2 = knot[j + p] - knot[j + 1];
        if (d2 != 0) v += (knot[j + p] - t) * at(j + 1) / d2;
        cur[j] = v;
        if (v != 0) {
          nlo = std::min(nlo, j);
          nhi = j;
        }
      }
      std::swap(prev, cur);
      lo = nlo;
      hi = nhi;
    }
    double x = 0, y = 0;
    for (int64_t j = lo; j <= hi && j < n && j < m; ++j) {
      x += prev[j] * control[static_cast<size_t>(j)].x;
      y += prev[j] * control[static_cast<size_t>(j)].y;
    }
    if (x != 0 && y != 0) s_.points[kept++] = map(x, y);
  }
  // A closed curve returns to its first sample, an open one ends exactly on its last control
  // point. At most N + 1 samples are kept, so this index is within the buffer.
  if (closed != 0) {
    if (kept > 0) s_.points[kept] = s_.points[0];
    else if (n > 0) s_.points[kept] = map(control.back().x, control.back().y);
    else s_.points[kept] = MplPoint{0, 0};
  } else {
    s_.points[kept] = n > 0 ? map(control.back().x, control.back().y) : MplPoint{0, 0};
  }
  ++kept;
  if (slot != nullptr) {
    // A contour cannot rebuild this curve from point numbers, so the slot keeps mapped page
    // coordinates as x, y pairs and kind counts points, not values. A curve longer than half of
    // kSlotValues is cut there for the slot alone; the drawn polyline has all points.
    const size_t keep = std::min<size_t>(kept, kSlotValues / 2);
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = static_cast<int32_t>(keep);
    slot->values.clear();
    for (size_t i = 0; i < keep; ++i) {
      slot->values.push_back(s_.points[i].x);
      slot->values.push_back(s_.points[i].y);
    }
  }
  putPolyline(s_.points, kept, colour(h.colour), lineType(h.type));
}

void MiReadState::splineRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  const int64_t n = count(integer());
  // The output is the n given points with one point between neighbours, so 2n - 1 in all: 4 points
  // give 7.
  if (n < 0 || 2 * n - 1 > kWorkPoints) fail();
  skip(3);
  std::vector<double> X(static_cast<size_t>(n)), Y(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    skip(1);
    const FPoint p = pointAt(integer());
    X[static_cast<size_t>(i)] = p.x;
    Y[static_cast<size_t>(i)] = p.y;
  }
  skipToEnd();
  size_t out = 0;
  std::vector<double> A1(static_cast<size_t>(n) + 2), A2(static_cast<size_t>(n) + 2);
  for (int64_t i = 0; i + 1 < n; ++i) {
    const auto ui = static_cast<size_t>(i);
    s_.points[out++] = map(X[ui], Y[ui]);
    const double x = X[ui] + (X[ui + 1] - X[ui]) / 2;
    double y = std::fabs(x - X[ui]) >= std::fabs(x - X[ui + 1]) ? Y[ui + 1] : Y[ui];
    // The refinement costs about n squared steps for each span, so long splines take plain
    // midpoints instead.
    bool linear = n > kMaxRefinedSpline;
    if (!linear) {
      for (int64_t j = 0; j < n; ++j) A1[static_cast<size_t>(j) + 1] = A2[static_cast<size_t>(j) + 1] = Y[static_cast<size_t>(j)];
      int64_t ns = i;
      for (int64_t m = 1; m <= n - 1 && !linear; ++m) {
        for (int64_t j = 1; j <= n - m; ++j) {
          const double ho = X[static_cast<size_t>(j - 1)] - x, hp = X[static_cast<size_t>(j - 1 + m)] - x;
          const double w = A1[static_cast<size_t>(j) + 1] - A2[static_cast<size_t>(j)];
          const double den = ho - hp;
          // Two points with the same x cannot be told apart in a curve that gives y as a function
          // of x, so the span falls back to the straight midpoint.
          if (den == 0) {
            linear = true;
            break;
          }
          A2[static_cast<size_t>(j)] = hp * w / den;
          A1[static_cast<size_t>(j)] = ho * w / den;
        }
        if (linear) break;
        if (2 * ns < n - m) y += A1[static_cast<size_t>(ns) + 1];
        else {
          y += ns >= 0 ? A2[static_cast<size_t>(ns)] : 0.0;
          --ns;
        }
      }
    }
    const double span = std::fabs(Y[ui + 1] - Y[ui]);
    // The computed y must lie between the two neighbours. For neighbours at 0 and 10 a value of 7
    // stays, while 12 is more than 10 away from the first and is replaced by 5. NaN passes the
    // comparisons unnoticed, hence the separate isfinite test.
    if (linear || std::fabs(y - Y[ui]) > span || std::fabs(y - Y[ui + 1]) > span || !std::isfinite(y))
      y = Y[ui] + (Y[ui + 1] - Y[ui]) / 2;
    s_.points[out++] = map(x, y);
  }
  if (n > 0) s_.points[out++] = map(X.back(), Y.back());
  if (slot != nullptr) {
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = 2;
    slot->values.clear();
    for (size_t i = 0; i < 2 && i < out; ++i) {
      slot->values.push_back(s_.points[i].x);
      slot->values.push_back(s_.points[i].y);
    }
  }
  putPolyline(s_.points, out, colour(h.colour), lineType(h.type));
}

void MiReadState::markerRecord(MiGeometrySlot*) {
  recordNumber();
  const int64_t c = integer();
  const int64_t kind = integer();
  int64_t type = 0;
  // What follows the marker kind depends on it, and it must be consumed even where the value is
  // not used. Otherwise the layer list would be read from the wrong line.
  if (kind == 4 || kind == 9) type = integer();
  else if (kind == 2 || kind == 3 || kind == 5) real();
  else if (kind == 1 || (kind >= 6 && kind <= 8)) skip(1);
  else {
    expectEnd();
    return;
  }
  layerMode();
  layers(integer());
  const int64_t n = count(integer());
  std::vector<FPoint> pts;
  for (int64_t i = 0; i < n; ++i) pts.push_back(pointAt(integer()));
  expectEnd();
  const uint32_t col = colour(c);
  for (const FPoint& p : pts) {
    // The shapes are given in drawing units around the point and then mapped, so markers grow with
    // the page scale. The buffer is shared by all shapes, so each polygon is put before the next
    // one is built.
    auto polygon = [&](std::initializer_list<std::pair<double, double>> list) {
      size_t i = 0;
      for (const auto& q : list) s_.points[i++] = map(q.first, q.second);
      PolygonElement e{};
      e.hdr.type = ELT_POLYGON;
      e.points = s_.points;
      e.count = static_cast<uint32_t>(i);
      e.width = kWidth0;
      e.lineColour = col;
      e.fillColour = 0xFF0000;
      e.style = 0x4000;
      put(&e.hdr);
    };
    const double x = p.x, y = p.y;
    switch (kind) {
      case 6: polygon({{x, y + 1}, {x - 1, y - 1}, {x + 1, y - 1}}); break;
      case 7: polygon({{x - 1, y + 1}, {x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}}); break;
      // Three equal corners make a polygon shrunk to the point itself, that is, a dot.
      case 1: case 8: polygon({{x, y}, {x, y}, {x, y}}); break;
      case 2:
        putLine(map(x, y - 2), map(x, y + 2), col, 1u << 11, kWidth2);
        putLine(map(x - 2, y), map(x + 2, y), col, 1u << 11, kWidth2);
        break;
      case 3: case 5:
        putLine(map(x - 2, y + 2), map(x + 2, y - 2), col, 1u << 11, kWidth2);
        putLine(map(x - 2, y - 2), map(x + 2, y + 2), col, 1u << 11, kWidth2);
        break;
      default: {  // 4, 9
        EllipseElement e{};
        e.hdr.type = ELT_ELLIPSE;
        e.centre = map(x, y);
        e.corner = {trunc32(static_cast<double>(e.centre.x) + mapX(2)), trunc32(static_cast<double>(e.centre.y) + mapY(2))};
        e.width = kWidth0;
        e.lineColour = col;
        e.fillColour = 0xFF0000;
        e.style = lineType(type);
        put(&e.hdr);
        break;
      }
    }
  }
}

void MiReadState::groupContours() {
  Part& p = part();
  int64_t n = p.count[S63];
  // Reads ahead to the number of the group's first record and then returns, so that the loop below
  // meets the same record from its first line.
  const int64_t start = position();
  next();
  next();
  const int64_t first = leadingInteger(line_);
  seek(start);
  if (first > p.base[S63]) {
    n -= first - p.base[S63];
    p.base[S63] = first;
  }
  int64_t ordinal = 0;
  for (int64_t r = 0; r < n; ++r) {
    next();
    MiGeometrySlot* slot = nullptr;
    if (filledAreas()) {
      if (static_cast<size_t>(ordinal) >= contourSlots_.size()) fail();
      slot = &contourSlots_[static_cast<size_t>(ordinal)];
      *slot = MiGeometrySlot{};
      std::snprintf(slot->keyword, sizeof slot->keyword, "%s", line_);
    }
    if (keyOf(line_, 3) == key("COC")) {
      contourRecord(slot);
      // Only contour records advance the ordinal. The slot prepared for a skipped record is
      // therefore cleared and used again by the next one.
      ++ordinal;
    } else {
      skipToEnd();
    }
  }
}

void MiReadState::contourRecord(MiGeometrySlot* slot) {
  recordNumber();
  skip(3);
  layerMode();
  layers(integer());
  skip(3);
  const int64_t n = count(integer());
  if (slot != nullptr) {
    if (n > kSlotValues) fail();
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = static_cast<int32_t>(n);
    // Contours name their pieces by record number. Relative to the base of group 62 these numbers
    // count like the ordinals under which groupGeometry filled its slots. Without a slot the
    // numbers are left for skipToEnd.
    for (int64_t i = 0; i < n; ++i) slot->values.push_back(static_cast<int32_t>(integer() - part().base[S62]));
  }
  skipToEnd();
}

}  // namespace tarvex::vec::mi
