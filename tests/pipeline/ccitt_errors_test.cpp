// The G3/G4 decoding stage on damaged and unusual data: one report of the
// bad line and the pipe's data-error mark, G3 going on at the next
// end-of-line code, G4 stopping with the lines before the held one, the end
// of page, the line limit, streams without EOFB, hostile data that must not
// write past a line, and the Group 4 test.
#include <gtest/gtest.h>

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include "ccitt_support.h"

using namespace codectest;

namespace {

Bytes encodeRows(const std::vector<Bytes>& rows, int width, const std::function<int(PipeLine*)>& add) {
  Source src = LineSource(TblUnits(rows, width));
  Sink sink;
  RunPipe(src, sink, add);
  return Joined(sink);
}

#ifdef TARVEX_HAVE_LIBTIFF
// The rows coded by libtiff as one strip of two-dimensional G3 in the file
// at path; the strip's raw bytes in *g3.
void libtiffG3TwoD(const std::vector<Bytes>& rows, int width, const std::string& path, Bytes* g3) {
  ASSERT_TRUE(WriteBilevelTiff(path, rows, width, COMPRESSION_CCITTFAX3, 0, GROUP3OPT_2DENCODING));
  TIFF* t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint64_t* counts = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  g3->assign(counts[0], 0);
  TIFFReadRawStrip(t, 0, g3->data(), static_cast<tmsize_t>(g3->size()));
  TIFFClose(t);
}
#endif

std::vector<Bytes> decode(const Bytes& data, int width, int32_t lastLine, int type, size_t chunk, RunResult* result) {
  Source src = Chunks(data, chunk);
  Sink sink;
  *result = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, width, lastLine, 0, 0, type, nullptr); });
  std::vector<Bytes> rows;
  for (const Bytes& m : sink.messages) rows.push_back(Paint(ToLine(m), width));
  return rows;
}

// Counts the reports of invalid data written to a private log.
class LogCapture {
 public:
  // Log records go to the log file of the user's configuration folder: make
  // a private one that folder while capturing.
  LogCapture() {
    msg_ResetState();
    MSG_Login("start.log", MSG_MODE_LOG);
  }
  ~LogCapture() { msg_ResetState(); }
  int Count(const std::string& text) {
    const Bytes b = ReadFile(dir_.File("TARVEX.LOG"));
    const std::string s(b.begin(), b.end());
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
  }

 private:
  TempDir dir_;
  tarvex::test::CurrentDir cwd_{dir_.path()};
  tarvex::test::UserFolder user_{dir_.path()};
};

const char* const kBadData = "ungültige G3 / G4 Daten";

// The byte offsets where the data of each line begins in byte-aligned G3
// (each end-of-line code ends on a byte boundary with the byte 01).
std::vector<size_t> lineStarts(const Bytes& g3) {
  std::vector<size_t> starts;
  for (size_t i = 1; i < g3.size(); ++i)
    if (g3[i] == 0x01 && g3[i - 1] == 0x00) starts.push_back(i + 1);
  return starts;
}

TEST(CcittErrors, CorruptG3LineIsReportedOnceAndDecodingGoesOn) {
  const int width = 900, height = 30;
  const std::vector<Bytes> rows = Drawing(width, height, 21);
  Bytes g3 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height, width, 1, 1, 0); });
  const std::vector<size_t> starts = lineStarts(g3);
  ASSERT_GE(starts.size(), static_cast<size_t>(height));
  // Eight zeros and a one: no code. Also in line 20.
  for (int line : {10, 20}) {
    g3[starts[line]] = 0x00;
    g3[starts[line] + 1] = 0xFF;
  }
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    LogCapture log;
    RunResult r;
    const std::vector<Bytes> got = decode(g3, width, height - 1, 3, chunk, &r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.dataError, 1);
    EXPECT_EQ(log.Count(kBadData), 1);
    ASSERT_EQ(got.size(), static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      if (y == 10 || y == 20) continue;
      EXPECT_EQ(got[y], rows[y]) << "line " << y << " chunk " << chunk;
    }
  }
}

