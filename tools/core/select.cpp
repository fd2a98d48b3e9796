// Tool selection: choosing and ending the tool of a document window, the
// window's cursor state and the cursor that shows it, and the status-bar
// prompt of the current tool.
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex_libentry.h"
#include "tool_rows.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

// The cursor state setter's two process-wide counters.
struct CursorCounters {
  // Becomes 1 when an arrow request without a layer is held back, and returns to 0 with any other
  // cursor state.
  int32_t arrowRequests = 0;
  // Counts successive requests for states 9, 10 and 21. While it is not 0, an arrow request that
  // names a layer is ignored.
  int32_t sticky = 0;
};
// One instance serves all document windows, so a request in one window affects how the next is
// treated in another.
CursorCounters& counters() {
  static CursorCounters c;
  return c;
}

// Exactly one of name and standard is set in each row; cursorOf tests name first.
struct NamedCursor {
  int32_t state;
  const char* name;       // a cursor of this library, or null
  const char* standard;   // a standard cursor, or null
};

// The rows cover states 0 to 22, the range applyCursor accepts. A new state needs a row here and a
// wider limit there.
const NamedCursor kCursors[] = {
    {0, nullptr, IDC_ARROW},          {1, "MOVE_CURS", nullptr},           {2, nullptr, IDC_SIZEWE},
    {3, nullptr, IDC_SIZENS},         {4, nullptr, IDC_SIZENWSE},          {5, nullptr, IDC_SIZENESW},
    {6, "SCISSOR_CURS", nullptr},     {7, "SEL_CURS", nullptr},            {8, "DRAW_CURS", nullptr},
    {9, "EXPLODE_CURS", nullptr},     {10, "IMPLODE_CURS", nullptr},       {11, "ROT_CURS", nullptr},
    {12, "ROT_CTR_CURS", nullptr},    {13, "DRAW_ANN_CURS", nullptr},      {14, "SM_HOT_CURS", nullptr},
    {15, "MD_HOT_CURS", nullptr},     {16, "LG_HOT_CURS", nullptr},        {17, "SM_HOT_EXPLODE_CURS", nullptr},
    {18, "MD_HOT_EXPLODE_CURS", nullptr}, {19, "LG_HOT_EXPLODE_CURS", nullptr}, {20, nullptr, IDC_WAIT},
    {21, "HOTSPOT_CURS", nullptr},    {22, "EDIT_TEXT_CURS", nullptr},
};

HCURSOR cursorOf(int32_t state) {
  for (const NamedCursor& c : kCursors) {
    if (c.state != state) continue;
    if (c.name != nullptr) return LoadCursor(LibModuleInstance(), c.name);
    return LoadCursor(nullptr, c.standard);
  }
  return nullptr;
}

}  // namespace

void applyCursor(GuiRef* ref, void* layer, int32_t state) {
  // State 20 and numbers outside the table leave the cursor on the screen as it is.
  if (state == 20 || state < 0 || state > 22) return;
  HCURSOR cursor = cursorOf(state);
  if (cursor == nullptr) return;
  HCURSOR before = SetCursor(cursor);
  // SetCursor returns the cursor it replaced. Comparing the two starts the sketch only when the
  // drawing cursor newly appears; each later WM_SETCURSOR finds it already there and does not
  // start the sketch again.
  if (state == 8 && before != cursor) EDT_InitSketchTool(ref, layer);
}

// Returns the state before the call, even when the request is held back, so that a caller can
// restore it later as EDT_DeselectAll does.
int32_t setCursorState(GuiRef* ref, void* layer, int32_t state) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr) return 0;
  const int32_t previous = t->cursorState;
  CursorCounters& c = counters();
  if (state != 0) {
    c.arrowRequests = 0;
    // After state 9 the count is 1 and an arrow request with a layer changes nothing. A request
    // for state 7 sets the count to 0, and the next arrow request is honoured.
    c.sticky = state == 9 || state == 10 || state == 21 ? c.sticky + 1 : 0;
  } else if (layer != nullptr) {
    if (c.sticky != 0) return previous;
  } else if (c.arrowRequests == 0) {
    // The first arrow request without a layer is only noted; a second one, with no other state
    // between them, passes on to the change below.
    c.arrowRequests = 1;
    return previous;
  }
  if (state == previous) return previous;
  t->cursorState = state;
  if (EdtDesc* desc = descOf(layer); desc != nullptr) desc->cursorState = state;
  applyCursor(ref, layer, state);
  return previous;
}

