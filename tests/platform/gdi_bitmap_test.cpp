// Bitmaps and transfers: device bitmaps of every depth from their packed
// bits, colour conversion between monochrome and colour, DIBs in and out
// (a 1-bit DIB painted with StretchDIBits comes back from GetDIBits), bad
// DIB headers, same-size copies cut to the clip and both surfaces, and
// captures to BMP and PNG read back by ImageMagick and checked by pngcheck.
#include <cstring>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;
using tarvex::test::runTool;
using tarvex::test::TempDir;

namespace {

// A BITMAPINFO with room for 256 colours.
struct DibInfo {
  BITMAPINFOHEADER h{};
  RGBQUAD colours[256]{};
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

DibInfo header(int w, int h, int bits) {
  DibInfo d;
  d.h.biSize = sizeof(BITMAPINFOHEADER);
  d.h.biWidth = w;
  d.h.biHeight = h;
  d.h.biPlanes = 1;
  d.h.biBitCount = static_cast<WORD>(bits);
  d.h.biCompression = BI_RGB;
  return d;
}

}  // namespace

class GdiBitmapTest : public DrawTest {};

TEST_F(GdiBitmapTest, DeviceBitmapsOfEveryDepthReadTheirBits) {
  // Four pixels, one row: white/black, VGA entries, palette entries, RGB.
  struct Case {
    int bits;
    std::vector<BYTE> row;
    uint32_t pixels[4];
  } cases[] = {
      {1, {0xA0, 0}, {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}},
      {4, {0x9C, 0x0F}, {0xFF0000, 0x0000FF, 0x000000, 0xFFFFFF}},
      // Static black, cube entry (0, 0, 1), static red, static white.
      {8, {0, 11, 249, 255}, {0x000000, 0x000033, 0xFF0000, 0xFFFFFF}},
      {16, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
      {24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
      {32, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
  };
  for (const Case& c : cases) {
    HBITMAP b = CreateBitmap(4, 1, 1, static_cast<UINT>(c.bits), c.row.data());
    ASSERT_NE(b, nullptr) << c.bits;
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    EXPECT_EQ(bm.bmWidth, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int x = 0; x < 4; ++x) {
      const uint32_t p = c.pixels[x];
      EXPECT_EQ(GetPixel(dc, x, 0), RGB(p >> 16, (p >> 8) & 255, p & 255)) << c.bits << " bits, pixel " << x;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
  }
  struct Bad {
    int w, h;
    UINT planes, bits;
  } bad[] = {{0, 1, 1, 32}, {1, -1, 1, 32}, {40000, 1, 1, 32}, {8193, 8193, 1, 32}, {1, 1, 2, 1}, {1, 1, 1, 7}};
  for (const Bad& b : bad) EXPECT_EQ(CreateBitmap(b.w, b.h, b.planes, b.bits, nullptr), nullptr);
}

// Bitmaps of four megabytes and more keep their pixels in a mapping of
// their own laid on large pages: lines, text and single pixels at each
// corner of such a bitmap (the first and last rows of the mapping) set the
// pixels the same drawing sets on a small bitmap, and all the pixels go in
// and come back out whole, also through a copy onto another large bitmap.
TEST_F(GdiBitmapTest, LargeBitmapsDrawAndKeepTheirPixelsAsSmallOnes) {
  constexpr int kBlock = 64;
  // What is drawn in a block at (ox, oy): lines over its edges, a text and
  // a pixel in each of its corners.
  auto draw = [](HDC dc, int ox, int oy) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x10, 0x20, 0x30));
    HGDIOBJ before = SelectObject(dc, pen);
    const POINT ends[][2] = {{{-9, -7}, {70, 40}}, {{63, 0}, {0, 63}}, {{5, -3}, {5, 80}}, {{-4, 60}, {90, 60}},
                             {{30, 30}, {33, 31}}, {{62, 62}, {70, 75}}};
    for (const auto& e : ends) {
      MoveToEx(dc, ox + e[0].x, oy + e[0].y, nullptr);
      LineTo(dc, ox + e[1].x, oy + e[1].y);
    }
    SelectObject(dc, before);
    DeleteObject(pen);
    HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0xFF));
    TextOut(dc, ox - 6, oy + 2, "Wg@1", 4);
    TextOut(dc, ox + 40, oy + 52, "Wg@1", 4);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    for (const POINT p : {POINT{0, 0}, POINT{kBlock - 1, 0}, POINT{0, kBlock - 1}, POINT{kBlock - 1, kBlock - 1}})
      SetPixel(dc, ox + p.x, oy + p.y, RGB(0xFF, 0, 0));
  };
  const std::vector<uint32_t> small = [&] {
    Surface s(kBlock, kBlock);
    draw(s.dc(), 0, 0);
    return s.pixels();
  }();
  for (const auto& [w, h] : {std::pair{1024, 1024}, std::pair{1023, 1025}, std::pair{1021, 1031},
                            std::pair{2000, 1500}}) {
    Surface big(w, h);
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{w - kBlock, 0}, std::pair{0, h - kBlock},
                                std::pair{w - kBlock, h - kBlock}}) {
      // The block cut out of the large bitmap: its outer edges are the
      // bitmap's, its inner ones only cut what is drawn further on.
      Surface block(kBlock, kBlock);
      draw(big.dc(), ox, oy);
      BitBlt(block.dc(), 0, 0, kBlock, kBlock, big.dc(), ox, oy, SRCCOPY);
      EXPECT_TRUE(block.pixels() == small) << w << " x " << h << " block at " << ox << ", " << oy;
    }
    // Every pixel in, out, and through a copy onto another large bitmap.
    std::vector<uint32_t> pattern(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
    const LONG bytes = static_cast<LONG>(pattern.size() * sizeof(uint32_t));
    ASSERT_EQ(SetBitmapBits(big.bitmap(), bytes, pattern.data()), bytes) << w << " x " << h;
    EXPECT_TRUE(big.pixels() == pattern) << w << " x " << h;
    Surface copy(w, h);
    ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, w, h, big.dc(), 0, 0, SRCCOPY));
    std::vector<uint32_t> back(pattern.size());
    EXPECT_EQ(GetBitmapBits(copy.bitmap(), bytes, back.data()), bytes) << w << " x " << h;
    EXPECT_TRUE(back == pattern) << w << " x " << h;
  }
}

