// The FileNet writers: images from ImageMagick and netpbm coded by the G4
// coder and written as tiled and banded FileNet files, then recognised,
// read back through the readers (each strip decoded on its own at its
// tile's width, and the whole image through the tiled G4 decoder and the
// tile combiner) and compared with their source; the tile and band layout;
// strips whose G4 data outgrow their raw rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "filenet_support.h"
#include "base/tarvex_byteorder.h"
#include "tarvexplat/fs.h"

using namespace codectest;

namespace {

namespace bo = tarvex::bo;

// A line source that, once its lines are sent, makes the n-th write after
// them fail (0: none): the writes of the writers' end message.
struct EndFailingSource {
  Source lines;
  int failWrite = 0;
  bool armed = false;  // the end message was reached
};

int EndFailingSourceStage(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<EndFailingSource*>(context);
  if (message == ICL_MSG_END && s->failWrite > 0) {
    s->armed = true;
    plat_FailNthWrite(s->failWrite);
  }
  return SourceStage(pipe, &s->lines, message);
}

class FileNetWrite : public FileNetFixture {
 protected:
  // Writes the rows as a FileNet file: tiled (tiles 1024 x 1024) or banded
  // (bands of 64 rows over the width). The status of the run. failWrite:
  // the write after the end message that fails (0: none).
  int Write(const std::vector<Bytes>& rows, int width, bool banded, const std::string& name, int failWrite = 0) {
    RastHeaderObject* src = HEL_AllocateHeader();
    src->info.formatId = static_cast<int32_t>(HeaderFormatId::TiffLsb);
    src->info.width = src->info.paddedWidth = width;
    src->info.height = src->info.paddedLength = static_cast<int32_t>(rows.size());
    src->info.xResolution = src->info.yResolution = 200;
    RastHeaderObject* h = HEL_AllocateHeader();
    EXPECT_EQ(HEL_CopyHeader(src, h, static_cast<int32_t>(HeaderFormatId::FileNet)), 0);
    HEL_FreeHeader(src);
    EXPECT_EQ(HEL_SetHeaderData(h, static_cast<int32_t>(RasterDataType::FileNetTiled)), 0);
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(Path(name).c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
    EndFailingSource src2{LineSource(TblUnits(rows, width)), failWrite};
    PipeLine* pipe = ICL_OpenPipeLine();
    ICL_AddTransToPipe(pipe, EndFailingSourceStage, &src2, 0, ICL_KIND_SOURCE);
    const int32_t lines = static_cast<int32_t>(rows.size());
    int r = banded ? TRL_OpenTBLtoGR4(pipe, lines, width, 64, width, 32) | TRL_OpenFNTBandWrite(pipe, s, h, 64)
                   : TRL_OpenTBLtoGR4(pipe, lines, width, 64, 1024, 32) | TRL_OpenFileNetWrite(pipe, s, h, 64);
    EXPECT_EQ(r, 0);
    r = ICL_PoolCopy(pipe);
    plat_FailEveryNthWrite(0);
    EXPECT_EQ(src2.armed, failWrite > 0);
    ICL_ClosePipeLine(pipe);
    FLR_Close(s);
    HEL_FreeHeader(h);
    return r;
  }

  // Reads the file back as the load pipeline does: the reader, the bit
  // reversal, the tiled G4 decoder laid out as the file's tiles and the
  // tile combiner. The packed rows.
  std::vector<Bytes> ReadTiledPath(const std::string& name) {
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(Path(name).c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    RastHeaderObject* h = HEL_AllocateHeader();
    std::vector<Bytes> rows;
    if (HEL_ReadHeader(h, s) == 0) {
      RastHeaderInfo* info = HEL_QueryUsefulInfo(h);
      const int width = info->paddedWidth, height = info->paddedLength;
      const bool banded = info->formatId == static_cast<int32_t>(HeaderFormatId::FileNetBanded);
      int32_t rotation = 0;
      std::memcpy(&rotation, info->formatArea, sizeof rotation);
      PipeLine* pipe = ICL_OpenPipeLine();
      Sink sink;
      int r = banded ? TRL_OpenBandedRead(pipe, h, s) : TRL_OpenFileNetRead(pipe, h, s);
      r |= TRL_OpenFlipBits(pipe, 0);
      r |= banded ? TRL_OpenG4G3toTBL(pipe, width, height - 1, width, 64, 16, nullptr)
                  : trl_OpenFileNetG4toTBL(pipe, width, height, info->tileWidth, info->tileLength, 64, rotation);
      r |= TRL_OpenCombTileTBLS(pipe, 16);
      EXPECT_EQ(r, 0);
      ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
      EXPECT_EQ(ICL_PoolCopy(pipe), 0);
      EXPECT_EQ(pipe->dataError, 0) << name;
      ICL_ClosePipeLine(pipe);
      // Exactly the image's lines, none past its height.
      EXPECT_EQ(sink.messages.size(), static_cast<size_t>(height)) << name;
      for (const Bytes& m : sink.messages) rows.push_back(Paint(ToLine(m), width));
    }
    HEL_FreeHeader(h);
    FLR_Close(s);
    return rows;
  }

  // The file reads back, recognised as the format, to exactly the rows.
  void ExpectReadsBack(const std::string& name, HeaderFormatId format, const std::vector<Bytes>& rows) {
    int status = 0;
    const std::vector<Bytes> back = ReadBack(name, static_cast<int>(format), &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t y = 0; y < rows.size(); ++y) ASSERT_EQ(back[y], rows[y]) << y;
  }

  // Random dots at half grey, which code larger in G4 than raw.
  bool NoisyImage(int* width, int* height, std::vector<Bytes>* rows) {
    return Image({"/usr/bin/convert", "-seed", "7", "-size", "256x100", "xc:gray50", "+noise", "random",
                  "-colorspace", "gray", "-threshold", "50%", "-monochrome", "pbm:-"},
                 width, height, rows);
  }

  // Recognises and reads the file back to packed rows, strip by strip; the
  // tiled path must give the same rows.
  std::vector<Bytes> ReadBack(const std::string& name, int expectFormat, int* status) {
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(Path(name).c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &s), 0);
    EXPECT_EQ(HEL_DetermineHeader(s, nullptr), expectFormat);
    FLR_Seek(s, 0, FLR_SEEK_SET);
    RastHeaderObject* h = HEL_AllocateHeader();
    std::vector<Bytes> rows;
    *status = HEL_ReadHeader(h, s);
    if (*status == 0) {
      RastHeaderInfo* info = HEL_QueryUsefulInfo(h);
      const int width = info->paddedWidth, height = info->paddedLength;
      const bool banded = info->formatId == static_cast<int32_t>(HeaderFormatId::FileNetBanded);
      PipeLine* pipe = ICL_OpenPipeLine();
      Sink sink;
      int r = banded ? TRL_OpenBandedRead(pipe, h, s) : TRL_OpenFileNetRead(pipe, h, s);
      r |= TRL_OpenFlipBits(pipe, 0);
      EXPECT_EQ(r, 0);
      ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
      *status = ICL_PoolCopy(pipe);
      ICL_ClosePipeLine(pipe);
      // Each strip decoded on its own at its tile's width, the tiles of a
      // band put side by side (the tile widths but the last are whole bytes).
      const int tileWidth = banded ? width : std::min(info->tileWidth, width);
      for (const std::vector<Bytes>& band : sink.chains) {
        const int n = std::min(64, height - static_cast<int>(rows.size()));
        std::vector<Bytes> lines(n);
        for (size_t i = 0; i < band.size(); ++i) {
          const int w = std::min(tileWidth, width - static_cast<int>(i) * tileWidth);
          Source src = Chunks(band[i], 0);
          Sink one;
          const RunResult d =
              RunPipe(src, one, [&](PipeLine* p) { return TRL_OpenG4G3toTBL(p, w, n - 1, 0, 0, 12, nullptr); });
          EXPECT_EQ(d.status, 0);
          EXPECT_EQ(d.dataError, 0);
          EXPECT_EQ(one.messages.size(), static_cast<size_t>(n));
          for (int y = 0; y < n && y < static_cast<int>(one.messages.size()); ++y) {
            const Bytes part = Paint(ToLine(one.messages[y]), w);
            lines[y].insert(lines[y].end(), part.begin(), part.end());
          }
        }
        rows.insert(rows.end(), lines.begin(), lines.end());
      }
    }
    HEL_FreeHeader(h);
    FLR_Close(s);
    if (*status == 0) {
      const std::vector<Bytes> tiled = ReadTiledPath(name);
      EXPECT_EQ(tiled.size(), rows.size()) << name;
      for (size_t y = 0; y < std::min(tiled.size(), rows.size()); ++y) {
        size_t x = 0;
        while (x < rows[y].size() && x < tiled[y].size() && tiled[y][x] == rows[y][x]) ++x;
        EXPECT_EQ(x, rows[y].size()) << name << ": tiled path row " << y << " byte " << x;
        if (x != rows[y].size()) break;
      }
    }
    return rows;
  }

};

TEST_F(FileNetWrite, TiledFileReadsBackEqual) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(Image({"/usr/bin/convert", "-size", "2500x1500", "pattern:checkerboard", "-fill", "black", "-draw",
                     "circle 1200,700 1200,100", "-monochrome", "pbm:-"},
                    &width, &height, &rows));
  ASSERT_EQ(width, 2500);
  ASSERT_EQ(Write(rows, width, false, "t.fnt"), 0);
  const Bytes f = ReadFile(Path("t.fnt"));
  ASSERT_GT(f.size(), 1008u + 48u);
  // The file directory: one complete image whose header is at 968.
  EXPECT_EQ(bo::getU32BE(&f[0]), 0x12345678u);
  EXPECT_EQ(bo::getU32BE(&f[4]), 1u);
  EXPECT_EQ(bo::getU32BE(&f[8]), 1u);
  EXPECT_EQ(bo::getU32BE(&f[12]), 968u);
  EXPECT_EQ(bo::getU32BE(&f[16]), f.size() - 968);
  EXPECT_EQ(bo::getU32BE(&f[968]), 0x12345678u);
  // Six tiles: the last column 452 wide, the last row 476 high.
  for (int t = 0; t < 6; ++t) {
    const uint32_t at = 968 + bo::getU32BE(&f[1008 + 8 * t]);
    ASSERT_LT(at + 8, f.size());
    EXPECT_EQ(bo::getU32BE(&f[at]), 0x33323349u) << t;
    EXPECT_EQ(bo::getU32BE(&f[at + 4]), t < 3 ? 16u : 8u) << t;
    // The last strip of the last row: 476 - 7 x 64 rows.
    if (t >= 3) { EXPECT_EQ(f[at + 8 + 4 * 7 + 1], 28) << t; }
  }
  int status = 0;
  const std::vector<Bytes> back = ReadBack("t.fnt", static_cast<int>(HeaderFormatId::FileNet), &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(back.size(), rows.size());
  for (int y = 0; y < height; ++y) {
    size_t x = 0;
    while (x < rows[y].size() && back[y][x] == rows[y][x]) ++x;
    ASSERT_EQ(x, rows[y].size()) << "row " << y << " byte " << x;
  }
}

TEST_F(FileNetWrite, BandedFileHasBandsOf64And2Rows) {
  TARVEX_REQUIRE_TOOL("pbmtext");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(Image({"pbmtext", "Band"}, &width, &height, &rows));
  // Make it 130 rows: the text, then white rows.
  rows.resize(130, Bytes((width + 7) / 8, 0));
  height = 130;
  ASSERT_EQ(Write(rows, width, true, "b.fnt"), 0);
  const Bytes f = ReadFile(Path("b.fnt"));
  ASSERT_GE(f.size(), 20u);
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(bo::getU16BE(&f[2]), 3);
  EXPECT_EQ(bo::getU16BE(&f[6]), 130);
  uint32_t total = 20;
  const uint8_t want[3] = {64, 64, 2};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f[8 + 4 * k], 6) << k;
    EXPECT_EQ(f[9 + 4 * k], want[k]) << k;
    const uint16_t n = bo::getU16BE(&f[10 + 4 * k]);
    EXPECT_EQ(n % 4, 0) << k;
    total += n;
  }
  EXPECT_EQ(total, f.size());
  ExpectReadsBack("b.fnt", HeaderFormatId::FileNetBanded, rows);
}

