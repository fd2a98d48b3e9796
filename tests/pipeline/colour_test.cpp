/* The colour conversion stages: depth changes of packed samples, raw pixels
 * to planes and back, palettes made, fixed and mapped, 8-bit lines to
 * bilevel, each on small hand-made lines. */
#include <gtest/gtest.h>

#include "ccitt_support.h"

using namespace codectest;

namespace {

using Planes = std::vector<Bytes>;

/* Runs one unit through the stages; answers the units that arrive. */
std::vector<Planes> RunUnits(std::vector<Planes> units, const std::function<int(PipeLine*)>& open, RunResult* result = nullptr) {
  // The status is copied to the caller before the opening is checked, and only the opening is
  // asserted here. A test that expects the run itself to fail therefore passes a result and
  // compares its status. In the returned vector the first index is the unit and the second the
  // plane; packed lines have one plane, so tests read units[0][0].
  Source src;
  src.units = std::move(units);
  Sink sink;
  const RunResult r = RunPipe(src, sink, open);
  if (result != nullptr) *result = r;
  EXPECT_EQ(r.openStatus, 0);
  return sink.chains;
}

// The count is set back to 0 after allocation so that it ends as the number of colours listed, not
// the number allocated. There is room for 256, nothing checks a longer list, and the caller frees
// the table.
ColourTable* Palette(std::initializer_list<PaletteColour> colours) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  t->colourCount = 0;
  for (PaletteColour c : colours) t->colours[t->colourCount++] = c;
  return t;
}

/* blue, red, green in bytes 0, 1, 2 */
PaletteColour Rgb(uint32_t r, uint32_t g, uint32_t b) { return b | (r << 8) | (g << 16); }

// One opening of the depth stage with the line fed in and the line expected. The alpha field is a
// number of bits that follow each sample and are dropped, not a flag.
struct DepthCase {
  uint32_t bits;
  int32_t alpha, scale;
  uint32_t invert;
  int32_t width;
  Bytes in, out;
};

TEST(Colour, PackedSamplesToBytes) {
  // Samples are taken from the high bit down: 0x1B is 00 01 10 11, so 0, 1, 2, 3 unscaled. Scaling
  // stretches the range to 255: two bits go in steps of 85 and four bits in steps of 17, so 0x3F
  // gives 3 * 17 = 51 and 15 * 17 = 255. Sixteen-bit samples keep their first byte.
  const DepthCase cases[] = {
      {1, 0, 1, 0, 8, {0xA5}, {255, 0, 255, 0, 0, 255, 0, 255}},
      {1, 0, 1, 1, 8, {0xA5}, {0, 255, 0, 255, 255, 0, 255, 0}},
      {1, 0, 0, 0, 8, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
      {2, 0, 1, 0, 4, {0x1B}, {0, 85, 170, 255}},
      {2, 0, 0, 0, 4, {0x1B}, {0, 1, 2, 3}},
      {4, 0, 1, 0, 2, {0x3F}, {51, 255}},
      {16, 0, 1, 0, 1, {0x12, 0x34}, {0x12}},
      {16, 16, 1, 0, 2, {0x12, 0x34, 0xFF, 0xFF, 0x56, 0x78, 0, 0}, {0x12, 0x56}},
      {8, 8, 1, 0, 2, {0x40, 0xFF, 0x80, 0x00}, {0x40, 0x80}},
  };
  for (const DepthCase& c : cases) {
    const auto units = RunUnits({{c.in}}, [&](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, c.bits, c.alpha, c.scale, c.invert, c.width); });
    ASSERT_EQ(units.size(), 1u) << c.bits;
    EXPECT_EQ(units[0][0], c.out) << c.bits << " bits, scale " << c.scale;
  }
  /* A line longer than the width is an error; 8 bits without alpha adds no node. */
  RunResult r;
  // Eight pixels of one bit fill one byte, so the second byte is already too many. The opening
  // succeeds and the error comes only from the run.
  RunUnits({{Bytes{1, 2}}}, [](PipeLine* p) { return TRL_OpenNBitTo8Bit(p, 1, 0, 1, 0, 8); }, &r);
  EXPECT_EQ(r.status, ICL_ERROR);
  // These calls only open stages and nothing is run. Both outcomes, 0 for nothing to do and -1 for
  // refused arguments, must leave the pipe empty, which the root check at the end covers for all
  // of them together.
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenNBitTo8Bit(pipe, 8, 0, 1, 0, 10), 0);
  EXPECT_EQ(TRL_OpenNBitTo8Bit(pipe, 3, 0, 1, 0, 10), -1);
  EXPECT_EQ(TRL_OpenNBitTo8Bit(pipe, 1, 0, 1, 0, 512001), -1);
  EXPECT_EQ(TRL_OpenNBitTo24Bit(pipe, 24, 0, 10), 0);
  EXPECT_EQ(TRL_OpenNBitTo24Bit(pipe, 32, 0, 10), -1);
  EXPECT_EQ(pipe->root, nullptr);
  ICL_ClosePipeLine(pipe);
}