TEST_F(GdiBitmapTest, DrawingOnAMonochromeBitmapTakesTheNearestOfBlackAndWhite) {
  Surface s(4, 1, 1);
  struct Case {
    COLORREF in, out;
  } cases[] = {{RGB(200, 200, 200), RGB(255, 255, 255)}, {RGB(60, 60, 60), RGB(0, 0, 0)},
               {RGB(255, 0, 0), RGB(0, 0, 0)}, {RGB(255, 255, 0), RGB(255, 255, 255)}};
  int x = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(SetPixel(s.dc(), x, 0, c.in), c.out);
    EXPECT_EQ(GetPixel(s.dc(), x++, 0), c.out);
  }
  // A fresh memory context is monochrome, and so is a bitmap compatible with it.
  HDC m = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(m, 3, 3);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(b);
  DeleteDC(m);
}

TEST_F(GdiBitmapTest, BlitsConvertBetweenMonochromeAndColour) {
  // Monochrome onto colour: 0 bits in the destination's text colour, 1 bits
  // in its background colour.
  Surface mono(2, 1, 1), colour(2, 1);
  SetPixel(mono.dc(), 0, 0, RGB(0, 0, 0));
  SetTextColor(colour.dc(), RGB(255, 0, 0));
  SetBkColor(colour.dc(), RGB(0, 0, 255));
  BitBlt(colour.dc(), 0, 0, 2, 1, mono.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(colour.at(0, 0), 0xFF0000u);
  EXPECT_EQ(colour.at(1, 0), 0x0000FFu);
  // Colour onto monochrome: the source's background colour turns white,
  // every other colour black.
  Surface src(3, 1), dst(3, 1, 1);
  SetPixel(src.dc(), 0, 0, RGB(10, 20, 30));
  SetPixel(src.dc(), 1, 0, RGB(255, 255, 255));
  SetPixel(src.dc(), 2, 0, RGB(0, 0, 0));
  SetBkColor(src.dc(), RGB(10, 20, 30));
  BitBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.at(1, 0), 0x000000u);
  EXPECT_EQ(dst.at(2, 0), 0x000000u);
}

