/* Our rasteriser: Bresenham lines without their last pixel in every octant,
 * cosmetic styled pens and geometric pens with round ends and joins,
 * edge-table polygons (ALTERNATE, WINDING), rectangles and ellipses without
 * their right and bottom edges, counter-clockwise arcs and pies, pixels,
 * and the rectangle helpers (FillRect, FrameRect, InvertRect,
 * DrawFocusRect, FillRgn). Loops run over the clip box only, so saturated
 * coordinates cost no more than the surface. This file holds the canvas,
 * its spans and paints, the steps the calls share, and the pixel and
 * rectangle calls; raster_lines.cpp the lines, raster_shapes.cpp the
 * polygons, rectangles, ellipses and arcs. */
#include "raster_shapes.h"

namespace platgdi {

// ---- Canvas -----------------------------------------------------------------

Canvas::Canvas(DeviceContext& d, int rop2) : sf_(*d.surface), rop_(rop2) {
  sf_.allocate();
  quantise_ = sf_.bits <= 8 && !sf_.table.empty();
  box_ = RECT{0, 0, sf_.width, sf_.height};
  if (d.st.hasClip) {
    const Region& clip = d.st.clip;
    if (clip.bands.size() == 1 && clip.bands[0].spans.size() == 1) {
      // One rectangle (the usual clip of a painted area): its box cut to
      // the surface, without copying the region for every call.
      const Band& band = clip.bands[0];
      box_ = RECT{std::max(band.spans[0].x0, 0), std::max(band.top, 0), std::min(band.spans[0].x1, sf_.width),
                  std::min(band.bottom, sf_.height)};
      if (box_.left >= box_.right || box_.top >= box_.bottom) box_ = RECT{0, 0, 0, 0};
      return;
    }
    clip_ = cutRegion(clip, sf_.width, sf_.height);
    box_ = regionBox(clip_);
    rectOnly_ = regionKind(clip_) == SIMPLEREGION;
    if (clip_.empty()) box_ = RECT{0, 0, 0, 0};
  }
}

const std::vector<Span>& Canvas::spansOf(int y) const {
  static const std::vector<Span> none;
  auto it = std::upper_bound(clip_.bands.begin(), clip_.bands.end(), y,
                             [](int v, const Band& b) { return v < b.bottom; });
  if (it == clip_.bands.end() || it->top > y) return none;
  return it->spans;
}

bool Canvas::visiblePoint(int x, int y) const {
  if (x < box_.left || x >= box_.right || y < box_.top || y >= box_.bottom) return false;
  if (rectOnly_) return true;
  for (const Span& sp : spansOf(y))
    if (sp.x0 <= x && x < sp.x1) return true;
  return false;
}

namespace {

// Fills n pixels with one colour. In the sanitizer build, which checks
// every store one by one, a long run is written as its first pixels and then
// copied onto itself in doubling blocks (clearing a surface cost a tenth of
// each formatted-text fuzz input). Elsewhere the compiler's vector stores
// are faster: the short spans of small shapes paid a library call per block.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TARVEX_CHECKED_STORES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_CHECKED_STORES 1
#endif
void fillPixels(uint32_t* p, size_t n, uint32_t colour) {
#ifdef TARVEX_CHECKED_STORES
  constexpr size_t kShort = 8;
#else
  constexpr size_t kShort = size_t{1} << 14;
#endif
  if (n <= kShort) {
    std::fill(p, p + n, colour);
    return;
  }
  std::fill(p, p + kShort, colour);
  for (size_t done = kShort; done < n;) {
    const size_t k = std::min(done, n - done);
    std::memcpy(p + done, p, k * sizeof *p);
    done += k;
  }
}

// Copies the first of rows rows of width pixels (one after the other) onto
// the others, in blocks that double.
// Whether a rectangle of device pixels covers every pixel of a true-colour
// surface that has none yet, through no clip or one that is the whole
// surface (as a window's first paint has), with more than one row (the
// fill of whole rows writes them all).
bool coversFreshSurface(const DeviceContext& d, int64_t l, int64_t t, int64_t r, int64_t b) {
  if (!d.surface) return false;
  const Surface& sf = *d.surface;
  if (!sf.fresh() || sf.bits != 32 || !sf.table.empty() || sf.height < 2) return false;
  if (l > 0 || t > 0 || r < sf.width || b < sf.height) return false;
  if (!d.st.hasClip) return true;
  const Region& clip = d.st.clip;
  if (clip.bands.size() != 1 || clip.bands[0].spans.size() != 1) return false;
  const Band& band = clip.bands[0];
  return band.top <= 0 && band.bottom >= sf.height && band.spans[0].x0 <= 0 && band.spans[0].x1 >= sf.width;
}

void fillRows(uint32_t* first, size_t width, size_t rows) {
  const size_t n = width * rows;
  for (size_t done = width; done < n;) {
    const size_t k = std::min(done, n - done);
    std::memcpy(first + done, first, k * sizeof *first);
    done += k;
  }
}

}  // namespace

void Canvas::colourSpan(int y, int64_t x0, int64_t x1, uint32_t colour) {
  visible(y, x0, x1, [&](int a, int b) {
    uint32_t* r = row(y);
    if (rop_ == R2_COPYPEN && !quantise_) {
      fillPixels(r + a, static_cast<size_t>(b - a), colour);
      return;
    }
    for (int x = a; x < b; ++x) r[x] = combine(colour, r[x]);
  });
}

void Canvas::fillSpan(int y, int64_t x0, int64_t x1, const Paint& p) {
  if (p.kind == Paint::None) return;
  if (p.kind == Paint::Solid) {
    colourSpan(y, x0, x1, p.colour);
    return;
  }
  visible(y, x0, x1, [&](int a, int b) {
    uint32_t* r = row(y);
    uint32_t c = 0;
    for (int x = a; x < b; ++x)
      if (p.at(x, y, c)) r[x] = combine(c, r[x]);
  });
}

Paint paintOf(const Brush& b, const DcState& st) {
  Paint p;
  p.orgX = st.brushOrg.x;
  p.orgY = st.brushOrg.y;
  switch (b.style) {
    case BS_SOLID:
      p.kind = Paint::Solid;
      p.colour = b.colour;
      break;
    case BS_HATCHED:
    case BS_PATTERN:
      if (!b.pattern || b.pattern->width <= 0 || b.pattern->height <= 0) break;
      p.kind = Paint::Tile;
      p.pattern = b.pattern.get();
      if (b.pattern->hatch) {
        p.one = b.colour;
        p.zero = st.bkColour;
        p.skipZero = st.bkMode == TRANSPARENT;
      } else {
        p.zero = st.textColour;
        p.one = st.bkColour;
      }
      break;
    default: break;
  }
  return p;
}

// ---- Calls --------------------------------------------------------------------

// A polyline, polygon or polypolygon record: ring counts, then the points.
bool metaPoly(DeviceContext& d, uint16_t function, const POINT* pts, const int* counts, int polygons) {
  if (pts == nullptr || counts == nullptr || polygons <= 0 || polygons > 0xFFFF) return false;
  std::vector<uint16_t> w;
  size_t total = 0;
  if (function == metafn::kPolyPolygon) w.push_back(static_cast<uint16_t>(polygons));
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0 || counts[i] > 0xFFFF) return false;
    w.push_back(static_cast<uint16_t>(counts[i]));
    total += static_cast<size_t>(counts[i]);
  }
  for (size_t i = 0; i < total; ++i) {
    w.push_back(metaWord(pts[i].x));
    w.push_back(metaWord(pts[i].y));
  }
  metaAppend(d, function, w);
  return true;
}