TEST(Colour, DeepColourToThreeBytes) {
  auto units = RunUnits({{Bytes{1, 2, 3, 99, 4, 5, 6, 99}}}, [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 24, 8, 2); });
  EXPECT_EQ(units.at(0)[0], (Bytes{1, 2, 3, 4, 5, 6}));
  // A pixel takes 8 bytes here: three samples of two bytes, of which the first byte is kept, then
  // two alpha bytes that are skipped.
  units = RunUnits({{Bytes{0x10, 0, 0x20, 0, 0x30, 0, 0xAA, 0xAA}}}, [](PipeLine* p) { return TRL_OpenNBitTo24Bit(p, 48, 16, 1); });
  EXPECT_EQ(units.at(0)[0], (Bytes{0x10, 0x20, 0x30}));
}

// Sixteen-bit pixels have their low byte first, so FF 7F is 0x7FFF. Format 30 reads it as three
// fields of 5 bits, all full. Format 10 gives green 6 bits, which leaves red 15 of 31: 15 * 255 /
// 31 = 123. For 24 bits, format 30 has blue first and format 1 red first.
TEST(Colour, RawPixelsToPlanes) {
  struct Case {
    int32_t bits, format;
    Bytes pixel;
    uint8_t r, g, b;
  } cases[] = {
      {16, 30, {0xFF, 0x7F}, 255, 255, 255},
      {16, 10, {0xFF, 0x7F}, 123, 255, 255},
      {16, 30, {0x1F, 0x00}, 0, 0, 255},
      {16, 1, {0x1F, 0x00}, 255, 0, 0},
      {24, 30, {1, 2, 3}, 3, 2, 1},
      {24, 1, {1, 2, 3}, 1, 2, 3},
      {32, 52, {1, 2, 3, 4}, 3, 2, 1},
  };
  for (const Case& c : cases) {
    // The stage is opened for four pixels but gets one, so each plane must come out one byte long,
    // not padded to the width.
    const auto units = RunUnits({{c.pixel}}, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, c.bits, 4, c.format); });
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].size(), 3u);
    EXPECT_EQ(units[0][0], Bytes{c.r}) << c.bits << " " << c.format;
    EXPECT_EQ(units[0][1], Bytes{c.g}) << c.bits << " " << c.format;
    EXPECT_EQ(units[0][2], Bytes{c.b}) << c.bits << " " << c.format;
  }
}

