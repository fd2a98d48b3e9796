// ZGF multi-page files built from their page records: skipped pages, the
// codings' data types and orientations, padded widths, resolutions, colour
// maps, and damaged directories.
#include "hel_codes.h"
#include "hel_fixture.h"
#include "base/tarvex_byteorder.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// Builds small ZGF files in memory, writes them to disk and checks the headers read back from
// them. A test describes its pages as ZgfPage values, zgf() lays them out as bytes, and readHeader
// gives the first header of a chain that HEL_QueryNext walks. The tests hand only the first header
// of a chain to HEL_FreeHeader. The damaged files are copies of one good file, patched or cut at
// the offsets zgf() writes, so a change to that layout must be repeated in those patches.
struct ZgfPage {
  ZgfPage(uint16_t n, uint32_t c, int32_t w = 1000, int32_t l = 500, int32_t xr = 300, int32_t yr = 300)
      : number(n), coding(c), width(w), lines(l), x(xr), y(yr) {}
  uint16_t number;
  uint32_t coding;
  int32_t width, lines, x, y;
  uint16_t bits = 1;
  int32_t colours = 0;
  std::vector<uint8_t> map;  // red, green, blue per colour
};

// A file of 40 header bytes, the page records of recordSize bytes, then the
// colour maps and 16 data bytes per page.
std::vector<uint8_t> zgf(const std::vector<ZgfPage>& pages, uint32_t recordSize = 80) {
  const uint32_t first = 40;
  // The records start zeroed, so a field that is not put below reads as 0, such as the map offset
  // at 56 of a page without a map. Three records of 80 bytes give 40 + 240 = 280 bytes here.
  std::vector<uint8_t> b(first + pages.size() * recordSize, 0);
  std::memcpy(b.data(), "\xDE\xBC\x9A\x78", 4);
  bo::putU32(b.data() + 10, static_cast<uint32_t>(pages.size()));
  bo::putU32(b.data() + 22, recordSize);
  bo::putU32(b.data() + 26, first);
  for (size_t k = 0; k < pages.size(); ++k) {
    const ZgfPage& p = pages[k];
    uint8_t* r = b.data() + first + k * recordSize;
    bo::putU16(r, p.number);
    // The positions follow the page number, so a header shows which record it came from: page 3
    // gives 30 and 60.
    bo::putU32(r + 8, 10 * p.number);
    bo::putU32(r + 12, 20 * p.number);
    bo::putU32(r + 20, static_cast<uint32_t>(p.width));
    bo::putU32(r + 24, static_cast<uint32_t>(p.lines));
    bo::putU16(r + 30, p.bits);
    bo::putU32(r + 32, p.coding);
    bo::putU32(r + 36, static_cast<uint32_t>(p.x));
    bo::putU32(r + 40, static_cast<uint32_t>(p.y));
    bo::putU32(r + 44, static_cast<uint32_t>(p.colours));
    // A marker value that ColourTables finds again in the palette's copiedValue1.
    bo::putU32(r + 48, 77);
    if (!p.map.empty()) {
      const size_t at = b.size();
      b.insert(b.end(), p.map.begin(), p.map.end());
      // Growing the vector may move its bytes, so the record pointer is worked out again before it
      // is used.
      r = b.data() + first + k * recordSize;
      bo::putU32(r + 56, static_cast<uint32_t>(at));
    }
    const size_t data = b.size();
    b.resize(b.size() + 16, 0x11);
    // The resize may have moved the bytes too, also for a page without a map.
    r = b.data() + first + k * recordSize;
    bo::putU32(r + 64, static_cast<uint32_t>(data));
  }
  return b;
}

class ZgfTest : public HelTest {};

}  // namespace

