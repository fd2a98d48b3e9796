// The raster cut, copy and paste tools: an area drawn with the cut or copy
// command puts the raster under it (as symbol data), a picture of the
// window under it and the texts inside it on the clipboard, and a cut
// leaves the area's shape on the layer as a cut element; the same commands
// in selection mode put the selected elements on the clipboard (a cut
// deletes them); the paste command turns the clipboard's content into a
// pasted layer held by the window's tool state, whose copy follows the
// pointer and is placed where the left button is released.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tarvex02.h"
#include "tarvex17.h"
#include "tarvexplat/clipboard.h"
#include "tarvex_messages.h"
#include "../core/tools_internal.h"
#include "tarvex_properties.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kMasterGroup = 0x20;    // group flag a copy placed on a layer loses
constexpr uint32_t kCutGroupFlags = 70;    // flags of the group that carries a cut area
constexpr int32_t kAreaMargin = 4095;      // XWORK units the area's copy is widened by

void logMessage(uint32_t id) { MSG_LogMsg_Named(-1, id, 0, 0, "rastertools", __LINE__); }
void showError(uint32_t id) { MSG_DispError_Named(-1, 0, id, 0, 0, "rastertools", __LINE__); }

// The scratch words of the paste tool: the pointer, then the pasted
// content's rectangle xmin, ymin, xmax, ymax in the edit layer's XWORK.
int32_t* words(ToolTemplate* t) { return reinterpret_cast<int32_t*>(t->scratch); }

void widen(Mer& into, const Mer& m) {
  if (m.xmin == EEL_MER_EMPTY) return;
  if (into.xmin == EEL_MER_EMPTY) {
    into = m;
    return;
  }
  into.xmin = std::min(into.xmin, m.xmin);
  into.ymin = std::min(into.ymin, m.ymin);
  into.xmax = std::max(into.xmax, m.xmax);
  into.ymax = std::max(into.ymax, m.ymax);
}

// Draws an element as the window shows the layer.
void drawElement(GuiRef* ref, void* window, void* layer, ElementRecord* e, DisplayBlock* d) {
  WindowDc dc(ref);
  DrawTarget target{dc.dc(), nullptr};
  RECT client{};
  if (target.dc == nullptr || d == nullptr || ref->window == nullptr || !GetClientRect(ref->window, &client)) return;
  DisplayBlock shown = *d;
  shown.dspClipRect = MplRect{0, client.right - 1, 0, client.bottom - 1};
  EEL_DrwObject(&target, window, layer, e, &shown);
}

// A rectangle element without points whose MER is the one given: the
// window area a picture is taken of.
ElementRecord* areaOf(const Mer& mer) {
  auto* r = reinterpret_cast<PolygonElement*>(EEL_AllocObject(ELT_RECTANGLE));
  if (r == nullptr) return nullptr;
  r->mer = mer;
  return &r->hdr;
}

// ---- The pasted layer ----

void destroyLayer(void* layer) {
  if (layer == nullptr) return;
  DOC_DestroyViews(layer, 1);
  OBJ_DestroyObject(layer);
}

// A new layer object of no kind yet with its default view, or null.
void* newLayer() {
  void* layer = DOC_CreateNewLayer(DOC_LAYER_UNKNOWN, 3);
  if (layer == nullptr) return nullptr;
  if (DOC_NewView(nullptr, layer) == nullptr) {
    destroyLayer(layer);
    return nullptr;
  }
  return layer;
}

// Makes the layer a vector layer: its edit descriptor, or null (logged).
EdtDesc* makeVector(void* layer) {
  static_cast<ElsData*>(layer)->kind = DOC_LAYER_EDIT;
  EdtDesc* desc = EEL_CreateEdtDesc(layer, 2);
  if (desc == nullptr || desc->root == nullptr) {
    logMessage(MSG_CHANGE_RECORD_FAILED);
    return nullptr;
  }
  return desc;
}

const MapRecord* defaultMap(void* layer) {
  return tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
}

void appendToRoot(EdtDesc* desc, ElementRecord* e, const MapRecord* map) {
  EEL_AppendObject(desc->root, e);
  Mer m{};
  EEL_GetObjectMer(e, &m, map);
  widen(desc->root->mer, m);
}

