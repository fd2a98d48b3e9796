// Line forms: MSB, TBL and BYT conversions, negation, mirroring, doubling,
// raw rows, tiles, bit and byte order.
#include <gtest/gtest.h>

#include <random>

#include "pipe_helpers.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {

namespace {

// Reference: the pixel colours of a packed line.
std::vector<int> LinesPixels(const Bytes& msb, int w) {
  std::vector<int> px(w);
  for (int c = 0; c < w; ++c) px[c] = (msb[c / 8] >> (7 - c % 8)) & 1;
  return px;
}

// Reference: transitions of pixel colours, terminated with three w+1.
std::vector<uint16_t> RefTbl(const std::vector<int>& px) {
  std::vector<uint16_t> t;
  int colour = 0;
  const int w = static_cast<int>(px.size());
  for (int c = 0; c < w; ++c)
    if (px[c] != colour) {
      t.push_back(static_cast<uint16_t>(c + 1));
      colour = px[c];
    }
  for (int i = 0; i < 3; ++i) t.push_back(static_cast<uint16_t>(w + 1));
  return t;
}

Bytes PackPixels(const std::vector<int>& px) {
  Bytes b((px.size() + 7) / 8, 0);
  for (size_t c = 0; c < px.size(); ++c)
    if (px[c]) b[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return b;
}

Bytes RandomLine(std::mt19937& rng, int w, int runScale) {
  std::vector<int> px(w);
  int colour = rng() & 1;
  for (int c = 0; c < w;) {
    int run = 1 + static_cast<int>(rng() % runScale);
    for (int k = 0; k < run && c < w; ++k) px[c++] = colour;
    colour ^= 1;
  }
  return PackPixels(px);
}

class Lines : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { pipe = ICL_OpenPipeLine(); }
  void TearDown() override { ICL_ClosePipeLine(pipe); }
  // Runs the given lines through the stages added by `stages` and answers the run.
  template <class F>
  int Run(const std::vector<Bytes>& lines, F stages) {
    for (const Bytes& l : lines) feed.units.push_back({l});
    AddFeed(pipe, &feed);
    stages();
    AddSink(pipe, &sink);
    return ICL_PoolCopy(pipe);
  }
  Bytes Out(size_t i) { return sink.units.at(i).at(0); }
  PipeLine* pipe = nullptr;
  Feed feed;
  Sink sink;
  Sink branch;  // a second branch's sink: it must outlive the pipe, closed in TearDown
};

TEST_F(Lines, WhiteAndBlackLinesOfWidth17) {
  ASSERT_EQ(Run({Bytes{0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF}}, [&] { TRL_OpenMSBtoTBL(pipe, 17); }), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(Entries(Out(0)), (std::vector<uint16_t>{18, 18, 18}));
  EXPECT_EQ(Out(0).size(), 6u);
  EXPECT_EQ(Entries(Out(1)), (std::vector<uint16_t>{1, 18, 18, 18}));
}

TEST_F(Lines, PadBitChangeAtWidthPlusOneIsKept) {
  // Width 13: pixels 12-13 black, pad bits 14 and 16 set, 15 clear.
  const Bytes line{0x00, 0b00011101};
  ASSERT_EQ(Run({line}, [&] {
              TRL_OpenMSBtoTBL(pipe, 13);
              TRL_OpenTBLtoMSB(pipe, 13);
            }),
            0);
  EXPECT_EQ(Out(0), (Bytes{0x00, 0b00011000}));  // nothing painted behind column 13
  std::vector<uint16_t> plain(16);
  EXPECT_EQ(TRL_MSB_to_TBL(line.data(), plain.data(), 14), 1);  // 12; the change at 14 is its own run end
}

TEST_F(Lines, RandomRoundTripsMsbTblBytAreExact) {
  std::mt19937 rng(1234);
  std::vector<Bytes> lines;
  const int w = 1203;
  for (int i = 0; i < 200; ++i) lines.push_back(RandomLine(rng, w, 1 + i % 40));
  ASSERT_EQ(Run(lines, [&] {
              TRL_OpenMSBtoTBL(pipe, w);
              TRL_OpenTBLtoBYT(pipe, 0, w, 0);
              TRL_OpenBYTtoTBL(pipe, w, 0);
              TRL_OpenTBLtoMSB(pipe, w);
            }),
            0);
  ASSERT_EQ(sink.units.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Bytes expect = lines[i];
    expect.back() &= static_cast<uint8_t>(0xFF << (8 - w % 8));  // pads come back white
    EXPECT_EQ(Out(i), expect) << i;
  }
}

// TBL to MSB paints each pair [a, b) black over white, whatever the order:
// pairs in any order, overlapping, empty or reaching past the width, runs
// inside one word and across many, widths on and off word boundaries.
TEST_F(Lines, TblToMsbPaintsIrregularPairsLikeReference) {
  struct Case {
    int w;
    std::vector<uint16_t> entries;
  };
  const std::vector<Case> cases = {
      {200, {1, 2, 3, 4, 64, 66, 65, 129, 201, 201, 201}},
      {200, {100, 150, 10, 20, 140, 190, 201, 201, 201}},       // out of order
      {130, {5, 80, 60, 70, 128, 131, 131, 131, 131}},          // overlap, end clamped
      {64, {1, 65, 65, 65, 65}},                                 // one whole word
      {65, {64, 66, 66, 66, 66}},                                // across the boundary
      {300, {7, 7, 9, 8, 20, 300, 301, 301, 301}},               // empty and reversed pairs
      {300, {0, 5, 30, 40, 301, 301, 301}},                      // a 0 entry paints nothing
      {1000, {2, 900, 3, 4, 950, 999, 1001, 1001, 1001}},        // out of order inside a run
      {17, {1, 18, 18, 18}},
      {100, {90, 150, 10, 20, 101, 101, 101}},                   // cut by the end, then a run to the left
  };
  for (const Case& k : cases) {
    Feed f;
    Sink out;
    PipeLine* p = ICL_OpenPipeLine();
    f.units.push_back({TblOf(k.entries)});
    AddFeed(p, &f);
    TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(k.w));
    AddSink(p, &out);
    ASSERT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    std::vector<int> px(k.w, 0);
    for (size_t i = 0; i + 1 < k.entries.size(); i += 2) {
      const int a = k.entries[i];
      if (a > k.w) break;
      const int b = std::min<int>(k.entries[i + 1], k.w + 1);
      for (int c = a; a >= 1 && c < b; ++c) px[c - 1] = 1;
    }
    ASSERT_EQ(out.units.size(), 1u);
    EXPECT_EQ(out.units[0].at(0), PackPixels(px)) << "width " << k.w;
  }
}

// The same on many random lines: dense short runs (specks, dither), long
// runs across words, and pairs in shuffled order with overlaps, each case
// with lines of several widths around word boundaries.
TEST_F(Lines, TblToMsbPaintsRandomPairsLikeReference) {
  struct Case {
    const char* name;
    int runScale;   // runs and gaps of 1 to runScale pixels
    bool shuffle;   // pairs in random order, some overlapping
  };
  const Case cases[] = {
      {"specks and dither", 3, false}, {"short runs", 12, false}, {"runs across words", 200, false},
      {"shuffled short", 6, true},     {"shuffled long", 150, true},
  };
  std::mt19937 rng(2024);
  for (const Case& k : cases) {
    for (int w : {1, 63, 64, 65, 127, 129, 1000, 4099}) {
      for (int rep = 0; rep < 25; ++rep) {
        std::vector<uint16_t> pairs;
        for (int c = 1 + static_cast<int>(rng() % k.runScale); c <= w;) {
          const int len = 1 + static_cast<int>(rng() % k.runScale);
          pairs.push_back(static_cast<uint16_t>(c));
          pairs.push_back(static_cast<uint16_t>(std::min(c + len, w + 1)));
          c += len + 1 + static_cast<int>(rng() % k.runScale);
        }
        if (k.shuffle) {
          for (size_t i = 0; i + 2 < pairs.size(); i += 2) {
            const size_t j = 2 * (i / 2 + rng() % (pairs.size() / 2 - i / 2));
            std::swap(pairs[i], pairs[j]);
            std::swap(pairs[i + 1], pairs[j + 1]);
            if (rng() % 4 == 0) pairs[i + 1] = static_cast<uint16_t>(std::min<int>(pairs[i + 1] + 70, w + 1));
          }
        }
        std::vector<int> px(w, 0);
        for (size_t i = 0; i < pairs.size(); i += 2)
          for (int c = pairs[i]; c < pairs[i + 1]; ++c) px[c - 1] = 1;
        std::vector<uint16_t> entries = pairs;
        for (int t = 0; t < 3; ++t) entries.push_back(static_cast<uint16_t>(w + 1));
        Feed f;
        Sink out;
        PipeLine* p = ICL_OpenPipeLine();
        f.units.push_back({TblOf(entries)});
        AddFeed(p, &f);
        TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(w));
        AddSink(p, &out);
        ASSERT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        ASSERT_EQ(out.units.size(), 1u);
        ASSERT_EQ(out.units[0].at(0), PackPixels(px)) << k.name << ", width " << w << ", line " << rep;
      }
    }
  }
}

