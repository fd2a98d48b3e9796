// Inside the IGES reader: the parameter cells and entity records of the
// entity store, the read's session state (scan, store, engine, output), and
// the routines the parts of the reader call in each other.
#ifndef TARVEX_IGES_IGES_H
#define TARVEX_IGES_IGES_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex27.h"

namespace tarvex::iges {

// ---- parameter cells

// Status of a cell: given, empty (defaulted), or empty at or after the
// record's end.
constexpr uint8_t kGiven = 0, kEmpty = 1, kEnded = 255;

struct IntCell {
  uint8_t status = kEnded;
  int32_t value = 0;
};
struct RealCell {
  uint8_t status = kEnded;
  double value = 0;
};
struct StringCell {
  uint8_t status = kEnded;
  std::string value;
};
struct XY {
  RealCell x, y;
};
struct XYZ {
  RealCell x, y, z;
};
struct AnyCell {
  int32_t kind = -1;  // 1 integer, 2 real, 3 string, -1 none
  uint8_t status = kEnded;
  int32_t integer = 0;
  double real = 0;
  std::string text;
};

// ---- parameter records of the types the drawing engine reads

struct Matrix {
  // R11 R12 R13 T1 R21 R22 R23 T2 R31 R32 R33 T3, as a 124 entity holds them.
  std::array<double, 12> m{};
  static Matrix identity() {
    Matrix x;
    x.m[0] = x.m[5] = x.m[10] = 1.0;
    return x;
  }
  double r(int i, int j) const { return m[static_cast<size_t>(4 * i + j)]; }
  double t(int i) const { return m[static_cast<size_t>(4 * i + 3)]; }
};

struct TextBlock {
  IntCell nc;
  RealCell wt, ht;
  IntCell fc;
  RealCell sl, a;
  IntCell m, vh;
  XYZ start;
  StringCell text;
};

struct Params {
  virtual ~Params() = default;
};

struct P100 : Params {
  RealCell zt;
  XY centre, start, end;
};
struct P102 : Params {
  std::vector<IntCell> items;
};
struct P104 : Params {
  RealCell a, b, c, d, e, f, zt;
  XY start, end;
};
struct P106 : Params {
  IntCell ip, n;
  RealCell zt;
  std::vector<XYZ> points;  // z unused for IP 1
  std::vector<XYZ> vectors;
};
struct P108 : Params {
  RealCell a, b, c, d;
  IntCell bound;
  XYZ symbol;
  RealCell size;
};
struct P110 : Params {
  XYZ start, end;
};
struct P112 : Params {
  IntCell ctype, h, ndim, n;
  std::vector<RealCell> breaks;
  // Per block: A(x, y, z), B(x, y, z), C(x, y, z), D(x, y, z).
  std::vector<std::array<double, 12>> coef;
};
struct P116 : Params {
  XYZ point;
  IntCell symbol;
};
struct P124 : Params {
  Matrix matrix;
};
struct P126 : Params {
  IntCell k, m, prop1, prop2, prop3, prop4;
  std::vector<double> knots, weights;
  std::vector<std::array<double, 3>> control;
  RealCell v0, v1;
  XYZ normal;
};
struct P202 : Params {
  IntCell note, witness1, witness2;
  XY vertex;
  RealCell radius;
  IntCell leader1, leader2;
};
struct P206 : Params {
  IntCell note, leader1, leader2;
  XY centre;
};
struct P210 : Params {
  IntCell note;
  std::vector<IntCell> leaders;
};
struct P212 : Params {
  std::vector<TextBlock> blocks;
};
struct P214 : Params {
  IntCell n;
  RealCell height, width, zt;
  XY head;
  std::vector<XY> segments;
};
struct P216 : Params {
  IntCell note, leader1, leader2, witness1, witness2;
};
struct P218 : Params {
  IntCell note, witness, leader;
};
struct P220 : Params {
  IntCell note, leader, geometry;
};
struct P222 : Params {
  IntCell note, leader;
  XY centre;
  IntCell leader2;
};
struct P228 : Params {
  IntCell note;
  std::vector<IntCell> geometry, leaders;
};
struct P230 : Params {
  IntCell boundary, pattern;
  XYZ reference;
  RealCell distance, angle;
  std::vector<IntCell> islands;
};
struct P304 : Params {
  IntCell m, n;
  RealCell a, b;
  std::vector<RealCell> lengths;
  StringCell display;
};
struct P308 : Params {
  IntCell depth;
  StringCell name;
  std::vector<IntCell> entities;
};
struct P314 : Params {
  RealCell red, green, blue;
  StringCell name;
};
struct P402 : Params {
  std::vector<IntCell> members;  // forms 1, 7, 14, 15; form 16 the count is its second integer
  std::vector<IntCell> views;    // forms 3 and 4
  std::vector<IntCell> fonts, fontDefs, colours, weights;  // form 4
  std::vector<AnyCell> other;
};
struct P404 : Params {
  struct View {
    IntCell view;
    XY origin;
    RealCell angle;
  };
  std::vector<View> views;
  std::vector<IntCell> annotations;
};
struct P406 : Params {
  IntCell count;
  RealCell value;         // 18
  std::array<XY, 4> corners;  // 31
  struct Range {
    IntCell block, first, last;
  };
  std::vector<Range> ranges;  // 34, 35
  std::vector<AnyCell> other;
};
struct P408 : Params {
  IntCell definition;
  XYZ translation;
  RealCell scale;
};
struct P410 : Params {
  IntCell number;
  RealCell scale;
  std::array<IntCell, 6> planes;
};
struct P412 : Params {
  IntCell definition;
  RealCell scale;
  XYZ origin;
  IntCell columns, rows;
  RealCell dx, dy, angle;
  IntCell flag;
  std::vector<IntCell> positions;
};
struct P414 : Params {
  IntCell definition, count;
  XYZ centre;
  RealCell radius, start, delta;
  IntCell flag;
  std::vector<IntCell> positions;
};
struct P420 : Params {
  IntCell definition;
  XYZ translation, scale;
  IntCell typeFlag;
  StringCell designator;
  IntCell other;
  std::vector<IntCell> connects;
};

// One entity's directory entry with its parameters.
struct DirEntry {
  int32_t type = 0;
  int32_t pointer = 0;
  int32_t lineCount = 0;
  IntCell structure, lineFont, level, view, matrix, label, blank, subordinate, use, hierarchy;
  IntCell weight, colour, form, subscript;
  bool labelBlank = true;
  std::string entityLabel;
  std::unique_ptr<Params> params;
  std::vector<IntCell> associativities;
  std::vector<IntCell> properties;
  int32_t number = 0;