TEST_F(GdiBitmapTest, OverlappingBlitWithinOneSurfaceReadsTheSourceFirst) {
  Surface s(6, 1);
  for (int x = 0; x < 3; ++x) SetPixel(s.dc(), x, 0, RGB(x * 10, 0, 0));
  BitBlt(s.dc(), 1, 0, 3, 1, s.dc(), 0, 0, SRCCOPY);
  const uint32_t want[] = {0x000000, 0x000000, 0x0A0000, 0x140000, 0xFFFFFF, 0xFFFFFF};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(s.at(x, 0), want[x]) << x;
}

TEST_F(GdiBitmapTest, SameSizeCopiesTakeTheVisiblePartOfTheSource) {
  // Each pixel of the source unlike any other; a copy lands where the
  // destination extent, the clip, the destination surface and the source
  // surface all hold it, and leaves the rest white.
  struct Case {
    const char* name;
    int dw, dh, sw, sh;
    int x, y, w, h, xs, ys;
    RECT clip;    // none when empty
    POINT origin; // viewport origin of the destination
  };
  const Case cases[] = {
      {"whole rows onto whole rows", 16, 8, 16, 8, 0, 0, 16, 8, 0, 0, {}, {0, 0}},
      {"source partly outside", 16, 8, 10, 6, 2, 1, 12, 8, -3, -2, {}, {0, 0}},
      {"beyond the destination", 16, 8, 16, 8, -4, 5, 30, 10, 0, 0, {}, {0, 0}},
      {"through a clip", 16, 8, 16, 8, 0, 0, 16, 8, 0, 0, {3, 2, 11, 7}, {0, 0}},
      {"clip and source offset", 16, 8, 16, 8, 1, 1, 14, 6, 2, 1, {0, 0, 7, 8}, {0, 0}},
      {"moved viewport", 16, 8, 16, 8, 0, 0, 8, 4, 1, 1, {}, {3, 2}},
      {"narrower destination", 6, 4, 16, 8, 0, 0, 16, 8, 5, 2, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = [&](int x, int y) { return static_cast<uint32_t>(0x010203 * (y * c.sw + x + 1)) & 0xFFFFFFu; };
    std::vector<uint32_t> bits;
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) bits.push_back(source(x, y));
    DibInfo in = header(c.sw, -c.sh, 32);
    Surface src(c.sw, c.sh), dst(c.dw, c.dh);
    ASSERT_EQ(StretchDIBits(src.dc(), 0, 0, c.sw, c.sh, 0, 0, c.sw, c.sh, bits.data(), in.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              c.sh);
    const bool clipped = c.clip.right > c.clip.left;
    if (clipped) IntersectClipRect(dst.dc(), c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    SetViewportOrgEx(dst.dc(), c.origin.x, c.origin.y, nullptr);
    ASSERT_TRUE(BitBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.xs, c.ys, SRCCOPY));
    const int left = c.x + c.origin.x, top = c.y + c.origin.y;
    size_t wrong = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const int sx = x - left + c.xs, sy = y - top + c.ys;
        const bool inExtent = x >= left && x < left + c.w && y >= top && y < top + c.h;
        const bool inClip = !clipped || (x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom);
        const bool inSource = sx >= 0 && sx < c.sw && sy >= 0 && sy < c.sh;
        const uint32_t want = inExtent && inClip && inSource ? source(sx, sy) : 0xFFFFFFu;
        if (dst.at(x, y) != want) ++wrong;
      }
    EXPECT_EQ(0u, wrong);
  }
}

