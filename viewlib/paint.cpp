// Painting a document window: the current page's shown layers in layer
// order into the window's display bitmap (raster layers through the
// pipeline's display, vector layers through the element engine, the active
// edit layer through the editing tools), then onto the window, and the
// drawing time to the frame. The same routine serves OLE rendering, the
// reference window and the detail window. A window in a layer compare mode
// shows its visible layers put together: where they agree, merged, or where
// they differ.
#include <algorithm>
#include <cmath>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "viewlib_internal.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::viw {

namespace {

struct BitmapFree {
  BitmapDesc* b = nullptr;
  ~BitmapFree() { QEL_BMAP_Free(b); }
};

// The window bitmap a raster layer is painted into, by what its raster
// holds: bilevel pages a one-bit bitmap (bit 1 black), or 8-bit grey levels
// when the view scales them to grey; 8-bit pages an 8-bit bitmap with the
// raster's own colours; colour pages a 24-bit bitmap (true colour, as the
// screen shows it).
BitmapDesc* rasterBitmap(void* layer, int width, int height, const DisplayBlock& d) {
  auto* els = static_cast<ElsData*>(layer);
  void* base = RSL_GetBaseRast(els->dataObject);
  const ColourTable* colours = els->palette != nullptr ? els->palette : base != nullptr ? RSL_GetColour(base) : nullptr;
  const int32_t bits = colours != nullptr ? colours->bitsPerPixel : 1;
  if (bits > 8) return QEL_BMAP_Alloc(width, height, 32, 0, 1, 16777216);
  if (bits <= 1 && d.dspScaleToGrey != 1) return QEL_BMAP_Alloc(width, height, 32, 1, 1, 2);
  BitmapDesc* b = QEL_BMAP_Alloc(width, height, 32, 0, 1, 256);
  if (b == nullptr) return nullptr;
  if (bits > 1 && colours->colours != nullptr) {
    QEL_BMAP_SetColours(colours, b);
    // The window around the page is painted in the table's white: a
    // palette without white gets it as one more colour while it has room.
    auto* table = reinterpret_cast<ColourTable*>(QEL_BMAP_GetAttrib(b, BMAP_ATTR_TABLE));
    if (table != nullptr) QEL_CLOR_AddColour(table, QEL_CLOR_EGFtoQEL(0xFFFFFFu));
    return b;
  }
  // Grey levels rising from black: bilevel pages scaled to grey, and
  // 8-bit pages whose raster has no colours of its own.
  auto* grey = reinterpret_cast<ColourTable*>(QEL_BMAP_GetAttrib(b, BMAP_ATTR_TABLE));
  if (grey != nullptr && grey->colours != nullptr) {
    grey->colourCount = 256;
    grey->greyKind = 1;
    for (int i = 0; i < 256; ++i) grey->colours[i] = QEL_CLOR_EGFtoQEL(static_cast<uint32_t>(i * 0x010101));
  }
  return b;
}

// A window bitmap laid onto the context: copied when it is the first thing
// drawn, else combined so that dark stays.
void layRaster(const BitmapDesc* bitmap, HDC dc, bool first, const RECT& page) {
  const DWORD rop = first ? SRCCOPY : SRCAND;
  const int x = page.left, y = page.top, w = page.right - page.left, h = page.bottom - page.top;
  if (w <= 0 || h <= 0) return;
  if (QEL_BMAP_GetAttrib(bitmap, BMAP_ATTR_BITS) <= 1) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = bitmap->width;
    info.header.biHeight = -bitmap->height;  // rows top down
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biClrUsed = 2;
    info.colours[0] = RGBQUAD{255, 255, 255, 0};
    info.colours[1] = RGBQUAD{0, 0, 0, 0};
    StretchDIBits(dc, x, y, w, h, x, y, w, h, bitmap->pixels, reinterpret_cast<const BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, rop);
    return;
  }
  // The header and colours as the bitmap describes them, rows top down.
  uint8_t* info = QEL_GetBitInfoWIN(bitmap);
  if (info == nullptr) return;
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info);
  header->biHeight = -bitmap->height;
  StretchDIBits(dc, x, y, w, h, x, y, w, h, bitmap->pixels, reinterpret_cast<const BITMAPINFO*>(info),
                DIB_RGB_COLORS, rop);
  RMM_Free(info);
}

