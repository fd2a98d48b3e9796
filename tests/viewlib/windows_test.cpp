// Document windows of the view library on the headless screen: opening a
// multi-page TIFF (made by tiffcp) as one window, the page shown at 1:1
// against ImageMagick's reading, paging, zoom commands, a vector layer over
// the raster against the element engine's own drawing, hiding it, the
// frame's drawing-time message, tiling, OLE rendering, new layers, saving and
// closing.
#include <cmath>
#include <filesystem>
#include <memory>

#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvexplat/controls.h"
#include "viewlib_fixture.h"

namespace {

using viewtest::Box;
using viewtest::Capture;

class ViewWindows : public ViewTest {
 protected:
  static void TearDownTestSuite() { pages_.reset(); }

  // A page with a black frame, a diagonal and a filled block, w x h pixels,
  // drawn by ImageMagick into a bilevel PBM and made a G4 TIFF by pnmtotiff,
  // as name.pbm and name.tif in the case's folder. A page is drawn once in
  // the suite's process (ImageMagick's "-monochrome" takes seconds on a busy
  // machine) and copied into each case that asks for it.
  bool makePage(const std::string& name, int w, int h, int shift) {
    if (pages_ == nullptr) pages_ = std::make_unique<tarvex::test::TempDir>("view-pages");
    const std::string made =
        *pages_ / (std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(shift));
    if (!std::filesystem::exists(made + ".tif") && !drawPage(made, w, h, shift)) {
      std::filesystem::remove(made + ".tif");
      return false;
    }
    std::error_code ec;
    for (const char* ext : {".pbm", ".tif"})
      if (!std::filesystem::copy_file(made + ext, dir_ / (name + ext), std::filesystem::copy_options::overwrite_existing,
                                      ec)) {
        ADD_FAILURE() << "copy of " << made << ext << ": " << ec.message();
        return false;
      }
    return true;
  }
  // The page drawn as the files made.pbm and made.tif.
  bool drawPage(const std::string& made, int w, int h, int shift) {
    const std::string pbm = made + ".pbm";
    const std::string draw = "rectangle 0,0 " + std::to_string(w - 1) + "," + std::to_string(h - 1);
    const std::string inner = "rectangle 2,2 " + std::to_string(w - 3) + "," + std::to_string(h - 3);
    const std::string line = "line 5," + std::to_string(5 + shift) + " " + std::to_string(w - 6) + "," +
                             std::to_string(h - 6);
    const std::string block = "rectangle " + std::to_string(10 + shift) + ",8 " + std::to_string(30 + shift) + ",20";
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                               "black", "-draw", draw, "-fill", "white", "-draw", inner, "-fill", "black", "-draw",
                               line, "-draw", block, "-monochrome", pbm})
            .status != 0)
      return false;
    return tarvex::test::runTool({"pnmtotiff", "-g4", pbm}, {.stdoutPath = made + ".tif"}).status == 0;
  }

  // A client's own window of w x h (0 x 0: no size yet) made a document
  // window showing the document at path, as a client program does it; null,
  // with a failure, when a step fails.
  DocwinData* showInClientWindow(const std::string& path, int w, int h, WNDPROC proc, HWND* window) {
    *window = plat_CreateWindow("ClientView", "Client", proc, frame_, 0, 0, w, h);
    void* made = nullptr;
    if (*window == nullptr || VIW_CreateDocwin(*window, &made) != 0 || VIW_Initialize(*window, open(path)) != 0) {
      ADD_FAILURE() << "a client window could not show " << path;
      return nullptr;
    }
    return static_cast<DocwinData*>(made);
  }

  // The document at path shown in a client's own window of w x h, or in the
  // one window the view library opens for it; null, with a failure, when a
  // step fails.
  DocwinData* showInWindow(bool client, const std::string& path, int w, int h, WNDPROC proc, HWND* window) {
    if (client) return showInClientWindow(path, w, h, proc, window);
    const auto ws = openWindows(open(path));
    if (ws.size() != 1) {
      ADD_FAILURE() << path << " opened in " << ws.size() << " windows";
      return nullptr;
    }
    *window = hwndOf(ws[0]);
    return ws[0];
  }

  // A two-page G4 TIFF (pages 120 x 80 and 96 x 64) joined by tiffcp.
  std::string makeTwoPages() {
    if (!makePage("p1", 120, 80, 0) || !makePage("p2", 96, 64, 7)) return "";
    const std::string out = dir_ / "two.tif";
    if (tarvex::test::runTool({"tiffcp", dir_ / "p1.tif", dir_ / "p2.tif", out}).status != 0) return "";
    return out;
  }

  // The window at 1:1 shows the page as ImageMagick reads it: the black
  // frame bounds the page, and the part inside equals the page (AE 0).
  void expectShowsPage(DocwinData* w, const std::string& imageSpec, int width, int height) {
    const Capture c = shown(w);
    const Box b = viewtest::blackBox(c);
    ASSERT_GE(b.x0, 0) << "nothing black shown";
    EXPECT_EQ(b.x1 - b.x0 + 1, width);
    EXPECT_EQ(b.y1 - b.y0 + 1, height);
    const std::string crop = dir_ / "shown.pgm";
    ASSERT_TRUE(viewtest::writePgm(crop, c, b));
    EXPECT_EQ(viewtest::compareAE(crop, imageSpec), 0) << imageSpec;
  }

  static inline std::unique_ptr<tarvex::test::TempDir> pages_;
};

