/* Drawing objects and the state of a context: pens, brushes (solid, hatched,
 * pattern), bitmaps, stock objects and system colours, SelectObject, the
 * colours, modes and mapping of a context, and SaveDC / RestoreDC. */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdistate.h"
#include "tarvexplat/textstate.h"

namespace platgdi {

namespace {

// CreateBitmap tests each side against this and then the product against the pixel limit, so two
// sides that pass singly can still be refused together.
constexpr int kMaxSide = 32767;
// The limit is inclusive: 8192 by 8192 is exactly 2^26 pixels and passes, while 8193 by 8192 is
// refused.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// The classic Windows colour scheme, as COLORREF.
constexpr COLORREF kSysColours[] = {
    RGB(192, 192, 192), RGB(0, 128, 128), RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),   RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),     RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(192, 192, 192)};
// Besides bounding the index of GetSysColor, this count tells brushFor which small handle values
// are colour numbers and not real handles. Adding a colour to the table widens both ranges and
// adds a stock brush.
constexpr int kSysColourCount = sizeof kSysColours / sizeof kSysColours[0];

// Hatch tiles, one byte per row, bit 7 the leftmost pixel.
constexpr BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// Sets the last error for an unknown handle, so callers only have to return their own failure
// value. The exported functions call it with s.lock held, and the pointer is used only under that
// lock.
DeviceContext* dcOf(State& s, HDC dc) {
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return d;
}

// Returns 0 for an index that was not registered. Callers read an id of 0 as "no object", as
// SelectObject does when it returns a null handle for it.
uint64_t stockId(State& s, int index) {
  auto it = s.stock.find(index);
  return it == s.stock.end() ? 0 : it->second;
}

// A negative index adds the object marked as stock but leaves it out of the index map, so the
// caller has to keep the returned id. The default bitmap is added this way.
uint64_t addStock(State& s, int index, GdiObject o) {
  o.stock = true;
  const uint64_t id = addObject(s, std::move(o));
  if (index >= 0) s.stock[index] = id;
  return id;
}

GdiObject penObject(int style, int width, uint32_t colour) {
  GdiObject o;
  o.kind = ObjectKind::Pen;
  o.pen = Pen{style, width, colour};
  return o;
}

GdiObject brushObject(int style, uint32_t colour, std::shared_ptr<const Pattern> pattern = nullptr) {
  GdiObject o;
  o.kind = ObjectKind::Brush;
  o.brush = Brush{style, colour, std::move(pattern)};
  return o;
}

// Takes the state lock itself, and the mutex is not recursive, so a caller must have let go of it
// first. CreatePatternBrush closes its locked block before it comes here.
HBRUSH newBrush(GdiObject o) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<HBRUSH>(objectHandle(addObject(s, std::move(o))));
}

// A row of packed bits of a device bitmap or DIB: the colour of pixel x.
uint32_t packedPixel(const BYTE* row, int x, int bits, const std::vector<uint32_t>& table) {
  // An index past the end of the table reads as black, so a short colour table cannot cause a read
  // outside it.
  auto entry = [&table](size_t i) { return i < table.size() ? table[i] : 0u; };
  switch (bits) {
    // The leftmost pixel is the highest bit of its byte: for x = 10 the byte is row[1] and the
    // shift is 7 - 2 = 5.
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1u);
    // Two pixels share a byte, and the even one is in the high four bits.
    case 4: return entry((row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15u);
    case 8: return entry(row[x]);
    case 16: {
      // The low byte comes first, and the word holds five bits each of red, green and blue from
      // bit 14 down. Bit 15 is ignored.
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = (v >> 10) & 31u, g = (v >> 5) & 31u, b = v & 31u;
      // Repeating the top three bits at the bottom stretches five bits over the full range: 31
      // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white at
      // 248.
      return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    // The bytes lie in the order blue, green, red, while a pixel value has red in bits 16 to 23.
    case 24: return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    default: return (uint32_t{row[4 * x + 2]} << 16) | (uint32_t{row[4 * x + 1]} << 8) | row[4 * x];
  }
}

// Writes pixel x of a row of packed bits (the nearest table entry for 8
// bits or fewer).
void packPixel(BYTE* row, int x, int bits, const std::vector<uint32_t>& table, uint32_t v) {
  switch (bits) {
    // The 1 and 4 bit cases OR into the byte because neighbouring pixels share it. The row must
    // therefore be zeroed beforehand, and each pixel written only once.
    case 1: row[x >> 3] |= static_cast<BYTE>(nearestIndex(table, v) << (7 - (x & 7))); break;
    case 4: row[x >> 1] |= static_cast<BYTE>(nearestIndex(table, v) << ((x & 1) != 0 ? 0 : 4)); break;
    case 8: row[x] = static_cast<BYTE>(nearestIndex(table, v)); break;
    case 16: {
      // Keeps the top five bits of each channel: 0xFF0000 gives 31 << 10 = 0x7C00, stored as the
      // bytes 0x00 and 0x7C. packedPixel turns that back into 0xFF0000, but channels with other
      // low bits come back changed.
      const unsigned w = (((v >> 19) & 31u) << 10) | (((v >> 11) & 31u) << 5) | ((v >> 3) & 31u);
      row[2 * x] = static_cast<BYTE>(w & 255u);
      row[2 * x + 1] = static_cast<BYTE>(w >> 8);
      break;
    }
    case 24:
      row[3 * x] = v & 255u;
      row[3 * x + 1] = (v >> 8) & 255u;
      row[3 * x + 2] = (v >> 16) & 255u;
      break;
    default:
      row[4 * x] = v & 255u;
      row[4 * x + 1] = (v >> 8) & 255u;
      row[4 * x + 2] = (v >> 16) & 255u;
      // The fourth byte carries no colour and is written as 0; packedPixel ignores it when
      // reading.
      row[4 * x + 3] = 0;
      break;
  }
}

// The stock objects must exist before this runs, or the ids come out as 0. The pen and brush
// values themselves stay as DcState sets them; only their ids are looked up here.
void initState(State& s, DcState& st) {
  st = DcState{};
  st.penId = stockId(s, BLACK_PEN);
  st.brushId = stockId(s, WHITE_BRUSH);
  st.paletteId = stockId(s, DEFAULT_PALETTE);
  st.fontId = stockId(s, SYSTEM_FONT);
  // The state holds the font beside its id, so the font has to be fetched from the stock object.
  // If it is not found, st.font keeps its initial value.
  if (GdiObject* f = findObject(s, objectHandle(st.fontId))) st.font = f->font;
}

}  // namespace

