// Hostile use of the document windows: a layer that does not load (the
// others still show), empty pages, zero-size clients, extreme zooms, and a
// randomised run of commands, zooms, resizes, scrolls, layer changes,
// renders and closes in any order, windows also closed from inside a paint
// (the frame closes the window when told the drawing time). Run under
// AddressSanitizer; every step must keep the windows consistent.
#include <cstdio>
#include <random>

#include "viewlib_fixture.h"

namespace {

class ViewHostile : public ViewTest {
 protected:
  std::string makeTiff(const std::string& name, int w, int h) {
    const std::string pbm = dir_ / (name + ".pbm");
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                               "black", "-draw", "line 0,0 " + std::to_string(w - 1) + "," + std::to_string(h - 1),
                               "-monochrome", pbm})
            .status != 0)
      return "";
    const std::string tif = dir_ / (name + ".tif");
    if (tarvex::test::runTool({"pnmtotiff", "-g4", pbm}, {.stdoutPath = tif}).status != 0) return "";
    return tif;
  }
};

// The window that the frame closes when it is told the drawing time.
HWND g_closeOnPaint = nullptr;

LRESULT closingFrameProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 2224 && wParam == 61 && g_closeOnPaint != nullptr) {
    HWND victim = g_closeOnPaint;
    g_closeOnPaint = nullptr;
    plat_ScriptMessageBox(IDNO);
    VIW_CloseWindow(victim, nullptr);
    return 0;
  }
  return viewtest::frameProc(w, message, wParam, lParam);
}

TEST_F(ViewHostile, LayerThatDoesNotLoadLeavesTheOthersShown) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string path = makeTiff("good", 100, 70);
  ASSERT_FALSE(path.empty());
  const auto ws = openWindows(open(path));
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  const viewtest::Capture before = shown(w);
  ASSERT_GE(viewtest::blackBox(before).x0, 0);
  // A raster layer whose file is gone, and one whose file is no raster.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "junk.tif", "II*\0junkjunkjunk"));
  for (const char* name : {"gone.tif", "junk.tif"}) {
    // Made without a file and appended, then pointed at its file, as a
    // layer of a page read from a list is before it is first shown.
    auto* bad = static_cast<ElsData*>(DOC_CreateLayer(name, nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(OBJ_InsertObject(w->currentPage, w->currentPage, bad), 0);
    const FileSpec spec = specOf(dir_ / name);
    std::snprintf(bad->file.directory, sizeof bad->file.directory, "%s", spec.directory);
    std::snprintf(bad->file.fileName, sizeof bad->file.fileName, "%s", spec.name);
    bad->file.referenceKind = DOC_REF_FILE;
    bad->loaded = 0;
  }
  ASSERT_EQ(VIW_UpdateWindow(w, 1042), 0);
  EXPECT_TRUE(shown(w) == before);
  ASSERT_EQ(VIW_UpdateWindow(w, 0), 0);
  EXPECT_TRUE(shown(w) == before);
}

TEST_F(ViewHostile, EmptyPageAndZeroSizeClient) {
  void* page = own(DOC_CreateNewPage());
  ASSERT_NE(page, nullptr);
  const auto ws = openWindows(page);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  const viewtest::Capture c = shown(w);
  for (uint32_t p : c.pixels) ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
  MoveWindow(hwndOf(w), 0, 0, 0, 0, TRUE);
  for (WPARAM cmd : {1125u, 1126u, 1134u, 1135u, 1130u, 1131u}) SendMessage(hwndOf(w), WM_COMMAND, cmd, 0);
  plat_DriverRunUntilIdle();
  int32_t moved = 5;
  EXPECT_EQ(VIW_ScrollBarAdjust(SB_HORZ, 1, 0, w, &moved), -1);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(VIW_ChangeWindow(hwndOf(w), w, 0, 0), -1);
  EXPECT_EQ(VIW_NewDocumentWindows(nullptr, page, 1), nullptr);
  EXPECT_EQ(VIW_NewDocumentWindows(client_, nullptr, 1), nullptr);
}

TEST_F(ViewHostile, RandomisedCommandsResizesAndCloses) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string a = makeTiff("a", 160, 100);
  const std::string b = makeTiff("b", 40, 300);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  void* docs[2] = {open(a), open(b)};
  ASSERT_NE(docs[0], nullptr);
  ASSERT_NE(docs[1], nullptr);
  SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(closingFrameProc));
  const WPARAM commands[] = {1125, 1126, 1127, 1128, 1129, 1130, 1131, 1134, 1135, 1136,
                             1326, 1328, 1330, 1331, 1334, 0,    4711};
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::vector<HWND> open;
  int closedInPaint = 0;
  for (int step = 0; step < 600; ++step) {
    // The windows still open (closes remove them).
    std::vector<HWND> live;
    for (HWND h : open)
      if (IsWindow(h)) live.push_back(h);
    open = live;
    if (open.empty() || pick(12) == 0) {
      const auto ws = openWindows(docs[pick(2)]);
      for (DocwinData* w : ws) open.push_back(hwndOf(w));
      continue;
    }
    HWND h = open[static_cast<size_t>(pick(static_cast<int>(open.size())))];
    switch (pick(12)) {
      case 0:
      case 1:
        SendMessage(h, WM_COMMAND, commands[pick(static_cast<int>(std::size(commands)))], 0);
        break;
      case 2: {
        const int sizes[] = {0, 1, 2, 17, 300, 900};
        MoveWindow(h, pick(50), pick(50), sizes[pick(6)], sizes[pick(6)], TRUE);
        break;
      }
      case 3:
        SendMessage(h, pick(2) ? WM_HSCROLL : WM_VSCROLL, static_cast<WPARAM>(pick(5)), 0);
        break;
      case 4:
        plat_ScriptMessageBox(pick(2) ? IDNO : IDCANCEL);
        SendMessage(h, WM_CLOSE, 0, 0);
        plat_CheckScripts();
        break;
      case 5:
        g_closeOnPaint = h;
        InvalidateRect(h, nullptr, FALSE);
        plat_DriverRunUntilIdle();
        if (!IsWindow(h)) ++closedInPaint;
        g_closeOnPaint = nullptr;
        plat_CheckScripts();
        break;
      case 6:
        SendMessage(h, WM_SIZE, 0, MAKELPARAM(pick(2000), pick(2000)));
        break;
      case 7: {
        // Layer changes through the view library's calls.
        void* list = VIW_NewDocumentWindows(client_, docs[pick(2)], 1);
        for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
          auto* n = static_cast<DocwinData*>(OBJ_ListGetObject(list, i));
          open.push_back(hwndOf(n));
          if (n->currentPage != nullptr) {
            VIW_NewLayer(n, n->currentPage, 2 + pick(7));
            void* last = DOC_GetLastUndeletedChild(n->currentPage);
            if (pick(2)) VIW_HideLayer(n, last);
            else VIW_ShowLayer(n, last);
          }
        }
        OBJ_DestroyObject(list);
        break;
      }
      case 8:
        VIW_TileStrips(client_, frame_);
        break;
      case 9:
        VIW_TileVerticalStrips(client_, frame_);
        break;
      default:
        break;
    }
    if (pick(3) == 0) plat_DriverRunUntilIdle();
  }
  plat_DriverRunUntilIdle();
  EXPECT_GT(closedInPaint, 0);
  // Every record the library holds belongs to a live window.
  int live = 0;
  for (HWND h : open) live += IsWindow(h) ? 1 : 0;
  EXPECT_EQ(viw_WindowCount(), live);
}

}  // namespace