// Reference painter: each pair [a, b) up to the first pair starting past the
// width paints black, clamped at the width; pairs starting at 0 or ending
// before they start paint nothing.
std::vector<int> PaintPairs(const std::vector<uint16_t>& entries, int w) {
  std::vector<int> px(w, 0);
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    const int a = entries[i];
    if (a > w) break;
    const int b = std::min<int>(entries[i + 1], w + 1);
    for (int c = a; a >= 1 && c < b; ++c) px[c - 1] = 1;
  }
  return px;
}

// Sends the transition lines of width w one after another through one
// TBL-to-MSB stage and compares each packed line with the reference painting.
void ExpectPaintedLikeReference(const std::vector<std::vector<uint16_t>>& lines, int w) {
  Feed f;
  Sink out;
  PipeLine* p = ICL_OpenPipeLine();
  for (const auto& l : lines) f.units.push_back({TblOf(l)});
  AddFeed(p, &f);
  TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(w));
  AddSink(p, &out);
  ASSERT_EQ(ICL_PoolCopy(p), 0);
  ICL_ClosePipeLine(p);
  ASSERT_EQ(out.units.size(), lines.size()) << "width " << w;
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(out.units[i].at(0), PackPixels(PaintPairs(lines[i], w))) << "width " << w << ", line " << i;
}

