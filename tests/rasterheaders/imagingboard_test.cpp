// TG4, MARS and File Magic files: headers, tile tables and page directories
// built after the formats' layouts, with Group 4 tiles from ImageMagick;
// tile offsets, the reduced image, pages, refusals and the writers.
#include <algorithm>

#include "faxscan_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// One row of a TG4 tile table. Rows may come in any index order, and a tile's data offset follows
// from the sizes of the rows before it, since no offset is stored.
struct TableEntry {
  uint16_t index, bytes;
};

// Builds the 128-byte header and the tile table only; callers append the tile data themselves. The
// width exists just as bytes per line, so 125 stands for 1000 pixels and every width is a multiple
// of 8.
std::vector<uint8_t> tg4(uint16_t lines, uint16_t bytesPerLine, int16_t dpi, uint32_t reduced,
                         const std::vector<TableEntry>& table) {
  std::vector<uint8_t> b(128, 0);
  bo::putU32(b.data(), 128);
  bo::putU16(b.data() + 4, lines);
  bo::putU16(b.data() + 6, bytesPerLine);
  bo::putU32(b.data() + 20, reduced);
  b[36] = 4;
  bo::putU16(b.data() + 38, static_cast<uint16_t>(dpi));
  for (const TableEntry& e : table) {
    uint8_t r[4];
    bo::putU16(r, e.index);
    bo::putU16(r + 2, e.bytes);
    b.insert(b.end(), r, r + 4);
  }
  return b;
}

std::vector<uint8_t> mars(uint16_t dpi, uint32_t lines, uint32_t width, uint16_t tileLength,
                          uint16_t tileWidth, const std::vector<uint32_t>& sizes) {
  // The sum of the sizes places the table behind the data: sizes of 1, 1 and 1 put it at 512 + 3 =
  // 515, and the file ends at 527.
  uint32_t data = 0;
  for (uint32_t s : sizes) data += s;
  // The 512-byte header, then the tiles' data.
  std::vector<uint8_t> b(512 + data, 0x5A);
  std::fill(b.begin(), b.begin() + 512, uint8_t{0});
  std::memcpy(b.data() + 2, "PBIT", 4);
  bo::putU16BE(b.data() + 8, dpi);
  bo::putU32BE(b.data() + 12, lines);
  bo::putU32BE(b.data() + 16, width);
  bo::putU16BE(b.data() + 48, tileLength);
  bo::putU16BE(b.data() + 50, tileWidth);
  // Must come before the loop below, while b still ends where the table will start.
  bo::putU32BE(b.data() + 40, static_cast<uint32_t>(b.size()));
  for (uint32_t s : sizes) {
    uint8_t e[4];
    bo::putU32BE(e, s);
    b.insert(b.end(), e, e + 4);
  }
  return b;
}

// Expected values of one File Magic page: x and y are the resolutions the reader must report, and
// bytes is the length of its data.
struct Page {
  uint16_t x, y, width, lines;
  uint32_t bytes;
};
// The file header, the directory, then per page its header and its data.
std::vector<uint8_t> fileMagic(const std::vector<Page>& pages, uint16_t stated) {
  // The stated page count is separate from pages.size(), so a test can claim more directory
  // entries than the file holds.
  std::vector<uint8_t> b(128, 0);
  std::memcpy(b.data(), "WTI\0-\0", 6);
  bo::putU16(b.data() + 6, stated);
  bo::putU32(b.data() + 8, 128);
  b.resize(128 + 8 + 8 * pages.size(), 0);
  for (size_t k = 0; k < pages.size(); ++k) {
    // An offset rather than a pointer, because each resize may move the buffer. Directory entry k
    // lies at 136 + 8 * k and receives this absolute offset.
    const size_t at = b.size();
    bo::putU32(b.data() + 136 + 8 * k, static_cast<uint32_t>(at));
    b.resize(at + 140, 0);
    bo::putU16(b.data() + at + 2, pages[k].x);
    bo::putU16(b.data() + at + 4, pages[k].y);
    bo::putU16(b.data() + at + 6, pages[k].width);
    bo::putU16(b.data() + at + 8, pages[k].lines);
    bo::putU32(b.data() + at + 100, static_cast<uint32_t>(at + 140));
    bo::putU32(b.data() + at + 104, pages[k].bytes);
    // Only the newly added bytes become 0x11; the 140-byte page header written above stays as it
    // is.
    b.resize(at + 140 + pages[k].bytes, 0x11);
  }
  return b;
}

