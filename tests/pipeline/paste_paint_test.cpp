// Painting pastes into a device context: a bilevel drawing made by
// ImageMagick painted one to one equals its own pixels, only inside the
// view's display rectangle, opaque or transparent (and inverted on a white
// on black display); a grey paste at an angle is drawn upright; the
// caller's clip region survives; a raster that cannot be read logs its
// converter; the element drawing paints through the same path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../elements/draw_canvas.h"
#include "load_support.h"
#include "tarvex07.h"
#include "tarvex_elements.h"
#include "tarvexplat.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace loadtest {
using drawcanvas::Canvas;
using drawcanvas::X;

namespace {

constexpr uint32_t kGrey = 0x808080;
constexpr int kPx = 50, kPy = 40;  // where the paste's top-left pixel lands

class PastePaint : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    icl_ResetState();
    map_ = drawcanvas::viewMap();
    display_ = drawcanvas::display();
    // The display block's scale is the one the view map was set with.
    display_.dspScale = float(double(map_->workPageX.work) / double(map_->workPageX.page));
  }
  void TearDown() override {
    for (void* r : rasters_) RSL_FreeRast(r);
    for (ColourTable* t : tables_) QEL_CLOR_Free(t);
  }
  std::string Path(const std::string& name) const { return tmp_.path() + "/" + name; }
  bool Tool(const std::vector<std::string>& argv) {
    const int status = tarvex::test::runTool(argv, tarvex::test::ToolRun{}).status;
    if (status == 127) missing_ = argv[0];
    return status == 0;
  }
  // A paste of the file's raster placed with its top-left pixel at
  // (kPx, kPy), one raster pixel a display pixel.
  bool PasteOf(const std::string& path, PasteElement* e) {
    Opened o;
    if (!Open(path, o)) return false;
    void* raster = PIL_RasterLoad(o.stream, o.header);
    if (raster == nullptr) return false;
    rasters_.push_back(raster);
    ColourTable* t = QEL_CLOR_Copy(HEL_QueryPalette(o.header));
    if (t != nullptr) tables_.push_back(t);
    std::memset(e, 0, sizeof *e);
    e->raster = raster;
    e->colourTable = t;
    const int32_t w = RSL_GetWidth(raster), h = RSL_GetLength(raster);
    e->rect = MplRect{X(kPx), X(kPx + w - 1), X(kPy), X(kPy + h - 1)};  // last pixels inclusive
    return true;
  }
  bool Drawing(const std::string& pbm) {
    return Tool({"/usr/bin/convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw", "circle 40,40 70,40",
                 "-draw", "rectangle 80,5 115,20", "-draw", "line 0,79 119,0", "-monochrome", pbm});
  }
  static void FillGrey(Canvas& c) {
    RECT all{0, 0, c.width(), c.height()};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(c.dc(), &all, grey);
    DeleteObject(grey);
  }
  int32_t Paint(Canvas& c, const PasteElement& e) {
    return PIL_Paste(c.target(), map_.get(), &e, 0, &display_);
  }

  tarvex::test::TempDir tmp_;
  std::string missing_;
  drawcanvas::MapPtr map_;
  DisplayBlock display_{};
  std::vector<void*> rasters_;
  std::vector<ColourTable*> tables_;
};

#define MAKE_OR_SKIP(expr)                                   \
  do {                                                       \
    if (!(expr)) {                                           \
      if (!missing_.empty()) TARVEX_SKIP_MISSING(missing_);  \
      FAIL() << #expr << " failed";                          \
    }                                                        \
  } while (0)