TEST_F(ZgfTest, PagesFollowEachOtherAndASkippedPageKeepsNoHeader) {
  // Coding 4 is the page that gets no header, so the header of page 1 is followed directly by that
  // of page 3.
  const std::vector<uint8_t> file = zgf({ZgfPage(1, 0), ZgfPage(2, 4), ZgfPage(3, 2)});
  writeBytes(path("three.zgf"), file);
  EXPECT_EQ(determine(path("three.zgf")), code(F::Zgf));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("three.zgf"), &h), 0);
  EXPECT_EQ(formatOf(h), F::Zgf);
  EXPECT_EQ(h->info.pageNumber, 1);
  EXPECT_EQ(dataTypeOf(h), T::RawMsb);
  EXPECT_EQ(h->info.polarity, 1);
  EXPECT_EQ(h->info.stripCount, 1);
  EXPECT_EQ(h->info.positionX, 10);
  EXPECT_EQ(h->info.positionY, 20);
  // The raw header spans the 40 header bytes and all three records, 280 bytes, with the skipped
  // page's record included.
  EXPECT_EQ(h->rawLength, 40 + 3 * 80);
  RastHeaderObject* next = HEL_QueryNext(h);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(formatOf(next), F::Zgf);
  EXPECT_EQ(next->info.pageNumber, 3);
  EXPECT_EQ(dataTypeOf(next), T::G3Msb);
  EXPECT_EQ(next->info.polarity, 0);
  EXPECT_EQ(next->info.positionX, 30);
  EXPECT_EQ(HEL_QueryNext(next), nullptr);
  HEL_FreeHeader(h);
}

TEST_F(ZgfTest, CodingsSizesAndResolutions) {
  struct Case {
    const char* what;
    ZgfPage page;
    T type;
    int32_t rotation, mirror, polarity, count, paddedWidth, x, y;
  };
  // The padded width is the width rounded up to a multiple of 32: 1000 gives 1024, 65 gives 96 and
  // 64 stays 64. A zero in either resolution turns both into 200, even when the other one is 300.
  const Case cases[] = {
      {"coding 1", ZgfPage(1, 1), T::BmpRle8, 180, 1, 1, 1, 1024, 300, 300},
      {"coding 3", ZgfPage(1, 3), T::G4StripsLsb, 0, 0, 1, 0, 1024, 300, 300},
      {"coding 5", ZgfPage(1, 5, 64, 10, 400, 200), T::Pcx, 0, 0, 1, 0, 64, 400, 200},
      {"coding 6", ZgfPage(1, 6, 65), T::PackBits, 0, 0, 1, 0, 96, 300, 300},
      {"coding 7", ZgfPage(1, 7), T::G3TwoDLsb, 0, 0, 1, 0, 1024, 300, 300},
      {"y resolution 0", ZgfPage(1, 0, 1000, 10, 300, 0), T::RawMsb, 0, 0, 1, 1, 1024, 200, 200},
      {"x resolution 0", ZgfPage(1, 0, 1000, 10, 0, 300), T::RawMsb, 0, 0, 1, 1, 1024, 200, 200},
  };
  for (const Case& c : cases) {
    writeBytes(path("one.zgf"), zgf({c.page}));
    RastHeaderObject* h = nullptr;
    // The header is read through in the lines below, so a failed read has to end the test here.
    ASSERT_EQ(readHeader(path("one.zgf"), &h), 0) << c.what;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
    EXPECT_EQ(h->info.rotation, c.rotation) << c.what;
    EXPECT_EQ(h->info.mirror, c.mirror) << c.what;
    EXPECT_EQ(h->info.polarity, c.polarity) << c.what;
    EXPECT_EQ(h->info.stripCount, c.count) << c.what;
    EXPECT_EQ(h->info.width, c.page.width) << c.what;
    EXPECT_EQ(h->info.tileWidth, c.page.width);
    EXPECT_EQ(h->info.paddedWidth, c.paddedWidth) << c.what;
    EXPECT_EQ(h->info.height, c.page.lines);
    EXPECT_EQ(h->info.paddedLength, c.page.lines);
    EXPECT_EQ(h->info.xResolution, c.x) << c.what;
    EXPECT_EQ(h->info.yResolution, c.y) << c.what;
    // With one record and no colour map the data starts right behind the record, at byte 120.
    EXPECT_EQ(h->info.stripOffsets[0], 40u + 80);
    // The byte count is expected as 0 although 16 data bytes follow the record.
    EXPECT_EQ(h->info.stripByteCounts[0], 0u);
    HEL_FreeHeader(h);
  }
}

