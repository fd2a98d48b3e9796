// The colour window's commands and the reference-window switch: the
// button states for each tool and chosen target with their fall-backs, the
// colours of the palette preferences applied to the layer or to the element
// defaults of the current tool, ignored commands, and the switch stored in
// a document window's descriptor only.
#include <cstring>
#include <vector>

#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "ui_fixture.h"

namespace {

constexpr int32_t kLayerTarget = 1725, kLineTarget = 1726, kFillTarget = 1727;

class ColourWindow : public UiTest {
 protected:
  void TearDown() override {
    if (window_ != nullptr) {
      COM_UnregisterHWnd(child_);
      DOC_DestroyViews(window_, 0);
      EDT_FreeBuildArea(window_->toolTemplate);
      OBJ_DestroyObject(window_);
    }
    if (root_ != nullptr) OBJ_DestroyObject(root_);
    if (viewRegistry_) DOC_DestroyViewRegistry();
    plat_ResetGdi();
    UiTest::TearDown();
  }

  // The frame with one registered document window showing a page of a
  // raster layer and an edit layer; with editLayer the page view names the
  // edit layer as the active one.
  void makeScene(bool editLayer = true) {
    makeFrame();
    child_ = makeChild();
    ASSERT_NE(child_, nullptr);
    DOC_InitializeViewRegistry();
    viewRegistry_ = true;
    ASSERT_EQ(DAS_CreateAssoc(&root_, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    void* page = root_;
    ASSERT_EQ(DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED), 0);
    raster_ = DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 3, 0);
    ASSERT_NE(raster_, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, page, raster_), 0);
    edit_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(edit_, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, raster_, edit_), 0);
    window_ = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
    ASSERT_NE(window_, nullptr);
    window_->toolTemplate = static_cast<ToolTemplate*>(EDT_AllocBuildArea());
    ASSERT_NE(window_->toolTemplate, nullptr);
    window_->currentPage = page;
    window_->guiRef.window = child_;
    ASSERT_NE(DOC_NewView(window_, page), nullptr);
    ASSERT_NE(DOC_NewView(window_, raster_), nullptr);
    ASSERT_NE(DOC_NewView(window_, edit_), nullptr);
    DOC_SetViewProperty(window_, page, 19, reinterpret_cast<intptr_t>(raster_));
    if (editLayer) DOC_SetViewProperty(window_, page, 18, reinterpret_cast<intptr_t>(edit_));
    COM_RegisterHWnd(child_, window_);
    ASSERT_EQ(COM_GetActiveDocwin(), window_);
  }

  ToolPrefs* defaults() {
    EdtDesc* desc = eel_GetEdtDesc(edit_);
    return desc != nullptr ? static_cast<ToolPrefs*>(desc->defaults) : nullptr;
  }
  intptr_t layerColour(void* layer) { return DOC_GetViewProperty(window_, layer, 8); }
  // The bytes of the element defaults, to compare whole.
  std::vector<unsigned char> snapshot() {
    const auto* p = reinterpret_cast<const unsigned char*>(defaults());
    return std::vector<unsigned char>(p, p + sizeof(ToolPrefs));
  }
  void useTool(int32_t command) { window_->toolTemplate->toolCommand = command; }

  HWND child_ = nullptr;
  void* root_ = nullptr;
  void* raster_ = nullptr;
  void* edit_ = nullptr;
  DocwinData* window_ = nullptr;
  bool viewRegistry_ = false;
};

TEST_F(ColourWindow, ButtonsAreOffWithoutADocumentWindowOrAnEditLayer) {
  for (int32_t command : {kLayerTarget, kLineTarget, kFillTarget, 1728, 1743}) {
    EXPECT_EQ(COM_CheckColourButton(command), 0) << "no frame: " << command;
  }
  makeScene(false);
  ASSERT_EQ(COM_GetActiveEditElement(), nullptr);
  for (int32_t command : {kLayerTarget, kLineTarget, kFillTarget, 1728, 1743}) {
    EXPECT_EQ(COM_CheckColourButton(command), 0) << "no edit layer: " << command;
  }
  // Nothing is chosen or applied then.
  EXPECT_EQ(COM_ColourWindCommand(kLineTarget), 1);
  const intptr_t before = layerColour(raster_);
  EXPECT_EQ(COM_ColourWindCommand(1731), 1);
  EXPECT_EQ(layerColour(raster_), before);
}

