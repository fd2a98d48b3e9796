// Layer compare over a page of two bilevel raster layers made with netpbm
// (pbmmake, pnmpaste, pnmtotiff): the window in each compare mode against
// the pixels worked by hand, and the dialog: modes tried and cancelled, OK
// keeping a comparison with the edit layer off, a click on the mode already
// set, its remembered place, and no dialog without a document window.
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvexplat/controls.h"
#include "viewlib_fixture.h"

namespace {

using viewtest::Box;
using viewtest::Capture;

class LayerCompare : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    dlg_ResetState();
    MSG_SetFrameWnd(frame_);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted answers left unused";
    viw_RecordCalls(0);
    MSG_SetFrameWnd(nullptr);
    dlg_ResetState();
    cfg_ResetState();  // the preferences the dialogs stored are forgotten
    ViewTest::TearDown();
  }

  // A white 40 x 30 page with a black 10 x 10 square at (x, 5).
  std::string makeLayer(const std::string& name, int x) {
    const std::string white = dir_ / (name + "_w.pbm"), black = dir_ / (name + "_b.pbm");
    const std::string pasted = dir_ / (name + ".pbm"), out = dir_ / (name + ".tif");
    using tarvex::test::runTool;
    if (runTool({"pbmmake", "-white", "40", "30"}, {.stdoutPath = white}).status != 0) return "";
    if (runTool({"pbmmake", "-black", "10", "10"}, {.stdoutPath = black}).status != 0) return "";
    if (runTool({"pnmpaste", black, std::to_string(x), "5", white}, {.stdoutPath = pasted}).status != 0) return "";
    if (runTool({"pnmtotiff", "-g4", pasted}, {.stdoutPath = out}).status != 0) return "";
    return out;
  }

  // A window at 1:1 on the page of layer A (square at 5) with layer B
  // (square at 10) imported over it; B becomes the edit layer's stand-in:
  // a vector layer is added and made active.
  DocwinData* openTwoLayers() {
    const std::string a = makeLayer("a", 5), b = makeLayer("b", 10);
    if (a.empty() || b.empty()) return nullptr;
    void* root = open(a);
    if (root == nullptr) return nullptr;
    const auto ws = openWindows(root);
    if (ws.size() != 1) return nullptr;
    DocwinData* w = ws[0];
    const FileSpec spec = specOf(b);
    if (VIW_ImportElement(w, w->currentPage, nullptr, &spec, DOC_LAYER_RASTER, 0) != 0) return nullptr;
    SendMessage(hwndOf(w), WM_COMMAND, 1126, 0);
    SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwndOf(w)), 0);
    return w;
  }

  // The black pixels of a capture relative to the page's corner, as a set
  // of columns and rows; every other pixel must be white.
  static std::vector<std::pair<int, int>> blackAt(const Capture& c, int x0, int y0) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint32_t p = c.at(x, y);
        if (p == 0) out.emplace_back(x - x0, y - y0);
        else EXPECT_EQ(p, 0xFFFFFFu) << x << "," << y;
      }
    return out;
  }
  // Black where the column lies in one of the ranges, rows 5 to 14.
  static std::vector<std::pair<int, int>> expected(std::initializer_list<std::pair<int, int>> columns) {
    std::vector<std::pair<int, int>> out;
    for (int y = 5; y < 15; ++y)
      for (int x = 0; x < 40; ++x)
        for (const auto& [from, to] : columns)
          if (x >= from && x < to) out.emplace_back(x, y);
    return out;
  }

  static bool checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  static std::string text(HWND d, int id) {
    char t[512] = {};
    GetDlgItemText(d, id, t, sizeof t);
    return t;
  }
  static void pick(HWND d, int id) {
    CheckRadioButton(d, 5900, 5903, id);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
};

TEST_F(LayerCompare, WindowShowsEachModeAsWorkedByHand) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  DocwinData* w = openTwoLayers();
  ASSERT_NE(w, nullptr);
  // The page's corner: the merged squares start at column 5, row 5.
  w->compareMode = 2;
  VIW_UpdateWindow(w, 1042);
  const Box merged = viewtest::blackBox(shown(w));
  ASSERT_GE(merged.x0, 0);
  const int x0 = merged.x0 - 5, y0 = merged.y0 - 5;
  struct ModeCase {
    uint32_t mode;
    std::vector<std::pair<int, int>> black;
  };
  const ModeCase cases[] = {
      {1, expected({{10, 15}})},           // both black
      {2, expected({{5, 20}})},            // either black
      {3, expected({{5, 10}, {15, 20}})},  // one of them only
  };
  for (const ModeCase& c : cases) {
    w->compareMode = c.mode;
    VIW_UpdateWindow(w, 1042);
    EXPECT_EQ(blackAt(shown(w), x0, y0), c.black) << "mode " << c.mode;
  }
  // The normal view draws the layers over each other.
  w->compareMode = 0;
  VIW_UpdateWindow(w, 1042);
  EXPECT_EQ(blackAt(shown(w), x0, y0), expected({{5, 20}}));
}

