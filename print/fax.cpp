// Faxing: the pages of a document window go to an outside fax program as a
// fax job file (the number, the format, the quality and one line per sheet)
// and one Group 3 sheet file per fax sheet, 1728 pixels wide at 200 dpi
// across and 100 ("normal") or 200 ("fine") dpi down, laid out with the fax
// preferences' scale and orientation, tiled when a page needs several
// sheets, with an optional banner band. A failure removes every sheet file
// of the run and the job file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "print_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

constexpr char kSource[] = "fax.c";
constexpr int32_t kRoutine = 1906;
constexpr int32_t kSheetWidth = 1728;
constexpr size_t kPhoneLimit = 58;
// The banner of a fax sheet: 622 points wide (1728 pixels at 200 dpi), the
// measuring banner a letter sheet high.
constexpr int32_t kBannerWidthPoints = 622;
constexpr int32_t kBannerMeasureHeight = 792;
constexpr int32_t kTwipsPerInch = 1440;
constexpr int32_t kTwipsPerPoint = 20;
// The sheet is merged at 200 dpi both ways before its lines are thinned to
// the quality's density: the banner is drawn at that density.
constexpr int32_t kMergeDpi = 200;

// The defaults record is also the channel between callers: PRN_APIFax writes the number, scale and
// orientation into it and faxPages and faxRenderPage read them back. It can be null, so callers
// test it.
FaxPrefs* faxPrefs() { return static_cast<FaxPrefs*>(CFG_GetDefaults(CFG_GROUP_FAX, 0)); }

// The run: its job file and the sheet files it made, in order.
struct FaxRun {
  // Stays empty until the file has been made, which discardFaxJob tests before removing it.
  std::string jobFile;
  std::vector<std::string> sheets;
};

