// The common palette and the bitmap helpers: no palette on a true-colour
// screen; on 256 and 16 colours the entries and every entry of the
// nearest-colour table against an independent Python search; headers,
// colour counts and tables; a device bitmap read back as a packed DIB and
// checked by ImageMagick.
#include <cstring>
#include <string>
#include <vector>

#include "commonui_fixture.h"
#include "tarvex36.h"

namespace {

// Exercises one palette that the DIB functions keep for the whole process, and helpers that fill
// or measure bitmap headers in plain memory. A palette test picks the screen depth with
// plat_SetScreen, then creates the palette, then reads it through the getters; the depth has to be
// set first because creation depends on it. Expected colours come from a script's output, which
// reference() cuts into entries and a table. The fixture destroys the palette before and after
// each test, so none sees another's.
class PaletteTest : public CommonUiTest {
 protected:
  // A create call answers the handle that already exists. A palette left from before would
  // therefore hide the screen depth that the test sets.
  void SetUp() override {
    CommonUiTest::SetUp();
    DIB_DestroyTheCommonPalette();
  }
  void TearDown() override {
    DIB_DestroyTheCommonPalette();
    plat_ResetGdi();
    CommonUiTest::TearDown();
  }

  // The reference palette (first line) and table (second line).
  struct Reference {
    std::vector<std::string> entries;
    // Two hex digits for each of the 32768 colours of 15 bits, so 65536 characters in all; colour
    // 3 stands at characters 6 and 7.
    std::string table;
  };
  // The argument is handed to the script, and nullptr passes none. When the script fails the
  // result is empty, which the size checks of the callers turn into a test failure.
  static Reference reference(const char* arg) {
    std::vector<std::string> argv = {tarvex::test::kPython, TARVEX_TEST_DATA "/nearest_palette.py"};
    if (arg != nullptr) argv.push_back(arg);
    const auto r = tarvex::test::runTool(argv);
    Reference ref;
    if (r.status != 0) return ref;
    const size_t nl = r.out.find('\n');
    std::string first = r.out.substr(0, nl);
    for (size_t at = 0; at < first.size(); at += 7) ref.entries.push_back(first.substr(at, 6));
    ref.table = r.out.substr(nl + 1, 65536);
    return ref;
  }
  static std::string hex(const PALETTEENTRY& e) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", e.peRed, e.peGreen, e.peBlue);
    return buf;
  }
};

TEST_F(PaletteTest, TrueColourScreenHasNone) {
  // The answer is a marker of its own and no usable palette. The getters answer nullptr instead,
  // so a caller of the create function has to test for both.
  EXPECT_EQ(DIB_CreateTheCommonPalette(), DIB_NO_COMMON_PALETTE);
  EXPECT_EQ(DIB_GetTheCommonPaletteHandle(), nullptr);
  EXPECT_EQ(DIB_GetTheCommonPaletteLOGPALETTE(), nullptr);
  EXPECT_EQ(DIB_GetTheCommonPalette15to8Table(), nullptr);
}

TEST_F(PaletteTest, TwoHundredFiftySixColoursMatchTheNearestSearch) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  plat_SetScreen(1280, 1024, 8, 96);
  HPALETTE pal = DIB_CreateTheCommonPalette();
  ASSERT_NE(pal, nullptr);
  ASSERT_NE(pal, DIB_NO_COMMON_PALETTE);
  EXPECT_EQ(DIB_CreateTheCommonPalette(), pal) << "a second create answers the same handle";
  EXPECT_EQ(DIB_GetTheCommonPaletteHandle(), pal);
  const LOGPALETTE* log = DIB_GetTheCommonPaletteLOGPALETTE();
  const uint8_t* table = DIB_GetTheCommonPalette15to8Table();
  ASSERT_NE(log, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(log->palVersion, 0x300);
  ASSERT_EQ(log->palNumEntries, DIB_COMMON_ENTRIES);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), static_cast<UINT>(DIB_COMMON_ENTRIES));

  // The edge cases: black to black; (248, 248, 248) to grey 245 (entry
  // 247), nearer than white (entry 215).
  EXPECT_EQ(table[0], 0);
  // Each channel has 5 bits and is scaled by 8, so 31 becomes 248. That is 3 away from 245 but 7
  // away from 255, and the grey wins over white.
  EXPECT_EQ(table[0x7FFF], 247);
  EXPECT_EQ(hex(log->palPalEntry[247]), "f5f5f5");
  EXPECT_EQ(hex(log->palPalEntry[215]), "ffffff");

  const Reference ref = reference(nullptr);
  ASSERT_EQ(ref.entries.size(), static_cast<size_t>(DIB_COMMON_ENTRIES));
  ASSERT_EQ(ref.table.size(), 65536u);
  for (int i = 0; i < DIB_COMMON_ENTRIES; ++i) {
    EXPECT_EQ(hex(log->palPalEntry[i]), ref.entries[i]) << "entry " << i;
    EXPECT_EQ(log->palPalEntry[i].peFlags, 0);
  }
  int wrong = 0;
  for (int c = 0; c < DIB_15TO8_SIZE; ++c) {
    const int want = std::stoi(ref.table.substr(static_cast<size_t>(c) * 2, 2), nullptr, 16);
    if (table[c] != want && ++wrong <= 5) ADD_FAILURE() << "colour " << c << ": " << int(table[c]) << " not " << want;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PaletteTest, SixteenColourScreenTakesTheElementColours) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  plat_SetScreen(1280, 1024, 4, 96);
  ASSERT_NE(DIB_CreateTheCommonPalette(), nullptr);
  const LOGPALETTE* log = DIB_GetTheCommonPaletteLOGPALETTE();
  ASSERT_EQ(log->palNumEntries, 16);
  const Reference ref = reference("16");
  ASSERT_EQ(ref.entries.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(hex(log->palPalEntry[i]), ref.entries[i]) << "entry " << i;
  const uint8_t* table = DIB_GetTheCommonPalette15to8Table();
  for (int c = 0; c < DIB_15TO8_SIZE; ++c)
    ASSERT_EQ(table[c], std::stoi(ref.table.substr(static_cast<size_t>(c) * 2, 2), nullptr, 16)) << c;
}