class ImagingBoardTest : public FaxScanTest {};

}  // namespace

TEST_F(ImagingBoardTest, Tg4TilesInTableOrder) {
  FAXSCAN_REQUIRE_TOOLS();
  // 1000 x 600: 2 x 2 tiles, listed in the order 3, 1, 0, 2.
  // Tile sizes are 16-bit: tiles of a plain black bitmap.
  const std::vector<uint8_t> tile = body("GROUP4", 512, 512, "-black");
  // The size must fit the table's 16-bit field and stay below 32768, the value that the "two data
  // types" case in the next test has refused.
  ASSERT_LT(tile.size(), 32768u);
  const auto n = static_cast<uint16_t>(tile.size());
  // 125 bytes per line give the 1000 pixels. The first data block in the file belongs to tile 3,
  // the second to tile 1, then 0 and 2.
  std::vector<uint8_t> file = tg4(600, 125, 300, 0, {{3, n}, {1, n}, {0, n}, {2, n}});
  for (int k = 0; k < 4; ++k) file = joined(file, tile);
  writeBytes(path("t.tg4"), file);
  EXPECT_EQ(determine(path("t.tg4")), code(F::Tg4));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.tg4"), &h), 0);
  EXPECT_EQ(dataTypeOf(h), T::G4TilesMsb);
  EXPECT_EQ(h->info.width, 1000);
  EXPECT_EQ(h->info.height, 600);
  EXPECT_EQ(h->info.paddedWidth, 1024);
  EXPECT_EQ(h->info.paddedLength, 1024);
  EXPECT_EQ(h->info.tileWidth, 512);
  EXPECT_EQ(h->info.tileLength, 512);
  EXPECT_EQ(h->info.stripCount, 4);
  EXPECT_EQ(h->info.xResolution, 300);
  // Data starts after the header and four rows of 4 bytes, at 144. The offsets checked next add up
  // in table order but are stored by tile index, which is why tile 3 has the lowest one.
  const uint32_t data = 128 + 16;
  EXPECT_EQ(h->info.stripOffsets[3], data);
  EXPECT_EQ(h->info.stripOffsets[1], data + n);
  EXPECT_EQ(h->info.stripOffsets[0], data + 2u * n);
  EXPECT_EQ(h->info.stripOffsets[2], data + 3u * n);
  EXPECT_EQ(h->info.stripByteCounts[2], n);
  // All four tiles hold the same bytes, so this proves offset and length but not the order; the
  // offset checks above do that.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(stripOf(file, h, k), tile) << k;
  // The writer lists the tiles in index order.
  ASSERT_EQ(writeHeader(h, path("back.tg4")), 0);
  const std::vector<uint8_t> back = readBytes(path("back.tg4"));
  ASSERT_EQ(back.size(), 128u + 16);
  // Bytes per line come from the padded width (1024 of a tile's 512 pixels).
  EXPECT_EQ(bo::getU16(back.data() + 6), 128);
  // The bytes per line are the one field expected to differ (128 against 125). Setting it back
  // lets the other 126 header bytes be compared in one step.
  std::vector<uint8_t> headerBack(back.begin(), back.begin() + 128);
  bo::putU16(headerBack.data() + 6, 125);
  EXPECT_EQ(headerBack, std::vector<uint8_t>(file.begin(), file.begin() + 128));
  for (uint16_t k = 0; k < 4; ++k) {
    EXPECT_EQ(bo::getU16(back.data() + 128 + 4 * k), k);
    EXPECT_EQ(bo::getU16(back.data() + 130 + 4 * k), n);
  }
  // Makes each write fail, so the writer has to report it. The setting must go back to 0, or later
  // writes would fail as well.
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(h, path("fail.tg4")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(h);
}

TEST_F(ImagingBoardTest, Tg4ResolutionsAndRefusals) {
  // An answer of 0 means that no message box may appear; otherwise it is the button given to the
  // one box expected. readDpi counts only when the status is 0.
  struct Case {
    const char* what;
    int16_t dpi;
    std::vector<TableEntry> table;
    int answer;
    int32_t status, readDpi;
  };
  const Case cases[] = {
      {"5 dpi", 5, {{0, 10}}, 0, 0, 100},
      {"2400 dpi", 2400, {{0, 10}}, 0, 0, 1200},
      {"a tile of size 0", 200, {{0, 0}}, IDOK, HEL_ERR_READ, 0},
      {"two data types", 200, {{0, 32768}}, IDOK, -1, 0},
      {"an index past the tiles", 200, {{1, 10}}, 0, HEL_ERR_VALUE, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh message state with boxes switched on, so that one case can't
    // affect the box count of the next.
    msg_ResetState();
    MSG_Login("", MSG_MODE_BOX);
    // 50 bytes per line and 100 lines make 400 x 100 pixels, which is a single tile of 512 x 512.
    // Index 0 is therefore the only valid one, and index 1 is refused.
    std::vector<uint8_t> file = tg4(100, 50, c.dpi, 0, c.table);
    // Enough data for even the 32768-byte tile, so a refusal comes from the table row and not from
    // a short file.
    file.resize(file.size() + 40000, 0);
    writeBytes(path("r.tg4"), file);
    EXPECT_EQ(determine(path("r.tg4")), code(F::Tg4)) << c.what;
    // The answer has to be scripted before the read that opens the box.
    if (c.answer) plat_ScriptMessageBox(c.answer);
    // The count runs on over the cases, so only the difference belongs to this read.
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readerStatus(path("r.tg4"), F::Tg4, &h), c.status) << c.what;
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.answer ? 1 : 0) << c.what;
    if (c.status == 0) { EXPECT_EQ(h->info.xResolution, c.readDpi) << c.what; }
    HEL_FreeHeader(h);
  }
  // A tile of size 0 refuses the file through HEL_ReadHeader too.
  writeBytes(path("z.tg4"), tg4(100, 50, 200, 0, {{0, 0}}));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(path("z.tg4"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

TEST_F(ImagingBoardTest, Tg4ReducedImageBecomesThePreview) {
  std::vector<uint8_t> file = tg4(1000, 125, 300, 0, {{0, 20}, {1, 20}, {2, 20}, {3, 20}});
  file.resize(file.size() + 80, 0x22);
  // The first image takes 128 + 16 + 80 bytes, so the reduced one starts at 224. That is known
  // only now, hence the header field is filled in afterwards.
  const uint32_t reducedAt = static_cast<uint32_t>(file.size());
  bo::putU32(file.data() + 20, reducedAt);
  file = joined(file, tg4(250, 32, 75, 0, {{0, 30}}));
  file.resize(file.size() + 30, 0x33);
  writeBytes(path("p.tg4"), file);
  for (int wanted : {0, 1}) {
    RastHeaderObject* h = HEL_AllocateHeader();
    // Has to be set before HEL_ReadHeader, which loads the reduced image only if it is wanted.
    HEL_SetPreviewType(h, wanted);
    Stream* s = openStream(path("p.tg4"));
    ASSERT_EQ(HEL_ReadHeader(h, s), 0);
    closeStream(s);
    RastHeaderObject* preview = HEL_QueryPreview(h);
    if (wanted == 0) {
      EXPECT_EQ(preview, nullptr);
      EXPECT_EQ(HEL_QueryPreviewType(h), 0);
    } else {
      ASSERT_NE(preview, nullptr);
      EXPECT_EQ(HEL_QueryPreviewType(h), 2);
      EXPECT_EQ(HEL_QueryPreviewType(preview), 2);
      EXPECT_EQ(formatOf(preview), F::Tg4);
      EXPECT_EQ(preview->info.height, 250);
      // 32 bytes per line times 8.
      EXPECT_EQ(preview->info.width, 256);
      EXPECT_EQ(preview->info.xResolution, 75);
      EXPECT_EQ(preview->info.stripCount, 1);
      // The offset counts from the start of the whole file, not of the reduced image: 224 + 128 +
      // 4 = 356.
      EXPECT_EQ(preview->info.stripOffsets[0], reducedAt + 128 + 4);
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(ImagingBoardTest, Tg4WriterFromAnotherFormat) {
  RastHeaderObject* h = headerOf(F::Tg4, 1000, 600, 400);
  ASSERT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
  ASSERT_EQ(h->info.stripCount, 4);
  for (int k = 0; k < 4; ++k) h->info.stripByteCounts[k] = static_cast<uint32_t>(100 + k);
  ASSERT_EQ(writeHeader(h, path("w.tg4")), 0);
  std::vector<uint8_t> file = readBytes(path("w.tg4"));
  ASSERT_EQ(file.size(), 128u + 16);
  EXPECT_EQ(bo::getU32(file.data()), 128u);
  EXPECT_EQ(bo::getU16(file.data() + 36), 4);
  // The writer leaves out the tile data; 100 + 101 + 102 + 103 = 406 zero bytes stand in for it
  // before the file is read back.
  file.resize(file.size() + 406, 0);
  writeBytes(path("w.tg4"), file);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(path("w.tg4"), &back), 0);
  // Here the width survives as 1000, unlike the rewrite in Tg4TilesInTableOrder, which stores 128
  // bytes per line from a padded width of 1024.
  EXPECT_EQ(back->info.width, 1000);
  EXPECT_EQ(back->info.height, 600);
  EXPECT_EQ(back->info.xResolution, 400);
  EXPECT_EQ(back->info.stripByteCounts[3], 103u);
  EXPECT_EQ(back->info.stripOffsets[3], 128u + 16 + 100 + 101 + 102);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(ImagingBoardTest, MarsTilesAndStrips) {
  // A tile as wide as the image makes the data strips: 300 lines in strips of 100 give 3. Tiles of
  // 500 x 256 give 2 across and 2 down. The padded width is 1000 rounded up to a multiple of 16.
  struct Case {
    const char* what;
    uint32_t width;
    uint16_t tileWidth, tileLength;
    T type;
    int32_t paddedWidth, count;
  };
  const Case cases[] = {
      {"width equal to the tile width", 1000, 1000, 100, T::G4StripsMsb, 1008, 3},
      {"tiles", 1000, 500, 256, T::G4TilesMsb, 1008, 2 * 2},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> sizes;
    // Different sizes (10, 11, ...) make a mixed-up tile visible: the second tile must start at
    // 512 + 10 = 522.
    for (int k = 0; k < c.count; ++k) sizes.push_back(static_cast<uint32_t>(10 + k));
    writeBytes(path("t.mars"), mars(300, 300, c.width, c.tileLength, c.tileWidth, sizes));
    EXPECT_EQ(determine(path("t.mars")), code(F::Mars)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.mars"), &h), 0) << c.what;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
    EXPECT_EQ(h->info.width, static_cast<int32_t>(c.width));
    EXPECT_EQ(h->info.paddedWidth, c.paddedWidth);
    EXPECT_EQ(h->info.height, 300);
    EXPECT_EQ(h->info.xResolution, 300);
    EXPECT_EQ(h->info.stripCount, c.count) << c.what;
    EXPECT_EQ(h->info.stripOffsets[0], 512u);
    EXPECT_EQ(h->info.stripOffsets[1], 522u);
    EXPECT_EQ(h->info.stripByteCounts[1], 11u);
    // The raw header goes back unchanged.
    ASSERT_EQ(writeHeader(h, path("back.mars")), 0);
    const std::vector<uint8_t> file = readBytes(path("t.mars"));
    // Equality with the first 512 bytes also proves that neither tile data nor the size table is
    // written.
    EXPECT_EQ(readBytes(path("back.mars")), std::vector<uint8_t>(file.begin(), file.begin() + 512));
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(writeHeader(h, path("fail.mars")), HEL_ERR_SHORTWRITE);
    plat_FailEveryNthWrite(0);
    HEL_FreeHeader(h);
  }
  // Zero resolution, tile sizes and a table past the file are refused.
  std::vector<std::vector<uint8_t>> bad = {mars(0, 300, 1000, 100, 1000, {1, 1, 1}),
                                           mars(300, 300, 1000, 0, 1000, {1}),
                                           mars(300, 300, 1000, 100, 0, {1})};
  std::vector<uint8_t> cut = mars(300, 300, 1000, 100, 1000, {1, 1, 1});
  // One byte less leaves the last 4-byte table entry incomplete.
  cut.resize(cut.size() - 1);
  bad.push_back(cut);
  for (const auto& b : bad) {
    writeBytes(path("bad.mars"), b);
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readerStatus(path("bad.mars"), F::Mars, &h), HEL_ERR_VALUE);
    HEL_FreeHeader(h);
  }
}

TEST_F(ImagingBoardTest, FileMagicPages) {
  const std::vector<Page> pages = {{200, 200, 1728, 2200, 40}, {300, 300, 2480, 3508, 50}, {200, 100, 1728, 1100, 60}};
  writeBytes(path("t.wti"), fileMagic(pages, 3));
  EXPECT_EQ(determine(path("t.wti")), code(F::FileMagic));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.wti"), &h), 0);
  EXPECT_EQ(h->rawLength, 128);
  RastHeaderObject* p = h;
  for (size_t k = 0; k < pages.size(); ++k) {
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(formatOf(p), F::FileMagic);
    EXPECT_EQ(dataTypeOf(p), T::G4MonoLsb);
    EXPECT_EQ(p->info.xResolution, pages[k].x);
    EXPECT_EQ(p->info.yResolution, pages[k].y);
    EXPECT_EQ(p->info.width, pages[k].width);
    EXPECT_EQ(p->info.height, pages[k].lines);
    EXPECT_EQ(p->info.stripCount, 1);
    EXPECT_EQ(p->info.stripByteCounts[0], pages[k].bytes);
    // Only the first page carries the raw file header; the pages linked behind it have none.
    if (k > 0) { EXPECT_EQ(p->rawHeader, nullptr); }
    p = HEL_QueryNext(p);
  }
  EXPECT_EQ(p, nullptr);
  // First page data: file header 128, directory 8 + 3 * 8, page header 140, so 300.
  EXPECT_EQ(h->info.stripOffsets[0], 128u + 8 + 24 + 140);
  // The writer writes nothing.
  EXPECT_EQ(writeHeader(h, path("w.wti")), 0);
  EXPECT_EQ(readBytes(path("w.wti")).size(), 0u);
  HEL_FreeHeader(h);

  Stream* s = openStream(path("t.wti"));
  // An odd position away from the start, to show that counting the pages puts the stream back
  // where it was.
  ASSERT_EQ(FLR_Seek(s, 9, FLR_SEEK_SET), 9);
  EXPECT_EQ(HEL_QueryPages(s, code(F::FileMagic)), 3);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 9);
  closeStream(s);

  // A page header that cannot be reached ends the pages; none refuses the file.
  std::vector<uint8_t> file = fileMagic(pages, 3);
  // Entry 2 of the directory, the third page, now points far past the file, so two pages remain.
  bo::putU32(file.data() + 136 + 16, 0x7FFFFFF0);
  writeBytes(path("two.wti"), file);
  ASSERT_EQ(readHeader(path("two.wti"), &h), 0);
  ASSERT_NE(HEL_QueryNext(h), nullptr);
  EXPECT_EQ(HEL_QueryNext(HEL_QueryNext(h)), nullptr);
  HEL_FreeHeader(h);
  // Now the first entry is spoiled too. The second page is still intact, but the reader stops at
  // the first bad one and has no page to give.
  bo::putU32(file.data() + 136, 0x7FFFFFF0);
  writeBytes(path("none.wti"), file);
  EXPECT_EQ(readHeader(path("none.wti"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  // A directory past the file.
  file = fileMagic(pages, 300);
  writeBytes(path("dir.wti"), file);
  EXPECT_EQ(readerStatus(path("dir.wti"), F::FileMagic, &h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
}
