// Despeckling, convolution, the rectangle and byte clips and the auto-crop
// range, on small images built line by line.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pipe_helpers.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {

namespace {

// A bilevel image drawn as text rows ('#' black), as TBL lines of width w.
std::vector<Bytes> TblImage(const std::vector<std::string>& rows, int w) {
  // An entry is the 1-based column where the colour changes, and a line starts white, so a row
  // that begins black begins with entry 1. With w = 4 the row ".#" gives 2, 3, 5, 5, 5: black from
  // column 2 up to but not including 3.
  std::vector<Bytes> lines;
  for (const std::string& r : rows) {
    std::vector<uint16_t> e;
    int colour = 0;
    for (int c = 0; c < w; ++c) {
      // A text row shorter than w counts as white up to the width, so an empty string is a blank
      // line.
      const int px = c < static_cast<int>(r.size()) && r[c] == '#' ? 1 : 0;
      if (px != colour) {
        e.push_back(static_cast<uint16_t>(c + 1));
        colour = px;
      }
    }
    // A run that reaches the right edge has no end entry from the loop; the first of these w + 1
    // entries closes it.
    for (int i = 0; i < 3; ++i) e.push_back(static_cast<uint16_t>(w + 1));
    lines.push_back(TblOf(e));
  }
  return lines;
}

// The first buffer of the i-th unit the sink kept; at() throws when the unit or buffer is absent,
// so a missing line fails the test.
Bytes Out(const Sink& s, size_t i) { return s.units.at(i).at(0); }

// The text rows of TBL lines.
std::vector<std::string> Rows(const std::vector<Unit>& units, int w) {
  // The inverse of TblImage: each pair of entries is a black start and the first white column
  // after it.
  std::vector<std::string> rows;
  for (const Unit& u : units) {
    std::string r(w, '.');
    const std::vector<uint16_t> e = Entries(u.at(0));
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
      // A start past the width is a terminator, so the rest of the line is white; an all-white
      // line leaves here on its first pair.
      if (e[i] > w) break;
      for (int c = e[i]; c < e[i + 1] && c <= w; ++c) r[c - 1] = '#';
    }
    rows.push_back(r);
  }
  return rows;
}

// Fixture owning one pipeline with its feed and sink. A pipeline serves one Run, so a test that
// runs several cases must close and reopen it and clear feed and sink between them; TearDown then
// closes the last one.
class Cleaning : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { pipe = ICL_OpenPipeLine(); }
  void TearDown() override { ICL_ClosePipeLine(pipe); }
  // Queues each line as a unit with one buffer, then adds the feed, the stages opened by the
  // callback and the sink, in that order. Lines are appended to feed.units, so units left from an
  // earlier run would be sent again.
  template <class F>
  int Run(const std::vector<Bytes>& lines, F stages) {
    for (const Bytes& l : lines) feed.units.push_back({l});
    AddFeed(pipe, &feed);
    // -100 marks a stage that would not open, apart from a run that fails; the sink is not added
    // and nothing is copied.
    if (stages() != 0) return -100;
    AddSink(pipe, &sink);
    return ICL_PoolCopy(pipe);
  }
  // Despeckles the rows (TBL to BYT, despeckle, BYT to TBL).
  std::vector<std::string> Despeckle(const std::vector<std::string>& rows, int sizeX, int sizeY,
                                     uint32_t announced = 0) {
    const int w = static_cast<int>(rows.at(0).size());
    // announced lets a test promise the despeckle stage a different line count from the one it
    // feeds; 0 means the true count.
    const uint32_t length = announced != 0 ? announced : static_cast<uint32_t>(rows.size());
    // The three statuses are or-ed, so a non-zero answer from one open is enough to make Run
    // answer -100 and fail this check.
    EXPECT_EQ(Run(TblImage(rows, w),
                  [&] {
                    return TRL_OpenTBLtoBYT(pipe, static_cast<uint16_t>(sizeX), static_cast<uint16_t>(w), 0) |
                           TRL_OpenDesp2(pipe, static_cast<uint16_t>(sizeX), static_cast<uint16_t>(sizeY),
                                         length, static_cast<uint16_t>(w)) |
                           TRL_OpenBYTtoTBL(pipe, static_cast<uint16_t>(w), 0);
                  }),
              0);
    // Rows come back even if the check above failed, so callers compare the size before they
    // index.
    return Rows(sink.units, w);
  }
  PipeLine* pipe = nullptr;
  Feed feed;
  Sink sink;
};

// ---- Despeckle ----

