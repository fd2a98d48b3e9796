// The tool message procedure of document windows: every message of a
// document window becomes a tool event, is routed to the active tool on
// the window's edit layer (or to the tools that work without one), and a
// tool's change of a layer is booked here: the layer's file marked
// modified, the container told, the layer's extent recomputed and the
// window title renewed.
#include <algorithm>
#include <cstring>

#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex16.h"
#include "tarvex23.h"
#include "tool_rows.h"
#include "tools_internal.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::edt {

// Maps a GUI reference to its document window object. A null reference, a missing native window or
// an object of another class all give null, and templateOf turns that null into a null template,
// so callers may chain the two without a check between them.
void* windowObject(const GuiRef* ref) {
  if (ref == nullptr || ref->window == nullptr) return nullptr;
  void* w = COM_GetDocWinObject(ref->window);
  return w != nullptr && OBJ_GetClass(w) == OBJCLASS_DOCWIN ? w : nullptr;
}

// The class is tested again here because exported calls such as edt_GetToolState pass in a pointer
// that has not been through windowObject.
ToolTemplate* templateOf(void* window) {
  if (window == nullptr || OBJ_GetClass(window) != OBJCLASS_DOCWIN) return nullptr;
  return tarvex::tslGet<PROP_TOOL_TEMPLATE>(window);
}

void* pageOf(void* window) {
  return window != nullptr ? tarvex::tslGet<PROP_CURRENT_PAGE>(window) : nullptr;
}

// The edit layer is stored for the pair of window and page, not on the page alone, so the window
// has to be passed along even when the page is known.
void* editLayerOf(void* window) {
  void* page = pageOf(window);
  return page != nullptr ? tarvex::tslViewGet<VPROP_EDIT_LAYER>(window, page) : nullptr;
}

MapRecord* mapOf(void* window, void* layer) {
  if (window == nullptr || layer == nullptr) return nullptr;
  return tarvex::tslViewGet<VPROP_MAP>(window, layer);
}

DisplayBlock* displayOf(void* window) {
  void* page = pageOf(window);
  return page != nullptr ? tarvex::tslViewGet<VPROP_DISPLAY>(window, page) : nullptr;
}

// Without a layer of its own the caller gets the first child of the window's page, or null if the
// page is missing or has no children.
void* mapLayer(void* window, void* layer) {
  if (layer != nullptr) return layer;
  void* page = pageOf(window);
  return page != nullptr ? OBJ_GetFirstChild(page) : nullptr;
}

EdtDesc* descOf(void* layer) { return layer != nullptr ? eel_GetEdtDesc(layer) : nullptr; }

bool isEditLayer(void* window, void* layer) { return layer != nullptr && layer == editLayerOf(window); }

// A DC that comes with the reference is borrowed and must not be released here. Otherwise one is
// fetched from the window and belongs to this object.
WindowDc::WindowDc(const GuiRef* ref) {
  if (ref == nullptr) return;
  if (ref->dc != nullptr) {
    dc_ = ref->dc;
    return;
  }
  window_ = ref->window;
  if (window_ != nullptr) {
    dc_ = GetDC(window_);
    // Ownership follows the success of GetDC, so the destructor never hands a null DC to
    // ReleaseDC.
    owned_ = dc_ != nullptr;
  }
}

WindowDc::~WindowDc() {
  if (owned_) ReleaseDC(window_, dc_);
}

// Builds a unique file name in the drawings directory and passes the rectangle on with the raster
// format. A missing page or rectangle, or a failure to find a unique name, gives -1 before
// anything is prepared.
int32_t ocrRegion(void* window, const MplRect* rect) {
  void* page = pageOf(window);
  if (page == nullptr || rect == nullptr) return -1;
  FileSpec spec{};
  const char* dir = CFG_GetDrawingsDir();
  // The copy stops one byte short of the buffer. Since spec was zeroed above, that last byte stays
  // 0 and a long path is cut but still terminated.
  if (dir != nullptr) std::strncpy(spec.directory, dir, sizeof spec.directory - 1);
  if (FLR_GetUniqueFname(&spec, "OCR") != 0) return -1;
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const int32_t format = prefs != nullptr ? prefs->ocrRegionRasterFormat : 3;
  return TSL_PrepareRegionForOCR(window, page, rect, format, &spec);
}

