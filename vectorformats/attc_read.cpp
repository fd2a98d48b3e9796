/* The Auto-trol ATTC reader: drawings of SUN, VAX, Apollo and HP-PA
 * machines (the machine name of the header decides the byte order) held in
 * a chain of 6144-byte blocks. Polylines, polygons with holes and texts are
 * put on numbered CAD layers whose numbers give their colours; the layers
 * used become CAD layer objects, and the drawing transform goes back to the
 * caller. */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "reader_frame.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_properties.h"

namespace tarvex::vec {
namespace {

// Reads a whole drawing from memory and turns its records into polylines, polygons and texts. The
// run goes from the header, which sets the byte order that later number reads depend on, to the
// first block of the chain, whose head gives the starting drawing values. Records are then taken
// one by one: some change the held layer, line or font, and the geometry records after them draw
// with what is held. Finished elements pass through one method that stamps the layer and notes it
// as used, and the CAD layers are made from those notes once reading has ended.
constexpr double kPiAttc = 3.1415926534;
constexpr int64_t kBlockSize = 6144;
// Points taken from one record. Further points are left out, but the record's end still counts
// them, so the next record is found.
constexpr int kMaxPoints = 41;
// The outer ring counts as one of these, which leaves nineteen holes.
constexpr int kMaxRings = 20;
constexpr int kLayers = 251;  // layers 0 to 250
// Being positive, this result still passes the result >= 0 test in run, so the elements put before
// the bad text keep their layers and the read counts as succeeded.
constexpr int32_t kBadTextCount = 111;
// Compared as plain bytes, because the byte order is not yet known when it is looked for.
constexpr uint8_t kPrefix[4] = {0x12, 0x34, 0x56, 0x78};

// The layer palette: the fixed first entries, then the same sixteen again.
struct Palette {
  uint8_t p[kLayers][3];
  // Filled at compile time by the index modulo 16: layer 16 repeats entry 0, and layer 250 takes
  // entry 10, which is 80, 0, 0.
  constexpr Palette() : p{} {
    constexpr uint8_t first[16][3] = {{100, 40, 50}, {0, 100, 100}, {100, 60, 0}, {100, 100, 0},
                                      {80, 0, 0},    {0, 100, 0},   {100, 40, 50}, {0, 100, 100},
                                      {100, 60, 0},  {100, 100, 0}, {80, 0, 0},    {0, 100, 0},
                                      {100, 20, 25}, {40, 40, 100}, {0, 0, 0},     {0, 100, 100}};
    for (int i = 0; i < kLayers; ++i)
      for (int k = 0; k < 3; ++k) p[i][k] = first[i % 16][k];
  }
};
constexpr Palette kPalette;

// Layers outside 0 to 250, such as the -1 that layerOf can give, are white. The table bytes go to
// rgb last one first, so layer 4 becomes rgb(0, 0, 80).
uint32_t layerColour(int layer) {
  if (layer < 0 || layer >= kLayers) return rgb(255, 255, 255);
  const uint8_t* e = kPalette.p[layer];
  return rgb(e[2], e[1], e[0]);
}

// Values up to 2 are negated and larger ones lose 5, so -7 and 12 both mean layer 7. Results
// outside -1 to 250 fall back to layer 1: 300 gives 295 and so 1. The 64-bit step keeps the
// negation of the smallest int32 from overflowing.
int layerOf(int32_t v) {
  const int64_t layer = v <= 2 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v) - 5;
  return layer < -1 || layer > 250 ? 1 : static_cast<int>(layer);
}

// End is the normal finish and leaves run's result at 0; BadText, Damaged and PutFailed are each
// turned into a result of their own.
enum class Stop { Go, End, BadText, Damaged, PutFailed };

class AttcReader {
 public:
  AttcReader(ReadSession& s, std::vector<uint8_t> data) : s_(s), d_(std::move(data)) {}
  int32_t run(void** slot, void* layer);