struct SpeckCase {
  const char* name;
  int sizeX, sizeY;
  std::vector<std::string> in, out;
};

// Pins what counts as a speck: a lone pixel or a 2 x 1 run goes at size 2 x 2, while a full 2 x 2
// block stays. A pixel touching a longer run stays too, even if only by a corner. One picture is
// run with heights 1 and 5 to show that the result depends on the window.
TEST_F(Cleaning, DespeckleCases) {
  const std::vector<SpeckCase> cases = {
      {"lone pixel removed", 2, 2,
       {"..........", "....#.....", "..........", "..........", ".........."},
       {"..........", "..........", "..........", "..........", ".........."}},
      {"2x2 block kept", 2, 2,
       {"..........", "...##.....", "...##.....", "..........", ".........."},
       {"..........", "...##.....", "...##.....", "..........", ".........."}},
      {"short run below a long run kept", 2, 2,
       {"..........", ".#######..", "...#......", "..........", ".........."},
       {"..........", ".#######..", "...#......", "..........", ".........."}},
      {"short run diagonal to a long run kept", 2, 2,
       {"..........", ".....#....", "......####", "..........", ".........."},
       {"..........", ".....#....", "......####", "..........", ".........."}},
      {"two-pixel speck removed", 2, 2,
       {"..........", "......##..", "..........", "..#.......", ".........."},
       {"..........", "..........", "..........", "..........", ".........."}},
      {"speck reaching the window's last row kept", 5, 1,
       {"..........", "....#.....", "....#.....", "..........", ".........."},
       {"..........", "....#.....", "....#.....", "..........", ".........."}},
      {"the same speck in a taller window removed", 5, 5,
       {"..........", "....#.....", "....#.....", "..........", ".........."},
       {"..........", "..........", "..........", "..........", ".........."}},
      {"speck on the first and last lines", 2, 2,
       {"#.........", "..........", "..........", "..........", ".........#"},
       {"..........", "..........", "..........", "..........", ".........."}},
  };
  for (const SpeckCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs an unused pipeline and an empty feed and sink, or lines of the previous case
    // would be sent and compared again.
    ICL_ClosePipeLine(pipe);
    pipe = ICL_OpenPipeLine();
    feed = Feed{};
    sink = Sink{};
    EXPECT_EQ(Despeckle(k.in, k.sizeX, k.sizeY), k.out);
  }
}

TEST_F(Cleaning, DespeckleSendsExactlyTheLinesReceived) {
  // Shorter than its window (size 8: 10 rows), and an end before the
  // announced length: every line received comes out, cleaned.
  const std::vector<std::string> img = {"..#.......", ".#######..", "......#..."};
  EXPECT_EQ(Despeckle(img, 8, 8), img);
  ICL_ClosePipeLine(pipe);
  pipe = ICL_OpenPipeLine();
  feed = Feed{};
  sink = Sink{};
  const std::vector<std::string> speck = {"..........", "..#.......", "..........", "..........", ".........."};
  // Announces 40 lines but feeds 5, so the end message arrives early; the five lines must still
  // come out, with the speck gone.
  const std::vector<std::string> out = Despeckle(speck, 2, 2, 40);
  ASSERT_EQ(out.size(), speck.size());
  EXPECT_EQ(out[1], "..........");
}

TEST_F(Cleaning, TwoDespeckleStagesAtOnce) {
  // Both stages are opened before either runs: each keeps its own window.
  PipeLine* other = ICL_OpenPipeLine();
  Feed feedB;
  Sink sinkB;
  const std::vector<std::string> a = {"..........", "....#.....", "..........", "...##.....", "...##....."};
  // The last two literals have no comma between them and join into one ten-column row, so this
  // image has five rows like the first.
  const std::vector<std::string> b = {"######....", ".....#....", "..........", "........#.", "....."
                                      "....."};
  for (const Bytes& l : TblImage(a, 10)) feed.units.push_back({l});
  for (const Bytes& l : TblImage(b, 10)) feedB.units.push_back({l});
  AddFeed(pipe, &feed);
  AddFeed(other, &feedB);
  ASSERT_EQ(TRL_OpenTBLtoBYT(pipe, 2, 10, 0), 0);
  ASSERT_EQ(TRL_OpenTBLtoBYT(other, 2, 10, 0), 0);
  ASSERT_EQ(TRL_OpenDesp2(pipe, 2, 2, 5, 10), 0);
  ASSERT_EQ(TRL_OpenDesp2(other, 2, 2, 5, 10), 0);
  ASSERT_EQ(TRL_OpenBYTtoTBL(pipe, 10, 0), 0);
  ASSERT_EQ(TRL_OpenBYTtoTBL(other, 10, 0), 0);
  AddSink(pipe, &sink);
  AddSink(other, &sinkB);
  ASSERT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(ICL_PoolCopy(other), 0);
  // TearDown closes only the fixture's pipe, so the second one is closed here.
  ICL_ClosePipeLine(other);
  EXPECT_EQ(Rows(sink.units, 10),
            (std::vector<std::string>{"..........", "..........", "..........", "...##.....", "...##....."}));
  EXPECT_EQ(Rows(sinkB.units, 10),
            (std::vector<std::string>{"######....", ".....#....", "..........", "..........", ".........."}));
}

