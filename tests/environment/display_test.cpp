// Display blocks: defaults after allocation and initialisation, copying.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvex22.h"

namespace {

// Several defaults are not zero, among them the sample of 100 and the scale and aspect of 1, so a
// zeroed block is not an initialised one. Rectangles and arrays are only sampled here; the byte
// comparison below covers the rest.
void expectDefaults(const DisplayBlock& d) {
  EXPECT_EQ(d.dspDrawMark, 0);
  EXPECT_EQ(d.dspShowEraseOutlines, 0);
  EXPECT_EQ(d.dspShowHotspots, 0);
  EXPECT_EQ(d.dspInvert, 0);
  EXPECT_EQ(d.dspMonochrome, 0);
  EXPECT_EQ(d.dspSample, 100);
  EXPECT_EQ(d.dspRotation, 0);
  EXPECT_EQ(d.dspMirror, 0);
  EXPECT_EQ(d.dspScale, 1.0f);
  EXPECT_EQ(d.dspAspect, 1.0f);
  EXPECT_EQ(d.dspDisplayMode, 1);
  EXPECT_EQ(d.dspWidth, 0);
  EXPECT_EQ(d.dspHeight, 0);
  EXPECT_EQ(d.dspExtent.x1, 0);
  EXPECT_EQ(d.dspView.y1, 0);
  EXPECT_EQ(d.dspClipRect.x0, 0);
  EXPECT_EQ(d.dspZoomMode, 0);
  EXPECT_EQ(d.dspAlign, 0);
  EXPECT_EQ(d.dspCentre.x, 0);
  EXPECT_EQ(d.dspGreekThreshold, 0);
  EXPECT_EQ(d.dspRasterColour, 254);
  EXPECT_EQ(d.dspColourFlag, nullptr);
  EXPECT_EQ(d.dspScaleToGrey, 0);
  EXPECT_EQ(d.dspReserved1, 1);
  EXPECT_EQ(d.dspRowColumn, 0);
  EXPECT_EQ(d.dspPrinting, 0);
  EXPECT_EQ(d.dspMergeValue1, 0);
  EXPECT_EQ(d.dspReserved2[1], 0);
  EXPECT_EQ(d.dspMergeValue2, 0);
  EXPECT_EQ(d.dspAnnotationMode, 0);
  // The record is packed, and EXPECT_EQ binds references to its arguments. The braces make aligned
  // temporaries, so no reference points at a misaligned field.
  Measurement grid = d.dspGridSize;
  EXPECT_EQ(uint32_t{grid.unit}, 1u);
  EXPECT_EQ(double{grid.value}, 0.0);
  EXPECT_EQ(d.dspSnapToGrid, 0);
  EXPECT_EQ(d.dspGridDisplay, 0);
  EXPECT_EQ(d.dspGridColour, 65535);
  EXPECT_EQ(d.dspGridRuntime[0], 0);
  EXPECT_EQ(d.dspGridRuntime[1], 0);
}

TEST(Display, AllocatedWithTheDefaults) {
  DisplayBlock* d = QEL_AllocDSP();
  ASSERT_NE(d, nullptr);
  expectDefaults(*d);
  EXPECT_EQ(QEL_FreeDSP(d), 0);
  EXPECT_EQ(QEL_FreeDSP(nullptr), 0);
}

TEST(Display, InitOfABlockFullOfOnesLeavesExactlyTheDefaults) {
  DisplayBlock d;
  // Any field the initialisation skipped would show up as -1 or, for a float, as NaN.
  std::memset(&d, 0xFF, sizeof d);
  ASSERT_EQ(QEL_InitDSP(&d), 0);
  expectDefaults(d);
  DisplayBlock fresh;
  std::memset(&fresh, 0, sizeof fresh);
  QEL_InitDSP(&fresh);
  // The two blocks started as all ones and all zeros, so equal bytes prove that initialisation
  // writes the whole block, padding included.
  EXPECT_EQ(std::memcmp(&d, &fresh, sizeof d), 0);
  EXPECT_EQ(QEL_InitDSP(nullptr), 0);
}

TEST(Display, CopyNeedsBothBlocks) {
  DisplayBlock a, b;
  QEL_InitDSP(&a);
  QEL_InitDSP(&b);
  a.dspRotation = 3;
  a.dspView = MplRect{1, 2, 3, 4};
  // A null on either side makes the copy do nothing.
  QEL_CopyDSP(&b, nullptr);
  EXPECT_EQ(b.dspRotation, 0);
  QEL_CopyDSP(nullptr, &a);
  QEL_CopyDSP(&b, &a);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(Display, MeasurementRecordsArePacked) {
  // Natural alignment of the value would usually pad this to 16.
  EXPECT_EQ(sizeof(Measurement), 12u);
  EXPECT_EQ(sizeof(CustomUnit), 32u);
}

}  // namespace
