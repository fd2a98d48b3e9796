// Scans run from callbacks: G4 data from tiffcp stored unchanged when
// nothing needs lines, and saved as a file that libtiff decodes; the
// scroll-back buffer holding its depth, taking lines back when the scanner
// reverses (the MRLE decoder then counts down) and draining in order at the
// end; the rate steps; the scanner's failures; a scan of unknown length.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "load_support.h"
#include "pipe_helpers.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "reset_all.h"

namespace {

using testpipe::Bytes;

constexpr int32_t kUnknown = 0x7FFFFFFF;
constexpr int32_t kG4 = 2, kMrle = 50;

// The scanner: its data in pieces, a hook before each read, the answer once
// the data are gone, and the calls of its start and end callbacks.
struct Scanner {
  std::vector<Bytes> pieces;
  size_t next = 0;
  int32_t lastAnswer = 1;
  std::function<void(size_t)> beforeRead;
  int starts = 0, ends = 0;
};
Scanner* scanner = nullptr;

int32_t readPiece(uint8_t** data, uint16_t* length) {
  if (scanner->beforeRead) scanner->beforeRead(scanner->next);
  if (scanner->next >= scanner->pieces.size()) return scanner->lastAnswer;
  Bytes& b = scanner->pieces[scanner->next++];
  *data = b.data();
  *length = static_cast<uint16_t>(b.size());
  return 0;
}
int32_t started() { return ++scanner->starts, 0; }
int32_t ended() { return ++scanner->ends, 0; }

// MRLE run-mode data: one piece a line, black from column x(k) for 3
// pixels; the first piece selects run mode.
std::vector<Bytes> mrleLines(int n) {
  std::vector<Bytes> v;
  for (int k = 0; k < n; ++k) {
    Bytes line{static_cast<uint8_t>(k % 50 + 1), 3, 0xFF};
    if (k == 0) line.insert(line.begin(), 1);
    v.push_back(line);
  }
  return v;
}

int blackAt(int k) { return k % 50 + 1; }

class Scan : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    scanner = &s_;
    pil_ResetScanState();
    HEL_CloseHeaderLib();
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  }
  void TearDown() override {
    pil_ResetScanState();
    HEL_CloseHeaderLib();
    scanner = nullptr;
  }
  bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }

  // A scan into a raster and/or a file; its result.
  int32_t scan(int32_t lines, int32_t width, int32_t depth, int32_t coding, void** raster,
               const std::string& file = "", int32_t format = 0, int32_t type = 0) {
    return PIL_ScanISD(nullptr, nullptr, raster, lines, width, depth, coding, nullptr, 200, 200, format, type,
                       file.empty() ? nullptr : file.c_str(), 0, 0, 0, 0, 0, nullptr, 0.0, readPiece, started,
                       ended);
  }

  Scanner s_;
  tarvex::test::TempDir dir_{"scan"};
};

// The strip of a one-strip G4 TIFF as the scanner would send it.
Bytes g4Strip(const std::string& path, int* width, int* height) {
  Bytes b;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return b;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  if (TIFFNumberOfStrips(t) == 1) {
    const tmsize_t n = TIFFRawStripSize(t, 0);
    b.resize(static_cast<size_t>(n));
    if (TIFFReadRawStrip(t, 0, b.data(), n) != n) b.clear();
  }
  TIFFClose(t);
  return b;
}

