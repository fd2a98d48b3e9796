// Printing one page as a view shows it onto a printer device context, band
// by band, so that no bitmap of the whole page is needed: the driver's own
// bands when the device asks for banding (a driver handing out the whole
// page is cut into tenths), else bands cut from the "Print Buffer Size"
// budget, else one pass straight onto the device. Each band renders every
// shown layer: raster layers scaled (and diffused where the device or the
// view asks for bilevel) into a work bitmap copied onto the device, vector
// layers drawn by the element engine.
#include <algorithm>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_owner.h"
#include "tarvexplat/print.h"
#include "view_render.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace {

constexpr char kSource[] = "pilprint";
constexpr int32_t kRoutine = 2704;
constexpr int32_t kAborted = -2701;
constexpr int32_t kLargestBandCount = 32767;
constexpr int32_t kDefaultBufferKb = 32;
constexpr int32_t kLargestBufferKb = 16384;
constexpr int32_t kSmallDeviceBufferKb = 64;
constexpr int kLayerGuard = 100000;
constexpr int32_t kMapMergeBilevel = 16384;
constexpr int32_t kMapMergeColour = 16385;

// The print fields of a display block.
int32_t ditherField(const DisplayBlock& d) { return d.dspMergeValue1; }
void clearDither(DisplayBlock& d) { d.dspMergeValue1 = 0; }
int32_t diffusionSetting(const DisplayBlock& d) { return d.dspMergeValue2; }
int32_t& mergeField(DisplayBlock& d) { return d.dspReserved2[0]; }
int32_t blackAndWhiteField(const DisplayBlock& d) { return d.dspReserved2[1]; }
int32_t& colourMapping(DisplayBlock& d) { return d.dspDisplayMode; }
int32_t& directField(DisplayBlock& d) { return d.dspPrinting; }

// The module's state: the user's abort, read by PIL_GetbUserAbort until
// the next page starts.
struct PrintModule {
  int32_t userAbort = 0;
};

PrintModule& module() {
  static PrintModule m;
  return m;
}

using PipePtr = tarvex::Owner<PipeLine, ICL_ClosePipeLine>;
using BitmapPtr = tarvex::Owner<BitmapDesc, QEL_BMAP_Free>;

bool isVectorKind(intptr_t kind) { return kind >= 2 && kind <= 8; }
bool isRasterKind(intptr_t kind) { return kind == 1 || kind == 10; }

// One page print: the owner's view of the page on the device.
struct PageJob {
  void* owner = nullptr;
  void* page = nullptr;
  const GuiRef* gui = nullptr;
  HDC dc = nullptr;
  DisplayBlock* d = nullptr;
  int32_t strip = 0;
  intptr_t progress = 0;
  int32_t pageW = 0;  // HORZRES - 1
  int32_t pageH = 0;  // VERTRES - 1
};

// The progress display's step: true when the user aborted (the module's
// flag is then set).
bool stepAborted(intptr_t level) {
  if (level == 0) return false;
  if (QEL_UPDATE_Hit(level) == -2) {
    module().userAbort = 1;
    return true;
  }
  return false;
}


// Walks the layers of the page (the page itself when it is a layer).
template <typename F>
void forEachLayer(void* page, F f) {
  if (OBJ_GetClass(page) == OBJCLASS_LAYER) {
    f(page);
    return;
  }
  int guard = 0;
  for (void* l = OBJ_GetFirstChild(page); l != nullptr && guard < kLayerGuard; l = OBJ_GetNextSibling(l), ++guard)
    if (OBJ_GetClass(l) == OBJCLASS_LAYER) f(l);
}

bool shown(const PageJob& j, void* layer) { return TSL_GetViewProperty(j.owner, layer, VPROP_SHOWN) == 1; }
intptr_t kindOf(void* layer) { return TSL_GetProperty(layer, PROP_KIND); }
MapRecord* mapOf(const PageJob& j, void* layer) {
  return tarvex::tslViewGet<VPROP_MAP>(j.owner, layer);
}

