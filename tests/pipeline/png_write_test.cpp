/* The PNG writing stages: lines through the compressor and the chunk
 * writer, behind a signature and an IHDR made here, must pass pngcheck and
 * read back in pngtopnm equal to their source; every line starts with the
 * filter byte 0; a stream of a multiple of 8192 bytes ends with an empty
 * IDAT chunk and IEND. */
#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

#include "ccitt_support.h"
#include "pnm_support.h"

using namespace codectest;

namespace {

using LineList = std::vector<Bytes>;

void PutBe(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes Chunk(const char* type, const Bytes& data) {
  // Length, type and data; the CRC is appended below.
  Bytes c(8 + data.size());
  for (int k = 0; k < 4; ++k) c[k] = static_cast<uint8_t>(data.size() >> (24 - 8 * k));
  std::copy(type, type + 4, c.begin() + 4);
  std::copy(data.begin(), data.end(), c.begin() + 8);
  /* Over the type and the data (zlib's crc32 answers 0 for a null buffer). */
  const uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
  PutBe(c, static_cast<uint32_t>(crc));
  return c;
}

Bytes Compressed(const LineList& lines, const uint32_t* table = nullptr) {
  Sink sink;
  Source src = LineSource(lines);
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenRAWtoLZ77(p) | TRL_OpenLZ77toCHK(p, table); });
  EXPECT_EQ(r.openStatus, 0);
  return Joined(sink);
}

Bytes PngOf(const LineList& lines, uint32_t width, int depth, int colourType) {
  Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe(ihdr, width);
  PutBe(ihdr, static_cast<uint32_t>(lines.size()));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, 0});
  const Bytes h = Chunk("IHDR", ihdr);
  f.insert(f.end(), h.begin(), h.end());
  const Bytes data = Compressed(lines);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

/* The data of the IDAT chunks, and the chunk lengths in order. */
Bytes IdatData(const Bytes& chunks, std::vector<uint32_t>* lengths, std::vector<std::string>* types) {
  Bytes all;
  for (size_t at = 0; at + 12 <= chunks.size();) {
    const uint32_t n = (uint32_t{chunks[at]} << 24) | (uint32_t{chunks[at + 1]} << 16) |
                       (uint32_t{chunks[at + 2]} << 8) | chunks[at + 3];
    types->emplace_back(chunks.begin() + at + 4, chunks.begin() + at + 8);
    lengths->push_back(n);
    if (types->back() == "IDAT") all.insert(all.end(), chunks.begin() + at + 8, chunks.begin() + at + 8 + n);
    at += 12 + n;
  }
  return all;
}

TEST(PngWrite, EveryLineStartsWithFilterNone) {
  LineList lines;
  for (int y = 0; y < 30; ++y) {
    Bytes l(1001);
    for (size_t x = 0; x < l.size(); ++x) l[x] = static_cast<uint8_t>(x * y + (x >> 3));
    lines.push_back(l);
  }
  /* A line wider than the library's 16-bit input count goes in pieces. */
  lines.push_back(Bytes(150001, 0x5A));
  lines.back()[70000] = 1;
  std::vector<uint32_t> lengths;
  std::vector<std::string> types;
  const Bytes z = IdatData(Compressed(lines), &lengths, &types);
  uLongf n = 30 * 1002 + 150002;
  Bytes raw(n);
  ASSERT_EQ(uncompress(raw.data(), &n, z.data(), z.size()), Z_OK);
  ASSERT_EQ(n, 30u * 1002 + 150002);
  size_t at = 0;
  for (const Bytes& l : lines) {
    EXPECT_EQ(raw[at], 0);
    EXPECT_TRUE(std::equal(l.begin(), l.end(), raw.begin() + at + 1));
    at += l.size() + 1;
  }
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types.back(), "IEND");
  for (size_t i = 0; i + 2 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 8192u);
}

TEST(PngWrite, WholeChunksEndWithAnEmptyIdat) {
  /* The chunk writer alone, fed 16384 bytes: two full chunks, an empty
   * IDAT, IEND (its CRC AE 42 60 82); the CRC table from the caller. */
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  Sink sink;
  Source src = Chunks(Bytes(16384, 7), 1000);
  RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenLZ77toCHK(p, table); });
  ASSERT_EQ(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages[0].size(), 8204u);
  EXPECT_EQ(Bytes(sink.messages[0].begin(), sink.messages[0].begin() + 8), (Bytes{0, 0, 0x20, 0, 'I', 'D', 'A', 'T'}));
  EXPECT_EQ(sink.messages[0], Chunk("IDAT", Bytes(8192, 7)));
  EXPECT_EQ(sink.messages[2], Chunk("IDAT", {}));
  EXPECT_EQ(sink.messages[3], (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWrite, FilesPassPngcheckAndEqualTheirSource) {
  TARVEX_REQUIRE_TOOL("pngcheck");
  TARVEX_REQUIRE_TOOL("pngtopnm");
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    uint32_t width, height;
    int depth, colourType, channels;
  };
  for (const Case& c : {Case{"grey", 333, 200, 8, 0, 1}, Case{"rgb", 640, 480, 8, 2, 3}, Case{"grey16", 77, 40, 16, 0, 1},
                        Case{"bilevel", 1001, 50, 1, 0, 1}}) {
    LineList lines;
    const size_t row = (size_t(c.width) * c.depth * c.channels + 7) / 8;
    uint32_t s = 99;
    for (uint32_t y = 0; y < c.height; ++y) {
      Bytes l(row);
      for (size_t x = 0; x < row; ++x) {
        s = s * 1103515245u + 12345u;
        l[x] = static_cast<uint8_t>((x / 40 + y / 25) % 2 ? (s >> 16) : x + 3 * y);
      }
      lines.push_back(l);
    }
    const std::string path = dir.File(std::string(c.name) + ".png");
    WriteFile(path, PngOf(lines, c.width, c.depth, c.colourType));
    EXPECT_EQ(RunTool({"pngcheck", path}), 0) << c.name;
    ASSERT_EQ(RunTool({"pngtopnm", path}, dir.File("back.pnm")), 0) << c.name;
    const pnmtest::Pnm back = pnmtest::ParsePnm(tarvex::test::readFile(dir.File("back.pnm")));
    ASSERT_TRUE(back.ok()) << c.name;
    int bad = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        for (int ch = 0; ch < c.channels; ++ch) {
          const size_t k = size_t(x) * c.channels + ch;
          uint32_t v;
          if (c.depth == 16) v = (uint32_t{lines[y][2 * k]} << 8) | lines[y][2 * k + 1];
          else if (c.depth == 8) v = lines[y][k];
          else v = (lines[y][k / 8] >> (7 - k % 8)) & 1;
          if (back.at(static_cast<int>(x), static_cast<int>(y), ch) != v) ++bad;
        }
    EXPECT_EQ(bad, 0) << c.name;
  }
}

}  // namespace