TEST_F(FileNetWrite, NoisyStripsAreStoredRaw) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(NoisyImage(&width, &height, &rows));
  ASSERT_EQ(Write(rows, width, false, "n.fnt"), 0);
  const Bytes f = ReadFile(Path("n.fnt"));
  ASSERT_GE(f.size(), 1012u);
  const uint32_t at = 968 + bo::getU32BE(&f[1008]);
  ASSERT_GE(f.size(), size_t{at} + 16 + 32 * (64 + 36));  // the table and both strips
  ASSERT_EQ(bo::getU32BE(&f[at + 4]), 2u);
  // Both strips raw, with their rows in place.
  uint32_t data = at + 16;
  const uint8_t want[2] = {64, 36};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(f[at + 8 + 4 * k], 1) << k;
    EXPECT_EQ(f[at + 9 + 4 * k], want[k]) << k;
    EXPECT_EQ(bo::getU16BE(&f[at + 10 + 4 * k]), 32u * want[k]) << k;
    for (int y = 0; y < want[k]; ++y)
      ASSERT_EQ(Bytes(f.begin() + data + 32 * y, f.begin() + data + 32 * (y + 1)), rows[64 * k + y]) << k << " " << y;
    data += 32 * want[k];
  }
  ExpectReadsBack("n.fnt", HeaderFormatId::FileNet, rows);
}