TEST_F(Scan, G4DataWithNothingAskedAreStoredUnchangedAndSaveAsTheFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(run({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw",
                   "rectangle 20,20 120,150", "-draw", "line 0,199 299,0", "-monochrome", dir_ / "a.pbm"}));
  // Min-is-white, as a scanner codes its G4 data: white runs are white.
  ASSERT_TRUE(run({"/usr/bin/convert", dir_ / "a.pbm", "-define", "quantum:polarity=min-is-white", "-compress",
                   "none", dir_ / "raw.tif"}));
  ASSERT_TRUE(run({"/usr/bin/tiffcp", "-c", "g4", "-r", "10000", dir_ / "raw.tif", dir_ / "g4.tif"}));
  int w = 0, h = 0;
  const Bytes strip = g4Strip(dir_ / "g4.tif", &w, &h);
  ASSERT_FALSE(strip.empty());
  for (size_t at = 0; at < strip.size(); at += 700)
    s_.pieces.emplace_back(strip.begin() + at, strip.begin() + std::min(strip.size(), at + 700));
  void* raster = nullptr;
  const std::string saved = dir_ / "saved.tif";
  ASSERT_EQ(scan(h, w, 0, kG4, &raster, saved, static_cast<int32_t>(HeaderFormatId::TiffLsb), kG4), 0);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(s_.starts, 1);
  EXPECT_EQ(s_.ends, 1);
  EXPECT_EQ(RSL_GetDataType(raster), 12);
  EXPECT_EQ(RSL_GetLength(raster), h);
  const loadtest::Image expected = loadtest::FromPnm(dir_ / "a.pbm");
  const loadtest::Image stored = loadtest::ReadRaster(raster);
  EXPECT_EQ(loadtest::Differences(stored, expected), 0u) << loadtest::FirstDifference(stored, expected);
  RSL_FreeRast(raster);
  // The file holds the scanner's data: libtiff decodes them to the drawing.
  ASSERT_TRUE(run({"/usr/bin/tiffcp", "-c", "none", saved, dir_ / "plain.tif"}));
  ASSERT_TRUE(run({"/usr/bin/convert", dir_ / "plain.tif", dir_ / "plain.pbm"}));
  const loadtest::Image file = loadtest::FromPnm(dir_ / "plain.pbm");
  EXPECT_EQ(loadtest::Differences(file, expected), 0u) << loadtest::FirstDifference(file, expected);
}

TEST_F(Scan, BufferHoldsItsDepthAndDrainsInOrder) {
  s_.pieces = mrleLines(300);
  std::vector<std::array<int32_t, 3>> seen;  // lines sent, held, forwarded
  s_.beforeRead = [&](size_t sent) {
    if (sent != 50 && sent != 100 && sent != 200) return;
    int32_t held = -1, forwarded = -1;
    EXPECT_EQ(trl_BufferState(pil_ScanBufferNode(), &held, &forwarded, nullptr), 0);
    seen.push_back({static_cast<int32_t>(sent), held, forwarded});
  };
  void* raster = nullptr;
  ASSERT_EQ(scan(300, 64, 100, kMrle, &raster), 0);
  ASSERT_EQ(seen.size(), 3u);
  const std::array<int32_t, 3> expected[] = {{50, 50, 0}, {100, 100, 0}, {200, 100, 100}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i], expected[i]) << i;
  }
  ASSERT_NE(raster, nullptr);
  const loadtest::Image out = loadtest::ReadRaster(raster);
  RSL_FreeRast(raster);
  ASSERT_EQ(out.height, 300);
  for (int k = 0; k < 300; ++k) {
    const int x = blackAt(k);
    for (int c = 0; c < 64; ++c) {
      if (out.at(c, k) != (c >= x && c < x + 3 ? 1 : 0)) {
        ADD_FAILURE() << "line " << k << " column " << c;
        return;
      }
    }
  }
}

TEST_F(Scan, ReversedScannerTakesLinesBackAndTheMrleDecoderCountsDown) {
  s_.pieces = mrleLines(240);
  struct Seen {
    size_t sent;
    int32_t held, counter;
  };
  std::vector<Seen> seen;
  int32_t position = -1;
  s_.beforeRead = [&](size_t sent) {
    int32_t held = -1;
    trl_BufferState(pil_ScanBufferNode(), &held, nullptr, nullptr);
    if (sent == 200 || sent == 210 || sent == 211) seen.push_back({sent, held, trl_MRLELineCounter(pil_ScanMRLENode())});
    if (sent == 200) EXPECT_EQ(PIL_ScanISDModify(0, 0, 0, 0, 0, 0, 0, &position), 0);
    if (sent == 210) EXPECT_EQ(PIL_ScanISDModify(0, 0, 0, 0, 0, 1, 0, nullptr), 0);
  };
  void* raster = nullptr;
  ASSERT_EQ(scan(kUnknown, 64, 150, kMrle, &raster), 0);
  EXPECT_EQ(position, 200);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].held, 150);
  EXPECT_EQ(seen[0].counter, 200);
  EXPECT_EQ(seen[1].held, 139);  // ten back and one for the change
  EXPECT_EQ(seen[1].counter, 190);
  EXPECT_EQ(seen[2].held, 139);  // one more for the change, then stored
  EXPECT_EQ(seen[2].counter, 191);
  ASSERT_NE(raster, nullptr);
  // 200 and then 30 lines stored forward, 12 taken back.
  EXPECT_EQ(RSL_GetLength(raster), 218);
  RSL_FreeRast(raster);
}

