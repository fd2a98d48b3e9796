/* The Windows metafile reader: replays the 16-bit records of a metafile
 * (with or without the placeable header) as elements: lines, polylines,
 * polygons, rectangles, ellipses, arcs, chords, pies and texts with the
 * pens, brushes and fonts the records select, clip rectangles as element
 * groups, bitmaps as pastes, and a colour table of every colour used. It
 * serves the import of WMF files and the pictures of formatted text. */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

#include "plot_common.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::wmf {
namespace {

constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7u;
constexpr int kSlots = 32;
constexpr int kSavedStates = 5;
constexpr uint32_t kForeground = 0xFFFFFF;
constexpr double kElem = 4096.0;
constexpr double kNegativeFontHeight = 0.8571428571428571;  // 6/7
constexpr double kRadToMicroDeg = 57295779.51654373;
constexpr int32_t kClipGroupFlags = 79;
constexpr uint16_t kPenNull = 5;
constexpr uint32_t kNullLineStyle = 253;

using tarvex::bo::getU16;
using tarvex::bo::getU32;
int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }

// A metafile colour (0x00BBGGRR) as an element colour.
uint32_t elementColour(uint32_t colorref) {
  const uint32_t c = colorref & 0xFFFFFF;
  if (c == 0) return kForeground;
  if (c == 0xFFFFFF) return 0;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Size in bytes that the probe demands of a function; 0 for any size, -1 for
// 25 or more.
int32_t probeSize(uint16_t f) {
  switch (f) {
    case 0x001E: case 0x0035: return 6;
    case 0x0102: case 0x0103: case 0x0104: case 0x0106: case 0x0107: case 0x0108: case 0x012C:
    case 0x012D: case 0x012E: case 0x0139: case 0x01F0: case 0x0231: case 0x0234: return 8;
    case 0x0127: case 0x0201: case 0x0209: case 0x020A: case 0x020B: case 0x020C: case 0x020D:
    case 0x020E: case 0x020F: case 0x0211: case 0x0213: case 0x0214: case 0x0220: return 10;
    case 0x02FC: case 0x0410: case 0x0412: case 0x0415: case 0x0416: case 0x0419: case 0x041B:
    case 0x041F: return 14;
    case 0x02FA: case 0x061D: return 16;
    case 0x061C: return 18;
    case 0x0817: case 0x081A: case 0x0830: return 22;
    case 0x02FB: return -1;
    default: return 0;
  }
}

// The Windows code page of a font's character set; nullptr for the ANSI
// set and those without one (read as Windows-1252).
const char* codePageOf(uint8_t charSet) {
  switch (charSet) {
    case 128: return "CP932";   // Shift-JIS
    case 129: return "CP949";   // Hangul
    case 134: return "GBK";     // simplified Chinese
    case 136: return "BIG5";    // traditional Chinese
    case 161: return "CP1253";  // Greek
    case 162: return "CP1254";  // Turkish
    case 163: return "CP1258";  // Vietnamese
    case 177: return "CP1255";  // Hebrew
    case 178: return "CP1256";  // Arabic
    case 186: return "CP1257";  // Baltic
    case 204: return "CP1251";  // Cyrillic
    case 222: return "CP874";   // Thai
    case 238: return "CP1250";  // Central European
    default: return nullptr;
  }
}

// The bytes of a metafile text in its font's character set as UTF-8. A
// symbol font's bytes are its glyph codes and stay these codes; a set
// without a code page, or bytes its code page cannot read, are taken as
// Windows-1252.
std::string textOfCharSet(const std::string& bytes, uint8_t charSet) {
  if (charSet == 2) {  // SYMBOL_CHARSET
    std::string out;
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) {
        out.push_back(ch);
      } else {
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
    }
    return out;
  }
  const char* page = codePageOf(charSet);
  if (page == nullptr || bytes.empty()) return plot::cp1252ToUtf8(bytes);
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return plot::cp1252ToUtf8(bytes);
  std::string in = bytes;
  std::string out(bytes.size() * 4 + 4, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || srcLeft != 0) return plot::cp1252ToUtf8(bytes);
  out.resize(out.size() - dstLeft);
  return out;
}

struct Attributes {
  LineElement line{};
  PolylineElement polyline{};
  PolygonElement polygon{};
  ArcElement arc{};
  EllipseElement ellipse{};
  TextAttributes text{};
  // The selected pen draws nothing (PS_NULL): outlines get the null line
  // style, lines and arcs are not put.
  bool nullPen = false;
  // The character set of the selected font: the code page of its texts.
  uint8_t charSet = 0;
};

struct DrawState {
  int32_t posX = 0, posY = 0;
  float winExtX = 1, winExtY = 1, vpExtX = 1, vpExtY = 1;
  int32_t winOrgX = 0, winOrgY = 0, vpOrgX = 0, vpOrgY = 0;
  // A metafile sets its window and leaves the viewport to the program that
  // plays it: until the file sets a viewport extent, the viewport is the
  // window's size, one logical unit to one unit of the picture.
  bool vpExtSet = false;
  int32_t clip[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};  // xmin, ymin, xmax, ymax
  int32_t mapMode = 8;
  GroupElement* group = nullptr;
  bool clipGroup = false;  // the group does not grow with its children
  int32_t textMode = 0;    // 0 top, 1 baseline, 2 bottom
  uint32_t drawMode = 7;
  Attributes a;
};