// ---- Convolution ----

TEST_F(Cleaning, BoxOnUniformGreyGives198) {
  std::vector<Bytes> lines(6, Bytes(20, 200));
  ASSERT_EQ(Run(lines, [&] { return TRL_OpenConvolve(pipe, 20, nullptr, 2, 3, 3, 0, nullptr); }), 0);
  ASSERT_EQ(sink.units.size(), 6u);
  // 198 and not 200: it equals 9 x 22, where 22 is 200 / 9 cut to a whole number. The first and
  // last lines must give the same value as the middle ones.
  for (const Unit& u : sink.units) EXPECT_EQ(u.at(0), Bytes(20, 198));
}

TEST_F(Cleaning, ZeroKernelWithBiasGives128) {
  // Fifteen weights for a kernel of 5 columns by 3 rows. With all of them zero the input drops out
  // and only the bias of 128 is left.
  const std::vector<float> zero(15, 0.0f);
  std::vector<Bytes> lines = {Bytes(9, 7), Bytes(9, 250), Bytes(9, 0)};
  ASSERT_EQ(Run(lines, [&] { return TRL_OpenConvolve(pipe, 9, nullptr, 1, 5, 3, 128, zero.data()); }), 0);
  ASSERT_EQ(sink.units.size(), 3u);
  for (const Unit& u : sink.units) EXPECT_EQ(u.at(0), Bytes(9, 128));
}

TEST_F(Cleaning, ConvolutionCentresOnItsLineAndRepeatsTheLastAtTheEnd) {
  // A 1 x 3 kernel taking only the newest line: output k is input k + 1,
  // the first line above the image, and the end line the oldest moved down.
  const std::vector<float> newest = {0.0f, 0.0f, 1.0f};
  std::vector<Bytes> lines = {Bytes(4, 10), Bytes(4, 20), Bytes(4, 30), Bytes(4, 40)};
  ASSERT_EQ(Run(lines, [&] { return TRL_OpenConvolve(pipe, 4, nullptr, 1, 1, 3, 0, newest.data()); }), 0);
  // Output k needs input k + 1, so the fourth line can only be made once the feed has ended; the
  // count shows that it is not lost.
  ASSERT_EQ(sink.units.size(), 4u);
  EXPECT_EQ(Out(sink, 0), Bytes(4, 20));
  EXPECT_EQ(Out(sink, 1), Bytes(4, 30));
  EXPECT_EQ(Out(sink, 2), Bytes(4, 40));
  EXPECT_EQ(Out(sink, 3), Bytes(4, 20));  // ring row of line 1, the oldest of 1..3
}

TEST_F(Cleaning, ConvolutionPadsWithTheEdgePixels) {
  // A 3 x 1 kernel taking the left neighbour: column 0 sees its own copy.
  const std::vector<float> left = {1.0f, 0.0f, 0.0f};
  std::vector<Bytes> lines = {Bytes{5, 6, 7, 8}};
  ASSERT_EQ(Run(lines, [&] { return TRL_OpenConvolve(pipe, 4, nullptr, 1, 3, 1, 0, left.data()); }), 0);
  ASSERT_EQ(sink.units.size(), 1u);
  // The first weight belongs to the left neighbour, so the line moves right by one: 5 is repeated
  // at column 0 and 8 drops out.
  EXPECT_EQ(Out(sink, 0), (Bytes{5, 5, 6, 7}));
}

TEST_F(Cleaning, ConvolutionRefusesTooWideLines) {
  EXPECT_EQ(TRL_OpenConvolve(pipe, 16000, nullptr, 2, 3, 3, 0, nullptr), -1);
  // The width is fine here; it is the kernel of zero columns that must be refused.
  EXPECT_EQ(TRL_OpenConvolve(pipe, 100, nullptr, 2, 0, 3, 0, nullptr), -1);
}

// ---- Rectangle clips ----

