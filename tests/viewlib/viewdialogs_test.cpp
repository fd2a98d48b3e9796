// The view library's dialogs over a document window on the headless screen:
// the select layer and measurement calibration dialogs, the raster resize
// dialog (limits, the kept ratio, units, the memory check) and the raster
// operations dialog (the map and display block it fills), and the page
// utility commands, which run with the values the page offers. Pages are
// TIFFs made by ImageMagick at known resolutions.
#include <cmath>

#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat/controls.h"
#include "viewlib_fixture.h"

namespace {

constexpr int kSelChange = 1;

class ViewDialogs : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    dlg_ResetState();
    calls_.clear();
  }
  void TearDown() override {
    tsl_SetUtilityOperation(nullptr);
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted answers left unused";
    dlg_ResetState();
    cfg_ResetState();  // the preferences the dialogs stored are forgotten
    ViewTest::TearDown();
  }

  // A bilevel page w x h pixels at the resolutions, with a black block.
  std::string makePage(int w, int h, const std::string& density, bool grey = false) {
    const std::string out = dir_ / ("page" + std::to_string(++pages_) + ".tif");
    std::vector<std::string> args = {"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                     "xc:white", "-fill", grey ? "gray50" : "black", "-draw", "rectangle 10,10 40,30"};
    if (grey)
      args.insert(args.end(), {"-colorspace", "Gray", "-depth", "8", "-type", "Grayscale"});
    else
      args.insert(args.end(), {"-monochrome", "-compress", "Group4"});
    args.insert(args.end(), {"-units", "PixelsPerInch", "-density", density, out});
    return tarvex::test::runTool(args).status == 0 ? out : "";
  }

  DocwinData* openPage(const std::string& path) {
    void* root = open(path);
    if (root == nullptr) return nullptr;
    const auto ws = openWindows(root);
    return ws.size() == 1 ? ws[0] : nullptr;
  }

  // Typed text taken over as the user leaves the field.
  static void typeInto(HWND dialog, int id, const char* text) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, 256), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    SetDlgItemText(dialog, id, text);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, 768), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, 512), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static void chooseUnit(HWND dialog, int combo, const char* name) {
    const LRESULT i = SendDlgItemMessage(dialog, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(name));
    ASSERT_GE(i, 0) << name;
    SendDlgItemMessage(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(combo, kSelChange), reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
  }
  static void spin(HWND dialog, int bar, int code) {
    SendMessage(dialog, WM_VSCROLL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, bar)));
  }
  static std::string text(HWND dialog, int id) {
    char t[256] = {};
    GetDlgItemText(dialog, id, t, sizeof t);
    return t;
  }
  static double number(HWND dialog, int id) { return QEL_OS_atof_intl(text(dialog, id).c_str(), nullptr); }

  // The page utilities as the view library ran them.
  struct Call {
    int32_t operation;
    MergeDocwinData record;
  };
  static std::vector<Call>& calls() { return calls_; }
  static int32_t recordUtility(MergeDocwinData* record, int32_t operation) {
    calls_.push_back({operation, *record});
    record->error = 1;  // stopped as by the user: nothing is reported
    return -1;
  }

  int pages_ = 0;
  static inline std::vector<Call> calls_;
};

// ---- Select layer ----