// The part of the window that the layer's raster covers (the rest stays
// as the window was): its pixels through the view map, within the window.
RECT rasterArea(void* layer, const MapRecord* map, int width, int height) {
  RECT whole{0, 0, width, height};
  if (RSL_GetBaseRast(static_cast<ElsData*>(layer)->dataObject) == nullptr) return whole;
  // The component's extent, which lies where the page lies whichever way
  // the raster is stored (a bottom-up raster is turned and mirrored).
  MplRect disp{};
  if (MPL_GetMER_DISP(&disp, map) != 0) return whole;
  const int32_t x0 = std::min(disp.x0, disp.x1), x1 = std::max(disp.x0, disp.x1);
  const int32_t y0 = std::min(disp.y0, disp.y1), y1 = std::max(disp.y0, disp.y1);
  return RECT{std::clamp(x0, 0, width), std::clamp(y0, 0, height), std::clamp(x1, 0, width), std::clamp(y1, 0, height)};
}

bool isLayer(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_LAYER; }

}  // namespace

bool isRasterKind(uint32_t kind) { return kind == DOC_LAYER_RASTER || kind == 9 || kind == DOC_LAYER_RASTER2; }

// Vector layers the element engine draws (formatted text has its own
// library, not drawn here).
bool isVectorKind(uint32_t kind) { return kind >= 2 && kind <= 8 && kind != DOC_LAYER_FTEXT; }

void* pageViewOf(void* owner, void* page) {
  if (owner == nullptr || page == nullptr) return nullptr;
  void* view = DOC_GetView(owner, page);
  return view != nullptr && OBJ_GetClass(view) == OBJCLASS_PAGE_VIEW ? view : nullptr;
}

// Loads the page's layers that have a file and no data yet. A layer that
// fails is remembered (its loader logged why) and not tried again while
// the page is shown; the others show.
int32_t loadLayers(void* page, WindowExtra* extra) {
  int32_t failed = 0;
  for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l)) {
    if (!isLayer(l)) continue;
    auto* layer = static_cast<ElsData*>(l);
    if (layer->dataObject != nullptr || layer->file.fileName[0] == '\0') continue;
    if (extra != nullptr && extra->failedLayers.count(l) != 0) continue;
    if (ELS_LoadLayerData(l) < 0 || layer->dataObject == nullptr) {
      ++failed;
      if (extra != nullptr) extra->failedLayers.insert(l);
    }
  }
  return failed;
}

namespace {

// What paintPage draws one layer with.
struct LayerPainter {
  void* owner;
  PageViewData* view;
  DisplayBlock& d;
  const DocwinData* docwin;
  WindowExtra* extra;
  int width, height;

  // The layer drawn into dc (over what is there, or as the first layer);
  // false when nothing of it was drawn.
  bool draw(void* l, HDC dc, bool first) {
    auto* layer = static_cast<ElsData*>(l);
    if (isRasterKind(layer->kind)) {
      const auto* map = tarvex::docViewGet<VPROP_MAP>(owner, l);
      if (map == nullptr) return false;
      BitmapFree bitmap{rasterBitmap(l, width, height, d)};
      if (bitmap.b == nullptr) return false;
      if (PIL_DispRastLayer(l, bitmap.b, &d, map) != 0) {
        if (extra != nullptr && extra->failedLayers.insert(l).second)
          MSG_LogMsg_Named(0, MSG_UNKNOWN_FILE_FORMAT, 0, 0, "viewlib", __LINE__);
        return false;
      }
      layRaster(bitmap.b, dc, first, rasterArea(l, map, width, height));
      return true;
    }
    if (!isVectorKind(layer->kind)) return false;
    if (docwin != nullptr && docwin->toolTemplate != nullptr && l == view->vectorRefLayer) {
      GuiRef ref = docwin->guiRef;
      ref.dc = dc;
      EDT_PaintActiveLayer(&ref, l, &d);
    } else {
      DrawTarget target{dc, nullptr};
      EEL_DrwLayer(&target, owner, l, &d);
    }
    return true;
  }
};

bool shownLayer(void* owner, void* l) {
  if (!isLayer(l)) return false;
  return static_cast<ElsData*>(l)->dataObject != nullptr && DOC_GetViewProperty(owner, l, VPROP_SHOWN) != 0;
}

constexpr uint32_t kWhite = 0xFFFFFF;

// The visible layers drawn each on its own and put together by the
// window's compare mode: 1 only where every layer shows the same, 2 every
// layer over the others with white transparent, 3 only where they differ
// (in the colour of the topmost layer that is not white there, else black).
void paintCompared(LayerPainter& p, void* page, HDC dc, uint32_t mode) {
  const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  std::vector<std::vector<uint32_t>> layers;
  for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l)) {
    if (!shownLayer(p.owner, l)) continue;
    // A vector layer without elements draws nothing: it takes no part
    // (else every mark of the others would differ from it).
    if (isVectorKind(static_cast<ElsData*>(l)->kind) && EEL_CountAllObjects(l) <= 0) continue;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, p.width, p.height);
    if (mem == nullptr || bitmap == nullptr) {
      if (mem != nullptr) DeleteDC(mem);
      if (bitmap != nullptr) DeleteObject(bitmap);
      continue;
    }
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, p.width, p.height, WHITENESS);
    std::vector<uint32_t> pixels(count, kWhite);
    if (p.draw(l, mem, true)) {
      SelectObject(mem, old);
      GetBitmapBits(bitmap, static_cast<LONG>(count * 4), pixels.data());
      layers.push_back(std::move(pixels));
    } else {
      SelectObject(mem, old);
    }
    DeleteDC(mem);
    DeleteObject(bitmap);
  }
  std::vector<uint32_t> out(count, kWhite);
  for (size_t i = 0; i < count && !layers.empty(); ++i) {
    const uint32_t first = layers[0][i] & kWhite;
    bool same = true;
    uint32_t top = kWhite;
    for (const auto& layer : layers) {
      const uint32_t v = layer[i] & kWhite;
      same = same && v == first;
      if (v != kWhite) top = v;
    }
    switch (mode) {
      case 1: out[i] = same ? first : kWhite; break;
      case 2: out[i] = top; break;
      default: out[i] = same ? kWhite : (top != kWhite ? top : 0); break;
    }
  }
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, p.width, p.height);
  if (mem != nullptr && bitmap != nullptr) {
    SetBitmapBits(bitmap, static_cast<DWORD>(count * 4), out.data());
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, 0, 0, p.width, p.height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
  }
  if (mem != nullptr) DeleteDC(mem);
  if (bitmap != nullptr) DeleteObject(bitmap);
}

}  // namespace

