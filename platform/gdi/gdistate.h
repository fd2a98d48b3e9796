/* The state of the headless drawing layer: the screen's settings, the live
 * device contexts with their 32-bit surfaces, and the drawing objects
 * (palettes). One struct for the process under one lock; handles are
 * pointer-sized tags that are checked before use, so a stale or foreign
 * handle is refused instead of followed. */
#ifndef TARVEXPLAT_GDISTATE_H
#define TARVEXPLAT_GDISTATE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

#include "tarvexplat.h"
#include "base/tarvex_fast_tls.h"

namespace platgdi {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 1024;
constexpr int kDefaultBits = 32;
constexpr int kDefaultDpi = 96;
constexpr int kSystemPaletteSize = 256;
constexpr int kStaticColours = 20;  // ten at each end of the system palette

struct Screen {
  int bits = kDefaultBits;
  int dpiX = kDefaultDpi;
  int dpiY = kDefaultDpi;
  bool hasPalette() const { return bits == 8; }
};

// The pixels of a surface: a vector of its own, or memory lent by the
// screen's back end (the shared memory segment the X server reads a
// top-level window's image from), kept mapped by the lender's keeper as
// long as the surface holds it. A copy always owns its pixels; making the
// store another size gives lent memory back and owns a vector again.
class PixelStore {
 public:
  PixelStore() = default;
  PixelStore(const PixelStore& o) : own_(o.begin(), o.end()) {}
  PixelStore(PixelStore&& o) noexcept = default;
  PixelStore& operator=(const PixelStore& o) {
    if (this != &o) assignRange(o.begin(), o.end());
    return *this;
  }
  PixelStore& operator=(PixelStore&& o) noexcept = default;
  PixelStore& operator=(const std::vector<uint32_t>& v) {
    assignRange(v.data(), v.data() + v.size());
    return *this;
  }
  // The pixels as a vector of their own.
  std::vector<uint32_t> copy() const { return std::vector<uint32_t>(begin(), end()); }

  size_t size() const { return lent_ != nullptr ? lentSize_ : own_.size(); }
  bool empty() const { return size() == 0; }
  uint32_t* data() { return lent_ != nullptr ? lent_ : own_.data(); }
  const uint32_t* data() const { return lent_ != nullptr ? lent_ : own_.data(); }
  uint32_t& operator[](size_t i) { return data()[i]; }
  const uint32_t& operator[](size_t i) const { return data()[i]; }
  uint32_t* begin() { return data(); }
  uint32_t* end() { return data() + size(); }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + size(); }

  // n pixels of value v: in the lent memory when it holds n, else owned.
  void assign(size_t n, uint32_t v) {
    if (lent_ != nullptr && n == lentSize_) {
      std::fill(lent_, lent_ + n, v);
      return;
    }
    giveBack();
    own_.assign(n, v);
  }
  // The owned vector (lent memory given back first), for the allocator.
  std::vector<uint32_t>& owned() {
    giveBack();
    return own_;
  }

  // Moves the pixels into n pixels of lent memory (the pixels held are
  // copied when they are as many, else the memory is filled with fill);
  // keeper keeps the memory until the store lets it go; segment names the
  // shared memory segment it lies in at its start (-1: none the screen's
  // back end may read from).
  // A null fill leaves the memory as it is (new memory, zero already).
  void lend(uint32_t* memory, size_t n, std::shared_ptr<void> keeper, std::optional<uint32_t> fill, int segment = -1) {
    if (memory == data()) return;
    if (size() == n) std::copy(begin(), end(), memory);
    else if (fill) std::fill(memory, memory + n, *fill);
    std::vector<uint32_t>().swap(own_);
    lent_ = memory;
    lentSize_ = n;
    keeper_ = std::move(keeper);
    segment_ = segment;
  }
  bool isLent() const { return lent_ != nullptr; }
  // The shared segment the pixels lie in (-1: none) and what keeps it.
  int segment() const { return lent_ != nullptr ? segment_ : -1; }
  const std::shared_ptr<void>& keeper() const { return keeper_; }

 private:
  void giveBack() {
    lent_ = nullptr;
    lentSize_ = 0;
    keeper_.reset();
    segment_ = -1;
  }
  void assignRange(const uint32_t* from, const uint32_t* to) {
    const size_t n = static_cast<size_t>(to - from);
    if (lent_ != nullptr && n == lentSize_) {
      std::copy(from, to, lent_);
      return;
    }
    std::vector<uint32_t> v(from, to);
    giveBack();
    own_.swap(v);
  }

  std::vector<uint32_t> own_;
  uint32_t* lent_ = nullptr;
  size_t lentSize_ = 0;
  std::shared_ptr<void> keeper_;
  int segment_ = -1;
};