// Gives a table only for 1, 4 and 8 bits. Other depths get an empty one, which nearestOf takes to
// mean that colours are kept as they are.
std::vector<uint32_t> defaultTable(int bits) {
  std::vector<uint32_t> t;
  if (bits == 1) return {0x000000u, 0xFFFFFFu};
  if (bits == 4) {
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
            0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  }
  if (bits == 8) {
    auto pe = [](const PALETTEENTRY& e) { return (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue; };
    // The 256 entries are 10 static colours, a 6 x 6 x 6 colour cube (216), 20 greys and the other
    // 10 static colours. The static ones thus sit at both ends, at 0 to 9 and 246 to 255.
    for (int i = 0; i < 10; ++i) t.push_back(pe(staticColour(i)));
    // Steps of 51 run from 0 to 255 in six levels, and blue changes fastest: the entry for levels
    // r, g, b is 10 + 36r + 6g + b.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) t.push_back((uint32_t(r * 51) << 16) | (uint32_t(g * 51) << 8) | uint32_t(b * 51));
    for (int i = 0; i < 20; ++i) {
      // Dividing by 21 leaves out both ends of the ramp: the first grey is 255 / 21 = 12 and the
      // last is 5100 / 21 = 242. Black and white are already in the cube.
      const uint32_t v = static_cast<uint32_t>((i + 1) * 255 / 21);
      t.push_back(v << 16 | v << 8 | v);
    }
    for (int i = 10; i < 20; ++i) t.push_back(pe(staticColour(i)));
  }
  return t;
}

// Compares by squared distance in red, green and blue. An empty table gives 0, which is not a
// valid index there, so nearestOf tests for that case before it indexes.
int nearestIndex(const std::vector<uint32_t>& table, uint32_t p) {
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (size_t i = 0; i < table.size(); ++i) {
    const int dr = int((table[i] >> 16) & 255) - int((p >> 16) & 255);
    const int dg = int((table[i] >> 8) & 255) - int((p >> 8) & 255);
    const int db = int(table[i] & 255) - int(p & 255);
    const int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
    // The strict comparison lets the lowest index win a tie, so a colour that occurs twice in the
    // table is always matched to its first entry.
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

// Remembers recent answers in 64 slots, one colour per slot, because images repeat colours and the
// search walks the table. For 0xFF0000 the slot is 62. A hit does not look at the table, so
// whoever changes the table must also clear memoValid.
uint32_t Surface::nearest(uint32_t p) {
  const size_t slot = (p ^ (p >> 7) ^ (p >> 15)) & 63u;
  // Different colours can share a slot, so the stored colour is compared as well; a mismatch is
  // searched again and overwrites the slot.
  if (memoValid[slot] && memoColour[slot] == p) return memoResult[slot];
  const uint32_t v = nearestOf(table, p);
  memoColour[slot] = p;
  memoResult[slot] = v;
  memoValid[slot] = true;
  return v;
}

uint32_t nearestOf(const std::vector<uint32_t>& table, uint32_t p) {
  return table.empty() ? p : table[static_cast<size_t>(nearestIndex(table, p))];
}

// Sets up size, depth and table but asks for no pixels; the allocate calls of the users do that.
// Negative sides become 0.
std::shared_ptr<Surface> makeSurface(int width, int height, int bits) {
  auto s = std::make_shared<Surface>();
  s->width = std::max(width, 0);
  s->height = std::max(height, 0);
  s->bits = bits;
  if (bits <= 8) s->table = defaultTable(bits);
  return s;
}

// Scales about the window origin, then moves to the viewport origin. With origins 0 and 10 and
// extents 1000 to 500, x = 25 gives 12.5 + 10 + 0.5 = 23. The floor sends halves upwards for
// negative values too. The window extents must not be 0, which SetWindowExtEx ensures.
POINT toDeviceScaled(const DcState& st, int x, int y) {
  const double fx = (static_cast<double>(x) - st.windowOrg.x) * st.viewportExt.cx / st.windowExt.cx;
  const double fy = (static_cast<double>(y) - st.windowOrg.y) * st.viewportExt.cy / st.windowExt.cy;
  return POINT{saturate(std::floor(fx + st.viewportOrg.x + 0.5)), saturate(std::floor(fy + st.viewportOrg.y + 0.5))};
}

POINT toLogical(const DcState& st, int x, int y) {
  // In MM_TEXT the scale is one to one, so whole numbers are enough. The sum is formed in 64 bits
  // because two origins and a coordinate can exceed an int.
  if (st.mapMode == MM_TEXT)
    return POINT{saturate64(int64_t{x} - st.viewportOrg.x + st.windowOrg.x),
                 saturate64(int64_t{y} - st.viewportOrg.y + st.windowOrg.y)};
  // Here the viewport extents are the divisors, which is why keepIsotropic never leaves one at 0.
  const double fx = (static_cast<double>(x) - st.viewportOrg.x) * st.windowExt.cx / st.viewportExt.cx;
  const double fy = (static_cast<double>(y) - st.viewportOrg.y) * st.windowExt.cy / st.viewportExt.cy;
  return POINT{saturate(std::floor(fx + st.windowOrg.x + 0.5)), saturate(std::floor(fy + st.windowOrg.y + 0.5))};
}

// Uses the horizontal scale only, and its absolute value, so a mirrored axis does not make a width
// negative. The result can be 0: a width of 1 at a scale of 0.1 gives floor(0.6).
int widthToDevice(const DcState& st, int w) {
  if (st.mapMode == MM_TEXT) return w;
  return saturate(std::floor(std::fabs(static_cast<double>(w) * st.viewportExt.cx / st.windowExt.cx) + 0.5));
}

// Has to run before the first initDcState, which looks up the pen, brush and font made here.
void makeStockDrawingObjects(State& s) {
  addStock(s, WHITE_BRUSH, brushObject(BS_SOLID, 0xFFFFFF));
  addStock(s, LTGRAY_BRUSH, brushObject(BS_SOLID, 0xC0C0C0));
  addStock(s, GRAY_BRUSH, brushObject(BS_SOLID, 0x808080));
  addStock(s, DKGRAY_BRUSH, brushObject(BS_SOLID, 0x404040));
  addStock(s, BLACK_BRUSH, brushObject(BS_SOLID, 0x000000));
  addStock(s, NULL_BRUSH, brushObject(BS_NULL, 0));
  addStock(s, WHITE_PEN, penObject(PS_SOLID, 1, 0xFFFFFF));
  addStock(s, BLACK_PEN, penObject(PS_SOLID, 1, 0x000000));
  addStock(s, NULL_PEN, penObject(PS_NULL, 1, 0));
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
    GdiObject f;
    f.kind = ObjectKind::Font;
    f.font = stockFont(i);
    addStock(s, i, std::move(f));
  }
  // System colour brushes share the stock map with the numbered stock objects; the offset of 1000
  // keeps the two sets of indices apart. GetSysColorBrush and brushFor rely on the same offset.
  for (int i = 0; i < kSysColourCount; ++i)
    addStock(s, 1000 + i, brushObject(BS_SOLID, pixelOf(kSysColours[i])));
  GdiObject bmp;
  bmp.kind = ObjectKind::Bitmap;
  bmp.bitmap = makeSurface(1, 1, 1);
  // A one-pixel monochrome bitmap. SelectObject names it as the previous bitmap of a memory
  // context into which none has been selected yet.
  s.defaultBitmap = addStock(s, -1, std::move(bmp));
}

void initDcState(State& s, DeviceContext& d) { initState(s, d.st); }

// A brush for FillRect: a handle, or a system colour index plus one.
const Brush* brushFor(State& s, HBRUSH brush) {
  // Values from 1 to the colour count are taken as index plus one: COLOR_WINDOW + 1 is 6, which
  // leads to stock index 1005. The pointer returned is into the object itself, so it must not be
  // used after the object is gone.
  const auto v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= static_cast<uintptr_t>(kSysColourCount)) {
    GdiObject* o = findObject(s, objectHandle(stockId(s, 1000 + static_cast<int>(v) - 1)));
    return o != nullptr ? &o->brush : nullptr;
  }
  GdiObject* o = findObjectOf(s, brush, ObjectKind::Brush);
  return o != nullptr ? &o->brush : nullptr;
}

// Pixels of packed rows (DDB or DIB layout) into a surface.
void unpackRows(Surface& sf, const BYTE* bits, size_t stride, bool bottomUp, const std::vector<uint32_t>& table) {
  // The whole surface is one rectangle at column 0 and row 0, with as many source rows as the
  // surface is high.
  unpackRect(sf, bits, stride, bottomUp, sf.height, 0, 0, table);
}

// The pixels of packed rows of rowCount rows from column x0 and row y0
// (counted from the top) into a surface of the rectangle's size.
void unpackRect(Surface& sf, const BYTE* bits, size_t stride, bool bottomUp, int rowCount, int x0, int y0,
                const std::vector<uint32_t>& table) {
  // Every pixel is written below: a surface without pixels yet is not
  // filled white first.
  if (sf.fresh()) sf.allocateBlack();
  else sf.allocate();
  // Two colours (a scanned page): the bit picks the entry, without the
  // general unpacking of every depth for each pixel.
  const uint32_t zero = !table.empty() ? table[0] : 0u, one = table.size() > 1 ? table[1] : 0u;
  // The source is read at the depth of the surface, so the two must agree. Nothing is clipped
  // here: the caller has to pass a rectangle that lies within the source rows.
  for (int y = 0; y < sf.height; ++y) {
    const int at = y0 + y;
    // In bottom-up data the top row is stored last: with 100 rows and y0 = 10, the first row read
    // is 100 - 1 - 10 = 89.
    const BYTE* row = bits + stride * static_cast<size_t>(bottomUp ? rowCount - 1 - at : at);
    uint32_t* out = sf.pixels.data() + static_cast<size_t>(y) * sf.width;
    if (sf.bits == 1) {
      for (int x = 0; x < sf.width; ++x) {
        const int i = x0 + x;
        out[x] = ((row[i >> 3] >> (7 - (i & 7))) & 1u) != 0 ? one : zero;
      }
      continue;
    }
    for (int x = 0; x < sf.width; ++x) out[x] = packedPixel(row, x0 + x, sf.bits, table);
  }
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API COLORREF GetSysColor(int index) {
  // An index out of range gives 0, which is also the value of black, so the result alone does not
  // tell the two apart.
  return index >= 0 && index < kSysColourCount ? kSysColours[index] : 0;
}

PLAT_API HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColourCount) return nullptr;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Hands out the shared stock brush, so repeated calls for one index give the same object and
  // nothing new is created.
  return static_cast<HBRUSH>(objectHandle(stockId(s, 1000 + index)));
}

