// Bitmap buffers: allocation and its limits, attributes, colour tables,
// compaction, inversion, histogram equalisation, the luminance curve and the
// BITMAPINFO block, which ImageMagick reads back as a BMP file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

uint32_t bgr(int blue, int red, int green) {
  return static_cast<uint32_t>(blue) | (static_cast<uint32_t>(red) << 8) | (static_cast<uint32_t>(green) << 16);
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

int lum(uint32_t c) { return (3 * ((c >> 8) & 0xFF) + 6 * ((c >> 16) & 0xFF) + (c & 0xFF)) / 10; }

TEST(Bitmap, OneBitAllocation) {
  BitmapDesc* b = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->colourTable->bitsPerPixel, 1);
  EXPECT_EQ(b->rowBytes, 16);  // 100 bits padded to 128
  EXPECT_EQ(b->imageBytes, 160u);
  EXPECT_EQ(b->bufferBytes, 164u);
  EXPECT_EQ(b->maxRowBytes, 16);
  EXPECT_EQ(b->maxColours, 2);
  EXPECT_EQ(b->planes, 1);
  EXPECT_EQ(b->mode, 1);
  EXPECT_EQ(b->keptValue, 1);
  EXPECT_EQ(b->colourTable->colourCount, 2);
  EXPECT_EQ(b->colourTable->colours[0], bgr(255, 255, 255));
  EXPECT_EQ(b->colourTable->colours[1], bgr(0, 0, 0));
  for (uint32_t i = 0; i < b->bufferBytes; ++i) ASSERT_EQ(b->pixels[i], 0);
  QEL_BMAP_Free(b);
  b = QEL_BMAP_Alloc(100, 10, 32, 1, 1, 2);
  EXPECT_EQ(b->colourTable->colours[0], bgr(0, 0, 0));
  EXPECT_EQ(b->colourTable->colours[1], bgr(255, 255, 255));
  QEL_BMAP_Free(b);
  EXPECT_EQ(QEL_BMAP_Free(nullptr), 0);
}

TEST(Bitmap, EightAndTwentyFourBitAllocation) {
  BitmapDesc* b = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 256);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rowBytes, 100);
  EXPECT_EQ(b->colourTable->bitsPerPixel, 8);
  EXPECT_EQ(b->colourTable->colourCount, 0);
  QEL_BMAP_Free(b);
  b = QEL_BMAP_Alloc(10, 3, 32, 0, 0, 65536);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rowBytes, 32);  // 240 bits padded to 256
  EXPECT_EQ(b->maxColours, 16777216);
  QEL_BMAP_Free(b);
  EXPECT_EQ(QEL_BMAP_Alloc(10, 10, 32, 0, 0, 1000), nullptr);  // count refused
}

TEST(Bitmap, SizesThatDoNotFitAreRefused) {
  EXPECT_EQ(QEL_BMAP_Alloc(100, 10, 0, 0, 0, 2), nullptr);         // no alignment
  EXPECT_EQ(QEL_BMAP_Alloc(-1, 10, 8, 0, 0, 2), nullptr);          // negative width
  EXPECT_EQ(QEL_BMAP_Alloc(70000, 1, 8, 0, 0, 256), nullptr);      // row beyond 16 bits
  EXPECT_EQ(QEL_BMAP_Alloc(65535, 70000, 8, 0, 0, 256), nullptr);  // image beyond 4 GB
  BitmapDesc* b = QEL_BMAP_Alloc(65535, 1, 8, 0, 0, 256);          // the largest row
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rowBytes, 65535);
  QEL_BMAP_Free(b);
  b = QEL_BMAP_Alloc(0, 0, 8, 0, 0, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bufferBytes, 4u);
  QEL_BMAP_Free(b);
}

TEST(Bitmap, Attributes) {
  BitmapDesc* b = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 256);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_WIDTH, 101), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_WIDTH, 50), 0);
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_WIDTH), 50);
  EXPECT_EQ(b->rowBytes, 100);  // not recomputed for the width
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_HEIGHT, 11), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_HEIGHT, 4), 0);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_ALIGN, 8), 0);
  EXPECT_EQ(b->rowBytes, 50);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_ALIGN, 64), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_ALIGN, 0), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_COLOURS, 256), 0);
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_COLOURS), 256);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_COLOURS, 257), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_BITS, 1), 0);
  EXPECT_EQ(b->rowBytes, 7);  // 50 bits in bytes
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_BITS, 24), -1);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_MODE, 3), 0);
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_MODE), 3);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_POLARITY, 1), 0);
  EXPECT_EQ(QEL_BMAP_SetAttrib(b, BMAP_ATTR_TABLEVALUE, 9), 0);
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_TABLEVALUE), 9);
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_PIXELS), reinterpret_cast<intptr_t>(b->pixels));
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, BMAP_ATTR_TABLE), reinterpret_cast<intptr_t>(b->colourTable));
  for (int refused : {4, 7, 9, 10, 0, 13}) EXPECT_EQ(QEL_BMAP_SetAttrib(b, refused, 1), -1) << refused;
  EXPECT_EQ(QEL_BMAP_GetAttrib(b, 13), 0);
  QEL_BMAP_Free(b);
}