bool colourDevice(HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) > 1 || GetDeviceCaps(dc, PLANES) > 1; }

int32_t colourCount(const ColourTable* t) { return t != nullptr ? t->colourCount : 0; }

// The largest colour count among the shown raster layers of the page.
int32_t largestColourCount(const PageJob& j, bool rasterOnly) {
  int32_t k = 2;
  forEachLayer(j.page, [&](void* l) {
    const intptr_t kind = kindOf(l);
    if (!shown(j, l) || isVectorKind(kind) || (rasterOnly && !isRasterKind(kind))) return;
    k = std::max(k, colourCount(static_cast<ElsData*>(l)->palette));
  });
  return k;
}

bool greyRamp64(const ColourTable* t) { return t != nullptr && t->greyKind != 0 && t->colourCount == 64; }

// The painted bitmap onto the device at (x, y).
void copyToDevice(const PageJob& j, const BitmapDesc* bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  HDC memory = CreateCompatibleDC(j.dc);
  if (memory == nullptr) return;
  HBITMAP b = nullptr;
  HPALETTE palette = nullptr, before = nullptr;
  const int64_t bits = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS);
  DWORD rop = SRCCOPY;
  if (bits <= 1) {
    b = CreateBitmap(w, h, 1, 1, bitmap->pixels);
    rop = j.gui->word2 != 0 ? j.gui->word2 : SRCCOPY;
  } else if (uint8_t* info = QEL_GetBitInfoWIN(bitmap); info != nullptr) {
    palette = QEL_GetPaletteWIN(bitmap->colourTable);
    if (palette != nullptr) before = SelectPalette(memory, palette, TRUE);
    b = CreateDIBitmap(j.dc, reinterpret_cast<const BITMAPINFOHEADER*>(info), CBM_INIT, bitmap->pixels,
                       reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
    RMM_Free(info);
  }
  if (b != nullptr) {
    HGDIOBJ old = SelectObject(memory, b);
    BitBlt(j.dc, x, y, w, h, memory, 0, 0, rop);
    SelectObject(memory, old);
    DeleteObject(b);
  }
  if (before != nullptr) SelectPalette(memory, before, TRUE);
  if (palette != nullptr) DeleteObject(palette);
  DeleteDC(memory);
}