TEST_F(ViewDialogs, SelectLayerOffersOnlyTheLayersThatPass) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(120, 80, "100"));
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  void* raster = OBJ_GetFirstChild(page);
  ASSERT_NE(raster, nullptr);
  // Two empty vector layers: with skipping empty layers only the raster is
  // left, taken without a dialog.
  ASSERT_EQ(VIW_NewLayer(w, page, 3), 0);
  ASSERT_EQ(VIW_NewLayer(w, page, 3), 0);
  EXPECT_EQ(DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, 0, 1, 0), raster);
  // A line in a third layer: two pass, the user picks the second line.
  void* drawn = drawLine(w);
  ASSERT_NE(drawn, nullptr);
  static std::vector<std::string> listed;
  listed.clear();
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    const LRESULT n = SendDlgItemMessage(d, 5000, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char t[128] = {};
      SendDlgItemMessage(d, 5000, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
      listed.emplace_back(t);
    }
    EXPECT_EQ(text(d, IDOK), "&OK");
    EXPECT_EQ(text(d, 5001), "Ebene:");
    EXPECT_TRUE(plat_DriverPickLine(d, 5000, 1, TRUE));  // a double click ends it
  }};
  plat_ScriptDialogSteps("SelectLayer", steps, 1, nullptr);
  EXPECT_EQ(DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, 0, 1, 0), drawn);
  EXPECT_EQ(listed.size(), 2u);
  // Deleted layers never appear: with the line's layer deleted one is left.
  ACL_SetState(&static_cast<ElsData*>(drawn)->file, ACL_STATE_DELETED, 0);
  EXPECT_EQ(DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, 0, 1, 0), raster);
  // Cancel answers none.
  ACL_SetState(&static_cast<ElsData*>(drawn)->file, ACL_STATE_MODIFIED, 0);
  plat_ScriptDialog("SelectLayer", IDCANCEL);
  EXPECT_EQ(DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, 0, 1, 0), nullptr);
}

TEST_F(ViewDialogs, SelectLayerWithoutAQualifyingLayerSays361) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(120, 80, "100"));
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  // Only empty vector layers, the raster deleted.
  ASSERT_EQ(VIW_NewLayer(w, page, 3), 0);
  ACL_SetState(&static_cast<ElsData*>(OBJ_GetFirstChild(page))->file, ACL_STATE_DELETED, 0);
  const int before = plat_MessageBoxCount();
  EXPECT_EQ(DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, 0, 1, 0), nullptr);
  ASSERT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Keine Ebene für dieses Format gefunden");
}

// ---- Measurement calibration ----

struct CalibrationCase {
  const char* name;
  const char* typed;      // length typed, or null for "Neuladen"
  const char* unitTyped;
  int32_t result;
  double length;
  const char* unit;
};