PLAT_API HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A pen wider than one pixel is geometric and drawn solid.
  if (width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) style = PS_SOLID;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Widths of 0 or less are stored as 1, so a pen made here is never thinner than one pixel. The
  // colour is stored in the pixel order, with red in the high byte, not as a COLORREF.
  return static_cast<HPEN>(
      objectHandle(addObject(s, penObject(style, std::max(width, 1), pixelOf(colour)))));
}

PLAT_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                           const DWORD* styles) {
  // Custom dash lengths are not supported: a count or an array of them is refused, not ignored.
  if (brush == nullptr || styleCount != 0 || styles != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the line style is kept; the end cap and join bits are masked off.
  const int kind = static_cast<int>(style & PS_STYLE_MASK);
  // A null brush paints nothing, so the result is a null pen, whatever line style was asked for.
  if (brush->lbStyle == BS_NULL) return CreatePen(PS_NULL, 1, 0);
  const bool geometric = (style & PS_GEOMETRIC) != 0;
  // A cosmetic pen is one pixel wide regardless of the width given. A geometric width is capped
  // while still unsigned, so that a value such as 0xFFFFFFFF cannot turn negative in the cast.
  const int w = geometric ? static_cast<int>(std::min<DWORD>(width, 1u << 20)) : 1;
  // CreatePen checks the style and makes wide dashed pens solid. Of the brush only the colour is
  // used.
  return CreatePen(kind, std::max(w, 1), brush->lbColor);
}

PLAT_API HBRUSH CreateSolidBrush(COLORREF colour) { return newBrush(brushObject(BS_SOLID, pixelOf(colour))); }

PLAT_API HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pattern>();
  p->width = p->height = 8;
  p->hatch = true;
  p->hatchStyle = hatch;
  // The tile holds 1 on the hatch lines and 0 between them, not colours. Row 0 of HS_FDIAGONAL is
  // 0x80, which sets x = 0, and row 1 is 0x40, which sets x = 1, so the line runs down to the
  // right.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) p->pixels.push_back((kHatch[hatch][y] >> (7 - x)) & 1u);
  return newBrush(brushObject(BS_HATCHED, pixelOf(colour), std::move(p)));
}

