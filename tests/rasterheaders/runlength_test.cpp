// The run-length formats: RLC files without and with the trailer that makes
// them RLC2 files, the recogniser's checks of the run lists, the RLC and
// RLC2 writers, and RLCX files with their 524-byte header.
#include <cmath>

#include "hel_codes.h"
#include "hel_fixture.h"
#include "base/tarvex_byteorder.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// An RLC header and line records: each line a list of (start, end) pairs.
std::vector<uint8_t> rlc(uint16_t lines, uint16_t width, const std::vector<std::vector<uint16_t>>& rows) {
  std::vector<uint8_t> b(4);
  bo::putU16BE(b.data(), lines);
  bo::putU16BE(b.data() + 2, width);
  // A row needs an even number of values, since the pair count is size / 2: {10, 20} becomes 0, 1,
  // 0, 10, 0, 20. The rows are written as given and need not agree with lines, which some
  // recogniser cases make use of.
  for (const auto& row : rows) {
    uint8_t v[2];
    bo::putU16BE(v, static_cast<uint16_t>(row.size() / 2));
    b.insert(b.end(), v, v + 2);
    for (uint16_t x : row) {
      bo::putU16BE(v, x);
      b.insert(b.end(), v, v + 2);
    }
  }
  return b;
}

// The trailer of an RLC2 file with a resolution.
std::vector<uint8_t> trailer(double dpi) {
  // These 552 bytes and the 4 header bytes make up the raw length of 556. Lines and width are not
  // filled in here, so the sizes read back come from the start of the file.
  std::vector<uint8_t> t(552, 0);
  t[0] = t[1] = 'M';
  t[54] = 1;
  t[56] = 7;
  t[216] = 26;
  t[248] = t[252] = 2;
  t[254] = 1;
  bo::putDouble(t.data() + 32, dpi);
  return t;
}

class RunLengthTest : public HelTest {
 protected:
  int32_t readWith(HeaderFormatId format, const std::string& file, RastHeaderObject* h) {
    // The format has to be registered with a reader, as neither is checked. The caller owns h and
    // may use it for several reads.
    HeaderFormat* f = findForm(format);
    Stream* s = openStream(file);
    std::vector<uint8_t> raw(f->maxRawSize);
    uint16_t length = 0;
    int32_t st = f->reader(h, s, raw.data(), static_cast<uint32_t>(raw.size()), &length);
    closeStream(s);
    return st;
  }
};

}  // namespace

