// The view options and custom zoom dialogs over document windows on the
// headless screen, and the applying of their settings: the defaults stored
// at once ("&Speichern", read back by crudini) or not at all (nothing
// changed), the zoom slider and field, rotation, the redraw hints each
// change asks of the view library, the frame's colour message in fast-load
// mode, "alle Seiten" and "alle Fenster", and hand-edited "View" values.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat/controls.h"
#include "viewlib_fixture.h"

namespace {

class ViewOptions : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    dlg_ResetState();
    MSG_SetFrameWnd(frame_);
  }
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted answers left unused";
    viw_RecordCalls(0);
    while (CFG_GetNumInWorkspace() > 0) {
      void* entry = nullptr;
      CFG_GetDocument(0, &entry, nullptr);
      CFG_RemoveDocumentFromWorkspace(entry, 0);
    }
    MSG_SetFrameWnd(nullptr);
    dlg_ResetState();
    // The preferences the dialogs stored are forgotten.
    cfg_ResetState();
    ViewTest::TearDown();
  }

  // A bilevel page (or pages) made by ImageMagick at the resolution.
  std::string makePage(int w, int h, int dpi, int pages = 1) {
    const std::string out = dir_ / ("page" + std::to_string(++made_) + ".tif");
    std::vector<std::string> args = {"/usr/bin/convert"};
    for (int i = 0; i < pages; ++i)
      args.insert(args.end(), {"-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill", "black",
                               "-draw", "rectangle 5,5 20,20"});
    args.insert(args.end(), {"-monochrome", "-compress", "Group4", "-units", "PixelsPerInch", "-density",
                             std::to_string(dpi), out});
    return tarvex::test::runTool(args).status == 0 ? out : "";
  }

  // A document in the workspace (which owns it) shown in one window.
  DocwinData* openInWorkspace(const std::string& path) {
    const FileSpec spec = specOf(path);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (storage == nullptr) return nullptr;
    void* root = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    OBJ_DestroyObject(storage);
    if (root == nullptr || CFG_AddToWorkspace(root) != 0) return nullptr;
    const auto ws = openWindows(root);
    return ws.empty() ? nullptr : ws[0];
  }

  static void activate(DocwinData* w) {
    SendMessage(GetParent(hwndOf(w)), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwndOf(w)), 0);
  }

  static std::string text(HWND dialog, int id) {
    char t[256] = {};
    GetDlgItemText(dialog, id, t, sizeof t);
    return t;
  }
  static bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
  static int sliderPos(HWND dialog) { return GetScrollPos(GetDlgItem(dialog, 3313), SB_CTL); }
  static void slide(HWND dialog, int code) {
    SendMessage(dialog, WM_VSCROLL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 3313)));
  }
  static void typeZoom(HWND dialog, const char* percent) {
    SetDlgItemText(dialog, 3314, percent);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(3314, 0x300), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 3314)));
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(3314, 0x200), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 3314)));
  }
  // A click as the user's: a radio button checks itself and clears the
  // others of its group, a check box toggles.
  static void click(HWND dialog, int id) {
    static constexpr std::pair<int, int> kGroups[] = {{3303, 3306}, {3307, 3312}, {3371, 3372}};
    bool radio = false;
    for (const auto& [first, last] : kGroups)
      if (id >= first && id <= last) {
        CheckRadioButton(dialog, first, last, id);
        radio = true;
      }
    if (!radio) CheckDlgButton(dialog, id, checked(dialog, id) ? BST_UNCHECKED : BST_CHECKED);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  std::vector<ViwCall> recorded() {
    std::vector<ViwCall> out(static_cast<size_t>(viw_RecordedCalls(nullptr, 0)));
    viw_RecordedCalls(out.data(), static_cast<int32_t>(out.size()));
    return out;
  }

  int made_ = 0;
};

// ---- Without a document window: the defaults ----

TEST_F(ViewOptions, SaveWritesTheDefaultsAtOnce) {
  TARVEX_REQUIRE_TOOL("crudini");
  MSG_SetFrameWnd(nullptr);  // no document window
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(text(d, 1), "&OK");
    click(d, 3311);  // "1:1"
    SendMessage(d, WM_COMMAND, 3363, 0);
    EXPECT_TRUE(IsWindow(d));  // it stays
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(nullptr, 0), 0);
  const auto r = tarvex::test::runTool({"crudini", "--get", dir_ / "TARVEX.INI", "View", "Scale Mode"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "0");
}

