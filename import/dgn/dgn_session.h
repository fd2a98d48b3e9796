/* One DGN import session: the design file's images and header data (views,
 * reference slots, colour table), the drawing context of the element walk,
 * the reader's builder state and the fonts loaded for stroked texts. The
 * walk (dgn_design.cpp), the stroking (dgn_stroke.cpp) and the element
 * builders (dgn_read.cpp) all work on this one object. */
#ifndef TARVEX_IMPORT_DGN_DGN_SESSION_H
#define TARVEX_IMPORT_DGN_DGN_SESSION_H

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dgn_encoding.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex08.h"

namespace tarvex::dgn {

// An element keeps at most this many of its bytes; fields beyond are absent.
constexpr size_t kMaxStored = 1536;
constexpr int kMinWtf = 16;
constexpr int kMaxWtf = 780;
constexpr int32_t kDisconnect = static_cast<int32_t>(0x80000000u);
constexpr int kViews = 9;
constexpr int kSlots = 16;
// Points of one output list: the shared point buffer of the reader.
constexpr int kPointRoom = 4005;

// A stored element: its bytes as kept in the file image.
struct Elem {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool has(size_t offset, size_t length) const { return offset <= n && length <= n - offset; }
  uint8_t byte(size_t at) const { return has(at, 1) ? p[at] : 0; }
  uint16_t word(size_t w) const { return has(w * 2, 2) ? getWord(p + w * 2) : 0; }
  int32_t i32(size_t w) const { return has(w * 2, 4) ? getInt32(p + w * 2) : 0; }
  uint32_t u32(size_t w) const { return has(w * 2, 4) ? getUInt32(p + w * 2) : 0; }
  double dbl(size_t w) const { return has(w * 2, 8) ? getDouble(p + w * 2) : 0.0; }
  int32_t range(size_t w) const { return has(w * 2, 4) ? getRange(p + w * 2) : 0; }
  int type() const { return (word(0) >> 8) & 0x7F; }
  int level() const { return word(0) & 0x3F; }
  bool complex() const { return (word(0) & 0x80) != 0; }
  bool deleted() const { return (word(0) & 0x8000) != 0; }
  int wtf() const { return word(1); }
};

// The decoded header of an element and its kept attribute linkage.
struct DgnElement {
  Elem raw;
  int level = 0;
  int type = 0;
  bool complex = false;
  int wtf = 0;
  int32_t range[6] = {};
  uint16_t graphicGroup = 0;
  uint16_t attrIndex = 0;
  uint16_t properties = 0;
  int cls = 0;
  int style = 0;
  int weight = 0;
  int colour = 0;
  bool hasLinkage = false;
  uint8_t linkage[16] = {};
  // A fill linkage is the user-data linkage of seven words whose id is
  // 0x0041 (07 10 41 00 ...), its fill colour index in byte 8; other
  // linkages of seven words (writers keep their own data so) fill nothing.
  bool fillLinkage() const { return hasLinkage && linkage[0] == 7 && linkage[2] == 0x41 && linkage[3] == 0; }
};

struct ViewRecord {
  uint16_t flags = 0;
  uint64_t levels = 0;  // bit level - 1
  int32_t origin[3] = {};
  uint32_t delta[3] = {};
  double rotation[9] = {};
};

struct RefSlot {
  bool inUse = false;
  bool displayed = false;
  int image = -1;  // index of the file image drawn, -1 none
  std::string fileName;
  uint64_t levels = 0;
  double origin[3] = {};  // A, in the reference file's coordinates
  double rotation[9] = {};
  double scale = 1.0;
  double masterOrigin[3] = {};  // B, in the master's coordinates
  std::vector<std::array<int32_t, 2>> clip;
};

struct FileImage {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> elements;  // offset, stored length
};

// A 3 x 4 transform: rows x, y, z; columns x, y, z, offset.
struct Matrix {
  double m[3][4] = {};
};
enum class PointMap { ScaleOffset, Full2D, Full3D };

struct OutPoint {
  int32_t x, y;
};

struct FontRecord {
  int number = 0;
  std::vector<uint8_t> header;  // 206 bytes
  std::vector<uint8_t> data;
};

// Raster reference being assembled from raster data elements.
struct RasterBuild {
  bool active = false;
  int32_t width = 0, height = 0;
  void* builder = nullptr;
  int32_t kind = 9;
  std::vector<uint8_t> pending;
  int32_t pendingPixels = 0;
  ElementRecord* paste = nullptr;
};

// Closes a stream the session holds (dgn_stroke.cpp).
struct StreamCloser {
  void operator()(Stream* stream) const;
};

struct Session {
  // Reader side.
  ElsData* layer = nullptr;
  EdtDesc* desc = nullptr;
  void* view = nullptr;
  const MapRecord* map = nullptr;
  FilePrefs* prefs = nullptr;
  int pass = 2;  // 1 extent pass, 2 drawing pass
  Mer extent{};
  GroupElement* dest = nullptr;
  bool stroke2D = false;
  bool strokeFonts = false;
  int32_t styles[8] = {};
  bool levelUsed[64] = {};
  int closedCurve = -1;    // pending closed flag of a curve header, -1 none
  int closedSurface = -1;  // of a surface header
  OutPoint lastFirst{};    // first point of the last element built
  ElementRecord* lastBuilt = nullptr;
  RasterBuild raster;