TEST(Bitmap, SetColoursRefusesTablesThatOutgrowTheBuffer) {
  BitmapDesc* b = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 2);
  ColourTable* eight = QEL_CLOR_Alloc(256);
  EXPECT_EQ(QEL_BMAP_SetColours(eight, b), -1);
  EXPECT_EQ(b->colourTable->bitsPerPixel, 1);
  EXPECT_EQ(b->imageBytes, 160u);
  QEL_BMAP_Free(b);
  b = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 256);
  ColourTable* one = QEL_CLOR_Alloc(2);
  ASSERT_EQ(QEL_BMAP_SetColours(one, b), 0);
  EXPECT_NE(b->colourTable, one);  // a copy
  EXPECT_EQ(b->rowBytes, 16);
  EXPECT_EQ(b->imageBytes, 160u);
  ASSERT_EQ(QEL_BMAP_SetColours(eight, b), 0);  // back within the buffer
  EXPECT_EQ(b->rowBytes, 100);
  QEL_CLOR_Free(one);
  QEL_CLOR_Free(eight);
  QEL_BMAP_Free(b);
}

TEST(Bitmap, CompactionKeepsTheColoursInUse) {
  BitmapDesc* b = QEL_BMAP_Alloc(8, 4, 32, 0, 0, 256);
  ColourTable* t = b->colourTable;
  QEL_CLOR_SetDefault(t, 1);  // 16 standard colours
  uint32_t c3 = t->colours[3], c7 = t->colours[7];
  for (uint32_t i = 0; i < b->imageBytes; ++i) b->pixels[i] = (i % 3) ? 3 : 7;
  ASSERT_EQ(QEL_CompactPaletteAndBitmapWIN(b), 0);
  EXPECT_EQ(t->colourCount, 2);
  EXPECT_EQ(t->colours[0], c3);
  EXPECT_EQ(t->colours[1], c7);
  for (uint32_t i = 0; i < b->imageBytes; ++i) EXPECT_EQ(b->pixels[i], (i % 3) ? 0 : 1);
  QEL_BMAP_Free(b);
  BitmapDesc* one = QEL_BMAP_Alloc(8, 1, 8, 0, 0, 2);
  EXPECT_EQ(QEL_CompactPaletteAndBitmapWIN(one), -1);  // not an 8-bit image
  QEL_BMAP_Free(one);
}

TEST(Bitmap, InvertingTrueColourInvertsTheBytes) {
  BitmapDesc* b = QEL_BMAP_Alloc(1, 1, 32, 0, 0, 65536);
  b->pixels[0] = 10;
  b->pixels[1] = 20;
  b->pixels[2] = 30;
  ASSERT_EQ(QEL_BMAP_InvertColourMap(b), 0);
  EXPECT_EQ(b->pixels[0], 245);
  EXPECT_EQ(b->pixels[1], 235);
  EXPECT_EQ(b->pixels[2], 225);
  QEL_BMAP_Free(b);
  BitmapDesc* p = QEL_BMAP_Alloc(4, 1, 32, 0, 0, 2);
  QEL_BMAP_InvertColourMap(p);  // a palette bitmap inverts its table
  EXPECT_EQ(p->colourTable->colours[0], bgr(0, 0, 0));
  EXPECT_EQ(p->colourTable->inverted, 1);
  QEL_BMAP_Free(p);
}

