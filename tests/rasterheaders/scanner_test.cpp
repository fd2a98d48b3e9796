// Xionics, LaserView and Photomatrix scanner files: headers built after the
// formats' layouts, followed by Group 4 and Group 3 data from ImageMagick;
// codings, resolutions, orientation questions, tiles, and the writers.
#include "faxscan_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// Returns a 70-byte header in which the bytes not set below stay zero. The width is given in bytes
// per line, not in pixels, so a caller passing 8 gets a picture 64 pixels wide. putU16 stores the
// low byte first, and some of the fields start at odd offsets.
std::vector<uint8_t> xionics(uint16_t coding, uint16_t bytesPerLine, uint16_t lines, uint16_t x, uint16_t y) {
  std::vector<uint8_t> b(70, 0);
  // The length is passed as 14 because the text starts with two zero bytes and ends with one; a
  // string function would stop at once.
  std::memcpy(b.data(), "\0\0Xionics F\x1B\x7F\0", 14);
  bo::putU16(b.data() + 28, coding);
  bo::putU16(b.data() + 31, bytesPerLine);
  bo::putU16(b.data() + 33, lines);
  bo::putU16(b.data() + 48, x);
  bo::putU16(b.data() + 53, y);
  return b;
}

// Lines are stored before the width, and the y resolution (at 16) before the x resolution (at 18),
// the reverse of the x, y order of the parameters. Bytes 28 to 31, where the writer puts the file
// size, stay 0, and the reader takes the header all the same.
std::vector<uint8_t> laserView(uint8_t coding, uint8_t flags, uint16_t lines, uint16_t width, uint16_t x,
                               uint16_t y) {
  std::vector<uint8_t> b(512, 0);
  b[0] = b[1] = 0xDC;
  bo::putU16(b.data() + 6, lines);
  bo::putU16(b.data() + 8, width);
  // Must stay below 25, or determine no longer takes the file for LaserView.
  b[10] = 3;
  b[12] = coding;
  b[13] = flags;
  bo::putU16(b.data() + 16, y);
  bo::putU16(b.data() + 18, x);
  return b;
}

// One entry of the tile directory. photomatrix() gives it 14 bytes in the file, of which these
// three fields fill the first 10.
struct Tile {
  uint16_t coding;
  uint32_t bytes, offset;
};
// The defaults describe a one-tile picture that raises no question: turn 90 reads as rotation 0
// and mirror 270 as not mirrored. The tile's offset 56 is the length of a one-tile header, (1 + 3)
// * 14, so its data start right behind the header. Tests change single fields from here.
struct Photo {
  uint16_t width = 64, lines = 40, dpi = 300, turn = 90, mirror = 270;
  uint16_t tileWidth = 64, tileLength = 40, down = 1, across = 1;
  std::vector<Tile> tiles = {{2, 100, 56}};
};
// The header is 42 fixed bytes and 14 more for each tile: 56 bytes for one tile, 98 for four, 5642
// for 400. That length also goes into the 16-bit word at 0, which limits a header built here to
// 4678 tiles.
std::vector<uint8_t> photomatrix(const Photo& p) {
  const auto n = static_cast<uint16_t>(p.tiles.size());
  std::vector<uint8_t> b((n + 3u) * 14, 0);
  bo::putU16(b.data(), static_cast<uint16_t>(b.size()));
  bo::putU16(b.data() + 6, p.width);
  bo::putU32(b.data() + 8, p.lines);
  bo::putU16(b.data() + 14, p.dpi);
  bo::putU16(b.data() + 16, p.turn);
  bo::putU16(b.data() + 18, p.mirror);
  bo::putU16(b.data() + 26, n > 1 ? 1 : 0);
  bo::putU16(b.data() + 28, n);
  bo::putU16(b.data() + 30, p.tileWidth);
  bo::putU32(b.data() + 32, p.tileLength);
  bo::putU16(b.data() + 36, p.down);
  bo::putU16(b.data() + 38, p.across);
  // Entry k starts at 42 + 14 * k, so the fourth is at 84. Within it the coding is at 0, the byte
  // count at 2 and the offset at 6; the last four bytes stay zero.
  for (uint16_t k = 0; k < n; ++k) {
    uint8_t* t = b.data() + 42 + 14 * k;
    bo::putU16(t, p.tiles[k].coding);
    bo::putU32(t + 2, p.tiles[k].bytes);
    bo::putU32(t + 6, p.tiles[k].offset);
  }
  return b;
}