// The brush gets its own copy of the pixels, so drawing on the bitmap or deleting it later does
// not change the brush.
PLAT_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  std::shared_ptr<Pattern> p;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    GdiObject* o = findObjectOf(s, bitmap, ObjectKind::Bitmap);
    if (o == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    Surface& sf = *o->bitmap;
    // The bitmap may not have its pixels yet, so they are made available before the copy below.
    sf.allocateForReading();
    p = std::make_shared<Pattern>();
    p->width = sf.width;
    p->height = sf.height;
    p->mono = sf.bits == 1;
    p->pixels = sf.pixels.copy();
    // A monochrome pattern is reduced to 0 and 1, the same form as a hatch tile: any pixel that is
    // not black counts as 1.
    if (p->mono)
      for (uint32_t& v : p->pixels) v = v == 0 ? 0u : 1u;
  }
  // The block above has ended and released the lock, which newBrush takes again.
  return newBrush(brushObject(BS_PATTERN, 0, std::move(p)));
}

PLAT_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return newBrush(brushObject(BS_NULL, 0));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    // For a pattern brush lbHatch carries a bitmap handle instead of a hatch style.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

PLAT_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  const int b = static_cast<int>(bitsPerPixel);
  // All sizes are checked before anything is allocated. Only one plane is accepted, and only the
  // depths that packedPixel and packPixel can handle.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels || planes != 1 ||
      (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto sf = makeSurface(width, height, b);
  sf->shareable = true;
  if (bits != nullptr) {
    // Rows of a device bitmap are padded to 16 bits, not to 32 as in a DIB: 3 pixels of 24 bits
    // are 72 bits and take (72 + 15) / 16 * 2 = 10 bytes.
    const size_t stride = ((static_cast<size_t>(width) * b + 15) / 16) * 2;
    unpackRows(*sf, static_cast<const BYTE*>(bits), stride, false, sf->table);
  } else {
    sf->allocateBlack();  // a new bitmap is black
  }
  GdiObject o;
  o.kind = ObjectKind::Bitmap;
  o.bitmap = std::move(sf);
  State& s = state();
  // The pixels are filled in before the lock is taken: until the surface is added below, no other
  // thread can reach it.
  std::lock_guard<std::mutex> g(s.lock);
  return static_cast<HBITMAP>(objectHandle(addObject(s, std::move(o))));
}

PLAT_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, bitmap, ObjectKind::Bitmap);
  if (o == nullptr || size < 0) return 0;
  Surface& sf = *o->bitmap;
  sf.allocateForReading();
  const size_t stride = ((static_cast<size_t>(sf.width) * sf.bits + 15) / 16) * 2;
  // Without a buffer the call reports how many bytes the whole bitmap needs, so a caller can ask
  // for the size first.
  if (bits == nullptr) return static_cast<LONG>(std::min<size_t>(stride * sf.height, INT32_MAX));
  // Only whole rows are copied: with a stride of 10, a buffer of 25 bytes gets 2 rows and the
  // result is 20.
  const size_t rows = std::min<size_t>(static_cast<size_t>(size) / stride, static_cast<size_t>(sf.height));
  auto* out = static_cast<BYTE*>(bits);
  // packPixel ORs the 1 and 4 bit pixels into place, so the rows must start at zero. This also
  // gives the padding bytes a defined value.
  std::memset(out, 0, stride * rows);
  for (size_t y = 0; y < rows; ++y)
    for (int x = 0; x < sf.width; ++x) packPixel(out + stride * y, x, sf.bits, sf.table, sf.pixels[y * sf.width + x]);
  return static_cast<LONG>(stride * rows);
}

