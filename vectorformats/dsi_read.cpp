/* DSI-DWG and DSI hybrid reading: the probe of DSI-DWG files, the record
 * loop that turns 64-byte records into lines, polylines and polygons
 * (segments joined into figures, with their fill records), ellipses and
 * arcs, arrows and texts, and the two readers: a DSI-DWG file fitted by its
 * context, the vector part of a DSI hybrid file laid over its raster. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsi_records.h"
#include "tarvex03.h"
#include "base/tarvex_cp1252.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::vec {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A figure holds fewer points than this; a further segment starts a new one.
constexpr int kFigureRoom = 4000;
// A text block is a whole unit, so a text may fill all 64 bytes and need not end in a zero byte.
constexpr int kTextRoom = 64;

// The format is settled once per read, by the first record, and every later float is decoded the
// same way. In the MBF layout byte 3 is the exponent, which is why it is tested before the
// conversion.
float decodeFloat(const uint8_t* p, FloatFormat format) {
  float f = 0;
  if (format == FloatFormat::Mbf) {
    // Exponent bytes 0 and 1 have no single-precision counterpart: 0.
    if (p[3] <= 1) return 0.0f;
    bo_MbfToFloat(p, &f);
    return f;
  }
  bo_GetFloat(&f, p);
  return f;
}

// The records of one read: the stream, the units counted and the pending
// record.
class RecordLoop {
 public:
  RecordLoop(ReadSession& s, Stream* stream, const Transform& t) : s_(s), stream_(stream), t_(t) {}
  int32_t run(int64_t total);

 private:
  // Width, style and colour as derived from one record. A figure holds two of these: its own and
  // those of its fill record.
  struct Attrs {
    Measurement width{};
    uint32_t style = 0;
    uint32_t colour = 0;
  };

  bool readRecord(DsiRecord& r);
  // The next unit as a record, counted: false at the end of the data.
  bool next();
  bool skipBlock(uint8_t* block);
  Attrs attrsOf(const DsiRecord& r) const;
  MplPoint at(float x, float y) const { return t_.point(x, y); }
  // Records a failure in failed_, which ends the loop in run(). A handler that puts more than one
  // element must stop at the first false.
  bool put(ElementRecord* e) {
    if (s_.put(e) != nullptr) return true;
    failed_ = true;
    return false;
  }

  void dispatch();
  void arcOrEllipse();
  void line();
  void figure();
  void arrow();
  void text();

  ReadSession& s_;
  Stream* stream_;
  Transform t_;
  // Stays Undecided until the first unit is decoded. That unit fixes the format for the whole
  // stream, so the header must be the first record read through this object.
  FloatFormat format_ = FloatFormat::Undecided;
  DsiRecord cur_;
  // Units announced by the header, the header itself included: with a count of 3, two more units
  // follow it.
  int64_t n_ = 0;
  // Units taken so far, counting raw text and name blocks as well as records, since the header's
  // count covers both.
  int64_t i_ = 0;
  // True when cur_ holds a record that was read ahead but not yet handled. The loop then
  // dispatches it without reading or counting it again.
  bool pending_ = false;
  bool ended_ = false;   // the data ended
  bool failed_ = false;  // an element could not be put
};

// Reads without counting. A short read sets ended_ and leaves r as it was.
bool RecordLoop::readRecord(DsiRecord& r) {
  uint8_t unit[kDsiUnit];
  if (FLR_Read(stream_, unit, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) {
    ended_ = true;
    return false;
  }
  decodeDsiRecord(unit, format_, r);
  return true;
}

bool RecordLoop::next() {
  ++i_;
  return readRecord(cur_);
}

// Takes the raw unit that follows some records. It must not go through decodeDsiRecord, as it
// holds characters and not fields, and cur_ stays untouched. With a null block the bytes are
// dropped, but the unit still counts.
bool RecordLoop::skipBlock(uint8_t* block) {
  ++i_;
  uint8_t scratch[kDsiUnit];
  if (FLR_Read(stream_, block != nullptr ? block : scratch, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) {
    ended_ = true;
    return false;
  }
  return true;
}

// The line code packs style and width: 2005 gives style 1 and a width of 5 dots. The width part
// counts only when value 10 is zero. Otherwise value 10 holds the width as a negative number
// offset by 10000: -10002 at a scale of 2 gives 2 * 2 + 0.5 = 4.5 dots.
RecordLoop::Attrs RecordLoop::attrsOf(const DsiRecord& r) const {
  Attrs a;
  switch (r.lineCode / 1000) {
    case 1: a.style = 0; break;
    case 2: a.style = 1; break;
    case 3: a.style = 2; break;
    default: a.style = 1; break;
  }
  a.width.unit = MPL_UNIT_DOTS;
  if (r.value[10] == 0) a.width.value = r.lineCode % 1000;
  else a.width.value = -(static_cast<double>(r.value[10]) + 10000.0) * t_.sx + 0.5;
  // An infinite or NaN value 10 would otherwise carry into the element's width.
  if (!std::isfinite(a.width.value)) a.width.value = 0;
  a.colour = dsiColour(r.colour);
  return a;
}

// Returns 0 for an empty stream and for data that ends early, keeping what was put until then; -1
// only when an element could not be put. The stream must stand at the header record.
int32_t RecordLoop::run(int64_t total) {
  s_.loadProgress(MSG_DSI_READ_PROGRESS, total);
  if (!readRecord(cur_)) {
    efl_StatusMsg("");
    return 0;
  }
  const double v0 = cur_.value[0];
  // A NaN, infinite, zero or negative count becomes 0, so no record is handled. The upper bound
  // keeps the cast to an integer defined.
  n_ = std::isfinite(v0) && v0 > 0 ? static_cast<int64_t>(std::min(v0, 4294967295.0)) : 0;
  // The header just read is unit one of the count.
  i_ = 1;
  pending_ = false;
  // The count of the header ends the loop, and so does the end of the data.
  while ((i_ < n_ || pending_) && !failed_) {
    s_.showProgress(i_, true);
    if (!pending_ && !next()) break;
    pending_ = false;
    dispatch();
    // A handler may meet the end of the data in its own reads; without this test the loop would
    // try to read once more.
    if (ended_ && !pending_) break;
  }
  efl_StatusMsg("");
  return failed_ ? -1 : 0;
}

// Handles the record in cur_. Codes 21 and 26, positive or negative, are followed by a raw block
// that has to be consumed here or in the handler, or its characters would be decoded as the next
// record. The other negative codes are passed over without a note.
void RecordLoop::dispatch() {
  switch (cur_.code) {
    case -26:
    case -21: skipBlock(nullptr); break;
    case -20:
    case -16:
    case -15:
    case -3: break;
    // Reached only by a fill record that follows no figure; one that directly ends a figure is
    // consumed in figure().
    case 15: efl_NoteMissingItem(MSG_UNSUPPORTED_OBJECTS, "Fill"); break;
    case 26: {
      uint8_t block[kDsiUnit];
      if (!skipBlock(block)) break;
      // Two names of 32 bytes share the block. The bounded length matters because a name that
      // fills its half has no zero byte.
      const std::string base(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 32));
      const std::string id(reinterpret_cast<const char*>(block + 32),
                           strnlen(reinterpret_cast<const char*>(block + 32), 32));
      const std::string name =
          "Symbol - Data Base Name: " + cp1252ToUtf8(base) + " File ID: " + cp1252ToUtf8(id);
      efl_NoteMissingItem(MSG_UNSUPPORTED_OBJECTS, name.c_str());
      break;
    }
    case 3: arcOrEllipse(); break;
    case 16:
      // Segment numbers from 20000 up mark the parts of a joined figure; lower ones are single
      // lines.
      if (cur_.segment < 20000) line();
      else figure();
      break;
    case 20: arrow(); break;
    case 21: text(); break;
    default: {
      char name[40];
      std::snprintf(name, sizeof name, "Undefined entity: %d", cur_.code);
      efl_NoteMissingItem(MSG_UNSUPPORTED_OBJECTS, name);
      break;
    }
  }
}

void RecordLoop::arcOrEllipse() {
  const DsiRecord& r = cur_;
  const Attrs a = attrsOf(r);
  const MplPoint centre = at(r.value[0], r.value[1]);
  // The radius in value 2 is stretched by values 11 and 12 for the two axes, then scaled to 1/4096
  // dot. Radius 2 with a factor of 1 and a scale of 3 gives 24576, which is 6 dots.
  const int32_t rx = trunc32(static_cast<double>(t_.sx) * r.value[2] * r.value[11] * 4096.0);
  const int32_t ry = trunc32(static_cast<double>(t_.sy) * r.value[2] * r.value[12] * 4096.0);
  // The session's put is called directly here, since the rotation below needs the stored element
  // and not just success or failure.
  ElementRecord* put_ = nullptr;
  // Only an exact sweep from 0 to 360 becomes an ellipse, which can carry a fill; anything else is
  // an arc.
  if (r.value[3] == 0 && r.value[6] == 360) {
    EllipseElement e{};
    e.hdr.type = ELT_ELLIPSE;
    e.centre = centre;
    e.corner = {trunc32(static_cast<double>(centre.x) + rx), trunc32(static_cast<double>(centre.y) + ry)};
    e.width = a.width;
    e.style = a.style;
    // 32000 in value 9 marks a filled ellipse, with the colour number in value 7 raised by 100:
    // 107 means colour 7. The outline then takes the fill colour too, in place of the record's
    // own.
    if (r.value[9] == 32000) {
      e.style |= kFillOn;
      e.fillColour = dsiColour(trunc32(static_cast<double>(r.value[7]) - 100.0));
      e.lineColour = e.fillColour;
    } else {
      e.fillColour = 0;
      e.lineColour = a.colour;
    }
    e.rotation = 0;
    put_ = s_.put(&e.hdr);
  } else {
    ArcElement e{};
    e.hdr.type = ELT_ARC;
    e.centre = centre;
    e.rx = rx;
    e.ry = ry;
    e.startAngle = millionthsOf(r.value[3]);
    e.endAngle = millionthsOf(r.value[6]);
    e.width = a.width;
    e.colour = a.colour;
    e.style = a.style | kCapsRound;
    put_ = s_.put(&e.hdr);
  }
  if (put_ == nullptr) {
    failed_ = true;
    return;
  }
  // The turn is applied to the element after it is stored, about its own centre, so the centre
  // does not move.
  if (r.value[4] != 0) EEL_RotateObject(s_.view, put_, &centre, tenthsOf(r.value[4]), 0);
}

// Values 7 and 8 hold the start and values 0 and 1 the end, the same layout that figures and
// arrows use.
void RecordLoop::line() {
  const Attrs a = attrsOf(cur_);
  LineElement e{};
  e.hdr.type = ELT_LINE;
  e.start = at(cur_.value[7], cur_.value[8]);
  e.end = at(cur_.value[0], cur_.value[1]);
  e.width = a.width;
  e.colour = a.colour;
  e.style = a.style | kCapsRound;
  put(&e.hdr);
}

// Collects consecutive segments into one point list, then puts it as a polygon or polyline. It
// reads ahead to find the end of the figure, and a record that belongs to something else is left
// in cur_ with pending_ set for run().
void RecordLoop::figure() {
  Attrs fill;
  bool hasFill = false;
  // A leading record marked -200 supplies only the fill's attributes; the next record gives the
  // first segment. If none follows, nothing is put.
  if (cur_.fillMarker == -200) {
    fill = attrsOf(cur_);
    hasFill = true;
    if (i_ >= n_ || !next()) return;
  }
  // The points are built in the session's work array, and the polygon, the polyline and their
  // copies all point into it, so it must not be reused before the last put below.
  MplPoint* p = s_.points;
  int n = 2;
  p[0] = at(cur_.value[7], cur_.value[8]);
  p[1] = at(cur_.value[0], cur_.value[1]);
  const Attrs own = attrsOf(cur_);
  bool pending = false;
  while (i_ < n_) {
    // Each record must be numbered one above the record before it, fill records included: 20000,
    // 20001, 20002 is one figure, while 20000, 20002 is two.
    const int32_t segment = cur_.segment;
    if (!next()) break;
    if (cur_.code != 16 || cur_.segment != segment + 1) {
      pending = true;
      break;
    }
    if (cur_.fillMarker == -200) {
      // The first fill record wins. Later ones are skipped, but their numbers still count in the
      // sequence.
      if (!hasFill) {
        fill = attrsOf(cur_);
        hasFill = true;
      }
      continue;
    }
    // Appends the segment a -> b where it meets the figure's end; the
    // first segment may be turned round to meet the second.
    const MplPoint a = at(cur_.value[7], cur_.value[8]);
    const MplPoint b = at(cur_.value[0], cur_.value[1]);
    // Points are compared after the transform, so ends that differ slightly in drawing units still
    // join when they land on the same device point.
    auto same = [](MplPoint u, MplPoint v) { return u.x == v.x && u.y == v.y; };
    bool appended = false;
    if (n + 1 < kFigureRoom) {
      if (same(p[n - 1], a)) {
        p[n++] = b;
        appended = true;
      } else if (same(p[n - 1], b)) {
        p[n++] = a;
        appended = true;
      } else if (n == 2 && (same(p[0], a) || same(p[0], b))) {
        // With points A, B and a segment A to C, the list becomes B, A, C. The test has to come
        // before p[0] is overwritten.
        const bool atA = same(p[0], a);
        p[0] = p[1];
        p[1] = atA ? a : b;
        p[2] = atA ? b : a;
        n = 3;
        appended = true;
      }
    }
    // The segment does not touch the end, or the array is full. It stays pending and starts a
    // figure of its own.
    if (!appended) {
      pending = true;
      break;
    }
  }

  PolygonElement polygon{};
  PolylineElement polyline{};
  bool isPolygon = false;
  // A closed style already joins the last point to the first, so a repeated first point is dropped
  // from the count: A, B, C, D, A is stored as four points.
  auto toPolygon = [&](uint32_t fillBit) {
    isPolygon = true;
    polygon.hdr.type = ELT_POLYGON;
    polygon.points = p;
    polygon.count = static_cast<uint32_t>(n);
    if (n > 1 && p[n - 1].x == p[0].x && p[n - 1].y == p[0].y) polygon.count = static_cast<uint32_t>(n - 1);
    polygon.width = own.width;
    polygon.style = own.style | kClosed | fillBit;
  };
  // A fill record right after the last segment makes the figure a polygon even when its ends do
  // not meet. Value 10 selects the fill: 2 to 8 and -8 to -2 leave it empty, while 0, 1 or 9 fill
  // it.
  if (pending && cur_.code == 15) {
    const int32_t mode = trunc32(cur_.value[10]);
    const bool unfilled = (mode >= -8 && mode <= -2) || (mode >= 2 && mode <= 8);
    toPolygon(unfilled ? 0 : kFillOn);
    polygon.lineColour = polygon.fillColour = dsiColour(trunc32(cur_.value[6]));
    // The fill record has been used up here; leaving it pending would report it as an unsupported
    // object.
    pending = false;
  } else if (p[n - 1].x == p[0].x && p[n - 1].y == p[0].y) {
    toPolygon(0);
    polygon.lineColour = polygon.fillColour = own.colour;
  } else {
    polyline.hdr.type = ELT_POLYLINE;
    polyline.points = p;
    polyline.count = static_cast<uint32_t>(n);
    polyline.width = own.width;
    polyline.colour = own.colour;
    polyline.style = own.style | kCapsRound;
  }
  // The fill's attributes go into a second element with the same points, put before the figure so
  // that the figure's own outline comes after it.
  if (hasFill) {
    if (isPolygon) {
      PolygonElement copy = polygon;
      copy.width = fill.width;
      copy.style = fill.style | kClosed | kFillOn;
      copy.lineColour = copy.fillColour = fill.colour;
      if (!put(&copy.hdr)) return;
    } else {
      PolylineElement copy = polyline;
      copy.width = fill.width;
      copy.style = fill.style | kCapsRound;
      copy.colour = fill.colour;
      if (!put(&copy.hdr)) return;
    }
  }
  if (isPolygon) put(&polygon.hdr);
  else put(&polyline.hdr);
  pending_ = pending;
}

void RecordLoop::arrow() {
  // A copy, because the look-ahead below overwrites cur_ while the first record's values are still
  // needed.
  const DsiRecord r = cur_;
  const Attrs a = attrsOf(r);
  ArrowElement e{};
  e.hdr.type = ELT_ARROW;
  e.start = at(r.value[7], r.value[8]);
  e.tip = at(r.value[0], r.value[1]);
  e.width = a.width;
  e.headSize = a.width;
  e.colour = a.colour;
  e.style = a.style | kCapsRound | ELS_ARROW_SOLID;
  // The head at the tip, in drawing units.
  const double x0 = r.value[7], y0 = r.value[8], x1 = r.value[0], y1 = r.value[1];
  const double dx = x0 - x1, dy = y0 - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Value 2 is the length of the head and value 12 its width as a fraction of that length.
  const double h = r.value[2], w = static_cast<double>(r.value[2]) * r.value[12];
  double theta = 0;
  // A vertical arrow is handled apart to avoid dividing by zero; this also covers an arrow of zero
  // length.
  if (dx == 0) theta = dy > 0 ? kPi / 2 : 3 * kPi / 2;
  else theta = std::atan(dy / dx);
  // The arctangent covers only half a turn, so the sign of dx picks the direction from start to
  // tip. For an arrow from (0,0) to (10,0) with h 2 and w 1, k is 1, the head's base lies at (8,0)
  // and the barbs at (8,0.5) and (8,-0.5).
  const double k = dx >= 0 ? -1.0 : 1.0;
  const double bx = x0 + std::cos(theta) * (length - h) * k;
  const double by = y0 + std::sin(theta) * (length - h) * k;
  const double ddx = std::cos(theta - kPi / 2) * w / 2, ddy = std::sin(theta - kPi / 2) * w / 2;
  e.tipBarb1 = at(static_cast<float>(bx - ddx), static_cast<float>(by - ddy));
  e.tipBarb2 = at(static_cast<float>(bx + ddx), static_cast<float>(by + ddy));
  // The barbs at the start mirror those at the tip through the arrow's midpoint: start plus tip
  // minus the opposite barb. The sums are taken in 64 bits, as two coordinates may exceed 32 bits.
  const int64_t sumX = static_cast<int64_t>(e.start.x) + e.tip.x, sumY = static_cast<int64_t>(e.start.y) + e.tip.y;
  e.startBarb1 = {mpl_Int64ToInt32Sat(sumX - e.tipBarb2.x), mpl_Int64ToInt32Sat(sumY - e.tipBarb2.y)};
  e.startBarb2 = {mpl_Int64ToInt32Sat(sumX - e.tipBarb1.x), mpl_Int64ToInt32Sat(sumY - e.tipBarb1.y)};
  // A double arrow arrives as two records with exactly swapped ends. The second is consumed with
  // the first; any other record is left for run().
  if (i_ < n_ && next()) {
    // The same segment the other way round: one arrow with two heads.
    if (cur_.code == 20 && cur_.value[0] == r.value[7] && cur_.value[7] == r.value[0] &&
        cur_.value[1] == r.value[8] && cur_.value[8] == r.value[1]) {
      e.style |= ELS_ARROW_DOUBLE;
    } else {
      pending_ = true;
    }
  }
  const bool keep = pending_;
  put(&e.hdr);
  pending_ = keep;
}

void RecordLoop::text() {
  const DsiRecord r = cur_;
  const Attrs a = attrsOf(r);
  uint8_t block[kDsiUnit];
  // The characters sit in the unit after the record; without it no text is put.
  if (!skipBlock(block)) return;
  const std::string raw(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), kTextRoom));
  const std::string chars = cp1252ToUtf8(raw);
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.attr.colour = a.colour;
  e.attr.typeface = 0;
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", "Arial");
  // Text sizes are measures in dots; the height is taken to 1/4096 dot.
  const int32_t height = trunc32(1.08 * r.value[3] * t_.sx * 4096.0);
  const int32_t width = trunc32(height * static_cast<double>(r.value[6]) * 0.535 + 0.5);
  e.attr.height = Measurement{MPL_UNIT_DOTS, height / 4096.0};
  e.attr.width = Measurement{MPL_UNIT_DOTS, width / 4096.0};
  e.attr.rotation = tenthsOf(r.value[4]);
  e.attr.justification = 2;
  e.position = at(r.value[0], r.value[1]);
  // The record's position is shifted in y by 0.825 of the scaled size, 16.5 dots for a size of 10
  // at a scale of 2.
  e.position.y = mpl_Int64ToInt32Sat(static_cast<int64_t>(e.position.y) -
                                     trunc32(0.825 * r.value[3] * t_.sx * 4096.0));
  // The element needs a pointer to writable characters, and this copy lives only until the
  // function returns.
  std::string text = chars;
  e.text = text.data();
  put(&e.hdr);
}

}  // namespace

// Undecided is settled by the top bit of byte 3, which works only on a header with a positive
// count. There the bit is the sign in IEEE, thus clear, but part of the exponent in MBF, where it
// is set from 0.5 up: a count of 1 has 0x3F in the one and 0x81 in the other. Pass the same format
// variable for all records of a stream.
void decodeDsiRecord(const uint8_t* unit, FloatFormat& format, DsiRecord& out) {
  if (format == FloatFormat::Undecided) format = (unit[3] & 0x80) != 0 ? FloatFormat::Mbf : FloatFormat::Ieee;
  // Slot 5 would cover bytes 20 to 23, where the record's code is stored, so it is not a float and
  // reads as 0.
  for (int v = 0; v < 14; ++v) out.value[v] = v == 5 ? 0.0f : decodeFloat(unit + 4 * v, format);
  out.code = tarvex::bo::getI16(unit + 20);
  out.colour = tarvex::bo::getI16(unit + 56);
  out.lineCode = tarvex::bo::getI16(unit + 58);
  out.segment = tarvex::bo::getI16(unit + 60);
  out.fillMarker = tarvex::bo::getI16(unit + 62);
}

// The reverse of decodeDsiRecord, but without an MBF form. Value 5 is not written, since its bytes
// hold the code.
void encodeDsiRecord(const DsiRecord& r, uint8_t* unit) {
  std::memset(unit, 0, kDsiUnit);
  for (int v = 0; v < 14; ++v)
    if (v != 5) bo_PutFloat(&r.value[v], unit + 4 * v);
  bo_PutU16(unit + 20, static_cast<uint16_t>(r.code));
  bo_PutU16(unit + 56, static_cast<uint16_t>(r.colour));
  bo_PutU16(unit + 58, static_cast<uint16_t>(r.lineCode));
  bo_PutU16(unit + 60, static_cast<uint16_t>(r.segment));
  bo_PutU16(unit + 62, static_cast<uint16_t>(r.fillMarker));
}

int32_t dsiReadRecords(ReadSession& s, Stream* stream, int64_t progressTotal, const Transform& t) {
  RecordLoop loop(s, stream, t);
  return loop.run(progressTotal);
}

namespace {

// These are the codes that RecordLoop::dispatch has a case for. A new kind has to be added in both
// places, or the probe turns down files the loop could read.
bool knownCode(int16_t code) {
  switch (code) {
    case -26: case -21: case -20: case -16: case -15: case -3:
    case 3: case 15: case 16: case 20: case 21: case 26: return true;
    default: return false;
  }
}

// DSI hybrid header fields, little-endian at their offsets from the start.
struct HybridHeader {
  float xMin = 0, xMax = 0, yMax = 0, yMin = 0;
  uint16_t resolution = 0;
  // Sizes in bytes of three blocks between the fixed header and the vector records; their sum
  // locates the records.
  uint32_t block[3] = {};
  uint32_t records = 0;
  uint32_t width = 0, height = 0;
};

// Offsets count from where the stream stood at the call, not from the start of the file. Positions
// past the 32-bit range of the seek fail here.
bool readAt(Stream* stream, int64_t start, int64_t offset, uint8_t* out, uint32_t n) {
  const int64_t at = start + offset;
  if (at > INT32_MAX) return false;
  if (FLR_Seek(stream, static_cast<int32_t>(at), FLR_SEEK_SET) < 0) return false;
  return FLR_Read(stream, out, n) == static_cast<int32_t>(n);
}

// Stops at the first field that cannot be read; the fields after it keep their zeros.
bool readHybridHeader(Stream* stream, int64_t start, HybridHeader& h) {
  uint8_t b[4];
  auto f32 = [&](int64_t off, float& v) {
    if (!readAt(stream, start, off, b, 4)) return false;
    bo_GetFloat(&v, b);
    return true;
  };
  auto u32 = [&](int64_t off, uint32_t& v) {
    if (!readAt(stream, start, off, b, 4)) return false;
    v = static_cast<uint32_t>(bo_GetI32(b));
    return true;
  };
  if (!f32(14, h.xMin) || !f32(18, h.xMax) || !f32(22, h.yMax) || !f32(26, h.yMin)) return false;
  if (!readAt(stream, start, 40, b, 2)) return false;
  h.resolution = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return u32(48, h.block[0]) && u32(64, h.block[1]) && u32(80, h.block[2]) && u32(102, h.records) &&
         u32(134, h.width) && u32(138, h.height);
}

}  // namespace
}  // namespace tarvex::vec

using namespace tarvex::vec;

extern "C" {

// Checks the header's count and the codes of at most the first ten units. The stream is left where
// reading stopped, so the caller has to seek back before reading the file.
TARVEX_API int32_t EFL_isDSIDWGFile(Stream* stream) {
  if (stream == nullptr) return 0;
  uint8_t unit[kDsiUnit];
  if (FLR_Read(stream, unit, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) return 0;
  FloatFormat format = FloatFormat::Undecided;
  DsiRecord r;
  decodeDsiRecord(unit, format, r);
  const double v0 = r.value[0];
  // Written as a negation so that NaN is refused too.
  if (!(v0 > 0) || v0 > 4294967296.0) return 0;
  const auto count = static_cast<uint32_t>(static_cast<uint64_t>(v0));
  const uint32_t n = count < 10 ? count : 10;
  // Catches counts that become 0 as integers: a fraction such as 0.5, and 4294967296, which wraps.
  if (n == 0) return 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (FLR_Read(stream, unit, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) return 0;
    decodeDsiRecord(unit, format, r);
    if (!knownCode(r.code)) return 0;
    if (r.code == 26 || r.code == -26 || r.code == 21 || r.code == -21) {
      // The raw block after a text or symbol counts as a unit but has no code to check.
      ++i;
      if (FLR_Read(stream, unit, kDsiUnit) != static_cast<int32_t>(kDsiUnit)) return 0;
    }
  }
  return 1;
}

TARVEX_API int32_t EFL_ReadDSIDWGFile(void* layer, void** cad, Stream* stream) {
  ReadSession s(layer, "dsiread");
  if (s.busy()) return kBusy;
  if (!s.haveTarget()) return -1;
  if (stream == nullptr || !s.measureAndCheck(stream)) return -1;
  if (s.map != nullptr) MPL_SetElemMap(1200, 1200, 0, 0, s.map);
  efl_ResetMissingItems();
  if (!s.allocWork()) return -6405;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  ContextSlot slot(cad, layer, EFC_DSI);
  if (slot.get() == nullptr) return -6405;
  ACADinfo& c = *slot.get();
  // A scale of zero means the context has no usable fit yet; scales already present are kept.
  if (c.xScale == 0 || c.yScale == 0) defaultTransform(s.map, c);
  const Transform t = transformOf(c);
  // The header's count is the progress total.
  uint8_t unit[kDsiUnit];
  int64_t total = 1;
  if (FLR_Read(stream, unit, kDsiUnit) == static_cast<int32_t>(kDsiUnit)) {
    FloatFormat format = FloatFormat::Undecided;
    DsiRecord header;
    decodeDsiRecord(unit, format, header);
    const double v0 = header.value[0];
    total = std::isfinite(v0) && v0 > 0 ? static_cast<int64_t>(std::min(v0, 4294967295.0)) : 0;
  }
  // The header was read only for its count. The record loop needs it again as its first record, to
  // settle the float format and its own limit.
  FLR_Seek(stream, start, FLR_SEEK_SET);
  dsiReadRecords(s, stream, total, t);
  s.logAndClear();
  s.succeed(EFC_DSIDWG);
  return 0;
}

TARVEX_API int32_t EFL_ReadDSIFile(void* layer, void** cad, Stream* stream) {
  ReadSession s(layer, "dsiread");
  if (s.busy()) return kBusy;
  if (!s.haveTarget()) return -1;
  if (stream == nullptr || !s.measureAndCheck(stream)) return -1;
  efl_ResetMissingItems();
  if (!s.allocWork()) return -6405;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  HybridHeader h;
  const bool haveHeader = readHybridHeader(stream, start, h);
  ContextSlot slot(cad, layer, EFC_DSI);
  if (slot.get() == nullptr) return -6405;
  ACADinfo& c = *slot.get();
  // The result is -1 without a readable header and 6402 when the header announces no vector
  // records to read.
  int32_t result = haveHeader ? 6402 : -1;
  if (haveHeader) {
    // The drawing's extent covers the raster's dots.
    const float dx = h.xMax - h.xMin, dy = h.yMax - h.yMin;
    // Dots per drawing unit: a raster 600 wide over an extent from 1 to 4 gives 200. An empty
    // extent gives 0, which the default transform replaces before records are read.
    c.xScale = dx != 0 ? static_cast<double>(h.width) / dx : 0.0;
    c.yScale = dy != 0 ? static_cast<double>(h.height) / dy : 0.0;
    if (!std::isfinite(c.xScale)) c.xScale = 0;
    if (!std::isfinite(c.yScale)) c.yScale = 0;
    // With a scale of 200 and xMin 1 the offset is -200. The negation is done in 64 bits, since
    // the lowest 32-bit value has no positive counterpart.
    c.xOffset = mpl_Int64ToInt32Sat(-static_cast<int64_t>(trunc32(c.xScale * h.xMin)));
    c.yOffset = trunc32(static_cast<double>(h.height) + std::trunc(c.yScale * h.yMin));
    c.extMinX = h.xMin;
    c.extMaxX = h.xMax;
    c.extMaxY = h.yMax;
    c.extMinY = h.yMin;
    if (h.records >= 2) {
      if (c.xScale == 0 || c.yScale == 0) defaultTransform(s.map, c);
      // Added up in 64 bits so that large block sizes cannot wrap; the sum is checked against the
      // data's size and the seek's range before use.
      const int64_t vectorStart = static_cast<int64_t>(start) + 164 + h.block[0] + h.block[1] + h.block[2];
      if (vectorStart <= static_cast<int64_t>(start) + s.size && vectorStart <= INT32_MAX &&
          FLR_Seek(stream, static_cast<int32_t>(vectorStart), FLR_SEEK_SET) >= 0)
        dsiReadRecords(s, stream, h.records, transformOf(c));
      result = 0;
    }
  }
  s.logAndClear();
  // A header without a resolution leaves the map as it is.
  if (s.map != nullptr && h.resolution != 0) MPL_SetElemMap(h.resolution, h.resolution, 0, 0, s.map);
  if (result == 0) s.succeed(EFC_DSI);
  return result;
}

}  // extern "C"
