// Drawing modes: the pen, brush, raster operation, background and polygon
// fill mode that an element's attributes select into a device context, and
// their undoing; the highlighting of text matches drawn with such a mode.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "draw.h"
#include "tarvex03.h"
#include "tarvex09.h"

namespace tarvex::egf {
namespace {

int32_t gFailAllocations = 0;

HMODULE ownModule() { return plat_ModuleOf(reinterpret_cast<const void*>(&EGF_ResetMode)); }

HPEN makePen(int32_t lineStyle, int32_t width, COLORREF colour) {
  return CreatePen(EGF_XlatLSTYLEtoGUI(lineStyle), width, colour);
}

HBRUSH makeBrush(int32_t brushStyle, COLORREF colour) {
  LOGBRUSH lb{static_cast<UINT>(brushStyle), colour, 0};
  return CreateBrushIndirect(&lb);
}

void selectPen(HDC dc, DrawMode* m, HPEN pen) {
  m->penMade = pen;
  m->penBefore = SelectObject(dc, pen);
}

void selectBrush(HDC dc, DrawMode* m, HBRUSH brush, bool made) {
  if (made) m->brushMade = brush;
  m->brushBefore = SelectObject(dc, brush);
}

HBRUSH patternBrush(DrawMode* m, const char* name) {
  HBITMAP bitmap = loadPattern(name);
  if (bitmap == nullptr) return nullptr;
  m->bitmap = bitmap;
  return CreatePatternBrush(bitmap);
}

}  // namespace

// The pens and brushes of one layer draw on a context that draws pixels,
// for reuse by the elements drawn after: each is selected only between an
// element's mode and its reset, so that one put out of the cache is
// selected nowhere.
struct PenCache {
  struct Entry {
    bool brush;
    int32_t style;
    int32_t width;
    COLORREF colour;
    HGDIOBJ object;
  };
  static constexpr size_t kSize = 8;
  HDC dc = nullptr;
  std::array<Entry, kSize> entries{};
  size_t used = 0;
  size_t next = 0;  // the entry replaced when all are used
  size_t last = kSize;  // the entry answered last: a mode's pen while its brush is looked up

