// Chords, DIB scan lines to the device and into bitmaps, the packed bits of
// device bitmaps, nearest palette entries, and the opaque cell behind
// turned text: pixels computed by hand or from the rule each call states.
#include <cmath>
#include <cstring>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;

namespace {

struct Dib8 {
  BITMAPINFOHEADER h{};
  RGBQUAD colours[256]{};
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A 4 x 4 DIB of 8 bits whose pixel (x, scan) holds index 1 + scan (scan 0
// the bottom row), entries 1..4 red, green, blue, grey.
Dib8 fourScans(std::vector<BYTE>& bits) {
  Dib8 d;
  d.h = {40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 5, 0};
  d.colours[1] = {0, 0, 255, 0};
  d.colours[2] = {0, 255, 0, 0};
  d.colours[3] = {255, 0, 0, 0};
  d.colours[4] = {128, 128, 128, 0};
  bits.assign(16, 0);
  for (int scan = 0; scan < 4; ++scan)
    for (int x = 0; x < 4; ++x) bits[static_cast<size_t>(scan) * 4 + x] = static_cast<BYTE>(1 + scan);
  return d;
}

constexpr uint32_t kScanColour[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};

}  // namespace

class GdiDibTest : public DrawTest {};

TEST_F(GdiDibTest, AChordFillsTheArcsSideOfItsChord) {
  // Without a pen: a chord whose radials meet is the whole ellipse, one of
  // half a turn is the pie of the same radials, and any other holds the
  // ellipse's pixels on the arc's side of the line between the radial
  // ends (those near the line may go either way).
  auto draw = [](Surface& s, int kind, POINT a, POINT z) {
    Use brush(s.dc(), CreateSolidBrush(RGB(0, 0, 0)));
    HGDIOBJ old = SelectObject(s.dc(), GetStockObject(NULL_PEN));
    // Without a pen the box loses its right and bottom pixels: the figure
    // covers [2, 31) x [3, 24), centred on the pixel (16, 13).
    if (kind == 0) Chord(s.dc(), 2, 3, 32, 25, a.x, a.y, z.x, z.y);
    if (kind == 1) Pie(s.dc(), 2, 3, 32, 25, a.x, a.y, z.x, z.y);
    if (kind == 2) Ellipse(s.dc(), 2, 3, 32, 25);
    SelectObject(s.dc(), old);
  };
  {
    Surface chord(34, 28), ellipse(34, 28);
    draw(chord, 0, POINT{30, 5}, POINT{30, 5});
    draw(ellipse, 2, {}, {});
    EXPECT_EQ(joined(chord.picture()), joined(ellipse.picture()));
  }
  {
    Surface chord(34, 28), pie(34, 28);
    draw(chord, 0, POINT{40, 13}, POINT{-8, 13});  // the upper half
    draw(pie, 1, POINT{40, 13}, POINT{-8, 13});
    EXPECT_EQ(joined(chord.picture()), joined(pie.picture()));
  }
  // A quarter and three quarters, counter-clockwise from the right to the top.
  struct Case {
    POINT a, z;
  } cases[] = {{{31, 13}, {16, 0}}, {{16, 0}, {31, 13}}};
  for (const Case& c : cases) {
    Surface chord(34, 28), ellipse(34, 28);
    draw(chord, 0, c.a, c.z);
    draw(ellipse, 2, {}, {});
    // The radial ends on the ellipse through the outermost pixel centres.
    const double cx = (2 + 31 - 1) / 2.0, cy = (3 + 24 - 1) / 2.0, rx = (31 - 2 - 1) / 2.0, ry = (24 - 3 - 1) / 2.0;
    auto onEllipse = [&](POINT p) {
      const double dx = p.x - cx, dy = p.y - cy, k = std::hypot(dx / rx, dy / ry);
      return std::pair<double, double>{cx + dx / k, cy + dy / k};
    };
    const std::pair<double, double> a = onEllipse(c.a), z = onEllipse(c.z);
    const double ax = a.first, ay = a.second, zx = z.first, zy = z.second;
    auto side = [&](double x, double y) { return (zx - ax) * (y - ay) - (zy - ay) * (x - ax); };
    // The arc's middle: for the quarter up and to the right, for three
    // quarters down and to the left.
    const bool quarter = c.a.x == 31;
    const double arcSide = quarter ? side(cx + rx, cy - ry) : side(cx - rx, cy + ry);
    const double length = std::hypot(zx - ax, zy - ay);
    int inked = 0;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 34; ++x) {
        const bool inEllipse = ellipse.at(x, y) == 0;
        const bool ink = chord.at(x, y) == 0;
        if (!inEllipse) {
          EXPECT_FALSE(ink) << x << "," << y;
          continue;
        }
        const double v = side(x, y);
        if (std::fabs(v) / length < 1.0) continue;  // within a pixel of the chord
        EXPECT_EQ(ink, (v > 0) == (arcSide > 0)) << x << "," << y;
        inked += ink;
      }
    EXPECT_GT(inked, quarter ? 15 : 300);
  }
}

TEST_F(GdiDibTest, SetDIBitsToDeviceCopiesTheScansItHolds) {
  std::vector<BYTE> bits;
  Dib8 d = fourScans(bits);
  struct Case {
    int x, y, w, h, xSrc, ySrc;
    UINT start, lines;
    int answer;
    // Destination rows y + 0..3 painted from scans (or -1: untouched).
    int rowScan[6];
  } cases[] = {
      {1, 1, 4, 4, 0, 0, 0, 4, 4, {-1, 3, 2, 1, 0, -1}},
      {1, 1, 4, 2, 0, 0, 0, 4, 4, {-1, 1, 0, -1, -1, -1}},   // the two bottom scans
      {1, 1, 4, 2, 0, 2, 0, 4, 4, {-1, 3, 2, -1, -1, -1}},   // the two top scans
      {1, 1, 4, 4, 0, 0, 1, 2, 2, {-1, -1, 2, 1, -1, -1}},   // bits of scans 1 and 2 only
      {1, 1, 4, 4, 0, 0, 3, 9, 1, {-1, 3, -1, -1, -1, -1}},  // more lines asked than the DIB has
  };
  for (const Case& c : cases) {
    Surface s(6, 6);
    // The bits passed start at scan c.start.
    EXPECT_EQ(SetDIBitsToDevice(s.dc(), c.x, c.y, static_cast<DWORD>(c.w), static_cast<DWORD>(c.h), c.xSrc, c.ySrc,
                                c.start, c.lines, bits.data() + 4 * c.start, d.info(), DIB_RGB_COLORS),
              c.answer);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const int scan = c.rowScan[y];
        const bool painted = scan >= 0 && x >= c.x && x < c.x + c.w;
        EXPECT_EQ(s.at(x, y), painted ? kScanColour[scan] : 0xFFFFFFu) << c.start << " " << x << "," << y;
      }
  }
  Surface s(6, 6);
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 4, 4, 0, 0, 4, 1, bits.data(), d.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 4, 4, 0, 0, 0, 0, bits.data(), d.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 4, 4, 0, 0, 0, 4, nullptr, d.info(), DIB_RGB_COLORS), 0);
}

