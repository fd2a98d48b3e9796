// The selection tool over 10^5 elements in a 1920 x 1080 document window:
// the feedback of a whole selection (a dotted exclusive-or frame round each
// selected element, the group frame and the handles) against cairo
// (CAIRO_ANTIALIAS_NONE, 1-pixel dash, the difference operator) stroking
// the same rectangles into an image surface of the window's size, measured
// alternately in one run ("ratio" is ours / cairo's; "first_ms" and
// "peer_first_ms" are the first feedback of each in a fresh process, the
// scene made untimed); and the click hit test (the topmost element under a
// point) in microseconds per click.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <string>
#include <vector>

#include <stdlib.h>

#include "first_run.h"
#include "scratch.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"
#include "time_once.h"

#include "fit_window.h"

namespace {

constexpr int kWinW = 1920, kWinH = 1080;
constexpr int kElements = 100000;

struct Scene {
  DocwinData* window = nullptr;
  void* layer = nullptr;
  const MapRecord* map = nullptr;
};

// The page at fit in a window whose client area is 1920 x 1080, with an
// edit layer of 10^5 short lines from one fixed pseudo-random sequence.
Scene* scene() {
  static Scene s;
  static bool made = false;
  if (made) return s.window != nullptr ? &s : nullptr;
  made = true;
#ifdef TARVEX_HAVE_LIBTIFF
  bench_fitwin::FitWindow f;
  if (!bench_fitwin::openFitWindow("selection", kWinW, kWinH, &f)) return nullptr;
  s.window = f.window;
  s.layer = f.layer;
  s.map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(s.window, s.layer, 24));
  EdtDesc* desc = eel_GetEdtDesc(s.layer);
  if (desc == nullptr || s.map == nullptr) return nullptr;
  uint32_t seed = 7;
  for (int i = 0; i < kElements; ++i) {
    seed = seed * 1664525u + 1013904223u;
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = {static_cast<int32_t>(seed % 1800) * 4096, static_cast<int32_t>((seed >> 12) % 1000) * 4096};
    e.end = {e.start.x + 30 * 4096, e.start.y + 20 * 4096};
    EGF_CalcLineMer(&e.hdr, s.map);
    EEL_PutLine(desc->root, &e, nullptr);
  }
  EEL_CalcGroupMer(s.map, desc->root);
  plat_DriverRunUntilIdle();
  return &s;
#else
  return nullptr;
#endif
}

// The display rectangles the feedback frames: each element's display MER
// two pixels out, as the selection feedback draws them.
std::vector<MplRect> frames(const Scene& s) {
  std::vector<MplRect> out;
  EdtDesc* desc = eel_GetEdtDesc(s.layer);
  for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next) {
    Mer m{};
    if (EEL_GetObjectMer(e, &m, s.map) != 0) continue;
    const MplRect xw{m.xmin, m.xmax, m.ymin, m.ymax};
    MplRect d{};
    MPL_XWORKtoDISP(&xw, &d, s.map);
    out.push_back(MplRect{d.x0 - 2, d.x1 + 2, d.y0 - 2, d.y1 + 2});
  }
  return out;
}

// A window-sized image surface set up as the feedback draws: 1-pixel dotted
// lines with the difference operator.
cairo_t* cairoContext() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWinW, kWinH);
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context holds it
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  const double dash = 1.0;
  cairo_set_dash(cr, &dash, 1, 0);
  return cr;
}

void cairoFrames(cairo_t* cr, const std::vector<MplRect>& rects) {
  for (const MplRect& r : rects) {
    cairo_rectangle(cr, r.x0 + 0.5, r.y0 + 0.5, r.x1 - r.x0, r.y1 - r.y0);
    cairo_stroke(cr);
  }
  cairo_surface_flush(cairo_get_target(cr));
}

void BM_SelectAllFeedbackRatio(benchmark::State& state) {
  Scene* s = scene();
  if (s == nullptr) {
    state.SkipWithError("no document window");
    return;
  }
  EEL_SelectAll(s->layer);
  const std::vector<MplRect> rects = frames(*s);
  cairo_t* cr = cairoContext();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    edt_SelectionFeedback(&s->window->guiRef, s->layer);
    const auto t1 = std::chrono::steady_clock::now();
    cairoFrames(cr, rects);
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  EEL_DeselectAll(s->layer);
  cairo_destroy(cr);
  state.counters["frames"] = static_cast<double>(rects.size());
  state.counters["ours_ms"] = ours * 1e3 / state.iterations();
  state.counters["cairo_ms"] = theirs * 1e3 / state.iterations();
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["first_ms"] = first_run::measure("feedback") * 1e3;
  state.counters["peer_first_ms"] = first_run::measure("cairo") * 1e3;
}
BENCHMARK(BM_SelectAllFeedbackRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

// The click hit test: the topmost unselected element under a point.
void BM_ClickHitTest(benchmark::State& state) {
  Scene* s = scene();
  if (s == nullptr) {
    state.SkipWithError("no document window");
    return;
  }
  int i = 0, hits = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const MplPoint p{100 + (i * 37) % (kWinW - 200), 100 + (i * 53) % (kWinH - 200)};
    ++i;
    ElementRecord* found = nullptr;
    if (edt_ElementAtPoint(s->window, s->layer, &p, 0, &found) != 0) ++hits;
    benchmark::DoNotOptimize(found);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us_per_click"] = state.iterations() > 0 ? seconds * 1e6 / state.iterations() : 0;
  state.counters["hits"] = hits;
}
BENCHMARK(BM_ClickHitTest)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The first feedback of a whole selection, ours and cairo's, in a fresh
// process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("feedback", [](const std::vector<std::string>&) {
    Scene* s = scene();
    if (s == nullptr) return -1.0;
    EEL_SelectAll(s->layer);
    return bench_time::once([s] {
      edt_SelectionFeedback(&s->window->guiRef, s->layer);
      return true;
    });
  });
  first_run::add("cairo", [](const std::vector<std::string>&) {
    Scene* s = scene();
    if (s == nullptr) return -1.0;
    EEL_SelectAll(s->layer);
    const std::vector<MplRect> rects = frames(*s);
    cairo_t* cr = cairoContext();
    const double seconds = bench_time::once([&] {
      cairoFrames(cr, rects);
      return true;
    });
    cairo_destroy(cr);
    return seconds;
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
