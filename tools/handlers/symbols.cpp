// Placing symbols: a copy of a symbol layer's drawing stored on a layer with
// the symbol's origin at a point, as one created element with one undo item;
// the symbol tool, whose outline (and, resting, the whole symbol) follows
// the pointer while the left button is down and which places the active
// symbol where the button is released; the icon tool; the selection saved
// as a symbol file.
#include <algorithm>
#include <cstring>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_replace.h"
#include "../core/tools_internal.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kMasterGroup = 0x20;  // group flag a copy placed on a layer loses

// The scratch words of the symbol tool: the pointer, then the symbol's
// rectangle xmin, ymin, xmax, ymax in the edit layer's XWORK coordinates.
int32_t* words(ToolTemplate* t) { return reinterpret_cast<int32_t*>(t->scratch); }

// The active symbol layer of the session, or null.
void* activeSymbol() {
  const auto* s = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  void* layer = s != nullptr ? s->activeSymbolLayer : nullptr;
  EdtDesc* desc = descOf(layer);
  return desc != nullptr && desc->root != nullptr ? layer : nullptr;
}

// The symbol's map in the window; a symbol layer without a view in the
// window shares the edit layer's map.
const MapRecord* symbolMap(void* window, void* symbol, const MapRecord* target) {
  const MapRecord* m = mapOf(window, symbol);
  return m != nullptr ? m : target;
}

struct Context {
  void* window = nullptr;
  ToolTemplate* t = nullptr;
  const MapRecord* map = nullptr;
};

bool context(GuiRef* ref, void* layer, Context* c) {
  c->window = windowObject(ref);
  c->t = templateOf(c->window);
  c->map = mapOf(c->window, layer);
  return c->t != nullptr && c->t->scratch != nullptr && c->map != nullptr && layer != nullptr;
}

void closeAction(GuiRef* ref, Context& c) {
  c.t->actionInProgress = 0;
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
}

void symbolBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  void* symbol = activeSymbol();
  if (mode != 1 || symbol == nullptr || !context(ref, layer, &c)) return;
  const MapRecord* source = symbolMap(c.window, symbol, c.map);
  GroupElement* root = descOf(symbol)->root;
  int32_t skipped = 0;
  ElementRecord* copy = EEL_CopyObjectFromElemWithPerms(&root->hdr, source, c.map,
                                                        static_cast<int32_t>(static_cast<ElsData*>(layer)->kind), &skipped);
  if (copy == nullptr) {
    closeAction(ref, c);
    return;
  }
  c.t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  if (copy->type == ELT_GROUP) reinterpret_cast<GroupElement*>(copy)->groupFlags &= ~kMasterGroup;
  // Without an idle sketch (lag 0) only the outline is shown.
  if (edt_IdleSketchStart(ref, copy) == 0) EEL_DestroyObject(copy);
  snapToGrid(&c.t->current, c.map, d);
  // The symbol's rectangle: its XWORK through work and page coordinates of
  // the symbol's map into the edit layer's.
  MplRect r{root->mer.xmin, root->mer.xmax, root->mer.ymin, root->mer.ymax};
  if (source != c.map) {
    MplRect work{}, page{};
    MPL_XWORKtoWORK(&r, &work);
    MPL_WORKtoPAGE(&work, &page, source);
    MPL_PAGEtoWORK(&page, &work, c.map);
    MPL_WORKtoXWORK(&work, &r);
  }
  int32_t* w = words(c.t);
  w[0] = c.t->current.x;
  w[1] = c.t->current.y;
  w[2] = std::min(r.x0, r.x1);
  w[3] = std::min(r.y0, r.y1);
  w[4] = std::max(r.x0, r.x1);
  w[5] = std::max(r.y0, r.y1);
  drawSketch(ref, layer, c.t, d);
}

void symbolMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (activeSymbol() == nullptr || !context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  const MplPoint p = markerPoint(c.t->current, c.map);
  if (c.t->actionInProgress != 0) {
    drawSketch(ref, layer, c.t, d);
    words(c.t)[0] = c.t->current.x;
    words(c.t)[1] = c.t->current.y;
    edt_IdleSketchMoved(ref);
    drawSketch(ref, layer, c.t, d);
  }
  COM_StatusCursor(ref, p.x, p.y);
}

