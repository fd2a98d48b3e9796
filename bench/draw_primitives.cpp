// The element drawing primitives on a 2000 x 1500 surface against cairo
// (image surface, CAIRO_ANTIALIAS_NONE) in the same run: 10^5 line elements
// thin and solid (straight to GDI), dashed and 5 wide (through the polyline
// engine), and 10^4 thin 20-point polylines, each batch from one fixed
// pseudo-random sequence. Cairo strokes the same geometry with the same
// dashes and widths.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr int kLines = 100000, kPolylines = 10000, kPoints = 20;

struct Sequence {
  uint32_t v = 12345;
  int next(int n) {
    v = v * 1664525u + 1013904223u;
    return static_cast<int>((v >> 8) % static_cast<uint32_t>(n));
  }
};

struct MapFree {
  void operator()(MapRecord* m) const { MPL_FreeMap(m); }
};

// 200 dots per inch, one work unit a pixel, work 0 at pixel 0.
std::unique_ptr<MapRecord, MapFree> viewMap() {
  std::unique_ptr<MapRecord, MapFree> m(MPL_AllocMap());
  MPL_SetElemMap(200, 200, 0, 0, m.get());
  MPL_SetCOMPloc(0, 0, 40000, 40000, m.get());
  const float one = float(double(m->workPageX.work) / double(m->workPageX.page));
  MPL_SetMap(one, 1.0f, 0, 0, m.get());
  MPL_SetDISPsize(kWidth, kHeight, m.get());
  MplRect page{0, kWidth - 1, 0, kHeight - 1};
  MPL_SetDISPloc(&page, m.get());
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  MPL_PT_WORKtoDISP(&origin, &d0, m.get());
  MPL_MoveDISPloc(d0.x, d0.y, m.get());
  MPL_PT_WORKtoDISP(&origin, &d1, m.get());
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, m.get());
  return m;
}

struct Scene {
  std::unique_ptr<MapRecord, MapFree> map = viewMap();
  DisplayBlock display{};
  DashRecord* dashes = nullptr;
  std::vector<LineElement> lines;
  std::vector<std::vector<MplPoint>> polyPoints;
  std::vector<PolylineElement> polylines;

  Scene(double width, uint32_t style) {
    QEL_InitDSP(&display);
    display.dspClipRect = MplRect{0, kWidth - 1, 0, kHeight - 1};
    dashes = EGF_CreateDashRecord();
    dashes->style = 1;
    dashes->count = 2;
    dashes->unit = 0;
    dashes->lengths[0] = 8 * 4096 * 1024;
    dashes->lengths[1] = -4 * 4096 * 1024;
    Sequence s;
    lines.resize(kLines);
    for (LineElement& l : lines) {
      std::memset(&l, 0, sizeof l);
      l.hdr.type = ELT_LINE;
      l.start = {s.next(kWidth) * 4096, s.next(kHeight) * 4096};
      l.end = {s.next(kWidth) * 4096, s.next(kHeight) * 4096};
      l.width.unit = 0;
      l.width.value = width;
      l.colour = 0xFFFFFF;
      l.style = style;
    }
    polyPoints.resize(kPolylines);
    polylines.resize(kPolylines);
    for (int i = 0; i < kPolylines; ++i) {
      auto& pts = polyPoints[i];
      int x = 20 + s.next(kWidth - 40), y = 20 + s.next(kHeight - 40);
      for (int k = 0; k < kPoints; ++k) {
        x = std::clamp(x + s.next(41) - 20, 0, kWidth - 1);
        y = std::clamp(y + s.next(41) - 20, 0, kHeight - 1);
        pts.push_back({x * 4096, y * 4096});
      }
      PolylineElement& p = polylines[i];
      std::memset(&p, 0, sizeof p);
      p.hdr.type = ELT_POLYLINE;
      p.points = pts.data();
      p.count = kPoints;
      p.colour = 0xFFFFFF;
      p.width.unit = 0;
      p.width.value = width;
      p.style = style;
    }
  }
  ~Scene() { EGF_DestroyDashTable(dashes); }
};

struct OurSurface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  DrawTarget target{dc, nullptr};
  ~OurSurface() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

struct CairoSurface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  CairoSurface(double width, bool dashed) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, width < 1 ? 1.0 : width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (dashed) {
      const double d[2] = {8, 4};
      cairo_set_dash(cr, d, 2, 0);
    }
  }
  ~CairoSurface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void linesOurs(benchmark::State& state, double width, uint32_t style) {
  Scene scene(width, style);
  OurSurface s;
  for (auto _ : state)
    for (LineElement& l : scene.lines)
      EGF_DrwLine(&s.target, &l.hdr, scene.dashes, nullptr, scene.map.get(), &scene.display, EGF_DRAW_INSIDE);
}

void linesCairo(benchmark::State& state, double width, bool dashed) {
  Scene scene(0, 0);
  CairoSurface s(width, dashed);
  for (auto _ : state)
    for (const LineElement& l : scene.lines) {
      cairo_move_to(s.cr, l.start.x / 4096 + 0.5, l.start.y / 4096 + 0.5);
      cairo_line_to(s.cr, l.end.x / 4096 + 0.5, l.end.y / 4096 + 0.5);
      cairo_stroke(s.cr);
    }
}

void BM_ThinSolidLines_Ours(benchmark::State& state) { linesOurs(state, 0, 0); }
void BM_ThinSolidLines_Cairo(benchmark::State& state) { linesCairo(state, 1, false); }
void BM_DashedLines_Ours(benchmark::State& state) { linesOurs(state, 0, 1); }
void BM_DashedLines_Cairo(benchmark::State& state) { linesCairo(state, 1, true); }
void BM_Width5Lines_Ours(benchmark::State& state) { linesOurs(state, 5, 0); }
void BM_Width5Lines_Cairo(benchmark::State& state) { linesCairo(state, 5, false); }
BENCHMARK(BM_ThinSolidLines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinSolidLines_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashedLines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashedLines_Cairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Width5Lines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Width5Lines_Cairo)->Unit(benchmark::kMillisecond);

void BM_Polylines_Ours(benchmark::State& state) {
  Scene scene(0, 0);
  OurSurface s;
  for (auto _ : state)
    for (PolylineElement& p : scene.polylines)
      EGF_DrwPolyline(&s.target, &p.hdr, scene.dashes, nullptr, scene.map.get(), &scene.display, EGF_DRAW_INSIDE);
}
BENCHMARK(BM_Polylines_Ours)->Unit(benchmark::kMillisecond);

void BM_Polylines_Cairo(benchmark::State& state) {
  Scene scene(0, 0);
  CairoSurface s(1, false);
  for (auto _ : state)
    for (const auto& pts : scene.polyPoints) {
      cairo_move_to(s.cr, pts[0].x / 4096 + 0.5, pts[0].y / 4096 + 0.5);
      for (size_t k = 1; k < pts.size(); ++k) cairo_line_to(s.cr, pts[k].x / 4096 + 0.5, pts[k].y / 4096 + 0.5);
      cairo_stroke(s.cr);
    }
}
BENCHMARK(BM_Polylines_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