struct Slot {
  uint16_t function = 0;
  std::vector<uint8_t> params;
  bool used = false;
};

// The parameters of one record: 16-bit words, bounds-checked.
class Params {
 public:
  Params(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t words() const { return n_ / 2; }
  bool has(size_t words) const { return words <= n_ / 2; }
  int16_t s(size_t i) const { return i < n_ / 2 ? static_cast<int16_t>(getU16(p_ + 2 * i)) : 0; }
  uint16_t w(size_t i) const { return i < n_ / 2 ? getU16(p_ + 2 * i) : 0; }
  uint32_t dword(size_t i) const { return static_cast<uint32_t>(w(i)) | (static_cast<uint32_t>(w(i + 1)) << 16); }
  const uint8_t* bytes(size_t offset) const { return p_ + offset; }
  size_t size() const { return n_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// One record: its function number, its parameters and its size in bytes.
struct Record {
  uint16_t function;
  Params p;
  uint32_t sizeBytes;
};

class Reader {
 public:
  Reader(GroupElement* top, const MapRecord* map, Stream* stream) : top_(top), map_(map), stream_(stream) {}
  ~Reader() {
    if (colours_ != nullptr) QEL_CLOR_Free(colours_);
  }
  int32_t run();
  ColourTable* takeColours() {
    ColourTable* t = colours_;
    colours_ = nullptr;
    return t;
  }

  // The handlers of the records, one a kind of record (the table below).
  using Handler = void (Reader::*)(const Record& r);
  void saveDC(const Record& r);
  void restoreDC(const Record& r);
  void setMapMode(const Record& r);
  void setROP2(const Record& r);
  void setPolyFillMode(const Record& r);
  void selectObject(const Record& r);
  void setTextAlign(const Record& r);
  void deleteObject(const Record& r);
  void setTextColor(const Record& r);
  void setWindowOrg(const Record& r);
  void setViewportOrg(const Record& r);
  void setExt(const Record& r);
  void offsetWindowOrg(const Record& r);
  void offsetViewportOrg(const Record& r);
  void scaleExt(const Record& r);
  void moveTo(const Record& r);
  void lineTo(const Record& r);
  void poly(const Record& r);
  void polyPolygon(const Record& r);
  void rectangle(const Record& r);
  void ellipse(const Record& r);
  void arcRecord(const Record& r);
  void textOut(const Record& r);
  void extTextOut(const Record& r);
  void drawText(const Record& r);
  void intersectClipRect(const Record& r);
  void offsetClipRgn(const Record& r);
  void bitmap(const Record& r);
  void create(const Record& r);

 private:
  void initialState();
  bool readHeader();
  void record(const Record& r);

  // Mapping.
  MplPoint point(int32_t x, int32_t y) const;
  double scaleX() const { return viewportExtX() / st_.winExtX; }
  double scaleY() const { return viewportExtY() / st_.winExtY; }
  double viewportExtX() const { return st_.vpExtSet ? st_.vpExtX : std::fabs(static_cast<double>(st_.winExtX)); }
  double viewportExtY() const { return st_.vpExtSet ? st_.vpExtY : std::fabs(static_cast<double>(st_.winExtY)); }
  double sizeX(double w) const { return std::trunc(scaleX() * w); }
  double sizeY(double h) const { return std::trunc(scaleY() * h); }
  double dotsX(double logical) const { return logical * resX_ / inchX_; }
  double dotsY(double logical) const { return logical * resY_ / inchY_; }
  void addColour(uint32_t elementColour);

  // Putting.
  template <typename Put, typename E>
  void put(Put putFn, E* e);
  void putPolygon(std::vector<MplPoint>& pts, const PolygonElement& attr, uint32_t extraFlags = 0,
                  GroupElement* into = nullptr);
  void startClipGroup();
  void text(int32_t x, int32_t y, const uint8_t* bytes, size_t n);
  std::vector<MplPoint> points(const Params& p, size_t first, size_t n) const;
  void fixViewportExt();

  // Objects.
  void select(int32_t slot);

  GroupElement* top_;
  const MapRecord* map_;
  Stream* stream_;
  ColourTable* colours_ = nullptr;
  DrawState st_;
  std::array<DrawState, kSavedStates> saved_{};
  int depth_ = 0;
  std::array<Slot, kSlots> slots_{};
  double resX_ = 200, resY_ = 200;     // dots per inch of the element map
  double inchX_ = 200, inchY_ = 200;   // logical units per inch
  int64_t dataStart_ = 0;
  int64_t dataEnd_ = 0;
};

// A logical point of the metafile on the picture, as a device context
// maps it: from the window's origin and extent to the viewport's.
MplPoint Reader::point(int32_t x, int32_t y) const {
  const double lx = (static_cast<double>(x) - st_.winOrgX) * scaleX() + st_.vpOrgX;
  const double ly = (static_cast<double>(y) - st_.winOrgY) * scaleY() + st_.vpOrgY;
  return {satd(std::trunc(dotsX(std::trunc(lx)) * kElem)), satd(std::trunc(dotsY(std::trunc(ly)) * kElem))};
}

std::vector<MplPoint> Reader::points(const Params& p, size_t first, size_t n) const {
  std::vector<MplPoint> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(point(p.s(first + 2 * i), p.s(first + 2 * i + 1)));
  return out;
}

void Reader::addColour(uint32_t colour) {
  if (colours_ != nullptr) QEL_CLOR_AddColour(colours_, QEL_CLOR_EGFtoQEL(colour));
}

void Reader::initialState() {
  st_ = DrawState{};
  st_.group = top_;
  Attributes& a = st_.a;
  a.line.hdr.type = ELT_LINE;
  a.line.colour = kForeground;
  a.polyline.hdr.type = ELT_POLYLINE;
  a.polyline.colour = kForeground;
  a.polygon.hdr.type = ELT_POLYGON;
  a.polygon.lineColour = kForeground;
  a.polygon.style = 0x4300;
  a.arc.hdr.type = ELT_ARC;
  a.arc.colour = kForeground;
  a.ellipse.hdr.type = ELT_ELLIPSE;
  a.ellipse.lineColour = kForeground;
  a.text.colour = kForeground;
  a.text.height = {0, 20.0};
  a.text.width = {0, 0.0};
  for (DrawState& s : saved_) s = st_;
}

// Stores a copy of the element in the current group; a clip group keeps its
// rectangle.
template <typename Put, typename E>
void Reader::put(Put putFn, E* e) {
  const Mer before = st_.group->mer;
  putFn(st_.group, e, nullptr);
  if (st_.clipGroup) st_.group->mer = before;
}

void Reader::putPolygon(std::vector<MplPoint>& pts, const PolygonElement& attr, uint32_t extraFlags,
                        GroupElement* into) {
  if (pts.empty()) return;
  PolygonElement e = attr;
  e.hdr.flags |= extraFlags;
  e.points = pts.data();
  e.count = static_cast<uint32_t>(pts.size());
  e.ringCount = 0;
  e.ringSizes = nullptr;
  EGF_CalcPolygonMer(&e.hdr, map_);
  if (into != nullptr) {
    EEL_PutPolygon(into, &e, nullptr);
  } else {
    put(EEL_PutPolygon, &e);
  }
}

// A group for the clip rectangle: its first child is the rectangle (masked),
// and its rectangle stays that of the clip.
void Reader::startClipGroup() {
  // No clip rectangle yet (an unbounded one): the elements go on into the
  // top group.
  if (st_.clip[0] == INT32_MIN || st_.clip[1] == INT32_MIN || st_.clip[2] == INT32_MAX || st_.clip[3] == INT32_MAX) {
    st_.group = top_;
    st_.clipGroup = false;
    return;
  }
  GroupElement templ{};
  templ.hdr.type = ELT_GROUP;
  GroupElement* g = EEL_PutGroupHdr(top_, &templ);
  if (g == nullptr) return;
  EEL_SetGroupFlags(g, kClipGroupFlags);
  EEL_InitMer(&g->mer);
  const int32_t l = st_.clip[0], t = st_.clip[1], r = st_.clip[2], b = st_.clip[3];
  std::vector<MplPoint> pts = {point(l, t), point(l, b), point(r, b), point(r, t)};
  PolygonElement attr = st_.a.polygon;
  attr.width = {0, 0.0};
  putPolygon(pts, attr, 0x10, g);
  EEL_ExpandMer(&top_->mer, &g->mer);
  st_.group = g;
  st_.clipGroup = true;
}

void Reader::text(int32_t x, int32_t y, const uint8_t* bytes, size_t n) {
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.attr = st_.a.text;
  if (e.attr.height.value < 0) e.attr.height.value = std::fabs(e.attr.height.value) * kNegativeFontHeight;
  MplPoint at = point(x, y);
  const double h = std::trunc(e.attr.height.value);
  if (st_.textMode == 1) at.y = satd(at.y - std::fabs(h) * kElem);
  if (st_.textMode == 2) at.y = satd(at.y - std::fabs(std::trunc(h * 7 / 10)) * kElem);
  e.position = at;
  std::string raw(reinterpret_cast<const char*>(bytes), n);
  raw = raw.substr(0, std::strlen(raw.c_str()));
  std::string utf8 = textOfCharSet(raw, st_.a.charSet);
  e.text = utf8.data();
  EGF_CalcTextMer(&e.hdr, map_);
  put(EEL_PutText, &e);
}

// Arc, Chord and Pie.
void Reader::arcRecord(const Record& r) {
  const uint16_t function = r.function;
  const Params& p = r.p;
  if (!p.has(8)) return;
  const int32_t yEnd = p.s(0), xEnd = p.s(1), yStart = p.s(2), xStart = p.s(3);
  const int32_t bottom = p.s(4), right = p.s(5), top = p.s(6), left = p.s(7);
  ArcElement e = st_.a.arc;
  e.centre = point((left + right) / 2, (top + bottom) / 2);
  e.rx = satd(dotsX(sizeX((right - left) / 2)) * kElem);
  e.ry = satd(dotsY(sizeY((bottom - top) / 2)) * kElem);
  const MplPoint s = point(xStart, yStart), t = point(xEnd, yEnd);
  const auto angle = [&](const MplPoint& q) {
    return satd(std::trunc(std::atan2(static_cast<double>(e.centre.y) - q.y, static_cast<double>(q.x) - e.centre.x) *
                           kRadToMicroDeg));
  };
  e.startAngle = angle(s);
  e.endAngle = angle(t);
  if (function == 0x0817) {
    if (st_.a.nullPen) return;
    EGF_CalcArcMer(&e.hdr, map_);
    put(EEL_PutArc, &e);
    return;
  }
  PolylineElement* line = EEL_XlatArcToPolyline(&e);
  if (line == nullptr) return;
  std::vector<MplPoint> pts(line->points, line->points + line->count);
  EEL_FreeObject(&line->hdr);
  if (function == 0x081A) pts.push_back(e.centre);
  putPolygon(pts, st_.a.polygon);
}

// DibBitBlt, DibStretchBlt and StretchDIBits.
void Reader::bitmap(const Record& r) {
  const uint16_t function = r.function;
  const Params& p = r.p;
  if (r.sizeBytes < 44) return;
  // Words after the raster operation: DibBitBlt 6, DibStretchBlt 8,
  // StretchDIBits 9 (with the colour usage).
  const size_t words = function == 0x0940 ? 6 : function == 0x0B41 ? 8 : 9;
  const size_t head = 2 + words;
  if (!p.has(head)) return;
  const uint32_t rop = p.dword(0);
  const size_t at = 2 + (function == 0x0F43 ? 1 : 0);
  int32_t width = 0, height = 0, xDest = 0, yDest = 0;
  if (function == 0x0940) {
    height = p.s(at + 2);
    width = p.s(at + 3);
    yDest = p.s(at + 4);
    xDest = p.s(at + 5);
  } else {
    height = p.s(at + 4);
    width = p.s(at + 5);
    yDest = p.s(at + 6);
    xDest = p.s(at + 7);
  }
  Stream* dib = nullptr;
  const size_t offset = head * 2;
  if (offset >= p.size()) return;
  if (FLR_OpenMemory(p.bytes(offset), FLR_MODE_READ, static_cast<uint32_t>(p.size() - offset), &dib) != 0 ||
      dib == nullptr)
    return;
  PasteElement e{};
  e.hdr.type = ELT_PASTE;
  e.colour = kForeground;
  e.mode = ((rop & 0xFFFF) == 0x0020 || (rop & 0xFFFF) == 0x0046) ? 0 : 1;
  const int32_t read = PIL_PasteV3Read(dib, &e);
  FLR_Close(dib);
  if (read != 0) return;
  const MplPoint a = point(xDest, yDest), b = point(xDest + width, yDest + height);
  e.rect = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
  EGF_CalcPasteMer(&e.hdr, map_);
  if (e.colourTable != nullptr && colours_ != nullptr) {
    if (ColourTable* merged = QEL_CLOR_Combine(colours_, e.colourTable, 256)) {
      QEL_CLOR_Free(colours_);
      colours_ = merged;
    }
  }
  put(EEL_PutPaste, &e);
  if (e.raster != nullptr) RSL_FreeRast(e.raster);
  if (e.colourTable != nullptr) QEL_CLOR_Free(e.colourTable);
}

// The records that create an object: the object takes the first free slot.
void Reader::create(const Record& r) {
  for (Slot& s : slots_) {
    if (s.used) continue;
    s.used = true;
    s.function = r.function;
    s.params.assign(r.p.bytes(0), r.p.bytes(0) + r.p.size());
    return;
  }
}

void Reader::select(int32_t index) {
  if (index < 0 || index >= kSlots || !slots_[index].used) return;
  const Slot& s = slots_[index];
  const Params p(s.params.data(), s.params.size());
  Attributes& a = st_.a;
  switch (s.function) {
    case 0x02FA: {  // pen: style, width x, width y, colour
      const uint16_t style = p.w(0);
      a.nullPen = style == kPenNull;
      const uint32_t lineStyle = a.nullPen ? kNullLineStyle : style == 1 ? 1 : style == 2 ? 2 : 0;
      for (uint32_t* w : {&a.line.style, &a.polyline.style, &a.polygon.style, &a.arc.style})
        *w = (*w & ~0xFFu) | lineStyle;
      // Ellipses keep their own line style but for the null pen.
      a.ellipse.style = (a.ellipse.style & ~0xFFu) | (a.nullPen ? kNullLineStyle : 0u);
      // The pen's width in dots of the element map, kept with its fraction:
      // a pen a few logical units wide is less than a dot of a map coarser
      // than the metafile's units, and would otherwise draw as a hairline.
      const Measurement width{0, dotsX(scaleX() * p.s(1))};
      a.line.width = a.polyline.width = a.polygon.width = a.arc.width = a.ellipse.width = width;
      const uint32_t c = elementColour(p.dword(3));
      a.line.colour = a.polyline.colour = a.polygon.lineColour = a.arc.colour = a.ellipse.lineColour = c;
      addColour(c);
      break;
    }
    case 0x02FC: {  // brush: style, colour, hatch
      const uint16_t style = p.w(0);
      const uint32_t c = elementColour(p.dword(1));
      a.polygon.fillColour = a.ellipse.fillColour = c;
      addColour(c);
      const uint32_t fill = style == 1 ? 0 : style == 2 ? 4 : 1;
      a.polygon.style = (a.polygon.style & ~0x700u) | (fill << 8);
      a.ellipse.style = (a.ellipse.style & ~0x700u) | (fill << 8);
      break;
    }
    case 0x02FB: {  // LOGFONT
      double h = sizeY(p.s(0));
      if (h < 0) h = std::fabs(h) * kNegativeFontHeight;
      a.text.height = {0, dotsY(h)};
      a.text.width = {0, dotsX(sizeX(p.s(1)))};
      const int16_t weight = p.s(4);
      uint32_t flags = weight > 400 ? 1u : weight < 400 ? 2u : 0u;
      if (p.size() > 10 && s.params[10] != 0) flags |= 128;
      if (p.size() > 11 && s.params[11] != 0) flags |= 64;
      if (p.size() > 12 && s.params[12] != 0) flags |= 32;
      a.text.typeface = flags;
      a.charSet = p.size() > 13 ? s.params[13] : 0;
      a.text.rotation = p.s(3);
      std::string face;
      for (size_t i = 18; i < s.params.size() && s.params[i] != 0 && face.size() < 32; ++i)
        face.push_back(static_cast<char>(s.params[i]));
      const std::string utf8 = plot::cp1252ToUtf8(face);
      std::snprintf(a.text.faceName, sizeof a.text.faceName, "%s", utf8.c_str());
      break;
    }
    case 0x06FF:  // region: back to the top group
      st_.group = top_;
      st_.clipGroup = false;
      break;
    default: break;
  }
}

// ---- The record handlers -------------------------------------------------------

void Reader::saveDC(const Record& r) {
  if (depth_ >= kSavedStates) return;
  const bool differs = std::memcmp(saved_[depth_].clip, st_.clip, sizeof st_.clip) != 0;
  saved_[depth_++] = st_;
  if (differs) startClipGroup();
}

void Reader::restoreDC(const Record& r) {
  if (depth_ > 0) st_ = saved_[--depth_];
}

void Reader::setMapMode(const Record& r) { st_.mapMode = r.p.s(0); }

void Reader::setROP2(const Record& r) {
  Attributes& a = st_.a;
  const int16_t rop = r.p.s(0);
  const uint32_t mode = (rop == 7 || rop == 10) ? 2 : (rop == 9 || rop == 15) ? 1 : rop == 13 ? 0 : 7;
  st_.drawMode = mode;
  for (uint32_t* w : {&a.line.style, &a.polyline.style, &a.arc.style}) *w = (*w & ~0x700u) | (mode << 8);
}

void Reader::setPolyFillMode(const Record& r) {
  PolygonElement& polygon = st_.a.polygon;
  polygon.style = r.p.s(0) == 2 ? (polygon.style & ~0x2000u) : (polygon.style | 0x2000u);
}

void Reader::selectObject(const Record& r) {
  if (r.p.has(1)) select(r.p.s(0));
}

void Reader::setTextAlign(const Record& r) {
  const int32_t align = r.p.s(0) & 24;
  st_.textMode = align == 8 ? 2 : align == 24 ? 1 : 0;
}

void Reader::deleteObject(const Record& r) {
  const int32_t i = r.p.s(0);
  if (r.p.has(1) && i >= 0 && i < kSlots) slots_[i] = Slot{};
}

void Reader::setTextColor(const Record& r) {
  if (!r.p.has(2)) return;
  st_.a.text.colour = elementColour(r.p.dword(0));
  addColour(st_.a.text.colour);
}

void Reader::setWindowOrg(const Record& r) {
  if (r.p.has(2)) st_.winOrgX = r.p.s(1), st_.winOrgY = r.p.s(0);
}

void Reader::setViewportOrg(const Record& r) {
  if (r.p.has(2)) st_.vpOrgX = r.p.s(1), st_.vpOrgY = r.p.s(0);
}

// The first viewport record fixes the viewport's extent that stood for the
// window's size until then.
void Reader::fixViewportExt() {
  if (st_.vpExtSet) return;
  st_.vpExtX = static_cast<float>(viewportExtX());
  st_.vpExtY = static_cast<float>(viewportExtY());
  st_.vpExtSet = true;
}

// SetWindowExt and SetViewportExt.
void Reader::setExt(const Record& r) {
  // A zero extent would divide by zero: that axis keeps its extent.
  if (!r.p.has(2)) return;
  const bool window = r.function == 0x020C;
  float& ex = window ? st_.winExtX : st_.vpExtX;
  float& ey = window ? st_.winExtY : st_.vpExtY;
  if (!window) fixViewportExt();
  if (r.p.s(1) != 0) ex = r.p.s(1);
  if (r.p.s(0) != 0) ey = r.p.s(0);
}

void Reader::offsetWindowOrg(const Record& r) {
  if (r.p.has(2)) st_.winOrgX = mpl_Int64ToInt32Sat(int64_t{st_.winOrgX} + r.p.s(1)),
                  st_.winOrgY = mpl_Int64ToInt32Sat(int64_t{st_.winOrgY} + r.p.s(0));
}

void Reader::offsetViewportOrg(const Record& r) {
  if (r.p.has(2)) st_.vpOrgX = mpl_Int64ToInt32Sat(int64_t{st_.vpOrgX} + r.p.s(1)),
                  st_.vpOrgY = mpl_Int64ToInt32Sat(int64_t{st_.vpOrgY} + r.p.s(0));
}

// ScaleWindowExt and ScaleViewportExt.
void Reader::scaleExt(const Record& r) {
  if (!r.p.has(4)) return;
  const bool window = r.function == 0x0410;
  float& ex = window ? st_.winExtX : st_.vpExtX;
  float& ey = window ? st_.winExtY : st_.vpExtY;
  if (!window) fixViewportExt();
  const int16_t yDen = r.p.s(0), yNum = r.p.s(1), xDen = r.p.s(2), xNum = r.p.s(3);
  if (xDen != 0 && xNum != 0) ex = static_cast<float>(static_cast<double>(xNum) / xDen * ex);
  if (yDen != 0 && yNum != 0) ey = static_cast<float>(static_cast<double>(yNum) / yDen * ey);
  if (!std::isfinite(ex) || ex == 0) ex = 1;
  if (!std::isfinite(ey) || ey == 0) ey = 1;
}

void Reader::moveTo(const Record& r) {
  if (r.p.has(2)) st_.posX = r.p.s(1), st_.posY = r.p.s(0);
}

void Reader::lineTo(const Record& r) {
  if (!r.p.has(2)) return;
  const int32_t x = r.p.s(1), y = r.p.s(0);
  if ((x != st_.posX || y != st_.posY) && !st_.a.nullPen) {
    LineElement e = st_.a.line;
    e.start = point(st_.posX, st_.posY);
    e.end = point(x, y);
    EGF_CalcLineMer(&e.hdr, map_);
    put(EEL_PutLine, &e);
  }
  st_.posX = x;
  st_.posY = y;
}

// Polygon and Polyline: a count, then the points.
void Reader::poly(const Record& r) {
  const Params& p = r.p;
  if (!p.has(1)) return;
  const size_t n = std::min<size_t>(p.w(0), (p.words() - 1) / 2);
  std::vector<MplPoint> pts = points(p, 1, n);
  if (pts.empty()) return;
  if (r.function == 0x0324) {
    putPolygon(pts, st_.a.polygon);
  } else if (!st_.a.nullPen) {
    PolylineElement e = st_.a.polyline;
    e.points = pts.data();
    e.count = static_cast<uint32_t>(pts.size());
    EGF_CalcPolylineMer(&e.hdr, map_);
    put(EEL_PutPolyline, &e);
  }
}

// PolyPolygon: the number of polygons, their point counts, then the points.
void Reader::polyPolygon(const Record& r) {
  const Params& p = r.p;
  if (!p.has(1)) return;
  const size_t m = std::min<size_t>(p.w(0), p.words() - 1);
  size_t at = 1 + m;
  for (size_t i = 0; i < m; ++i) {
    const size_t available = at < p.words() ? (p.words() - at) / 2 : 0;
    const size_t n = std::min<size_t>(p.w(1 + i), available);
    std::vector<MplPoint> pts = points(p, at, n);
    putPolygon(pts, st_.a.polygon);
    at += 2 * n;
  }
}

// Rectangle, RoundRect (corner sizes first).
void Reader::rectangle(const Record& r) {
  const Params& p = r.p;
  const size_t o = r.function == 0x061C ? 2 : 0;
  if (!p.has(o + 4)) return;
  const int32_t b = p.s(o), rt = p.s(o + 1), t = p.s(o + 2), l = p.s(o + 3);
  std::vector<MplPoint> pts = {point(l, t), point(l, b), point(rt, b), point(rt, t)};
  // Outlined with the selected pen, at its width.
  putPolygon(pts, st_.a.polygon);
}

void Reader::ellipse(const Record& r) {
  const Params& p = r.p;
  if (!p.has(4)) return;
  const int32_t b = p.s(0), rt = p.s(1), t = p.s(2), l = p.s(3);
  EllipseElement e = st_.a.ellipse;
  e.centre = point((l + rt) / 2, (t + b) / 2);
  e.corner = point(rt, b);
  EGF_CalcEllipseMer(&e.hdr, map_);
  put(EEL_PutEllipse, &e);
}

// TextOut: count, text (even), y, x.
void Reader::textOut(const Record& r) {
  const Params& p = r.p;
  if (!p.has(1)) return;
  const size_t n = p.w(0);
  const size_t padded = (n + 1) & ~size_t{1};
  if (2 + padded + 4 > p.size()) return;
  const size_t yAt = (2 + padded) / 2;
  text(p.s(yAt + 1), p.s(yAt), p.bytes(2), n);
}

// ExtTextOut: y, x, count, options, [rectangle], text.
void Reader::extTextOut(const Record& r) {
  const Params& p = r.p;
  if (!p.has(4)) return;
  const size_t n = p.w(2);
  const size_t at = 8 + (p.w(3) != 0 ? 8 : 0);
  if (at + n > p.size()) return;
  text(p.s(1), p.s(0), p.bytes(at), n);
}

// DrawText: six words, then the text.
void Reader::drawText(const Record& r) {
  const Params& p = r.p;
  if (!p.has(6)) return;
  const size_t n = p.w(1);
  if (12 + n > p.size()) return;
  text(p.s(2), p.s(3), p.bytes(12), n);
}

void Reader::intersectClipRect(const Record& r) {
  const Params& p = r.p;
  if (!p.has(4)) return;
  const int32_t b = p.s(0), rt = p.s(1), t = p.s(2), l = p.s(3);
  const int32_t nl = std::max(st_.clip[0], l), nt = std::max(st_.clip[1], t);
  const int32_t nr = std::min(st_.clip[2], rt), nb = std::min(st_.clip[3], b);
  if (nr <= nl || nb <= nt) return;
  st_.clip[0] = nl;
  st_.clip[1] = nt;
  st_.clip[2] = nr;
  st_.clip[3] = nb;
  startClipGroup();
}

void Reader::offsetClipRgn(const Record& r) {
  if (!r.p.has(2)) return;
  const int32_t y = r.p.s(0), x = r.p.s(1);
  st_.clip[0] = mpl_Int64ToInt32Sat(int64_t{st_.clip[0]} + x);
  st_.clip[2] = mpl_Int64ToInt32Sat(int64_t{st_.clip[2]} + x);
  st_.clip[1] = mpl_Int64ToInt32Sat(int64_t{st_.clip[1]} + y);
  st_.clip[3] = mpl_Int64ToInt32Sat(int64_t{st_.clip[3]} + y);
  startClipGroup();
}

// ---- The record table ----------------------------------------------------------

// A record the reader plays: its function number and its handler. Every
// other record is passed over.
struct RecordRow {
  uint16_t function;
  Reader::Handler run;
};

constexpr RecordRow kRecords[] = {
    {0x001E, &Reader::saveDC},            {0x0127, &Reader::restoreDC},
    {0x0103, &Reader::setMapMode},        {0x0104, &Reader::setROP2},
    {0x0106, &Reader::setPolyFillMode},   {0x012D, &Reader::selectObject},
    {0x012C, &Reader::selectObject},      {0x012E, &Reader::setTextAlign},
    {0x01F0, &Reader::deleteObject},      {0x0209, &Reader::setTextColor},
    {0x020B, &Reader::setWindowOrg},      {0x020D, &Reader::setViewportOrg},
    {0x020C, &Reader::setExt},            {0x020E, &Reader::setExt},
    {0x020F, &Reader::offsetWindowOrg},   {0x0211, &Reader::offsetViewportOrg},
    {0x0410, &Reader::scaleExt},          {0x0412, &Reader::scaleExt},
    {0x0214, &Reader::moveTo},            {0x0213, &Reader::lineTo},
    {0x0325, &Reader::poly},              {0x0324, &Reader::poly},
    {0x0538, &Reader::polyPolygon},       {0x041B, &Reader::rectangle},
    {0x061C, &Reader::rectangle},         {0x0418, &Reader::ellipse},
    {0x0817, &Reader::arcRecord},         {0x0830, &Reader::arcRecord},
    {0x081A, &Reader::arcRecord},         {0x0521, &Reader::textOut},
    {0x0A32, &Reader::extTextOut},        {0x062F, &Reader::drawText},
    {0x0416, &Reader::intersectClipRect}, {0x0220, &Reader::offsetClipRgn},
    {0x0940, &Reader::bitmap},            {0x0B41, &Reader::bitmap},
    {0x0F43, &Reader::bitmap},            {0x00F7, &Reader::create},
    {0x0142, &Reader::create},            {0x01F9, &Reader::create},
    {0x02FA, &Reader::create},            {0x02FB, &Reader::create},
    {0x02FC, &Reader::create},            {0x06FF, &Reader::create},
};

// Row number plus one of each record by the low byte of its function
// number, which differs between the records of the table (0: none).
constexpr std::array<uint8_t, 256> makeRecordIndex() {
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < std::size(kRecords); ++i) index[kRecords[i].function & 0xFF] = static_cast<uint8_t>(i + 1);
  return index;
}
constexpr std::array<uint8_t, 256> kRecordIndex = makeRecordIndex();

// The index holds every row: no two records share a low byte.
constexpr bool indexHoldsEveryRow() {
  for (size_t i = 0; i < std::size(kRecords); ++i)
    if (kRecordIndex[kRecords[i].function & 0xFF] != i + 1) return false;
  return true;
}
static_assert(indexHoldsEveryRow(), "two records of the table share the low byte of their function number");

const RecordRow* findRecord(uint16_t function) {
  const uint8_t i = kRecordIndex[function & 0xFF];
  return i != 0 && kRecords[i - 1].function == function ? &kRecords[i - 1] : nullptr;
}

void Reader::record(const Record& r) {
  if (const RecordRow* row = findRecord(r.function)) (this->*row->run)(r);
}

bool Reader::readHeader() {
  uint8_t h[22];
  if (FLR_Read(stream_, h, 22) != 22) return false;
  int32_t headerWords = getU16(h + 2);
  int64_t headerStart = dataStart_;
  if (getU32(h) == kPlaceableMagic) {
    const int16_t left = static_cast<int16_t>(getU16(h + 6)), top = static_cast<int16_t>(getU16(h + 8));
    const int16_t right = static_cast<int16_t>(getU16(h + 10)), bottom = static_cast<int16_t>(getU16(h + 12));
    const uint16_t inch = getU16(h + 14);
    // Units per inch 0 cannot scale anything: the element map's stays.
    if (inch != 0) {
      inchX_ = left > right ? -static_cast<double>(inch) : inch;
      inchY_ = top > bottom ? -static_cast<double>(inch) : inch;
    }
    if (FLR_Read(stream_, h, 22) < 18) return false;
    headerWords = getU16(h + 2);
    headerStart = dataStart_ + 22;
  }
  const int64_t end = headerStart + int64_t{headerWords} * 2;
  if (end < headerStart + 18 || end > dataEnd_) return false;
  return FLR_Seek(stream_, static_cast<int32_t>(end), FLR_SEEK_SET) >= 0;
}

int32_t Reader::run() {
  colours_ = QEL_CLOR_Alloc(256);
  if (colours_ == nullptr) return -1;
  double rx = 0, ry = 0;
  if (MPL_GetResXFactor(1, 1, map_, &rx) == 0 && rx > 0) resX_ = std::trunc(rx + 0.5);
  if (MPL_GetResYFactor(1, 1, map_, &ry) == 0 && ry > 0) resY_ = std::trunc(ry + 0.5);
  inchX_ = resX_;
  inchY_ = resY_;
  initialState();
  dataStart_ = FLR_Seek(stream_, 0, FLR_SEEK_CUR);
  dataEnd_ = FLR_Seek(stream_, 0, FLR_SEEK_END);
  if (dataStart_ < 0 || dataEnd_ < dataStart_) return 0;
  FLR_Seek(stream_, static_cast<int32_t>(dataStart_), FLR_SEEK_SET);
  if (!readHeader()) return 0;
  std::vector<uint8_t> params;
  for (;;) {
    uint8_t head[6];
    if (FLR_Read(stream_, head, 6) != 6) break;
    const uint32_t words = getU32(head);
    const uint16_t function = getU16(head + 4);
    if (words < 3 || function == 0) break;
    const int64_t here = FLR_Seek(stream_, 0, FLR_SEEK_CUR);
    const int64_t bytes = int64_t{words} * 2 - 6;
    // A record longer than the data that is left ends the reading.
    if (here < 0 || bytes > dataEnd_ - here) break;
    params.resize(static_cast<size_t>(bytes));
    if (bytes > 0 && FLR_Read(stream_, params.data(), static_cast<uint32_t>(bytes)) != bytes) break;
    record(Record{function, Params(params.data(), params.size()), words * 2});
  }
  return 0;
}

}  // namespace

// The probe's record check: up to three records of plausible sizes.
bool plausibleRecords(Stream* stream) {
  for (int i = 0; i < 3; ++i) {
    uint8_t head[6];
    const int32_t n = FLR_Read(stream, head, 6);
    if (n <= 0) return true;
    if (n < 6) return false;
    const uint32_t words = getU32(head);
    const uint16_t function = getU16(head + 4);
    if (words < 3) return false;
    if (function == 0) return true;
    const int64_t bytes = int64_t{words} * 2;
    const int32_t want = probeSize(function);
    if ((want > 0 && bytes != want) || (want < 0 && bytes < 25)) return false;
    const int32_t here = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
    if (here < 0 || end < here || bytes - 6 > end - here) return false;
    FLR_Seek(stream, static_cast<int32_t>(here + bytes - 6), FLR_SEEK_SET);
  }
  return true;
}

}  // namespace tarvex::wmf