// A clipboard text as a text element, or as an annotation when it has a
// line feed, in a new vector layer. The tool defaults give the rotation as
// the window shows it; the text keeps it in the work orientation of the
// edit layer's view map, so that it reads as the defaults say on a turned
// view too.
bool pasteText(ToolTemplate* t, void* pasted, void* editLayer, const std::vector<char>& text,
               const MapRecord* viewMap) {
  EdtDesc* desc = makeVector(pasted);
  if (desc == nullptr) return false;
  const size_t length = strnlen(text.data(), text.size());
  const bool note = std::memchr(text.data(), '\n', length) != nullptr;
  // The tool's defaults of the text or annotation tool, by way of the sketch.
  const int32_t command = t->toolCommand;
  t->toolCommand = note ? IDM_TOOL_ANNO : IDM_TOOL_TEXT;
  std::memset(&t->sketch, 0, sizeof t->sketch);
  t->sketch.hdr.type = note ? ELT_ANNOTATION : ELT_TEXT;
  copyToolDefaults(t, editLayer);
  t->toolCommand = command;
  ElementRecord* e = EEL_AllocObject(note ? ELT_ANNOTATION : ELT_TEXT);
  if (e == nullptr) return true;
  char* copy = nullptr;
  if (length != 0) {
    copy = static_cast<char*>(RMM_CallocName(1, length + 4, "rastertools", __LINE__));
    if (copy == nullptr) {
      logMessage(MSG_OBJECT_DATA_MEMORY);
      EEL_FreeObject(e);
      return true;
    }
    std::memcpy(copy, text.data(), length);
  }
  const MapRecord* map = defaultMap(pasted);
  if (note) {
    auto* a = reinterpret_cast<AnnotationElement*>(e);
    const ElementRecord header = a->hdr;
    *a = t->sketch.annotation;
    a->hdr = header;
    a->position = MplPoint{0, 0};
    a->note = copy;
    EGF_CalcAnnotnMer(e, map);
  } else {
    auto* x = reinterpret_cast<TextElement*>(e);
    x->attr = t->sketch.text.attr;
    x->attr.rotation = MPL_ANG_DISPtoWORK(x->attr.rotation, viewMap);
    x->position = MplPoint{0, 0};
    x->text = copy;
    EGF_CalcTextMer(e, map);
  }
  std::memset(&t->sketch, 0, sizeof t->sketch);
  appendToRoot(desc, e, map);
  return true;
}

// The clipboard picture, checked, as the bytes of a BMP file; empty when it
// is no picture the loader takes.
std::vector<uint8_t> bmpFileOf(const std::vector<uint8_t>& dib) {
  const size_t size = dib.size();
  if (size < 12) return {};
  uint32_t headerSize = 0;
  std::memcpy(&headerSize, dib.data(), 4);
  int64_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t compression = 0, used = 0;
  bool bottomUp = true;  // a core header's rows are always bottom-up
  if (headerSize == 40 && size >= 40) {
    BITMAPINFOHEADER h{};
    std::memcpy(&h, dib.data(), sizeof h);
    width = h.biWidth;
    height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    bottomUp = h.biHeight > 0;
    planes = h.biPlanes;
    bits = h.biBitCount;
    compression = h.biCompression;
    used = h.biClrUsed;
  } else if (headerSize == 12) {
    EdtCoreHeader h{};
    std::memcpy(&h, dib.data(), sizeof h);
    width = h.bcWidth;
    height = h.bcHeight;
    planes = h.bcPlanes;
    bits = h.bcBitCount;
  } else {
    return {};
  }
  if (planes != 1 || compression != 0 || width <= 0 || height <= 0) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return {};
  const uint64_t colours = used != 0 ? used : bits == 24 ? 0 : uint64_t{1} << bits;
  if (colours > 256) return {};
  const uint64_t table = colours * (headerSize == 40 ? 4 : 3);
  const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t needed = headerSize + table + row * static_cast<uint64_t>(height);
  if (needed > size || needed > UINT32_MAX - 14) return {};
  std::vector<uint8_t> file(14 + needed);
  const uint32_t total = static_cast<uint32_t>(file.size());
  const uint32_t offset = static_cast<uint32_t>(14 + headerSize + table);
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    file[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  std::memcpy(file.data() + 14, dib.data(), needed);
  // The loader keeps a bitmap's rows in the file's order and leaves turning
  // them upright to the layer it loads (its header's orientation); the
  // paste element takes only the raster, whose first line is drawn at the
  // top. A bottom-up picture goes to the loader with its rows reversed, so
  // that the raster's first line is the picture's top row.
  if (bottomUp) {
    uint8_t* rows = file.data() + 14 + headerSize + table;
    const size_t stride = static_cast<size_t>(row);
    std::vector<uint8_t> keep(stride);
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = rows + static_cast<size_t>(top) * stride;
      uint8_t* b = rows + static_cast<size_t>(bottom) * stride;
      std::memcpy(keep.data(), a, stride);
      std::memcpy(a, b, stride);
      std::memcpy(b, keep.data(), stride);
    }
  }
  return file;
}

