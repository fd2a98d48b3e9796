// The skew measurement, the deskew and the shear stages on images built
// line by line: band layout, edge choice, ring and width limits, where runs
// land, and lines that do not follow the TBL form.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "pipe_helpers.h"
#include "tarvex22.h"
#include "tarvex_test.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A TBL line of width w with the given black runs [a, b) (1-based columns).
Bytes Runs(int w, std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint16_t> e;
  for (auto [a, b] : runs) {
    e.push_back(static_cast<uint16_t>(a));
    e.push_back(static_cast<uint16_t>(b));
  }
  for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint16_t>(w + 1));
  return TblOf(e);
}

Bytes White(int w) { return Runs(w, {}); }

// Pixels of one TBL line (1 black).
std::vector<uint8_t> Pixels(const Bytes& line, int w) {
  std::vector<uint8_t> px(static_cast<size_t>(w), 0);
  const std::vector<uint16_t> e = Entries(line);
  for (size_t i = 0; i + 1 < e.size(); i += 2) {
    if (e[i] > w) break;
    for (int c = e[i]; c < e[i + 1] && c <= w; ++c) px[static_cast<size_t>(c - 1)] = 1;
  }
  if (e.size() % 2 == 1 || (!e.empty() && e[e.size() - 1] <= w)) {
    // an odd count: black to the border from the last toggle
    size_t last = 0;
    while (last < e.size() && e[last] <= w) ++last;
    if (last % 2 == 1)
      for (int c = e[last - 1]; c <= w; ++c) px[static_cast<size_t>(c - 1)] = 1;
  }
  return px;
}

struct Ran {
  int status = -100;
  Sink sink;
};