TEST_F(Scan, RateStepsAndPositionsOfTheBuffer) {
  PipeLine* pipe = ICL_OpenPipeLine();
  ASSERT_EQ(TRL_OpenISDscan(pipe, readPiece, nullptr, nullptr), 0);
  ASSERT_EQ(TRL_OpenBuffer(pipe, 10, 100, 1.0), 0);
  Trans* node = ICL_GetCurTrans(pipe);
  struct Step {
    int32_t step, rate;
  };
  const Step steps[] = {{1, 80}, {-1, 120}, {-1, 140}, {1, 80}, {100, 10}, {-1000, 10000}, {2, 60}};
  for (const Step& s : steps) {
    EXPECT_EQ(TRL_ModifyBuffer(node, 1, 0, s.step, nullptr), 0);
    int32_t rate = 0;
    ASSERT_EQ(trl_BufferState(node, nullptr, nullptr, &rate), 0);
    EXPECT_EQ(rate, s.rate) << "step " << s.step;
  }
  int32_t position = -1;
  EXPECT_EQ(TRL_ModifyBuffer(node, 1, 0, 0, &position), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(TRL_ModifyBuffer(node, 1, 5, 0, nullptr), -1);  // outside the buffer
  EXPECT_EQ(TRL_ModifyBuffer(nullptr, 1, 0, 0, nullptr), -1);
  ICL_ClosePipeLine(pipe);
}

TEST_F(Scan, ScannerAnswersEndTheScan) {
  struct Case {
    int32_t lastAnswer;
    int32_t result;
  };
  const Case cases[] = {{1, 0}, {-1, 0}, {-2, ICL_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastAnswer);
    s_ = Scanner{};
    s_.pieces = mrleLines(37);
    s_.lastAnswer = c.lastAnswer;
    void* raster = nullptr;
    EXPECT_EQ(scan(kUnknown, 64, 0, kMrle, &raster), c.result);
    EXPECT_EQ(s_.starts, 1);
    EXPECT_EQ(s_.ends, 1);
    if (c.result == 0) {
      ASSERT_NE(raster, nullptr);
      EXPECT_EQ(RSL_GetLength(raster), 37);  // the lines counted
      RSL_FreeRast(raster);
    } else {
      EXPECT_EQ(raster, nullptr);
    }
  }
  // A coding the scan does not know runs nothing.
  void* raster = nullptr;
  EXPECT_EQ(scan(10, 64, 0, 7, &raster), -1);
}

TEST_F(Scan, UnknownLengthSavesTheCountedLines) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  s_.pieces = mrleLines(45);
  const std::string saved = dir_ / "counted.tif";
  ASSERT_EQ(scan(kUnknown, 64, 0, kMrle, nullptr, saved, static_cast<int32_t>(HeaderFormatId::TiffLsb), kG4), 0);
  ASSERT_TRUE(run({"/usr/bin/convert", saved, dir_ / "counted.pbm"}));
  const loadtest::Image out = loadtest::FromPnm(dir_ / "counted.pbm");
  EXPECT_EQ(out.width, 64);
  ASSERT_EQ(out.height, 45);
  EXPECT_EQ(out.at(blackAt(44), 44), 1);
}

}  // namespace

