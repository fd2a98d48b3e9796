// The tool parameter dialog through dialog scripts: the page sets by
// command, layer kind and selection, the page of the current tool, OK
// deriving the text widths, Cancel after "&Speichern", the captions, a run
// without a script, and the pages: the global page over all colours and
// fill styles, the arrowhead length following "Proportional", the hotspot
// groups following the shape, the text size keeping the width's ratio,
// missing and invalid symbol files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex07.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

// The list box of pages. Its lines are the page names that showPage looks up.
constexpr int kList = 2001;

// Collects the template names in list order. The list ends at the entry whose templateName is
// null, and a null list gives an empty result. The names are copied because the caller owns the
// list and frees it here.
std::vector<std::string> templatesOf(uint32_t set, int32_t kind) {
  std::vector<std::string> out;
  int32_t index = -1;
  PageEntry* list = dlg_BuildToolPageList(set, kind, 0, &index);
  for (PageEntry* p = list; p != nullptr && p->templateName != nullptr; ++p) out.emplace_back(p->templateName);
  if (list != nullptr) RMM_Free(list);
  return out;
}

TEST(ToolPageSets, ByLayerKindCommandAndSelection) {
  // Four bits are set in 0x1E0000 and four pages come out, so each bit brings one page here.
  const std::vector<std::string> raster{"DLG_ERASEPENPARMS_DLG", "DLG_ERASEAREAPARMS_DLG", "DLG_CUTCOPYPARMS_DLG",
                                        "DLG_PASTEPARMS_DLG"};
  EXPECT_EQ(templatesOf(0x1E0000, DLG_TOOLPAGE_GLOBAL), raster) << "cut/copy is listed before paste";
  EXPECT_EQ(templatesOf(0x4000, DLG_TOOLPAGE_GLOBAL), std::vector<std::string>{"DLG_SYMBOLPARMS_DLG"});
  // In these rows the number of pages equals the number of bits set. For example 0x801E2000 has
  // one bit in the 8, one in the 1, three in the E and one in the 2, which makes six pages.
  const struct {
    int32_t layerKind;
    uint32_t set;
    size_t pages;
  } kKinds[] = {{3, 0x801E5FFF, 19}, {4, 0x801E2000, 6}, {6, 0x801E80C7, 11},
                {7, 0x801E5BFF, 18}, {9, 0x801EFFFF, 21}};
  for (const auto& k : kKinds) {
    EXPECT_EQ(dlg_ToolPageSetByLayerKind(k.layerKind), k.set) << k.layerKind;
    EXPECT_EQ(templatesOf(k.set, DLG_TOOLPAGE_LAYER).size(), k.pages) << k.layerKind;
  }
  // at() throws when the list is too short, so a missing page cannot turn into a read past the
  // end.
  EXPECT_EQ(templatesOf(0x801E2000, DLG_TOOLPAGE_LAYER).at(1), "DLG_ANNOPARMS_DLG");
  // Circles and circular cut areas: two kinds, the global page and one
  // circle page.
  EXPECT_EQ(templatesOf(dlg_ToolPageSetBySelection(0x80 | 0x10000000), DLG_TOOLPAGE_OBJECTS),
            (std::vector<std::string>{"DLG_GLOBALPARMS_DLG", "DLG_CIRCLEPARMS_DLG"}));
  // A selection of one kind gets its own page alone. The global page joins in when kinds are
  // mixed, as in the case above.
  EXPECT_EQ(templatesOf(dlg_ToolPageSetBySelection(0x4000), DLG_TOOLPAGE_OBJECTS),
            std::vector<std::string>{"DLG_TEXTPARMS_DLG"});
  EXPECT_EQ(templatesOf(dlg_ToolPageSetBySelection(0x4), DLG_TOOLPAGE_OBJECTS),
            std::vector<std::string>{"DLG_ARROWPARMS_OBJECT_DLG"});
  // This bit has no page. The helper returns an empty vector both for a null list and for a list
  // without entries.
  EXPECT_TRUE(templatesOf(dlg_ToolPageSetBySelection(0x40000000), DLG_TOOLPAGE_OBJECTS).empty());
  // The layer dialog opens on the page of the current tool: hotspot "Kreis"
  // (type 98) on the hotspot page.
  int32_t index = -1;
  // The last argument receives the position of the page to open on, counted in the returned list.
  PageEntry* list = dlg_BuildToolPageList(0x801EFFFF, DLG_TOOLPAGE_LAYER, 98, &index);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[index].templateName, "DLG_HOTSPOTPARMS_DLG");
  RMM_Free(list);
}