TEST_F(ViewOptions, AutomationWithoutAScriptChangesNothing) {
  MSG_SetFrameWnd(nullptr);
  auto* p = static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  ASSERT_NE(p, nullptr);
  const ViewEditPrefs before = *p;
  EXPECT_EQ(DLG_ViewPrefs(nullptr, 0), 0);  // the default button: OK
  EXPECT_EQ(std::memcmp(&before, p, sizeof before), 0);
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "TARVEX.INI").find("Scale Mode") == std::string::npos);
}

TEST_F(ViewOptions, SliderAndFieldFollowEachOther) {
  MSG_SetFrameWnd(nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    SetScrollPos(GetDlgItem(d, 3313), SB_CTL, 501, FALSE);
    slide(d, SB_LINEUP);
    EXPECT_EQ(sliderPos(d), 500);
    EXPECT_EQ(text(d, 3314), "100");
    EXPECT_TRUE(checked(d, 3311));
    slide(d, SB_LINEUP);  // 100.93 %, shown without decimals
    EXPECT_EQ(text(d, 3314), "100");
    EXPECT_TRUE(checked(d, 3312));
    typeZoom(d, "250");
    EXPECT_TRUE(checked(d, 3312));
    EXPECT_EQ(sliderPos(d), 401);
    typeZoom(d, "50");
    EXPECT_EQ(sliderPos(d), 576);
    SetScrollPos(GetDlgItem(d, 3313), SB_CTL, 1000, FALSE);
    slide(d, SB_LINEUP);
    EXPECT_EQ(text(d, 3314), "1.01");
    SetScrollPos(GetDlgItem(d, 3313), SB_CTL, 0, FALSE);
    slide(d, SB_LINEUP);  // no step beyond the end
    EXPECT_EQ(sliderPos(d), 0);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(nullptr, 0), 0);
}

// Hand-edited "View" values load within the limits and are stored within
// them.
struct BadValue {
  const char* name;
  const char* key;
  const char* value;
};

