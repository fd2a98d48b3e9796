// Tool selection: choosing and ending the tool of a document window, the
// window's cursor state and the cursor that shows it, and the status-bar
// prompt of the current tool.
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex_libentry.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

// The cursor state setter's two process-wide counters.
struct CursorCounters {
  int32_t arrowRequests = 0;
  int32_t sticky = 0;
};
CursorCounters& counters() {
  static CursorCounters c;
  return c;
}

// The element type of a shape code of an area block (3, 6, 9, 14 and, for
// hotspots, 2 and 24), through the type of each shape.
int32_t shapeType(uint32_t shape, int32_t rect, int32_t ellipse, int32_t polygon, int32_t circle, int32_t symbol = 0,
                  int32_t icon = 0) {
  switch (shape) {
    case 2: return symbol;
    case 3: return rect;
    case 6: return ellipse;
    case 9: return polygon;
    case 14: return circle;
    case 24: return icon;
    default: return 0;
  }
}

int32_t toolType(int32_t command, const ToolPrefs* p) {
  switch (command) {
    case 1045: return 128;
    case 1077:
    case 1078: return p != nullptr ? shapeType(p->cutCopy.tool, 65, 67, 68, 66) : 0;
    case 1079: return 12;
    case 1235: return 5;
    case 1236: return 4;
    case 1237: return 3;
    case 1238: return 14;
    case 1239: return 6;
    case 1240: return 17;
    case 1241: return 8;
    case 1242: return 9;
    case 1243: return 7;
    case 1244: return 10;
    case 1245: return 13;
    case 1246: return 11;
    case 1248: return 2;
    case 1249: return p != nullptr ? shapeType(p->hotspot.tool, 97, 99, 100, 98, 102, 101) : 0;
    case 1250: return 18;
    case 1251: return p != nullptr ? shapeType(p->eraseArea.tool, 73, 75, 76, 74) : 0;
    case 1253: return 19;
    case 1254: return p != nullptr ? shapeType(p->highlightArea.tool, 81, 83, 84, 82) : 0;
    case 1285:
    case 1286:
    case 1287: return 40;
    default: return 0;
  }
}

struct NamedCursor {
  int32_t state;
  const char* name;       // a cursor of this library, or null
  const char* standard;   // a standard cursor, or null
};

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
  if (state == 20 || state < 0 || state > 22) return;
  HCURSOR cursor = cursorOf(state);
  if (cursor == nullptr) return;
  HCURSOR before = SetCursor(cursor);
  if (state == 8 && before != cursor) EDT_InitSketchTool(ref, layer);
}

int32_t setCursorState(GuiRef* ref, void* layer, int32_t state) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr) return 0;
  const int32_t previous = t->cursorState;
  CursorCounters& c = counters();
  if (state != 0) {
    c.arrowRequests = 0;
    c.sticky = state == 9 || state == 10 || state == 21 ? c.sticky + 1 : 0;
  } else if (layer != nullptr) {
    if (c.sticky != 0) return previous;
  } else if (c.arrowRequests == 0) {
    c.arrowRequests = 1;
    return previous;
  }
  if (state == previous) return previous;
  t->cursorState = state;
  if (EdtDesc* desc = descOf(layer); desc != nullptr) desc->cursorState = state;
  applyCursor(ref, layer, state);
  return previous;
}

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

int32_t toolToggle(GuiRef* ref, void* layer, int32_t command) {
  ToolTemplate* t = templateOf(windowObject(ref));
  int32_t r = 0;
  if (t != nullptr && t->toolCommand == command)
    r = EDT_DeselectTool(ref, layer);
  else
    r = EDT_SelectTool(ref, layer, command);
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
  const int32_t before = setCursorState(ref, layer, 20);
  COM_StatusToolInfo(289);
  // The selection's feedback is on the screen in selection mode.
  if (t->toolCommand == kCmdSelectionMode) selectionFeedback(ref, layer);
  void* view = DOC_GetView(window, layer);
  EEL_DeselectAll(view != nullptr ? view : layer);
  setCursorState(ref, layer, before);
  if (t->selectionCommand == kCmdSelect)
    COM_UI_Refresh(window);
  else if (t->toolCommand == kCmdSelectionMode)
    EDT_SelectTool(ref, layer, kCmdSelect);
  return 0;
}

TARVEX_API int32_t EDT_InitRotate(GuiRef* ref, void* layer) {
  ToolTemplate* t = templateOf(windowObject(ref));
  if (t == nullptr || layer == nullptr) return -1;
  Mer mer{};
  EEL_GetSelectedObjectsMer(layer, &mer);
  if (mer.xmin == EEL_MER_EMPTY) return -1;
  t->selectState[0] = sat32((int64_t{mer.xmin} + mer.xmax) / 2);
  t->selectState[1] = sat32((int64_t{mer.ymin} + mer.ymax) / 2);
  return 0;
}