  HGDIOBJ get(bool brush, int32_t style, int32_t width, COLORREF colour) {
    for (size_t i = 0; i < used; ++i) {
      const Entry& e = entries[i];
      if (e.brush == brush && e.style == style && e.width == width && e.colour == colour) {
        last = i;
        return e.object;
      }
    }
    HGDIOBJ object = brush ? static_cast<HGDIOBJ>(makeBrush(style, colour)) : makePen(style, width, colour);
    if (object == nullptr) return nullptr;
    size_t at = used;
    if (used < kSize) {
      ++used;
    } else {
      if (next == last) next = (next + 1) % kSize;
      at = next;
      next = (next + 1) % kSize;
      DeleteObject(entries[at].object);
    }
    entries[at] = Entry{brush, style, width, colour, object};
    last = at;
    return object;
  }
  void clear() {
    for (size_t i = 0; i < used; ++i) DeleteObject(entries[i].object);
    used = next = 0;
    last = kSize;
  }
};
TARVEX_FAST_TLS thread_local PenCache* gPenCache = nullptr;

// A pen or brush of the layer draw's cache for this context, or null.
HGDIOBJ cachedObject(HDC dc, bool brush, int32_t style, int32_t width, COLORREF colour) {
  return gPenCache != nullptr && gPenCache->dc == dc ? gPenCache->get(brush, style, width, colour) : nullptr;
}

PenScope::PenScope(HDC dc) {
  // Only a context that draws pixels: a recording one keeps every call.
  if (gPenCache != nullptr || dc == nullptr || !plat_SolidLinesWithLastPixel(dc, nullptr, 0, 0, R2_COPYPEN)) return;
  cache_ = new (std::nothrow) PenCache;
  if (cache_ == nullptr) return;
  cache_->dc = dc;
  gPenCache = cache_;
}

PenScope::~PenScope() {
  if (cache_ == nullptr) return;
  cache_->clear();
  gPenCache = nullptr;
  delete cache_;
}

HBITMAP loadPattern(const char* name) { return LoadBitmap(ownModule(), name); }

DrawMode* allocMode() {
  if (gFailAllocations > 0) {
    --gFailAllocations;
    return nullptr;
  }
  return static_cast<DrawMode*>(RMM_CallocName(1, sizeof(DrawMode), __FILE__, __LINE__));
}

bool modeAvailable() {
  if (gFailAllocations > 0) {
    --gFailAllocations;
    return false;
  }
  return true;
}

bool thinFillPen(HDC dc, uint32_t colour, int32_t fillStyle, const DisplayBlock* display, COLORREF& pen,
                 int32_t& rop2) {
  // As EGF_SetFillMode chooses them for a width of one and a solid line.
  const COLORREF line = EGF_XlatCOLOURtoGUI(colour, display);
  if (noFill(display) && fillStyle != 2 && fillStyle != 5) fillStyle = 0;
  const bool needBk = fillStyle == 2 || fillStyle == 3 || fillStyle == 5;
  const COLORREF bk = needBk ? GetBkColor(dc) : 0;
  int32_t rop = 0;
  pen = line;
  switch (fillStyle) {
    case 2:
      if (eraseMarking(display)) return false;
      pen = bk;
      break;
    case 3:
      if (!colourDisplay(display) && line != bk) return false;
      rop = 1;
      break;
    case 5:
      rop = 2;
      break;
    default:
      break;
  }
  rop2 = EGF_XlatROPtoGUI(bk, rop);
  return true;
}

int32_t thinSolidStroke(DrawTarget* target, uint32_t colour, int32_t rop, const DisplayBlock* display,
                        const POINT* points, size_t count) {
  if (target == nullptr || target->dc == nullptr) return -1;
  // The mode record is not needed here, but a mode that could not be made
  // draws nothing on this road either.
  if (!modeAvailable()) return -1;
  HDC dc = target->dc;
  const COLORREF gdi = EGF_XlatCOLOURtoGUI(colour, display);
  if (colour == 0 && rop == 0 && eraseMarking(display)) rop = 1;
  // Copying does not depend on the background.
  const int32_t rop2 = EGF_XlatROPtoGUI(rop == 0 ? 0u : GetBkColor(dc), rop);
  size_t at = 0;
  while (count - at >= 2) {
    const size_t n = std::min(count - at, static_cast<size_t>(kPointBuffer));
    if (!plat_SolidPolyline(dc, points + at, static_cast<int>(n), gdi, rop2)) return at == 0 ? 0 : 1;
    at += n - 1;
  }
  return 1;
}

}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

TARVEX_API void egf_FailModeAllocations(int32_t n) { gFailAllocations = n > 0 ? n : 0; }

TARVEX_API DrawMode* EGF_SetOutlineMode(DrawTarget* target, int32_t width, uint32_t colour, int32_t rop,
                                        int32_t lineStyle, const DisplayBlock* display) {
  if (target == nullptr || target->dc == nullptr) return nullptr;
  DrawMode* m = allocMode();
  if (m == nullptr) return nullptr;
  HDC dc = target->dc;
  const COLORREF gdi = EGF_XlatCOLOURtoGUI(colour, display);
  if (colour == 0 && rop == 0 && eraseMarking(display)) rop = 1;
  m->ropBefore = SetROP2(dc, EGF_XlatROPtoGUI(GetBkColor(dc), rop));
  m->bkModeBefore = SetBkMode(dc, TRANSPARENT);
  if (width < 2) {
    // A one-pixel pen of the layer draw's cache, else one of its own.
    if (HGDIOBJ cached = cachedObject(dc, false, lineStyle, 1, gdi))
      m->penBefore = SelectObject(dc, cached);
    else
      selectPen(dc, m, makePen(lineStyle, 1, gdi));
  } else {
    selectPen(dc, m, CreatePen(PS_SOLID, width, gdi));
    selectBrush(dc, m, CreateSolidBrush(gdi), true);
  }
  return m;
}