template <class Open>
Ran RunLines(const std::vector<Bytes>& lines, Open open) {
  Ran r;
  Feed feed;
  for (const Bytes& l : lines) feed.units.push_back({l});
  PipeLine* pipe = ICL_OpenPipeLine();
  AddFeed(pipe, &feed);
  if (open(pipe) == 0) {
    AddSink(pipe, &r.sink);
    r.status = ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
  return r;
}

double Measure(const std::vector<Bytes>& lines, int w, int* status = nullptr) {
  double angle = -99.0;
  Feed feed;
  for (const Bytes& l : lines) feed.units.push_back({l});
  PipeLine* pipe = ICL_OpenPipeLine();
  AddFeed(pipe, &feed);
  int s = TRL_OpenDeskewAngle(pipe, static_cast<int32_t>(lines.size()), static_cast<uint16_t>(w), &angle);
  if (s == 0) s = ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  if (status != nullptr) *status = s;
  return angle;
}

// A fixed pseudo-random sequence for ragged edges.
struct Lcg {
  uint32_t v = 12345;
  int next(int range) {
    v = v * 1103515245u + 12345u;
    return static_cast<int>((v >> 16) % static_cast<uint32_t>(range));
  }
};

TEST(DeskewMeasure, BandsByLength) {
  struct Case {
    int32_t length;
    int expect;  // 0 refused
    int32_t bands, perBand;
  };
  for (const Case& c : {Case{14, 0, 0, 0}, Case{0, 0, 0, 0}, Case{-30, 0, 0, 0}, Case{0x7FFFFFFF, 0, 0, 0},
                        Case{15, 1, 3, 5}, Case{74, 1, 14, 5}, Case{249, 1, 49, 5}, Case{750, 1, 50, 15},
                        Case{20000, 1, 1000, 20}, Case{100000, 1, 1000, 100}}) {
    int32_t n = -1, per = -1;
    const int r = trl_DeskewBands(c.length, &n, &per);
    if (c.expect == 0) {
      EXPECT_EQ(r, -1) << c.length;
      PipeLine* pipe = ICL_OpenPipeLine();
      double angle = 0;
      EXPECT_EQ(TRL_OpenDeskewAngle(pipe, c.length, 100, &angle), -1) << c.length;
      ICL_ClosePipeLine(pipe);
      continue;
    }
    EXPECT_EQ(r, 0) << c.length;
    EXPECT_EQ(n, c.bands) << c.length;
    EXPECT_EQ(per, c.perBand) << c.length;
  }
}

// Lines with a left edge at 100 + k tan(left) and a right edge at
// 800 + k tan(right); a ragged edge jumps by up to 120 columns from one
// stretch of 15 lines (a band) to the next.
std::vector<Bytes> Edges(int length, int w, double left, double right, bool raggedLeft, bool raggedRight) {
  std::vector<Bytes> lines;
  Lcg lcg;
  int jumpLeft = 0, jumpRight = 0;
  for (int k = 0; k < length; ++k) {
    if (k % 15 == 0) {
      jumpLeft = lcg.next(120);
      jumpRight = lcg.next(120);
    }
    int a = 100 + static_cast<int>(std::lround(k * std::tan(left * kPi / 180)));
    int b = 800 + static_cast<int>(std::lround(k * std::tan(right * kPi / 180)));
    if (raggedLeft) a = 60 + jumpLeft;
    if (raggedRight) b = 740 + jumpRight;
    lines.push_back(Runs(w, {{a, a + 20}, {b - 20, b}}));
  }
  return lines;
}

TEST(DeskewMeasure, TakesTheSteadierEdge) {
  struct Case {
    const char* name;
    double left, right;
    bool raggedLeft, raggedRight;
    double expected;
  };
  for (const Case& c : {Case{"straight left, ragged right", 1.5, 0, false, true, 1.5},
                        Case{"ragged left, straight right", 0, -2.0, true, false, -2.0},
                        Case{"straight left going left", -3.0, 0, false, true, -3.0},
                        Case{"both straight and parallel", 0.7, 0.7, false, false, 0.7},
                        Case{"both too steep", 15, 15, false, false, 0.0},
                        Case{"both ragged", 0, 0, true, true, 0.0}}) {
    const double angle = Measure(Edges(750, 1000, c.left, c.right, c.raggedLeft, c.raggedRight), 1000);
    EXPECT_NEAR(angle, c.expected, 0.05) << c.name;
  }
}

TEST(DeskewMeasure, WhitePageAndShortLinesGiveNoAngle) {
  std::vector<Bytes> white(100, White(500));
  int status = -1;
  EXPECT_EQ(Measure(white, 500, &status), 0.0);
  EXPECT_EQ(status, 0);
  // Empty messages are not counted and lines without toggles give nothing.
  std::vector<Bytes> odd;
  for (int k = 0; k < 200; ++k) odd.push_back(k % 3 == 0 ? Bytes{} : Bytes{0x01});
  EXPECT_EQ(Measure(odd, 500, &status), 0.0);
  EXPECT_EQ(status, 0);
}

TEST(DeskewMeasure, HostileLinesEndInAnAnswer) {
  // Toggles out of order, past the width, lines past the announced length.
  Lcg lcg;
  std::vector<Bytes> lines;
  for (int k = 0; k < 3000; ++k) {
    std::vector<uint16_t> e;
    const int n = lcg.next(12);
    for (int i = 0; i < n; ++i) e.push_back(static_cast<uint16_t>(lcg.next(70000)));
    lines.push_back(TblOf(e));
  }
  double angle = -99;
  Feed feed;
  for (const Bytes& l : lines) feed.units.push_back({l});
  PipeLine* pipe = ICL_OpenPipeLine();
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenDeskewAngle(pipe, 1000, 600, &angle), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  EXPECT_TRUE(std::isfinite(angle));
  EXPECT_LE(std::fabs(angle), 10.1);
}

struct Opened {
  int status = -1;
  uint32_t length = 0;
  uint16_t width = 0;
};

Opened OpenDeskew(uint32_t length, uint16_t width, double angle, int verticalOnly = 0, double aspect = 1.0) {
  Opened o;
  o.length = length;
  o.width = width;
  PipeLine* pipe = ICL_OpenPipeLine();
  o.status = TRL_OpenDeskew2(pipe, &o.length, &o.width, angle, verticalOnly, aspect);
  ICL_ClosePipeLine(pipe);
  return o;
}

// The sizes the opening promises, computed as the stage defines them.
struct Plan {
  double s, t;
  int64_t h, width, k, ring, skip;
};
Plan PlanOf(uint32_t length, uint16_t width, double angle, double d = 1.0) {
  Plan p{};
  const double a = std::fabs(angle * 0.005555555555555556 * 3.1415926534);
  p.s = std::sin(a);
  p.t = std::tan(a * 0.5);
  p.h = static_cast<int64_t>(d * p.s * length + 1);
  p.width = static_cast<int64_t>(std::cos(a) * width + d * (1 + p.s * length) - 0.00001);
  p.k = static_cast<int64_t>(d * p.t * p.s * length);
  p.ring = p.k + static_cast<int64_t>(width * p.s / d + 2) + 1;
  p.skip = std::max<int64_t>(p.k - 1, 0);
  return p;
}

TEST(Deskew, OpeningSizesAndLimits) {
  struct Case {
    const char* name;
    uint32_t length;
    uint16_t width;
    double angle;
    int verticalOnly;
    bool refused;
    double aspect = 1.0;
  };
  for (const Case& c : {Case{"small positive", 800, 1000, 2.0, 0, false},
                        Case{"small negative", 800, 1000, -2.0, 0, false},
                        Case{"long", 20000, 3000, 5.0, 0, false},
                        Case{"twice as wide pixels", 3000, 2000, 2.0, 0, false, 2.0},
                        Case{"half as wide pixels", 3000, 2000, -2.0, 0, false, 0.5},
                        Case{"ring over 32000 lines", 100, 65000, 30.0, 0, true},
                        Case{"vertical-only ring over 32000 lines", 100, 65000, 30.0, 1, true},
                        Case{"output wider than 65534", 100000, 65000, 1.0, 0, true},
                        Case{"output just fits", 30000, 65000, 0.5, 0, false},
                        Case{"vertical-only keeps the width", 5000, 4000, 3.0, 1, false},
                        Case{"no aspect ratio", 100, 100, 1.0, 0, true, 0.0},
                        Case{"no angle", 100, 100, std::nan(""), 0, true}}) {
    const Opened o = OpenDeskew(c.length, c.width, c.angle, c.verticalOnly, c.aspect);
    if (c.refused) {
      EXPECT_EQ(o.status, -1) << c.name;
      continue;
    }
    ASSERT_EQ(o.status, 0) << c.name;
    const Plan p = PlanOf(c.length, c.width, c.angle, c.aspect);
    if (c.verticalOnly != 0) {
      const int64_t ring = static_cast<int64_t>(c.width * p.s + 2) + 1;
      EXPECT_EQ(o.width, c.width) << c.name;
      EXPECT_EQ(o.length, c.length + ring - 1) << c.name;
    } else {
      EXPECT_EQ(o.width, p.width) << c.name;
      EXPECT_EQ(o.length, c.length + p.ring - 1 - 2 * p.skip) << c.name;
    }
  }
}

TEST(Deskew, RefusalIsShownOnceThenOnlyLogged) {
  tarvex::test::TempDir dir("deskew1044");
  tarvex::test::CurrentDir cwd(dir.path());
  tarvex::test::UserFolder user(dir.path());  // the log lies there
  msg_ResetState();
  MSG_Login("start.log", MSG_MODE_LOG | MSG_MODE_BOX);
  EXPECT_EQ(OpenDeskew(100, 65000, 30.0).status, -1);
  EXPECT_EQ(MSG_GetCurMode() & MSG_MODE_BOX, 0);
  const std::string log = tarvex::test::readFile(dir / "TARVEX.LOG");
  EXPECT_NE(log.find("Ausrichten unmöglich: Länge oder Breite überschreitet 16000 Punkte"), std::string::npos) << log;
  msg_ResetState();
}

// Where each input run lands: the output lines k + h + j - skip of the
// positive direction, one piece per column band.
TEST(Deskew, RunsLandInTheirBandsLines) {
  const int w = 400;
  const uint32_t length = 300;
  const double angle = 3.0;
  const Plan p = PlanOf(length, w, angle);
  const double band = 1.0 / p.s;
  struct Case {
    int line, x0, x1;
  };
  for (const Case& c : {Case{0, 1, 2}, Case{0, 10, 60}, Case{150, 5, 390}, Case{299, 200, 201}, Case{77, 19, 20}}) {
    std::vector<Bytes> lines(length, White(w));
    lines[static_cast<size_t>(c.line)] = Runs(w, {{c.x0, c.x1}});
    uint32_t outLength = length;
    uint16_t outWidth = w;
    const Ran r = RunLines(lines, [&](PipeLine* pipe) {
      return TRL_OpenDeskew2(pipe, &outLength, &outWidth, angle, 0, 1.0);
    });
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.sink.units.size(), outLength);
    const int64_t v = p.h - static_cast<int64_t>(c.line * p.s);
    const int64_t h = static_cast<int64_t>(v * p.t);
    const int64_t j0 = static_cast<int64_t>(c.x0 / band), j1 = static_cast<int64_t>((c.x1 - 0.00001) / band);
    int64_t black = 0;
    for (size_t i = 0; i < r.sink.units.size(); ++i) {
      const std::vector<uint8_t> px = Pixels(r.sink.units[i].at(0), outWidth);
      const int64_t n = std::count(px.begin(), px.end(), 1);
      const int64_t j = static_cast<int64_t>(i) + p.skip - c.line - h;
      if (j >= j0 && j <= j1) {
        EXPECT_GT(n, 0) << "line " << c.line << " output " << i;
      } else {
        EXPECT_EQ(n, 0) << "line " << c.line << " output " << i;
      }
      black += n;
    }
    // Pieces keep the run's length, give or take a column per cut.
    EXPECT_NEAR(static_cast<double>(black), c.x1 - c.x0, static_cast<double>(j1 - j0 + 1)) << c.line;
  }
}

