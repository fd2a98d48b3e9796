/* The records both DWG parsers hand to the DWG element builder: one entity
 * header and one data record per entity, one record per table entry, the
 * header variables the builder reads, and the builder operations the
 * parsers call in their fixed order. The table of entity kinds maps the old
 * entity numbers and the AC1012 kind words to one data record and one
 * drawing step each. */
#ifndef TARVEX_IMPORT_AUTOCAD_DWG_RECORDS_H
#define TARVEX_IMPORT_AUTOCAD_DWG_RECORDS_H

#include <cstdint>
#include <string>
#include <variant>

namespace tarvex::dwg {

// Old entity numbers (releases up to AC1009).
enum DwgKind : uint16_t {
  kLine = 1, kPoint = 2, kCircle = 3, kShape = 4, kText = 7, kArc = 8, kTrace = 9, kSolid = 11,
  kBlock = 12, kEndblk = 13, kInsert = 14, kAttdef = 15, kAttrib = 16, kSeqend = 17, kJump = 18,
  kPolyline = 19, kVertex = 20, kLine3d = 21, kFace3d = 22, kDimension = 23, kViewport = 24,
  kEllipse = 100,  // AC1012 only: no old number
};

// AC1012 kind words (the object type in the short form, see dwgKindWord).
constexpr uint16_t dwgKindWord(uint16_t type) {
  return static_cast<uint16_t>(0x40u | (type >> 2) | ((type & 3u) << 14));
}

// What drawing step a kind takes.
enum class DwgStep : uint8_t {
  kNone, kLine, kLine3d, kPoint, kCircle, kEllipse, kArc, kTrace, kSolid, kFace, kText, kShape,
  kAttdef, kAttrib, kPolyline, kVertex, kSeqend, kInsert, kDimension, kViewport, kBlock, kEndblk,
};

// One row per entity kind: old number, AC1012 type (-1 none), name, step.
struct DwgKindRow {
  uint16_t oldKind;
  int16_t type13;
  const char* name;
  DwgStep step;
};

inline constexpr DwgKindRow kDwgKinds[] = {
    {kLine, 19, "LINE", DwgStep::kLine},
    {kPoint, 27, "POINT", DwgStep::kPoint},
    {kCircle, 18, "CIRCLE", DwgStep::kCircle},
    {kShape, -1, "SHAPE", DwgStep::kShape},
    {kText, 1, "TEXT", DwgStep::kText},
    {kArc, 17, "ARC", DwgStep::kArc},
    {kTrace, -1, "TRACE", DwgStep::kTrace},
    {kSolid, 31, "SOLID", DwgStep::kSolid},
    {kBlock, 49, "BLOCK", DwgStep::kBlock},
    {kEndblk, 5, "ENDBLK", DwgStep::kEndblk},
    {kInsert, 7, "INSERT", DwgStep::kInsert},
    {kInsert, 8, "MINSERT", DwgStep::kInsert},
    {kAttdef, 3, "ATTDEF", DwgStep::kAttdef},
    {kAttrib, 2, "ATTRIB", DwgStep::kAttrib},
    {kSeqend, 6, "SEQEND", DwgStep::kSeqend},
    {kJump, -1, "JUMP", DwgStep::kNone},
    {kPolyline, 15, "POLYLINE", DwgStep::kPolyline},
    {kVertex, 10, "VERTEX", DwgStep::kVertex},
    {kLine3d, -1, "3DLINE", DwgStep::kLine3d},
    {kFace3d, 28, "3DFACE", DwgStep::kFace},
    {kDimension, -1, "DIMENSION", DwgStep::kDimension},
    {kViewport, 34, "VIEWPORT", DwgStep::kViewport},
    {kEllipse, 35, "ELLIPSE", DwgStep::kEllipse},
};

// The row of an old number or an AC1012 kind word; null when unknown.
inline const DwgKindRow* dwgKindRow(uint16_t kind) {
  for (const DwgKindRow& r : kDwgKinds) {
    if (r.oldKind == kind && kind != kEllipse) return &r;
    if (r.type13 >= 0 && dwgKindWord(static_cast<uint16_t>(r.type13)) == kind) return &r;
  }
  return nullptr;
}

constexpr double kWidthUnset = 1.7e308;

struct DwgEntityHeader {
  uint16_t kind = 0;
  int16_t linetype = 256;
  double elevation = 0;
  double thickness = 0;
  int16_t colour = 0;
  int16_t paperSpace = 0;
  double extrusion[3] = {0, 0, 0};
  int16_t extrusionGiven = 0;
  uint8_t extendedData = 0;
  uint8_t deleted = 0;
  int16_t layer = 0;
  uint8_t handle[8] = {};
  uint16_t handleLength = 0;
};

struct DwgLine { double start[3] = {}, end[3] = {}; };
struct DwgPoint { double at[3] = {}; double xAxisAngle = 0; };
struct DwgCircle { double centre[3] = {}; double radius = 0; };
struct DwgShape {
  double at[3] = {};
  double height = 0;
  uint8_t style = 0, number = 0;
  double rotation = 0, widthFactor = 1.0, oblique = 0;
};
struct DwgText {
  double at[3] = {};
  double height = 0, rotation = 0, widthFactor = 1.0, oblique = 0;
  double align[2] = {};
  int8_t style = 0;
  uint8_t generation = 0, hJustify = 0, vJustify = 0;
  std::string text;  // at most 1023 bytes
};
struct DwgArc { double centre[3] = {}; double radius = 0, start = 0, end = 0; };
struct DwgCorners {
  double p[4][3] = {};
  uint16_t invisibleEdges = 0;
};
struct DwgBlockEntity {
  double base[3] = {};
  std::string name;  // at most 32 bytes
  std::string path;  // at most 79 bytes
};
struct DwgInsert {
  double at[3] = {};
  int16_t attributesFollow = 0;
  int16_t block = 0;
  double xScale = 1.0, yScale = 1.0, zScale = 1.0, rotation = 0, rowSpacing = 0, columnSpacing = 0;
  int16_t rows = 1, columns = 1;
};
struct DwgAttdef {
  double at[3] = {};
  uint8_t flags = 0;
  double height = 0, rotation = 0, widthFactor = 1.0, oblique = 0;
  double align[2] = {};
  int8_t style = 0;
  uint8_t generation = 0, hJustify = 0, vJustify = 0;
  std::string prompt, tag, value;  // at most 256 bytes each
};
struct DwgAttrib {
  double at[3] = {};
  uint8_t flags = 0;
  int16_t fieldLength = 0;
  double height = 0, rotation = 0, widthFactor = 1.0, oblique = 0;
  double align[2] = {};
  int8_t style = 0;
  uint8_t generation = 0, hJustify = 0, vJustify = 0;
  std::string tag, value;
};
struct DwgPolyline {
  double elevation = 0, second = 0, startWidth = 0, endWidth = 0;
  uint16_t curveType = 0, mDensity = 0, nDensity = 0, mCount = 0, nCount = 0;
  uint16_t flags = 0;
};
struct DwgVertex {
  double at[3] = {};
  double startWidth = kWidthUnset, endWidth = kWidthUnset;
  double tangent = 0, bulge = 0;
  uint16_t flags = 0;
  uint16_t faceCount = 0;
  uint16_t face[4] = {};
  bool faceRecord = false;  // a polyface face record: no point of its own
};
struct DwgDimension {
  double points[7][3] = {};
  double reals[5] = {};
  int16_t block = 0;
  int16_t insertionGiven = 0;
  uint16_t style = 65535;
  uint8_t type = 0;
  std::string text;
};
struct DwgViewport {
  double centre[3] = {};
  double width = 0, height = 0;
  uint16_t id = 0;
  double viewHeight = 0, viewCentre[2] = {};
  double target[3] = {}, direction[3] = {};
};
struct DwgEllipse {
  double centre[3] = {}, axis[3] = {};
  double ratio = 0, startParam = 0, endParam = 0;
};

// The data record of an entity, by kind.
using DwgEntityData = std::variant<std::monostate, DwgLine, DwgPoint, DwgCircle, DwgShape, DwgText, DwgArc,
                                   DwgCorners, DwgBlockEntity, DwgInsert, DwgAttdef, DwgAttrib, DwgPolyline,
                                   DwgVertex, DwgDimension, DwgViewport, DwgEllipse>;

struct DwgLayerRecord {
  uint8_t deleted = 0;
  int16_t value = 0;
  int16_t colour = 7;
  uint8_t flags = 0;
  int16_t linetype = 0;
  std::string name;  // at most 32 bytes
  uint8_t handle[4] = {};
  uint8_t elementLayer = 0;
};

struct DwgStyleRecord {
  std::string bigFont;  // at most 63 bytes
  uint8_t deleted = 0;
  int16_t value = 0;
  uint8_t generation = 0;
  uint8_t flags = 0;
  std::string name;
  std::string font;
  double oblique = 0, fixedHeight = 0, widthFactor = 1.0, lastHeight = 0;
  uint8_t handle[4] = {};
};

constexpr int kMaxDashes = 15;

struct DwgLtypeRecord {
  double patternLength = 0;
  double dashes[kMaxDashes] = {};
  uint16_t dashCount = 0;
  uint8_t deleted = 0;
  int16_t value = 0;
  std::string name;
  std::string description;
  uint8_t alignment = 0;
  uint8_t flags = 0;
  uint8_t handle[4] = {};
};

struct DwgBlockRecord {
  uint8_t flags = 0;  // bit 0 anonymous, bit 2 external reference
  std::string name;
  uint8_t anonymous = 0;
  uint8_t notUsed = 0;
  int16_t value = 0;
};

// The header variables the builder reads.
struct DwgHeaderVars {
  double insBase[3] = {};
  double extMin[3] = {};
  double extMax[3] = {};
  int16_t fillMode = 1;
  double ltScale = 1.0;
  int16_t paperLtScale = 0;
  int16_t tileMode = 0;
  int version = 0;    // 0 AC1002 ... 4 AC1009, 5 AC1012
  std::string label;  // " r2.x", " r09", ...
  int layerCount = 0, styleCount = 0, ltypeCount = 0, blockCount = 0;
};

// The builder operations: a non-zero answer ends the parse with it.
class DwgSink {
 public:
  virtual ~DwgSink() = default;
  virtual int beginDrawing(const DwgHeaderVars& header) = 0;
  virtual int addLayer(int index, const DwgLayerRecord& r) = 0;
  virtual int addStyle(int index, const DwgStyleRecord& r) = 0;
  virtual int addLtype(int index, const DwgLtypeRecord& r) = 0;
  virtual int beginBlock(int index, const DwgBlockRecord& r) = 0;
  virtual int addBlockEntity(int index, const DwgEntityHeader& h, const DwgEntityData& d) = 0;
  virtual int endBlock() = 0;
  virtual int setupViewports() = 0;
  virtual int drawEntity(const DwgEntityHeader& h, const DwgEntityData& d) = 0;
  virtual void progress(int percent) = 0;
  // The parser's first pass over paper space collects the viewports.
  virtual void viewportPass(bool on) = 0;
};

// Runs the AC1002-AC1009 parser over the bytes: 0, -1 for an unknown version,
// or the first non-zero answer of the sink.
int parseOld(const uint8_t* data, size_t size, DwgSink& sink);
// The version check with header read: 1 and the header, or 0.
int probeOld(const uint8_t* data, size_t size, DwgHeaderVars* header);

// The same for release AC1012: parseOld's answers, and its probe.
int parse13(const uint8_t* data, size_t size, DwgSink& sink);
int probe13(const uint8_t* data, size_t size, DwgHeaderVars* header);
// The release byte of an AC1012 file (3 and 4 are read), or -1 for another
// version.
int release13(const uint8_t* data, size_t size);

}  // namespace tarvex::dwg

#endif
