// Strips written through the pipeline (transition lines painted to packed
// lines, strip offsets recorded as the units pass, units written to disk)
// wrapped in a TIFF header by the test; tiffcp copies the file and libtiff
// reads the copy back to the same pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "pipe_helpers.h"
#include "tarvex_test.h"
#include "tarvex22.h"
#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {
namespace fs = std::filesystem;

namespace {

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Entry(Bytes& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16(b, tag);
  Put16(b, type);
  Put32(b, count);
  if (type == 3 && count == 1) {
    Put16(b, static_cast<uint16_t>(value));
    Put16(b, 0);
  } else {
    Put32(b, value);
  }
}

TEST(StagesTiff, StripsDecodeInTiffcpToTheSamePixels) {
#ifndef TARVEX_HAVE_LIBTIFF
  TARVEX_SKIP_MISSING("libtiff");
#else
  TARVEX_REQUIRE_TOOL("tiffcp");
  tarvex::test::TempDir tmp("tarvex-tiffstrip");
  const std::string dir = tmp.path();
  const uint16_t w = 203;
  const uint32_t lines = 70, rowsPerStrip = 16, strips = (lines + rowsPerStrip - 1) / rowsPerStrip;
  // Random transition lines and the pixels they stand for.
  std::mt19937 rng(42);
  std::vector<std::vector<int>> pixels(lines, std::vector<int>(w));
  Feed feed;
  for (uint32_t y = 0; y < lines; ++y) {
    std::vector<uint16_t> t;
    int colour = 0;
    for (int c = 0; c < w; ++c) {
      if (rng() % 7 == 0) colour ^= 1;
      pixels[y][c] = colour;
      if (c == 0 ? colour == 1 : pixels[y][c - 1] != colour) t.push_back(static_cast<uint16_t>(c + 1));
    }
    for (int k = 0; k < 3; ++k) t.push_back(w + 1);
    feed.units.push_back({TblOf(t)});
  }
  FileSpec spec{};
  ASSERT_EQ(flr_PathToFileSpec((dir + "/strips.bin").c_str(), &spec), 0);
  Stream* out = nullptr;
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_WRITE, &out), 0);
  std::vector<uint32_t> offsets(strips), sizes(strips);
  PipeLine* pipe = ICL_OpenPipeLine();
  AddFeed(pipe, &feed);
  ASSERT_EQ(TRL_OpenTBLtoMSB(pipe, w), 0);
  ASSERT_EQ(TRL_OpenRecordIndex(pipe, static_cast<uint16_t>(strips), offsets.data(), sizes.data(),
                                static_cast<uint16_t>(rowsPerStrip)),
            0);
  ASSERT_EQ(TRL_OpenWriteDisk(pipe, out), 0);
  ASSERT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  FLR_Close(out);
  // Header, strip data at 8, then the IFD and the two strip tables.
  std::ifstream rf(dir + "/strips.bin", std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(rf)), {});
  ASSERT_EQ(data.size(), ((w + 7u) / 8u) * lines);
  EXPECT_EQ(sizes[strips - 1], ((w + 7u) / 8u) * (lines % rowsPerStrip));
  Bytes file{'I', 'I', 42, 0};
  const uint32_t ifd = 8 + static_cast<uint32_t>(data.size());
  Put32(file, ifd);
  file.insert(file.end(), data.begin(), data.end());
  const uint16_t n = 9;
  const uint32_t tables = ifd + 2 + n * 12 + 4;
  Bytes dirBytes;
  Put16(dirBytes, n);
  Entry(dirBytes, 256, 3, 1, w);
  Entry(dirBytes, 257, 3, 1, lines);
  Entry(dirBytes, 258, 3, 1, 1);
  Entry(dirBytes, 259, 3, 1, 1);
  Entry(dirBytes, 262, 3, 1, 0);  // 0 is white, as in packed lines
  Entry(dirBytes, 273, 4, strips, tables);
  Entry(dirBytes, 277, 3, 1, 1);
  Entry(dirBytes, 278, 3, 1, rowsPerStrip);
  Entry(dirBytes, 279, 4, strips, tables + 4 * strips);
  Put32(dirBytes, 0);
  file.insert(file.end(), dirBytes.begin(), dirBytes.end());
  for (uint32_t s = 0; s < strips; ++s) Put32(file, 8 + offsets[s]);
  for (uint32_t s = 0; s < strips; ++s) Put32(file, sizes[s]);
  std::ofstream(dir + "/in.tif", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", "-s", "-r", "5", "-c", "none", dir + "/in.tif", dir + "/copy.tif"}).status, 0);
  TIFF* tif = TIFFOpen((dir + "/copy.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t photometric = 9;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(photometric, 0);
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < lines; ++y) {
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
    for (int c = 0; c < w; ++c) ASSERT_EQ((row[c / 8] >> (7 - c % 8)) & 1, pixels[y][c]) << y << ":" << c;
  }
  TIFFClose(tif);
#endif
}

}  // namespace

}  // namespace testpipe
