// Brooktrout and WinFax fax files: headers built after the formats' layouts,
// followed by Group 3 and Group 4 data from ImageMagick; their sizes,
// resolutions and data types, the page query, and the writers.
#include "faxscan_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// Fills a zeroed 128-byte header: fixed values in bytes 0 and 3, then 16-bit fields at 4 (x
// resolution), 6 (y resolution), 9 (width) and 45 (lines). The casts keep the low 16 bits, so
// arguments must lie within 0 to 65535. Callers append the coded data themselves.
std::vector<uint8_t> brooktrout(int x, int y, int width, int lines) {
  std::vector<uint8_t> b(128, 0);
  b[0] = 0xBB;
  b[3] = 1;
  bo::putU16(b.data() + 4, static_cast<uint16_t>(x));
  bo::putU16(b.data() + 6, static_cast<uint16_t>(y));
  bo::putU16(b.data() + 9, static_cast<uint16_t>(width));
  bo::putU16(b.data() + 45, static_cast<uint16_t>(lines));
  return b;
}

// Most fields lie at odd offsets, so they are stored through the byte order helpers and not
// through a struct. The 32-bit dataEnd takes bytes 97 to 100, with the page byte directly behind
// it at 101.
std::vector<uint8_t> winFax(int width, int lines, uint8_t byte7, uint32_t dataEnd, uint8_t pages) {
  std::vector<uint8_t> b(128, 0);
  bo::putU16(b.data(), 8971);
  bo::putU16(b.data() + 3, static_cast<uint16_t>(width));
  bo::putU16(b.data() + 5, static_cast<uint16_t>(lines));
  b[7] = byte7;
  bo::putU32(b.data() + 97, dataEnd);
  b[101] = pages;
  return b;
}

class FaxTest : public FaxScanTest {};

}  // namespace

TEST_F(FaxTest, BrooktroutSizesAndResolutions) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g3 = body("FAX", 1728, 40);
  struct Case {
    const char* what;
    int x, y, width, lines, readLines;
  };
  // A line count of 0 makes the reader derive the height as five quarters of the width: 1728 * 5 /
  // 4 = 2160 and 864 * 5 / 4 = 1080. The two resolutions differ while the ratio stays the same, so
  // the resolution has no part in it.
  const Case cases[] = {
      {"lines given", 200, 100, 1728, 40, 40},
      {"lines 0 at width 1728", 200, 200, 1728, 0, 2160},
      {"lines 0 at width 864", 204, 196, 864, 0, 1080},
  };
  for (const Case& c : cases) {
    // All cases share the same 40 lines of 1728 pixels, even the one that claims a width of 864,
    // so the sizes expected below can come from the header alone and not from decoding the data.
    writeBytes(path("t.brk"), joined(brooktrout(c.x, c.y, c.width, c.lines), g3));
    EXPECT_EQ(determine(path("t.brk")), code(F::Brooktrout)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.brk"), &h), 0) << c.what;
    EXPECT_EQ(formatOf(h), F::Brooktrout);
    EXPECT_EQ(dataTypeOf(h), T::G3Msb);
    EXPECT_EQ(h->info.width, c.width) << c.what;
    EXPECT_EQ(h->info.height, c.readLines) << c.what;
    EXPECT_EQ(h->info.paddedLength, c.readLines) << c.what;
    EXPECT_EQ(h->info.tileLength, c.readLines) << c.what;
    EXPECT_EQ(h->info.xResolution, c.x) << c.what;
    EXPECT_EQ(h->info.yResolution, c.y) << c.what;
    EXPECT_EQ(h->info.stripCount, 1);
    // The single strip starts right behind the 128-byte header. Its byte count stays 0, so code
    // using this header must not take that count as the length of the data.
    EXPECT_EQ(h->info.stripOffsets[0], 128u);
    EXPECT_EQ(h->info.stripByteCounts[0], 0u);
    EXPECT_EQ(h->rawLength, 128);
    HEL_FreeHeader(h);
  }
}

TEST_F(FaxTest, BrooktroutRefusals) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int format;
    int32_t status;
  };
  std::vector<uint8_t> shortHeader = brooktrout(200, 200, 1728, 10);
  shortHeader.resize(127);
  const Case cases[] = {
      {"127 bytes", shortHeader, 0, 0},
      {"x resolution 0", brooktrout(0, 200, 1728, 10), code(F::Brooktrout), HEL_ERR_VALUE},
      {"y resolution 0", brooktrout(200, 0, 1728, 10), code(F::Brooktrout), HEL_ERR_VALUE},
  };
  for (const Case& c : cases) {
    writeBytes(path("bad.brk"), c.bytes);
    // A zero resolution still passes recognition; the refusal comes from the reader. The 127-byte
    // file already fails recognition, so its case ends before the reader is called.
    EXPECT_EQ(determine(path("bad.brk")), c.format) << c.what;
    if (c.format == 0) continue;
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readerStatus(path("bad.brk"), F::Brooktrout, &h), c.status) << c.what;
    HEL_FreeHeader(h);
  }
}

