// Shared pieces of the drawing tests: a memory context over a 32-bit bitmap,
// objects selected for a scope, and pictures of pixels as text rows.
#ifndef TARVEX_TESTS_PLATFORM_GDI_DRAW_COMMON_H
#define TARVEX_TESTS_PLATFORM_GDI_DRAW_COMMON_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "reset_all.h"

namespace gdidraw {

class DrawTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { plat_ResetWindows(); }
  void TearDown() override {
    EXPECT_EQ(plat_GdiObjectCount(), 0) << "contexts or objects left behind";
    plat_ResetWindows();
  }
};

// A memory context over a white 32-bit (or other depth) bitmap.
class Surface {
 public:
  Surface(int w, int h, int bits = 32) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(w, h, 1, static_cast<UINT>(bits), nullptr);
    old_ = SelectObject(dc_, bmp_);
    RECT all{0, 0, w, h};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t at(int x, int y) const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    return p[static_cast<size_t>(y) * w + x];
  }
  // All pixels, rows top down.
  std::vector<uint32_t> pixels() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
  }
  // Rows of characters: '.' white, '#' black, '+' grey 0x808080, 'r' red,
  // '?' anything else.
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < h_; ++y) {
      std::string r;
      for (int x = 0; x < w_; ++x) {
        const uint32_t v = at(x, y);
        r += v == 0xFFFFFF ? '.' : v == 0 ? '#' : v == 0x808080 ? '+' : v == 0xFF0000 ? 'r' : '?';
      }
      rows.push_back(r);
    }
    return rows;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

// An object selected into a context for a scope, then deleted.
class Use {
 public:
  Use(HDC dc, HGDIOBJ object) : dc_(dc), obj_(object) { old_ = SelectObject(dc, object); }
  ~Use() {
    SelectObject(dc_, old_);
    DeleteObject(obj_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  HDC dc_;
  HGDIOBJ obj_, old_;
};

inline std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const auto& r : rows) s += r + "\n";
  return s;
}

}  // namespace gdidraw

#endif
