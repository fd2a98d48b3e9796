// Drawing a vector layer against cairo (the peer, CAIRO_ANTIALIAS_NONE):
// 10^4, 10^5 and 10^6 generated elements (70 % lines, 20 % polylines of 20
// points, 5 % arcs, 5 % texts) drawn thin and solid, dashed (one dash and
// one gap of 4 pixels) or 5 pixels wide into a 2000 x 1500 memory surface,
// at the scale that fits the whole layer and at 8 times that (a 250 x 187
// corner of it is shown). Ours walks the layer through eel_DrawTree (MER
// test, clipping, per-class drawing); cairo strokes the same primitives one
// by one (texts as cairo_show_text of the same strings) under the same
// transform, clipped to the surface. Beside each warm median, first_ms:
// the first draw of the layer in a fresh process (ours builds the layer's
// spatial index in it, as a program's first draw of a layer does).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

#ifdef TARVEX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kW = 2000, kH = 1500;
constexpr int32_t kX = 4096;  // XWORK per work unit; one work unit a pixel at fit
enum Style { kThin = 0, kDashed = 1, kWide = 2 };
constexpr const char* kStyleName[] = {"thin", "dashed", "width5"};

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int32_t in(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

// The geometry in work units, shared by both sides.
struct Item {
  enum Kind { kLine, kPolyline, kArc, kText } kind;
  std::vector<MplPoint> pts;  // work units
  int32_t radius = 0;
  std::string text;
};

std::vector<Item> generate(size_t n) {
  std::vector<Item> items;
  items.reserve(n);
  Rng rng{4242};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t pick = static_cast<uint32_t>(i % 20);
    Item it;
    const MplPoint a{rng.in(kW - 40) + 20, rng.in(kH - 40) + 20};
    if (pick < 14) {
      it.kind = Item::kLine;
      it.pts = {a, MplPoint{a.x + rng.in(41) - 20, a.y + rng.in(41) - 20}};
    } else if (pick < 18) {
      it.kind = Item::kPolyline;
      MplPoint p = a;
      for (int k = 0; k < 20; ++k) {
        it.pts.push_back(p);
        p.x += rng.in(9) - 4;
        p.y += rng.in(9) - 4;
      }
    } else if (pick < 19) {
      it.kind = Item::kArc;
      it.pts = {a};
      it.radius = 3 + rng.in(15);
    } else {
      it.kind = Item::kText;
      it.pts = {a};
      it.text = "T" + std::to_string(i % 1000);
    }
    items.push_back(std::move(it));
  }
  return items;
}

struct Layer {
  size_t n = 0;
  int style = -1;
  std::vector<Item> items;
  EdtDesc* desc = nullptr;
  ~Layer() {
    if (desc != nullptr) eel_DestroyEdtDescData(desc);
  }
};

Measurement widthOf(int style) {
  Measurement m{};
  m.unit = 0;  // dots
  m.value = style == kWide ? 5.0 : 0.0;
  return m;
}