PLAT_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  if (bits == nullptr) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, bitmap, ObjectKind::Bitmap);
  if (o == nullptr) return 0;
  Surface& sf = *o->bitmap;
  sf.allocate();
  const size_t stride = ((static_cast<size_t>(sf.width) * sf.bits + 15) / 16) * 2;
  // A partial row at the end of the data is dropped, and bitmap rows beyond the data are not
  // written. The result counts only the bytes used.
  const size_t rows = std::min<size_t>(size / stride, static_cast<size_t>(sf.height));
  const auto* in = static_cast<const BYTE*>(bits);
  for (size_t y = 0; y < rows; ++y)
    for (int x = 0; x < sf.width; ++x) sf.pixels[y * sf.width + x] = packedPixel(in + stride * y, x, sf.bits, sf.table);
  return static_cast<LONG>(stride * rows);
}

PLAT_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // For a context that is neither memory nor printer, the choice is between 8 bits and 32: a
  // screen of any depth other than 8 gets a 32-bit bitmap.
  int bits = 32;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    DeviceContext* d = dcOf(s, dc);
    if (d == nullptr) return nullptr;
    // A memory context is compatible with the bitmap it holds (at first the
    // one-pixel monochrome one).
    bits = (d->kind == DcKind::Memory || d->kind == DcKind::Printer) ? d->surface->bits : (s.screen.bits == 8 ? 8 : 32);
  }
  // Called after the block has released the lock, since CreateBitmap takes it again. It also
  // checks the size and, with no bits given, makes the bitmap black.
  return CreateBitmap(width, height, 1, static_cast<UINT>(bits), nullptr);
}

// For bitmaps, brushes and fonts a null buffer asks for the size needed, and a buffer that is too
// small gets 0 with nothing written. Other kinds give 0.
PLAT_API int GetObject(HGDIOBJ object, int size, void* out) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObject(s, object);
  if (o == nullptr) return 0;
  if (o->kind == ObjectKind::Bitmap) {
    if (out == nullptr) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = o->bitmap->width;
    bm.bmHeight = o->bitmap->height;
    bm.bmWidthBytes = ((o->bitmap->width * o->bitmap->bits + 15) / 16) * 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(o->bitmap->bits);
    // Copied as bytes because the caller's buffer has no known alignment.
    std::memcpy(out, &bm, sizeof bm);
    return static_cast<int>(sizeof bm);
  }
  if (o->kind == ObjectKind::Brush) {
    if (out == nullptr) return static_cast<int>(sizeof(LOGBRUSH));
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    LOGBRUSH lb{static_cast<UINT>(o->brush.style), colorRefOf(o->brush.colour), 0};
    std::memcpy(out, &lb, sizeof lb);
    return static_cast<int>(sizeof lb);
  }
  if (o->kind == ObjectKind::Font && o->font != nullptr) {
    if (out == nullptr) return static_cast<int>(sizeof(LOGFONT));
    if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
    const LOGFONT lf = fontLogOf(*o->font);
    std::memcpy(out, &lf, sizeof lf);
    return static_cast<int>(sizeof lf);
  }
  return 0;
}

// The state keeps a copy of the selected pen or brush and a reference to the font, beside the id.
// The id serves to name the old object to the caller, who normally selects it back later.
PLAT_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  GdiObject* o = findObject(s, object);
  if (d == nullptr || o == nullptr) return nullptr;
  const uint64_t id = objectIdOf(object);
  uint64_t old = 0;
  switch (o->kind) {
    case ObjectKind::Pen:
      old = d->st.penId;
      d->st.pen = o->pen;
      d->st.penId = id;
      break;
    case ObjectKind::Brush:
      old = d->st.brushId;
      d->st.brush = o->brush;
      d->st.brushId = id;
      break;
    case ObjectKind::Bitmap:
      // Only a memory context can take a bitmap; for others the call fails before anything has
      // changed.
      if (d->kind != DcKind::Memory) return nullptr;
      // Before the first selection the id is 0, and the default bitmap is named instead, so the
      // caller gets a handle and not a null that looks like failure.
      old = d->st.bitmapId != 0 ? d->st.bitmapId : s.defaultBitmap;
      // The bitmap selected out: its deferred copies are done now.
      if (d->surface) d->surface->settleDeferred();
      d->surface = o->bitmap;
      // Drawing needs pixels, so they are allocated on selection at the latest.
      d->surface->allocate();
      d->st.bitmapId = id;
      break;
    case ObjectKind::Font:
      old = d->st.fontId;
      d->st.font = o->font;
      d->st.fontId = id;
      break;
    case ObjectKind::Region:
      d->st.hasClip = true;
      d->st.clip = o->region;
      // A region is copied as the clip, so there is no earlier handle to give back; the result is
      // the kind of region.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(regionKind(d->st.clip)));
    default: return nullptr;
  }
  if (d->meta) metaSelect(*d, id, *o);
  return old != 0 ? objectHandle(old) : nullptr;
}