int32_t paintPage(void* owner, void* page, HDC dc, int width, int height, bool inverted, WindowExtra* extra) {
  if (dc == nullptr || width <= 0 || height <= 0) return -1;
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  auto* view = static_cast<PageViewData*>(pageViewOf(owner, page));
  if (view != nullptr) {
    loadLayers(page, extra);
    DisplayBlock& d = view->display;
    const MplRect savedClip = d.dspClipRect;
    d.dspClipRect = MplRect{0, width - 1, 0, height - 1};
    const auto* docwin = OBJ_GetClass(owner) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(owner) : nullptr;
    LayerPainter painter{owner, view, d, docwin, extra, width, height};
    const uint32_t mode = docwin != nullptr ? docwin->compareMode : 0;
    if (mode >= 1 && mode <= 3) {
      paintCompared(painter, page, dc, mode);
    } else {
      bool drawn = false;
      for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l))
        if (shownLayer(owner, l) && painter.draw(l, dc, !drawn)) drawn = true;
    }
    d.dspClipRect = savedClip;
  }
  if (inverted) PatBlt(dc, 0, 0, width, height, DSTINVERT);
  return 0;
}

void freeBitmap(DocwinData* r) {
  if (r->bitmapDc != nullptr) {
    DeleteDC(r->bitmapDc);
    r->bitmapDc = nullptr;
  }
  if (r->bitmap != nullptr) {
    DeleteObject(r->bitmap);
    r->bitmap = nullptr;
  }
}

int32_t makeBitmap(DocwinData* r) {
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  if (r->bitmap != nullptr) {
    BITMAP info{};
    if (GetObject(r->bitmap, sizeof info, &info) != 0 && info.bmWidth == w && info.bmHeight == h) return 0;
  }
  freeBitmap(r);
  if (w <= 0 || h <= 0) return -1;
  HDC screen = GetDC(nullptr);
  r->bitmapDc = CreateCompatibleDC(screen);
  r->bitmap = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  if (r->bitmapDc == nullptr || r->bitmap == nullptr) {
    freeBitmap(r);
    return -1;
  }
  SelectObject(r->bitmapDc, r->bitmap);
  return 0;
}

void invalidate(DocwinData* r, int32_t code) {
  r->pendingUpdate = code != 0 ? code : (r->pendingUpdate != 0 ? r->pendingUpdate : kRedrawData);
  r->redraw = 1;
  if (IsWindow(r->guiRef.window)) InvalidateRect(r->guiRef.window, nullptr, FALSE);
}