#ifdef TARVEX_HAVE_LIBTIFF
TEST(CcittErrors, CorruptTwoDimensionalG3LineIsReportedOnceAndDecodingGoesOn) {
  // Two-dimensional G3 from libtiff.
  const int width = 900, height = 30;
  const std::vector<Bytes> rows = Drawing(width, height, 31);
  TempDir dir;
  Bytes g3;
  ASSERT_NO_FATAL_FAILURE(libtiffG3TwoD(rows, width, dir.File("g32d.tif"), &g3));
  // The bit behind each end-of-line code (eleven zeros and a one) is the
  // tag bit; the line's codes follow it.
  auto bit = [&](size_t k) { return (g3[k / 8] >> (7 - k % 8)) & 1; };
  std::vector<size_t> tags;
  size_t zeros = 0;
  for (size_t k = 0; k < 8 * g3.size(); ++k) {
    if (bit(k) == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= 11) tags.push_back(k + 1);
    zeros = 0;
  }
  ASSERT_GE(tags.size(), static_cast<size_t>(height));
  // Tag 0 (two-dimensional), then 0000001: the extension code, which is
  // not supported, then ones.
  auto set = [&](size_t k, int v) {
    const uint8_t m = static_cast<uint8_t>(0x80 >> (k % 8));
    g3[k / 8] = static_cast<uint8_t>(v ? g3[k / 8] | m : g3[k / 8] & ~m);
  };
  const size_t at = tags[10];
  set(at, 0);
  for (int i = 1; i <= 7; ++i) set(at + i, i == 7);
  for (int i = 8; i < 20; ++i) set(at + i, 1);
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    LogCapture log;
    RunResult r;
    const std::vector<Bytes> got = decode(g3, width, height - 1, 11, chunk, &r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.dataError, 1);
    EXPECT_EQ(log.Count(kBadData), 1);
    ASSERT_EQ(got.size(), static_cast<size_t>(height)) << chunk;
    for (int y = 0; y < 10; ++y) EXPECT_EQ(got[y], rows[y]) << "line " << y << " chunk " << chunk;
    // Once a one-dimensional line has come, the lines are right again.
    for (int y = 16; y < height; ++y) EXPECT_EQ(got[y], rows[y]) << "line " << y << " chunk " << chunk;
  }
}
#endif

TEST(CcittErrors, G4InvalidCodeStopsBeforeTheHeldLine) {
  const int width = 500, height = 40;
  const std::vector<Bytes> rows = Drawing(width, height, 22);
  // Code the lines one by one to know where each line's code starts.
  for (int bad : {11, 10}) {
    std::vector<Bytes> first(rows.begin(), rows.begin() + bad - 1);
    const Bytes head = encodeRows(first, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, bad - 1, width); });
    // head ends with EOFB, whose last bit is the stream's last one bit;
    // put the extension code 0000001 (uncompressed mode, not supported) in
    // its place, followed by one bits.
    size_t last = 8 * head.size() - 1;
    while (((head[last / 8] >> (7 - last % 8)) & 1) == 0) --last;
    const size_t cut = last - 23;
    Bytes g4(head.size() + 4, 0);
    for (size_t i = 0; i < cut; ++i)
      if ((head[i / 8] >> (7 - i % 8)) & 1) g4[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    for (size_t i = cut + 6; i < 8 * g4.size(); ++i) g4[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    LogCapture log;
    RunResult r;
    const std::vector<Bytes> got = decode(g4, width, height - 1, 12, 0, &r);
    EXPECT_EQ(r.dataError, 1);
    EXPECT_EQ(log.Count(kBadData), 1);
    // Lines come in pairs: the invalid code in line 11 keeps 1 to 10, in
    // line 10 only 1 to 8.
    EXPECT_EQ(got.size(), static_cast<size_t>(bad == 11 ? 10 : 8)) << bad;
    for (size_t y = 0; y < got.size(); ++y) EXPECT_EQ(got[y], rows[y]);
  }
}

TEST(CcittErrors, TwoEndOfLineCodesEndTheG3Page) {
  const int width = 64;
  const std::vector<Bytes> rows = Drawing(width, 5, 23);
  Bytes g3 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, 5, width, 1, 1, 1); });
  // More lines behind the end of page are not decoded.
  const Bytes more = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, 5, width, 1, 1, 0); });
  g3.insert(g3.end(), more.begin(), more.end());
  RunResult r;
  const std::vector<Bytes> got = decode(g3, width, 100, 3, 0, &r);
  EXPECT_EQ(r.dataError, 0);
  EXPECT_EQ(got, rows);
}

