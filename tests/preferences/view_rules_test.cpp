// The rules of the view and edit, initial window and user-interface groups:
// the older "Edit" keys as defaults of the current ones, the scale that only
// some scale modes read, the kept range of the detail scale, the button size
// from the desktop width, keys that are read but never written, and which
// of these groups closing the library writes.
#include <cmath>

#include "prefs_fixture.h"
#include "tarvex07.h"

namespace {

// The accessors take a reload flag: 0 gives the record in memory, and 1 reads the file again into
// the same record. A test that changes the file after a group has been read must pass 1 or it sees
// the old values.
class ViewRules : public PrefsTest {
 protected:
  // The button size test leaves a width of 2048 behind, which would change the built-in button
  // size for tests that run later.
  void TearDown() override {
    plat_SetDesktopSize(1280, 1024);
    PrefsTest::TearDown();
  }
  static ViewEditPrefs* view(int32_t reload = 0) {
    return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, reload));
  }
  static WindowPrefs* window(int32_t reload = 0) {
    return static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, reload));
  }
  static UiPrefs* ui(int32_t reload = 0) {
    return static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, reload));
  }
  // Returns a copy and never reloads, so a test that has changed the file calls view(1) first.
  static Measurement grid() { return view()->gridSize; }
};

TEST_F(ViewRules, OlderEditGridSnapServesAsDefaultAndMovesToView) {
  setIni("[Edit]\r\nGrid Snap=1\r\nOrtho Snap=1\r\n");
  EXPECT_EQ(view()->snapToGrid, 1);
  EXPECT_EQ(view()->snapOrthogonal, 1);
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, nullptr, 1), 0);
  EXPECT_EQ(value("View", "Snap to Grid"), "1");
  EXPECT_EQ(value("View", "Snap Orthogonal"), "1");
  // "Edit" is never written: its keys stay as the user left them.
  EXPECT_EQ(value("Edit", "Grid Snap"), "1");
  EXPECT_EQ(value("Edit", "GridXY"), "<missing>");
  // Once "View" holds the key, it wins over "Edit".
  WritePrivateProfileString("View", "Snap to Grid", "0", ini_.c_str());
  // The record in memory still holds the 1 taken from "Edit", so the new key is seen only after a
  // reload.
  EXPECT_EQ(view(1)->snapToGrid, 0);
}

TEST_F(ViewRules, GridSizeFromGridXYUnlessGridSizeIsThere) {
  setIni("[Edit]\r\nGridXY=0.5 in\r\n");
  EXPECT_EQ(grid().unit, static_cast<uint32_t>(MPL_UNIT_INCH));
  EXPECT_DOUBLE_EQ(grid().value, 0.5);

  setIni("[Edit]\r\nGridXY=0.5 in\r\n[View]\r\nGrid Size=3 mm\r\n");
  view(1);
  EXPECT_EQ(grid().unit, static_cast<uint32_t>(MPL_UNIT_MM));
  EXPECT_DOUBLE_EQ(grid().value, 3.0);

  // A unit given as its plain code, and a measure of one token keeping the
  // value of "GridXY".
  setIni("[Edit]\r\nGridXY=2 2\r\n[View]\r\nGrid Size=7\r\n");
  view(1);
  EXPECT_EQ(grid().unit, static_cast<uint32_t>(MPL_UNIT_CM));
  EXPECT_DOUBLE_EQ(grid().value, 2.0);
}

TEST_F(ViewRules, ScaleIsReadOnlyInScaleModesTwoAndSeven) {
  // Mode 1: the key is not read, the field keeps its value.
  setIni("[View]\r\nScale Mode=1\r\nScale=5\r\n");
  EXPECT_FLOAT_EQ(view()->scale, 1.0f);
  // Changes the library's record directly. The 4 is neither the built-in 1 nor the 5 in the file,
  // so the next check can tell a kept value from either of them.
  view()->scale = 4.0f;
  view(1);
  EXPECT_FLOAT_EQ(view()->scale, 4.0f);
  // The writer writes "Scale" in every mode.
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, nullptr, 1), 0);
  EXPECT_EQ(value("View", "Scale"), "4.00");

  setIni("[View]\r\nScale Mode=2\r\n");
  // In mode 2 without a "Scale" key the field becomes 2.25; it neither keeps the 4 from before nor
  // falls back to the 1 seen at the start.
  EXPECT_FLOAT_EQ(view(1)->scale, 2.25f);
  setIni("[View]\r\nScale Mode=7\r\nScale=0.75\r\n");
  EXPECT_FLOAT_EQ(view(1)->scale, 0.75f);
  setIni("[View]\r\nScale Mode=3\r\nScale=0.75\r\n");
  EXPECT_FLOAT_EQ(view(1)->scale, 0.75f);  // kept from the read before
}

