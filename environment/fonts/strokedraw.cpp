// Drawing the stroke fonts (Hershey and the built-in stroke font, ME10 and
// shape fonts): one binding record and one drawing pipeline for the three
// drivers. A glyph's kept outline is placed by the glyph matrix (the font
// size in device pixels, orientation, width factor, italic, the view's
// rotation and mirror), moved to the display point and drawn as polylines
// with a pen of the text colour. Characters a font lacks draw their cell.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "filefont.h"
#include "fontint.h"
#include "outline.h"
#include "tarvexplat.h"

namespace tarvex::fnt {

namespace {

// Glyphs are drawn as at most this many polylines.
constexpr int kDrawMaxLines = 2000;
// Display points beyond this are not drawn: their 16.16 form would not fit.
constexpr int32_t kMaxDisplay = 32000;
constexpr double kTwipsToExtended = 2.8444444444444446;

struct StrokeBinding : FontBinding {
  FontDesc desc{};
  const MapRecord* map = nullptr;
  FontSizeMetrics metrics{};
  void* dcRecord = nullptr;
  HDC dc = nullptr;
  float height = 0;
  HPEN pen = nullptr;
  HGDIOBJ previousPen = nullptr;
};

double resolutionOf(const MapRecord* map) {
  double r = 0;
  MPL_GetResXFactor(1, 1, map, &r);
  return r;
}

int32_t fixedDegrees(double degrees) {
  return mpl_DoubleToInt32Sat(degrees * 65536.0);
}

// The cell of a missing character; withLeading moves it down by the
// external leading (the Hershey form).
void drawCell(const StrokeBinding& b, FontPool* pool, ResourceFont* font, double x, double y,
              bool withLeading) {
  int16_t metrics[8] = {};
  const uint16_t index = fnt_MatchTblIndexOfFont(pool, font);
  fnt_InfoTblScaledMetrics(pool, index, &b.desc, metrics);
  const double f = resolutionOf(b.map) * kTwipsToExtended;
  const auto work = [&](double twips) { return std::trunc(twips * f); };
  const double leading = withLeading ? work(metrics[3]) : 0.0;
  fnt_DrawCharBox(b.dcRecord, x, y + leading, work(b.desc.size), work(metrics[5]),
                  work(metrics[1]), mpl_DoubleToInt32Sat(b.desc.orientation * 0.1), b.map);
}

struct Glyph {
  const uint8_t* outline = nullptr;
  int32_t size = 0;
  double scale = 0;        // design units to device pixels
  bool shapeOrder = false; // the shape driver's order of matrix steps
};

// The glyph of a code, or the answer DrawChar gives without one (drawing
// the cell where the font's rules say so).
bool glyphOf(StrokeBinding& b, void* instance, uint16_t code, double x, double y, Glyph& g,
             int32_t& answer) {
  ResourceFont* font = b.font;
  FileFontState st;
  const double designHeight = double(b.metrics.ascent) + double(b.metrics.descent);
  const double perUnit = designHeight > 0 ? b.height / designHeight : 0.0;
  switch (font->type) {
    case FNT_TYPE_HERSHEY:
      hersheyFontState(instance, font, st);
      if (st.builtin) {
        if (code < st.first || code > st.last) return answer = -1, false;
        g.scale = b.height / 36.0;
        break;
      }
      if (!st.readable || code < st.first) return answer = -1, false;
      if (code > st.last) {
        drawCell(b, st.pool, font, x, y, true);
        return answer = 0, false;
      }
      g.scale = perUnit;
      break;
    case FNT_TYPE_ME10:
      me10FontState(instance, font, st);
      if (!st.readable) return answer = -1, false;
      g.scale = perUnit;
      if (fnt_GlyphOutlineOf(font, code, &g.outline) < 0) {
        if (code != 32 && code != 0x8140) drawCell(b, st.pool, font, x, y, false);
        return answer = -1, false;
      }
      break;
    case FNT_TYPE_SHAPE:
      shapeFontState(instance, font, st);
      if (!st.readable) return answer = -1, false;
      g.scale = perUnit;
      g.shapeOrder = true;
      g.size = fnt_GlyphOutlineOf(font, code, &g.outline);
      if (g.size <= 0) {
        if (code != 32 && code != 0x8140) drawCell(b, st.pool, font, x, y, false);
        return answer = 0, false;
      }
      return true;
    default:
      return answer = -1, false;
  }
  g.size = fnt_GlyphOutlineOf(font, code, &g.outline);
  if (g.size <= 0) return answer = -1, false;
  return true;
}

GlyphMatrix placementMatrix(const StrokeBinding& b, const Glyph& g, int a, bool mirrored) {
  const double orientation = b.desc.orientation * 0.1;
  GlyphMatrix m;
  matrixSetDiagonal(m, 0x10000);
  const bool italic = b.desc.primary.italic != 0;
  if (g.shapeOrder && italic) matrixShear(m, 0, fixedDegrees(-20));
  matrixRotate(m, fixedDegrees(mirrored ? a - orientation : orientation - a));
  matrixScale(m, mpl_DoubleToInt32Sat(g.scale * 65536.0));
  if (b.desc.widthFactor != 1.0f) {
    m.m00 = mpl_DoubleToInt32Sat(m.m00 * double(b.desc.widthFactor));
    m.m01 = mpl_DoubleToInt32Sat(m.m01 * double(b.desc.widthFactor));
  }
  if (mirrored) {
    // The most negative factor mirrors to the largest one.
    m.m00 = m.m00 == INT32_MIN ? INT32_MAX : -m.m00;
    m.m01 = m.m01 == INT32_MIN ? INT32_MAX : -m.m01;
  }
  if (!g.shapeOrder && italic) matrixShear(m, 0, fixedDegrees(-20));
  if (a != 0) matrixRotate(m, fixedDegrees(mirrored ? -a : a));
  return m;
}

}  // namespace

int32_t fontDeviceHeight(const MapRecord* map, float size) {
  const int16_t k = int16_t(int32_t(resolutionOf(map)));
  // Whole extended units, then whole device units: both truncate toward zero.
  const double product = std::trunc(double(k) * double(size) * kTwipsToExtended);
  int64_t h = mpl_DoubleToInt32Sat(product / 4096.0);
  if (h != 0 && map && map->workScaleX.num != map->workScaleX.den && map->workScaleX.den != 0) {
    const int64_t n = map->workScaleX.num, d = map->workScaleX.den;
    const int64_t p = h * n;
    const bool away = (n > d && h > 0) || (n < d && h < 0);
    h = away ? (p >= 0 ? (p + d - 1) / d : -((-p + d - 1) / d)) : p / d;
  }
  return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

int32_t strokeSetDC(ResourceFont* font, const FontSizeMetrics* size, const FontDesc* desc,
                    void* dcRecord, const MapRecord* map, FontBinding** binding) {
  if (!font || !desc || !dcRecord || !binding) return -1;
  auto* b = new (std::nothrow) StrokeBinding;
  if (!b) return -1;
  b->font = font;
  b->desc = *desc;
  b->map = map;
  if (size) b->metrics = *size;
  b->dcRecord = dcRecord;
  b->dc = *static_cast<HDC*>(dcRecord);
  b->height = float(fontDeviceHeight(map, desc->size));
  b->pen = CreatePen(PS_SOLID, desc->primary.weight >= 500 ? 2 : 1, desc->colour);
  b->previousPen = SelectObject(b->dc, b->pen);
  *binding = b;
  return 0;
}

int32_t strokeResetDC(void*, FontBinding* binding) {
  auto* b = static_cast<StrokeBinding*>(binding);
  if (!b) return -1;
  if (b->previousPen) SelectObject(b->dc, b->previousPen);
  if (b->pen) DeleteObject(b->pen);
  delete b;
  return 0;
}

int32_t strokeDrawChar(void* instance, double x, double y, uint16_t code, int32_t first, int32_t,
                       FontBinding* binding) {
  auto* b = static_cast<StrokeBinding*>(binding);
  if (!b || !b->font) return -1;
  if (first) SelectObject(b->dc, b->pen);
  const MplPoint work{mpl_DoubleToInt32Sat(x), mpl_DoubleToInt32Sat(y)};
  const int32_t rotation = MPL_GetRotation(b->map);
  const int a = 90 * (rotation & 3);
  const bool mirrored = (rotation & 4) != 0;
  Glyph g;
  int32_t answer = 0;
  if (!glyphOf(*b, instance, code, x, y, g, answer)) return answer;
  MplPoint disp{};
  MPL_PT_XWORKtoDISP(&work, &disp, b->map);
  if (std::abs(disp.x) > kMaxDisplay || std::abs(disp.y) > kMaxDisplay) return 0;
  const GlyphMatrix m = placementMatrix(*b, g, a, mirrored);
  static std::vector<uint8_t> scratch;
  scratch.assign(g.outline, g.outline + g.size);
  outlineTransform(scratch.data(), scratch.size(), m, disp.x * 65536, disp.y * 65536);
  static PolylineSet lines;
  const int n = outlineToPolygons(scratch.data(), scratch.size(), kDrawMaxLines, lines);
  if (n > 0) fnt_DrawPolylines(b->dcRecord, lines.points.data(), lines.counts.data(), n);
  return 0;
}

}  // namespace tarvex::fnt