TEST(Colour, LongRawLinesToPlanes) {
  /* Lines long enough for the wide split, with a tail after its last run of
   * pixels and a line shorter than the width: every pixel lands in its
   * plane, in either colour order. */
  for (const int32_t bits : {24, 32})
    for (const int32_t format : {1, 30})
      for (const uint32_t pixels : {100u, 64u, 7u}) {
        const uint32_t size = static_cast<uint32_t>(bits) / 8;
        Bytes line(pixels * size);
        // The i / 5 term keeps the pattern from repeating after 256 bytes, as i * 7 alone would in
        // a byte. Neighbouring bytes differ too, so a pixel put in the wrong place or plane shows
        // up.
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 7 + i / 5);
        const auto units = RunUnits({{line}}, [&](PipeLine* p) { return TRL_OpenRGBtoBitPlanes(p, bits, 100, format); });
        ASSERT_EQ(units.size(), 1u);
        ASSERT_EQ(units[0].size(), 3u);
        Planes want(3, Bytes(pixels));
        for (uint32_t x = 0; x < pixels; ++x) {
          // Green is in the middle in both orders; only red and blue change places. With 32 bits
          // the fourth byte of each pixel goes to no plane.
          want[0][x] = line[x * size + (format == 30 ? 2 : 0)];
          want[1][x] = line[x * size + 1];
          want[2][x] = line[x * size + (format == 30 ? 0 : 2)];
        }
        EXPECT_EQ(units[0], want) << bits << " " << format << " " << pixels;
      }
}

TEST(Colour, PlanesAndInterleavedLines) {
  const Planes planes = {{1, 2}, {3, 4}, {5, 6}};
  auto units = RunUnits({planes}, [](PipeLine* p) { return TRL_OpenToInterleave(p, 2); });
  EXPECT_EQ(units.at(0)[0], (Bytes{1, 3, 5, 2, 4, 6}));
  // Format 30 puts blue first, and the 6 bytes of the line are filled with zeros to 8, a multiple
  // of four.
  units = RunUnits({planes}, [](PipeLine* p) { return TRL_OpenBitPlanestoRGB(p, 2, 0, 30); });
  EXPECT_EQ(units.at(0)[0], (Bytes{5, 3, 1, 6, 4, 2, 0, 0}));
  units = RunUnits({{Bytes{1, 3, 5, 2, 4, 6}}}, [](PipeLine* p) { return TRL_OpenFromInterleave(p, 2); });
  EXPECT_EQ(units.at(0), planes);
  units = RunUnits({planes}, [](PipeLine* p) { return TRL_OpenPlanesToLineRGB(p, 2); });
  EXPECT_EQ(units.at(0)[0], (Bytes{1, 2, 3, 4, 5, 6}));
  units = RunUnits({{Bytes{1, 2, 3, 4, 5, 6}}}, [](PipeLine* p) { return TRL_OpenLineRGBtoPlanes(p, 2, 2); });
  EXPECT_EQ(units.at(0), planes);
  /* A line too short for its planes is an error, not a read past it. */
  RunResult r;
  // Two pixels in three planes need 6 bytes and the line has 3.
  RunUnits({{Bytes{1, 2, 3}}}, [](PipeLine* p) { return TRL_OpenLineRGBtoPlanes(p, 2, 2); }, &r);
  EXPECT_EQ(r.status, ICL_ERROR);
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenToInterleave(pipe, 10001), -1);
  EXPECT_EQ(TRL_OpenPlanesToLineRGB(pipe, 21334), -1);
  ICL_ClosePipeLine(pipe);
}

TEST(Colour, BitPlanesDepthShiftAndPaletteToPlanes) {
  /* Plane 0 0xF0, plane 1 0xCC, plane 2 0xAA: values 7 6 5 4 3 2 1 0. */
  RunResult r;
  auto units = RunUnits({{Bytes{0xF0, 0xCC, 0xAA}}, {Bytes{0, 0, 0}}, {Bytes{0, 0, 0}}},
                   [](PipeLine* p) { return TRL_OpenDePlane(p, 3, 1, 2, 8); }, &r);
  // Three units go in, but the stage was opened for two lines, so the third is dropped.
  ASSERT_EQ(units.size(), 2u);
  // Plane 0 gives the lowest bit and plane 2 the highest. The second pixel is set in planes 0 and
  // 1 only, so it is 1 + 2 = 3; the fifth is set in planes 1 and 2, so it is 2 + 4 = 6.
  EXPECT_EQ(units[0][0], (Bytes{7, 3, 5, 1, 6, 2, 4, 0}));
  units = RunUnits({{Bytes{0, 3, 4, 255, 128}}}, [](PipeLine* p) { return TRL_Open8BitShift(p); });
  EXPECT_EQ(units.at(0)[0], (Bytes{0, 0, 1, 63, 32}));
  std::vector<PaletteColour> colours(256, 0);
  colours[2] = Rgb(10, 20, 30);
  units = RunUnits({{Bytes{2, 0}}}, [&](PipeLine* p) { return TRL_Open8Bit2RGB(p, 2, colours.data()); });
  EXPECT_EQ(units.at(0), (Planes{{10, 0}, {20, 0}, {30, 0}}));
}