// A vertical bar turned by a positive angle leans; its middle stays put
// against the output's centre; a negative angle leans the other way.
TEST(Deskew, BarLeansAgainstTheTurn) {
  const int w = 600;
  const uint32_t length = 500;
  for (double angle : {4.0, -4.0}) {
    std::vector<Bytes> lines(length, Runs(w, {{300, 310}}));
    uint32_t outLength = length;
    uint16_t outWidth = w;
    const Ran r = RunLines(lines, [&](PipeLine* pipe) {
      return TRL_OpenDeskew2(pipe, &outLength, &outWidth, angle, 0, 1.0);
    });
    ASSERT_EQ(r.status, 0);
    // The bar's first column at the top and at the bottom of its extent.
    int top = -1, bottom = -1, topLine = -1, bottomLine = -1;
    for (size_t i = 0; i < r.sink.units.size(); ++i) {
      const std::vector<uint8_t> px = Pixels(r.sink.units[i].at(0), outWidth);
      const auto it = std::find(px.begin(), px.end(), 1);
      if (it == px.end()) continue;
      const int col = static_cast<int>(it - px.begin());
      if (topLine < 0) {
        topLine = static_cast<int>(i);
        top = col;
      }
      bottomLine = static_cast<int>(i);
      bottom = col;
    }
    ASSERT_GE(topLine, 0);
    const double lean = std::atan2(bottom - top, bottomLine - topLine) * 180 / kPi;
    EXPECT_NEAR(lean, -angle, 0.3) << angle;
  }
}