 private:
  // Numbers at a position of the file, in the machine's byte order.
  bool has(int64_t at, int64_t n) const {
    // Compares n with the bytes left instead of adding it to the position. With n = 0 it asks
    // whether a position lies in the file or exactly at its end, which is how record ends are
    // checked.
    return at >= 0 && n >= 0 && at <= static_cast<int64_t>(d_.size()) && n <= static_cast<int64_t>(d_.size()) - at;
  }
  // Leaves the least significant byte first in b, which the float readers copy straight into a
  // number. It checks nothing itself, so callers must have passed has() for the same n bytes.
  void order(uint8_t* b, int n, int64_t at) const {
    std::memcpy(b, d_.data() + at, n);
    if (bigEndian_) std::reverse(b, b + n);
  }
  // A position outside the file reads as 0, so optional fields can be read without a check of
  // their own.
  int32_t i32(int64_t at) const {
    if (!has(at, 4)) return 0;
    uint8_t b[4];
    order(b, 4, at);
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  double f32(int64_t at) const {
    if (!has(at, 4)) return 0;
    uint8_t b[4];
    order(b, 4, at);
    float f;
    std::memcpy(&f, b, 4);
    // NaN and infinity become 0 here, so no coordinate starts out non-finite.
    return std::isfinite(f) ? f : 0.0;
  }
  double f64(int64_t at) const {
    if (!has(at, 8)) return 0;
    uint8_t b[8];
    order(b, 8, at);
    double f;
    std::memcpy(&f, b, 8);
    return std::isfinite(f) ? f : 0.0;
  }
  // A float of the record's kind: 32 bits for odd codes, 64 for even ones.
  double real(int64_t& at) {
    // Depends on wide_, which record sets from the code before it calls a handler, and moves the
    // position on by the size read.
    const double v = wide_ ? f64(at) : f32(at);
    at += wide_ ? 8 : 4;
    return v;
  }
  struct Pt {
    double x, y;
  };
  // Steps over three numbers but reads two: 24 bytes for 64-bit values, 12 for 32-bit ones.
  Pt point(int64_t& at) {
    Pt p{};
    if (wide_) {
      p.x = f64(at);
      p.y = f64(at + 8);
      at += 24;
    } else {
      p.x = f32(at);
      p.y = f32(at + 4);
      at += 12;
    }
    return p;
  }
  // Block 2 starts at byte 1024 and block 3 at 7168, plus the prefix. Block 1 would come out
  // negative, which has() refuses.
  int64_t blockStart(int64_t b) const { return kBlockSize * b - 11264 + base_; }
  bool header();
  // From block b on to the first block whose continuation flag is 0.
  bool settle(int64_t b);
  bool nextBlock(bool& ended);
  void drawingValues();
  Stop record();
  Stop lineFont(int64_t at, int32_t length, int64_t& end);
  // Allows one drawing unit around the extent: with x from 0 to 100, values from -1 to 101 pass.
  bool inside(Pt p) const {
    return p.x >= xLow_ - 1 && p.x <= xHigh_ + 1 && p.y >= yLow_ - 1 && p.y <= yHigh_ + 1;
  }
  MplPoint work(Pt p) const;
  Stop keep(ElementRecord* e);
  Stop poly(int64_t at, int32_t length, int64_t& end);
  Stop text(int64_t at, int64_t& end);
  Stop polygonPart(int64_t at, int32_t length, int64_t& end);
  void makeCadLayers();

  ReadSession& s_;
  std::vector<uint8_t> d_;
  // Bytes before the header, 0 or 16. Header and block offsets are counted from here.
  int64_t base_ = 0;
  bool bigEndian_ = false;
  int32_t kind_ = 0;  // the header kind K
  int64_t first_ = 0;
  double xLow_ = 0, yLow_ = 0, xHigh_ = 0, yHigh_ = 0;
  // Set by run before the first record. It points at the caller's context or at the one run made,
  // and the class does not free it on destruction.
  ACADinfo* ctx_ = nullptr;
  bool fit_ = false;

  // The block being read and the read position.
  int64_t block_ = 0;
  int64_t pos_ = 0;
  // Numbers of the blocks already met, including those passed over on the way, so that a chain
  // that loops comes to an end.
  std::set<int64_t> visited_;
  bool wide_ = false;

  // Drawing state.
  int layer_ = 1;
  double textHeight_ = 0, styleValue_ = 0;
  int32_t fontNumber_ = 0;
  std::string fontName_;
  // -1 means that no width is given, and elements then keep width 0.
  double lineWidth_ = -1.0;
  // Kind 2 gives elements style 1; kinds 1 and 3 give style 0.
  int lineKind_ = 1;
  bool haveSize_ = false;
  // Size of the last text that set it. Texts of nearly the same height take this width again.
  double rememberedW_ = 0, rememberedH_ = 0;
  bool used_[kLayers] = {};
  // The polygon being assembled.
  bool polygonOpen_ = false;
  // The layer held when the polygon began. A layer record between its parts does not change it.
  int polygonLayer_ = 1;
  // Points of the rings one after another. The counts in rings_ divide them, so the two must grow
  // together.
  std::vector<MplPoint> polygonPoints_;
  std::vector<uint16_t> rings_;
};

// Must succeed before other numbers are read, since it fixes base_ and bigEndian_. An unknown
// machine name fails the read, as its byte order cannot be told.
bool AttcReader::header() {
  if (d_.size() >= 4 && std::memcmp(d_.data(), kPrefix, 4) == 0) base_ = 16;
  // Covers the fields read below, the last of which ends at byte 224, so none of them silently
  // turns into 0.
  if (!has(base_, 244)) return false;
  // One byte longer than the field and zeroed, so the name is terminated even when it fills all 32
  // bytes.
  char machine[33] = {};
  std::memcpy(machine, d_.data() + base_ + 36, 32);
  if (strncasecmp(machine, "SUN", 3) == 0 || strncasecmp(machine, "APOLLO", 6) == 0 ||
      strncasecmp(machine, "HPPA", 4) == 0)
    bigEndian_ = true;
  else if (strncasecmp(machine, "VAX", 3) == 0)
    bigEndian_ = false;
  else
    return false;
  kind_ = i32(base_ + 76);
  first_ = i32(base_ + 112);
  xLow_ = f64(base_ + 184);
  yLow_ = f64(base_ + 192);
  xHigh_ = f64(base_ + 208);
  yHigh_ = f64(base_ + 216);
  return true;
}

// Follows the link in a block's first word while the flag at offset 8 is not 0, then sets the read
// position behind that block's head. False means the chain is broken.
bool AttcReader::settle(int64_t b) {
  // A block met twice, or one outside the file, ends the chain.
  for (;;) {
    const int64_t at = blockStart(b);
    if (!has(at, 12) || !visited_.insert(b).second) return false;
    if (i32(at + 8) == 0) {
      block_ = b;
      // The head is 496 bytes for kind 120 and 1040 otherwise. The difference of 544 is the shift
      // drawingValues applies.
      pos_ = at + (kind_ == 120 ? 496 : 1040);
      return true;
    }
    b = i32(at);
  }
}

// Tells a proper end from damage: a link below 1 sets ended and returns true, while a link that
// leads nowhere usable returns false.
bool AttcReader::nextBlock(bool& ended) {
  const int32_t next = i32(blockStart(block_));
  if (next < 1) {
    ended = true;
    return true;
  }
  return settle(next);
}

// Run once, on the first block settled on. Later blocks do not reset the values, so what records
// have changed carries over block borders.
void AttcReader::drawingValues() {
  const int64_t at = blockStart(block_);
  const int64_t d = kind_ == 120 ? 0 : 544;
  layer_ = layerOf(i32(at + 16));
  textHeight_ = f64(at + 24);
  styleValue_ = f64(at + 48);
  fontNumber_ = i32(at + 64);
  if (has(at + 68, 8)) fontName_.assign(reinterpret_cast<const char*>(d_.data() + at + 68), 8);
  // Cuts the name at its first zero byte; a name filling all eight bytes stays whole.
  fontName_ = fontName_.substr(0, strnlen(fontName_.c_str(), fontName_.size()));
  lineWidth_ = f64(at + 76);
  const int32_t flags = i32(at + 388 + d);
  // 0x1000 is tested first here, so flags 0x1400 give kind 3, whereas lineFont tests 0x400 first
  // and gives 2.
  lineKind_ = (flags & 0x1000) != 0 ? 3 : (flags & 0x400) != 0 ? 2 : 1;
}

// Gives 4096ths of a dot with y turned over. With scale 2, offset 100 and y = 30, the fitted form
// gives 40 dots and the other -160 dots, each times 4096.
MplPoint AttcReader::work(Pt p) const {
  const double sx = ctx_->xScale, sy = ctx_->yScale, ox = ctx_->xOffset, oy = ctx_->yOffset;
  const double x = (sx * p.x + ox) * 4096;
  const double y = fit_ ? (oy - sy * p.y) * 4096 : -(sy * p.y + oy) * 4096;
  return {trunc32(x), trunc32(y)};
}

// The common last step of polylines, polygons and texts. It stamps the held layer_, so a caller
// wanting another layer must set layer_ first.
Stop AttcReader::keep(ElementRecord* e) {
  EEL_SetObjectFlags(e, 0x4001);
  e->flags = (e->flags & ~(ELF_SELECTED | ELF_DELETED)) | ELF_VISIBLE;
  // The element's layer is a single byte, so layer -1 is stored as 255.
  e->cadLayer = layer_ < 0 || layer_ > 256 ? 255 : static_cast<uint8_t>(layer_);
  ElementRecord* put = EEL_PutObject(s_.desc->root, e, nullptr);
  if (put == nullptr) {
    efl_NoteMissingItem(MSG_OBJECTS_NOT_SAVED, "");
    return Stop::PutFailed;
  }
  put->cadLayer = e->cadLayer;
  // Marked only after the element went in, so that makeCadLayers creates no layer for a failed
  // put.
  if (layer_ >= 0 && layer_ < kLayers) used_[layer_] = true;
  return Stop::Go;
}

Stop AttcReader::poly(int64_t at, int32_t length, int64_t& end) {
  // The length counts 4-byte words and a point takes three of them, or six when wide: length 12
  // means 4 points, or 2 wide ones.
  const int64_t n = length > 0 ? (wide_ ? length / 6 : length / 3) : 0;
  const int64_t size = wide_ ? 24 : 12;
  if (!has(at, n * size)) return Stop::End;
  // Set before the early returns below, so a record that draws nothing is still stepped over.
  end = at + n * size;
  if (n == 1) return Stop::Go;
  int kept = 0;
  for (int64_t i = 0; i < n && i < kMaxPoints; ++i) {
    const Pt p = point(at);
    // A point outside the extent is left out and its neighbours are joined directly. The work
    // buffer is shared with other reads of this session, so it is filled afresh here.
    if (inside(p)) s_.points[kept++] = work(p);
  }
  if (kept < 2) return Stop::Go;
  PolylineElement e{};
  e.hdr.type = ELT_POLYLINE;
  e.points = s_.points;
  e.count = static_cast<uint32_t>(kept);
  e.width.unit = MPL_UNIT_DOTS;
  // Scaled to dots and cut to a whole number: width 1.5 at scale 3 gives 4.
  if (lineWidth_ != -1.0) e.width.value = std::trunc(ctx_->xScale * lineWidth_);
  if (!std::isfinite(e.width.value)) e.width.value = 0;
  e.style = lineKind_ == 2 ? 1u : 0u;
  e.colour = layerColour(layer_);
  EGF_CalcPolylineMer(&e.hdr, s_.map);
  return keep(&e.hdr);
}

// A polygon is spread over several records, told apart by their first word: 1 begins, 2 opens a
// hole, 3 adds points, 4 finishes. The members hold it in between, and parts that come while none
// is open are stepped over.
Stop AttcReader::polygonPart(int64_t at, int32_t length, int64_t& end) {
  if (!has(at, 4)) return Stop::End;
  const int32_t part = i32(at);
  at += 4;
  const int64_t size = wide_ ? 24 : 12;
  switch (part) {
    case 1: {  // begin
      if (!has(at, 40 + size)) return Stop::End;
      // The 40 bytes and the one point after the part word are skipped without being used.
      end = at + 40 + size;
      // A begin while another polygon is open throws away what that one had gathered.
      polygonOpen_ = true;
      polygonLayer_ = layer_;
      polygonPoints_.clear();
      rings_.assign(1, 0);
      return Stop::Go;
    }
    case 2:  // a hole begins
      end = at;
      // Rings beyond the twentieth are counted and dropped at the end.
      if (polygonOpen_) rings_.push_back(0);
      return Stop::Go;
    case 3: {  // points of the current ring
      // The part word is included in the length and is taken off first: length 13 gives 12 words,
      // so 4 points, or 2 wide ones.
      const int64_t n = length > 1 ? (wide_ ? (length - 1) / 6 : (length - 1) / 3) : 0;
      if (!has(at, n * size)) return Stop::End;
      end = at + n * size;
      if (!polygonOpen_ || static_cast<int>(rings_.size()) > kMaxRings) return Stop::Go;
      for (int64_t i = 0; i < n && i < kMaxPoints; ++i) {
        const Pt p = point(at);
        // The point was already read, so skipping it keeps the position in step. Only a stored
        // point raises the ring's count.
        if (!inside(p) || static_cast<int>(polygonPoints_.size()) >= kWorkPoints) continue;
        polygonPoints_.push_back(work(p));
        ++rings_.back();
      }
      return Stop::Go;
    }
    case 4: {  // end: the polygon with all its rings
      end = at;
      if (!polygonOpen_) return Stop::Go;
      polygonOpen_ = false;
      // The rings cut off here took no points, so the remaining counts still add up to the number
      // of points.
      if (static_cast<int>(rings_.size()) > kMaxRings) rings_.resize(kMaxRings);
      std::vector<uint16_t> rings;
      // Rings whose points all fell outside the extent would be empty and are left out; the sum of
      // the counts does not change.
      for (uint16_t r : rings_)
        if (r > 0) rings.push_back(r);
      if (polygonPoints_.empty()) return Stop::Go;
      PolygonElement e{};
      e.hdr.type = ELT_POLYGON;
      e.points = polygonPoints_.data();
      e.count = static_cast<uint32_t>(polygonPoints_.size());
      // A single ring needs no size table. The element borrows both vectors, which must therefore
      // live until keep has returned.
      if (rings.size() >= 2) {
        e.ringCount = static_cast<uint32_t>(rings.size());
        e.ringSizes = rings.data();
      }
      e.width.unit = MPL_UNIT_DOTS;
      if (lineWidth_ != -1.0) e.width.value = std::trunc(ctx_->xScale * lineWidth_);
      if (!std::isfinite(e.width.value)) e.width.value = 0;
      e.style = kClosed | kFillOn | (lineKind_ == 2 ? 1u : 0u);
      e.lineColour = e.fillColour = layerColour(polygonLayer_);
      EGF_CalcPolygonMer(&e.hdr, s_.map);
      const int saved = layer_;
      // keep reads layer_, so the polygon's own layer is put in for the call and the held one
      // restored after it.
      layer_ = polygonLayer_;
      const Stop st = keep(&e.hdr);
      layer_ = saved;
      return st;
    }
    default: return Stop::End;
  }
}

Stop AttcReader::lineFont(int64_t at, int32_t length, int64_t& end) {
  const int64_t start = at;
  // The fields read next take 4 + 8 + 8 = 20 bytes, or 8 + 16 + 8 = 32 when wide.
  if (!has(at, wide_ ? 32 : 20)) return Stop::End;
  lineWidth_ = real(at);
  at += wide_ ? 16 : 8;  // skipped
  at += 8;               // the line-font name
  int32_t flags = 0;
  // Short records carry no flags. They stay 0, which makes the line kind 1.
  if (length > 8) {
    flags = i32(at);
    at += 4;
  } else if (wide_) {
    at += 4;
  }
  lineKind_ = (flags & 0x400) != 0 ? 2 : (flags & 0x1000) != 0 ? 3 : 1;
  if (flags == 0 || lineKind_ == 1) {
    // Nothing more is read: the record ends where its length says, or
    // after the fields read when that is further.
    end = std::max(at, start + static_cast<int64_t>(std::max(length, 0)) * 4);
    if (!has(end, 0)) return Stop::End;
    return Stop::Go;
  }
  if ((flags & 0x80) != 0) at += 8;
  if ((flags & 0x100) != 0) at += 4;
  if (lineKind_ == 2) {
    // A count followed by that many 4-byte values: n = 3 moves on 4 + 12 bytes. Kind 3 below has a
    // count of single bytes instead.
    const int32_t n = i32(at);
    at += 4;
    if (n > 0) at += static_cast<int64_t>(n) * 4;
  } else {
    const int32_t m = i32(at);
    at += 4;
    if (m >= 1) at += m;
  }
  if (!has(at, 0)) return Stop::End;
  end = at;
  return Stop::Go;
}

// Works out size, angle and position from a matrix and two points, since the record holds no plain
// height or width. It uses the font and text height last set.
Stop AttcReader::text(int64_t at, int64_t& end) {
  const int64_t fixed = wide_ ? 152 : 76;
  if (!has(at, fixed + 4)) return Stop::End;
  double m[12];
  for (double& v : m) v = real(at);
  const Pt p1 = point(at);
  const Pt p2 = point(at);
  at += 4;
  const int32_t n = i32(at);
  at += 4;
  // Stops the whole read with kBadTextCount, as the next record could not be located from such a
  // count.
  if (n < 0 || n > 256) return Stop::BadText;
  // Characters fill whole 4-byte words and at least one: 5 take 8 bytes, 0 take 4.
  const int64_t room = std::max<int64_t>(4, (n + 3) / 4 * 4);
  if (!has(at, room)) return Stop::End;
  end = at + room;
  // The characters, with every "<...>" span and every '@' removed.
  std::string raw(reinterpret_cast<const char*>(d_.data() + at), static_cast<size_t>(n));
  // AB<U>C@ becomes ABC. A '<' without a later '>' stays as text.
  std::string noSpans;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '<') {
      const size_t close = raw.find('>', i + 1);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    noSpans.push_back(raw[i]);
  }
  std::string chars;
  for (char c : noSpans)
    if (c != '@') chars.push_back(c);
  const auto count = static_cast<double>(chars.size());