// What the steps saw.
struct ToolparmsSeen {
  // The flags start as the opposite of what the tests expect, and symbolId as "?", so that an
  // empty id read from the dialog differs from one that was never read.
  std::string caption, colour, fillStyle;
  bool lengthEnabled = true, lengthAfterFixed = false;
  bool areaEnabled = false, iconEnabled = true, symbolEnabled = true;
  std::string symbolId = "?";
};
ToolparmsSeen g_toolparmsSeen;

// Compares whole names and returns -1 when no line matches. That -1 goes on to
// plat_DriverPickLine, where showPage expects success and reports the missing page by name.
int pageIndexOf(HWND dialog, const char* name) {
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char t[64] = {};
    SendDlgItemMessage(dialog, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    if (std::string(t) == name) return i;
  }
  return -1;
}
void showPage(HWND dialog, const char* name) {
  // A fatal failure leaves showPage but not the step that called it, so the step goes on with
  // whatever page is showing.
  ASSERT_TRUE(plat_DriverPickLine(dialog, kList, pageIndexOf(dialog, name), FALSE)) << name;
  // Lets the page change finish, because the steps address the page's controls right after this.
  plat_DriverRunUntilIdle();
}
// Chooses the item by its text, so the tests do not depend on the order of the combo. An item that
// is not there adds a failure and leaves the choice as it was.
void toolparmsPick(HWND dialog, int combo, const char* item) {
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char t[128] = {};
    SendDlgItemMessage(dialog, combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    if (std::string(t) == item) {
      ASSERT_TRUE(plat_DriverPickLine(dialog, combo, i, FALSE));
      plat_DriverRunUntilIdle();
      return;
    }
  }
  ADD_FAILURE() << item << " not in " << combo;
}
std::string toolparmsTextOf(HWND dialog, int id) {
  char t[256] = {};
  GetDlgItemText(dialog, id, t, sizeof t);
  return t;
}
void toolparmsClick(HWND dialog, int id) {
  plat_DriverClickControl(dialog, id);
  plat_DriverRunUntilIdle();
}

class ToolparmsTest : public DialogsTest {
 protected:
  void TearDown() override {
    // A symbol loaded by a page is the session's current symbol.
    if (auto* session = sessionPrefs(); session != nullptr && session->activeSymbolLayer != nullptr) {
      OBJ_DestroyObject(session->activeSymbolLayer);
      session->activeSymbolLayer = nullptr;
    }
    DialogsTest::TearDown();
  }
  void SetUp() override {
    DialogsTest::SetUp();
    g_toolparmsSeen = ToolparmsSeen{};
    owner_.window = frame_;
    // This is the live record, not a copy: the tests read through it after the dialog has ended
    // and see what OK wrote.
    prefs_ = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
    ASSERT_NE(prefs_, nullptr);
  }
  // The command decides which page is open at the start. With the default 1252 it is the global
  // page and with 1247 the symbol page, so steps for those two need no showPage.
  int32_t runGlobal(const std::vector<PLAT_DIALOGSTEP>& steps, int32_t command = 1252) {
    plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", steps.data(), static_cast<int>(steps.size()), nullptr);
    return DLG_GlobalToolparmsDialogBox(&owner_, command);
  }
  // The change is made on a copy and installed through CFG_SetDefaults, so the live record is
  // replaced by the same call the program offers. A plain function pointer is taken, so a lambda
  // passed here could not capture.
  void setDefaults(void (*change)(ToolPrefs&)) {
    ToolPrefs copy = *prefs_;
    change(copy);
    ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_TOOL, &copy, 0), 0);
  }
  GuiRef owner_{};
  ToolPrefs* prefs_ = nullptr;
};