// One raster layer into the band: the part of the device it covers is
// read, scaled and painted into a bitmap of that size and copied.
int printRasterLayer(const PageJob& j, void* layer, int32_t k, bool colour) {
  auto* els = static_cast<ElsData*>(layer);
  MapRecord* map = mapOf(j, layer);
  if (map == nullptr || els->dataObject == nullptr) return 0;
  const MplRect band = j.d->dspClipRect;
  MplRect extent{};
  MPL_GetMER_DISP(&extent, map);
  const MplRect cover{std::max(band.x0, extent.x0), std::min(band.x1, extent.x1), std::max(band.y0, extent.y0),
                      std::min(band.y1, extent.y1)};
  if (cover.x1 < cover.x0 || cover.y1 < cover.y0) return 0;
  const int64_t w64 = int64_t{cover.x1} - cover.x0 + 1, h64 = int64_t{cover.y1} - cover.y0 + 1;
  if (w64 > 32767 || h64 > 32767) return -1;
  const auto w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);

  void* base = RSL_GetBaseRast(els->dataObject);
  if (RSL_GetClass(base) != 0) {
    ELS_ReloadBase(els);
    base = RSL_GetBaseRast(els->dataObject);
  }
  MplRect scaled{}, work{}, comp{};
  MPL_DISPtoSCALE(&cover, &scaled, map);
  MPL_SCALEtoWORK(&scaled, &work, map);
  MPL_WORKtoCOMP(&work, &comp, map);
  const int32_t rw = RSL_GetWidth(base), rh = RSL_GetLength(base);
  auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  int32_t area[4] = {clamp(comp.x0, rw - 1), clamp(comp.x1, rw - 1), clamp(comp.y0, rh - 1), clamp(comp.y1, rh - 1)};

  PipePtr pipe(ICL_OpenPipeLine());
  if (!pipe) return -1;
  int32_t form = -1;
  int32_t lineCount = rh;
  uint16_t width = static_cast<uint16_t>(rw);
  if (TRL_OpenRSLRead(pipe.get(), &form, area, &lineCount, &width, 0, base) != 0 || form == -1) return -1;
  const Mer a{area[0], area[1], area[2], area[3]};
  const Mer disp{cover.x0, cover.x1, cover.y0, cover.y1};
  ColourTable* table = els->palette;
  int opened = 0;
  const int32_t rotation = MPL_GetRotation(map);
  const uint16_t bandWidth = static_cast<uint16_t>((rotation & 1) != 0 ? h : w);
  switch (form) {
    case TRL_FORM_TBL: {
      // A raster stored with black as 0 shows the other way round, as the
      // view's negative flag does.
      const int32_t negate = (RSL_GetNegative(base) == 1) != (j.d->dspNegative != 0) ? 1 : 0;
      opened |= TRL_OpenScaleTT(pipe.get(), &a, &disp, map, j.d->dspSample, negate);
      break;
    }
    case TRL_FORM_BYTE: {
      const int32_t white = table != nullptr ? QEL_CLOR_GetNearestIndex(table, 0x00FFFFFFu) : 255;
      opened |= TRL_OpenScale8Bit(pipe.get(), &a, &disp, map, static_cast<uint8_t>(white < 0 ? 255 : white));
      if (greyRamp64(table)) opened |= TRL_Open8BitShift(pipe.get());
      break;
    }
    case TRL_FORM_RGB: opened |= TRL_OpenScale24Bit(pipe.get(), &a, &disp, map, 0x00FFFFFFu); break;
    default: return -1;
  }
  // Colour is diffused to bilevel for a bilevel band or when the view asks
  // for it; 24-bit colour always (no painter takes it onto the device).
  bool bilevel = form == TRL_FORM_TBL;
  if (!bilevel && (k == 2 || ditherField(*j.d) != 0 || form == TRL_FORM_RGB || !colour)) {
    opened |= TRL_OpenDiffuse(pipe.get(), bandWidth, table, nullptr, diffusionSetting(*j.d));
    bilevel = true;
  }
  if (opened != 0) return -1;
  if (bilevel && directField(*j.d) == 1) {
    if (TRL_OpenTblToDC(pipe.get(), j.gui, 0, 0, 0, 0) != 0) return -1;
    return ICL_PoolCopy(pipe.get()) == 0 ? 0 : -1;
  }
  if (!bilevel && directField(*j.d) == 1) return -1;
  BitmapPtr bitmap(bilevel ? QEL_BMAP_Alloc(w, h, 16, 0, 1, 2) : QEL_BMAP_Alloc(w, h, 32, 0, 1, 256));
  if (!bitmap) return -1;
  if (!bilevel) {
    if (table != nullptr && QEL_BMAP_SetColours(table, bitmap.get()) != 0) return -1;
    QEL_BMAP_SetAttrib(bitmap.get(), BMAP_ATTR_MODE, 2);
  }
  const MplRect r{0, w - 1, 0, h - 1};
  if ((bilevel ? TRL_OpenPaintTT(pipe.get(), &r, rotation, bitmap.get())
               : TRL_OpenPaint8Bit(pipe.get(), &r, rotation, bitmap.get())) != 0)
    return -1;
  if (ICL_PoolCopy(pipe.get()) != 0) return -1;
  pipe.reset();
  copyToDevice(j, bitmap.get(), cover.x0, cover.y0, w, h);
  return 0;
}