  // The font and what the translation makes of it.
  std::string face = fontName_;
  while (!face.empty() && face.back() == ' ') face.pop_back();
  if (face == "helv") face = "helv_";
  uint32_t flags = 0;
  float xScale = 1, yScale = 1;
  char target[40] = "";
  double widthFactor = 1.0;
  // Only the width factor and the flags of the translation are used; the element keeps the name
  // looked up.
  if (CFG_GlobalFontXlat(face.c_str(), target, &xScale, &yScale, &flags) != 0) {
    widthFactor = xScale;
  } else {
    flags = 0;
  }
  if (styleValue_ > 0) flags = 128;

  // Direction of (M1, -M4) in degrees.
  const double m1 = std::fabs(m[0]) <= 0.000001 ? 0 : m[0];
  const double m4 = std::fabs(m[3]) <= 0.000001 ? 0 : m[3];
  double a = 0;
  // Exact quarter turns are set directly, so rounding in atan2 cannot push them off the cases
  // tested below. M1 = 0 with M4 = 1 gives 270; M1 = 1 with M4 = -1 goes through atan2 and gives
  // about 45.
  if (m4 == 0) a = m1 > 0 ? 0 : 180;
  else if (m1 == 0) a = m4 > 0 ? 270 : 90;
  else if (std::fabs(m4 / m1) < 0.0001) a = m1 > 0 ? 0 : 180;
  else {
    a = std::atan2(-m4, m1) * 180 / kPiAttc;
    if (a < 0) a += 360;
    if (a >= 360) a -= 360;
  }
  const double ar = a * kPiAttc / 180;
  // Splits the line between the points into parts along and across the text direction. At angle 0,
  // points (0, 0) and (30, 10) give along 30 and across 10.
  const double d = std::hypot(p2.x - p1.x, p2.y - p1.y);
  const double b = std::atan2(p2.y - p1.y, p2.x - p1.x);
  const double across = std::fabs(d * std::sin(ar - b));
  const double along = std::fabs(d * std::cos(ar - b));
  double h = 0;
  if (across != 0) {
    const double t = textHeight_;
    // With across 10, a held height of 10.05 is near enough and is used, while a held 5 gives 8.
    h = std::fabs(t - across) <= 0.1 && 0.3 * across <= t ? t : 0.8 * across;
  }
  // An equal share of nine tenths of the length, but no wider than high: 5 characters over 30
  // units at height 8 give 5.4 before the font's factor.
  double w = count == 0 ? 0 : std::min(0.9 * along / count, h) * widthFactor;
  if (!haveSize_ || std::fabs(h - rememberedH_) > 0.1) {
    haveSize_ = true;
    rememberedW_ = w;
    rememberedH_ = h;
  } else {
    w = rememberedW_;
  }
  // Moves the first point by the height at right angles to the direction; at angle 0 only y grows.
  const Pt at1{p1.x - h * std::sin(ar), p1.y + h * std::cos(ar)};
  const double sx = ctx_->xScale, sy = ctx_->yScale;
  const int q = static_cast<int>(a);
  double w2 = 0, h2 = 0;
  // At a quarter turn the letters' width runs along y, so the two scales change places. Other
  // angles combine both scales.
  if (q == 0 || q == 180) {
    w2 = sx * w;
    h2 = sy * h;
  } else if (q == 90 || q == 270) {
    w2 = sy * w;
    h2 = sx * h;
  } else {
    w2 = std::hypot(sx * w * std::cos(ar), sy * w * std::sin(ar));
    h2 = std::hypot(sx * h * std::sin(ar), sy * h * std::cos(ar));
  }
  // Points in line with the text direction leave no height, and such a text is passed over without
  // an error.
  if (!std::isfinite(h2) || h2 == 0) return Stop::Go;
  const std::string utf8 = cp1252ToUtf8(chars);
  std::string text = utf8;
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.attr.colour = layerColour(layer_);
  std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", face.c_str());
  e.attr.typeface = flags;
  e.attr.height = Measurement{MPL_UNIT_DOTS, std::fabs(std::trunc(h2))};
  e.attr.width = Measurement{MPL_UNIT_DOTS, std::isfinite(w2) ? std::fabs(std::trunc(w2)) : 0.0};
  // Held in tenths of a degree, so 45 becomes 450.
  e.attr.rotation = trunc32(a * 10);
  e.attr.justification = 0;
  e.position = work(at1);
  e.text = text.data();
  EGF_CalcTextMer(&e.hdr, s_.map);
  return keep(&e.hdr);
}

// Reads one record: a 16-byte head with code and length, then the body. Running out of file or
// meeting a code outside 0 to 110 is a normal end, not damage.
Stop AttcReader::record() {
  if (!has(pos_, 16)) return Stop::End;
  const int32_t code = i32(pos_);
  const int32_t length = i32(pos_ + 4);
  const int64_t body = pos_ + 16;
  if (code < 0 || code > 110) return Stop::End;
  wide_ = code % 2 == 0;
  // Used as it stands for codes without a handler, so unknown records are skipped by their length.
  // The other cases replace it by what they found.
  int64_t end = body + static_cast<int64_t>(length) * 4;
  Stop st = Stop::Go;
  switch (code) {
    case 0: {
      bool ended = false;
      if (!nextBlock(ended)) return Stop::Damaged;
      // Returns at once because settle has already moved pos_ into the new block; the end worked
      // out above belongs to the old one.
      return ended ? Stop::End : Stop::Go;
    }
    case 3:
    case 4: {
      bool ended = false;
      if (!nextBlock(ended)) return Stop::Damaged;
      return ended ? Stop::End : Stop::Go;
    }
    case 51:
    case 52: {
      int64_t at = body;
      // Narrow, the fields take 4 + 8 + 4 + 4 + 4 + 8 = 32 bytes; wide, 8 + 16 + 8 + 8 + 4 + 8 =
      // 52.
      if (!has(at, wide_ ? 52 : 32)) return Stop::End;
      textHeight_ = real(at);
      at += wide_ ? 16 : 8;
      styleValue_ = real(at);
      at += wide_ ? 8 : 4;
      fontNumber_ = i32(at);
      at += 4;
      // The first word of the name field, leading blanks passed over; a
      // field of blanks keeps the name held.
      std::string field(reinterpret_cast<const char*>(d_.data() + at), 8);
      field = field.substr(0, strnlen(field.c_str(), 8));
      const size_t from = field.find_first_not_of(' ');
      if (from != std::string::npos) {
        const size_t to = field.find(' ', from);
        fontName_ = field.substr(from, to == std::string::npos ? std::string::npos : to - from);
      }
      end = at + 8;
      break;
    }
    case 53:
    case 54: st = lineFont(body, length, end); break;
    case 57:
    case 58:
      if (!has(body, 4)) return Stop::End;
      layer_ = layerOf(i32(body));
      end = body + 4;
      break;
    case 101:
    case 102: st = poly(body, length, end); break;
    case 103:
    case 104: end = body + 4 + (wide_ ? 24 : 12); break;
    case 105:
    case 106: st = text(body, end); break;
    case 109:
    case 110: st = polygonPart(body, length, end); break;
    default: break;
  }
  if (st != Stop::Go) return st;
  // A negative length would lead backwards. Refusing it means each record moves on by at least its
  // 16-byte head, so the loop in run must finish.
  if (end < body || !has(end, 0)) return Stop::End;
  pos_ = end;
  return Stop::Go;
}

// Makes a layer object for each layer that got an element. Without memory for the table it leaves
// the layers unmade and the elements as they are.
void AttcReader::makeCadLayers() {
  EdtDesc* desc = s_.desc;
  int highest = -1;
  for (int i = 0; i < kLayers; ++i)
    if (used_[i]) highest = i;
  if (highest < 0) return;
  // Layer numbers index this table directly, so a missing or shorter one is replaced by one of 256
  // entries with the old entries carried over.
  if (desc->cadLayers == nullptr || desc->cadLayerCount < 256) {
    auto* table = static_cast<void**>(RMM_CallocName(256, sizeof(void*), __FILE__, __LINE__));
    if (table == nullptr) return;
    if (desc->cadLayers != nullptr) {
      for (uint32_t i = 0; i < desc->cadLayerCount && i < 256; ++i) table[i] = desc->cadLayers[i];
      RMM_Free(desc->cadLayers);
    }
    desc->cadLayers = table;
  }
  for (int i = 0; i <= highest; ++i) {
    // A layer that already exists in the description keeps its name and colour.
    if (!used_[i] || desc->cadLayers[i] != nullptr) continue;
    char name[16];
    std::snprintf(name, sizeof name, " %d", i);
    desc->cadLayers[i] = eel_CreateCadLayer(name, layerColour(i), CAD_COLOUR_UNSET);
  }
  // Covers the highest layer used and does not shrink a larger count.
  desc->cadLayerCount = std::max<uint32_t>(desc->cadLayerCount, static_cast<uint32_t>(highest + 1));
}

// Drives the read. On return *slot holds the transform used, so the caller can lay other things
// over the drawing; a context made here is freed when there is no slot to take it.
int32_t AttcReader::run(void** slot, void* layer) {
  if (!header()) return EFL_ERR_DAMAGED;
  // The transform: the caller's context, or one made from the extent.
  ACADinfo* given = slot != nullptr ? static_cast<ACADinfo*>(*slot) : nullptr;
  ACADinfo* made = nullptr;
  if (given != nullptr) {
    ctx_ = given;
    fit_ = given->autoTrolDc == 1;
    if (fit_) {
      // A fitted drawing lies over a loaded raster, so the elements take that raster's resolution.
      if (void* raster = COM_GetLoadedRaster(layer)) {
        const auto* rasterMap = tarvex::tslViewGet<VPROP_MAP>(nullptr, raster);
        if (rasterMap != nullptr && s_.map != nullptr)
          MPL_SetElemMap(MPL_GetXres(rasterMap), MPL_GetYres(rasterMap), 0, 0, s_.map);
      }
    }
  } else {
    made = EFL_CreateACADinfo(layer, EFC_ATTC);
    if (made == nullptr) return EFL_ERR_MEMORY;
    // The extent must be in place before the transform is calculated, as it is the drawing's only
    // measure handed to that call.
    made->extMinX = xLow_;
    made->extMinY = yLow_;
    made->extMaxX = xHigh_;
    made->extMaxY = yHigh_;
    efl_CalcImportTransform(layer, made, EFC_ATTC);
    if (s_.map != nullptr) MPL_SetElemMap(1200, 1200, 0, 0, s_.map);
    ctx_ = made;
  }
  int32_t result = 0;
  if (!settle(first_)) {
    result = EFL_ERR_DAMAGED;
  } else {
    drawingValues();
    for (;;) {
      const Stop st = record();
      s_.showProgress(pos_ - base_, true);
      if (st == Stop::Go) continue;
      if (st == Stop::BadText) result = kBadTextCount;
      if (st == Stop::Damaged) result = EFL_ERR_DAMAGED;
      if (st == Stop::PutFailed) result = -1;
      break;
    }
  }
  // Both a normal end and the bad-text result come through here; a failed put, being -1, does not.
  if (result >= 0) {
    makeCadLayers();
    s_.succeed(EFC_ATTC);
  }
  if (made != nullptr) {
    if (slot != nullptr) *slot = made;
    else RMM_Free(made);
  }
  return result;
}

}  // namespace
}  // namespace tarvex::vec

