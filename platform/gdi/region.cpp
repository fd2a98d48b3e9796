/* Regions and the scanline geometry they share with the rasteriser: bands of
 * spans with the set operations of CombineRgn, rectangle, polygon (edge
 * table, ALTERNATE and WINDING) and ellipse regions, and the clip of a
 * context (SelectClipRgn, GetClipRgn, IntersectClipRect). */
#include <algorithm>
#include <array>
#include <cmath>

#include "gdistate.h"

namespace platgdi {

namespace {

// Polygon and ellipse regions are built row by row over this range of
// device rows; a surface of this layer is never taller (32767 rows).
constexpr int64_t kRowLimit = 1 << 15;

int clampRow(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kRowLimit, kRowLimit)); }

// The spans where op(in a, in b) holds.
std::vector<Span> combineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
  auto keep = [mode](bool ina, bool inb) {
    switch (mode) {
      case RGN_AND: return ina && inb;
      case RGN_OR: return ina || inb;
      case RGN_XOR: return ina != inb;
      case RGN_DIFF: return ina && !inb;
      default: return ina;
    }
  };
  std::vector<int> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span& s : a) xs.insert(xs.end(), {s.x0, s.x1});
  for (const Span& s : b) xs.insert(xs.end(), {s.x0, s.x1});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const int x = xs[i];
    while (ia < a.size() && a[ia].x1 <= x) ++ia;
    while (ib < b.size() && b[ib].x1 <= x) ++ib;
    const bool ina = ia < a.size() && a[ia].x0 <= x;
    const bool inb = ib < b.size() && b[ib].x0 <= x;
    if (!keep(ina, inb)) continue;
    if (!out.empty() && out.back().x1 == x)
      out.back().x1 = xs[i + 1];
    else
      out.push_back(Span{x, xs[i + 1]});
  }
  return out;
}

// Joins the last band when it touches with equal spans; true if it did (or
// the band is empty), so that the spans need no copy.
bool joinBand(Region& r, int top, int bottom, const std::vector<Span>& spans) {
  if (top >= bottom || spans.empty()) return true;
  if (!r.bands.empty() && r.bands.back().bottom == top && r.bands.back().spans == spans) {
    r.bands.back().bottom = bottom;
    return true;
  }
  return false;
}

// Appends a band, joining it to the last one when they touch with equal spans.
void appendBand(Region& r, int top, int bottom, std::vector<Span>&& spans) {
  if (!joinBand(r, top, bottom, spans)) r.bands.push_back(Band{top, bottom, std::move(spans)});
}

// The same for spans the caller keeps: copied only for a new band (a
// polygon's rows mostly repeat the row above).
void appendBand(Region& r, int top, int bottom, const std::vector<Span>& spans) {
  if (!joinBand(r, top, bottom, spans)) r.bands.push_back(Band{top, bottom, spans});
}

const std::vector<Span>& spansAt(const Region& r, int y, size_t& cursor) {
  static const std::vector<Span> none;
  while (cursor < r.bands.size() && r.bands[cursor].bottom <= y) ++cursor;
  if (cursor < r.bands.size() && r.bands[cursor].top <= y) return r.bands[cursor].spans;
  return none;
}

// ceil(n / d) for d > 0.
int64_t ceilDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && n > 0) ++q;
  return static_cast<int64_t>(q);
}

struct Edge {
  int64_t x0, y0, x1, y1;  // y0 < y1
  int dir;                 // +1 downwards in the input order, -1 upwards
};

}  // namespace

int saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int saturate64(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

Region rectRegion(int64_t l, int64_t t, int64_t r, int64_t b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Region out;
  appendBand(out, saturate64(t), saturate64(b), {Span{saturate64(l), saturate64(r)}});
  if (!out.bands.empty() && out.bands[0].spans[0].x0 >= out.bands[0].spans[0].x1) out.bands.clear();
  return out;
}

Region combineRegions(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  // Band edges of both, each list already in order: merged, not sorted.
  std::vector<int> ya, yb, ys;
  ya.reserve(2 * a.bands.size());
  yb.reserve(2 * b.bands.size());
  for (const Band& x : a.bands) ya.insert(ya.end(), {x.top, x.bottom});
  for (const Band& x : b.bands) yb.insert(yb.end(), {x.top, x.bottom});
  ys.resize(ya.size() + yb.size());
  std::merge(ya.begin(), ya.end(), yb.begin(), yb.end(), ys.begin());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ca = 0, cb = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i)
    appendBand(out, ys[i], ys[i + 1], combineSpans(spansAt(a, ys[i], ca), spansAt(b, ys[i], cb), mode));
  return out;
}