TEST_F(ViewWindows, TwoPageTiffOpensAsOneWindowAndShowsEachPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  EXPECT_EQ(OBJ_GetClass(w), OBJCLASS_DOCWIN);
  EXPECT_NE(OBJ_GetObjectID(w), 0u);
  void* first = DOC_GetFirstPage(root, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(DOC_GetProperty(w, 107)), first);
  HWND child = reinterpret_cast<HWND>(DOC_GetProperty(w, 109));
  ASSERT_TRUE(IsWindow(child));
  EXPECT_EQ(GetParent(child), client_);
  char cls[64] = {};
  GetClassName(child, cls, sizeof cls);
  EXPECT_STREQ(cls, "Tarvex:ViewChild");
  EXPECT_STREQ(VIW_GetViewClass(), "Tarvex:ViewChild");
  EXPECT_EQ(w->windowNumber, 1);
  EXPECT_EQ(w->frame, frame_);

  SendMessage(child, WM_COMMAND, 1126, 0);  // 1:1
  expectShowsPage(w, path + "[0]", 120, 80);

  void* second = DOC_GetNextPage(first, 1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(DOC_SetProperty(w, 107, reinterpret_cast<intptr_t>(second)), 0);
  ASSERT_EQ(VIW_DisplayComponent(w), 0);
  SendMessage(child, WM_COMMAND, 1126, 0);
  expectShowsPage(w, path + "[1]", 96, 64);
}

TEST_F(ViewWindows, CorpusFaxPageAtOneToOne) {
  const std::string path = tarvex::test::corpusRoot() + "/libtiff-test-images/testfax4.tiff";
  if (tarvex::test::readFile(path).empty()) GTEST_SKIP() << "corpus absent: " << path;
  TARVEX_REQUIRE_TOOL("compare");
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  // A client large enough for the whole page (2453 x 3369 at 300 dpi).
  MoveWindow(client_, 0, 0, 2600, 3500, TRUE);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  SendMessage(hwndOf(ws[0]), WM_COMMAND, 1126, 0);
  const Capture c = shown(ws[0]);
  const Box b = viewtest::blackBox(c);
  ASSERT_GE(b.x0, 0);
  // The page's own black pixels lie inside it: compare the box they span
  // with the same part of ImageMagick's reading.
  const std::string crop = dir_ / "fax.pgm";
  ASSERT_TRUE(viewtest::writePgm(crop, c, b));
  const std::string ref = dir_ / "ref.pgm";
  // The page's black box as ImageMagick finds it (trimming its white border).
  const auto trim = tarvex::test::runTool({"/usr/bin/convert", path + "[0]", "-trim", "+repage", ref});
  ASSERT_EQ(trim.status, 0);
  EXPECT_EQ(viewtest::compareAE(crop, ref), 0);
}

TEST_F(ViewWindows, ZoomCommandsGiveTheirModes) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  HWND child = hwndOf(w);
  PageViewData* v = pageView(w);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->display.dspZoomMode, 1);  // opened fitted
  struct Case {
    WPARAM command;
    int32_t mode;
  } cases[] = {{1125, 1}, {1126, 0}, {1127, 5}, {1128, 6}, {1129, 4}, {1125, 1}};
  for (const Case& c : cases) {
    SendMessage(child, WM_COMMAND, c.command, 0);
    EXPECT_EQ(pageView(w)->display.dspZoomMode, c.mode) << c.command;
  }
  // The zoom modes of the object services reach the window the same way.
  struct Mode {
    int32_t mode;
    int32_t zoomMode;
  } modes[] = {{3, 1}, {4, 5}, {5, 6}, {6, 4}, {8, 0}};
  for (const Mode& m : modes) {
    ASSERT_EQ(TSL_SetZoom(w, m.mode), 0);
    EXPECT_EQ(pageView(w)->display.dspZoomMode, m.zoomMode) << m.mode;
  }
  // Doubling and halving stay within the map library's scale limits.
  SendMessage(child, WM_COMMAND, 1125, 0);
  // The first steps double exactly; later ones stop at the limits (the map
  // library's, and the view's for the page's resolution) and never pass them.
  for (int i = 0; i < 40; ++i) {
    const float before = pageView(w)->display.dspScale;
    SendMessage(child, WM_COMMAND, 1134, 0);
    float allowed = 0.0f;
    MPL_CheckScale(before * 2.0f, &allowed);
    const float now = pageView(w)->display.dspScale;
    if (i < 2) EXPECT_NEAR(now, before * 2.0f, before * 2e-4f) << i;
    EXPECT_LE(now, allowed * 1.0001f) << i;
    EXPECT_GE(now, before * 0.9999f) << i;
    EXPECT_EQ(pageView(w)->display.dspZoomMode, 2);
  }
  for (int i = 0; i < 80; ++i) {
    const float before = pageView(w)->display.dspScale;
    SendMessage(child, WM_COMMAND, 1135, 0);
    float allowed = 0.0f;
    MPL_CheckScale(before * 0.5f, &allowed);
    const float now = pageView(w)->display.dspScale;
    if (i < 2) EXPECT_NEAR(now, before * 0.5f, before * 1e-4f) << i;
    EXPECT_GE(now, allowed * 0.9999f) << i;
    EXPECT_LE(now, before * 1.0001f) << i;
  }
  // Other commands are not the window's.
  EXPECT_EQ(SendMessage(child, WM_COMMAND, 4711, 0), 0);
  // Painting at each extreme works.
  shown(w);
}