TEST(Colour, FixedPaletteMapsWhiteToTheLastEntry) {
  for (int32_t diffuse : {0, 1}) {
    ColourTable* t = QEL_CLOR_Alloc(256);
    const auto units = RunUnits({{Bytes{255, 255, 255, 0, 0, 0, 0xE0, 0x00, 0xC0}}},
                           [&](PipeLine* p) { return TRL_OpenRGBTo8Bit(p, t, 1, diffuse); });
    EXPECT_EQ(units.at(0)[0][0], 255);
    EXPECT_EQ(units.at(0)[0][1], 0);
    // The index holds three bits of red, three of green and two of blue: 0xE0 stays on top and
    // blue 0xC0 becomes 3, together 0xE3. With diffusion the error of earlier pixels may change
    // it, so it is checked only without.
    if (diffuse == 0) { EXPECT_EQ(units.at(0)[0][2], 0xE3); }
    EXPECT_EQ(t->colours[255], Rgb(255, 255, 255));
    EXPECT_EQ(t->colourCount, 256);
    QEL_CLOR_Free(t);
  }
  /* Diffusion: a mid value of 100 (error 4 per pixel) moves up a step. */
  ColourTable* t = QEL_CLOR_Alloc(256);
  Bytes line;
  // Red 100 lies in the step from 96 to 127, hence index 0x60. Ten pixels leave an error of 40 in
  // all, more than one step of 32.
  for (int i = 0; i < 10; ++i) line.insert(line.end(), {100, 0, 0});
  const auto plain = RunUnits({{line}}, [&](PipeLine* p) { return TRL_OpenRGBTo8Bit(p, t, 1, 0); });
  const auto diffused = RunUnits({{line}}, [&](PipeLine* p) { return TRL_OpenRGBTo8Bit(p, t, 1, 1); });
  EXPECT_EQ(plain.at(0)[0], Bytes(10, 0x60));
  EXPECT_NE(diffused.at(0)[0], plain.at(0)[0]);
  QEL_CLOR_Free(t);
}

TEST(Colour, EightBitToBilevel) {
  ColourTable* grey = QEL_CLOR_Alloc(256);
  // A grey ramp makes each index equal to its brightness, so the line bytes below can be read as
  // grey levels.
  for (uint32_t v = 0; v < 256; ++v) grey->colours[v] = Rgb(v, v, v);
  grey->colourCount = 256;
  /* Mode 1, levels 10 and 255 present: threshold 132. */
  auto units = RunUnits({{Bytes{10, 255, 131, 132, 200, 200, 200, 200}}}, [&](PipeLine* p) { return TRL_Open8Bit2MSB(p, 8, 0, 1, grey); });
  // The threshold is the middle of the extremes, (10 + 255) / 2 = 132. Levels below it become 1
  // bits, the first pixel in the high bit: only 10 and 131 are black, giving 1010 0000.
  EXPECT_EQ(units.at(0)[0], Bytes{0xA0});
  // Mode 2 uses the given threshold of 100, so 131 is now white. The ninth pixel needs a second
  // byte.
  units = RunUnits({{Bytes{10, 255, 131, 132, 0, 0, 0, 0, 200}}}, [&](PipeLine* p) { return TRL_Open8Bit2MSB(p, 9, 100, 2, grey); });
  EXPECT_EQ(units.at(0)[0], (Bytes{0x8F, 0x00}));
  /* Mode 3: a mid grey comes out about half black, the same way every run. */
  const Bytes mid(64, 128);
  const auto a = RunUnits({{mid}}, [&](PipeLine* p) { return TRL_Open8Bit2MSB(p, 64, 0, 3, grey); });
  const auto b = RunUnits({{mid}}, [&](PipeLine* p) { return TRL_Open8Bit2MSB(p, 64, 0, 3, grey); });
  EXPECT_EQ(a.at(0)[0], b.at(0)[0]);
  int black = 0;
  for (uint8_t byte : a.at(0)[0]) black += __builtin_popcount(byte);
  EXPECT_NEAR(black, 32, 2);
  /* Another depth adds no node. */
  ColourTable* bilevel = QEL_CLOR_Alloc(2);
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_Open8Bit2MSB(pipe, 8, 0, 1, bilevel), 0);
  EXPECT_EQ(pipe->root, nullptr);
  ICL_ClosePipeLine(pipe);
  QEL_CLOR_Free(bilevel);
  QEL_CLOR_Free(grey);
}

