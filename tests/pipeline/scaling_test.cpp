// The scaling stages: bilevel to bilevel and to grey levels, 8-bit and
// three-plane lines, over maps of given ratios; random images checked
// against a pixel-by-pixel reference of the same reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "pipe_helpers.h"
#include "tarvex22.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {

namespace {

// A map of the given ratios for a component at the origin, unrotated.
MapRecord MapOf(int n, int d, int yn, int yd, int width, int length) {
  MapRecord m{};
  m.workScaleX = MplRatio{n, d};
  m.workScaleY = MplRatio{yn, yd};
  m.compRect = MplRect{0, width - 1, 0, length - 1};
  m.compLocation = MplLocation{0, 0, width, length};
  return m;
}

Bytes ScalingOut(const Sink& s, size_t i, size_t plane = 0) { return s.units.at(i).at(plane); }

std::vector<uint16_t> RunsLine(std::initializer_list<uint16_t> runs, int w) {
  std::vector<uint16_t> e(runs);
  for (int i = 0; i < 3; ++i) e.push_back(static_cast<uint16_t>(w + 1));
  return e;
}

class Scaling : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { pipe = ICL_OpenPipeLine(); }
  void TearDown() override { ICL_ClosePipeLine(pipe); }
  void Reset() {
    ICL_ClosePipeLine(pipe);
    pipe = ICL_OpenPipeLine();
    feed = Feed{};
    sink = Sink{};
  }
  template <class F>
  int Run(const std::vector<Unit>& units, F stages) {
    feed.units = units;
    AddFeed(pipe, &feed);
    if (stages() != 0) return -100;
    AddSink(pipe, &sink);
    return ICL_PoolCopy(pipe);
  }
  static std::vector<Unit> TblUnits(const std::vector<std::vector<uint16_t>>& lines) {
    std::vector<Unit> u;
    for (const auto& l : lines) u.push_back({TblOf(l)});
    return u;
  }
  PipeLine* pipe = nullptr;
  Feed feed;
  Sink sink;
};

// ---- Bilevel ----

TEST_F(Scaling, OneToOnePassesTheRunsWithThreeTerminators) {
  const int w = 20;
  const MapRecord map = MapOf(1, 1, 1, 1, w, 3);
  const Mer comp{0, w - 1, 0, 2}, disp{0, w - 1, 0, 2};
  const auto units = TblUnits({{3, 7, 10, 12, 21, 21, 21, 21}, {21, 21, 21}, {1, 20, 21, 21, 21}});
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 3u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), (std::vector<uint16_t>{3, 7, 10, 12, 21, 21, 21}));
  EXPECT_EQ(Entries(ScalingOut(sink, 1)), (std::vector<uint16_t>{21, 21, 21}));
  EXPECT_EQ(Entries(ScalingOut(sink, 2)), (std::vector<uint16_t>{1, 20, 21, 21, 21}));
}

TEST_F(Scaling, HalfMapsRunsByPowerOfTwo) {
  const int w = 16;
  const MapRecord map = MapOf(1, 2, 1, 1, w, 3);
  const Mer comp{0, w - 1, 0, 2}, disp{0, 7, 0, 2};
  const auto units = TblUnits({RunsLine({1, 2}, w), RunsLine({2, 3}, w), RunsLine({5, 9}, w)});
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 3u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), RunsLine({1, 2}, 8));
  EXPECT_EQ(Entries(ScalingOut(sink, 1)), RunsLine({1, 2}, 8));
  EXPECT_EQ(Entries(ScalingOut(sink, 2)), RunsLine({3, 5}, 8));
}

TEST_F(Scaling, HalfMergesTwoSourceLines) {
  const int w = 16;
  const MapRecord map = MapOf(1, 2, 1, 2, w, 4);
  const Mer comp{0, w - 1, 0, 3}, disp{0, 7, 0, 1};
  const auto units = TblUnits({RunsLine({1, 2}, w), RunsLine({5, 9}, w), RunsLine({15, 17}, w), RunsLine({}, w)});
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), RunsLine({1, 2, 3, 5}, 8));
  EXPECT_EQ(Entries(ScalingOut(sink, 1)), (std::vector<uint16_t>{8, 9, 9, 9, 9}));  // open to the right border
}

