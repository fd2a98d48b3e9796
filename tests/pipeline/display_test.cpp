// Tests of showing a raster layer in a window bitmap: which raster of the
// layer's chain is read at a given zoom (each chain holds one black raster,
// the rest white, so the painted bitmap tells which one was read), damaged
// reduced copies, unreadable data and hostile rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rslstages_support.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

using testpipe::Bytes;
using testpipe::Unit;

// A TBL raster of side n, all black or all white.
NRastDataObject* uniform(int n, bool black) {
  std::vector<uint16_t> e;
  if (black) e.push_back(1);
  for (int k = 0; k < 3; ++k) e.push_back(static_cast<uint16_t>(n + 1));
  std::vector<Unit> lines(static_cast<size_t>(n), Unit{testpipe::TblOf(e)});
  rsltest::Written w = rsltest::Write(lines, rsltest::WriteLines(n, n, RSL_DT_TBL));
  EXPECT_EQ(w.run, 0);
  return w.raster;
}

struct Chain {
  std::vector<NRastDataObject*> rasters;  // base first, then the copies
  ElsData layer{};
  ~Chain() {
    if (!rasters.empty()) RSL_FreeRast(rasters.front());  // frees the chain
  }
};

// A base of side 400 and copies of the scales given; `black` is the index
// of the black raster (0 the base).
void makeChain(Chain& c, const std::vector<double>& scales, size_t black) {
  c.rasters.push_back(uniform(400, black == 0));
  for (size_t k = 0; k < scales.size(); ++k) {
    NRastDataObject* r = uniform(static_cast<int>(400 / scales[k]), black == k + 1);
    RSL_SetClass(r, 1);
    RSL_SetScale(r, scales[k]);
    RSL_SetNext(c.rasters.back(), r);
    c.rasters.push_back(r);
  }
  c.layer.dataObject = c.rasters.front();
}

MapRecord viewMap(int num, int den) {
  MapRecord m{};
  m.workScaleX = MplRatio{num, den};
  m.workScaleY = MplRatio{num, den};
  m.compRect = MplRect{0, 399, 0, 399};
  m.compLocation = MplLocation{0, 0, 400, 400};
  return m;
}

DisplayBlock block(int side) {
  DisplayBlock b{};
  QEL_InitDSP(&b);
  b.dspClipRect = MplRect{0, side - 1, 0, side - 1};
  return b;
}

int blackPixels(const BitmapDesc* b) {
  int n = 0;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) n += (b->pixels[y * b->rowBytes + x / 8] >> (7 - x % 8)) & 1;
  return n;
}

TEST(DisplayChoice, BestRasterOfTheChainByZoom) {
  struct Case {
    const char* what;
    int num, den;
    size_t black;  // the raster expected to be read
    int negativeOfScale4;
  };
  const std::vector<Case> cases = {
      {"S = 0.2 reads the scale-4 copy", 1, 5, 2, 0},
      {"S = 0.5 reads the scale-2 copy", 1, 2, 1, 0},
      {"S = 2 reads the base", 2, 1, 0, 0},
      {"S = 1 reads the base", 1, 1, 0, 0},
      {"S = 0.1 reads the scale-8 copy", 1, 10, 3, 0},
      {"a copy of the other polarity is passed over", 1, 5, 1, 1},
  };
  for (const Case& k : cases) {
    Chain c;
    makeChain(c, {2, 4, 8}, k.black);
    RSL_SetNegative(c.rasters[2], k.negativeOfScale4);
    const MapRecord m = viewMap(k.num, k.den);
    DisplayBlock d = block(16);
    BitmapDesc* bmp = QEL_BMAP_Alloc(16, 16, 16, 1, 1, 2);
    EXPECT_EQ(PIL_DispRastLayer(&c.layer, bmp, &d, &m), 0) << k.what;
    EXPECT_EQ(blackPixels(bmp), 256) << k.what;
    QEL_BMAP_Free(bmp);
  }
}