// StretchDIBits of a source rectangle (inside, mirrored, stretched, partly
// or wholly off the DIB, of a bottom-up and a top-down 1-bit DIB) draws
// what StretchBlt of the same rectangle draws from the whole DIB painted
// onto a bitmap first.
TEST_F(GdiBitmapTest, StretchDIBitsOfARectangleDrawsAsFromTheWholeDib) {
  const int w = 37, h = 23, stride = 8;
  std::vector<BYTE> bits(static_cast<size_t>(stride) * h);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>((i * 151 + 29) ^ (i >> 3));
  struct Case {
    int x, y, dw, dh, xs, ys, sw, sh;
  };
  const Case cases[] = {
      {3, 4, 10, 7, 5, 6, 10, 7},     {0, 0, 37, 23, 0, 0, 37, 23},  {2, 1, 12, 9, 30, 18, 12, 9},
      {4, 4, 9, 5, -4, -2, 9, 5},     {1, 2, 8, 6, 20, 10, -8, 6},   {1, 2, 8, 6, 20, 10, 8, -6},
      {0, 0, 20, 14, 3, 2, 10, 7},    {5, 5, 6, 4, 40, 30, 6, 4},    {6, 3, 11, 8, 1, 14, 11, 8},
  };
  for (const bool bottomUp : {true, false}) {
    DibInfo in = header(w, bottomUp ? h : -h, 1);
    in.colours[0] = RGBQUAD{0, 0, 0, 0};
    in.colours[1] = RGBQUAD{255, 255, 255, 0};
    Surface whole(w, h);
    ASSERT_EQ(StretchDIBits(whole.dc(), 0, 0, w, h, 0, 0, w, h, bits.data(), in.info(), DIB_RGB_COLORS, SRCCOPY),
              h);
    for (const Case& c : cases) {
      Surface direct(48, 32), through(48, 32);
      RECT all{0, 0, 48, 32};
      HBRUSH grey = CreateSolidBrush(RGB(128, 64, 32));
      FillRect(direct.dc(), &all, grey);
      FillRect(through.dc(), &all, grey);
      DeleteObject(grey);
      // The rectangle of a bottom-up DIB is counted from its last row.
      const int ys = bottomUp ? h - c.ys - c.sh : c.ys;
      StretchDIBits(direct.dc(), c.x, c.y, c.dw, c.dh, c.xs, ys, c.sw, c.sh, bits.data(), in.info(),
                    DIB_RGB_COLORS, SRCCOPY);
      StretchBlt(through.dc(), c.x, c.y, c.dw, c.dh, whole.dc(), c.xs, c.ys, c.sw, c.sh, SRCCOPY);
      size_t wrong = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) wrong += direct.at(x, y) != through.at(x, y);
      EXPECT_EQ(wrong, 0u) << bottomUp << " " << c.x << "," << c.y << " " << c.xs << "," << c.ys << " " << c.sw
                           << "x" << c.sh;
    }
  }
}