// A clipboard picture as a paste element in a new vector layer; false when
// the picture does not load (nothing to paste).
bool pastePicture(ToolTemplate* t, void* pasted, void* editLayer, const std::vector<uint8_t>& dib) {
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int32_t dpi = system != nullptr && system->vectorLayerDpi > 0 ? system->vectorLayerDpi : 200;
  auto* map = const_cast<MapRecord*>(defaultMap(pasted));
  if (map != nullptr) MPL_SetElemMap(dpi, dpi, 0, 0, map);
  const std::vector<uint8_t> file = bmpFileOf(dib);
  void* loaded = file.empty() ? nullptr : newLayer();
  if (loaded == nullptr ||
      ELS_LoadElementFromMemory(file.data(), static_cast<uint32_t>(file.size()), loaded, nullptr) != 0) {
    destroyLayer(loaded);
    return false;
  }
  auto* source = static_cast<ElsData*>(loaded);
  void* raster = source->dataObject;
  EdtDesc* desc = raster != nullptr ? makeVector(pasted) : nullptr;
  auto* e = desc != nullptr ? reinterpret_cast<PasteElement*>(EEL_AllocObject(ELT_PASTE)) : nullptr;
  if (e != nullptr) {
    const int32_t command = t->toolCommand;
    t->toolCommand = IDM_EDIT_PASTE;
    std::memset(&t->sketch, 0, sizeof t->sketch);
    t->sketch.hdr.type = ELT_PASTE;
    copyToolDefaults(t, editLayer);
    t->toolCommand = command;
    e->colour = t->sketch.paste.colour;
    e->mode = t->sketch.paste.mode;
    std::memset(&t->sketch, 0, sizeof t->sketch);
    e->raster = RSL_DupRast(raster);
    bool ok = e->raster != nullptr;
    if (ok && source->palette != nullptr) {
      auto* target = static_cast<ElsData*>(pasted);
      ColourTable* forLayer = QEL_CLOR_Copy(source->palette);
      ColourTable* forPaste = QEL_CLOR_Copy(source->palette);
      if (forLayer == nullptr || forPaste == nullptr) {
        if (forLayer != nullptr) QEL_CLOR_Free(forLayer);
        if (forPaste != nullptr) QEL_CLOR_Free(forPaste);
        ok = false;
      } else {
        if (target->palette != nullptr) QEL_CLOR_Free(target->palette);
        target->palette = forLayer;
        e->colourTable = forPaste;
      }
    }
    if (ok) {
      // The raster's size in dots is its size in work units of the pasted
      // layer's element map.
      const int32_t xw = sat32(int64_t{RSL_GetWidth(e->raster)} * kXwork);
      const int32_t yw = sat32(int64_t{RSL_GetLength(e->raster)} * kXwork);
      e->rect = MplRect{0, xw, 0, yw};
      EGF_CalcPasteMer(&e->hdr, map);
      appendToRoot(desc, &e->hdr, map);
    } else {
      EEL_FreeObject(&e->hdr);
    }
  }
  destroyLayer(loaded);
  return true;
}