class ViewOptionsBadInput : public ViewOptions, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ViewOptionsBadInput, LoadsAndStoresWithinTheLimits) {
  TARVEX_REQUIRE_TOOL("crudini");
  const BadValue& b = GetParam();
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "TARVEX.INI", std::string("[View]\nScale Mode=7\n") + b.key + "=" +
                                                               b.value + "\n"));
  plat_ProfileFlush();
  cfg_ResetState();
  MSG_SetFrameWnd(nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    const double zoom = std::atof(text(d, 3314).c_str());
    EXPECT_GE(zoom, 1.0);
    EXPECT_LE(zoom, 10000.0);
    const double step = std::atof(text(d, 3329).c_str());
    EXPECT_GE(step, 0.1);
    EXPECT_LE(step, 100.0);
    EXPECT_GE(SendDlgItemMessage(d, 3326, CB_GETCURSEL, 0, 0), 0);
    SendMessage(d, WM_COMMAND, 3363, 0);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(nullptr, 0), 0);
  const auto* p = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::isfinite(p->scale));
  EXPECT_GE(p->scale, 0.01f);
  EXPECT_LE(p->scale, 100.0f);
  EXPECT_GE(p->scrollStep, 0.001f);
  EXPECT_LE(p->scrollStep, 1.0f);
  EXPECT_GE(p->rastColor, 0);
  EXPECT_LE(p->rastColor, 15);
  EXPECT_LE(p->gridSize.unit, static_cast<uint32_t>(MPL_UNIT_CUSTOM3));
  EXPECT_TRUE(std::isfinite(p->gridSize.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewOptionsBadInput,
                         ::testing::Values(BadValue{"ScaleNotANumber", "Scale", "nan"},
                                           BadValue{"NegativeScale", "Scale", "-3"},
                                           BadValue{"HugeScale", "Scale", "1e30"},
                                           BadValue{"ScrollStepTooLarge", "Scroll Step", "7"},
                                           BadValue{"ScrollStepNegative", "Scroll Step", "-1"},
                                           BadValue{"UnknownRasterColour", "RastColor", "99"},
                                           BadValue{"GridSizeBadUnit", "Grid Size", "77 2.5"},
                                           BadValue{"TextThatIsNoNumber", "Scale", "groß"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- With a document window ----

TEST_F(ViewOptions, PageWithoutLayersIsRefused) {
  // A new document of one empty page, shown in a window.
  void* document = own(DOC_CreateNewDocument());
  ASSERT_NE(document, nullptr);
  void* page = DOC_CreateNewPage();
  ASSERT_NE(page, nullptr);
  OBJ_InsertObject(document, document, page);
  const auto ws = openWindows(document);
  ASSERT_EQ(ws.size(), 1u);
  DocwinData* w = ws[0];
  activate(w);
  ASSERT_EQ(COM_GetActiveDocwin(), w);
  // The window gives an empty page a layer to draw on: take it away.
  DOC_SetViewProperty(w, page, 18, 0);
  DOC_SetViewProperty(w, page, 19, 0);
  while (void* layer = OBJ_GetFirstChild(page)) OBJ_DestroyObject(OBJ_RemoveObject(layer));
  ASSERT_EQ(OBJ_GetFirstChild(w->currentPage), nullptr);
  for (int zoom = 0; zoom < 2; ++zoom) {
    const int before = plat_MessageBoxCount();
    EXPECT_EQ(zoom == 0 ? DLG_ViewPrefs(&w->guiRef, 0) : DLG_ZoomCustom(&w->guiRef), -1);
    ASSERT_EQ(plat_MessageBoxCount(), before + 1);
    EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Kann keine Ansichtoptionen setzen."), std::string::npos);
  }
}

TEST_F(ViewOptions, RotationOf270ShowsNinetyLeftAndOkKeepsIt) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(100, 80, 100));
  ASSERT_NE(w, nullptr);
  activate(w);
  pageView(w)->display.dspRotation = 3;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_TRUE(checked(d, 3306));
    char caption[128] = {};
    GetWindowText(d, caption, sizeof caption);
    EXPECT_STREQ(caption, "Ansichts Optionen");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(&w->guiRef, 0), 0);
  EXPECT_EQ(pageView(w)->display.dspRotation, 3);
}

// Each change asks its redraw of the view library (later entries win).
struct HintCase {
  const char* name;
  int control;
  int32_t hint;
  bool colours;
};

class ViewOptionsHints : public ViewOptions, public ::testing::WithParamInterface<HintCase> {};

TEST_P(ViewOptionsHints, RefreshUsesTheHintOfTheChange) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const HintCase& c = GetParam();
  DocwinData* w = openInWorkspace(makePage(100, 80, 100));
  ASSERT_NE(w, nullptr);
  activate(w);
  static int control;
  control = c.control;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, control);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  viw_RecordCalls(1);
  EXPECT_EQ(DLG_ViewPrefs(&w->guiRef, 0), 0);
  const auto calls = recorded();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().kind, 1);
  EXPECT_EQ(calls.back().window, w);
  EXPECT_EQ(calls.back().value, c.hint);
  bool colours = false;
  for (const ViwCall& k : calls) colours = colours || k.kind == 2;
  EXPECT_EQ(colours, c.colours);
  if (c.control == 3315) EXPECT_EQ(plat_ScrollBarShown(hwndOf(w), SB_HORZ), pageView(w)->horzBar != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewOptionsHints,
                         ::testing::Values(HintCase{"Mirror", 3323, 1035, false},
                                           HintCase{"Sample", 3321, 1045, false},
                                           HintCase{"Invert", 3322, 1036, true},
                                           HintCase{"HorizontalBarOnly", 3315, 0, false},
                                           HintCase{"Hotspots", 3317, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewOptions, FastLoadTellsTheOwnerOfTheColourChange) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(100, 80, 100, 2));
  ASSERT_NE(w, nullptr);
  activate(w);
  auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int32_t saved = system->optMode;
  system->optMode = 0x10;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, 3305);  // 180°
    SendMessage(d, WM_COMMAND, 3362, 0);  // "alle Seiten"
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  GuiRef owner{nullptr, frame_, 0, 0};
  EXPECT_EQ(DLG_ViewPrefs(&owner, 0), 0);
  system->optMode = saved;
  plat_DriverRunUntilIdle();
  bool told = false;
  for (const auto& m : viewtest::frameMessages()) told = told || m.code == 70;
  EXPECT_TRUE(told);
}