  template <typename T>
  T* as() const {
    return dynamic_cast<T*>(params.get());
  }
};

// ---- the read's state

struct Segment {
  double x0, y0, x1, y1;
};

struct ViewNode {
  Matrix matrix;
  int32_t number = 0;
  bool clipping = false;
  double clip[4] = {};
};

struct Session {
  // Reader entry and scan.
  ElsData* layer = nullptr;
  void* view = nullptr;
  EdtDesc* desc = nullptr;
  Stream* stream = nullptr;
  const MapRecord* map = nullptr;
  std::vector<MplPoint> points;  // the open polyline (at most 4005 points)
  int firstMove = 1;
  uint32_t colour = 0xFFFFFF;
  int32_t style = 0;
  // The colour and style of the open polyline: those current at its last
  // point.
  uint32_t lineColour = 0xFFFFFF;
  int32_t lineStyle = 0;
  std::array<int32_t, 9> styles{};
  ACADinfo* ctx = nullptr;  // the own context (kept between reads) or the caller's
  double extMinX = 0, extMinY = 0, extMaxX = 0, extMaxY = 0;
  int32_t recordLength = 127;
  int32_t sCount = 0, gCount = 0, dCount = 0, pCount = 0;
  int32_t deBase = 0, pdBase = 0, lastDe = 0;
  int64_t fileSize = 0;
  std::string data;  // the whole file, read once
  // Entities drawn in this pass: instances and arrays inside each other
  // multiply, so a pass draws a bounded number.
  int64_t drawn = 0;
  // The pen's moves and draws and the hatch's intersection tests of the
  // read: past the work limit the drawing stops (a hostile file cannot
  // keep the reader busy without end).
  int64_t work = 0;
  int64_t workLimit = 0;
  bool exhausted() const { return work > workLimit; }
  std::string fileName;
  char paramDelimiter = ',', recordDelimiter = ';';
  double unitsScale = 1.0, maxWeights = 1.0;
  IntCell unitsFlag, weightCount;
  char record[512] = {};
  int64_t recordNumber = -1;
  bool failed = false;  // a fatal failure: the read ends

