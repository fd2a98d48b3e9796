// Tests of the header and footer of a formatted-text page in a merge: a
// print window whose banner layer is a formatted-text layer (an RTF with a
// header and a footer laid out by the formatted-text reader) puts the
// header rows above the page and the footer rows below it; the page's rows
// between are the raster's as the G4 TIFF made by tiffcp decodes; a layer
// without a formatted-text element refuses the merge. A page-utility
// record's process control is never taken for such a layer. The framed
// cases merge in a print object (the printing library's own), whose banner
// layer is the frame layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../formattedtext/etx_tokens.h"
#include "load_support.h"
#include "page_fixture.h"
#include "pipe_helpers.h"
#include "tarvex07.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvexplat/gdi.h"

namespace {

using testpipe::Unit;

class MergeFrame : public RasterPageTest {
 protected:
  void TearDown() override {
    if (printWindow_ != nullptr) {
      printWindow_->bannerLayer = nullptr;  // the frame layer is destroyed below
      prn_DestroyPrintObject(printWindow_);
    } else if (mergeWindow_ != nullptr) {
      DOC_DestroyViews(mergeWindow_, 0);
      OBJ_DestroyObject(mergeWindow_);
    }
    if (frame_ != nullptr) OBJ_DestroyObject(frame_);
    RasterPageTest::TearDown();
  }

  // A 400 x 300 G4 TIFF "p.tif" of a box; its PBM stays beside it.
  bool drawing() { return RasterPageTest::drawing("p", {"rectangle 20,20 200,150"}); }