TEST_F(Scaling, ThirdWithoutMergePicksEveryThirdLine) {
  const int w = 9;
  const MapRecord map = MapOf(1, 3, 1, 3, w, 3);
  const Mer comp{0, w - 1, 0, 2}, disp{0, 2, 0, 0};
  const auto units = TblUnits({RunsLine({4, 7}, w), RunsLine({7, 10}, w), RunsLine({2, 3}, w)});
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 0, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), RunsLine({}, 3));  // the one-pixel run vanishes
  Reset();
  ASSERT_EQ(Run(TblUnits({RunsLine({}, w), RunsLine({}, w), RunsLine({2, 3}, w)}),
                [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), RunsLine({1, 2}, 3));
}

TEST_F(Scaling, ThreeHalvesInYRepeatsLines) {
  const int w = 8;
  const Mer comp{0, w - 1, 0, 3}, disp{0, w - 1, 0, 5};
  const MapRecord map = MapOf(1, 1, 3, 2, w, 4);
  const auto units = TblUnits({RunsLine({1, 2}, w), RunsLine({2, 3}, w), RunsLine({3, 4}, w), RunsLine({4, 5}, w)});
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }), 0);
  std::vector<uint16_t> firsts;
  for (const Unit& u : sink.units) firsts.push_back(Entries(u.at(0)).at(0));
  EXPECT_EQ(firsts, (std::vector<uint16_t>{1, 2, 2, 3, 4, 4}));
  Reset();
  std::vector<Unit> bytes = {{Bytes(w, 1)}, {Bytes(w, 2)}, {Bytes(w, 3)}, {Bytes(w, 4)}};
  ASSERT_EQ(Run(bytes, [&] { return TRL_OpenScale8Bit(pipe, &comp, &disp, &map, 255); }), 0);
  std::vector<uint8_t> values;
  for (const Unit& u : sink.units) values.push_back(u.at(0).at(0));
  EXPECT_EQ(values, (std::vector<uint8_t>{1, 1, 2, 3, 3, 4}));
}

TEST_F(Scaling, WhiteLinesAboveAndBelowAndOutsideTheImage) {
  const int w = 10;
  const MapRecord map = MapOf(1, 1, 1, 1, w, 2);
  const Mer comp{0, w - 1, 0, 1};
  const auto units = TblUnits({RunsLine({2, 4}, w), RunsLine({5, 6}, w)});
  const Mer tall{0, w - 1, -5, 3};
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &tall, &map, 1, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 9u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Entries(ScalingOut(sink, i)), (std::vector<uint16_t>{11, 11, 11, 11})) << i;
  EXPECT_EQ(Entries(ScalingOut(sink, 5)), RunsLine({2, 4}, w));
  EXPECT_EQ(Entries(ScalingOut(sink, 6)), RunsLine({5, 6}, w));
  EXPECT_EQ(Entries(ScalingOut(sink, 8)), (std::vector<uint16_t>{11, 11, 11, 11}));
  Reset();
  const Mer right{20, 29, 0, 2};
  ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &right, &map, 1, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 3u);
  EXPECT_EQ(feed.next, 2u);  // the first line ends the branch, the second the source
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Entries(ScalingOut(sink, i)), (std::vector<uint16_t>{11, 11, 11, 11}));
}

