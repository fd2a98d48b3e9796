// Resources compiled into this test program (tests/CMakeLists.txt, files in
// data/ made by ImageMagick): raw lookup by type and name, bitmaps of 1, 4
// and RLE8-coded 8 bits, icons and cursors with their masks and hot spots
// drawn through the clip, the standard icons and cursors, and damaged
// resources refused.
#include <cstring>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;

namespace {

HMODULE self() { return GetModuleHandle(nullptr); }

std::string dataFile(const char* name) { return tarvex::test::readFile(std::string(TARVEX_TEST_DATA) + "/" + name); }

// The pixels of a bitmap, read through a memory context.
std::vector<uint32_t> pixelsOf(HBITMAP bmp, int& w, int& h) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  const uint32_t* p = plat_DcPixels(dc, &w, &h);
  std::vector<uint32_t> v(p, p + static_cast<size_t>(w) * h);
  SelectObject(dc, old);
  DeleteDC(dc);
  return v;
}

}  // namespace

class GdiResourceTest : public DrawTest {};

TEST_F(GdiResourceTest, TheProgramsTableIsFoundByModuleTypeAndName) {
  ASSERT_NE(self(), nullptr);
  // Raw data comes back byte for byte; a bitmap without its file header.
  const std::string splash = dataFile("colour8.bmp");
  const std::string paste = dataFile("paste.bmp");
  ASSERT_FALSE(splash.empty());
  struct Case {
    HMODULE module;
    const char* name;
    const char* type;
    std::string bytes;
  } cases[] = {
      {self(), "SPLASH_BMP", RT_RCDATA, splash},
      {nullptr, "splash_bmp", RT_RCDATA, splash},  // null: the program; names ignore case
      {self(), "PASTE_BMP", RT_BITMAP, paste.substr(14)},
      {self(), "#300", RT_BITMAP, dataFile("colour8rle.bmp").substr(14)},
      {self(), MAKEINTRESOURCE(300), RT_BITMAP, dataFile("colour8rle.bmp").substr(14)},
      {self(), "SPLASH_BMP", RT_BITMAP, ""},  // wrong type
      {self(), "NOSUCH", RT_RCDATA, ""},
      {self(), MAKEINTRESOURCE(301), RT_BITMAP, ""},
  };
  for (const Case& c : cases) {
    const std::string what = IS_INTRESOURCE(c.name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(c.name)) : c.name;
    HRSRC r = FindResource(c.module, c.name, c.type);
    if (c.bytes.empty()) {
      EXPECT_EQ(r, nullptr) << what;
      continue;
    }
    ASSERT_NE(r, nullptr) << what;
    ASSERT_EQ(SizeofResource(c.module, r), c.bytes.size()) << what;
    const void* p = LockResource(LoadResource(c.module, r));
    ASSERT_NE(p, nullptr) << what;
    EXPECT_EQ(std::memcmp(p, c.bytes.data(), c.bytes.size()), 0) << what;
  }
}

TEST_F(GdiResourceTest, BitmapsKeepTheirPixels) {
  const uint32_t R = 0xFF0000, B = 0x0000FF, G = 0x00FF00, W = 0xFFFFFF, K = 0;
  const std::vector<uint32_t> colours = {R, R, R, R, R, R, B, R, R, R, R, R, R, R, G};
  std::vector<uint32_t> diagonal(64, W);
  for (int i = 0; i < 8; ++i) diagonal[static_cast<size_t>(i) * 9] = K;
  struct Case {
    const char* name;
    int bits;  // of the device bitmap made
    int w, h;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"PASTE_BMP", 1, 8, 8, diagonal},
      {"COLOUR_BMP", 32, 5, 3, colours},       // 4 bits per pixel
      {MAKEINTRESOURCE(300), 32, 5, 3, colours},  // 8 bits, RLE8
  };
  for (const Case& c : cases) {
    HBITMAP b = LoadBitmap(self(), c.name);
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(b, w, h), c.pixels);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    DeleteObject(b);
  }
  EXPECT_EQ(LoadBitmap(self(), "NOSUCH"), nullptr);
  EXPECT_EQ(LoadBitmap(nullptr, "PASTE_BMP"), nullptr);
}

TEST_F(GdiResourceTest, AMonochromeBitmapResourceMakesAPatternBrush) {
  // 0 bits take the text colour, 1 bits the background colour.
  Surface s(8, 8);
  SetTextColor(s.dc(), RGB(255, 0, 0));
  HBITMAP b = LoadBitmap(self(), "PASTE_BMP");
  {
    Use brush(s.dc(), CreatePatternBrush(b));
    Use pen(s.dc(), GetStockObject(NULL_PEN));
    Rectangle(s.dc(), 0, 0, 9, 9);
  }
  DeleteObject(b);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.at(x, y), x == y ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
}

TEST_F(GdiResourceTest, IconsAndCursorsAreSharedWithTheirHotSpots) {
  HICON a = LoadIcon(self(), "ANNOTN_ICON");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadIcon(self(), "annotn_icon"), a);
  HICON b = LoadIcon(self(), MAKEINTRESOURCE(101));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(DestroyIcon(a));
  EXPECT_EQ(LoadIcon(self(), "ANNOTN_ICON"), a);  // still there
  HCURSOR c = LoadCursor(self(), "QueryHelp");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(LoadCursor(self(), "ANNOTN_ICON"), nullptr);  // an icon is no cursor
  EXPECT_EQ(LoadIcon(self(), "NOSUCH"), nullptr);
  struct Case {
    HICON icon;
    BOOL isIcon;
    DWORD hotX, hotY;
  } cases[] = {
      {a, TRUE, 16, 16},
      {c, FALSE, 2, 3},
      {LoadCursor(nullptr, IDC_ARROW), FALSE, 0, 0},
      {LoadCursor(nullptr, IDC_CROSS), FALSE, 16, 16},
      {LoadIcon(nullptr, IDI_APPLICATION), TRUE, 16, 16},
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(k.icon, &info));
    EXPECT_EQ(info.fIcon, k.isIcon);
    EXPECT_EQ(info.xHotspot, k.hotX);
    EXPECT_EQ(info.yHotspot, k.hotY);
    BITMAP bm{};
    ASSERT_EQ(GetObject(info.hbmMask, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  }
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(LoadCursor(nullptr, "ARROW"), nullptr);
}