Region cutRegion(const Region& r, int w, int h) {
  Region out;
  auto it = std::upper_bound(r.bands.begin(), r.bands.end(), 0, [](int v, const Band& b) { return v < b.bottom; });
  for (; it != r.bands.end() && it->top < h; ++it) {
    std::vector<Span> spans;
    for (const Span& sp : it->spans) {
      const int a = std::max(sp.x0, 0), b = std::min(sp.x1, w);
      if (a < b) spans.push_back(Span{a, b});
    }
    appendBand(out, std::max(it->top, 0), std::min(it->bottom, h), std::move(spans));
  }
  return out;
}

Region rowsRegion(int top, const std::vector<std::vector<Span>>& rows) {
  Region out;
  for (size_t i = 0; i < rows.size(); ++i)
    appendBand(out, top + static_cast<int>(i), top + static_cast<int>(i) + 1, rows[i]);
  return out;
}

RECT regionBox(const Region& r) {
  if (r.bands.empty()) return RECT{0, 0, 0, 0};
  RECT box{INT32_MAX, r.bands.front().top, INT32_MIN, r.bands.back().bottom};
  for (const Band& b : r.bands) {
    box.left = std::min(box.left, b.spans.front().x0);
    box.right = std::max(box.right, b.spans.back().x1);
  }
  return box;
}

