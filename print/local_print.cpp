// Printing a page on a printer of the platform: the printer context of a
// run (from the driver's device mode, with the copy count and the rule for
// drivers whose default is landscape), the spooler document with its abort
// procedure, and the layout of a page on sheets: orientation, scale,
// centring or tiling over as many sheets as the scale needs, a banner band
// on every sheet. The raster pipeline draws each sheet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "print_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

// Takes pages to a printer device context, which prn_StartLocalDoc opens and keeps in print->draw.
// prn_LocalPrintPage then draws a page through it, and prn_EndLocalDoc closes it, so the calls
// need that order. For a page, the sheet's size and the content's extent settle a Layout, and a
// tile in page units then steps over the content, with the layers mapped anew for each sheet. The
// landscape flags found while the context is created steer the later rotation. A failed sheet sets
// print->error, which decides whether the document is ended or aborted.
constexpr char kSource[] = "prtlocal.c";
constexpr int32_t kRoutine = 1903;
constexpr DWORD kSrcAnd = 0x008800C6;
// Upper limit, in device pixels, for a tile side in tileInPage.
constexpr int32_t kLargestTile = 0x7FFF;
// Page units per inch: device dpi divided by this gives pixels per page unit.
constexpr int32_t kPageResolution = 1200;
constexpr int32_t kTitleForSpooler = 31;

// Creates the printer context from the driver's device mode.
HDC createPrinterDc(PrintDocwin* print) {
  // With no buffer and no flags the call returns the size needed, which can exceed sizeof(DEVMODE)
  // because drivers append private data. If the size is too small or an error, mode stays null and
  // CreateDC uses the driver's defaults.
  const long size = DocumentProperties(nullptr, nullptr, print->device, nullptr, nullptr, 0);
  std::vector<unsigned char> block(size > 0 ? static_cast<size_t>(size) : 0);
  DEVMODE* mode = nullptr;
  if (size >= static_cast<long>(sizeof(DEVMODE))) {
    mode = reinterpret_cast<DEVMODE*>(block.data());
    DocumentProperties(nullptr, nullptr, print->device, mode, nullptr, DM_OUT_BUFFER);
    if ((mode->dmFields & DM_ORIENTATION) != 0 && mode->dmOrientation == DMORIENT_LANDSCAPE) {
      // Stays set even when the sheet is forced to portrait below; landscapeSheet is what tells
      // the two cases apart.
      print->driverLandscape = 1;
      print->landscapeSheet = 1;
      const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
      if (system != nullptr && system->printLandscape != 0) {
        mode->dmOrientation = DMORIENT_PORTRAIT;
        // Assigned, not or-ed: dropping the other bits makes the merge below take only the
        // orientation and the copies from this block.
        mode->dmFields = DM_ORIENTATION;
        print->landscapeSheet = 0;
        print->extraRotation = 1;
      } else {
        mode->dmFields = 0;
      }
    } else {
      mode->dmFields = 0;
    }
    mode->dmFields |= DM_COPIES;
    mode->dmCopies = print->copies;
    // The driver merges the flagged fields into its settings and writes a complete mode back into
    // the same block, which CreateDC then receives.
    DocumentProperties(nullptr, nullptr, print->device, mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER);
  }
  return CreateDC(print->driver, print->device, print->port, mode);
}

// The sheet as the printer context gives it.
struct Sheet {
  int32_t width = 0, height = 0;  // HORZRES, VERTRES
  int32_t dpiX = 0, dpiY = 0;     // LOGPIXELSX, LOGPIXELSY
  int32_t widthPoints = 0, heightPoints = 0;
  // Both stay 0 without a banner, so the sheet keeps its full height.
  double headerInches = 0, footerInches = 0;
};

// What the layout loop settles.
struct Layout {
  int32_t orientation = 1;      // O: 1 portrait, 2 landscape, 16 as set
  int32_t rotation = 0;
  // Device pixels per page unit down the sheet; across it the factor is scale times aspect.
  float scale = 1.0f;
  float aspect = 1.0f;
  // The display rectangle less the banner's bands; x1 and y1 are inclusive.
  MplRect sheet{};              // the drawing area of a sheet (device)
  MplRect deviceTile{};
  int32_t tileWidth = 0;        // page units
  int32_t tileHeight = 0;
  int64_t count = 1;
  int32_t bannerWidth = 0, bannerHeight = 0, bannerDpiX = 0, bannerDpiY = 0;
};

