/* Error diffusion: pure lines, the thresholds and white steps of the grey
 * ramp and palette modes, brightness, colour to palette without error for
 * exact colours, and the same lines on every run. */
#include <gtest/gtest.h>

#include "ccitt_support.h"

using namespace codectest;

namespace {

PaletteColour DiffusionRgb(uint32_t r, uint32_t g, uint32_t b) { return b | (r << 8) | (g << 16); }

ColourTable* GreyRamp() {
  ColourTable* t = QEL_CLOR_Alloc(256);
  for (uint32_t v = 0; v < 256; ++v) t->colours[v] = DiffusionRgb(v, v, v);
  t->colourCount = 256;
  t->greyKind = 1;
  return t;
}

std::vector<Bytes> Diffuse(const std::vector<std::vector<Bytes>>& lines, uint16_t width, ColourTable* source,
                           ColourTable* target, int32_t brightness = 0) {
  Source src;
  src.units = lines;
  Sink sink;
  const RunResult r =
      RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenDiffuse(p, width, source, target, brightness); });
  EXPECT_EQ(r.openStatus, 0);
  EXPECT_EQ(r.status, 0);
  return sink.messages;
}

/* Black pixels of a TBL line of the width. */
int BlackPixels(const Bytes& tbl, int width) {
  const Line l = ToLine(tbl);
  int black = 0;
  for (size_t i = 0; i + 1 < l.size() && l[i] <= width; i += 2) black += std::min<int>(l[i + 1], width + 1) - l[i];
  return black;
}

TEST(Diffusion, PureLinesTakeNoError) {
  ColourTable* grey = GreyRamp();
  auto out = Diffuse({{Bytes(10, 255)}, {Bytes(10, 0)}}, 10, grey, nullptr);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(ToLine(out[0]), (Line{11, 11, 11}));
  EXPECT_EQ(ToLine(out[1]), (Line{1, 11, 11, 11}));
  /* A pure line before a mid line leaves the error row as it was: white or
   * black first, the mid line comes out the same. */
  const auto afterWhite = Diffuse({{Bytes(40, 255)}, {Bytes(40, 100)}}, 40, grey, nullptr);
  const auto afterBlack = Diffuse({{Bytes(40, 0)}, {Bytes(40, 100)}}, 40, grey, nullptr);
  EXPECT_EQ(afterWhite.at(1), afterBlack.at(1));
  QEL_CLOR_Free(grey);
}

TEST(Diffusion, GreyRampThresholdAndWhiteStep) {
  ColourTable* grey = GreyRamp();
  /* Threshold 128: 129 is white, 128 black, on a fresh error row. */
  EXPECT_EQ(ToLine(Diffuse({{Bytes{129}}}, 1, grey, nullptr).at(0)), (Line{2, 2, 2}));
  EXPECT_EQ(ToLine(Diffuse({{Bytes{128}}}, 1, grey, nullptr).at(0)), (Line{1, 2, 2, 2}));
  /* A white step of 255: level 64 gives about a quarter of white pixels. */
  std::vector<std::vector<Bytes>> lines(64, {Bytes(256, 64)});
  const auto out = Diffuse(lines, 256, grey, nullptr);
  int black = 0;
  for (const Bytes& l : out) black += BlackPixels(l, 256);
  const double white = 1.0 - black / (64.0 * 256.0);
  EXPECT_NEAR(white, 64.0 / 255.0, 0.03);
  QEL_CLOR_Free(grey);
}

TEST(Diffusion, PaletteMidGreyHalfBlackAndBrightness) {
  ColourTable* palette = QEL_CLOR_Alloc(256);
  palette->colourCount = 4;
  palette->colours[0] = DiffusionRgb(0, 0, 0);
  palette->colours[1] = DiffusionRgb(127, 127, 127);
  palette->colours[2] = DiffusionRgb(255, 255, 255);
  palette->colours[3] = DiffusionRgb(200, 10, 10);
  std::vector<std::vector<Bytes>> lines(32, {Bytes(200, 1)});
  auto count = [&](int32_t brightness) {
    int black = 0;
    for (const Bytes& l : Diffuse(lines, 200, palette, nullptr, brightness)) black += BlackPixels(l, 200);
    return black;
  };
  const int plain = count(0);
  EXPECT_NEAR(plain / (32.0 * 200.0), 0.5, 0.05);
  EXPECT_LT(count(50), plain);
  EXPECT_GT(count(-50), plain);
  /* A fixed seed: the same lines on every run. */
  EXPECT_EQ(Diffuse(lines, 200, palette, nullptr), Diffuse(lines, 200, palette, nullptr));
  QEL_CLOR_Free(palette);
}

TEST(Diffusion, ExactColoursPassNoError) {
  ColourTable* source = QEL_CLOR_Alloc(256);
  source->colourCount = 2;
  source->colours[0] = DiffusionRgb(10, 200, 30);
  source->colours[1] = DiffusionRgb(90, 90, 90);
  ColourTable* target = QEL_CLOR_Alloc(256);
  target->colourCount = 4;
  target->colours[0] = DiffusionRgb(0, 0, 0);
  target->colours[1] = DiffusionRgb(255, 255, 255);
  target->colours[2] = DiffusionRgb(10, 200, 30);
  target->colours[3] = DiffusionRgb(10, 200, 30);
  auto out = Diffuse({{Bytes(8, 0)}, {Bytes(8, 0)}}, 8, source, target);
  EXPECT_EQ(out.at(0), Bytes(8, 2));
  EXPECT_EQ(out.at(1), Bytes(8, 2));
  /* A grey between black and white mixes the two. */
  out = Diffuse({{Bytes(8, 1)}}, 8, source, target);
  EXPECT_NE(std::count(out.at(0).begin(), out.at(0).end(), 0), 0);
  EXPECT_NE(std::count(out.at(0).begin(), out.at(0).end(), 1), 0);
  /* Colour planes to the same palette. */
  ColourTable* colour = QEL_CLOR_Alloc(1 << 24);
  out = Diffuse({{Bytes(4, 10), Bytes(4, 200), Bytes(4, 30)}}, 4, colour, target);
  EXPECT_EQ(out.at(0), Bytes(4, 2));
  /* Colour planes to bilevel. */
  out = Diffuse({{Bytes(4, 255), Bytes(4, 255), Bytes(4, 255)}, {Bytes(4, 0), Bytes(4, 0), Bytes(4, 0)}}, 4, colour,
                nullptr);
  EXPECT_EQ(ToLine(out.at(0)), (Line{5, 5, 5}));
  EXPECT_EQ(ToLine(out.at(1)), (Line{1, 5, 5, 5}));
  QEL_CLOR_Free(colour);
  QEL_CLOR_Free(source);
  QEL_CLOR_Free(target);
}

}  // namespace
