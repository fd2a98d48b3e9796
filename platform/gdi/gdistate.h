/* The state of the headless drawing layer: the screen's settings, the live
 * device contexts with their 32-bit surfaces, and the drawing objects
 * (palettes). One struct for the process under one lock; handles are
 * pointer-sized tags that are checked before use, so a stale or foreign
 * handle is refused instead of followed. */
#ifndef TARVEXPLAT_GDISTATE_H
#define TARVEXPLAT_GDISTATE_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvexplat.h"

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

// Pixels of a context: 32 bits each (0x00RRGGBB), rows top down. A
// surface of 8 bits or fewer keeps its colour table; colours written to it
// become the nearest entry.
struct Surface {
  int width = 0;
  int height = 0;
  int bits = 32;
  std::vector<uint32_t> table;   // colour table of a surface of <= 8 bits
  std::vector<uint32_t> pixels;  // allocated when first drawn on
  // The nearest table entry to a colour, remembered for the last colours
  // asked (a fill or a blit asks the same few again and again).
  uint32_t nearest(uint32_t p);
  void allocate() {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels.size() != n) pixels.assign(n, 0x00FFFFFFu);
  }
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

enum class DcKind { Screen, Window, Memory };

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

struct DeviceContext {
  DcKind kind = DcKind::Memory;
  HWND window = nullptr;  // the window that handed it out (Window kind)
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
  std::map<int, uint64_t> stock;  // stock index -> object id
  uint64_t defaultBitmap = 0;     // the 1 x 1 bitmap of a new memory context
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

// Mapping of a context: logical to device and back (saturating).
POINT toDevice(const DcState& st, int x, int y);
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

// The font of a stock font index (text.cpp).
std::shared_ptr<const FontSpec> stockFont(int index);

// A new context's state: stock pen, brush, palette and font.
void initDcState(State& s, DeviceContext& d);
// A brush for FillRect: a handle, or a system colour index plus one.
const Brush* brushFor(State& s, HBRUSH brush);
// Packed rows (device bitmap or DIB layout) into a surface of sf.bits.
void unpackRows(Surface& sf, const BYTE* bits, size_t stride, bool bottomUp, const std::vector<uint32_t>& table);

// The object behind a handle of a kind (null otherwise).
GdiObject* findObjectOf(State& s, HGDIOBJ object, ObjectKind kind);
uint64_t addObject(State& s, GdiObject o);

// Draws an icon's mask (ANDed) and image (XORed) at logical (x, y) of a
// context, through its clip (blit.cpp).
bool drawIconImage(HDC dc, int x, int y, const Surface& mask, const Surface& colour);

// The surface of a context, its pixels allocated on first use (null for an
// unknown handle). For the drawing code of this layer.
Surface* surfaceOf(HDC dc);

}  // namespace platgdi

#endif
