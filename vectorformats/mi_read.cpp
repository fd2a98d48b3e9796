/* The MI (model interface) reader: a line-oriented text drawing of parts,
 * each a list of numbered records placed into other parts by placement
 * matrices. The reader walks the record groups, reads every part once per
 * placement, maps drawing coordinates onto the page, installs its nine line
 * styles, puts one or more elements per drawn record (lines, arcs, circles,
 * polylines, markers, leaders, balloons, filled areas, texts, dimensions) and
 * turns the drawing's layers that received elements into CAD layer objects.
 *
 * Every count, number and index of the file is checked against the tables
 * sized from the part directory and against the size of the file; a file
 * that ends inside a group, a marker that is missing or a value beyond a
 * table ends the read with the format error. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "reader_frame.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace tarvex::vec {
namespace {

constexpr int32_t kBad = EFL_ERR_DAMAGED;
constexpr double kDegToRad = 0.01745329251888889;
constexpr double kRadToDeg = 57.29577951654374;
constexpr double kPi = 3.1415926534;
constexpr int kMaxPlacements = 205;
constexpr int kSlotValues = 200;
constexpr int kMaxOrder = 10;
constexpr int kMaxKnots = 199;
// Interpolating splines through more points use the linear midpoint: the
// polynomial through all points costs the cube of the count.
constexpr int kMaxRefinedSpline = 100;
constexpr int16_t kNone = 1111;

// A failure that ends the read with its code.
struct Fail {
  int32_t code;
};
[[noreturn]] void fail(int32_t code = kBad) { throw Fail{code}; }

uint32_t keyOf(const char* line, int n) {
  uint32_t k = 0;
  for (int i = 0; i < n && line[i] != '\0'; ++i) k |= static_cast<uint32_t>(static_cast<uint8_t>(line[i])) << (8 * i);
  return k;
}
template <size_t N>
constexpr uint32_t key(const char (&s)[N]) {
  uint32_t k = 0;
  for (size_t i = 0; i + 1 < N && i < 4; ++i) k |= static_cast<uint32_t>(static_cast<uint8_t>(s[i])) << (8 * i);
  return k;
}

struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tx = 0, ty = 0;
};

// The placements of one part: its instances and the matrices they use.
struct MiPartPlacement {
  int32_t transformCount = 0;
  int32_t instanceCount = 0;
  int32_t referenceCount = 0;
  int32_t childCount = 0;
  std::vector<int16_t> parentPart, parentInstance, transformIndex, childPart, childReference;
  double scale = 1.0;
  std::vector<Matrix> transforms = std::vector<Matrix>(35);
  float ox = 0, oy = 0;
  int32_t capacity = 0;
};

// Group indexes of a part's sections.
enum Section { S61, S62, S63, S71, S72, S81, kSections };
int sectionOf(int code) {
  switch (code) {
    case 61: return S61;
    case 62: return S62;
    case 63: return S63;
    case 71: return S71;
    case 72: return S72;
    case 81: return S81;
    default: return -1;
  }
}

struct Part {
  int64_t count[kSections] = {};
  int64_t base[kSections] = {};
  MiPartPlacement pl;
  int32_t attribute = 0;
};

// A definition of group 41 (by record number) with the fields the readers use.
struct Definition {
  uint32_t kind = 0;  // keyword key, 0 for an empty entry
  int32_t i4 = 0;     // DAF filled, DDA layer, PSTA scale switch
  int32_t i6 = 0;     // DAF relative size
  double size = 0;    // DAF arrowhead size
  int32_t colour = 0; // DLA line 11, DTA line 10
  int32_t relative = 0;
  double height = 0, widthFactor = 0;
  char font[15] = {};
  char name[81] = {};
};

struct TextDefinition {
  char first[40] = {};
  char second[40] = {};
  int32_t dta = 0;
};

struct MiGeometrySlot {
  int32_t number = 0;
  char keyword[10] = {};
  int32_t kind = 0;
  std::vector<int32_t> values;
};

struct MiHatch {
  int32_t number = 0;
  double spacing = 0;
  int32_t colour = 0;
};

struct FPoint {
  float x = 0, y = 0;
};

struct Pattern {
  uint32_t message;
  int count;
  int32_t values[6];
};
constexpr Pattern kStyles[9] = {
    {MSG_STYLE_SOLID, 0, {}},
    {MSG_STYLE_DASH_DOT, 2, {1850, -3700}},
    {MSG_STYLE_DOTTED, 2, {430, -430}},
    {MSG_STYLE_DASH_POINT, 4, {2840, -430, 430, -430}},
    {MSG_STYLE_DASH_DOT_DOT, 6, {2470, -430, 430, -430, 430, -430}},
    {MSG_STYLE_LONG_DASH, 2, {2470, -2470}},
    {MSG_STYLE_CENTRED_DASH, 4, {2840, -430, 850, -430}},
    {MSG_STYLE_CENTRED_DASH_DASH, 6, {2470, -430, 430, -430, 430, -430}},
    {MSG_STYLE_PHANTOM, 6, {2840, -430, 140, -430, 140, -430}},
};

const Measurement kWidth2{MPL_UNIT_DOTS, 2.0};
const Measurement kWidth0{MPL_UNIT_DOTS, 0.0};

}  // namespace

uint32_t miColour(int64_t c) {
  static constexpr uint32_t kBasic[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (c >= 0 && c <= 7) return kBasic[c];
  const int64_t n = c - 65;
  const int64_t h = n / 1048576, r = n - h * 1048576, m = r / 1024, l = r - m * 1024;
  const int64_t a = l / 4, b = m / 4, d = h / 4;
  if (a == b && b == d && a > 240) return 0xFFFFFF;
  return static_cast<uint32_t>((a * 65536 + b * 256 + d) & 0xFFFFFF);
}

int32_t miConvertText(char* text, bool table) {
  const size_t length = std::strlen(text);
  size_t n = length;
  // Step 1: shift codes 0x0E c 0x0F, pass after pass while one changes the
  // text; a 0x0E without its 0x0F stays as it is.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 2 < n; ++i) {
      if (static_cast<uint8_t>(text[i]) != 0x0E || static_cast<uint8_t>(text[i + 2]) != 0x0F) continue;
      static constexpr char kCodes[5] = {'\xF2', '\xD8', '\xFE', '"', '\''};
      const char c = text[i + 1];
      if (c >= '0' && c <= '4') {
        text[i] = kCodes[c - '0'];
        std::memmove(text + i + 1, text + i + 3, n - i - 2);
        n -= 2;
      } else {
        text[i] = ' ';
        text[i + 2] = ' ';
      }
      changed = true;
    }
  }
  bool apply = table;
  const char* r = std::strchr(text, 'r');
  if (r != nullptr && r[1] == 'p' && r[2] == 'f' && n >= 3) {
    text[0] = ' ';
    text[1] = '\xDF';
    text[2] = ' ';
    apply = true;
  }
  if (!apply) return 1;
  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    switch (static_cast<uint8_t>(text[i])) {
      case 0xB3: case 0xF2: text[i] = '\xB0'; break;
      case 0xD2: text[i] = '\xD8'; break;
      case 0xF3: case 0xD6: text[i] = '\xF8'; break;
      case 0xFE: text[i] = '\xB1'; break;
      case 0xDE: text[i] = '\xDF'; break;
      case 0xCF: text[i] = '\xFC'; break;
      case 0xD8: text[i] = '\xC4'; break;
      default: break;
    }
  }
  return 0;
}

namespace {

// The integer that leads the text, as the system's atol reads it (blanks,
// a sign, digits; saturated to 32 bits); 0 without one.
int32_t leadingInteger(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (v <= INT64_C(0x100000000)) v = v * 10 + (*text - '0');
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Lines of the stream as the system's line reader gives them (a line ends
// at CR, LF or CR LF, at most 255 characters, the rest of a longer line is
// the next one, the byte 0x1A ends the text), read through a buffer of its
// own so that a line costs no stream call; positions are stream offsets.
class LineSource {
 public:
  explicit LineSource(Stream* stream) : st_(stream), buf_(kSize) {}
  // The next line into out (256 bytes); false at the end of the text.
  bool get(char* out) {
    if (len_ - pos_ < 257 && !end_) fill();
    const size_t n = std::min<size_t>(255, len_ - pos_);
    const char* w = buf_.data() + pos_;
    size_t end = 0;
    while (end < n && w[end] != '\r' && w[end] != '\n' && w[end] != '\x1A') ++end;
    if (end < n && w[end] == '\x1A') {
      // The text ends here; the position stays on the byte.
      std::memcpy(out, w, end);
      out[end] = '\0';
      pos_ += end;
      return end != 0;
    }
    if (n == 0) {
      out[0] = '\0';
      return false;
    }
    std::memcpy(out, w, end);
    out[end] = '\0';
    if (end == n) {
      pos_ += n;
      return true;
    }
    size_t resume = end + 1;
    if (w[end] == '\r' && pos_ + resume < len_ && w[resume] == '\n') ++resume;
    pos_ += resume;
    return true;
  }
  int64_t position() const { return base_ + static_cast<int64_t>(pos_); }
  bool seek(int64_t p) {
    if (p >= base_ && p <= base_ + static_cast<int64_t>(len_)) {
      pos_ = static_cast<size_t>(p - base_);
      return true;
    }
    if (p < 0 || p > INT32_MAX || FLR_Seek(st_, static_cast<int32_t>(p), FLR_SEEK_SET) < 0) return false;
    base_ = p;
    pos_ = len_ = 0;
    end_ = false;
    return true;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  void fill() {
    std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
    base_ += static_cast<int64_t>(pos_);
    len_ -= pos_;
    pos_ = 0;
    while (len_ < kSize) {
      const int32_t r = FLR_Read(st_, buf_.data() + len_, static_cast<uint32_t>(kSize - len_));
      if (r <= 0) {
        end_ = true;
        break;
      }
      len_ += static_cast<size_t>(r);
    }
  }
  Stream* st_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  int64_t base_ = 0;
  bool end_ = false;
};

class MiReadState;
struct MiGeometrySlot;
// A record reader by the keyword of its first line.
struct KeywordRow {
  uint32_t key;
  void (MiReadState::*read)(MiGeometrySlot*);
};

class MiReadState {
 public:
  MiReadState(ReadSession& s, Stream* stream, void** slot) : s_(s), lines_(stream), slot_(slot) {
    start_ = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    if (!lines_.seek(start_)) fail();
  }
  ~MiReadState() {
    if (ownCtx_ && ctx_ != nullptr) RMM_Free(ctx_);
  }
  int32_t run();

 private:
  // ---- lines
  void readLine() {
    if (!lines_.get(line_)) {
      line_[0] = '\0';
      eof_ = true;
    } else {
      eof_ = false;
    }
    ++linesRead_;
  }
  // Reads the next line; the end of the file inside a record is a format error.
  const char* next() {
    readLine();
    if (eof_) fail();
    return line_;
  }
  bool begins(const char* m) const { return std::strncmp(line_, m, std::strlen(m)) == 0; }
  bool contains(const char* t) const { return std::strstr(line_, t) != nullptr; }
  int64_t integer() { return leadingInteger(next()); }
  double real() { return QEL_OS_atof(next(), nullptr); }
  float realf() { return static_cast<float>(real()); }
  int64_t afterColon() const {
    const char* c = std::strchr(line_, ':');
    if (c == nullptr) fail();
    return leadingInteger(c + 1);
  }
  // 0 found, 1 the end marker, the end of the file a format error.
  int find(const char* text) {
    for (;;) {
      if (contains(text)) return begins("##~~") ? 1 : 0;
      if (begins("##~~")) return 1;
      if (eof_) fail();
      readLine();
    }
  }
  void findOrFail(const char* text) {
    if (find(text) != 0) fail();
  }
  void skip(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      next();
      if (begins("|~")) fail();
    }
  }
  void skipToEnd() {
    while (!begins("|~")) next();
  }
  void expectEnd() {
    next();
    if (!begins("|~")) {
      MSG_DispError_Named(0, 0, MSG_MI_RECORD_END_MISSING, 0, 0, "miread", __LINE__);
      fail();
    }
  }
  void recordNumber() {
    const int64_t n = integer();
    if (n <= lastRecord_) {
      lastRecord_ = n;
      MSG_DispError_Named(0, 0, MSG_MI_RECORD_ORDER, 0, 0, "miread", __LINE__);
      fail();
    }
    lastRecord_ = n;
    const double p = static_cast<double>(n) / static_cast<double>(total_ > 0 ? total_ : 1) * 100.0;
    const auto percent = static_cast<int16_t>(trunc32(p));
    if (percent % 5 == 0 && percent != shownPercent_) {
      shownPercent_ = percent;
      s_.showProgress(percent, true);
    }
  }
  int64_t position() const { return lines_.position(); }
  void seek(int64_t p) {
    if (!lines_.seek(p)) fail();
  }
  // A count from the file: never more than the file could hold.
  int64_t count(int64_t n) const {
    if (n > s_.size + 8) fail();
    return n;
  }

  // ---- parser
  void prepass();
  void directory();
  void header();
  void definitions();
  void textDefinitions();
  void partStructure();
  void walk();
  uint32_t colour(int64_t code) const { return miColour(code); }
  uint32_t lineType(int64_t code) const {
    if (code == 10) code = 8;
    return code >= 0 && code <= 8 ? static_cast<uint32_t>(styles_[code]) & 0xFFu : 0u;
  }
  void layers(int64_t n);
  struct Head {
    int64_t colour = 0, type = 0;
  };
  Head head();
  void layerMode() { layerOfRecord_ = headerMode_ == 4 ? static_cast<int32_t>(integer()) : 0; }

  // ---- reader services
  Part& part() { return parts_[static_cast<size_t>(current_)]; }
  int instance() const { return instance_ < 0 ? 0 : instance_; }
  const Matrix& transformOf(const Part& p, int64_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= p.pl.transforms.size()) fail();
    return p.pl.transforms[static_cast<size_t>(index)];
  }
  int16_t parentPartOf(const Part& p, int i) const {
    return i >= 0 && static_cast<size_t>(i) < p.pl.parentPart.size() ? p.pl.parentPart[static_cast<size_t>(i)] : kNone;
  }
  int16_t parentInstanceOf(const Part& p, int i) const {
    return i >= 0 && static_cast<size_t>(i) < p.pl.parentInstance.size() ? p.pl.parentInstance[static_cast<size_t>(i)]
                                                                          : kNone;
  }
  int16_t transformIndexOf(const Part& p, int i) const {
    return i >= 0 && static_cast<size_t>(i) < p.pl.transformIndex.size() ? p.pl.transformIndex[static_cast<size_t>(i)]
                                                                          : 0;
  }
  Part& partAt(int64_t i) {
    if (i < 0 || static_cast<size_t>(i) >= parts_.size()) fail();
    return parts_[static_cast<size_t>(i)];
  }
  void transform(float& x, float& y);
  double rotationOf(const Matrix& m) const;
  void rotate(double& angle);
  double partScale();
  bool mirrored();
  // The context of the drawing header: none before it is a format error.
  const ACADinfo& cx() const {
    if (ctx_ == nullptr) fail();
    return *ctx_;
  }
  MplPoint map(double x, double y) const {
    return {trunc32((cx().xScale * x + cx().xOffset) * 4096.0), trunc32((cx().yOffset - cx().yScale * y) * 4096.0)};
  }
  int32_t mapX(double l) const { return trunc32(cx().xScale * l * 4096.0); }
  int32_t mapY(double l) const { return trunc32(cx().yScale * l * 4096.0); }
  ElementRecord* put(ElementRecord* e);
  const Definition& definition(int64_t number) const {
    static const Definition kEmpty{};
    if (number < 0 || static_cast<size_t>(number) >= defs_.size()) return kEmpty;
    return defs_[static_cast<size_t>(number)];
  }
  const TextDefinition& textDefinition(int64_t number) const {
    static const TextDefinition kEmpty{};
    const int64_t i = number - dtvBase_;
    if (i < 0 || static_cast<size_t>(i) >= dtvs_.size()) return kEmpty;
    return dtvs_[static_cast<size_t>(i)];
  }
  // The point at a point record number of the current part.
  FPoint& pointAt(int64_t number) {
    const int64_t i = number - part().base[S61];
    if (i < 0 || static_cast<size_t>(i) >= points_.size()) fail();
    return points_[static_cast<size_t>(i)];
  }
  FPoint& pointIndex(int64_t i) {
    if (i < 0 || static_cast<size_t>(i) >= points_.size()) fail();
    return points_[static_cast<size_t>(i)];
  }
  bool filledAreas() const { return part().count[S81] > 0 && !geometrySlots_.empty(); }
  const Part& part() const { return parts_[static_cast<size_t>(current_)]; }

  // ---- records (public: the keyword tables name them)
 public:
  void groupPoints();
  void groupGeometry();
  void groupContours();
  void group71();
  void group72();
  void group81();
  void lineRecord(MiGeometrySlot* slot);
  void constructionLine(MiGeometrySlot* slot);
  void arcRecord(MiGeometrySlot* slot);
  void circleRecord(MiGeometrySlot* slot, bool radiusPoint);
  void circleByPoint(MiGeometrySlot* slot) { circleRecord(slot, true); }
  void circleByRadius(MiGeometrySlot* slot) { circleRecord(slot, false); }
  void leaderRecord(MiGeometrySlot*) { leader(); }
  void balloonRecord(MiGeometrySlot*) { balloon(); }
  void hatchRecord(MiGeometrySlot*) { hatch(); }
  // The record reader of the keyword's row, else a skip to the record's end.
  template <size_t N>
  void readByKeyword(const KeywordRow (&rows)[N], uint32_t k, MiGeometrySlot* slot) {
    for (const KeywordRow& row : rows)
      if (row.key == k) {
        (this->*row.read)(slot);
        return;
      }
    skipToEnd();
  }
  void polylineRecord(MiGeometrySlot* slot);
  void bsplineRecord(MiGeometrySlot* slot);
  void splineRecord(MiGeometrySlot* slot);
  void markerRecord(MiGeometrySlot* slot);
  void contourRecord(MiGeometrySlot* slot);
 private:
  void putLine(MplPoint a, MplPoint b, uint32_t colour, uint32_t style, Measurement width);
  void putArc(MplPoint centre, int32_t rx, int32_t ry, int32_t start, int32_t end, uint32_t colour, uint32_t style,
              Measurement width);
  void putPolyline(const MplPoint* pts, size_t n, uint32_t colour, uint32_t style);
  void leader();
  void balloon();
  void hatch();
  void filledArea();
  int ring(int64_t contour, size_t& used);
  void appendArcPoints(MplPoint centre, int32_t r, double startDeg, double endDeg, std::vector<MplPoint>& out);
  void arrowhead(double sx, double sy, double ex, double ey, double size, double factor, int mode, double phi,
                 double& h1x, double& h1y, double& h2x, double& h2y) const;
  void textRecord();
  void dimension(int64_t skipCount);
  void putText(TextElement& t, const char* text);
  void sizeScale(double d, double& w, double& h);
  void definitionSize(const Definition& d, double base, double& h, double& w);
  void dimText(TextElement tmpl, const char* text, double x, double y, const Definition& d, double base, int64_t colour);

  ReadSession& s_;
  LineSource lines_;
  int64_t start_ = 0;  // where the drawing starts in the stream
  void** slot_;
  ACADinfo* ctx_ = nullptr;
  bool ownCtx_ = false;
  char line_[256] = {};
  bool eof_ = false;
  int64_t linesRead_ = 0;

  int64_t lastRecord_ = 0;
  int64_t total_ = 1;
  int shownPercent_ = -1;
  int32_t headerMode_ = 0;
  int32_t threeD_ = 0;
  int32_t shortLayout_ = 0;
  int32_t dimLayout_ = 0;
  double ext_[4] = {};  // x min, y min, x max, y max
  double arrowFactor_ = 0;
  int32_t layerOfRecord_ = 0;
  int64_t hatchOrdinal_ = 0;
  double dimAngle_ = 0, dimTx_ = 0, dimTy_ = 0;
  float dimOx_ = 0, dimOy_ = 0;

  int64_t partCount_ = 0;
  std::vector<Part> parts_;
  int current_ = 0;
  int instance_ = -1;
  int64_t partStart_ = 0;

  int64_t defBase_ = 0, defCount_ = 0, dtvBase_ = 0, dtvCount_ = 0, psBase_ = 0, psCount_ = 0;
  bool haveDirectory_ = false;
  std::vector<Definition> defs_;
  std::vector<TextDefinition> dtvs_;
  std::vector<FPoint> points_;
  std::vector<MiHatch> hatches_;
  std::vector<MiGeometrySlot> geometrySlots_, contourSlots_;

  int32_t layerCount_ = 0;
  int32_t construction_ = 0;
  bool haveConstruction_ = false;
  int64_t firstLayer_ = -1;
  std::vector<uint16_t> layerNumbers_;
  std::vector<uint32_t> layerUsed_;
  int32_t styles_[9] = {};
};

// ---- parser

// Geometry records (4-byte keyword compare).
const KeywordRow kGeometryRows[] = {
    {key("LIN"), &MiReadState::lineRecord},         {key("CHA"), &MiReadState::lineRecord},
    {key("CLIN"), &MiReadState::constructionLine},  {key("ARC"), &MiReadState::arcRecord},
    {key("FIL"), &MiReadState::arcRecord},          {key("CIR"), &MiReadState::circleByPoint},
    {key("CCIR"), &MiReadState::circleByRadius},    {key("PLN"), &MiReadState::polylineRecord},
    {key("SPL"), &MiReadState::splineRecord},       {key("BSPL"), &MiReadState::bsplineRecord},
    {key("PMA"), &MiReadState::markerRecord},
};
// Leaders, balloons and hatches (3-byte compare).
const KeywordRow kGroup71Rows[] = {
    {key("LED"), &MiReadState::leaderRecord},
    {key("BAL"), &MiReadState::balloonRecord},
    {key("HAT"), &MiReadState::hatchRecord},
};
// Texts and dimensions (4-byte compare): the lines a dimension skips after
// its layers; a text has no count.
struct DimensionRow {
  uint32_t key;
  int skip;
};
const DimensionRow kDimensionRows[] = {
    {key("TEX"), -1}, {key("DDIA"), 2}, {key("DRAD"), 2}, {key("DARC"), 4}, {key("DANG"), 5}, {key("DCHM"), 7},
    {key("DSGL"), 7}, {key("DDAL"), 8}, {key("DCHN"), 8}, {key("DCOR"), 8}, {key("DDAS"), 8},
};

// Counts the part entries ("PLAST" lines) up to the "LAST" line of the
// directory and takes the total number of records from it.
void MiReadState::prepass() {
  readLine();
  for (;;) {
    if (eof_ || begins("##~~")) fail();
    if (contains("PLAST")) ++partCount_;
    else if (contains("LAST")) break;
    readLine();
  }
  total_ = afterColon();
}

void MiReadState::directory() {
  next();  // an integer
  next();
  if (contains("TC41:")) {
    defBase_ = afterColon();
    next();
    defCount_ = count(afterColon() - defBase_);
  }
  if (contains("TC42:")) {
    dtvBase_ = afterColon();
    next();
    dtvCount_ = count(afterColon() - dtvBase_);
  }
  bool havePs = false;
  if (contains("TC5:")) {
    psBase_ = afterColon();
    havePs = true;
    next();
  }
  if (defCount_ < 0) defCount_ = 0;
  if (dtvCount_ < 0) dtvCount_ = 0;
  const int64_t psFrom = havePs ? psBase_ : (dtvBase_ != 0 ? dtvBase_ : defBase_);
  if (!havePs) psBase_ = psFrom;
  bool first = true, psTaken = false;
  const int64_t room = partCount_ + 5;
  parts_.reserve(static_cast<size_t>(room));
  for (;;) {
    if (!first) next();
    first = false;
    if (contains("LAST") && !contains("PLAST")) break;
    if (static_cast<int64_t>(parts_.size()) >= room) fail();
    parts_.emplace_back();
    Part& p = parts_.back();
    const int64_t m = integer();
    if (m > 1) {
      next();
      for (int64_t pos = 2; pos <= m; ++pos) {
        while (contains("TC82:") || contains("TC91:")) next();
        const char* tc = std::strstr(line_, "TC");
        const int code = tc != nullptr ? static_cast<int>(leadingInteger(tc + 2)) : 0;
        const int64_t n1 = afterColon();
        next();
        const int64_t n2 = afterColon();
        const int sec = sectionOf(code);
        if (!psTaken) {
          psCount_ = n1 - psFrom;
          psTaken = true;
        }
        if (sec >= 0) {
          p.base[sec] = n1;
          p.count[sec] = count(n2 - n1 + (pos == m ? 1 : 0));
        }
      }
    }
    if (m != 0) findOrFail("PLAST");
  }
  if (parts_.empty()) fail();
  haveDirectory_ = true;
  // The tables of the read, sized from the directory.
  int64_t most[kSections] = {};
  bool areas = false;
  for (const Part& p : parts_) {
    for (int i = 0; i < kSections; ++i) most[i] = std::max(most[i], p.count[i]);
    if (p.count[S81] > 0) areas = true;
  }
  points_.assign(static_cast<size_t>(most[S61] + 5), FPoint{});
  hatches_.assign(static_cast<size_t>(most[S71] + 5), MiHatch{});
  if (areas) {
    geometrySlots_.assign(static_cast<size_t>(most[S62] + 5), MiGeometrySlot{});
    contourSlots_.assign(static_cast<size_t>(most[S63] + 5), MiGeometrySlot{});
  }
  defs_.assign(static_cast<size_t>(count(defCount_ + 5)), Definition{});
  dtvs_.assign(static_cast<size_t>(dtvCount_ + 5), TextDefinition{});
  layerNumbers_.assign(static_cast<size_t>(defCount_ + 10), 0);
  layerUsed_.assign(static_cast<size_t>(defCount_ + 10), 0);
}

void MiReadState::header() {
  skip(11);
  next();
  threeD_ = contains("3D") ? 1 : 0;
  skip(1);
  ext_[0] = real();
  ext_[2] = real();
  ext_[1] = real();
  ext_[3] = real();
  skip(5);
  next();  // unit
  skip(22);
  headerMode_ = static_cast<int32_t>(integer());
  skip(3);
  arrowFactor_ = real();
  if (slot_ != nullptr && *slot_ != nullptr) {
    ctx_ = static_cast<ACADinfo*>(*slot_);
    return;
  }
  if (ctx_ == nullptr) {
    ctx_ = EFL_CreateACADinfo(s_.layer, EFC_MI);
    if (ctx_ == nullptr) fail(-1);
    ownCtx_ = true;
  }
  ctx_->extMinX = ext_[0];
  ctx_->extMinY = ext_[1];
  ctx_->extMaxX = ext_[2];
  ctx_->extMaxY = ext_[3];
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const double height = ext_[3] - ext_[1];
  if (prefs != nullptr && prefs->miInputAutoScale != 0 && height < 15.0) {
    ctx_->xScale = ctx_->yScale = 1200.0;
    const double oy = std::trunc(height * 1200.0);
    ctx_->yOffset = oy > 2147483647.0 || oy < -2147483647.0 ? 0 : static_cast<int32_t>(oy);
    ctx_->xOffset = 0;
  } else {
    efl_CalcImportTransform(s_.layer, ctx_, EFC_MI);
    // The import transform places the top of the drawing at its y offset
    // below the page's top when it fits the drawing; this reader counts y
    // down from the offset, so the offset is the top itself.
    if (prefs != nullptr && prefs->miInputAutoScale != 0 && ctx_->yOffset < 0)
      ctx_->yOffset = mpl_Int64ToInt32Sat(-static_cast<int64_t>(ctx_->yOffset));
  }
}

void MiReadState::definitions() {
  for (int64_t r = 0; r < defCount_; ++r) {
    next();
    const uint32_t k = keyOf(line_, 4);
    recordNumber();
    const int64_t number = lastRecord_;
    if (number < 0 || static_cast<size_t>(number) >= defs_.size()) fail();
    Definition& d = defs_[static_cast<size_t>(number)];
    d = Definition{};
    if (k == key("DAF")) {
      d.kind = k;
      integer();
      d.i4 = static_cast<int32_t>(integer());
      integer();
      d.i6 = static_cast<int32_t>(integer());
      d.size = real();
      real();
    } else if (k == key("DLA")) {
      d.kind = k;
      skip(3 + 5);
      d.colour = static_cast<int32_t>(integer());
    } else if (k == key("DTA")) {
      d.kind = k;
      integer();
      next();
      if (std::strlen(line_) <= 14) std::snprintf(d.font, sizeof d.font, "%s", line_);
      next();
      real();
      d.relative = static_cast<int32_t>(integer());
      d.height = real();
      d.widthFactor = real();
      d.colour = static_cast<int32_t>(integer());
    } else if (k == key("DDA")) {
      d.kind = k;
      integer();
      d.i4 = static_cast<int32_t>(integer());
      dimLayout_ = 1;
    } else if ((k & 0xFFFFFFFFu) == key("PSTA")) {
      d.kind = key("PSTA");
      integer();
      d.i4 = static_cast<int32_t>(integer());
    } else if (k == key("ASSP")) {
      d.kind = k;
      integer();
      next();
      const char* c = std::strchr(line_, ':');
      std::snprintf(d.name, sizeof d.name, "%s", contains("LAYER") && c != nullptr ? c + 1 : line_);
      if (layerCount_ >= static_cast<int32_t>(layerNumbers_.size())) fail();
      if (firstLayer_ < 0) firstLayer_ = number;
      layerNumbers_[static_cast<size_t>(layerCount_++)] = static_cast<uint16_t>(number);
    }
    skipToEnd();
  }
}

void MiReadState::textDefinitions() {
  for (int64_t r = 0; r < dtvCount_; ++r) {
    next();
    if (keyOf(line_, 3) != key("DTV")) {
      skipToEnd();
      continue;
    }
    recordNumber();
    const int64_t i = lastRecord_ - dtvBase_;
    if (i < 0 || static_cast<size_t>(i) >= dtvs_.size()) fail();
    TextDefinition& t = dtvs_[static_cast<size_t>(i)];
    integer();
    real();
    real();
    integer();
    std::snprintf(t.first, sizeof t.first, "%s", next());
    std::snprintf(t.second, sizeof t.second, "%s", next());
    integer();
    t.dta = static_cast<int32_t>(integer());
    skipToEnd();
  }
}

void MiReadState::layers(int64_t n) {
  n = count(n);
  if (layerOfRecord_ == 1) {
    skip(n);
    layerOfRecord_ = construction_;
    return;
  }
  int32_t index = 0;
  bool found = false;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t v = integer();
    if (found) continue;
    const auto u = static_cast<uint16_t>(v);
    for (int32_t l = 0; l < layerCount_; ++l) {
      if (haveConstruction_ && l == construction_) continue;
      if (layerNumbers_[static_cast<size_t>(l)] == u) {
        index = static_cast<int32_t>(u - firstLayer_);
        found = true;
        break;
      }
    }
  }
  layerOfRecord_ = index;
}

MiReadState::Head MiReadState::head() {
  Head h;
  h.colour = integer();
  h.type = integer();
  real();
  layerMode();
  layers(integer());
  return h;
}

void MiReadState::partStructure() {
  const int64_t start = position();
  // Layout: the first record's lines after its definition references.
  next();
  next();
  skip(count(integer()));
  next();
  int64_t lines = 0;
  do {
    next();
    ++lines;
  } while (!contains("|~"));
  shortLayout_ = lines < 5 ? 1 : 0;
  seek(start);
  const int64_t records = static_cast<int64_t>(parts_.size());
  for (Part& p : parts_) {
    p.pl = MiPartPlacement{};
  }
  const int D = threeD_;
  // First pass: who places whom.
  for (int64_t r = 0; r < records; ++r) {
    next();
    recordNumber();
    Part& p = partAt(lastRecord_ - psBase_);
    p.pl.parentPart.assign(kMaxPlacements, kNone);
    p.pl.parentInstance.assign(kMaxPlacements, kNone);
    p.pl.transformIndex.assign(kMaxPlacements, 0);
    p.pl.childPart.assign(kMaxPlacements, 1112);
    p.pl.childReference.assign(kMaxPlacements, 1112);
    skip(count(integer()));
    skip(1);
    if (!shortLayout_) skip(1 + 2 + D);
    skip(2 + D);
    const int64_t c = integer();
    if (c < 0 || c > kMaxPlacements) fail();
    p.pl.childCount = static_cast<int32_t>(c);
    for (int64_t i = 0; i < c; ++i) {
      skip(3);
      skip(count(integer()));
      const int64_t child = integer() - psBase_;
      Part& q = partAt(child);
      if (q.pl.referenceCount >= kMaxPlacements) fail();
      p.pl.childPart[static_cast<size_t>(i)] = static_cast<int16_t>(child);
      p.pl.childReference[static_cast<size_t>(i)] = static_cast<int16_t>(q.pl.referenceCount);
      ++q.pl.referenceCount;
      skip(6 + (shortLayout_ ? 3 : 4));
    }
    skipToEnd();
  }
  // Instances.
  const int64_t n = static_cast<int64_t>(parts_.size());
  if (n >= 2) {
    for (int64_t k = 1; k < n; ++k) {
      Part& p = parts_[static_cast<size_t>(k)];
      if (p.pl.childPart.empty()) continue;
      if (k == n - 1) {
        p.pl.referenceCount = 1;
        p.pl.instanceCount = 1;
      }
      for (int32_t j = 0; j < p.pl.referenceCount; ++j) {
        for (int32_t c = 0; c < p.pl.childCount; ++c) {
          Part& q = partAt(p.pl.childPart[static_cast<size_t>(c)]);
          if (q.pl.parentPart.empty() || q.pl.instanceCount >= kMaxPlacements) fail();
          const auto i = static_cast<size_t>(q.pl.instanceCount);
          q.pl.parentPart[i] = static_cast<int16_t>(k);
          q.pl.parentInstance[i] = static_cast<int16_t>(j);
          q.pl.transformIndex[i] = p.pl.childReference[static_cast<size_t>(c)];
          ++q.pl.instanceCount;
        }
      }
    }
  }
  // Second pass: scales, offsets and the placement matrices.
  seek(start);
  lastRecord_ = 0;
  int32_t attribute = 0;
  for (int64_t r = 0; r < records; ++r) {
    next();
    recordNumber();
    Part& p = partAt(lastRecord_ - psBase_);
    p.pl.childPart.clear();
    p.pl.childReference.clear();
    for (size_t i = 0; i < 30 && i < p.pl.transforms.size(); ++i) p.pl.transforms[i] = Matrix{};
    p.pl.ox = p.pl.oy = 0;
    p.pl.scale = 1.0;
    const int64_t refs = count(integer());
    for (int64_t i = 0; i < refs; ++i) {
      const int64_t d = integer();
      if (definition(d).kind == key("PSTA")) attribute = static_cast<int32_t>(d);
    }
    p.attribute = attribute;
    skip(1);
    if (!shortLayout_) {
      if (definition(attribute).i4 == 0) p.pl.scale = real();
      else skip(1);
      p.pl.ox = realf();
      p.pl.oy = realf();
      skip(D);
    }
    skip(2 + D);
    const int64_t c = integer();
    if (c < 0 || c > kMaxPlacements) fail();
    for (int64_t i = 0; i < c; ++i) {
      skip(3);
      skip(count(integer()));
      Part& q = partAt(integer() - psBase_);
      Matrix m;
      m.m11 = real();
      m.m12 = real();
      m.tx = real();
      m.m21 = real();
      m.m22 = real();
      m.ty = real();
      if (q.pl.transformCount >= kMaxPlacements + 30) fail();
      if (static_cast<size_t>(q.pl.transformCount) >= q.pl.transforms.size()) {
        q.pl.capacity += 30;
        q.pl.transforms.resize(static_cast<size_t>(q.pl.transformCount) + 30);
      }
      q.pl.transforms[static_cast<size_t>(q.pl.transformCount++)] = m;
      skip(shortLayout_ ? 3 : 4);
    }
    skipToEnd();
  }
  lastRecord_ = 0;
}

void MiReadState::walk() {
  next();
  if (instance_ < 0) {
    current_ = 0;
    instance_ = 0;
    partStart_ = position();
    return;
  }
  ++instance_;
  const Part& p = part();
  if (p.pl.instanceCount > 1 && instance_ < p.pl.instanceCount && p.count[S61] > 0) {
    seek(partStart_);
    lastRecord_ = 0;
    return;
  }
  if (static_cast<size_t>(current_) + 1 >= parts_.size()) fail();
  ++current_;
  instance_ = 0;
  partStart_ = position();
}

// ---- reader services

void MiReadState::transform(float& x, float& y) {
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
  const float X = static_cast<float>(static_cast<float>(T.m11 * P.pl.ox) + static_cast<float>(T.m12 * P.pl.oy) +
                                     static_cast<float>((T.m11 * x + T.m12 * y) * S) +
                                     static_cast<float>(T.tx * parentScale));
  const float Y = static_cast<float>(static_cast<float>(T.m21 * P.pl.ox) + static_cast<float>(T.m22 * P.pl.oy) +
                                     static_cast<float>((T.m21 * x + T.m22 * y) * S) +
                                     static_cast<float>(T.ty * parentScale));
  x = static_cast<float>(parent.m11 * X + parent.m12 * Y + parent.tx);
  y = static_cast<float>(parent.m21 * X + parent.m22 * Y + parent.ty);
  // Up the chain of parents; the depth is bounded by the part count.
  for (size_t depth = 0; q != kNone && depth <= parts_.size(); ++depth) {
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

double MiReadState::rotationOf(const Matrix& m) const {
  const double m12 = std::clamp(m.m12, -1.0, 1.0);
  const double a = std::fabs(std::asin(m12));
  if (m12 < 0 && m.m11 < 0) return kPi - a;
  if (m12 > 0 && m.m11 < 0) return kPi + a;
  if (m12 > 0 && m.m11 > 0) return 2 * kPi - a;
  return a;
}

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

double MiReadState::partScale() {
  const Part& P = part();
  if (!shortLayout_) return P.pl.scale;
  const Matrix& T = transformOf(P, transformIndexOf(P, instance()));
  if (std::fabs(T.m11) > 1) return std::fabs(T.m11);
  if (std::fabs(T.m12) > 1) return std::fabs(T.m12);
  return P.pl.scale;
}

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
  const double a0 = std::fabs(dy) < r ? std::fabs(std::asin(dy / r)) * kRadToDeg : 90.0;
  if (dx < 0 && dy > 0) return 180 - a0;
  if (dx < 0 && dy < 0) return 180 + a0;
  if (dx > 0 && dy < 0) return 360 - a0;
  if (dy == 0 && dx < 0) return 180;
  if (dx == 0 && dy < 0) return 270;
  return a0;
}

double distance(FPoint a, FPoint b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

int32_t angleMillionths(double degrees) { return trunc32(degrees * 1000000.0); }

void MiReadState::groupPoints() {
  const Part& p = part();
  ext_[0] += p.pl.ox;
  ext_[2] += p.pl.ox;
  ext_[1] += p.pl.oy;
  ext_[3] += p.pl.oy;
  for (int64_t r = 0; r < p.count[S61]; ++r) {
    next();
    recordNumber();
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
      if (static_cast<size_t>(ordinal) >= geometrySlots_.size()) fail();
      slot = &geometrySlots_[static_cast<size_t>(ordinal)];
      *slot = MiGeometrySlot{};
      std::snprintf(slot->keyword, sizeof slot->keyword, "%s", line_);
    }
    layerOfRecord_ = 0;
    readByKeyword(kGeometryRows, keyOf(line_, 4), slot);
  }
}

void MiReadState::lineRecord(MiGeometrySlot* slot) {
  recordNumber();
  const Head h = head();
  const int64_t a = integer(), b = integer();
  const FPoint pa = pointAt(a), pb = pointAt(b);
  if (slot != nullptr) {
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = 2;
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
  double angle = dx == 0 ? 90.0 : std::atan(dy / dx) * kRadToDeg;
  if (std::fabs(dy) < 0.00001) angle = 0;
  const double s = partScale();
  const double xmin = ext_[0], ymin = ext_[1], xmax = ext_[2], ymax = ext_[3];
  double x1, y1, x2, y2;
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
  if (a1 == a2) return;
  int32_t start = angleMillionths(a1), end = angleMillionths(a2);
  if (start != end) {
    const bool nx = cx().xScale < 0, ny = cx().yScale < 0;
    start = efl_NormalizeAngle(start, ny, nx);
    end = efl_NormalizeAngle(end, ny, nx);
    if (nx) std::swap(start, end);
    if (ny) std::swap(start, end);
  }
  if (mirrored()) std::swap(start, end);
  if (way == 1) std::swap(start, end);
  putArc(map(a.x, a.y), mapX(r2), mapY(r1), start, end, colour(h.colour), lineType(h.type) | (1u << 11), kWidth2);
}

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
    if (!radiusPoint) slot->values.resize(1);
  }
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.centre = map(c.x, c.y);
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
  if (n < 0 || n > kWorkPoints || (slot != nullptr && n > kSlotValues)) fail();
  if (slot != nullptr) {
    slot->number = static_cast<int32_t>(lastRecord_);
    slot->kind = static_cast<int32_t>(n);
    slot->values.clear();
  }
  for (int64_t i = 0; i < n; ++i) {
    const int64_t number = integer();
    const FPoint p = pointAt(number);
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
  double knot[kMaxKnots + 1] = {};
  for (int64_t i = 0; i < m; ++i) knot[i] = real();
  int64_t N = integer();
  if (closed != 0) N = 50;
  else if (N < 20) N = 25;
  if (N + 2 > kWorkPoints) fail();
  skipToEnd();
  // The basis of each order is kept with the range of its non-zero values:
  // outside it both values a basis value stands on are 0, so is the value.
  double rowA[kMaxKnots + 1], rowB[kMaxKnots + 1];
  size_t kept = 0;
  for (int64_t i = 0; i <= N; ++i) {
    const double t = static_cast<double>(i) * (t1 - t0) / static_cast<double>(N) + t0;
    double* prev = rowA;
    double* cur = rowB;
    int64_t lo = m, hi = -1;
    for (int64_t j = 0; j < m; ++j) {
      prev[j] = knot[j] <= t && t < knot[j + 1] ? 1.0 : 0.0;
      if (prev[j] != 0) {
        lo = std::min(lo, j);
        hi = j;
      }
    }
    for (int64_t p = 2; p <= k && lo <= hi; ++p) {
      auto at = [&](int64_t j) { return j >= lo && j <= hi ? prev[j] : 0.0; };
      const int64_t from = std::max<int64_t>(0, lo - 1), to = std::min(m - p, hi);
      int64_t nlo = m, nhi = -1;
      for (int64_t j = from; j <= to; ++j) {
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
  if (closed != 0) {
    if (kept > 0) s_.points[kept] = s_.points[0];
    else if (n > 0) s_.points[kept] = map(control.back().x, control.back().y);
    else s_.points[kept] = MplPoint{0, 0};
  } else {
    s_.points[kept] = n > 0 ? map(control.back().x, control.back().y) : MplPoint{0, 0};
  }
  ++kept;
  if (slot != nullptr) {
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
    bool linear = n > kMaxRefinedSpline;
    if (!linear) {
      for (int64_t j = 0; j < n; ++j) A1[static_cast<size_t>(j) + 1] = A2[static_cast<size_t>(j) + 1] = Y[static_cast<size_t>(j)];
      int64_t ns = i;
      for (int64_t m = 1; m <= n - 1 && !linear; ++m) {
        for (int64_t j = 1; j <= n - m; ++j) {
          const double ho = X[static_cast<size_t>(j - 1)] - x, hp = X[static_cast<size_t>(j - 1 + m)] - x;
          const double w = A1[static_cast<size_t>(j) + 1] - A2[static_cast<size_t>(j)];
          const double den = ho - hp;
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
    for (int64_t i = 0; i < n; ++i) slot->values.push_back(static_cast<int32_t>(integer() - part().base[S62]));
  }
  skipToEnd();
}


// ---- leaders, balloons, hatches, filled areas

void MiReadState::arrowhead(double sx, double sy, double ex, double ey, double size, double factor, int mode, double phi,
                         double& h1x, double& h1y, double& h2x, double& h2y) const {
  const double L = size * factor, k = kDegToRad;
  if (mode == 0) {
    const double dx = sx - ex, dy = sy - ey;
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
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const FPoint a = pts[i], b = pts[i + 1];
    ArrowElement e{};
    e.hdr.type = ELT_ARROW;
    e.start = map(a.x, a.y);
    e.tip = map(b.x, b.y);
    e.startBarb1 = e.startBarb2 = e.start;
    e.tipBarb1 = e.tipBarb2 = e.tip;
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
    appendArcPoints(map(P[0].x + u, P[0].y - v), rr, pd + 90, pd + 270, out);
    appendArcPoints(map(P[3].x - v, P[3].y - u), rr, pd + 270, pd + 90, out);
    if (!out.empty()) out.push_back(out.front());
  } else if (s == 2) {
    appendArcPoints(map(P[0].x + u, P[0].y - v), rr, pd + 90, pd + 180, out);
    appendArcPoints(map(P[1].x + v, P[1].y + u), rr, pd + 180, pd + 270, out);
    appendArcPoints(map(P[2].x - u, P[2].y + v), rr, pd + 270, pd + 360, out);
    appendArcPoints(map(P[3].x - v, P[3].y - u), rr, pd, pd + 90, out);
    if (!out.empty()) out.push_back(out.front());
  } else if (s == 3) {
    pt(P[0].x, P[0].y);
    pt(P[1].x, P[1].y);
    pt(P[2].x, P[2].y);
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
    hatchOrdinal_ = r;
    readByKeyword(kGroup71Rows, keyOf(line_, 3), nullptr);
  }
}

// Appends the points of the contour's members to the point buffer after
// used; the ring's size, or -1 when it gave no point.
int MiReadState::ring(int64_t contour, size_t& used) {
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
  auto value = [](const MiGeometrySlot& s, int64_t i) -> int64_t {
    return i >= 0 && static_cast<size_t>(i) < s.values.size() ? s.values[static_cast<size_t>(i)] : INT64_MIN;
  };
  if (cs.values.empty()) return -1;
  const MiGeometrySlot& N = member(cs.values.size() > 1 ? 1 : 0);
  auto meets = [&](int64_t v) { return v == value(N, 0) || v == value(N, N.kind - 1); };
  int64_t end = 0;
  for (size_t m = 0; m < cs.values.size(); ++m) {
    const MiGeometrySlot& g = member(m);
    const uint32_t k = keyOf(g.keyword, 4);
    const bool first = used == start;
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
      const bool forward = first ? meets(g.values.back()) : g.values.front() == end;
      run(pts, forward);
      end = forward ? g.values.back() : g.values.front();
    } else if ((k == key("SPL") || k == key("BSPL")) && g.values.size() >= 2) {
      std::vector<MplPoint> pts;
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
      e.corner = {trunc32(static_cast<double>(e.centre.x) + mapX(r)), trunc32(static_cast<double>(e.centre.y) + mapY(r))};
      PolygonElement* p = EEL_XlatEllipseToPolygon(&e);
      if (p == nullptr) fail(EFL_ERR_MEMORY);
      for (uint32_t i = 0; i < p->count; ++i) append(p->points[i]);
      EEL_FreeObject(&p->hdr);
      end = g.values[1];
    } else if ((k == key("ARC") || k == key("FIL")) && g.values.size() >= 3) {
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
  e.style = h.spacing <= 0 ? 0x4100 : 0x4400;
  e.points = s_.points;
  size_t used = 0;
  const int outerSize = ring(outer, used);
  std::vector<uint16_t> sizes;
  if (holes > 0) {
    sizes.push_back(static_cast<uint16_t>(outerSize > 0 ? outerSize : 0));
    for (int64_t number : holeNumbers) {
      if (outerSize < 0) break;
      const int64_t ci = number - part().base[S63];
      if (ci < 0 || static_cast<size_t>(ci) >= contourSlots_.size()) fail();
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
    if (keyOf(line_, 3) == key("PFA")) filledArea();
    else skipToEnd();
  }
}


// ---- texts and dimensions

void MiReadState::sizeScale(double d, double& w, double& h) {
  const double s = partScale();
  w *= s;
  h *= s;
  const double sx = cx().xScale, sy = cx().yScale;
  const auto q = static_cast<int16_t>(trunc32(d));
  const double sn = std::sin(d * kDegToRad), cs = std::cos(d * kDegToRad);
  if (q % 180 == 0) {
    w = sx * w;
    h = sy * h;
  } else if (q % 90 == 0) {
    w = sy * w;
    h = sx * h;
  } else {
    const double w2 = std::sqrt((sy * w * sn) * (sy * w * sn) + (sx * w * cs) * (sx * w * cs));
    const double h2 = std::sqrt((sy * h * cs) * (sy * h * cs) + (sx * h * sn) * (sx * h * sn));
    w = w2;
    h = h2;
  }
}

void MiReadState::definitionSize(const Definition& d, double base, double& h, double& w) {
  h = d.relative == 1 ? base * d.height : d.height;
  w = d.widthFactor * h;
}

void MiReadState::putText(TextElement& t, const char* text) {
  if (text[0] == '\0' || t.attr.height.value == 0) return;
  const size_t n = std::strlen(text);
  if (n + 1 > kWorkBufferBytes) fail();
  char* buffer = reinterpret_cast<char*>(s_.points);
  if (buffer != text) std::memmove(buffer, text, n + 1);
  t.text = buffer;
  put(&t.hdr);
}

TextElement textTemplate() {
  TextElement t{};
  t.hdr.type = ELT_TEXT;
  std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", "Arial");
  t.attr.height = Measurement{MPL_UNIT_DOTS, 20.0};
  t.attr.width = Measurement{MPL_UNIT_DOTS, 10.0};
  t.attr.justification &= ~0x7Fu;
  return t;
}

void MiReadState::textRecord() {
  recordNumber();
  const int64_t c = integer();
  skip(2);
  layerMode();
  layers(integer());
  const int64_t just = integer();
  const double dc = real();
  const double ds = std::clamp(real(), -1.0, 1.0);
  float ax = realf();
  skip(2);
  float ay = realf();
  skip(5);
  TextElement t = textTemplate();
  next();
  if (line_[0] != '\0') std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", line_);
  skip(2);
  const double w0 = real();
  const double h = real();
  if (real() > 0) t.attr.typeface |= 128;
  const double f = real();
  skip(1);
  const int64_t k = count(integer());
  std::vector<std::string> lines;
  std::vector<int64_t> flags;
  size_t longest = 0;
  for (int64_t i = 0; i < k; ++i) {
    next();
    char text[256];
    std::snprintf(text, sizeof text, "%s", line_);
    miConvertText(text, false);
    lines.emplace_back(text);
    longest = std::max(longest, lines.back().size());
    flags.push_back(integer());
  }
  skipToEnd();
  Matrix m;
  m.m11 = dc;
  m.m12 = ds;
  double a = rotationOf(m);
  rotate(a);
  const double d = a * kRadToDeg;
  const double w = w0 * static_cast<double>(0.77f);
  double sw = w, sh = h;
  sizeScale(d, sw, sh);
  t.attr.width = Measurement{MPL_UNIT_DOTS, sw};
  t.attr.height = Measurement{MPL_UNIT_DOTS, sh};
  t.attr.rotation = trunc32(d * 10);
  t.attr.colour = colour(c);
  double H, W;
  if (k < 2) {
    H = h;
    W = static_cast<double>(longest) * w;
  } else {
    H = (static_cast<double>(k) - 0.5) * f * h;
    W = (static_cast<double>(longest) - 1) * w;
  }
  double x = ax, y = ay;
  const double ca = std::cos(a), sa = std::sin(a);
  switch (just) {
    case 2: x -= 0.5 * W * ca; y -= 0.5 * W * sa; break;
    case 3: x -= W * ca; y -= W * sa; break;
    case 4: x += 0.5 * H * sa; y -= 0.5 * H * ca; break;
    case 5: x -= 0.5 * W * ca - 0.5 * H * sa; y -= 0.5 * W * sa + 0.5 * H * ca; break;
    case 6: x -= W * ca - 0.5 * H * sa; y -= W * sa + 0.5 * H * ca; break;
    case 7: x += H * sa; y -= H * ca; break;
    case 8: x -= 0.5 * W * ca - H * sa; y -= H * ca + 0.5 * W * sa; break;
    case 9: x -= W * ca - H * sa; y -= H * ca + W * sa; break;
    default: break;
  }
  ax = static_cast<float>(x);
  ay = static_cast<float>(y);
  transform(ax, ay);
  const double s = partScale();
  for (size_t i = 0; i < lines.size(); ++i) {
    const double o = (static_cast<double>(k) - static_cast<double>(i) - 0.5) * f * h * s;
    t.position = map(ax - o * std::sin(d * kDegToRad), ay + o * std::cos(d * kDegToRad));
    if (flags[i] == 1) t.attr.typeface |= 64;
    TextElement copy = t;
    putText(copy, lines[i].c_str());
  }
}

void MiReadState::dimText(TextElement t, const char* text, double x, double y, const Definition& d, double base,
                       int64_t colourCode) {
  double h, w;
  definitionSize(d, base, h, w);
  sizeScale(dimAngle_, w, h);
  t.attr.height = Measurement{MPL_UNIT_DOTS, h};
  t.attr.width = Measurement{MPL_UNIT_DOTS, w};
  t.attr.colour = colour(colourCode);
  float fx = static_cast<float>(x + dimOx_ + dimTx_), fy = static_cast<float>(y + dimOy_ + dimTy_);
  transform(fx, fy);
  t.position = map(fx, fy);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  miConvertText(buffer, false);
  putText(t, buffer);
}

void MiReadState::dimension(int64_t K) {
  recordNumber();
  layerOfRecord_ = 0;
  layers(integer());
  skip(K);
  dimOx_ = realf();
  dimOy_ = realf();
  const float ux = realf(), uy = realf(), wx = realf(), wy = realf();
  skip(2);
  real();
  skip(dimLayout_ ? 3 : 2);
  const Definition& td = definition(integer());
  skip(1);
  char value[256];
  std::snprintf(value, sizeof value, "%s", next());
  const double textX = real(), textY = real();
  skip(1);
  const int64_t T = integer();
  double angle = ux == 0 ? 90.0 : std::atan(uy / ux) * kRadToDeg;
  if (std::fabs(uy) < 0.00001) angle = 0;
  layerOfRecord_ = td.kind == key("DDA") ? td.i4 : 0;
  const double base = std::sqrt(static_cast<double>(wx) * wx + static_cast<double>(wy) * wy);
  double mainH, mainW;
  definitionSize(td, base, mainH, mainW);
  dimAngle_ = angle;
  double sw = mainW, sh = mainH;
  sizeScale(angle, sw, sh);
  dimTx_ = std::fabs(std::sin(angle * kDegToRad) * mainH) * (wx <= 0 ? -1 : 1);
  dimTy_ = std::fabs(std::cos(angle * kDegToRad) * mainH) * (wy <= 0 ? -1 : 1);
  double rad = angle * kDegToRad;
  rotate(rad);
  TextElement t = textTemplate();
  std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", td.font);
  t.attr.rotation = trunc32(rad * kRadToDeg * 10);
  if (T != 3) dimText(t, value, textX, textY, td, base, td.colour);
  auto tolerance = [&]() {
    const TextDefinition& tv = textDefinition(integer());
    const Definition& d = definition(tv.dta);
    const double x1 = real(), y1 = real();
    dimText(t, tv.first, x1, y1, d, mainH, d.colour);
    const double x2 = real(), y2 = real();
    dimText(t, tv.second, x2, y2, d, mainH, d.colour);
  };
  if (T != 0) tolerance();
  if (integer() != 0) {
    skip(1);
    const Definition& d = definition(integer());
    skip(1);
    char extra[256];
    std::snprintf(extra, sizeof extra, "%s", next());
    const double x = real(), y = real();
    skip(1);
    dimText(t, extra, x, y, d, mainH, d.colour);
  }
  if (integer() != 0) tolerance();
  // Arrows.
  const int64_t arrows = integer();
  if (arrows < 0 || arrows > 2) fail();
  if (arrows != 0) skip(1);
  ArrowElement prepared[2] = {};
  bool draw[2] = {};
  const double scale = partScale();
  for (int64_t i = 0; i < arrows; ++i) {
    draw[i] = integer() != 0;
    const Definition& d = definition(integer());
    float tx = static_cast<float>(real() + dimOx_), ty = static_cast<float>(real() + dimOy_);
    double a = real();
    transform(tx, ty);
    rotate(a);
    const double phi = 180 - a * kRadToDeg;
    double len = d.size * scale;
    if (d.i6 != 0) len *= mainW;
    double h1x, h1y, h2x, h2y;
    arrowhead(tx, ty, tx, ty, 0.8 * len, 1.0, 1, phi, h1x, h1y, h2x, h2y);
    ArrowElement& e = prepared[i];
    e.hdr.type = ELT_ARROW;
    e.start = e.tip = e.startBarb1 = e.startBarb2 = map(tx, ty);
    e.tipBarb1 = map(h1x, h1y);
    e.tipBarb2 = map(h2x, h2y);
    e.width = kWidth0;
    e.headSize = kWidth0;
    e.style = (1u << 11) | (d.i4 == 1 ? ELS_ARROW_SOLID : 0u) | ((d.i6 & 1) != 0 ? ELS_ARROW_RELATIVE : 0u);
    e.colour = colour(3);
  }
  // Lines.
  const Definition& ld = definition(integer());
  const uint32_t lineColour = colour(ld.colour);
  for (int i = 0; i < 2; ++i)
    if (draw[i]) {
      prepared[i].colour = lineColour;
      put(&prepared[i].hdr);
    }
  for (int g = 0; g < 3; ++g) {
    const int64_t c = count(integer());
    if (g == 1 && c != 0) skip(1);
    for (int64_t i = 0; i < c; ++i) {
      float x1 = static_cast<float>(real() + dimOx_), y1 = static_cast<float>(real() + dimOy_);
      float x2 = static_cast<float>(real() + dimOx_), y2 = static_cast<float>(real() + dimOy_);
      transform(x1, y1);
      transform(x2, y2);
      putLine(map(x1, y1), map(x2, y2), lineColour, 0, kWidth0);
    }
  }
  // Arcs.
  const int64_t arcs = count(integer());
  for (int64_t i = 0; i < arcs; ++i) {
    FPoint P[3];
    for (FPoint& p : P) {
      p.x = static_cast<float>(real() + dimOx_);
      p.y = static_cast<float>(real() + dimOy_);
      transform(p.x, p.y);
    }
    const double r = distance(P[2], P[1]);
    int32_t start = angleMillionths(direction(P[2], P[0])), end = angleMillionths(direction(P[2], P[1]));
    if (start != end) {
      const bool nx = cx().xScale < 0, ny = cx().yScale < 0;
      start = efl_NormalizeAngle(start, ny, nx);
      end = efl_NormalizeAngle(end, ny, nx);
      if (nx) std::swap(start, end);
      if (ny) std::swap(start, end);
    }
    putArc(map(P[2].x, P[2].y), mapX(r), mapY(r), start, end, lineColour, 0, kWidth0);
  }
  // Text blocks.
  const int blocks = shortLayout_ ? 3 : 5;
  for (int b = 0; b < blocks; ++b) {
    const int64_t n = count(integer());
    if (n == 0) continue;
    std::string joined;
    for (int64_t i = 0; i < n; ++i) {
      joined += next();
      joined += "\r\n";
      if (joined.size() + 1 > kWorkBufferBytes) fail();
    }
    const double x = real();
    double y = real();
    const Definition& d = definition(integer());
    if (n > 1) y += (static_cast<double>(n) - 0.5) * mainH;
    double h, w;
    definitionSize(d, mainH, h, w);
    sizeScale(dimAngle_, w, h);
    TextElement bt = t;
    bt.attr.height = Measurement{MPL_UNIT_DOTS, h};
    bt.attr.width = Measurement{MPL_UNIT_DOTS, w};
    bt.attr.colour = colour(d.colour);
    float fx = static_cast<float>(x + dimOx_ + dimTx_), fy = static_cast<float>(y + dimOy_ + dimTy_);
    transform(fx, fy);
    bt.position = map(fx, fy);
    std::vector<char> text(joined.begin(), joined.end());
    text.push_back('\0');
    miConvertText(text.data(), false);
    putText(bt, text.data());
  }
  skipToEnd();
}

void MiReadState::group72() {
  const int64_t n = part().count[S72];
  for (int64_t r = 0; r < n; ++r) {
    next();
    layerOfRecord_ = 0;
    const uint32_t k = keyOf(line_, 4);
    const DimensionRow* row = nullptr;
    for (const DimensionRow& d : kDimensionRows)
      if (d.key == k) row = &d;
    if (row == nullptr) skipToEnd();
    else if (row->skip < 0) textRecord();
    else dimension(row->skip);
  }
}

// ---- the read

int32_t MiReadState::run() {
  s_.loadProgress(MSG_MI_READ_PROGRESS, 100);
  // Line styles.
  for (int i = 0; i < 9; ++i) {
    char name[21] = "";
    MSG_LoadString(kStyles[i].message, name, sizeof name);
    DashRecord* r = s_.desc->dashTable != nullptr ? EGF_GetDashRecordByName(s_.desc->dashTable, name) : nullptr;
    if (r != nullptr && r->style != 0 && r->style != 1 && r->style != 2) efl_NoteMissingItem(MSG_MI_STYLE_TWICE, name);
    if (r == nullptr) {
      r = EGF_CreateDashRecord();
      if (r == nullptr) fail(EFL_ERR_MEMORY);
      std::snprintf(r->name, sizeof r->name, "%s", name);
      if (s_.desc->dashTable == nullptr) {
        // An empty table: the first style is record 1, the others follow it.
        r->style = 1;
        s_.desc->dashTable = r;
      } else {
        EGF_AppendDashRecord(s_.desc->dashTable, r);
      }
    }
    r->count = static_cast<uint8_t>(kStyles[i].count);
    for (int j = 0; j < kStyles[i].count; ++j) r->lengths[j] = kStyles[i].values[j] * 4096;
    r->unit = 2;
    styles_[i] = r->style;
  }
  prepass();
  seek(start_);
  eof_ = false;
  readLine();
  for (;;) {
    if (find("#~") != 0) break;
    const char* g = std::strstr(line_, "#~");
    const int64_t code = leadingInteger(g + 2);
    const bool parts = haveDirectory_ && instance_ >= 0;
    auto has = [&](int sec) { return parts && part().count[sec] > 0; };
    if (code == 2 && !haveDirectory_) {
      directory();
    } else if (code == 3 && haveDirectory_) {
      header();
    } else if (code == 5 && haveDirectory_) {
      if (layerCount_ >= static_cast<int32_t>(layerNumbers_.size())) fail();
      construction_ = layerCount_;
      haveConstruction_ = true;
      layerNumbers_[static_cast<size_t>(layerCount_++)] = 1;
      if (psCount_ > 0) partStructure();
      else next();
    } else if (code == 6 && haveDirectory_) {
      walk();
    } else if (code == 41 && haveDirectory_ && defCount_ > 0) {
      definitions();
    } else if (code == 42 && haveDirectory_ && dtvCount_ > 0) {
      textDefinitions();
    } else if (code == 61 && has(S61)) {
      groupPoints();
    } else if (code == 62 && has(S62)) {
      groupGeometry();
    } else if (code == 63 && has(S63)) {
      groupContours();
    } else if (code == 71 && has(S71)) {
      group71();
    } else if (code == 72 && has(S72)) {
      group72();
    } else if (code == 81 && has(S81)) {
      group81();
    } else {
      next();
    }
    // Drawn groups need the drawing header's context.
    if (code >= 61 && code <= 81 && ctx_ == nullptr && parts && code != 63) fail();
  }
  if (!haveDirectory_) fail();
  if (slot_ != nullptr && *slot_ == nullptr && ctx_ != nullptr && ownCtx_) {
    *slot_ = ctx_;
    ownCtx_ = false;
  }
  // CAD layers.
  EdtDesc* d = s_.desc;
  const auto room = static_cast<size_t>(layerCount_) + 1;
  auto* table = static_cast<void**>(RMM_CallocName(room, sizeof(void*), __FILE__, __LINE__));
  if (table == nullptr) fail(EFL_ERR_MEMORY);
  if (d->cadLayers != nullptr) {
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
      if (d->cadLayers[i] != nullptr) OBJ_DestroyObject(d->cadLayers[i]);
    RMM_Free(d->cadLayers);
  }
  d->cadLayers = table;
  d->cadLayerCount = 0;
  // Layer 0 is the construction layer of a file without part structure.
  for (int32_t i = 0; i < std::max(layerCount_, 1) && static_cast<size_t>(i) < layerUsed_.size(); ++i) {
    if (layerUsed_[static_cast<size_t>(i)] == 0) continue;
    char name[CAD_NAME_SIZE + 1] = "";
    // Without part structure there is no construction layer of its own:
    // index 0 stands for it unless it is a named layer.
    const bool construction = haveConstruction_ ? i == construction_ : i == 0 && layerCount_ == 0;
    if (construction) {
      std::snprintf(name, sizeof name, "%s", "CONSTRUCTION");
    } else {
      std::snprintf(name, sizeof name, "%s", definition(firstLayer_ + i).name);
    }
    void* layer = eel_CreateCadLayer(name, CAD_COLOUR_UNSET, CAD_COLOUR_UNSET);
    if (layer == nullptr) fail(EFL_ERR_MEMORY);
    if (construction && headerMode_ != 3) {
      EEL_SetCadLayerProp(layer, 11, 0);
    }
    table[i] = layer;
    d->cadLayerCount = std::max<uint32_t>(d->cadLayerCount, static_cast<uint32_t>(i + 1));
  }
  return 0;
}

}  // namespace
}  // namespace tarvex::vec

using namespace tarvex::vec;

extern "C" {

TARVEX_API int32_t EFL_ReadMIFile(void* layer, void** cad, Stream* stream) {
  ReadSession s(layer, "miread");
  if (s.busy()) return kBusy;
  if (s.layer == nullptr || s.map == nullptr) return -1;
  MPL_SetElemMap(1200, 1200, 0, 0, s.map);
  if (!s.allocWork()) return EFL_ERR_MEMORY;
  if (!s.haveTarget()) return EFL_ERR_NOTARGET;
  efl_ResetMissingItems();
  if (stream == nullptr || !s.measureAndCheck(stream)) return EFL_ERR_MEMORY;
  int32_t result = 0;
  try {
    MiReadState reader(s, stream, cad);
    result = reader.run();
  } catch (const Fail& f) {
    result = f.code;
  } catch (const std::bad_alloc&) {
    result = EFL_ERR_MEMORY;
  }
  s.logAndClear();
  if (result == 0) {
    EEL_CalcObjectMer(s.map, &s.desc->root->hdr);
    s.succeed(EFC_MI);
  }
  return result;
}

}  // extern "C"
