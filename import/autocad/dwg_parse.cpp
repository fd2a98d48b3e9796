/* The parser of AutoCAD drawing files of releases AC1002 to AC1009: the file
 * header and its header variables, the tables, the block section and the
 * entity section with its JUMPs into the extra section. Every record becomes
 * the common entity and table records and goes to the DWG builder in a fixed
 * order. The file is read from a bounds-checked view of its bytes; every
 * loop driven by the file's numbers has a named bound. */
#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "dwg_records.h"

namespace tarvex::dwg {
namespace {

// Little-endian fields from a byte view; a read past the end answers 0 and
// leaves the view failed at its end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  bool failed() const { return failed_; }
  void seek(size_t at) {
    if (at > size_) {
      pos_ = size_;
      failed_ = true;
    } else {
      pos_ = at;
      failed_ = false;
    }
  }
  void skip(size_t n) { seek(n > size_ - pos_ ? size_ + 1 : pos_ + n); }
  bool has(size_t n) const { return n <= size_ - pos_; }
  uint8_t rc() {
    if (!has(1)) return fail<uint8_t>();
    return data_[pos_++];
  }
  uint16_t rs() {
    if (!has(2)) return fail<uint16_t>();
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t rl() {
    if (!has(4)) return fail<uint32_t>();
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return v;
  }
  double rd() {
    if (!has(8)) return fail<double>();
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
    pos_ += 8;
    double d = 0;
    std::memcpy(&d, &v, 8);
    return d;
  }
  void point2(double* p) {
    p[0] = rd();
    p[1] = rd();
  }
  // n bytes of which at most keep are kept (up to a zero byte); the rest of
  // the text is passed over, so the fields after it stay in step.
  std::string text(size_t n, size_t keep) {
    std::string s;
    if (!has(n)) {
      pos_ = size_;
      failed_ = true;
      return s;
    }
    const size_t k = std::min(n, keep);
    for (size_t i = 0; i < k && data_[pos_ + i] != 0; ++i) s.push_back(static_cast<char>(data_[pos_ + i]));
    pos_ += n;
    return s;
  }
  // An RS count and its characters.
  std::string counted(size_t keep) { return text(rs(), keep); }

 private:
  template <typename T>
  T fail() {
    pos_ = size_;
    failed_ = true;
    return T{};
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

struct TableDesc {
  uint16_t size = 0;
  int32_t count = 0;
  uint32_t start = 0;
};

struct VersionRow {
  const char* id;
  const char* label;
};
constexpr VersionRow kVersions[] = {
    {"AC1002", " r2.x"}, {"AC1003", " r2.x"}, {"AC1004", " r09"}, {"AC1006", " r10"}, {"AC1009", " r12"},
};

// A file's records are read at most this many times each over all passes
// and blocks: block records that all point at one long block would
// otherwise read it once per record.
constexpr size_t kReadsPerByte = 4;
// Table records are read from at most this many bytes each.
constexpr size_t kMaxTableRecord = 512;

struct FileHeader {
  int index = -1;
  uint16_t subRelease = 0;
  uint32_t entStart = 0, entEnd = 0, blkStart = 0, blkSize = 0, extraStart = 0;
  TableDesc block, layer, style, ltype, view, ucs, vport, dimstyle;
  DwgHeaderVars vars;
};

TableDesc readDesc(Bytes& b, int index) {
  TableDesc t;
  t.size = b.rs();
  uint32_t count = b.rl();
  if (index <= 1) count &= 0xFFFFu;
  // Counts are signed 16-bit numbers: anything above 32767 gives none.
  t.count = count > 32767 ? 0 : static_cast<int32_t>(count);
  t.start = b.rl();
  return t;
}

// A table holds no more records than the file has bytes for: counts from
// the file never size the reader's tables beyond that.
void fitToFile(TableDesc& t, size_t size) {
  if (t.size == 0 || t.start >= size) {
    t.count = 0;
    return;
  }
  const size_t room = (size - t.start) / t.size;
  if (static_cast<size_t>(t.count) > room) t.count = static_cast<int32_t>(room);
}

int versionIndex(const uint8_t* data, size_t size) {
  if (size < 6) return -1;
  for (int i = 0; i < 5; ++i)
    if (std::memcmp(data, kVersions[i].id, 6) == 0) return i;
  return -1;
}

bool readHeader(const uint8_t* data, size_t size, FileHeader& h) {
  h.index = versionIndex(data, size);
  if (h.index < 0) return false;
  const int ix = h.index;
  h.vars.version = ix;
  h.vars.label = kVersions[ix].label;
  Bytes b(data, size);
  b.seek(0x11);
  h.subRelease = b.rs();
  if (ix == 3 && h.subRelease < 160) h.subRelease = 160;
  b.seek(0x14);
  h.entStart = b.rl();
  h.entEnd = b.rl();
  h.blkStart = b.rl();
  h.blkSize = b.rl() & 0x3FFFFFFFu;
  h.extraStart = b.rl();
  if (h.extraStart == 0) h.extraStart = h.blkStart + h.blkSize;
  b.rl();
  h.block = readDesc(b, ix);
  h.layer = readDesc(b, ix);
  h.style = readDesc(b, ix);
  h.ltype = readDesc(b, ix);
  h.view = readDesc(b, ix);
  DwgHeaderVars& v = h.vars;
  b.seek(0x5E);
  for (double& d : v.insBase) d = b.rd();
  b.rs();
  for (double& d : v.extMin) d = b.rd();
  for (double& d : v.extMax) d = b.rd();
  b.seek(0x12C);
  v.fillMode = static_cast<int16_t>(b.rs());
  b.seek(0x132);
  v.ltScale = b.rd();
  b.seek(0x156);
  v.paperLtScale = static_cast<int16_t>(b.rs());
  b.seek(0x3A1);
  if (ix >= 1) b.skip(52);
  if (ix >= 2) {
    b.skip(24);
    if (h.subRelease >= 81) b.rs();
  }
  if (ix >= 3) {
    h.ucs = readDesc(b, ix);
    b.skip(2 + 16 * 8 + 2 + 1 + 33 + 33 + 3 + 8 + 33 + 2 + 8 + 10);
    h.vport = readDesc(b, ix);
    b.skip(8);
    if (h.subRelease >= 160) {
      b.skip(10);  // index 4: the APPID table (not walked); index 3: 6 bytes and an RL
      b.rs();
    }
  }
  if (ix == 4) {
    b.skip(4);
    h.dimstyle = readDesc(b, ix);
    b.skip(179 + 10 * 8 + 2);
    v.tileMode = static_cast<int16_t>(b.rs());
    if (b.failed()) v.tileMode = 0;
  }
  for (TableDesc* t : {&h.block, &h.layer, &h.style, &h.ltype, &h.view, &h.ucs, &h.vport, &h.dimstyle})
    fitToFile(*t, size);
  v.layerCount = h.layer.count;
  v.styleCount = h.style.count;
  v.ltypeCount = h.ltype.count;
  v.blockCount = h.block.count;
  return true;
}

bool unsupportedKind(int kind, int index) {
  if (kind == 5 || kind == 6 || kind == 10 || kind >= 25 || kind == 0) return true;
  if (kind == kViewport && index < 4) return true;
  if ((kind == kLine3d || kind == kFace3d || kind == kDimension) && index < 1) return true;
  return false;
}

class Parser {
 public:
  Parser(const uint8_t* data, size_t size, FileHeader& h, DwgSink& sink)
      : b_(data, size), h_(h), sink_(sink), budget_(size * kReadsPerByte + 4096) {}

  int walk();

 private:
  enum class Next { kEntity, kEnd };
  Next readEntity(DwgEntityHeader& eh, DwgEntityData& data);
  void readExtendedData(uint16_t kind, DwgViewport* vp);
  void readBody(uint16_t kind, uint8_t flags, uint16_t opt, DwgEntityHeader& eh, DwgEntityData& data);
  int walkTable(const TableDesc& t, int weight, int (Parser::*hand)(int, const uint8_t*, size_t));
  int layerRecord(int i, const uint8_t* r, size_t n);
  int styleRecord(int i, const uint8_t* r, size_t n);
  int ltypeRecord(int i, const uint8_t* r, size_t n);
  int ignoredRecord(int, const uint8_t*, size_t) { return 0; }
  int blocks();
  int entityPass(bool viewports);
  void tableProgress(int weight);

  Bytes b_;
  FileHeader& h_;
  DwgSink& sink_;
  size_t budget_;
  bool blockMode_ = false;
  std::set<size_t> jumped_;  // targets of the current section's JUMPs
  int64_t tableTotal_ = 0, tableDone_ = 0;
  int d() const { return h_.index == 4 ? 35 : 33; }
};

// Reads the record bytes at a fixed place of a table record.
struct Rec {
  const uint8_t* r;
  size_t n;
  uint8_t u8(size_t at) const { return at < n ? r[at] : 0; }
  int16_t i16(size_t at) const { return static_cast<int16_t>(u8(at) | (u8(at + 1) << 8)); }
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(u8(at)) | (static_cast<uint32_t>(u8(at + 1)) << 8) |
           (static_cast<uint32_t>(u8(at + 2)) << 16) | (static_cast<uint32_t>(u8(at + 3)) << 24);
  }
  double f64(size_t at) const {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | u8(at + static_cast<size_t>(i));
    double x = 0;
    std::memcpy(&x, &v, 8);
    return x;
  }
  std::string str(size_t at, size_t len) const {
    std::string s;
    for (size_t i = 0; i < len - 1 && u8(at + i) != 0; ++i) s.push_back(static_cast<char>(u8(at + i)));
    return s;
  }
};

void Parser::tableProgress(int weight) {
  tableDone_ += weight;
  if (tableTotal_ > 0) sink_.progress(static_cast<int>(tableDone_ * 25 / tableTotal_));
}

int Parser::walkTable(const TableDesc& t, int weight, int (Parser::*hand)(int, const uint8_t*, size_t)) {
  if (t.size == 0) return 0;
  std::array<uint8_t, kMaxTableRecord> rec{};
  for (int32_t i = 0; i < t.count; ++i) {
    const uint64_t at = static_cast<uint64_t>(t.start) + static_cast<uint64_t>(i) * t.size;
    if (at + t.size > b_.size()) break;  // a count larger than the file holds
    const size_t n = std::min<size_t>(t.size, kMaxTableRecord);
    b_.seek(static_cast<size_t>(at));
    rec.fill(0);
    for (size_t k = 0; k < n; ++k) rec[k] = b_.rc();
    const int r = (this->*hand)(i, rec.data(), n);
    if (r != 0) return r;
    tableProgress(weight);
  }
  return 0;
}

int Parser::layerRecord(int i, const uint8_t* r, size_t n) {
  const Rec x{r, n};
  DwgLayerRecord l;
  l.deleted = (x.u8(0) & 0x80) != 0;
  if (l.deleted) return 0;
  l.flags = x.u8(0) & 0x7F;
  l.name = x.str(1, 33);
  if (h_.index == 4) l.value = x.i16(33);
  l.colour = x.i16(d());
  l.linetype = x.i16(d() + 2);
  return sink_.addLayer(i, l);
}

int Parser::styleRecord(int i, const uint8_t* r, size_t n) {
  const Rec x{r, n};
  DwgStyleRecord s;
  if ((x.u8(0) & 0x80) != 0) return 0;
  s.flags = x.u8(0) & 0x7F;
  s.name = x.str(1, 33);
  if (h_.index == 4) s.value = x.i16(33);
  const size_t b = static_cast<size_t>(d());
  s.fixedHeight = x.f64(b);
  s.widthFactor = x.f64(b + 8);
  s.oblique = x.f64(b + 16);
  s.generation = x.u8(b + 24);
  s.lastHeight = x.f64(b + 25);
  s.font = x.str(b + 33, 64);
  if ((s.flags & 1) == 0) s.bigFont = x.str(b + 97, 64);
  return sink_.addStyle(i, s);
}

int Parser::ltypeRecord(int i, const uint8_t* r, size_t n) {
  const Rec x{r, n};
  DwgLtypeRecord t;
  if ((x.u8(0) & 0x80) != 0) return 0;
  t.flags = x.u8(0) & 0x7F;
  t.name = x.str(1, 33);
  if (h_.index == 4) t.value = x.i16(33);
  const size_t b = static_cast<size_t>(d());
  t.description = x.str(b, 48);
  t.alignment = x.u8(b + 48);
  const auto count = static_cast<int8_t>(x.u8(b + 49));
  t.dashCount = static_cast<uint16_t>(std::clamp<int>(count, 0, kMaxDashes));
  t.patternLength = x.f64(b + 50);
  for (int k = 0; k < t.dashCount; ++k) t.dashes[k] = x.f64(b + 58 + 8 * static_cast<size_t>(k));
  return sink_.addLtype(i, t);
}

void Parser::readExtendedData(uint16_t kind, DwgViewport* vp) {
  const size_t total = b_.rs();
  const size_t start = b_.pos();
  const size_t end = start + total;
  int item = 0;
  while (!b_.failed() && b_.pos() < end) {
    const int code = b_.rc() + 1000;
    ++item;
    double reals[3] = {};
    switch (code) {
      case 1000: b_.text(b_.rc(), 0); break;
      case 1001:
      case 1003:
      case 1070: b_.rs(); break;
      case 1002: b_.rc(); break;
      case 1004: b_.skip(b_.rc()); break;
      case 1005: b_.skip(8); break;
      case 1010:
      case 1011:
      case 1012:
      case 1013:
        for (double& r : reals) r = b_.rd();
        break;
      case 1040:
      case 1041:
      case 1042: reals[0] = b_.rd(); break;
      case 1071: b_.rl(); break;
      default: break;
    }
    if (vp == nullptr || kind != kViewport) continue;
    switch (item) {
      case 5: std::copy(reals, reals + 3, vp->target); break;
      case 6: std::copy(reals, reals + 3, vp->direction); break;
      case 8: vp->viewHeight = reals[0]; break;
      case 9: vp->viewCentre[0] = reals[0]; break;
      case 10: vp->viewCentre[1] = reals[0]; break;
      default: break;
    }
  }
  b_.seek(end);
}

// The body of one entity, read after its common header: one reader per
// entity kind, found in one table by the kind number (kBodies below).
struct Body {
  Bytes& b;
  int ix;         // the drawing's release index
  uint8_t flags;  // the entity's flag byte
  uint16_t opt;   // its option word
  DwgEntityHeader& eh;

  // The extrusion direction, where the entity carries one.
  void extrusion() {
    for (double& e : eh.extrusion) e = b.rd();
    eh.extrusionGiven = (eh.extrusion[0] != 0 || eh.extrusion[1] != 0 || eh.extrusion[2] != 0) ? 1 : 0;
  }
  // A z coordinate: the entity's own from release index 3 on (unless flag
  // 4 says it lies at its elevation), else its elevation.
  void z(double& v) { v = (ix >= 3 && !(flags & 4)) ? b.rd() : eh.elevation; }
  // The text options of texts and attributes, their option bits from base on.
  template <typename T>
  void textOptions(uint16_t base, T& t) {
    auto on = [this, base](int k) { return (opt & (base << k)) != 0; };
    if (on(0)) t.rotation = b.rd();
    if (on(1)) t.widthFactor = b.rd();
    if (on(2)) t.oblique = b.rd();
    if (on(3)) t.style = static_cast<int8_t>(b.rc());
    if (on(4)) t.generation = b.rc();
    if (on(5)) t.hJustify = b.rc();
    if (on(6)) b.point2(t.align);
    if (ix >= 3 && on(7)) {
      b.rd();
      b.rd();
      b.rd();
    }
    if (ix == 4 && on(8)) t.vJustify = b.rc();
  }

  // A line: its two end points.
  void line(DwgEntityData& data) {
    DwgLine l;
    b.point2(l.start);
    z(l.start[2]);
    b.point2(l.end);
    z(l.end[2]);
    if (ix >= 3 && (opt & 1)) extrusion();
    data = l;
  }
  // A point, with its x-axis angle where it has an extrusion.
  void point(DwgEntityData& data) {
    DwgPoint p;
    b.point2(p.at);
    z(p.at[2]);
    if (ix >= 3 && (opt & 1)) {
      extrusion();
      p.xAxisAngle = b.rd();
    }
    data = p;
  }
  // A circle: centre and radius.
  void circle(DwgEntityData& data) {
    DwgCircle c;
    b.point2(c.centre);
    c.centre[2] = eh.elevation;
    c.radius = b.rd();
    if (ix >= 3 && (opt & 1)) extrusion();
    data = c;
  }
  // A shape: place, height, number, style and options.
  void shape(DwgEntityData& data) {
    DwgShape s;
    b.point2(s.at);
    s.at[2] = eh.elevation;
    s.height = b.rd();
    s.number = b.rc();
    if (opt & 1) s.rotation = b.rd();
    s.style = b.rc();
    if (opt & 4) s.widthFactor = b.rd();
    if (opt & 8) b.rd();
    if (ix >= 3 && (opt & 16)) extrusion();
    data = s;
  }
  // A text: place, height, string and text options.
  void text(DwgEntityData& data) {
    DwgText t;
    b.point2(t.at);
    t.at[2] = eh.elevation;
    t.height = b.rd();
    t.text = b.counted(1023);
    textOptions(1, t);
    if (ix >= 3 && (opt & 128)) extrusion();
    data = t;
  }
  // An arc: centre, radius, start and end angles.
  void arc(DwgEntityData& data) {
    DwgArc a;
    b.point2(a.centre);
    a.centre[2] = eh.elevation;
    a.radius = b.rd();
    a.start = b.rd();
    a.end = b.rd();
    if (ix >= 3 && (opt & 1)) extrusion();
    data = a;
  }
  // A trace or solid: four corners.
  void corners(DwgEntityData& data) {
    DwgCorners c;
    for (auto& p : c.p) {
      b.point2(p);
      p[2] = eh.elevation;
    }
    if (ix >= 3 && (opt & 1)) extrusion();
    data = c;
  }
  // A block start: base point, and in release index 4 its path and name.
  void block(DwgEntityData& data) {
    DwgBlockEntity k;
    b.point2(k.base);
    if (ix >= 3 && (opt & 1)) k.base[2] = b.rd();
    if (ix == 4 && (opt & 2)) k.path = b.counted(79);
    if (ix == 4 && (opt & 4)) k.name = b.counted(32);
    data = k;
  }
  // A block insertion: block, place, scales, rotation and the array of copies.
  void insert(DwgEntityData& data) {
    DwgInsert in;
    in.block = static_cast<int16_t>(b.rs());
    b.point2(in.at);
    in.at[2] = eh.elevation;
    in.attributesFollow = (flags & 0x80) != 0 ? 1 : 0;
    if (opt & 1) in.xScale = b.rd();
    if (opt & 2) in.yScale = b.rd();
    if (opt & 4) in.rotation = b.rd();
    if (opt & 8) in.zScale = b.rd();
    if (opt & 16) in.columns = static_cast<int16_t>(b.rs());
    if (opt & 32) in.rows = static_cast<int16_t>(b.rs());
    if (opt & 64) in.columnSpacing = b.rd();
    if (opt & 128) in.rowSpacing = b.rd();
    if (ix >= 3 && (opt & 256)) extrusion();
    data = in;
  }
  // An attribute definition: place, height, default value, prompt, tag, flags and text options.
  void attdef(DwgEntityData& data) {
    DwgAttdef a;
    b.point2(a.at);
    a.at[2] = eh.elevation;
    a.height = b.rd();
    a.value = b.counted(256);
    a.prompt = b.counted(256);
    a.tag = b.counted(256);
    a.flags = b.rc();
    textOptions(2, a);
    data = a;
  }
  // An attribute: place, height, value, tag, flags, field length and text options.
  void attrib(DwgEntityData& data) {
    DwgAttrib a;
    b.point2(a.at);
    a.at[2] = eh.elevation;
    a.height = b.rd();
    a.value = b.counted(256);
    a.tag = b.counted(256);
    a.flags = b.rc();
    if (opt & 1) a.fieldLength = static_cast<int8_t>(b.rc());
    textOptions(2, a);
    data = a;
  }
  // A polyline start: flags, widths and the mesh counts of release index 3 and later.
  void polyline(DwgEntityData& data) {
    DwgPolyline p;
    p.elevation = eh.elevation;
    if (opt & 1) p.flags = b.rc();
    if (opt & 2) p.startWidth = b.rd();
    if (opt & 4) p.endWidth = b.rd();
    if (ix >= 3) {
      if (opt & 8) extrusion();
      if (opt & 16) p.mCount = b.rs();
      if (opt & 32) p.nCount = b.rs();
      if (opt & 64) p.mDensity = b.rs();
      if (opt & 128) p.nDensity = b.rs();
      if (opt & 256) p.curveType = b.rs();
    }
    data = p;
  }
  // A polyline vertex, or in release index 4 a face record of up to four vertex numbers.
  void vertex(DwgEntityData& data) {
    DwgVertex v;
    v.faceRecord = ix == 4 && (opt & (1u << 14)) != 0;
    if (!v.faceRecord) {
      b.point2(v.at);
      v.at[2] = eh.elevation;
    }
    if (opt & 1) v.startWidth = b.rd();
    if (opt & 2) v.endWidth = b.rd();
    if (opt & 4) v.bulge = b.rd();
    if (opt & 8) v.flags = b.rc();
    if (opt & 16) v.tangent = b.rd();
    if (ix == 3 && (opt & 32)) extrusion();
    if (ix == 4 && v.faceRecord) {
      for (int k = 0; k < 4; ++k)
        if (opt & (32u << k)) v.face[v.faceCount++] = b.rs();
    } else if (ix == 4 && (opt & 32)) {
      extrusion();
    }
    data = v;
  }
  // A 3-D line: its own z coordinates from release index 3 on, else optional ones.
  void line3d(DwgEntityData& data) {
    DwgLine l;
    if (ix >= 3) {
      b.point2(l.start);
      z(l.start[2]);
      b.point2(l.end);
      z(l.end[2]);
      if (opt & 1) extrusion();
    } else {
      b.point2(l.start);
      if (opt & 1) l.start[2] = b.rd();
      b.point2(l.end);
      if (opt & 2) l.end[2] = b.rd();
    }
    data = l;
  }
  // A 3-D face: four corners, and the invisible edges from release index 3 on.
  void face3d(DwgEntityData& data) {
    DwgCorners c;
    for (auto& p : c.p) {
      b.point2(p);
      if (ix >= 3) z(p[2]);
    }
    if (ix >= 3 && (opt & 1)) c.invisibleEdges = b.rs();
    if (ix < 3)
      for (int k = 0; k < 4; ++k)
        if (opt & (1u << k)) c.p[k][2] = b.rd();
    data = c;
  }
  // A dimension: its block, definition points, type, text and the reals of its release.
  void dimension(DwgEntityData& data) {
    DwgDimension m;
    m.block = static_cast<int16_t>(b.rs());
    b.point2(m.points[1]);
    if (ix >= 3) m.points[1][2] = b.rd();
    b.point2(m.points[2]);
    if (opt & 1) {
      b.point2(m.points[0]);
      m.insertionGiven = 1;
    }
    if (opt & 2) m.type = b.rc();
    if (opt & 4) m.text = b.counted(256);
    for (int k = 0; k < 3; ++k)
      if (opt & (8u << k)) {
        b.point2(m.points[3 + k]);
        if (ix >= 3) m.points[3 + k][2] = b.rd();
      }
    if (opt & 64) b.point2(m.points[6]);
    if (opt & 128) m.reals[0] = b.rd();
    if (opt & 256) m.reals[1] = b.rd();
    if (ix == 3) {
      if (opt & (1u << 13)) m.reals[2] = b.rd();
      if (opt & (1u << 14)) extrusion();
    } else if (ix == 4) {
      if (opt & (1u << 9)) m.reals[2] = b.rd();
      if (opt & (1u << 10)) m.reals[3] = b.rd();
      if (opt & (1u << 13)) m.reals[4] = b.rd();
      if (opt & (1u << 14)) extrusion();
      if (opt & (1u << 15)) m.style = b.rs();
    }
    data = m;
  }
  // A viewport: centre, size and id (its extended data was read before the body).
  void viewport(DwgEntityData& data) {
    DwgViewport& v = std::get<DwgViewport>(data);  // its extended data came first
    for (double& c : v.centre) c = b.rd();
    v.width = b.rd();
    v.height = b.rd();
    v.id = b.rs();
  }
};

struct BodyRow {
  uint16_t kind;
  void (Body::*read)(DwgEntityData&);
};

constexpr BodyRow kBodies[] = {
    {kLine, &Body::line},
    {kPoint, &Body::point},
    {kCircle, &Body::circle},
    {kShape, &Body::shape},
    {kText, &Body::text},
    {kArc, &Body::arc},
    {kTrace, &Body::corners},
    {kSolid, &Body::corners},
    {kBlock, &Body::block},
    {kInsert, &Body::insert},
    {kAttdef, &Body::attdef},
    {kAttrib, &Body::attrib},
    {kPolyline, &Body::polyline},
    {kVertex, &Body::vertex},
    {kLine3d, &Body::line3d},
    {kFace3d, &Body::face3d},
    {kDimension, &Body::dimension},
    {kViewport, &Body::viewport},
};

void Parser::readBody(uint16_t kind, uint8_t flags, uint16_t opt, DwgEntityHeader& eh, DwgEntityData& data) {
  Body body{b_, h_.index, flags, opt, eh};
  for (const BodyRow& row : kBodies) {
    if (row.kind == kind) {
      (body.*row.read)(data);
      return;
    }
  }
  data = std::monostate{};
}

Parser::Next Parser::readEntity(DwgEntityHeader& eh, DwgEntityData& data) {
  const int ix = h_.index;
  for (;;) {
    if (budget_ == 0) return Next::kEnd;
    --budget_;
    const size_t at = b_.pos();
    if (!blockMode_ && at >= h_.entEnd && at < h_.extraStart) return Next::kEnd;
    if (!b_.has(4)) return Next::kEnd;
    const uint8_t kindByte = b_.rc();
    const uint8_t flags = b_.rc();
    const uint16_t length = b_.rs();
    const int kind = kindByte & 0x7F;
    if (unsupportedKind(kind, ix)) return Next::kEnd;
    if (kind == kJump) {
      const uint32_t address = b_.rl();
      size_t target = 0;
      if (blockMode_) {
        target = static_cast<size_t>(h_.blkStart) + (address & 0x3FFFFFFu);
      } else {
        target = (address & 0x80000000u) != 0 ? static_cast<size_t>(h_.extraStart) + (address & 0x3FFFFFFu)
                                             : (address & 0x3FFFFFFu);
      }
      // A JUMP to a place this section already jumped to is a cycle.
      if (b_.failed() || !jumped_.insert(target).second) return Next::kEnd;
      b_.seek(target);
      if (b_.failed()) return Next::kEnd;
      continue;
    }
    eh = DwgEntityHeader{};
    eh.kind = static_cast<uint16_t>(kind);
    eh.deleted = (kindByte & 0x80) != 0;
    eh.linetype = ix == 4 ? 32767 : 256;
    eh.layer = static_cast<int16_t>(b_.rs());
    const uint16_t opt = b_.rs();
    uint8_t flags2 = 0;
    if (flags & 0x40) flags2 = b_.rc();
    data = std::monostate{};
    if (kind == kViewport) data = DwgViewport{};
    if (flags2 & 2) {
      eh.extendedData = 1;
      readExtendedData(static_cast<uint16_t>(kind), kind == kViewport ? &std::get<DwgViewport>(data) : nullptr);
    }
    if (flags & 1) {
      const uint8_t c = b_.rc();
      eh.colour = (c == 0 || c >= 255) ? 257 : c;
    }
    if (flags & 2) {
      if (ix == 4) {
        eh.linetype = static_cast<int16_t>(b_.rs());
      } else {
        const uint8_t t = b_.rc();
        eh.linetype = t > 254 ? 257 : t;
      }
    }
    if (flags & 4) {
      const bool ownZ = ix >= 3 && (kind == kLine || kind == kPoint || kind == kLine3d || kind == kFace3d);
      if (!ownZ) eh.elevation = b_.rd();
    }
    if (flags & 8) eh.thickness = b_.rd();
    if ((flags & 32) && (ix == 4 || (ix == 3 && !blockMode_))) {
      const uint8_t n = b_.rc();
      for (uint8_t k = 0; k < n; ++k) {
        const uint8_t v = b_.rc();
        if (n - k <= 8) eh.handle[8 - (n - k)] = v;
      }
      eh.handleLength = n;
    }
    if (ix == 4 && (flags2 & 4)) eh.paperSpace = (b_.rs() & 1) != 0 ? 1 : 0;
    readBody(static_cast<uint16_t>(kind), flags, opt, eh, data);
    if (b_.failed()) return Next::kEnd;
    // The record's length places the next record, whatever the fields
    // read; a length shorter than the fields read leaves the position after
    // them.
    const size_t next = at + length;
    if (next > b_.pos()) b_.seek(next);
    return Next::kEntity;
  }
}

int Parser::blocks() {
  const TableDesc& t = h_.block;
  if (t.size == 0) return 0;
  for (int32_t i = 0; i < t.count; ++i) {
    const uint64_t at = static_cast<uint64_t>(t.start) + static_cast<uint64_t>(i) * t.size;
    if (at + t.size > b_.size()) break;
    b_.seek(static_cast<size_t>(at));
    const size_t n = std::min<size_t>(t.size, kMaxTableRecord);
    std::array<uint8_t, kMaxTableRecord> rec{};
    for (size_t k = 0; k < n; ++k) rec[k] = b_.rc();
    const Rec x{rec.data(), n};
    DwgBlockRecord r;
    r.flags = x.u8(0);
    r.name = x.str(1, 33);
    r.anonymous = r.flags & 1;
    r.notUsed = (r.flags & 0x80) != 0;
    if (h_.index == 4) r.value = x.i16(33);
    int status = sink_.beginBlock(i, r);
    if (status != 0) return status;
    if (!r.notUsed || r.anonymous) {
      blockMode_ = true;
      jumped_.clear();
      b_.seek(static_cast<size_t>(h_.blkStart) + (x.u32(static_cast<size_t>(d())) & 0x3FFFFFFu));
      DwgEntityHeader eh;
      DwgEntityData data;
      // The block ends at its ENDBLK, or where the section cannot be read
      // further (an unsupported kind, the end of the file).
      while (!b_.failed() && readEntity(eh, data) == Next::kEntity) {
        if (eh.kind == kEndblk) break;
        if (!eh.deleted && !r.notUsed) {
          status = sink_.addBlockEntity(i, eh, data);
          if (status != 0) {
            blockMode_ = false;
            return status;
          }
        }
      }
      blockMode_ = false;
    }
    status = sink_.endBlock();
    if (status != 0) return status;
    tableProgress(38);
  }
  return 0;
}

int Parser::entityPass(bool viewports) {
  b_.seek(h_.entStart);
  jumped_.clear();
  sink_.viewportPass(viewports);
  DwgEntityHeader eh;
  DwgEntityData data;
  const int64_t span = static_cast<int64_t>(h_.entEnd) - h_.entStart;
  while (!b_.failed() && readEntity(eh, data) == Next::kEntity) {
    if (eh.deleted) continue;
    if (viewports && eh.kind != kViewport) continue;
    const int status = sink_.drawEntity(eh, data);
    if (status != 0) {
      sink_.viewportPass(false);
      return status;
    }
    if (!viewports && span > 0) {
      const int64_t p = std::clamp<int64_t>(static_cast<int64_t>(b_.pos()) - h_.entStart, 0, span);
      sink_.progress(static_cast<int>(25 + 75 * p / span));
    }
  }
  sink_.viewportPass(false);
  return 0;
}

int Parser::walk() {
  int status = sink_.beginDrawing(h_.vars);
  if (status != 0) return status;
  tableTotal_ = 38LL * h_.block.count + 45LL * h_.layer.count + 204LL * h_.style.count + 220LL * h_.ltype.count +
                151LL * h_.view.count + 108LL * h_.ucs.count + 252LL * h_.vport.count + 323LL * h_.dimstyle.count;
  if ((status = walkTable(h_.layer, 45, &Parser::layerRecord)) != 0) return status;
  if ((status = walkTable(h_.style, 204, &Parser::styleRecord)) != 0) return status;
  if ((status = walkTable(h_.vport, 252, &Parser::ignoredRecord)) != 0) return status;
  if ((status = walkTable(h_.ucs, 108, &Parser::ignoredRecord)) != 0) return status;
  if ((status = walkTable(h_.ltype, 220, &Parser::ltypeRecord)) != 0) return status;
  if ((status = walkTable(h_.view, 151, &Parser::ignoredRecord)) != 0) return status;
  if ((status = walkTable(h_.dimstyle, 323, &Parser::ignoredRecord)) != 0) return status;
  if ((status = blocks()) != 0) return status;
  if (h_.vars.tileMode == 0 && (status = entityPass(true)) != 0) return status;
  if ((status = sink_.setupViewports()) != 0) return status;
  if ((status = entityPass(false)) != 0) return status;
  sink_.progress(100);
  return 0;
}

}  // namespace

int probeOld(const uint8_t* data, size_t size, DwgHeaderVars* header) {
  FileHeader h;
  if (!readHeader(data, size, h)) return 0;
  if (header != nullptr) *header = h.vars;
  return 1;
}

int parseOld(const uint8_t* data, size_t size, DwgSink& sink) {
  FileHeader h;
  if (!readHeader(data, size, h)) return -1;
  Parser p(data, size, h, sink);
  return p.walk();
}

}  // namespace tarvex::dwg