// The points of one call in device pixels, in a buffer of the thread kept
// from call to call (valid until the next call; calls never nest).
const std::vector<POINT>& devicePoints(const DcState& st, const POINT* pts, size_t n) {
  TARVEX_FAST_TLS static thread_local std::vector<POINT> out;
  if (out.capacity() > 65536 && n <= 65536) std::vector<POINT>().swap(out);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = toDevice(st, pts[i].x, pts[i].y);
  return out;
}

// A box in device pixels, normalised.
void deviceBox(const DcState& st, int l, int t, int r, int b, int64_t& L, int64_t& T, int64_t& R, int64_t& B) {
  const POINT a = toDevice(st, l, t), z = toDevice(st, r, b);
  L = std::min(a.x, z.x);
  R = std::max(a.x, z.x);
  T = std::min(a.y, z.y);
  B = std::max(a.y, z.y);
}

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  COLORREF out = CLR_INVALID;
  drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) {
      std::vector<uint16_t> w = metaDword(colour & 0x00FFFFFFu);
      w.push_back(metaWord(y));
      w.push_back(metaWord(x));
      metaAppend(d, metafn::kSetPixel, w);
      out = colour & 0x00FFFFFFu;
      return true;
    }
    const POINT p = toDevice(d.st, x, y);
    Canvas c(d, R2_COPYPEN);
    if (!c.visiblePoint(p.x, p.y)) return false;
    const uint32_t v = c.quantise(pixelOf(colour));
    c.row(p.y)[p.x] = v;
    out = colorRefOf(v);
    return true;
  });
  return out;
}