TEST_F(RunLengthTest, RlcFilesWithAndWithoutTrailer) {
  // Empty line records after the lines keep the trailer out of the 1000
  // bytes that the recogniser checks.
  std::vector<uint8_t> body = rlc(3, 100, {{10, 20}, {}, {1, 5, 7, 9}});
  // The 22 bytes of header and records grow by 500 empty records. Within the checked bytes the
  // trailer's MM would count as 0x4D4D = 19789 pairs, more than the width of 100, and the file
  // would be refused.
  body.resize(body.size() + 1000, 0);
  // Zero lines: a long file whose trailer lies in its last 2048 bytes.
  std::vector<uint8_t> longBody = rlc(1600, 100, std::vector<std::vector<uint16_t>>(1600));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    double dpi;  // 0: no trailer
    HeaderFormatId format;
    int32_t resolution;
  };
  const std::vector<Case> cases = {
      {"no trailer", body, 0, F::Rlc, 200},
      {"trailer 300.7", body, 300.7, F::Rlc2, 300},
      {"trailer behind 3200 bytes", longBody, 400, F::Rlc2, 400},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = c.data;
    if (c.dpi > 0) {
      std::vector<uint8_t> t = trailer(c.dpi);
      file.insert(file.end(), t.begin(), t.end());
    }
    writeBytes(path("t.rlc"), file);
    // The recogniser answers Rlc with or without a trailer. The reader is what finds the trailer
    // and changes the format to Rlc2.
    EXPECT_EQ(determine(path("t.rlc")), code(F::Rlc)) << c.what;
    Stream* s = openStream(path("t.rlc"));
    RastHeaderObject* h = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(h, s), 0) << c.what;
    // The reader also looks at the end of the file, but leaves the stream behind the 4 header
    // bytes, where the line records start.
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 4);
    EXPECT_EQ(formatOf(h), c.format) << c.what;
    EXPECT_EQ(dataTypeOf(h), T::Rlc);
    EXPECT_EQ(h->info.height, bo::getU16BE(c.data.data()));
    EXPECT_EQ(h->info.width, 100);
    EXPECT_EQ(h->info.tileWidth, 100);
    EXPECT_EQ(h->info.stripCount, 1);
    // The trailer's 300.7 is cut to 300 and not rounded. Without a trailer the resolution is 200.
    EXPECT_EQ(h->info.xResolution, c.resolution) << c.what;
    EXPECT_EQ(h->info.yResolution, c.resolution) << c.what;
    // The length is 556 without a trailer too, so it does not tell the two formats apart.
    ASSERT_EQ(h->rawLength, 556);
    if (c.dpi > 0) { EXPECT_EQ(std::vector<uint8_t>(h->rawHeader + 4, h->rawHeader + 556), trailer(c.dpi)); }
    HEL_FreeHeader(h);
  }
  // A trailer whose resolution is 0 is refused.
  std::vector<uint8_t> file = body;
  std::vector<uint8_t> t = trailer(0.0);
  file.insert(file.end(), t.begin(), t.end());
  writeBytes(path("zero.rlc"), file);
  RastHeaderObject* h = HEL_AllocateHeader();
  EXPECT_EQ(readWith(F::Rlc, path("zero.rlc"), h), HEL_ERR_VALUE);
  // Four bytes are too few.
  writeBytes(path("four.rlc"), {0, 1, 0, 1});
  EXPECT_EQ(readWith(F::Rlc, path("four.rlc"), h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
}

TEST_F(RunLengthTest, RlcRecogniserChecksTheRunLists) {
  struct Case { const char* what; std::vector<uint8_t> bytes; HeaderFormatId format; };
  // A run may end at the width, 100, but not at 101. The run 20 to 30 behind 10 to 20 is refused,
  // since a start must lie above the previous end. At width 1 two pairs are too many. Except in
  // the last case the files have at least 8 bytes, so it is not their length that refuses them.
  const std::vector<Case> cases = {
      {"runs in order", rlc(2, 100, {{0, 10, 20, 100}, {5, 6}}), F::Rlc},
      {"record cut at the end", rlc(2, 100, {{0, 10, 20, 100}, {5, 6}, {1, 2, 3, 4}, {1, 2}}), F::Rlc},
      {"no lines", rlc(0, 100, {{0, 10}, {}}), F::None},
      {"no width", rlc(2, 0, {{}, {}}), F::None},
      {"end not after start", rlc(2, 100, {{10, 10}, {}}), F::None},
      {"start not after previous end", rlc(2, 100, {{10, 20, 20, 30}, {}}), F::None},
      {"end beyond width", rlc(2, 100, {{10, 101}, {}}), F::None},
      {"more pairs than pixels", rlc(2, 1, {{}, {}, {0, 1, 0, 1}}), F::None},
      {"fewer than 8 bytes", {0, 1, 0, 1, 0, 0}, F::None},
  };
  for (const Case& c : cases) {
    writeBytes(path("m.rlc"), c.bytes);
    EXPECT_EQ(determine(path("m.rlc")), code(c.format)) << c.what;
  }
}

TEST_F(RunLengthTest, RlcAndRlc2Writers) {
  RastHeaderObject* h = headerOf(F::Rlc, 100, 3, 300);
  ASSERT_EQ(setHeaderData(h, T::Rlc), 0);
  ASSERT_EQ(writeHeader(h, path("w.rlc")), 0);
  // The file stores the lines before the width, the reverse of the order in headerOf().
  EXPECT_EQ(readBytes(path("w.rlc")), (std::vector<uint8_t>{0, 3, 0, 100}));
  HEL_FreeHeader(h);

  // RLC2 with a byte count of 0: only the 4 header bytes.
  RastHeaderObject* h2 = headerOf(F::Rlc2, 100, 3, 300);
  ASSERT_EQ(setHeaderData(h2, T::Rlc), 0);
  EXPECT_EQ(h2->info.stripByteCounts[0], 0u);
  ASSERT_EQ(writeHeader(h2, path("w0.rlc")), 0);
  EXPECT_EQ(readBytes(path("w0.rlc")), (std::vector<uint8_t>{0, 3, 0, 100}));

  // With the data's byte count the trailer goes behind the data.
  std::vector<uint8_t> data = {0, 1, 0, 10, 0, 20};
  data.resize(1200, 0);
  // The writer places the trailer by this count, so it must be set before HEL_WriteHeader: the
  // trailer starts at 4 + 1200 = 1204.
  h2->info.stripByteCounts[0] = static_cast<uint32_t>(data.size());
  std::string p = path("w2.rlc");
  Stream* s = openStream(p, FLR_MODE_WRITE);
  ASSERT_EQ(HEL_WriteHeader(h2, s), 0);
  // Header and trailer are written by now and the data fills the gap between them. Without this
  // seek it would land wherever the writer left the stream.
  ASSERT_EQ(FLR_Seek(s, 4, FLR_SEEK_SET), 4);
  ASSERT_EQ(FLR_Write(s, data.data(), static_cast<uint32_t>(data.size())), 1200);
  closeStream(s);
  std::vector<uint8_t> file = readBytes(p);
  ASSERT_EQ(file.size(), 4u + 1200 + 552);
  const uint8_t* t = file.data() + 1204;
  EXPECT_EQ(bo::getU16(t + 4), 3);
  EXPECT_EQ(bo::getU16(t + 6), 100);
  EXPECT_EQ(bo::getDouble(t + 32), 300.0);
  EXPECT_EQ(bo::getU32(t + 244), 1200u);
  EXPECT_EQ(bo::getU32(t + 256), 1200u);
  EXPECT_EQ(t[260], 0xD0);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(p, &back), 0);
  EXPECT_EQ(formatOf(back), F::Rlc2);
  EXPECT_EQ(back->info.xResolution, 300);
  EXPECT_EQ(back->info.height, 3);
  HEL_FreeHeader(back);

  // A short write answers -2403.
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(h2, path("fail.rlc")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(h2);
}

TEST_F(RunLengthTest, RlcxHeaderRoundTrip) {
  struct Case { int32_t dpi; int32_t read; };
  // A resolution of 0 is stored in the file as 0, and it is the reader that turns it into 400.
  for (const Case& c : {Case{0, 400}, Case{300, 300}, Case{200, 200}}) {
    RastHeaderObject* h = headerOf(F::Rlcx, 1728, 2200, c.dpi);
    ASSERT_EQ(setHeaderData(h, T::Rlcx), 0);
    ASSERT_EQ(writeHeader(h, path("t.rlcx")), 0);
    std::vector<uint8_t> file = readBytes(path("t.rlcx"));
    ASSERT_EQ(file.size(), 524u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Sane");
    EXPECT_EQ(bo::getU16BE(file.data() + 270), c.dpi);
    EXPECT_EQ(file[260], 0xD0);
    // The file ends with its header, so neither the recogniser nor the reader needs image data
    // behind it.
    EXPECT_EQ(determine(path("t.rlcx")), code(F::Rlcx));
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(path("t.rlcx"), &back), 0);
    EXPECT_EQ(formatOf(back), F::Rlcx);
    EXPECT_EQ(dataTypeOf(back), T::Rlcx);
    EXPECT_EQ(back->info.width, 1728);
    EXPECT_EQ(back->info.height, 2200);
    EXPECT_EQ(back->info.tileLength, 2200);
    EXPECT_EQ(back->info.xResolution, c.read);
    EXPECT_EQ(back->info.yResolution, c.read);
    EXPECT_EQ(back->rawLength, 524);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
  // A header shorter than 524 bytes is refused.
  writeBytes(path("short.rlcx"), {'S', 'a', 'n', 'e', 0, 1, 0, 1});
  RastHeaderObject* h = HEL_AllocateHeader();
  EXPECT_EQ(readWith(F::Rlcx, path("short.rlcx"), h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
}