class Calibration : public ViewDialogs, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(Calibration, EndsAsTyped) {
  const CalibrationCase& c = GetParam();
  MeasureValue measured{MPL_UNIT_MM, 42.0};
  double calibrated = 3.0;
  char unit[21] = "alt";
  static const CalibrationCase* current;
  current = &c;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(text(d, 5301), "42");
    EXPECT_EQ(text(d, 5302), "mm");
    EXPECT_EQ(text(d, 5304), "3");
    EXPECT_EQ(text(d, 5305), "alt");
    EXPECT_EQ(text(d, 5307), "Neuladen");
    if (current->typed == nullptr) {
      SendMessage(d, WM_COMMAND, 5307, 0);
      return;
    }
    // Zero keeps the dialog open; so does text that is no number.
    SetDlgItemText(d, 5304, "0");
    SendMessage(d, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(d));
    SetDlgItemText(d, 5304, "Zwölf");
    SendMessage(d, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(d));
    SetFocus(GetDlgItem(d, 5305));
    SetDlgItemText(d, 5305, "");
    plat_DriverType(current->unitTyped);
  }, [](HWND d, void*) {
    SetDlgItemText(d, 5304, current->typed);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("MEASUREMENTCALIBRATE", steps, c.typed == nullptr ? 1 : 2, nullptr);
  EXPECT_EQ(DLG_MeasurementCalibrateDialog(nullptr, &measured, &calibrated, unit), c.result);
  EXPECT_DOUBLE_EQ(calibrated, c.length);
  EXPECT_STREQ(unit, c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Calibration,
    ::testing::Values(CalibrationCase{"TwelveAndAHalf", "12.5", "Fuss", 1, 12.5, "Fuss"},
                      CalibrationCase{"Reset", nullptr, nullptr, 1, 0.0, ""},
                      CalibrationCase{"LongUnitCutAtTheEditLimit", "7", "abcdefghijklmnopqrstuvwxyz1234", 1, 7.0,
                                      "abcdefghijklmnop"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewDialogs, CalibrationCancelAndRefusal) {
  MeasureValue measured{MPL_UNIT_INCH, 2.0};
  double calibrated = 5.0;
  char unit[21] = "x";
  plat_ScriptDialog("MEASUREMENTCALIBRATE", IDCANCEL);
  EXPECT_EQ(DLG_MeasurementCalibrateDialog(nullptr, &measured, &calibrated, unit), 0);
  EXPECT_EQ(calibrated, 5.0);
  plat_RefuseNextDialog("MEASUREMENTCALIBRATE");
  EXPECT_EQ(DLG_MeasurementCalibrateDialog(nullptr, &measured, &calibrated, unit), 2529);
}

// ---- Raster resize ----

TEST_F(ViewDialogs, ResizeKeepsTheRatioConvertsUnitsAndLimits) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // 1000 x 1250 pixels at 100 dpi: 10 x 12.5 inch.
  DocwinData* w = openPage(makePage(1000, 1250, "100"));
  ASSERT_NE(w, nullptr);
  tsl_SetUtilityOperation(recordUtility);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(IsDlgButtonChecked(d, 4616), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 4602)));
    // A unit chosen in one combo converts all four values.
    chooseUnit(d, 4603, "mm");
    EXPECT_NEAR(number(d, 4602), 254.0, 1e-9);
    EXPECT_NEAR(number(d, 4606), 317.5, 1e-9);
    EXPECT_NEAR(number(d, 4610), 254.0, 1e-9);
    EXPECT_NEAR(number(d, 4614), 317.5, 1e-9);
    chooseUnit(d, 4611, "in");
    EXPECT_NEAR(number(d, 4602), 10.0, 1e-9);
    // Limits: at most 64000 pixels wide (64 x 10 inch), at least 1 %.
    // (The edit keeps the text as typed; the value taken shows in new Y.)
    typeInto(d, 4610, "100000");
    EXPECT_NEAR(number(d, 4614), 800.0, 1e-9);
    typeInto(d, 4610, "0.0001");
    EXPECT_NEAR(number(d, 4614), 0.125, 1e-9);
    // In dots a spin steps real pixels (the layer's 100 dpi) and new Y
    // follows the ratio.
    typeInto(d, 4610, "20");
    EXPECT_NEAR(number(d, 4614), 25.0, 1e-9);
    chooseUnit(d, 4611, "Punkte");
    EXPECT_NEAR(number(d, 4610), 2000.0, 1e-6);
    spin(d, 4609, SB_LINEUP);
    EXPECT_NEAR(number(d, 4610), 2001.0, 1e-6);
    EXPECT_NEAR(number(d, 4614), 2501.25, 1e-6);
    spin(d, 4609, SB_LINEDOWN);
    EXPECT_NEAR(number(d, 4614), 2500.0, 1e-6);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("RASTERRESIZE", steps, 1, nullptr);
  EXPECT_EQ(DLG_RasterResizeDialog(w), 0);  // the stand-in stops as the user would
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].operation, 2);
  // Rasterising takes the vertical factor as the record's x scale and the
  // horizontal-to-vertical ratio as its y scale, at the layer's resolution.
  EXPECT_NEAR(calls()[0].record.xScale, 2.0, 1e-9);
  EXPECT_NEAR(calls()[0].record.yScale, 1.0, 1e-9);
  EXPECT_EQ(calls()[0].record.xResolution, 100);
  EXPECT_EQ(calls()[0].record.yResolution, 100);
}