  // A page with the raster layer, shown 1:1 in a merge window (a print
  // object when printWindow is set).
  void* pageShown(bool printWindow = false) {
    void* page = newPage();
    raster_ = addLayer(page, dir_ / "p.tif");
    if (raster_ == nullptr) return nullptr;
    if (printWindow) {
      printWindow_ = prn_CreatePrintObject(nullptr, "merge test");
      mergeWindow_ = printWindow_;
    } else {
      utilWindow_ = TSL_UtilInfoAlloc();
      mergeWindow_ = utilWindow_;
    }
    if (mergeWindow_ == nullptr || DOC_NewView(mergeWindow_, page) == nullptr) return nullptr;
    auto* d = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(mergeWindow_, page, 35));
    if (d == nullptr) return nullptr;
    for (void* l : linkedChildren(page)) {
      DOC_NewView(mergeWindow_, l);
      auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, l, 24));
      auto* own = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, l, 24));
      if (map == nullptr || own == nullptr) return nullptr;
      *map = *own;
      const Mer& e = static_cast<ElsData*>(l)->extent;
      TSL_SetViewProperty(mergeWindow_, l, 11, e.xmin == DOC_MER_EMPTY ? 0 : 1);
      if (l != raster_) continue;
      d->dspExtent = MplRect{e.xmin, e.xmax, e.ymin, e.ymax};
      d->dspView = d->dspExtent;
      d->dspScale = static_cast<float>(double(MPL_GetYres(map)) / MPL_GetPAGEres(map));
      d->dspAspect = 1.0f;
      MPL_SetMapExact(d->dspScale, 1.0, 0, 0, map, 32767);
      MPL_SetDISPsize(400, 300, map);
      MPL_SetDISPloc(&d->dspExtent, map);
      d->dspClipRect = MplRect{0, 399, 0, 299};
      d->dspWidth = 400;
      d->dspHeight = 300;
      // As the page utilities set a merge window's page: every element
      // colour drawn white on black.
      d->dspDisplayMode = 0x4000;
    }
    return page;
  }

  // The frame layer, shown in the merge window with the raster's map; its
  // map (null on failure).
  MapRecord* frameLayer() {
    frame_ = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    if (frame_ == nullptr) return nullptr;
    // The frame layer is the print object's banner layer, which printing
    // answers as the object's property 30.
    if (printWindow_ != nullptr) printWindow_->bannerLayer = frame_;
    if (DOC_NewView(mergeWindow_, frame_) == nullptr) return nullptr;
    auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, frame_, 24));
    auto* rasterMap = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, raster_, 24));
    if (map == nullptr || rasterMap == nullptr) return nullptr;
    *map = *rasterMap;
    TSL_SetViewProperty(mergeWindow_, frame_, 11, 1);
    return map;
  }

  // Puts the element into the frame layer and moves the layer's display
  // so that the element's top-left corner (its MER in XWORK) is the
  // origin; the display rectangle spans the element.
  bool frameHolds(ElementRecord* element, const Mer& mer) {
    EdtDesc* desc = eel_GetEdtDesc(frame_);
    if (desc == nullptr || desc->root == nullptr) return false;
    EEL_AppendObject(desc->root, element);
    auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, frame_, 24));
    const MplRect xwork{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
    MplRect work{}, page{}, d{};
    MPL_XWORKtoWORK(&xwork, &work);
    MPL_WORKtoPAGE(&work, &page, map);
    frame_->extent = Mer{page.x0, page.x1, page.y0, page.y1};
    MPL_XWORKtoDISP(&xwork, &d, map);
    MPL_MoveDISPloc(std::min(d.x0, d.x1), std::min(d.y0, d.y1), map);
    map->displayRect.x1 = map->displayRect.x0 + std::abs(d.x1 - d.x0);
    map->displayRect.y1 = map->displayRect.y0 + std::abs(d.y1 - d.y0);
    return true;
  }

  // A line of the frame layer across display row y from column x0
  // to x1.
  void lineAt(int32_t y, int32_t x0, int32_t x1) {
    auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, frame_, 24));
    const MplRect disp{x0, x1, y, y};
    MplRect xwork{};
    MPL_DISPtoXWORK(&disp, &xwork, map);
    auto* e = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
    ASSERT_NE(e, nullptr);
    e->start = {xwork.x0, xwork.y0};
    e->end = {xwork.x1, xwork.y0};
    e->colour = 0x0000FF;
    EGF_CalcLineMer(&e->hdr, map);
    EEL_AppendObject(eel_GetEdtDesc(frame_)->root, &e->hdr);
  }

  // What the element engine draws of the frame layer alone, white on black
  // as in a merge, into a monochrome bitmap of width x height (display
  // origin at its corner): 1 where it drew.
  loadtest::Image drawnAlone(int width, int height) {
    loadtest::Image ink;
    ink.width = width;
    ink.height = height;
    ink.px.assign(size_t(width) * height, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ former = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
    DisplayBlock d{};
    QEL_InitDSP(&d);
    d.dspDisplayMode = 0x4000;
    d.dspClipRect = MplRect{0, width - 1, 0, height - 1};
    DrawTarget t{dc, nullptr};
    EXPECT_EQ(EEL_DrwLayer(&t, mergeWindow_, frame_, &d), 0);
    const size_t stride = (size_t(width) + 15) / 16 * 2;
    std::vector<uint8_t> bits(stride * height);
    EXPECT_EQ(GetBitmapBits(bitmap, LONG(bits.size()), bits.data()), LONG(bits.size()));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ink.px[size_t(y) * width + x] = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
    SelectObject(dc, former);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
  }

  // Runs the merge of the page in the merge window; its rows as pixels.
  struct Out {
    int open = -1, run = -1;
    uint32_t lines = 0;
    uint16_t width = 0;
    loadtest::Image image;
  };
  Out merge(void* page) {
    Out o;
    PipeLine* pipe = ICL_OpenPipeLine();
    testpipe::Sink sink;
    uint32_t type = 0;
    ColourTable* table = nullptr;
    o.open = TRL_OpenMerge(mergeWindow_, pipe, page, &o.lines, &o.width, &type, 0, &table);
    if (o.open == 0) {
      testpipe::AddSink(pipe, &sink);
      o.run = ICL_PoolCopy(pipe);
      o.image.width = o.width;
      o.image.height = static_cast<int>(sink.units.size());
      o.image.px.assign(size_t(o.image.width) * o.image.height, 0);
      for (int y = 0; y < o.image.height; ++y) {
        const Unit& u = sink.units[size_t(y)];
        if (u.empty() || u[0].size() * 8 < o.width) continue;
        for (int x = 0; x < o.width; ++x) o.image.px[size_t(y) * o.width + x] = (u[0][x / 8] >> (7 - x % 8)) & 1;
      }
    }
    ICL_ClosePipeLine(pipe);
    QEL_CLOR_Free(table);
    return o;
  }

  void* mergeWindow_ = nullptr;
  MergeDocwinData* utilWindow_ = nullptr;
  PrintDocwin* printWindow_ = nullptr;
  ElsData* raster_ = nullptr;
  ElsData* frame_ = nullptr;
};

FileRecord rtfFile() {
  FileRecord r{};
  std::snprintf(r.directory, sizeof r.directory, "%s", "/tmp/Frame");
  std::snprintf(r.fileName, sizeof r.fileName, "%s", "frame.rtf");
  return r;
}

// Rows y0 to y0 + n - 1 of an image.
loadtest::Image rows(const loadtest::Image& im, int y0, int n) {
  loadtest::Image out;
  out.width = im.width;
  out.height = n;
  if (y0 < 0 || n < 0 || y0 + n > im.height) return out;
  out.px.assign(im.px.begin() + ptrdiff_t(y0) * im.width, im.px.begin() + ptrdiff_t(y0 + n) * im.width);
  return out;
}

size_t inkIn(const loadtest::Image& im, int y0, int y1) {
  size_t n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, im.height); ++y)
    for (int x = 0; x < im.width; ++x) n += im.at(x, y);
  return n;
}

