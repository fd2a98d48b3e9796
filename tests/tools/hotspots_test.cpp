// Hotspots: placing them with the hotspot tool (names from the layer's
// counter, the data asked for, one undo item), binding one to the
// selection, activation by single or double click and by the highlight of
// a press, the popup box, and the hotspot tool over an existing hotspot.
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tools_fixture.h"

namespace {

ToolPrefs* toolPrefs() { return static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0)); }
ViewEditPrefs* viewPrefs() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }

// Each step has the signature plat_ScriptDialogSteps takes. Its last argument arrives here as
// text, so a test that uses this step must hand over a zero-terminated string, while the two steps
// below ignore it.
void typeDataAndOk(HWND dialog, void* text) {
  plat_DriverType(static_cast<const char*>(text));
  plat_DriverClickControl(dialog, IDOK);
}
void cancelData(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }
void okEmpty(HWND dialog, void*) { plat_DriverClickControl(dialog, IDOK); }

// Each test starts on a fresh layer of kind 8 with the data prompt off and DDE advise links open.
// The tests place hotspots by mouse messages and then read back both the element tree and the last
// text posted on each advise code. Code 2499 carries highlight changes, 2500 activations and 2501
// the data of a placed hotspot.
class Hotspots : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // Hotspots go on a layer of kind 8.
    ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
    // The base fixture's layer_ and desc_ were set before the new layer existed. Both must be
    // pointed at it, or helpers such as elements() would look at the former layer.
    layer_ = DOC_GetLastUndeletedChild(window_->currentPage);
    DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    ASSERT_NE(toolPrefs(), nullptr);
    ASSERT_NE(viewPrefs(), nullptr);
    // The preferences are changed in place through the configuration's pointer, so copies are
    // taken before the first change and written back in TearDown.
    savedTool_ = *toolPrefs();
    savedView_ = *viewPrefs();
    // With the prompt off a drag places its hotspot without a dialog. Tests about the data entry
    // switch it on themselves.
    toolPrefs()->hotspot.dataPrompt = 0;
    viewPrefs()->singleClickActivation = 1;
    viewPrefs()->highlightHotspotRange = 0;
    api_ResetState();
    API_Initialize();
    ASSERT_EQ(API_DDEInitDDEML(), 1);
    for (uint32_t code : {2499u, 2500u, 2501u}) ASSERT_EQ(api_DdeAdviseLink(code, 1), 0);
  }
  // Undoes SetUp in reverse: DDE goes down before the API, and the preferences are restored before
  // the base fixture is torn down.
  void TearDown() override {
    API_DDEUninitDDEML();
    API_ShuttingDown(0);
    api_ResetState();
    if (toolPrefs() != nullptr) *toolPrefs() = savedTool_;
    if (viewPrefs() != nullptr) *viewPrefs() = savedView_;
    ToolTest::TearDown();
  }
  // A rectangle hotspot dragged between two work points.
  void placeRect(MplPoint a, MplPoint b) {
    static_cast<ToolPrefs*>(desc_->defaults)->hotspot.tool = 3;
    // A second call keeps the tool that is already active. A failing ASSERT in this helper returns
    // from the helper only, so the drag is skipped but the calling test goes on.
    if (tool()->toolCommand != 1249) ASSERT_EQ(command(window_, 1249), 0);
    ASSERT_EQ(tool()->sketch.hdr.type, 97);
    ASSERT_EQ(tool()->toolCommand, 1249);
    drag(window_, windowPointOfWork(a.x, a.y), {windowPointOfWork(b.x, b.y)});
  }
  // No tool: clicks reach the hotspot pass of the layers.
  void noTool() {
    // Command 1285 is sent unless 1284 is current, then the tool is deselected. The tests rely on
    // toolCommand being 0 afterwards.
    if (tool()->toolCommand != 1284) command(window_, 1285);
    EDT_DeselectTool(&window_->guiRef, layer_);
    ASSERT_EQ(tool()->toolCommand, 0);
  }
  // The buffer starts as an empty string, so a code for which nothing is written gives an empty
  // result and not stray bytes.
  std::string advised(uint32_t code) {
    char text[1024] = "";
    api_GetAdviseData(code, sizeof text, text);
    return text;
  }
  // Overwrites the last text of a code with a dash; the length 2 counts the terminating zero. If a
  // test later still reads the dash, nothing was posted in between.
  void forget(uint32_t code) { API_DdePostAdvise(code, "-", 2); }
  GroupElement* group(size_t i) { return reinterpret_cast<GroupElement*>(elements()[i]); }
  // Answers the first data element among the group's direct children, or null when there is none.
  static HotspotDataElement* dataOf(GroupElement* g) {
    for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next)
      if (e->type == ELT_HOTSPOT_DATA) return reinterpret_cast<HotspotDataElement*>(e);
    return nullptr;
  }
  ToolPrefs savedTool_{};
  ViewEditPrefs savedView_{};
};