class ScannerTest : public FaxScanTest {};

}  // namespace

// The same Group 4 data follow each coding, so the type the reader reports can come from the
// header's coding alone, not from the strip.
TEST_F(ScannerTest, XionicsCodings) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g4 = body("GROUP4", 64, 40);
  struct Case {
    uint16_t coding;
    T type;
    int32_t polarity;
  };
  // Codings 1 to 3 are the fax codings and give polarity 1. Codings 0 and 9 show that a value
  // without an entry of its own is read as raw data, not refused.
  const Case cases[] = {{1, T::G3Lsb, 1}, {2, T::G3TwoDLsb, 1}, {3, T::G4MonoLsb, 1},
                        {5, T::PackBitsLsb, 0}, {0, T::RawMsb, 0}, {9, T::RawMsb, 0}};
  for (const Case& c : cases) {
    // The two resolutions differ so that an exchange of x and y would show.
    writeBytes(path("t.xio"), joined(xionics(c.coding, 8, 40, 300, 200), g4));
    EXPECT_EQ(determine(path("t.xio")), code(F::Xionics));
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.xio"), &h), 0) << c.coding;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.coding;
    EXPECT_EQ(h->info.polarity, c.polarity) << c.coding;
    EXPECT_EQ(h->info.width, 64);
    EXPECT_EQ(h->info.height, 40);
    EXPECT_EQ(h->info.xResolution, 300);
    EXPECT_EQ(h->info.yResolution, 200);
    EXPECT_EQ(h->info.stripCount, 1);
    EXPECT_EQ(h->info.stripOffsets[0], 70u);
    HEL_FreeHeader(h);
  }
  // Coding 3 is valid, so the x resolution of 0 is what the reader refuses. The format is named in
  // the call and the status comes from its reader.
  writeBytes(path("z.xio"), xionics(3, 8, 40, 0, 200));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readerStatus(path("z.xio"), F::Xionics, &h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
}