// Paints the window's page into its display bitmap, lays the bitmap onto
// the context and tells the frame how long it took.
int32_t paintWindow(DocwinData* r, HDC dc) {
  WindowExtra* e = extraOf(r);
  if (e == nullptr || e->closing) return -1;
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  const DWORD start = GetTickCount();
  ++e->painting;
  r->sysCommandBusy = 1;
  int32_t status = -1;
  if (w > 0 && h > 0 && makeBitmap(r) == 0) {
    status = paintPage(r, r->currentPage, r->bitmapDc, w, h, r->inverted != 0, e);
    if (dc != nullptr) BitBlt(dc, 0, 0, w, h, r->bitmapDc, 0, 0, SRCCOPY);
  }
  e = extraOf(r);
  --e->painting;
  r->sysCommandBusy = 0;
  r->pendingUpdate = 0;
  r->redraw = 0;
  r->paintMs = GetTickCount() - start;
  ++r->paintCount;
  if (e->closing) {
    // Closed while painting: finish the close now.
    windowDestroyed(r);
    return -1;
  }
  if (r->frame != nullptr && IsWindow(r->frame))
    SendMessage(r->frame, kFrameMessage, kFramePaintTime, static_cast<LPARAM>(r->paintMs));
  return status;
}

}  // namespace tarvex::viw

using namespace tarvex::viw;

namespace tarvex::viw {
namespace {

const DetailRecord* detailRecordOf(HWND detail) {
  return reinterpret_cast<const DetailRecord*>(GetWindowLongPtr(detail, VIW_DETAIL_RECORD_OFFSET));
}

// The map of the page's first layer in the window, or null.
const MapRecord* firstLayerMap(DocwinData* r) {
  if (r == nullptr || r->currentPage == nullptr) return nullptr;
  void* layer = OBJ_GetFirstChild(r->currentPage);
  return layer != nullptr ? tarvex::docViewGet<VPROP_MAP>(r, layer) : nullptr;
}

}  // namespace

const DetailRecord* detailRecord(HWND detail) { return detailRecordOf(detail); }

POINT windowPointOfPage(DocwinData* r, MplPoint page) {
  const MapRecord* map = firstLayerMap(r);
  if (map == nullptr) return POINT{0, 0};
  MplPoint work{}, disp{};
  MPL_PT_PAGEtoWORK(&page, &work, map);
  MPL_PT_WORKtoDISP(&work, &disp, map);
  POINT out{};
  MPL_PT_DISPtoWIN(&disp, &out);
  return out;
}

void noteDetailPoint(DocwinData* r, POINT at) {
  HWND detail = COM_GetDetailWnd();
  if (detail == nullptr || !IsWindow(detail)) return;
  auto* record = const_cast<DetailRecord*>(detailRecordOf(detail));
  const MapRecord* map = firstLayerMap(r);
  if (record == nullptr || record->pinned != 0 || map == nullptr) return;
  MplPoint disp{}, work{}, page{};
  MPL_PT_WINtoDISP(&at, &disp);
  MPL_PT_DISPtoWORK(&disp, &work, map);
  MPL_PT_WORKtoPAGE(&work, &page, map);
  record->view[0] = 1;
  record->view[1] = page.x;
  record->view[2] = page.y;
  COM_UpdateDetailWindow();
}

}  // namespace tarvex::viw