// Renders the current band (the display rectangle) of every shown layer.
int printBand(const PageJob& j) {
  if (j.page == nullptr) return -1;
  const bool colour = colourDevice(j.dc) && blackAndWhiteField(*j.d) == 0;
  int32_t count = 0;
  bool anyRaster = false;
  forEachLayer(j.page, [&](void* l) {
    if (!shown(j, l)) return;
    ++count;
    anyRaster = anyRaster || isRasterKind(kindOf(l));
  });
  const intptr_t level = j.progress != 0 ? QEL_UPDATE_StartLevel(j.progress, count, 0) : 0;
  const int32_t k = anyRaster && colour ? largestColourCount(j, false) : 2;
  int status = 0;
  bool aborted = false;
  DrawTarget target{j.dc, nullptr};
  forEachLayer(j.page, [&](void* l) {
    if (aborted || !shown(j, l)) return;
    const intptr_t kind = kindOf(l);
    if (stepAborted(level)) {
      aborted = true;
      return;
    }
    MapRecord* map = mapOf(j, l);
    if (map == nullptr) return;
    MplRect mer{};
    MPL_GetMER(&mer, map);
    if (!MPL_Intersect(map, &j.d->dspClipRect, &mer)) return;
    if (isVectorKind(kind)) {
      EEL_DrwLayer(&target, j.owner, l, j.d);
    } else if (isRasterKind(kind)) {
      if (printRasterLayer(j, l, k, colour) != 0) status = -1;
    }
  });
  // The print object's banner layer on top.
  if (!aborted) {
    void* banner = tarvex::pil::bannerLayer(j.owner);
    MapRecord* map = banner != nullptr ? mapOf(j, banner) : nullptr;
    MplRect mer{};
    if (map != nullptr && MPL_GetMER(&mer, map) == 0 && MPL_Intersect(map, &j.d->dspClipRect, &mer))
      EEL_DrwLayer(&target, j.owner, banner, j.d);
  }
  if (level != 0) QEL_UPDATE_End(level);
  if (aborted) return kAborted;
  return status;
}

int32_t ceilDiv(int32_t a, int32_t b) { return b <= 0 ? 1 : (a + b - 1) / b; }

// The band budget in kilobytes.
int32_t bufferKb(HDC dc) {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  int32_t b = prefs != nullptr ? prefs->printBufferSize : kDefaultBufferKb;
  b = std::min(b, kLargestBufferKb);
  if ((GetDeviceCaps(dc, RASTERCAPS) & RC_BITMAP64) == 0) b = std::min(b, kSmallDeviceBufferKb);
  return b;
}

}  // namespace

namespace tarvex::pil {

// The bands of a page of W x H device pixels (right minus left, bottom
// minus top) in rows of row units U for a budget of B kilobytes and K
// colours: at least one band and at most H + 1 or 32767; a budget of a
// row or less keeps every band one row high.
int32_t ownBandCount(int32_t w, int32_t h, int32_t budgetKb, int32_t colours, int32_t* rowBits) {
  const int64_t unit = colours == 2 ? 16 : 32;
  const int64_t row = ((unit + w) / unit) * unit;
  if (rowBits != nullptr) *rowBits = static_cast<int32_t>(row);
  int64_t n = 0;
  const int64_t budget = std::max<int64_t>(budgetKb, 0);
  if (colours == 2) {
    const int64_t rows = (budget * 8192) / std::max<int64_t>(row, 1);
    n = rows > 0 ? (int64_t{h} + 1) / rows : int64_t{h} + 1;
  } else {
    n = budget > 0 ? ((int64_t{h} + 1) * row) / (budget * 1024) : int64_t{h} + 1;
  }
  n = std::clamp<int64_t>(n, 1, std::max<int64_t>(1, int64_t{h} + 1));
  n = std::min<int64_t>(n, kLargestBandCount);
  return static_cast<int32_t>(n);
}

}  // namespace tarvex::pil