struct ClipCase {
  const char* name;
  // Initialised as xmin, xmax, ymin, ymax, 0-based with both ends included, while TBL entries are
  // 1-based. {10, 19, 0, 0} is therefore columns 11 to 20 of the first line.
  Mer rect;
  std::vector<std::vector<uint16_t>> in;
  std::vector<std::vector<uint16_t>> out;
};

TEST_F(Cleaning, TblClipCases) {
  // Black in columns 5 to 14 and 18 to 39 of 50. A clipped entry is the old one minus xmin, held
  // within 1 and the new width + 1: for xmin 10, 15 becomes 5, 18 becomes 8, and 5 and 40 are held
  // at 1 and 11.
  const std::vector<uint16_t> line = {5, 15, 18, 40, 51, 51, 51};
  // A white line is expected with four entries, not three; the comparison is exact, so the number
  // of terminators matters.
  const std::vector<uint16_t> white11 = {11, 11, 11, 11};
  const std::vector<ClipCase> cases = {
      {"columns 11..20", {10, 19, 0, 0}, {line}, {{1, 5, 8, 11, 11, 11, 11}}},
      {"full width forwards the line", {0, 49, 0, 1}, {line, {1, 51, 51, 51}}, {line, {1, 51, 51, 51}}},
      {"rows 1..2 of 4", {10, 19, 1, 2}, {line, {11, 13, 51, 51, 51}, {20, 51, 51, 51}, line},
       {{1, 3, 11, 11, 11, 11}, {10, 11, 11, 11, 11}}},
      {"five white lines above", {10, 19, -5, 0}, {line}, {white11, white11, white11, white11, white11,
                                                          {1, 5, 8, 11, 11, 11, 11}}},
      {"white lines below the image", {10, 19, 0, 2}, {line}, {{1, 5, 8, 11, 11, 11, 11}, white11, white11}},
      {"wholly right of the image", {60, 69, 0, 2}, {line, line}, {white11, white11, white11}},
      {"beyond the right edge closes at the old edge", {45, 54, 0, 0}, {{47, 51, 51, 51}}, {{2, 6, 11, 11, 11, 11}}},
      {"left of the image", {-3, 6, 0, 0}, {{1, 3, 51, 51, 51}}, {{4, 6, 11, 11, 11, 11}}},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(k.name);
    ICL_ClosePipeLine(pipe);
    pipe = ICL_OpenPipeLine();
    feed = Feed{};
    sink = Sink{};
    std::vector<Bytes> lines;
    for (const auto& e : k.in) lines.push_back(TblOf(e));
    uint32_t length = 0;
    uint16_t width = 0;
    ASSERT_EQ(Run(lines, [&] { return TRL_OpenClip(pipe, &k.rect, static_cast<uint32_t>(lines.size()), 50,
                                                   &length, &width); }),
              0);
    // The sizes answered are those of the rectangle, not of its overlap with the image: rows -5 to
    // 0 over a single line give a length of 6.
    EXPECT_EQ(width, k.rect.xmax - k.rect.xmin + 1);
    EXPECT_EQ(length, static_cast<uint32_t>(k.rect.ymax - k.rect.ymin + 1));
    ASSERT_EQ(sink.units.size(), k.out.size());
    for (size_t i = 0; i < k.out.size(); ++i) EXPECT_EQ(Entries(Out(sink, i)), k.out[i]) << i;
  }
}

TEST_F(Cleaning, TblClipEndsItsBranchOncePastTheRectangle) {
  std::vector<Bytes> lines(10, TblOf({3, 4, 11, 11, 11}));
  const Mer rect{0, 9, 2, 3};
  ASSERT_EQ(Run(lines, [&] { return TRL_OpenClip(pipe, &rect, 10, 10, nullptr, nullptr); }), 0);
  EXPECT_EQ(sink.units.size(), 2u);
  // The line after the rectangle ends the branch; the next one finds no
  // stage left and stops the source.
  EXPECT_EQ(feed.next, 6u);
}