void build(Layer& l, size_t n, int style) {
  if (l.n == n && l.style == style) return;
  if (l.desc != nullptr) eel_DestroyEdtDescData(l.desc);
  l.n = n;
  l.style = style;
  l.items = generate(n);
  l.desc = EEL_CreateEdtDesc(nullptr, 2);
  // Style 1: one dash and one gap of 4 dots.
  DashRecord* dash = EGF_CreateDashRecord();
  dash->style = 1;
  dash->count = 2;
  dash->unit = 0;
  dash->lengths[0] = 4 * 4194304;
  dash->lengths[1] = -4 * 4194304;
  l.desc->dashTable = dash;
  const uint32_t lineStyle = style == kDashed ? 1u : 0u;
  GroupElement* root = l.desc->root;
  for (const Item& it : l.items) {
    switch (it.kind) {
      case Item::kLine: {
        LineElement e{};
        e.hdr.type = ELT_LINE;
        e.start = {it.pts[0].x * kX, it.pts[0].y * kX};
        e.end = {it.pts[1].x * kX, it.pts[1].y * kX};
        e.width = widthOf(style);
        e.style = lineStyle;
        EGF_CalcLineMer(&e.hdr, nullptr);
        EEL_PutLine(root, &e, nullptr);
        break;
      }
      case Item::kPolyline: {
        std::vector<MplPoint> pts;
        for (const MplPoint& p : it.pts) pts.push_back({p.x * kX, p.y * kX});
        PolylineElement e{};
        e.hdr.type = ELT_POLYLINE;
        e.points = pts.data();
        e.count = static_cast<uint32_t>(pts.size());
        e.width = widthOf(style);
        e.style = lineStyle;
        EGF_CalcPolylineMer(&e.hdr, nullptr);
        EEL_PutPolyline(root, &e, nullptr);
        break;
      }
      case Item::kArc: {
        ArcElement e{};
        e.hdr.type = ELT_ARC;
        e.centre = {it.pts[0].x * kX, it.pts[0].y * kX};
        e.rx = e.ry = it.radius * kX;
        e.startAngle = 0;
        e.endAngle = 270000000;
        e.width = widthOf(style);
        e.style = lineStyle;
        EGF_CalcArcMer(&e.hdr, nullptr);
        EEL_PutArc(root, &e, nullptr);
        break;
      }
      case Item::kText: {
        TextElement e{};
        e.hdr.type = ELT_TEXT;
        e.position = {it.pts[0].x * kX, it.pts[0].y * kX};
        e.text = const_cast<char*>(it.text.c_str());
        std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "Arial");
        e.attr.height.unit = 0;
        e.attr.height.value = 12.0;
        e.attr.fontKind = 1;
        EGF_CalcTextMer(&e.hdr, nullptr);
        EEL_PutText(root, &e, nullptr);
        break;
      }
    }
  }
}

Layer& layer() {
  static Layer l;
  return l;
}

struct MapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};

std::unique_ptr<MapRecord, MapFree> viewMap(int zoom) {
  std::unique_ptr<MapRecord, MapFree> m(MPL_AllocMap());
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 40000, 40000, m.get());
  const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
  MPL_SetMap(one * static_cast<float>(zoom), 1.0f, 0, 0, m.get());
  MPL_SetDISPsize(kW, kH, m.get());
  MplRect page{0, kW - 1, 0, kH - 1};
  MPL_SetDISPloc(&page, m.get());
  // Work unit 0 at display pixel 0.
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  MPL_PT_WORKtoDISP(&origin, &d0, m.get());
  MPL_MoveDISPloc(d0.x, d0.y, m.get());
  MPL_PT_WORKtoDISP(&origin, &d1, m.get());
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, m.get());
  return m;
}

// Our side: the layer of n elements of a style and a memory surface with a
// view at a zoom.
struct OurDraw {
  Layer& l = layer();
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  std::unique_ptr<MapRecord, MapFree> map;
  DisplayBlock display{};
  int32_t flag = 0;
  DrawTarget target{};
  OurDraw(size_t n, int style, int zoom) {
    build(l, n, style);
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bmp);
    map = viewMap(zoom);
    QEL_InitDSP(&display);
    display.dspClipRect = MplRect{0, kW - 1, 0, kH - 1};
    display.dspColourFlag = &flag;
    EEL_CalcObjectMer(map.get(), &l.desc->root->hdr);
    target = DrawTarget{dc, nullptr};
  }
  ~OurDraw() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  OurDraw(const OurDraw&) = delete;
  OurDraw& operator=(const OurDraw&) = delete;
  void draw() { eel_DrawTree(&target, l.desc, map.get(), &display, 254, 2); }
};

std::vector<std::string> caseArgs(const benchmark::State& state) {
  return {std::to_string(state.range(0)), std::to_string(state.range(1)), std::to_string(state.range(2))};
}

// The first draw in a fresh process, the case's elements, style and zoom
// as its arguments.
const bool ourFirstRun = (first_run::add("DrawLayer_Ours",
                                         [](const std::vector<std::string>& a) {
                                           if (a.size() != 3) return -1.0;
                                           OurDraw d(std::stoul(a[0]), std::stoi(a[1]), std::stoi(a[2]));
                                           const auto t0 = std::chrono::steady_clock::now();
                                           d.draw();
                                           return std::chrono::duration<double>(
                                                      std::chrono::steady_clock::now() - t0)
                                               .count();
                                         }),
                          true);

