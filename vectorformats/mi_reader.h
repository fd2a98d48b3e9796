/* What the files of the MI reader share: the reader's limits and tables,
 * the records of a part's placements, its definitions and geometry slots,
 * the line source that reads the file's lines through a buffer of its own,
 * and the read state whose members the parser (mi_read.cpp), the geometry
 * records (mi_geometry.cpp), the leaders, balloons and filled areas
 * (mi_areas.cpp) and the texts and dimensions (mi_text.cpp) define. */
#ifndef TARVEX_VECTORFORMATS_MI_READER_H
#define TARVEX_VECTORFORMATS_MI_READER_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reader_frame.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace tarvex::vec {

// The element colour of an MI colour code: the eight basic colours, else
// the graded ones.
uint32_t miColour(int64_t c);
// Converts the shift codes and characters of an MI text in place; 0 when
// the character table was applied, 1 when not.
int32_t miConvertText(char* text, bool table);

namespace mi {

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
[[noreturn]] inline void fail(int32_t code = kBad) { throw Fail{code}; }

inline uint32_t keyOf(const char* line, int n) {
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
inline int sectionOf(int code) {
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

inline const Measurement kWidth2{MPL_UNIT_DOTS, 2.0};
inline const Measurement kWidth0{MPL_UNIT_DOTS, 0.0};

// The integer that leads the text, as the system's atol reads it (blanks,
// a sign, digits; saturated to 32 bits); 0 without one.
inline int32_t leadingInteger(const char* text) {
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

// The direction of b seen from a, in degrees.
double direction(FPoint a, FPoint b);
double distance(FPoint a, FPoint b);
int32_t angleMillionths(double degrees);

}  // namespace mi
}  // namespace tarvex::vec

#endif