// Every paste element under a group.
void pasteElements(GroupElement* g, std::vector<PasteElement*>& out) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    if (e->type == ELT_PASTE) out.push_back(reinterpret_cast<PasteElement*>(e));
    if (e->type == ELT_GROUP) pasteElements(reinterpret_cast<GroupElement*>(e), out);
  }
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

// The pasted content copied into the edit layer's coordinates (309 shown
// for elements that could not be placed), or null.
ElementRecord* copyPasted(Context& c, void* layer) {
  void* pasted = c.t->pastedLayer;
  EdtDesc* from = descOf(pasted);
  if (from == nullptr || from->root == nullptr) return nullptr;
  const MapRecord* source = mapOf(c.window, pasted);
  if (source == nullptr) source = defaultMap(pasted);
  int32_t skipped = 0;
  ElementRecord* copy = EEL_CopyObjectFromElemWithPerms(&from->root->hdr, source, c.map,
                                                        static_cast<int32_t>(static_cast<ElsData*>(layer)->kind),
                                                        &skipped);
  if (skipped != 0) showError(MSG_ELEMENTS_SKIPPED);
  if (copy != nullptr && copy->type == ELT_GROUP) reinterpret_cast<GroupElement*>(copy)->groupFlags &= ~kMasterGroup;
  return copy;
}

void dropPasted(ToolTemplate* t) {
  destroyLayer(t->pastedLayer);
  t->pastedLayer = nullptr;
}

void pasteBegin(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c) || c.t->pastedLayer == nullptr) return;
  snapToGrid(&c.t->current, c.map, d);
  void* pasted = c.t->pastedLayer;
  EdtDesc* from = descOf(pasted);
  auto* target = static_cast<ElsData*>(layer);
  if (from != nullptr && from->root != nullptr) {
    const auto* p = static_cast<const ToolPrefs*>(elementDefaults(layer));
    std::vector<PasteElement*> pastes;
    pasteElements(from->root, pastes);
    for (PasteElement* e : pastes) {
      if (p != nullptr) {
        e->colour = p->pasteColour;
        e->mode = (e->mode & ~7u) | (p->pasteOperation & 7u);
      }
      const ColourTable* table = e->colourTable;
      if (table != nullptr && table->colours != nullptr && target->palette != nullptr) {
        for (int32_t i = 0; i < table->colourCount && i < 256; ++i) QEL_CLOR_AddColour(target->palette, table->colours[i]);
        target->palette->changed = 1;
      }
    }
  }
  // The pasted content's rectangle through page coordinates into the edit
  // layer's XWORK.
  const MapRecord* source = mapOf(c.window, pasted);
  if (source == nullptr) source = defaultMap(pasted);
  const Mer root = from != nullptr && from->root != nullptr ? from->root->mer : Mer{0, 0, 0, 0};
  MplRect r{root.xmin, root.xmax, root.ymin, root.ymax};
  if (source != nullptr && root.xmin != EEL_MER_EMPTY) {
    MplRect work{}, page{};
    MPL_XWORKtoWORK(&r, &work);
    MPL_WORKtoPAGE(&work, &page, source);
    MPL_PAGEtoWORK(&page, &work, c.map);
    MPL_WORKtoXWORK(&work, &r);
  } else {
    r = MplRect{0, 0, 0, 0};
  }
  int32_t* w = words(c.t);
  w[2] = std::min(r.x0, r.x1);
  w[3] = std::min(r.y0, r.y1);
  w[4] = std::max(r.x0, r.x1);
  w[5] = std::max(r.y0, r.y1);
  c.t->actionInProgress = 1;
  COM_EnableRefWnd(ref, 0);
  capture(ref);
  w[0] = c.t->current.x;
  w[1] = c.t->current.y;
  drawSketch(ref, layer, c.t, d);
  ElementRecord* copy = copyPasted(c, layer);
  if (copy != nullptr) {
    if (edt_IdleSketchStart(ref, copy) == 0) EEL_DestroyObject(copy);
    return;
  }
  // Nothing to paste: the paste ends.
  drawSketch(ref, layer, c.t, d);
  c.t->actionInProgress = 0;
  dropPasted(c.t);
  release();
  EDT_DeselectTool(ref, layer);
  COM_EnableRefWnd(ref, 1);
}