void BM_DrawLayer_Ours(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const int style = static_cast<int>(state.range(1));
  const int zoom = static_cast<int>(state.range(2));
  {
    OurDraw d(n, style, zoom);
    // The layer's spatial index is built by the first draw after the layer
    // changed and serves the draws after it: one draw before the timing.
    d.draw();
    for (auto _ : state) {
      d.draw();
      benchmark::ClobberMemory();
    }
  }
  state.SetLabel(std::string(kStyleName[style]) + (zoom == 1 ? " fit" : " 8x"));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["first_ms"] = first_run::measure("DrawLayer_Ours", caseArgs(state)) * 1e3;
}

#ifdef TARVEX_HAVE_CAIRO
struct CairoDraw {
  Layer& l = layer();
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  CairoDraw(size_t n, int style, int zoom) {
    build(l, n, style);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_scale(cr, zoom, zoom);
    // Widths, dashes and text heights are page units and grow with the zoom;
    // a thin line stays one pixel.
    const double width = style == kWide ? 5.0 : 1.0 / zoom;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (style == kDashed) {
      const double dashes[2] = {4.0, 4.0};
      cairo_set_dash(cr, dashes, 2, 0);
    }
  }
  ~CairoDraw() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoDraw(const CairoDraw&) = delete;
  CairoDraw& operator=(const CairoDraw&) = delete;
  void draw() {
    for (const Item& it : l.items) {
      switch (it.kind) {
        case Item::kLine:
          cairo_move_to(cr, it.pts[0].x + 0.5, it.pts[0].y + 0.5);
          cairo_line_to(cr, it.pts[1].x + 0.5, it.pts[1].y + 0.5);
          cairo_stroke(cr);
          break;
        case Item::kPolyline:
          cairo_move_to(cr, it.pts[0].x + 0.5, it.pts[0].y + 0.5);
          for (size_t k = 1; k < it.pts.size(); ++k) cairo_line_to(cr, it.pts[k].x + 0.5, it.pts[k].y + 0.5);
          cairo_stroke(cr);
          break;
        case Item::kArc:
          cairo_new_sub_path(cr);
          cairo_arc_negative(cr, it.pts[0].x + 0.5, it.pts[0].y + 0.5, it.radius, 0, -1.5 * M_PI);
          cairo_stroke(cr);
          break;
        case Item::kText:
          cairo_move_to(cr, it.pts[0].x, it.pts[0].y);
          cairo_show_text(cr, it.text.c_str());
          break;
      }
    }
    cairo_surface_flush(surface);
  }
};

const bool cairoFirstRun = (first_run::add("DrawLayer_Cairo",
                                           [](const std::vector<std::string>& a) {
                                             if (a.size() != 3) return -1.0;
                                             CairoDraw d(std::stoul(a[0]), std::stoi(a[1]), std::stoi(a[2]));
                                             const auto t0 = std::chrono::steady_clock::now();
                                             d.draw();
                                             return std::chrono::duration<double>(
                                                        std::chrono::steady_clock::now() - t0)
                                                 .count();
                                           }),
                            true);

void BM_DrawLayer_Cairo(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const int style = static_cast<int>(state.range(1));
  const int zoom = static_cast<int>(state.range(2));
  {
    CairoDraw d(n, style, zoom);
    for (auto _ : state) {
      d.draw();
      benchmark::ClobberMemory();
    }
  }
  state.SetLabel(std::string(kStyleName[style]) + (zoom == 1 ? " fit" : " 8x"));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["first_ms"] = first_run::measure("DrawLayer_Cairo", caseArgs(state)) * 1e3;
}
#endif

void args(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000})
    for (int64_t style : {kThin, kDashed, kWide})
      for (int64_t zoom : {1, 8}) b->Args({n, style, zoom});
  b->Unit(benchmark::kMillisecond)->ArgNames({"elements", "style", "zoom"});
}

BENCHMARK(BM_DrawLayer_Ours)->Apply(args);
#ifdef TARVEX_HAVE_CAIRO
BENCHMARK(BM_DrawLayer_Cairo)->Apply(args);
#endif

}  // namespace

TARVEX_BENCH_MAIN();