void symbolTimer(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c) || c.t->idleElement == nullptr) return;
  drawSketch(ref, layer, c.t, d);
  const int32_t* w = words(c.t);
  const int32_t dx = sat32(int64_t{w[0]} - w[2]), dy = sat32(int64_t{w[1]} - w[3]);
  EEL_MoveObject(DOC_GetView(c.window, layer), c.t->idleElement, sat32(int64_t{dx} - c.t->idleWords[0]),
                 sat32(int64_t{dy} - c.t->idleWords[1]));
  c.t->idleWords[0] = dx;
  c.t->idleWords[1] = dy;
  edt_IdleSketchTimer(ref, layer);
  drawSketch(ref, layer, c.t, d);
}

void symbolEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  void* symbol = activeSymbol();
  if (mode != 1 || symbol == nullptr || !context(ref, layer, &c)) return;
  edt_IdleSketchStop(ref);
  if (c.t->actionInProgress == 0) return;
  release();
  drawSketch(ref, layer, c.t, d);
  if (c.t->measuring == 0 && c.t->toolCommand == IDM_TOOL_HOTSPOT) {
    // The hotspot group records its own undo item.
    c.t->actionInProgress = 0;
    if (placeHotspot(ref, layer, c.t->sketch.hdr.type, &c.t->sketch.hdr, d) != nullptr)
      if (EdtDesc* desc = descOf(layer)) desc->dirty = 1;
  } else if (c.t->measuring == 0) {
    const int32_t* w = words(c.t);
    if (ElementRecord* placed = EDT_PlaceSymbol(c.window, layer, symbol, w[0], w[1])) {
      WindowDc dc(ref);
      DrawTarget target{dc.dc(), nullptr};
      RECT client{};
      if (target.dc != nullptr && d != nullptr && ref->window != nullptr && GetClientRect(ref->window, &client)) {
        DisplayBlock shown = *d;
        shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
        EEL_DrwObject(&target, c.window, layer, placed, &shown);
      }
      COM_UpdateReferenceWindow();
    }
  }
  closeAction(ref, c);
}

void symbolCancel(GuiRef* ref, void* layer, DisplayBlock* d, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  drawSketch(ref, layer, c.t, d);
  closeAction(ref, c);
}

constexpr Family kSymbolFamily{symbolBegin, symbolMove, symbolEnd, symbolCancel};

// ---- The icon tool: an icon, or with the hotspot command an icon hotspot,
// placed with a click ----

void iconBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  c.t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  if (c.t->toolCommand == IDM_TOOL_HOTSPOT) {
    const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
    if (p != nullptr) c.t->sketch.icon.iconId = static_cast<uint32_t>(p->hotspot.iconIndex);
  }
  snapToGrid(&c.t->current, c.map, d);
  c.t->sketch.icon.position = c.t->current;
}

void iconMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  const MplPoint p = markerPoint(c.t->current, c.map);
  if (c.t->actionInProgress != 0) c.t->sketch.icon.position = c.t->current;
  COM_StatusCursor(ref, p.x, p.y);
}

void iconEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  // The icon lies on a display pixel: the point to display and back.
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&c.t->current, &disp, c.map);
  MPL_PT_DISPtoXWORK(&disp, &c.t->sketch.icon.position, c.map);
  IconElement& icon = c.t->sketch.icon;
  EGF_CalcIconMer(&icon.hdr, c.map);
  EdtDesc* desc = descOf(layer);
  if (c.t->measuring == 0 && desc != nullptr && desc->root != nullptr) {
    if (c.t->toolCommand == IDM_TOOL_HOTSPOT) {
      c.t->actionInProgress = 0;
      // The hotspot group records its own undo item and dirty flag.
      placeHotspot(ref, layer, icon.hdr.type, &icon.hdr, d);
    } else if (ElementRecord* e = EEL_PutIcon(desc->root, &icon, nullptr)) {
      e->flags = (e->flags | ELF_NEW) & ~ELF_MODIFIED;
      WindowDc dc(ref);
      DrawTarget target{dc.dc(), nullptr};
      RECT client{};
      if (target.dc != nullptr && d != nullptr && ref->window != nullptr && GetClientRect(ref->window, &client)) {
        DisplayBlock shown = *d;
        shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
        EEL_DrwObject(&target, c.window, layer, e, &shown);
      }
      desc->dirty = 1;
      EEL_AddUndoItem(layer, UNDO_CREATED, e);
    }
  }
  closeAction(ref, c);
}

