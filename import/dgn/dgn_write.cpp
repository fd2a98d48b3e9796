/* The DGN writer: a vector layer as a 2-D DGN design file, the "redline"
 * file of a drawing that was read from a design file. A fixed seed (design
 * file header, digitizer and level-symbology elements) comes first, then one
 * or more DGN elements per layer element, then the end-of-design word and
 * its padding. Element coordinates go back to design units through the
 * inverse of the view transform that the DGN reader kept in the CAD import
 * context; colours become indices of the default colour table. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/tarvex_cp1252.h"
#include "../element_names.h"
#include "dgn_colours.h"
#include "dgn_encoding.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::dgn {
namespace {

// Result bits: an element that could not be written, and the errors that
// stop the writing (a failed write of the stream, no memory).
constexpr int32_t kNotWritten = 0x1000;
constexpr int32_t kErrors = 0x0FFF;
constexpr int32_t kWriteFailed = 0x1;
constexpr int32_t kNoMemory = 0x2;

constexpr uint32_t kWalkMask = 0x7A3D;
constexpr double kSub = 4096.0;
constexpr double kDegToRad = 0.01745329251888889;
// Groups nest at most this deep in a written layer.
constexpr int kMaxDepth = 1000;
// A line string holds at most 101 vertices; a polygon of 102 points or more
// is written as line strings.
constexpr uint32_t kMaxVertices = 101;
// The character count of a text is one byte.
constexpr size_t kMaxTextChars = 255;
constexpr int32_t kPaletteEntries = 255;
constexpr size_t kFlushSize = 1 << 16;

// DGN element types written.
constexpr uint8_t kLine = 3;
constexpr uint8_t kLineString = 4;
constexpr uint8_t kShape = 6;
constexpr uint8_t kEllipse = 15;
constexpr uint8_t kArc = 16;
constexpr uint8_t kText = 17;

// Properties word: the element is "new"; with a linkage after the data the
// attribute-data bit is set too.
constexpr uint16_t kProperties = 0x0200;
constexpr uint16_t kPropertiesWithLinkage = 0x0A00;

// ---- Seed ----

// A seed element as the bytes that differ from zero: offset and hex digits.
struct SeedBytes {
  uint16_t offset;
  const char* hex;
};

// Design-file header: type 9, level 8, WTF 766, 2-D; nine views with the
// identity rotation and all levels on; 10 sub-units per master unit and
// 1,000 positional units per sub-unit, named "mu" and "su".
constexpr SeedBytes kHeaderSeed[] = {
    {0, "0809fe020108"}, {28, "20007a45"}, {40, "e8030a"}, {45, "05fcb2ffffffffffffffffffff5bf5fffffef9"},
    {68, "0100d3cb01004664"}, {78, "04008040"}, {104, "8040"}, {152, "323db9034686102a"},
    {164, "fcb2fffffffffffffffffeffe9feffff310f"}, {186, "2100b42a190063b2"}, {196, "04008040"}, {222, "8040"},
    {270, "9a3a2640a9ec9825"}, {282, "7cb2ffffffffffffffffffff1be1ffffa3eb0080010002000a0501009690"},
    {314, "10048040"}, {340, "8040"}, {388, "9e3c1d515aa0c8fa"},
    {398, "01007cb2ffffffffffffffffffff03e7ffffcfdc008001000200e9dc0200da37"}, {432, "10048040"},
    {458, "8040"}, {506, "5f3c5e5ff27ec0de"}, {516, "01007cb2ffffffffffffffffffffb2e0ffffbccb"},
    {540, "0500fad00400a681"}, {550, "04008040"}, {576, "8040"}, {624, "5b3c10e690bec827"},
    {636, "7cb2ffffffffffffffffffff03e7ffffcfdc008001000200e9dc0200fb37"}, {668, "10048040"}, {694, "8040"},
    {742, "5f3c2e868762f0b8"}, {752, "01007cb2ffffffffffffffffffff03e7ffffcfdc008001000200e9dc0200fa37"},
    {786, "10048040"}, {812, "8040"}, {860, "5f3c2e868762f0b8"},
    {870, "01007cb2ffffffffffffffffffff03e7ffffcfdc008001000200e9dc0200fb37"}, {904, "10048040"},
    {930, "8040"}, {978, "5f3c2e868762f0b8"}, {988, "0100f9b101"}, {999, "800080"}, {1005, "80"},
    {1012, "ff7fffffff7fffffffffffff8040"}, {1048, "8040"}, {1056, "8040"}, {1088, "8040"}, {1108, "0600b88d"},
    {1114, "0a"}, {1118, "e8036d757375"}, {1132, "8040"}, {1140, "8040"}, {1148, "8040"}, {1156, "8040"},
    {1164, "8040"}, {1174, "1027"}, {1178, "1027"}, {1182, "8813ff070300010007"}, {1202, "888800d801"},
    {1209, "38"}, {1214, "1000ff7fffffff7fffffff7fffff0080"}, {1233, "80"}, {1237, "80"}, {1272, "0101576d"},
    {1282, "01"}, {1302, "01"}, {1306, "0b7a40513858400d9e1b02"}, {1358, "8080c67a"},
    {1438, "050066006600660066"}, {1532, "04"},
};
// Digitizer element: type 8, level 0, WTF 176.
constexpr SeedBytes kDigitizerSeed[] = {
    {1, "08b0"}, {30, "01"}, {45, "80"}, {49, "80"}, {53, "80"}, {80, "02"}, {92, "60eaff7fffff"}, {218, "02"},
    {230, "60eaff7fffff"},
};
// Level symbology: type 10, level 0, WTF 76.
constexpr SeedBytes kLevelSymbologySeed[] = {{1, "0a4c"}};

constexpr size_t kHeaderSeedSize = 1536;
constexpr size_t kDigitizerSeedSize = 356;
constexpr size_t kLevelSymbologySeedSize = 156;
constexpr size_t kTrailerSize = 256;

constexpr uint8_t hexDigit(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

void applySeed(std::vector<uint8_t>& out, size_t size, std::span<const SeedBytes> bytes) {
  const size_t base = out.size();
  out.resize(base + size, 0);
  for (const SeedBytes& b : bytes) {
    const size_t n = std::strlen(b.hex) / 2;
    for (size_t i = 0; i < n && b.offset + i < size; ++i)
      out[base + b.offset + i] = static_cast<uint8_t>(hexDigit(b.hex[2 * i]) << 4 | hexDigit(b.hex[2 * i + 1]));
  }
}

// The three seed elements one after another (2,048 bytes).
std::vector<uint8_t> seedBytes() {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSeedSize + kDigitizerSeedSize + kLevelSymbologySeedSize);
  applySeed(out, kHeaderSeedSize, kHeaderSeed);
  applySeed(out, kDigitizerSeedSize, kDigitizerSeed);
  applySeed(out, kLevelSymbologySeedSize, kLevelSymbologySeed);
  return out;
}

// ---- Test seam ----

EflDgnWriteHooks gHooks{};

ColourTable* allocPalette(int32_t count) {
  return gHooks.allocPalette != nullptr ? gHooks.allocPalette(count) : QEL_CLOR_Alloc(count);
}

// ---- Output ----

// The stream behind a buffer; the first failed write is kept and every
// later one reports it again.
class Output {
 public:
  explicit Output(Stream* stream) : stream_(stream) { buffer_.reserve(kFlushSize); }
  int32_t put(const uint8_t* bytes, size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    return buffer_.size() >= kFlushSize ? flush() : (failed_ ? kWriteFailed : 0);
  }
  int32_t put(const std::vector<uint8_t>& bytes) { return put(bytes.data(), bytes.size()); }
  int32_t flush() {
    if (!buffer_.empty() && !failed_) {
      const auto n = static_cast<uint32_t>(buffer_.size());
      failed_ = FLR_Write(stream_, buffer_.data(), n) != static_cast<int32_t>(n);
    }
    buffer_.clear();
    return failed_ ? kWriteFailed : 0;
  }

 private:
  Stream* stream_;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
};

// ---- Writer state ----

// The inverse of the design file's view transform, x' = m00 x + m02 and
// y' = m11 y + m12 (design units to output units).
struct Transform {
  double m00 = 1.0, m02 = 0.0, m11 = -1.0, m12 = 0.0;
};

struct WriteState {
  explicit WriteState(Stream* stream) : out(stream) {}
  Output out;
  void* view = nullptr;
  const MapRecord* map = nullptr;
  Transform t;
  ColourTable* palette = nullptr;
  std::vector<uint8_t> element;  // the element being built
  int32_t done = 0;
  int32_t total = 1;
  int lastPercent = -1;
  char progressFormat[80] = "";
};

// ---- Conversions ----

int32_t toInt32(double v) { return mpl_DoubleToInt32Sat(v); }

// An element coordinate (work units × 4096) as a design-file coordinate.
int32_t designX(const WriteState& ws, int32_t x) {
  return toInt32(std::trunc(std::trunc(std::trunc(x / kSub) - ws.t.m02) / ws.t.m00));
}
int32_t designY(const WriteState& ws, int32_t y) {
  return toInt32(std::trunc(std::trunc(std::trunc(y / kSub) - ws.t.m12) / ws.t.m11));
}
double designXDouble(const WriteState& ws, int32_t x) { return (std::trunc(x / kSub) - ws.t.m02) / ws.t.m00; }
double designYDouble(const WriteState& ws, int32_t y) { return (std::trunc(y / kSub) - ws.t.m12) / ws.t.m11; }
double xLength(const WriteState& ws, double l) { return l / ws.t.m00 / kSub; }
double yLength(const WriteState& ws, double l) { return l / ws.t.m11 / kSub; }

// An angle in tenths of a degree as whole degrees in DGN angle units.
int32_t dgnAngleOfTenths(int32_t tenths) { return mpl_Int64ToInt32Sat(int64_t{tenths / 10} * 360000); }

// The index of the colour in the default colour table, 0 when it is not there.
uint8_t colourIndex(const WriteState& ws, uint32_t colour) {
  const PaletteColour wanted = QEL_CLOR_EGFtoQEL(colour & 0xFFFFFFu);
  for (int32_t i = 0; i < kPaletteEntries; ++i)
    if (ws.palette->colours[i] == wanted) return static_cast<uint8_t>(i);
  return 0;
}

// Layer line styles 0 and 1 are solid; 2-7 are DGN styles 1-6; higher ones 6.
uint16_t dgnStyle(uint32_t style) {
  const uint32_t s = ELS_LINESTYLE(style);
  if (s <= 1) return 0;
  return static_cast<uint16_t>(s <= 7 ? s - 1 : 6);
}

// A width in dots (unit 0) gives the weight width / 4096, at most 31; any
// other unit weight 0.
uint16_t dgnWeight(const Measurement& width) {
  if (width.unit != 0) return 0;
  const double w = std::min(width.value / kSub, 31.0);
  return w >= 1.0 ? static_cast<uint16_t>(w) : 0;
}

uint16_t symbology(const WriteState& ws, uint32_t colour, const Measurement* width, uint32_t style) {
  const uint16_t weight = width != nullptr ? dgnWeight(*width) : 0;
  return static_cast<uint16_t>(colourIndex(ws, colour) << 8 | weight << 3 | dgnStyle(style));
}

bool filled(uint32_t style) {
  const uint32_t mode = (style >> 8) & 7u;
  return mode == 1 || mode == 3;
}

// ---- Elements ----

// Starts an element of the type and WTF in the state's buffer: the header
// with level 1, the range of the rectangle, graphic group 0, the attribute
// index, the properties and the symbology.
uint8_t* startElement(WriteState& ws, uint8_t type, uint16_t wtf, const Mer& mer, uint16_t attrIndex, bool linkage,
                      uint16_t symb) {
  ws.element.assign(2 * size_t{wtf} + 4, 0);
  uint8_t* e = ws.element.data();
  e[0] = 1;
  e[1] = type;
  putWord(e + 2, wtf);
  putRange(e + 4, designX(ws, mer.xmin));
  putRange(e + 8, designY(ws, mer.ymax));
  putUInt32(e + 12, 0);
  putRange(e + 16, designX(ws, mer.xmax));
  putRange(e + 20, designY(ws, mer.ymin));
  putUInt32(e + 24, 0xFFFFFFFFu);
  putWord(e + 28, 0);
  putWord(e + 30, attrIndex);
  putWord(e + 32, linkage ? kPropertiesWithLinkage : kProperties);
  putWord(e + 34, symb);
  return e;
}

void putPoint(const WriteState& ws, uint8_t* p, MplPoint pt) {
  putInt32(p, designX(ws, pt.x));
  putInt32(p + 4, designY(ws, pt.y));
}

// The fill linkage: fill colour index at its ninth byte.
void putFillLinkage(const WriteState& ws, uint8_t* p, uint32_t fillColour) {
  static constexpr uint8_t kHead[8] = {0x07, 0x10, 0x41, 0x00, 0x02, 0x08, 0x01, 0x00};
  std::memcpy(p, kHead, sizeof kHead);
  p[8] = colourIndex(ws, fillColour);
  std::memset(p + 9, 0, 7);
}

int32_t emit(WriteState& ws) { return ws.out.put(ws.element); }

int32_t writeLine(WriteState& ws, MplPoint a, MplPoint b, const Mer& mer, const Measurement& width, uint32_t colour,
                  uint32_t style) {
  uint8_t* e = startElement(ws, kLine, 24, mer, 10, false, symbology(ws, colour, &width, style));
  putPoint(ws, e + 36, a);
  putPoint(ws, e + 44, b);
  return emit(ws);
}

// One line string of the points (at most 101).
int32_t writeLineString(WriteState& ws, std::span<const MplPoint> pts, const Mer& mer, uint16_t symb) {
  const auto n = static_cast<uint16_t>(pts.size());
  uint8_t* e = startElement(ws, kLineString, static_cast<uint16_t>(4 * n + 17), mer, 39, false, symb);
  putWord(e + 36, n);
  for (uint16_t i = 0; i < n; ++i) putPoint(ws, e + 38 + 8 * i, pts[i]);
  return emit(ws);
}

// Line strings of at most 101 points, each beginning with the last point of
// the one before.
int32_t writePolylinePoints(WriteState& ws, std::span<const MplPoint> pts, const Mer& mer, uint16_t symb) {
  if (pts.empty()) return kNotWritten;
  int32_t r = 0;
  size_t start = 0;
  do {
    const size_t n = std::min<size_t>(kMaxVertices, pts.size() - start);
    r |= writeLineString(ws, pts.subspan(start, n), mer, symb);
    start += n - 1;
  } while (start + 1 < pts.size() && (r & kErrors) == 0);
  return r;
}

int32_t writePolyline(WriteState& ws, const PolylineElement* p) {
  if (p->points == nullptr) return kNotWritten;
  return writePolylinePoints(ws, {p->points, p->count}, p->mer, symbology(ws, p->colour, &p->width, p->style));
}

// A shape of the points (the first repeated at the end when closed), with
// the fill linkage when the polygon is filled.
int32_t writeShape(WriteState& ws, std::span<const MplPoint> pts, const PolygonElement* p) {
  const bool closed = (p->style & ELS_CLOSED) != 0;
  const bool fill = filled(p->style);
  const auto n = static_cast<uint16_t>(pts.size() + (closed ? 1 : 0));
  const uint16_t wtf = static_cast<uint16_t>(4 * n + 17 + (fill ? 8 : 0));
  const uint16_t attrIndex = fill ? static_cast<uint16_t>(4 * n + 3) : 23;
  uint8_t* e = startElement(ws, kShape, wtf, p->mer, attrIndex, fill,
                            symbology(ws, p->lineColour, &p->width, p->style));
  putWord(e + 36, n);
  for (size_t i = 0; i < pts.size(); ++i) putPoint(ws, e + 38 + 8 * i, pts[i]);
  if (closed) putPoint(ws, e + 38 + 8 * pts.size(), pts[0]);
  if (fill) putFillLinkage(ws, e + 38 + 8 * size_t{n}, p->fillColour);
  return emit(ws);
}

int32_t writePolygon(WriteState& ws, const PolygonElement* p) {
  if (p->points == nullptr || p->count == 0) return kNotWritten;
  std::span<const MplPoint> pts{p->points, p->count};
  MplPoint* curve = nullptr;
  const uint32_t kind = p->style & 0x18000u;
  if (kind != 0) {
    int32_t n = 0;
    curve = EEL_DiscretizeCurve(p->points, static_cast<int32_t>(p->count), static_cast<int32_t>(kind >> 15),
                                (p->style & ELS_CLOSED) != 0 ? 1 : 0, &n);
    // A curve too long to discretise is not written.
    if (curve == nullptr || n <= 0) {
      if (curve != nullptr) RMM_Free(curve);
      return kNotWritten;
    }
    pts = {curve, static_cast<size_t>(n)};
  }
  int32_t r;
  if (pts.size() <= kMaxVertices)
    r = writeShape(ws, pts, p);
  else
    r = writePolylinePoints(ws, pts, p->mer, symbology(ws, p->lineColour, &p->width, p->style));
  if (curve != nullptr) RMM_Free(curve);
  return r;
}

// Start and sweep from the arc's angles (millionths of a degree) in whole
// degrees; a negative sweep starts at the end angle and is stored with its
// sign in bit 31.
int32_t writeArc(WriteState& ws, const ArcElement* a) {
  const int64_t start = a->startAngle, end = a->endAngle;
  const int64_t sweep = (end - start) / 1000000;
  uint32_t dgnStart, dgnSweep;
  if (sweep < 0) {
    dgnStart = static_cast<uint32_t>(end / 1000000 * 360000);
    dgnSweep = static_cast<uint32_t>((sweep + 360) * 360000) | 0x80000000u;
  } else {
    dgnStart = static_cast<uint32_t>(start / 1000000 * 360000);
    dgnSweep = static_cast<uint32_t>(sweep * 360000);
  }
  uint8_t* e = startElement(ws, kArc, 38, a->mer, 24, false, symbology(ws, a->colour, &a->width, a->style));
  putUInt32(e + 36, dgnStart);
  putUInt32(e + 40, dgnSweep);
  putDouble(e + 44, xLength(ws, a->rx));
  putDouble(e + 52, yLength(ws, -static_cast<double>(a->ry)));
  putInt32(e + 60, 0);
  putDouble(e + 64, designXDouble(ws, a->centre.x));
  putDouble(e + 72, designYDouble(ws, a->centre.y));
  return emit(ws);
}

int32_t writeEllipse(WriteState& ws, const EllipseElement* el) {
  const bool fill = filled(el->style);
  uint8_t* e = startElement(ws, kEllipse, fill ? 42 : 34, el->mer, 20, fill,
                            symbology(ws, el->lineColour, &el->width, el->style));
  putDouble(e + 36, xLength(ws, static_cast<double>(el->corner.x) - el->centre.x));
  putDouble(e + 44, yLength(ws, static_cast<double>(el->centre.y) - el->corner.y));
  putInt32(e + 52, dgnAngleOfTenths(el->rotation));
  putDouble(e + 56, designXDouble(ws, el->centre.x));
  putDouble(e + 64, designYDouble(ws, el->centre.y));
  if (fill) putFillLinkage(ws, e + 72, el->fillColour);
  return emit(ws);
}

// A filled arrow head: a closed triangle filled with the arrow's colour.
int32_t writeArrowHead(WriteState& ws, const ArrowElement* a, MplPoint p0, MplPoint p1, MplPoint p2) {
  MplPoint pts[3] = {p0, p1, p2};
  PolygonElement head{};
  head.hdr.type = ELT_POLYGON;
  head.hdr.flags = ELF_VISIBLE;
  head.points = pts;
  head.count = 3;
  head.width = a->width;
  head.lineColour = a->colour;
  head.fillColour = a->colour;
  head.style = 0x4300u | ELS_LINESTYLE(a->style);
  EGF_CalcPolygonMer(&head.hdr, ws.map);
  return writePolygon(ws, &head);
}

int32_t writeArrow(WriteState& ws, const ArrowElement* a) {
  const bool twoHeads = (a->style & ELS_ARROW_DOUBLE) != 0;
  auto line = [&](MplPoint p, MplPoint q) { return writeLine(ws, p, q, a->mer, a->width, a->colour, a->style); };
  int32_t r = line(a->start, a->tip);
  if ((a->style & ELS_ARROW_SOLID) != 0) {
    if ((r & kErrors) == 0) r |= writeArrowHead(ws, a, a->tip, a->tipBarb1, a->tipBarb2);
    if (twoHeads && (r & kErrors) == 0) r |= writeArrowHead(ws, a, a->start, a->startBarb1, a->startBarb2);
    return r;
  }
  if ((r & kErrors) == 0) r |= line(a->tip, a->tipBarb1);
  if ((r & kErrors) == 0) r |= line(a->tip, a->tipBarb2);
  if (twoHeads && (r & kErrors) == 0) r |= line(a->start, a->startBarb1);
  if (twoHeads && (r & kErrors) == 0) r |= line(a->start, a->startBarb2);
  return r;
}

// DGN justification of the element's justification (horizontal in bits
// 0-2, vertical in bits 3-4).
uint8_t dgnJustification(uint32_t justification) {
  switch (justification & 0x1Fu) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 12;
    case 8: return 2;
    case 9: return 8;
    case 10: return 14;
    case 16: return 1;
    case 18: return 13;
    default: return 7;
  }
}

// A text as a type-17 element: font 3, the size multipliers, the rotation,
// the origin one text height along the rotated vertical, the characters in
// the Windows code page. A text longer than the one-byte count keeps its
// first 255 characters and is reported as not written.
int32_t writeText(WriteState& ws, const TextElement* t) {
  std::string chars = utf8ToCp1252(t->text != nullptr ? t->text : "", Cp1252Missing::Question, Utf8Broken::KeepText);
  int32_t r = 0;
  if (chars.size() > kMaxTextChars) {
    chars.resize(kMaxTextChars);
    r = kNotWritten;
  }
  const auto n = static_cast<uint16_t>(chars.size());
  Measurement h{0, 0.0}, w{0, 0.0};
  MPL_XlatMEAStoMEAS(&t->attr.height, &h, ws.map);
  MPL_XlatMEAStoMEAS(&t->attr.width, &w, ws.map);
  const double height = std::trunc(h.value), width = std::trunc(w.value);
  const int32_t degrees = t->attr.rotation / 10;
  const double a = degrees * kDegToRad;
  const MplPoint origin{mpl_DoubleToInt32Sat(t->position.x + std::trunc(height * std::sin(a))),
                        mpl_DoubleToInt32Sat(t->position.y + std::trunc(height * std::cos(a)))};
  uint8_t* e = startElement(ws, kText, static_cast<uint16_t>((n + 1) / 2 + 28), t->mer, 17, false,
                            symbology(ws, t->attr.colour, nullptr, 0));
  e[36] = 3;
  e[37] = dgnJustification(t->attr.justification);
  putInt32(e + 38, toInt32(std::trunc(width / -ws.t.m11 * 167)));
  putInt32(e + 42, toInt32(std::trunc(height / ws.t.m00 * 167)));
  putInt32(e + 46, dgnAngleOfTenths(t->attr.rotation));
  putPoint(ws, e + 50, origin);
  e[58] = static_cast<uint8_t>(n);
  e[59] = 0;
  std::memcpy(e + 60, chars.data(), n);
  return r | emit(ws);
}


void progress(WriteState& ws) {
  ++ws.done;
  const auto percent = static_cast<int>(int64_t{ws.done} * 100 / std::max(ws.total, 1));
  if (percent == ws.lastPercent) return;
  ws.lastPercent = percent;
  char text[120];
  const char* at = std::strstr(ws.progressFormat, "%d");
  if (at == nullptr)
    std::snprintf(text, sizeof text, "%s", ws.progressFormat);
  else
    std::snprintf(text, sizeof text, "%.*s%d%s", static_cast<int>(at - ws.progressFormat), ws.progressFormat,
                  percent, at + 2);
  // "%%" of the message text is one percent sign.
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    shown.push_back(*c);
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  efl_StatusMsg(shown.c_str());
}

int32_t writeElement(WriteState& ws, ElementRecord* e, int depth);

int32_t writeChildren(WriteState& ws, GroupElement* g, int depth) {
  if (depth > kMaxDepth) return kNotWritten;
  int32_t r = 0;
  ElementRecord* cursor = nullptr;
  while ((r & kErrors) == 0 && EEL_GetNextObject(g, &cursor, kWalkMask) != 0 && cursor != nullptr)
    r |= writeElement(ws, cursor, depth + 1);
  return r;
}

// A formatted text is written as its drawing: the standard vector object,
// moved to the element's position and turned by its angle for the writing,
// then put back.
int32_t writeFormattedText(WriteState& ws, FormattedTextElement* f, int depth) {
  void* standard = f->textObject != nullptr ? ETX_ObjQueryStdObj(f->textObject, 1) : nullptr;
  if (standard == nullptr) return 0;
  auto* obj = static_cast<ElementRecord*>(standard);
  const MplPoint centre{f->placement.x, f->placement.y};
  EEL_MoveObject(ws.view, obj, f->placement.x, f->placement.y);
  EEL_RotateObject(ws.view, obj, &centre, f->placement.rotation, 0);
  const int32_t r = writeElement(ws, obj, depth + 1);
  EEL_RotateObject(ws.view, obj, &centre, -f->placement.rotation, 0);
  EEL_MoveObject(ws.view, obj, -f->placement.x, -f->placement.y);
  return r;
}

int32_t writeElement(WriteState& ws, ElementRecord* e, int depth) {
  const int32_t cls = EGF_GetObjectClass(e);
  int32_t r = 0;
  switch (cls) {
    case ELC_GROUP: r = writeChildren(ws, reinterpret_cast<GroupElement*>(e), depth); break;
    case ELC_ARC: r = writeArc(ws, reinterpret_cast<ArcElement*>(e)); break;
    case ELC_LINE: {
      const auto* l = reinterpret_cast<LineElement*>(e);
      r = writeLine(ws, l->start, l->end, l->mer, l->width, l->colour, l->style);
      break;
    }
    case ELC_ELLIPSE: r = writeEllipse(ws, reinterpret_cast<EllipseElement*>(e)); break;
    case ELC_ARROW: r = writeArrow(ws, reinterpret_cast<ArrowElement*>(e)); break;
    case ELC_POLYLINE: r = writePolyline(ws, reinterpret_cast<PolylineElement*>(e)); break;
    case ELC_POLYGON: r = writePolygon(ws, reinterpret_cast<PolygonElement*>(e)); break;
    case ELC_TEXT: r = writeText(ws, reinterpret_cast<TextElement*>(e)); break;
    case ELC_ANNOTATION:
    case ELC_PASTE: r = kNotWritten; break;
    case ELC_FORMATTED_TEXT:
      r = depth > kMaxDepth ? kNotWritten : writeFormattedText(ws, reinterpret_cast<FormattedTextElement*>(e), depth);
      break;
    default: break;
  }
  if (r != 0)
    if (const char* name = tarvex::import::elementClassName(cls); *name != '\0')
      MSG_LogMsg_Named(-1, MSG_ELEMENT_WRITE_FAILED, reinterpret_cast<intptr_t>(name), 0, "dgnwrite", __LINE__);
  if ((r & kErrors) == 0) e->flags &= ~(ELF_NEW | ELF_MODIFIED);
  progress(ws);
  return r;
}

// ---- Transform ----

// The six doubles of the kept view transform, m00 m01 m02 / m10 m11 m12 of
// a 2-D file; of a 3-D file's 3 × 4 matrix the x and y rows' scales and
// offsets. Vanishing scales fall back to each other, both to 1 and -1.
Transform transformOf(const ACADinfo* info) {
  Transform t;
  if (info == nullptr) return t;
  const double* m = info->dgnTransform;
  if (info->dgnKind == EFC_DGN3D)
    t = Transform{m[0], m[3], m[5], m[7]};
  else
    t = Transform{m[0], m[2], m[4], m[5]};
  if (!std::isfinite(t.m00)) t.m00 = 0;
  if (!std::isfinite(t.m11)) t.m11 = 0;
  if (!std::isfinite(t.m02)) t.m02 = 0;
  if (!std::isfinite(t.m12)) t.m12 = 0;
  if (t.m00 == 0 && t.m11 != 0) t.m00 = t.m11;
  else if (t.m11 == 0 && t.m00 != 0) t.m11 = -t.m00;
  else if (t.m00 == 0 && t.m11 == 0) {
    t.m00 = 1;
    t.m11 = -1;
  }
  return t;
}

// A loaded Intergraph raster of the document replaces the transform by its
// calibration: c0 the x size of a pixel in design units, c2 the design x of
// the left edge, c5 the design y of the top edge. The header library keeps
// the six calibration values from the ninth byte of the format area.
bool calibratedTransform(void* layer, Transform& t) {
  void* raster = COM_GetLoadedRaster(layer);
  if (raster == nullptr) return false;
  auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(raster);
  const RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  if (info == nullptr || info->formatId != static_cast<int32_t>(HeaderFormatId::Intergraph)) return false;
  double c[6];
  std::memcpy(c, info->formatArea + 8, sizeof c);
  const double c0 = std::isfinite(c[0]) ? c[0] : 0.0;
  t.m00 = c0 != 0 ? 1.0 / c0 : 1.0;
  t.m11 = -t.m00;
  t.m02 = std::isfinite(c[2]) ? -c[2] * t.m00 : 0.0;
  t.m12 = std::isfinite(c[5]) ? c[5] * t.m00 : 0.0;
  return true;
}

// ---- The file ----

// The palette of the default colour table, entry i colour index i.
ColourTable* defaultPalette() {
  ColourTable* p = allocPalette(256);
  if (p == nullptr || p->colours == nullptr) {
    if (p != nullptr) QEL_CLOR_Free(p);
    return nullptr;
  }
  for (int32_t i = 0; i < kPaletteEntries; ++i) p->colours[i] = QEL_CLOR_EGFtoQEL(defaultColourOf(i));
  p->colourCount = kPaletteEntries;
  return p;
}

struct PaletteRelease {
  ColourTable* table;
  ~PaletteRelease() {
    if (table != nullptr) QEL_CLOR_Free(table);
  }
};

int32_t writeTrailer(WriteState& ws) {
  uint8_t trailer[kTrailerSize] = {};
  trailer[0] = 0xFF;
  trailer[1] = 0xFF;
  return ws.out.put(trailer, sizeof trailer);
}

}  // namespace
}  // namespace tarvex::dgn

using namespace tarvex::dgn;

extern "C" {

TARVEX_API void efl_SetDgnWriteHooks(const EflDgnWriteHooks* hooks) { gHooks = hooks != nullptr ? *hooks : EflDgnWriteHooks{}; }

TARVEX_API int32_t EFL_WriteDGNFile(void* layerObject, Stream* stream, intptr_t extra) {
  EdtDesc* desc = layerObject != nullptr ? eel_GetEdtDesc(layerObject) : nullptr;
  if (desc == nullptr || desc->root == nullptr) return kNoMemory;
  if (stream == nullptr) return kWriteFailed;
  WriteState ws(stream);
  ws.view = DOC_GetView(nullptr, layerObject);
  ws.map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layerObject);
  if (ws.view != nullptr) EEL_CompactList(ws.view);
  auto** cell = reinterpret_cast<ACADinfo**>(extra);
  ws.t = transformOf(cell != nullptr ? *cell : nullptr);
  calibratedTransform(layerObject, ws.t);

  ws.total = std::max(efl_CountLayerParts(desc), 1);
  MSG_LoadString(MSG_RDL_WRITE_PROGRESS, ws.progressFormat, sizeof ws.progressFormat);
  efl_StatusMsg(" ");

  // Without the palette nothing is written, and the save is not done.
  ws.palette = defaultPalette();
  if (ws.palette == nullptr) return kNoMemory;
  PaletteRelease release{ws.palette};

  if (ws.out.put(seedBytes()) != 0 || ws.out.flush() != 0) return kWriteFailed;

  int32_t result = 0;
  ElementRecord* cursor = nullptr;
  while ((result & kErrors) == 0 && EEL_GetNextObject(desc->root, &cursor, kWalkMask) != 0 && cursor != nullptr)
    result |= writeElement(ws, cursor, 0);
  result |= writeTrailer(ws);
  result |= ws.out.flush();
  efl_StatusMsg(" ");
  if (result != 0) MSG_LogMsg_Named(-1, MSG_ENTITIES_WRITE_FAILED, 0, 0, "dgnwrite", __LINE__);
  if ((result & kErrors) != 0) return result;
  desc->formatCode1 = EFC_DGN2D;
  desc->formatCode2 = EFC_DGN2D;
  return result;
}

}  // extern "C"