TEST_F(MergeFrame, HeaderAndFooterRowsFrameThePage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing());
  void* page = pageShown(true);
  ASSERT_NE(page, nullptr);
  MapRecord* frameMap = frameLayer();
  ASSERT_NE(frameMap, nullptr);
  // The formatted text laid out with the frame layer's map.
  TokenSource* source = ETX_SrcCreate(frameMap);
  ASSERT_NE(source, nullptr);
  const tarvex::test::Toks tokens = tarvex::test::rtfTokens(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs48"
      "{\\header\\pard HEADER\\par}{\\footer\\pard FOOTER\\par}\\pard \\par}");
  ETX_SrcAppendTokens(source, tokens.v.data(), static_cast<int32_t>(tokens.v.size()));
  ETX_SrcAppendTokens(source, nullptr, 0);
  const FileRecord r = rtfFile();
  ElementRecord* sheet = ETX_FtxtCreateEGF(&r, source);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->type, ELT_FORMATTED_TEXT);
  ASSERT_TRUE(frameHolds(sheet, reinterpret_cast<FormattedTextElement*>(sheet)->mer));
  // Lines across the header's rows (three chunks of the band height) and
  // across the rows that follow them.
  lineAt(150, 40, 360);
  lineAt(260, 10, 390);
  auto* text = reinterpret_cast<FormattedTextElement*>(sheet)->textObject;
  const int32_t headerTwips = ETX_FtxtQueryHeaderSize(text);
  const int32_t footerTwips = ETX_FtxtQueryFooterSize(text);
  ASSERT_GT(headerTwips, 0);
  ASSERT_GT(footerTwips, 0);
  // The raster's resolution in rows of an inch.
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(mergeWindow_, raster_, 24));
  const double dpi = MPL_GetYres(map);
  const Out o = merge(page);
  ASSERT_EQ(o.open, 0);
  EXPECT_EQ(o.run, 0);
  const int header = static_cast<int>(std::lround(headerTwips * dpi / 1440));
  const int footer = static_cast<int>(std::lround(footerTwips * dpi / 1440));
  EXPECT_NEAR(static_cast<int>(o.lines), 300 + header + footer, 2);
  ASSERT_EQ(o.image.height, static_cast<int>(o.lines));
  EXPECT_EQ(o.width, 400);
  const int footerTop = static_cast<int>(o.lines) - footer;
  // The page between the header and the footer is the raster as decoded.
  const loadtest::Image expected = loadtest::FromPnm(dir_ / "p.pbm");
  loadtest::Image middle = rows(o.image, footerTop - 300, 300);
  EXPECT_EQ(loadtest::Differences(middle, expected), 0u) << loadtest::FirstDifference(middle, expected);
  // The header rows are the layer's first rows as the element engine draws
  // them, the footer rows the layer's rows after them: the lines across
  // the header (sent in chunks of the band height) and across the footer
  // are where the engine puts them.
  const int frameRows = static_cast<int>(o.lines) - 300;
  const loadtest::Image alone = drawnAlone(400, frameRows);
  const loadtest::Image top = rows(o.image, 0, footerTop - 300);
  const loadtest::Image aloneTop = rows(alone, 0, footerTop - 300);
  EXPECT_GT(inkIn(aloneTop, 0, aloneTop.height), 250u) << "the header line is drawn";
  EXPECT_EQ(loadtest::Differences(top, aloneTop), 0u) << loadtest::FirstDifference(top, aloneTop);
  const loadtest::Image bottom = rows(o.image, footerTop, footer);
  const loadtest::Image aloneBottom = rows(alone, footerTop - 300, footer);
  EXPECT_GT(inkIn(aloneBottom, 0, aloneBottom.height), 250u) << "the footer line is drawn";
  EXPECT_EQ(loadtest::Differences(bottom, aloneBottom), 0u) << loadtest::FirstDifference(bottom, aloneBottom);
}

TEST_F(MergeFrame, FrameLayerWithoutFormattedTextRefusesTheMerge) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing());
  void* page = pageShown(true);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(frameLayer(), nullptr);
  auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(frameHolds(&line->hdr, Mer{0, 1000, 0, 1000}));
  EXPECT_EQ(merge(page).open, -1);
}

// Property 30 of a page-utility record is its caller's process control
// record (a flag word and a window reference): the merge frames nothing
// with it, whatever the flag, and merges the page's 300 rows as the raster
// decodes.
TEST_F(MergeFrame, PageUtilityProcessControlIsNoFrame) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(drawing());
  void* page = pageShown();
  ASSERT_NE(page, nullptr);
  const loadtest::Image expected = loadtest::FromPnm(dir_ / "p.pbm");
  for (int32_t flag : {0, 1}) {
    ProcessControl control{flag, {}};
    utilWindow_->processControl = &control;
    ASSERT_EQ(TSL_GetProperty(mergeWindow_, 30), reinterpret_cast<intptr_t>(&control));
    const Out o = merge(page);
    utilWindow_->processControl = nullptr;
    EXPECT_EQ(o.open, 0) << flag;
    EXPECT_EQ(o.run, 0) << flag;
    EXPECT_EQ(o.lines, 300u) << flag;
    EXPECT_EQ(loadtest::Differences(o.image, expected), 0u) << flag;
  }
}

}  // namespace