// Rounds up in both directions: content of 10000 by 13000 on tiles of 8000 by 10000 needs 2
// columns and 2 rows, so 4 sheets. An empty side gives 0, which layoutPass turns into 1; a tile
// without size counts as one sheet and avoids a division by zero.
int64_t sheetsFor(int64_t contentW, int64_t contentH, int64_t tileW, int64_t tileH) {
  if (tileW <= 0 || tileH <= 0) return 1;
  return ((contentH + tileH - 1) / tileH) * ((contentW + tileW - 1) / tileW);
}

// Only the lowest bit of the rotation is passed on, since a quarter turn swaps the sides and a
// half turn does not.
float fitInto(const MplRect& content, const MplRect& area, int32_t rotation, float aspect) {
  float s = 1.0f;
  MPL_CalcScale(&content, &area, rotation & 1, aspect, &s);
  return s;
}

// Looks at direct children only and gives null when none is a layer.
void* firstLayer(void* page) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
    if (OBJ_GetClass(c) == OBJCLASS_LAYER) return c;
  return nullptr;
}

// The scale of the code for the current sheet.
void chooseScale(const PrintDocwin* print, void* page, const MplRect& content, const MplRect& display,
                 const Sheet& s, Layout& l) {
  // At 600 dpi with a correction of 1 this is 0.5 pixel per page unit.
  const float actual = static_cast<float>(double(s.dpiY) / kPageResolution * print->scaleCorrection);
  const float actualAspect = static_cast<float>(double(l.aspect) * print->aspectCorrection);
  switch (print->scaleCode) {
    case PRN_SCALE_ACTUAL:
      l.scale = actual;
      l.aspect = actualAspect;
      break;
    // Measured against the whole display rectangle, so the banner's bands are not taken off first.
    case PRN_SCALE_HALF_PAGE:
      l.scale = fitInto(content, display, l.rotation, l.aspect) * 0.5f;
      break;
    // Shrinks but never enlarges: content with room to spare keeps its actual size, and the aspect
    // correction goes with that choice only.
    case PRN_SCALE_ACTUAL_OR_FIT: {
      const float fit = fitInto(content, l.sheet, l.rotation, l.aspect);
      if (fit > actual) {
        l.scale = actual;
        l.aspect = actualAspect;
      } else {
        l.scale = fit;
      }
      break;
    }
    case PRN_SCALE_NONE: {
      void* layer = firstLayer(page);
      const auto* map = layer != nullptr ? tarvex::tslViewGet<VPROP_MAP>(const_cast<PrintDocwin*>(print), layer)
                                         : nullptr;
      l.scale = static_cast<float>(double(MPL_GetXres(map)) / kPageResolution);
      break;
    }
    // The huge second side takes the length out of the fit, so only the sheet's width limits the
    // scale; the next case does the reverse.
    case PRN_SCALE_FIT_WIDTH:
      l.scale = fitInto(content, MplRect{l.sheet.x0, l.sheet.x1, 0, 0xFFFFF}, l.rotation, l.aspect);
      break;
    case PRN_SCALE_FIT_LENGTH:
      l.scale = fitInto(content, MplRect{0, 0xFFFFF, l.sheet.y0, l.sheet.y1}, l.rotation, l.aspect);
      break;
    default:
      l.scale = fitInto(content, l.sheet, l.rotation, l.aspect);
      break;
  }
}

// The device tile's size in page units at the layout's scale.
void tileInPage(const PrintDocwin* print, const MplRect& content, Layout& l) {
  const int32_t w = std::min(l.deviceTile.x1 - l.deviceTile.x0 + 1, kLargestTile);
  const int32_t h = std::min(l.deviceTile.y1 - l.deviceTile.y0 + 1, kLargestTile);
  // An untiled, centred page uses the content itself as its tile, so the page tile later equals
  // the content rectangle.
  if (print->tiling == 0 && print->centre != 0) {
    l.tileWidth = content.x1 - content.x0 + 1;
    l.tileHeight = content.y1 - content.y0 + 1;
    return;
  }
  const double sx = double(l.scale) * l.aspect, sy = l.scale;
  // After a quarter turn the sheet's height runs along the page's width. A tile of 5100 by 6600
  // pixels at scale 0.5 and aspect 1 covers 10200 by 13200 units, or 13200 by 10200 when turned.
  const bool turned = (l.rotation & 1) != 0;
  const double pw = turned ? h / sy : w / sx;
  const double ph = turned ? w / sx : h / sy;
  // Rounding down keeps a tile from exceeding what the sheet shows, which would lose a strip
  // between sheets. The small addend stops a quotient such as 10199.9999999 from losing a whole
  // unit.
  l.tileWidth = static_cast<int32_t>(std::floor(pw + 1e-6));
  l.tileHeight = static_cast<int32_t>(std::floor(ph + 1e-6));
}