TEST_F(GdiDibTest, DibsBecomeDeviceBitmapsAndComeBackAsPackedBits) {
  std::vector<BYTE> bits;
  Dib8 d = fourScans(bits);
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateDIBitmap(screen, &d.h, CBM_INIT, bits.data(), d.info(), DIB_RGB_COLORS);
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // Packed rows: top row first, 32 bits per pixel (blue, green, red, 0).
  ASSERT_EQ(GetBitmapBits(b, 0, nullptr), 64);
  std::vector<BYTE> packed(64);
  ASSERT_EQ(GetBitmapBits(b, 64, packed.data()), 64);
  for (int y = 0; y < 4; ++y) {
    const uint32_t c = kScanColour[3 - y];
    for (int x = 0; x < 4; ++x) {
      const BYTE* p = packed.data() + 16 * y + 4 * x;
      EXPECT_EQ((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0], c) << x << "," << y;
    }
  }
  // Scan 2 alone set again from index 1 (red).
  const BYTE red[4] = {1, 1, 1, 1};
  EXPECT_EQ(SetDIBits(screen, b, 2, 1, red, d.info(), DIB_RGB_COLORS), 1);
  GetBitmapBits(b, 64, packed.data());
  EXPECT_EQ(packed[16 * 1 + 2], 255);  // row 1 from the top is scan 2
  EXPECT_EQ(packed[16 * 1 + 0], 0);
  // Written back whole, reversed.
  std::vector<BYTE> flipped(64);
  for (int y = 0; y < 4; ++y) std::memcpy(&flipped[16 * y], &packed[16 * (3 - y)], 16);
  EXPECT_EQ(SetBitmapBits(b, 64, flipped.data()), 64);
  std::vector<BYTE> again(64);
  GetBitmapBits(b, 64, again.data());
  EXPECT_EQ(again, flipped);
  DeleteObject(b);
  // Without CBM_INIT only the size; a memory context's first bitmap is
  // monochrome, and so is a bitmap made compatible with it.
  HDC mem = CreateCompatibleDC(nullptr);
  b = CreateDIBitmap(mem, &d.h, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(b, nullptr);
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 4);
  // Monochrome packed bits: one byte of each 16-bit row, 1 = white.
  const BYTE rows[8] = {0xA0, 0, 0x50, 0, 0xF0, 0, 0x00, 0};
  EXPECT_EQ(SetBitmapBits(b, 8, rows), 8);
  BYTE back[8] = {};
  EXPECT_EQ(GetBitmapBits(b, 8, back), 8);
  EXPECT_EQ(std::memcmp(back, rows, 8), 0);
  DeleteObject(b);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  BITMAPINFOHEADER bad = d.h;
  bad.biWidth = 0;
  EXPECT_EQ(CreateDIBitmap(nullptr, &bad, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
}

TEST_F(GdiDibTest, NearestPaletteEntries) {
  struct {
    WORD version, count;
    PALETTEENTRY e[3];
  } lp{0x300, 3, {{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 0, 0, 0}}};
  HPALETTE p = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(255, 255, 255)), 1u);
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(250, 10, 0)), 2u);
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(20, 20, 20)), 0u);
  EXPECT_TRUE(UnrealizeObject(p));
  DeleteObject(p);
  EXPECT_EQ(GetNearestPaletteIndex(p, 0), CLR_INVALID);
  EXPECT_FALSE(UnrealizeObject(p));
}