struct Surface;

// A same-size copy of a rectangle of a bitmap onto a window's surface that
// is not done yet: the screen's back end puts the rectangle on screen
// straight from the bitmap's shared memory, and the copy is done only when
// the window's surface is next read or drawn on, or the bitmap next
// written. The bitmap is kept until then.
struct DeferredCopy {
  std::weak_ptr<Surface> to;
  std::shared_ptr<const Surface> from;
  RECT rect{};   // on the window's surface
  POINT at{};    // the bitmap's pixel copied to the rectangle's top left
  void apply(Surface& onto) const;
};

// Pixels of a context: 32 bits each (0x00RRGGBB), rows top down. A
// surface of 8 bits or fewer keeps its colour table; colours written to it
// become the nearest entry.
struct Surface {
  int width = 0;
  int height = 0;
  int bits = 32;
  std::vector<uint32_t> table;   // colour table of a surface of <= 8 bits
  PixelStore pixels;             // allocated when first drawn on
  // A large bitmap may keep its pixels in shared memory the screen reads.
  bool shareable = false;
  // The copy onto this surface not done yet, and the copies from it.
  std::shared_ptr<DeferredCopy> deferredIn;
  std::vector<std::weak_ptr<DeferredCopy>> deferredOut;
  // The nearest table entry to a colour, remembered for the last colours
  // asked (a fill or a blit asks the same few again and again).
  uint32_t nearest(uint32_t p);
  // Readies the pixels to be drawn on (or handed out): allocated, and every
  // deferred copy onto or from the surface done first. Every path that
  // writes a surface's pixels, or reads a window's, passes here.
  void allocate() {
    settleDeferred();
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels.size() != n) allocateWhite(n);
  }
  // Readies the pixels to be read: the copy onto the surface done (copies
  // from it may wait, reading changes nothing they take).
  void allocateForReading() {
    if (deferredIn) settle(false);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels.size() != n) allocateWhite(n);
  }
  // Readies the pixels of a surface with no pixels yet and no deferred copy
  // black (a new bitmap, or one whose first drawing writes every pixel):
  // memory the system gives is zero already, so a large surface's is not
  // written at all here.
  void allocateBlack() {
    allocatePixels(static_cast<size_t>(width) * static_cast<size_t>(height), false);
  }
  // Whether the surface has no pixels yet and nothing deferred onto or from it.
  bool fresh() const {
    return pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) && !deferredIn &&
           deferredOut.empty();
  }
  void settleDeferred() {
    if (deferredIn || !deferredOut.empty()) settle(true);
  }
  // Does the deferred copy onto the surface, and with outgoing those from it.
  void settle(bool outgoing);
  // n white pixels; a large surface asks for large pages first.
  void allocateWhite(size_t n) { allocatePixels(n, true); }
  // n pixels, white or black.
  void allocatePixels(size_t n, bool white);
  std::array<uint32_t, 64> memoColour{}, memoResult{};
  std::array<bool, 64> memoValid{};
};

// A region: bands of rows [top, bottom), each with sorted disjoint spans
// [x0, x1); no empty band, no two touching bands with the same spans.
struct Span {
  int x0, x1;
  bool operator==(const Span&) const = default;
};
struct Band {
  int top, bottom;
  std::vector<Span> spans;
};
struct Region {
  std::vector<Band> bands;
  bool empty() const { return bands.empty(); }
};

enum class DcKind { Screen, Window, Memory, Metafile, Printer };

// The device of a printer context (print/): its page in device pixels, its
// depth, resolution and raster capabilities.
struct PrinterCaps {
  int width = 0;
  int height = 0;
  int bits = 1;
  int dpiX = 300;
  int dpiY = 300;
  int rasterCaps = 0;
};

struct Pen {
  int style = PS_SOLID;  // PS_SOLID ... PS_NULL
  int width = 1;         // logical; above 1: geometric, round ends and joins
  uint32_t colour = 0;   // 0x00RRGGBB
};

// A tile of a pattern or hatch brush.
struct Pattern {
  int width = 0, height = 0;
  bool mono = false;             // 1-bit: 0 bits text colour, 1 bits background
  bool hatch = false;            // hatch: 1 bits in the brush colour, gaps background
  int hatchStyle = 0;            // HS_ of a hatch tile
  std::vector<uint32_t> pixels;  // colours, or 0 / 1 for mono and hatch tiles
};

struct Brush {
  int style = BS_SOLID;
  uint32_t colour = 0x00FFFFFF;
  std::shared_ptr<const Pattern> pattern;
};

struct FontSpec;  // text.cpp