void allRed(ToolPrefs& r) {
  // The global page can show one colour only when the fields agree, so all fourteen are set to the
  // same value. A field left out here could make the colour box blank.
  const uint32_t red = EGF_XlatSTRtoCOLOUR("Rot");
  for (uint32_t* c : {&r.line.colour, &r.arc.colour, &r.arrow.colour, &r.sketch.colour, &r.polyline.colour,
                      &r.dimension.pen.colour, &r.pasteColour, &r.text.colour, &r.annotation.colour,
                      &r.hotspot.area.lineColour, &r.box.lineColour, &r.circle.lineColour, &r.ellipse.lineColour,
                      &r.polygon.lineColour})
    *c = red;
  // The fill style is in bits 8 to 10, so 0x100 gives 1 for the box and 0x000 gives 0 for the
  // circle. The two differ, and the page has no common style to show.
  r.box.style = 0x100;
  r.circle.style = 0x000;
}

void globalPageBlue(HWND dialog, void*) {
  g_toolparmsSeen.caption = [&] {
    char t[200] = {};
    GetWindowText(dialog, t, sizeof t);
    return std::string(t);
  }();
  // The colour and the fill style are read before the picks below, which replace both texts.
  g_toolparmsSeen.colour = toolparmsTextOf(dialog, 2489);
  g_toolparmsSeen.fillStyle = toolparmsTextOf(dialog, 2508);
  toolparmsPick(dialog, 2489, "Blau");
  toolparmsPick(dialog, 2508, "Schraffur");
}
void ok(HWND dialog, void*) { toolparmsClick(dialog, IDOK); }

TEST_F(ToolparmsTest, GlobalPageShowsTheCommonColourAndWritesAllFields) {
  setDefaults(allRed);
  EXPECT_EQ(runGlobal({globalPageBlue, ok}), 1);
  EXPECT_EQ(g_toolparmsSeen.colour, "Rot");
  EXPECT_EQ(g_toolparmsSeen.fillStyle, " ") << "differing fill styles show a blank";
  EXPECT_EQ(g_toolparmsSeen.caption, "Global Optionen");
  const uint32_t blue = EGF_XlatSTRtoCOLOUR("Blau");
  const ToolPrefs& r = *prefs_;
  // The same fourteen fields that allRed sets. A colour added to the global page has to be added
  // in both places to be covered.
  for (uint32_t c : {r.line.colour, r.arc.colour, r.arrow.colour, r.sketch.colour, r.polyline.colour,
                     r.dimension.pen.colour, r.pasteColour, r.text.colour, r.annotation.colour,
                     r.hotspot.area.lineColour, r.box.lineColour, r.circle.lineColour, r.ellipse.lineColour,
                     r.polygon.lineColour})
    EXPECT_EQ(c, blue);
  // Shifting by 8 and masking with 7 takes out the fill style, where "Schraffur" is 4: a style of
  // 0x400 gives 4.
  for (uint32_t s : {r.box.style, r.circle.style, r.ellipse.style, r.polygon.style}) EXPECT_EQ((s >> 8) & 7, 4u);
}

void textTenMm(ToolPrefs& r) {
  r.text.height = Measurement{MPL_UNIT_MM, 10.0};
  // On purpose not half of the height. If the width were 5.0 already, the test could not tell
  // whether OK had derived it.
  r.text.width = Measurement{MPL_UNIT_MM, 3.0};
  r.text.rotation = 0;
}
void textAngle(HWND dialog, void*) {
  showPage(dialog, "Text");
  toolparmsPick(dialog, 2387, "90° links");
}