void iconCancel(GuiRef* ref, void* layer, DisplayBlock*, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  release();
  closeAction(ref, c);
}

constexpr Family kIconFamily{iconBegin, iconMove, iconEnd, iconCancel};

// ---- The selection saved as a symbol file ----

constexpr uint32_t kSymbolHelp = 1130;
constexpr uint32_t kEntitySymbol = 9;
constexpr uint32_t kSymbolLayerKind = 3;
constexpr size_t kSymbolNameMost = 257;  // a symbol file name with its extension and terminator

// The symbol folder and extension, taken from the file preferences whenever
// those were read again (their first word set), kept between saves.
struct SymbolPlace {
  char directory[sizeof FilePrefs::symbolDir] = {};
  char extension[sizeof FilePrefs::symbolOutputExt] = {};
};

SymbolPlace& symbolPlace() {
  static SymbolPlace p;
  return p;
}

void takeSymbolPlace() {
  auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (prefs == nullptr || prefs->runtime1 == 0) return;
  SymbolPlace& p = symbolPlace();
  std::memcpy(p.directory, prefs->symbolDir, sizeof p.directory - 1);
  p.directory[sizeof p.directory - 1] = '\0';
  std::memcpy(p.extension, prefs->symbolOutputExt, sizeof p.extension - 1);
  p.extension[sizeof p.extension - 1] = '\0';
  prefs->runtime1 = 0;
}

// The name with "." and the extension after it, within the name's room.
void withExtension(char* name, size_t size, const char* extension) {
  const size_t room = std::min(size, kSymbolNameMost);
  const size_t length = strnlen(name, room - 1);
  const size_t extLength = std::strlen(extension);
  if (extLength == 0 || length + 1 + extLength >= room) return;
  name[length] = '.';
  std::memcpy(name + length + 1, extension, extLength + 1);
}

bool anySelected(const GroupElement* root) {
  for (const ElementRecord* e = root->firstChild; e != nullptr; e = e->next)
    if ((e->flags & (ELF_SELECTED | ELF_DELETED)) == ELF_SELECTED) return true;
  return false;
}

}  // namespace

// The selected elements written to a new symbol file that the user names:
// 0 when saved or when nothing is to be done (nothing selected, Cancel in
// the dialog or in the overwrite question), -1 when the file could not be
// written (logged). The file is written beside its place and takes it only
// when complete, so an existing symbol stays whole when writing fails.
int32_t saveSelectionAsSymbol(GuiRef* ref, void* layer) {
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || desc->root == nullptr || !anySelected(desc->root)) return 0;
  takeSymbolPlace();
  const SymbolPlace& place = symbolPlace();
  EntityInfoRecord record{};
  FileSpec& file = record.file;
  std::memcpy(file.directory, place.directory, std::min(sizeof file.directory, sizeof place.directory));
  file.directory[sizeof file.directory - 1] = '\0';
  file.volume = 0;
  if (FLR_GetUniqueFname(&file, place.extension) == 0 && std::strchr(file.name, '.') == nullptr)
    withExtension(file.name, sizeof file.name, place.extension);
  record.object = layer;
  record.captionId = MSG_SYMBOL_SAVE_CAPTION;
  record.okTextId = MSG_OK_TEXT;
  char id[COM_ID_SIZE] = {};
  COM_MakeID(file.name, id);
  std::memcpy(record.name, id, sizeof record.name - 1);
  record.flags = DLG_ENTITY_FILE;
  record.entityKind = kEntitySymbol;
  record.layerKind = kSymbolLayerKind;
  record.formatId = 0;
  record.advanced = nullptr;
  record.helpId = kSymbolHelp;
  if (DLG_EditEntityInfo(ref, &record) != 1) return 0;
  const int32_t before = setCursorState(ref, layer, 20);
  // Of a chosen name only the part before its first dot is kept.
  if (char* dot = std::strchr(file.name, '.')) *dot = '\0';
  withExtension(file.name, sizeof file.name, place.extension);
  int32_t result = 0;
  if (FLR_FileExists(&file) != 0 &&
      MSG_DispInfo(MSG_SYMBOL_EXISTS, MSG_BOX_QUESTION | MSG_BOX_OKCANCEL, 0, 0) == MSG_ANSWER_CANCEL) {
    setCursorState(ref, layer, before);
    return 0;
  }
  tarvex::ReplacingFile out(file);
  if (out.stream() == nullptr) {
    char full[FLR_FULLNAME_SIZE] = {};
    FLR_FullFileName(full, file.directory, file.name);
    MSG_LogMsg_Named(-1, MSG_SYMBOL_OPEN_FAILED, reinterpret_cast<intptr_t>(full), 0, "symbols", __LINE__);
    result = -1;
  } else if (EFL_WriteSelectedObjectsAsSymbol(layer, out.stream(), record.name, record.name) != 0 || !out.commit()) {
    MSG_LogMsg_Named(-1, MSG_SYMBOL_WRITE_FAILED, 0, 0, "symbols", __LINE__);
    result = -1;
  }
  setCursorState(ref, layer, before);
  return result;
}