TEST_F(ColourWindow, ChosenTargetFallsBackToWhatTheToolHas) {
  makeScene();
  struct Case {
    const char* what;
    int32_t tool;
    int32_t chosen;
    int32_t checked;  // the one button shown as the target
  } cases[] = {
      {"no tool, layer", 0, kLayerTarget, kLayerTarget},
      {"no tool, line falls back to layer", 0, kLineTarget, kLayerTarget},
      {"no tool, fill falls back to layer", 0, kFillTarget, kLayerTarget},
      {"select tool has no colours", 1285, kLineTarget, kLayerTarget},
      {"line tool, line", 1235, kLineTarget, kLineTarget},
      {"line tool, fill falls back to line", 1235, kFillTarget, kLineTarget},
      {"box, fill", 1237, kFillTarget, kFillTarget},
      {"box, layer", 1237, kLayerTarget, kLayerTarget},
      {"paste, fill falls back to line", 1079, kFillTarget, kLineTarget},
      {"highlight area, fill", 1254, kFillTarget, kFillTarget},
  };
  for (const Case& c : cases) {
    useTool(c.tool);
    EXPECT_EQ(COM_ColourWindCommand(c.chosen), 0) << c.what;
    for (int32_t command : {kLayerTarget, kLineTarget, kFillTarget}) {
      EXPECT_EQ(COM_CheckColourButton(command), command == c.checked ? 3 : 1) << c.what << ": " << command;
    }
    // The palette buttons are enabled and never the target.
    EXPECT_EQ(COM_CheckColourButton(1728), 1) << c.what;
    EXPECT_EQ(COM_CheckColourButton(1743), 1) << c.what;
  }
}

TEST_F(ColourWindow, PaletteColoursGoToTheTarget) {
  makeScene();
  // Colour ten of the palette preferences is the user's own.
  auto* palette = static_cast<PalettePrefs*>(CFG_GetDefaults(CFG_GROUP_PALETTE, 0));
  ASSERT_NE(palette, nullptr);
  palette->colours[10] = 0x123456;
  ToolPrefs* d = defaults();
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    int32_t tool;
    int32_t chosen;
    int32_t command;
    uint32_t* field;  // the tool's colour that changes, null for the layer
    uint32_t colour;  // the colour stored, or the layer's colour index
  } cases[] = {
      {"layer takes the index of red", 0, kLayerTarget, 1731, nullptr, 3},
      {"layer takes the nearest index of a user colour", 0, kLayerTarget, 1738, nullptr, 8},
      {"line without a tool goes to the layer", 0, kLineTarget, 1730, nullptr, 2},
      {"line colour of the line tool", 1235, kLineTarget, 1729, &d->line.colour, 0x0000FF},
      {"user colour kept exactly", 1236, kLineTarget, 1738, &d->arc.colour, 0x123456},
      {"fill colour of the box", 1237, kFillTarget, 1733, &d->box.fillColour, 0x00FF00},
      {"line colour of the box", 1237, kLineTarget, 1734, &d->box.lineColour, 0xFF00FF},
      {"fill of a tool without fill goes to its line", 1241, kFillTarget, 1740, &d->polyline.colour, 0x008000},
      {"paste colour", 1079, kLineTarget, 1742, &d->pasteColour, 0x808080},
      {"text colour", 1244, kLineTarget, 1741, &d->text.colour, 0x800080},
      {"dimension colour", 1245, kLineTarget, 1739, &d->dimension.pen.colour, 0x808000},
      {"annotation colour", 1246, kLineTarget, 1737, &d->annotation.colour, 0x008080},
      {"highlighter", 1253, kLineTarget, 1732, &d->highlighter.colour, 0xFFFF00},
      {"highlight area fill", 1254, kFillTarget, 1743, &d->highlightArea.pen.fillColour, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    useTool(c.tool);
    ASSERT_EQ(COM_ColourWindCommand(c.chosen), 0) << c.what;
    std::vector<unsigned char> expected = snapshot();
    const intptr_t editBefore = layerColour(edit_);
    const intptr_t rasterBefore = layerColour(raster_);
    uitest::received().clear();
    EXPECT_EQ(COM_ColourWindCommand(c.command), 0) << c.what;
    if (c.field == nullptr) {
      EXPECT_EQ(layerColour(edit_), static_cast<intptr_t>(c.colour)) << c.what;
    } else {
      EXPECT_EQ(*c.field, c.colour) << c.what;
      EXPECT_EQ(layerColour(edit_), editBefore) << c.what << ": the layer stays";
      const size_t at = static_cast<size_t>(reinterpret_cast<unsigned char*>(c.field) -
                                            reinterpret_cast<unsigned char*>(d));
      std::memcpy(expected.data() + at, &c.colour, sizeof c.colour);
    }
    EXPECT_EQ(snapshot(), expected) << c.what << ": nothing else of the defaults changed";
    EXPECT_EQ(layerColour(raster_), rasterBefore) << c.what << ": the raster layer stays";
    // The menus and button boxes were refreshed.
    bool refreshed = false;
    for (const auto& r : uitest::receivedBy(frame_)) refreshed = refreshed || (r.message == COM_FRAME_MSG && r.w == 30);
    EXPECT_TRUE(refreshed) << c.what;
  }
}