// Lines of every density, from a change at every pixel to one short run in
// many words, are painted by whole words of transitions or run by run
// depending on their density; both must give the reference's pixels, on
// widths on and off word boundaries, with runs that touch (equal entries
// cancel), empty pairs, runs reaching or passing the line's end, lines of
// terminators only or of nothing, and ordered lines that turn out of order
// or meet a 0 late, after part of the line was painted. The lines follow
// each other through one stage, between black lines, so that no pixel of a
// line before may stay behind.
TEST_F(Lines, TblToMsbPaintsEveryDensityLikeReference) {
  enum class Twist { kNone, kTouching, kEmptyPairs, kPastEnd, kLateDisorder, kLateZero };
  const Twist twists[] = {Twist::kNone,    Twist::kTouching,     Twist::kEmptyPairs,
                          Twist::kPastEnd, Twist::kLateDisorder, Twist::kLateZero};
  std::mt19937 rng(82);
  for (int w : {1, 2, 63, 64, 65, 100, 128, 191, 1000, 1729, 4096}) {
    std::vector<std::vector<uint16_t>> lines;
    const std::vector<uint16_t> black{1, static_cast<uint16_t>(w + 1), static_cast<uint16_t>(w + 1),
                                      static_cast<uint16_t>(w + 1)};
    lines.push_back({static_cast<uint16_t>(w + 1), static_cast<uint16_t>(w + 1), static_cast<uint16_t>(w + 1)});
    lines.push_back(black);
    lines.push_back({});  // nothing at all: a white line
    for (int gap : {1, 2, 3, 5, 16, 64, 300, 3000}) {
      for (Twist twist : twists) {
        for (int rep = 0; rep < 3; ++rep) {
          std::vector<uint16_t> pairs;
          int c = 1 + static_cast<int>(rng() % gap);
          while (c <= w) {
            const int len = (twist == Twist::kEmptyPairs && rng() % 3 == 0) ? 0 : 1 + static_cast<int>(rng() % gap);
            pairs.push_back(static_cast<uint16_t>(c));
            pairs.push_back(static_cast<uint16_t>(std::min(c + len, w + 1)));
            c += len + (twist == Twist::kTouching && rng() % 2 == 0 ? 0 : 1 + static_cast<int>(rng() % gap));
          }
          if (twist == Twist::kPastEnd) {
            pairs.push_back(static_cast<uint16_t>(std::min(c, w)));
            pairs.push_back(static_cast<uint16_t>(w + 1 + rng() % 100));
          }
          if ((twist == Twist::kLateDisorder || twist == Twist::kLateZero) && pairs.size() >= 4) {
            const size_t at = 2 * (pairs.size() / 2 - 1 - rng() % (pairs.size() / 4 + 1));
            if (twist == Twist::kLateZero) {
              pairs[at] = 0;
            } else {
              pairs.push_back(static_cast<uint16_t>(1 + rng() % w));  // back to the left, over the runs
              pairs.push_back(static_cast<uint16_t>(std::min<int>(pairs.back() + 1 + rng() % 100, w + 1)));
            }
          }
          for (int t = 0; t < 3; ++t) pairs.push_back(static_cast<uint16_t>(w + 1));
          lines.push_back(pairs);
          lines.push_back(black);
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPaintedLikeReference(lines, w));
  }
}

// One-pixel runs every `step` pixels from column `from` while they end by
// column `to`: a line far denser than two runs a word, which is painted word
// by word from its transitions.
std::vector<uint16_t> DenseRuns(int from, int to, int step = 3) {
  std::vector<uint16_t> pairs;
  for (int c = from; c + 1 <= to; c += step) {
    pairs.push_back(static_cast<uint16_t>(c));
    pairs.push_back(static_cast<uint16_t>(c + 1));
  }
  return pairs;
}

// Dense lines with what their ends and middles can hold: a run reaching the
// line's end exactly or cut by it (the width on and off word boundaries),
// entries without terminators, a run across a word boundary or across many
// words, touching runs whose equal entries cancel, empty pairs, and entries
// out of order or 0 after part of the line was painted, which the painter
// must refuse and paint run by run instead. Each line follows a black line
// through one stage, so that no pixel of it may stay behind.
TEST_F(Lines, TblToMsbPaintsDenseLinesLikeReference) {
  struct Case {
    const char* name;
    int w;
    std::vector<std::vector<uint16_t>> parts;  // joined into the line
  };
  const auto t = [](int w, int n) { return std::vector<uint16_t>(n, static_cast<uint16_t>(w + 1)); };
  const std::vector<Case> cases = {
      {"run to the end", 130, {DenseRuns(1, 120), {125, 131}, t(130, 3)}},
      {"run cut in the padding", 130, {DenseRuns(1, 120), {125, 140}, t(130, 3)}},
      {"run cut, width of whole words", 128, {DenseRuns(1, 120), {125, 200}, t(128, 3)}},
      {"cut run then a start in the line", 200, {DenseRuns(1, 190), {195, 250, 198, 199}, t(200, 3)}},
      {"odd entries without terminators", 200, {DenseRuns(1, 190), {195}}},
      {"even entries without terminators", 200, {DenseRuns(1, 190)}},
      {"one terminator", 70, {DenseRuns(2, 69), t(70, 1)}},
      {"run across a word boundary", 65, {DenseRuns(1, 60), {62, 66}, t(65, 3)}},
      {"run across many words", 1000, {DenseRuns(1, 100), {101, 900}, DenseRuns(902, 1000), t(1000, 3)}},
      {"touching runs", 300, {{1, 3, 3, 4, 4, 9}, DenseRuns(10, 250), {251, 260, 260, 270}, t(300, 3)}},
      {"empty pairs", 300, {DenseRuns(1, 100), {110, 110, 120, 120}, DenseRuns(130, 290), t(300, 3)}},
      {"late disorder", 200, {DenseRuns(1, 100), {50, 60}, DenseRuns(120, 190), t(200, 3)}},
      {"late entry before its pair", 200, {DenseRuns(1, 150), {160, 155}, t(200, 3)}},
      {"late 0", 200, {DenseRuns(1, 100), {0, 5}, DenseRuns(120, 190), t(200, 3)}},
      {"late run between earlier runs", 129, {DenseRuns(1, 128), {2, 3}, t(129, 3)}},
      {"every pixel changes", 191, {DenseRuns(1, 191, 2), t(191, 3)}},
      {"every pixel changes, the last one black", 191, {DenseRuns(2, 191, 2), {191, 192}, t(191, 3)}},
  };
  for (const Case& k : cases) {
    std::vector<uint16_t> entries;
    for (const auto& part : k.parts) entries.insert(entries.end(), part.begin(), part.end());
    const std::vector<uint16_t> black{1, static_cast<uint16_t>(k.w + 1), static_cast<uint16_t>(k.w + 1),
                                      static_cast<uint16_t>(k.w + 1)};
    Feed f;
    Sink out;
    PipeLine* p = ICL_OpenPipeLine();
    f.units.push_back({TblOf(black)});
    f.units.push_back({TblOf(entries)});
    AddFeed(p, &f);
    TRL_OpenTBLtoMSB(p, static_cast<uint16_t>(k.w));
    AddSink(p, &out);
    ASSERT_EQ(ICL_PoolCopy(p), 0) << k.name;
    ICL_ClosePipeLine(p);
    ASSERT_EQ(out.units.size(), 2u) << k.name;
    EXPECT_EQ(out.units[1].at(0), PackPixels(PaintPairs(entries, k.w))) << k.name;
  }
}

// Dense lines are checked many entries at a time, and their words are
// coloured several at a time: one entry out of order, 0, equal to the one
// before it or past the width at every place of the first blocks, on
// widths of every number of words modulo 4 and on one whose entries pass
// 32767, must give the reference's pixels whatever block it falls in.
TEST_F(Lines, TblToMsbPaintsDenseLinesWithATwistAnywhere) {
  enum class Twist { kNone, kBack, kZero, kSame, kPastEnd, kRunToEnd };
  for (int w : {1000, 1030, 1100, 1200, 40000}) {
    const int from = w > 2000 ? w - 1100 : 1;  // near the end of a wide line, where entries are large
    std::vector<std::vector<uint16_t>> lines;
    const std::vector<uint16_t> black{1, static_cast<uint16_t>(w + 1), static_cast<uint16_t>(w + 1),
                                      static_cast<uint16_t>(w + 1)};
    for (Twist twist : {Twist::kNone, Twist::kBack, Twist::kZero, Twist::kSame, Twist::kPastEnd, Twist::kRunToEnd}) {
      for (size_t at = 0; at < 40; ++at) {
        std::vector<uint16_t> entries = DenseRuns(from, w - 1, 2);
        switch (twist) {
          case Twist::kNone:
            break;
          case Twist::kBack:
            entries[at] = static_cast<uint16_t>(entries[at] - 3);
            break;
          case Twist::kZero:
            entries[at] = 0;
            break;
          case Twist::kSame:
            entries[at] = at == 0 ? entries[at] : entries[at - 1];
            break;
          case Twist::kPastEnd:
            entries[at] = static_cast<uint16_t>(w + 1 + at);
            break;
          case Twist::kRunToEnd:
            entries.resize(at + 1);
            entries.push_back(static_cast<uint16_t>(w + 1 + at % 2));
            break;
        }
        for (int t = 0; t < 3; ++t) entries.push_back(static_cast<uint16_t>(w + 1));
        lines.push_back(entries);
        lines.push_back(black);
        if (twist == Twist::kNone) break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPaintedLikeReference(lines, w));
  }
}

TEST_F(Lines, PlainConversionMatchesReference) {
  std::mt19937 rng(99);
  for (int w : {1, 7, 8, 9, 63, 64, 65, 200, 1000}) {
    for (int rep = 0; rep < 20; ++rep) {
      Bytes line = RandomLine(rng, w, 1 + rep);
      if (w % 8) line.back() &= static_cast<uint8_t>(0xFF << (8 - w % 8));
      std::vector<uint16_t> got(8 * line.size() + 8);
      int n = TRL_MSB_to_TBL(line.data(), got.data(), w + 1);
      got.resize(n);
      auto px = LinesPixels(line, w);
      auto ref = RefTbl(px);
      ref.resize(ref.size() - 3);
      // White padding after a black last pixel is a change at w+1, which stays.
      if (w % 8 != 0 && px[w - 1] == 1) ref.push_back(static_cast<uint16_t>(w + 1));
      EXPECT_EQ(got, ref) << w;
    }
  }
}

/* Changes in the padding bits of the last byte are not written: a buffer
 * of exactly limit entries is never passed, whatever the padding holds. */
TEST_F(Lines, PlainConversionWritesAtMostLimitEntries) {
  for (int w : {1, 5, 9, 452, 1000}) {
    Bytes line((w + 7) / 8);
    for (size_t i = 0; i < line.size(); ++i) line[i] = 0x55;  /* a change at every column, padding included */
    std::vector<uint16_t> got(static_cast<size_t>(w) + 1 + 16, 0xBEEF);
    const int n = TRL_MSB_to_TBL(line.data(), got.data(), w + 1);
    EXPECT_LE(n, w + 1) << w;
    for (size_t k = static_cast<size_t>(w) + 1; k < got.size(); ++k) EXPECT_EQ(got[k], 0xBEEF) << w << " " << k;
    for (int k = 0; k < n; ++k) EXPECT_LE(got[k], w + 1) << w;
  }
}

struct LimitCase {
  int transitions;
  int expect;
};
class LineLimit : public Lines, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimit, TransitionCountLimit) {
  const int w = 10000;
  std::vector<int> px(w, 0);
  for (int c = 1; c <= GetParam().transitions; ++c) px[c] = c % 2;  // a change at every column from 2
  const Bytes line = PackPixels(px);
  EXPECT_EQ(Run({line}, [&] { TRL_OpenMSBtoTBL(pipe, w); }), GetParam().expect);
  if (GetParam().expect == 0) {
    ASSERT_EQ(sink.units.size(), 1u);
    EXPECT_EQ(Out(0).size(), 2u * (GetParam().transitions + 3));
  } else {
    EXPECT_TRUE(sink.units.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, LineLimit, ::testing::Values(LimitCase{9996, 0}, LimitCase{9997, ICL_ERROR}));

TEST_F(Lines, NegateAndMirrorTwiceGiveTheLineBack) {
  std::mt19937 rng(7);
  const int w = 333;
  std::vector<Bytes> tbls;
  for (int i = 0; i < 100; ++i) {
    Bytes line = RandomLine(rng, w, 1 + i % 20);
    line.back() &= static_cast<uint8_t>(0xFF << (8 - w % 8));
    tbls.push_back(TblOf(RefTbl(LinesPixels(line, w))));
  }
  tbls.push_back(Tbl({334, 334, 334}));
  tbls.push_back(Tbl({1, 334, 334, 334}));
  ASSERT_EQ(Run(tbls, [&] {
              TRL_OpenNegate(pipe);
              TRL_OpenMirror(pipe, w);
              TRL_OpenNegate(pipe);
              TRL_OpenMirror(pipe, w);
            }),
            0);
  ASSERT_EQ(sink.units.size(), tbls.size());
  for (size_t i = 0; i < tbls.size(); ++i) EXPECT_EQ(Out(i), tbls[i]) << i;
}

TEST_F(Lines, MirrorAndNegateMatchPixels) {
  std::mt19937 rng(8);
  const int w = 77;
  std::vector<Bytes> lines;
  for (int i = 0; i < 50; ++i) {
    Bytes l = RandomLine(rng, w, 9);
    l.back() &= static_cast<uint8_t>(0xFF << (8 - w % 8));
    lines.push_back(l);
  }
  Sink& negated = branch;
  Trans* fork = nullptr;
  ASSERT_EQ(Run(lines, [&] {
              TRL_OpenMSBtoTBL(pipe, w);
              fork = ICL_GetCurTrans(pipe);
              TRL_OpenMirror(pipe, w);
              TRL_OpenTBLtoMSB(pipe, w);
              AddSink(pipe, &negated);  // mirrored lines
              ICL_SetCurTrans(pipe, fork);
              TRL_OpenNegate(pipe);
              TRL_OpenTBLto8BIT(pipe, w);
            }),
            0);
  ASSERT_EQ(negated.units.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    auto px = LinesPixels(lines[i], w);
    auto mirrored = LinesPixels(negated.units[i][0], w);
    const Bytes grey = Out(i);
    ASSERT_EQ(grey.size(), static_cast<size_t>(w));
    for (int c = 0; c < w; ++c) {
      EXPECT_EQ(mirrored[c], px[w - 1 - c]) << i << ":" << c;
      EXPECT_EQ(grey[c], px[c] ? 255 : 0) << i << ":" << c;  // negated, then painted 0 on 255
    }
  }
}

TEST_F(Lines, DoublingMatchesPixelDoubling) {
  std::mt19937 rng(5);
  const int w = 50;
  Bytes line = RandomLine(rng, w, 6);
  line.back() &= static_cast<uint8_t>(0xFF << (8 - w % 8));
  auto px = LinesPixels(line, w);
  px[0] = 1;
  px[w - 1] = 1 - px[w - 2];  // a change at the last column
  ASSERT_EQ(Run({TblOf(RefTbl(px))}, [&] {
              TRL_OpenTBLx2(pipe, w);
              TRL_OpenTBLtoMSB(pipe, 2 * w);
            }),
            0);
  ASSERT_EQ(sink.units.size(), 2u);
  EXPECT_EQ(Out(0), Out(1));
  auto doubled = LinesPixels(Out(0), 2 * w);
  for (int c = 0; c < 2 * w; ++c) EXPECT_EQ(doubled[c], px[c / 2]) << c;
}

TEST_F(Lines, BadPairIsRefused) {
  EXPECT_EQ(Run({Tbl({5, 5, 11, 11, 11})}, [&] { TRL_OpenTBLto8BIT(pipe, 10); }), -1);
  EXPECT_EQ(TRL_OpenTBLtoBYT(pipe, 3, 10, 1), -1);  // inverted mode is not offered
}

TEST_F(Lines, BytRunLimitDropsShortRuns) {
  // Runs 2-3 (length 2) and 6-10 (length 5) with run limit 2: only the long run stays.
  ASSERT_EQ(Run({Tbl({2, 4, 6, 11, 11, 11, 11})}, [&] {
              TRL_OpenTBLtoBYT(pipe, 2, 10, 0);
              TRL_OpenBYTtoTBL(pipe, 10, 0);
            }),
            0);
  EXPECT_EQ(Entries(Out(0)), (std::vector<uint16_t>{6, 11, 11, 11}));
}

TEST_F(Lines, RawRowsAt24BitsBmp) {
  Bytes a(40), b(24);
  for (int i = 0; i < 40; ++i) a[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 24; ++i) b[i] = static_cast<uint8_t>(40 + i);
  ASSERT_EQ(Run({a, b, Bytes{}}, [&] { ASSERT_EQ(TRL_OpenRAWtoMSB(pipe, 5, 24, 30), 0); }), 0);
  ASSERT_EQ(sink.units.size(), 4u);
  for (size_t r = 0; r < 4; ++r) {
    ASSERT_EQ(Out(r).size(), 16u);
    EXPECT_EQ(Out(r)[0], 16 * r);
    EXPECT_EQ(Out(r)[15], 16 * r + 15);
  }
  EXPECT_EQ(TRL_OpenRAWtoMSB(pipe, 5, 3, 0), -1);
  EXPECT_EQ(TRL_OpenRAWtoMSB(pipe, 30000, 24, 0), -1);  // rows over 64000 bytes
}

// A 15-bit pixel is stored in a 16-bit word (5 bits per colour and one
// unused bit), as the colour stages behind read it: a row is two bytes per
// pixel at every width, odd ones included.
TEST_F(Lines, RawRowsAt15BitsAreWholeWords) {
  for (const uint16_t w : {1, 2, 3, 7, 8, 9, 33}) {
    // A fresh pipe per width.
    ICL_ClosePipeLine(pipe);
    pipe = ICL_OpenPipeLine();
    feed = Feed{};
    sink = Sink{};
    Bytes data(4u * w);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(Run({data}, [&] { ASSERT_EQ(TRL_OpenRAWtoMSB(pipe, w, 15, 0), 0); }), 0) << w;
    ASSERT_EQ(sink.units.size(), 2u) << w;
    EXPECT_EQ(Out(0), Bytes(data.begin(), data.begin() + 2 * w)) << w;
    EXPECT_EQ(Out(1), Bytes(data.begin() + 2 * w, data.end())) << w;
  }
}

TEST_F(Lines, RawLinesToTiles) {
  Bytes l1{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, l2{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, l3{21};
  ASSERT_EQ(Run({l1, l2, l3}, [&] { ASSERT_EQ(TRL_OpenRAWtoTILE(pipe, 10, 4, 2), 0); }), 0);
  ASSERT_EQ(sink.units.size(), 2u);
  ASSERT_EQ(sink.units[0].size(), 3u);
  EXPECT_EQ(sink.units[0][0], (Bytes{1, 2, 3, 4, 11, 12, 13, 14}));
  EXPECT_EQ(sink.units[0][2], (Bytes{9, 10, 0, 0, 19, 20, 0, 0}));
  EXPECT_EQ(sink.units[1][0], (Bytes{21, 0, 0, 0}));  // the incomplete band at the end
  EXPECT_EQ(sink.units[1][1], (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(TRL_OpenRAWtoTILE(pipe, 10, 4000, 17), -1);
}

// The tile buffers of one band are bound by the band of rows they hold: narrow
// tiles, each padded to 32 bytes, may not multiply a band many times over
// (65,000 one-byte tiles of 2,031 rows would take about 4 GB).
TEST_F(Lines, RawTileBandsAreBoundByTheirRows) {
  struct Case { int32_t lineBytes, tileBytes; uint32_t rows; int expect; };
  const Case cases[] = {
      {65000, 1, 2031, -1},    // 65,000 tiles of 32 x 2,031 bytes
      {65000, 1, 1, -1},       // 65,000 tiles of 32 bytes for one row of 65,000
      {65000, 8, 64, -1},      // 8,125 tiles of 32 x 64 bytes: 16 MB for a band of 4 MB
      {4, 2, 100, 0},          // two 16-pixel tiles of a small raster: a few kilobytes
      {1250, 32, 256, 0},      // 256-pixel tiles of a 10,000-pixel line
      {65000, 256, 253, 0},    // 254 tiles of 256 x 253 bytes, the band's own size
  };
  for (const Case& c : cases) {
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenRAWtoTILE(p, c.lineBytes, c.tileBytes, c.rows), c.expect)
        << c.lineBytes << " " << c.tileBytes << " " << c.rows;
    ICL_ClosePipeLine(p);
  }
}

TEST_F(Lines, FlipBitsBytesAndNegateRaw) {
  ASSERT_EQ(Run({Bytes{0x01, 0x80, 0xF0}}, [&] {
              TRL_OpenFlipBits(pipe, 0);
              TRL_OpenFlipBytes(pipe);
              TRL_OpenNegateRaw(pipe, 24, 0);
            }),
            0);
  EXPECT_EQ(Out(0), (Bytes{0xFE, 0x7F, 0xF0}));
  uint8_t bytes[2] = {0x12, 0xC0};
  trl_ReverseBits(bytes, 2);
  EXPECT_EQ(bytes[0], 0x48);
  EXPECT_EQ(bytes[1], 0x03);
}

}  // namespace

}  // namespace testpipe