TEST_F(ViewRules, DetailScaleIsKeptInItsRange) {
  struct Case {
    const char* text;
    float expected;
  };
  // Both ends, 0.01 and 250, belong to the range. A value outside moves to the nearer end, and
  // text without a number ends up at 0.01, not at the built-in 1.
  const Case cases[] = {
      {"0", 0.01f},       {"300", 250.0f},  {"0.5", 0.5f},    {"0.01", 0.01f},
      {"250", 250.0f},    {"-3", 0.01f},    {"1e300", 250.0f}, {"words", 0.01f},
      {"0.009", 0.01f},   {"250.5", 250.0f},
  };
  for (const Case& c : cases) {
    setIni(std::string("[View]\r\nDetail Scale=") + c.text + "\r\n");
    EXPECT_FLOAT_EQ(view(1)->detailScale, c.expected) << c.text;
  }
  setIni("[View]\r\nDetail Scale=0\r\n");
  view(1);
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, nullptr, 1), 0);
  // The value kept in range is what gets written, so the 0 in the file is replaced.
  EXPECT_EQ(value("View", "Detail Scale"), "0.01");
}

TEST_F(ViewRules, FloatsOutOfRangeStayUsable) {
  // 1e300 is far beyond the largest float, about 3.4e38, and a plain conversion could give
  // infinity. "Scale Mode" has to be 2 here, since otherwise "Scale" is not read and the nan would
  // go untested.
  setIni("[View]\r\nZoom Step=1e300\r\nScroll Step=-1e300\r\nScale Mode=2\r\nScale=nan\r\n");
  const ViewEditPrefs* v = view();
  EXPECT_TRUE(std::isfinite(v->zoomStep));
  EXPECT_GT(v->zoomStep, 1e30f);
  EXPECT_TRUE(std::isfinite(v->scrollStep));
  EXPECT_LT(v->scrollStep, -1e30f);
  EXPECT_FALSE(std::isnan(v->scale));
}

TEST_F(ViewRules, ReloadDropsUnsavedChangesAndClearsTheDirtyBit) {
  setIni("[View]\r\nInvert=1\r\n");
  ViewEditPrefs* v = view();
  EXPECT_EQ(v->invert, 1);
  v->invert = 0;
  v->rastColor = 3;
  // With 0 as the last argument the group is only marked dirty and the file stays as it was, so
  // the reload below still finds "Invert" as 1.
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, nullptr, 0), 0);
  EXPECT_NE(CFG_GetDirty() & CFG_DIRTY_VIEWEDIT, 0u);
  EXPECT_EQ(view(1), v);  // the same record
  EXPECT_EQ(v->invert, 1);
  // The file has no "RastColor", so a reload brings back the built-in 15. This differs from
  // "Scale", which keeps its value in modes that do not read it.
  EXPECT_EQ(v->rastColor, 15);
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_VIEWEDIT, 0u);
}

TEST_F(ViewRules, ClosingWritesTheInterfaceGroupButNotTheViewGroup) {
  setIni("[View]\r\nInvert=1\r\n[User Interface Preferences]\r\nButton Graying=0\r\n");
  ViewEditPrefs changed = *view();
  changed.invert = 0;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, &changed, 0), 0);
  // The record passed in is taken over at once, even though nothing has been saved yet.
  EXPECT_EQ(view()->invert, 0);
  UiPrefs look = *ui();
  look.buttonGraying = 1;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UI, &look, 0), 0);
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("View", "Invert"), "1");
  EXPECT_EQ(value("User Interface Preferences", "Button Graying"), "1");
}

TEST_F(ViewRules, ButtonSizeFollowsTheDesktopWidth) {
  struct Case {
    int width;
    int32_t size;
  };
  // The steps lie just above 1024 and at 2048: up to 1024 gives 1, 1025 to 2047 gives 2, and 2048
  // or more gives 3.
  const Case cases[] = {{800, 1}, {1024, 1}, {1025, 2}, {1280, 2}, {2047, 2}, {2048, 3}, {3840, 3}};
  for (const Case& c : cases) {
    // Without the reset, ui() would return the record loaded for the previous width, and the size
    // would not be worked out again.
    cfg_ResetState();
    plat_SetDesktopSize(c.width, 1024);
    EXPECT_EQ(ui()->buttonSize, c.size) << c.width;
  }
  // A key in the file wins.
  cfg_ResetState();
  setIni("[User Interface Preferences]\r\nButton Size=1\r\n");
  plat_SetDesktopSize(2048, 1536);
  EXPECT_EQ(ui()->buttonSize, 1);
}