// Opens the file anew for each line and flushes before testing the stream, so a failed open and a
// failed write both come back as false. Binary mode keeps the CR LF pair as written.
bool appendLine(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

const char* nameOf(void* object) {
  const auto* n = object != nullptr ? tarvex::docGet<PROP_NAME>(object) : nullptr;
  return n != nullptr ? n : "";
}

// The layout of a fax page on its sheets.
struct FaxLayout {
  // The defaults describe normal quality: 11 inches at 100 lines to the inch make 1100 lines, and
  // 200 dpi across over 100 down gives an aspect of 2.
  int32_t lines = 1100;     // H
  int32_t yRes = 100;       // r
  float aspect = 2.0f;
  // Sheet lines per page unit going down; across the sheet the factor is scale times aspect.
  float scale = 1.0f;
  int32_t rotation = 0;
  // 1 is portrait and 2 landscape. With 16 layoutPass leaves the rotation as it is.
  int32_t orientation = 16;
  MplRect sheet{};          // device
  MplRect tile{};           // device
  // The part of the page, in page units, that one sheet covers; the loops in faxRenderPage step by
  // it, cut to the page's own size.
  int32_t tileWidth = 0;    // page units: t
  int32_t tileHeight = 0;   // u
  int64_t count = 1;
  int32_t headerTwips = 0, footerTwips = 0;  // the banner's bands
};

// Just the lowest bit of the rotation is passed on, because the fit depends on whether width and
// height change places and not on which way the page is turned.
float fitInto(const MplRect& content, const MplRect& area, int32_t rotation, float aspect) {
  float s = 1.0f;
  MPL_CalcScale(&content, &area, rotation & 1, aspect, &s);
  return s;
}

void faxScale(const FaxPrefs& prefs, void* page, PrintDocwin* print, const MplRect& visible, const MplRect& content,
              const MplRect& display, FaxLayout& l) {
  // Actual size with 1200 page units to the inch: at fine quality 200 / 1200 = 1/6, at normal
  // quality 100 / 1200 = 1/12, which is 1/6 divided by the aspect of 2.
  const float actual = static_cast<float>(1.0 / 6.0 / l.aspect);
  switch (prefs.scaleType) {
    case PRN_SCALE_ACTUAL: l.scale = actual; break;
    // Half of the scale that fits the whole sheet, bands included, and at most actual size, so a
    // small page is not enlarged.
    case PRN_SCALE_HALF_PAGE: l.scale = std::min(fitInto(visible, display, l.rotation, l.aspect) * 0.5f, actual); break;
    case PRN_SCALE_NONE: {
      void* first = OBJ_GetFirstChild(page);
      const auto* map = first != nullptr ? tarvex::tslViewGet<VPROP_MAP>(print, first)
                                         : nullptr;
      // One line of the first child becomes one sheet line: at 300 dpi the scale is 300 / 1200 =
      // 0.25, and an inch of 1200 units takes 300 lines.
      l.scale = static_cast<float>(MPL_GetYres(map) / 1200.0);
      break;
    }
    case PRN_SCALE_FIT_WIDTH:
      // The height is opened to 0xFFFFF so that the sheet's width alone sets the scale; the page
      // may then run over several sheets.
      l.scale = fitInto(content, MplRect{l.sheet.x0, l.sheet.x1, 0, 0xFFFFF}, l.rotation, l.aspect);
      break;
    case PRN_SCALE_FIT_LENGTH:
      // The counterpart of the case above: the width is left open and the lines between the bands
      // set the scale.
      l.scale = fitInto(content, MplRect{0, 0xFFFFF, l.sheet.y0, l.sheet.y1}, l.rotation, l.aspect);
      break;
    // Fits the page between the bands but does not enlarge it beyond actual size.
    default: l.scale = std::min(fitInto(visible, l.sheet, l.rotation, l.aspect), actual); break;
  }
}

void faxTile(FaxLayout& l, int32_t quality) {
  l.tile = l.sheet;
  if (l.orientation == 2 && quality == 1) {
    l.tile.x1 = 863;
    l.tile.y1 = 2 * l.tile.y1 + 1;
  }
  const double sx = double(l.scale) * l.aspect, sy = l.scale;
  const int32_t w = l.tile.x1 - l.tile.x0 + 1, h = l.tile.y1 - l.tile.y0 + 1;
  const bool turned = (l.rotation & 1) != 0;
  // Converts pixels to page units by dividing by the scale: at scale 0.25 and aspect 1 an unturned
  // tile of 1728 pixels covers 6912 units. On a quarter turn the page's width runs down the sheet,
  // so it comes from the tile's height. The small addend keeps a quotient that rounding left just
  // under a whole number from losing a unit in the floor.
  l.tileWidth = static_cast<int32_t>(std::floor((turned ? h / sy : w / sx) + 1e-6));
  l.tileHeight = static_cast<int32_t>(std::floor((turned ? w / sx : h / sy) + 1e-6));
}

int32_t orientationOf(const FaxPrefs& prefs, const MplRect& visible, int32_t quality) {
  const int64_t vw = int64_t(visible.x1) - visible.x0, vh = int64_t(visible.y1) - visible.y0;
  switch (prefs.mode) {
    case PRN_ORIENT_BEST_FIT:
      // Best fit depends on the quality: a view at least as high as it is wide goes portrait at
      // fine quality and landscape at normal. This is a first choice, which faxRenderPage may
      // exchange for the other orientation when that one needs fewer sheets.
      if (quality == 2) return vh >= vw ? 1 : 2;
      return vh >= vw ? 2 : 1;
    case PRN_ORIENT_MIN_LENGTH: return vh >= vw ? 2 : 1;
    case PRN_ORIENT_PORTRAIT: return 1;
    case PRN_ORIENT_LANDSCAPE: return 2;
    default: return 16;
  }
}

// The order matters: the scale depends on the rotation and the tile on the scale. The rotation is
// added to what the layout already holds, so a second try has to begin from an untouched copy and
// not from the result of the first.
void layoutPass(const FaxPrefs& prefs, void* page, PrintDocwin* print, const MplRect& visible,
                const MplRect& content, const MplRect& display, int32_t quality, FaxLayout& l) {
  if (l.orientation == 2) l.rotation = MPL_RotAdd(l.rotation, 3);
  // Portrait and landscape sheets do not keep a half turn: another one is added so that the page
  // is not faxed upside down. With orientation 16 the displayed rotation stands.
  if ((l.orientation == 1 || l.orientation == 2) && l.rotation == 2) l.rotation = MPL_RotAdd(l.rotation, 2);
  faxScale(prefs, page, print, visible, content, display, l);
  faxTile(l, quality);
}

// The page rectangle that fills a whole sheet between the banner's bands
// from the visible rectangle's top-left corner: what the merge renders for
// the sheet.
MplRect sheetArea(const FaxLayout& l, const MplRect& visible) {
  // Works from the full sheet width and the lines between the bands, not from the tile, so the
  // area can reach beyond the tile or the page's edge. At fine quality, scale 0.25, unturned and
  // without bands, it is 1728 / 0.25 = 6912 units wide and 2200 / 0.25 = 8800 high.
  const double sx = double(l.scale) * l.aspect, sy = l.scale;
  const bool turned = (l.rotation & 1) != 0;
  const int32_t w = kSheetWidth, h = l.sheet.y1 - l.sheet.y0 + 1;
  const int32_t pw = static_cast<int32_t>(std::floor((turned ? h / sy : w / sx) + 1e-6));
  const int32_t ph = static_cast<int32_t>(std::floor((turned ? w / sx : h / sy) + 1e-6));
  return MplRect{visible.x0, visible.x0 + pw - 1, visible.y0, visible.y0 + ph - 1};
}

// One sheet file: header, rendering, the job line. 0, -1 or -2701.
int32_t faxSheet(PrintDocwin* print, void* docView, void* page, FaxRun& run, const FaxLayout& l, intptr_t level) {
  const FaxPrefs* prefs = faxPrefs();
  const std::string dir = existingDirectory(prefs != nullptr ? prefs->serverDir : "");
  std::string file;
  if (!makeUniqueFile(dir, "tmp", file)) return -1;
  // Recorded before anything else can fail, so that discardFaxJob finds the file even when its job
  // line or its rendering does not succeed.
  run.sheets.push_back(file);
  const size_t slash = file.rfind('/');
  // The job names the sheet without its directory. When the path has no slash, npos + 1 wraps to 0
  // and the whole string is used.
  if (!appendLine(run.jobFile, "FILE " + jobValue(file.substr(slash + 1)))) return -1;
  RastHeaderObject* h = HEL_AllocateHeader();
  if (h == nullptr) {
    MSG_LogMsg_Named(kRoutine, MSG_HEADER_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  (void)docView;
  // The header starts from that of the page's raster layer when there is one; a page without a
  // raster goes on with the newly allocated header.
  void* raster = tarvex::docViewGet<VPROP_RASTER_LAYER>(print->docwin, page);
  auto* source = raster != nullptr ? tarvex::docGet<PROP_RASTER_HEADER>(raster) : nullptr;
  if (source != nullptr && HEL_CopyHeader(source, h, static_cast<int32_t>(HeaderFormatId::Brooktrout)) != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_HEADER_COPY_FAILED, 0, 0, kSource, __LINE__);
    HEL_FreeHeader(h);
    return -1;
  }
  HEL_NewHeader(h, static_cast<int32_t>(HeaderFormatId::Brooktrout));
  h->info.formatId = static_cast<int32_t>(HeaderFormatId::Brooktrout);
  // Set after the copy, so that the fax sheet's resolution and data type replace those of the
  // source raster.
  h->info.xResolution = 200;
  h->info.yResolution = l.yRes;
  HEL_SetHeaderData(h, static_cast<int32_t>(RasterDataType::G3Msb));
  h->info.dataType = static_cast<int32_t>(RasterDataType::G3Msb);
  FileSpec spec{};
  Stream* s = nullptr;
  if (flr_PathToFileSpec(file.c_str(), &spec) != 0 || FLR_OpenFile(&spec, FLR_MODE_CREATE, &s) != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(file.c_str()), 0, kSource, __LINE__);
    HEL_FreeHeader(h);
    return -1;
  }
  int32_t aborted = 0;
  int32_t r = PIL_TarvexFax(print, s, h, page, &aborted, level);
  // Closed and freed before the result is looked at, so success, failure and abort share one
  // cleanup.
  FLR_Close(s);
  HEL_FreeHeader(h);
  // A stop by the user gets its own code, which lets the callers discard the job without reporting
  // an error.
  if (r != 0 && aborted != 0) r = PRN_USER_ABORT;
  return r;
}

// Fills the print object's banner texts from the print preferences and
// measures the bands on a banner built for a whole sheet. False when no
// printer is configured (message 318) or the banner holds no formatted text.
bool measureBanner(PrintDocwin* print, FaxLayout& l) {
  auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  if (prn_FillPrintObject(print, prefs) != 0) {
    MSG_DispError_Named(kRoutine, -1, MSG_NO_PRINTER, 0, 0, kSource, __LINE__);
    return false;
  }
  print->banner = 1;
  // Page, row and column are 0 because just the height of the bands is wanted. The vertical
  // resolution is the sheet's own here. The build's result is not tested: a layer without
  // formatted text shows up as the null below.
  prn_BuildBannerLayer(print, print, 0, 0, 0, 0, 1, kBannerWidthPoints, kBannerMeasureHeight, kMergeDpi,
                       l.yRes);
  void* text = bannerFormattedText(print->bannerLayer);
  if (text == nullptr) return false;
  // A negative size counts as no band, so it cannot push the page area outside the sheet.
  l.headerTwips = std::max(0, ETX_FtxtQueryHeaderSize(text));
  l.footerTwips = std::max(0, ETX_FtxtQueryFooterSize(text));
  return true;
}

// Lays out the page and faxes its sheets. 0, -1 or -2701.
int32_t faxRenderPage(PrintDocwin* print, void* docView, void* page, int32_t extent, FaxRun& run, intptr_t level,
                      int32_t quality) {
  const FaxPrefs* prefs = faxPrefs();
  if (prefs == nullptr) return -1;
  auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(print, page);
  if (d == nullptr) return -1;
  FaxLayout l;
  l.lines = quality == 2 ? 2200 : 1100;
  l.yRes = quality == 2 ? 200 : 100;
  l.aspect = quality == 2 ? 1.0f : 2.0f;
  FaxMiscVars& v = *prn_GetFaxMiscVars();
  const bool banner = v.banner != 0;
  if (banner && !measureBanner(print, l)) {
    prn_DestroyBannerLayer(print);
    PRN_DeleteBannerInfo(print);
    return -1;
  }
  // The bands in sheet lines.
  const int32_t headerLines = static_cast<int32_t>(int64_t(l.yRes) * l.headerTwips / kTwipsPerInch);
  // Twips are 1440 to the inch: a footer of 720 twips takes 50 lines at normal quality and 100 at
  // fine.
  const int32_t footerLines = static_cast<int32_t>(int64_t(l.yRes) * l.footerTwips / kTwipsPerInch);
  if (headerLines + footerLines >= l.lines) {
    // Bands that leave no line for the page.
    prn_DestroyBannerLayer(print);
    PRN_DeleteBannerInfo(print);
    return -1;
  }
  // Unless the page is wanted as displayed, the window's rotation, mirroring and zoomed view are
  // dropped and the page's full extent is faxed.
  if (extent != PRN_EXTENT_AS_DISPLAYED) {
    d->dspRotation = 0;
    d->dspMirror = 0;
    d->dspView = d->dspExtent;
  }
  d->dspDisplayMode = 0x4000;
  d->dspRowColumn = 0;
  d->dspZoomMode = 2;
  const MplRect display{0, kSheetWidth - 1, 0, l.lines - 1};
  d->dspClipRect = display;
  // Taken by value, because the loop below overwrites dspView for each sheet; the saved area is
  // put back at the end.
  const MplRect area = d->dspView;
  const MplRect content = d->dspExtent;
  l.rotation = d->dspRotation;
  l.orientation = orientationOf(*prefs, area, quality);
  l.sheet = display;
  l.sheet.y0 = headerLines;
  l.sheet.y1 = l.lines - 1 - footerLines;
  const uint32_t tiling = prn_GetFaxMiscVars()->tiling;
  // Kept from before the first pass, since layoutPass changes the rotation in place and the other
  // orientation has to start from the same state.
  const FaxLayout start = l;
  layoutPass(*prefs, page, print, area, content, display, quality, l);
  // Rounds up the columns and the rows and multiplies them, in step with the loops below: a view
  // from 0 to 10000 with tiles of 6912 gives (10000 + 6911) / 6912 = 2 columns. Without tiling a
  // page counts as one sheet.
  auto sheetsOf = [&](const FaxLayout& x) {
    const int64_t t = std::min<int64_t>(int64_t(area.x1) - area.x0 + 1, x.tileWidth);
    const int64_t u = std::min<int64_t>(int64_t(area.y1) - area.y0 + 1, x.tileHeight);
    if (t <= 0 || u <= 0 || tiling == 0) return int64_t(1);
    return ((int64_t(area.x1) - area.x0 + t - 1) / t) * ((int64_t(area.y1) - area.y0 + u - 1) / u);
  };
  l.count = sheetsOf(l);
  // The other orientation is tried just for best fit, and when the page needs more than one sheet.
  // On a tie the first choice stays.
  if (l.count >= 2 && tiling != 0 && prefs->mode == PRN_ORIENT_BEST_FIT && (l.orientation == 1 || l.orientation == 2)) {
    FaxLayout turned = start;
    turned.orientation = l.orientation == 1 ? 2 : 1;
    layoutPass(*prefs, page, print, area, content, display, quality, turned);
    turned.count = sheetsOf(turned);
    if (turned.count < l.count) l = turned;
  }
  // The renderer reads the rotation from the display settings, so the chosen layout's rotation has
  // to be stored before the first sheet.
  d->dspRotation = l.rotation;
  // A tile larger than the view is cut to it, so the step is at most the view's own size.
  const int32_t t = std::min<int32_t>(area.x1 - area.x0 + 1, l.tileWidth);
  const int32_t u = std::min<int32_t>(area.y1 - area.y0 + 1, l.tileHeight);
  if (t < 1 || u < 1) {
    // No page unit fits a sheet: the loops would not advance.
    PRN_DeleteBannerInfo(print);
    prn_DestroyBannerLayer(print);
    return -1;
  }
  MplRect visible{area.x0, area.x0 + t - 1, area.y0, area.y0 + u - 1};
  int32_t result = 0;
  bool done = false;
  // Sheets go out row by row and from left to right within a row, which is also the order of the
  // job's FILE lines.
  for (int32_t row = 1; !done && visible.y0 < area.y1; ++row) {
    for (int32_t column = 1; !done && visible.x0 < area.x1; ++column) {
      // The sheet's geometry travels to the renderer through these display fields, not as
      // arguments, so they are set again before each call of faxSheet.
      d->dspView = sheetArea(l, visible);
      d->dspClipRect = display;
      d->dspWidth = kSheetWidth;
      d->dspHeight = l.lines;
      d->dspScale = l.scale;
      d->dspAspect = l.aspect;
      if (banner) {
        // The sheet's own banner: the running page number of the fax and
        // its page count, the tile's row and column.
        const int32_t bandPoints = (l.headerTwips + l.footerTwips) / kTwipsPerPoint;
        // This build replaces the measuring banner, whose band sizes are already held in the
        // layout. The new one is as high as both bands together: two bands of 720 twips make 1440
        // / 20 = 72 points.
        result = prn_BuildBannerLayer(print, print, v.runningPage, v.pageCount, row, column, 1, kBannerWidthPoints,
                                      bandPoints, kMergeDpi, kMergeDpi);
        if (result != 0) {
          result = -1;
          done = true;
          break;
        }
      }
      result = faxSheet(print, docView, page, run, l, level);
      // Without tiling the first tile is the whole fax of the page. The flag ends both loops,
      // since a break would leave just the inner one.
      if (result != 0 || tiling == 0) done = true;
      visible.x0 += t;
      visible.x1 += t;
    }
    visible.x0 = area.x0;
    visible.x1 = area.x0 + t - 1;
    visible.y0 += u;
    visible.y1 += u;
  }
  d->dspView = area;
  PRN_DeleteBannerInfo(print);
  prn_DestroyBannerLayer(print);
  return result;
}

// Works on a print object made for this one page, which is destroyed on each way out once it
// exists.
int32_t faxOnePage(void* docwin, void* page, int32_t extent, FaxRun& run, intptr_t level, int32_t quality) {
  PrintDocwin* print = prn_CreatePrintObject(docwin, kSource);
  if (print == nullptr) return -1;
  print->page = page;
  print->banner = 0;
  DOC_NewView(print, page);
  // Starts the print object's view from the display settings the page has in the window;
  // faxRenderPage reads and changes them through the print object.
  DOC_SetViewProperty(print, page, VPROP_DISPLAY_COPY, DOC_GetViewProperty(docwin, page, VPROP_DISPLAY));
  if (COM_NewPrepElems(docwin, print, page, nullptr, nullptr, extent) != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_PREPARE_FAILED, 0, 0, kSource, __LINE__);
    prn_DestroyPrintObject(print);
    return -1;
  }
  const int32_t r = faxRenderPage(print, DOC_GetView(docwin, page), page, extent, run, level, quality);
  // A stop by the user is not logged as a failure.
  if (r != 0 && r != PRN_USER_ABORT) MSG_LogMsg_Named(kRoutine, MSG_API_PRINT_FAILED, 0, 0, kSource, __LINE__);
  prn_DestroyPrintObject(print);
  return r;
}

