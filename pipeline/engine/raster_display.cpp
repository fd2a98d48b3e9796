// Showing a raster layer: the part of the layer's raster under a window's
// display rectangle is read from the best raster of the layer's chain (the
// full raster or a reduced copy), scaled, adapted to the window bitmap's
// colours and painted into it. A reduced copy found damaged while painting
// is marked unusable and the area is painted again from the next best one.
#include <algorithm>

#include "tarvex05.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_owner.h"

namespace {

using MapPtr = tarvex::Owner<MapRecord, MPL_FreeMap>;

using PipePtr = tarvex::Owner<PipeLine, ICL_ClosePipeLine>;

// The factor by which the base raster is shown: display pixels per raster
// pixel along x, from the view map's work-to-display ratio (which already
// holds the view's zoom), kept in single precision.
float displayFactor(const MapRecord* view) {
  const float num = static_cast<float>(view->workScaleX.num);
  const float den = static_cast<float>(view->workScaleX.den);
  if (den == 0.0f) return 1.0f;
  return num / den;
}

bool usable(void* r, const DisplayBlock* block) {
  const int32_t cls = RSL_GetClass(r);
  if (cls == 2) return false;
  if (cls == 1 && (RSL_GetNegative(r) != block->dspNegative || block->dspScaleToGrey == 1)) return false;
  return true;
}

// The raster to read: shown reduced or at its own size beats enlarged; of
// those the coarsest, of the enlarged ones the finest; ties keep the first.
void* chooseRaster(void* first, void* base, float s, const DisplayBlock* block, double* bestOut) {
  void* chosen = base;
  double best = static_cast<double>(s) * RSL_GetScale(base);
  int guard = 0;
  for (void* r = first; r != nullptr && guard < 4096; r = RSL_GetNext(r), ++guard) {
    if (!usable(r, block)) continue;
    const double v = RSL_GetScale(r) * static_cast<double>(s);
    if ((v > 1.0 && v < best) || (v <= 1.0 && (v > best || best > 1.0))) {
      chosen = r;
      best = v;
    }
  }
  *bestOut = best;
  return chosen;
}

bool continuousGrey64(const ColourTable* t) { return t != nullptr && t->greyKind != 0 && t->colourCount == 64; }

// White as a table colour: blue, red and green 255.
PaletteColour white() { return 0x00FFFFFFu; }

// The stages after the reader, by line form; the or-ed opening results, or
// -1 for a form that cannot be shown.
int openStages(PipeLine* pipe, int32_t form, int32_t area[4], const MplRect* disp, const MapRecord* map,
               int32_t rotation, BitmapDesc* bitmap, const DisplayBlock* block, int32_t negative) {
  Mer a{area[0], area[1], area[2], area[3]};
  const Mer d{disp->x0, disp->x1, disp->y0, disp->y1};
  auto* table = reinterpret_cast<ColourTable*>(QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_TABLE));
  const int64_t bits = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS);
  int r = 0;
  switch (form) {
    case TRL_FORM_BYTE: {
      const int32_t w = table != nullptr ? QEL_CLOR_GetNearestIndex(table, white()) : 255;
      r |= TRL_OpenScale8Bit(pipe, &a, &d, map, static_cast<uint8_t>(w));
      if (continuousGrey64(table)) r |= TRL_Open8BitShift(pipe);
      r |= TRL_OpenPaint8Bit(pipe, disp, rotation, bitmap);
      return r;
    }
    case TRL_FORM_TBL:
      if (block->dspScaleToGrey == 0) {
        r |= TRL_OpenScaleTT(pipe, &a, &d, map, block->dspSample, negative);
        r |= TRL_OpenPaintTT(pipe, disp, rotation, bitmap);
      } else {
        const int32_t levels = static_cast<int32_t>(QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_COLOURS));
        const int32_t fill = static_cast<int32_t>(QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_TABLEVALUE));
        r |= TRL_OpenScaleToGray(pipe, &a, &d, map, levels, block->dspSample, negative,
                                 static_cast<uint8_t>(fill));
        r |= TRL_OpenPaint8Bit(pipe, disp, rotation, bitmap);
      }
      return r;
    case TRL_FORM_RGB:
      if (block->dspReserved1 == 1 && table != nullptr && table->colours != nullptr && bits == 8) {
        r |= TRL_Open24BitTo8Bit(pipe, table);
        r |= TRL_OpenScale8Bit(pipe, &a, &d, map, static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(table, white())));
        r |= TRL_OpenPaint8Bit(pipe, disp, rotation, bitmap);
      } else {
        r |= TRL_OpenScale24Bit(pipe, &a, &d, map, white());
        if (block->dspReserved1 == 1 && table != nullptr && table->colours == nullptr)
          r |= TRL_Open24BitToPal(pipe, table);
        r |= TRL_OpenPaint24Bit(pipe, disp, rotation, bitmap);
      }
      return r;
    default: return -1;
  }
}