// A zoomed-in window shows its scroll bars beside a smaller client area; a
// click on the down arrow scrolls the page; at fit the bars go again.
TEST_F(ViewWindows, ScrollBarsShowWhileZoomedAndScrollThePage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  HWND child = hwndOf(w);
  RECT outer{}, client{};
  ASSERT_TRUE(GetWindowRect(child, &outer));
  POINT at{0, 0};
  ClientToScreen(client_, &at);
  const POINT in{outer.left - at.x, outer.top - at.y};  // the window in the MDI client
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  // The pixels of the window's right and bottom strips as the MDI client
  // shows them, and how many of them have a colour.
  const auto strips = [&](uint32_t colour) {
    plat_DriverRunUntilIdle();
    const Capture c = viewtest::capture(client_);
    int n = 0;
    for (int y = in.y; y < in.y + height && y < c.height; ++y)
      for (int x = in.x; x < in.x + width && x < c.width; ++x) {
        const bool right = x >= in.x + width - GetSystemMetrics(SM_CXVSCROLL);
        const bool bottom = y >= in.y + height - GetSystemMetrics(SM_CYHSCROLL);
        if ((right || bottom) && c.at(x, y) == (colour & 0xFFFFFF)) ++n;
      }
    return n;
  };
  // The captures hold 0xRRGGBB; a system colour is 0xBBGGRR.
  const COLORREF system = GetSysColor(COLOR_BTNFACE);
  const uint32_t face = (GetRValue(system) << 16) | (GetGValue(system) << 8) | GetBValue(system);
  const int faceAtFit = strips(face);
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);

  SendMessage(child, WM_COMMAND, 1134, 0);
  SendMessage(child, WM_COMMAND, 1134, 0);
  SendMessage(child, WM_COMMAND, 1134, 0);
  plat_DriverRunUntilIdle();
  int low = 0, high = 0;
  GetScrollRange(child, SB_VERT, &low, &high);
  ASSERT_GT(high, low);
  GetScrollRange(child, SB_HORZ, &low, &high);
  ASSERT_GT(high, low);
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, width - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(client.bottom, height - GetSystemMetrics(SM_CYHSCROLL));
  // The bars are drawn in the strips: raised buttons in the face colour.
  EXPECT_GT(strips(face), faceAtFit + 4 * GetSystemMetrics(SM_CXVSCROLL));

  // A click on the down arrow (the bottom of the vertical bar) scrolls.
  const Capture before = shown(w);
  const int pos = GetScrollPos(child, SB_VERT);
  ASSERT_TRUE(plat_DriverClick(child, client.right + GetSystemMetrics(SM_CXVSCROLL) / 2, client.bottom - 4, 0));
  const Capture after = shown(w);
  EXPECT_GT(GetScrollPos(child, SB_VERT), pos);
  EXPECT_FALSE(before == after);
  // A click in the client area is the window's own: no scrolling.
  const int now = GetScrollPos(child, SB_VERT);
  ASSERT_TRUE(plat_DriverClick(child, client.right / 2, client.bottom / 2, 0));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(GetScrollPos(child, SB_VERT), now);

  // At fit the bars go and the client area is the whole window again.
  SendMessage(child, WM_COMMAND, 1125, 0);
  plat_DriverRunUntilIdle();
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);
  EXPECT_EQ(strips(face), faceAtFit);
}

// The parts of a zoomed-in window's bars scroll the page: a click in the
// trough beyond the thumb moves a page, a drag of the thumb moves the view
// with it (and back to the start), on either bar.
TEST_F(ViewWindows, ScrollBarTroughAndThumbDragScrollThePage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  HWND child = hwndOf(w);
  for (int i = 0; i < 3; ++i) SendMessage(child, WM_COMMAND, 1134, 0);
  plat_DriverRunUntilIdle();
  RECT client{};
  GetClientRect(child, &client);
  const int strip = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_GT(client.right, 4 * strip);
  ASSERT_GT(client.bottom, 4 * strip);
  struct Case {
    const char* what;
    int bar;
  };
  for (const Case& c : {Case{"vertical", SB_VERT}, Case{"horizontal", SB_HORZ}}) {
    SCOPED_TRACE(c.what);
    const bool vertical = c.bar == SB_VERT;
    int low = 0, high = 0;
    GetScrollRange(child, c.bar, &low, &high);
    ASSERT_GT(high, low);
    // A point of the bar at a distance along it (the middle across it).
    const auto onBar = [&](int along) {
      return vertical ? POINT{client.right + strip / 2, along} : POINT{along, client.bottom + strip / 2};
    };
    const int length = vertical ? client.bottom : client.right;
    // Back at the start: the thumb lies right after the first arrow.
    SetScrollPos(child, c.bar, 0, TRUE);
    SendMessage(child, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    Capture before = shown(w);
    ASSERT_EQ(GetScrollPos(child, c.bar), 0);

    // The trough near the far arrow, beyond the thumb: a page on.
    POINT at = onBar(length - strip - 2);
    ASSERT_TRUE(plat_DriverClick(child, at.x, at.y, 0));
    Capture after = shown(w);
    const int paged = GetScrollPos(child, c.bar);
    EXPECT_GT(paged, 0);
    EXPECT_LT(paged, high);
    EXPECT_FALSE(before == after);

    // The thumb taken in its middle and dragged a third of the bar on:
    // the view follows while it moves and stays where it is let go.
    SetScrollPos(child, c.bar, 0, TRUE);
    SendMessage(child, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    before = shown(w);
    const int grab = strip + 5;  // inside the thumb (at least 8 pixels long)
    at = onBar(grab);
    ASSERT_TRUE(plat_DriverButton(child, at.x, at.y, 0, TRUE));
    plat_DriverRunUntilIdle();
    EXPECT_EQ(GetScrollPos(child, c.bar), 0) << "a press on the thumb moves nothing";
    at = onBar(grab + length / 3);
    ASSERT_TRUE(plat_DriverMouseMove(child, at.x, at.y));
    after = shown(w);
    const int dragged = GetScrollPos(child, c.bar);
    EXPECT_GT(dragged, 0);
    EXPECT_FALSE(before == after);
    ASSERT_TRUE(plat_DriverButton(child, at.x, at.y, 0, FALSE));
    plat_DriverRunUntilIdle();
    EXPECT_NEAR(GetScrollPos(child, c.bar), dragged, 10);
    // Let go, the mouse is no longer the bar's: a move scrolls nothing.
    at = onBar(strip + 1);
    ASSERT_TRUE(plat_DriverMouseMove(child, at.x, at.y));
    plat_DriverRunUntilIdle();
    EXPECT_NEAR(GetScrollPos(child, c.bar), dragged, 10);

    // Dragged back past the start: the page's start shows as before.
    // (The thumb is a square of the bar's width past the first arrow.)
    const int edge = strip + (length - 3 * strip) * GetScrollPos(child, c.bar) / (high - low);
    at = onBar(edge + strip / 2);
    ASSERT_TRUE(plat_DriverButton(child, at.x, at.y, 0, TRUE));
    at = onBar(0);
    ASSERT_TRUE(plat_DriverMouseMove(child, at.x, at.y));
    ASSERT_TRUE(plat_DriverButton(child, at.x, at.y, 0, FALSE));
    const Box back = viewtest::blackBox(shown(w)), start = viewtest::blackBox(before);
    EXPECT_EQ(GetScrollPos(child, c.bar), 0);
    // Within a pixel of the page at this zoom (the view moves in its steps).
    EXPECT_NEAR(back.x0, start.x0, 8);
    EXPECT_NEAR(back.y0, start.y0, 8);
  }
}

// A window at fit fits again when it is resized; a zoomed-in one keeps its
// scale and shows more of the page.
TEST_F(ViewWindows, ResizeRefitsAtFitAndKeepsTheScaleOtherwise) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  HWND child = hwndOf(w);
  SendMessage(child, WM_COMMAND, 1125, 0);
  MoveWindow(child, 0, 0, 200, 150, TRUE);
  const Box small = viewtest::blackBox(shown(w));
  ASSERT_GE(small.x0, 0);
  MoveWindow(child, 0, 0, 400, 300, TRUE);
  const Box large = viewtest::blackBox(shown(w));
  ASSERT_GE(large.x0, 0);
  // The 120 x 80 page fills the width of either window (but a small
  // margin).
  EXPECT_NEAR(small.x1 - small.x0 + 1, 200, 8);
  EXPECT_NEAR(large.x1 - large.x0 + 1, 400, 8);
  int low = 0, high = 0;
  GetScrollRange(child, SB_VERT, &low, &high);
  EXPECT_EQ(high, low) << "a fitted page needs no bar";

  for (int i = 0; i < 3; ++i) SendMessage(child, WM_COMMAND, 1134, 0);
  plat_DriverRunUntilIdle();
  const PageViewData* view = pageView(w);
  ASSERT_NE(view, nullptr);
  const float scale = view->display.dspScale;
  MoveWindow(child, 0, 0, 300, 220, TRUE);
  plat_DriverRunUntilIdle();
  EXPECT_FLOAT_EQ(view->display.dspScale, scale);
  GetScrollRange(child, SB_HORZ, &low, &high);
  EXPECT_GT(high, low);
}

// Whatever the zoom and the size, the bars settle: showing a bar may make
// the page fit, which would take the bar away again; the window's answer
// to its bars ends after a few messages.
TEST_F(ViewWindows, ScrollBarsSettleAtEveryZoomAndSize) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  HWND child = hwndOf(ws[0]);
  for (WPARAM command : {1125u, 1126u, 1127u, 1128u, 1129u, 1134u}) {
    SendMessage(child, WM_COMMAND, command, 0);
    for (int width : {2, 17, 18, 33, 64, 150, 300})
      for (int height : {1, 17, 30, 100, 250}) {
        MoveWindow(child, 0, 0, width, height, TRUE);
        const int dispatched = plat_DriverRunUntilIdle();
        EXPECT_GE(dispatched, 0);
        EXPECT_LT(dispatched, 100) << "command " << command << ", " << width << " x " << height;
      }
  }
}