// Half the pixels at grey 50 and half at grey 200: equalisation spreads the
// two classes to the ends of the range and the classes between to the middle.
TEST(Bitmap, HistogramEqualisation) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  t->colourCount = 256;
  QEL_CLOR_SetContinuosColours(t, bgr(0, 0, 0), bgr(255, 255, 255), 1);
  ASSERT_EQ(t->greyKind, 1);
  std::vector<uint8_t> pixels(1000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i < 500 ? 50 : 200;
  ASSERT_EQ(QEL_BMAP_HistogramEqualization(t, pixels.data(), 1000, 256), 0);
  EXPECT_EQ(t->greyKind, 0);
  EXPECT_LE(lum(t->colours[50]), 1);
  EXPECT_GE(lum(t->colours[200]), 253);
  EXPECT_NEAR(lum(t->colours[100]), 127, 2);  // half the pixels below it
  EXPECT_NEAR(lum(t->colours[30]), 0, 1);     // none below it
  EXPECT_EQ(t->colours[0], bgr(0, 0, 0));     // luminance 0 stays
  // An exponent bends the mapping: x^2 of one half is one quarter.
  t->colourCount = 256;
  QEL_CLOR_SetContinuosColours(t, bgr(0, 0, 0), bgr(255, 255, 255), 1);
  ASSERT_EQ(QEL_BMAP_HistogramEqualization(t, pixels.data(), 1000, 512), 0);
  EXPECT_NEAR(lum(t->colours[100]), 63, 2);
  // Every pixel in one class: no division by zero.
  std::vector<uint8_t> flat(100, 77);
  EXPECT_EQ(QEL_BMAP_HistogramEqualization(t, flat.data(), 100, 256), 0);
  EXPECT_EQ(QEL_BMAP_HistogramEqualization(t, nullptr, 100, 256), -1);
  QEL_CLOR_Free(t);
}

// The same known histogram worked through by hand: classes below 50 and 50
// itself map to 0, the classes between to 255 x 0.5 = 127, class 200 and
// above to 255; each colour's luminance then moves there with its hue kept
// (blue and red by the change of y, green solved so that y comes out).
TEST(Bitmap, HistogramEqualisationExactColours) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  t->colourCount = 256;
  QEL_CLOR_SetContinuosColours(t, bgr(0, 0, 0), bgr(255, 255, 255), 1);
  std::vector<uint8_t> pixels(1000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i < 500 ? 50 : 200;
  ASSERT_EQ(QEL_BMAP_HistogramEqualization(t, pixels.data(), 1000, 256), 0);
  struct Case {
    int entry;
    uint32_t colour;
  };
  const Case cases[] = {
      {0, bgr(0, 0, 0)},           // luminance 0 is left alone
      {30, bgr(0, 0, 0)},          // y 30 -> (15 + 0) div 30 = 0
      {50, bgr(1, 1, 0)},          // y 49 -> 0: blue, red 50 - 49 + 0, green 2 div 3 - 4 div 6
      {100, bgr(127, 127, 126)},   // y 99 -> (50 + 127 x 99) div 100 = 126
      {150, bgr(127, 127, 128)},   // y 150 -> (75 + 127 x 150) div 150 = 127
      {200, bgr(255, 255, 254)},   // y 199 -> (100 + 255 x 199) div 200 = 254
      {250, bgr(255, 255, 254)},   // y 249 -> 254
  };
  for (const Case& c : cases) EXPECT_EQ(t->colours[c.entry], c.colour) << c.entry;
  QEL_CLOR_Free(t);
}

TEST(Bitmap, LuminanceCurve) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  t->colourCount = 256;
  QEL_CLOR_SetContinuosColours(t, bgr(0, 0, 0), bgr(255, 255, 255), 1);
  ASSERT_EQ(QEL_BMAP_ColourSaturation(t, 256), 0);
  for (int i = 0; i < 256; i += 15) EXPECT_NEAR(lum(t->colours[i]), i, 2) << i;
  QEL_CLOR_SetContinuosColours(t, bgr(0, 0, 0), bgr(255, 255, 255), 1);
  QEL_BMAP_ColourSaturation(t, 512);  // square: 255 x (l / 255)^2
  EXPECT_NEAR(lum(t->colours[128]), 64, 2);
  EXPECT_NEAR(lum(t->colours[255]), 255, 2);
  QEL_CLOR_Free(t);
}

TEST(Bitmap, CopyRGB) {
  const uint32_t in[3] = {1, 2, 0xFFFFFFFF};
  uint32_t* c = QEL_BMAP_CopyRGB(in, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[2], 0xFFFFFFFFu);
  RMM_Free(c);
  EXPECT_EQ(QEL_BMAP_CopyRGB(nullptr, 3), nullptr);
}