TEST_F(LayerCompare, CancelPutsTheModeAndTheEditLayerBack) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  DocwinData* w = openTwoLayers();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(VIW_NewLayer(w, w->currentPage, 3), 0);
  void* edit = DOC_GetLastUndeletedChild(w->currentPage);
  DOC_SetViewProperty(w, w->currentPage, 18, reinterpret_cast<intptr_t>(edit));
  static DocwinData* window;
  window = w;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_TRUE(checked(d, 5900));
    EXPECT_EQ(text(d, 5904).substr(0, 6), "Notiz:");
    EXPECT_EQ(DOC_GetViewProperty(window, window->currentPage, 18), 0);
    pick(d, 5901);
    EXPECT_EQ(window->compareMode, 1u);
    EXPECT_EQ(text(d, 5904), "Zeige nur die Bereiche, welche gleich sind in allen Sichtbaren Ebenen");
    pick(d, 5903);
    EXPECT_EQ(window->compareMode, 3u);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("LayerCompare", steps, 1, nullptr);
  DLG_LayerCompare();
  EXPECT_EQ(w->compareMode, 0u);
  EXPECT_EQ(reinterpret_cast<void*>(DOC_GetViewProperty(w, w->currentPage, 18)), edit);
}

TEST_F(LayerCompare, OkKeepsTheComparisonAndTheEditLayerOff) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  DocwinData* w = openTwoLayers();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(VIW_NewLayer(w, w->currentPage, 3), 0);
  DOC_SetViewProperty(w, w->currentPage, 18, reinterpret_cast<intptr_t>(DOC_GetLastUndeletedChild(w->currentPage)));
  const PLAT_DIALOGSTEP first[] = {[](HWND d, void*) {
    pick(d, 5902);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("LayerCompare", first, 1, nullptr);
  DLG_LayerCompare();
  EXPECT_EQ(w->compareMode, 2u);
  EXPECT_EQ(DOC_GetViewProperty(w, w->currentPage, 18), 0);
  // Opened again: mode 2 checked, no note (no edit layer to switch off);
  // a click on the mode already set changes nothing and draws nothing.
  const PLAT_DIALOGSTEP second[] = {[](HWND d, void*) {
    EXPECT_TRUE(checked(d, 5902));
    EXPECT_EQ(text(d, 5904), "Verbinde Sichtbare Ebenen mit 'transparent' Farbe");
    viw_RecordCalls(1);
    pick(d, 5902);
    EXPECT_EQ(viw_RecordedCalls(nullptr, 0), 0);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("LayerCompare", second, 1, nullptr);
  DLG_LayerCompare();
  EXPECT_EQ(w->compareMode, 2u);
}

TEST_F(LayerCompare, RemembersItsPlaceOnlyWhileItFits) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  DocwinData* w = openTwoLayers();
  ASSERT_NE(w, nullptr);
  static RECT centred, placed;
  const PLAT_DIALOGSTEP look[] = {[](HWND d, void*) {
    GetWindowRect(d, &placed);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("LayerCompare", look, 1, nullptr);
  DLG_LayerCompare();
  centred = placed;
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  // Its place was kept when it closed.
  EXPECT_EQ(prefs->layerCompareWindowRect.x0, centred.left);
  EXPECT_EQ(prefs->layerCompareWindowRect.x1, centred.right);
  const int width = centred.right - centred.left, height = centred.bottom - centred.top;
  struct PlaceCase {
    MplRect stored;
    bool taken;
  };
  const PlaceCase cases[] = {
      {{30, 30 + width, 40, 40 + height}, true},
      {{30, 30 + width + 1, 40, 40 + height}, false},          // another width
      {{-width + 10, 10, 40, 40 + height}, false},             // too far left
  };
  for (const PlaceCase& c : cases) {
    prefs->layerCompareWindowRect = c.stored;
    plat_ScriptDialogSteps("LayerCompare", look, 1, nullptr);
    DLG_LayerCompare();
    if (c.taken) {
      EXPECT_EQ(placed.left, c.stored.x0);
      EXPECT_EQ(placed.top, c.stored.y0);
    } else {
      EXPECT_EQ(placed.left, centred.left);
      EXPECT_EQ(placed.top, centred.top);
    }
  }
}

TEST_F(LayerCompare, NoDialogWithoutADocumentWindow) {
  plat_RefuseNextDialog("LayerCompare");  // taken only if a dialog were made
  const int before = plat_MessageBoxCount();
  DLG_LayerCompare();
  EXPECT_EQ(plat_MessageBoxCount(), before);
  // A dialog that cannot be made is reported (and takes the refusal).
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmpaste");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_NE(openTwoLayers(), nullptr);
  DLG_LayerCompare();
  ASSERT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Fehler beim Ausführen der Dialogbox LayerCompare.");
}

TEST_F(LayerCompare, TheContentsWindowIsRefreshedEvenWithoutTheDialog) {
  plat_RefuseNextDialog("LayerCompare");
  ASSERT_NE(openTwoLayers(), nullptr);
  EXPECT_EQ(DLG_LayerCompare(), DLG_ContentsNotify(0, 0, 0, -3, 0));
}

}  // namespace