// The orientation choice by the orientation code.
int32_t chooseOrientation(const PrintDocwin* print, const MplRect& content, const Sheet& s) {
  const int64_t cw = int64_t(content.x1) - content.x0, ch = int64_t(content.y1) - content.y0;
  const bool wide = s.height < s.width;
  switch (print->orientationCode) {
    case PRN_ORIENT_PORTRAIT: return 1;
    case PRN_ORIENT_LANDSCAPE: return 2;
    case PRN_ORIENT_BEST_FIT: {
      // Wide content on a tall sheet gives 2, and so does tall content on a wide one. A landscape
      // driver flips the answer because layoutPass turns orientation 1 for such a driver: wide
      // content on its wide sheet becomes 2 and is printed unturned.
      int32_t o = wide ? (cw > ch ? 1 : 2) : (cw > ch ? 2 : 1);
      if (print->driverLandscape != 0) o = o == 1 ? 2 : 1;
      return o;
    }
    // Looks at the content alone; neither the sheet's shape nor driverLandscape counts here.
    case PRN_ORIENT_MIN_LENGTH: return cw > ch ? 1 : 2;
    // With 16 layoutPass takes neither branch, so the page keeps the rotation it came with.
    default: return 16;
  }
}

// One pass of the layout: turn, scale, tile and count.
void layoutPass(PrintDocwin* print, void* page, const MplRect& content, const MplRect& display, const Sheet& s,
                Layout& l) {
  // The order is fixed: the scale needs the final rotation and sheet, the tile needs the scale,
  // and the count needs the tile. Besides the layout this writes turned and the header and footer
  // heights in print, which a caller trying a layout must be able to put back.
  if (l.orientation == 1) {
    if (print->driverLandscape != 0) l.rotation = MPL_RotAdd(l.rotation, 3);
  } else if (l.orientation == 2) {
    print->turned = 1;
    if (print->landscapeSheet == 0) l.rotation = MPL_RotAdd(l.rotation, 3);
    // Starts again from the full display because the caller took the bands off top and bottom. In
    // landscape they lie at the left and right edges: a half-inch header at 600 dpi moves x0 by
    // 300 pixels.
    l.sheet = display;
    if (print->banner != 0) {
      l.sheet.x0 += static_cast<int32_t>(s.dpiX * s.headerInches);
      l.sheet.x1 -= static_cast<int32_t>(s.dpiX * s.footerInches);
    }
    // The banner is laid out for the turned sheet, so its sides and resolutions change places.
    std::swap(l.bannerWidth, l.bannerHeight);
    std::swap(l.bannerDpiX, l.bannerDpiY);
    // The heights are kept aside before they are cleared, as the bands no longer take space at top
    // and bottom.
    print->savedHeaderHeight = print->headerHeight;
    print->savedFooterHeight = print->footerHeight;
    print->headerHeight = print->footerHeight = 0;
  }
  // In quarter turns, 3 and 3 more leave the page upside down; another half turn sets it upright.
  if ((l.orientation == 1 || l.orientation == 2) && l.rotation == 2) l.rotation = MPL_RotAdd(l.rotation, 2);
  chooseScale(print, page, content, display, s, l);
  l.deviceTile = l.sheet;
  tileInPage(print, content, l);
  const int64_t cw = int64_t(content.x1) - content.x0, ch = int64_t(content.y1) - content.y0;
  l.count = sheetsFor(cw, ch, l.tileWidth, l.tileHeight);
  // Without tiling only one sheet is drawn, however much content lies beyond it.
  if (l.count == 0 || print->tiling == 0) l.count = 1;
}