TEST_F(ViewWindows, VectorLayerDrawsOverTheRasterAsTheEngineDraws) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  const auto ws = openWindows(root);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  const Capture rasterOnly = shown(w);
  const size_t paintsBefore = viewtest::frameMessages().size();
  EXPECT_GE(paintsBefore, 1u);

  void* page = w->currentPage;
  ASSERT_EQ(VIW_NewLayer(w, page, 3), 0);
  void* layer = DOC_GetLastUndeletedChild(page);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(static_cast<ElsData*>(layer)->kind, 3u);
  EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  // Lines across the page, put through the element engine.
  const MplRect extent = pageView(w)->display.dspExtent;
  const int32_t x0 = extent.x0, y0 = extent.y0;
  const int32_t dx = std::max(1, (extent.x1 - extent.x0) / 8), dy = std::max(1, (extent.y1 - extent.y0) / 8);
  for (int i = 0; i < 6; ++i) {
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = {(x0 + dx) * 4096, (y0 + dy * (i + 1)) * 4096};
    e.end = {(x0 + dx * 7) * 4096, (y0 + dy * (7 - i)) * 4096};
    e.colour = 0x0000FF;
    EGF_CalcLineMer(&e.hdr, nullptr);
    ASSERT_NE(EEL_PutLine(desc->root, &e, nullptr), nullptr);
  }
  ASSERT_EQ(VIW_UpdateWindow(w, 0), 0);
  const Capture both = shown(w);

  // The engine alone into a memory context of the client size, same map.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, both.width, both.height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  PatBlt(mem, 0, 0, both.width, both.height, WHITENESS);
  DisplayBlock d = pageView(w)->display;
  d.dspClipRect = MplRect{0, both.width - 1, 0, both.height - 1};
  DrawTarget t{mem, nullptr};
  ASSERT_EQ(EEL_DrwLayer(&t, w, layer, &d), 0);
  int mw = 0, mh = 0;
  const uint32_t* engine = plat_DcPixels(mem, &mw, &mh);
  ASSERT_EQ(mw, both.width);
  long inked = 0, wrong = 0;
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) {
      const uint32_t e = engine[y * mw + x] & 0xFFFFFF;
      const uint32_t expected = e != 0xFFFFFF ? e : rasterOnly.at(x, y);
      inked += e != 0xFFFFFF;
      wrong += both.at(x, y) != expected;
    }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EXPECT_GT(inked, 100);
  EXPECT_EQ(wrong, 0);

  // Hidden, the layer's pixels go.
  ASSERT_EQ(VIW_HideLayer(w, layer), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, layer, 11), 0);
  EXPECT_TRUE(shown(w) == rasterOnly);
  ASSERT_EQ(VIW_ShowLayer(w, layer), 0);
  EXPECT_TRUE(shown(w) == both);

  // Each paint told the frame its drawing time on the virtual clock.
  const auto& m = viewtest::frameMessages();
  ASSERT_EQ(m.size(), paintsBefore + 3);
  for (const auto& f : m) {
    EXPECT_EQ(f.code, 61u);
    EXPECT_EQ(f.value, 0);  // the clock does not move while painting
  }
  EXPECT_EQ(w->paintCount, m.size());
}