TEST_F(ToolparmsTest, OkDerivesTheTextWidthFromTheHeight) {
  setDefaults(textTenMm);
  EXPECT_EQ(runGlobal({textAngle, ok}), 1);
  // The rotation is kept in tenths of a degree, so 90° becomes 900.
  EXPECT_EQ(prefs_->text.rotation, 900);
  // The measures are packed: read into locals. The preferences keep them
  // in their own unit; the width is half the height in the height's unit.
  const Measurement height = prefs_->text.height, width = prefs_->text.width;
  const uint32_t heightUnit = height.unit, widthUnit = width.unit;
  const double heightValue = height.value, widthValue = width.value;
  EXPECT_EQ(widthUnit, heightUnit);
  EXPECT_DOUBLE_EQ(widthValue, heightValue / 2);
  // A height kept in the other unit is taken as inches and multiplied by 25.4, so both units are
  // compared as 10 mm.
  EXPECT_NEAR(heightUnit == MPL_UNIT_MM ? heightValue : heightValue * 25.4, 10.0, 1e-9);
}

void textFiveMm(ToolPrefs& r) {
  r.text.height = Measurement{MPL_UNIT_MM, 10.0};
  // The width starts at half the height, the ratio that must still hold after the height has been
  // changed.
  r.text.width = Measurement{MPL_UNIT_MM, 5.0};
}
void textTwenty(HWND dialog, void*) {
  showPage(dialog, "Text");
  // The unit is chosen before the number is typed, so that 20 is taken as millimetres.
  toolparmsPick(dialog, 2385, MPL_XlatUNITStoSTR(MPL_UNIT_MM));
  SetDlgItemText(dialog, 2384, "20");
  plat_DriverRunUntilIdle();
  // Setting the text from code does not move the focus, so the notice that the field was left is
  // sent by hand. That is when the dialog takes over the value.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(2384, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 2384)));
}

TEST_F(ToolparmsTest, TextSizeKeepsTheWidthsRatio) {
  setDefaults(textFiveMm);
  EXPECT_EQ(runGlobal({textTwenty, ok}), 1);
  const Measurement h = prefs_->text.height, w = prefs_->text.width;
  const double scale = h.unit == MPL_UNIT_MM ? 1.0 : 25.4;
  const double height = h.value * scale, width = w.value * (w.unit == MPL_UNIT_MM ? 1.0 : 25.4);
  EXPECT_NEAR(height, 20.0, 1e-6);
  // The height doubles from 10 to 20 mm, so the width has to go from 5 to 10 mm.
  EXPECT_NEAR(width, 10.0, 1e-6);
}

void arrowHeads(HWND dialog, void*) {
  showPage(dialog, "Pfeil");
  // The state is noted after each of the two clicks: first the length must be disabled, and going
  // back to "Fest" must enable it again.
  toolparmsClick(dialog, 2251);  // "Proportional"
  g_toolparmsSeen.lengthEnabled = IsWindowEnabled(GetDlgItem(dialog, 2253)) != FALSE;
  toolparmsClick(dialog, 2250);  // "Fest"
  g_toolparmsSeen.lengthAfterFixed = IsWindowEnabled(GetDlgItem(dialog, 2253)) != FALSE;
}
void hotspotCircle(HWND dialog, void*) {
  showPage(dialog, "Hotspot");
  char circle[64] = {};
  // The shape's name is loaded from the string table, so the pick matches the text the combo
  // shows.
  MSG_LoadString(1500, circle, sizeof circle);
  toolparmsPick(dialog, 2422, circle);
  g_toolparmsSeen.areaEnabled = IsWindowEnabled(GetDlgItem(dialog, 2424)) != FALSE;
  g_toolparmsSeen.iconEnabled = IsWindowEnabled(GetDlgItem(dialog, 2419)) != FALSE;
  g_toolparmsSeen.symbolEnabled = IsWindowEnabled(GetDlgItem(dialog, 2439)) != FALSE;
}
void toolparmsCancel(HWND dialog, void*) { toolparmsClick(dialog, IDCANCEL); }