namespace {

// The event of a window message.
ToolEvent makeEvent(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  ToolEvent e{};
  e.wParam = wParam;
  e.lParam = lParam;
  // The casts to int16_t keep the sign of each half. A dragged pointer can lie left of or above
  // the client area: a low word of 0xFFF6 must become -10, not 65526. The point is decoded for
  // every message, but it is a position only where lParam carries one.
  const POINT p{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  MPL_PT_WINtoDISP(&p, &e.point);
  e.message = message;
  switch (message) {
    case WM_LBUTTONDOWN: e.code = TEV_LEFT_DOWN; break;
    case WM_RBUTTONDOWN: e.code = TEV_RIGHT_DOWN; break;
    case WM_LBUTTONUP: e.code = TEV_LEFT_UP; break;
    case WM_RBUTTONUP: e.code = TEV_RIGHT_UP; break;
    case WM_LBUTTONDBLCLK: e.code = TEV_DOUBLE_CLICK; break;
    case WM_MOUSEMOVE:
      // The right button wins when both are held: wParam 3 has MK_LBUTTON and MK_RBUTTON set and
      // gives TEV_RIGHT_DRAG. With neither button down the event is a plain move.
      e.code = (wParam & MK_RBUTTON) != 0 ? TEV_RIGHT_DRAG : (wParam & MK_LBUTTON) != 0 ? TEV_LEFT_DRAG : TEV_MOVE;
      break;
    case WM_KEYDOWN:
      e.code = TEV_KEY;
      // Only keys that produce no character of their own, plus Backspace, get a number here. The
      // rest give 0, and typed text arrives separately through WM_CHAR with the character code in
      // the same field.
      switch (wParam) {
        case VK_HOME: e.key = 1; break;
        case VK_PRIOR: e.key = 2; break;
        case VK_NEXT: e.key = 3; break;
        case VK_END: e.key = 4; break;
        case VK_ADD: e.key = 5; break;
        case VK_BACK: e.key = 8; break;
        default: e.key = 0; break;
      }
      break;
    case WM_CHAR:
      e.code = TEV_KEY;
      e.key = static_cast<int32_t>(wParam & 0xFFFF);
      break;
    case WM_TIMER: e.code = TEV_TIMER; break;
    case WM_MDIACTIVATE: e.code = TEV_ACTIVATE; break;
    case WM_SETCURSOR: e.code = TEV_SET_CURSOR; break;
    case WM_NCMOUSEMOVE: e.code = TEV_LEAVE_CLIENT; break;
    case WM_SETFOCUS: e.code = TEV_FOCUS; break;
    case WM_MOUSEACTIVATE: e.code = TEV_MOUSE_ACTIVATE; break;
    // The low word of wParam is the command identifier, and the notification code in the high word
    // is dropped: 0x00010064 gives command 100.
    case WM_COMMAND: e.code = static_cast<int32_t>(wParam & 0xFFFF); break;
    default: e.code = TEV_OTHER; break;
  }
  return e;
}

// Commands and tool events share the one code field. The events fill the range from TEV_LEFT_DOWN
// to TEV_OTHER and any number outside it is taken as a command, so a new event code must lie
// inside that range.
bool isCommand(int32_t code) { return code < TEV_LEFT_DOWN || code > TEV_OTHER; }

// The layer's extent after a change: its root group's MER, in page
// coordinates, becomes the component location of its map.
void recomputeExtent(void* window, void* layer) {
  // The extent needs the description, its root group and a map for this window. If one is missing,
  // the stored location stays as it was.
  EdtDesc* desc = descOf(layer);
  MapRecord* map = mapOf(window, layer);
  if (desc == nullptr || desc->root == nullptr || map == nullptr) return;
  Mer mer{};
  if (EEL_GetObjectMer(&desc->root->hdr, &mer, map) != 0) return;
  // A layer with nothing in it reports the empty marker instead of coordinates. Converting that
  // marker would write a meaningless location into the map.
  if (mer.xmin == EEL_MER_EMPTY) return;
  const MplRect xwork{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  MplRect work{}, page{};
  MPL_XWORKtoWORK(&xwork, &work);
  MPL_WORKtoPAGE(&work, &page, map);
  // The conversion to page coordinates may turn an axis round, so the corners are put in order
  // again before sizes are taken from them.
  const int32_t xmin = std::min(page.x0, page.x1), xmax = std::max(page.x0, page.x1);
  const int32_t ymin = std::min(page.y0, page.y1), ymax = std::max(page.y0, page.y1);
  // Both edges belong to the extent, hence the + 1: xmin 10 and xmax 19 give a width of 10. The
  // difference is formed in 64 bits because edges at -2000000000 and 2000000000 would overflow a
  // 32-bit subtraction.
  MPL_SetCOMPloc(xmin, ymin, sat32(int64_t{xmax} - xmin + 1), sat32(int64_t{ymax} - ymin + 1), map);
}

// The bookkeeping after a tool changed the layer.
void bookChange(const GuiRef* ref, void* window, void* layer) {
  // The dirty flag is the signal from a tool to this function. EDT_Proc calls it after each event
  // routed to an edit layer, so an event that changed nothing costs one test, and clearing the
  // flag below keeps a change from being booked twice.
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->dirty == 0) return;
  auto* file = tarvex::tslGet<PROP_FILE_RECORD>(layer);
  if (file != nullptr) ACL_SetState(file, 2, 0);
  OLE_Advise(ref->window, 4);
  recomputeExtent(window, layer);
  desc->dirty = 0;
  VIW_SetWindowText(window);
}

// Returns 0 even when there was nothing to undo or redo, so the command counts as consumed and
// goes no further.
int32_t undoRedo(void* window, void* layer, bool redo) {
  void* view = DOC_GetView(window, layer);
  Mer damaged{};
  EdtDesc* desc = descOf(layer);
  if (view != nullptr && desc != nullptr) {
    const int32_t r = redo ? EEL_RedoLastUndo(view, &damaged) : EEL_UndoLastAction(view, &damaged);
    if (r == 0) {
      HWND hwnd = tarvex::tslGet<PROP_WINDOW_HANDLE>(window);
      if (hwnd != nullptr) InvalidateRect(hwnd, nullptr, FALSE);
      // The flag is set rather than the booking done here: bookChange runs in EDT_Proc right after
      // the route returns and picks it up for the same layer.
      desc->dirty = 1;
      COM_UpdateReferenceWindow();
    }
  }
  COM_UI_Refresh(window);
  return 0;
}

// Page keys during an action on a node of kind 7 are refused with a message.
void pageKeyDuringAction(void* window, ToolTemplate* t) {
  if (t->actionInProgress == 0) return;
  void* node = pageOf(window);
  if (node != nullptr && OBJ_GetClass(node) == OBJCLASS_NODE && static_cast<DasData*>(node)->kind == 7)
    MSG_DispError_Named(0, 0, MSG_ALIGN_ACTIVE, 0, 0, "tools", __LINE__);
}

// A result of 0 ends the command in EDT_Proc. A result of 1 lets it go on there, which has an
// effect only for the two annotation commands, as the layer pass accepts no others.
int32_t routeCommand(GuiRef* ref, void* window, void* layer, ToolTemplate* t, const ToolEvent& e,
                     DisplayBlock* display) {
  const int32_t c = e.code;
  if (c == IDM_FILE_OCR_REGION || c == IDM_EDIT_PASTE) {
    EDT_SelectTool(ref, layer, c);
    return 0;
  }
  if (c == IDM_FILE_OCR_PAGE) {
    void* page = pageOf(window);
    const auto* r = page != nullptr ? tarvex::tslViewGet<VPROP_EXTENT>(window, page)
                                    : nullptr;
    if (r != nullptr) ocrRegion(window, r);
    return 1;
  }
  if (c == IDM_EDIT_UNDO || c == IDM_EDIT_REDO) return undoRedo(window, layer, c == IDM_EDIT_REDO);
  if (c == IDM_EDIT_CUT || c == IDM_EDIT_COPY) {
    // With objects selected in selection mode, cut and copy act on them at once. In every other
    // case the command becomes the window's current tool.
    if (layer != nullptr && t->toolCommand == IDM_GROUP && EEL_ObjectsSelected(layer) != 0)
      selectionToClipboard(ref, layer, c, display);
    else
      EDT_SelectTool(ref, layer, c);
    return 0;
  }
  if (c == IDM_VIEW_MIN_ANNOTNS || c == IDM_VIEW_MAX_ANNOTNS) return 1;  // the layer pass opens them
  const ToolRow* row = toolRow(c);
  if (row != nullptr && row->route == Route::Toggle) {
    toolToggle(ref, layer, c);
    return 0;
  }
  if (row != nullptr && row->route == Route::Selection) {
    EDT_KillSketchTool(ref, layer);
    return selectionTool(ref, layer, e, display);
  }
  return 1;
}

// The router: commands, undo and redo, and the events of the active tool.
int32_t route(GuiRef* ref, void* window, void* layer, ToolTemplate* t, const ToolEvent& e, DisplayBlock* display) {
  if (isCommand(e.code)) return routeCommand(ref, window, layer, t, e, display);
  switch (e.code) {
    case TEV_LEFT_DOWN:
      // A guarded press is kept from the tool. The release that follows clears the guard in the
      // case below, so the next press is dispatched again.
      if (t->clickGuard != 0) return 1;
      return toolDispatch(ref, layer, e, display);
    case TEV_LEFT_UP:
      if (t->clickGuard != 0) {
        t->clickGuard = 0;
        return 1;
      }
      return toolDispatch(ref, layer, e, display);
    case TEV_RIGHT_DOWN:
    case TEV_RIGHT_UP:
    case TEV_DOUBLE_CLICK:
    case TEV_MOVE:
    case TEV_LEFT_DRAG:
    case TEV_RIGHT_DRAG:
    case TEV_TIMER:
      return toolDispatch(ref, layer, e, display);
    case TEV_KEY:
      // Escape drops an idle cut or copy tool. While an action is in progress the key goes to
      // toolDispatch instead, so that the tool itself can deal with it.
      if ((t->toolCommand == IDM_EDIT_CUT || t->toolCommand == IDM_EDIT_COPY) && e.key == kEscape &&
          t->actionInProgress == 0) {
        EDT_DeselectTool(ref, layer);
        return 1;
      }
      // Numbers 1 to 5 are the paging keys and numeric plus from makeEvent. They are not passed to
      // the tool, and the result 1 leaves them to the caller.
      if (e.key >= 1 && e.key <= 5) {
        pageKeyDuringAction(window, t);
        return 1;
      }
      return toolDispatch(ref, layer, e, display);
    case TEV_SET_CURSOR:
      // For WM_SETCURSOR the low word of lParam is the hit-test code. Outside the client area the
      // result 1 leaves the cursor to the caller, so borders keep their sizing cursors.
      if ((e.lParam & 0xFFFF) != HTCLIENT) return 1;
      applyCursor(ref, layer, t->cursorState);
      return 0;
    case TEV_LEAVE_CLIENT:
      EDT_KillSketchTool(ref, layer);
      return 1;
    case TEV_FOCUS:
      COM_UI_Refresh(window);
      return 1;
    default:
      return 1;
  }
}

// These two tools work on the page itself, so noLayerHandling dispatches their events with a null
// layer.
bool noLayerTool(const ToolTemplate* t) {
  return t->toolCommand == IDM_FILE_OCR_REGION || t->toolCommand == IDM_EDIT_COPY;
}

bool singleClickActivation() {
  const auto* v = static_cast<const ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  return v != nullptr && v->singleClickActivation != 0;
}

// The current point of an event in a layer's map.
void takeCurrent(void* window, void* layer, ToolTemplate* t, const ToolEvent& e) {
  // Without a map for the layer the point cannot be converted, and t->current keeps its earlier
  // value.
  if (const MapRecord* map = mapOf(window, layer)) MPL_PT_DISPtoXWORK(&e.point, &t->current, map);
}

// The handling of a page without an edit layer, and of each layer in the
// layer pass.
int32_t noLayerHandling(GuiRef* ref, void* window, void* layer, ToolTemplate* t, const ToolEvent& e,
                        DisplayBlock* display) {
  // The result is a pair of bits: bit 0 set means not consumed, bit 1 set means the layer's extent
  // must be recomputed. EDT_Proc calls this with a null layer, layerPass with each layer in turn.
  const int32_t c = e.code;
  if (isCommand(c)) {
    if (c == IDM_FILE_OCR_REGION || c == IDM_EDIT_COPY) {
      EDT_SelectTool(ref, nullptr, c);
      return 0;
    }
    if (c == IDM_FILE_OCR_PAGE) return routeCommand(ref, window, nullptr, t, e, display);
    if (c == IDM_VIEW_MIN_ANNOTNS || c == IDM_VIEW_MAX_ANNOTNS) {
      if (layer == nullptr) return 1;
      // An override that reports a change gives 3, that is extent to recompute (2) and not
      // consumed (1), so the layer pass updates this layer.
      return EEL_OverrideAnnotationStates(layer, c == IDM_VIEW_MIN_ANNOTNS ? 1 : 0) == 1 ? 3 : 1;
    }
    return 1;
  }
  switch (c) {
    case TEV_LEFT_DOWN:
      if (t->clickGuard != 0) return 1;
      if (noLayerTool(t)) return toolDispatch(ref, nullptr, e, display);
      if (layer != nullptr) takeCurrent(window, layer, t, e);
      return 1;
    case TEV_RIGHT_DOWN:
    case TEV_RIGHT_UP:
    case TEV_KEY:
    case TEV_RIGHT_DRAG:
      // For an idle copy tool a right button or any key means leaving it. Once an action runs, the
      // same events belong to the tool and are dispatched below.
      if (t->toolCommand == IDM_EDIT_COPY && t->actionInProgress == 0) {
        EDT_DeselectTool(ref, nullptr);
        return 1;
      }
      if (noLayerTool(t)) return toolDispatch(ref, nullptr, e, display);
      return 1;
    case TEV_LEFT_UP:
      if (t->clickGuard != 0) {
        t->clickGuard = 0;
        return 1;
      }
      if (noLayerTool(t)) return toolDispatch(ref, nullptr, e, display);
      if (layer == nullptr) return 1;
      takeCurrent(window, layer, t, e);
      // The preference decides which event activates: on, it is the release here and the double
      // click below returns 1; off, it is only the double click. One gesture therefore cannot
      // activate twice.
      if (singleClickActivation() && hotspotRange() == 0) return clickActivation(ref, layer, display);
      return 1;
    case TEV_DOUBLE_CLICK:
      if (t->toolCommand == IDM_EDIT_COPY) return toolDispatch(ref, nullptr, e, display);
      if (singleClickActivation() || layer == nullptr) return 1;
      takeCurrent(window, layer, t, e);
      return clickActivation(ref, layer, display);
    case TEV_MOVE:
    case TEV_LEFT_DRAG:
      if (noLayerTool(t)) return toolDispatch(ref, nullptr, e, display);
      if (layer == nullptr) return 1;
      takeCurrent(window, layer, t, e);
      return hoverFeedback(ref, layer, display);
    case TEV_SET_CURSOR:
      if ((e.lParam & 0xFFFF) != HTCLIENT) return 1;
      applyCursor(ref, nullptr, t->cursorState);
      return 0;
    default:
      return 1;
  }
}

bool isVectorLayerKind(void* layer) {
  // The class must be checked before the cast, since the children of a page are walked as plain
  // pointers and only a layer has ElsData behind it.
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return false;
  const uint32_t kind = static_cast<ElsData*>(layer)->kind;
  return kind == 8 || kind == 6 || kind == 4;
}

// The pass over the page's vector layers for events nothing consumed.
int32_t layerPass(GuiRef* ref, void* window, ToolTemplate* t, const ToolEvent& e, bool shownOnly) {
  // The hotspots see the event before the single layers do.
  layerPassHotspots(ref, window, e);
  void* page = pageOf(window);
  bool consumed = false;
  for (void* l = page != nullptr ? OBJ_GetFirstChild(page) : nullptr; l != nullptr; l = OBJ_GetNextSibling(l)) {
    if (!isVectorLayerKind(l)) continue;
    // Hidden layers are skipped for pointer events, but the annotation commands pass false for
    // shownOnly and so reach them as well.
    if (shownOnly && TSL_GetViewProperty(window, l, VPROP_SHOWN) != 1) continue;
    const int32_t r = noLayerHandling(ref, window, l, t, e, displayOf(window));
    if ((r & 2) != 0) recomputeExtent(window, l);
    // A layer that consumes the event does not end the loop. Results of 1, 0 and 3 from three
    // layers mean that the third is still asked and its extent recomputed, and the pass returns 0.
    if ((r & 1) == 0) consumed = true;
  }
  // The press is ended only after every layer has had its chance to handle the release.
  if (e.code == TEV_LEFT_UP) endHotspotPress();
  // Movement that no layer took asks for the arrow. With a null layer setCursorState holds back
  // the first such request, so one stray move between two areas does not make the cursor flicker.
  if (!consumed && (e.code == TEV_MOVE || e.code == TEV_LEFT_DRAG || e.code == TEV_RIGHT_DRAG))
    setCursorState(ref, nullptr, 0);
  return consumed ? 0 : 1;
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API void edt_MakeEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, ToolEvent* event) {
  if (event != nullptr) *event = makeEvent(message, wParam, lParam);
}

TARVEX_API int32_t EDT_Proc(GuiRef* ref, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t) {
  ToolEvent e = makeEvent(message, wParam, lParam);
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  // A page reset is played to the tool as an Escape key. The cursor is put right first, and the
  // event is rewritten afterwards.
  if (message == EDT_MSG_PAGE_RESET) {
    void* layer = editLayerOf(window);
    EdtDesc* desc = descOf(layer);
    if (t == nullptr || t->measuring != 0 || layer == nullptr || desc == nullptr) {
      // Called twice on purpose: without a layer the first arrow request may only be counted, and
      // the second then takes effect.
      setCursorState(ref, nullptr, 0);
      setCursorState(ref, nullptr, 0);
    } else {
      // The layer's description holds the last state set for it, from which the cursor is brought
      // back.
      setCursorState(ref, layer, desc->cursorState);
      setCursorState(ref, layer, desc->cursorState);
    }
    e.code = TEV_KEY;
    e.key = kEscape;
  }
  if (window == nullptr || t == nullptr) return 1;
  DisplayBlock* display = displayOf(window);
  // While measuring, events are routed with a null layer and the result returned at once, so
  // neither the booking nor the layer pass runs.
  if (t->measuring != 0) return route(ref, window, nullptr, t, e, display);
  int32_t result = 1;
  void* layer = editLayerOf(window);
  if (layer != nullptr) {
    result = route(ref, window, layer, t, e, display);
    // Booking runs whatever the result, because a tool may change the layer and still report the
    // event as not consumed.
    bookChange(ref, window, layer);
  } else {
    void* page = pageOf(window);
    void* first = page != nullptr ? OBJ_GetFirstChild(page) : nullptr;
    // An external reference has no layer of its own here.
    if (page != nullptr && OBJ_GetClass(page) == OBJCLASS_NODE &&
        static_cast<DasData*>(page)->file.referenceKind > 9)
      first = nullptr;
    result = noLayerHandling(ref, window, nullptr, t, e, display);
    if ((result & 2) != 0 && first != nullptr) recomputeExtent(window, first);
  }
  if (result != 1) return result;
  // Both commands go to all vector layers, shown or not. The window is then repainted and the
  // command reported as consumed, whether or not a layer changed.
  if (e.code == IDM_VIEW_MIN_ANNOTNS || e.code == IDM_VIEW_MAX_ANNOTNS) {
    layerPass(ref, window, t, e, false);
    if (ref->window != nullptr) InvalidateRect(ref->window, nullptr, FALSE);
    return 0;
  }
  switch (e.code) {
    case TEV_LEFT_DOWN:
    case TEV_LEFT_UP:
    case TEV_DOUBLE_CLICK:
    case TEV_MOVE:
    case TEV_LEFT_DRAG:
    case TEV_RIGHT_DRAG:
      return layerPass(ref, window, t, e, true);
    default:
      return 1;
  }
}

// Each output pointer may be null and is then skipped. Without a tool template the result is -1
// and the outputs are left untouched.
TARVEX_API int32_t edt_GetToolState(void* window, int32_t* actionInProgress, int32_t* toolType, int32_t* command) {
  const ToolTemplate* t = tarvex::edt::templateOf(window);
  if (t == nullptr) return -1;
  if (actionInProgress != nullptr) *actionInProgress = t->actionInProgress;
  if (toolType != nullptr) *toolType = static_cast<int32_t>(t->sketch.hdr.type);
  if (command != nullptr) *command = t->toolCommand;
  return 0;
}

}  // extern "C"