void pasteMove(GuiRef* ref, void* layer, DisplayBlock* d) {
  Context c;
  if (!context(ref, layer, &c)) return;
  snapToGrid(&c.t->current, c.map, d);
  const MplPoint p = markerPoint(c.t->current, c.map);
  if (c.t->pastedLayer != nullptr && c.t->actionInProgress != 0) {
    drawSketch(ref, layer, c.t, d);
    words(c.t)[0] = c.t->current.x;
    words(c.t)[1] = c.t->current.y;
    edt_IdleSketchMoved(ref);
    drawSketch(ref, layer, c.t, d);
  }
  COM_StatusCursor(ref, p.x, p.y);
}

void pasteEnd(GuiRef* ref, void* layer, DisplayBlock* d, int32_t mode) {
  Context c;
  if (mode != 1 || !context(ref, layer, &c)) return;
  edt_IdleSketchStop(ref);
  if (c.t->pastedLayer == nullptr || c.t->actionInProgress == 0) return;
  release();
  drawSketch(ref, layer, c.t, d);
  c.t->actionInProgress = 0;
  EdtDesc* desc = descOf(layer);
  const auto* pastedMap = mapOf(c.window, c.t->pastedLayer);
  if (pastedMap == nullptr) pastedMap = defaultMap(c.t->pastedLayer);
  if (desc != nullptr && desc->root != nullptr && COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_OPERATION_MEMORY_LOW, 64) == 0) {
    const int32_t before = setCursorState(ref, layer, 20);
    if (EEL_CountAllObjects(layer) == 0 && pastedMap != nullptr)
      MPL_SetElemMap(MPL_GetXres(pastedMap), MPL_GetYres(pastedMap), MPL_GetCOMPRotation(c.map), MPL_GetMirror(c.map),
                     const_cast<MapRecord*>(c.map));
    ElementRecord* copy = c.t->measuring == 0 ? copyPasted(c, layer) : nullptr;
    if (copy != nullptr) {
      const int32_t* w = words(c.t);
      void* view = DOC_GetView(c.window, layer);
      EEL_MoveObject(view, copy, sat32(int64_t{w[0]} - w[2]), sat32(int64_t{w[1]} - w[3]));
      if (EEL_StoreObject(desc->root, copy, c.map) != 0) {
        EEL_DestroyObject(copy);
        copy = nullptr;
      }
    }
    if (copy != nullptr) {
      copy->flags = (copy->flags | ELF_NEW) & ~ELF_MODIFIED;
      EDT_DeselectAll(ref, layer);
      // The placed paste is selected with the select tool.
      if (c.t->toolCommand != IDM_GROUP) EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
      drawElement(ref, c.window, layer, copy, d);
      EEL_SelectObject(layer, copy);
      selectionCountText(layer);
      recomputeCentre(ref, layer);
      selectionFeedback(ref, layer);
      desc->dirty = 1;
      EEL_AddUndoItem(layer, UNDO_CREATED, copy);
      COM_UpdateReferenceWindow();
    }
    setCursorState(ref, layer, before);
  }
  dropPasted(c.t);
  COM_EnableRefWnd(ref, 1);
}