namespace {

// The device's own bands cut from the budget.
int printOwnBands(PageJob& j) {
  const int32_t budget = bufferKb(j.dc);
  DisplayBlock& d = *j.d;
  const MplRect secondBefore = d.dspView;
  d.dspView = d.dspExtent;
  RECT whole{};
  MPL_DISPtoWIN(&d.dspClipRect, &whole);
  if (StartPage(j.dc) <= 0) {
    d.dspView = secondBefore;
    return -1;
  }
  const bool colour = colourDevice(j.dc);
  const int32_t k = colour ? largestColourCount(j, true) : 2;
  const int32_t w = whole.right - whole.left, h = whole.bottom - whole.top;
  const int32_t n = tarvex::pil::ownBandCount(w, h, budget, k, nullptr);
  const int32_t step = std::max(1, (j.strip != 0 ? w : h) / n);
  RECT band = whole;
  if (j.strip != 0)
    band.right = std::min<LONG>(whole.left + step, whole.right);
  else
    band.bottom = std::min<LONG>(whole.top + step, whole.bottom);
  const int32_t bandW = std::max<LONG>(1, band.right - band.left), bandH = std::max<LONG>(1, band.bottom - band.top);
  const int32_t steps = std::max(ceilDiv(j.pageH, bandH), ceilDiv(j.pageW, bandW));
  const intptr_t level = j.progress != 0 ? QEL_UPDATE_StartLevel(j.progress, steps, 0) : 0;
  int status = 0;
  for (int32_t i = 0; i < n && band.right > band.left && band.bottom > band.top; ++i) {
    MPL_WINtoDISP(&band, &d.dspClipRect);
    printBand(j);
    if (stepAborted(level) || module().userAbort != 0) {
      status = kAborted;
      break;
    }
    if (j.strip != 0) {
      band.left = band.right;
      band.right = std::min<LONG>(band.left + step, whole.right);
      if (i + 2 == n) band.right = whole.right;  // the last band takes the rest
    } else {
      band.top = band.bottom;
      band.bottom = std::min<LONG>(band.top + step, whole.bottom);
      if (i + 2 == n) band.bottom = whole.bottom;
    }
  }
  if (level != 0) QEL_UPDATE_End(level);
  if (EndPage(j.dc) <= 0 && status == 0) status = -1;
  d.dspView = secondBefore;
  return status;
}

// The driver's bands; a driver handing out the whole page has each band
// cut into tenths.
int printDriverBands(PageJob& j) {
  DisplayBlock& d = *j.d;
  const int32_t passes = CFG_PRINT_GetBandPassCount();
  const MplRect secondBefore = d.dspView;
  d.dspView = d.dspExtent;
  if (StartPage(j.dc) <= 0) {
    d.dspView = secondBefore;
    return -1;
  }
  RECT driver{};
  if (Escape(j.dc, NEXTBAND, 0, nullptr, &driver) <= 0) {
    d.dspView = secondBefore;
    return -1;
  }
  const bool cut = (driver.right - driver.left) > j.pageW / 2 && (driver.bottom - driver.top) > j.pageH / 2;
  auto firstPiece = [&](const RECT& b) {
    RECT p = b;
    if (!cut) return p;
    if (j.strip != 0)
      p.right = std::min<LONG>(b.left + std::max<LONG>(1, (b.right - b.left) / 10), b.right);
    else
      p.bottom = std::min<LONG>(b.top + std::max<LONG>(1, (b.bottom - b.top) / 10), b.bottom);
    return p;
  };
  RECT band = firstPiece(driver);
  const int32_t bandW = std::max<LONG>(1, band.right - band.left), bandH = std::max<LONG>(1, band.bottom - band.top);
  const int32_t expected = std::max(ceilDiv(j.pageH, bandH), ceilDiv(j.pageW, bandW));
  const intptr_t level =
      j.progress != 0 ? QEL_UPDATE_StartLevel(j.progress, expected * std::max(passes, 1), 0) : 0;
  int status = 0;
  int32_t counted = 0;
  // A driver that never ends its bands would print for ever: the count is
  // bounded by what the largest page could need.
  const int32_t bandLimit = 10 * (j.pageH + j.pageW + 2) * std::max(passes, 1) + 64;
  while (band.right > band.left && band.bottom > band.top && counted < bandLimit) {
    ++counted;
    MPL_WINtoDISP(&band, &d.dspClipRect);
    printBand(j);
    if (stepAborted(level) || module().userAbort != 0) {
      status = kAborted;
      break;
    }
    const bool more = cut && (j.strip != 0 ? band.right < driver.right : band.bottom < driver.bottom);
    if (more) {
      const LONG step = j.strip != 0 ? std::max<LONG>(1, (driver.right - driver.left) / 10)
                                     : std::max<LONG>(1, (driver.bottom - driver.top) / 10);
      if (j.strip != 0) {
        band.left = band.right;
        band.right = std::min<LONG>(band.left + step, driver.right);
      } else {
        band.top = band.bottom;
        band.bottom = std::min<LONG>(band.top + step, driver.bottom);
      }
      continue;
    }
    if (Escape(j.dc, NEXTBAND, 0, nullptr, &driver) <= 0) {
      status = -1;
      break;
    }
    band = firstPiece(driver);
  }
  if (status == 0 && passes != 0) {
    const int32_t seen = counted / std::max(expected, 1);
    if (seen > 0 && seen != passes) CFG_PRINT_SetBandPassCount(seen);
  }
  if (level != 0) QEL_UPDATE_End(level);
  if (EndPage(j.dc) <= 0 && status == 0) status = -1;
  d.dspView = secondBefore;
  return status;
}

// A device without bitmap transfer: one pass straight onto it.
int printPlain(PageJob& j) {
  DisplayBlock& d = *j.d;
  const MplRect secondBefore = d.dspView;
  d.dspView = d.dspExtent;
  directField(d) = 1;
  const intptr_t level = j.progress != 0 ? QEL_UPDATE_StartLevel(j.progress, 1, 0) : 0;
  if (StartPage(j.dc) <= 0) {
    if (level != 0) QEL_UPDATE_End(level);
    d.dspView = secondBefore;
    return -1;
  }
  int status = printBand(j);
  if (status == 0 && stepAborted(level)) status = kAborted;
  if (level != 0) QEL_UPDATE_End(level);
  EndPage(j.dc);
  d.dspView = secondBefore;
  return status;
}


// Merge mode: the page's raster layers merged into one raster that a
// temporary layer holds, set up to be printed one to one in the page's
// place. The layer (the caller's to destroy) or null; *status is -2701
// after an abort.
struct MergedPage {
  ElsData* layer = nullptr;
  intptr_t level = 0;
  ~MergedPage() {
    if (level != 0) QEL_UPDATE_End(level);
    if (layer != nullptr) OBJ_DestroyObject(layer);
  }
};

int32_t mergeForPrinting(PageJob& j, MergedPage& m) {
  DisplayBlock& d = *j.d;
  const bool colour = colourDevice(j.dc);
  const int32_t mode = colour ? 8 : 1;
  const int32_t savedInvert = d.dspInvert;
  const int32_t savedMapping = colourMapping(d);
  d.dspInvert = 0;
  colourMapping(d) = colour ? kMapMergeColour : kMapMergeBilevel;
  d.dspView = d.dspExtent;
  m.layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_RASTER, 1));
  if (m.layer == nullptr) {
    d.dspInvert = savedInvert;
    colourMapping(d) = savedMapping;
    return -1;
  }
  TSL_SetProperty(m.layer, PROP_NAME, reinterpret_cast<intptr_t>("Temp"));
  m.level = j.progress != 0 ? QEL_UPDATE_StartLevel(j.progress, 2, 0) : 0;
  int32_t lines = 0, abortFlag = 0;
  uint16_t width = 0;
  ColourTable* table = nullptr;
  void* raster = PIL_Merge(j.owner, j.page, &lines, &width, MSG_PROGRESS_PRINTING, &abortFlag, mode, &table);
  d.dspInvert = savedInvert;
  colourMapping(d) = savedMapping;
  d.dspScale = 1.0f;
  d.dspAspect = 1.0f;
  clearDither(d);
  if (raster == nullptr) {
    QEL_CLOR_Free(table);
    if (abortFlag == 1) {
      module().userAbort = 1;
      return kAborted;
    }
    return -1;
  }
  m.layer->dataObject = raster;
  QEL_CLOR_Free(m.layer->palette);
  m.layer->palette = table;
  auto* map = tarvex::tslViewGet<VPROP_MAP>(j.owner, m.layer);
  if (map == nullptr) return -1;
  const int32_t res = map->pageResolution > 0 ? map->pageResolution : 200;
  MPL_SetElemMap(res, res, 0, 0, map);
  MPL_SetCOMPloc(0, 0, width, lines, map);
  MPL_SetMap(1.0, 1.0, 0, 0, map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  m.layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
  MPL_SetDISPsize(d.dspClipRect.x1 + 1, d.dspClipRect.y1 + 1, map);
  MPL_SetDISPloc(&mer, map);
  TSL_SetViewProperty(j.owner, m.layer, VPROP_DISPLAY_COPY, reinterpret_cast<intptr_t>(j.d));
  TSL_SetViewProperty(j.owner, m.layer, VPROP_SHOWN, 1);
  if (stepAborted(m.level)) return kAborted;
  j.page = m.layer;
  return 0;
}

}  // namespace

