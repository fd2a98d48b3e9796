// Element MERs against cairo (the peer): EEL_CalcObjectMer over a layer of
// 10^5 and 10^6 generated elements (70 % lines, 20 % polylines of 20 points,
// 10 % arcs) and cairo_path_extents of the same geometry as one path (lines,
// polylines and arcs in work units) on a 1 x 1 image surface, the path built
// in each iteration (cairo tracks extents while it builds a path). Both
// derive the enclosing rectangle from the geometry on every iteration.
// Each reports its first pass in a fresh process ("first_ms": the geometry
// and the layer are made untimed, then one pass is timed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex07.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // A coordinate on an E-size sheet at 400 dpi, in XWORK.
  int32_t coord() { return static_cast<int32_t>(next() % 17000u) * 4096 + static_cast<int32_t>(next() % 4096u); }
};

struct Geometry {
  enum Kind { kLine, kPolyline, kArc };
  struct Item {
    Kind kind;
    std::vector<MplPoint> pts;  // line: 2, polyline: 20, arc: centre
    int32_t radius = 0;
    int32_t start = 0, end = 0;  // millionths of a degree
  };
  std::vector<Item> items;
};

Geometry generate(size_t n) {
  Geometry g;
  g.items.reserve(n);
  Rng rng{12345};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t pick = static_cast<uint32_t>(i % 10);
    Geometry::Item it;
    if (pick < 7) {
      it.kind = Geometry::kLine;
      const MplPoint a{rng.coord(), rng.coord()};
      it.pts = {a, MplPoint{a.x + static_cast<int32_t>(rng.next() % 409600u), a.y + static_cast<int32_t>(rng.next() % 409600u)}};
    } else if (pick < 9) {
      it.kind = Geometry::kPolyline;
      MplPoint p{rng.coord(), rng.coord()};
      for (int k = 0; k < 20; ++k) {
        it.pts.push_back(p);
        p.x += static_cast<int32_t>(rng.next() % 81920u) - 40960;
        p.y += static_cast<int32_t>(rng.next() % 81920u) - 40960;
      }
    } else {
      it.kind = Geometry::kArc;
      it.pts = {MplPoint{rng.coord(), rng.coord()}};
      it.radius = 4096 * static_cast<int32_t>(1 + rng.next() % 500u);
      it.start = static_cast<int32_t>(rng.next() % 360u) * 1000000;
      it.end = static_cast<int32_t>(rng.next() % 360u) * 1000000;
    }
    g.items.push_back(std::move(it));
  }
  return g;
}

EdtDesc* buildLayer(const Geometry& g) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  for (const Geometry::Item& it : g.items) {
    switch (it.kind) {
      case Geometry::kLine: {
        auto* l = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
        l->start = it.pts[0];
        l->end = it.pts[1];
        EEL_AppendObject(desc->root, &l->hdr);
        break;
      }
      case Geometry::kPolyline: {
        PolylineElement p{};
        p.hdr.type = ELT_POLYLINE;
        p.points = const_cast<MplPoint*>(it.pts.data());
        p.count = static_cast<uint32_t>(it.pts.size());
        EEL_PutPolyline(desc->root, &p, nullptr);
        break;
      }
      case Geometry::kArc: {
        auto* a = reinterpret_cast<ArcElement*>(EEL_AllocObject(ELT_ARC));
        a->centre = it.pts[0];
        a->rx = a->ry = it.radius;
        a->startAngle = it.start;
        a->endAngle = it.end;
        EEL_AppendObject(desc->root, &a->hdr);
        break;
      }
    }
  }
  return desc;
}

void oursPass(EdtDesc* desc) {
  EEL_CalcObjectMer(nullptr, &desc->root->hdr);
  benchmark::DoNotOptimize(desc->root->mer);
}

void BM_EelCalcObjectMer(benchmark::State& state) {
  const Geometry g = generate(static_cast<size_t>(state.range(0)));
  EdtDesc* desc = buildLayer(g);
  for (auto _ : state) oursPass(desc);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  eel_DestroyEdtDescData(desc);
  state.counters["first_ms"] = first_run::measure("ours", {std::to_string(state.range(0))}) * 1e3;
}
BENCHMARK(BM_EelCalcObjectMer)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_CAIRO
// cairo keeps a path's extents up to date while the path is built, so the
// path is built anew in every pass: that is what it costs cairo to find the
// extents of the geometry.
void cairoPass(cairo_t* cr, const Geometry& g) {
  constexpr double k = 1.0 / 4096.0;
  constexpr double deg = M_PI / 180e6;
  cairo_new_path(cr);
  for (const Geometry::Item& it : g.items) {
    cairo_new_sub_path(cr);
    switch (it.kind) {
      case Geometry::kLine:
      case Geometry::kPolyline:
        cairo_move_to(cr, it.pts[0].x * k, it.pts[0].y * k);
        for (size_t i = 1; i < it.pts.size(); ++i) cairo_line_to(cr, it.pts[i].x * k, it.pts[i].y * k);
        break;
      case Geometry::kArc: {
        // Counter-clockwise with y down: cairo's negative direction.
        double end = it.end;
        if (end < it.start) end += 360e6;
        cairo_arc_negative(cr, it.pts[0].x * k, it.pts[0].y * k, it.radius * k, -it.start * deg, -end * deg);
        break;
      }
    }
  }
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  benchmark::DoNotOptimize(x1);
}

void BM_CairoPathExtents(benchmark::State& state) {
  const Geometry g = generate(static_cast<size_t>(state.range(0)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) cairoPass(cr, g);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["first_ms"] = first_run::measure("cairo", {std::to_string(state.range(0))}) * 1e3;
}
BENCHMARK(BM_CairoPathExtents)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

// The first pass of each in a fresh process; the argument is the element
// count.
[[maybe_unused]] const bool registered = [] {
  first_run::add("ours", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    const Geometry g = generate(std::stoul(args[0]));
    EdtDesc* desc = buildLayer(g);
    const double seconds = bench_time::once([desc] {
      oursPass(desc);
      return true;
    });
    eel_DestroyEdtDescData(desc);
    return seconds;
  });
#ifdef TARVEX_HAVE_CAIRO
  first_run::add("cairo", [](const std::vector<std::string>& args) {
    if (args.empty()) return -1.0;
    const Geometry g = generate(std::stoul(args[0]));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const double seconds = bench_time::once([&] {
      cairoPass(cr, g);
      return true;
    });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