TEST_F(ZgfTest, ColourTables) {
  ZgfPage bilevel(1, 0);
  ZgfPage mapped(1, 0);
  mapped.colours = 2;
  // Two colours of three bytes each: FF 80 01, then black.
  mapped.map = {0xFF, 0x80, 0x01, 0x00, 0x00, 0x00};
  ZgfPage grey(1, 0);
  grey.bits = 8;
  grey.colours = 300;  // more colours than a table holds; no map
  writeBytes(path("c.zgf"), zgf({bilevel, mapped, grey}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("c.zgf"), &h), 0);
  // A one-bit page that names no colours still gets a palette, with two entries.
  ASSERT_NE(h->info.palette, nullptr);
  EXPECT_EQ(h->info.palette->bitsPerPixel, 1);
  EXPECT_EQ(h->info.palette->colourCount, 2);
  EXPECT_EQ(h->info.palette->copiedValue1, 77);
  RastHeaderObject* second = HEL_QueryNext(h);
  ASSERT_NE(second, nullptr);
  ColourTable* p = second->info.palette;
  ASSERT_NE(p, nullptr);
  // The table has four entries although the page names two colours; the entries past the map are
  // 0.
  EXPECT_EQ(p->colourCount, 4);
  // The map bytes FF 80 01 are expected as 0x0080FF01: the second byte in bits 16 to 23, the first
  // in bits 8 to 15, the third lowest.
  EXPECT_EQ(p->colours[0], 0x00800000u | 0xFF00u | 0x01u);
  EXPECT_EQ(p->colours[1], 0u);
  EXPECT_EQ(p->colours[2], 0u);
  EXPECT_EQ(p->colours[3], 0u);
  RastHeaderObject* third = HEL_QueryNext(second);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->info.palette->bitsPerPixel, 8);
  // The 300 colours are cut to the 256 that eight bits can index.
  EXPECT_EQ(third->info.palette->colourCount, 256);
  // The writer writes nothing.
  Stream* s = openStream(path("out.zgf"), FLR_MODE_WRITE);
  EXPECT_EQ(HEL_WriteHeader(h, s), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  HEL_FreeHeader(h);
}

TEST_F(ZgfTest, DamagedDirectoriesAreRefused) {
  const std::vector<uint8_t> good = zgf({ZgfPage(1, 0), ZgfPage(2, 0)});
  struct Case { const char* what; std::vector<uint8_t> bytes; };
  std::vector<Case> cases;
  // Each change works on its own copy of the good file, so every case carries one kind of damage.
  auto with = [&](const char* what, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    cases.push_back({what, b});
  };
  with("record above 65535 bytes", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 22, 65536); });
  with("record of 10 bytes", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 22, 10); });
  with("records beyond the file", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 10, 4000000000u); });
  // The two records take 160 bytes, and 0xFFFFFFF0 + 160 wraps to 144 in 32 bits, which would lie
  // inside this file of 232 bytes. The case therefore fails if the end is computed without room
  // for the carry.
  with("records start beyond the file", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 26, 0xFFFFFFF0u); });
  // This is the coding of the second record: a sound first page does not save the file.
  with("coding 9", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 40 + 80 + 32, 9); });
  with("data beyond the file", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 40 + 64, 1u << 30); });
  // 256 colours need 768 bytes, but the map offset leaves only 20 before the end of the file.
  with("colour map beyond the file", [](std::vector<uint8_t>& b) {
    bo::putU32(b.data() + 40 + 44, 256);
    bo::putU32(b.data() + 40 + 56, static_cast<uint32_t>(b.size() - 20));
  });
  // Read as a signed number, 0xFFFFFFF0 is -16.
  with("negative width", [](std::vector<uint8_t>& b) { bo::putU32(b.data() + 40 + 20, 0xFFFFFFF0u); });
  cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
  // 150 bytes hold the whole first record, which ends at 120, and 30 bytes of the second.
  cases.push_back({"second record cut", std::vector<uint8_t>(good.begin(), good.begin() + 150)});
  for (const Case& c : cases) {
    writeBytes(path("bad.zgf"), c.bytes);
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readHeader(path("bad.zgf"), &h), HEL_ERR_READ) << c.what;
    // A refused file must still leave a header object in h, without raw bytes, which the caller
    // frees.
    EXPECT_EQ(h->rawHeader, nullptr) << c.what;
    HEL_FreeHeader(h);
  }
}