TEST_F(ViewOptions, AllPagesGivesANeverShownPageItsOwnView) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(100, 80, 100, 3));
  ASSERT_NE(w, nullptr);
  activate(w);
  void* second = DOC_GetNextPage(w->currentPage, 1);
  ASSERT_NE(second, nullptr);
  void* third = DOC_GetNextPage(second, 1);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(DOC_GetView(w, third), nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, 3304);  // 90° rechts
    click(d, 3312);
    typeZoom(d, "150");
    click(d, 3350 - 2);  // "am Gitter einrasten" stays on this page
    SendMessage(d, WM_COMMAND, 3362, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(&w->guiRef, 0), 0);
  EXPECT_EQ(pageView(w)->display.dspRotation, 1);
  for (void* page : {second, third}) {
    auto* v = static_cast<PageViewData*>(DOC_GetView(w, page));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->display.dspRotation, 1);
    // The factor zoom (taken by the document manager as a scale of its own)
    // at 150 % of the page's 100 dpi.
    EXPECT_NEAR(v->display.dspScale, 1.5 / 12.0, 1e-6);
    EXPECT_EQ(v->display.dspSnapToGrid, 0);
  }
  EXPECT_EQ(pageView(w)->display.dspSnapToGrid, 1);
}

TEST_F(ViewOptions, AllWindowsOverTwoDocumentsInThreeWindows) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* a = openInWorkspace(makePage(100, 80, 100));
  DocwinData* b = openInWorkspace(makePage(90, 70, 100));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const auto more = openWindows(b->document);
  ASSERT_EQ(more.size(), 1u);
  DocwinData* c = more[0];
  activate(a);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, 3323);  // "Spiegeln"
    SendMessage(d, WM_COMMAND, 3373, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  viw_RecordCalls(1);
  EXPECT_EQ(DLG_ViewPrefs(&a->guiRef, 0), 0);
  for (DocwinData* w : {a, b, c}) EXPECT_EQ(pageView(w)->display.dspMirror, 4);
  int refreshed = 0;
  for (const ViwCall& k : recorded()) refreshed += k.kind == 1 && k.value == 1035 ? 1 : 0;
  EXPECT_EQ(refreshed, 3);
}

// ---- The zoom chosen stays on the window ----

// Each zoom the dialog offers, applied to a window of the view library,
// stays when the window is laid out again for the redraw: the mode is kept
// and so is its scale (a factor, 1:1, the screen's actual size), or the
// page fits the window again (whole, by width, by height). The page is tall
// (400 x 1200 pixels at 200 dpi), so that fitting its width differs from
// fitting the whole page; a fit is chosen from a factor zoom made first,
// and a factor zoom stays when the view is turned or mirrored.
struct ZoomCase {
  const char* name;
  int control;          // the zoom radio
  const char* percent;  // typed into the field, or null
  int32_t mode;         // the view's zoom mode afterwards
  const char* before;   // a custom zoom made first, or null (opened fitted)
};