// Changes several settings under one lock. A null handle or a 0 in set means "leave alone", which
// works because none of the valid modes is 0.
PLAT_API BOOL plat_SwapDrawState(HDC dc, const PlatDrawState* set, PlatDrawState* before) {
  if (set == nullptr || before == nullptr) return FALSE;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  // A context that records a metafile is refused, as the changes below write no records.
  if (d == nullptr || d->meta) return FALSE;
  GdiObject* pen = set->pen != nullptr ? findObject(s, set->pen) : nullptr;
  GdiObject* brush = set->brush != nullptr ? findObject(s, set->brush) : nullptr;
  if ((set->pen != nullptr && (pen == nullptr || pen->kind != ObjectKind::Pen)) ||
      (set->brush != nullptr && (brush == nullptr || brush->kind != ObjectKind::Brush)))
    return FALSE;
  // Everything is checked before the first change, so a failed call leaves both the context and
  // *before untouched.
  if ((set->bkMode != 0 && set->bkMode != OPAQUE && set->bkMode != TRANSPARENT) ||
      (set->fillMode != 0 && set->fillMode != ALTERNATE && set->fillMode != WINDING) ||
      (set->rop2 != 0 && (set->rop2 < R2_BLACK || set->rop2 > R2_WHITE)))
    return FALSE;
  *before = PlatDrawState{};
  // Only the fields that are changed get a value in before; the rest stay 0 or null. Passed back
  // as set, it therefore leaves the others alone. The two must be different objects, because
  // before has been cleared while set is still being read.
  if (set->bkMode != 0) {
    before->bkMode = d->st.bkMode;
    d->st.bkMode = set->bkMode;
  }
  if (set->fillMode != 0) {
    before->fillMode = d->st.fillMode;
    d->st.fillMode = set->fillMode;
  }
  if (pen != nullptr) {
    before->pen = d->st.penId != 0 ? objectHandle(d->st.penId) : nullptr;
    d->st.pen = pen->pen;
    d->st.penId = objectIdOf(set->pen);
  }
  if (brush != nullptr) {
    before->brush = d->st.brushId != 0 ? objectHandle(d->st.brushId) : nullptr;
    d->st.brush = brush->brush;
    d->st.brushId = objectIdOf(set->brush);
  }
  if (set->rop2 != 0) {
    before->rop2 = d->st.rop2;
    d->st.rop2 = set->rop2;
  }
  return TRUE;
}

PLAT_API BOOL plat_SwapTextState(HDC dc, const PlatTextState* set, PlatTextState* before) {
  if (set == nullptr || before == nullptr) return FALSE;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr || d->meta || d->kind == DcKind::Metafile) return FALSE;
  // A mask says which fields count, since 0 is a real value here: TA_LEFT as alignment and black
  // as text colour.
  const UINT what = set->what;
  GdiObject* font = (what & PLAT_TEXT_FONT) != 0 ? findObject(s, set->font) : nullptr;
  if ((what & PLAT_TEXT_FONT) != 0 && (font == nullptr || font->kind != ObjectKind::Font)) return FALSE;
  if (((what & PLAT_TEXT_BKMODE) != 0 && set->bkMode != OPAQUE && set->bkMode != TRANSPARENT) ||
      ((what & PLAT_TEXT_ROP2) != 0 && (set->rop2 < R2_BLACK || set->rop2 > R2_WHITE)))
    return FALSE;
  *before = PlatTextState{};
  // Copying the mask lets the caller pass before back as set to undo the change.
  before->what = what;
  // The mapping mode is only reported, whatever the mask says; this call does not change it.
  before->mapMode = d->st.mapMode;
  if ((what & PLAT_TEXT_BKMODE) != 0) {
    before->bkMode = d->st.bkMode;
    d->st.bkMode = set->bkMode;
  }
  if ((what & PLAT_TEXT_ROP2) != 0) {
    before->rop2 = d->st.rop2;
    d->st.rop2 = set->rop2;
  }
  if ((what & PLAT_TEXT_ALIGN) != 0) {
    before->textAlign = d->st.textAlign;
    d->st.textAlign = set->textAlign;
  }
  if ((what & PLAT_TEXT_COLOUR) != 0) {
    // Converted back to a COLORREF, the form in which set gives its colour, so that the value can
    // be handed in again.
    before->textColour = colorRefOf(d->st.textColour);
    d->st.textColour = pixelOf(set->textColour);
  }
  if (font != nullptr) {
    before->font = d->st.fontId != 0 ? objectHandle(d->st.fontId) : nullptr;
    d->st.font = font->font;
    d->st.fontId = objectIdOf(set->font);
  }
  return TRUE;
}

// Makes a setter and its getter. The valid argument is an expression that reads the parameter
// value, so that name must stay. The check comes before the record, so a refused value never
// reaches a metafile.
#define DC_SETTER(Name, GetName, field, Type, valid, record)    \
  PLAT_API Type Name(HDC dc, Type value) {                      \
    State& s = state();                                         \
    std::lock_guard<std::mutex> g(s.lock);                      \
    DeviceContext* d = dcOf(s, dc);                             \
    if (d == nullptr || !(valid)) return 0;                     \
    if (d->meta) metaShape(*d, record, {value});                \
    const Type old = d->st.field;                               \
    d->st.field = value;                                        \
    return old;                                                 \
  }                                                             \
  PLAT_API Type GetName(HDC dc) {                               \
    State& s = state();                                         \
    std::lock_guard<std::mutex> g(s.lock);                      \
    DeviceContext* d = dcOf(s, dc);                             \
    return d == nullptr ? 0 : d->st.field;                      \
  }

// The accepted ranges of these four settings all start at 1 or above, so a return of 0 can only
// mean failure.
DC_SETTER(SetBkMode, GetBkMode, bkMode, int, value == OPAQUE || value == TRANSPARENT, metafn::kSetBkMode)
DC_SETTER(SetROP2, GetROP2, rop2, int, value >= R2_BLACK && value <= R2_WHITE, metafn::kSetRop2)
DC_SETTER(SetPolyFillMode, GetPolyFillMode, fillMode, int, value == ALTERNATE || value == WINDING,
          metafn::kSetPolyFillMode)
DC_SETTER(SetStretchBltMode, GetStretchBltMode, stretchMode, int, value >= BLACKONWHITE && value <= HALFTONE,
          metafn::kSetStretchBltMode)