// Everything SaveDC keeps.
struct DcState {
  Pen pen;
  Brush brush;
  uint64_t penId = 0, brushId = 0, bitmapId = 0, paletteId = 0, fontId = 0;
  std::shared_ptr<const FontSpec> font;
  int bkMode = OPAQUE;
  uint32_t bkColour = 0x00FFFFFF;
  uint32_t textColour = 0;
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINT brushOrg{0, 0};
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  POINT position{0, 0};
  UINT textAlign = 0;
  int charExtra = 0;
  bool hasClip = false;
  Region clip;  // device pixels, when hasClip
};

struct MetaRecorder;  // metafile.cpp

struct DeviceContext {
  DcKind kind = DcKind::Memory;
  // A metafile context records its calls here instead of drawing them.
  std::shared_ptr<MetaRecorder> meta;
  HWND window = nullptr;  // the window that handed it out (Window kind)
  std::shared_ptr<const PrinterCaps> printer;  // Printer kind
  std::shared_ptr<Surface> surface;
  DcState st;
  std::vector<DcState> saved;
  std::vector<std::shared_ptr<Surface>> savedSurfaces;
};

enum class ObjectKind { Palette, Pen, Brush, Bitmap, Region, Font };

struct GdiObject {
  ObjectKind kind = ObjectKind::Palette;
  bool stock = false;
  std::vector<PALETTEENTRY> entries;
  Pen pen;
  Brush brush;
  std::shared_ptr<Surface> bitmap;
  Region region;
  std::shared_ptr<const FontSpec> font;
};

struct State {
  std::mutex lock;
  Screen screen;
  std::shared_ptr<Surface> screenSurface;
  uint64_t nextDc = 1;
  uint64_t nextObject = 1;
  std::map<uint64_t, DeviceContext> dcs;
  std::map<uint64_t, GdiObject> objects;
  // Entries of deleted objects kept for the next ones made (drawing code
  // makes and deletes a pen or brush per shape).
  std::vector<std::map<uint64_t, GdiObject>::node_type> spareObjects;
  std::map<int, uint64_t> stock;  // stock index -> object id
  uint64_t defaultBitmap = 0;     // the 1 x 1 bitmap of a new memory context
  // The backing surface of each window, kept from one GetDC to the next
  // and made afresh when the client size changes.
  std::map<HWND, std::shared_ptr<Surface>> windowSurfaces;
  std::map<HWND, uint64_t> ownDcs;  // the context of each CS_OWNDC window
  // Closed metafiles: their bytes (header and records).
  std::map<uint64_t, std::shared_ptr<const std::vector<BYTE>>> metafiles;
};

State& state();

HDC dcHandle(uint64_t id);
HGDIOBJ objectHandle(uint64_t id);
// The record behind a handle, or null for a handle that is no live one.
DeviceContext* findDc(State& s, HDC dc);
GdiObject* findObject(State& s, HGDIOBJ object);
// The id inside an object handle (0 for a handle of another kind).
uint64_t objectIdOf(HGDIOBJ object);

// Entry i of the screen's system palette (static colours at both ends).
PALETTEENTRY systemPaletteEntry(int i);
// The twenty static colours in the order of the default palette.
PALETTEENTRY staticColour(int i);
// Makes the stock objects (called with the lock held, once per reset).
void makeStockObjects(State& s);
void makeStockDrawingObjects(State& s);  // pens, brushes, fonts, the default bitmap