// Deletes every sheet file of the run and the job file, quietly.
void discardFaxJob(const FaxRun& run) {
  const int32_t mode = MSG_GetCurMode();
  MSG_ChangeMode(1);
  for (const std::string& s : run.sheets) std::remove(s.c_str());
  if (!run.jobFile.empty()) std::remove(run.jobFile.c_str());
  MSG_ChangeMode(mode);
}

// Writes the job's opening lines, faxes the pages and then either puts the job file in place or
// discards the whole run. Message mode and focus are saved at the start and restored at the end,
// on failure too.
int32_t faxPages(void* docwin, int32_t extent, char* jobName) {
  const int32_t mode = MSG_GetCurMode();
  HWND focus = GetFocus();
  FaxPrefs* prefs = faxPrefs();
  if (prefs == nullptr) return -1;
  FaxMiscVars& v = *prn_GetFaxMiscVars();
  // A stored quality other than 2 counts as normal.
  const int32_t quality = v.quality == 2 ? 2 : 1;
  FaxRun run;
  const std::string dir = existingDirectory(prefs->serverDir);
  int32_t result = 0;
  if (!makeUniqueFile(dir, "tmp", run.jobFile)) {
    result = -1;
  } else if (!appendLine(run.jobFile, "PHONE " + jobValue(prefs->phone)) ||
             !appendLine(run.jobFile, "FORMAT Brooktrout GroupIII") ||
             !appendLine(run.jobFile, quality == 2 ? "QUALITY FINE" : "QUALITY NORMAL")) {
    result = -1;
  }
  void* current = v.currentPage;
  // Stays 0 when the job file could not be set up, and the end of the progress display below is
  // skipped for 0.
  const intptr_t progress = result == 0 ? QEL_UPDATE_Start(MSG_PROGRESS_PRINTING, nameOf(OBJ_GetRoot(current)), 1, 1) : 0;
  if (result == 0 && v.rangeSwitch != 0) {
    void* pages = DOC_GetPages(DOC_GetFirstPage(OBJ_GetRoot(current), 0));
    v.runningPage = 1;
    // Both ends count: pages 2 to 5 are 4 pages.
    v.pageCount = static_cast<int16_t>(v.lastPage - v.firstPage + 1);
    const intptr_t level = QEL_UPDATE_StartLevel(progress, v.pageCount, 3);
    for (int32_t i = v.firstPage; i <= v.lastPage && result == 0; ++i) {
      // Page numbers start at 1 and list positions at 0, so page 3 is object 2.
      void* page = OBJ_ListGetObject(pages, static_cast<uint16_t>(i - 1));
      if (page == nullptr) {
        result = -1;
        break;
      }
      // faxOnePage takes the display settings from the page's view in the window, so a page
      // without one is resolved, loaded and given a view first. When resolving yields another
      // object, that one is faxed in place of the listed page.
      if (DOC_GetView(docwin, page) == nullptr) {
        void* resolved = nullptr;
        if (DOC_ResolveUnknown(page, &resolved) < 0 || DOC_LoadAllData(resolved != nullptr ? resolved : page) < 0 ||
            DOC_NewView(docwin, resolved != nullptr ? resolved : page) == nullptr) {
          result = -1;
          break;
        }
        if (resolved != nullptr) page = resolved;
      }
      // Pages of a range are faxed whole; the caller's extent applies to the single current page
      // below.
      result = faxOnePage(docwin, page, PRN_EXTENT_PAGE, run, level, quality);
      QEL_UPDATE_Hit(level);
      // Counts the pages of this fax and not those of the document: for pages 4 to 6 the banners
      // show 1, 2 and 3.
      ++v.runningPage;
    }
    QEL_UPDATE_End(level);
    if (pages != nullptr) OBJ_DestroyObject(pages);
  } else if (result == 0) {
    v.runningPage = 1;
    v.pageCount = 1;
    result = faxOnePage(docwin, current, extent, run, progress, quality);
  }
  if (result != 0) {
    discardFaxJob(run);
  } else {
    // Reached after all sheets are written, so the job file is put in place with its list
    // complete. An empty name is a failure and discards the run.
    const std::string final = jobIntoPlace(run.jobFile);
    if (final.empty()) {
      discardFaxJob(run);
      result = -1;
    } else {
      // The caller's buffer must have room for 260 characters, the terminator included; a longer
      // path is cut.
      if (jobName != nullptr) std::snprintf(jobName, 260, "%s", final.c_str());
      // An empty command leaves the job in place for pickup without starting a program. If the
      // program does not start, the call fails but the job and its sheets stay on disk.
      if (prefs->exec[0] != '\0' && !startProgram(prefs->exec, {final})) result = -1;
    }
  }
  if (progress != 0) QEL_UPDATE_End(progress);
  if (result != 0 && result != PRN_USER_ABORT)
    MSG_DispError_Named(kRoutine, -1, MSG_PRINT_FAILED, 0, 0, kSource, __LINE__);
  MSG_ChangeMode(mode);
  if (focus != nullptr) SetFocus(focus);
  // A stop by the user is reported as success, though the run's files have been removed.
  return result == 0 || result == PRN_USER_ABORT ? 0 : -1;
}

}  // namespace

}  // namespace tarvex::prn