// Bilevel pastes over a grey surface: each case names the paste mode, the
// display's inverted flag and colour mapping, the clip rectangle, and what
// an ink and a paper pixel of the drawing become inside the visible part.
TEST_F(PastePaint, BilevelModesAndVisiblePart) {
  const std::string pbm = Path("d.pbm"), tif = Path("d.tif");
  MAKE_OR_SKIP(Drawing(pbm));
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", pbm, "-compress", "Group4", tif}));
  const Image expected = FromPnm(pbm);
  ASSERT_EQ(expected.width, 120);
  PasteElement e{};
  ASSERT_TRUE(PasteOf(tif, &e));
  struct Case {
    const char* what;
    uint32_t mode;
    int32_t inverted;
    int32_t mapping;
    int clipRight;  // last visible display column
    COLORREF text, background;
    uint32_t ink, paper;
  } cases[] = {
      {"opaque", 0, 0, 1, drawcanvas::kW - 1, RGB(0, 0, 0), RGB(255, 255, 255), 0x000000, 0xFFFFFF},
      {"opaque, left part visible", 0, 0, 1, 99, RGB(0, 0, 0), RGB(255, 255, 255), 0x000000, 0xFFFFFF},
      {"transparent keeps the paper", 1, 0, 1, drawcanvas::kW - 1, RGB(0, 0, 0), RGB(255, 255, 255), 0x000000,
       kGrey},
      {"transparent, all black mapping", 1, 0, 0x2000, drawcanvas::kW - 1, RGB(0, 0, 0), RGB(255, 255, 255),
       0x000000, kGrey},
      {"transparent on white on black", 1, 1, 1, drawcanvas::kW - 1, RGB(255, 255, 255), RGB(0, 0, 0), 0xFFFFFF,
       kGrey},
      {"opaque, all white mapping inverts", 0, 0, 0x4000, drawcanvas::kW - 1, RGB(0, 0, 0), RGB(255, 255, 255),
       0xFFFFFF, 0x000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Canvas c;
    FillGrey(c);
    SetTextColor(c.dc(), k.text);
    SetBkColor(c.dc(), k.background);
    e.mode = k.mode;
    display_.dspInvert = k.inverted;
    display_.dspDisplayMode = k.mapping;
    display_.dspClipRect = MplRect{0, k.clipRight, 0, drawcanvas::kH - 1};
    ASSERT_EQ(Paint(c, e), 0);
    size_t wrong = 0;
    std::string first;
    for (int y = 0; y < drawcanvas::kH; ++y)
      for (int x = 0; x < drawcanvas::kW; ++x) {
        const bool inside = x >= kPx && x < kPx + 120 && y >= kPy && y < kPy + 80 && x <= k.clipRight;
        uint32_t want = kGrey;
        if (inside) want = expected.at(x - kPx, y - kPy) != 0 ? k.ink : k.paper;
        if (c.at(x, y) != want && wrong++ == 0)
          first = std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(c.at(x, y));
      }
    EXPECT_EQ(wrong, 0u) << "first at " << first;
  }
}

// The paste takes its own clip region for the copy and gives the caller's
// back; a paste outside the view or drawn too small paints nothing.
TEST_F(PastePaint, CallersClipRegionSurvivesAndNothingOutside) {
  const std::string pbm = Path("d.pbm"), tif = Path("d.tif");
  MAKE_OR_SKIP(Drawing(pbm));
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", pbm, "-compress", "Group4", tif}));
  PasteElement e{};
  ASSERT_TRUE(PasteOf(tif, &e));
  Canvas c;
  HRGN callers = CreateRectRgn(10, 10, 300, 200);
  SelectClipRgn(c.dc(), callers);
  DeleteObject(callers);
  ASSERT_EQ(Paint(c, e), 0);
  RECT box{};
  GetClipBox(c.dc(), &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.bottom, 200);
  SelectClipRgn(c.dc(), nullptr);

  Canvas outside;
  display_.dspClipRect = MplRect{200, drawcanvas::kW - 1, 0, drawcanvas::kH - 1};
  EXPECT_EQ(Paint(outside, e), -1);
  EXPECT_EQ(outside.inked(), 0);
  display_.dspClipRect = MplRect{0, drawcanvas::kW - 1, 0, drawcanvas::kH - 1};
  Canvas small;
  PasteElement none = e;
  none.raster = nullptr;
  EXPECT_EQ(Paint(small, none), -1);
  EXPECT_EQ(PIL_Paste(small.target(), map_.get(), nullptr, 0, &display_), -1);
  EXPECT_EQ(small.inked(), 0);
}

// A grey paste at a free angle is drawn upright, as without the angle; its
// grey levels come through.
TEST_F(PastePaint, GreyPasteAtAnAngleIsUpright) {
  const std::string tif = Path("g.tif");
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", "-size", "80x60", "gradient:white-black", "-fill", "black", "-draw",
                     "rectangle 10,10 30,20", "-depth", "8", "-colorspace", "Gray", "-type", "Grayscale",
                     "-compress", "none", tif}));
  PasteElement e{};
  ASSERT_TRUE(PasteOf(tif, &e));
  ASSERT_NE(e.colourTable, nullptr);
  ASSERT_EQ(e.colourTable->bitsPerPixel, 8);
  Canvas upright, turned;
  ASSERT_EQ(Paint(upright, e), 0);
  e.angle = 300;
  ASSERT_EQ(Paint(turned, e), 0);
  EXPECT_EQ(upright.pixels(), turned.pixels());
  EXPECT_EQ(upright.at(kPx + 15, kPy + 15), 0x000000u) << "the black rectangle";
  EXPECT_GT(upright.at(kPx + 60, kPy + 2) & 0xFF, 0xF0u) << "white at the top";
  EXPECT_LT(upright.at(kPx + 60, kPy + 57) & 0xFF, 0x10u) << "black at the bottom";
  EXPECT_EQ(upright.at(kPx - 1, kPy - 1), 0xFFFFFFu);
  EXPECT_EQ(upright.at(kPx + 80, kPy + 60), 0xFFFFFFu);
}