TEST(Deskew, VerticalOnlyMovesBandsDown) {
  const int w = 300;
  const uint32_t length = 50;
  std::vector<Bytes> lines(length, White(w));
  lines[0] = Runs(w, {{1, w + 1}});
  uint32_t outLength = length;
  uint16_t outWidth = w;
  const Ran r = RunLines(lines, [&](PipeLine* pipe) {
    return TRL_OpenDeskew2(pipe, &outLength, &outWidth, 2.0, 1, 1.0);
  });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(outWidth, w);
  ASSERT_EQ(r.sink.units.size(), outLength);
  // The full line is spread over one output line per column band, left
  // columns first; every column shows exactly once.
  std::vector<int> seen(w, 0);
  int lastLine = -1, lastStart = -1;
  for (size_t i = 0; i < r.sink.units.size(); ++i) {
    const std::vector<uint8_t> px = Pixels(r.sink.units[i].at(0), w);
    for (int c = 0; c < w; ++c) seen[static_cast<size_t>(c)] += px[static_cast<size_t>(c)];
    const auto it = std::find(px.begin(), px.end(), 1);
    if (it != px.end()) {
      const int start = static_cast<int>(it - px.begin());
      EXPECT_GT(start, lastStart) << i;
      lastStart = start;
      lastLine = static_cast<int>(i);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), w);
  EXPECT_EQ(lastLine, static_cast<int>(300 * std::sin(2 * kPi / 180)));
}