using namespace tarvex::wmf;

extern "C" {

TARVEX_API int32_t efl_IsWMFFile(Stream* stream) {
  if (stream == nullptr) return 0;
  uint8_t h[22];
  if (FLR_Read(stream, h, 22) != 22) return 0;
  if (getU32(h) == kPlaceableMagic) {
    uint16_t x = 0;
    for (int i = 0; i < 11; ++i) x ^= getU16(h + 2 * i);
    if (x != 0) return 0;
    if (FLR_Read(stream, h, 22) != 22) return 0;
  }
  if (getU16(h) != 1 || getU16(h + 2) < 9 || getU16(h + 4) != 0x0300) return 0;
  // The next 4 bytes of the 22 read belong to the first record when the
  // header has its usual 9 words: step back to the header's end.
  const int32_t here = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  const int64_t headerEnd = int64_t{here} - 22 + int64_t{getU16(h + 2)} * 2;
  if (here < 0 || headerEnd > end) return 0;
  FLR_Seek(stream, static_cast<int32_t>(headerEnd), FLR_SEEK_SET);
  return plausibleRecords(stream) ? 1 : 0;
}

TARVEX_API int32_t EFL_ReadWMFFileData(GroupElement* group, const MapRecord* map, Stream* stream,
                                       ColourTable** colours) {
  if (colours != nullptr) *colours = nullptr;
  if (group == nullptr || stream == nullptr) return -1;
  Reader reader(group, map, stream);
  const int32_t r = reader.run();
  if (r == 0 && colours != nullptr) *colours = reader.takeColours();
  return r;
}

TARVEX_API int32_t EFL_ReadWMFFile(void* layerObject, void**, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) return EFL_ERR_NOTARGET;
  MapRecord* map = tarvex::plot::layerMap(layer);
  if (map != nullptr) MPL_SetElemMap(200, 200, 0, 0, map);
  if (layer->palette != nullptr) QEL_CLOR_Free(layer->palette);
  layer->palette = nullptr;
  ColourTable* colours = nullptr;
  const int32_t r = EFL_ReadWMFFileData(desc->root, map, stream, &colours);
  // A layer always has a palette.
  layer->palette = colours != nullptr ? colours : QEL_CLOR_Alloc(256);
  desc->formatCode1 = EFC_WMF;
  desc->formatCode2 = EFC_WMF;
  if (void* view = DOC_GetView(nullptr, layer)) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return r;
}

}  // extern "C"