using namespace tarvex::vec;

extern "C" {

TARVEX_API int32_t EFL_ReadATTCFile(void* layer, void** cad, Stream* stream) {
  ReadSession s(layer, "attcread");
  if (s.busy()) return kBusy;
  if (!s.haveTarget()) return EFL_ERR_NOTARGET;
  if (stream == nullptr) return EFL_ERR_DAMAGED;
  if (!s.measureAndCheck(stream)) return EFL_ERR_MEMORY;
  if (!s.allocWork()) return EFL_ERR_MEMORY;
  efl_ResetMissingItems();
  char status[81] = "";
  MSG_LoadString(MSG_ATTC_READING, status, sizeof status);
  efl_StatusMsg(status);
  s.loadProgress(MSG_ATTC_READ_PROGRESS, s.size);
  // The whole drawing is held: its blocks are visited in the chain's order.
  std::vector<uint8_t> data(static_cast<size_t>(s.size));
  // A short read leaves no bytes at all, so the header check fails and the result is
  // EFL_ERR_DAMAGED.
  if (s.size > 0 && FLR_Read(stream, data.data(), static_cast<uint32_t>(s.size)) != static_cast<int32_t>(s.size))
    data.clear();
  AttcReader reader(s, std::move(data));
  const int32_t result = reader.run(cad, layer);
  s.logAndClear();
  return result;
}

}  // extern "C"
