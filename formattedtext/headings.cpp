// Spreadsheet headings of a drawn page: the column letters above the page
// (from the heading row of the page's section format) and each row's
// number beside it (the render operation of the row end object). Both are
// small grey tags with a bevel, drawn straight into the device context when
// the view shows rows and columns, and never into a printout.
#include <algorithm>
#include <cstdio>
#include <string>

#include "etx.h"
#include "layout.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace tarvex::etx {

const MapRecord* viewMap(void* view);

namespace {

// The object class of a print window's data: headings are screen aids.
constexpr uint16_t kPrintWindowClass = 1538;
// A tag's thickness at most, in pixels, for upright and for turned views.
constexpr int32_t kMaxUpright = 20, kMaxTurned = 30;

bool headingsShown(void* window, const DisplayBlock* mode) {
  if (mode == nullptr || mode->dspRowColumn == 0 || mode->dspPrinting != 0) return false;
  return window == nullptr || OBJ_GetClass(window) != kPrintWindowClass;
}

int32_t verticalFactor(const MapRecord* map) {
  double f = 0.0;
  if (map == nullptr || MPL_GetResYFactor(1, 1, map, &f) != 0 || !(f >= 1.0)) return 1;
  return f > 1e6 ? 1000000 : static_cast<int32_t>(f);
}

int32_t workOf(int32_t factor, int64_t twips) { return sat32(static_cast<double>(factor) * twips * kTwipsToWork); }

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  if (pen == nullptr) return;
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A tag along the segment from a to b (work units, one of x or y equal):
// a light grey box of the tag's thickness above a horizontal segment or
// left of a vertical one, with a one-pixel bevel and the text centred.
void drawTag(HDC dc, const DisplayBlock* mode, const MapRecord* map, MplPoint a, MplPoint b, bool vertical,
             const std::string& text) {
  if (dc == nullptr || map == nullptr) return;
  MplPoint da{}, db{};
  if (MPL_PT_XWORKtoDISP(&a, &da, map) != 0 || MPL_PT_XWORKtoDISP(&b, &db, map) != 0) return;
  const int32_t turned = mode->dspRotation & 1;
  int32_t thick = verticalFactor(map) * 512 / 4096;
  thick = std::clamp(thick, 1, turned ? kMaxTurned : kMaxUpright);
  RECT r{};
  if (vertical) {
    r = RECT{std::min(da.x, db.x) - thick, std::min(da.y, db.y), std::min(da.x, db.x), std::max(da.y, db.y)};
  } else {
    r = RECT{std::min(da.x, db.x), std::min(da.y, db.y) - thick, std::max(da.x, db.x), std::min(da.y, db.y)};
  }
  // Clipped to the display area.
  const MplRect& area = mode->dspClipRect;
  r.left = std::max<LONG>(r.left, area.x0);
  r.right = std::min<LONG>(r.right, area.x1 + 1);
  r.top = std::max<LONG>(r.top, area.y0);
  r.bottom = std::min<LONG>(r.bottom, area.y1 + 1);
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  const int x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
  line(dc, x0, y1, x1 + 1, y1, RGB(0, 0, 0));  // lower edge
  line(dc, x1, y0, x1, y1, RGB(0, 0, 0));      // right edge
  line(dc, x0 + 1, y1 - 1, x1, y1 - 1, RGB(0x58, 0x58, 0x58));
  line(dc, x1 - 1, y0 + 1, x1 - 1, y1 - 1, RGB(0x58, 0x58, 0x58));
  line(dc, x0, y0, x1, y0, RGB(0xFF, 0xFF, 0xFF));  // upper edge
  line(dc, x0, y0, x0, y1, RGB(0xFF, 0xFF, 0xFF));  // left edge
  line(dc, x0 + 1, y0 + 1, x1 - 1, y0 + 1, RGB(0x8E, 0x8E, 0x8E));
  line(dc, x0 + 1, y0 + 1, x0 + 1, y1 - 1, RGB(0x8E, 0x8E, 0x8E));
  if (text.empty()) return;
  HFONT font = CreateFont(thick >= 20 ? 20 : 10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  if (font == nullptr) return;
  HGDIOBJ old = SelectObject(dc, font);
  const int formerMode = SetBkMode(dc, TRANSPARENT);
  RECT inside = r;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(dc, formerMode);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

std::string columnLabel(int32_t i) {
  if (i < 0) return {};
  std::string out;
  if (i >= 26) out += static_cast<char>('A' + std::min(i / 26, 26) - 1);
  out += static_cast<char>('A' + i % 26);
  return out;
}

int32_t drawColumnHeadings(const RowEnd* heading, int32_t leftMargin, void* window, void* view, HDC dc,
                           const DisplayBlock* mode, const FtxtPlacement* p) {
  if (heading == nullptr || !(heading->flags & kRowSheet) || heading->cellCount() == 0 || p == nullptr) return 0;
  if (!headingsShown(window, mode)) return 0;
  const MapRecord* map = viewMap(view);
  if (map == nullptr) return 0;
  const int32_t f = resolutionFactor(map);
  // The letters stand above a line an eighth of an inch below the page's top.
  const int32_t y = addSat(p->y, sat32(int64_t{verticalFactor(map)} * 512));
  int32_t left = heading->left != kUnset ? heading->left : 0;
  const std::vector<CellDefinition>& cells = *heading->cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    const int32_t right = cells[i].right;
    const MplPoint a{addSat(p->x, workOf(f, int64_t{leftMargin} + left)), y};
    const MplPoint b{addSat(p->x, workOf(f, int64_t{leftMargin} + right)), y};
    drawTag(dc, mode, map, a, b, false, columnLabel(static_cast<int32_t>(i)));
    left = right;
  }
  return 0;
}

int32_t rowEndRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  auto* row = static_cast<RowEnd*>(o);
  if (p == nullptr || !(row->flags & kRowSheet) || !headingsShown(window, mode)) return 0;
  const MapRecord* map = viewMap(view);
  if (map == nullptr) return 0;
  const int32_t f = resolutionFactor(map);
  const int32_t height = addSat(row->m.ascent, row->m.descent);
  if (height <= 0) return 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(row->number));
  drawTag(dc, mode, map, MplPoint{p->x, p->y}, MplPoint{p->x, addSat(p->y, workOf(f, height))}, true, text);
  return 0;
}

}  // namespace tarvex::etx