TEST_F(ScannerTest, XionicsWriterRoundTrip) {
  FAXSCAN_REQUIRE_TOOLS();
  // A width of 1728 pixels is 216 bytes per line, the unit the header stores.
  RastHeaderObject* h = headerOf(F::Xionics, 1728, 300, 200);
  h->info.yResolution = 100;
  ASSERT_EQ(setHeaderData(h, T::G4MonoLsb), 0);
  ASSERT_EQ(writeHeader(h, path("w.xio")), 0);
  std::vector<uint8_t> file = readBytes(path("w.xio"));
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(bo::getU16(file.data() + 28), 3);
  // The word at 39 holds bytes per line times lines, here 64800, which still fits 16 bits. The
  // cast keeps the low 16 bits: with 304 lines the product 65664 would be compared as 128.
  EXPECT_EQ(bo::getU16(file.data() + 39), static_cast<uint16_t>(216 * 300));
  // The writer puts out the header alone, so the strip is appended before the file is read.
  writeBytes(path("w.xio"), joined(file, body("GROUP4", 1728, 300)));
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(path("w.xio"), &back), 0);
  EXPECT_EQ(dataTypeOf(back), T::G4MonoLsb);
  EXPECT_EQ(back->info.width, 1728);
  EXPECT_EQ(back->info.height, 300);
  EXPECT_EQ(back->info.xResolution, 200);
  EXPECT_EQ(back->info.yResolution, 100);
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(back, path("fail.xio")), HEL_ERR_SHORTWRITE);
  // Switched off before the next check, which expects the same status: with writes still failing,
  // the JPEG case would pass for the wrong reason.
  plat_FailEveryNthWrite(0);
  // Jpeg has no coding in this header, and the writer reports that with the short write status
  // too.
  setDataType(back, T::Jpeg);
  EXPECT_EQ(writeHeader(back, path("jpeg.xio")), HEL_ERR_SHORTWRITE);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(ScannerTest, LaserViewCodingsAndWriter) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g4 = body("GROUP4", 64, 40);
  struct Case {
    uint8_t coding, flags;
    T type;
  };
  // Bit 0 of the flags chooses the bit order, set for Msb and clear for Lsb, while the coding
  // chooses the compression. Flags 3 and 2 show that bit 1 does not change the type.
  const Case cases[] = {{1, 1, T::RawMsb}, {1, 0, T::RawLsb},   {2, 3, T::G3Msb},
                        {2, 2, T::G3Lsb},  {5, 1, T::G4MonoMsb}, {5, 0, T::G4MonoLsb}};
  for (const Case& c : cases) {
    writeBytes(path("t.lv"), joined(laserView(c.coding, c.flags, 40, 64, 300, 150), g4));
    EXPECT_EQ(determine(path("t.lv")), code(F::LaserView));
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.lv"), &h), 0) << int{c.coding};
    EXPECT_EQ(dataTypeOf(h), c.type);
    EXPECT_EQ(h->info.width, 64);
    EXPECT_EQ(h->info.height, 40);
    EXPECT_EQ(h->info.xResolution, 300);
    EXPECT_EQ(h->info.yResolution, 150);
    EXPECT_EQ(h->info.stripOffsets[0], 512u);
    // Written back for its own type, the header is the same but for the file size.
    h->info.stripByteCounts[0] = static_cast<uint32_t>(g4.size());
    ASSERT_EQ(writeHeader(h, path("back.lv")), 0);
    std::vector<uint8_t> back = readBytes(path("back.lv"));
    ASSERT_EQ(back.size(), 512u);
    // The size is the strip's byte count plus the 512 header bytes, which is why the count had to
    // be set before writing.
    EXPECT_EQ(bo::getU32(back.data() + 28), g4.size() + 512);
    EXPECT_EQ(back[12], c.coding);
    // Bit 0 carries the bit order, so it has to survive; the other flag bits are left open.
    EXPECT_EQ(back[13] & 1, c.flags & 1);
    HEL_FreeHeader(h);
  }
  // A coding outside the table is refused here, whereas the Xionics reader takes unknown codings
  // as raw data.
  writeBytes(path("bad.lv"), laserView(3, 0, 40, 64, 300, 150));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readerStatus(path("bad.lv"), F::LaserView, &h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
  // Byte 10 of 25 or more is not LaserView.
  std::vector<uint8_t> b = laserView(1, 1, 40, 64, 300, 150);
  b[10] = 25;
  writeBytes(path("b10.lv"), b);
  EXPECT_EQ(determine(path("b10.lv")), 0);
}

