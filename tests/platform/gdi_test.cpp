// Device contexts and palettes of the headless screen: contexts of the
// screen, of windows and in memory, device capabilities at each screen
// depth, logical, stock and system palettes, and refused handles.
#include <gtest/gtest.h>

#include <vector>

#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Each test sets up the headless screen, takes a context, and compares what the GDI calls answer
// with the values expected for that screen. A context stays tied to the device, so its answers
// follow the screen's size, depth and resolution. The fixture clears the window state around the
// test body, and the body gives back what it took before TearDown counts the remaining objects.
class GdiTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { plat_ResetWindows(); }
  void TearDown() override {
    // Count before resetting: plat_ResetWindows removes leftover contexts and palettes itself, so
    // a count taken after it would be 0 even when a test had leaked.
    EXPECT_EQ(plat_GdiObjectCount(), 0) << "contexts or palettes left behind";
    plat_ResetWindows();
  }
};

LRESULT quietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

struct Rgb {
  int r, g, b;
};

// Drops peFlags, so colour checks do not depend on the flags; the stock palette test checks those
// on their own.
Rgb rgb(const PALETTEENTRY& e) { return Rgb{e.peRed, e.peGreen, e.peBlue}; }

bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The Windows static colours in the order of the default palette.
const Rgb kStatic[20] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                         {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                         {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                         {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                         {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

}  // namespace

TEST_F(GdiTest, DefaultScreenIsTrueColourWithoutPalette) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The sizes in millimetres come from pixels and resolution: 1280 / 96 * 25.4 = 338.7, so 339,
  // and 1024 gives 270.9, so 271. ASPECTXY is the diagonal of the other two: sqrt(36 * 36 + 36 *
  // 36) = 50.9, so 51. An unknown index answers 0.
  struct Case {
    int index, value;
  } cases[] = {{HORZRES, 1280},     {VERTRES, 1024},     {BITSPIXEL, 32},  {PLANES, 1},
               {NUMCOLORS, -1},     {LOGPIXELSX, 96},    {LOGPIXELSY, 96}, {SIZEPALETTE, 0},
               {NUMRESERVED, 0},    {COLORRES, 24},      {ASPECTX, 36},    {ASPECTY, 36},
               {ASPECTXY, 51},      {TECHNOLOGY, DT_RASDISPLAY},           {HORZSIZE, 339},
               {VERTSIZE, 271},     {9999, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << "index " << c.index;
  // RASTERCAPS is a set of bits, so single bits are masked out instead of comparing the whole
  // value in the table above.
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
  PALETTEENTRY e[4];
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 4, e), 0u);  // no palette on this device
  // The full-screen client size equals the whole screen; nothing is taken off for a caption or a
  // taskbar.
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1024);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST_F(GdiTest, EightBitScreenHasSystemPaletteWithStaticColoursAtBothEnds) {
  plat_SetScreen(1024, 768, 8, 120);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 20);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
  EXPECT_EQ(GetDeviceCaps(dc, COLORRES), 18);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 768);

  // A null buffer asks for the size of the palette, and the count of 0 does not limit the answer.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 0, nullptr), 256u);
  std::vector<PALETTEENTRY> sys(256);
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys.data()), 256u);
  // The twenty static colours are split in halves: the first ten fill 0 to 9, the last ten 246 to
  // 255. For i = 3 the second check compares entry 249 with kStatic[13], pure red.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(rgb(sys[i]) == kStatic[i]) << i;
    EXPECT_TRUE(rgb(sys[246 + i]) == kStatic[10 + i]) << 246 + i;
  }
  // The 236 entries between the static halves are black, as no logical palette has been realized
  // here.
  for (int i = 10; i < 246; ++i) EXPECT_TRUE(rgb(sys[i]) == (Rgb{0, 0, 0})) << i;
  // A window read past the end is cut; a start past the end reads nothing.
  PALETTEENTRY tail[8];
  // From 250 there are 256 - 250 = 6 entries left, so tail[5] is entry 255, the white one.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 250, 8, tail), 6u);
  EXPECT_TRUE(rgb(tail[5]) == (Rgb{255, 255, 255}));
  EXPECT_EQ(GetSystemPaletteEntries(dc, 256, 8, tail), 0u);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST_F(GdiTest, ScreenSettingsOutOfRangeTakeDefaultsAndResetRestoresThem) {
  // All four arguments are unusable (zero width, negative height, a depth of 7, zero resolution),
  // and each falls back to its own default.
  plat_SetScreen(0, -5, 7, 0);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // The context was taken before this change and must still report the new resolution, so
  // capabilities are looked up when asked and not stored in the context.
  plat_SetScreenResolution(200, 100);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 200);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 100);
  // The aspect shrinks along the denser axis: 36 * 100 / 200 = 18. The diagonal is then sqrt(18 *
  // 18 + 36 * 36) = 40.2, so 40.
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTX), 18);  // pixels half as wide as high
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTY), 36);
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTXY), 40);
  ReleaseDC(nullptr, dc);
  plat_SetScreen(640, 480, 4, 72);
  dc = GetDC(nullptr);
  // Four bits give 2^4 = 16 colours, yet no palette: that depth is not a palette device here.
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
  ReleaseDC(nullptr, dc);
  plat_ResetGdi();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  ReleaseDC(nullptr, dc);
}