void pasteTimer(GuiRef* ref, void* layer, DisplayBlock* d) {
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

// Escape keeps the pasted layer: the next press tries again.
void pasteCancel(GuiRef* ref, void* layer, DisplayBlock* d, int32_t key) {
  Context c;
  if (key != kEscape || !context(ref, layer, &c) || c.t->actionInProgress == 0) return;
  edt_IdleSketchStop(ref);
  release();
  drawSketch(ref, layer, c.t, d);
  c.t->actionInProgress = 0;
  COM_UI_Refresh(c.window);
  COM_EnableRefWnd(ref, 1);
}

constexpr Family kPasteFamily{pasteBegin, pasteMove, pasteEnd, pasteCancel};

// The raster under the MER as a paste element, or null.
PasteElement* rasterPart(GuiRef* ref, const Mer& mer, void* raster, DisplayBlock* d, const MapRecord* map) {
  auto* e = reinterpret_cast<PasteElement*>(EEL_AllocObject(ELT_PASTE));
  if (e == nullptr) return nullptr;
  const MplRect rect{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  int32_t abort = 0;
  if (PIL_Cut(ref, &rect, raster, d, e, &abort, map) != 0 || e->raster == nullptr) {
    EEL_FreeObject(&e->hdr);
    return nullptr;
  }
  e->rect = rect;
  EGF_CalcPasteMer(&e->hdr, map);
  return e;
}

}  // namespace

const Family* pasteFamily() { return &kPasteFamily; }

int32_t pasteTimerEvent(GuiRef* ref, void* layer, DisplayBlock* display) {
  pasteTimer(ref, layer, display);
  return 0;
}

void destroyPastedLayer(ToolTemplate* t) {
  if (t != nullptr) dropPasted(t);
}

int32_t preparePaste(GuiRef* ref, void* layer) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  if (t == nullptr) return 0;
  const int32_t format = edt_BestPasteFormat();
  UINT taken = 0;
  std::vector<uint8_t> data;
  if (format > 0 && OpenClipboard(COM_GetFrameWnd())) {
    HGLOBAL block = nullptr;
    bool owned = false;
    if (format == CF_BITMAP) {
      HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
      HPALETTE palette = IsClipboardFormatAvailable(CF_PALETTE) ? static_cast<HPALETTE>(GetClipboardData(CF_PALETTE))
                                                                 : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
      block = edt_DibFromBitmap(bitmap, palette);
      owned = true;
      taken = CF_DIB;
    } else {
      block = GetClipboardData(static_cast<UINT>(format));
      taken = static_cast<UINT>(format);
    }
    // The data is copied out before the clipboard closes: another program
    // may replace it as soon as it is closed.
    if (block != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
      if (bytes != nullptr) data.assign(bytes, bytes + GlobalSize(block));
      GlobalUnlock(block);
      if (owned) GlobalFree(block);
    }
    CloseClipboard();
  }
  if (data.empty() || data.size() > UINT32_MAX) {
    logMessage(MSG_PASTE_FORMAT_LOGGED);
    showError(MSG_PASTE_FORMAT_UNSUPPORTED);
    return 0;
  }
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_OPERATION_MEMORY_LOW, static_cast<int32_t>(data.size() / 1024 + 1)) != 0)
    return 0;
  dropPasted(t);
  void* pasted = newLayer();
  if (pasted == nullptr) return 0;
  bool ok = true;
  if (taken == CF_TEXT) {
    data.push_back('\0');
    std::vector<char> text(data.begin(), data.end());
    ok = pasteText(t, pasted, layer, text, mapOf(window, mapLayer(window, layer)));
  } else if (taken == CF_DIB) {
    ok = pastePicture(t, pasted, layer, data);
  } else {
    ok = ELS_LoadElementFromMemory(data.data(), static_cast<uint32_t>(data.size()), pasted, nullptr) == 0 &&
         descOf(pasted) != nullptr;
  }
  if (!ok) {
    destroyLayer(pasted);
    return 0;
  }
  t->pastedLayer = pasted;
  DOC_NewView(window, pasted);
  return 1;
}