TEST_F(ViewWindows, InvertedDisplayIsTheNegative) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  const Capture normal = shown(ws[0]);
  SendMessage(hwndOf(ws[0]), WM_COMMAND, 1131, 0);
  const Capture inverted = shown(ws[0]);
  ASSERT_EQ(inverted.pixels.size(), normal.pixels.size());
  for (size_t i = 0; i < normal.pixels.size(); ++i)
    ASSERT_EQ(inverted.pixels[i] & 0xFFFFFF, ~normal.pixels[i] & 0xFFFFFF) << i;
  SendMessage(hwndOf(ws[0]), WM_COMMAND, 1131, 0);
  EXPECT_TRUE(shown(ws[0]) == normal);
}

// The View menu's switches: each command toggles the view property (or the
// window's measuring mode) that its rule shows as the check, the mirror and
// the negative change what the window shows, and a second command puts the
// view back as it was.
TEST_F(ViewWindows, ViewMenuSwitchesToggleTheirPropertyAndCheck) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  SendMessage(hwndOf(w), WM_COMMAND, 1126, 0);
  const Capture normal = shown(w);
  struct Switch {
    WPARAM command;
    int32_t property;  // 0: the measuring mode of the window's tools
    intptr_t off, on;
    bool seen;  // the picture changes
  };
  const Switch switches[] = {
      {1151, 4, 0, 4, true}, {1152, 7, 100, 0, false}, {1153, 2, 0, 1, true}, {1160, 10, 0, 1, false},
      {1141, 0, 0, 1, false}, {1165, 30, 0, 1, false}, {1166, 29, 0, 1, false}, {1167, 31, 0, 1, false},
  };
  const auto value = [&](const Switch& s) -> intptr_t {
    return s.property == 0 ? w->toolTemplate->measuring : DOC_GetViewProperty(w, w->currentPage, s.property);
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.command);
    ASSERT_EQ(value(s), s.off);
    EXPECT_EQ(TSL_TestCommand(w, static_cast<int32_t>(s.command), 1) & 3u, 1u);
    SendMessage(hwndOf(w), WM_COMMAND, s.command, 0);
    EXPECT_EQ(value(s), s.on);
    EXPECT_EQ(TSL_TestCommand(w, static_cast<int32_t>(s.command), 1) & 3u, 3u);
    if (s.seen) EXPECT_FALSE(shown(w) == normal);
    SendMessage(hwndOf(w), WM_COMMAND, s.command, 0);
    EXPECT_EQ(value(s), s.off);
    EXPECT_EQ(TSL_TestCommand(w, static_cast<int32_t>(s.command), 1) & 3u, 1u);
    EXPECT_TRUE(shown(w) == normal);
  }
}

TEST_F(ViewWindows, OleRenderingEqualsTheCapture) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  const Capture c = shown(ws[0]);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, c.width, c.height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  ASSERT_EQ(VIW_OleRenderBitmap(ws[0], mem), 0);
  int w = 0, h = 0;
  const uint32_t* p = plat_DcPixels(mem, &w, &h);
  ASSERT_EQ(w, c.width);
  ASSERT_EQ(h, c.height);
  long differ = 0;
  for (int i = 0; i < w * h; ++i) differ += (p[i] & 0xFFFFFF) != (c.pixels[static_cast<size_t>(i)] & 0xFFFFFF);
  EXPECT_EQ(differ, 0);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EXPECT_EQ(VIW_OleRenderBitmap(nullptr, mem), -1);
}

