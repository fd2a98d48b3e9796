// Drawing on a 2000 x 1500 surface, our rasteriser against cairo (image
// surface, CAIRO_ANTIALIAS_NONE) in the same run: 10^5 thin lines, 10^4
// filled 20-gons, 10^4 filled ellipses and 10^4 strings against
// cairo_show_text, each batch from one fixed pseudo-random sequence.
// Beside each warm median, first_ms: one batch in a fresh process.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvexplat.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500;
constexpr int kLines = 100000, kShapes = 10000, kSides = 20;

// A small linear congruential sequence: the same shapes for both peers.
struct Sequence {
  uint32_t v = 12345;
  int next(int n) {
    v = v * 1664525u + 1013904223u;
    return static_cast<int>((v >> 8) % static_cast<uint32_t>(n));
  }
};

struct Line {
  int x0, y0, x1, y1;
};
struct Shape {
  int cx, cy, rx, ry;
};

std::vector<Line> lines() {
  Sequence s;
  std::vector<Line> out(kLines);
  for (Line& l : out) l = Line{s.next(kWidth), s.next(kHeight), s.next(kWidth), s.next(kHeight)};
  return out;
}

std::vector<Shape> shapes() {
  Sequence s;
  s.v = 777;
  std::vector<Shape> out(kShapes);
  for (Shape& e : out) e = Shape{s.next(kWidth), s.next(kHeight), 5 + s.next(40), 5 + s.next(40)};
  return out;
}

std::vector<POINT> polygonOf(const Shape& e) {
  std::vector<POINT> p(kSides);
  for (int k = 0; k < kSides; ++k) {
    const double a = 2 * M_PI * k / kSides;
    p[k] = POINT{e.cx + static_cast<int>(std::lround(e.rx * std::cos(a))),
                 e.cy + static_cast<int>(std::lround(e.ry * std::sin(a)))};
  }
  return p;
}

// Our memory context over a 32-bit bitmap.
struct OurSurface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  ~OurSurface() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

struct CairoSurface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  CairoSurface() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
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

void runWarm(benchmark::State& state, const char* name, const Prepare& prepare) {
  const Batch batch = prepare();
  for (auto _ : state) batch();
  state.counters["first_ms"] = first_run::measure(name) * 1e3;
}

double runFirst(const Prepare& prepare) {
  const Batch batch = prepare();
  const auto t0 = std::chrono::steady_clock::now();
  batch();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

#define GDI_BENCH(NAME, PREPARE)                                                           \
  void BM_##NAME(benchmark::State& state) { runWarm(state, #NAME, PREPARE); }            \
  BENCHMARK(BM_##NAME)->Unit(benchmark::kMillisecond);                                    \
  const bool registered_##NAME = (first_run::add(#NAME, [](const std::vector<std::string>&) { \
                                    return runFirst(PREPARE);                               \
                                  }),                                                       \
                                  true);

Batch linesOurs() {
  auto s = std::make_shared<OurSurface>();
  return [s, ls = lines()] {
    for (const Line& l : ls) {
      MoveToEx(s->dc, l.x0, l.y0, nullptr);
      LineTo(s->dc, l.x1, l.y1);
    }
  };
}
GDI_BENCH(Lines_Ours, linesOurs)
Batch linesCairo() {
  auto s = std::make_shared<CairoSurface>();
  return [s, ls = lines()] {
    for (const Line& l : ls) {
      // Pixel centres, as a one-pixel line of ours runs through them.
      cairo_move_to(s->cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(s->cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(s->cr);
    }
  };
}
GDI_BENCH(Lines_Cairo, linesCairo)

std::vector<std::vector<POINT>> polygons() {
  std::vector<std::vector<POINT>> polys;
  for (const Shape& e : shapes()) polys.push_back(polygonOf(e));
  return polys;
}

Batch polygonsOurs() {
  auto s = std::make_shared<OurSurface>();
  SelectObject(s->dc, GetStockObject(NULL_PEN));
  SelectObject(s->dc, GetStockObject(BLACK_BRUSH));
  return [s, polys = polygons()] {
    for (const auto& p : polys) Polygon(s->dc, p.data(), kSides);
  };
}
GDI_BENCH(Polygons_Ours, polygonsOurs)

Batch polygonsCairo() {
  auto s = std::make_shared<CairoSurface>();
  return [s, polys = polygons()] {
    for (const auto& p : polys) {
      cairo_move_to(s->cr, p[0].x, p[0].y);
      for (int k = 1; k < kSides; ++k) cairo_line_to(s->cr, p[k].x, p[k].y);
      cairo_close_path(s->cr);
      cairo_fill(s->cr);
    }
  };
}
GDI_BENCH(Polygons_Cairo, polygonsCairo)

Batch ellipsesOurs() {
  auto s = std::make_shared<OurSurface>();
  SelectObject(s->dc, GetStockObject(NULL_PEN));
  SelectObject(s->dc, GetStockObject(BLACK_BRUSH));
  return [s, es = shapes()] {
    for (const Shape& e : es) Ellipse(s->dc, e.cx - e.rx, e.cy - e.ry, e.cx + e.rx, e.cy + e.ry);
  };
}
GDI_BENCH(Ellipses_Ours, ellipsesOurs)

Batch ellipsesCairo() {
  auto s = std::make_shared<CairoSurface>();
  return [s, es = shapes()] {
    for (const Shape& e : es) {
      cairo_save(s->cr);
      cairo_translate(s->cr, e.cx, e.cy);
      cairo_scale(s->cr, e.rx, e.ry);
      cairo_arc(s->cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(s->cr);
      cairo_fill(s->cr);
    }
  };
}
GDI_BENCH(Ellipses_Cairo, ellipsesCairo)

constexpr int kStrings = 10000;
constexpr const char* kText = "The quick brown fox jumps 1234";

// Text: 10^4 strings of cached glyphs (the same few characters), Liberation
// Sans at 16 pixels per em, monochrome on both sides.
// The font is made in the set-up; its face is found and its glyphs are
// rendered by the first batch, as a program's first text does.
Batch textOurs() {
  struct Text : OurSurface {
    HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    Text() {
      SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, TA_BASELINE);
    }
    ~Text() {
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(font);
    }
  };
  auto s = std::make_shared<Text>();
  return [s, es = shapes()] {
    const int n = static_cast<int>(std::strlen(kText));
    for (int i = 0; i < kStrings; ++i) TextOut(s->dc, es[i].cx, es[i].cy, kText, n);
  };
}
GDI_BENCH(Text_Ours, textOurs)

Batch textCairo() {
  auto s = std::make_shared<CairoSurface>();
  cairo_select_font_face(s->cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(s->cr, 16);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(s->cr, o);
  cairo_font_options_destroy(o);
  return [s, es = shapes()] {
    for (int i = 0; i < kStrings; ++i) {
      cairo_move_to(s->cr, es[i].cx, es[i].cy);
      cairo_show_text(s->cr, kText);
    }
  };
}
GDI_BENCH(Text_Cairo, textCairo)

}  // namespace

TARVEX_BENCH_MAIN();