TEST_F(Scaling, TargetInsideTheImageCutsColumns) {
  const int w = 20;
  const MapRecord map = MapOf(1, 1, 1, 1, w, 1);
  const Mer comp{0, w - 1, 0, 0}, disp{5, 9, 0, 0};
  ASSERT_EQ(Run(TblUnits({RunsLine({2, 7, 9, 10, 12, 15}, w)}),
                [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  // Columns 6..10 of the source: black 6, white 7..8, black 9, white 10.
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), RunsLine({1, 2, 4, 5}, 5));
}

TEST_F(Scaling, NegateExchangesBlackAndWhite) {
  const int w = 6;
  const MapRecord map = MapOf(1, 1, 1, 1, w, 2);
  const Mer comp{0, w - 1, 0, 1}, disp{0, w - 1, 0, 1};
  ASSERT_EQ(Run(TblUnits({RunsLine({3, 5}, w), RunsLine({1, 3}, w)}),
                [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 1); }),
            0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(Entries(ScalingOut(sink, 0)), (std::vector<uint16_t>{1, 3, 5, 7, 7, 7, 7}));
  EXPECT_EQ(Entries(ScalingOut(sink, 1)), (std::vector<uint16_t>{3, 7, 7, 7, 7}));
}

// Random bilevel images reduced by 2, 4 and 8 with merging: every output
// pixel is black when any source pixel of its block is.
TEST_F(Scaling, PowerOfTwoReductionsEqualBlockUnion) {
  std::mt19937 rng(7);
  for (int factor : {2, 4, 8}) {
    SCOPED_TRACE(factor);
    Reset();
    const int w = 203, length = 64;
    std::vector<std::vector<int>> px(length, std::vector<int>(w));
    std::vector<Unit> units;
    for (auto& row : px) {
      std::vector<uint16_t> e;
      int colour = 0;
      for (int c = 0; c < w; ++c) {
        row[c] = (rng() % 9) == 0 ? 1 - colour : colour;
        colour = row[c];
      }
      colour = 0;
      for (int c = 0; c < w; ++c)
        if (row[c] != colour) {
          e.push_back(static_cast<uint16_t>(c + 1));
          colour = row[c];
        }
      for (int i = 0; i < 3; ++i) e.push_back(static_cast<uint16_t>(w + 1));
      units.push_back({TblOf(e)});
    }
    const int ow = (w + factor - 1) / factor, ol = length / factor;
    const MapRecord map = MapOf(1, factor, 1, factor, w, length);
    const Mer comp{0, w - 1, 0, length - 1}, disp{0, ow - 1, 0, ol - 1};
    ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0); }), 0);
    ASSERT_EQ(sink.units.size(), static_cast<size_t>(ol));
    for (int y = 0; y < ol; ++y) {
      std::string want(ow, '.'), got(ow, '.');
      for (int x = 0; x < ow; ++x)
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor && x * factor + dx < w; ++dx)
            if (px[y * factor + dy][x * factor + dx]) want[x] = '#';
      const auto e = Entries(ScalingOut(sink, y));
      for (size_t i = 0; i + 1 < e.size() && e[i] <= ow; i += 2)
        for (int c = e[i]; c < e[i + 1] && c <= ow; ++c) got[c - 1] = '#';
      EXPECT_EQ(got, want) << "line " << y;
    }
  }
}

// ---- Grey levels ----

struct GreyCase {
  const char* name;
  int factor, levels, merge;
  int blockSize;   // a black square block at the origin
  uint8_t want;    // the level of output pixel (0, 0)
};

TEST_F(Scaling, GreyLevelsOfBlackBlocks) {
  const std::vector<GreyCase> cases = {
      {"1/4, 16 levels, block", 4, 16, 1, 4, 15},
      {"1/4, 16 levels, one pixel", 4, 16, 1, 1, 1},
      {"1/4, 16 levels, no merge, block", 4, 16, 0, 4, 8},
      {"1/16, 16 levels, block", 16, 16, 1, 16, 15},
      {"1/4, 256 levels, two by two", 4, 256, 1, 2, 64},
  };
  for (const GreyCase& k : cases) {
    SCOPED_TRACE(k.name);
    Reset();
    const int w = 2 * k.factor, length = 2 * k.factor;
    std::vector<Unit> units;
    for (int y = 0; y < length; ++y)
      units.push_back({TblOf(y < k.blockSize ? RunsLine({1, static_cast<uint16_t>(1 + k.blockSize)}, w)
                                             : RunsLine({}, w))});
    const MapRecord map = MapOf(1, k.factor, 1, k.factor, w, length);
    const Mer comp{0, w - 1, 0, length - 1}, disp{0, 1, 0, 1};
    ASSERT_EQ(Run(units, [&] { return TRL_OpenScaleToGray(pipe, &comp, &disp, &map, k.levels, k.merge, 0, 0); }),
              0);
    ASSERT_EQ(sink.units.size(), 2u);
    EXPECT_EQ(ScalingOut(sink, 0), (Bytes{k.want, 0}));
    EXPECT_EQ(ScalingOut(sink, 1), (Bytes{0, 0}));
  }
}

TEST_F(Scaling, GreyRefusesOtherLevelCounts) {
  const MapRecord map = MapOf(1, 2, 1, 2, 10, 10);
  const Mer comp{0, 9, 0, 9}, disp{0, 4, 0, 4};
  EXPECT_EQ(TRL_OpenScaleToGray(pipe, &comp, &disp, &map, 12, 1, 0, 0), -1);
  EXPECT_EQ(TRL_OpenScaleToGray(pipe, &comp, &disp, &map, 2, 1, 0, 0), -1);
}

// ---- 8-bit and colour ----