PLAT_API BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  return SetPixel(dc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

PLAT_API COLORREF GetPixel(HDC dc, int x, int y) {
  COLORREF out = CLR_INVALID;
  drawOn(dc, [&](State&, DeviceContext& d) {
    const POINT p = toDevice(d.st, x, y);
    Canvas c(d, R2_COPYPEN);
    if (!c.visiblePoint(p.x, p.y)) return false;
    out = colorRefOf(c.row(p.y)[p.x]);
    return true;
  });
  return out;
}

PLAT_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    if (br == nullptr) return false;
    if (d.meta) {
      metaFillRect(s, d, *br, *rect);
      return true;
    }
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    const Paint p = paintOf(*br, d.st);
    // One colour over the whole of a surface that has no pixels yet (a
    // window's first background): the pixels are not filled white first.
    if (p.kind == Paint::Solid && coversFreshSurface(d, l, t, r, b)) d.surface->allocateBlack();
    Canvas c(d, R2_COPYPEN);
    const int64_t y0 = std::max<int64_t>(t, c.box().top), y1 = std::min<int64_t>(b, c.box().bottom);
    const int width = c.surface().width;
    if (p.kind == Paint::Solid && c.plain() && y1 - y0 > 1 && c.box().left == 0 && c.box().right == width &&
        l <= 0 && r >= width) {
      // Whole rows of one colour (clearing a surface): they lie one after
      // the other, so the first is filled and copied onto the rest.
      c.colourSpan(static_cast<int>(y0), l, r, p.colour);
      fillRows(c.row(static_cast<int>(y0)), static_cast<size_t>(width), static_cast<size_t>(y1 - y0));
      return true;
    }
    for (int64_t y = y0; y < y1; ++y)
      c.fillSpan(static_cast<int>(y), l, r, p);
    return true;
  });
}

PLAT_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    if (br == nullptr) return false;
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    if (l >= r || t >= b) return true;
    Canvas c(d, R2_COPYPEN);
    const Paint p = paintOf(*br, d.st);
    for (int64_t y = std::max<int64_t>(t, c.box().top); y < std::min<int64_t>(b, c.box().bottom); ++y) {
      if (y == t || y == b - 1) {
        c.fillSpan(static_cast<int>(y), l, r, p);
      } else {
        c.fillSpan(static_cast<int>(y), l, l + 1, p);
        if (r - 1 > l) c.fillSpan(static_cast<int>(y), r - 1, r, p);
      }
    }
    return true;
  });
}

PLAT_API BOOL InvertRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    if (d.meta) {
      std::vector<uint16_t> w = metaDword(DSTINVERT);
      for (int64_t v : {int64_t{rect->bottom} - rect->top, int64_t{rect->right} - rect->left, int64_t{rect->top},
                        int64_t{rect->left}})
        w.push_back(metaWord(v));
      metaAppend(d, metafn::kPatBlt, w);
      return true;
    }
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    Canvas c(d, R2_NOT);
    for (int64_t y = std::max<int64_t>(t, c.box().top); y < std::min<int64_t>(b, c.box().bottom); ++y)
      c.colourSpan(static_cast<int>(y), l, r, 0);
    return true;
  });
}

PLAT_API BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  return drawOn(dc, [&](State&, DeviceContext& d) {
    int64_t l, t, r, b;
    deviceBox(d.st, rect->left, rect->top, rect->right, rect->bottom, l, t, r, b);
    if (l >= r || t >= b) return true;
    // Every other pixel of the border (checkered from the device origin),
    // inverted; each border pixel once.
    Canvas c(d, R2_NOT);
    Mask m(l, t, r, b, c.box());
    auto dot = [&m](int64_t x, int64_t y) {
      if (((x + y) & 1) == 0) m.set(x, y, kPen);
    };
    for (int64_t x = std::max<int64_t>(l, m.box().left); x < std::min<int64_t>(r, m.box().right); ++x) {
      dot(x, t);
      dot(x, b - 1);
    }
    for (int64_t y = std::max<int64_t>(t, m.box().top); y < std::min<int64_t>(b, m.box().bottom); ++y) {
      dot(l, y);
      dot(r - 1, y);
    }
    m.emit(c, Paint{}, 0, 0);
    return true;
  });
}

PLAT_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  return drawOn(dc, [&](State& s, DeviceContext& d) {
    const Brush* br = brushFor(s, brush);
    GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
    if (br == nullptr || o == nullptr) return false;
    // Region coordinates are logical: moved by the origins of the mapping.
    const POINT origin = toDevice(d.st, 0, 0);
    Canvas c(d, R2_COPYPEN);
    const Paint p = paintOf(*br, d.st);
    for (const Band& band : o->region.bands) {
      const int64_t y0 = std::max<int64_t>(int64_t{band.top} + origin.y, c.box().top);
      const int64_t y1 = std::min<int64_t>(int64_t{band.bottom} + origin.y, c.box().bottom);
      for (int64_t y = y0; y < y1; ++y)
        for (const Span& sp : band.spans)
          c.fillSpan(static_cast<int>(y), int64_t{sp.x0} + origin.x, int64_t{sp.x1} + origin.x, p);
    }
    return true;
  });
}

PLAT_API const uint32_t* plat_DcPixels(HDC dc, int* width, int* height) {
  Surface* sf = surfaceOf(dc);
  if (sf == nullptr) return nullptr;
  if (width != nullptr) *width = sf->width;
  if (height != nullptr) *height = sf->height;
  return sf->pixels.data();
}

}  // extern "C"