// Colours: COLORREF (0x00BBGGRR, high byte ignored) to pixel and back.
inline uint32_t pixelOf(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF colorRefOf(uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
// The saturating conversion of every coordinate (NaN -> 0).
int saturate(double v);
int saturate64(int64_t v);

// Colour tables of bitmaps of 1, 4 and 8 bits; the nearest entry.
std::vector<uint32_t> defaultTable(int bits);
uint32_t nearestOf(const std::vector<uint32_t>& table, uint32_t p);
int nearestIndex(const std::vector<uint32_t>& table, uint32_t p);
// A new surface of a depth (its table set for 8 bits or fewer).
std::shared_ptr<Surface> makeSurface(int width, int height, int bits);

// Mapping of a context: logical to device and back (saturating). In
// MM_TEXT a point moves by the origins only, worked out inline (every
// drawing call maps its points); other modes scale out of line.
POINT toDeviceScaled(const DcState& st, int x, int y);
inline POINT toDevice(const DcState& st, int x, int y) {
  if (st.mapMode != MM_TEXT) return toDeviceScaled(st, x, y);
  const int64_t dx = int64_t{st.viewportOrg.x} - st.windowOrg.x, dy = int64_t{st.viewportOrg.y} - st.windowOrg.y;
  return POINT{static_cast<LONG>(std::clamp<int64_t>(x + dx, INT32_MIN, INT32_MAX)),
               static_cast<LONG>(std::clamp<int64_t>(y + dy, INT32_MIN, INT32_MAX))};
}
POINT toLogical(const DcState& st, int x, int y);
// A logical width in device pixels along x (for pen widths).
int widthToDevice(const DcState& st, int w);

// Regions (region.cpp).
Region rectRegion(int64_t l, int64_t t, int64_t r, int64_t b);
Region combineRegions(const Region& a, const Region& b, int mode);
// A region cut to [0, w) x [0, h), reading only the bands in those rows.
Region cutRegion(const Region& r, int w, int h);
Region rowsRegion(int top, const std::vector<std::vector<Span>>& rows);
Region polygonRegion(const POINT* pts, const int* counts, int polys, int fillMode);
Region ellipseRegion(int l, int t, int r, int b);
RECT regionBox(const Region& r);
int regionKind(const Region& r);
// Rows of a polygon fill: for each row of [top, bottom) its spans, sampled
// at integer pixel positions, left edges in, right edges out.
void polygonSpans(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode, int top,
                  int bottom, const std::function<void(int, const std::vector<Span>&)>& row);
// The pixels of an ellipse inscribed in [l, r) x [t, b): for each row of the
// box, the inset of its span from the left and right (-1: empty row).
std::vector<int> ellipseInsets(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo);

// The logical font a font object was made from (text.cpp).
LOGFONT fontLogOf(const FontSpec& f);
// The font of a stock font index (text.cpp).
std::shared_ptr<const FontSpec> stockFont(int index);

// A new context's state: stock pen, brush, palette and font.
void initDcState(State& s, DeviceContext& d);
// A brush for FillRect: a handle, or a system colour index plus one.
const Brush* brushFor(State& s, HBRUSH brush);
// Packed rows (device bitmap or DIB layout) into a surface of sf.bits.
void unpackRows(Surface& sf, const BYTE* bits, size_t stride, bool bottomUp, const std::vector<uint32_t>& table);
void unpackRect(Surface& sf, const BYTE* bits, size_t stride, bool bottomUp, int rowCount, int x0, int y0,
                const std::vector<uint32_t>& table);

// The object behind a handle of a kind (null otherwise).
GdiObject* findObjectOf(State& s, HGDIOBJ object, ObjectKind kind);
uint64_t addObject(State& s, GdiObject o);
// Removes a (non-stock) object, keeping its entry for a later addObject.
void removeObject(State& s, uint64_t id);

// Metafile record functions.
namespace metafn {
enum : uint16_t {
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kPatBlt = 0x061D,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
  kDibCreatePatternBrush = 0x0142,
};
}  // namespace metafn

// Recording on metafile contexts (metafile.cpp): a record of a function
// and its 16-bit parameter words; the create and select records of an
// object selected into the context; the delete records of an object
// deleted while metafiles hold it.
uint16_t metaWord(int64_t v);  // saturated to the 16-bit range
std::vector<uint16_t> metaDword(uint32_t v);
void metaAppend(DeviceContext& d, uint16_t function, const std::vector<uint16_t>& params);
void metaSelect(DeviceContext& d, uint64_t id, const GdiObject& o);
void metaForget(State& s, uint64_t id);
// A record of 16-bit parameters (each saturated), answering true.
inline bool metaShape(DeviceContext& d, uint16_t function, std::initializer_list<int64_t> params) {
  std::vector<uint16_t> words;
  for (int64_t v : params) words.push_back(metaWord(v));
  metaAppend(d, function, words);
  return true;
}
// FillRect on a metafile: the brush made, selected and deleted around a
// PATCOPY PatBlt, the context's own brush selected again.
void metaFillRect(State& s, DeviceContext& d, const Brush& brush, const RECT& r);
// The words of a packed DIB of a surface's rectangle (24 bits, bottom up).
std::vector<uint16_t> metaDibOf(const Surface& sf, int x, int y, int w, int h, bool monoToColour, uint32_t zero,
                                uint32_t one);
// The words of a record of text: bytes padded to a whole word.
void metaAppendText(std::vector<uint16_t>& words, const char* text, size_t length);

// Draws an icon's mask (ANDed) and image (XORed) at logical (x, y) of a
// context, through its clip (blit.cpp).
bool drawIconImage(HDC dc, int x, int y, const Surface& mask, const Surface& colour);

// The surface of a context, its pixels allocated on first use (null for an
// unknown handle). For the drawing code of this layer.
Surface* surfaceOf(HDC dc);
// Printer contexts (print/): a context drawing on a white page of the
// device's size; a fresh white page; the page's pixels as 0x00RRGGBB.
HDC createPrinterDc(const PrinterCaps& caps);
bool newPrinterPage(HDC dc);
bool printerPagePixels(HDC dc, std::vector<uint32_t>& out, int& width, int& height);

}  // namespace platgdi

#endif