TEST(Colour, PaletteToPaletteTakesTheFirstNearest) {
  ColourTable* from = Palette({Rgb(1, 2, 3), Rgb(200, 0, 0), Rgb(0, 0, 0)});
  ColourTable* to = Palette({Rgb(0, 0, 0), Rgb(1, 2, 3), Rgb(1, 2, 3), Rgb(210, 0, 0)});
  // Entries 1 and 2 of the target are equal, and index 0 must take the first of them. The line has
  // one byte more than the width of 3, and that byte is not put out.
  const auto units = RunUnits({{Bytes{0, 1, 2, 0}}}, [&](PipeLine* p) { return TRL_OpenPalToPal(p, 3, from, to); });
  EXPECT_EQ(units.at(0)[0], (Bytes{1, 3, 0}));
  QEL_CLOR_Free(from);
  QEL_CLOR_Free(to);
}

TEST(Colour, PaletteOfTheMostFrequentColours) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  const Planes line = {Bytes(30, 200), Bytes(30, 100), Bytes(30, 50)};
  const auto units = RunUnits({line, line, line}, [&](PipeLine* p) { return TRL_Open24BitToPal(p, t); });
  EXPECT_EQ(units.size(), 3u);
  EXPECT_EQ(units.at(0), line);
  EXPECT_EQ(t->colourCount, 1);
  // Colours are counted in cells 16 levels wide and stored as the cell's lower corner: 200 becomes
  // 192, 100 becomes 96 and 50 becomes 48.
  EXPECT_EQ(t->colours[0], Rgb(192, 96, 48));
  /* Two colours: the more frequent first; a colour in cell 0 is never kept. */
  Planes mixed = {Bytes(30, 200), Bytes(30, 100), Bytes(30, 50)};
  // Over the three lines this leaves 51 pixels of the first colour, 30 with red 20 (cell 16) and 9
  // of value 5, which fall in cell 0 and get no entry.
  for (int x = 0; x < 10; ++x) mixed[0][x] = 20;
  for (int x = 10; x < 13; ++x) mixed[0][x] = mixed[1][x] = mixed[2][x] = 5;
  RunUnits({mixed, mixed, mixed}, [&](PipeLine* p) { return TRL_Open24BitToPal(p, t); });
  EXPECT_EQ(t->colourCount, 2);
  EXPECT_EQ(t->colours[0], Rgb(192, 96, 48));
  EXPECT_EQ(t->colours[1], Rgb(16, 96, 48));
  /* The nearest colours of that table. */
  const auto nearest = RunUnits({{Bytes{200, 20, 0}, Bytes{100, 100, 0}, Bytes{50, 50, 0}}},
                           [&](PipeLine* p) { return TRL_Open24BitTo8Bit(p, t); });
  // The first pixel is 200, 100, 50 and the second 20, 100, 50, each close to one entry. The
  // third, black, is not checked.
  EXPECT_EQ(nearest.at(0)[0][0], 0);
  EXPECT_EQ(nearest.at(0)[0][1], 1);
  EXPECT_NE(t->extraBlock, nullptr);
  QEL_CLOR_Free(t);
}

}  // namespace