ElementRecord* rasterArea(GuiRef* ref, void* layer, int32_t command, DisplayBlock* d) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  void* page = pageOf(window);
  const MapRecord* map = mapOf(window, mapLayer(window, layer));
  if (t == nullptr || map == nullptr) return nullptr;
  const int32_t before = setCursorState(ref, layer, 20);
  ElementRecord* sketch = &t->sketch.hdr;
  Mer mer{};
  EEL_GetObjectMer(sketch, &mer, map);
  void* text = mer.xmin != EEL_MER_EMPTY ? edt_AreaText(window, &mer) : nullptr;
  void* raster =
      page != nullptr ? tarvex::tslViewGet<VPROP_RASTER_LAYER>(window, page) : nullptr;
  void* picture = nullptr;
  void* symbol = nullptr;
  bool cut = command == IDM_EDIT_CUT;
  if (raster != nullptr && mer.xmin != EEL_MER_EMPTY) {
    auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
    if (group != nullptr) {
      group->groupFlags = kCutGroupFlags;
      sketch->flags |= ELF_MASK;
      ElementRecord* copy = EEL_PutObject(group, sketch, nullptr);
      sketch->flags &= ~ELF_MASK;
      const Mer wide{sat32(int64_t{mer.xmin} - kAreaMargin), sat32(int64_t{mer.xmax} + kAreaMargin),
                     sat32(int64_t{mer.ymin} - kAreaMargin), sat32(int64_t{mer.ymax} + kAreaMargin)};
      widen(group->mer, wide);
      if (ElementRecord* area = areaOf(wide)) {
        picture = edt_ScreenPicture(ref, area, map);
        EEL_FreeObject(area);
      }
      PasteElement* part = copy != nullptr ? rasterPart(ref, mer, raster, d, map) : nullptr;
      if (part != nullptr) {
        part->rect = MplRect{sat32(int64_t{part->rect.x0} + 1), sat32(int64_t{part->rect.x1} - 1),
                             sat32(int64_t{part->rect.y0} + 1), sat32(int64_t{part->rect.y1} - 1)};
        if (EEL_StoreObject(group, &part->hdr, map) != 0) {
          EEL_DestroyObject(&part->hdr);
          part = nullptr;
        }
      }
      if (part != nullptr) {
        symbol = edt_SymbolData(layer != nullptr ? layer : raster, &group->hdr);
      } else {
        cut = false;  // no raster under the area: no cut element
      }
      EEL_DestroyObject(&group->hdr);
    }
  } else if (mer.xmin != EEL_MER_EMPTY) {
    picture = edt_ScreenPicture(ref, sketch, map);
  }
  edt_PutOnClipboard(ref, picture, symbol, text, nullptr);
  ElementRecord* stored = nullptr;
  EdtDesc* desc = descOf(layer);
  if (cut && t->measuring == 0 && desc != nullptr && desc->root != nullptr) {
    stored = EEL_PutObject(desc->root, sketch, nullptr);
    if (stored != nullptr) {
      stored->flags = (stored->flags | ELF_NEW) & ~ELF_MODIFIED;
      drawElement(ref, window, layer, stored, d);
      COM_UpdateReferenceWindow();
    }
  }
  setCursorState(ref, layer, before);
  return stored;
}

void recordCut(void* layer, ElementRecord* cut) {
  EdtDesc* desc = descOf(layer);
  if (cut == nullptr || desc == nullptr) return;
  EEL_AddUndoItem(layer, UNDO_CREATED, cut);
  desc->dirty = 1;
}

void selectionToClipboard(GuiRef* ref, void* layer, int32_t command, DisplayBlock* display) {
  void* window = windowObject(ref);
  ToolTemplate* t = templateOf(window);
  const MapRecord* map = mapOf(window, layer);
  if (t == nullptr || map == nullptr || layer == nullptr) return;
  if (t->measuring == 0) {
    const int32_t before = setCursorState(ref, layer, 20);
    Mer mer{};
    EEL_GetSelectedObjectsMer(layer, &mer);
    void* text = nullptr;
    void* picture = nullptr;
    if (mer.xmin != EEL_MER_EMPTY) {
      text = edt_AreaText(window, &mer);
      if (ElementRecord* area = areaOf(mer)) {
        selectionFeedback(ref, layer);
        picture = edt_ScreenPicture(ref, area, map);
        selectionFeedback(ref, layer);
        EEL_FreeObject(area);
      }
    }
    void* symbol = edt_SymbolData(layer, nullptr);
    edt_PutOnClipboard(ref, picture, symbol, text, nullptr);
    if (command == IDM_EDIT_CUT) selectionCommand(ref, layer, IDM_GROUP_DELETE, display);
    setCursorState(ref, layer, before);
  }
  if (t->selectionCommand == IDM_GROUP_SELECT)
    COM_UI_Refresh(window);
  else
    EDT_SelectTool(ref, layer, IDM_GROUP_SELECT);
}

}  // namespace tarvex::edt
