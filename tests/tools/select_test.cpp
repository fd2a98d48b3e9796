// Tool selection, cursor states, prompts and the availability of tool
// commands.
#include "tarvex02.h"
#include "tools_fixture.h"

namespace {

class ToolSelect : public ToolTest {};

TEST_F(ToolSelect, LineChosenTwiceEndsWithTheSelectTool) {
  ASSERT_EQ(command(window_, 1235), 0);
  EXPECT_EQ(tool()->toolCommand, 1235);
  ASSERT_EQ(command(window_, 1235), 0);
  EXPECT_EQ(tool()->toolCommand, 1284);
  EXPECT_EQ(tool()->selectionCommand, 1285);
  EXPECT_EQ(tool()->sketch.hdr.type, ELT_SELECT_TOOL);
  EXPECT_EQ(tool()->cursorState, 0);
  // Each tool of the line family gets its element type and the draw cursor.
  const std::pair<int32_t, int32_t> tools[] = {{1235, 5}, {1236, 4}, {1237, 3}, {1238, 14}, {1239, 6}, {1243, 7}};
  for (const auto& [id, type] : tools) {
    ASSERT_EQ(command(window_, id), 0) << id;
    EXPECT_EQ(tool()->toolCommand, id);
    EXPECT_EQ(tool()->sketch.hdr.type, type) << id;
    EXPECT_EQ(tool()->cursorState, 8) << id;
    EXPECT_EQ(desc_->cursorState, 8) << id;
  }
  // The annotation tool (on a layer that takes annotations) shows its own
  // cursor at once.
  ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
  void* notes = DOC_GetLastUndeletedChild(window_->currentPage);
  DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(notes));
  ASSERT_EQ(command(window_, 1246), 0);
  EXPECT_EQ(tool()->toolCommand, 1246);
  EXPECT_EQ(tool()->cursorState, 13);
}

TEST_F(ToolSelect, ArrowRequestsPassTheFilter) {
  GuiRef* ref = &window_->guiRef;
  edt_SetCursorState(ref, layer_, 8);
  ASSERT_EQ(tool()->cursorState, 8);
  // Without a layer the first arrow request is dropped, the second passes.
  EXPECT_EQ(edt_SetCursorState(ref, nullptr, 0), 8);
  EXPECT_EQ(tool()->cursorState, 8);
  EXPECT_EQ(edt_SetCursorState(ref, nullptr, 0), 8);
  EXPECT_EQ(tool()->cursorState, 0);
  // After the explode, implode or hotspot cursor, arrow requests with a
  // layer are ignored until another state is set.
  for (int32_t sticky : {9, 10, 21}) {
    edt_SetCursorState(ref, layer_, sticky);
    EXPECT_EQ(tool()->cursorState, sticky);
    edt_SetCursorState(ref, layer_, 0);
    edt_SetCursorState(ref, layer_, 0);
    EXPECT_EQ(tool()->cursorState, sticky) << sticky;
    edt_SetCursorState(ref, layer_, 7);
    edt_SetCursorState(ref, layer_, 0);
    EXPECT_EQ(tool()->cursorState, 0) << sticky;
  }
  // A state above 22 is stored, no cursor shown.
  edt_SetCursorState(ref, layer_, 40);
  EXPECT_EQ(tool()->cursorState, 40);
}

TEST_F(ToolSelect, PromptsFollowTheTool) {
  GuiRef none{};
  EXPECT_EQ(edt_PromptId(&none), 132);
  GuiRef* ref = &window_->guiRef;
  const std::pair<int32_t, int32_t> prompts[] = {
      {1235, 246}, {1236, 248}, {1237, 247}, {1238, 250}, {1239, 251}, {1240, 254}, {1241, 255}, {1242, 256},
      {1243, 249}, {1244, 252}, {1245, 257}, {1246, 253}, {1250, 280}, {1253, 273}, {1077, 259}, {1078, 260},
      {1079, 261}, {0, 245},    {4711, 245}};
  for (const auto& [id, message] : prompts) {
    tool()->toolCommand = id;
    EXPECT_EQ(edt_PromptId(ref), message) << id;
  }
  auto* defaults = static_cast<ToolPrefs*>(desc_->defaults);
  ASSERT_NE(defaults, nullptr);
  const std::pair<uint32_t, int32_t> hotspots[] = {{2, 279}, {3, 276}, {6, 275}, {9, 274}, {14, 277}, {24, 278}, {5, 245}};
  tool()->toolCommand = 1249;
  for (const auto& [shape, message] : hotspots) {
    defaults->hotspot.tool = shape;
    EXPECT_EQ(edt_PromptId(ref), message) << shape;
  }
  const std::pair<int32_t, int32_t> modes[] = {{1285, 262}, {1286, 263}, {1287, 264}, {1290, 245}};
  tool()->toolCommand = 1284;
  for (const auto& [mode, message] : modes) {
    tool()->selectionCommand = mode;
    EXPECT_EQ(edt_PromptId(ref), message) << mode;
  }
  tool()->measuring = 1;
  EXPECT_EQ(edt_PromptId(ref), 292);
  tool()->measuring = 0;
  DOC_SetViewProperty(window_, window_->currentPage, 18, 0);
  EXPECT_EQ(edt_PromptId(ref), 132);
}