TEST_F(GdiDibTest, TurnedTextOnAnOpaqueBackgroundFillsItsTurnedCell) {
  // Escapement 900: the run goes up from (x, y), its cell to the right.
  Surface s(60, 90);
  HFONT f = CreateFont(-16, 0, 900, 900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(s.dc(), f);
  SetBkMode(s.dc(), OPAQUE);
  SetBkColor(s.dc(), RGB(255, 0, 0));
  SetTextColor(s.dc(), RGB(0, 0, 0));
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32(s.dc(), "Wing", 4, &ext));
  const int x = 20, y = 80;
  ASSERT_TRUE(TextOut(s.dc(), x, y, "Wing", 4));
  SelectObject(s.dc(), old);
  DeleteObject(f);
  int red = 0, black = 0;
  for (int py = 0; py < 90; ++py)
    for (int px = 0; px < 60; ++px) {
      const bool inCell = px >= x && px < x + ext.cy && py >= y - ext.cx && py < y;
      const uint32_t v = s.at(px, py);
      if (!inCell) {
        EXPECT_EQ(v, 0xFFFFFFu) << px << "," << py;
        continue;
      }
      EXPECT_TRUE(v == 0xFF0000u || v == 0) << px << "," << py;
      red += v == 0xFF0000u;
      black += v == 0;
    }
  EXPECT_EQ(red + black, ext.cx * ext.cy);
  EXPECT_GT(black, 40);
}
