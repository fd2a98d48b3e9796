// The element drawing primitives on a 2000 x 1500 surface against cairo
// (image surface, CAIRO_ANTIALIAS_NONE) in the same run: 10^5 line elements
// thin and solid (straight to GDI), dashed and 5 wide (through the polyline
// engine), and 10^4 thin 20-point polylines, each batch from one fixed
// pseudo-random sequence. Cairo strokes the same geometry with the same
// dashes and widths. Beside each warm median, first_ms: one batch in a
// fresh process.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr int kLines = 100000, kPolylines = 10000, kPoints = 20;

// Linear congruential generator whose 32-bit state wraps by unsigned overflow. The seed is fixed,
// so two instances asked for the same ranges in the same order give the same numbers.
struct Sequence {
  uint32_t v = 12345;
  int next(int n) {
    v = v * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped
    // before the remainder. The result lies in 0..n-1, and n must be positive.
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
  // Both edges are inclusive, x pair first and then y pair: 0..1999 and 0..1499.
  MplRect page{0, kWidth - 1, 0, kHeight - 1};
  MPL_SetDISPloc(&page, m.get());
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  // Finds where work 0 lands and shifts the display by that amount. If the move adds its
  // arguments, an origin at 30 goes to 60, and the second move by -60 brings it to 0; if it
  // subtracts them, the first move already reaches 0 and the second is skipped.
  MPL_PT_WORKtoDISP(&origin, &d0, m.get());
  MPL_MoveDISPloc(d0.x, d0.y, m.get());
  MPL_PT_WORKtoDISP(&origin, &d1, m.get());
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, m.get());
  return m;
}

// Holds the map, dash record and elements a batch draws. Width and style don't affect the random
// draws, so scenes of different styles share the same geometry. The polylines point into
// polyPoints, which must stay unchanged while they are in use.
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
    // A positive length is a dash and a negative one a gap, matching the 8 and 4 given to cairo.
    dashes->lengths[0] = 8 * 4096 * 1024;
    dashes->lengths[1] = -4 * 4096 * 1024;
    Sequence s;
    lines.resize(kLines);
    for (LineElement& l : lines) {
      std::memset(&l, 0, sizeof l);
      l.hdr.type = ELT_LINE;
      // Braced initialisers are evaluated left to right, so x is drawn before y and the sequence
      // stays reproducible. Pixel 1999 becomes 8187904.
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
        // Steps by -20..20 in x and y. The clamp keeps the walk on the surface: 1990 + 15 becomes
        // 1999.
        x = std::clamp(x + s.next(41) - 20, 0, kWidth - 1);
        y = std::clamp(y + s.next(41) - 20, 0, kHeight - 1);
        pts.push_back({x * 4096, y * 4096});
      }
      PolylineElement& p = polylines[i];
      std::memset(&p, 0, sizeof p);
      p.hdr.type = ELT_POLYLINE;
      // Taken after the last push_back, since growth could move the buffer.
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
  // An explicit 32-bit bitmap, because a new memory DC starts with a 1 x 1 monochrome one.
  HBITMAP bmp = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  DrawTarget target{dc, nullptr};
  ~OurSurface() {
    // The original bitmap goes back first, since GDI can't delete a bitmap that is still selected
    // into a DC.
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
    // Cairo paints nothing at width 0, so widths below 1 are raised to one pixel.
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

// Each batch is made ready untimed by a set-up that answers the batch; a
// benchmark times it warm, and a first-run case times it once in a fresh
// process (registered under the benchmark's name).
using Batch = std::function<void()>;
using Prepare = std::function<Batch()>;

// The inner scope releases the scene and surface before the fresh process is measured. The name
// must match the one registered with first_run.
void runWarm(benchmark::State& state, const char* name, const Prepare& prepare) {
  {
    const Batch batch = prepare();
    for (auto _ : state) batch();
  }
  state.counters["first_ms"] = first_run::measure(name) * 1e3;
}

double runFirst(const Prepare& prepare) {
  const Batch batch = prepare();
  const auto t0 = std::chrono::steady_clock::now();
  batch();
  // The clock is read before the batch goes out of scope, so freeing the scene isn't timed.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// PREPARE is expanded inside both functions, so no scene is built during static initialisation.
// The comma expression runs the registration and yields true for the constant.
#define PRIMITIVES_BENCH(NAME, PREPARE)                                                    \
  void BM_##NAME(benchmark::State& state) { runWarm(state, #NAME, PREPARE); }            \
  BENCHMARK(BM_##NAME)->Unit(benchmark::kMillisecond);                                    \
  const bool registered_##NAME = (first_run::add(#NAME, [](const std::vector<std::string>&) { \
                                    return runFirst(PREPARE);                               \
                                  }),                                                       \
                                  true);