TEST_F(ViewRules, InterfaceColoursFromEditUnlessTheirOwnSectionHasThem) {
  setIni(
      "[Edit]\r\nObject MER Colour=1,2,3\r\nSketchTool Colour=4\r\nUse Dialog for Text Entry=0\r\n"
      "WorkGroup MER Colour=9,9,9\r\n"
      "[User Interface Preferences]\r\nWorkGroup MER Colour=7,8,9\r\n");
  const UiPrefs* u = ui();
  EXPECT_EQ(u->objectMerColour, 0x010203u);
  EXPECT_EQ(u->workGroupMerColour, 0x070809u);
  // A colour given as a single number is an index into the 16 colours, not a red value, so it goes
  // through the translation function.
  EXPECT_EQ(u->sketchToolColour, EGF_XlatCOLOUR16toRGBCOLOUR(4));
  EXPECT_EQ(u->useDialogForTextEntry, 0);
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UI, nullptr, 1), 0);
  EXPECT_EQ(value("User Interface Preferences", "Object MER Colour"), "1,2,3");
  EXPECT_EQ(value("Edit", "WorkGroup MER Colour"), "9,9,9");
}

TEST_F(ViewRules, LogoAndSaveAreNeverWritten) {
  setIni("[Initial Window]\r\nLogo=0\r\nSave=7\r\n");
  EXPECT_EQ(window()->logo, 0);
  EXPECT_EQ(window()->save, 7);
  WindowPrefs w = *window();
  w.logo = 1;
  w.save = 1;
  // Changing "X" as well proves that the group was really written; otherwise the unchanged "Logo"
  // and "Save" could just mean that nothing was saved.
  w.x = 40;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, &w, 1), 0);
  EXPECT_EQ(value("Initial Window", "Logo"), "0");
  EXPECT_EQ(value("Initial Window", "Save"), "7");
  EXPECT_EQ(value("Initial Window", "X"), "40");
}

TEST_F(ViewRules, TheSecondMeasurementRectangleIsTheOneKept) {
  WindowPrefs w = *window();
  w.measurementWindowRect = MplRect{1, 2, 3, 4};
  w.measurementWindowRect2 = MplRect{5, 6, 7, 8};
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, &w, 1), 0);
  // MplRect lists x0, x1, y0, y1 while the text is x0,y0,x1,y1, so {5, 6, 7, 8} is written as
  // "5,7,6,8". The reload then fills both rectangles from this one key.
  EXPECT_EQ(value("Initial Window", "Measurement Window Rect"), "5,7,6,8");
  const WindowPrefs* back = window(1);
  EXPECT_EQ(back->measurementWindowRect.x0, 5);
  EXPECT_EQ(back->measurementWindowRect.x1, 6);
  EXPECT_EQ(back->measurementWindowRect2.y1, 8);
}

TEST_F(ViewRules, ClosingWithSaveZeroLeavesTheInitialWindowAlone) {
  setIni("[Initial Window]\r\nSave=0\r\nX=10\r\n");
  WindowPrefs w = *window();
  w.x = 500;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, &w, 0), 0);
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("Initial Window", "X"), "10");

  // With "Save" 1 a dirty group 5 is written at close.
  cfg_ResetState();
  setIni("[Initial Window]\r\nSave=1\r\nX=10\r\n");
  w = *window();
  w.x = 500;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, &w, 0), 0);
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("Initial Window", "X"), "500");
}

TEST_F(ViewRules, DamagedValuesKeepTheirDefaults) {
  setIni(
      "[View]\r\nGrid Colour=\r\nGrid Size=,,,\r\nRastColor=abc\r\nZoom Step=\r\n"
      "[Initial Window]\r\nButton Box 3 Location=1\r\nContents Window Rect=1,2,3\r\n");
  const ViewEditPrefs* v = view();
  EXPECT_EQ(v->gridColour, 0x0000FFu);
  EXPECT_DOUBLE_EQ(grid().value, 0.1);
  EXPECT_EQ(v->rastColor, 0);  // the Windows integer read of a text without digits
  EXPECT_FLOAT_EQ(v->zoomStep, 2.25f);
  const WindowPrefs* w = window();
  // One number is too few for a location, and the 1 is not taken over for x alone. In the same
  // way, three numbers leave the whole rectangle at its default.
  EXPECT_EQ(w->buttonBox3Location.x, 0);
  EXPECT_EQ(w->contentsWindowRect.x0, 0);
}

}  // namespace