TEST(CcittErrors, G3WithoutEndOfLineCodesDecodesAsWithThem) {
  // Modified Huffman lines packed bit after bit, neither end-of-line codes
  // nor byte alignment, read as G3 one-dimensional data.
  const int width = 777, height = 40;
  const std::vector<Bytes> rows = Drawing(width, height, 28);
  const Bytes with = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height, width, 1, 0, 0); });
  const Bytes bare = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height, width, 0, 0, 0); });
  ASSERT_LT(bare.size(), with.size());
  for (const Bytes* data : {&with, &bare})
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{5}}) {
      RunResult r;
      const std::vector<Bytes> got = decode(*data, width, height - 1, 3, chunk, &r);
      EXPECT_EQ(r.dataError, 0);
      EXPECT_EQ(got, rows) << (data == &bare ? "without" : "with") << " end-of-line codes, chunk " << chunk;
    }
}

TEST(CcittErrors, ShortTileIsCompletedWithWhiteLines) {
  // Two G4 tiles of tw x 6; the second holds only 3 lines. The band still
  // gives 6 whole lines, the missing part white, and the shortfall is
  // logged with the expected and the decoded line counts.
  for (const int tw : {64, 16}) {
    const int tl = 6;
    const std::vector<Bytes> left = Drawing(tw, tl, 29);
    const std::vector<Bytes> right = Drawing(tw, tl, 30);
    const Bytes t0 = encodeRows(left, tw, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, tl, tw); });
    const std::vector<Bytes> part(right.begin(), right.begin() + 3);
    const Bytes t1 = encodeRows(part, tw, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 3, tw); });
    LogCapture log;
    Source src;
    src.units.push_back({t0, t1});
    Sink sink;
    const RunResult r = RunPipe(src, sink, [&](PipeLine* p) {
      return TRL_OpenG4G3toTBL(p, 2 * tw, tl, tw, tl, 16, nullptr) | TRL_OpenCombTileTBLS(p, 16);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log.Count("hat 6 Zeilen erwartet und 3 bearbeitet"), 1) << "tile width " << tw;
    ASSERT_EQ(sink.messages.size(), static_cast<size_t>(tl));
    for (int y = 0; y < tl; ++y) {
      const Bytes got = Paint(ToLine(sink.messages[y]), 2 * tw);
      Bytes want = left[y];
      if (y < 3)
        want.insert(want.end(), right[y].begin(), right[y].end());
      else
        want.resize(2 * tw / 8, 0);
      EXPECT_EQ(got, want) << "tile width " << tw << ", line " << y;
    }
  }
}

TEST(CcittErrors, RepeatedLinesDecodeAsTheLinesBeforeThem) {
  // Runs of equal lines (white, with black runs, black at the right edge),
  // coded by our coder and by libtiff, fed whole and byte by byte: the same
  // TBL lines either way, and the pixels that went in.
  const int width = 200;
  std::vector<Bytes> rows;
  Bytes white(width / 8, 0);
  Bytes edged(width / 8, 0);
  edged[3] = 0x0F;
  edged[4] = 0xF0;
  edged[20] = 0x81;
  Bytes rightEdge(width / 8, 0);
  rightEdge[width / 8 - 1] = 0x0F;
  for (const Bytes* r : {&white, &edged, &white, &rightEdge, &edged, &white})
    for (int i = 0; i < 7; ++i) rows.push_back(*r);
  std::vector<Bytes> coded = {encodeRows(rows, width, [&](PipeLine* p) {
    return TRL_OpenTBLtoGR4M(p, static_cast<int32_t>(rows.size()), width);
  })};
#ifdef TARVEX_HAVE_LIBTIFF
  TempDir dir;
  const std::string path = dir.File("rep.tif");
  ASSERT_TRUE(WriteBilevelTiff(path, rows, width, COMPRESSION_CCITTFAX4, 0));
  TIFF* t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint64_t* counts = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  Bytes raw(counts[0], 0);
  TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(t);
  coded.push_back(raw);
#endif
  const int32_t last = static_cast<int32_t>(rows.size()) - 1;
  for (const Bytes& g4 : coded) {
    std::vector<Bytes> tbl[2];
    size_t k = 0;
    for (size_t chunk : {size_t{0}, size_t{1}}) {
      Source src = Chunks(g4, chunk);
      Sink sink;
      const RunResult r =
          RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, width, last, 0, 0, 12, nullptr); });
      EXPECT_EQ(r.dataError, 0);
      tbl[k++] = sink.messages;
    }
    EXPECT_EQ(tbl[0], tbl[1]);
    ASSERT_EQ(tbl[0].size(), rows.size());
    for (size_t y = 0; y < rows.size(); ++y) {
      const Line line = ToLine(tbl[0][y]);
      EXPECT_EQ(Paint(line, width), rows[y]) << "line " << y;
      // Strictly increasing transitions, then the line end and terminators.
      size_t n = 0;
      while (n < line.size() && line[n] <= width) ++n;
      for (size_t i = 1; i < n; ++i) EXPECT_LT(line[i - 1], line[i]) << "line " << y;
      EXPECT_EQ(line.size() - n, 4u) << "line " << y;
    }
  }
}