int regionKind(const Region& r) {
  if (r.bands.empty()) return NULLREGION;
  return r.bands.size() == 1 && r.bands[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void polygonSpans(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode, int top,
                  int bottom, const std::function<void(int, const std::vector<Span>&)>& row) {
  // The edge table: every non-horizontal edge of every closed ring, sorted
  // by its first row; an active list of the edges that cross the row.
  // The working lists are kept from one call to the next (a call never
  // nests in another: row() only marks or writes pixels).
  struct Crossing {
    int64_t x;  // first pixel at or right of the crossing
    int dir;
  };
  struct Work {
    std::vector<Edge> edges;
    std::vector<const Edge*> active;
    std::vector<Crossing> xs;
    std::vector<Span> spans;
  };
  static thread_local Work work;  // one look-up of the thread's lists per call
  std::vector<Edge>& edges = work.edges;
  std::vector<const Edge*>& active = work.active;
  std::vector<Crossing>& xs = work.xs;
  std::vector<Span>& spans = work.spans;
  edges.clear();
  size_t first = 0;
  for (int n : counts) {
    if (n < 0 || first + static_cast<size_t>(n) > pts.size()) break;
    for (int i = 0; i < n; ++i) {
      const POINT& p = pts[first + i];
      const POINT& q = pts[first + (i + 1) % n];
      if (p.y == q.y) continue;
      if (p.y < q.y)
        edges.push_back(Edge{p.x, p.y, q.x, q.y, 1});
      else
        edges.push_back(Edge{q.x, q.y, p.x, p.y, -1});
    }
    first += static_cast<size_t>(n);
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  int64_t lo = std::max<int64_t>(top, edges.front().y0);
  int64_t hi = bottom;
  int64_t maxY = INT64_MIN;
  for (const Edge& e : edges) maxY = std::max(maxY, e.y1);
  hi = std::min(hi, maxY);
  active.clear();
  size_t next = 0;
  for (int64_t y = lo; y < hi; ++y) {
    while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });
    xs.clear();
    for (const Edge* e : active) {
      const int64_t dx = e->x1 - e->x0, dy = e->y1 - e->y0, k = y - e->y0;
      if (dx > -(int64_t{1} << 31) && dx < (int64_t{1} << 31) && dy < (int64_t{1} << 31)) {
        // Small enough for 64 bits.
        const int64_t num = k * dx;
        int64_t q = num / dy;
        if (num % dy != 0 && num > 0) ++q;
        xs.push_back(Crossing{e->x0 + q, e->dir});
      } else {
        xs.push_back(Crossing{e->x0 + ceilDiv(static_cast<__int128>(k) * dx, dy), e->dir});
      }
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    spans.clear();
    auto add = [&spans](int64_t a, int64_t b) {
      const int x0 = saturate64(a), x1 = saturate64(b);
      if (x0 >= x1) return;
      if (!spans.empty() && spans.back().x1 >= x0)
        spans.back().x1 = std::max(spans.back().x1, x1);
      else
        spans.push_back(Span{x0, x1});
    };
    if (fillMode == WINDING) {
      int wind = 0;
      int64_t start = 0;
      for (const Crossing& c : xs) {
        const int before = wind;
        wind += c.dir;
        if (before == 0 && wind != 0) start = c.x;
        if (before != 0 && wind == 0) add(start, c.x);
      }
    } else {
      for (size_t i = 0; i + 1 < xs.size(); i += 2) add(xs[i].x, xs[i + 1].x);
    }
    if (!spans.empty()) row(static_cast<int>(y), spans);
  }
}

namespace {

// The region of a lone ring that is an upright rectangle (four corners, the
// first repeated at the end or not), as polygonSpans() gives it: the rows
// from the top edge to the bottom one, the pixels from the left edge to the
// right one. False for any other ring. Clip masks are such rings, and their
// regions are made for every page drawn.
bool uprightRectangle(const POINT* pts, const int* counts, int polys, Region& out) {
  if (polys != 1 || (counts[0] != 4 && counts[0] != 5)) return false;
  const int n = counts[0];
  if (n == 5 && (pts[4].x != pts[0].x || pts[4].y != pts[0].y)) return false;
  // Sides alternate between horizontal and vertical, starting with either.
  const bool firstHorizontal = pts[0].y == pts[1].y;
  for (int i = 0; i < 4; ++i) {
    const POINT& p = pts[i];
    const POINT& q = pts[(i + 1) % 4];
    const bool horizontal = (i % 2 == 0) == firstHorizontal;
    if (horizontal ? p.y != q.y : p.x != q.x) return false;
  }
  const int64_t l = std::min(pts[0].x, pts[2].x), r = std::max(pts[0].x, pts[2].x);
  const int t = clampRow(std::min(pts[0].y, pts[2].y)), b = clampRow(std::max(pts[0].y, pts[2].y));
  out = Region{};
  if (l < r) appendBand(out, t, b, {Span{saturate64(l), saturate64(r)}});
  return true;
}

}  // namespace

Region polygonRegion(const POINT* pts, const int* counts, int polys, int fillMode) {
  if (Region rect; uprightRectangle(pts, counts, polys, rect)) return rect;
  std::vector<int> cs(counts, counts + std::max(polys, 0));
  size_t total = 0;
  for (int c : cs) total += static_cast<size_t>(std::max(c, 0));
  std::vector<POINT> ps(pts, pts + total);
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (const POINT& p : ps) {
    top = std::min<int64_t>(top, p.y);
    bottom = std::max<int64_t>(bottom, p.y);
  }
  Region out;
  if (ps.empty()) return out;
  polygonSpans(ps, cs, fillMode, clampRow(top), clampRow(bottom),
               [&out](int y, const std::vector<Span>& spans) { appendBand(out, y, y + 1, spans); });
  return out;
}

std::vector<int> ellipseInsets(int64_t l, int64_t t, int64_t r, int64_t b, int64_t rowFrom, int64_t rowTo) {
  // Pixel centres inside the ellipse through the edges of the box: in
  // doubled units about the centre, X^2 H^2 + Y^2 W^2 <= W^2 H^2.
  std::vector<int> insets;
  const int64_t w = r - l, h = b - t;
  if (w <= 0 || h <= 0 || rowFrom >= rowTo) return insets;
  // The insets depend on the size and the rows relative to the top only;
  // the pens of a path ask for the same round ends again and again, and a
  // drawing for the same few circles: the answers for recent sizes are kept
  // (one slot per size and rows, the latest wins).
  struct Last {
    int64_t w = 0, h = 0, from = 0, to = 0;
    std::vector<int> insets;
  };
  constexpr size_t kSlots = 64;
  static thread_local std::array<Last, kSlots> recent;
  const uint64_t key = static_cast<uint64_t>(w) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(h) * 0xC2B2AE3D27D4EB4Fu ^
                       static_cast<uint64_t>(rowFrom - t) * 0x165667B19E3779F9u ^ static_cast<uint64_t>(rowTo - t);
  Last& last = recent[(key ^ (key >> 29)) % kSlots];
  if (last.w == w && last.h == h && last.from == rowFrom - t && last.to == rowTo - t) return last.insets;
  insets.reserve(static_cast<size_t>(rowTo - rowFrom));
  const bool exact = w < (int64_t{1} << 30) && h < (int64_t{1} << 30);
  for (int64_t y = rowFrom; y < rowTo; ++y) {
    const int64_t Y = 2 * (y - t) - (h - 1);
    if (Y < -h || Y > h) {
      insets.push_back(-1);
      continue;
    }
    // The largest X of the parity of w - 1 inside the ellipse.
    const long double wx = static_cast<long double>(w);
    const long double f = 1.0L - (static_cast<long double>(Y) * Y) / (static_cast<long double>(h) * h);
    int64_t m = static_cast<int64_t>(std::floor(wx * std::sqrt(std::max(f, 0.0L))));
    if (exact) {
      auto inside = [&](int64_t X) {
        return static_cast<__int128>(X) * X * h * h + static_cast<__int128>(Y) * Y * w * w <=
               static_cast<__int128>(w) * w * h * h;
      };
      while (m > 0 && !inside(m)) --m;
      while (inside(m + 1)) ++m;
    }
    if (((m - (w - 1)) & 1) != 0) --m;  // X = 2x - (w - 1) keeps the parity of w - 1
    if (m < 0) {
      insets.push_back(-1);
      continue;
    }
    insets.push_back(static_cast<int>(std::min<int64_t>(((w - 1) - m) / 2, INT32_MAX)));
  }
  if (insets.size() <= 4096) last = Last{w, h, rowFrom - t, rowTo - t, insets};
  return insets;
}

Region ellipseRegion(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Region out;
  const int from = clampRow(t), to = clampRow(b);
  const std::vector<int> ins = ellipseInsets(l, t, r, b, from, to);
  for (size_t i = 0; i < ins.size(); ++i) {
    if (ins[i] < 0) continue;
    const int y = from + static_cast<int>(i);
    appendBand(out, y, y + 1, {Span{saturate64(int64_t{l} + ins[i]), saturate64(int64_t{r} - ins[i])}});
  }
  return out;
}

GdiObject* findObjectOf(State& s, HGDIOBJ object, ObjectKind kind) {
  GdiObject* o = findObject(s, object);
  return o != nullptr && o->kind == kind ? o : nullptr;
}

uint64_t addObject(State& s, GdiObject o) {
  const uint64_t id = s.nextObject++;
  // Ids only grow: the new entry goes at the end.
  if (!s.spareObjects.empty()) {
    auto node = std::move(s.spareObjects.back());
    s.spareObjects.pop_back();
    node.key() = id;
    node.mapped() = std::move(o);
    s.objects.insert(s.objects.end(), std::move(node));
    return id;
  }
  s.objects.emplace_hint(s.objects.end(), id, std::move(o));
  return id;
}

void removeObject(State& s, uint64_t id) {
  constexpr size_t kKeptEntries = 64;
  auto node = s.objects.extract(id);
  if (node.empty()) return;
  // A bitmap's deferred copies are done before it goes.
  if (node.mapped().bitmap) node.mapped().bitmap->settleDeferred();
  if (s.spareObjects.size() >= kKeptEntries) return;
  node.mapped() = GdiObject{};  // what it held goes now
  s.spareObjects.push_back(std::move(node));
}

}  // namespace platgdi

using namespace platgdi;

namespace {

HRGN newRegion(Region r) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject o;
  o.kind = ObjectKind::Region;
  o.region = std::move(r);
  return static_cast<HRGN>(objectHandle(addObject(s, std::move(o))));
}

}  // namespace