Prepare linesOurs(double width, uint32_t style) {
  return [width, style]() -> Batch {
    auto scene = std::make_shared<Scene>(width, style);
    auto s = std::make_shared<OurSurface>();
    // The shared pointers keep scene and surface alive as long as the batch, and make the lambda
    // copyable, as std::function requires.
    return [scene, s] {
      for (LineElement& l : scene->lines)
        EGF_DrwLine(&s->target, &l.hdr, scene->dashes, nullptr, scene->map.get(), &scene->display,
                    EGF_DRAW_INSIDE);
    };
  };
}

Prepare linesCairo(double width, bool dashed) {
  return [width, dashed]() -> Batch {
    auto scene = std::make_shared<Scene>(0, 0);
    auto s = std::make_shared<CairoSurface>(width, dashed);
    return [scene, s] {
      for (const LineElement& l : scene->lines) {
        // The division is exact because coordinates are whole multiples of 4096. Adding 0.5 aims
        // at the pixel centre: 7 * 4096 becomes 7.5.
        cairo_move_to(s->cr, l.start.x / 4096 + 0.5, l.start.y / 4096 + 0.5);
        cairo_line_to(s->cr, l.end.x / 4096 + 0.5, l.end.y / 4096 + 0.5);
        // Stroking also clears the path, so lines don't pile up from one element to the next.
        cairo_stroke(s->cr);
      }
    };
  };
}

// Thin lines have width 0 here and 1 in cairo. Style 1 selects the dash record that Scene sets up.
PRIMITIVES_BENCH(ThinSolidLines_Ours, linesOurs(0, 0))
PRIMITIVES_BENCH(ThinSolidLines_Cairo, linesCairo(1, false))
PRIMITIVES_BENCH(DashedLines_Ours, linesOurs(0, 1))
PRIMITIVES_BENCH(DashedLines_Cairo, linesCairo(1, true))
PRIMITIVES_BENCH(Width5Lines_Ours, linesOurs(5, 0))
PRIMITIVES_BENCH(Width5Lines_Cairo, linesCairo(5, false))

Batch polylinesOurs() {
  auto scene = std::make_shared<Scene>(0, 0);
  auto s = std::make_shared<OurSurface>();
  return [scene, s] {
    for (PolylineElement& p : scene->polylines)
      EGF_DrwPolyline(&s->target, &p.hdr, scene->dashes, nullptr, scene->map.get(), &scene->display,
                      EGF_DRAW_INSIDE);
  };
}
PRIMITIVES_BENCH(Polylines_Ours, polylinesOurs)

Batch polylinesCairo() {
  auto scene = std::make_shared<Scene>(0, 0);
  auto s = std::make_shared<CairoSurface>(1, false);
  return [scene, s] {
    for (const auto& pts : scene->polyPoints) {
      cairo_move_to(s->cr, pts[0].x / 4096 + 0.5, pts[0].y / 4096 + 0.5);
      for (size_t k = 1; k < pts.size(); ++k) cairo_line_to(s->cr, pts[k].x / 4096 + 0.5, pts[k].y / 4096 + 0.5);
      // One stroke covers the whole polyline, so its 19 segments are joined.
      cairo_stroke(s->cr);
    }
  };
}
PRIMITIVES_BENCH(Polylines_Cairo, polylinesCairo)

}  // namespace

TARVEX_BENCH_MAIN();