TEST_F(FaxTest, BrooktroutWriterRoundTrip) {
  FAXSCAN_REQUIRE_TOOLS();
  RastHeaderObject* h = headerOf(F::Brooktrout, 1728, 64, 200);
  // headerOf gives both directions 200; making them differ lets the test notice if the writer or
  // the reader swaps the two fields.
  h->info.yResolution = 100;
  ASSERT_EQ(setHeaderData(h, T::G3Msb), 0);
  ASSERT_EQ(writeHeader(h, path("w.brk")), 0);
  std::vector<uint8_t> file = readBytes(path("w.brk"));
  ASSERT_EQ(file.size(), 128u);
  EXPECT_EQ(file[0], 0xBB);
  EXPECT_EQ(file[3], 1);
  // The bare header was kept in file beforehand, so the comparison after the second write covers
  // exactly the 128 header bytes, without the data appended here.
  writeBytes(path("w.brk"), joined(file, body("FAX", 1728, 64)));
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(path("w.brk"), &back), 0);
  EXPECT_EQ(formatOf(back), F::Brooktrout);
  EXPECT_EQ(back->info.width, 1728);
  EXPECT_EQ(back->info.height, 64);
  EXPECT_EQ(back->info.xResolution, 200);
  EXPECT_EQ(back->info.yResolution, 100);
  // Writing what was read gives the same bytes.
  ASSERT_EQ(writeHeader(back, path("again.brk")), 0);
  EXPECT_EQ(readBytes(path("again.brk")), file);
  // With 1 every write fails, which must surface as the short write status. The setting is global
  // to the platform layer, so it is put back to 0 before anything else writes.
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(back, path("fail.brk")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(FaxTest, WinFaxCodingsAndResolutions) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g4 = body("GROUP4", 1728, 2200);
  const std::vector<uint8_t> g3 = body("FAX", 1728, 100);
  // The reader takes 129 off the stored end to get the byte count. For 1000 bytes of data the
  // header holds 128 + 1000 + 129 = 1257, and the count becomes 1128, header included.
  const auto g3End = static_cast<uint32_t>(128 + g3.size() + 129);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    T type;
    int32_t height, padded, y;
    uint32_t byteCount;
  };
  // Byte 7 of 1 means Group 4 at 100 lines per inch: the height is halved from 2200 to 1100 while
  // the padded length keeps 2200. Values 0 and 2 give Group 3 at 200 with the height unchanged. An
  // end of 0, or one beyond the end of the file, leaves the byte count at 0.
  const Case cases[] = {
      {"byte 7 = 1", joined(winFax(1728, 2200, 1, 0, 0), g4), T::G4MonoLsb, 1100, 2200, 100, 0},
      {"Group 3 with its end", joined(winFax(1728, 100, 0, g3End, 0), g3), T::G3Lsb, 100, 100, 200,
       static_cast<uint32_t>(128 + g3.size())},
      {"Group 3 without an end", joined(winFax(1728, 100, 2, 0, 0), g3), T::G3Lsb, 100, 100, 200, 0},
      {"an end past the file", joined(winFax(1728, 100, 0, g3End + 10000, 0), g3), T::G3Lsb, 100, 100,
       200, 0},
  };
  for (const Case& c : cases) {
    writeBytes(path("t.fxs"), c.file);
    EXPECT_EQ(determine(path("t.fxs")), code(F::WinFax)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.fxs"), &h), 0) << c.what;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
    EXPECT_EQ(h->info.width, 1728) << c.what;
    EXPECT_EQ(h->info.height, c.height) << c.what;
    EXPECT_EQ(h->info.paddedLength, c.padded) << c.what;
    EXPECT_EQ(h->info.xResolution, 200) << c.what;
    EXPECT_EQ(h->info.yResolution, c.y) << c.what;
    EXPECT_EQ(h->info.stripCount, 0) << c.what;
    EXPECT_EQ(h->info.stripByteCounts[0], c.byteCount) << c.what;
    // The writer gives the raw header back unchanged.
    ASSERT_EQ(writeHeader(h, path("back.fxs")), 0);
    EXPECT_EQ(readBytes(path("back.fxs")), std::vector<uint8_t>(c.file.begin(), c.file.begin() + 128));
    HEL_FreeHeader(h);
  }
}

TEST_F(FaxTest, WinFaxPagesAndRecognition) {
  std::vector<uint8_t> file = winFax(1728, 100, 0, 0, 2);
  file.resize(400, 0x55);
  writeBytes(path("p.fxs"), file);
  Stream* s = openStream(path("p.fxs"));
  ASSERT_NE(s, nullptr);
  // Any position other than the start would do: it shows that the page query puts the stream back
  // where it found it. The page byte counts the pages after the first, so 2 answers 3.
  ASSERT_EQ(FLR_Seek(s, 17, FLR_SEEK_SET), 17);
  EXPECT_EQ(HEL_QueryPages(s, code(F::WinFax)), 3);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 17);
  char kinds[4] = {};
  EXPECT_EQ(HEL_QueryLayers(s, kinds, 4, code(F::WinFax)), 1);
  EXPECT_EQ(kinds[0], 'R');
  closeStream(s);
  // Width or lines 0, or fewer than 128 bytes, are not WinFax files.
  for (const auto& bad : {winFax(0, 100, 0, 0, 0), winFax(1728, 0, 0, 0, 0)}) {
    writeBytes(path("bad.fxs"), bad);
    EXPECT_EQ(determine(path("bad.fxs")), 0);
  }
  file.resize(127);
  writeBytes(path("short.fxs"), file);
  EXPECT_EQ(determine(path("short.fxs")), 0);
  RastHeaderObject* h = nullptr;
  // A header without any data behind it is enough for the reader, since 128 bytes satisfy the
  // recognition.
  writeBytes(path("p.fxs"), winFax(1728, 100, 0, 0, 2));
  ASSERT_EQ(readHeader(path("p.fxs"), &h), 0);
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(h, path("fail.fxs")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(h);
}