void fixedHeadsIconHotspot(ToolPrefs& r) {
  // Clearing bit 13 makes the arrow start with fixed heads, so the click on "Proportional" is a
  // real change.
  r.arrow.style &= ~(1u << 13);
  // Starts from a shape other than the circle the step picks. The same 24 must be there again
  // after Cancel.
  r.hotspot.tool = 24;
}

TEST_F(ToolparmsTest, ArrowLengthAndHotspotGroupsFollowTheirChoices) {
  setDefaults(fixedHeadsIconHotspot);
  EXPECT_EQ(runGlobal({arrowHeads, hotspotCircle, toolparmsCancel}), 0);
  EXPECT_FALSE(g_toolparmsSeen.lengthEnabled) << "proportional heads have no length";
  EXPECT_TRUE(g_toolparmsSeen.lengthAfterFixed);
  EXPECT_TRUE(g_toolparmsSeen.areaEnabled);
  EXPECT_FALSE(g_toolparmsSeen.iconEnabled);
  EXPECT_FALSE(g_toolparmsSeen.symbolEnabled);
  EXPECT_EQ(prefs_->hotspot.tool, 24u) << "Cancel keeps the defaults";
}

TEST_F(ToolparmsTest, WithoutAScriptOkChangesNothing) {
  // A full copy of the record. The byte comparison below also covers fields that no other check
  // here names.
  const ToolPrefs before = *prefs_;
  EXPECT_EQ(DLG_GlobalToolparmsDialogBox(&owner_, 1252), 0);
  EXPECT_EQ(std::memcmp(&before, prefs_, sizeof before), 0);
}

void symbolName(HWND dialog, const std::string& name) {
  SetDlgItemText(dialog, 2414, name.c_str());
  // The name is taken over when the field is left, and text set from code does not cause that, so
  // the notice is sent here. The id is read after the dialog has dealt with it.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(2414, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 2414)));
  plat_DriverRunUntilIdle();
  g_toolparmsSeen.symbolId = toolparmsTextOf(dialog, 2416);
}
// Steps are plain functions and runGlobal passes them no data, so the file name reaches the step
// through this variable. It must be set before each run.
std::string g_symbol;
void typeSymbol(HWND dialog, void*) { symbolName(dialog, g_symbol); }

TEST_F(ToolparmsTest, MissingSymbolShowsNothingInvalidOneTells1419) {
  MSG_ChangeMode(MSG_GetCurMode() | MSG_MODE_BOX);
  const int boxes = plat_MessageBoxCount();
  g_symbol = dir_ / "missing.sym";
  // The file does not exist, yet OK still ends with 1. The id field is empty and, as checked
  // below, no box appears.
  EXPECT_EQ(runGlobal({typeSymbol, ok}, 1247), 1) << "a name of no file is kept";
  EXPECT_EQ(g_toolparmsSeen.symbolId, "");
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  // An empty file exists but holds no symbol, which separates this case from the missing file
  // above.
  ASSERT_TRUE(writeFile(dir_ / "bad.sym", ""));
  g_symbol = dir_ / "bad.sym";
  runGlobal({typeSymbol, toolparmsCancel}, 1247);
  EXPECT_GT(plat_MessageBoxCount(), boxes);
  char invalid[128] = {};
  MSG_LoadString(MSG_NOT_A_SYMBOL, invalid, sizeof invalid);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(invalid), std::string::npos);
}