TEST(CcittErrors, LineLimitZeroDeliversOneLine) {
  const int width = 300;
  const std::vector<Bytes> rows = Drawing(width, 20, 24);
  const Bytes g4 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 20, width); });
  RunResult r;
  std::vector<Bytes> got = decode(g4, width, 0, 12, 0, &r);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], rows[0]);
  // The line count as limit gives one line more when the data has it.
  got = decode(g4, width, 10, 12, 0, &r);
  EXPECT_EQ(got.size(), 11u);
}

TEST(CcittErrors, G4WithoutEofbDeliversTheLastLine) {
  const int width = 300;
  const std::vector<Bytes> rows = Drawing(width, 20, 25);
  Bytes g4 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 20, width); });
  g4.resize(g4.size() - 3);
  for (size_t chunk : {size_t{0}, size_t{1}, size_t{7}}) {
    LogCapture log;
    RunResult r;
    const std::vector<Bytes> got = decode(g4, width, 100, 12, chunk, &r);
    EXPECT_EQ(r.dataError, 0);
    EXPECT_EQ(log.Count(kBadData), 0);
    EXPECT_EQ(got, rows) << chunk;
  }
}

TEST(CcittErrors, HostileDataStaysInsideTheLine) {
  // Random bytes, long zero runs and long horizontal runs in every coding,
  // at a width that forces the transition cap.
  uint32_t s = 99;
  Bytes noise(20000);
  for (uint8_t& b : noise) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  // A checkerboard line of width 30000 has more transitions than a line
  // buffer takes.
  Bytes checker((30000 + 7) / 8, 0x55);
  for (int type : {12, 3, 10, 11}) {
    for (const Bytes* data : {&noise, &checker}) {
      RunResult r;
      const std::vector<Bytes> got = decode(*data, 30000, 200, type, 0, &r);
      EXPECT_LE(got.size(), 201u);
      (void)got;
    }
    Bytes zeros(100000, 0);
    RunResult r;
    decode(zeros, 1728, 10, type, 1000, &r);
  }
  // A checkerboard coded as a legal G4 line of 30000 columns.
  std::vector<Bytes> rows = {checker};
  const Bytes g4 = encodeRows(rows, 30000, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 1, 30000); });
  RunResult r;
  decode(g4, 30000, 0, 12, 0, &r);
}

TEST(CcittErrors, TestG4RecognisesGroup4) {
  const int width = 1000;
  const std::vector<Bytes> rows = Drawing(width, 200, 26);
  const Bytes g4 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 200, width); });
  ASSERT_GT(g4.size(), 100u);
  EXPECT_EQ(TRL_TestG4(g4.data(), static_cast<uint32_t>(std::min<size_t>(g4.size(), 4096)), 2, width, 200), 0);
  Bytes reversed = g4;
  for (uint8_t& b : reversed) b = Reverse(b);
  EXPECT_EQ(TRL_TestG4(reversed.data(), static_cast<uint32_t>(reversed.size()), 1, width, 200), 0);
  uint32_t s = 7;
  Bytes noise(4096);
  for (uint8_t& b : noise) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  EXPECT_EQ(TRL_TestG4(noise.data(), 4096, 2, width, 200), -1);
  EXPECT_EQ(TRL_TestG4(g4.data(), 100, 7, width, 200), -1);
}