// Sets the map of every layer shown in the print view for one sheet.
void mapLayers(PrintDocwin* print, void* page, const Layout& l, const MplRect& pageTile, int32_t mirror) {
  // The rectangle's ends are inclusive, hence the added 1.
  const int32_t w = l.deviceTile.x1 - l.deviceTile.x0 + 1, h = l.deviceTile.y1 - l.deviceTile.y0 + 1;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (OBJ_GetClass(c) != OBJCLASS_LAYER || TSL_GetViewProperty(print, c, VPROP_SHOWN) == 0) continue;
    auto* map = tarvex::tslViewGet<VPROP_MAP>(print, c);
    if (map == nullptr) continue;
    MPL_SetMap(l.scale, l.aspect, l.rotation, mirror, map);
    MPL_SetDISPsize(w, h, map);
    MPL_SetDISPloc(&pageTile, map);
    // Shifts the map by the drawing area's origin, so that the page tile starts beyond the header
    // band and not at the sheet's corner.
    MPL_MoveDISPloc(-l.sheet.x0, -l.sheet.y0, map);
    map->windowLocation = MplPoint{0, 0};
  }
}

// Only the content is printed (an area of a page shows nothing around it):
// the clip becomes the device rectangle of the part of the content this
// sheet shows, a pixel wider on each side.
void limitToContent(PrintDocwin* print, void* page, const MplRect& content, const MplRect& pageTile, MplRect& clip) {
  // The part of the content on this tile; if they don't meet, the clip stays as it was.
  const MplRect part{std::max(content.x0, pageTile.x0), std::min(content.x1, pageTile.x1),
                     std::max(content.y0, pageTile.y0), std::min(content.y1, pageTile.y1)};
  if (part.x0 > part.x1 || part.y0 > part.y1) return;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (OBJ_GetClass(c) != OBJCLASS_LAYER || TSL_GetViewProperty(print, c, VPROP_SHOWN) == 0) continue;
    // The first shown layer is enough, since mapLayers gave the shown layers the same scale,
    // rotation and location. It must therefore have run for this sheet already.
    const auto* map = tarvex::tslViewGet<VPROP_MAP>(print, c);
    MplRect device{};
    if (map == nullptr || MPL_PAGEtoDISP(&part, &device, map) != 0) return;
    // Rotation or mirroring can swap the corners, so they are put in order before the rectangle is
    // widened.
    const int32_t x0 = std::min(device.x0, device.x1) - 1, x1 = std::max(device.x0, device.x1) + 1;
    const int32_t y0 = std::min(device.y0, device.y1) - 1, y1 = std::max(device.y0, device.y1) + 1;
    clip = MplRect{std::max(clip.x0, x0), std::min(clip.x1, x1), std::max(clip.y0, y0), std::min(clip.y1, y1)};
    return;
  }
}

}  // namespace

}  // namespace tarvex::prn