TEST_F(PaletteTest, DestroyForgetsEverything) {
  plat_SetScreen(1280, 1024, 8, 96);
  ASSERT_NE(DIB_CreateTheCommonPalette(), nullptr);
  // Counted while the palette is alive, so that a difference of exactly one shows its deletion.
  const int objects = plat_GdiObjectCount();
  EXPECT_EQ(DIB_DestroyTheCommonPalette(), 0);
  EXPECT_EQ(plat_GdiObjectCount(), objects - 1) << "the palette is deleted";
  EXPECT_EQ(DIB_GetTheCommonPaletteHandle(), nullptr);
  EXPECT_EQ(DIB_GetTheCommonPaletteLOGPALETTE(), nullptr);
  EXPECT_EQ(DIB_GetTheCommonPalette15to8Table(), nullptr);
  EXPECT_EQ(DIB_DestroyTheCommonPalette(), 0) << "twice is harmless";
}

struct NumColoursCase {
  uint32_t headerSize;
  uint16_t bits;
  uint32_t used;
  uint32_t colours;
  uint32_t tableBytes;
};

TEST_F(PaletteTest, ColourCountsAndTableSizes) {
  // Header size 40 goes with table entries of 4 bytes, size 12 with entries of 3: 16 colours take
  // 64 or 48 bytes. A nonzero used count replaces the one that follows from the depth, so 17 at 8
  // bits gives 68 bytes, and 5 at 24 bits gives a table of 20 bytes where there would be none.
  const NumColoursCase cases[] = {
      {40, 1, 0, 2, 8},     {40, 4, 0, 16, 64},  {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0},
      {40, 32, 0, 0, 0},    {40, 8, 17, 17, 68}, {40, 24, 5, 5, 20},    {12, 1, 0, 2, 6},
      {12, 4, 0, 16, 48},   {12, 8, 0, 256, 768}, {12, 24, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> h(64 + 1024, 0);
    std::memcpy(h.data(), &c.headerSize, 4);
    if (c.headerSize == 40) {
      // The field offsets depend on the header: the depth is at 14 in the long one and at 10 in
      // the short one, which has no used count at all.
      std::memcpy(h.data() + 14, &c.bits, 2);
      std::memcpy(h.data() + 32, &c.used, 4);
    } else {
      std::memcpy(h.data() + 10, &c.bits, 2);
    }
    EXPECT_EQ(DIB_DIBNumColors(h.data()), c.colours) << c.headerSize << "/" << c.bits << "/" << c.used;
    EXPECT_EQ(DIB_PaletteSize(h.data()), c.tableBytes) << c.headerSize << "/" << c.bits;
    EXPECT_EQ(DIB_FindDIBBits(h.data()), h.data() + c.headerSize + c.tableBytes);
  }
  EXPECT_EQ(DIB_DIBNumColors(nullptr), 0u);
  EXPECT_EQ(DIB_FindDIBBits(nullptr), nullptr);
}

TEST_F(PaletteTest, RampsAndTables) {
  RGBQUAD q[5] = {};
  DIB_SetGrayscalePalette(q, 0xFFFFFF, 0x000000, 5, DIB_RAMP_FULL);
  // Four steps from 255 to 0 give 191.25, 127.5 and 63.75 in between; the values are rounded, not
  // cut off, hence 128 and 64.
  const int full[5] = {255, 191, 128, 64, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(q[i].rgbRed, full[i]) << i;
    EXPECT_EQ(q[i].rgbGreen, full[i]) << i;
    EXPECT_EQ(q[i].rgbBlue, full[i]) << i;
  }
  // The ramp begins at a third of the full value, 255 / 3 = 85, instead of at black. The channels
  // that are 0 in both colours stay 0.
  DIB_SetGrayscalePalette(q, 0x000000, 0xFF0000, 2, DIB_RAMP_FROM_THIRD);  // red only
  EXPECT_EQ(q[0].rgbRed, 85);
  EXPECT_EQ(q[1].rgbRed, 255);
  EXPECT_EQ(q[1].rgbGreen, 0);
  DIB_SetGrayscalePalette(q, 0x000000, 0x0000FF, 2, DIB_RAMP_TO_THIRD);  // blue, from the far end
  EXPECT_EQ(q[0].rgbBlue, 170);
  EXPECT_EQ(q[1].rgbBlue, 0);

  // The bytes are not in the order of an RGBQUAD: green lies above red and red above blue. The
  // copy has to sort them, which one pure colour per entry makes visible.
  PaletteColour colours[3] = {0x00FF0000u /* green */, 0x0000FF00u /* red */, 0x000000FFu /* blue */};
  ColourTable t{};
  t.bitsPerPixel = 8;
  t.colourCount = 3;
  t.colours = colours;
  BITMAPINFO* info = DIB_AllocInitBitInfo(7, 3, 8);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biSize, 40u);
  EXPECT_EQ(info->bmiHeader.biWidth, 7);
  EXPECT_EQ(info->bmiHeader.biHeight, 3);
  EXPECT_EQ(info->bmiHeader.biPlanes, 1);
  EXPECT_EQ(info->bmiHeader.biBitCount, 8);
  ASSERT_EQ(DIB_CopyCLORPalettetoBitInfoPalette(info, &t), 0);
  EXPECT_EQ(info->bmiHeader.biClrUsed, 3u);
  EXPECT_EQ(info->bmiHeader.biClrImportant, 3u);
  EXPECT_EQ(info->bmiColors[0].rgbGreen, 255);
  EXPECT_EQ(info->bmiColors[1].rgbRed, 255);
  EXPECT_EQ(info->bmiColors[2].rgbBlue, 255);
  // Counts of 0 and 257 are refused; a table for 8 bits per pixel has room for 256 entries.
  t.colourCount = 0;
  EXPECT_EQ(DIB_CopyCLORPalettetoBitInfoPalette(info, &t), -1);
  t.colourCount = 257;
  EXPECT_EQ(DIB_CopyCLORPalettetoBitInfoPalette(info, &t), -1);
  RMM_Free(info);
}