// Typing is ended first, while the sketch type and tool command still describe the tool. The
// sketch is killed last, after the template has been cleared.
void endTool(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return;
  endTyping(ref, layer);
  t->sketch.hdr.type = 0;
  t->toolCommand = 0;
  t->actionInProgress = 0;
  t->selectionCommand = 0;
  setCursorState(ref, layer, 0);
  COM_UI_Refresh(window);
  EDT_KillSketchTool(ref, layer);
}

// Choosing the current tool again ends it, and with a layer EDT_DeselectTool then falls back to
// selecting.
int32_t toolToggle(GuiRef* ref, void* layer, int32_t command) {
  ToolTemplate* t = templateOf(windowObject(ref));
  int32_t r = 0;
  if (t != nullptr && t->toolCommand == command)
    r = EDT_DeselectTool(ref, layer);
  else
    r = EDT_SelectTool(ref, layer, command);
  // Needed here because ending a tool without a layer does not pass through the update in
  // EDT_SelectTool.
  COM_UpdateLineWidthWindow();
  return r;
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API void edt_ResetState(void) {
  counters() = CursorCounters{};
  resetSelectionTool();
  resetHotspots();
  resetSymbols();
}

TARVEX_API int32_t edt_SetCursorState(GuiRef* ref, void* layer, int32_t state) {
  return setCursorState(ref, layer, state);
}

TARVEX_API int32_t EDT_DeselectAll(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr || layer == nullptr) return -1;
  // State 20 also clears the sticky count, so restoring an arrow at the end is not held back.
  const int32_t before = setCursorState(ref, layer, 20);
  COM_StatusToolInfo(289);
  // The selection's feedback is on the screen in selection mode.
  if (t->toolCommand == IDM_GROUP) selectionFeedback(ref, layer);
  void* view = DOC_GetView(window, layer);
  EEL_DeselectAll(view != nullptr ? view : layer);
  setCursorState(ref, layer, before);
  // In move or rotate mode nothing is left to act on, so the tool returns to selecting.
  // EDT_SelectTool and this function call each other, but IDM_GROUP_SELECT lies in the range that
  // skips the deselection there, which ends the recursion.
  if (t->selectionCommand == IDM_GROUP_SELECT)
    COM_UI_Refresh(window);
  else if (t->toolCommand == IDM_GROUP)
    EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
  return 0;
}

TARVEX_API int32_t EDT_InitRotate(GuiRef* ref, void* layer) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr || layer == nullptr) return -1;
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  // With nothing selected there is no centre, and the stored one is left alone.
  if (mer.xmin == EEL_MER_EMPTY) return -1;
  // The sum is formed in 64 bits, as two edges near 2000000000 would overflow 32. Edges 10 and 21
  // give 31 / 2 = 15.
  t->selectState[0] = sat32((int64_t{mer.xmin} + mer.xmax) / 2);
  t->selectState[1] = sat32((int64_t{mer.ymin} + mer.ymax) / 2);
  return 0;
}