// A tiled raster is read in whole tiles: the padding right of its width is
// no part of the page, so the lines end there before they are scaled.
int clipTilePadding(PipeLine* pipe, void* raster, const int32_t area[4], int32_t lines, uint16_t* width) {
  const int32_t type = RSL_GetDataType(raster);
  if (type != RSL_DT_G3_TILED && type != RSL_DT_G4_TILED) return 0;
  const int64_t inside = std::min<int64_t>(static_cast<int64_t>(RSL_GetWidth(raster)) - area[0], *width);
  if (lines < 1 || inside < 1 || inside >= *width) return 0;
  const Mer keep{0, static_cast<int32_t>(inside - 1), 0, lines - 1};
  return TRL_OpenClip(pipe, &keep, static_cast<uint32_t>(lines), *width, nullptr, width);
}

// One paint from the chosen raster. *repaint is set when a reduced copy
// turned out damaged (it is then class 2).
int paintOnce(ElsData* layer, BitmapDesc* bitmap, const DisplayBlock* block, const MapRecord* view, bool* repaint) {
  *repaint = false;
  void* first = layer->dataObject;
  void* base = RSL_GetBaseRast(first);
  MapPtr map(MPL_AllocMap());
  if (!map) return -1;
  *map = *view;
  const float s = displayFactor(view);
  double best = 0.0;
  void* raster = chooseRaster(first, base, s, block, &best);
  if (RSL_GetClass(base) != 0 && (best > 1.0 || block->dspScaleToGrey == 1 || RSL_GetClass(base) == 2)) {
    ELS_ReloadBase(layer);
    raster = RSL_GetBaseRast(base);
  }
  if (RSL_GetClass(raster) != 0) MPL_ConvMap(RSL_GetScale(raster), map.get(), map.get());
  const MplRect disp = block->dspClipRect;
  MplRect scaled{}, work{}, comp{};
  MPL_DISPtoSCALE(&disp, &scaled, map.get());
  MPL_SCALEtoWORK(&scaled, &work, map.get());
  MPL_WORKtoCOMP(&work, &comp, map.get());
  int32_t area[4] = {comp.x0 < 0 ? 0 : comp.x0, comp.x1 < 0 ? 0 : comp.x1, comp.y0 < 0 ? 0 : comp.y0,
                     comp.y1 < 0 ? 0 : comp.y1};
  PipePtr pipe(ICL_OpenPipeLine());
  if (!pipe) return -1;
  int32_t form = -1;
  int32_t lineCount = RSL_GetLength(raster);
  uint16_t width = static_cast<uint16_t>(RSL_GetWidth(raster));
  const int opened = TRL_OpenRSLRead(pipe.get(), &form, area, &lineCount, &width, 0, raster);
  if (form == -1) return -1;
  if (opened != 0) return opened;
  const int clipped = clipTilePadding(pipe.get(), raster, area, lineCount, &width);
  if (clipped != 0) return clipped;
  const int32_t rotation = MPL_GetRotation(map.get());
  // A full raster kept in its file's coding for the other polarity (a
  // min-is-black Group 4 page) holds white as black runs: it is shown
  // negated, and the view's negative on top of that.
  int32_t negative = block->dspNegative;
  if (RSL_GetClass(raster) == 0 && RSL_GetNegative(raster) == 1) negative = negative != 0 ? 0 : 1;
  const int stages = openStages(pipe.get(), form, area, &disp, map.get(), rotation, bitmap, block, negative);
  if (stages != 0) return stages;
  const int run = ICL_PoolCopy(pipe.get());
  if (run != 0) return run;
  if (pipe->dataError == 1 && RSL_GetClass(raster) == 1) {
    RSL_SetClass(raster, 2);
    *repaint = true;
  }
  return 0;
}

}  // namespace

extern "C" TARVEX_API int PIL_DispRastLayer(void* layer, BitmapDesc* windowBitmap, const DisplayBlock* displayBlock,
                                           const MapRecord* viewMap) {
  auto* els = static_cast<ElsData*>(layer);
  if (els == nullptr || windowBitmap == nullptr || displayBlock == nullptr || viewMap == nullptr) return -1;
  if (els->dataObject == nullptr) return -1;
  // Each repaint turns one more copy of the chain into class 2, so the
  // loop ends; the bound guards a chain that links back on itself.
  for (int pass = 0; pass < 4096; ++pass) {
    bool repaint = false;
    const int r = paintOnce(els, windowBitmap, displayBlock, viewMap, &repaint);
    if (!repaint) return r;
  }
  return 0;
}