// Two dialogs open at once (modeless here) each keep their own session:
// the global page of one writes only its own record, and its Cancel puts
// back its own record as it was when it started.
TEST_F(ToolparmsTest, TwoDialogsKeepTheirOwnRecordsAndCancel) {
  // Both records are local copies of the defaults, so the dialogs edit these and the two can be
  // compared field by field.
  ToolPrefs first = *prefs_, second = *prefs_;
  allRed(first);
  allRed(second);
  const uint32_t red = EGF_XlatSTRtoCOLOUR("Rot"), blue = EGF_XlatSTRtoCOLOUR("Blau");
  ToolPageContext contexts[2]{};
  HWND dialogs[2]{};
  ToolPrefs* records[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    contexts[i].kind = DLG_TOOLPAGE_OBJECTS;
    // Each dialog gets the address of its own record and edits it directly, which is why the
    // colours can be checked while the dialogs are still open.
    contexts[i].attributes = records[i];
    contexts[i].pages = dlg_BuildToolPageList(0x80000001u, DLG_TOOLPAGE_OBJECTS, 0, &contexts[i].pageIndex);
    ASSERT_NE(contexts[i].pages, nullptr);
    // The dialog receives the context's address, not a copy. The array is declared outside the
    // loop so that it outlives both dialogs.
    dialogs[i] = CreateDialogParam(DLG_GetInstance(), "DLG_TOOLPARMS_DLG", frame_, DLG_ToolparmsProc,
                                   reinterpret_cast<LPARAM>(&contexts[i]));
    ASSERT_NE(dialogs[i], nullptr);
    // Shown explicitly, because CreateDialogParam shows the window only if the template has the
    // visible style.
    ShowWindow(dialogs[i], SW_SHOW);
  }
  // Side by side, as a user would place them to work in both.
  RECT r{};
  GetWindowRect(dialogs[0], &r);
  SetWindowPos(dialogs[1], nullptr, r.right + 10, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(toolparmsTextOf(dialogs[0], 2489), "Rot");
  toolparmsPick(dialogs[0], 2489, "Blau");
  EXPECT_EQ(first.line.colour, blue);
  EXPECT_EQ(second.line.colour, red) << "the other dialog's record is untouched";
  // The untouched dialog is cancelled first. If the two shared one saved record, this would undo
  // the blue in the first.
  toolparmsClick(dialogs[1], IDCANCEL);
  EXPECT_EQ(first.line.colour, blue);
  toolparmsClick(dialogs[0], IDCANCEL);
  EXPECT_EQ(first.line.colour, red) << "Cancel puts back the dialog's own record";
  EXPECT_EQ(second.line.colour, red);
  for (int i = 0; i < 2; ++i) {
    // The window goes before its page list, which it can reach through the context for as long as
    // it exists.
    DestroyWindow(dialogs[i]);
    RMM_Free(contexts[i].pages);
  }
}

// Layer mode: the layer's own defaults are edited in place.
class LayerToolparmsTest : public ToolparmsTest {
 protected:
  void SetUp() override {
    ToolparmsTest::SetUp();
    layer_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(layer_, nullptr);
    // defaults() follows this pointer without a check of its own, so the tests must not start
    // without it.
    ASSERT_NE(eel_GetEdtDesc(layer_), nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed before the layer was made, so null is possible here.
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    ToolparmsTest::TearDown();
  }
  // Looks up the record anew on each call, so a test does not hold on to a pointer taken before a
  // dialog ran.
  ToolPrefs* defaults() { return static_cast<ToolPrefs*>(eel_GetEdtDesc(layer_)->defaults); }
  void* layer_ = nullptr;
};

void blueSaveCancel(HWND dialog, void*) {
  toolparmsPick(dialog, 2489, "Blau");
  // "&Speichern" is pressed between the change and Cancel, so the blue has already been saved when
  // the record is put back.
  toolparmsClick(dialog, 2005);
  toolparmsClick(dialog, IDCANCEL);
}

TEST_F(LayerToolparmsTest, CancelAfterSaveRestoresTheRecordAndKeepsTheFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/crudini");
  const uint32_t before = defaults()->line.colour;
  plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", std::vector<PLAT_DIALOGSTEP>{blueSaveCancel}.data(), 1, nullptr);
  EXPECT_EQ(DLG_LayerToolparmsDialogBox(&owner_, layer_, 1252, nullptr), 0);
  EXPECT_EQ(defaults()->line.colour, before) << "Cancel restores the record";
  // The file is read with a separate tool, not with the program's own functions, so the check does
  // not depend on what those keep in memory.
  const auto read =
      runTool({"/usr/bin/crudini", "--get", QEL_GetINIFilename(), "Tool", "Line Colour"});
  ASSERT_EQ(read.status, 0);
  EXPECT_NE(read.out, "") << "the saved file stays";
  // Saving and cancelling reach different records: the layer has its old colour back, while the
  // system-wide defaults keep the blue.
  EXPECT_EQ(prefs_->line.colour, EGF_XlatSTRtoCOLOUR("Blau")) << "saved as the system-wide defaults";
}

void noteCaption(HWND dialog, void*) {
  char t[200] = {};
  GetWindowText(dialog, t, sizeof t);
  g_toolparmsSeen.caption = t;
}

TEST_F(LayerToolparmsTest, CaptionsByMode) {
  plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", std::vector<PLAT_DIALOGSTEP>{noteCaption}.data(), 1, nullptr);
  DLG_LayerToolparmsDialogBox(&owner_, layer_, 1247, nullptr);
  EXPECT_EQ(g_toolparmsSeen.caption, "Symbol Optionen");
  ToolPrefs parms = *prefs_;
  // As a selection this bit stands for text objects, so the caption below starts with "Text
  // Optionen". The same value in the set of pages is the symbol page.
  const uint32_t bits = 0x4000;
  TSL_SetProperty(layer_, 100, reinterpret_cast<intptr_t>("Ebene A"));
  plat_ScriptDialogSteps("DLG_TOOLPARMS_DLG", std::vector<PLAT_DIALOGSTEP>{noteCaption}.data(), 1, nullptr);
  EXPECT_EQ(DLG_ObjectToolparmsDialogBox(&owner_, layer_, &parms, &bits, nullptr), 0);
  // rfind at position 0 returns 0 only if the caption begins with this text. What follows it is
  // left open.
  EXPECT_EQ(g_toolparmsSeen.caption.rfind("Text Optionen für Auswahl in ", 0), 0u) << g_toolparmsSeen.caption;
}

}  // namespace

namespace {

// An icon of the library drawn on a ground colour, as expected in a line.
std::vector<uint32_t> iconOn(const char* name, COLORREF ground) {
  std::vector<uint32_t> out;
  HICON icon = LoadIcon(DLG_GetInstance(), name);
  // An icon that cannot be loaded gives an empty vector. The callers compare the size with 32 * 32
  // to notice it.
  if (icon == nullptr) return out;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(32, 32, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(ground);
  const RECT all{0, 0, 32, 32};
  FillRect(dc, &all, brush);
  DrawIcon(dc, 0, 0, icon);
  int w = 0, h = 0;
  // The pixels belong to the device context, so they are copied before it is deleted. Another size
  // than 32 by 32 also leaves the result empty.
  if (const uint32_t* px = plat_DcPixels(dc, &w, &h); px != nullptr && w == 32 && h == 32) out.assign(px, px + 32 * 32);
  // The bitmap has to be selected out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // The top byte holds no colour, so it is dropped here and also from the captured pixels before
  // they are compared.
  for (auto& p : out) p &= 0xFFFFFFu;
  return out;
}

struct IconSeen {
  std::vector<std::string> drawn;     // pages whose line showed their icon
  std::vector<std::string> mismatch;  // pages whose line did not
};
IconSeen g_icons;

// Every line of the page list, scrolled into view in turn, shows its page's
// icon centred 5 pixels below the line's top, on the line's ground.
void checkIcons(HWND dialog, void*) {
  HWND list = GetDlgItem(dialog, kList);
  int32_t index = -1;
  // Entry number line is compared with the list's line of the same number, so this list must have
  // the same pages in the same order as the dialog.
  PageEntry* pages = dlg_BuildToolPageList(0x801EFFFF, DLG_TOOLPAGE_GLOBAL, 0, &index);
  ASSERT_NE(pages, nullptr);
  RECT client{};
  GetClientRect(list, &client);
  const auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  // The selected line has the highlight colour as its ground, so its expected icon has to be drawn
  // on that colour.
  const auto selected = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  std::vector<uint32_t> px(static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom));
  for (int line = 0; line < count; ++line) {
    SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(line), 0);
    plat_DriverRunUntilIdle();
    ASSERT_EQ(plat_DriverCapturePixels(list, px.data(), client.right, client.bottom), 0);
    RECT item{};
    // The last lines cannot be scrolled up to the top of the list, so the line's real place is
    // asked for instead of being taken as 0.
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&item));
    // Half of the free width goes to the left of the icon: a line from 0 to 100 leaves 68 pixels,
    // so the icon starts at 34.
    const int x0 = item.left + (item.right - 32 - item.left) / 2, y0 = item.top + 5;
    // The icon must lie wholly inside the captured area, or the loops below would read past the
    // end of px.
    ASSERT_LE(y0 + 32, client.bottom);
    const std::vector<uint32_t> expected =
        iconOn(pages[line].iconName, GetSysColor(line == selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A missing icon counts as a mismatch, and the loops then do not index into the empty vector.
    bool same = expected.size() == 32 * 32;
    for (int y = 0; same && y < 32; ++y)
      for (int x = 0; same && x < 32; ++x)
        same = (px[static_cast<size_t>(y0 + y) * static_cast<size_t>(client.right) + static_cast<size_t>(x0 + x)] &
                0xFFFFFFu) == expected[static_cast<size_t>(y) * 32 + static_cast<size_t>(x)];
    (same ? g_icons.drawn : g_icons.mismatch).emplace_back(pages[line].iconName);
  }
  RMM_Free(pages);
  toolparmsClick(dialog, IDCANCEL);
}

}  // namespace