TEST_F(Cleaning, ModifyClipMovesTheColumns) {
  const Mer rect{0, 9, 0, 0x7FFFFFFF};
  std::vector<Bytes> lines = {TblOf({5, 15, 18, 40, 51, 51, 51})};
  ASSERT_EQ(Run(lines,
                [&] {
                  if (TRL_OpenClip(pipe, &rect, 1, 50, nullptr, nullptr) != 0) return -1;
                  const Mer moved{10, 19, 0, 0};
                  // The clip has to be fetched straight after its open, before Run adds the sink.
                  // Without the move the line would come out as 5, 11, 11, 11, 11.
                  return TRL_ModifyClip(ICL_GetCurTrans(pipe), &moved);
                }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  EXPECT_EQ(Entries(Out(sink, 0)), (std::vector<uint16_t>{1, 5, 8, 11, 11, 11, 11}));
}

TEST_F(Cleaning, ByteClipOfThreePlanes) {
  // One line with a buffer for each plane. Run would make every buffer a unit of its own, so the
  // feed is filled by hand.
  feed.units.push_back({Bytes{1, 2, 3, 4}, Bytes{5, 6, 7, 8}, Bytes{9, 10, 11, 12}});
  AddFeed(pipe, &feed);
  // Four columns by three rows around a single line: column -1 and rows -1 and 1 lie outside the
  // image and take the fill value 99, in every plane.
  const Mer rect{-1, 2, -1, 1};
  uint32_t length = 0;
  uint16_t width = 0;
  ASSERT_EQ(TRL_OpenClip8Bit(pipe, &rect, 1, 4, &length, &width, 99), 0);
  AddSink(pipe, &sink);
  ASSERT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(width, 4u);
  ASSERT_EQ(sink.units.size(), 3u);
  EXPECT_EQ(sink.units[0], (Unit{Bytes(4, 99), Bytes(4, 99), Bytes(4, 99)}));
  EXPECT_EQ(sink.units[1], (Unit{Bytes{99, 1, 2, 3}, Bytes{99, 5, 6, 7}, Bytes{99, 9, 10, 11}}));
  EXPECT_EQ(sink.units[2], (Unit{Bytes(4, 99), Bytes(4, 99), Bytes(4, 99)}));
}

TEST_F(Cleaning, ByteClipFromInsideTheLine) {
  const Mer rect{2, 6, 0, 0};
  ASSERT_EQ(Run({Bytes{1, 2, 3, 4, 5}}, [&] { return TRL_OpenClip8Bit(pipe, &rect, 1, 5, nullptr, nullptr, 0); }),
            0);
  ASSERT_EQ(sink.units.size(), 1u);
  // Columns 2 to 4 hold 3, 4 and 5; columns 5 and 6 are past the line's end and take the fill
  // value 0.
  EXPECT_EQ(Out(sink, 0), (Bytes{3, 4, 5, 0, 0}));
}

TEST_F(Cleaning, LeftAndRightByteClips) {
  ASSERT_EQ(Run({Bytes{1, 2, 3, 4, 5}, Bytes{7, 8}},
                [&] { return TRL_OpenClipLeft(pipe, 2) | TRL_OpenClipRight(pipe, 1) | TRL_OpenClipRight(pipe, 0); }),
            0);
  ASSERT_EQ(sink.units.size(), 2u);
  // Two bytes go at the left and one at the right; the right clip of 0 takes nothing.
  EXPECT_EQ(Out(sink, 0), (Bytes{3, 4}));
  EXPECT_EQ(Out(sink, 1), (Bytes{7}));  // not longer than 2: passes the left clip
}

// ---- Auto-crop range ----

TEST_F(Cleaning, AutoCropRange) {
  const int w = 300, length = 25;
  struct Case {
    const char* name;
    // -1 matches no line, which leaves the image white.
    int inkLine;
    std::vector<uint16_t> ink;
    std::array<uint32_t, 4> want;
  };
  const std::vector<Case> cases = {
      {"white image", -1, {}, {300, 0, 25, 0}},
      {"one run on line 10", 10, {100, 201, 301, 301, 301}, {100, 201, 10, 14}},
      {"a run to the right border", 3, {40, 301, 301, 301}, {40, 40, 3, 21}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ICL_ClosePipeLine(pipe);
    pipe = ICL_OpenPipeLine();
    feed = Feed{};
    std::vector<Bytes> lines;
    for (int y = 0; y < length; ++y) lines.push_back(y == k.inkLine ? TblOf(k.ink) : TblOf({301, 301, 301}));
    for (const Bytes& l : lines) feed.units.push_back({l});
    AddFeed(pipe, &feed);
    // Filled with 9, which no case expects, so a value the stage fails to write shows up.
    uint32_t result[4] = {9, 9, 9, 9};
    // The range stage ends this pipeline without a sink; its answer is read from result after the
    // copy.
    ASSERT_EQ(TRL_OpenAutoCropRange(pipe, length, w, result), 0);
    ASSERT_EQ(ICL_PoolCopy(pipe), 0);
    EXPECT_EQ((std::array<uint32_t, 4>{result[0], result[1], result[2], result[3]}), k.want);
  }
}

}  // namespace

}  // namespace testpipe