// A client's own window made a document window, shown and sized without
// ever being painted: the view's clip rectangle is the display area, and a
// layer drawn through the view's own display block inks the same pixels as
// one drawn into the whole area.
TEST_F(ViewWindows, ClientWindowNeverPaintedClipsToItsDisplayArea) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* what;
    int madeW, madeH;      // the client window's size when it is shown
    int changeW, changeH;  // the size then set (0: none)
    int w, h;              // the display area
  };
  const Case cases[] = {
      {"sized when shown", 200, 150, 0, 0, 200, 150},
      {"no size until set", 0, 0, 160, 120, 160, 120},
      {"size set smaller", 200, 150, 90, 70, 90, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND client = nullptr;
    DocwinData* w = showInClientWindow(path, c.madeW, c.madeH, DefWindowProc, &client);
    ASSERT_NE(w, nullptr);
    if (c.changeW > 0) {
      ASSERT_EQ(VIW_ChangeWindow(client, nullptr, c.changeW, c.changeH), 0);
    }
    PageViewData* v = pageView(w);
    ASSERT_NE(v, nullptr);
    const MplRect& clip = v->display.dspClipRect;
    EXPECT_EQ(clip.x0, 0);
    EXPECT_EQ(clip.x1, c.w - 1);
    EXPECT_EQ(clip.y0, 0);
    EXPECT_EQ(clip.y1, c.h - 1);
    EXPECT_EQ(v->display.dspWidth, c.w);
    EXPECT_EQ(v->display.dspHeight, c.h);

    // Lines across the page on a new vector layer.
    ASSERT_EQ(VIW_NewLayer(w, w->currentPage, 3), 0);
    void* layer = DOC_GetLastUndeletedChild(w->currentPage);
    EdtDesc* desc = eel_GetEdtDesc(layer);
    ASSERT_NE(desc, nullptr);
    const MplRect extent = v->display.dspExtent;
    const int32_t dx = std::max(1, (extent.x1 - extent.x0) / 8), dy = std::max(1, (extent.y1 - extent.y0) / 8);
    for (int i = 0; i < 4; ++i) {
      LineElement e{};
      e.hdr.type = ELT_LINE;
      e.start = {(extent.x0 + dx) * 4096, (extent.y0 + dy * (i + 1)) * 4096};
      e.end = {(extent.x0 + dx * 7) * 4096, (extent.y0 + dy * (7 - i)) * 4096};
      e.colour = 0x0000FF;
      EGF_CalcLineMer(&e.hdr, nullptr);
      ASSERT_NE(EEL_PutLine(desc->root, &e, nullptr), nullptr);
    }
    // Drawn through the view's display block as it is, and through a copy
    // clipped to the whole area.
    auto draw = [&](const DisplayBlock& d) {
      HDC screen = GetDC(nullptr);
      HDC mem = CreateCompatibleDC(screen);
      HBITMAP bmp = CreateCompatibleBitmap(screen, c.w, c.h);
      ReleaseDC(nullptr, screen);
      HGDIOBJ old = SelectObject(mem, bmp);
      PatBlt(mem, 0, 0, c.w, c.h, WHITENESS);
      DrawTarget t{mem, nullptr};
      DisplayBlock copy = d;
      EXPECT_EQ(EEL_DrwLayer(&t, w, layer, &copy), 0);
      int mw = 0, mh = 0;
      const uint32_t* p = plat_DcPixels(mem, &mw, &mh);
      std::vector<uint32_t> pixels;
      for (int i = 0; i < mw * mh; ++i) pixels.push_back(p[i] & 0xFFFFFF);
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      return pixels;
    };
    const std::vector<uint32_t> asShown = draw(v->display);
    DisplayBlock whole = v->display;
    whole.dspClipRect = MplRect{0, c.w - 1, 0, c.h - 1};
    const std::vector<uint32_t> wholeArea = draw(whole);
    ASSERT_EQ(asShown.size(), static_cast<size_t>(c.w) * c.h);
    EXPECT_GT(std::count_if(asShown.begin(), asShown.end(), [](uint32_t p) { return p != 0xFFFFFF; }), 20);
    EXPECT_TRUE(asShown == wholeArea);
    EXPECT_EQ(w->paintCount, 0u) << "the window was never painted";
  }
}

// A client's own window whose procedure hands its messages to the view
// library first, as a client does.
LRESULT forwardingClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (VIW_ExtWindProc(window, message, wParam, lParam) != 0) return 0;
  return DefWindowProc(window, message, wParam, lParam);
}

// The window's client rectangle (property 124) as {left, top, right, bottom}.
RECT clientRectOf(DocwinData* w) {
  const auto* r = reinterpret_cast<const MplRect*>(TSL_GetProperty(w, 124));
  return r == nullptr ? RECT{-1, -1, -1, -1} : RECT{r->x0, r->y0, r->x1, r->y1};
}

// The client rectangle of a document window follows its display size: a
// client's window sized when shown, sized later through the view library,
// resized through its own procedure, and a window the view library made,
// resized. Its display area (MPL_WINtoDISP) is the view's clip rectangle.
TEST_F(ViewWindows, ClientRectangleFollowsTheDisplaySize) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  enum How { kShown, kChangeWindow, kMoveWindow };
  struct Case {
    const char* what;
    bool client;       // a client's own window, else one the view library makes
    int madeW, madeH;  // a client window's size when it is shown
    How how;
    int w, h;  // the size set (kChangeWindow, kMoveWindow), else the display size
  };
  const Case cases[] = {
      {"client window sized when shown", true, 200, 150, kShown, 200, 150},
      {"client window, no size until set", true, 0, 0, kChangeWindow, 160, 120},
      {"client window set smaller", true, 200, 150, kChangeWindow, 90, 70},
      {"client window resized", true, 200, 150, kMoveWindow, 230, 110},
      {"library window resized", false, 0, 0, kMoveWindow, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = nullptr;
    DocwinData* w = showInWindow(c.client, path, c.madeW, c.madeH, forwardingClientProc, &window);
    ASSERT_NE(w, nullptr);
    if (!c.client) {
      RECT before{};
      ASSERT_TRUE(GetClientRect(window, &before));
      const RECT rect = clientRectOf(w);
      EXPECT_EQ(rect.left, before.left);
      EXPECT_EQ(rect.top, before.top);
      EXPECT_EQ(rect.right, before.right);
      EXPECT_EQ(rect.bottom, before.bottom);
    }
    int wantW = c.w, wantH = c.h;
    if (c.how == kChangeWindow) {
      ASSERT_EQ(VIW_ChangeWindow(window, nullptr, c.w, c.h), 0);
    } else if (c.how == kMoveWindow) {
      RECT outer{}, inner{};
      GetWindowRect(window, &outer);
      GetClientRect(window, &inner);
      const int extraW = (outer.right - outer.left) - inner.right, extraH = (outer.bottom - outer.top) - inner.bottom;
      ASSERT_TRUE(MoveWindow(window, 0, 0, c.w + extraW, c.h + extraH, TRUE));
      RECT now{};
      GetClientRect(window, &now);
      ASSERT_EQ(now.right, c.w);
      ASSERT_EQ(now.bottom, c.h);
    }
    const RECT rect = clientRectOf(w);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, wantW);
    EXPECT_EQ(rect.bottom, wantH);
    PageViewData* v = pageView(w);
    ASSERT_NE(v, nullptr);
    MplRect disp{};
    ASSERT_EQ(MPL_WINtoDISP(&rect, &disp), 0);
    const MplRect& clip = v->display.dspClipRect;
    EXPECT_EQ(clip.x0, disp.x0);
    EXPECT_EQ(clip.x1, disp.x1);
    EXPECT_EQ(clip.y0, disp.y0);
    EXPECT_EQ(clip.y1, disp.y1);
    EXPECT_EQ(v->display.dspWidth, wantW);
    EXPECT_EQ(v->display.dspHeight, wantH);
  }
}