TEST_F(GdiResourceTest, DrawIconLeavesWhatItsMaskKeeps) {
  // The icon: a red square over [8, 24) of 32 x 32, the rest clear. Drawn at
  // (2, 1) over grey, clipped to x < 20.
  Surface s(40, 40);
  RECT all{0, 0, 40, 40};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(s.dc(), &all, grey);
  DeleteObject(grey);
  IntersectClipRect(s.dc(), 0, 0, 20, 40);
  ASSERT_TRUE(DrawIcon(s.dc(), 2, 1, LoadIcon(self(), "ANNOTN_ICON")));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool red = x >= 10 && x < 20 && y >= 9 && y < 25;
      ASSERT_EQ(s.at(x, y), red ? 0xFF0000u : 0x808080u) << x << "," << y;
    }
  // The cursor: a black 4 x 4 corner.
  SelectClipRgn(s.dc(), nullptr);
  FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(DrawIcon(s.dc(), 5, 6, LoadCursor(self(), "QueryHelp")));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool ink = x >= 5 && x < 9 && y >= 6 && y < 10;
      ASSERT_EQ(s.at(x, y), ink ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  EXPECT_FALSE(DrawIcon(s.dc(), 0, 0, nullptr));
}

TEST_F(GdiResourceTest, DamagedResourcesAreRefused) {
  // A second table of this module, with resources cut or lying about
  // their size.
  const std::string bmp = dataFile("colour8.bmp").substr(14);
  const std::string rle = dataFile("colour8rle.bmp").substr(14);
  const std::string ico = dataFile("icon.ico");
  auto patched = [](std::string s, size_t at, uint32_t v) {
    char le[4];
    for (int i = 0; i < 4; ++i) le[i] = static_cast<char>((v >> (8 * i)) & 255u);
    return s.replace(at, 4, le, 4);
  };
  struct Case {
    const char* name;
    WORD type;
    std::string bytes;
  } cases[] = {
      {"CUT_HEADER", 2, bmp.substr(0, 30)},
      {"CUT_ROWS", 2, bmp.substr(0, bmp.size() - 1)},
      {"HUGE_HEADER", 2, patched(bmp, 0, 0x7FFFFFFF)},
      {"WIDE", 2, patched(bmp, 4, 0x7FFFFFFF)},
      {"NO_WIDTH", 2, patched(bmp, 4, 0)},
      {"TOO_MANY_COLOURS", 2, patched(bmp, 32, 1000)},
      {"CUT_TABLE", 2, bmp.substr(0, 44)},
      {"ICON_CUT", 14, ico.substr(0, 30)},
      {"ICON_COUNT", 14, patched(ico, 4, 0xFFFF)},
      {"ICON_OFFSET", 14, patched(patched(ico, 6 + 12, 0x7FFFFFF0), 6 + 16 + 12, 0xFFFFFFF0)},
      {"ICON_EMPTY", 14, ico.substr(0, 6)},
  };
  std::vector<PLAT_RESOURCE> entries;
  for (const Case& c : cases)
    entries.push_back(PLAT_RESOURCE{c.type, c.name, 0, reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()});
  // RLE8 data that runs past its rows and ends without its end code still
  // gives a bitmap, its runs cut to the rows.
  std::string runaway = rle.substr(0, 40 + 4 * 256);
  runaway += std::string("\xFF\x01\x00\x02\x05\x09\x00\x05\x01\x02", 10);
  entries.push_back(PLAT_RESOURCE{2, "RUNAWAY", 0, reinterpret_cast<const BYTE*>(runaway.data()), runaway.size()});
  // The table lives in this program's data, which names its module.
  static PLAT_RESOURCE_TABLE table;
  table = PLAT_RESOURCE_TABLE{entries.data(), entries.size()};
  ASSERT_TRUE(plat_RegisterResources(&table));
  for (const Case& c : cases) {
    if (c.type == 2)
      EXPECT_EQ(LoadBitmap(self(), c.name), nullptr) << c.name;
    else
      EXPECT_EQ(LoadIcon(self(), c.name), nullptr) << c.name;
  }
  HBITMAP b = LoadBitmap(self(), "RUNAWAY");
  ASSERT_NE(b, nullptr);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = pixelsOf(b, w, h);
  // The bottom row (stored first) holds 5 pixels of entry 1, the rest of
  // the run of 255 dropped; the delta then moves past the last row. The
  // rows not reached keep entry 0.
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  auto entry = [&rle](int i) {
    const auto* q = reinterpret_cast<const BYTE*>(rle.data()) + 40 + 4 * i;
    return (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px[static_cast<size_t>(y) * 5 + x], entry(y == 2 ? 1 : 0)) << x << "," << y;
  DeleteObject(b);
  plat_UnregisterResources(&table);
  EXPECT_EQ(FindResource(self(), "RUNAWAY", RT_BITMAP), nullptr);
  EXPECT_NE(FindResource(self(), "PASTE_BMP", RT_BITMAP), nullptr);  // the compiled table stays
}