#undef DC_SETTER

namespace {

// The background and text colours: set (recorded on a metafile DC) and read
// the same way.
COLORREF swapColour(HDC dc, uint32_t DcState::*field, uint16_t record, COLORREF colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  // Failure is CLR_INVALID and not 0, because 0 is black, a valid earlier colour.
  if (d == nullptr) return CLR_INVALID;
  if (d->meta) metaAppend(*d, record, metaDword(colour & 0x00FFFFFFu));
  const COLORREF old = colorRefOf(d->st.*field);
  d->st.*field = pixelOf(colour);
  return old;
}

COLORREF colourOf(HDC dc, uint32_t DcState::*field) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  return d == nullptr ? CLR_INVALID : colorRefOf(d->st.*field);
}

}  // namespace

PLAT_API COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return swapColour(dc, &DcState::bkColour, metafn::kSetBkColor, colour);
}

PLAT_API COLORREF GetBkColor(HDC dc) { return colourOf(dc, &DcState::bkColour); }

PLAT_API COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return swapColour(dc, &DcState::textColour, metafn::kSetTextColor, colour);
}

PLAT_API COLORREF GetTextColor(HDC dc) { return colourOf(dc, &DcState::textColour); }

PLAT_API BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr) return FALSE;
  // The old origin is written only once the context is known to be valid.
  if (old != nullptr) *old = d->st.brushOrg;
  d->st.brushOrg = POINT{x, y};
  return TRUE;
}

PLAT_API BOOL GetBrushOrgEx(HDC dc, POINT* org) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr || org == nullptr) return FALSE;
  *org = d->st.brushOrg;
  return TRUE;
}

PLAT_API int SetMapMode(HDC dc, int mode) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  // The fixed metric and inch modes are not accepted, so the scale comes from the extents alone.
  if (d == nullptr || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  if (d->meta) metaShape(*d, metafn::kSetMapMode, {mode});
  const int old = d->st.mapMode;
  d->st.mapMode = mode;
  // Going back to MM_TEXT drops any scale, and the extent setters leave it at one to one in that
  // mode. The origins are kept, so an offset survives the change.
  if (mode == MM_TEXT) d->st.windowExt = d->st.viewportExt = SIZE{1, 1};
  return old;
}

PLAT_API int GetMapMode(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  return d == nullptr ? 0 : d->st.mapMode;
}

}  // extern "C"

namespace {

// MM_ISOTROPIC keeps one unit the same size both ways: the viewport extent
// of the larger scale shrinks to the smaller.
void keepIsotropic(DcState& st) {
  if (st.mapMode != MM_ISOTROPIC) return;
  // The signs only give the direction of an axis, so the scales are compared as absolute values.
  const double sx = std::fabs(static_cast<double>(st.viewportExt.cx) / st.windowExt.cx);
  const double sy = std::fabs(static_cast<double>(st.viewportExt.cy) / st.windowExt.cy);
  if (sx > sy) {
    // With a window of 100 x 100 and a viewport of 200 x 50 the scales are 2 and 0.5, so the width
    // becomes 0.5 * 100 = 50. The sign is put back, so a mirrored axis stays mirrored.
    const int v = saturate(std::floor(sy * std::abs(st.windowExt.cx) + 0.5));
    st.viewportExt.cx = st.viewportExt.cx < 0 ? -v : v;
  } else if (sy > sx) {
    const int v = saturate(std::floor(sx * std::abs(st.windowExt.cy) + 0.5));
    st.viewportExt.cy = st.viewportExt.cy < 0 ? -v : v;
  }
  // A very small scale can round to 0, and toLogical divides by these extents.
  if (st.viewportExt.cx == 0) st.viewportExt.cx = 1;
  if (st.viewportExt.cy == 0) st.viewportExt.cy = 1;
}

// Runs f with the lock held, so f must not call an exported function that takes the lock, or the
// thread would block on itself. A false from f becomes FALSE without setting a last error.
template <class F>
BOOL withDc(HDC dc, F f) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr) return FALSE;
  return f(*d) ? TRUE : FALSE;
}

}  // namespace

extern "C" {

PLAT_API BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  return withDc(dc, [&](DeviceContext& d) {
    if (old != nullptr) *old = d.st.windowOrg;
    d.st.windowOrg = POINT{x, y};
    // Metafile records hold their parameters in reverse order, so y goes before x. The other
    // origin and extent setters do the same.
    if (d.meta) metaShape(d, metafn::kSetWindowOrg, {y, x});
    return true;
  });
}

PLAT_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return withDc(dc, [&](DeviceContext& d) {
    if (old != nullptr) *old = d.st.viewportOrg;
    d.st.viewportOrg = POINT{x, y};
    if (d.meta) metaShape(d, metafn::kSetViewportOrg, {y, x});
    return true;
  });
}

PLAT_API BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  return withDc(dc, [&](DeviceContext& d) {
    // Written before the tests below, so the caller gets the old extent even when the call then
    // returns FALSE.
    if (old != nullptr) *old = d.st.windowExt;
    // Recorded even in MM_TEXT, where the context itself ignores the extent. A zero extent is kept
    // out of the record.
    if (d.meta && x != 0 && y != 0) metaShape(d, metafn::kSetWindowExt, {y, x});
    if (d.st.mapMode == MM_TEXT) return true;  // fixed in this mode
    // toDeviceScaled and keepIsotropic divide by the window extent, so a zero must not get into
    // the state.
    if (x == 0 || y == 0) return false;
    d.st.windowExt = SIZE{x, y};
    keepIsotropic(d.st);
    return true;
  });
}