TARVEX_API int32_t EDT_SelectTool(GuiRef* ref, void* layer, int32_t command) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return 0;
  if (layer != nullptr && t->toolCommand == kCmdSelectionMode && (command < kCmdSelect || command > kCmdRotate))
    EDT_DeselectAll(ref, layer);
  endTool(ref, layer);
  std::memset(&t->sketch, 0, sizeof t->sketch);
  const int32_t mode = t->measuring != 0 ? 2 : 1;
  if (EDT_CheckPermsByTool(window, layer, command, mode) != 0) {
    t->sketch.hdr.type = toolType(command, static_cast<const ToolPrefs*>(elementDefaults(layer)));
    if (command == kCmdRasterPaste) {
      // The preparation borrows the sketch for the pasted text's defaults.
      if (preparePaste(ref, layer) != 1) {
        std::memset(&t->sketch, 0, sizeof t->sketch);
        return 0;
      }
      std::memset(&t->sketch, 0, sizeof t->sketch);
      t->sketch.hdr.type = ELT_PASTE;
    }
    if ((command == kCmdMoveScale || command == kCmdRotate) && (layer == nullptr || EEL_ObjectsSelected(layer) == 0)) {
      t->sketch.hdr.type = 0;
      return 0;
    }
    int32_t state = 8;
    if (command == kCmdRasterCut || command == kCmdRasterCopy) {
      state = 6;
      t->toolCommand = command;
    } else if (command == kCmdAnnotation) {
      state = 13;
      t->toolCommand = command;
    } else if (command >= kCmdSelect && command <= kCmdRotate) {
      t->toolCommand = kCmdSelectionMode;
      t->selectionCommand = command;
      EDT_InitRotate(ref, layer);
      state = 0;
    } else {
      t->toolCommand = command;
    }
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
  if (layer != nullptr && t->toolCommand != kCmdSelectionMode) return EDT_SelectTool(ref, layer, kCmdSelect);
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
  if (t->measuring != 0) return 292;
  void* layer = editLayerOf(window);
  void* page = pageOf(window);
  if (layer == nullptr || page == nullptr || DOC_GetView(window, page) == nullptr || descOf(layer) == nullptr)
    return 132;
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
  auto byShape = [](uint32_t shape, int32_t rect, int32_t ellipse, int32_t polygon, int32_t circle,
                    int32_t symbol = 245, int32_t icon = 245) -> int32_t {
    switch (shape) {
      case 2: return symbol;
      case 3: return rect;
      case 6: return ellipse;
      case 9: return polygon;
      case 14: return circle;
      case 24: return icon;
      default: return 245;
    }
  };
  switch (t->toolCommand) {
    case 1077: return 259;
    case 1078: return 260;
    case 1079: return 261;
    case 1235: return 246;
    case 1236: return 248;
    case 1237: return 247;
    case 1238: return 250;
    case 1239: return 251;
    case 1240: return 254;
    case 1241: return 255;
    case 1242: return 256;
    case 1243: return 249;
    case 1244: return 252;
    case 1245: return 257;
    case 1246: return 253;
    case 1248: return 258;
    case 1249: return p != nullptr ? byShape(p->hotspot.tool, 276, 275, 274, 277, 279, 278) : 245;
    case 1250: return 280;
    case 1251: return p != nullptr ? byShape(p->eraseArea.tool, 267, 266, 265, 268) : 245;
    case 1253: return 273;
    case 1254: return p != nullptr ? byShape(p->highlightArea.tool, 271, 270, 269, 272) : 245;
    case 1284:
      return t->selectionCommand == 1285 ? 262 : t->selectionCommand == 1286 ? 263
           : t->selectionCommand == 1287 ? 264 : 245;
    default: return 245;
  }
}

TARVEX_API int32_t EDT_SetStatusMsg(GuiRef* ref) {
  const int32_t id = edt_PromptId(ref);
  if (id != 258) return COM_StatusToolInfo(static_cast<uint32_t>(id));
  // The symbol tool's prompt names its file, in the message pane.
  void* window = ref != nullptr ? windowObject(ref) : COM_GetActiveDocwin();
  const auto* p = static_cast<const ToolPrefs*>(elementDefaults(editLayerOf(window)));
  char name[FLR_NAME_SIZE] = "";
  char dir[FLR_DIR_SIZE] = "";
  if (p != nullptr) FLR_SplitPath(p->symbolFilename, dir, name);
  char format[81] = "";
  MSG_LoadString(258, format, sizeof format);
  std::string text = format;
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  if (text.size() > 80) text.resize(80);
  COM_StatusMsg(text.c_str());
  return 0;
}

}  // extern "C"