  // Tokenizer.
  std::string buffer;  // the parameter text
  size_t position = 0;
  int64_t nextLine = 0;
  int64_t lastLine = 0;  // the last parameter line of the section
  char token[512] = {};

  // Engine.
  int mode = 0;
  Matrix current = Matrix::identity(), viewMatrix = Matrix::identity();
  std::vector<Matrix> stack;
  std::vector<ViewNode> views;  // newest last
  double penX = 0, penY = 0;
  double minX = 999, minY = 999, maxX = -999, maxY = -999;
  bool recording = false;
  std::vector<Segment> segments;
  // Entities being drawn: a reference back to one of them is a cycle.
  std::vector<int32_t> drawing;
  int lastProgress = -1;
  char progressFormat[81] = {};

  // Stroke text.
  double heightUnit = 0, widthUnit = 0, spacingUnit = 0, slant = 0, sinA = 0, cosA = 1;
  int vertical = 0;
  int32_t font = 1;
  double baseX = 0, baseY = 0;
};

// The session of the read running on this thread.
Session& session();

// ---- store (entity store and tokenizer)
void readRecord(Session& s, int64_t n);
void readDirEntry(Session& s, int32_t n, DirEntry& e);
void readEntity(Session& s, int32_t n, DirEntry& e);
void fetchEntity(Session& s, int32_t n, DirEntry& e);
void freeEntity(DirEntry& e);
void loadParams(Session& s, const DirEntry& e);
int nextToken(Session& s);
void readInt(Session& s, IntCell& c);
void readReal(Session& s, RealCell& c);
void readString(Session& s, StringCell& c);
void readXY(Session& s, XY& c);
void readXYZ(Session& s, XYZ& c);
void readAny(Session& s, AnyCell& c);
// Starts the tokenizer on a text already joined (the Global section).
void loadText(Session& s, std::string text);

// ---- engine
void resetPass(Session& s, int mode);
void drawEntity(Session& s, DirEntry& e);
void drawChild(Session& s, DirEntry& e);
void drawByNumber(Session& s, int32_t n, bool child);
void moveTo(Session& s, double x, double y, double z);
void drawTo(Session& s, double x, double y, double z);
void transform(Session& s, double& x, double& y, double& z);
void compose(Session& s, const Matrix& operand);
void composeTRS(Session& s, double x, double y, double z, double sx, double sy, double sz);
void composeRotZ(Session& s, double a);
void push(Session& s);
void pop(Session& s);
void arc(Session& s, double cx, double cy, double z, double r, double a0, double a1);
double angleOf(double dx, double dy);
void setupSelection(Session& s, int32_t n);
void endPass(Session& s);
void applyAttributes(Session& s, const DirEntry& e, int32_t lineFont, int32_t colour);

// ---- notes, annotations
void drawNote(Session& s, DirEntry& e);
void drawAnnotation(Session& s, DirEntry& e);
void drawLeader(Session& s, DirEntry& e);
void drawSectionedArea(Session& s, DirEntry& e);

// ---- output adapter (pass 2)
int penPolyline(Session& s, double x, double y, int op);
int putNoteText(Session& s, const TextBlock& b, double height, double width);
void setColour(Session& s, int32_t number);
void setLineStyle(Session& s, int32_t pattern);
void putExtents(Session& s, double x0, double y0, double x1, double y1);
void status(const char* text);
uint32_t colourFor(int32_t number);
int32_t lineStyleFor(int32_t pattern);
MplPoint mapPoint(const Session& s, double x, double y);

// Built-in stroke fonts.
struct StrokeFontData {
  int32_t code;
  const int8_t* glyphs;
};
// The strokes of a character of a font (font 1 for codes without a font of
// their own): a pointer into {pen, dx, dy} triples ended by -1.
const int8_t* glyphOf(int32_t font, unsigned char c);

// The trace lines (standard output and standard error).
void trace(std::FILE* stream, const char* format, ...);

}  // namespace tarvex::iges

#endif