TEST_F(GdiBitmapTest, OneBitDibPaintedWithStretchDIBitsComesBackFromGetDIBits) {
  // 13 x 5, rows padded to 32 bits, bottom row first.
  const int w = 13, h = 5;
  std::vector<BYTE> bits(4 * h);
  for (int y = 0; y < h; ++y) {
    bits[4 * y] = static_cast<BYTE>(0x5A ^ (y * 37));
    bits[4 * y + 1] = static_cast<BYTE>((0xC3 + y * 11) & 0xF8);  // 13 pixels: 8 + 5
  }
  DibInfo in = header(w, h, 1);
  in.colours[0] = RGBQUAD{0, 0, 0, 0};
  in.colours[1] = RGBQUAD{255, 255, 255, 0};
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, w, h);
  HDC m = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(m, b);
  EXPECT_EQ(StretchDIBits(m, 0, 0, w, h, 0, 0, w, h, bits.data(), in.info(), DIB_RGB_COLORS, SRCCOPY), h);
  SelectObject(m, old);
  DibInfo out = header(w, h, 1);
  std::vector<BYTE> back(4 * h, 0xEE);
  EXPECT_EQ(GetDIBits(m, b, 0, h, back.data(), out.info(), DIB_RGB_COLORS), h);
  EXPECT_EQ(back, bits);
  EXPECT_EQ(out.colours[0].rgbRed, 0);
  EXPECT_EQ(out.colours[1].rgbRed, 255);
  // A null buffer fills in the header of the bitmap.
  DibInfo ask = header(0, 0, 0);
  EXPECT_EQ(GetDIBits(m, b, 0, h, nullptr, ask.info(), DIB_RGB_COLORS), h);
  EXPECT_EQ(ask.h.biWidth, w);
  EXPECT_EQ(ask.h.biBitCount, 32);
  DeleteDC(m);
  DeleteObject(b);
  ReleaseDC(nullptr, screen);
}

TEST_F(GdiBitmapTest, DibsOfEveryDepthAndBothOrientations) {
  // Two rows of two pixels: top row red, green; bottom row blue, white.
  struct Case {
    int bits, height;
    std::vector<BYTE> data;
  } cases[] = {
      {24, 2, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},  // bottom-up
      {24, -2, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
      {32, 2, {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}},
      {8, 2, {2, 3, 0, 0, 0, 1, 0, 0}},
      {4, -2, {0x01, 0, 0, 0, 0x23, 0, 0, 0}},
  };
  const RGBQUAD table[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
  for (const Case& c : cases) {
    DibInfo in = header(2, c.height, c.bits);
    std::memcpy(in.colours, table, sizeof table);
    in.h.biClrUsed = c.bits <= 8 ? 4 : 0;
    Surface s(2, 2);
    ASSERT_EQ(StretchDIBits(s.dc(), 0, 0, 2, 2, 0, 0, 2, 2, c.data.data(), in.info(), DIB_RGB_COLORS, SRCCOPY), 2)
        << c.bits;
    EXPECT_EQ(s.at(0, 0), 0xFF0000u) << c.bits << " " << c.height;
    EXPECT_EQ(s.at(1, 0), 0x00FF00u) << c.bits << " " << c.height;
    EXPECT_EQ(s.at(0, 1), 0x0000FFu) << c.bits << " " << c.height;
    EXPECT_EQ(s.at(1, 1), 0xFFFFFFu) << c.bits << " " << c.height;
  }
}

TEST_F(GdiBitmapTest, BadDibHeadersAreRefused) {
  const std::vector<BYTE> bits(64, 0);
  struct Case {
    const char* name;
    void (*spoil)(DibInfo&);
  } cases[] = {
      {"small header", [](DibInfo& d) { d.h.biSize = 12; }},
      {"zero width", [](DibInfo& d) { d.h.biWidth = 0; }},
      {"negative width", [](DibInfo& d) { d.h.biWidth = -4; }},
      {"zero height", [](DibInfo& d) { d.h.biHeight = 0; }},
      {"two planes", [](DibInfo& d) { d.h.biPlanes = 2; }},
      {"bit count 7", [](DibInfo& d) { d.h.biBitCount = 7; }},
      {"compressed", [](DibInfo& d) { d.h.biCompression = 1; }},
      {"too many colours", [](DibInfo& d) { d.h.biClrUsed = 3; }},
      {"image size short of its rows", [](DibInfo& d) { d.h.biSizeImage = 15; }},
      {"huge", [](DibInfo& d) {
         d.h.biWidth = 30000;
         d.h.biHeight = 30000;
       }},
  };
  for (const Case& c : cases) {
    DibInfo d = header(4, 4, 1);
    d.h.biSizeImage = 16;
    c.spoil(d);
    Surface s(4, 4);
    EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), d.info(), DIB_RGB_COLORS, SRCCOPY), 0)
        << c.name;
    EXPECT_EQ(s.at(0, 0), 0xFFFFFFu) << c.name;
  }
}