TARVEX_API DrawMode* EGF_SetFillMode(DrawTarget* target, int32_t width, uint32_t lineColour, uint32_t fillColour,
                                     int32_t lineStyle, int32_t fillStyle, const DisplayBlock* display) {
  if (target == nullptr || target->dc == nullptr) return nullptr;
  DrawMode* m = allocMode();
  if (m == nullptr) return nullptr;
  HDC dc = target->dc;
  const COLORREF line = EGF_XlatCOLOURtoGUI(lineColour, display);
  const COLORREF fill = EGF_XlatCOLOURtoGUI(fillColour, display);
  const int32_t brushStyle = EGF_XlatFSTYLEtoGUI(fillStyle);
  // A solid fill (or one in the background colour, as a wide line in
  // colour 0 is drawn) with the layer draw's pen and brush: the whole state
  // in one call, as the calls below would set it.
  const bool solidFill = fillStyle == 1 && !noFill(display);
  const bool background = fillStyle == 2 && gPenCache != nullptr && !eraseMarking(display);
  if (solidFill || background) {
    const COLORREF bk = GetBkColor(dc);
    // The background's pen is solid whatever the line style (style 0).
    HGDIOBJ pen = cachedObject(dc, false, solidFill ? lineStyle : 0, width, solidFill ? line : bk);
    HGDIOBJ brush = pen != nullptr ? cachedObject(dc, true, brushStyle, 0, solidFill ? fill : bk) : nullptr;
    if (brush != nullptr) {
      const PlatDrawState set{TRANSPARENT, ALTERNATE, pen, brush, EGF_XlatROPtoGUI(bk, 0)};
      PlatDrawState before{};
      if (plat_SwapDrawState(dc, &set, &before)) {
        m->bkModeBefore = before.bkMode;
        m->fillModeBefore = before.fillMode;
        m->penBefore = before.pen;
        m->brushBefore = before.brush;
        m->ropBefore = before.rop2;
        return m;
      }
    }
  }
  m->bkModeBefore = SetBkMode(dc, TRANSPARENT);
  m->fillModeBefore = SetPolyFillMode(dc, ALTERNATE);
  if (!noFill(display) && fillStyle >= 6) {
    m->ropBefore = GetROP2(dc);
    return m;
  }
  if (noFill(display) && fillStyle != 2 && fillStyle != 5) fillStyle = 0;
  const COLORREF bk = GetBkColor(dc);
  int32_t rop = 0;
  switch (fillStyle) {
    case 1:
      // Kept by the layer draw where it keeps them, else made here.
      if (HGDIOBJ cached = cachedObject(dc, false, lineStyle, width, line))
        m->penBefore = SelectObject(dc, cached);
      else
        selectPen(dc, m, makePen(lineStyle, width, line));
      if (HGDIOBJ cached = cachedObject(dc, true, brushStyle, 0, fill))
        m->brushBefore = SelectObject(dc, cached);
      else
        selectBrush(dc, m, makeBrush(brushStyle, fill), true);
      break;
    case 2:
      if (eraseMarking(display)) {
        selectPen(dc, m, CreatePen(PS_NULL, width, COM_GetSketchColour()));
        HBRUSH b = patternBrush(m, "ERASE_BMP");
        if (b != nullptr) selectBrush(dc, m, b, true);
        else selectBrush(dc, m, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
      } else {
        selectPen(dc, m, CreatePen(PS_SOLID, width, bk));
        selectBrush(dc, m, makeBrush(brushStyle, bk), true);
      }
      break;
    case 3: {
      const bool colourDisp = colourDisplay(display);
      if (colourDisp || line == bk) selectPen(dc, m, makePen(lineStyle, width, line));
      else selectPen(dc, m, CreatePen(PS_NULL, width, line));
      HBRUSH b = nullptr;
      if (colourDisp || fill == bk) b = makeBrush(brushStyle, fill);
      else b = patternBrush(m, "TRANSLUCENT_BMP");
      if (b != nullptr) selectBrush(dc, m, b, true);
      else selectBrush(dc, m, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
      rop = 1;
      break;
    }
    case 4: {
      selectPen(dc, m, makePen(lineStyle, width, line));
      HBRUSH b = patternBrush(m, (bk & 0xFFFFFFu) != 0 ? "HATCH_BMP" : "NOTHATCH_BMP");
      if (b != nullptr) selectBrush(dc, m, b, true);
      else selectBrush(dc, m, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
      m->textColourBefore = SetTextColor(dc, fill);
      m->textColourSet = 1;
      rop = 1;
      break;
    }
    case 5:
      selectPen(dc, m, makePen(lineStyle, width, line));
      selectBrush(dc, m, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
      rop = 2;
      break;
    default:
      selectPen(dc, m, makePen(lineStyle, width, line));
      selectBrush(dc, m, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), false);
      break;
  }
  m->ropBefore = SetROP2(dc, EGF_XlatROPtoGUI(bk, rop));
  return m;
}

TARVEX_API void EGF_ResetMode(DrawTarget* target, DrawMode* mode) {
  if (mode == nullptr) return;
  HDC dc = target != nullptr ? target->dc : nullptr;
  const PlatDrawState back{mode->bkModeBefore, mode->fillModeBefore, mode->penBefore, mode->brushBefore,
                           mode->ropBefore};
  PlatDrawState replaced{};
  if (dc != nullptr && (mode->textColourSet != 0 || !plat_SwapDrawState(dc, &back, &replaced))) {
    if (mode->penBefore != nullptr) SelectObject(dc, mode->penBefore);
    if (mode->brushBefore != nullptr) SelectObject(dc, mode->brushBefore);
    if (mode->ropBefore != 0) SetROP2(dc, mode->ropBefore);
    if (mode->bkModeBefore != 0) SetBkMode(dc, mode->bkModeBefore);
    if (mode->fillModeBefore != 0) SetPolyFillMode(dc, mode->fillModeBefore);
    if (mode->textColourSet) SetTextColor(dc, mode->textColourBefore);
  }
  if (mode->penMade != nullptr) DeleteObject(mode->penMade);
  if (mode->brushMade != nullptr) DeleteObject(mode->brushMade);
  if (mode->bitmap != nullptr) DeleteObject(mode->bitmap);
  RMM_Free(mode);
}

TARVEX_API int32_t EGF_DrawMatch(DrawTarget* target, const DisplayBlock* display, const MapRecord* map,
                                 const TextMatchList* matches, uint32_t colour) {
  if (target == nullptr || matches == nullptr) return -1;
  DrawMode* mode = EGF_SetFillMode(target, 0, colour, colour, 0, 3, display);
  if (mode == nullptr) return -1;
  for (uint16_t i = 0; i < matches->count; ++i) {
    POINT pts[4];
    for (int k = 0; k < 4; ++k) pts[k] = toDisplay(matches->matches[i].corners[k], map);
    Polygon(target->dc, pts, 4);
  }
  EGF_ResetMode(target, mode);
  return 0;
}

TARVEX_API uint16_t EGF_MatchGetText(const TextMatchList* matches, char* buffer) {
  if (matches == nullptr) return 0;
  uint32_t total = 0;
  for (uint16_t i = 0; i < matches->count; ++i) {
    const TextMatch& match = matches->matches[i];
    const char* text = nullptr;
    size_t available = 0;
    if (match.element != nullptr && EGF_GetObjectClass(match.element) == ELC_TEXT) {
      text = reinterpret_cast<const TextElement*>(match.element)->text;
      available = text != nullptr ? std::strlen(text) : 0;
    } else if (match.element != nullptr && EGF_GetObjectClass(match.element) == ELC_FORMATTED_TEXT) {
      int32_t length = 0;
      text = ETX_ObjQueryText(reinterpret_cast<const FormattedTextElement*>(match.element)->textObject, &length);
      available = text != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
    }
    // Only what the element's text holds is copied.
    size_t n = 0;
    if (text != nullptr && match.offset < available) n = std::min<size_t>(match.length, available - match.offset);
    if (buffer != nullptr && n > 0) std::memcpy(buffer + total, text + match.offset, n);
    total += static_cast<uint32_t>(n);
  }
  return static_cast<uint16_t>(total);
}

}  // extern "C"
