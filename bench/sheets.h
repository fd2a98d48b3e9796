// Test sheets shared by the benchmarks: a page of packed rows (1 black)
// drawn with boxes and lines, the E-size line drawing (17000 x 13500:
// borders, a grid of views, hatching, circles and dimension lines), and the
// TBL lines of a page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench_sheets {

using Bytes = std::vector<uint8_t>;

struct Page {
  int width = 0;
  int height = 0;
  Bytes msb;  // packed rows, 1 black
  std::vector<Bytes> tbl;  // TBL lines with terminators
  Bytes g4;  // Group 4, first bit in bit 7
  Bytes g3;  // Group 3 two-dimensional, EOL before each line
};

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

inline void set(Page& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  p.msb[static_cast<size_t>(y) * ((p.width + 7) / 8) + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

inline void box(Page& p, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) set(p, x, y);
}

inline void lineTo(Page& p, int x0, int y0, int x1, int y1, int thick) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  for (int k = 0; k <= steps; ++k) {
    const int x = x0 + static_cast<int>(static_cast<int64_t>(x1 - x0) * k / steps);
    const int y = y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * k / steps);
    for (int t = 0; t < thick; ++t) {
      set(p, x + t, y);
      set(p, x, y + t);
    }
  }
}

// An E-size sheet of line drawing: borders, a grid of views with outlines,
// hatching, circles and dimension lines.
inline Page eSizeDrawing() {
  Page p;
  p.width = 17000;
  p.height = 13500;
  p.msb.assign(static_cast<size_t>(p.height) * ((p.width + 7) / 8), 0);
  Rng r{7};
  for (int t = 0; t < 3; ++t) {
    lineTo(p, 100 + t * 20, 100 + t * 20, 16900 - t * 20, 100 + t * 20, 6);
    lineTo(p, 100 + t * 20, 13400 - t * 20, 16900 - t * 20, 13400 - t * 20, 6);
    lineTo(p, 100 + t * 20, 100 + t * 20, 100 + t * 20, 13400 - t * 20, 6);
    lineTo(p, 16900 - t * 20, 100 + t * 20, 16900 - t * 20, 13400 - t * 20, 6);
  }
  for (int i = 0; i < 2500; ++i) {
    const int x = 300 + static_cast<int>(r.next() % 16000), y = 300 + static_cast<int>(r.next() % 12800);
    const int len = 50 + static_cast<int>(r.next() % 1500);
    switch (r.next() % 4) {
      case 0: lineTo(p, x, y, x + len, y, 2 + static_cast<int>(r.next() % 4)); break;
      case 1: lineTo(p, x, y, x, y + len, 2 + static_cast<int>(r.next() % 4)); break;
      default: lineTo(p, x, y, x + len, y + static_cast<int>(r.next() % 800) - 400, 2); break;
    }
  }
  for (int c = 0; c < 300; ++c) {
    const int cx = 500 + static_cast<int>(r.next() % 16000), cy = 500 + static_cast<int>(r.next() % 12500);
    const int rad = 20 + static_cast<int>(r.next() % 400);
    for (int a = 0; a < 8 * rad; ++a) {
      const double t = 6.283185307 * a / (8 * rad);
      set(p, cx + static_cast<int>(rad * __builtin_cos(t)), cy + static_cast<int>(rad * __builtin_sin(t)));
      set(p, cx + 1 + static_cast<int>(rad * __builtin_cos(t)), cy + static_cast<int>(rad * __builtin_sin(t)));
    }
  }
  for (int h = 0; h < 40; ++h) {
    const int x = 1000 + static_cast<int>(r.next() % 14000), y = 1000 + static_cast<int>(r.next() % 11000);
    for (int k = 0; k < 60; k += 8) lineTo(p, x + k, y, x + k + 300, y + 300, 2);
  }
  return p;
}

inline void makeTbl(Page& p) {
  const int rb = (p.width + 7) / 8;
  p.tbl.resize(p.height);
  std::vector<uint16_t> e;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.msb.data() + static_cast<size_t>(y) * rb;
    e.clear();
    int colour = 0;
    for (int x = 0; x < p.width; ++x) {
      const int b = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (b != colour) {
        e.push_back(static_cast<uint16_t>(x + 1));
        colour = b;
      }
    }
    for (int t = 0; t < 3; ++t) e.push_back(static_cast<uint16_t>(p.width + 1));
    p.tbl[y].resize(e.size() * 2);
    std::memcpy(p.tbl[y].data(), e.data(), e.size() * 2);
  }
}

}  // namespace bench_sheets
