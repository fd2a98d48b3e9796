// Composing one band of a merge: every raster layer that meets the band is
// read over the band's area through a small pipeline of its own, scaled to
// the output and painted into a band bitmap; several layers are combined
// within each layer's rectangle (black added for bilevel output, the later
// layer covering for 8-bit output); vector and text layers are drawn over
// the result.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "merge_stage.h"

namespace trl::merge {
namespace {

struct PipeCloser {
  PipeLine* pipe;
  ~PipeCloser() { ICL_ClosePipeLine(pipe); }
};

constexpr PaletteColour kWhite = 0x00FFFFFFu;

uint8_t whiteIndex(const ColourTable* t) {
  if (t == nullptr || t->colours == nullptr) return 255;
  return static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(t, kWhite));
}

bool continuousGrey64(const ColourTable* t) { return t != nullptr && t->greyKind != 0 && t->colourCount == 64; }


// Brings a layer's indices to the output table when the tables differ.
int toOutputTable(PipeLine* p, const Context& c, uint16_t w, const ColourTable* from) {
  if (from == nullptr || c.outTable == nullptr || from->colours == nullptr || c.outTable->colours == nullptr)
    return 0;
  if (from->colourCount == c.outTable->colourCount &&
      std::memcmp(from->colours, c.outTable->colours, sizeof(PaletteColour) * static_cast<size_t>(
                                                          std::clamp(from->colourCount, 0, 256))) == 0)
    return 0;
  return TRL_OpenPalToPal(p, w, from, c.outTable);
}

// How bilevel lines go into the target: whole rows over a target cleared
// before; black only, over what the target holds; or whole rows, with rows
// that never come made white (the target need not be cleared).
enum class BandPaint { Rows, Over, Whole };

// The stages after the reader, by line form and output depth; the or-ed
// opening results, -1 for a form that cannot be merged.
int openStages(PipeLine* p, const Context& c, int32_t form, Mer* a, const MplRect& band, const MapRecord* v,
               const ColourTable* palette, int32_t negate, BitmapDesc* target, BandPaint how) {
  const int32_t rotation = MPL_GetRotation(v);
  const int32_t bw = (rotation & 1) != 0 ? band.y1 - band.y0 + 1 : band.x1 - band.x0 + 1;
  const auto w = static_cast<uint16_t>(std::clamp(bw, 1, 65535));
  const Mer d{band.x0, band.x1, band.y0, band.y1};
  const bool bilevel = c.bitsPerPixel == 1;
  auto paintTT = [&] {
    switch (how) {
      case BandPaint::Over: return trl::openPaintTTOver(p, &band, rotation, target);
      case BandPaint::Whole: return trl::openPaintTTWhole(p, &band, rotation, target);
      default: return TRL_OpenPaintTT(p, &band, rotation, target);
    }
  };
  int r = 0;
  switch (form) {
    case TRL_FORM_TBL:
      if (bilevel) {
        // The painter reads each line once, before the next is decoded.
        r |= trl::openScaleTTSendingUnchanged(p, a, &d, v, c.lineMerging, negate);
        return r | paintTT();
      }
      r |= TRL_OpenScaleTT(p, a, &d, v, c.lineMerging, negate);
      r |= TRL_OpenTBLto8BIT(p, w);
      r |= toOutputTable(p, c, w, c.blackWhite);
      return r | TRL_OpenPaint8Bit(p, &band, rotation, target);
    case TRL_FORM_BYTE:
      r |= TRL_OpenScale8Bit(p, a, &d, v, whiteIndex(palette));
      if (bilevel) {
        if (continuousGrey64(palette)) r |= TRL_Open8BitShift(p);
        r |= TRL_Open8Bit2MSB(p, w, 144, 2, palette);
        r |= TRL_OpenMSBtoTBL(p, w);
        return r | paintTT();
      }
      if (continuousGrey64(palette) && !continuousGrey64(c.outTable)) r |= TRL_Open8BitShift(p);
      r |= toOutputTable(p, c, w, palette);
      return r | TRL_OpenPaint8Bit(p, &band, rotation, target);
    case TRL_FORM_RGB:
      r |= TRL_OpenScale24Bit(p, a, &d, v, kWhite);
      if (bilevel) {
        r |= TRL_OpenDiffuse(p, w, const_cast<ColourTable*>(palette), nullptr, 0);
        return r | paintTT();
      }
      r |= TRL_Open24BitTo8Bit(p, c.outTable);
      return r | TRL_OpenPaint8Bit(p, &band, rotation, target);
    default: return -1;
  }
}

// Paints one raster layer over the band rectangle into the target bitmap
// (bilevel lines as `how` says).
int paintLayer(const Context& c, const Layer& l, const MplRect& band, const MplRect& comp, BitmapDesc* target,
               BandPaint how) {
  void* base = RSL_GetBaseRast(l.raster);
  if (base == nullptr) return -1;
  const int32_t negate = (RSL_GetNegative(base) == 1) != (c.negative != 0) ? 1 : 0;
  PipeCloser pc{ICL_OpenPipeLine()};
  if (pc.pipe == nullptr) return -1;
  int32_t area[4] = {std::max(comp.x0, 0), std::max(comp.x1, 0), std::max(comp.y0, 0), std::max(comp.y1, 0)};
  int32_t form = -1;
  int32_t lineCount = RSL_GetLength(base);
  auto width = static_cast<uint16_t>(std::clamp(RSL_GetWidth(base), 0, 65535));
  if (TRL_OpenRSLRead(pc.pipe, &form, area, &lineCount, &width, 0, base) != 0 || form == -1) return -1;
  Mer a{area[0], area[1], area[2], area[3]};
  const ColourTable* palette = l.palette != nullptr ? l.palette : RSL_GetColour(base);
  if (openStages(pc.pipe, c, form, &a, band, l.map, palette, negate, target, how) != 0) return -1;
  return ICL_PoolCopy(pc.pipe) == 0 ? 0 : -1;
}

// Adds the layer's pixels within r (relative to the band) to the band.
void combine(const Context& c, const BitmapDesc* layer, BitmapDesc* band, const MplRect& r) {
  const int32_t x0 = std::max(r.x0, 0), x1 = std::min(r.x1, band->width - 1);
  const int32_t y0 = std::max(r.y0, 0), y1 = std::min(r.y1, band->height - 1);
  if (x0 > x1 || y0 > y1) return;
  // Black is a set bit unless the output is inverted: black is added by or
  // or by and. The partial bytes at the ends keep the band's pixels outside
  // the rectangle; the whole bytes between go in one loop the compiler
  // widens.
  const bool blackIsSet = band->polarity != 0;
  const int32_t first = x0 / 8, last = x1 / 8;
  uint8_t head = static_cast<uint8_t>(0xFF >> (x0 % 8));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - x1 % 8));
  if (first == last) head &= tail;
  auto add = [blackIsSet](uint8_t& d, uint8_t s, uint8_t mask) {
    d = blackIsSet ? static_cast<uint8_t>(d | (s & mask)) : static_cast<uint8_t>(d & (s | static_cast<uint8_t>(~mask)));
  };
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* src = layer->pixels + static_cast<size_t>(y) * layer->rowBytes;
    uint8_t* dst = band->pixels + static_cast<size_t>(y) * band->rowBytes;
    if (c.bitsPerPixel == 8) {
      std::memcpy(dst + x0, src + x0, static_cast<size_t>(x1 - x0 + 1));
      continue;
    }
    add(dst[first], src[first], head);
    if (first == last) continue;
    if (blackIsSet) {
      for (int32_t byte = first + 1; byte < last; ++byte) dst[byte] = static_cast<uint8_t>(dst[byte] | src[byte]);
    } else {
      for (int32_t byte = first + 1; byte < last; ++byte) dst[byte] = static_cast<uint8_t>(dst[byte] & src[byte]);
    }
    add(dst[last], src[last], tail);
  }
}