extern "C" {

// GDI calls this while the document is being printed; FALSE cancels the job, TRUE lets it go on.
TARVEX_API BOOL PRN_AbortProc(HDC dc, int code) {
  (void)dc;
  (void)code;
  return PIL_GetbUserAbort() == 0 ? TRUE : FALSE;
}

// A print of another kind returns 0 with nothing opened. On failure the result is -1 and the
// context is null, which makes the page and end calls return at once.
TARVEX_API int32_t prn_StartLocalDoc(PrintDocwin* print) {
  using namespace tarvex::prn;
  if (print == nullptr) return -1;
  if (print->printerKind != PRN_KIND_WINDOWS) return 0;
  print->draw = PrintDrawRef{};
  print->draw.dc = createPrinterDc(print);
  if (print->draw.dc == nullptr) {
    MSG_DispError_Named(kRoutine, -1, MSG_PRINTER_DC_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  // GDI needs the abort procedure set before StartDoc.
  SetAbortProc(print->draw.dc, PRN_AbortProc);
  // Cuts the title to 31 characters in print itself, not in a copy.
  print->title[kTitleForSpooler] = '\0';
  print->draw.word2 = kSrcAnd;
  DOCINFO info{static_cast<int>(sizeof(DOCINFO)), print->title, nullptr, nullptr, 0};
  if (StartDoc(print->draw.dc, &info) <= 0) {
    DeleteDC(print->draw.dc);
    print->draw.dc = nullptr;
    return -1;
  }
  return 0;
}

TARVEX_API void prn_EndLocalDoc(PrintDocwin* print) {
  if (print == nullptr || print->printerKind != PRN_KIND_WINDOWS || print->draw.dc == nullptr) return;
  // After a failed sheet the document is discarded instead of being released as complete.
  if (print->error != 0)
    AbortDoc(print->draw.dc);
  else
    EndDoc(print->draw.dc);
  DeleteDC(print->draw.dc);
  // Cleared so that a second call does nothing.
  print->draw.dc = nullptr;
}

// Draws one page on one or more sheets. A result other than 0 from the banner or the drawing stops
// the remaining sheets and is returned.
TARVEX_API int32_t prn_LocalPrintPage(PrintDocwin* print, intptr_t progress, int32_t pageNumber, int32_t lastPage) {
  using namespace tarvex::prn;
  if (print == nullptr || print->draw.dc == nullptr) return -1;
  void* page = print->page;
  auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(print, page);
  if (d == nullptr) return -1;
  // Step 1: the print options into the display block.
  d->dspDisplayMode = print->bilevel != 0 ? 8192 : 1;
  d->dspMergeValue1 = print->dither;
  d->dspReserved2[0] = print->merge;
  d->dspReserved2[1] = print->bilevel;
  d->dspMergeValue2 = print->ditherValue;
  d->dspPrinting = 1;
  // Row and column headings are a screen aid: never printed.
  d->dspRowColumn = 0;
  // Step 2: the sheet.
  HDC dc = print->draw.dc;
  Sheet s;
  s.width = GetDeviceCaps(dc, HORZRES);
  s.height = GetDeviceCaps(dc, VERTRES);
  // At least 1, because the resolutions are divisors below.
  s.dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  s.dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  // 72 points to the inch: 5100 pixels at 600 dpi are 612 points.
  s.widthPoints = static_cast<int32_t>(double(s.width) / s.dpiX * 72);
  s.heightPoints = static_cast<int32_t>(double(s.height) / s.dpiY * 72);
  // Step 3: the banner's bands, measured once.
  if (print->banner != 0) {
    // Built with zero page, row and column numbers just to measure the bands; the sheet loop
    // builds it again with the real ones.
    prn_BuildBannerLayer(print, print, 0, 0, 0, 0, 1, s.widthPoints, s.heightPoints, s.dpiX, s.dpiY);
    void* text = bannerFormattedText(print->bannerLayer);
    if (text == nullptr) return -1;
    // Sizes come in 1440ths of an inch: 720 is half an inch, or 300 pixels at 600 dpi.
    s.headerInches = ETX_FtxtQueryHeaderSize(text) / 1440.0;
    s.footerInches = ETX_FtxtQueryFooterSize(text) / 1440.0;
    print->headerHeight = static_cast<int32_t>(s.headerInches * s.dpiY);
    print->footerHeight = static_cast<int32_t>(s.footerInches * s.dpiY);
  }
  // Steps 4-6: display rectangle, orientation and sheet rectangle.
  const MplRect display{0, s.width - 1, 0, s.height - 1};
  d->dspClipRect = display;
  const MplRect content = d->dspExtent;
  Layout l;
  // Makes up for unequal resolutions: 600 by 300 dpi gives 2, so x gets twice the pixels per page
  // unit.
  l.aspect = static_cast<float>(double(s.dpiX) / s.dpiY);
  l.rotation = d->dspRotation;
  l.orientation = chooseOrientation(print, content, s);
  l.sheet = display;
  if (print->banner != 0) {
    l.sheet.y0 += static_cast<int32_t>(s.dpiY * s.headerInches);
    l.sheet.y1 -= static_cast<int32_t>(s.dpiY * s.footerInches);
  }
  l.bannerWidth = s.widthPoints;
  l.bannerHeight = s.heightPoints;
  l.bannerDpiX = s.dpiX;
  l.bannerDpiY = s.dpiY;
  // Step 7: the layout loop; turning is tried while it saves sheets.
  const Layout start = l;
  const float startAspect = l.aspect;
  layoutPass(print, page, content, display, s, l);
  // If the first layout needs 4 sheets and the turned one 3, the turned one is kept; the second
  // pass tries the first orientation again, finds 4 and stops.
  for (int pass = 0; pass < 2 && l.count >= 2 && print->tiling != 0 && print->orientationCode == PRN_ORIENT_BEST_FIT;
       ++pass) {
    // Begins from the untouched layout, as another pass over a finished one would add its rotation
    // and swap the banner's sides twice.
    Layout turned = start;
    turned.aspect = startAspect;
    turned.orientation = l.orientation == 1 ? 2 : 1;
    const PrintDocwin before = *print;
    // layoutPass only ever sets this flag, so it is cleared before the try.
    print->turned = 0;
    layoutPass(print, page, content, display, s, turned);
    // A tie keeps the earlier layout, and what the try wrote into print is put back.
    if (turned.count >= l.count) {
      print->turned = before.turned;
      print->headerHeight = before.headerHeight;
      print->footerHeight = before.footerHeight;
      print->savedHeaderHeight = before.savedHeaderHeight;
      print->savedFooterHeight = before.savedFooterHeight;
      break;
    }
    l = turned;
  }
  d->dspRotation = l.rotation;
  // Steps 8-9: the sheets, row by row.
  const intptr_t level = l.count > 1 ? QEL_UPDATE_StartLevel(progress, static_cast<int32_t>(l.count), 2) : 0;
  // Ends are inclusive, so tiles meet without overlap: with a width of 10200 the first covers 0 to
  // 10199 and the next starts at 10200.
  MplRect pageTile{content.x0, content.x0 + l.tileWidth - 1, content.y0, content.y0 + l.tileHeight - 1};
  int32_t result = 0;
  bool done = false;
  // The strict comparison with the content's end matches sheetsFor, which counts from x1 - x0 and
  // y1 - y0, so the progress level gets the right number of hits.
  for (int32_t row = 1; !done && pageTile.y0 < content.y1; ++row) {
    for (int32_t column = 1; !done && pageTile.x0 < content.x1; ++column) {
      if (print->banner != 0) {
        result = prn_BuildBannerLayer(print, print, pageNumber, lastPage, row, column, l.orientation, l.bannerWidth,
                                      l.bannerHeight, l.bannerDpiX, l.bannerDpiY);
        if (result != 0) break;
      }
      d->dspClipRect = l.deviceTile;
      mapLayers(print, page, l, pageTile, d->dspMirror);
      // The whole sheet again before drawing, since the tile's rectangle leaves out the banner's
      // bands.
      d->dspClipRect = display;
      // Skipped with a banner, because a clip around the content would cut off the bands.
      if (print->banner == 0) limitToContent(print, page, content, pageTile, d->dspClipRect);
      // The sheet's progress level, so that an abort in the progress box
      // reaches the drawing (and, through it, the abort procedure).
      result = PIL_PrintImage(print, page, &print->draw, print->landscapeSheet, level != 0 ? level : progress);
      if (level != 0) QEL_UPDATE_Hit(level);
      if (result != 0 || print->tiling == 0) done = true;
      pageTile.x0 += l.tileWidth;
      pageTile.x1 += l.tileWidth;
    }
    // The inner loop's break leaves only the row; this ends the page.
    if (result != 0) break;
    // Back to the first column, then one tile down.
    pageTile.x0 = content.x0;
    pageTile.x1 = content.x0 + l.tileWidth - 1;
    pageTile.y0 += l.tileHeight;
    pageTile.y1 += l.tileHeight;
  }
  if (level != 0) QEL_UPDATE_End(level);
  // Tells prn_EndLocalDoc to abort the document.
  if (result != 0) print->error = 1;
  return result;
}

TARVEX_API int32_t PRN_PrtSetup(HWND window) {
  GuiRef owner{};
  COM_InitGUI(&owner);
  // Set after COM_InitGUI, so that the initialisation cannot overwrite it.
  owner.window = window;
  return DLG_PrinterSetupDialog(&owner);
}

// The printer's name alone finds the printer; the driver and port names are ignored. The result is
// -1 only if the printer cannot be opened, and 0 however the property sheet is closed.
TARVEX_API int16_t PRN_WinPrtSetup(HWND window, const char* printerName, const char* driverName,
                                   const char* portName) {
  (void)driverName;
  (void)portName;
  HANDLE printer = nullptr;
  if (!OpenPrinter(printerName, &printer, nullptr)) return -1;
  PrinterProperties(window, printer);
  ClosePrinter(printer);
  return 0;
}

}  // extern "C"
