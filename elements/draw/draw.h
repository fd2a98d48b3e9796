// Helpers shared by the drawing routines of the element classes: the
// effective colour of an element against its CAD layer, display widths, the
// switches of the display record, point conversion to display coordinates
// and the dash state of the polyline engine.
#ifndef TARVEX_ELEMENTS_DRAW_DRAW_H
#define TARVEX_ELEMENTS_DRAW_DRAW_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "base/tarvex_fast_tls.h"

namespace tarvex::egf {

// GDI coordinates beyond this are not drawn.
constexpr int32_t kGdiLimit = 19999;
// The display point buffer of the thin paths; longer lists are drawn in
// parts of this many points (each part starting at the last point of the
// one before).
constexpr int32_t kPointBuffer = 4000;

inline int32_t sat64(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
// Values inside the 32-bit range are truncated here as the map helper
// truncates them; the helper decides the rest (the limits, NaN).
inline int32_t satd(double v) {
  if (v > -2147483648.0 && v < 2147483647.0) return static_cast<int32_t>(v);
  return mpl_DoubleToInt32Sat(v);
}

// Display switches (see DisplayBlock).
inline bool eraseMarking(const DisplayBlock* d) { return d != nullptr && d->dspShowEraseOutlines != 0; }
inline bool placeholders(const DisplayBlock* d) { return d != nullptr && d->dspShowPasteOutlines != 0; }
inline bool notesOn(const DisplayBlock* d) { return d != nullptr && d->dspShowAnnotations != 0; }
inline bool iconsOn(const DisplayBlock* d) { return d != nullptr && d->dspShowAnnotations != 0; }
inline bool thinLines(const DisplayBlock* d) { return d != nullptr && d->dspHairlines != 0; }
inline bool noFill(const DisplayBlock* d) { return d != nullptr && d->dspWireframes != 0; }
inline bool printing(const DisplayBlock* d) { return d != nullptr && d->dspPrinting != 0; }
inline int32_t colourMode(const DisplayBlock* d) { return d != nullptr ? d->dspDisplayMode : 1; }
inline bool colourDisplay(const DisplayBlock* d) { return (colourMode(d) & 1) != 0; }

// The colour of an element colour field resolved against its CAD layer: a
// forced colour wins; "by layer" takes the layer's colour.
uint32_t effectiveColour(uint32_t colour, void* cadLayer);

// The XWORK width of a width measure, and the display width of an XWORK
// width (0 both with the thin-lines switch or when not positive).
int32_t xworkWidth(const Measurement& width, const MapRecord* map);
int32_t displayWidth(int32_t xwork, const MapRecord* map);
// Both at once, honouring the thin-lines switch.
void widthsOf(const Measurement& width, const MapRecord* map, const DisplayBlock* display, int32_t& xwork,
              int32_t& disp);

// An XWORK point in display coordinates (saturating).
POINT toDisplay(const MplPoint& p, const MapRecord* map);
// Many XWORK points at once, as toDisplay converts each one.
void toDisplayAll(const MplPoint* in, POINT* out, size_t count, const MapRecord* map);
// The same, centred on the pixel grid.
POINT toDisplayCentred(const MplPoint& p, const MapRecord* map);

// The display clip rectangle of the display record (inclusive), or a very
// large one without a record.
MplRect clipRect(const DisplayBlock* display);

// Whether a display coordinate pair may be handed to GDI.
inline bool inGdiRange(int64_t x, int64_t y) {
  return x >= -kGdiLimit && x <= kGdiLimit && y >= -kGdiLimit && y <= kGdiLimit;
}

// One-pixel line with its last pixel set.
void lineWithLastPixel(HDC dc, int x0, int y0, int x1, int y1);

// A Polyline (or Polygon) of any length, in parts of the point buffer.
void polylineInParts(HDC dc, const POINT* points, size_t count);

// A ring cut to a rectangle (Sutherland-Hodgman): the parity of every
// point inside the rectangle stays as it was.
std::vector<POINT> clipRing(const POINT* ring, size_t n, const MplRect& box);

// A point list borrowed from a buffer kept between elements: empty on
// loan, emptied on return, and given back to the system when a long list
// has made it large.
template <typename P>
struct ScratchPoints {
  explicit ScratchPoints(std::vector<P>& buffer) : points(buffer) { points.clear(); }
  ~ScratchPoints() {
    points.clear();
    if (points.capacity() > kKeptPoints) std::vector<P>().swap(points);
  }
  ScratchPoints(const ScratchPoints&) = delete;
  ScratchPoints& operator=(const ScratchPoints&) = delete;
  static constexpr size_t kKeptPoints = 8192;
  std::vector<P>& points;
};

// Tables of std::hypot's own results for whole-number differences of up to
// kLengthReach each way: as pixels (dx, dy) and as work units in XWORK
// (4096 dx, 4096 dy); index (dx + reach) * side + dy + reach.
constexpr int kLengthReach = 16;
constexpr int kLengthSide = 2 * kLengthReach + 1;
extern const double* const kPixelLengths;
extern const double* const kWorkLengths;

// The table index of a difference pair within reach, or -1.
inline int lengthIndex(double a, double b) {
  if (!(std::fabs(a) <= kLengthReach && std::fabs(b) <= kLengthReach)) return -1;
  const int ia = static_cast<int>(a), ib = static_cast<int>(b);
  if (ia != a || ib != b) return -1;
  return (ia + kLengthReach) * kLengthSide + ib + kLengthReach;
}

// The length of a segment: std::hypot(dx, dy) itself. Short ones (a few
// display pixels, or a few work units in XWORK: arc steps, curve and sketch
// points) are looked up in the tables.
inline double segmentLength(double dx, double dy) {
  int at = lengthIndex(dx, dy);
  if (at >= 0) return kPixelLengths[at];
  // Dividing by 4096 is exact: the work units themselves, when whole.
  at = lengthIndex(dx * (1.0 / 4096.0), dy * (1.0 / 4096.0));
  if (at >= 0) return kWorkLengths[at];
  return std::hypot(dx, dy);
}

// The length of a point list (XWORK).
int64_t pathLength(const MplPoint* points, size_t count, bool closed);

// One-pixel pens made by EGF_SetOutlineMode while a scope lives are kept
// for the elements after (keyed by line style and colour) and deleted when
// it ends; on a recording context, or inside another scope, nothing is kept.
struct PenCache;
class PenScope {
 public:
  explicit PenScope(HDC dc);
  ~PenScope();
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  PenCache* cache_ = nullptr;
};

// Font objects made by EGF_DrwText while a scope lives are kept for the
// texts after (keyed by their whole description, a few at a time) and
// destroyed when it ends; inside another scope nothing more is kept.
struct TextFontCache;
class TextFontScope {
 public:
  TextFontScope();
  ~TextFontScope();
  TextFontScope(const TextFontScope&) = delete;
  TextFontScope& operator=(const TextFontScope&) = delete;

 private:
  TextFontCache* cache_ = nullptr;
};

// Record allocation of the mode functions, with the test seam.
DrawMode* allocMode();

// Whether a mode could be made (the test seam of allocMode, for the roads
// that draw without a mode record).
bool modeAvailable();
// The colour and raster operation of the one-pixel solid pen that
// EGF_SetFillMode selects for a fill style (false: a pen that draws nothing).
bool thinFillPen(HDC dc, uint32_t colour, int32_t fillStyle, const DisplayBlock* display, COLORREF& pen,
                 int32_t& rop2);

// A thin solid polyline (in parts of the point buffer) in an element's
// colour and raster operation, drawn without selecting a pen where the
// context draws pixels: the pixels of the outline mode of a one-pixel pen
// and Polyline. 1 when drawn; 0 on a recording context, where the caller
// sets the mode and makes the calls; -1 when no mode could be made.
int32_t thinSolidStroke(DrawTarget* target, uint32_t colour, int32_t rop, const DisplayBlock* display,
                        const POINT* points, size_t count);

// Thin solid lines wholly inside the clip, drawn by EGF_DrwLine while a
// scope lives, wait to be drawn together while the elements after them are
// lines of the same colour and raster operation (one platform call for the
// lot instead of one a line). Only on a context that draws pixels; inside
// another scope nothing waits. Whoever draws anything else on the context
// first calls flushLineBatch, so that every pixel is drawn in the order of
// the elements.
class LineBatchScope {
 public:
  explicit LineBatchScope(HDC dc);
  ~LineBatchScope();
  LineBatchScope(const LineBatchScope&) = delete;
  LineBatchScope& operator=(const LineBatchScope&) = delete;

 private:
  bool owner_ = false;
};
void flushLineBatch();

// GDI pattern bitmaps of this library ("HATCH_BMP", ...); null when unknown.
HBITMAP loadPattern(const char* name);

// The dash state of the polyline engine: the prepared lengths (up to 40
// and one pad), the next length, the rest of the current dash (> 0) or gap
// (< 0), the period, the flags of the element drawn and its centring.
constexpr int kMaxLengths = 41;
struct DashState {
  double lengths[kMaxLengths] = {};
  int count = 0;
  int index = 0;
  double remaining = 0;
  double period = 0;
  uint32_t flags = 0;
  bool active = false;
  bool centred = false;
  double startOffset = 0;
};

// Sets the pattern up for an element; 0 with a pattern, 1 solid.
int32_t setupPattern(int32_t style, int64_t length, DashRecord* table, const MapRecord* map, uint32_t flags);
// Keeps the caller's pattern while an element sets up and draws its own.
class DashGuard {
 public:
  DashGuard();
  ~DashGuard();
  DashGuard(const DashGuard&) = delete;
  DashGuard& operator=(const DashGuard&) = delete;

 private:
  DashState saved_;
};
int32_t drawPolylineEngine(DrawTarget* target, const MplPoint* points, int32_t count, int32_t width,
                           uint32_t colour, int32_t rop, int32_t cap, int32_t join, void* cadLayer,
                           const MapRecord* map, const DisplayBlock* display);
// Puts the pattern state back to solid and forgets the clip converted last
// (egf_ResetCaches).
void resetEngineState();

}  // namespace tarvex::egf

#endif