TEST(Deskew, MalformedLinesAddNothing) {
  const int w = 200;
  std::vector<Bytes> lines = {
      Bytes{},                                   // empty
      Tbl({250, 251, 201, 201}),                 // first toggle past the width
      Tbl({5, 10, 20, 30}),                      // no terminator
      Tbl({5, 10, 30, 30, 201, 201}),            // last two toggles equal
      Tbl({50, 40, 201, 201}),                   // run ending before it starts
      Bytes{0x07},                               // odd byte count
  };
  for (int i = 0; i < 2000; ++i) lines.push_back(Tbl({1, 201, 201, 201}));  // past the announced length
  uint32_t outLength = 100;
  uint16_t outWidth = w;
  const Ran r = RunLines(lines, [&](PipeLine* pipe) {
    return TRL_OpenDeskew2(pipe, &outLength, &outWidth, 7.0, 0, 1.0);
  });
  EXPECT_EQ(r.status, 0);
  for (size_t i = 0; i < 5; ++i) {
    const std::vector<uint8_t> px = Pixels(r.sink.units.at(i).at(0), outWidth);
    EXPECT_EQ(std::count(px.begin(), px.end(), 1), 0) << i;
  }
  // Every line sent is a TBL line of the output width.
  for (const Unit& u : r.sink.units) {
    const std::vector<uint16_t> e = Entries(u.at(0));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(), outWidth + 1);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_LE(e[i - 1], e[i]);
  }
}

TEST(Deskew, BusyLinesKeepGrowing) {
  // Lines of 700 runs need buffers grown past their first 500 entries.
  const int w = 2800;
  std::vector<Bytes> lines;
  for (int k = 0; k < 40; ++k) {
    std::vector<uint16_t> e;
    for (int x = 1 + (k % 2); x + 1 <= w; x += 4) {
      e.push_back(static_cast<uint16_t>(x));
      e.push_back(static_cast<uint16_t>(x + 2));
    }
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint16_t>(w + 1));
    lines.push_back(TblOf(e));
  }
  for (double angle : {0.5, -0.5}) {
    uint32_t outLength = 40;
    uint16_t outWidth = w;
    const Ran r = RunLines(lines, [&](PipeLine* pipe) {
      return TRL_OpenDeskew2(pipe, &outLength, &outWidth, angle, 0, 1.0);
    });
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.sink.units.size(), outLength);
    int64_t black = 0;
    for (const Unit& u : r.sink.units) {
      const std::vector<uint8_t> px = Pixels(u.at(0), outWidth);
      black += std::count(px.begin(), px.end(), 1);
    }
    EXPECT_NEAR(static_cast<double>(black), 40.0 * 700 * 2, 40.0 * 700 * 0.05) << angle;
  }
}

TEST(Shear, WidthThousandByOneDegree) {
  const uint16_t w = 1000;
  for (float angle : {1.0f, -1.0f}) {
    std::vector<Bytes> lines;
    for (int k = 0; k < 5; ++k) {
      Bytes l(w);
      for (int x = 0; x < w; ++x) l[static_cast<size_t>(x)] = static_cast<uint8_t>(k + 1);
      lines.push_back(l);
    }
    uint32_t length = 5;
    const Ran r = RunLines(lines, [&](PipeLine* pipe) { return TRL_OpenShear(pipe, w, &length, angle); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(length, 5u + 16u);
    ASSERT_EQ(r.sink.units.size(), 21u);
    // Where the bytes of line 0 come out: leftmost 58 bytes first with a
    // positive angle, the rightmost with a negative one.
    for (size_t i = 0; i < r.sink.units.size(); ++i) {
      const Bytes& out = r.sink.units[i].at(0);
      ASSERT_EQ(out.size(), w);
      for (int x = 0; x < w; ++x) {
        int piece = 0;  // 0..16: the last whose first byte trunc(p w / 17) is at or left of x
        while (piece < 16 && (piece + 1) * w / 17 <= x) ++piece;
        const int due = angle > 0 ? piece : 16 - piece;
        const int from = static_cast<int>(i) - due;  // input line
        const uint8_t expected = from >= 0 && from < 5 ? static_cast<uint8_t>(from + 1) : 0;
        if (out[static_cast<size_t>(x)] != expected) {
          ADD_FAILURE() << "angle " << angle << " output " << i << " byte " << x << ": "
                        << int(out[static_cast<size_t>(x)]) << " not " << int(expected);
          return;
        }
      }
    }
  }
}

TEST(Shear, ZeroAnglePassesLinesThrough) {
  uint32_t length = 3;
  const std::vector<Bytes> lines = {Bytes(10, 1), Bytes(10, 2), Bytes(10, 3)};
  const Ran r = RunLines(lines, [&](PipeLine* pipe) { return TRL_OpenShear(pipe, 10, &length, 0.0f); });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(length, 3u);
  ASSERT_EQ(r.sink.units.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.sink.units[i].at(0), lines[i]);
}

}  // namespace

}  // namespace testpipe