TEST_F(ViewDialogs, ResizeWithoutTheRatioLimitsEachValue) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // 200 x 200 pixels at 200 dpi: one inch square.
  DocwinData* w = openPage(makePage(200, 200, "200"));
  ASSERT_NE(w, nullptr);
  tsl_SetUtilityOperation(recordUtility);
  static const char* typedY;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    chooseUnit(d, 4603, "in");
    CheckDlgButton(d, 4616, BST_UNCHECKED);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(4616, 0), reinterpret_cast<LPARAM>(GetDlgItem(d, 4616)));
    typeInto(d, 4610, "2");
    EXPECT_NEAR(number(d, 4614), 1.0, 1e-9);  // not followed
    typeInto(d, 4614, typedY);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  // The factors 320 and 2500 of a 200-pixel page are held to 100; the
  // minimum is two pixels (1 % would be less).
  for (const char* y : {"1000", "0"}) {
    typedY = y;
    plat_ScriptDialogSteps("RASTERRESIZE", steps, 1, nullptr);
    EXPECT_EQ(DLG_RasterResizeDialog(w), 0);
  }
  ASSERT_EQ(calls().size(), 2u);
  // The vertical factor (x scale) and the horizontal one over it (y scale).
  EXPECT_NEAR(calls()[0].record.xScale, 100.0, 1e-9);
  EXPECT_NEAR(calls()[0].record.yScale, 2.0 / 100.0, 1e-9);
  EXPECT_NEAR(calls()[1].record.xScale, 0.01, 1e-9);
  EXPECT_NEAR(calls()[1].record.yScale, 2.0 / 0.01, 1e-9);
  // Cancel changes nothing.
  plat_ScriptDialog("RASTERRESIZE", IDCANCEL);
  EXPECT_EQ(DLG_RasterResizeDialog(w), -1);
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(ViewDialogs, ResizeRefusedByTheMemoryCheckShowsNoDialog) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(100, 100, "100"));
  ASSERT_NE(w, nullptr);
  SystemPrefs* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const auto saved = prefs->lowMemoryWarningThr;
  prefs->lowMemoryWarningThr = 0x7FFFFFFF;
  plat_ScriptMessageBox(IDNO);
  // Were the dialog made, the refusal would make it fail (-1).
  plat_RefuseNextDialog("RASTERRESIZE");
  EXPECT_EQ(DLG_RasterResizeDialog(w), 0);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Wollen Sie Fortfahren?"), std::string::npos);
  prefs->lowMemoryWarningThr = saved;
  EXPECT_EQ(DLG_RasterResizeDialog(w), -1);  // the refusal is taken now
}

TEST_F(ViewDialogs, BothDialogsRefuseAPageWithoutARasterLayer) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(100, 100, "100"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(TSL_SetViewProperty(w, w->currentPage, 19, 0), 0);
  EXPECT_EQ(DLG_RasterResizeDialog(w), -1);
  MapRecord map{};
  DisplayBlock display{};
  RasterOperationsRequest request{w, &map, &display};
  EXPECT_EQ(DLG_RasterOperationsDialog(&w->guiRef, &request), -1);
  EXPECT_EQ(DLG_RasterResizeDialog(nullptr), -1);
  EXPECT_EQ(DLG_RasterOperationsDialog(nullptr, &request), -1);
}

// ---- Raster operations ----

