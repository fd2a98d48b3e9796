// The editing tools' feedback in a 1920 x 1080 document window: a line-tool
// drag of 10 000 pointer moves through the tool message procedure (each
// move erases the rubber band and draws it again with the exclusive-or
// pen), against cairo (CAIRO_ANTIALIAS_NONE, the difference operator)
// stroking the same two 1-pixel lines per move into an image surface of
// the window's size; the grid at a 10-pixel step against cairo filling the
// same 1 x 1 rectangles. "Ratio" measures both sides alternately in one run
// and reports ours / cairo's; "first_ms" and "peer_first_ms" are the first
// drag or grid of each in a fresh process (the window made untimed). A
// third case reports the pointer moving without a tool over 10^5 elements,
// 1 % of them hotspot groups, in milliseconds per event.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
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
constexpr int kMoves = 10000;
constexpr int kElements = 100000;

struct Scene {
  DocwinData* window = nullptr;
  void* layer = nullptr;
  HWND child = nullptr;
};

// A 1920 x 1080 page at fit (about one pixel a work unit) in a window whose
// client area is 1920 x 1080, with an edit layer.
Scene* scene() {
  static Scene s;
  static bool made = false;
  if (made) return s.window != nullptr ? &s : nullptr;
  made = true;
#ifdef TARVEX_HAVE_LIBTIFF
  bench_fitwin::FitWindow f;
  if (!bench_fitwin::openFitWindow("tool", kWinW, kWinH, &f)) return nullptr;
  s.window = f.window;
  s.layer = f.layer;
  s.child = f.window->guiRef.window;
  return &s;
#else
  return nullptr;
#endif
}

// The pointer's path: a wide zig-zag over the window.
POINT pathPoint(int i) { return POINT{100 + (i * 37) % (kWinW - 200), 100 + (i * 53) % (kWinH - 200)}; }

double dragOurs(Scene& s) {
  GuiRef* ref = &s.window->guiRef;
  EDT_Proc(ref, WM_COMMAND, 1235, 0, 0);
  const auto t0 = std::chrono::steady_clock::now();
  EDT_Proc(ref, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kWinW / 2, kWinH / 2), 0);
  for (int i = 0; i < kMoves; ++i) {
    const POINT p = pathPoint(i);
    EDT_Proc(ref, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y), 0);
  }
  EDT_Proc(ref, WM_CHAR, 27, 0, 0);  // nothing stored: every run alike
  const auto t1 = std::chrono::steady_clock::now();
  EDT_Proc(ref, WM_COMMAND, 1235, 0, 0);
  return std::chrono::duration<double>(t1 - t0).count();
}