// A bilevel paste at a free angle is drawn as turned runs: a quarter turn
// puts the drawing's ink where the turned rectangle lies.
TEST_F(PastePaint, BilevelPasteAtAnAngleDrawsTurnedRuns) {
  const std::string pbm = Path("b.pbm"), tif = Path("b.tif");
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", "-size", "60x20", "xc:black", "-monochrome", pbm}));
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", pbm, "-compress", "Group4", tif}));
  PasteElement e{};
  ASSERT_TRUE(PasteOf(tif, &e));
  Canvas c;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ before = SelectObject(c.dc(), pen);
  e.angle = 900;
  // Placed low enough that the turned block stays on the surface.
  e.rect = MplRect{X(150), X(209), X(150), X(169)};
  ASSERT_EQ(Paint(c, e), 0);
  SelectObject(c.dc(), before);
  DeleteObject(pen);
  int x0 = drawcanvas::kW, y0 = drawcanvas::kH, x1 = -1, y1 = -1;
  for (int y = 0; y < drawcanvas::kH; ++y)
    for (int x = 0; x < drawcanvas::kW; ++x)
      if (c.ink(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "nothing drawn";
  EXPECT_NEAR(x1 - x0 + 1, 20, 2) << "the 60 x 20 block stands on its end";
  EXPECT_NEAR(y1 - y0 + 1, 60, 2);
  EXPECT_GT(c.inked(), 20 * 60 * 8 / 10);
}

// A raster whose data type no reader knows logs the converter's name and
// paints nothing.
TEST_F(PastePaint, UnreadableDataTypeLogsTheConverter) {
  tarvex::test::CurrentDir here(tmp_.path());
  tarvex::test::UserFolder user(tmp_.path());  // the log lies there
  const int32_t mode = MSG_GetCurMode();
  ASSERT_EQ(MSG_Login("start.log", 12), 0);  // log records with their source
  NRastDataObject* r = RSL_NAllocRast(64, 16, 64, 1);
  ASSERT_NE(r, nullptr);
  rasters_.push_back(r);
  int32_t area[4] = {0, 63, 0, 15};
  RastCon* con = RSL_OpenRast(r, area, RSL_MODE_WRITE);
  ASSERT_NE(con, nullptr);
  RSL_SetDataTypeCon(con, 77);
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  RSL_NAddBlock(con, 0, sizeof junk, junk);
  RSL_CloseRast(con);
  PasteElement e{};
  e.raster = r;
  e.rect = MplRect{X(kPx), X(kPx + 63), X(kPy), X(kPy + 15)};
  Canvas c;
  EXPECT_EQ(Paint(c, e), -1);
  EXPECT_EQ(c.inked(), 0);
  MSG_Logout();
  MSG_ChangeMode(mode);
  const std::string log = tarvex::test::readFile("TARVEX.LOG");
  EXPECT_NE(log.find("TRL_OpenRSLTrans"), std::string::npos) << log;
  EXPECT_NE(log.find("pilpaste"), std::string::npos) << log;
}

// The element drawing hands the whole paste element over: drawing the
// element paints what the paste paints.
TEST_F(PastePaint, ElementDrawingPaintsThePaste) {
  const std::string pbm = Path("d.pbm"), tif = Path("d.tif");
  MAKE_OR_SKIP(Drawing(pbm));
  MAKE_OR_SKIP(Tool({"/usr/bin/convert", pbm, "-compress", "Group4", tif}));
  PasteElement e{};
  ASSERT_TRUE(PasteOf(tif, &e));
  auto* element = reinterpret_cast<PasteElement*>(EEL_AllocObject(ELT_PASTE));
  ASSERT_NE(element, nullptr);
  element->rect = e.rect;
  element->raster = e.raster;
  element->colourTable = e.colourTable;
  element->colour = 0x000000 + 1;
  element->mode = 1;
  e.mode = 1;
  Canvas direct, drawn;
  ASSERT_EQ(Paint(direct, e), 0);
  EXPECT_EQ(EGF_DrwPaste(drawn.target(), &element->hdr, nullptr, nullptr, map_.get(), &display_, 2), 0);
  EXPECT_GT(drawn.inked(), 500);
  EXPECT_EQ(drawn.inked(), direct.inked());
  element->raster = nullptr;
  element->colourTable = nullptr;
  EEL_FreeObject(&element->hdr);
}

}  // namespace

}  // namespace loadtest