TEST(Bitmap, BitmapInfoBlocks) {
  BitmapDesc* rgb = QEL_BMAP_Alloc(7, 5, 32, 0, 0, 65536);
  uint8_t* small = QEL_GetBitInfoWIN(rgb);
  ASSERT_NE(small, nullptr);
  EXPECT_GE(RMM_Size(small), 44u);
  EXPECT_EQ(le32(small + 0), 40u);
  EXPECT_EQ(le32(small + 4), 7u);
  EXPECT_EQ(le32(small + 8), 5u);
  EXPECT_EQ(le16(small + 12), 1u);
  EXPECT_EQ(le16(small + 14), 24u);
  EXPECT_EQ(le32(small + 16), 0u);
  EXPECT_EQ(le32(small + 20), rgb->imageBytes);
  EXPECT_EQ(le32(small + 24), 7874u);
  EXPECT_EQ(le32(small + 28), 7874u);
  EXPECT_EQ(le32(small + 32), 0u);
  EXPECT_EQ(le32(small + 36), 0u);
  RMM_Free(small);
  QEL_BMAP_Free(rgb);
  BitmapDesc* one = QEL_BMAP_Alloc(100, 10, 32, 0, 1, 2);
  uint8_t* large = QEL_GetBitInfoWIN(one);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(RMM_Size(large), 1068u);
  EXPECT_EQ(le16(large + 14), 1u);
  EXPECT_EQ(le32(large + 32), 2u);
  EXPECT_EQ(le32(large + 40), 0x00FFFFFFu);  // white: blue, green, red, 0
  EXPECT_EQ(le32(large + 44), 0u);
  RMM_Free(large);
  QEL_BMAP_Free(one);
}

// A BMP file made of the BITMAPINFO block and the bitmap's pixels, converted
// to PPM by ImageMagick: the independent reader must see the same picture.
class BitmapImageMagick : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    ASSERT_FALSE(dir_.empty());
  }

  // Writes the BMP and reads ImageMagick's PPM back as RGB triples.
  std::vector<uint8_t> roundTrip(const BitmapDesc* b, int* w, int* h) {
    uint8_t* info = QEL_GetBitInfoWIN(b);
    EXPECT_NE(info, nullptr);
    uint32_t slots = 0;
    if (b->colourTable->bitsPerPixel <= 8) {
      slots = le32(info + 32);
      if (slots == 0) slots = 1u << b->colourTable->bitsPerPixel;
    }
    uint32_t offset = 14 + 40 + 4 * slots;
    uint32_t fileSize = offset + b->imageBytes;
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
    file.insert(file.end(), info, info + 40 + 4 * slots);
    file.insert(file.end(), b->pixels, b->pixels + b->imageBytes);
    RMM_Free(info);
    std::string bmp = dir_ + "/a.bmp", ppm = dir_ + "/a.ppm";
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::string target = "ppm:" + ppm;
    const char* argv[] = {"/usr/bin/convert", bmp.c_str(), "-depth", "8", target.c_str(), nullptr};
    int code = -1;
    EXPECT_EQ(plat_Spawn(argv, 1, 120000, &code), 0);
    EXPECT_EQ(code, 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> *w >> *h >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  tarvex::test::TempDir tmp_{"tarvex-bmap"};
  const std::string dir_ = tmp_.path();
};

TEST_F(BitmapImageMagick, EightBitPaletteImage) {
  BitmapDesc* b = QEL_BMAP_Alloc(5, 3, 32, 0, 0, 256);
  ColourTable* t = b->colourTable;
  QEL_CLOR_SetDefault(t, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b->pixels[y * b->rowBytes + x] = static_cast<uint8_t>((x + 5 * y) % 16);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = roundTrip(b, &w, &h);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 3);
  ASSERT_EQ(rgb.size(), 45u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Rows are stored bottom-up.
      uint32_t c = t->colours[b->pixels[(2 - y) * b->rowBytes + x]];
      const uint8_t* p = &rgb[(y * 5 + x) * 3];
      EXPECT_EQ(p[0], (c >> 8) & 0xFF) << x << "," << y;
      EXPECT_EQ(p[1], (c >> 16) & 0xFF) << x << "," << y;
      EXPECT_EQ(p[2], c & 0xFF) << x << "," << y;
    }
  QEL_BMAP_Free(b);
}

TEST_F(BitmapImageMagick, OneBitImage) {
  BitmapDesc* b = QEL_BMAP_Alloc(10, 2, 32, 0, 0, 2);
  b->pixels[0] = 0xA5;  // bottom row: 1010 0101 11
  b->pixels[1] = 0xC0;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = roundTrip(b, &w, &h);
  ASSERT_EQ(w, 10);
  ASSERT_EQ(h, 2);
  ASSERT_EQ(rgb.size(), 60u);
  const int bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(rgb[(10 + x) * 3], bits[x] ? 0 : 255) << x;  // polarity 0: 1 is black
    EXPECT_EQ(rgb[x * 3], 255) << x;                       // top row all white
  }
  QEL_BMAP_Free(b);
}

}  // namespace
