/* The Micrografx DRW reader (versions 1 and 2): records with run-length
 * coded data, object records that become lines, arrows, polylines and
 * polygons (arcs, ellipses, rectangles, parabolas, B-spline and Bézier
 * curves turned into points), texts and paragraph texts, groups kept as
 * element groups and compound paths merged into one figure; bitmaps and
 * metafiles are reported as not supported. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reader_frame.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "base/tarvex_cp1252.h"

namespace tarvex::vec {
namespace {

// Walks a file held in memory as records of length, type and data, and puts the drawing objects it
// finds. An object record either draws at once or is kept pending until its points, characters or
// paragraph records arrive. Placed elements get their object's rotation, scale and box, and then
// count towards the open path or group, which closes when its member count runs out. Objects that
// put nothing are mostly counted as well, because a missed count would leave the group or path
// open and draw later objects into it.
constexpr double kPi = 3.14159265358979323846;
// Longer object records are cut to this size; shorter ones read as 0 behind their end.
constexpr size_t kObjectSize = 83;
// Groups and paths inside groups: deeper nesting ends the read.
constexpr size_t kMaxNesting = 256;
// Straight point lists keep at most this many points.
constexpr int kStraightRoom = 3990;
// Bézier lists with more points than this are drawn as straight lines through their points.
constexpr int kBezierLimit = 550;

// Whole units become 4096ths: 2.5 gives 10240.
int32_t w(double v) { return trunc32(v * 4096.0); }

// One decoded object record.
struct Object {
  uint8_t b[kObjectSize] = {};
  uint8_t u8(size_t at) const { return b[at]; }
  // Low byte first and signed: FE FF reads as -2.
  int32_t s16(size_t at) const { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }
  int32_t u16(size_t at) const { return b[at] | (b[at + 1] << 8); }
  int kind() const { return b[0]; }
  // Shares its byte with the flag that proportional tests, hence the mask.
  int pattern() const { return b[1] & 0x0F; }
  bool proportional() const { return (b[1] & 0x20) != 0; }
  int32_t ox() const { return s16(2); }
  int32_t oy() const { return s16(4); }
  bool filled() const { return (b[34] & 0x40) != 0; }
};

// Black and white change places, and other colours go to rgb with their bytes reversed: 200, 0, 0
// becomes rgb(0, 0, 200).
uint32_t drwColour(uint8_t c0, uint8_t c1, uint8_t c2) {
  if (c0 == 0 && c1 == 0 && c2 == 0) return rgb(255, 255, 255);
  if (c0 == 255 && c1 == 255 && c2 == 255) return rgb(0, 0, 0);
  return rgb(c2, c1, c0);
}

// The colour of a line or a text: white, the page's background, is drawn
// in the foreground colour as the other readers draw a file's white lines;
// a white fill stays the background it covers.
uint32_t drwPenColour(uint8_t c0, uint8_t c1, uint8_t c2) {
  const uint32_t c = drwColour(c0, c1, c2);
  return c == kBackgroundColour ? kForegroundColour : c;
}

// Pen, fill and line style of an object.
struct Look {
  Measurement width{};
  uint32_t pen = 0, fill = 0, style = 0;
  bool filled = false;
};

// Open figures pass hasFill as false, so fill bytes in their records have no effect.
Look lookOf(const Object& o, bool hasFill) {
  Look l;
  l.width = Measurement{MPL_UNIT_DOTS, static_cast<double>(o.u16(60))};
  l.pen = drwPenColour(o.u8(20), o.u8(21), o.u8(22));
  switch (o.pattern()) {
    case 1: case 4: l.style = 1; break;
    case 2: case 3: l.style = 2; break;
    // Pattern 5 has no outline of its own. With a fill, the pen takes the fill colour further
    // down, so the edge does not show.
    case 5: l.pen = 0; break;
    default: l.style = 0; break;
  }
  if (hasFill && o.filled()) {
    l.filled = true;
    l.fill = drwColour(o.u8(35), o.u8(36), o.u8(37));
    if (o.pattern() == 5) l.pen = l.fill;
  } else {
    l.fill = 0;
  }
  return l;
}

// What a record handler leaves: go on, stop reading (success), or fail
// (reading stops, the read still succeeds).
enum class Step { Go, Stop, Fail };

// Holds the state that spans records: open groups, one open path, and one pending object. Elements
// belong to the innermost open group, or to the root when there is none.
class DrwReader {
 public:
  DrwReader(ReadSession& s, std::vector<uint8_t> data) : s_(s), d_(std::move(data)) {}
  int32_t run();

 private:
  // The data of a record: coded or plain.
  bool take(size_t length, bool coded, std::vector<uint8_t>& out);
  Step object(const std::vector<uint8_t>& data);
  Step points(const std::vector<uint8_t>& data);
  Step textChars(const std::vector<uint8_t>& data);
  Step paragraphRun(const std::vector<uint8_t>& data);
  Step paragraphEnd();

  GroupElement* parent() { return groups_.empty() ? s_.desc->root : groups_.back().group; }
  MplPoint at(const Object& o, size_t xAt, size_t yAt) const {
    // Coordinates are relative to the object's origin: 10 with an origin of 5 gives 15 * 4096 =
    // 61440.
    return {w(static_cast<double>(o.s16(xAt)) + o.ox()), w(static_cast<double>(o.s16(yAt)) + o.oy())};
  }
  // Puts the work element, applies the object's transform and counts it.
  Step place(ElementRecord* work, const Object& o);
  Step nothingPut();
  void transform(ElementRecord* e, const Object& o);
  Step memberDone();
  Step finishPath();
  Step figure(const std::vector<MplPoint>& pts, const Object& o, bool polygon, bool fillAsPen);
  Step arc(const Object& o);
  Step parabola(const Object& o);
  Step line(const Object& o);

  ReadSession& s_;
  std::vector<uint8_t> d_;
  size_t pos_ = 0;
  // Whether the record types that may come either way are run-length coded just now. Certain coded
  // records switch it on and type 255 switches it off.
  bool coding_ = false;

  // Keeps a copy of the group's object record, because its origin and transform can be applied
  // only once the last member is in.
  struct OpenGroup {
    GroupElement* group;
    int64_t remaining;
    Object obj;
    bool drop;
  };
  std::vector<OpenGroup> groups_;
  // Gathers the points of its members, which become one figure when remaining reaches 0.
  struct OpenPath {
    int64_t remaining = 0;
    Object obj;
    std::vector<MplPoint> pts;
    bool drop = false;
  };
  bool pathOpen_ = false;
  OpenPath path_;
  bool dropNext_ = false;  // after a kind-27 path: the next object is dropped

  // Which kind of follow-up record the last object waits for. Follow-ups that do not match it are
  // ignored.
  enum class Pending { None, Points, Text, Paragraph };
  Pending pending_ = Pending::None;
  Object pendingObj_;
  TextElement para_{};
  std::string paraText_;
  bool paraHasRun_ = false;
};

// Fills out with exactly length decoded bytes and moves pos_ past what was used, or returns false
// when the file ends first. Coded data holds plain bytes and runs of 255, count, value: 05 FF 03
// 00 gives 05 00 00 00.
bool DrwReader::take(size_t length, bool coded, std::vector<uint8_t>& out) {
  out.clear();
  if (!coded) {
    // Compared with the bytes left, so a large length cannot carry the sum past the end.
    if (length > d_.size() - pos_) return false;
    out.assign(d_.begin() + static_cast<ptrdiff_t>(pos_), d_.begin() + static_cast<ptrdiff_t>(pos_ + length));
    pos_ += length;
    return true;
  }
  out.reserve(length);
  while (out.size() < length) {
    if (pos_ >= d_.size()) return false;
    const uint8_t b = d_[pos_++];
    // A byte of 255 introduces a run, so a single 255 in the data has to be written as FF 01 FF.
    if (b != 255) {
      out.push_back(b);
      continue;
    }
    if (d_.size() - pos_ < 2) return false;
    const size_t n = d_[pos_];
    const uint8_t v = d_[pos_ + 1];
    pos_ += 2;
    // A run that goes past the length is cut at it.
    out.insert(out.end(), std::min(n, length - out.size()), v);
  }
  return true;
}

// Counts an object that left no element, so that the enclosing path or group still closes at the
// right object.
Step DrwReader::nothingPut() {
  if (pathOpen_) {
    if (--path_.remaining <= 0) return finishPath();
    return Step::Go;
  }
  return memberDone();
}

// Rotates, then scales, then shifts. The order matters: scale factors come from the box of the
// rotated element, and the shift from the box after scaling.
void DrwReader::transform(ElementRecord* e, const Object& o) {
  const int32_t rotation = o.s16(14);
  if (rotation != 0) {
    // The centre of rotation is relative to the object's origin, like its other coordinates.
    const MplPoint c{w(static_cast<double>(o.s16(64)) + o.ox()), w(static_cast<double>(o.oy()) + o.s16(66))};
    EEL_RotateObject(s_.view, e, &c, rotation, 0);
  }
  Mer m{};
  EEL_InitMer(&m);
  EEL_GetObjectMer(e, &m, s_.map);
  // An element without extent has no width to scale by and nothing to move into the box.
  if (m.xmin == EEL_MER_EMPTY) return;
  const int32_t sx = o.s16(16), sy = o.s16(18);
  if (sx != 0 || sy != 0) {
    const double width = static_cast<double>(m.xmax) - m.xmin, height = static_cast<double>(m.ymax) - m.ymin;
    // The stored value is the growth in whole units, not a factor: 50 on a width of 100 gives 1.5,
    // and 0 leaves the size alone.
    const double fx = width != 0 ? 1 + sx * 4096.0 / width : 1.0;
    double fy = height != 0 ? 1 + sy * 4096.0 / height : 1.0;
    if (o.proportional()) fy = fx;
    // The minimum corner stays fixed while the element grows away from it.
    const MplPoint corner{m.xmin, m.ymin};
    EEL_ScaleObject(s_.view, e, &corner, fx, fy);
    // Measured again, since the old box no longer fits the scaled element.
    EEL_InitMer(&m);
    EEL_GetObjectMer(e, &m, s_.map);
  }
  // Keep the element inside its box.
  const int64_t left = w(static_cast<double>(o.s16(6)) + o.s16(73)), right = w(static_cast<double>(o.s16(10)) - o.s16(77));
  const int64_t top = w(static_cast<double>(o.s16(8)) + o.s16(75)), bottom = w(static_cast<double>(o.s16(12)) - o.s16(79));
  int64_t dx = 0, dy = 0;
  // At most one side per axis is corrected. With a box from 0 to 100, an element from 90 to 120
  // moves by -20; one that is too wide may still stick out on the other side.
  if (m.xmin < left) dx = left - m.xmin;
  else if (m.xmax > right) dx = right - m.xmax;
  if (m.ymax > bottom) dy = bottom - m.ymax;
  else if (m.ymin < top) dy = top - m.ymin;
  if (dx != 0 || dy != 0) EEL_MoveObject(s_.view, e, mpl_Int64ToInt32Sat(dx), mpl_Int64ToInt32Sat(dy));
}

// The step every drawn element goes through. The transform must come before the path branch, so
// that the points a path collects are already rotated, scaled and shifted.
Step DrwReader::place(ElementRecord* work, const Object& o) {
  ElementRecord* e = s_.put(work, parent());
  if (e == nullptr) return Step::Fail;
  transform(e, o);
  if (pathOpen_) {
    // A member of a path gives its points and goes again; a text cannot.
    if (e->type == ELT_TEXT) {
      // Text has no points to give to a path, so it is taken out again and the read ends with what
      // was put before.
      EEL_RemoveObject(parent(), e);
      EEL_DestroyObject(e);
      return Step::Fail;
    }
    switch (e->type) {
      case ELT_POLYLINE: {
        auto* p = reinterpret_cast<PolylineElement*>(e);
        path_.pts.insert(path_.pts.end(), p->points, p->points + p->count);
        break;
      }
      case ELT_POLYGON: {
        auto* p = reinterpret_cast<PolygonElement*>(e);
        path_.pts.insert(path_.pts.end(), p->points, p->points + p->count);
        break;
      }
      case ELT_LINE: {
        auto* l = reinterpret_cast<LineElement*>(e);
        path_.pts.push_back(l->start);
        path_.pts.push_back(l->end);
        break;
      }
      case ELT_ARROW: {
        auto* a = reinterpret_cast<ArrowElement*>(e);
        path_.pts.push_back(a->start);
        path_.pts.push_back(a->tip);
        break;
      }
      default: break;
    }
    // The element was needed only for its transformed points. It is unlinked from its parent
    // before being destroyed, so the parent keeps no pointer to it.
    EEL_RemoveObject(parent(), e);
    EEL_DestroyObject(e);
    // Points beyond the work buffer's room are cut, because figure copies the list into that
    // buffer.
    if (path_.pts.size() > static_cast<size_t>(kWorkPoints)) path_.pts.resize(kWorkPoints);
    if (--path_.remaining <= 0) return finishPath();
    return Step::Go;
  }
  // A dropped element is removed again but still counted below, since the group's count includes
  // it.
  if (dropNext_) {
    dropNext_ = false;
    EEL_RemoveObject(parent(), e);
    EEL_DestroyObject(e);
  }
  return memberDone();
}

Step DrwReader::memberDone() {
  // Closing cascades to the enclosing groups whose counts reach 0.
  while (!groups_.empty()) {
    OpenGroup& g = groups_.back();
    // Each call counts one member. When an inner group closes, the loop comes round and counts
    // that group as a member of the outer one.
    if (--g.remaining > 0) return Step::Go;
    // Copied out before pop_back, which ends the life of what g refers to. After the pop, parent()
    // means the enclosing group, as the removal below needs.
    GroupElement* group = g.group;
    const Object o = g.obj;
    const bool drop = g.drop;
    groups_.pop_back();
    // Members were put relative to the group's origin, so the whole group is moved there once it
    // is complete and before its own transform.
    EEL_MoveObject(s_.view, &group->hdr, w(o.ox()), w(o.oy()));
    transform(&group->hdr, o);
    EEL_CalcObjectMer(s_.map, &group->hdr);
    if (drop) {
      EEL_RemoveObject(parent(), &group->hdr);
      EEL_DestroyObject(&group->hdr);
    }
  }
  return Step::Go;
}

// Turns the gathered points into one polyline (kind 20) or one polygon and places it with the
// path's own look and transform.
Step DrwReader::finishPath() {
  // Cleared first, so that place handles the merged figure as an ordinary object and not as a
  // member of the path it comes from.
  pathOpen_ = false;
  const OpenPath p = std::move(path_);
  path_ = OpenPath{};
  const int kind = p.obj.kind();
  if (p.pts.size() < 2) return Step::Go;
  const bool wasDrop = dropNext_;
  // The path's own drop flag was set aside when it opened; it goes back here so that place applies
  // it to the merged figure.
  dropNext_ = p.drop;
  const Step st = figure(p.pts, p.obj, kind != 20, false);
  // Kind 27 makes the object after it disappear, whatever became of the path itself.
  if (kind == 27) dropNext_ = true;
  else if (!p.drop) dropNext_ = wasDrop;
  return st;
}

// The shared end of arcs, ellipses, rectangles, parabolas, point lists and paths. An empty list is
// still counted as an object; fillAsPen gives a filled polygon an outline in its fill colour.
Step DrwReader::figure(const std::vector<MplPoint>& ptsIn, const Object& o, bool polygon, bool fillAsPen) {
  std::vector<MplPoint> pts = ptsIn;
  if (pts.size() > static_cast<size_t>(kWorkPoints)) pts.resize(kWorkPoints);
  if (pts.empty()) return nothingPut();
  std::copy(pts.begin(), pts.end(), s_.points);
  if (!polygon) {
    const Look l = lookOf(o, false);
    PolylineElement e{};
    e.hdr.type = ELT_POLYLINE;
    e.points = s_.points;
    e.count = static_cast<uint32_t>(pts.size());
    e.width = l.width;
    e.colour = l.pen;
    e.style = l.style;
    return place(&e.hdr, o);
  }
  const Look l = lookOf(o, true);
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.points = s_.points;
  e.count = static_cast<uint32_t>(pts.size());
  // The closed style joins the last point to the first, so a repeated first point is left off: a
  // square listed with 5 points keeps 4.
  if (e.count > 1 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) --e.count;
  e.width = l.width;
  e.lineColour = l.filled && fillAsPen ? l.fill : l.pen;
  e.fillColour = l.fill;
  e.style = l.style | kClosed | (l.filled ? kFillOn : 0u);
  return place(&e.hdr, o);
}

// Handles four kinds through one polyline: 0 and 14 stay open, 9 goes back to the centre as a
// slice, and 13 is closed by its chord.
Step DrwReader::arc(const Object& o) {
  const int kind = o.kind();
  const int32_t left = o.s16(47), top = o.s16(49), right = o.s16(51), bottom = o.s16(53);
  // The halves are whole-number divisions: left 10 and right 21 give a centre of 15 before the
  // origin is added.
  const double cx = left + (right - left) / 2 + o.ox(), cy = top + (bottom - top) / 2 + o.oy();
  ArcElement a{};
  a.hdr.type = ELT_ARC;
  a.centre = {w(cx), w(cy)};
  a.rx = w((right - left) / 2);
  a.ry = w((bottom - top) / 2);
  // Corners stored in the opposite order give negative radii, which are turned positive here.
  if (a.rx < 0) a.rx = -a.rx;
  if (a.ry < 0) a.ry = -a.ry;
  const MplPoint start = at(o, 39, 41), end = at(o, 43, 45);
  // Changes the sense of rotation and brings the angle into 0 to 359999999, where 360000000 is a
  // full turn. The remainder can be negative, hence the addition: 900 becomes -90000000 and then
  // 270000000.
  auto angle = [&](MplPoint p) {
    int64_t v = static_cast<int64_t>(EEL_GetAngleFromPoints(&a.centre, &p)) * -100000 % 360000000;
    if (v < 0) v += 360000000;
    return static_cast<int32_t>(v);
  };
  // Kind 14 runs the other way round. Its ends are swapped here, and the points are reversed
  // afterwards so that they again go from its start to its end.
  a.startAngle = angle(kind == 14 ? end : start);
  a.endAngle = angle(kind == 14 ? start : end);
  const Look l = lookOf(o, false);
  a.width = l.width;
  a.colour = l.pen;
  a.style = l.style;
  PolylineElement* line = EEL_XlatArcToPolyline(&a);
  if (line == nullptr) return Step::Fail;
  // Copied so that the converted polyline can be freed before the figure is placed.
  std::vector<MplPoint> pts(line->points, line->points + line->count);
  EEL_FreeObject(&line->hdr);
  if (kind == 14) std::reverse(pts.begin(), pts.end());
  if (kind == 9) pts.push_back(a.centre);
  return figure(pts, o, kind == 9 || kind == 13, false);
}

// Draws the parabola through three points. They are turned so that the first lies at 0 and the
// last on the x axis, a curve y(x) is solved there, and its samples are turned back.
Step DrwReader::parabola(const Object& o) {
  const double x0 = o.s16(39) + o.ox(), y0 = o.s16(41) + o.oy();
  const double p[3][2] = {{x0, y0}, {o.s16(43) + static_cast<double>(o.ox()), o.s16(45) + static_cast<double>(o.oy())},
                          {o.s16(47) + static_cast<double>(o.ox()), o.s16(49) + static_cast<double>(o.oy())}};
  // Turned about the first point so that the chord is horizontal.
  const double turn = std::atan2(p[2][1] - y0, p[2][0] - x0);
  const double c = std::cos(-turn), s = std::sin(-turn);
  double q[3][2];
  for (int i = 0; i < 3; ++i) {
    const double dx = p[i][0] - x0, dy = p[i][1] - y0;
    q[i][0] = dx * c - dy * s;
    q[i][1] = dx * s + dy * c;
  }
  // y = a x^2 + b x + c through the three points, by elimination.
  double m[3][4];
  // One row per point. Turned points (0, 0), (2, 4) and (4, 0) give a = -1, b = 4, c = 0.
  for (int i = 0; i < 3; ++i) {
    m[i][0] = q[i][0] * q[i][0];
    m[i][1] = q[i][0];
    m[i][2] = 1;
    m[i][3] = q[i][1];
  }
  // Gauss-Jordan elimination: each column is cleared above and below the pivot, so the
  // coefficients can be read from the diagonal without substituting back.
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    // Two points with the same x leave no single parabola. Nothing is drawn, but the object is
    // counted.
    if (std::fabs(m[pivot][col]) < 1e-7) return nothingPut();
    for (int k = 0; k < 4; ++k) std::swap(m[col][k], m[pivot][k]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = m[r][col] / m[col][col];
      for (int k = 0; k < 4; ++k) m[r][k] -= f * m[col][k];
    }
  }
  const double ca = m[0][3] / m[0][0], cb = m[1][3] / m[1][1], cc = m[2][3] / m[2][2];
  std::vector<MplPoint> pts;
  const double from = q[0][0], to = q[2][0];
  const double step = to >= from ? 1.0 : -1.0;
  // One sample per whole unit of the chord, so a chord of 10.4 is sampled from 0 to 10. The buffer
  // size bounds the list.
  for (double x = from; (step > 0 ? x <= to : x >= to) && pts.size() < static_cast<size_t>(kWorkPoints); x += step) {
    const double y = ca * x * x + cb * x + cc;
    const double bx = x * std::cos(turn) - y * std::sin(turn) + x0, by = x * std::sin(turn) + y * std::cos(turn) + y0;
    const MplPoint pt{w(bx), w(by)};
    // Neighbouring samples that land on the same point are kept once.
    if (pts.empty() || pts.back().x != pt.x || pts.back().y != pt.y) pts.push_back(pt);
  }
  // Kind 15 is closed and can be filled; kind 18 stays an open line.
  return figure(pts, o, o.kind() == 15, false);
}

Step DrwReader::line(const Object& o) {
  const MplPoint a = at(o, 34, 36), b = at(o, 38, 40);
  // 2 puts the head at the first point, 16 and 32 at the second. Other values give a plain line.
  const int arrowKind = o.u8(62);
  const Look l = lookOf(o, false);
  if (arrowKind != 2 && arrowKind != 16 && arrowKind != 32) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = a;
    e.end = b;
    e.width = l.width;
    e.colour = l.pen;
    e.style = l.style;
    return place(&e.hdr, o);
  }
  ArrowElement e{};
  e.hdr.type = ELT_ARROW;
  e.start = arrowKind == 2 ? b : a;
  e.tip = arrowKind == 2 ? a : b;
  e.width = l.width;
  e.headSize = Measurement{MPL_UNIT_DOTS, 10};
  e.colour = l.pen;
  e.style = l.style | (arrowKind == 16 ? 0u : ELS_ARROW_SOLID);
  // The head: length and width twice the arrow size, in DRW units.
  const double size = 2.0 * o.u8(63);
  // The head is worked out in whole units, where its size is given, and converted back when the
  // barbs are stored.
  const double x0 = e.start.x / 4096.0, y0 = e.start.y / 4096.0, x1 = e.tip.x / 4096.0, y1 = e.tip.y / 4096.0;
  const double dx = x0 - x1, dy = y0 - y1, length = std::sqrt(dx * dx + dy * dy);
  // atan covers only half a turn and cannot divide by dx = 0, so upright arrows are set apart and
  // k below gives the sense along the line.
  double theta = dx == 0 ? (dy > 0 ? kPi / 2 : 3 * kPi / 2) : std::atan(dy / dx);
  const double k = dx >= 0 ? -1.0 : 1.0;
  // The middle of the head's base, size short of the tip. From (0, 0) to (100, 0) with size 10 it
  // is (90, 0), and the barbs become (90, 5) and (90, -5).
  const double bx = x0 + std::cos(theta) * (length - size) * k, by = y0 + std::sin(theta) * (length - size) * k;
  const double ddx = std::cos(theta - kPi / 2) * size / 2, ddy = std::sin(theta - kPi / 2) * size / 2;
  e.tipBarb1 = {w(bx - ddx), w(by - ddy)};
  e.tipBarb2 = {w(bx + ddx), w(by + ddy)};
  // The second head mirrors the first through the middle of the arrow.
  const int64_t sx = static_cast<int64_t>(e.start.x) + e.tip.x, sy = static_cast<int64_t>(e.start.y) + e.tip.y;
  // Start plus tip minus a barb is that barb's mirror point. The barbs change places so that each
  // keeps its side: (90, -5) gives (10, 5) in the example above.
  e.startBarb1 = {mpl_Int64ToInt32Sat(sx - e.tipBarb2.x), mpl_Int64ToInt32Sat(sy - e.tipBarb2.y)};
  e.startBarb2 = {mpl_Int64ToInt32Sat(sx - e.tipBarb1.x), mpl_Int64ToInt32Sat(sy - e.tipBarb1.y)};
  return place(&e.hdr, o);
}

// Sorts objects by kind. Kinds with their own geometry are placed at once; the others set up a
// pending object, a group or a path and are counted later.
Step DrwReader::object(const std::vector<uint8_t>& data) {
  Object o;
  if (!data.empty()) std::memcpy(o.b, data.data(), std::min(data.size(), kObjectSize));
  const int kind = o.kind();
  // A pending object that never got its record is dropped.
  pending_ = Pending::None;
  switch (kind) {
    case 0: case 9: case 13: case 14: return arc(o);
    case 3: {
      const Look l = lookOf(o, true);
      EllipseElement e{};
      e.hdr.type = ELT_ELLIPSE;
      const MplPoint lt = at(o, 39, 41), rb = at(o, 43, 45);
      e.centre = {trunc32((static_cast<double>(lt.x) + rb.x) / 2), trunc32((static_cast<double>(lt.y) + rb.y) / 2)};
      e.corner = {trunc32(std::max(lt.x, rb.x)), trunc32(std::max(lt.y, rb.y))};
      e.width = l.width;
      e.lineColour = l.pen;
      e.fillColour = l.fill;
      e.style = l.style | (l.filled ? kFillOn : 0u);
      // The ellipse is turned into a polygon so that it takes the same way as other figures and
      // can give its points to a path. The converted object is freed here after copying.
      PolygonElement* p = EEL_XlatEllipseToPolygon(&e);
      if (p == nullptr) return Step::Fail;
      std::vector<MplPoint> pts(p->points, p->points + p->count);
      EEL_FreeObject(&p->hdr);
      return figure(pts, o, true, false);
    }
    case 10: case 11: {
      const MplPoint lt = at(o, 39, 41), rb = at(o, 43, 45);
      // Two opposite corners make the four points, going round so that the sides do not cross.
      return figure({{lt.x, lt.y}, {rb.x, lt.y}, {rb.x, rb.y}, {lt.x, rb.y}}, o, true, false);
    }
    case 6: return line(o);
    case 15: case 18: return parabola(o);
    case 1: case 8: case 16: case 19: case 23: case 24:
      // Nothing is counted yet; that happens when the point record arrives and the figure is
      // placed.
      pending_ = Pending::Points;
      pendingObj_ = o;
      return Step::Go;
    case 2: {
      // Ends the read instead of letting the stack of open groups grow with the file.
      if (groups_.size() >= kMaxNesting) return Step::Fail;
      GroupElement g{};
      g.hdr.type = ELT_GROUP;
      g.hdr.flags = ELF_VISIBLE;
      g.groupFlags = GRF_UNB | GRF_MOV | GRF_SCL;
      EEL_InitMer(&g.mer);
      GroupElement* group = EEL_PutGroupHdr(parent(), &g);
      if (group == nullptr) {
        efl_NoteMissingItem(MSG_OBJECTS_NOT_SAVED, "");
        return Step::Fail;
      }
      // The drop flag moves to the group, so that its first member does not use it up; memberDone
      // removes the group as a whole.
      const bool drop = dropNext_;
      dropNext_ = false;
      groups_.push_back({group, o.u16(38), o, drop});
      if (o.u16(38) == 0) {
        // memberDone counts one down before it tests, so an empty group is given one member and
        // closes at once: 0 + 1 - 1 = 0.
        ++groups_.back().remaining;
        return memberDone();
      }
      return Step::Go;
    }
    case 5:
      pending_ = Pending::Text;
      pendingObj_ = o;
      return Step::Go;
    case 25: case 29:
      pending_ = Pending::Paragraph;
      pendingObj_ = o;
      para_ = TextElement{};
      paraText_.clear();
      paraHasRun_ = false;
      return Step::Go;
    case 17: case 20: case 27: case 28:
      // There is a single path_, so a path within a path cannot be kept and ends the read.
      if (pathOpen_) return Step::Fail;
      pathOpen_ = true;
      path_ = OpenPath{};
      path_.obj = o;
      path_.remaining = o.u16(43);
      // Set aside for the merged figure, so that dropNext_ is clear while the members are read.
      path_.drop = dropNext_;
      dropNext_ = false;
      if (path_.remaining == 0) return finishPath();
      return Step::Go;
    case 22: case 26: case 30:
      if (pathOpen_) return Step::Fail;
      efl_NoteMissingItem(MSG_UNSUPPORTED_OBJECTS, kind == 22 ? "S_BITMAP" : kind == 26 ? "S_VBM" : "S_METAFILE");
      // Pictures are not drawn, but they are members of their group and must be counted.
      return nothingPut();
    default: {
      const std::string name = std::to_string(kind);
      efl_NoteMissingItem(MSG_UNKNOWN_OBJECTS, name.c_str());
      // Ends the read with the objects put so far; the name noted is the bare kind number.
      return Step::Stop;
    }
  }
}

Step DrwReader::points(const std::vector<uint8_t>& data) {
  if (pending_ != Pending::Points) return Step::Go;
  pending_ = Pending::None;
  const Object o = pendingObj_;
  const size_t n = static_cast<size_t>(o.u16(41));
  // A point list shorter than its count ends the read.
  if (data.size() < n * 4) return Step::Fail;
  std::vector<std::pair<double, double>> in(n);
  for (size_t i = 0; i < n; ++i) {
    in[i].first = static_cast<int16_t>(data[4 * i] | (data[4 * i + 1] << 8)) + static_cast<double>(o.ox());
    in[i].second = static_cast<int16_t>(data[4 * i + 2] | (data[4 * i + 3] << 8));
  }
  std::vector<MplPoint> pts;
  // Collects curve points, leaving out repeats and stopping at the buffer's size. The curves below
  // rely on it to merge the joint where one span ends and the next begins.
  auto emit = [&](double x, double y) {
    if (pts.size() >= static_cast<size_t>(kWorkPoints)) return;
    const MplPoint p{w(x), w(y)};
    if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y) return;
    pts.push_back(p);
  };
  const int kind = o.kind();
  if ((kind == 16 || kind == 19) && n >= 1) {
    std::vector<std::pair<double, double>> c;
    // The end points are doubled, so n points give n - 1 spans: 4 points make 6 controls and 3
    // spans. The first span starts at (5 * P0 + P1) / 6, which is why the first point is emitted
    // on its own.
    c.push_back(in.front());
    c.insert(c.end(), in.begin(), in.end());
    c.push_back(in.back());
    emit(in.front().first, in.front().second);
    for (size_t i = 0; i + 3 < c.size() && pts.size() < static_cast<size_t>(kWorkPoints); ++i) {
      // Six samples a span. The four weights add up to 1, at t = 0 as 1/6, 4/6, 1/6 and 0.
      for (int step = 0; step <= 5; ++step) {
        const double t = step * 0.2, t2 = t * t, t3 = t2 * t;
        const double b0 = (1 - t) * (1 - t) * (1 - t) / 6, b1 = (3 * t3 - 6 * t2 + 4) / 6;
        const double b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, b3 = t3 / 6;
        emit(b0 * c[i].first + b1 * c[i + 1].first + b2 * c[i + 2].first + b3 * c[i + 3].first,
             b0 * c[i].second + b1 * c[i + 1].second + b2 * c[i + 2].second + b3 * c[i + 3].second);
      }
    }
  } else if ((kind == 23 || kind == 24) && n <= static_cast<size_t>(kBezierLimit)) {
    // Spans share their end points: 7 points give 0 to 3 and 3 to 6. A short rest gets a lower
    // degree, so 5 points end with a straight span from 3 to 4, and a single point has degree 0.
    for (size_t k = 0; 3 * k + 1 < n || (k == 0 && n == 1); ++k) {
      const size_t first = 3 * k, last = std::min(n - 1, first + 3);
      const size_t degree = last - first;
      for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        double x = 0, y = 0;
        for (size_t j = 0; j <= degree; ++j) {
          // Builds the binomial factor step by step; for degree 3 the factors are 1, 3, 3, 1.
          double coef = 1;
          for (size_t m = 1; m <= j; ++m) coef = coef * static_cast<double>(degree - m + 1) / static_cast<double>(m);
          const double weight = coef * std::pow(t, static_cast<double>(j)) *
                                std::pow(1 - t, static_cast<double>(degree - j));
          x += weight * in[first + j].first;
          y += weight * in[first + j].second;
        }
        emit(x, y);
      }
      if (degree == 0) break;
    }
  } else {
    for (size_t i = 0; i < n && i < static_cast<size_t>(kStraightRoom); ++i) emit(in[i].first, in[i].second);
  }
  // Kinds 8, 19 and 23 are the open forms of straight, B-spline and Bézier lists; 1, 16 and 24 are
  // the closed ones.
  const bool polyline = kind == 8 || kind == 19 || kind == 23;
  return figure(pts, o, !polyline, true);
}

// Completes a kind-5 object: the characters come from this record, while size, colour and position
// were kept from the object record.
Step DrwReader::textChars(const std::vector<uint8_t>& data) {
  if (pending_ != Pending::Text) return Step::Go;
  pending_ = Pending::None;
  const Object o = pendingObj_;
  // The object's count is limited to the bytes that really came.
  const size_t n = std::min<size_t>(static_cast<size_t>(o.u16(37)), data.size());
  std::string raw(reinterpret_cast<const char*>(data.data()), n);
  raw = raw.substr(0, strnlen(raw.c_str(), raw.size()));
  std::string text = cp1252ToUtf8(raw);
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", "Arial");
  e.attr.height = Measurement{MPL_UNIT_DOTS, static_cast<double>(o.u16(39))};
  e.attr.width = Measurement{MPL_UNIT_DOTS, static_cast<double>(o.u16(41))};
  e.attr.colour = drwPenColour(o.u8(20), o.u8(21), o.u8(22));
  e.position = at(o, 45, 47);
  // The element only points at text, which must stay alive until place returns.
  e.text = text.data();
  return place(&e.hdr, o);
}

// Each run becomes one line of the paragraph. The first also fixes height, width, colour and
// position for the whole text, as a single element is made in the end.
Step DrwReader::paragraphRun(const std::vector<uint8_t>& data) {
  // Records that do not start with 4 or lack the 17-byte head are skipped and leave the paragraph
  // pending.
  if (pending_ != Pending::Paragraph || data.empty() || data[0] != 4 || data.size() < 17) return Step::Go;
  auto s16 = [&](size_t i) { return static_cast<int16_t>(data[i] | (data[i + 1] << 8)); };
  const uint32_t size = static_cast<uint32_t>(data[7] | (data[8] << 8) | (data[9] << 16)) |
                        (static_cast<uint32_t>(data[10]) << 24);
  const int32_t count = s16(15);
  const size_t n = count > 0 ? std::min<size_t>(static_cast<size_t>(count), data.size() - 17) : 0;
  std::string raw(reinterpret_cast<const char*>(data.data() + 17), n);
  if (!paraHasRun_) {
    const Object& o = pendingObj_;
    std::snprintf(para_.attr.faceName, sizeof para_.attr.faceName, "%s", "Roman");
    para_.attr.height = Measurement{MPL_UNIT_DOTS, static_cast<double>(size >> 16)};
    // The low half of size is the width of the whole run, shared among its characters: 0x000C0078
    // over 10 characters gives height 12 and width 12.
    para_.attr.width =
        Measurement{MPL_UNIT_DOTS, count != 0 ? static_cast<double>(size & 0xFFFF) / count : 0.0};
    para_.attr.colour = drwPenColour(o.u8(20), o.u8(21), o.u8(22));
    para_.position = {w(static_cast<double>(o.s16(38)) + o.ox() + s16(3)),
                      w(static_cast<double>(o.s16(40)) + o.oy() + s16(5))};
    paraHasRun_ = true;
  } else {
    paraText_ += "\r\n";
  }
  paraText_ += cp1252ToUtf8(raw);
  return Step::Go;
}

Step DrwReader::paragraphEnd() {
  if (pending_ != Pending::Paragraph) return Step::Go;
  pending_ = Pending::None;
  // A paragraph without a usable run puts no element but is still counted.
  if (!paraHasRun_) return nothingPut();
  para_.hdr.type = ELT_TEXT;
  std::string text = paraText_;
  para_.text = text.data();
  return place(&para_.hdr, pendingObj_);
}

// The record loop. It returns 0 at an end record, an unknown type, data cut short or a stopping
// handler, so that the objects read so far are kept; only a file that ends at a record head gives
// -1.
int32_t DrwReader::run() {
  s_.loadProgress(MSG_DRW_READ_PROGRESS, static_cast<int64_t>(d_.size()));
  std::vector<uint8_t> data;
  for (;;) {
    s_.showProgress(static_cast<int64_t>(pos_), false);
    if (pos_ + 2 > d_.size()) return -1;
    size_t length = d_[pos_++];
    // 255 announces a two-byte length, low byte first: FF 2C 01 means 300.
    if (length == 255) {
      if (pos_ + 2 > d_.size()) return -1;
      length = d_[pos_] | (d_[pos_ + 1] << 8);
      pos_ += 2;
      if (pos_ >= d_.size()) return -1;
    }
    const int type = d_[pos_++];
    Step st = Step::Go;
    switch (type) {
      case 0: case 254: return 0;
      case 1: case 10: case 16: case 17: case 24: case 25: case 29: case 33:
        // These types follow coding_, the form last switched on, because their own number does not
        // tell whether they are coded.
        if (!take(length, coding_, data)) return 0;
        break;
      case 255:
        if (!take(length, false, data)) return 0;
        coding_ = false;
        break;
      case 2: case 3: case 4: case 9: case 14: case 15: case 18: case 19: case 21: case 22: case 27: case 28:
      case 30: case 37: case 44: case 20: case 23: case 31: case 32: case 35: case 5: case 26:
        if (!take(length, true, data)) return 0;
        // The content is not used, but it must be decoded to find the next record, and it switches
        // coding on for the types above.
        coding_ = true;
        break;
      case 6: if (!take(length, true, data)) return 0; st = points(data); break;
      case 7: if (!take(length, true, data)) return 0; st = object(data); break;
      case 8: if (!take(length, true, data)) return 0; st = textChars(data); break;
      case 34: if (!take(length, true, data)) return 0; st = paragraphRun(data); break;
      case 36:
        if (!take(length, true, data)) return 0;
        coding_ = true;
        st = paragraphEnd();
        break;
      default: return 0;
    }
    // Stop and Fail end alike here; the difference does not reach the caller.
    if (st != Step::Go) return 0;
  }
}

}  // namespace
}  // namespace tarvex::vec

using namespace tarvex::vec;

extern "C" {

TARVEX_API int32_t EFL_ReadDRWFile(void* layer, void** /*cad*/, Stream* stream) {
  ReadSession s(layer, "drwread");
  if (s.busy()) return kBusy;
  efl_ResetMissingItems();
  if (!s.haveTarget()) return EFL_ERR_NOTARGET;
  if (stream == nullptr || !s.measureAndCheck(stream)) return EFL_ERR_MEMORY;
  if (!s.allocWork()) return EFL_ERR_MEMORY;
  std::vector<uint8_t> data(static_cast<size_t>(s.size));
  // After a short read the reader gets no bytes, and run returns -1 at its first record.
  if (s.size > 0 && FLR_Read(stream, data.data(), static_cast<uint32_t>(s.size)) != static_cast<int32_t>(s.size))
    data.clear();
  DrwReader reader(s, std::move(data));
  const int32_t result = reader.run();
  s.logAndClear();
  if (result >= 0) {
    // The root's box is taken only after the whole read, when groups have been moved and dropped
    // elements are gone.
    EEL_CalcObjectMer(s.map, &s.desc->root->hdr);
    s.succeed(EFC_DRW1);
  }
  return result;
}

}  // extern "C"