  // Design file.
  std::string masterDir;
  std::string masterName;
  bool is3D = false;
  bool walk3D = false;
  bool walk3DSeen = false;
  ViewRecord views[kViews];
  RefSlot slots[kSlots];
  std::deque<FileImage> images;  // 0 the master; stable while references load
  uint8_t colours[256][3] = {};
  int viewIndex = 0;
  double outputSize = 40960;  // R
  bool hasOverlay = false;
  bool calibrated = false;  // a loaded raster's calibration places the drawing
  double calibration[12] = {};
  double overlay[12] = {};
  Matrix viewTransform{};
  bool viewTransformSet = false;
  // A move of the drawing, in output units per unit of R, added to the
  // view transform when the extent pass finds the drawing where work
  // coordinates (output units x 4096) cannot hold it; and the output
  // units' box of the points the extent pass placed.
  double shift[2] = {0, 0};
  mutable double boxMin[2] = {0, 0}, boxMax[2] = {0, 0};
  mutable bool boxSeen = false;

  // Drawing context.
  Matrix transform{};
  PointMap pointMap = PointMap::ScaleOffset;
  DgnElement cur;
  ViewRecord* drawView = nullptr;

  // Progress.
  int64_t progressTotal = 11;
  int64_t progressCounter = 0;
  int progressStep = 1;
  int lastPercent = 101;
  char progressFormat[96] = "";

  // Fonts.
  std::vector<FontRecord> fonts;
  FontRecord* currentFont = nullptr;
  bool fontMissing[128] = {};
  bool font0Failed = false;  // font 0 could not be loaded: texts are dropped
  // The font library, opened at the first font wanted and kept open for the
  // import, and what the import learnt of it, so that texts in fonts it
  // lacks do not search it again: it cannot be opened, or a font number is
  // not in it.
  std::unique_ptr<Stream, StreamCloser> library;
  bool libraryAbsent = false;
  std::bitset<256> notInLibrary;
};

// ---- Design file (dgn_design.cpp) ----
int probeFile(Stream* stream);
int32_t openDesign(Session& s, Stream* master);
int32_t drawView(Session& s);
void decodeHeader(const Elem& e, DgnElement& out);
// Design point through the drawing transform to output units.
OutPoint mapPoint(const Session& s, double x, double y, double z = 0.0);
void notePoints(Session& s, const OutPoint* pts, int count);
uint32_t mapColour(const Session& s, int index);

// ---- Stroking (dgn_stroke.cpp) ----
// 33-point outline of an ellipse or arc: angles in radians.
int strokeArc(Session& s, double start, double sweep, double a, double b, double ox, double oy, double oz,
              const double rot[9]);
void interpolateCurve(Session& s, const std::vector<std::array<double, 3>>& pts);
int useFont(Session& s, int number);  // 0 when a font (n or font 0) is current
void strokeText(Session& s, const uint8_t* chars, int count, double lengthMult, double heightMult, double ox,
                double oy, double oz, const double rot[9]);
void freeFonts(Session& s);

// ---- Builders (dgn_read.cpp) ----
int putOutline(Session& s, const OutPoint* pts, int count);
int putShape(Session& s, const OutPoint* pts, int count, bool clip = false);
int putPoles(Session& s, const OutPoint* pts, int count);
int putEllipse(Session& s, double rx, double ry, OutPoint centre);
int putArc(Session& s, double rx, double ry, OutPoint centre, double startDeg, double sweepDeg, double rotDeg);
int putText(Session& s, const DgnElement& e, const uint8_t* chars, int count, double lengthMult,
            double heightMult, OutPoint origin, double rotDeg, bool attribute, int font, int justification);
void drawLinearDim(Session& s);
void putRasterRef(Session& s);
void putRasterLine(Session& s);
void putRasterFile(Session& s);
void progress(Session& s);

}  // namespace tarvex::dgn

#endif