// A view made for a page the window does not show yet (as printing every
// page makes them) clips to the window's display area from the start.
TEST_F(ViewWindows, ViewOfAnotherPageTakesTheWindowsClip) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* what;
    bool client;
    int w, h;  // a client window's size
  };
  for (const Case& c : {Case{"client window", true, 200, 150}, Case{"library window", false, 0, 0}}) {
    SCOPED_TRACE(c.what);
    HWND window = nullptr;
    DocwinData* w = showInWindow(c.client, path, c.w, c.h, forwardingClientProc, &window);
    ASSERT_NE(w, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_GT(client.right, 0);
    ASSERT_GT(client.bottom, 0);
    void* second = DOC_GetNextPage(w->currentPage, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(DOC_GetView(w, second), nullptr) << "the second page has no view yet";
    auto* v = static_cast<PageViewData*>(DOC_NewView(w, second));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(OBJ_GetClass(v), OBJCLASS_PAGE_VIEW);
    const MplRect& clip = v->display.dspClipRect;
    EXPECT_EQ(clip.x0, 0);
    EXPECT_EQ(clip.x1, client.right - 1);
    EXPECT_EQ(clip.y0, 0);
    EXPECT_EQ(clip.y1, client.bottom - 1);
    EXPECT_EQ(v->display.dspWidth, client.right);
    EXPECT_EQ(v->display.dspHeight, client.bottom);
  }
}

// A window given the views of another shows the page as the other does: a
// zoom by factor keeps its scale and the part of the page in view, a fitted
// view fits the new window's own size (the windows differ in size).
TEST_F(ViewWindows, CopiedViewsKeepTheZoomOfTheirWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  ASSERT_NE(root, nullptr);
  const auto first = openWindows(root);
  const auto second = openWindows(root);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  DocwinData* a = first[0];
  DocwinData* b = second[0];
  MoveWindow(hwndOf(a), 0, 0, 420, 320, TRUE);
  MoveWindow(hwndOf(b), 0, 0, 260, 300, TRUE);
  // The source shows its second page, zoomed in twice.
  void* page = DOC_GetNextPage(a->currentPage, 1);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(DOC_SetProperty(a, 107, reinterpret_cast<intptr_t>(page)), 0);
  ASSERT_EQ(VIW_DisplayComponent(a), 0);
  for (int i = 0; i < 2; ++i) SendMessage(hwndOf(a), WM_COMMAND, 1134, 0);
  plat_DriverRunUntilIdle();
  ASSERT_EQ(a->currentPage, page);
  const DisplayBlock& da = pageView(a)->display;
  ASSERT_EQ(da.dspZoomMode, 2);
  const float zoomed = da.dspScale;

  DOC_CopyViews(root, a, b);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(b->currentPage, page);
  const DisplayBlock& db = pageView(b)->display;
  EXPECT_EQ(db.dspZoomMode, 2);
  EXPECT_FLOAT_EQ(db.dspScale, zoomed);
  // The same point of the page in the middle of either window, within a
  // pixel of the page (6 page units at its 200 dpi): each window places
  // the page on whole pixels.
  const double slack = 6.0;
  EXPECT_NEAR((db.dspView.x0 + db.dspView.x1) / 2.0, (da.dspView.x0 + da.dspView.x1) / 2.0, slack);
  EXPECT_NEAR((db.dspView.y0 + db.dspView.y1) / 2.0, (da.dspView.y0 + da.dspView.y1) / 2.0, slack);
  EXPECT_NE(viewtest::blackBox(shown(b)).x0, -1) << "the page shows";

  // Fitted in the source, the copy fits the target's own size.
  SendMessage(hwndOf(a), WM_COMMAND, 1125, 0);
  plat_DriverRunUntilIdle();
  ASSERT_EQ(da.dspZoomMode, 1);
  DOC_CopyViews(root, a, b);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(db.dspZoomMode, 1);
  const float copied = db.dspScale;
  EXPECT_NE(copied, da.dspScale);
  SendMessage(hwndOf(b), WM_COMMAND, 1125, 0);
  plat_DriverRunUntilIdle();
  EXPECT_FLOAT_EQ(pageView(b)->display.dspScale, copied);
}

// The copy an OLE client gets of a client's window keeps the window's
// display area in its header, so that a program opening it sizes the
// window as it was.
TEST_F(ViewWindows, OleCopyOfAClientWindowHoldsItsDisplayArea) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  HWND window = nullptr;
  ASSERT_NE(showInClientWindow(path, 0, 0, forwardingClientProc, &window), nullptr);
  ASSERT_EQ(VIW_ChangeWindow(window, nullptr, 210, 140), 0);
  char name[FLR_FULLNAME_SIZE] = {};
  ASSERT_EQ(QDF_OleWriteFile(window, name), 0);
  ASSERT_NE(name[0], '\0');
  QDF_PrepareToLoadDas();
  void* back = open(name);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(OBJ_GetFirstChild(back), nullptr);
  EXPECT_EQ(QDF_DispRectFound(), 1);
  MplRect disp{};
  QDF_GetDispRect(&disp);
  EXPECT_EQ(disp.x0, 0);
  EXPECT_EQ(disp.x1, 209);
  EXPECT_EQ(disp.y0, 0);
  EXPECT_EQ(disp.y1, 139);
  RECT r{};
  ASSERT_EQ(MPL_DISPtoWIN(&disp, &r), 0);
  EXPECT_EQ(r.right - r.left, 210);
  EXPECT_EQ(r.bottom - r.top, 140);
  std::remove(name);
}