TEST_F(PaletteTest, HeadersWithTheirTables) {
  struct Case {
    const char* what;
    int32_t bits;
    bool table, common, grey, sixteen, invert;
    WORD depth;
    DWORD used;
    uint32_t first;  // first entry, 0xRRGGBB
  };
  // The depth asked for is not always the depth given: sixteen greys asked at 4 bits come back at
  // 8 bits with 16 entries. The grey ramp has 64 entries, the plain one 256. In the last row SetUp
  // has destroyed the common palette, so the ramp of 256 takes its place.
  const Case cases[] = {
      {"two colours", 1, false, false, false, false, false, 1, 2, 0xFFFFFF},
      {"two colours inverted", 1, false, false, false, false, true, 1, 2, 0x0000FF},
      {"true colour", 24, false, false, false, false, false, 24, 0, 0},
      {"grey ramp", 8, false, false, true, false, false, 8, 64, 0xFFFFFF},
      {"sixteen greys", 4, false, false, false, true, false, 8, 16, 0xFFFFFF},
      {"copied table", 8, true, false, false, false, false, 8, 3, 0x00FF00},
      {"ramp of 256", 8, false, false, false, false, false, 8, 256, 0xFFFFFF},
      {"common palette asked, none made", 8, false, true, false, false, false, 8, 256, 0xFFFFFF},
  };
  PaletteColour colours[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  ColourTable t{};
  t.colourCount = 3;
  t.colours = colours;
  for (const auto& c : cases) {
    BITMAPINFO* info = DIB_AllocInitBitInfoWithPalette(10, 4, c.bits, c.table ? &t : nullptr, c.common, c.grey,
                                                       c.sixteen, c.invert, 0x0000FF);
    ASSERT_NE(info, nullptr) << c.what;
    EXPECT_EQ(info->bmiHeader.biBitCount, c.depth) << c.what;
    EXPECT_EQ(info->bmiHeader.biClrUsed, c.used) << c.what;
    if (c.used != 0) {
      const RGBQUAD& q = info->bmiColors[0];
      EXPECT_EQ((uint32_t{q.rgbRed} << 16) | (q.rgbGreen << 8) | q.rgbBlue, c.first) << c.what;
      const RGBQUAD& last = info->bmiColors[c.used - 1];
      if (!c.table && c.bits != 1) {
        EXPECT_EQ(last.rgbBlue, 255) << c.what << ": the ramp ends at the colour";
      }
    }
    RMM_Free(info);
  }
  plat_SetScreen(1280, 1024, 8, 96);
  ASSERT_NE(DIB_CreateTheCommonPalette(), nullptr);
  // One bit is asked for, but once the common palette exists it decides: the header gets 8 bits
  // and the whole palette. Entry 247 is the grey 245 again.
  BITMAPINFO* info = DIB_AllocInitBitInfoWithPalette(10, 4, 1, nullptr, 1, 0, 0, 0, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bmiHeader.biBitCount, 8);
  EXPECT_EQ(info->bmiHeader.biClrUsed, static_cast<DWORD>(DIB_COMMON_ENTRIES));
  EXPECT_EQ(info->bmiColors[247].rgbRed, 245);
  RMM_Free(info);
}

// A device bitmap as a packed DIB, written as a .bmp file and read back by
// ImageMagick.
TEST_F(PaletteTest, BitmapToDibReadsTheBitmap) {
  struct Case {
    int bits;
    WORD depth;
  };
  for (const Case c : {Case{1, 1}, Case{32, 24}}) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The screen's context is passed and not the memory one, because a new memory context holds a
    // monochrome bitmap and would give another of that kind.
    HBITMAP bmp = c.bits == 1 ? CreateBitmap(13, 5, 1, 1, nullptr) : CreateCompatibleBitmap(screen, 13, 5);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all = {0, 0, 13, 5};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Two pixels off the centre, one of them in the last corner, so that swapped rows, mirrored
    // columns or a wrong row length move at least one of them.
    SetPixel(mem, 2, 1, RGB(0, 0, 0));
    SetPixel(mem, 12, 4, RGB(0, 0, 0));
    // The bitmap has to leave the context first, since GDI does not read the bits of a bitmap that
    // is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    HGLOBAL block = DIB_BitmapToDIB(bmp, nullptr);
    ASSERT_NE(block, nullptr) << c.bits;
    auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
    EXPECT_EQ(info->bmiHeader.biBitCount, c.depth);
    // Rows are padded to four bytes: 13 pixels take 4 bytes at 1 bit and 40 bytes at 24 bits, so
    // five rows make 20 or 200.
    const uint32_t stride = ((13u * c.depth + 31) / 32) * 4;
    EXPECT_EQ(info->bmiHeader.biSizeImage, stride * 5);
    const size_t dibBytes = 40 + DIB_PaletteSize(info) + info->bmiHeader.biSizeImage;
    EXPECT_EQ(GlobalSize(block), dibBytes);
    std::string file = "BM";
    auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i))); };
    le32(static_cast<uint32_t>(14 + dibBytes));
    le32(0);
    // Where the pixels start in the file: 14 bytes of file header, 40 of bitmap header and the
    // table, so 62 for the monochrome bitmap and 54 for true colour.
    le32(14 + 40 + DIB_PaletteSize(info));
    file.append(reinterpret_cast<const char*>(info), dibBytes);
    GlobalUnlock(block);
    GlobalFree(block);
    DeleteObject(bmp);

    const auto path = dir_ / "dib.bmp";
    ASSERT_TRUE(tarvex::test::writeFile(path, file));
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    // Writes one raw grey byte per pixel, top row first, to standard output: 13 times 5 gives the
    // 65 bytes expected below.
    const auto r = tarvex::test::runTool({"/usr/bin/convert", path, "-depth", "8", "gray:-"});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 65u);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) {
        const bool black = (x == 2 && y == 1) || (x == 12 && y == 4);
        EXPECT_EQ(static_cast<uint8_t>(r.out[y * 13 + x]), black ? 0 : 255) << c.bits << ": " << x << "," << y;
      }
  }
  EXPECT_EQ(DIB_BitmapToDIB(nullptr, nullptr), nullptr);
}

}  // namespace