TEST_F(GdiBitmapTest, CapturedBmpAndPngReadBackEqualTheSurface) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pngcheck");
  TempDir dir("gdicap");
  Surface s(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) SetPixel(s.dc(), x, y, RGB(x * 7, y * 11, (x * y) & 255));
  Use brush(s.dc(), CreateSolidBrush(RGB(12, 200, 99)));
  Ellipse(s.dc(), 3, 2, 30, 20);
  struct Case {
    const char* name;
    int (*capture)(HDC, const char*);
  } cases[] = {{"shot.bmp", plat_CaptureDcBmp}, {"shot.png", plat_CaptureDcPng}};
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_EQ(c.capture(s.dc(), path.c_str()), 0) << c.name;
    tarvex::test::ToolResult r = runTool({"/usr/bin/convert", path, "-depth", "8", "rgb:-"});
    ASSERT_EQ(r.status, 0) << c.name;
    ASSERT_EQ(r.out.size(), 37u * 23u * 3u) << c.name;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const size_t i = static_cast<size_t>(y * 37 + x) * 3;
        const uint32_t v = (uint32_t{static_cast<unsigned char>(r.out[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(r.out[i + 1])} << 8) |
                           static_cast<unsigned char>(r.out[i + 2]);
        ASSERT_EQ(v, s.at(x, y)) << c.name << " " << x << "," << y;
      }
  }
  EXPECT_EQ(runTool({"pngcheck", dir / "shot.png"}).status, 0);
  EXPECT_EQ(plat_CaptureDcPng(reinterpret_cast<HDC>(0x50), (dir / "x.png").c_str()), -1);
  EXPECT_EQ(plat_CaptureDcBmp(s.dc(), (dir / "missing/x.bmp").c_str()), -2);
}

