// Drawing the vector and text layers of a merge into its bands: the band
// composed from the raster layers is put into a memory device context's
// bitmap, each shown vector or text layer is drawn over it by the element
// engine with its view map moved to the band, and the pixels come back
// into the band. Drawing over the band's own pixels keeps the page's
// stacking: elements cover what lies beneath them as a window shows it.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "merge_stage.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvexplat/gdi.h"
#include "tarvex_properties.h"

namespace trl::merge {
namespace {

// Bytes of one row of a device bitmap (rows padded to 16 bits).
size_t deviceStride(int32_t width, int32_t bits) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 15) / 16 * 2;
}

int32_t surfaceBits(const Context& c) { return c.bitsPerPixel == 1 ? 1 : 32; }

// The memory context and its bitmap of the band's size, made once a merge.
bool ensureSurface(Context& c) {
  if (c.drawDc != nullptr) return true;
  c.drawDc = CreateCompatibleDC(nullptr);
  if (c.drawDc == nullptr) return false;
  c.drawBitmap = CreateBitmap(c.stripWidth, c.bandHeight, 1, static_cast<UINT>(surfaceBits(c)), nullptr);
  if (c.drawBitmap == nullptr) return false;
  c.drawFormer = SelectObject(c.drawDc, c.drawBitmap);
  c.drawBits.assign(deviceStride(c.stripWidth, surfaceBits(c)) * static_cast<size_t>(c.bandHeight), 0);
  return true;
}

// A palette colour (blue, red, green from the low byte up) as a pixel of
// the device bitmap (red, green, blue from the high byte down) and back.
uint32_t pixelOfColour(PaletteColour q) {
  const uint32_t b = q & 0xFFu, r = (q >> 8) & 0xFFu, g = (q >> 16) & 0xFFu;
  return (r << 16) | (g << 8) | b;
}
PaletteColour colourOfPixel(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFFu, g = (p >> 8) & 0xFFu, b = p & 0xFFu;
  return b | (r << 8) | (g << 16);
}

// Colour mappings under which the element engine draws every element
// white on black: the merge's own 0x4000 and the inverted monochrome 4096.
constexpr int32_t kMapMergeWhiteInk = 0x4000;
constexpr int32_t kMapInvertedMono = 4096;

// Bilevel: ink of the band is a set bit unless the output is inverted. On
// the device bitmap ink is 1 (white) when the engine draws white on black,
// else 0 (black on white). The band's bits are copied as they are when the
// two agree, else inverted.
bool bitsAgree(const Context& c) {
  const int32_t mapping = c.display.dspDisplayMode;
  const bool whiteInk = mapping == kMapMergeWhiteInk || mapping == kMapInvertedMono;
  return (c.band->polarity != 0) == whiteInk;
}

void bilevelToDevice(Context& c) {
  const size_t stride = deviceStride(c.stripWidth, 1);
  const size_t bytes = std::min<size_t>(stride, c.band->rowBytes);
  const bool same = bitsAgree(c);
  for (int32_t y = 0; y < c.bandHeight; ++y) {
    const uint8_t* src = c.band->pixels + static_cast<size_t>(y) * c.band->rowBytes;
    uint8_t* dst = c.drawBits.data() + static_cast<size_t>(y) * stride;
    for (size_t k = 0; k < bytes; ++k) dst[k] = same ? src[k] : static_cast<uint8_t>(~src[k]);
  }
}

void bilevelFromDevice(Context& c) {
  const size_t stride = deviceStride(c.stripWidth, 1);
  const size_t bytes = std::min<size_t>(stride, c.band->rowBytes);
  const bool same = bitsAgree(c);
  for (int32_t y = 0; y < c.bandHeight; ++y) {
    const uint8_t* src = c.drawBits.data() + static_cast<size_t>(y) * stride;
    uint8_t* dst = c.band->pixels + static_cast<size_t>(y) * c.band->rowBytes;
    for (size_t k = 0; k < bytes; ++k) dst[k] = same ? src[k] : static_cast<uint8_t>(~src[k]);
  }
}

// 8-bit: each index becomes its colour of the output table.
void indicesToDevice(Context& c) {
  const size_t stride = deviceStride(c.stripWidth, 32);
  const ColourTable* t = c.outTable;
  const int32_t count = t != nullptr && t->colours != nullptr ? std::clamp(t->colourCount, 0, 256) : 0;
  for (int32_t y = 0; y < c.bandHeight; ++y) {
    const uint8_t* src = c.band->pixels + static_cast<size_t>(y) * c.band->rowBytes;
    uint8_t* dst = c.drawBits.data() + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < c.stripWidth; ++x) {
      const uint32_t p = src[x] < count ? pixelOfColour(t->colours[src[x]]) : 0xFFFFFFu;
      dst[4 * x] = static_cast<uint8_t>(p & 0xFF);
      dst[4 * x + 1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      dst[4 * x + 2] = static_cast<uint8_t>((p >> 16) & 0xFF);
      dst[4 * x + 3] = 0;
    }
  }
  c.drawBefore = c.drawBits;
}