TEST_F(Hotspots, NamesCountOnAndAreNotReusedAfterUndo) {
  ASSERT_EQ(desc_->hotspotCounter, 0);
  placeRect({20, 20}, {50, 40});
  placeRect({80, 20}, {110, 40});
  ASSERT_EQ(elements().size(), 2u);
  EXPECT_STREQ(group(0)->name, "HS0000000000");
  EXPECT_STREQ(group(1)->name, "HS0000000001");
  EXPECT_NE(group(0)->groupFlags & GRF_HOT, 0u);
  EXPECT_NE(dataOf(group(0)), nullptr);
  EXPECT_NE(advised(2501).find("(HID:HS0000000001)"), std::string::npos);
  // One undo item per hotspot: one undo takes the second away, the next
  // the first, a third finds nothing.
  EXPECT_EQ(undoCount(), 2);
  ASSERT_EQ(command(window_, 1075), 0);
  EXPECT_EQ(elements().size(), 1u);
  ASSERT_EQ(command(window_, 1075), 0);
  EXPECT_EQ(elements().size(), 0u);
  // Only the empty layer is checked here, not the command's result, because there is nothing left
  // to undo.
  command(window_, 1075);
  EXPECT_EQ(elements().size(), 0u);
  placeRect({20, 20}, {50, 40});
  ASSERT_EQ(elements().size(), 1u);
  // Names 0 and 1 were given out before the undos. Undo does not turn the counter back, so the
  // next hotspot gets 2.
  EXPECT_STREQ(group(0)->name, "HS0000000002");
}

TEST_F(Hotspots, AnEmptyOrCancelledDataEntryPlacesNothing) {
  toolPrefs()->hotspot.dataPrompt = 1;
  // A refused data entry must leave undo recording in the state it found, otherwise later edits
  // would be recorded differently.
  const int32_t recording = desc_->undoRecording;
  static char data[] = "Ziel";
  for (PLAT_DIALOGSTEP step : {cancelData, okEmpty}) {
    plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{step}.data(), 1, nullptr);
    placeRect({20, 20}, {50, 40});
    EXPECT_EQ(elements().size(), 0u);
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(desc_->undoRecording, recording);
  }
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{typeDataAndOk}.data(), 1, data);
  placeRect({20, 20}, {50, 40});
  ASSERT_EQ(elements().size(), 1u);
  const HotspotDataElement* h = dataOf(group(0));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->data, "Ziel");
  // Four letters and the terminating zero.
  EXPECT_EQ(h->length, 5u);
  EXPECT_NE(advised(2501).find("(DATA)Ziel"), std::string::npos) << advised(2501);
}

TEST_F(Hotspots, APopupHotspotShowsItsTextInABox) {
  placeRect({20, 20}, {50, 40});
  HotspotDataElement* h = dataOf(group(0));
  ASSERT_NE(h, nullptr);
  char text[] = "Hallo";
  // The element's text is an RMM block, so the old one is freed and the new one comes from
  // RMM_Alloc. Six bytes hold the five letters and the zero, and length must agree with them.
  RMM_Free(h->data);
  h->data = static_cast<char*>(RMM_Alloc(6, 1));
  std::memcpy(h->data, text, 6);
  h->length = 6;
  h->extra |= 0x4;
  // The count is compared with its value before the activation, so boxes shown earlier do not
  // matter. The answer is scripted first, ready for when the box opens.
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDOK);
  forget(2500);
  ASSERT_EQ(EDT_ActivateHotspot(window_, layer_, group(0)), 0);
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxCaption(0), "HotspotPopup");
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Hallo");
  EXPECT_NE(advised(2500).find("(HID:HS0000000000) (DATA)Hallo"), std::string::npos) << advised(2500);
  // Without the bit: no box.
  h->extra &= ~0x4u;
  ASSERT_EQ(EDT_ActivateHotspot(window_, layer_, group(0)), 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
}