TEST_F(GdiTest, WindowAndMemoryContextsAnswerTheScreenDevice) {
  plat_SetScreen(800, 600, 8, 96);
  HWND w = plat_CreateWindow("Test", "t", quietProc, nullptr, 10, 10, 300, 200);
  ASSERT_NE(w, nullptr);
  HDC wdc = GetDC(w);
  ASSERT_NE(wdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(wdc, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(wdc, HORZRES), 800);  // the device's size, not the window's
  HDC mem = CreateCompatibleDC(wdc);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 8);
  // A null source stands for the screen, so this context needs no other one to copy from.
  HDC mem2 = CreateCompatibleDC(nullptr);
  ASSERT_NE(mem2, nullptr);
  EXPECT_NE(mem, mem2);
  PALETTEENTRY e;
  EXPECT_EQ(GetSystemPaletteEntries(mem, 255, 1, &e), 1u);
  EXPECT_TRUE(rgb(e) == (Rgb{255, 255, 255}));

  // Each kind goes back its own way.
  EXPECT_EQ(ReleaseDC(w, mem), 0);
  // The refused calls must leave wdc intact, because the matching ReleaseDC below still has to
  // succeed.
  EXPECT_FALSE(DeleteDC(wdc));
  EXPECT_EQ(ReleaseDC(nullptr, wdc), 0);  // not the screen's
  EXPECT_EQ(ReleaseDC(w, wdc), 1);
  EXPECT_EQ(ReleaseDC(w, wdc), 0);  // already released
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_TRUE(DeleteDC(mem2));
  EXPECT_FALSE(DeleteDC(mem));
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 0);  // a stale handle answers nothing

  DestroyWindow(w);
  // Cleared first, so that the error read below can only come from the failing GetDC.
  SetLastError(0);
  EXPECT_EQ(GetDC(w), nullptr);  // no longer a window
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(GdiTest, ForeignHandlesAreRefused) {
  HDC dc = GetDC(nullptr);
  // This handle is not given back, and TearDown still expects a count of 0, so stock objects are
  // not counted.
  HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  // A palette is no context and a context no palette; made-up values are neither.
  EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(pal), BITSPIXEL), 0);
  EXPECT_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(dc), 0, 0, nullptr), 0u);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc)));
  for (uintptr_t bogus : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0x10010}, ~uintptr_t{0}}) {
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(bogus), HORZRES), 0);
    // Null is swapped for 1 here, because a null source is a valid request for a screen context.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(bogus == 0 ? 1 : bogus)), nullptr);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(bogus)));
  }
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  EXPECT_EQ(GetStockObject(9), nullptr);  // an index that names no stock object
  EXPECT_EQ(GetStockObject(-1), nullptr);
  ReleaseDC(nullptr, dc);
}

TEST_F(GdiTest, StockPaletteHoldsTheTwentyStaticColoursAndSurvivesDeletion) {
  HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), stock);
  HPALETTE pal = static_cast<HPALETTE>(stock);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 20u);
  PALETTEENTRY e[32];
  // Asking for 32 entries yields the 20 that exist, so e needs no exact size.
  ASSERT_EQ(GetPaletteEntries(pal, 0, 32, e), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(rgb(e[i]) == kStatic[i]) << i;
    EXPECT_EQ(e[i].peFlags, 0) << i;
  }
  EXPECT_TRUE(DeleteObject(stock));  // harmless
  // Entry 19 is the last one; reading it shows that the deletion above reported success without
  // freeing the palette.
  EXPECT_EQ(GetPaletteEntries(pal, 19, 1, e), 1u);
  plat_ResetGdi();  // stock objects keep their handles
  EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), stock);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 20u);
}

TEST_F(GdiTest, LogicalPaletteKeepsItsEntriesUntilDeleted) {
  constexpr int n = 300;
  // LOGPALETTE already contains one entry, so the block needs room for n - 1 more behind it.
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + (n - 1) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = n;
  PALETTEENTRY* entries = lp->palPalEntry;
  // With 300 entries the values wrap in a byte: entry 299 has red 299 - 256 = 43. Neighbouring
  // entries differ, so a read from the wrong start shows up.
  for (int i = 0; i < n; ++i)
    entries[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i % 256),
                              PC_NOCOLLAPSE};
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, nullptr);
  // The palette holds its own copy.
  entries[0].peRed = 99;
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), static_cast<UINT>(n));
  PALETTEENTRY out[10];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 2, out), 2u);
  EXPECT_EQ(out[0].peRed, 0);
  EXPECT_EQ(out[1].peGreen, 3);
  EXPECT_EQ(out[1].peFlags, PC_NOCOLLAPSE);
  // Entries 295 to 299 are left, five of the ten asked for, and out[4] is entry 299.
  ASSERT_EQ(GetPaletteEntries(pal, 295, 10, out), 5u);
  EXPECT_EQ(out[4].peRed, static_cast<BYTE>(299));
  EXPECT_EQ(GetPaletteEntries(pal, 300, 1, out), 0u);
  EXPECT_EQ(plat_GdiObjectCount(), 1);
  EXPECT_TRUE(DeleteObject(pal));
  EXPECT_FALSE(DeleteObject(pal));
  EXPECT_EQ(GetPaletteEntries(pal, 0, 1, out), 0u);
}

TEST_F(GdiTest, ResetRemovesContextsAndPalettesOfATest) {
  LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE pal = CreatePalette(&lp);
  HDC dc = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(dc);
  // The palette, the screen context and the memory context count one each. They are left undeleted
  // on purpose, as the reset has to remove them.
  EXPECT_EQ(plat_GdiObjectCount(), 3);
  plat_ResetWindows();
  EXPECT_EQ(plat_GdiObjectCount(), 0);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 0);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
}