// Pixels the drawing changed get the nearest entry of the output table.
void indicesFromDevice(Context& c) {
  const size_t stride = deviceStride(c.stripWidth, 32);
  std::unordered_map<uint32_t, uint8_t> nearest;
  for (int32_t y = 0; y < c.bandHeight; ++y) {
    const uint8_t* now = c.drawBits.data() + static_cast<size_t>(y) * stride;
    const uint8_t* before = c.drawBefore.data() + static_cast<size_t>(y) * stride;
    uint8_t* dst = c.band->pixels + static_cast<size_t>(y) * c.band->rowBytes;
    for (int32_t x = 0; x < c.stripWidth; ++x) {
      if (std::memcmp(now + 4 * x, before + 4 * x, 3) == 0) continue;
      const uint32_t p = (uint32_t{now[4 * x + 2]} << 16) | (uint32_t{now[4 * x + 1]} << 8) | now[4 * x];
      auto it = nearest.find(p);
      if (it == nearest.end()) {
        const int32_t i = QEL_CLOR_GetNearestIndex(c.outTable, colourOfPixel(p));
        it = nearest.emplace(p, static_cast<uint8_t>(std::clamp(i, 0, 255))).first;
      }
      dst[x] = it->second;
    }
  }
}

// Draws one layer with its view map moved so that the band's top-left
// corner is the context's origin; the map is put back afterwards.
void drawLayer(Context& c, const Layer& l, DrawTarget* target) {
  MapRecord* v = l.map;
  const MapRecord saved = *v;
  const MplRect area{0, c.stripWidth - 1, 0, c.bandHeight + 1};
  MPL_MoveDISPloc(c.bandRect.x0, c.bandRect.y0, v);
  v->displayRect.x1 = v->displayRect.x0 + c.stripWidth - 1;
  v->displayRect.y1 = v->displayRect.y0 + c.bandHeight - 1;
  // A vector layer whose extent was never taken (a new edit layer drawn
  // on) may lie anywhere: it is drawn in every band, the engine clipping it.
  const bool anywhere = l.page.x0 == DOC_MER_EMPTY;
  if (anywhere || MPL_Intersect(v, &area, &l.page) == 1) {
    // The engine clips each element's outline to the painted area before
    // it is rasterised; with the whole output as that area an element
    // comes out in every band exactly as it would in one piece, and the
    // bitmap keeps the band's rows.
    DisplayBlock d = c.display;
    d.dspClipRect = MplRect{-c.bandRect.x0, c.width - 1 - c.bandRect.x0, -c.bandRect.y0, c.height - 1 - c.bandRect.y0};
    EEL_DrwLayer(target, c.window, l.object, &d);
  }
  *v = saved;
}

// The band's pixels onto the device bitmap and back around one drawing.
bool toDevice(Context& c) {
  if (c.bitsPerPixel == 1) bilevelToDevice(c);
  else indicesToDevice(c);
  const auto size = static_cast<DWORD>(c.drawBits.size());
  return SetBitmapBits(c.drawBitmap, size, c.drawBits.data()) == static_cast<LONG>(size);
}

bool fromDevice(Context& c) {
  const auto size = static_cast<LONG>(c.drawBits.size());
  if (GetBitmapBits(c.drawBitmap, size, c.drawBits.data()) != size) return false;
  if (c.bitsPerPixel == 1) bilevelFromDevice(c);
  else indicesFromDevice(c);
  return true;
}

}  // namespace

int drawFrameRows(Context& c, int32_t first, int32_t n) {
  Layer& l = c.frame;
  if (l.object == nullptr || n < 1 || n > c.bandHeight) return 0;
  if (l.map == nullptr || TSL_GetViewProperty(c.window, l.object, VPROP_SHOWN) != 1) return -1;
  if (!ensureSurface(c)) return -1;
  const int32_t frameRows = c.headerRows + c.footerRows;
  for (int32_t s = 0; s < c.strips; ++s) {
    const int32_t x = s * c.stripWidth;
    clearBand(c, c.band);
    if (!toDevice(c)) return -1;
    MapRecord* v = l.map;
    const MapRecord saved = *v;
    MPL_MoveDISPloc(x, first, v);
    v->displayRect.x1 = std::min(v->displayRect.x0 + c.stripWidth - 1, saved.displayRect.x1);
    v->displayRect.y1 = v->displayRect.y0 + n - 1;
    // As for the vector layers: the whole frame is the painted area, so an
    // element cut by a chunk or strip edge comes out as drawn in one piece.
    DisplayBlock d = c.display;
    d.dspClipRect = MplRect{-x, c.width - 1 - x, -first, frameRows - 1 - first};
    DrawTarget target{c.drawDc, nullptr};
    const int drawn = EEL_DrwLayer(&target, c.window, l.object, &d);
    *v = saved;
    if (drawn != 0 || !fromDevice(c)) return -1;
    if (c.strips > 1)
      std::memcpy(c.stripBuffers[static_cast<size_t>(s)].data(), c.band->pixels,
                  static_cast<size_t>(c.band->rowBytes) * c.bandHeight);
  }
  return 0;
}

int drawVectorLayers(Context& c) {
  bool any = false;
  for (const Layer& l : c.layers) any = any || (!l.isRaster && l.object != nullptr && l.map != nullptr);
  if (!any) return 0;
  if (!ensureSurface(c) || !toDevice(c)) return -1;
  DrawTarget target{c.drawDc, nullptr};
  for (const Layer& l : c.layers)
    if (!l.isRaster && l.object != nullptr && l.map != nullptr) drawLayer(c, l, &target);
  return fromDevice(c) ? 0 : -1;
}

void freeDrawSurface(Context& c) {
  if (c.drawDc != nullptr && c.drawFormer != nullptr) SelectObject(c.drawDc, c.drawFormer);
  if (c.drawBitmap != nullptr) DeleteObject(c.drawBitmap);
  if (c.drawDc != nullptr) DeleteDC(c.drawDc);
  c.drawDc = nullptr;
  c.drawBitmap = nullptr;
  c.drawFormer = nullptr;
}

}  // namespace trl::merge