class ViewOptionsZoom : public ViewOptions, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ViewOptionsZoom, TheChosenZoomStaysOnTheWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const ZoomCase& c = GetParam();
  DocwinData* w = openInWorkspace(makePage(400, 1200, 200));
  ASSERT_NE(w, nullptr);
  activate(w);
  plat_DriverRunUntilIdle();
  if (c.before != nullptr) {
    const PLAT_DIALOGSTEP custom[] = {[](HWND d, void* data) {
      SetDlgItemText(d, 3314, static_cast<const ZoomCase*>(data)->before);
      SendMessage(d, WM_COMMAND, IDOK, 0);
    }};
    plat_ScriptDialogSteps("ZoomCustom", custom, 1, const_cast<ZoomCase*>(&c));
    ASSERT_EQ(DLG_ZoomCustom(&w->guiRef), 1);
    plat_DriverRunUntilIdle();
    ASSERT_EQ(pageView(w)->display.dspZoomMode, 2);
  }
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void* data) {
    const auto* k = static_cast<const ZoomCase*>(data);
    click(d, k->control);
    if (k->percent != nullptr) typeZoom(d, k->percent);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, const_cast<ZoomCase*>(&c));
  viw_RecordCalls(1);
  EXPECT_EQ(DLG_ViewPrefs(&w->guiRef, 0), 0);
  bool display = false;
  for (const ViwCall& k : recorded()) display = display || (k.kind == 1 && k.window == w && k.value == 1035);
  EXPECT_TRUE(display) << "the window is asked to lay out its display again";
  plat_DriverRunUntilIdle();

  const PageViewData* v = pageView(w);
  ASSERT_NE(v, nullptr);
  const DisplayBlock& d = v->display;
  EXPECT_EQ(d.dspZoomMode, c.mode);
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwndOf(w), &client));
  const double cw = client.right - client.left, ch = client.bottom - client.top;
  ASSERT_GT(cw, 0);
  ASSERT_GT(ch, 0);
  // The page in page units (1200 a inch): 2400 x 7200.
  const double pw = 2400.0, ph = 7200.0;
  const double fit = std::min(cw / pw, ch / ph);
  const double scale = d.dspScale;
  switch (c.mode) {
    case 2:  // the factor of the page's own resolution (1/6 at 200 dpi)
      EXPECT_NEAR(scale, std::atof(c.percent != nullptr ? c.percent : c.before) / 100.0 / 6.0, 1e-4);
      break;
    case 0:
      EXPECT_NEAR(scale, 1.0 / 6.0, 1e-4);
      break;
    case 4: {
      const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
      ASSERT_NE(system, nullptr);
      float expected = 0.0f;
      MPL_CheckScale(static_cast<float>(system->dpi / 1200.0), &expected);
      EXPECT_NEAR(scale, expected, 1e-4);
      break;
    }
    case 1:
      EXPECT_NEAR(scale, fit, fit * 0.02);
      break;
    case 5:
      EXPECT_NEAR(scale * pw, cw, cw * 0.02);
      break;
    case 6:
      EXPECT_NEAR(scale * ph, ch, ch * 0.02);
      break;
    default:
      FAIL() << "no such case";
  }
  if (c.mode != 1 && c.mode != 6) EXPECT_GT(std::fabs(scale - fit), fit * 0.05) << "the window was fitted";
  // A later redraw of the display settings keeps it as it is.
  VIW_UpdateWindow(w, 1035);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(pageView(w)->display.dspZoomMode, c.mode);
  EXPECT_NEAR(pageView(w)->display.dspScale, scale, scale * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewOptionsZoom,
                         ::testing::Values(ZoomCase{"Factor50", 3312, "50", 2, nullptr},
                                           ZoomCase{"Factor150", 3312, "150", 2, nullptr},
                                           ZoomCase{"OneToOne", 3311, nullptr, 0, nullptr},
                                           ZoomCase{"ActualSize", 3310, nullptr, 4, nullptr},
                                           ZoomCase{"FitWidth", 3308, nullptr, 5, nullptr},
                                           ZoomCase{"FitHeight", 3309, nullptr, 6, "50"},
                                           ZoomCase{"FitPage", 3307, nullptr, 1, "50"},
                                           ZoomCase{"TurnedKeepsAFactor", 3304, nullptr, 2, "50"},
                                           ZoomCase{"MirroredKeepsAFactor", 3323, nullptr, 2, "50"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Custom zoom ----

TEST_F(ViewOptions, CustomZoomShowsAndSetsTheFactor) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(100, 80, 200));
  ASSERT_NE(w, nullptr);
  activate(w);
  // A page at 200 dpi has the factor 1/6: a view scale of 1/6 is 100 %.
  pageView(w)->display.dspScale = 1.0f / 6.0f;
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    EXPECT_EQ(text(d, 3314), "100");
    EXPECT_EQ(sliderPos(d), 500);
    slide(d, SB_LINEUP);
    EXPECT_EQ(text(d, 3314), "100");
    SetScrollPos(GetDlgItem(d, 3313), SB_CTL, 1000, FALSE);
    slide(d, SB_LINEUP);
    EXPECT_EQ(text(d, 3314), "1.01");
    SetDlgItemText(d, 3314, "50");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ZoomCustom", steps, 1, nullptr);
  EXPECT_EQ(DLG_ZoomCustom(&w->guiRef), 1);
  EXPECT_EQ(pageView(w)->display.dspZoomMode, 2);
  EXPECT_NEAR(pageView(w)->display.dspScale, 1.0 / 12.0, 1e-4);
  plat_ScriptDialog("ZoomCustom", IDCANCEL);
  EXPECT_EQ(DLG_ZoomCustom(&w->guiRef), 0);
  MSG_SetFrameWnd(nullptr);
  EXPECT_EQ(DLG_ZoomCustom(&w->guiRef), -1);  // no document window
}

// A custom zoom over a window the view library made keeps the window's
// display area: the view is as wide and high as the window's client area
// and clips to it, and the visible part of the page is what that area
// holds at the new scale.
TEST_F(ViewOptions, CustomZoomKeepsTheWindowsDisplayArea) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(400, 300, 200));
  ASSERT_NE(w, nullptr);
  activate(w);
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwndOf(w), &client));
  ASSERT_GT(client.right, 0);
  ASSERT_GT(client.bottom, 0);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    SetDlgItemText(d, 3314, "50");
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ZoomCustom", steps, 1, nullptr);
  EXPECT_EQ(DLG_ZoomCustom(&w->guiRef), 1);
  const DisplayBlock& d = pageView(w)->display;
  EXPECT_EQ(d.dspZoomMode, 2);
  EXPECT_NEAR(d.dspScale, 1.0 / 12.0, 1e-4);
  EXPECT_EQ(d.dspWidth, client.right);
  EXPECT_EQ(d.dspHeight, client.bottom);
  EXPECT_EQ(d.dspClipRect.x0, 0);
  EXPECT_EQ(d.dspClipRect.x1, client.right - 1);
  EXPECT_EQ(d.dspClipRect.y0, 0);
  EXPECT_EQ(d.dspClipRect.y1, client.bottom - 1);
  // The visible part of the page, taken to display pixels at the scale,
  // spans the display area (within the rounding of page units).
  EXPECT_NEAR((d.dspView.x1 - d.dspView.x0 + 1) * d.dspScale, client.right, 2.0);
  EXPECT_NEAR((d.dspView.y1 - d.dspView.y0 + 1) * d.dspScale, client.bottom, 2.0);
}

}  // namespace