TEST_F(ViewDialogs, OperationsFillTheMapAndDisplayBlock) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(300, 200, "300x200"));
  ASSERT_NE(w, nullptr);
  MapRecord map{};
  DisplayBlock display{};
  display.dspSample = 7;
  RasterOperationsRequest request{w, &map, &display};
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(IsDlgButtonChecked(d, 4501), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 4516), BST_UNCHECKED);  // 300 and 200 differ
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 4506)));      // two colours
    chooseUnit(d, 4511, "dpi");
    EXPECT_NEAR(number(d, 4510), 300.0, 1e-9);
    EXPECT_NEAR(number(d, 4514), 200.0, 1e-9);
    EXPECT_TRUE(plat_DriverClickControl(d, 4502));  // "90° links"
    EXPECT_TRUE(plat_DriverClickControl(d, 4505));
    EXPECT_TRUE(plat_DriverClickControl(d, 4506));
  }, [](HWND d, void*) {
    typeInto(d, 4510, "150");
    typeInto(d, 4514, "150");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("RasterOperations", steps, 2, nullptr);
  EXPECT_EQ(DLG_RasterOperationsDialog(&w->guiRef, &request), 0);
  EXPECT_EQ(MPL_GetXres(&map), 150);
  EXPECT_EQ(MPL_GetYres(&map), 150);
  const MapRecord* m = reinterpret_cast<const MapRecord*>(
      TSL_GetViewProperty(w, reinterpret_cast<void*>(TSL_GetViewProperty(w, w->currentPage, 19)), 24));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(MPL_GetCOMPRotation(m), 0);
  // Worked by hand: a quarter turn is odd, so ratio = Yn / (Xm x (Xn / Ym))
  // = 150 / (300 x 0.75) = 2/3 and scale = Xn / P.
  EXPECT_EQ(display.dspRotation, 1);
  EXPECT_FLOAT_EQ(display.dspAspect, 150.0f / (300.0f * (150.0f / 200.0f)));
  EXPECT_FLOAT_EQ(display.dspScale, 150.0f / static_cast<float>(MPL_GetPAGEres(m)));
  EXPECT_EQ(display.dspMirror, 4);
  EXPECT_EQ(display.dspNegative, 1);
  EXPECT_EQ(display.dspSample, 100);
}

TEST_F(ViewDialogs, OperationsRefuseResolutionsOutOfRangeAndKeepXAndYEqual) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(300, 300, "300"));
  ASSERT_NE(w, nullptr);
  MapRecord map{};
  DisplayBlock display{};
  RasterOperationsRequest request{w, &map, &display};
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(IsDlgButtonChecked(d, 4516), BST_CHECKED);
    chooseUnit(d, 4511, "dpi");
    typeInto(d, 4510, "200");
    EXPECT_NEAR(number(d, 4514), 200.0, 1e-9);
    for (const char* bad : {"5", "4500"}) {
      typeInto(d, 4510, bad);
      const int before = plat_MessageBoxCount();
      SendMessage(d, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(IsWindow(d)) << bad;
      ASSERT_EQ(plat_MessageBoxCount(), before + 1) << bad;
      EXPECT_STREQ(plat_LastMessageBoxText(0), "Auflösung muß zwischen 10 und 4000 sein.");
    }
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("RasterOperations", steps, 1, nullptr);
  EXPECT_EQ(DLG_RasterOperationsDialog(&w->guiRef, &request), -1);
}

TEST_F(ViewDialogs, OperationsDisableNegativeForMoreThanTwoColours) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(64, 64, "100", true));
  ASSERT_NE(w, nullptr);
  MapRecord map{};
  DisplayBlock display{};
  RasterOperationsRequest request{w, &map, &display};
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 4506)));
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("RasterOperations", steps, 1, nullptr);
  EXPECT_EQ(DLG_RasterOperationsDialog(&w->guiRef, &request), -1);
}

// ---- The page utility commands ----

TEST_F(ViewDialogs, PageUtilityCommandsRunWithThePagesValues) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(200, 160, "150x120"));
  ASSERT_NE(w, nullptr);
  tsl_SetUtilityOperation(recordUtility);
  HWND child = hwndOf(w);
  for (WPARAM command : {1326, 1328, 1330, 1331, 1334}) SendMessage(child, WM_COMMAND, command, 0);
  ASSERT_EQ(calls().size(), 5u);
  EXPECT_EQ(calls()[0].operation, 4);
  EXPECT_EQ(calls()[0].record.despeckleSize, 7);  // "Despeckle size"
  EXPECT_EQ(calls()[1].operation, 3);
  EXPECT_TRUE(std::isfinite(calls()[1].record.angle));
  EXPECT_EQ(calls()[2].operation, 5);
  EXPECT_LT(calls()[2].record.cropRect.x0, calls()[2].record.cropRect.x1);  // the block's ink
  EXPECT_EQ(calls()[3].operation, 2);
  EXPECT_EQ(calls()[3].record.xResolution, 150);
  EXPECT_EQ(calls()[3].record.yResolution, 120);
  EXPECT_EQ(calls()[4].operation, 1);
}

}  // namespace