// Whether a layer's rectangle r (relative to the band) holds every pixel of
// the band bitmap.
bool coversBand(const MplRect& r, const BitmapDesc* band) {
  return r.x0 <= 0 && r.y0 <= 0 && r.x1 >= band->width - 1 && r.y1 >= band->height - 1;
}

}  // namespace

void clearBand(const Context& c, BitmapDesc* b) {
  if (c.bitsPerPixel == 1) {
    std::memset(b->pixels, c.inverted != 0 ? 0xFF : 0x00, b->imageBytes);
  } else {
    const uint8_t fill = c.inverted != 0 ? static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(c.outTable, 0))
                                         : whiteIndex(c.outTable);
    std::memset(b->pixels, fill, b->imageBytes);
  }
}

int composeBand(Context& c) {
  // The band is cleared only when a layer does not write the whole of it
  // first: a bilevel layer covering the band paints whole rows when it is
  // the first, and adds its black straight into the band after that (the
  // same pixels as painting it apart and combining it).
  bool written = false;
  auto clearOnce = [&] {
    if (!written) clearBand(c, c.band);
    written = true;
  };
  MplRect band = c.bandRect;
  for (const Layer& l : c.layers) {
    if (!l.isRaster || l.map == nullptr) continue;
    const MapRecord* v = l.map;
    if (c.rowOffset != 0) {
      band.y0 -= 1;
      band.y1 -= 1;
      const bool reduces = v->workScaleX.den > v->workScaleX.num;
      if ((RSL_GetWidth(l.raster) & 1) != 0 && !reduces) {
        band.x0 -= 1;
        band.x1 -= 1;
      }
    }
    MplRect scaled{}, work{}, comp{};
    MPL_DISPtoSCALE(&band, &scaled, v);
    MPL_SCALEtoWORK(&scaled, &work, v);
    MPL_WORKtoCOMP(&work, &comp, v);
    if (MPL_Intersect(v, &band, &l.page) != 1 || comp.x1 == 0 || comp.y1 == 0) continue;
    MplRect r{};
    MPL_PAGEtoDISP(&l.page, &r, v);
    r = MplRect{std::max(r.x0, band.x0) - band.x0, std::min(r.x1, band.x1) - band.x0,
                std::max(r.y0, band.y0) - band.y0, std::min(r.y1, band.y1) - band.y0};
    if (c.bitsPerPixel == 1 && coversBand(r, c.band)) {
      if (paintLayer(c, l, band, comp, c.band, written ? BandPaint::Over : BandPaint::Whole) != 0) return -1;
      written = true;
      continue;
    }
    clearOnce();
    BitmapDesc* target = c.composed ? c.layerBand : c.band;
    if (c.composed) clearBand(c, target);
    if (paintLayer(c, l, band, comp, target, BandPaint::Rows) != 0) return -1;
    if (c.composed) combine(c, target, c.band, r);
  }
  clearOnce();
  if (c.vectorLayers && drawVectorLayers(c) != 0) return -1;
  return 0;
}

}  // namespace trl::merge