extern "C" {

PLAT_API HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return newRegion(rectRegion(left, top, right, bottom));
}

PLAT_API HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

PLAT_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return newRegion(ellipseRegion(left, top, right, bottom));
}

PLAT_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (points == nullptr || count < 0) return nullptr;
  if (count < 3) return newRegion(Region{});
  return newRegion(polygonRegion(points, &count, 1, fillMode == WINDING ? WINDING : ALTERNATE));
}

PLAT_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* d = findObjectOf(s, dest, ObjectKind::Region);
  GdiObject* ra = findObjectOf(s, a, ObjectKind::Region);
  GdiObject* rb = mode == RGN_COPY ? ra : findObjectOf(s, b, ObjectKind::Region);
  if (d == nullptr || ra == nullptr || rb == nullptr || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  d->region = combineRegions(ra->region, rb->region, mode);
  return regionKind(d->region);
}

PLAT_API int OffsetRgn(HRGN region, int dx, int dy) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
  if (o == nullptr) return ERROR;
  Region moved;
  for (const Band& b : o->region.bands) {
    std::vector<Span> spans;
    for (const Span& sp : b.spans)
      spans.push_back(Span{saturate64(int64_t{sp.x0} + dx), saturate64(int64_t{sp.x1} + dx)});
    std::erase_if(spans, [](const Span& sp) { return sp.x0 >= sp.x1; });
    appendBand(moved, saturate64(int64_t{b.top} + dy), saturate64(int64_t{b.bottom} + dy), std::move(spans));
  }
  o->region = std::move(moved);
  return regionKind(o->region);
}

