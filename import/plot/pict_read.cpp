/* The QuickDraw picture reader: version 1 and version 2 pictures after
 * their 512-byte file header become lines, framed rectangles, framed and
 * painted ovals and polygons, arcs and texts, and their bitmaps paste
 * elements whose rows go to the raster pipeline's paste builder. The probe
 * looks for the version opcode after the header. */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot_common.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace tarvex::pict {
namespace {

constexpr int64_t kHeader = 512;
constexpr double kFactor = 20480.0;   // element units per picture unit
constexpr uint32_t kForeground = 0xFFFFFF;
constexpr int32_t kMaxTableEntries = 256;
constexpr size_t kWorkBuffer = 64000;  // largest packed row taken
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;
// The bitmaps of one picture together hold at most this many pixels per
// square unit of its frame (bitmaps of up to 16 times the frame's resolution),
// and never fewer than kMinPicturePixels nor more than kMaxBitmapPixels. A
// picture of forty bitmaps of 117 M pixels each without any row data ran
// for seconds before this bound.
constexpr int64_t kPixelsPerFrameUnit = 256;
constexpr int64_t kMinPicturePixels = int64_t{1} << 22;
// The colour count of a true-colour table.
constexpr int32_t kTrueColourCount = 16777216;

int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }
int32_t coord(int32_t v) { return satd(std::trunc(kFactor * v)); }
double sizeDots(int32_t v) { return std::trunc(kFactor * v) / 4096.0; }

// The data after the file header, read through bounds-checked calls.
class Cursor {
 public:
  explicit Cursor(std::vector<uint8_t> data) : d_(std::move(data)) {}
  bool have(size_t n) const { return n <= d_.size() - pos_; }
  bool skip(size_t n) {
    if (!have(n)) return false;
    pos_ += n;
    return true;
  }
  bool u8(uint8_t* v) {
    if (!have(1)) return false;
    *v = d_[pos_++];
    return true;
  }
  bool u16(uint16_t* v) {
    if (!have(2)) return false;
    *v = static_cast<uint16_t>((d_[pos_] << 8) | d_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool s16(int32_t* v) {
    uint16_t u = 0;
    if (!u16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool u32(uint32_t* v) {
    uint16_t a = 0, b = 0;
    if (!u16(&a) || !u16(&b)) return false;
    *v = (static_cast<uint32_t>(a) << 16) | b;
    return true;
  }
  bool bytes(size_t n, const uint8_t** p) {
    if (!have(n)) return false;
    *p = d_.data() + pos_;
    pos_ += n;
    return true;
  }
  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= d_.size(); }

 private:
  std::vector<uint8_t> d_;
  size_t pos_ = 0;
};

struct Rect {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// QuickDraw's eight colour constants.
uint32_t constantColour(uint32_t c) {
  switch (c) {
    case 30: return 0;
    case 33: return 0xFFFFFF;
    case 69: return 0xFFFF00;
    case 137: return 0xFF00FF;
    case 205: return 0xFF0000;
    case 273: return 0x00FFFF;
    case 341: return 0x00FF00;
    case 409: return 0x0000FF;
    default: return 0;
  }
}

uint32_t rgbColour(uint16_t r, uint16_t g, uint16_t b) {
  const uint32_t c = (static_cast<uint32_t>(r >> 8) << 16) | (static_cast<uint32_t>(g >> 8) << 8) | (b >> 8);
  if (c == 0) return 0xFFFFFF;
  if (c == 0xFFFFFF) return 0;
  return c;
}

// Unpacks one PackBits row into out (at most its size); false when the
// packed bytes run out in the middle of a run.
// Unpacks a PackBits row into want bytes, zeros after the data; *held is the
// number of bytes the data itself gave.
bool unpackBits(const uint8_t* p, size_t n, std::vector<uint8_t>& out, size_t want, size_t* held) {
  out.clear();
  size_t i = 0;
  while (i < n && out.size() < want) {
    const int8_t c = static_cast<int8_t>(p[i++]);
    if (c >= 0) {
      const size_t k = static_cast<size_t>(c) + 1;
      if (i + k > n) return false;
      out.insert(out.end(), p + i, p + i + k);
      i += k;
    } else if (c != -128) {
      if (i >= n) return false;
      out.insert(out.end(), static_cast<size_t>(1 - c), p[i++]);
    }
  }
  *held = std::min(out.size(), want);
  out.resize(want, 0);
  return true;
}

// Unpacks a row packed as PackBits of 16-bit words (16-bit pixel maps)
// into want bytes, zeros after the data; *held as for unpackBits.
bool unpackWords(const uint8_t* p, size_t n, std::vector<uint8_t>& out, size_t want, size_t* held) {
  out.clear();
  size_t i = 0;
  while (i < n && out.size() < want) {
    const int8_t c = static_cast<int8_t>(p[i++]);
    if (c >= 0) {
      const size_t k = (static_cast<size_t>(c) + 1) * 2;
      if (i + k > n) return false;
      out.insert(out.end(), p + i, p + i + k);
      i += k;
    } else if (c != -128) {
      if (i + 2 > n) return false;
      for (int r = 0; r < 1 - c; ++r) out.insert(out.end(), p + i, p + i + 2);
      i += 2;
    }
  }
  *held = std::min(out.size(), want);
  out.resize(want, 0);
  return true;
}

// A colour raster written line by line: each line's red, green and blue
// rows go to the raster's three colour planes, each behind its 16-bit
// little-endian byte count, as the pipeline stores colour lines. A raster
// not closed is given up.
class ColourRaster {
 public:
  ColourRaster() = default;
  ColourRaster(const ColourRaster&) = delete;
  ColourRaster& operator=(const ColourRaster&) = delete;
  ~ColourRaster() {
    if (con_ != nullptr) RSL_CloseRast(con_);
    if (raster_ != nullptr) RSL_FreeRast(raster_);
  }

  bool open(int32_t width, int32_t height) {
    if (width < 1 || width > 0xFFFF || height < 1) return false;
    raster_ = RSL_NAllocRast(width, height, width, 3);
    if (raster_ == nullptr) return false;
    int32_t area[4] = {0, width - 1, 0, height - 1};
    con_ = RSL_OpenRast(raster_, area, RSL_MODE_WRITE);
    if (con_ == nullptr) return false;
    RSL_SetDataTypeCon(con_, RSL_DT_RGB);
    width_ = static_cast<size_t>(width);
    unit_.assign(width_ + 2, 0);
    unit_[0] = static_cast<uint8_t>(width_ & 0xFF);
    unit_[1] = static_cast<uint8_t>(width_ >> 8);
    return true;
  }

  // rows: the red, green and blue rows, width bytes each.
  bool addLine(const uint8_t* rows) {
    for (int plane = 0; plane < 3; ++plane) {
      std::memcpy(unit_.data() + 2, rows + static_cast<size_t>(plane) * width_, width_);
      if (RSL_NAddBlock(con_, plane, static_cast<uint32_t>(unit_.size()), unit_.data()) != 0) return false;
    }
    return true;
  }

  // The raster, now the caller's.
  void* close() {
    RSL_CloseRast(con_);
    con_ = nullptr;
    void* r = raster_;
    raster_ = nullptr;
    return r;
  }

 private:
  NRastDataObject* raster_ = nullptr;
  RastCon* con_ = nullptr;
  size_t width_ = 0;
  std::vector<uint8_t> unit_;
};

// How a direct-colour pixel map stores its pixels: 32 bits a pixel as
// component planes (alpha first when there are four), as 4-byte pixels
// (a pad byte, then red, green, blue) or as 3-byte pixels; or 16 bits a
// pixel, five bits a colour.
enum class DirectForm { kPlanes, kFourBytes, kThreeBytes, kFiveBits };

// A bitmap opcode's bitmap as its header describes it.
struct Bitmap {
  Rect bounds;
  int64_t width = 0, height = 0;
  size_t rowBytes = 0;
  size_t stored = 0;  // the bytes of an unpacked row in the file
  size_t needed = 0;  // the bytes of a row that hold the width
  int32_t pixelSize = 1;
  int32_t packType = 0;
  int32_t cmpCount = 0;
  bool packed = false;
  int32_t kind = 4;  // the paste builder's: 4 one bit a pixel, 5 one byte
  std::vector<uint32_t> table;  // display colours
  bool direct = false;  // colour pixels with no table (DirectBitsRect)
  DirectForm form = DirectForm::kFourBytes;
  int64_t components = 3;  // planes of a kPlanes row
  bool drawn = true;  // false: the rows are read and passed over
};

class Reader {
 public:
  Reader(GroupElement* group, const MapRecord* map, std::vector<uint8_t> data)
      : group_(group), map_(map), in_(std::move(data)) {}
  int32_t run();

  // The handlers of the opcodes (the table below): they read the opcode's
  // data, false when they cannot be read whole.
  using Handler = bool (Reader::*)(uint32_t op);
  template <size_t N>
  bool skipBytes(uint32_t op) {
    return in_.skip(N);
  }
  bool sizedData(uint32_t op);
  bool length16Data(uint32_t op);
  bool noData(uint32_t op);
  bool txFont(uint32_t op);
  bool penSize(uint32_t op);
  bool penPattern(uint32_t op);
  bool txSize(uint32_t op);
  bool constantColourOp(uint32_t op);
  bool rgbColourOp(uint32_t op);
  bool lineOp(uint32_t op);
  bool lineFrom(uint32_t op);
  bool longText(uint32_t op);
  bool shortText(uint32_t op);
  bool offsetText(uint32_t op);
  bool frameRect(uint32_t op);
  bool ovalOp(uint32_t op);
  bool sameOval(uint32_t op);
  bool arc(uint32_t op);
  bool polygonOp(uint32_t op);
  bool bits(uint32_t op);
  bool directBits(uint32_t op);
  bool longComment(uint32_t op);

 private:
  bool opcode(uint32_t op);
  bool point(int32_t* h, int32_t* v) { return in_.s16(v) && in_.s16(h); }
  bool rect(Rect* r) { return in_.s16(&r->top) && in_.s16(&r->left) && in_.s16(&r->bottom) && in_.s16(&r->right); }
  bool skipSized();     // a region or polygon: its size word counts itself
  bool skipLength16();  // a 16-bit length and that many bytes
  void setLineColour(uint32_t c);
  void setFillColour(uint32_t c);
  void line(int32_t h0, int32_t v0, int32_t h1, int32_t v1);
  void oval(const Rect& r, bool paint);
  bool polygon(bool paint);
  bool pixMap(Bitmap* bm);
  bool colourTable(Bitmap* bm);
  bool bitmapHeader(uint32_t op, Bitmap* bm);
  bool bitmapRow(const Bitmap& bm, std::vector<uint8_t>& row, bool* refused);
  void putBitmap(const Bitmap& bm, void* raster);

  GroupElement* group_;
  const MapRecord* map_;
  Cursor in_;
  int version_ = 1;
  int64_t pixelsLeft_ = kMinPicturePixels;  // the bitmaps' share of the frame still free
  int32_t penH_ = 0, penV_ = 0;
  Rect lastOval_;
  LineElement line_{};
  PolylineElement polyline_{};
  PolygonElement polygon_{};
  ArcElement arc_{};
  EllipseElement ellipse_{};
  TextAttributes text_{};
};

bool Reader::skipSized() {
  uint16_t size = 0;
  if (!in_.u16(&size)) return false;
  return size < 2 || in_.skip(size - 2u);
}

bool Reader::skipLength16() {
  uint16_t n = 0;
  return in_.u16(&n) && in_.skip(n);
}

void Reader::setLineColour(uint32_t c) {
  line_.colour = polyline_.colour = arc_.colour = polygon_.lineColour = ellipse_.lineColour = c;
  polygon_.fillColour = ellipse_.fillColour = c;
}

void Reader::setFillColour(uint32_t c) { polygon_.fillColour = ellipse_.fillColour = c; }

void Reader::line(int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  LineElement e = line_;
  e.start = {coord(h0), coord(v0)};
  e.end = {coord(h1), coord(v1)};
  EGF_CalcLineMer(&e.hdr, map_);
  EEL_PutLine(group_, &e, nullptr);
}

void Reader::oval(const Rect& r, bool paint) {
  lastOval_ = r;
  EllipseElement e = ellipse_;
  if (paint) e.style = (e.style & ~0x700u) | 0x100u;
  e.centre = {coord((r.left + r.right) / 2), coord((r.top + r.bottom) / 2)};
  e.corner = {coord(r.right), coord(r.bottom)};
  EGF_CalcEllipseMer(&e.hdr, map_);
  EEL_PutEllipse(group_, &e, nullptr);
  if (paint) ellipse_.style &= ~0x700u;
}

// FrameArc.
bool Reader::arc(uint32_t op) {
  Rect r;
  int32_t start = 0, angle = 0;
  if (!rect(&r) || !in_.s16(&start) || !in_.s16(&angle)) return false;
  ArcElement e = arc_;
  e.centre = {coord((r.left + r.right) / 2), coord((r.top + r.bottom) / 2)};
  e.rx = coord((r.right - r.left) / 2);
  e.ry = coord((r.bottom - r.top) / 2);
  const int64_t a = 90 - int64_t{start};
  const int64_t from = angle >= 0 ? a - angle : a;
  const int64_t to = angle >= 0 ? a : a - angle;
  e.startAngle = mpl_Int64ToInt32Sat(from * 1000000);
  e.endAngle = mpl_Int64ToInt32Sat(to * 1000000);
  EGF_CalcArcMer(&e.hdr, map_);
  EEL_PutArc(group_, &e, nullptr);
  return true;
}

bool Reader::polygon(bool paint) {
  uint16_t size = 0;
  if (!in_.u16(&size)) return false;
  if (size < 2) return true;
  const uint8_t* body = nullptr;
  if (!in_.bytes(size - 2u, &body)) return false;
  // The size word counts itself, the 8-byte bounds and 4 bytes a point;
  // odd bytes left over are no point.
  const int32_t n = size >= 10 ? (size - 10) / 4 : 0;
  std::vector<MplPoint> pts;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* q = body + 8 + 4 * i;
    const int32_t v = static_cast<int16_t>((q[0] << 8) | q[1]);
    const int32_t h = static_cast<int16_t>((q[2] << 8) | q[3]);
    pts.push_back({coord(h), coord(v)});
  }
  if (pts.empty()) return true;
  PolygonElement e = polygon_;
  if (paint) e.style = (e.style & ~0x700u) | 0x100u;
  e.points = pts.data();
  e.count = static_cast<uint32_t>(pts.size());
  EGF_CalcPolygonMer(&e.hdr, map_);
  EEL_PutPolygon(group_, &e, nullptr);
  if (paint) polygon_.style &= ~0x700u;
  return true;
}

// LongText: a position, a length byte and the text.
bool Reader::longText(uint32_t op) {
  int32_t h = 0, v = 0;
  uint8_t count = 0;
  const uint8_t* p = nullptr;
  if (!point(&h, &v) || !in_.u8(&count) || !in_.bytes(count, &p)) return false;
  std::string raw(reinterpret_cast<const char*>(p), count);
  raw = raw.substr(0, std::strlen(raw.c_str()));
  std::string utf8 = plot::cp1252ToUtf8(raw);
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.attr = text_;
  e.position = {coord(h), coord(v)};
  e.text = utf8.data();
  EGF_CalcTextMer(&e.hdr, map_);
  EEL_PutText(group_, &e, nullptr);
  return true;
}

// The pixel map's fields after a bitmap opcode's row word and bounds.
bool Reader::pixMap(Bitmap* bm) {
  uint16_t version = 0, packType = 0, pixelType = 0, size = 0, cmpCount = 0, cmpSize = 0;
  uint32_t packSize = 0, hRes = 0, vRes = 0, planeBytes = 0, tableHandle = 0, reserved = 0;
  if (!in_.u16(&version) || !in_.u16(&packType) || !in_.u32(&packSize) || !in_.u32(&hRes) || !in_.u32(&vRes) ||
      !in_.u16(&pixelType) || !in_.u16(&size) || !in_.u16(&cmpCount) || !in_.u16(&cmpSize) ||
      !in_.u32(&planeBytes) || !in_.u32(&tableHandle) || !in_.u32(&reserved))
    return false;
  bm->pixelSize = size;
  bm->packType = packType;
  bm->cmpCount = cmpCount;
  return true;
}

// The colour table after a paletted pixel map's fields. A table the reader
// cannot take (too many entries, or a pixel size other than 1, 2, 4 or 8)
// leaves the bitmap undrawn; its entries are read all the same, so that the
// rows after them are found.
bool Reader::colourTable(Bitmap* bm) {
  const int32_t pixelSize = bm->pixelSize;
  uint32_t seed = 0;
  uint16_t flags = 0, last = 0;
  if (!in_.u32(&seed) || !in_.u16(&flags) || !in_.u16(&last)) return false;
  const int32_t entries = int32_t{last} + 1;
  if (entries > kMaxTableEntries || (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8)) {
    bm->drawn = false;
  }
  if (last != 0xFFFF && !in_.have(size_t{8} * entries)) return false;
  std::vector<uint32_t>& table = bm->table;
  if (bm->drawn) {
    // Tables shorter than the pixel size allows are padded with black.
    table.assign(std::min<size_t>(size_t{1} << pixelSize, kMaxTableEntries), 0);
    table.resize(std::max<size_t>(table.size(), static_cast<size_t>(entries)), 0);
  }
  for (int32_t i = 0; i < entries && last != 0xFFFF; ++i) {
    uint16_t value = 0, r = 0, g = 0, b = 0;
    if (!in_.u16(&value) || !in_.u16(&r) || !in_.u16(&g) || !in_.u16(&b)) return false;
    const uint32_t index = (flags & 0x8000) ? static_cast<uint32_t>(i) : value;
    if (bm->drawn && index < table.size())
      table[index] = QEL_CLOR_EGFtoQEL((static_cast<uint32_t>(r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8));
  }
  return true;
}

// How a direct-colour pixel map's rows are stored: packed (a byte count,
// then PackBits of bytes, or of 16-bit words for 16-bit pixels) unless the
// rows are short or the pack type says otherwise; 32-bit rows packed as
// component planes, or unpacked as 3-byte pixels. Pixel sizes other than 16
// and 32 are not drawn.
void directLayout(Bitmap* bm) {
  const bool wide = bm->pixelSize == 32;
  const bool threeBytes = wide && bm->packType == 2;
  bm->packed = bm->rowBytes >= 8 && bm->packType != 1 && !threeBytes;
  bm->form = !wide                          ? DirectForm::kFiveBits
             : threeBytes                   ? DirectForm::kThreeBytes
             : bm->packed && bm->packType == 4 ? DirectForm::kPlanes
                                               : DirectForm::kFourBytes;
  bm->components = bm->cmpCount == 4 ? 4 : 3;
  const int64_t w = std::max<int64_t>(bm->width, 0);
  const int64_t bytes = bm->form == DirectForm::kPlanes       ? w * bm->components
                        : bm->form == DirectForm::kThreeBytes ? w * 3
                        : bm->form == DirectForm::kFourBytes  ? w * 4
                                                              : w * 2;
  bm->needed = static_cast<size_t>(bytes);
  bm->stored = bm->form == DirectForm::kThreeBytes ? bm->needed : bm->rowBytes;
  if (bm->pixelSize != 16 && !wide) bm->drawn = false;
}

// A bitmap opcode's data up to its rows: the row word, the bounds, a pixel
// map with its colour table (or a plain bitmap's white and black; a direct
// pixel map, after its base address, has no table), the rectangles and
// mode, and the mask region of the Rgn opcodes. The bitmap is drawn when it
// fits in what is left of the picture's pixels and its rows can hold its
// width.
bool Reader::bitmapHeader(uint32_t op, Bitmap* bm) {
  bm->direct = op == 0x9A;
  uint16_t rowWord = 0;
  if (bm->direct && !in_.skip(4)) return false;
  if (!in_.u16(&rowWord) || !rect(&bm->bounds)) return false;
  // Direct pixel maps use 14 bits of the row byte count (32-bit rows of
  // more than 2047 pixels).
  bm->rowBytes = rowWord & (bm->direct ? 0x3FFF : 0x1FFF);
  if (bm->direct) {
    if (!pixMap(bm)) return false;
  } else if ((rowWord & 0x8000) != 0) {
    if (!pixMap(bm) || !colourTable(bm)) return false;
  } else {
    // A plain bitmap: one bit per pixel, white and black.
    bm->table = {QEL_CLOR_EGFtoQEL(0xFFFFFF), QEL_CLOR_EGFtoQEL(0)};
  }
  if (!in_.skip(18)) return false;  // source, destination, mode
  if ((op == 0x91 || op == 0x99) && !skipSized()) return false;
  bm->width = int64_t{bm->bounds.right} - bm->bounds.left;
  bm->height = int64_t{bm->bounds.bottom} - bm->bounds.top;
  if (bm->direct) {
    directLayout(bm);
  } else {
    bm->needed = bm->width > 0 ? static_cast<size_t>((bm->width * bm->pixelSize + 7) / 8) : 0;
    bm->stored = bm->rowBytes;
    bm->packed = bm->rowBytes >= 8 && (op == 0x98 || op == 0x99);
    bm->kind = bm->table.size() < 3 ? 4 : 5;
  }
  if (bm->width <= 0 || bm->height <= 0 || bm->width * bm->height > pixelsLeft_) bm->drawn = false;
  // The work is bound by the bytes the file holds: rows that cannot hold the
  // bitmap's width give no bitmap (zero-byte rows read nothing at all).
  if ((bm->packed ? bm->rowBytes : bm->stored) < bm->needed) bm->drawn = false;
  if (bm->drawn) pixelsLeft_ -= bm->width * bm->height;
  return true;
}

// One row of a bitmap as the file holds it, unpacked into row: packed rows
// carry their length (a byte, or a word when rows are longer than 250
// bytes). False when the file ends inside it; *refused when a packed row
// is too long or gives fewer bytes than the width needs. The rows of a
// bitmap not drawn, or refused, are passed over without unpacking.
bool Reader::bitmapRow(const Bitmap& bm, std::vector<uint8_t>& row, bool* refused) {
  const uint8_t* p = nullptr;
  if (!bm.packed) {
    if (!in_.bytes(bm.stored, &p)) return false;
    if (bm.drawn && !*refused) row.assign(p, p + bm.stored);
    return true;
  }
  uint16_t count = 0;
  uint8_t small = 0;
  if (bm.rowBytes > 250) {
    if (!in_.u16(&count)) return false;
  } else {
    if (!in_.u8(&small)) return false;
    count = small;
  }
  const size_t n = count;
  if (!in_.bytes(n, &p)) return false;
  if (!bm.drawn || *refused) return true;
  // Direct rows unpack the bytes their width needs, 16-bit pixels as words,
  // and are allowed more packing overhead.
  const size_t maxPacked = std::min(kWorkBuffer, bm.rowBytes + bm.rowBytes / (bm.direct ? 64 : 128) + 2);
  const size_t want = bm.direct ? bm.needed : bm.rowBytes;
  size_t held = 0;
  const bool ok = bm.direct && bm.form == DirectForm::kFiveBits ? unpackWords(p, n, row, want, &held)
                                                                 : unpackBits(p, n, row, want, &held);
  if (n > maxPacked || !ok || held < bm.needed) *refused = true;
  return true;
}

// A row in the paste builder's form: one bit a pixel for two colours, one
// byte a pixel for more.
void builderRow(const Bitmap& bm, const std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
  const int32_t pixelSize = bm.pixelSize;
  out.assign(bm.kind == 4 ? static_cast<size_t>((bm.width + 7) / 8) : static_cast<size_t>(bm.width), 0);
  for (int64_t x = 0; x < bm.width; ++x) {
    const int64_t bit = x * pixelSize;
    const size_t byte = static_cast<size_t>(bit / 8);
    const uint32_t v = byte < row.size()
                           ? (row[byte] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1)
                           : 0;
    if (bm.kind == 4) {
      if (v != 0) out[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
      out[static_cast<size_t>(x)] = static_cast<uint8_t>(v);
    }
  }
}

// A direct pixel map's row as its red, green and blue rows, width bytes each.
void colourRow(const Bitmap& bm, const std::vector<uint8_t>& row, std::vector<uint8_t>& rgb) {
  const auto w = static_cast<size_t>(bm.width);
  rgb.assign(3 * w, 0);
  for (size_t x = 0; x < w; ++x) {
    uint8_t c[3];
    switch (bm.form) {
      case DirectForm::kPlanes: {
        const size_t first = static_cast<size_t>(bm.components - 3) * w;  // the alpha plane comes first
        for (size_t k = 0; k < 3; ++k) c[k] = row[first + k * w + x];
        break;
      }
      case DirectForm::kThreeBytes:
        for (size_t k = 0; k < 3; ++k) c[k] = row[3 * x + k];
        break;
      case DirectForm::kFourBytes:
        for (size_t k = 0; k < 3; ++k) c[k] = row[4 * x + 1 + k];
        break;
      case DirectForm::kFiveBits: {
        const uint32_t v = (uint32_t{row[2 * x]} << 8) | row[2 * x + 1];
        for (size_t k = 0; k < 3; ++k) {
          const uint32_t five = (v >> (10 - 5 * k)) & 31;
          c[k] = static_cast<uint8_t>((five << 3) | (five >> 2));
        }
        break;
      }
    }
    for (size_t k = 0; k < 3; ++k) rgb[k * w + x] = c[k];
  }
}

// The bitmap's raster (released here) as a paste element with its colour
// table: the bitmap's own, or a true-colour table for a direct pixel map,
// which is not drawn without one.
void Reader::putBitmap(const Bitmap& bm, void* raster) {
  ColourTable* colours = QEL_CLOR_Alloc(bm.direct ? kTrueColourCount : static_cast<int32_t>(bm.table.size()));
  if (bm.direct && colours == nullptr) {
    RSL_FreeRast(raster);
    return;
  }
  if (!bm.direct && colours != nullptr && colours->colours != nullptr) {
    for (size_t i = 0; i < bm.table.size() && i < 256; ++i) colours->colours[i] = bm.table[i];
    colours->colourCount = static_cast<int32_t>(bm.table.size());
  }
  PasteElement e{};
  e.hdr.type = ELT_PASTE;
  e.colour = kForeground;
  e.raster = raster;
  e.colourTable = colours;
  MplRect dots{bm.bounds.left, bm.bounds.right - 1, bm.bounds.top, bm.bounds.bottom - 1};
  MPL_WORKtoXWORK(&dots, &e.rect);
  EGF_CalcPasteMer(&e.hdr, map_);
  EEL_PutPaste(group_, &e, nullptr);
  RSL_FreeRast(raster);
  if (e.colourTable != nullptr) QEL_CLOR_Free(e.colourTable);
}

// BitsRect, BitsRgn, PackBitsRect, PackBitsRgn: a pixel map (or a plain
// bitmap), its colour table, rectangles, mode, a mask region, then the rows.
bool Reader::bits(uint32_t op) {
  Bitmap bm;
  if (!bitmapHeader(op, &bm)) return false;
  void* builder = nullptr;
  if (bm.drawn)
    builder = PIL_BuildPaste_Open(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.height), bm.kind);
  // A picture that ends inside the rows gives up the raster begun for it.
  struct BuilderGuard {
    void*& builder;
    ~BuilderGuard() {
      if (builder != nullptr) RSL_FreeRast(PIL_BuildPaste_Close(builder));
    }
  } guard{builder};
  std::vector<uint8_t> row, out;
  int64_t rows = 0;
  bool refused = false;
  for (int64_t y = 0; y < std::max<int64_t>(bm.height, 0); ++y) {
    if (!bitmapRow(bm, row, &refused)) return false;
    if (builder == nullptr || refused) continue;
    builderRow(bm, row, out);
    if (PIL_BuildPaste_AddDGN88Line(builder, 9, static_cast<int32_t>(out.size()), out.data()) != 0) {
      refused = true;
      continue;
    }
    ++rows;
  }
  if (builder == nullptr) return true;
  if (refused) return true;  // a bitmap with refused rows is not drawn
  // Missing rows are zero rows of the builder's row length.
  out.assign(bm.kind == 4 ? static_cast<size_t>((bm.width + 7) / 8) : static_cast<size_t>(bm.width), 0);
  for (; rows < bm.height; ++rows)
    if (PIL_BuildPaste_AddDGN88Line(builder, 9, static_cast<int32_t>(out.size()), out.data()) != 0) break;
  void* raster = PIL_BuildPaste_Close(builder);
  builder = nullptr;
  if (raster != nullptr) putBitmap(bm, raster);
  return true;
}

// DirectBitsRect: a direct-colour pixel map becomes a paste element of a
// colour raster, as a paletted bitmap does. Rows that cannot be read as the
// pixel map says make no element; the reading goes on after them, and a
// picture that ends inside the rows gives up the raster begun for it.
bool Reader::directBits(uint32_t op) {
  Bitmap bm;
  if (!bitmapHeader(op, &bm)) return false;
  ColourRaster raster;
  bool refused = !bm.drawn || !raster.open(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.height));
  std::vector<uint8_t> row, rgb;
  for (int64_t y = 0; y < std::max<int64_t>(bm.height, 0); ++y) {
    if (!bitmapRow(bm, row, &refused)) return false;
    if (refused) continue;
    colourRow(bm, row, rgb);
    if (!raster.addLine(rgb.data())) refused = true;
  }
  if (refused) return true;
  putBitmap(bm, raster.close());
  return true;
}

// ---- The opcode handlers --------------------------------------------------------

// TxFont: the faces the reader knows by number.
bool Reader::txFont(uint32_t op) {
  int32_t font = 0;
  if (!in_.s16(&font)) return false;
  const char* name = font == 0 ? "" : font == 9 ? "toronto" : font == 20 ? "times" : font == 21 ? "helvetica"
                                                                : font == 22 ? "courier" : nullptr;
  if (name != nullptr) std::snprintf(text_.faceName, sizeof text_.faceName, "%s", name);
  return true;
}

bool Reader::penSize(uint32_t op) {
  int32_t v = 0, h = 0;
  if (!in_.s16(&v) || !in_.s16(&h)) return false;
  const Measurement w{0, sizeDots(v)};
  line_.width = polyline_.width = arc_.width = w;
  return true;
}

// PnPat: an all-white pattern paints nothing.
bool Reader::penPattern(uint32_t op) {
  const uint8_t* p = nullptr;
  if (!in_.bytes(8, &p)) return false;
  const uint32_t fill = (p[0] == 0xFF && p[1] == 0xFF) ? 0 : 4;
  polygon_.style = (polygon_.style & ~0x700u) | (fill << 8);
  ellipse_.style = (ellipse_.style & ~0x700u) | (fill << 8);
  return true;
}

bool Reader::txSize(uint32_t op) {
  int32_t s = 0;
  if (!in_.s16(&s)) return false;
  text_.width = {0, sizeDots(s)};
  text_.height = {0, sizeDots(s)};
  return true;
}

// FgColor and BkColor: one of QuickDraw's eight colour constants.
bool Reader::constantColourOp(uint32_t op) {
  uint32_t c = 0;
  if (!in_.u32(&c)) return false;
  if (op == 0x0E) {
    setLineColour(constantColour(c));
  } else {
    setFillColour(constantColour(c));
  }
  return true;
}

// RGBFgCol and RGBBkCol.
bool Reader::rgbColourOp(uint32_t op) {
  uint16_t r = 0, g = 0, b = 0;
  if (!in_.u16(&r) || !in_.u16(&g) || !in_.u16(&b)) return false;
  if (op == 0x1A) {
    setLineColour(rgbColour(r, g, b));
  } else {
    setFillColour(rgbColour(r, g, b));
  }
  return true;
}

bool Reader::lineOp(uint32_t op) {
  int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
  if (!point(&h0, &v0) || !point(&h1, &v1)) return false;
  line(h0, v0, h1, v1);
  penH_ = h1;
  penV_ = v1;
  return true;
}

bool Reader::lineFrom(uint32_t op) {
  int32_t h = 0, v = 0;
  if (!point(&h, &v)) return false;
  line(penH_, penV_, h, v);
  penH_ = h;
  penV_ = v;
  return true;
}

// DHText and DVText: passed over.
bool Reader::shortText(uint32_t op) {
  uint8_t d = 0, n = 0;
  return in_.u8(&d) && in_.u8(&n) && in_.skip(n);
}

// DHDVText: passed over.
bool Reader::offsetText(uint32_t op) {
  uint8_t dh = 0, dv = 0, n = 0;
  return in_.u8(&dh) && in_.u8(&dv) && in_.u8(&n) && in_.skip(n);
}

bool Reader::frameRect(uint32_t op) {
  Rect r;
  if (!rect(&r)) return false;
  MplPoint pts[5] = {{coord(r.left), coord(r.top)},
                     {coord(r.left), coord(r.bottom)},
                     {coord(r.right), coord(r.bottom)},
                     {coord(r.right), coord(r.top)},
                     {coord(r.left), coord(r.top)}};
  PolylineElement e = polyline_;
  e.points = pts;
  e.count = 5;
  EGF_CalcPolylineMer(&e.hdr, map_);
  EEL_PutPolyline(group_, &e, nullptr);
  return true;
}

// FrameOval and PaintOval.
bool Reader::ovalOp(uint32_t op) {
  Rect r;
  if (!rect(&r)) return false;
  oval(r, op == 0x51);
  return true;
}

// FrameSameOval and PaintSameOval.
bool Reader::sameOval(uint32_t op) {
  oval(lastOval_, op == 0x59);
  return true;
}

// FramePoly and PaintPoly.
bool Reader::polygonOp(uint32_t op) { return polygon(op == 0x71); }

bool Reader::longComment(uint32_t op) {
  uint16_t kind = 0;
  return in_.u16(&kind) && skipLength16();
}

bool Reader::sizedData(uint32_t op) { return skipSized(); }
bool Reader::length16Data(uint32_t op) { return skipLength16(); }
bool Reader::noData(uint32_t op) { return true; }

// ---- The opcode table -----------------------------------------------------------

// A run of opcodes and the handler that reads their data. Opcodes of no
// row have no data.
struct OpcodeRow {
  uint8_t first, last;
  Reader::Handler run;
};

constexpr OpcodeRow kOpcodes[] = {
    // Regions and polygons passed over: their size word counts itself.
    {0x01, 0x01, &Reader::sizedData},
    {0x72, 0x74, &Reader::sizedData},
    {0x80, 0x84, &Reader::sizedData},
    // Data with a 16-bit length: patterns and reserved opcodes.
    {0x12, 0x14, &Reader::length16Data},
    {0x24, 0x27, &Reader::length16Data},
    {0x2C, 0x2F, &Reader::length16Data},
    {0x92, 0x97, &Reader::length16Data},
    {0x9B, 0x9F, &Reader::length16Data},
    {0xA2, 0xAF, &Reader::length16Data},
    // Fixed-size data the reader passes over.
    {0x02, 0x02, &Reader::skipBytes<8>},
    {0x0A, 0x0A, &Reader::skipBytes<8>},
    {0x10, 0x10, &Reader::skipBytes<8>},
    {0x31, 0x37, &Reader::skipBytes<8>},
    {0x40, 0x47, &Reader::skipBytes<8>},
    {0x52, 0x57, &Reader::skipBytes<8>},
    {0x05, 0x05, &Reader::skipBytes<2>},
    {0x08, 0x08, &Reader::skipBytes<2>},
    {0x15, 0x16, &Reader::skipBytes<2>},
    {0x23, 0x23, &Reader::skipBytes<2>},
    {0xA0, 0xA0, &Reader::skipBytes<2>},
    {0x06, 0x06, &Reader::skipBytes<4>},
    {0x0B, 0x0C, &Reader::skipBytes<4>},
    {0x68, 0x6F, &Reader::skipBytes<4>},
    {0x04, 0x04, &Reader::skipBytes<1>},
    {0x11, 0x11, &Reader::skipBytes<1>},
    {0x1D, 0x1D, &Reader::skipBytes<6>},
    {0x1F, 0x1F, &Reader::skipBytes<6>},
    {0x22, 0x22, &Reader::skipBytes<6>},
    {0x61, 0x67, &Reader::skipBytes<12>},
    // The opcodes the reader draws or keeps.
    {0x03, 0x03, &Reader::txFont},
    {0x07, 0x07, &Reader::penSize},
    {0x09, 0x09, &Reader::penPattern},
    {0x0D, 0x0D, &Reader::txSize},
    {0x0E, 0x0F, &Reader::constantColourOp},
    {0x1A, 0x1B, &Reader::rgbColourOp},
    {0x20, 0x20, &Reader::lineOp},
    {0x21, 0x21, &Reader::lineFrom},
    {0x28, 0x28, &Reader::longText},
    {0x29, 0x2A, &Reader::shortText},
    {0x2B, 0x2B, &Reader::offsetText},
    {0x30, 0x30, &Reader::frameRect},
    {0x50, 0x51, &Reader::ovalOp},
    {0x58, 0x59, &Reader::sameOval},
    {0x60, 0x60, &Reader::arc},
    {0x70, 0x71, &Reader::polygonOp},
    {0x90, 0x91, &Reader::bits},
    {0x98, 0x99, &Reader::bits},
    {0x9A, 0x9A, &Reader::directBits},
    {0xA1, 0xA1, &Reader::longComment},
};

// Row number plus one of each opcode (0: no row, no data).
constexpr std::array<uint8_t, 256> makeOpcodeIndex() {
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < std::size(kOpcodes); ++i)
    for (uint32_t op = kOpcodes[i].first; op <= kOpcodes[i].last; ++op) index[op] = static_cast<uint8_t>(i + 1);
  return index;
}
constexpr std::array<uint8_t, 256> kOpcodeIndex = makeOpcodeIndex();

// No opcode stands in two rows.
constexpr bool rowsApart() {
  size_t covered = 0;
  for (const OpcodeRow& row : kOpcodes) covered += size_t{row.last} - row.first + 1;
  size_t indexed = 0;
  for (const uint8_t i : kOpcodeIndex) indexed += i != 0 ? 1 : 0;
  return covered == indexed;
}
static_assert(rowsApart(), "an opcode stands in two rows of the opcode table");

// One opcode's data: false when they cannot be read whole. Opcodes above
// 0xFF carry their data's length in their high byte.
bool Reader::opcode(uint32_t op) {
  if (op > 0xFF) return in_.skip((op >> 8) * 2u);
  const uint8_t i = kOpcodeIndex[op];
  return i == 0 ? noData(op) : (this->*kOpcodes[i - 1].run)(op);
}

int32_t Reader::run() {
  line_.hdr.type = ELT_LINE;
  polyline_.hdr.type = ELT_POLYLINE;
  polygon_.hdr.type = ELT_POLYGON;
  polygon_.style = 0x4000;
  arc_.hdr.type = ELT_ARC;
  ellipse_.hdr.type = ELT_ELLIPSE;
  setLineColour(kForeground);
  text_.colour = kForeground;
  text_.height = {0, 20.0};
  text_.width = {0, 10.0};
  uint16_t size = 0;
  Rect frame;
  uint8_t a = 0, b = 0;
  if (!in_.u16(&size) || !rect(&frame) || !in_.u8(&a) || !in_.u8(&b)) return 0;
  const int64_t frameArea = std::max<int64_t>(int64_t{frame.right} - frame.left, 0) *
                            std::max<int64_t>(int64_t{frame.bottom} - frame.top, 0);
  pixelsLeft_ = std::clamp(frameArea * kPixelsPerFrameUnit, kMinPicturePixels, kMaxBitmapPixels);
  if (a == 0x00 && b == 0x11) {
    uint16_t v = 0;
    if (!in_.u16(&v)) return 0;
    version_ = 2;
  } else if (a != 0x11 || b != 0x01) {
    return 0;
  }
  for (;;) {
    uint32_t op = 0;
    if (version_ == 1) {
      uint8_t o = 0;
      if (!in_.u8(&o)) return 0;
      op = o;
    } else {
      uint16_t o = 0;
      if (!in_.u16(&o)) return 0;
      op = o;
    }
    if (op == 0xFF) return 0;
    const size_t start = in_.pos();
    if (!opcode(op)) return -1;
    if (version_ == 2 && (in_.pos() - start) % 2 != 0 && !in_.skip(1)) return 0;
  }
}

}  // namespace
}  // namespace tarvex::pict

using namespace tarvex::pict;

extern "C" {

TARVEX_API int32_t efl_IsPICTFile(Stream* stream) {
  if (stream == nullptr) return 0;
  const int32_t base = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (base < 0) return 0;
  uint8_t head[4];
  if (FLR_Read(stream, head, 4) != 4) return 0;
  const bool zero = head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 0;
  if (!zero && std::memcmp(head, "PICT", 4) != 0) return 0;
  if (FLR_Seek(stream, base + static_cast<int32_t>(kHeader), FLR_SEEK_SET) < 0) return 0;
  uint8_t b[14];
  const int32_t n = FLR_Read(stream, b, 14);
  if (n < 12) return 0;
  const uint16_t v = static_cast<uint16_t>((b[10] << 8) | b[11]);
  if (v == 0x1101) return 1;
  return v == 0x0011 && n >= 14 && b[12] == 0x02 && b[13] == 0xFF ? 1 : 0;
}

TARVEX_API int32_t EFL_ReadPICTFile(void* layerObject, void**, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr || stream == nullptr) return -1;
  const int32_t base = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  if (base < 0 || end < base + static_cast<int32_t>(kHeader)) return 0;
  FLR_Seek(stream, base + static_cast<int32_t>(kHeader), FLR_SEEK_SET);
  std::vector<uint8_t> data(static_cast<size_t>(end - base - kHeader));
  if (!data.empty() && FLR_Read(stream, data.data(), static_cast<uint32_t>(data.size())) !=
                           static_cast<int32_t>(data.size()))
    return -1;
  Reader reader(desc->root, tarvex::plot::layerMap(layer), std::move(data));
  return reader.run();
}

}  // extern "C"