namespace {

// The same steered scan asked for through the object services' request
// records: the record's fields reach the pipeline's parameters, and the
// steering words reach it in their order (w6 the direction).
TEST_F(Scan, RequestRecordsStartAndSteerTheScan) {
  s_.pieces = mrleLines(240);
  int32_t position = -1;
  s_.beforeRead = [&](size_t sent) {
    TslScanModify m{1, {0, 0, 0, 0, 0, 0, 0}};
    if (sent == 200) EXPECT_EQ(TSL_ScanModify(&m, &position), 0);
    m.words[5] = 1;
    if (sent == 210) EXPECT_EQ(TSL_ScanModify(&m, nullptr), 0);
    m.version = 2;
    EXPECT_EQ(TSL_ScanModify(&m, nullptr), -1);
  };
  void* raster = nullptr;
  TslScanRequest r{};
  r.version = r.versionCheck = 1;
  r.rasterOut = &raster;
  r.lines = kUnknown;
  r.width = 64;
  r.depth = 150;
  r.coding = kMrle;
  r.bitsPerPixel = 1;
  r.xres = r.yres = 200;
  r.read = readPiece;
  r.start = started;
  r.end = ended;
  // Either version field other than 1: nothing scanned.
  for (auto broken : {&TslScanRequest::version, &TslScanRequest::versionCheck}) {
    TslScanRequest bad = r;
    bad.*broken = 2;
    EXPECT_EQ(TSL_ScanStart(&bad), -1);
  }
  EXPECT_EQ(TSL_ScanStart(nullptr), -1);
  EXPECT_EQ(s_.starts, 0);
  ASSERT_EQ(TSL_ScanStart(&r), 0);
  EXPECT_EQ(s_.starts, 1);
  EXPECT_EQ(s_.ends, 1);
  EXPECT_EQ(position, 200);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(RSL_GetLength(raster), 218);  // as when the pipeline is called itself
  RSL_FreeRast(raster);
}

}  // namespace

namespace {

// A scanner that stops before the lines it announced: the saved TIFF says
// how many lines it holds (image length, strips and their byte counts
// agree), and libtiff reads those lines, whatever the coding.
TEST_F(Scan, ScannerStoppingEarlySavesTheLinesItSent) {
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  using T = RasterDataType;
  struct Case {
    const char* name;
    T type;
  };
  const Case cases[] = {{"G4 one strip", T::G4MonoLsb}, {"G4 strips", T::G4StripsMsb}, {"G4 tiles", T::G4TilesMsb},
                        {"raw", T::RawMsb},             {"raw strips", T::RawStrips}};
  constexpr int kSent = 45, kAnnounced = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_ = Scanner{};
    s_.pieces = mrleLines(kSent);
    const std::string saved = dir_ / "early.tif";
    std::remove(saved.c_str());
    ASSERT_EQ(scan(kAnnounced, 64, 0, kMrle, nullptr, saved, static_cast<int32_t>(HeaderFormatId::TiffLsb),
                   static_cast<int32_t>(c.type)),
              0);
    TIFF* t = TIFFOpen(saved.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t length = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
    EXPECT_EQ(length, static_cast<uint32_t>(kSent));
    const bool tiled = TIFFIsTiled(t) != 0;
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(t, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts));
    uint32_t rows = 0;
    if (!tiled) {
      TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
      EXPECT_EQ(pieces, (static_cast<uint32_t>(kSent) + std::min<uint32_t>(rows, kSent) - 1) / std::min<uint32_t>(rows, kSent));
    } else {
      EXPECT_EQ(pieces, 1u);
    }
    for (uint32_t k = 0; k < pieces; ++k) EXPECT_GT(counts[k], 0u) << "strip or tile " << k << " is empty";
    TIFFClose(t);
    // libtiff decodes every line of it: the scanner's lines.
    ASSERT_TRUE(run({"/usr/bin/tiffcp", "-c", "none", saved, dir_ / "plain.tif"}));
    ASSERT_TRUE(run({"/usr/bin/convert", dir_ / "plain.tif", dir_ / "plain.pbm"}));
    const loadtest::Image out = loadtest::FromPnm(dir_ / "plain.pbm");
    EXPECT_EQ(out.width, 64);
    ASSERT_EQ(out.height, kSent);
    for (int k = 0; k < kSent; ++k) EXPECT_EQ(out.at(blackAt(k), k), 1) << "line " << k;
  }
}

}  // namespace