TEST(DisplayChoice, GreyDisplayNeverReadsACopy) {
  Chain c;
  makeChain(c, {2, 4, 8}, 0);
  const MapRecord m = viewMap(1, 5);
  DisplayBlock d = block(8);
  d.dspScaleToGrey = 1;
  BitmapDesc* bmp = QEL_BMAP_Alloc(8, 8, 32, 0, 1, 256);
  ASSERT_EQ(QEL_BMAP_SetAttrib(bmp, BMAP_ATTR_COLOURS, 64), 0);  // 64 grey levels
  QEL_BMAP_SetAttrib(bmp, BMAP_ATTR_TABLEVALUE, 0xFF);
  std::memset(bmp->pixels, 0x77, bmp->imageBytes);
  ASSERT_EQ(PIL_DispRastLayer(&c.layer, bmp, &d, &m), 0);
  // The black base comes out as one grey level everywhere, not the white
  // of the copies.
  const uint8_t first = bmp->pixels[0];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bmp->pixels[y * bmp->rowBytes + x], first);
  EXPECT_NE(first, 0x77);
  QEL_BMAP_Free(bmp);
}

TEST(DisplayChoice, UnreadableDataTypeAnswersMinusOneAndPaintsNothing) {
  Chain c;
  makeChain(c, {}, 0);
  c.rasters[0]->dataType = 7;  // a gap of the coding numbers
  const MapRecord m = viewMap(1, 1);
  DisplayBlock d = block(8);
  BitmapDesc* bmp = QEL_BMAP_Alloc(8, 8, 16, 1, 1, 2);
  std::memset(bmp->pixels, 0x5A, bmp->imageBytes);
  EXPECT_EQ(PIL_DispRastLayer(&c.layer, bmp, &d, &m), -1);
  for (uint32_t i = 0; i < bmp->imageBytes; ++i) ASSERT_EQ(bmp->pixels[i], 0x5A);
  QEL_BMAP_Free(bmp);
}

TEST(DisplayChoice, DamagedCopyBecomesClassTwoAndTheNextBestPaints) {
  Chain c;
  makeChain(c, {2}, 1);
  // A copy of scale 4 whose G4 data is garbage.
  Bytes garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 1);
  rsltest::Written w = rsltest::Write({Unit{garbage}}, rsltest::WriteData(100, 100, 100, 100, RSL_DT_G4));
  ASSERT_NE(w.raster, nullptr);
  RSL_SetClass(w.raster, 1);
  RSL_SetScale(w.raster, 4.0);
  RSL_SetNext(c.rasters.back(), w.raster);
  const MapRecord m = viewMap(1, 5);
  DisplayBlock d = block(16);
  BitmapDesc* bmp = QEL_BMAP_Alloc(16, 16, 16, 1, 1, 2);
  EXPECT_EQ(PIL_DispRastLayer(&c.layer, bmp, &d, &m), 0);
  EXPECT_EQ(RSL_GetClass(w.raster), 2);
  EXPECT_EQ(blackPixels(bmp), 256);  // painted again from the scale-2 copy
  QEL_BMAP_Free(bmp);
}

TEST(DisplayChoice, HostileRectanglesAndMissingParts) {
  Chain c;
  makeChain(c, {2}, 0);
  const MapRecord m = viewMap(1, 1);
  BitmapDesc* bmp = QEL_BMAP_Alloc(16, 16, 16, 1, 1, 2);
  const std::vector<MplRect> rects = {MplRect{0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, MplRect{5, 4, 5, 4},
                                      MplRect{-100, 15, -100, 15}, MplRect{0, 16, 0, 15}};
  for (const MplRect& r : rects) {
    DisplayBlock d = block(16);
    d.dspClipRect = r;
    EXPECT_NE(PIL_DispRastLayer(&c.layer, bmp, &d, &m), 0) << r.x0 << " " << r.x1;
  }
  DisplayBlock d = block(16);
  EXPECT_EQ(PIL_DispRastLayer(nullptr, bmp, &d, &m), -1);
  ElsData empty{};
  EXPECT_EQ(PIL_DispRastLayer(&empty, bmp, &d, &m), -1);
  QEL_BMAP_Free(bmp);
}

}  // namespace