namespace {

// The view library's own command opens the raster operations dialog and
// shows the page as it filled the map and display block.
TEST_F(ViewDialogs, OperationsCommandAppliesTheMapAndDisplay) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(300, 200, "300x200"));
  ASSERT_NE(w, nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_TRUE(plat_DriverClickControl(d, 4504));  // 180
    EXPECT_TRUE(plat_DriverClickControl(d, 4505));  // "Spiegeln"
  }, [](HWND d, void*) {
    chooseUnit(d, 4511, "dpi");
    typeInto(d, 4510, "150");
    typeInto(d, 4514, "100");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("RasterOperations", steps, 2, nullptr);
  EXPECT_EQ(SendMessage(hwndOf(w), WM_COMMAND, 1329, 0), 1);
  void* base = reinterpret_cast<void*>(TSL_GetViewProperty(w, w->currentPage, 19));
  const auto* map = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(w, base, 24));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(MPL_GetXres(map), 150);
  EXPECT_EQ(MPL_GetYres(map), 100);
  const DisplayBlock& d = pageView(w)->display;
  EXPECT_EQ(d.dspRotation, 2);
  EXPECT_EQ(d.dspMirror, 4);
  EXPECT_EQ(d.dspSample, 100);
  // Cancel changes nothing.
  plat_ScriptDialog("RasterOperations", IDCANCEL);
  EXPECT_EQ(SendMessage(hwndOf(w), WM_COMMAND, 1329, 0), 0);
  EXPECT_EQ(MPL_GetXres(map), 150);
}

}  // namespace

