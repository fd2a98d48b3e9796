// Painting a paste element's raster into the device context in which a view
// is drawn (a window, a printer band or a metafile). A bitmap paste reads
// only the visible part of the raster, scales it into a memory bitmap and
// copies it with a raster operation chosen by the paste mode and the view's
// colour mapping; a bilevel raster at a free angle is drawn as one turned
// segment per black run. The caller's context keeps its state: the clip
// region set for the copy is taken away again.
#include <cmath>
#include <cstring>

#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_owner.h"
#include "tarvex_elements.h"
#include "tarvexplat.h"

namespace {

constexpr char kSource[] = "pilpaste";
constexpr int32_t kRoutine = -1;
constexpr int32_t kLargestSide = 32767;
// Colour mapping codes of a display block that change the copy.
constexpr int32_t kMapAllWhite = 0x4000;
constexpr int32_t kMapAllBlack = 0x2000;

using MapPtr = tarvex::Owner<MapRecord, MPL_FreeMap>;

using PipePtr = tarvex::Owner<PipeLine, ICL_ClosePipeLine>;

using BitmapPtr = tarvex::Owner<BitmapDesc, QEL_BMAP_Free>;

void logMessage(uint32_t id, int32_t line, const char* name = nullptr) {
  MSG_LogMsg_Named(kRoutine, id, reinterpret_cast<intptr_t>(name), 0, kSource, line);
}

HDC targetOf(void* drawRecord) { return *static_cast<HDC*>(drawRecord); }

MplRect ordered(MplRect r) {
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  return r;
}

int32_t quarterTurns(const PasteElement& p) { return p.rotation & 3; }
int32_t mirrorBit(const PasteElement& p) { return p.rotation & 4; }

// The element map: the raster's pixels spread over the page rectangle pn of
// the paste, turned and mirrored by the paste's rotation code. The extra
// pixel of the turned paste's rectangle counts when inclusive is set.
// Answers the component rectangle of pn at scale 1 (the paste's extent).
bool placeRaster(const PasteElement& p, const MplRect& pn, bool inclusive, MapRecord* m, MplRect* extent) {
  const int32_t w = RSL_GetWidth(p.raster), h = RSL_GetLength(p.raster);
  if (w < 1 || h < 1) return false;
  MPL_SetElemScale(1.0, 1.0, quarterTurns(p), mirrorBit(p), m);
  MPL_SetCOMPloc(0, 0, w, h, m);
  MplRect work{}, a{};
  MPL_PAGEtoWORK(&pn, &work, m);
  MPL_WORKtoCOMPneg(&work, &a, m);
  const int64_t spanX = int64_t{a.x1} - a.x0 + (inclusive ? 1 : 0);
  const int64_t spanY = int64_t{a.y1} - a.y0 + (inclusive ? 1 : 0);
  if (spanX < 1 || spanY < 1) return false;
  const double sx = static_cast<double>(w) / static_cast<double>(spanX);
  const double sy = static_cast<double>(h) / static_cast<double>(spanY);
  if (MPL_SetElemScale(sx, sy, quarterTurns(p), mirrorBit(p), m) != 0) return false;
  MplRect w0{};
  MPL_PAGEtoWORK(&pn, &w0, m);
  MPL_SetCOMPloc(w0.x0, w0.y0, w, h, m);
  *extent = a;
  return true;
}

// The part of the raster under the page rectangle v, in raster pixels,
// kept inside the raster.
void areaUnder(const MplRect& v, const MapRecord* m, void* raster, int32_t area[4]) {
  MplRect work{}, comp{};
  MPL_PAGEtoWORK(&v, &work, m);
  MPL_WORKtoCOMP(&work, &comp, m);
  const int32_t w = RSL_GetWidth(raster), h = RSL_GetLength(raster);
  auto clamp = [](int32_t x, int32_t hi) { return x < 0 ? 0 : (x > hi ? hi : x); };
  area[0] = clamp(comp.x0, w - 1);
  area[1] = clamp(comp.x1, w - 1);
  area[2] = clamp(comp.y0, h - 1);
  area[3] = clamp(comp.y1, h - 1);
}

PaletteColour black() { return 0x00000000u; }

uint8_t nearestBlack(const ColourTable* t) {
  if (t == nullptr) return 0;
  const int32_t i = QEL_CLOR_GetNearestIndex(t, black());
  return static_cast<uint8_t>(i < 0 ? 0 : i);
}

// The bitmap and the stages after the reader for the line form; the
// bitmap, or null (nothing logged) for a form that cannot be painted or a
// stage that did not open.
BitmapDesc* openPaintStages(PipeLine* pipe, int32_t form, const int32_t area[4], const MplRect& r, MapRecord* m,
                            const PasteElement& p, const DisplayBlock& d, int32_t bw, int32_t bh, int32_t mono) {
  const Mer a{area[0], area[1], area[2], area[3]};
  const Mer disp{r.x0, r.x1, r.y0, r.y1};
  const int32_t rotation = MPL_GetRotation(m);
  int opened = 0;
  BitmapPtr bitmap;
  switch (form) {
    case TRL_FORM_TBL:
      bitmap.reset(QEL_BMAP_Alloc(bw, bh, 16, mono, 1, 2));
      if (!bitmap) return nullptr;
      if (bitmap->colourTable != nullptr) bitmap->colourTable->colourCount = 2;
      opened |= TRL_OpenScaleTT(pipe, &a, &disp, m, d.dspSample, d.dspNegative);
      opened |= TRL_OpenPaintTT(pipe, &r, rotation, bitmap.get());
      break;
    case TRL_FORM_BYTE:
      bitmap.reset(QEL_BMAP_Alloc(bw, bh, 32, 0, 1, 256));
      if (!bitmap) return nullptr;
      if (p.colourTable != nullptr && QEL_BMAP_SetColours(p.colourTable, bitmap.get()) != 0) return nullptr;
      QEL_BMAP_SetAttrib(bitmap.get(), BMAP_ATTR_MODE, 2);
      opened |= TRL_OpenScale8Bit(pipe, &a, &disp, m, nearestBlack(p.colourTable));
      opened |= TRL_OpenPaint8Bit(pipe, &r, rotation, bitmap.get());
      break;
    case TRL_FORM_RGB: {
      bitmap.reset(QEL_BMAP_Alloc(bw, bh, 32, 0, 1, 16777216));
      if (!bitmap) return nullptr;
      if (p.colourTable != nullptr && QEL_BMAP_SetColours(p.colourTable, bitmap.get()) != 0) return nullptr;
      QEL_BMAP_SetAttrib(bitmap.get(), BMAP_ATTR_MODE, 2);
      auto* table = reinterpret_cast<ColourTable*>(QEL_BMAP_GetAttrib(bitmap.get(), BMAP_ATTR_TABLE));
      const int64_t bits = QEL_BMAP_GetAttrib(bitmap.get(), BMAP_ATTR_BITS);
      if (d.dspReserved1 == 1 && table != nullptr && table->colours != nullptr && bits == 8) {
        opened |= TRL_Open24BitTo8Bit(pipe, table);
        opened |= TRL_OpenScale8Bit(pipe, &a, &disp, m, nearestBlack(table));
        opened |= TRL_OpenPaint8Bit(pipe, &r, rotation, bitmap.get());
      } else {
        opened |= TRL_OpenScale24Bit(pipe, &a, &disp, m, black());
        if (d.dspReserved1 == 1 && table != nullptr && table->colours == nullptr)
          opened |= TRL_Open24BitToPal(pipe, table);
        opened |= TRL_OpenPaint24Bit(pipe, &r, rotation, bitmap.get());
      }
      break;
    }
    default: return nullptr;
  }
  if (opened != 0) return nullptr;
  return bitmap.release();
}

DWORD rasterOperation(const PasteElement& p, const DisplayBlock& d) {
  const uint32_t mode = p.mode & 7;
  const int32_t mapping = d.dspDisplayMode;
  if (mode == 0) return mapping == kMapAllWhite ? NOTSRCCOPY : SRCCOPY;
  if (mode != 1) return SRCCOPY;
  if (mapping == kMapAllWhite) return MERGEPAINT;
  if (mapping == kMapAllBlack) return SRCAND;
  return d.dspInvert == 1 ? SRCPAINT : SRCAND;
}

// The painted bitmap as a GDI bitmap for the copy; its palette (if any) is
// selected into the memory context and answered through palette.
HBITMAP gdiBitmap(HDC target, HDC memory, const BitmapDesc* bitmap, int32_t bw, int32_t bh, HPALETTE* palette,
                  HPALETTE* paletteBefore) {
  const int64_t bits = QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS);
  if (bits <= 1) {
    HBITMAP b = CreateBitmap(bw, bh, 1, 1, bitmap->pixels);
    if (b == nullptr) logMessage(1334, __LINE__);
    return b;
  }
  uint8_t* info = QEL_GetBitInfoWIN(bitmap);
  if (info == nullptr) return nullptr;
  *palette = QEL_GetPaletteWIN(bitmap->colourTable);
  if (*palette != nullptr) *paletteBefore = SelectPalette(memory, *palette, TRUE);
  HDC device = target;
  HDC screen = nullptr;
  if (GetDeviceCaps(target, TECHNOLOGY) == DT_METAFILE) device = screen = GetDC(nullptr);
  HBITMAP b = CreateDIBitmap(device, reinterpret_cast<const BITMAPINFOHEADER*>(info), CBM_INIT, bitmap->pixels,
                             reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  RMM_Free(info);
  return b;
}

// Everything the bitmap paste makes, released in reverse on every return.
struct BitmapPasteState {
  HDC memory = nullptr;
  HBITMAP gdi = nullptr;
  HGDIOBJ bitmapBefore = nullptr;
  HPALETTE palette = nullptr;
  HPALETTE paletteBefore = nullptr;
  ~BitmapPasteState() {
    if (memory != nullptr) {
      if (bitmapBefore != nullptr) SelectObject(memory, bitmapBefore);
      if (paletteBefore != nullptr) SelectPalette(memory, paletteBefore, TRUE);
      DeleteDC(memory);
    }
    if (gdi != nullptr) DeleteObject(gdi);
    if (palette != nullptr) DeleteObject(palette);
  }
};

int32_t bitmapPaste(HDC target, const MapRecord* view, const PasteElement& p, const DisplayBlock& d) {
  MapPtr m(MPL_AllocMap());
  if (!m) {
    logMessage(1333, __LINE__);
    return -1;
  }
  BitmapPasteState s;
  s.memory = CreateCompatibleDC(target);
  if (s.memory == nullptr) s.memory = CreateCompatibleDC(nullptr);
  if (s.memory == nullptr) {
    logMessage(1332, __LINE__);
    return -1;
  }
  HDC screen = GetDC(nullptr);
  const int32_t mono = (GetDeviceCaps(screen, NUMCOLORS) == 2 && d.dspInvert == 1) ? 1 : 0;
  ReleaseDC(nullptr, screen);
  SelectClipRgn(target, nullptr);

  // The paste in page coordinates and its visible part.
  MplRect work{}, pn{};
  MPL_XWORKtoWORK(&p.rect, &work);
  work = ordered(work);
  work.x1 = work.x1 == INT32_MAX ? work.x1 : work.x1 + 1;
  work.y1 = work.y1 == INT32_MAX ? work.y1 : work.y1 + 1;
  MPL_WORKtoPAGE(&work, &pn, view);
  pn = ordered(pn);
  if (int64_t{pn.x1} - pn.x0 < 2 || int64_t{pn.y1} - pn.y0 < 2) return -1;
  // The display rectangle's last column and row are inside it: its page
  // rectangle reaches to their far edges.
  MplRect shown = d.dspClipRect;
  shown.x1 = shown.x1 == INT32_MAX ? shown.x1 : shown.x1 + 1;
  shown.y1 = shown.y1 == INT32_MAX ? shown.y1 : shown.y1 + 1;
  MplRect dispWork{}, dispPage{};
  MPL_DISPtoWORK(&shown, &dispWork, view);
  MPL_WORKtoPAGE(&dispWork, &dispPage, view);
  dispPage = ordered(dispPage);
  const MplRect v{std::max(pn.x0, dispPage.x0), std::min(pn.x1, dispPage.x1), std::max(pn.y0, dispPage.y0),
                  std::min(pn.y1, dispPage.y1)};
  if (v.x1 <= v.x0 || v.y1 <= v.y0) return -1;

  MplRect extent{};
  if (!placeRaster(p, pn, false, m.get(), &extent)) return -1;
  if (MPL_SetMap(d.dspScale, d.dspAspect, d.dspRotation, d.dspMirror, m.get()) != 0) return -1;

  // The bitmap: the visible part at the view's scale.
  MplRect vWork{}, sc{};
  MPL_PAGEtoWORK(&v, &vWork, m.get());
  MPL_WORKtoSCALE(&vWork, &sc, m.get());
  const int64_t bw64 = int64_t{sc.x1} - sc.x0, bh64 = int64_t{sc.y1} - sc.y0;
  if (bw64 < 1 || bh64 < 1 || bw64 > kLargestSide || bh64 > kLargestSide) return -1;
  const auto bw = static_cast<int32_t>(bw64), bh = static_cast<int32_t>(bh64);
  MPL_SetDISPsize(bw, bh, m.get());
  MPL_SetDISPloc(&v, m.get());
  // The bitmap's first pixel is the visible part's corner, whichever way
  // the page and work scales round.
  MPL_MoveDISPloc(sc.x0 - m->displayRect.x0, sc.y0 - m->displayRect.y0, m.get());
  MplRect r{};
  MPL_SCALEtoDISP(&sc, &r, m.get());
  r.x1 -= 1;
  r.y1 -= 1;
  // A rounding step off the bitmap would make the painter refuse the rectangle.
  r.x0 = std::max(r.x0, 0);
  r.y0 = std::max(r.y0, 0);
  r.x1 = std::min(r.x1, bw - 1);
  r.y1 = std::min(r.y1, bh - 1);
  if (r.x1 < r.x0 || r.y1 < r.y0) return -1;

  void* raster = RSL_GetBaseRast(p.raster);
  int32_t area[4] = {0, 0, 0, 0};
  areaUnder(v, m.get(), raster, area);
  PipePtr pipe(ICL_OpenPipeLine());
  if (!pipe) {
    logMessage(1327, __LINE__);
    return -1;
  }
  int32_t form = -1;
  int32_t lineCount = RSL_GetLength(raster);
  uint16_t width = static_cast<uint16_t>(RSL_GetWidth(raster));
  const int opened = TRL_OpenRSLRead(pipe.get(), &form, area, &lineCount, &width, 0, raster);
  if (form == -1) {
    logMessage(1330, __LINE__, "TRL_OpenRSLTrans");
    return -1;
  }
  if (opened != 0) return -1;
  BitmapPtr bitmap(openPaintStages(pipe.get(), form, area, r, m.get(), p, d, bw, bh, mono));
  if (!bitmap) return -1;
  if (ICL_PoolCopy(pipe.get()) != 0) return -1;
  pipe.reset();

  const DWORD rop = rasterOperation(p, d);
  s.gdi = gdiBitmap(target, s.memory, bitmap.get(), bw, bh, &s.palette, &s.paletteBefore);
  if (s.gdi == nullptr) return -1;
  s.bitmapBefore = SelectObject(s.memory, s.gdi);

  // The place of the bitmap on the target: the visible part's corner in
  // the view.
  MplRect vw{}, vd{};
  MPL_PAGEtoWORK(&v, &vw, view);
  MPL_WORKtoDISP(&vw, &vd, view);
  const int32_t x0 = vd.x0, y0 = vd.y0;
  const int32_t x1 = x0 + bw, y1 = y0 + bh;
  const POINT corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  HRGN clip = CreatePolygonRgn(corners, 4, ALTERNATE);
  if (clip != nullptr) {
    SelectClipRgn(target, clip);
    DeleteObject(clip);
  }
  BitBlt(target, x0, y0, bw, bh, s.memory, 0, 0, rop);
  return 0;
}

// The corner of a display rectangle that a rotation code starts from.
MplPoint cornerFor(int32_t code, const MplRect& r) {
  switch (code & 7) {
    case 1:
    case 6: return MplPoint{r.x0, r.y1};
    case 2:
    case 7: return MplPoint{r.x1, r.y1};
    case 3:
    case 4: return MplPoint{r.x1, r.y0};
    default: return MplPoint{r.x0, r.y0};
  }
}

int32_t truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A bilevel raster at a free angle: one turned segment per black run. The
// bitmap paste takes over for a raster read as 8-bit lines.
int32_t turnedPaste(void* drawRecord, HDC target, const MapRecord* view, const PasteElement& p,
                    const DisplayBlock& d, int32_t angle) {
  MapPtr m(MPL_AllocMap());
  if (!m) {
    logMessage(1333, __LINE__);
    return -1;
  }
  *m = *view;
  MplRect pw{}, pp{}, pd{};
  MPL_XWORKtoWORK(&p.rect, &pw);
  pw = ordered(pw);
  MPL_WORKtoPAGE(&pw, &pp, view);
  MPL_WORKtoDISP(&pw, &pd, view);
  pp = ordered(pp);
  pd = ordered(pd);
  MplRect extent{};
  if (!placeRaster(p, pp, true, m.get(), &extent)) return -1;
  if (MPL_SetMapExact(d.dspScale, d.dspAspect, d.dspRotation, d.dspMirror, m.get(), 4096) != 0) return -1;

  const int32_t c = MPL_GetRotation(m.get());
  MplPoint origin = cornerFor(c, pd);
  const MplPoint pivot = cornerFor(view->viewRotation, pd);
  const int32_t turn = (view->viewRotation & 4) != 0 ? -angle : angle;
  if (turn != 0) {
    const double theta = (360.0 - turn * 0.1) * 0.01745329251888889;
    const double dx = double(origin.x) - pivot.x, dy = double(origin.y) - pivot.y;
    origin = MplPoint{truncToInt(pivot.x + std::trunc(dx * std::cos(theta) - dy * std::sin(theta))),
                      truncToInt(pivot.y + std::trunc(dy * std::cos(theta) + dx * std::sin(theta)))};
  }
  const int32_t drawAngle = mirrorBit(p) != 0 ? -angle : angle;

  MplRect work{}, comp{}, sc{};
  MPL_PAGEtoWORK(&pp, &work, m.get());
  MPL_WORKtoCOMP(&work, &comp, m.get());
  MPL_WORKtoSCALE(&work, &sc, m.get());
  const int64_t bw64 = int64_t{sc.x1} - sc.x0 + 1, bh64 = int64_t{sc.y1} - sc.y0 + 1;
  if (bw64 > kLargestSide || bh64 > kLargestSide || bw64 < 1 || bh64 < 1) return -1;
  const auto bw = static_cast<int32_t>(bw64), bh = static_cast<int32_t>(bh64);
  MPL_SetDISPsize(bw, bh, m.get());
  MPL_SetDISPloc(&pp, m.get());
  const MplRect r{0, bw - 1, 0, bh - 1};
  const int32_t lineWidth = (c & 1) != 0 ? bh : bw;

  void* raster = RSL_GetBaseRast(p.raster);
  const int32_t w = RSL_GetWidth(raster), h = RSL_GetLength(raster);
  auto clamp = [](int32_t x, int32_t hi) { return x < 0 ? 0 : (x > hi ? hi : x); };
  int32_t area[4] = {clamp(comp.x0, w - 1), clamp(comp.x1, w - 1), clamp(comp.y0, h - 1), clamp(comp.y1, h - 1)};
  PipePtr pipe(ICL_OpenPipeLine());
  if (!pipe) {
    logMessage(1327, __LINE__);
    return -1;
  }
  int32_t form = -1;
  int32_t lineCount = h;
  uint16_t width = static_cast<uint16_t>(w);
  const int opened = TRL_OpenRSLRead(pipe.get(), &form, area, &lineCount, &width, 0, raster);
  if (form == TRL_FORM_BYTE) {
    pipe.reset();
    m.reset();
    return bitmapPaste(target, view, p, d);
  }
  if (form != TRL_FORM_TBL) {
    logMessage(1330, __LINE__, "TRL_OpenRSLTrans");
    return -1;
  }
  const Mer a{area[0], area[1], area[2], area[3]};
  const Mer disp{r.x0, r.x1, r.y0, r.y1};
  if (opened == 0 && TRL_OpenScaleTT(pipe.get(), &a, &disp, m.get(), d.dspSample, d.dspNegative) == 0 &&
      TRL_OpenTblToRotDC(pipe.get(), drawRecord, origin.x, origin.y, drawAngle, c, 0, lineWidth) == 0)
    ICL_PoolCopy(pipe.get());
  return 0;
}

}  // namespace

extern "C" TARVEX_API int32_t PIL_Paste(void* drawRecord, const MapRecord* viewMap, const PasteElement* paste,
                                        uint32_t colour, const DisplayBlock* display) {
  (void)colour;
  if (paste == nullptr || paste->raster == nullptr) return -1;
  if (drawRecord == nullptr || viewMap == nullptr || display == nullptr) return -1;
  HDC target = targetOf(drawRecord);
  if (target == nullptr) return -1;
  // The caller's clip region, and whatever else the copy changes, come back
  // as they were.
  const int saved = SaveDC(target);
  const auto angle = static_cast<int16_t>(paste->angle & 0xFFFF);
  const bool bilevel = paste->colourTable == nullptr || paste->colourTable->bitsPerPixel <= 1;
  const int32_t r = (angle != 0 && bilevel) ? turnedPaste(drawRecord, target, viewMap, *paste, *display, angle)
                                            : bitmapPaste(target, viewMap, *paste, *display);
  if (saved != 0) RestoreDC(target, saved);
  return r;
}