// Raw data need no encoder, so this test builds its strip from zeros: 800 pixels are 100 bytes per
// line, and 600 lines make 60000 bytes.
TEST_F(ScannerTest, LaserViewDataType9RoundTrips) {
  RastHeaderObject* h = headerOf(F::LaserView, 800, 600, 300);
  ASSERT_EQ(setHeaderData(h, T::RawMsb), 0);
  h->info.stripByteCounts[0] = 100 * 600;
  ASSERT_EQ(writeHeader(h, path("w.lv")), 0);
  std::vector<uint8_t> file = readBytes(path("w.lv"));
  ASSERT_EQ(file.size(), 512u);
  EXPECT_EQ(file[12], 1);
  EXPECT_EQ(file[13] & 1, 1);
  EXPECT_EQ(bo::getU32(file.data() + 28), 100u * 600 + 512);
  // Grows the file to 60512 bytes, the size its header states.
  file.resize(512 + 100 * 600, 0);
  writeBytes(path("w.lv"), file);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(path("w.lv"), &back), 0);
  EXPECT_EQ(formatOf(back), F::LaserView);
  EXPECT_EQ(dataTypeOf(back), T::RawMsb);
  EXPECT_EQ(back->info.width, 800);
  EXPECT_EQ(back->info.height, 600);
  EXPECT_EQ(back->info.xResolution, 300);
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(back, path("fail.lv")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

// The stored turn is 90 more than the rotation reported, so 180 reads as 90 and 270 as 180. Mirror
// 270 means not mirrored and 90 mirrored. Other values put a question: OK goes on, with 45 giving
// -45 and mirror 0 giving not mirrored, and cancel ends the read with HEL_ERR_ENTRY. An answer of
// 0 in the table means that no box may appear.
TEST_F(ScannerTest, PhotomatrixOrientation) {
  struct Case {
    const char* what;
    uint16_t turn, mirror;
    int answer;
    int32_t status, rotation, mirrored;
  };
  const Case cases[] = {
      {"field 180", 180, 270, 0, 0, 90, 0},
      {"field 90, mirrored", 90, 90, 0, 0, 0, 1},
      {"field 270", 270, 270, 0, 0, 180, 0},
      {"field 45 answered OK", 45, 270, IDOK, 0, -45, 0},
      {"field 45 cancelled", 45, 270, IDCANCEL, HEL_ERR_ENTRY, 0, 0},
      {"mirror 0 answered OK", 90, 0, IDOK, 0, 0, 0},
      {"mirror 0 cancelled", 90, 0, IDCANCEL, HEL_ERR_ENTRY, 0, 0},
  };
  for (const Case& c : cases) {
    msg_ResetState();
    MSG_Login("", MSG_MODE_BOX);
    Photo p;
    p.turn = c.turn;
    p.mirror = c.mirror;
    std::vector<uint8_t> file = photomatrix(p);
    // The tile claims 100 bytes from offset 56, so the file has to reach at least 156.
    file.resize(200, 0);
    writeBytes(path("o.pmx"), file);
    EXPECT_EQ(determine(path("o.pmx")), code(F::Photomatrix)) << c.what;
    if (c.answer) plat_ScriptMessageBox(c.answer);
    // Taken after the setup of the case, so that the difference below counts the boxes of this
    // read alone.
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readerStatus(path("o.pmx"), F::Photomatrix, &h), c.status) << c.what;
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.answer ? 1 : 0) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(h->info.rotation, c.rotation) << c.what;
      EXPECT_EQ(h->info.mirror, c.mirrored) << c.what;
      EXPECT_EQ(dataTypeOf(h), T::G4MonoLsb);
      EXPECT_EQ(h->info.stripOffsets[0], 56u);
      EXPECT_EQ(h->info.stripByteCounts[0], 100u);
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(ScannerTest, PhotomatrixTilesAndWriter) {
  FAXSCAN_REQUIRE_TOOLS();
  // Four tiles of 32 x 20 pixels, offsets counted from the header's end.
  Photo p;
  // Two by two tiles of this size cover the default picture of 64 x 40.
  p.tileWidth = 32;
  p.tileLength = 20;
  p.down = p.across = 2;
  std::vector<std::vector<uint8_t>> data;
  p.tiles.clear();
  // Running sum of the tile sizes: the first tile has offset 0 and each later one starts where its
  // predecessor ends.
  uint32_t at = 0;
  for (int k = 0; k < 4; ++k) {
    data.push_back(body("GROUP4", 32, 20));
    p.tiles.push_back({2, static_cast<uint32_t>(data.back().size()), at});
    at += static_cast<uint32_t>(data.back().size());
  }
  std::vector<uint8_t> file = photomatrix(p);
  const uint32_t length = static_cast<uint32_t>(file.size());
  for (const auto& d : data) file = joined(file, d);
  writeBytes(path("t.pmx"), file);
  EXPECT_EQ(determine(path("t.pmx")), code(F::Photomatrix));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.pmx"), &h), 0);
  // The same coding 2 gives G4MonoLsb for one tile and G4TilesLsb for several.
  EXPECT_EQ(dataTypeOf(h), T::G4TilesLsb);
  EXPECT_EQ(h->info.stripCount, 4);
  EXPECT_EQ(h->info.tileWidth, 32);
  EXPECT_EQ(h->info.tileLength, 20);
  EXPECT_EQ(h->info.width, 64);
  EXPECT_EQ(h->info.height, 40);
  // The reader adds the header's 98 bytes to a stored offset, so tile 0 reads as 98, not 0.
  EXPECT_EQ(h->info.stripOffsets[0], length);
  EXPECT_EQ(h->info.stripOffsets[3], length + p.tiles[3].offset);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(stripOf(file, h, k), data[k]) << k;
  // The writer stores the offsets less the header's length: its header is
  // the file's, and what it wrote reads back the same.
  const std::vector<uint8_t> header(file.begin(), file.begin() + length);
  ASSERT_EQ(writeHeader(h, path("back.pmx")), 0);
  EXPECT_EQ(readBytes(path("back.pmx")), header);
  writeBytes(path("back.pmx"), joined(readBytes(path("back.pmx")), std::vector<uint8_t>(file.begin() + length, file.end())));
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(path("back.pmx"), &back), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(back->info.stripOffsets[k], h->info.stripOffsets[k]);
    EXPECT_EQ(back->info.stripByteCounts[k], h->info.stripByteCounts[k]);
  }
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(back, path("fail.pmx")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);

  // One tile keeps its offset as stored, written and read.
  RastHeaderObject* one = headerOf(F::Photomatrix, 64, 40, 300);
  ASSERT_EQ(setHeaderData(one, T::G4MonoLsb), 0);
  // 56 is the header's own length, so adding it a second time, as is done for several tiles, would
  // give 112 on reading.
  one->info.stripOffsets[0] = 56;
  one->info.stripByteCounts[0] = static_cast<uint32_t>(data[0].size());
  ASSERT_EQ(writeHeader(one, path("one.pmx")), 0);
  std::vector<uint8_t> written = readBytes(path("one.pmx"));
  ASSERT_EQ(written.size(), 56u);
  EXPECT_EQ(bo::getU32(written.data() + 48), 56u);
  writeBytes(path("one.pmx"), joined(written, body("GROUP4", 64, 40)));
  ASSERT_EQ(readHeader(path("one.pmx"), &back), 0);
  EXPECT_EQ(back->info.stripOffsets[0], 56u);
  EXPECT_EQ(back->info.width, 64);
  EXPECT_EQ(back->info.height, 40);
  EXPECT_EQ(back->info.xResolution, 300);
  HEL_FreeHeader(back);
  HEL_FreeHeader(one);
}