TEST_F(Scaling, ByteReductionKeepsInkAndColourDoesNot) {
  const MapRecord map = MapOf(1, 2, 1, 1, 4, 1);
  const Mer comp{0, 3, 0, 0}, disp{0, 1, 0, 0};
  ASSERT_EQ(Run({{Bytes{255, 255, 0, 255}}}, [&] { return TRL_OpenScale8Bit(pipe, &comp, &disp, &map, 255); }), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(ScalingOut(sink, 0), (Bytes{0, 255}));
  Reset();
  const Bytes plane{255, 255, 0, 255};
  ASSERT_EQ(Run({{plane, plane, plane}},
                [&] { return TRL_OpenScale24Bit(pipe, &comp, &disp, &map, 0x00FFFFFF); }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  for (size_t p = 0; p < 3; ++p) EXPECT_EQ(ScalingOut(sink, 0, p), (Bytes{255, 255}));
}

TEST_F(Scaling, ThreeHalvesPatterns) {
  const MapRecord map = MapOf(3, 2, 1, 1, 4, 1);
  const Mer comp{0, 3, 0, 0}, disp{0, 5, 0, 0};
  ASSERT_EQ(Run({{Bytes{1, 2, 3, 4}}}, [&] { return TRL_OpenScale8Bit(pipe, &comp, &disp, &map, 0); }), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(ScalingOut(sink, 0), (Bytes{1, 1, 2, 3, 3, 4}));
  Reset();
  ASSERT_EQ(Run({{Bytes{1, 2, 3, 4}, Bytes{5, 6, 7, 8}, Bytes{9, 10, 11, 12}}},
                [&] { return TRL_OpenScale24Bit(pipe, &comp, &disp, &map, 0); }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(ScalingOut(sink, 0, 0), (Bytes{1, 2, 2, 3, 4, 4}));
  EXPECT_EQ(ScalingOut(sink, 0, 2), (Bytes{9, 10, 10, 11, 12, 12}));
}

TEST_F(Scaling, ColourBackgroundBytesByPlane) {
  // Table colour bytes blue 0x11, red 0x22, green 0x33: planes red, green, blue.
  const MapRecord map = MapOf(1, 1, 1, 1, 2, 1);
  const Mer comp{0, 1, 0, 0}, disp{0, 3, -1, 0};
  ASSERT_EQ(Run({{Bytes{1, 2}, Bytes{3, 4}, Bytes{5, 6}}},
                [&] { return TRL_OpenScale24Bit(pipe, &comp, &disp, &map, 0x00332211u); }),
            0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(ScalingOut(sink, 0, 0), Bytes(4, 0x22));
  EXPECT_EQ(ScalingOut(sink, 0, 1), Bytes(4, 0x33));
  EXPECT_EQ(ScalingOut(sink, 0, 2), Bytes(4, 0x11));
  EXPECT_EQ(ScalingOut(sink, 1, 0), (Bytes{1, 2, 0x22, 0x22}));
}

TEST_F(Scaling, ByteLimits) {
  const Mer comp{0, 9, 0, 9}, disp{0, 9, 0, 9};
  const MapRecord big = MapOf(300, 1, 1, 1, 10, 10);
  EXPECT_EQ(TRL_OpenScale8Bit(pipe, &comp, &disp, &big, 0), -1);
  const Mer wide{0, 70000, 0, 9};
  const MapRecord one = MapOf(1, 1, 1, 1, 10, 10);
  EXPECT_EQ(TRL_OpenScale8Bit(pipe, &comp, &wide, &one, 0), -1);
  EXPECT_EQ(TRL_OpenScaleTT(pipe, &comp, &wide, &one, 1, 0), -1);
}

}  // namespace

// ---- Components stored bottom up ----

namespace {

// The first byte of every output line of an 8-bit or colour scaling of
// `lines` lines (line k holds k + 1), in the order the display shows them:
// as sent for an upright component, last line first for one turned 180
// degrees and mirrored (a bottom-up raster, painted from the bottom).
std::vector<int> shownRows(bool colour, int32_t compRotation, int lines, int yn, int yd, const Mer& disp) {
  MapRecord map = MapOf(1, 1, yn, yd, 2, lines);
  map.compRotation = compRotation;
  const Mer comp{0, 1, 0, lines - 1};
  PipeLine* pipe = ICL_OpenPipeLine();
  Feed feed;
  Sink sink;
  for (int k = 0; k < lines; ++k) {
    const Bytes line(2, static_cast<uint8_t>(k + 1));
    if (colour)
      feed.units.push_back({line, line, line});
    else
      feed.units.push_back({line});
  }
  AddFeed(pipe, &feed);
  const int opened = colour ? TRL_OpenScale24Bit(pipe, &comp, &disp, &map, 0)
                            : TRL_OpenScale8Bit(pipe, &comp, &disp, &map, 0);
  std::vector<int> rows;
  if (opened == 0) {
    AddSink(pipe, &sink);
    ICL_PoolCopy(pipe);
    for (const Unit& u : sink.units) rows.push_back(u.at(0).empty() ? -1 : u.at(0).at(0));
  }
  ICL_ClosePipeLine(pipe);
  if ((compRotation & 7) == 6) std::reverse(rows.begin(), rows.end());
  return rows;
}

// The first and last shown row that holds a line of the image.
std::pair<int, int> pageRows(const std::vector<int>& rows) {
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (rows[i] > 0) {
      if (first < 0) first = i;
      last = i;
    }
  return {first, last};
}

}  // namespace

// A raster stored bottom up (turned 180 degrees and mirrored, as BMP and
// Targa files are) is shown on exactly the rows where the same page stored
// top down is shown, at ratios that do not divide evenly, for the 8-bit
// stage (the map rule) and the colour stage (floor), with white above and
// below the page.
TEST_F(Scaling, BottomUpComponentCoversTheRowsOfTheUprightOne) {
  struct Case {
    int lines, yn, yd;
    Mer disp;
  };
  for (const bool colour : {false, true})
    for (const Case& c : {Case{5, 7, 3, {0, 1, -2, 16}}, Case{150, 1051, 165, {0, 1, -34, 989}},
                          Case{9, 2, 5, {0, 1, -3, 6}}, Case{7, 1, 1, {0, 1, 0, 6}}}) {
      SCOPED_TRACE(std::string(colour ? "colour " : "8-bit ") + std::to_string(c.lines) + " lines at " +
                   std::to_string(c.yn) + "/" + std::to_string(c.yd));
      const std::vector<int> upright = shownRows(colour, 0, c.lines, c.yn, c.yd, c.disp);
      const std::vector<int> bottomUp = shownRows(colour, 6, c.lines, c.yn, c.yd, c.disp);
      ASSERT_EQ(upright.size(), static_cast<size_t>(c.disp.ymax - c.disp.ymin + 1));
      ASSERT_EQ(bottomUp.size(), upright.size());
      EXPECT_EQ(pageRows(bottomUp), pageRows(upright));
      // The top of the page shows the last line stored that is shown, its
      // bottom the first.
      const auto [first, last] = pageRows(bottomUp);
      ASSERT_GE(first, 0);
      int lowest = c.lines, highest = 0;
      for (const int v : bottomUp)
        if (v > 0) lowest = std::min(lowest, v), highest = std::max(highest, v);
      EXPECT_EQ(bottomUp[first], highest);
      EXPECT_EQ(bottomUp[last], lowest);
      if (c.yn >= c.yd) EXPECT_EQ(highest - lowest, c.lines - 1);
    }
}

// Enlarged colour lines are counted by floor, the picture's extent by the
// map's rule: the line that floor leaves out at the picture's edge repeats
// the edge line (the last one upright, the first one in a component stored
// bottom up) and is not background, as the 8-bit stage shows the same
// rows; below the picture the background follows as before.
TEST_F(Scaling, EnlargedColourLinesReachThePicturesEdge) {
  struct Case {
    int lines, yn, yd;
    Mer disp;
    std::vector<int> upright, bottomUp;  // the first byte of every shown row, top down
  };
  for (const Case& c : {Case{2, 4, 3, {0, 1, 0, 2}, {1, 2, 2}, {2, 1, 1}},
                        Case{2, 4, 3, {0, 1, 0, 4}, {1, 2, 2, 0, 0}, {2, 1, 1, 0, 0}},
                        Case{3, 2, 1, {0, 1, 0, 5}, {1, 1, 2, 2, 3, 3}, {3, 3, 2, 2, 1, 1}}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.yn) + "/" + std::to_string(c.yd) + " into " +
                 std::to_string(c.disp.ymax + 1));
    EXPECT_EQ(shownRows(true, 0, c.lines, c.yn, c.yd, c.disp), c.upright);
    EXPECT_EQ(shownRows(true, 6, c.lines, c.yn, c.yd, c.disp), c.bottomUp);
    // The 8-bit stage covers the same rows of the picture.
    EXPECT_EQ(pageRows(shownRows(false, 0, c.lines, c.yn, c.yd, c.disp)), pageRows(c.upright));
  }
}

}  // namespace testpipe