TEST_F(ViewWindows, ThreeWindowsTileIntoEqualStrips) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  void* root = open(path);
  std::vector<DocwinData*> all;
  for (int i = 0; i < 3; ++i) {
    const auto ws = openWindows(root);
    ASSERT_EQ(ws.size(), 1u);
    all.push_back(ws[0]);
  }
  EXPECT_EQ(all[0]->windowNumber, 1);
  EXPECT_EQ(all[1]->windowNumber, 2);
  EXPECT_EQ(all[2]->windowNumber, 3);
  char title[128] = {};
  GetWindowText(hwndOf(all[1]), title, sizeof title);
  EXPECT_NE(std::string(title).find(":2"), std::string::npos) << title;
  struct Case {
    int32_t (*tile)(HWND, HWND);
    bool vertical;
  } cases[] = {{VIW_TileStrips, false}, {VIW_TileVerticalStrips, true}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.tile(client_, frame_), 0);
    for (int i = 0; i < 3; ++i) {
      RECT r{};
      GetWindowRect(hwndOf(all[static_cast<size_t>(i)]), &r);
      POINT tl{r.left, r.top};
      ScreenToClient(client_, &tl);
      const int w = r.right - r.left, h = r.bottom - r.top;
      if (c.vertical) {
        EXPECT_EQ(w, kClientW * (i + 1) / 3 - kClientW * i / 3) << i;
        EXPECT_EQ(h, kClientH) << i;
        EXPECT_EQ(tl.x, kClientW * i / 3) << i;
      } else {
        EXPECT_EQ(w, kClientW) << i;
        EXPECT_EQ(h, kClientH * (i + 1) / 3 - kClientH * i / 3) << i;
        EXPECT_EQ(tl.y, kClientH * i / 3) << i;
      }
    }
  }
  EXPECT_EQ(VIW_TileStrips(nullptr, frame_), -1);
}

TEST_F(ViewWindows, NewLayerAppendsAnEmptyLastLayerOfTheKind) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTwoPages();
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  void* page = ws[0]->currentPage;
  const int32_t before = DOC_CountUndeletedChildren(page);
  for (int32_t kind : {3, 4, 8}) {
    ASSERT_EQ(VIW_NewLayer(ws[0], page, kind), 0) << kind;
    auto* last = static_cast<ElsData*>(DOC_GetLastUndeletedChild(page));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, static_cast<uint32_t>(kind));
    EdtDesc* d = eel_GetEdtDesc(last);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->root, nullptr);
    EXPECT_EQ(d->root->firstChild, nullptr);
    EXPECT_NE(DOC_GetViewProperty(ws[0], last, 11), 0);
  }
  EXPECT_EQ(DOC_CountUndeletedChildren(page), before + 3);
  for (int32_t kind : {-1, 0, 1, 9, 100}) EXPECT_EQ(VIW_NewLayer(ws[0], page, kind), -1) << kind;
  EXPECT_EQ(VIW_NewLayer(ws[0], nullptr, 3), -1);
  EXPECT_EQ(DOC_CountUndeletedChildren(page), before + 3);
}

}  // namespace

// The empty layer that the page's view adds is the page's active edit layer
// in the window (the select tool ready); the new-layer commands of the
// window add a layer of their kind that becomes the active one, and
// deactivating leaves none.
TEST_F(ViewWindows, TheViewsLayerAndEachNewLayerBecomeTheActiveEditLayer) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePage("plan", 120, 80, 0));
  const auto ws = openWindows(open(dir_ / "plan.tif"));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  void* page = w->currentPage;
  void* viewLayer = reinterpret_cast<void*>(DOC_GetViewProperty(w, page, 18));
  ASSERT_NE(viewLayer, nullptr);
  EXPECT_EQ(viewLayer, DOC_GetLastUndeletedChild(page));
  EXPECT_EQ(static_cast<ElsData*>(viewLayer)->kind, 8u);
  ASSERT_NE(w->toolTemplate, nullptr);
  EXPECT_EQ(w->toolTemplate->toolCommand, 1284);
  struct Case {
    WPARAM command;
    uint32_t kind;
  };
  for (const Case c : {Case{1207, 3}, Case{1209, 4}, Case{1206, 7}, Case{1208, 8}, Case{1210, 6}}) {
    SendMessage(hwndOf(w), WM_COMMAND, c.command, 0);
    void* layer = DOC_GetLastUndeletedChild(page);
    ASSERT_NE(layer, nullptr) << c.command;
    EXPECT_EQ(static_cast<ElsData*>(layer)->kind, c.kind) << c.command;
    EXPECT_EQ(reinterpret_cast<void*>(DOC_GetViewProperty(w, page, 18)), layer) << c.command;
  }
  SendMessage(hwndOf(w), WM_COMMAND, 1223, 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 18), 0);
}

// The reference window follows a document window; when that window closes,
// the reference window paints no page of the closed document.
TEST_F(ViewWindows, TheReferenceWindowLetsAClosedWindowGo) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePage("plan", 120, 80, 0));
  const auto ws = openWindows(open(dir_ / "plan.tif"));
  ASSERT_EQ(ws.size(), 1u);
  HWND window = hwndOf(ws[0]);
  SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
  ASSERT_EQ(VIW_ReferenceWin(frame_, client_), 0);
  plat_DriverRunUntilIdle();
  HWND reference = FindWindow("Tarvex:ReferenceClass", "Referenz");
  ASSERT_NE(reference, nullptr);
  InvalidateRect(reference, nullptr, TRUE);
  plat_DriverRunUntilIdle();
  EXPECT_GE(viewtest::blackBox(viewtest::capture(reference)).x0, 0) << "the page is not shown";
  SendMessage(window, WM_CLOSE, 0, 0);
  plat_DriverRunUntilIdle();
  EXPECT_FALSE(IsWindow(window));
  // Painted again after the close: nothing of the closed page is read.
  InvalidateRect(reference, nullptr, TRUE);
  UpdateWindow(reference);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(viewtest::blackBox(viewtest::capture(reference)).x0, -1) << "the closed page is still shown";
  VIW_ReferenceWin(frame_, client_);
}
