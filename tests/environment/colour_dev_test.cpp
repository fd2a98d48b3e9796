// Colour tables and the screen's palettes: logical palettes made from
// tables, tables read from the system palette of an 8-bit screen (through a
// context or a window), and the default palette read from the stock palette.
#include <gtest/gtest.h>

#include <vector>

#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class ColourDevTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { plat_ResetWindows(); }
  void TearDown() override {
    EXPECT_EQ(plat_GdiObjectCount(), 0) << "contexts or palettes left behind";
    plat_ResetWindows();
  }
};

uint32_t colourDevBgr(int blue, int red, int green, uint32_t flags = 0) {
  return static_cast<uint32_t>(blue) | static_cast<uint32_t>(red) << 8 | static_cast<uint32_t>(green) << 16 | flags;
}

LRESULT quietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

std::vector<PALETTEENTRY> entriesOf(HPALETTE pal) {
  std::vector<PALETTEENTRY> e(GetPaletteEntries(pal, 0, 0, nullptr));
  if (!e.empty()) {
    EXPECT_EQ(GetPaletteEntries(pal, 0, static_cast<UINT>(e.size()), e.data()), e.size());
  }
  return e;
}

}  // namespace

TEST_F(ColourDevTest, LogicalPaletteTakesRedGreenBlueOfEachColour) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 200; ++i) QEL_CLOR_AddUniqueColour(t, colourDevBgr(i, 255 - i, (i * 7) & 255, 0x01000000u));
  HPALETTE pal = QEL_GetPaletteWIN(t);
  ASSERT_NE(pal, nullptr);
  std::vector<PALETTEENTRY> e = entriesOf(pal);
  ASSERT_EQ(e.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(e[i].peRed, 255 - i) << i;
    EXPECT_EQ(e[i].peGreen, (i * 7) & 255) << i;
    EXPECT_EQ(e[i].peBlue, i) << i;
    EXPECT_EQ(e[i].peFlags, PC_NOCOLLAPSE) << i;
  }
  EXPECT_TRUE(DeleteObject(pal));

  // All 256 colours fit; more, a negative count or missing colours do not.
  for (int i = 200; i < 256; ++i) QEL_CLOR_AddUniqueColour(t, colourDevBgr(i, 0, 0));
  pal = QEL_GetPaletteWIN(t);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 256u);
  DeleteObject(pal);
  t->colourCount = 257;
  EXPECT_EQ(QEL_GetPaletteWIN(t), nullptr);
  t->colourCount = -1;
  EXPECT_EQ(QEL_GetPaletteWIN(t), nullptr);
  t->colourCount = 0;
  pal = QEL_GetPaletteWIN(t);  // an empty table gives an empty palette
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
  DeleteObject(pal);
  QEL_CLOR_Free(t);
  EXPECT_EQ(QEL_GetPaletteWIN(nullptr), nullptr);
  ColourTable* rgb = QEL_CLOR_Alloc(65536);
  rgb->colourCount = 3;  // claims colours but has no array
  EXPECT_EQ(QEL_GetPaletteWIN(rgb), nullptr);
  QEL_CLOR_Free(rgb);
}