extern "C" {

TARVEX_API int16_t PRN_Fax(const GuiRef* owner, void* docwin) {
  using namespace tarvex::prn;
  FaxMiscVars& v = *prn_GetFaxMiscVars();
  void* page = docwin != nullptr ? tarvex::docGet<PROP_CURRENT_PAGE>(docwin) : nullptr;
  v.currentPage = page;
  void* view = DOC_GetView(docwin, page);
  v.selectionMask = view != nullptr && OBJ_GetClass(view) == OBJCLASS_PAGE_VIEW ? COM_BuildSelMask(page, view) : 0;
  v.banner = 0;
  // Cleared before the dialog, so that an object found here after the run was put there in the
  // meantime. It is kept until the pages are done and then destroyed.
  v.objectToDestroy = nullptr;
  // The dialog's result is the extent to fax; 0 ends the call before a job file is made.
  const int32_t extent = DLG_FaxDialog(owner, &v);
  if (extent == 0) return 0;
  const int32_t r = faxPages(docwin, extent, nullptr);
  if (v.objectToDestroy != nullptr) OBJ_DestroyObject(v.objectToDestroy);
  v.objectToDestroy = nullptr;
  return static_cast<int16_t>(r);
}

// Checks its arguments before it stores anything, so a rejected call leaves the preferences and
// the fax settings as they were.
TARVEX_API int16_t PRN_APIFax(const GuiRef* owner, void* docwin, const char* phone, int32_t pageMode, int32_t first,
                              int32_t last, int32_t extent, int32_t quality, int32_t tiling, int32_t scaleKind,
                              int32_t orientationKind, char* jobName) {
  using namespace tarvex::prn;
  (void)owner;
  if (docwin == nullptr || phone == nullptr || std::strlen(phone) > kPhoneLimit) return -1;
  // The number becomes one line of the job file, so control characters, line breaks among them,
  // are refused.
  for (const char* c = phone; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return -1;
  if (quality != 1 && quality != 2) return -1;
  // The kinds are numbered from 1 in the order of these tables: scale kind 2 is PRN_SCALE_ACTUAL,
  // found at index 1.
  static constexpr uint32_t kScales[] = {PRN_SCALE_FIT, PRN_SCALE_ACTUAL, PRN_SCALE_HALF_PAGE, PRN_SCALE_NONE,
                                         PRN_SCALE_ACTUAL_OR_FIT};
  static constexpr uint32_t kOrientations[] = {PRN_ORIENT_BEST_FIT, PRN_ORIENT_PORTRAIT, PRN_ORIENT_LANDSCAPE,
                                               PRN_ORIENT_MIN_LENGTH};
  if (scaleKind < 1 || scaleKind > 5 || orientationKind < 1 || orientationKind > 4) return -1;
  if (pageMode < 1 || pageMode > 3) return -1;
  FaxPrefs* prefs = faxPrefs();
  if (prefs == nullptr) return -1;
  void* page = tarvex::docGet<PROP_CURRENT_PAGE>(docwin);
  if (page == nullptr) return -1;
  FaxMiscVars& v = *prn_GetFaxMiscVars();
  // A page without a parent stands alone: it counts as one page and the page mode does not matter.
  const bool hasParent = OBJ_GetParent(page) != nullptr;
  const int32_t count = hasParent ? DOC_CountPages(DOC_GetFirstPage(OBJ_GetRoot(page), 0)) : 1;
  uint32_t range = 0;
  int16_t from = 1, to = 1;
  if (hasParent && pageMode == 2) {
    // The range must lie within 1 and the page count and must not run backwards; it is refused,
    // not cut to fit.
    if (first < 1 || last < first || last > count) return -1;
    range = 1;
    from = static_cast<int16_t>(first);
    to = static_cast<int16_t>(last);
  } else if (hasParent && pageMode == 3 && count > 0) {
    range = 1;
    to = static_cast<int16_t>(count);
  }
  // Stored in the preferences because faxPages and the layout read them there; the values remain
  // set after the call. Quality, tiling and the page range travel through the shared fax settings
  // instead.
  std::snprintf(prefs->phone, sizeof prefs->phone, "%s", phone);
  prefs->faxResMode = quality;
  prefs->scaleType = static_cast<int32_t>(kScales[scaleKind - 1]);
  prefs->mode = static_cast<int32_t>(kOrientations[orientationKind - 1]);
  v.quality = static_cast<uint32_t>(quality);
  v.tiling = static_cast<uint32_t>(tiling);
  v.currentPage = page;
  v.rangeSwitch = range;
  v.firstPage = from;
  v.lastPage = to;
  return static_cast<int16_t>(faxPages(docwin, extent, jobName));
}

}  // extern "C"