TEST_F(ScannerTest, PhotomatrixLongHeaderAndRefusals) {
  // 400 tiles: a header of 5642 bytes, past the row's 5000, read whole.
  Photo p;
  // The grid has to match the picture: 20 tiles of 32 across are 640, and 20 of 40 down are 800.
  p.width = 640;
  p.lines = 800;
  p.tileWidth = 32;
  p.tileLength = 40;
  p.down = 20;
  p.across = 20;
  p.tiles.clear();
  // The last tile starts at 3990 and ends at 4000, which is what the padding below provides for.
  for (uint32_t k = 0; k < 400; ++k) p.tiles.push_back({5, 10, 10 * k});
  std::vector<uint8_t> file = photomatrix(p);
  const size_t length = file.size();
  ASSERT_EQ(length, 5642u);
  file.resize(length + 4000, 0);
  writeBytes(path("long.pmx"), file);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("long.pmx"), &h), 0);
  EXPECT_EQ(dataTypeOf(h), T::RawTiles);
  EXPECT_EQ(h->info.stripCount, 400);
  ASSERT_EQ(h->rawLength, length);
  EXPECT_EQ(std::vector<uint8_t>(h->rawHeader, h->rawHeader + length),
            std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
  ASSERT_EQ(writeHeader(h, path("long_back.pmx")), 0);
  std::vector<uint8_t> back = readBytes(path("long_back.pmx"));
  ASSERT_EQ(back.size(), length);
  // Coding 5 of several tiles is written back as 5 (data type 25 has no
  // coding of its own: 0).
  for (size_t k = 0; k < 400; ++k) back[42 + 14 * k] = 5;
  EXPECT_EQ(back, std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
  HEL_FreeHeader(h);

  struct Case {
    const char* what;
    Photo p;
  };
  // Each of the three starts from the valid defaults and departs in one respect, so the refusal
  // can be put down to it.
  Photo mixed;
  mixed.down = 2;
  mixed.tiles = {{2, 10, 0}, {3, 10, 10}};
  Photo coding9;
  coding9.tiles = {{9, 10, 56}};
  Photo noDpi;
  noDpi.dpi = 0;
  for (const Case& c : {Case{"mixed codings", mixed}, Case{"coding 9", coding9}, Case{"resolution 0", noDpi}}) {
    std::vector<uint8_t> b = photomatrix(c.p);
    b.resize(b.size() + 100, 0);
    writeBytes(path("bad.pmx"), b);
    // The format is still recognised; it is the reader that turns the file down.
    EXPECT_EQ(determine(path("bad.pmx")), code(F::Photomatrix)) << c.what;
    EXPECT_EQ(readerStatus(path("bad.pmx"), F::Photomatrix, &h), HEL_ERR_VALUE) << c.what;
    HEL_FreeHeader(h);
  }
}