TEST_F(ColourWindow, CommandsOutsideTheWindowsRangeAreIgnored) {
  makeScene();
  useTool(1235);
  ASSERT_EQ(COM_ColourWindCommand(kLineTarget), 0);
  const std::vector<unsigned char> before = snapshot();
  const intptr_t colour = layerColour(edit_);
  for (int32_t command : {1724, 1744, 0, -1725}) {
    EXPECT_EQ(COM_ColourWindCommand(command), 1) << command;
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(layerColour(edit_), colour);
  EXPECT_EQ(COM_CheckColourButton(kLineTarget), 3) << "the target is kept";
}

TEST_F(ColourWindow, ReferenceSwitchIsStoredInDocumentWindowsOnly) {
  makeScene();
  GuiRef ref{};
  EXPECT_EQ(COM_EnableRefWnd(nullptr, 1), -1);
  EXPECT_EQ(COM_EnableRefWnd(&ref, 1), -1) << "no window";
  ref.window = frame_;
  EXPECT_EQ(COM_EnableRefWnd(&ref, 1), -1) << "not registered";
  // Another kind of record registered for a window keeps its bytes.
  HWND other = makeChild("Referenz");
  ASSERT_NE(other, nullptr);
  auto* refRecord = static_cast<RefDocwinData*>(OBJ_Create(OBJCLASS_REF_DOCWIN, 1, sizeof(RefDocwinData), nullptr));
  ASSERT_NE(refRecord, nullptr);
  refRecord->locked = 7;
  COM_RegisterHWnd(other, refRecord);
  ref.window = other;
  EXPECT_EQ(COM_EnableRefWnd(&ref, 0), -1);
  EXPECT_EQ(refRecord->locked, 7);
  COM_UnregisterHWnd(other);
  OBJ_DestroyObject(refRecord);
  ref.window = child_;
  for (int32_t value : {0, 1, 0}) {
    EXPECT_EQ(COM_EnableRefWnd(&ref, value), 0) << value;
    EXPECT_EQ(window_->refWindowEnabled, value);
  }
}

// Commands of the object services on the active document window of the
// same scene: the snapping and grid switches of the page's display block,
// and the fill style of the current tool in the edit layer's defaults.
using ActiveWindowCommands = ColourWindow;

TEST_F(ActiveWindowCommands, SwitchesOfTheDisplayBlockToggle) {
  TSL_InitializeAPIOverrides();
  EXPECT_EQ(TSL_ToggleViewGrid(), -1);  // no window
  EXPECT_EQ(TSL_ToggleSnapGrid(), 0);   // enabled, nothing to toggle
  makeScene();
  auto* display = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(window_, window_->currentPage, 35));
  ASSERT_NE(display, nullptr);
  struct Case {
    int32_t (*toggle)();
    int32_t DisplayBlock::*flag;
    int32_t command;  // checked state follows the flag (0: no command)
  } cases[] = {{TSL_ToggleSnapGrid, &DisplayBlock::dspSnapToGrid, 1169},
               {TSL_ToggleSnapOrtho, &DisplayBlock::dspSnapOrthogonal, 1168},
               {TSL_ToggleViewGrid, &DisplayBlock::dspGridDisplay, 0}};
  for (const Case& c : cases) {
    const DisplayBlock before = *display;
    EXPECT_EQ(c.toggle(), 0);
    EXPECT_NE(display->*c.flag, before.*c.flag);
    if (c.command != 0) EXPECT_EQ(TSL_IsCommandChecked(c.command, 1), 1) << c.command;
    EXPECT_EQ(c.toggle(), 0);
    EXPECT_EQ(display->*c.flag, before.*c.flag);
    if (c.command != 0) EXPECT_EQ(TSL_IsCommandChecked(c.command, 1), 0) << c.command;
  }
  // A snap command switched off for carrying out changes nothing and
  // answers its state.
  TSL_APIOverrideCommandEnabling(1169, 8, 4);
  const int32_t snap = display->dspSnapToGrid;
  EXPECT_EQ(TSL_ToggleSnapGrid(), 4);
  EXPECT_EQ(display->dspSnapToGrid, snap);
  TSL_InitializeAPIOverrides();
}

