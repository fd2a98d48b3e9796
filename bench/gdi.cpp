// Drawing on a 2000 x 1500 surface, our rasteriser against cairo (image
// surface, CAIRO_ANTIALIAS_NONE) in the same run: 10^5 thin lines, 10^4
// filled 20-gons, 10^4 filled ellipses and 10^4 strings against
// cairo_show_text, each batch from one fixed pseudo-random sequence.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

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

void BM_Lines_Ours(benchmark::State& state) {
  const auto ls = lines();
  OurSurface s;
  for (auto _ : state)
    for (const Line& l : ls) {
      MoveToEx(s.dc, l.x0, l.y0, nullptr);
      LineTo(s.dc, l.x1, l.y1);
    }
}
BENCHMARK(BM_Lines_Ours)->Unit(benchmark::kMillisecond);

void BM_Lines_Cairo(benchmark::State& state) {
  const auto ls = lines();
  CairoSurface s;
  for (auto _ : state)
    for (const Line& l : ls) {
      // Pixel centres, as a one-pixel line of ours runs through them.
      cairo_move_to(s.cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(s.cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(s.cr);
    }
}
BENCHMARK(BM_Lines_Cairo)->Unit(benchmark::kMillisecond);

void BM_Polygons_Ours(benchmark::State& state) {
  std::vector<std::vector<POINT>> polys;
  for (const Shape& e : shapes()) polys.push_back(polygonOf(e));
  OurSurface s;
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  for (auto _ : state)
    for (const auto& p : polys) Polygon(s.dc, p.data(), kSides);
}
BENCHMARK(BM_Polygons_Ours)->Unit(benchmark::kMillisecond);

void BM_Polygons_Cairo(benchmark::State& state) {
  std::vector<std::vector<POINT>> polys;
  for (const Shape& e : shapes()) polys.push_back(polygonOf(e));
  CairoSurface s;
  for (auto _ : state)
    for (const auto& p : polys) {
      cairo_move_to(s.cr, p[0].x, p[0].y);
      for (int k = 1; k < kSides; ++k) cairo_line_to(s.cr, p[k].x, p[k].y);
      cairo_close_path(s.cr);
      cairo_fill(s.cr);
    }
}
BENCHMARK(BM_Polygons_Cairo)->Unit(benchmark::kMillisecond);

void BM_Ellipses_Ours(benchmark::State& state) {
  const auto es = shapes();
  OurSurface s;
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  for (auto _ : state)
    for (const Shape& e : es) Ellipse(s.dc, e.cx - e.rx, e.cy - e.ry, e.cx + e.rx, e.cy + e.ry);
}
BENCHMARK(BM_Ellipses_Ours)->Unit(benchmark::kMillisecond);

void BM_Ellipses_Cairo(benchmark::State& state) {
  const auto es = shapes();
  CairoSurface s;
  for (auto _ : state)
    for (const Shape& e : es) {
      cairo_save(s.cr);
      cairo_translate(s.cr, e.cx, e.cy);
      cairo_scale(s.cr, e.rx, e.ry);
      cairo_arc(s.cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(s.cr);
      cairo_fill(s.cr);
    }
}
BENCHMARK(BM_Ellipses_Cairo)->Unit(benchmark::kMillisecond);

constexpr int kStrings = 10000;
constexpr const char* kText = "The quick brown fox jumps 1234";

// Text: 10^4 strings of cached glyphs (the same few characters), Liberation
// Sans at 16 pixels per em, monochrome on both sides.
void BM_Text_Ours(benchmark::State& state) {
  const auto es = shapes();
  OurSurface s;
  HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  SelectObject(s.dc, f);
  SetBkMode(s.dc, TRANSPARENT);
  SetTextAlign(s.dc, TA_BASELINE);
  const int n = static_cast<int>(std::strlen(kText));
  for (auto _ : state)
    for (int i = 0; i < kStrings; ++i) TextOut(s.dc, es[i].cx, es[i].cy, kText, n);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
BENCHMARK(BM_Text_Ours)->Unit(benchmark::kMillisecond);

void BM_Text_Cairo(benchmark::State& state) {
  const auto es = shapes();
  CairoSurface s;
  cairo_select_font_face(s.cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(s.cr, 16);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(s.cr, o);
  cairo_font_options_destroy(o);
  for (auto _ : state)
    for (int i = 0; i < kStrings; ++i) {
      cairo_move_to(s.cr, es[i].cx, es[i].cy);
      cairo_show_text(s.cr, kText);
    }
}
BENCHMARK(BM_Text_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