// netpbm's grey pattern (a one-pixel checkerboard) coded by ImageMagick: its
// lines repeat and end short of any larger width, so only its own width
// matches; a drawing still matches where its ink stops short of the edge.
TEST(CcittErrors, TestG4RefusesWidthsAPatternDoesNotDecide) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TempDir dir;
  const std::string pbm = dir.path() + "/g.pbm", g4 = dir.path() + "/g.g4";
  tarvex::test::ToolRun how;
  how.stdoutPath = pbm;
  ASSERT_EQ(tarvex::test::runTool({"pbmmake", "-gray", "1600", "40"}, how).status, 0);
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", pbm, "GROUP4:" + g4}).status, 0);
  const std::string data = tarvex::test::readFile(g4);
  ASSERT_GT(data.size(), 100u);
  const auto size = static_cast<uint32_t>(std::min<size_t>(data.size(), 4096));
  EXPECT_EQ(TRL_TestG4(data.data(), size, 2, 1600, 40), 0);
  for (uint16_t wrong : {1601, 1602, 1700, 1728, 2000}) EXPECT_EQ(TRL_TestG4(data.data(), size, 2, wrong, 40), -1) << wrong;
  // A drawing with a right margin: its width matches.
  const int width = 1000;
  std::vector<Bytes> rows = Drawing(width, 60, 26);
  const Bytes coded = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR4M(p, 60, width); });
  EXPECT_EQ(TRL_TestG4(coded.data(), static_cast<uint32_t>(std::min<size_t>(coded.size(), 4096)), 2, width, 60), 0);
}

}  // namespace

namespace {

// A source that hands out a raster's stored blocks from a read context.
int rasterSource(PipeLine* pipe, void* context, int message) {
  auto* con = static_cast<RastCon*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  uint32_t count = 0;
  uint8_t* data = RSL_NGetBlock(con, 0, &count);
  if (data == nullptr || count == 0) return ICL_FINISHED;
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = data;
  out->length = count;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

TEST(CcittRestarts, KeptDataAndRestartPointsLetAReadStartInside) {
  const int width = 700, height = 300;
  const std::vector<Bytes> rows = Drawing(width, height, 27);
  const Bytes g3 = encodeRows(rows, width, [&](PipeLine* p) { return TRL_OpenTBLtoGR3(p, height, width, 1, 0, 0); });
  for (int type : {3, 11}) {
    Bytes data = g3;
    if (type == 11) {
#ifdef TARVEX_HAVE_LIBTIFF
      // Two-dimensional lines from libtiff's coder: restart points carry
      // the reference line.
      TempDir dir;
      ASSERT_NO_FATAL_FAILURE(libtiffG3TwoD(rows, width, dir.File("g32d.tif"), &data));
#else
      continue;
#endif
    }
    NRastDataObject* raster = RSL_NAllocRast(width, height, width, 1);
    ASSERT_NE(raster, nullptr);
    int32_t area[4] = {0, width - 1, 0, height - 1};
    RastCon* wcon = RSL_OpenRast(raster, area, RSL_MODE_WRITE | RSL_MODE_RESTARTS | RSL_MODE_BLOCK_PER_UNIT);
    ASSERT_NE(wcon, nullptr);
    Source src = Chunks(data, 1000);
    Sink sink;
    RunResult r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, width, height - 1, 0, 0, type, wcon); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sink.messages.size(), static_cast<size_t>(height));
    RSL_CloseRast(wcon);
    // Read from line 130: the read starts at the restart point of line 128.
    int32_t from[4] = {0, width - 1, 130, height - 1};
    RastCon* rcon = RSL_OpenRast(raster, from, RSL_MODE_READ);
    ASSERT_NE(rcon, nullptr);
    EXPECT_EQ(from[2], 128);
    Sink lines;
    PipeLine* pipe = ICL_OpenPipeLine();
    ICL_AddTransToPipe(pipe, rasterSource, rcon, 0, ICL_KIND_SOURCE);
    ASSERT_EQ(TRL_OpenG4G3toTBL(pipe, width, from[3] - from[2], 0, 0, type, rcon), 0);
    ICL_AddTransToPipe(pipe, SinkStage, &lines, 0, ICL_KIND_SINK);
    EXPECT_EQ(ICL_PoolCopy(pipe), 0);
    ICL_ClosePipeLine(pipe);
    RSL_CloseRast(rcon);
    ASSERT_EQ(lines.messages.size(), static_cast<size_t>(height - 128));
    for (int y = 128; y < height; ++y) ASSERT_EQ(Paint(ToLine(lines.messages[y - 128]), width), rows[y]) << y;
    RSL_FreeRast(raster);
  }
}

}  // namespace