// The raw strips are rebuilt from their G4 data at the end message; a write
// of the rebuilt rows that fails is reported (disk full under the rebuild's
// routine, then the damaged-file message with the code under the writer's
// routine) and the run fails.
TEST_F(FileNetWrite, FailedRebuildAtTheEndFailsTheRun) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  ASSERT_TRUE(NoisyImage(&width, &height, &rows));
  msg_ResetState();
  tarvex::test::CurrentDir cwd(dir_.path());
  tarvex::test::UserFolder user(dir_.path());  // the log lies there
  ASSERT_EQ(MSG_Login("write.log", MSG_MODE_LOG), 0);
  // Both strips are raw. The end message brings the last strip, so the
  // tile is written then (its head and the two strips' placeholders, three
  // writes); the fourth write is the first rebuilt strip's.
  EXPECT_EQ(Write(rows, width, false, "fail.fnt", 4), ICL_ERROR);
  MSG_Logout();
  const Bytes raw = ReadFile(Path("TARVEX.LOG"));
  const std::string log(raw.begin(), raw.end());
  const size_t rebuild = log.find("Routine 2622");
  ASSERT_NE(rebuild, std::string::npos) << log;
  EXPECT_NE(log.find("Nicht gen", rebuild), std::string::npos) << log;
  EXPECT_EQ(log.find("Routine 2619"), std::string::npos) << log;
  const size_t writer = log.find("Routine 2613", rebuild);
  ASSERT_NE(writer, std::string::npos) << log;
  EXPECT_NE(log.find("'FileNet Datei ist defekt.'", writer), std::string::npos) << log;
  msg_ResetState();
  // The same image without the failure is written whole.
  ASSERT_EQ(Write(rows, width, false, "ok.fnt"), 0);
}