extern "C" {

TARVEX_API int32_t PIL_GetbUserAbort(void) { return module().userAbort; }

TARVEX_API void pil_ResetPrintState(void) { module() = PrintModule{}; }

TARVEX_API int32_t pil_OwnBandCount(int32_t width, int32_t height, int32_t budgetKb, int32_t colours,
                                    int32_t* rowBits) {
  return tarvex::pil::ownBandCount(width, height, budgetKb, colours, rowBits);
}

TARVEX_API int32_t PIL_PrintImage(void* owner, void* page, const GuiRef* gui, int32_t strip, intptr_t progress) {
  module().userAbort = 0;
  if (page == nullptr || gui == nullptr || gui->dc == nullptr) {
    MSG_LogMsg_Named(kRoutine, MSG_PRINTING_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(owner, page);
  if (d == nullptr) {
    MSG_LogMsg_Named(kRoutine, MSG_PRINTING_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  PageJob j;
  j.owner = owner;
  j.page = page;
  j.gui = gui;
  j.dc = gui->dc;
  j.d = d;
  j.strip = strip;
  j.progress = progress;
  j.pageW = GetDeviceCaps(j.dc, HORZRES) - 1;
  j.pageH = GetDeviceCaps(j.dc, VERTRES) - 1;
  directField(*d) = 0;
  MergedPage merged;
  if (mergeField(*d) != 0) {
    const int32_t m = mergeForPrinting(j, merged);
    if (m != 0) {
      if (m == -1) MSG_LogMsg_Named(kRoutine, MSG_PRINTING_FAILED, 0, 0, kSource, __LINE__);
      return m;
    }
  }
  const int caps = GetDeviceCaps(j.dc, RASTERCAPS);
  int status = 0;
  if ((caps & RC_BITBLT) != 0 && (caps & RC_BANDING) != 0)
    status = printDriverBands(j);
  else if ((caps & RC_BITBLT) != 0)
    status = printOwnBands(j);
  else
    status = printPlain(j);
  if (module().userAbort != 0) status = kAborted;
  if (status == -1) MSG_LogMsg_Named(kRoutine, MSG_PRINTING_FAILED, 0, 0, kSource, __LINE__);
  return status;
}

}  // extern "C"