extern "C" {

TARVEX_API int32_t VIW_UpdateWindow(void* window, int32_t code) {
  if (state().recording) state().calls.push_back({1, window, code, nullptr});
  if (window == nullptr) return -1;
  if (DocwinData* r = recordOf(window)) {
    // Display settings changed (zoom, rotation, mirror, a view copied from
    // another window): the view is laid out again as it stands, so a fitting
    // zoom fits the window again and any other keeps its mode and scale.
    if (code == kRedrawDisplay && r->currentPage != nullptr) {
      const int32_t shown = showPage(r, r->currentPage, kKeepZoom);
      invalidate(r, code);
      return shown;
    }
    invalidate(r, code);
    return 0;
  }
  // A record the library did not make: its window, when it has one, is
  // redrawn by its owner.
  if (OBJ_GetClass(window) == OBJCLASS_DOCWIN) {
    auto* w = static_cast<DocwinData*>(window);
    w->redraw = 1;
    if (IsWindow(w->guiRef.window)) InvalidateRect(w->guiRef.window, nullptr, FALSE);
    return 0;
  }
  return -1;
}

TARVEX_API int32_t VIW_DisplayComponent(void* window) {
  if (window == nullptr) return -1;
  DocwinData* r = recordOf(window);
  if (r == nullptr) return OBJ_GetClass(window) == OBJCLASS_DOCWIN ? 0 : -1;
  const int32_t shown = showPage(r, r->currentPage, 1);
  VIW_SetWindowText(r);
  return shown;
}

// Shows or hides a layer of the page in the window and redraws.
static int32_t setLayerShown(void* window, void* layer, intptr_t shown) {
  if (window == nullptr || layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return -1;
  DocwinData* r = recordOf(window);
  if (r == nullptr) return -1;
  if (DOC_GetView(r, layer) == nullptr) return -1;
  DOC_SetViewProperty(r, layer, VPROP_SHOWN, shown);
  if (OBJ_GetParent(layer) == r->currentPage) invalidate(r, kRedrawLayers);
  return 0;
}

TARVEX_API int32_t VIW_ShowLayer(void* window, void* layer) { return setLayerShown(window, layer, 1); }

TARVEX_API int32_t VIW_HideLayer(void* window, void* layer) { return setLayerShown(window, layer, 0); }

TARVEX_API int32_t VIW_UpdateLayersWin(void* window, void* page) {
  if (window == nullptr) return -1;
  DocwinData* r = recordOf(window);
  if (r == nullptr) return 0;
  if (page == r->currentPage) invalidate(r, kRedrawLayers);
  return 0;
}

TARVEX_API int32_t VIW_CreateBmap(void* window, int32_t) {
  DocwinData* r = recordOf(window);
  return r != nullptr ? makeBitmap(r) : -1;
}

TARVEX_API int32_t VIW_SetColours(HWND window, int32_t colourState, void* pageView) {
  if (state().recording) state().calls.push_back({2, window, colourState, pageView});
  DocwinData* r = window != nullptr ? recordOfWindow(window) : nullptr;
  if (r == nullptr && pageView != nullptr) {
    for (const auto& [rec, e] : state().windows)
      if (!e.closing && pageViewOf(rec, rec->currentPage) == pageView) r = rec;
  }
  if (r == nullptr) return -1;
  r->inverted = (colourState & 1) != 0 ? 1 : 0;
  invalidate(r, kRedrawColours);
  return 0;
}

TARVEX_API int32_t VIW_OleRenderBitmap(void* window, HDC memoryDc) {
  DocwinData* r = recordOf(window);
  if (r == nullptr || memoryDc == nullptr) return -1;
  int w = 0, h = 0;
  clientSize(r->guiRef.window, &w, &h);
  WindowExtra* e = extraOf(r);
  ++e->painting;
  const int32_t status = paintPage(r, r->currentPage, memoryDc, w, h, r->inverted != 0, e);
  e = extraOf(r);
  --e->painting;
  if (e->closing) windowDestroyed(r);
  return status;
}

TARVEX_API int32_t VIW_OleRenderMetafile(void* window, HDC metafileDc) {
  return VIW_OleRenderBitmap(window, metafileDc);
}

TARVEX_API int32_t VIW_DetailPaint(void) {
  HWND detail = COM_GetDetailWnd();
  auto* active = static_cast<DocwinData*>(COM_GetActiveDocwin());
  DocwinData* r = recordOf(active);
  if (detail == nullptr || !IsWindow(detail) || r == nullptr) return -1;
  const DetailRecord* record = detailRecord(detail);
  int w = 0, h = 0, sourceW = 0, sourceH = 0;
  clientSize(detail, &w, &h);
  clientSize(r->guiRef.window, &sourceW, &sourceH);
  if (w <= 0 || h <= 0 || sourceW <= 0 || sourceH <= 0) return -1;
  // The page as the document window shows it, in a bitmap of its size.
  HDC dc = GetDC(detail);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, sourceW, sourceH);
  HGDIOBJ old = SelectObject(memory, bitmap);
  WindowExtra* e = extraOf(r);
  ++e->painting;
  const int32_t status = paintPage(r, r->currentPage, memory, sourceW, sourceH, r->inverted != 0, e);
  e = extraOf(r);
  --e->painting;
  // The area around the pointer's last page position (the window's centre
  // without one), enlarged by the detail's scale pixel by pixel.
  const float scale = record != nullptr && record->scale > 0 ? record->scale : 2.0f;
  POINT centre{sourceW / 2, sourceH / 2};
  if (record != nullptr && record->view[0] != 0)
    centre = windowPointOfPage(r, MplPoint{record->view[1], record->view[2]});
  const double areaW = w / static_cast<double>(scale), areaH = h / static_cast<double>(scale);
  const int left = static_cast<int>(std::floor(centre.x - areaW / 2)),
            top = static_cast<int>(std::floor(centre.y - areaH / 2));
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, w, h, memory, left, top, std::max(1, static_cast<int>(std::lround(areaW))),
             std::max(1, static_cast<int>(std::lround(areaH))), SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(detail, dc);
  if (e->closing) windowDestroyed(r);
  return status;
}

}  // extern "C"