// Writes the fuzz target's seeds into the directory named by
// TARVEX_FILENET_SEEDS (see fuzz/corpus/filenet/SOURCE.txt); nothing
// otherwise.
TEST_F(FileNetWrite, SeedFiles) {
  const char* out = std::getenv("TARVEX_FILENET_SEEDS");
  if (out == nullptr) GTEST_SKIP() << "TARVEX_FILENET_SEEDS not set";
  struct Seed {
    const char* name;
    std::vector<std::string> argv;
    bool banded;
  } seeds[] = {
      {"tiled_text", {"pbmtext", "FN"}, false},
      {"banded_grey", {"pbmmake", "-gray", "40", "70"}, true},
      {"tiled_noise",
       {"/usr/bin/convert", "-seed", "3", "-size", "48x20", "xc:gray50", "+noise", "random", "-colorspace", "gray",
        "-threshold", "50%", "-monochrome", "pbm:-"},
       false},
  };
  for (const Seed& s : seeds) {
    int width = 0, height = 0;
    std::vector<Bytes> rows;
    ASSERT_TRUE(Image(s.argv, &width, &height, &rows)) << s.name;
    ASSERT_EQ(Write(rows, width, s.banded, s.name), 0) << s.name;
    WriteFile(std::string(out) + "/" + s.name, ReadFile(Path(s.name)));
  }
}

}  // namespace