TEST_F(ActiveWindowCommands, FillStyleOfTheCurrentTool) {
  TSL_InitializeAPIOverrides();
  EXPECT_EQ(TSL_SetCurrToolFillstyle(1), -1);  // no window
  makeScene();
  FileSpec empty{};
  ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, window_->currentPage), 0);
  static_cast<ComponentList*>(static_cast<DasData*>(window_->currentPage)->componentList)->permissions = 0xFFFFFFFFu;
  static_cast<ElsData*>(edit_)->permissions = 0xFFFFFFFFu;
  static_cast<ElsData*>(edit_)->loaded = 1;  // its data are here
  // The scene's node holds a child node before its layers: the rule wants a
  // layer first.
  ASSERT_EQ(OBJ_MoveObject(window_->currentPage, nullptr, raster_), 0);
  ASSERT_NE(defaults(), nullptr);
  struct Case {
    int32_t tool;
    int32_t style;
    uint32_t* word;  // the attribute word whose bits 8-10 take the style
    int32_t command;
  } cases[] = {
      {1237, 2, &defaults()->box.style, 1278},    {1237, 4, &defaults()->box.style, 1281},
      {1238, 1, &defaults()->circle.style, 1276}, {1239, 3, &defaults()->ellipse.style, 1277},
      {1242, 0, &defaults()->polygon.style, 1275},
  };
  for (const Case& c : cases) {
    useTool(c.tool);
    const uint32_t before = *c.word;
    ASSERT_EQ(TSL_SetCurrToolFillstyle(c.style), 0) << c.tool << "/" << c.style;
    EXPECT_EQ((*c.word >> 8) & 7u, static_cast<uint32_t>(c.style)) << c.tool;
    EXPECT_EQ(*c.word & ~0x700u, before & ~0x700u) << c.tool;  // the other bits stay
    EXPECT_EQ(TSL_IsCommandChecked(c.command, 1), 1) << c.command;
  }
  // No fill for the line tool; styles outside 0-4.
  useTool(1235);
  const std::vector<unsigned char> kept = snapshot();
  EXPECT_EQ(TSL_SetCurrToolFillstyle(1), -1);
  useTool(1237);
  EXPECT_EQ(TSL_SetCurrToolFillstyle(5), -1);
  EXPECT_EQ(TSL_SetCurrToolFillstyle(-1), -1);
  EXPECT_EQ(snapshot(), kept);
  TSL_InitializeAPIOverrides();
}

}  // namespace