TEST_F(ToolSelect, AvailabilityOfToolCommands) {
  // Selection commands only in selection mode, whatever the selection.
  ASSERT_EQ(command(window_, 1235), 0);
  drag(window_, windowPointOfWork(10, 10), {windowPointOfWork(40, 40)});
  EEL_SelectAll(layer_);
  ASSERT_EQ(EEL_CountSelectedObjects(layer_), 1);
  for (int32_t id = 1290; id <= 1301; ++id) EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, id, 1), 0) << id;
  tool()->toolCommand = 1284;
  EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, 1297, 1), 1);  // delete
  EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, 1293, 1), 0);  // bind needs two
  tool()->toolCommand = 1235;
  struct Case {
    int32_t command;
    int32_t mode;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 1, 1},    {1284, 1, 1}, {1235, 1, 1}, {1236, 1, 1}, {1243, 1, 1}, {1235, 2, 1}, {1237, 2, 1},
      {1242, 2, 1}, {1243, 2, 1}, {1236, 2, 0}, {1238, 2, 0}, {1079, 1, 0}, {1247 + 100, 1, 0}, {9999, 1, 0},
      {1286, 1, 1}, {1288, 1, 0},  // everything is selected
  };
  for (const Case& c : cases)
    EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, c.command, c.mode), c.expected) << c.command << " " << c.mode;
  // Nothing with an operation index during an action.
  tool()->actionInProgress = 1;
  for (int32_t id : {1235, 1236, 1237, 1075, 1285, 1045})
    EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, id, 1), 0) << id;
  EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, 0, 1), 1);
  tool()->actionInProgress = 0;
  // Undo with something to undo; redo with nothing to redo.
  EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, 1076, 1), 0);
  // An element type outside the mapping is never available.
  for (int32_t type : {0, 15, 16, 200, -1, 40}) EXPECT_EQ(EDT_CheckPermsByObject(window_, layer_, type, 1), 0) << type;
  EXPECT_EQ(EDT_CheckPermsByObject(window_, layer_, ELT_LINE, 1), 1);
}

TEST_F(ToolSelect, UndoIsAvailableWithoutAnEditDescriptor) {
  // A page without an edit layer: undo and redo without a layer pass the
  // engine's rule only when it allows them without a descriptor.
  const int32_t undo = EDT_CheckPermsByTool(window_, nullptr, 1075, 1);
  EXPECT_EQ(undo, EEL_CheckPermsByIndex(window_, nullptr, 37, 1));
  // With the layer and nothing done, undo is not available.
  EXPECT_EQ(EDT_CheckPermsByTool(window_, layer_, 1075, 1), 0);
}

TEST_F(ToolSelect, ARefusedCommandLeavesNoTool) {
  ASSERT_EQ(command(window_, 1235), 0);
  tool()->measuring = 1;
  EXPECT_EQ(EDT_SelectTool(&window_->guiRef, nullptr, 1236), 0);  // no arc while measuring
  EXPECT_EQ(tool()->toolCommand, 0);
  EXPECT_EQ(tool()->sketch.hdr.type, 0);
  EXPECT_EQ(tool()->rowCount, 1);
  tool()->measuring = 0;
  // Move and rotate need a selection.
  EXPECT_EQ(EDT_SelectTool(&window_->guiRef, layer_, 1286), 0);
  EXPECT_EQ(tool()->toolCommand, 0);
}

}  // namespace

namespace {

TEST_F(ToolSelect, CursorsOfTheStatesAreTheLibrarysOwn) {
  HMODULE module = plat_ModuleOf(reinterpret_cast<const void*>(&EDT_Proc));
  ASSERT_NE(module, nullptr);
  for (const char* name : {"MOVE_CURS", "SCISSOR_CURS", "SEL_CURS", "DRAW_CURS", "EXPLODE_CURS", "IMPLODE_CURS",
                           "ROT_CURS", "ROT_CTR_CURS", "DRAW_ANN_CURS", "SM_HOT_CURS", "MD_HOT_CURS", "LG_HOT_CURS",
                           "SM_HOT_EXPLODE_CURS", "MD_HOT_EXPLODE_CURS", "LG_HOT_EXPLODE_CURS", "HOTSPOT_CURS",
                           "EDIT_TEXT_CURS"})
    EXPECT_NE(LoadCursor(reinterpret_cast<HINSTANCE>(module), name), nullptr) << name;
  // The draw cursor shows with the line tool, in the client area only.
  ASSERT_EQ(command(window_, 1235), 0);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(proc(window_, WM_SETCURSOR, 0, MAKELPARAM(2, WM_MOUSEMOVE)), 1);  // not the client area
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(proc(window_, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 0);
  EXPECT_EQ(GetCursor(), LoadCursor(reinterpret_cast<HINSTANCE>(module), "DRAW_CURS"));
}

}  // namespace

namespace {

TEST_F(ToolSelect, MenusAskTheToolsInMeasuringModeWithModeTwo) {
  const uint16_t lineBefore = TSL_TestCommand(window_, 1235, 1), arcBefore = TSL_TestCommand(window_, 1236, 1);
  EXPECT_EQ(lineBefore & 1, arcBefore & 1);  // both or neither, as the layer allows
  tool()->measuring = 1;
  // While measuring only the line, rectangle, polygon and arrow tools.
  EXPECT_EQ(TSL_TestCommand(window_, 1236, 1) & 1, 0);
  EXPECT_EQ(TSL_TestCommand(window_, 1238, 1) & 1, 0);
  EXPECT_EQ(TSL_TestCommand(window_, 1235, 1) & 1, 1);
  EXPECT_EQ(TSL_TestCommand(window_, 1243, 1) & 1, 1);
  tool()->measuring = 0;
  EXPECT_EQ(TSL_TestCommand(window_, 1236, 1), arcBefore);
}

}  // namespace