TEST_F(GdiBitmapTest, PalettesOfAContext) {
  struct Case {
    int screenBits;
    UINT realised;  // entries that are not static colours, on a palette device
  } cases[] = {{32, 0}, {8, 2}};
  for (const Case& c : cases) {
    plat_SetScreen(640, 480, c.screenBits, 96);
    std::vector<unsigned char> mem(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};  // a static colour
    PALETTEENTRY* more = lp->palPalEntry;
    more[1] = PALETTEENTRY{1, 2, 3, 0};
    more[2] = PALETTEENTRY{4, 5, 6, 0};
    HPALETTE pal = CreatePalette(lp);
    HDC dc = GetDC(nullptr);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(old, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    EXPECT_EQ(RealizePalette(dc), c.realised) << c.screenBits;
    // A DIB of palette indices takes its colours from the selected palette.
    Surface s(2, 1);
    SelectPalette(s.dc(), pal, FALSE);
    struct {
      BITMAPINFOHEADER h;
      WORD indices[2];
    } info{};
    info.h = BITMAPINFOHEADER{40, 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    info.indices[0] = 2;
    info.indices[1] = 0;
    const BYTE bits[4] = {0, 1, 0, 0};
    EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                            DIB_PAL_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(s.at(0, 0), 0x040506u);
    EXPECT_EQ(s.at(1, 0), 0xFF0000u);
    SelectPalette(s.dc(), old, FALSE);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(nullptr, dc);
    DeleteObject(pal);
  }
  plat_SetScreen(0, 0, 0, 0);  // the default screen again
}

TEST_F(GdiBitmapTest, ExtTextOutOpaqueAndClippedStayInTheirRectangle) {
  Surface s(120, 60);
  HFONT f = CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(s.dc(), f);
  SetBkColor(s.dc(), RGB(255, 0, 0));
  const RECT r{10, 10, 40, 30};
  ExtTextOut(s.dc(), 5, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "WWW", 3, nullptr);
  int ink = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (!in) { ASSERT_EQ(s.at(x, y), 0xFFFFFFu) << x << "," << y; }
      if (in && s.at(x, y) == 0) ++ink;
      if (in) { ASSERT_TRUE(s.at(x, y) == 0 || s.at(x, y) == 0xFF0000u) << x << "," << y; }
    }
  EXPECT_GT(ink, 20);
  SelectObject(s.dc(), old);
  DeleteObject(f);
}

TEST_F(GdiBitmapTest, AWindowKeepsWhatALargeBitmapHeldWhenCopiedOntoIt) {
  // A window painted from a bitmap large enough that a screen's back end
  // may put the window straight from it: drawing on the bitmap, selecting
  // it out and deleting it after the copy leave the window as copied.
  constexpr int kW = 640, kH = 480, kBw = 700, kBh = 500;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "GdiBitmapTest:Window";
  RegisterClass(&wc);
  HWND window = CreateWindow("GdiBitmapTest:Window", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  const auto picture = [](int x, int y, int k) { return static_cast<uint32_t>((x * 7 + y * 13 + k * 91) & 0xFFFFFF); };
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(kBw, kBh, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const auto draw = [&](int k) {
    std::vector<uint32_t> bits;
    for (int y = 0; y < kBh; ++y)
      for (int x = 0; x < kBw; ++x) bits.push_back(picture(x, y, k));
    DibInfo in = header(kBw, -kBh, 32);
    return StretchDIBits(memory, 0, 0, kBw, kBh, 0, 0, kBw, kBh, bits.data(), in.info(), DIB_RGB_COLORS, SRCCOPY) ==
           kBh;
  };
  std::vector<uint32_t> model(static_cast<size_t>(kW) * kH, 0xFFFFFFu);
  const RECT whole{0, 0, kW, kH}, part{3, 5, 637, 477}, inner{100, 120, 300, 200};
  enum { kDrawBitmap, kDrawWindow, kDeleteBitmap };
  struct Case {
    const char* name;
    RECT copied;
    int after;
  };
  const Case cases[] = {
      {"the bitmap drawn on", whole, kDrawBitmap},
      {"part copied, the window drawn on", part, kDrawWindow},
      {"part copied, the bitmap deleted", part, kDeleteBitmap},
  };
  const HBRUSH ink = CreateSolidBrush(RGB(10, 200, 90));
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(draw(++k));
    HDC dc = GetDC(window);
    IntersectClipRect(dc, c.copied.left, c.copied.top, c.copied.right, c.copied.bottom);
    ASSERT_TRUE(BitBlt(dc, 0, 0, kW, kH, memory, 0, 0, SRCCOPY));
    for (int y = c.copied.top; y < c.copied.bottom; ++y)
      for (int x = c.copied.left; x < c.copied.right; ++x) model[static_cast<size_t>(y) * kW + x] = picture(x, y, k);
    if (c.after == kDrawBitmap) FillRect(memory, &inner, ink);
    if (c.after == kDrawWindow) {
      FillRect(dc, &inner, ink);
      for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) model[static_cast<size_t>(y) * kW + x] = 0x0AC85Au;
    }
    if (c.after == kDeleteBitmap) {
      SelectObject(memory, old);
      DeleteObject(bitmap);
      bitmap = CreateBitmap(kBw, kBh, 1, 32, nullptr);
      SelectObject(memory, bitmap);
    }
    ReleaseDC(window, dc);
    std::vector<uint32_t> capture(model.size());
    ASSERT_EQ(0, plat_DriverCapturePixels(window, capture.data(), kW, kH));
    size_t wrong = 0;
    for (size_t i = 0; i < model.size(); ++i) wrong += (capture[i] & 0xFFFFFFu) != model[i] ? 1 : 0;
    EXPECT_EQ(0u, wrong);
  }
  DeleteObject(ink);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DestroyWindow(window);
  UnregisterClass("GdiBitmapTest:Window", nullptr);
}