PLAT_API int GetRgnBox(HRGN region, RECT* box) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
  if (o == nullptr || box == nullptr) return ERROR;
  *box = regionBox(o->region);
  return regionKind(o->region);
}

PLAT_API BOOL PtInRegion(HRGN region, int x, int y) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
  if (o == nullptr) return FALSE;
  size_t cursor = 0;
  for (const Span& sp : spansAt(o->region, y, cursor))
    if (sp.x0 <= x && x < sp.x1) return TRUE;
  return FALSE;
}

PLAT_API BOOL EqualRgn(HRGN a, HRGN b) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  GdiObject* ra = findObjectOf(s, a, ObjectKind::Region);
  GdiObject* rb = findObjectOf(s, b, ObjectKind::Region);
  if (ra == nullptr || rb == nullptr) return FALSE;
  return combineRegions(ra->region, rb->region, RGN_XOR).empty() ? TRUE : FALSE;
}

PLAT_API int SelectClipRgn(HDC dc, HRGN region) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) return ERROR;
  if (region == nullptr) {
    d->st.hasClip = false;
    d->st.clip = Region{};
    return SIMPLEREGION;
  }
  GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
  if (o == nullptr) return ERROR;
  d->st.hasClip = true;
  d->st.clip = o->region;
  return regionKind(d->st.clip);
}

PLAT_API int GetClipRgn(HDC dc, HRGN region) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  GdiObject* o = findObjectOf(s, region, ObjectKind::Region);
  if (d == nullptr || o == nullptr) return -1;
  if (!d->st.hasClip) return 0;
  o->region = d->st.clip;
  return 1;
}

PLAT_API int GetClipBox(HDC dc, RECT* box) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || box == nullptr) return ERROR;
  Region area = rectRegion(0, 0, d->surface->width, d->surface->height);
  if (d->st.hasClip) area = combineRegions(area, d->st.clip, RGN_AND);
  RECT r = regionBox(area);
  const POINT a = toLogical(d->st, r.left, r.top), b = toLogical(d->st, r.right, r.bottom);
  *box = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return regionKind(area);
}

PLAT_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr) return ERROR;
  if (d->meta) metaShape(*d, metafn::kIntersectClipRect, {bottom, right, top, left});
  const POINT a = toDevice(d->st, left, top), b = toDevice(d->st, right, bottom);
  Region r = rectRegion(a.x, a.y, b.x, b.y);
  d->st.clip = d->st.hasClip ? combineRegions(d->st.clip, r, RGN_AND) : r;
  d->st.hasClip = true;
  return regionKind(d->st.clip);
}

}  // extern "C"