TEST_F(Hotspots, SingleAndDoubleClickActivation) {
  placeRect({20, 20}, {50, 40});
  noTool();
  const POINT inside = windowPointOfWork(35, 30);
  // Off: a click does nothing, a double click activates.
  viewPrefs()->singleClickActivation = 0;
  forget(2500);
  proc(window_, WM_MOUSEMOVE, 0, at(inside.x, inside.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(inside.x, inside.y));
  proc(window_, WM_LBUTTONUP, 0, at(inside.x, inside.y));
  // The dash is still there, so neither the press nor the release posted an activation.
  EXPECT_EQ(advised(2500), "-");
  proc(window_, WM_LBUTTONDBLCLK, MK_LBUTTON, at(inside.x, inside.y));
  EXPECT_NE(advised(2500).find("HS0000000000"), std::string::npos);
  // On, range 0: the release activates.
  viewPrefs()->singleClickActivation = 1;
  forget(2500);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(inside.x, inside.y));
  // The press alone posts nothing; activation waits for the release.
  EXPECT_EQ(advised(2500), "-");
  proc(window_, WM_LBUTTONUP, 0, at(inside.x, inside.y));
  EXPECT_NE(advised(2500).find("HS0000000000"), std::string::npos);
  // Outside nothing is activated; the cursor over the hotspot is 21.
  forget(2500);
  const POINT outside = windowPointOfWork(150, 120);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(outside.x, outside.y));
  proc(window_, WM_LBUTTONUP, 0, at(outside.x, outside.y));
  EXPECT_EQ(advised(2500), "-");
  proc(window_, WM_MOUSEMOVE, 0, at(inside.x, inside.y));
  EXPECT_EQ(tool()->cursorState, 21);
}

TEST_F(Hotspots, ADragWithARangeHighlightsOneAtATime) {
  placeRect({20, 20}, {50, 40});
  placeRect({80, 20}, {110, 40});
  noTool();
  viewPrefs()->highlightHotspotRange = 3;
  const POINT first = windowPointOfWork(35, 30), second = windowPointOfWork(95, 30);
  forget(2500);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(first.x, first.y));
  // The searched text runs from the name over the bracket to the state, so an ON that belongs to
  // the other hotspot does not match.
  EXPECT_NE(advised(2499).find("HS0000000000) (ON)"), std::string::npos) << advised(2499);
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(second.x, second.y));
  EXPECT_NE(advised(2499).find("HS0000000001) (ON)"), std::string::npos) << advised(2499);
  // Moving across hotspots with the button down only changes the highlight. The activation comes
  // with the release and goes to the hotspot under the pointer then, the second, not to the one
  // first pressed.
  EXPECT_EQ(advised(2500), "-");
  proc(window_, WM_LBUTTONUP, 0, at(second.x, second.y));
  EXPECT_NE(advised(2499).find("HS0000000001) (OFF)"), std::string::npos) << advised(2499);
  EXPECT_NE(advised(2500).find("HS0000000001"), std::string::npos) << advised(2500);
}

TEST_F(Hotspots, TheHotspotToolEditsAnExistingHotspot) {
  placeRect({20, 20}, {50, 40});
  const POINT inside = windowPointOfWork(35, 30);
  proc(window_, WM_MOUSEMOVE, 0, at(inside.x, inside.y));
  // Over a hotspot the cursor state is 22 while the hotspot tool is active, against 21 without a
  // tool.
  EXPECT_EQ(tool()->cursorState, 22);
  static char data[] = "neu";
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{typeDataAndOk}.data(), 1, data);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(inside.x, inside.y));
  proc(window_, WM_LBUTTONUP, 0, at(inside.x, inside.y));
  ASSERT_EQ(elements().size(), 1u);  // no second hotspot
  EXPECT_STREQ(dataOf(group(0))->data, "neu");
}

TEST_F(Hotspots, BindingAHotspotToTheSelection) {
  ASSERT_EQ(command(window_, 1235), 0);
  drag(window_, windowPointOfWork(20, 20), {windowPointOfWork(60, 20)});
  drag(window_, windowPointOfWork(20, 40), {windowPointOfWork(60, 40)});
  ASSERT_EQ(command(window_, 1288), 0);
  ASSERT_EQ(command(window_, 1300), 0);
  // The two lines are no longer direct elements of the layer: they have become children of one new
  // group.
  ASSERT_EQ(elements().size(), 1u);
  GroupElement* g = group(0);
  // The mask keeps the lowest five bits, which hold all of 23, so flags above them may differ.
  EXPECT_EQ(g->groupFlags & 0x1Fu, 23u & 0x1Fu);
  EXPECT_STREQ(g->name, "HS0000000000");
  int lines = 0, data = 0;
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    lines += e->type == ELT_LINE ? 1 : 0;
    data += e->type == ELT_HOTSPOT_DATA ? 1 : 0;
  }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(data, 1);
  // Two lines were drawn before, yet no undo item is left after the binding.
  EXPECT_EQ(undoCount(), 0);
  EXPECT_NE(g->hdr.flags & ELF_SELECTED, 0u);
}

}  // namespace