namespace {

// The rights a command needs: bit 17 ("Ändern") for changeable layers and
// command 1220, bit 14 for command 1212.
struct RightsCase {
  const char* name;
  uint32_t rasterRights;
  uint32_t vectorRights;
  int32_t changeable;
  int32_t command;
  int expected;  // 0 the raster, 1 the vector layer, -1 none
};

class SelectLayerRights : public ViewDialogs, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(SelectLayerRights, OnlyTheLayerWithTheRightIsTaken) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const RightsCase& c = GetParam();
  DocwinData* w = openPage(makePage(120, 80, "100"));
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  auto* raster = static_cast<ElsData*>(OBJ_GetFirstChild(page));
  void* vector = drawLine(w);
  ASSERT_NE(vector, nullptr);
  // Every other layer of the page (the empty edit layer) is deleted.
  for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l))
    if (l != raster && l != vector) ACL_SetState(&static_cast<ElsData*>(l)->file, ACL_STATE_DELETED, 0);
  constexpr uint32_t kBits = (1u << 17) | (1u << 14);
  raster->permissions = (raster->permissions & ~kBits) | c.rasterRights;
  static_cast<ElsData*>(vector)->permissions = (static_cast<ElsData*>(vector)->permissions & ~kBits) | c.vectorRights;
  const int before = plat_MessageBoxCount();
  void* chosen = DLG_SelectLayer(&w->guiRef, page, 798, 483, 189, c.changeable, 0, c.command);
  EXPECT_EQ(chosen, c.expected == 0 ? static_cast<void*>(raster) : c.expected == 1 ? vector : nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), before + (c.expected < 0 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectLayerRights,
    ::testing::Values(RightsCase{"ChangeableTakesTheChangeRight", 0, 1u << 17, 1, 0, 1},
                      RightsCase{"Command1212TakesBit14", 1u << 14, 1u << 17, 0, 1212, 0},
                      RightsCase{"Command1220TakesBit17", 1u << 14, 1u << 17, 0, 1220, 1},
                      RightsCase{"NoneWithTheRight", 0, 0, 1, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example: 8000 x 10000 pixels at 400 dpi, 20 x 25 inch. The
// width may grow 8 times (to 64000 pixels), the length 50 times; neither
// below 1 %.
TEST_F(ViewDialogs, ResizeLimitsOfALargePage) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  const std::string pbm = dir_ / "large.pbm", tif = dir_ / "large.tif";
  ASSERT_EQ(tarvex::test::runTool({"pbmmake", "-white", "8000", "10000"}, {.stdoutPath = pbm}).status, 0);
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "400", "-yresolution", "400", pbm},
                                  {.stdoutPath = tif})
                .status,
            0);
  DocwinData* w = openPage(tif);
  ASSERT_NE(w, nullptr);
  tsl_SetUtilityOperation(recordUtility);
  static const char* typed[2];
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    chooseUnit(d, 4603, "in");
    EXPECT_NEAR(number(d, 4602), 20.0, 1e-9);
    EXPECT_NEAR(number(d, 4606), 25.0, 1e-9);
    CheckDlgButton(d, 4616, BST_UNCHECKED);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(4616, 0), reinterpret_cast<LPARAM>(GetDlgItem(d, 4616)));
    typeInto(d, 4610, typed[0]);
    typeInto(d, 4614, typed[1]);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  struct Case {
    const char* x;
    const char* y;
    double xScale, yScale;  // the vertical factor, the horizontal factor over it
  };
  // 160 inch and 1250 inch at most; 0.2 and 0.25 inch at least; text that
  // is no number reads as 0, held to the least.
  const Case cases[] = {
      {"1000", "100000", 50.0, 8.0 / 50.0}, {"0", "0.001", 0.01, 1.0}, {"zwanzig", "25", 1.0, 0.01}};
  for (const Case& c : cases) {
    typed[0] = c.x;
    typed[1] = c.y;
    calls().clear();
    plat_ScriptDialogSteps("RASTERRESIZE", steps, 1, nullptr);
    EXPECT_EQ(DLG_RasterResizeDialog(w), 0);
    ASSERT_EQ(calls().size(), 1u) << c.x;
    EXPECT_NEAR(calls()[0].record.xScale, c.xScale, 1e-9) << c.x;
    EXPECT_NEAR(calls()[0].record.yScale, c.yScale, 1e-9) << c.y;
  }
}

// A map turned three quarters opens with "90° rechts"; OK stores no turn
// of the display, "0" one quarter turn.
TEST_F(ViewDialogs, OperationsCountTurnsFromTheComponentRotation) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openPage(makePage(120, 80, "100"));
  ASSERT_NE(w, nullptr);
  void* base = reinterpret_cast<void*>(TSL_GetViewProperty(w, w->currentPage, 19));
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(w, base, 24));
  ASSERT_NE(map, nullptr);
  map->compRotation = 3;
  ASSERT_EQ(MPL_GetCOMPRotation(map), 3);
  for (int radio : {0, 4501}) {
    static int chosen;
    chosen = radio;
    MapRecord out{};
    DisplayBlock display{};
    RasterOperationsRequest request{w, &out, &display};
    const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
      EXPECT_EQ(IsDlgButtonChecked(d, 4503), BST_CHECKED);
      if (chosen != 0) EXPECT_TRUE(plat_DriverClickControl(d, chosen));
    }, [](HWND d, void*) { SendMessage(d, WM_COMMAND, IDOK, 0); }};
    plat_ScriptDialogSteps("RasterOperations", steps, 2, nullptr);
    EXPECT_EQ(DLG_RasterOperationsDialog(&w->guiRef, &request), 0);
    EXPECT_EQ(display.dspRotation, radio == 0 ? 0 : 1);
  }
}

}  // namespace