namespace {

TEST_F(ViewOptions, OkWithoutAWindowKeepsChangedDefaultsUnwritten) {
  MSG_SetFrameWnd(nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, 3306);  // 270
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(nullptr, 0), 0);
  const auto* p = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rotation, 270);
  EXPECT_TRUE(tarvex::test::readFile(dir_ / "TARVEX.INI").find("Rotation") == std::string::npos);
}

TEST_F(ViewOptions, APageWithoutARasterLayerDisablesTheRasterControls) {
  void* document = own(DOC_CreateNewDocument());
  ASSERT_NE(document, nullptr);
  void* page = DOC_CreateNewPage();
  ASSERT_NE(page, nullptr);
  OBJ_InsertObject(document, document, page);
  const auto ws = openWindows(document);
  ASSERT_EQ(ws.size(), 1u);
  activate(ws[0]);
  ASSERT_EQ(DOC_GetViewProperty(ws[0], page, 19), 0);  // only a vector layer
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    for (int id : {3326, 3327, 3361, 3321, 3325, 3344}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, id))) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 3345)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 3339)));
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(&ws[0]->guiRef, 0), 0);
}

TEST_F(ViewOptions, SaveThenOkAppliesToAllPagesButKeepsTheAnnotationModeHere) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  DocwinData* w = openInWorkspace(makePage(100, 80, 100, 2));
  ASSERT_NE(w, nullptr);
  activate(w);
  void* second = DOC_GetNextPage(w->currentPage, 1);
  ASSERT_NE(second, nullptr);
  // The second page has been shown (a page never shown takes the new
  // defaults when its view is made).
  ASSERT_NE(DOC_NewView(w, second), nullptr);
  const PLAT_DIALOGSTEP steps[] = {[](HWND d, void*) {
    click(d, 3305);  // 180
    click(d, 3372);  // "Modaler Dialog"
    SendMessage(d, WM_COMMAND, 3363, 0);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  }};
  plat_ScriptDialogSteps("ViewPrefs", steps, 1, nullptr);
  EXPECT_EQ(DLG_ViewPrefs(&w->guiRef, 0), 0);
  auto* other = static_cast<PageViewData*>(DOC_GetView(w, second));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->display.dspRotation, 2);
  EXPECT_EQ(other->display.dspAnnotationMode, 0);
  EXPECT_EQ(pageView(w)->display.dspAnnotationMode, 1);
  const auto r = tarvex::test::runTool({"crudini", "--get", dir_ / "TARVEX.INI", "View", "Rotation"});
  if (r.status == 0) EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "180");
}

}  // namespace