double dragCairo(cairo_t* cr) {
  const auto t0 = std::chrono::steady_clock::now();
  POINT last{kWinW / 2, kWinH / 2};
  const POINT start = last;
  for (int i = 0; i < kMoves; ++i) {
    const POINT p = pathPoint(i);
    for (const POINT& end : {last, p}) {
      cairo_move_to(cr, start.x + 0.5, start.y + 0.5);
      cairo_line_to(cr, end.x + 0.5, end.y + 0.5);
      cairo_stroke(cr);
    }
    last = p;
  }
  cairo_surface_flush(cairo_get_target(cr));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

cairo_t* cairoContext(cairo_surface_t** surface) {
  *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWinW, kWinH);
  cairo_t* cr = cairo_create(*surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  return cr;
}

void BM_LineDragRatio(benchmark::State& state) {
  Scene* s = scene();
  if (s == nullptr) {
    state.SkipWithError("no document window");
    return;
  }
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = cairoContext(&surface);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += dragOurs(*s);
    theirs += dragCairo(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["ours_ms_per_event"] = ours * 1e3 / (double(kMoves) * state.iterations());
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["first_ms"] = first_run::measure("drag") * 1e3;
  state.counters["peer_first_ms"] = first_run::measure("drag_cairo") * 1e3;
}
BENCHMARK(BM_LineDragRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// Turns the window's grid on at ten display pixels: the step in pixels.
int32_t showGrid(Scene& s, DisplayBlock** block) {
  auto* d = reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(s.window, s.window->currentPage, 35));
  const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(s.window, s.layer, 24));
  // A grid size of ten display pixels, in work units (about ten at fit).
  const int32_t tenPixels = std::max(1, MPL_SC_DISPtoWORK(10, map));
  d->dspGridDisplay = 1;
  d->dspGridColour = 0x0000FF;
  d->dspGridSize = Measurement{MPL_UNIT_DOTS, static_cast<double>(tenPixels)};
  *block = d;
  return std::max(1, MPL_SC_WORKtoDISP(tenPixels, map));
}

// cairo's grid: the same 1 x 1 rectangles filled.
void gridCairo(cairo_t* cr, int32_t step) {
  for (int y = 0; y < kWinH; y += step)
    for (int x = 0; x < kWinW; x += step) cairo_rectangle(cr, x, y, 1, 1);
  cairo_fill(cr);
  cairo_surface_flush(cairo_get_target(cr));
}

// The grid: 10-pixel steps over the window.
void BM_GridRatio(benchmark::State& state) {
  Scene* s = scene();
  if (s == nullptr) {
    state.SkipWithError("no document window");
    return;
  }
  DisplayBlock* d = nullptr;
  const int32_t step = showGrid(*s, &d);
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = cairoContext(&surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    edt_DrawGrid(&s->window->guiRef, s->layer);
    const auto t1 = std::chrono::steady_clock::now();
    gridCairo(cr, step);
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  d->dspGridDisplay = 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["step_pixels"] = step;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["first_ms"] = first_run::measure("grid") * 1e3;
  state.counters["peer_first_ms"] = first_run::measure("grid_cairo") * 1e3;
}
BENCHMARK(BM_GridRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

// The pointer moving without a tool over a layer of 10^5 elements, 1 % of
// them hotspot groups: milliseconds per event.
void BM_HoverWithoutTool(benchmark::State& state) {
  Scene* s = scene();
  if (s == nullptr) {
    state.SkipWithError("no document window");
    return;
  }
  EdtDesc* desc = eel_GetEdtDesc(s->layer);
  static bool filled = false;
  if (!filled) {
    filled = true;
    uint32_t seed = 5;
    for (int i = 0; i < kElements; ++i) {
      seed = seed * 1664525u + 1013904223u;
      LineElement e{};
      e.hdr.type = ELT_LINE;
      e.start = {static_cast<int32_t>(seed % 4000) * 4096, static_cast<int32_t>((seed >> 12) % 3000) * 4096};
      e.end = {e.start.x + 20 * 4096, e.start.y + 10 * 4096};
      EGF_CalcLineMer(&e.hdr, nullptr);
      ElementRecord* put = EEL_PutLine(desc->root, &e, nullptr);
      if (put != nullptr && i % 100 == 0) {
        auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
        EEL_SetGroupFlags(g, 23);
        EEL_RemoveObject(desc->root, put);
        EEL_AppendObject(g, put);
        EEL_CalcGroupMer(nullptr, g);
        EEL_AppendObject(desc->root, &g->hdr);
      }
    }
  }
  GuiRef* ref = &s->window->guiRef;
  EDT_DeselectTool(ref, nullptr);
  int i = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const POINT p = pathPoint(i++);
    EDT_Proc(ref, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ms_per_event"] = state.iterations() > 0 ? seconds * 1e3 / state.iterations() : 0;
}
BENCHMARK(BM_HoverWithoutTool)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The first line-tool drag and grid, ours and cairo's, in a fresh process
// (each side times only its own drawing).
[[maybe_unused]] const bool registered = [] {
  first_run::add("drag", [](const std::vector<std::string>&) {
    Scene* s = scene();
    if (s == nullptr) return -1.0;
    return dragOurs(*s);
  });
  first_run::add("grid", [](const std::vector<std::string>&) {
    Scene* s = scene();
    if (s == nullptr) return -1.0;
    DisplayBlock* d = nullptr;
    showGrid(*s, &d);
    return bench_time::once([s] {
      edt_DrawGrid(&s->window->guiRef, s->layer);
      return true;
    });
  });
  first_run::add("grid_cairo", [](const std::vector<std::string>&) {
    Scene* s = scene();
    if (s == nullptr) return -1.0;
    DisplayBlock* d = nullptr;
    const int32_t step = showGrid(*s, &d);
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = cairoContext(&surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const double seconds = bench_time::once([&] {
      gridCairo(cr, step);
      return true;
    });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
  });
  first_run::add("drag_cairo", [](const std::vector<std::string>&) {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = cairoContext(&surface);
    const double seconds = dragCairo(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