TEST_F(ColourDevTest, EightBitScreenPaletteReadThroughAContext) {
  plat_SetScreen(1024, 768, 8, 96);
  HDC dc = GetDC(nullptr);
  GuiRef ref{dc, nullptr, 0, 0};
  ColourTable* t = QEL_GetPaletteFromGUI(&ref, 256);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bitsPerPixel, 8);
  ASSERT_EQ(t->colourCount, 256);
  // The static colours at both ends, every colour kept in combinations.
  EXPECT_EQ(t->colours[0], colourDevBgr(0, 0, 0, 0x01000000u));
  EXPECT_EQ(t->colours[1], colourDevBgr(0, 128, 0, 0x01000000u));
  EXPECT_EQ(t->colours[9], colourDevBgr(240, 166, 202, 0x01000000u));
  EXPECT_EQ(t->colours[246], colourDevBgr(240, 255, 251, 0x01000000u));
  EXPECT_EQ(t->colours[249], colourDevBgr(0, 255, 0, 0x01000000u));
  EXPECT_EQ(t->colours[255], colourDevBgr(255, 255, 255, 0x01000000u));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t->colours[i] & 0xFF000000u, 0x01000000u) << i;
  QEL_CLOR_Free(t);

  // The largest count cuts the table; the context stays the caller's.
  t = QEL_GetPaletteFromGUI(&ref, 16);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->colourCount, 16);
  EXPECT_EQ(t->colours[8], colourDevBgr(192, 192, 220, 0x01000000u));
  QEL_CLOR_Free(t);
  t = QEL_GetPaletteFromGUI(&ref, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bitsPerPixel, 1);
  EXPECT_EQ(t->colourCount, 2);
  QEL_CLOR_Free(t);
  t = QEL_GetPaletteFromGUI(&ref, -5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->colourCount, 0);
  QEL_CLOR_Free(t);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);  // still valid
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST_F(ColourDevTest, WindowPaletteReadThroughAContextGotAndReleased) {
  plat_SetScreen(800, 600, 8, 96);
  HWND w = plat_CreateWindow("Doc", "d", quietProc, nullptr, 0, 0, 400, 300);
  ASSERT_NE(w, nullptr);
  GuiRef ref{nullptr, w, 0, 0};
  ColourTable* t = QEL_GetPaletteFromGUI(&ref, 300);  // no more than the device has
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->colourCount, 256);
  EXPECT_EQ(t->colours[254], colourDevBgr(255, 0, 255, 0x01000000u));
  EXPECT_EQ(plat_GdiObjectCount(), 0);  // the window's context went back
  // Combined with a table of other colours, the screen's colours all stay.
  ColourTable* other = QEL_CLOR_Alloc(256);
  for (int i = 0; i < 100; ++i) QEL_CLOR_AddUniqueColour(other, colourDevBgr(i * 2, 50 + i, 255 - i));
  ColourTable* c = QEL_CLOR_Combine(t, other, 256);
  ASSERT_NE(c, nullptr);
  int kept = 0;
  for (int i = 0; i < c->colourCount; ++i) kept += (c->colours[i] & 0x01000000u) ? 1 : 0;
  EXPECT_EQ(kept, 20);  // the static colours; the black between them is one of them
  EXPECT_GE(c->colourCount, 100);
  QEL_CLOR_Free(c);
  QEL_CLOR_Free(other);
  QEL_CLOR_Free(t);
  DestroyWindow(w);
}

TEST_F(ColourDevTest, NoPaletteOnATrueColourScreenAndNothingWithoutAWindow) {
  HWND w = plat_CreateWindow("Doc", "d", quietProc, nullptr, 0, 0, 100, 100);
  GuiRef ref{nullptr, w, 0, 0};
  ColourTable* t = QEL_GetPaletteFromGUI(&ref, 256);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->colourCount, 0);
  QEL_CLOR_Free(t);
  DestroyWindow(w);
  EXPECT_EQ(QEL_GetPaletteFromGUI(&ref, 256), nullptr);  // window gone
  GuiRef none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(QEL_GetPaletteFromGUI(&none, 256), nullptr);
  EXPECT_EQ(QEL_GetPaletteFromGUI(nullptr, 256), nullptr);
}

TEST_F(ColourDevTest, DefaultPaletteFollowsTheStockPalette) {
  HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  std::vector<PALETTEENTRY> e = entriesOf(stock);
  ColourTable* t = QEL_CLOR_GetDefaultPalette();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(static_cast<size_t>(t->colourCount), e.size());
  for (size_t i = 0; i < e.size(); ++i)
    EXPECT_EQ(t->colours[i], colourDevBgr(e[i].peBlue, e[i].peRed, e[i].peGreen, 0x01000000u)) << i;
  // Its palette round-trips through the stock palette's colours.
  HPALETTE pal = QEL_GetPaletteWIN(t);
  std::vector<PALETTEENTRY> back = entriesOf(pal);
  ASSERT_EQ(back.size(), e.size());
  for (size_t i = 0; i < e.size(); ++i)
    EXPECT_TRUE(back[i].peRed == e[i].peRed && back[i].peGreen == e[i].peGreen && back[i].peBlue == e[i].peBlue);
  DeleteObject(pal);
  QEL_CLOR_Free(t);
}