void resetSymbols() { symbolPlace() = SymbolPlace{}; }

void* activeSymbolLayer() { return activeSymbol(); }

ElementRecord* copySymbol(void* window, void* layer, void* symbol, int32_t* skipped) {
  EdtDesc* desc = descOf(symbol);
  const MapRecord* target = mapOf(window, layer);
  if (layer == nullptr || desc == nullptr || desc->root == nullptr) return nullptr;
  *skipped = 0;
  return EEL_CopyObjectFromElemWithPerms(&desc->root->hdr, symbolMap(window, symbol, target), target,
                                         static_cast<int32_t>(static_cast<ElsData*>(layer)->kind), skipped);
}

const Family* symbolFamily() { return &kSymbolFamily; }
const Family* iconFamily() { return &kIconFamily; }

int32_t symbolTimerEvent(GuiRef* ref, void* layer, DisplayBlock* display) {
  symbolTimer(ref, layer, display);
  return 0;
}

}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API ElementRecord* EDT_PlaceSymbol(void* window, void* layer, void* symbolLayer, int32_t x, int32_t y) {
  const int32_t mode = MSG_GetCurMode();
  ElementRecord* copy = nullptr;
  EdtDesc* desc = descOf(layer);
  EdtDesc* symbol = descOf(symbolLayer);
  const ToolTemplate* t = templateOf(window);
  const bool measuring = t != nullptr && t->measuring != 0;
  if (layer != nullptr && desc != nullptr && desc->root != nullptr && symbol != nullptr && symbol->root != nullptr &&
      !measuring) {
    const MapRecord* target = mapOf(window, layer);
    // A symbol layer without a view in the window shares the layer's map.
    const MapRecord* source = mapOf(window, symbolLayer);
    if (source == nullptr) source = target;
    int32_t skipped = 0;
    copy = EEL_CopyObjectFromElemWithPerms(&symbol->root->hdr, source, target,
                                           static_cast<int32_t>(static_cast<ElsData*>(layer)->kind), &skipped);
    if (skipped != 0) MSG_DispWarning_Named(-1, MSG_ELEMENTS_SKIPPED, MSG_ELEMENTS_SKIPPED, 0, 0, "symbols", __LINE__);
  }
  if (copy != nullptr) {
    const int32_t recording = desc->undoRecording;
    desc->undoRecording = 0;
    if (copy->type == ELT_GROUP) reinterpret_cast<GroupElement*>(copy)->groupFlags &= ~kMasterGroup;
    EEL_MoveObject(DOC_GetView(window, layer), copy, x, y);
    EEL_AppendObject(desc->root, copy);
    copy->flags = (copy->flags | ELF_NEW) & ~ELF_MODIFIED;
    Mer m{};
    EEL_GetObjectMer(copy, &m, mapOf(window, layer));
    Mer& root = desc->root->mer;
    if (m.xmin != EEL_MER_EMPTY) {
      if (root.xmin == EEL_MER_EMPTY) {
        root = m;
      } else {
        root.xmin = std::min(root.xmin, m.xmin);
        root.ymin = std::min(root.ymin, m.ymin);
        root.xmax = std::max(root.xmax, m.xmax);
        root.ymax = std::max(root.ymax, m.ymax);
      }
    }
    desc->undoRecording = recording;
    EEL_AddUndoItem(layer, UNDO_CREATED, copy);
    desc->dirty = 1;
  }
  MSG_ChangeMode(mode);
  return copy;
}

}  // extern "C"