PLAT_API BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  return withDc(dc, [&](DeviceContext& d) {
    if (old != nullptr) *old = d.st.viewportExt;
    if (d.meta && x != 0 && y != 0) metaShape(d, metafn::kSetViewportExt, {y, x});
    if (d.st.mapMode == MM_TEXT) return true;
    if (x == 0 || y == 0) return false;
    d.st.viewportExt = SIZE{x, y};
    // In MM_ISOTROPIC the extent stored can be smaller than the one given, and GetViewportExtEx
    // reports the adjusted one. Changing the window extent afterwards adjusts this reduced value,
    // not the one first asked for, so the window extent is best set first.
    keepIsotropic(d.st);
    return true;
  });
}

PLAT_API BOOL GetWindowOrgEx(HDC dc, POINT* org) {
  // The comma expression copies the value and then yields true; with a null pointer the && stops
  // before the copy.
  return withDc(dc, [&](DeviceContext& d) { return org != nullptr && (*org = d.st.windowOrg, true); });
}
PLAT_API BOOL GetViewportOrgEx(HDC dc, POINT* org) {
  return withDc(dc, [&](DeviceContext& d) { return org != nullptr && (*org = d.st.viewportOrg, true); });
}
PLAT_API BOOL GetWindowExtEx(HDC dc, SIZE* ext) {
  return withDc(dc, [&](DeviceContext& d) { return ext != nullptr && (*ext = d.st.windowExt, true); });
}
PLAT_API BOOL GetViewportExtEx(HDC dc, SIZE* ext) {
  return withDc(dc, [&](DeviceContext& d) { return ext != nullptr && (*ext = d.st.viewportExt, true); });
}

PLAT_API BOOL LPtoDP(HDC dc, POINT* points, int count) {
  return withDc(dc, [&](DeviceContext& d) {
    // A null array is refused even with a count of 0.
    if (points == nullptr || count < 0) return false;
    for (int i = 0; i < count; ++i) points[i] = toDevice(d.st, points[i].x, points[i].y);
    return true;
  });
}

PLAT_API BOOL DPtoLP(HDC dc, POINT* points, int count) {
  return withDc(dc, [&](DeviceContext& d) {
    if (points == nullptr || count < 0) return false;
    // Rounding means that a round trip need not return the start: with the window extent 1000,
    // viewport extent 500 and viewport origin 10, logical 25 goes to device 23 and comes back as
    // 26.
    for (int i = 0; i < count; ++i) points[i] = toLogical(d.st, points[i].x, points[i].y);
    return true;
  });
}

PLAT_API int SaveDC(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr) return 0;
  if (d->meta) metaShape(*d, metafn::kSaveDc, {});
  // The state and the surface go into two lists that must stay the same length, as RestoreDC uses
  // one index for both. The shared pointer also keeps the surface alive while it is saved.
  d->saved.push_back(d->st);
  d->savedSurfaces.push_back(d->surface);
  // The new depth serves as the number of this state, counted from 1, and can be passed to
  // RestoreDC.
  return static_cast<int>(d->saved.size());
}

PLAT_API BOOL RestoreDC(HDC dc, int saved) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr) return FALSE;
  const int depth = static_cast<int>(d->saved.size());
  // A positive number is absolute, a negative one counts back from the last: with three saved
  // states -1 means 3 and -3 means 1. A 0 falls below 1 and is refused.
  const int target = saved < 0 ? depth + saved + 1 : saved;
  if (target < 1 || target > depth) return FALSE;
  // Recorded relative to the depth (-1: the last state saved), so that a
  // player's own saved states stay out of reach.
  if (d->meta) metaShape(*d, metafn::kRestoreDc, {target - depth - 1});
  // The state is copied out before the lists are cut, since the cut removes the very entry being
  // restored.
  d->st = d->saved[static_cast<size_t>(target - 1)];
  d->surface = d->savedSurfaces[static_cast<size_t>(target - 1)];
  // The restored state and all saved after it are dropped: restoring number 2 of 3 leaves one, and
  // number 2 cannot be restored again.
  d->saved.resize(static_cast<size_t>(target - 1));
  d->savedSurfaces.resize(static_cast<size_t>(target - 1));
  return TRUE;
}

PLAT_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr || findObjectOf(s, palette, ObjectKind::Palette) == nullptr) return nullptr;
  const uint64_t old = d->st.paletteId;
  // Only the id is stored; RealizePalette looks up the entries when it is called, so changes to
  // the palette in between count.
  d->st.paletteId = objectIdOf(palette);
  return old != 0 ? static_cast<HPALETTE>(objectHandle(old)) : nullptr;
}

PLAT_API UINT RealizePalette(HDC dc) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = dcOf(s, dc);
  if (d == nullptr) return GDI_ERROR;
  // Without a screen palette there is nothing to map, and 0 is a normal result here; failure is
  // GDI_ERROR.
  if (!s.screen.hasPalette()) return 0;
  GdiObject* p = findObject(s, objectHandle(d->st.paletteId));
  if (p == nullptr || p->stock) return 0;
  // Entries that are not static colours take free system palette slots.
  UINT mapped = 0;
  // Only counts, and compares only red, green and blue, so the flags of an entry play no part. A
  // non-static colour that occurs twice is counted twice.
  for (const PALETTEENTRY& e : p->entries) {
    bool isStatic = false;
    for (int i = 0; i < kStaticColours && !isStatic; ++i) {
      const PALETTEENTRY c = staticColour(i);
      isStatic = c.peRed == e.peRed && c.peGreen == e.peGreen && c.peBlue == e.peBlue;
    }
    if (!isStatic) ++mapped;
  }
  // The static colours keep their places in the system palette, so no more than the remaining
  // slots can be reported.
  return std::min<UINT>(mapped, kSystemPaletteSize - kStaticColours);
}

}  // extern "C"