TEST_F(ToolparmsTest, ThePageListShowsEachPagesIcon) {
  g_icons = IconSeen{};
  // Kept in the order of the pages, because the icons drawn are compared with this as a sequence
  // and not as a set.
  const std::vector<std::string> kIcons{
      "GLOBAL_ICON",   "LINE_ICON",     "ARC_ICON",         "ARROW_ICON",         "BOX_ICON",
      "CIRCLE_ICON",   "ELLIPSE_ICON",  "SKETCH_ICON",      "POLYLINE_ICON",      "POLYGON_ICON",
      "HIGHLIGHTER_ICON", "HIGHLIGHTAREA_ICON", "DIMENSION_ICON", "TEXT_ICON",    "ANNO_ICON",
      "SYMBOL_ICON",   "HOTSPOT_ICON",  "ERASEPEN_ICON",    "ERASEAREA_ICON",     "CUTCOPY_ICON",
      "PASTE_ICON"};
  // Each icon is a resource of the library with ink of its own.
  for (const std::string& name : kIcons) {
    const std::vector<uint32_t> icon = iconOn(name.c_str(), RGB(255, 255, 255));
    ASSERT_EQ(icon.size(), 32u * 32u) << name;
    // On a white ground, more than 20 pixels must have another colour. An icon that draws nothing
    // would otherwise match an empty line and pass.
    EXPECT_GT(std::count_if(icon.begin(), icon.end(), [](uint32_t p) { return p != 0xFFFFFFu; }), 20) << name;
  }
  EXPECT_EQ(runGlobal({checkIcons}), 0);
  EXPECT_EQ(g_icons.drawn, kIcons);
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(g_icons.mismatch.empty()) << g_icons.mismatch.front();
}