TARVEX_API int32_t EDT_SelectTool(GuiRef* ref, void* layer, int32_t command) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return 0;
  // This must come before endTool, which zeroes the tool command that both this test and
  // EDT_DeselectAll read. Changing between selecting, moving and rotating keeps the selection.
  if (layer != nullptr && t->toolCommand == IDM_GROUP && (command < IDM_GROUP_SELECT || command > IDM_GROUP_ROTATE))
    EDT_DeselectAll(ref, layer);
  endTool(ref, layer);
  std::memset(&t->sketch, 0, sizeof t->sketch);
  const int32_t mode = t->measuring != 0 ? 2 : 1;
  // The old tool has already ended, so a refused command leaves the window with no tool; only the
  // rows are renewed.
  if (EDT_CheckPermsByTool(window, layer, command, mode) != 0) {
    t->sketch.hdr.type = toolElementType(command, static_cast<const ToolPrefs*>(elementDefaults(layer)));
    if (command == IDM_EDIT_PASTE) {
      // The preparation borrows the sketch for the pasted text's defaults.
      if (preparePaste(ref, layer) != 1) {
        std::memset(&t->sketch, 0, sizeof t->sketch);
        return 0;
      }
      std::memset(&t->sketch, 0, sizeof t->sketch);
      t->sketch.hdr.type = ELT_PASTE;
    }
    // Moving and rotating need a selection. The element type set above is taken back, and the tool
    // command is still 0 from endTool.
    if ((command == IDM_GROUP_MOVE || command == IDM_GROUP_ROTATE) && (layer == nullptr || EEL_ObjectsSelected(layer) == 0)) {
      t->sketch.hdr.type = 0;
      return 0;
    }
    const ToolRow* row = toolRow(command);
    const int32_t state = row != nullptr ? row->cursor : kCursorDraw;
    if (row != nullptr && row->type == ELT_SELECT_TOOL) {
      // Selecting, moving and rotating are the modes of the selection tool.
      t->toolCommand = IDM_GROUP;
      t->selectionCommand = command;
      // Its result is ignored, since selecting normally starts with nothing selected.
      EDT_InitRotate(ref, layer);
    } else {
      t->toolCommand = command;
    }
    // The command and element type must be in place by now, because applying the drawing cursor
    // can itself start the sketch tool.
    setCursorState(ref, layer, state);
    COM_UI_Refresh(window);
    EDT_InitSketchTool(ref, layer);
    COM_UpdateLineWidthWindow();
  }
  clearRows(t);
  setUpRows(t);
  return COM_UpdateMeasurementWnd();
}

TARVEX_API int32_t EDT_DeselectTool(GuiRef* ref, void* layer) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr) return -1;
  // With a layer, leaving a drawing tool leads to selecting, and a second call from there ends the
  // selection tool as well. Without a layer the window is left with no tool at once.
  if (layer != nullptr && t->toolCommand != IDM_GROUP) return EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
  if (layer != nullptr) EDT_DeselectAll(ref, layer);
  endTool(ref, layer);
  clearRows(t);
  setUpRows(t);
  return COM_UpdateMeasurementWnd();
}

TARVEX_API int32_t edt_PromptId(GuiRef* ref) {
  void* window = ref != nullptr ? windowObject(ref) : COM_GetActiveDocwin();
  ToolTemplate* t = templateOf(window);
  if (window == nullptr || t == nullptr) return 132;
  // Measuring is tested before the layer, since it has its prompt even on a page without an edit
  // layer.
  if (t->measuring != 0) return 292;
  void* layer = editLayerOf(window);
  void* page = pageOf(window);
  if (layer == nullptr || page == nullptr || DOC_GetView(window, page) == nullptr || descOf(layer) == nullptr)
    return 132;
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
  // In selection mode the prompt is the selection command's; a selection
  // command is never the tool itself.
  int32_t command = t->toolCommand;
  if (command == IDM_GROUP) command = t->selectionCommand;
  else if (const ToolRow* row = toolRow(command); row != nullptr && row->route == Route::Selection) return kNoToolPrompt;
  return static_cast<int32_t>(toolPrompt(command, p));
}

// Prompts go out by number, except the symbol tool's, whose text has to be built first.
TARVEX_API int32_t EDT_SetStatusMsg(GuiRef* ref) {
  const int32_t id = edt_PromptId(ref);
  if (id != static_cast<int32_t>(kSymbolPrompt)) return COM_StatusToolInfo(static_cast<uint32_t>(id));
  // The symbol tool's prompt names its file, in the message pane.
  void* window = ref != nullptr ? windowObject(ref) : COM_GetActiveDocwin();
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(editLayerOf(window)));
  char name[FLR_NAME_SIZE] = "";
  char dir[FLR_DIR_SIZE] = "";
  if (p != nullptr) FLR_SplitPath(p->symbolFilename, dir, name);
  char format[81] = "";
  MSG_LoadString(kSymbolPrompt, format, sizeof format);
  std::string text = format;
  // The name is put in by text replacement, not by using the loaded string as a print format. A
  // string without %s is shown unchanged, and missing preferences give an empty name.
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  // The limit matches the 80 characters the format buffer can hold beside its terminator.
  if (text.size() > 80) text.resize(80);
  COM_StatusMsg(text.c_str());
  return 0;
}

}  // extern "C"
