// CALS headers: Type I files made by ImageMagick and GDAL, text header
// values, the Type II document block (encoding, decoding, AIIM files), the
// MIL-STD-1840B layout, and damaged files.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;

// The helpers build on each other: typeOne makes the bytes of a whole file, typeTwo makes a header
// object with no file behind it, and writeTiled turns such an object into a file with tiles. The
// tests then read the file back and compare, or damage its bytes first.
class CalsTest : public HelTest {
 protected:
  // A Type I header as the system writes it, followed by data bytes.
  std::vector<uint8_t> typeOne(const char* rorient, const char* density) {
    // The 2048-byte text header, then 100 bytes of zeros.
    std::vector<uint8_t> b(2048 + 100, 0);
    // Spaces, not zeros, fill the text part, so each record written below ends in blanks. The 100
    // bytes after it stay zero and stand for image data, which is why readers of this file must
    // report a strip of 100 bytes.
    std::fill_n(b.begin(), 2048, static_cast<uint8_t>(' '));
    // Copies the text without its terminating null, so the blank that follows it in the buffer
    // stays.
    auto put = [&](size_t at, const char* t) { std::memcpy(b.data() + at, t, std::strlen(t)); };
    put(0, "srcdocid: NONE");
    // Records are 128 bytes long and sit at multiples of that: 768 is record 6, 896 record 7, 1024
    // record 8, 1152 record 9 and 1280 record 10. Tests that patch a value add the length of its
    // label to these numbers.
    put(768, "rtype: 1");
    put(896, rorient);
    put(1024, "rpelcnt: 001728,002200");
    put(1152, density);
    put(1280, "notes: NONE");
    return b;
  }
  // A header for the Type II cases: 200 dpi, 1728 x 2200, 20 tiles.
  RastHeaderObject* typeTwo(HeaderFormatId format) {
    RastHeaderObject* src = HEL_AllocateHeader();
    setFormat(src, F::CalsType1);
    src->info.width = src->info.paddedWidth = 1728;
    src->info.height = src->info.paddedLength = 2200;
    src->info.xResolution = src->info.yResolution = 200;
    RastHeaderObject* h = HEL_AllocateHeader();
    EXPECT_EQ(copyHeader(src, h, format), 0);
    HEL_FreeHeader(src);
    // The tile data type sets up the layout: with tiles of 512, 1728 pels need 4 across and 2200
    // lines need 5 down, which gives the 20 strips expected below.
    EXPECT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
    // Keep the original padded size (the layout rounds the tiles).
    h->info.paddedWidth = 1728;
    h->info.paddedLength = 2200;
    EXPECT_EQ(h->info.stripCount, 20);
    return h;
  }
  // Writes the header and count tiles of a few bytes each after it.
  std::string writeTiled(RastHeaderObject* h, const std::string& name, int tiles) {
    // HEL_WriteHeader leaves the stream behind the header, so the tiles follow without a gap. Each
    // adds 5 bytes, and 20 tiles make the file 100 bytes longer.
    std::string p = path(name);
    Stream* s = openStream(p, FLR_MODE_WRITE);
    EXPECT_EQ(HEL_WriteHeader(h, s), 0);
    for (int k = 0; k < tiles; ++k) {
      // A tile is the tag 0x04, the length 3 and three content bytes, the first of them the tile's
      // number. The two leading bytes are why strip offsets point 2 bytes into each tile.
      uint8_t tile[5] = {0x04, 0x03, static_cast<uint8_t>(k), 0x00, 0x01};
      FLR_Write(s, tile, sizeof tile);
    }
    closeStream(s);
    return p;
  }
};

}  // namespace

TEST_F(CalsTest, TypeOneFilesOfImageMagickAndGdal) {
  for (const char* tool : kBaseTools) TARVEX_REQUIRE_TOOL(tool);
  ASSERT_TRUE(makeBase("base.tif", 700, 1000));
  // The convert command starts from base.tif.pbm, which makeBase leaves beside the TIFF, and the
  // GDAL command from the TIFF itself.
  std::vector<std::pair<std::string, std::vector<std::string>>> makers = {
      {"im.cal", {"/usr/bin/convert", path("base.tif.pbm"), "-density", "300", "CALS:" + path("im.cal")}},
      {"gdal.cal", {"/usr/bin/gdal_translate", "-q", "-of", "CALS", path("base.tif"), path("gdal.cal")}}};
  for (auto& [name, argv] : makers) {
    // A missing program only drops its own file; the other maker is still checked.
    if (!haveTool(argv[0].c_str())) continue;
    ASSERT_TRUE(run(argv)) << name;
    EXPECT_EQ(determine(path(name)), 2) << name;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path(name), &h), 0) << name;
    EXPECT_EQ(formatOf(h), F::CalsType1);
    EXPECT_EQ(dataTypeOf(h), T::G4MonoMsb);
    EXPECT_EQ(h->info.width, 700);
    EXPECT_EQ(h->info.height, 1000);
    EXPECT_EQ(h->info.rotation, 0);
    EXPECT_EQ(h->info.mirror, 0);
    // Only the convert command names a density. The GDAL file has to read as 200 dpi without one
    // being asked for.
    EXPECT_EQ(h->info.xResolution, name == "im.cal" ? 300 : 200) << name;
    EXPECT_EQ(h->info.stripCount, 1);
    EXPECT_EQ(h->info.stripOffsets[0], 2048u);
    // The single strip is the rest of the file after the text header, so its length is worked out
    // from the file size.
    EXPECT_EQ(h->info.stripByteCounts[0], std::filesystem::file_size(path(name)) - 2048);
    EXPECT_EQ(h->rawLength, 2048);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h->info.formatArea), 9), "srcdocid:");
    HEL_FreeHeader(h);
  }
}

TEST_F(CalsTest, TextHeaderValues) {
  struct Case { const char* orient; const char* density; int32_t rotation, mirror, dpi; };
  // The first angle becomes the rotation; a second angle of 270 reads as not mirrored and 090 as
  // mirrored. A density of 5 comes back as 100 and 9999 as 4000, while 400 is kept.
  const Case cases[] = {{"rorient: 090,090", "rdensty: 0005", 90, 1, 100},
                        {"rorient: 180,270", "rdensty: 9999", 180, 0, 4000},
                        {"rorient: 000,270", "rdensty: 0400", 0, 0, 400}};
  for (const Case& c : cases) {
    writeBytes(path("t.cal"), typeOne(c.orient, c.density));
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.cal"), &h), 0) << c.orient;
    EXPECT_EQ(h->info.rotation, c.rotation);
    EXPECT_EQ(h->info.mirror, c.mirror);
    EXPECT_EQ(h->info.xResolution, c.dpi);
    EXPECT_EQ(h->info.stripByteCounts[0], 100u);
    HEL_FreeHeader(h);
  }
  // Raster type 3 is no CALS file.
  std::vector<uint8_t> b = typeOne("rorient: 000,270", "rdensty: 0200");
  // Offset 775 is 768 plus the 7 characters of "rtype: ", so exactly the type digit changes.
  b[775] = '3';
  writeBytes(path("t3.cal"), b);
  Stream* s = openStream(path("t3.cal"));
  EXPECT_EQ(determineHeader(s), F::None);
  // A pel count that is no pair fails the read.
  b = typeOne("rorient: 000,270", "rdensty: 0200");
  // Offset 1033 is 1024 plus the 9 characters of "rpelcnt: ". All 13 characters of "001728,002200"
  // are replaced, so no digit of the old value is left behind the new one.
  std::memcpy(b.data() + 1033, "1,2          ", 13);
  writeBytes(path("np.cal"), b);
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(path("np.cal"), &h), HEL_ERR_READ);
  EXPECT_EQ(h->rawHeader, nullptr);
  HEL_FreeHeader(h);
}

TEST_F(CalsTest, TypeOneHeaderWrittenBackWithDescription) {
  writeBytes(path("in.cal"), typeOne("rorient: 000,270", "rdensty: 0200"));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("in.cal"), &h), 0);
  // 800 characters are more than the notes record can hold, so the writer has to cut the text.
  std::string text(800, 'n');
  // The extra zeroed byte ends the string. The header keeps the buffer, and the test does not free
  // it separately.
  h->info.description = static_cast<char*>(RMM_Calloc(1, 801));
  std::memcpy(h->info.description, text.data(), 800);
  h->info.rotation = 90;
  h->info.mirror = 1;
  h->info.xResolution = 300;
  Stream* s = openStream(path("out.cal"), FLR_MODE_WRITE);
  ASSERT_EQ(HEL_WriteHeader(h, s), 0);
  closeStream(s);
  std::vector<uint8_t> out = readBytes(path("out.cal"));
  // The writer puts out the text header alone; the 100 data bytes of the input file are not
  // copied.
  ASSERT_EQ(out.size(), 2048u);
  auto at = [&](size_t pos, size_t n) { return std::string(out.begin() + pos, out.begin() + pos + n); };
  // Rotation 90 with mirror gives the same pair that the reader test above decodes to these
  // values. The four blanks checked after it show that the rest of the record is padded.
  EXPECT_EQ(at(896, 20), "rorient: 090,090    ");
  EXPECT_EQ(at(1024, 24), "rpelcnt: 001728,002200  ");
  EXPECT_EQ(at(1152, 13), "rdensty: 0300");
  // The text starts at 1280 + 7, after "notes: ", and runs to the end of the header: 2048 - 1287 =
  // 761 characters of the 800.
  EXPECT_EQ(at(1287, 761), std::string(761, 'n'));
  HEL_FreeHeader(h);
}

TEST_F(CalsTest, TypeTwoBlockEncodesAndDecodes) {
  RastHeaderObject* h = typeTwo(F::CalsType2);
  ASSERT_EQ(hel_Cals2Encode(h), 0);
  ASSERT_EQ(h->info.bandDataLength, 432);
  auto* b = static_cast<uint8_t*>(h->info.bandData);
  // The block opens with a long-form length: 0x81 says that one length byte follows, and 0x8D
  // gives 141 content bytes.
  EXPECT_EQ(b[0], 0xA0);
  EXPECT_EQ(b[1], 0x81);
  EXPECT_EQ(b[2], 0x8D);
  // The last two bytes open a SEQUENCE of indefinite length. The tiles written behind the block
  // are its elements, so the block must end exactly here.
  EXPECT_EQ(b[430], 0x30);
  EXPECT_EQ(b[431], 0x80);
  std::string file = writeTiled(h, "t2.cal", 20);
  EXPECT_EQ(std::filesystem::file_size(file), 2048u + 432 + 100);
  EXPECT_EQ(determine(file), 13);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(file, &back), 0);
  EXPECT_EQ(formatOf(back), F::CalsType2);
  EXPECT_EQ(dataTypeOf(back), T::G4TilesMsb);
  EXPECT_EQ(back->info.width, 1728);
  EXPECT_EQ(back->info.height, 2200);
  // The padded size was set to 1728 x 2200 before writing, but the reader rounds up to whole
  // tiles: 4 x 512 = 2048 and 5 x 512 = 2560.
  EXPECT_EQ(back->info.paddedWidth, 2048);
  EXPECT_EQ(back->info.paddedLength, 2560);
  EXPECT_EQ(back->info.xResolution, 200);
  EXPECT_EQ(back->info.stripCount, 20);
  for (int k = 0; k < 20; ++k) {
    // Offsets and counts leave out the tag and length bytes: tile 0 has its content at 2482 and
    // tile 1 at 2487, 3 bytes each.
    EXPECT_EQ(back->info.stripOffsets[k], 2048u + 432 + 5 * k + 2);
    EXPECT_EQ(back->info.stripByteCounts[k], 3u);
  }
  // The raw header reaches up to the first tile's content, so it takes in that tile's tag and
  // length bytes.
  EXPECT_EQ(back->rawLength, 2048 + 432 + 2);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(CalsTest, AiimFileWithMirroredRotation) {
  RastHeaderObject* h = typeTwo(F::AiimCalsType2);
  h->info.rotation = 90;
  h->info.mirror = 1;
  // hel_Cals2Encode is not called first here, so HEL_WriteHeader must build the document block
  // itself, with the rotation and mirror set just above.
  std::string file = writeTiled(h, "aiim.cal", 20);
  EXPECT_EQ(determine(file), 23);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(file, &back), 0);
  EXPECT_EQ(formatOf(back), F::AiimCalsType2);
  EXPECT_EQ(back->info.rotation, 90);
  EXPECT_EQ(back->info.mirror, 1);
  EXPECT_EQ(back->info.width, 1728);
  EXPECT_EQ(back->info.stripCount, 20);
  // This form has no 2048-byte text header: the block starts at 0 and the first tile's content
  // lies at 434.
  EXPECT_EQ(back->info.stripOffsets[0], 432u + 2);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(CalsTest, MilStd1840BHeaderIsRecognisedAndRead) {
  RastHeaderObject* src = HEL_AllocateHeader();
  setFormat(src, F::CalsType1);
  src->info.width = src->info.paddedWidth = 2000;
  src->info.height = src->info.paddedLength = 3000;
  // 9999 dpi must come back as 1200, so the value is limited on the way through copy, write and
  // read.
  src->info.xResolution = src->info.yResolution = 9999;
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_EQ(copyHeader(src, h, F::CalsMilStd1840B), 0);
  std::string p = path("b.cal");
  Stream* s = openStream(p, FLR_MODE_WRITE);
  ASSERT_EQ(HEL_WriteHeader(h, s), 0);
  uint8_t data[10] = {};
  FLR_Write(s, data, 10);
  closeStream(s);
  EXPECT_EQ(determine(p), 32);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(p, &back), 0);
  EXPECT_EQ(formatOf(back), F::CalsMilStd1840B);
  EXPECT_EQ(back->info.width, 2000);
  EXPECT_EQ(back->info.height, 3000);
  EXPECT_EQ(back->info.xResolution, 1200);
  EXPECT_EQ(back->info.stripByteCounts[0], 10u);
  for (RastHeaderObject* x : {src, h, back}) HEL_FreeHeader(x);
}

TEST_F(CalsTest, DamagedFilesGiveErrorStatuses) {
  RastHeaderObject* h = typeTwo(F::CalsType2);
  std::string file = writeTiled(h, "d.cal", 20);
  HEL_FreeHeader(h);
  std::vector<uint8_t> bytes = readBytes(file);
  // The cuts fall inside the text header, one byte before its end, inside the document block, one
  // byte before the block's end, and after 18 of the 20 tiles. The last one leaves a whole header
  // that promises more tiles than the file has.
  for (size_t cut : {size_t{100}, size_t{2047}, size_t{2100}, size_t{2048 + 431}, bytes.size() - 10}) {
    writeBytes(path("cut.cal"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    RastHeaderObject* r = nullptr;
    EXPECT_NE(readHeader(path("cut.cal"), &r), 0) << cut;
    HEL_FreeHeader(r);
  }
  // A fixed seed makes the damage the same on each run, so a failing round can be repeated.
  uint32_t seed = 99;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> b = bytes;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Positions 2048 to 2487 cover the 432-byte block and the first 8 bytes of the tiles. Every
      // fourth round hits 768 to 1367 instead, the text records from the raster type into the
      // notes.
      size_t at = 2048 + (seed >> 8) % 440;
      if (round % 4 == 0) at = 768 + (seed >> 8) % 600;
      b[at] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
    }
    writeBytes(path("flip.cal"), b);
    RastHeaderObject* r = nullptr;
    // A flipped bit may be harmless, so a successful read is accepted, but then each strip has to
    // lie within the file. The sum is taken in 64 bits because two 32-bit values could wrap round
    // and look small.
    if (readHeader(path("flip.cal"), &r) == 0) {
      for (int32_t i = 0; i < r->info.stripCount; ++i)
        EXPECT_LE(static_cast<uint64_t>(r->info.stripOffsets[i]) + r->info.stripByteCounts[i], b.size());
    }
    HEL_FreeHeader(r);
  }
  // A long-form length byte 85 is refused; a spacing of 0 gives no division.
  std::vector<uint8_t> bad = {0xA0, 0x85, 0, 0, 0, 0, 1};
  writeBytes(path("bad.cal"), bad);
  Stream* s = openStream(path("bad.cal"));
  RastHeaderObject* r = HEL_AllocateHeader();
  EXPECT_EQ(hel_Cals2Decode(s, r), -1);
  HEL_FreeHeader(r);
}

TEST_F(CalsTest, HandBuiltDocumentBodiesWithHostileSizes) {
  // A body of indefinite length: a SET holding [2] { [0] pels, [1] lines },
  // then the SEQUENCE of tiles with one tile of 2 bytes.
  auto body = [](std::vector<uint8_t> pels, std::vector<uint8_t> lines) {
    std::vector<uint8_t> inner;
    inner.push_back(0x80);
    // One length byte in short form holds at most 127, enough for these integers of up to 9 bytes.
    inner.push_back(static_cast<uint8_t>(pels.size()));
    inner.insert(inner.end(), pels.begin(), pels.end());
    inner.push_back(0x81);
    inner.push_back(static_cast<uint8_t>(lines.size()));
    inner.insert(inner.end(), lines.begin(), lines.end());
    // The SET's length counts the [2] tag and its length byte as well. For "one tile" inner is 8
    // bytes, so the SET says 10 and the whole block comes to 20 bytes.
    std::vector<uint8_t> b = {0xA3, 0x80, 0x31, static_cast<uint8_t>(inner.size() + 2), 0xA2,
                              static_cast<uint8_t>(inner.size())};
    b.insert(b.end(), inner.begin(), inner.end());
    b.insert(b.end(), {0x30, 0x80, 0x04, 0x02, 0x00, 0x00});
    return b;
  };
  struct Case { const char* what; std::vector<uint8_t> block; int32_t status; int32_t width; };
  // 0x01F4 is 500, which comes back as a width of 512, one whole tile. The value beyond 31 bits is
  // 2^32, which would turn into 0 if cut to 32 bits. The last case would need 4194303 tiles in
  // each direction.
  const std::vector<Case> cases = {
      {"one tile", body({0x01, 0xF4}, {0x01, 0xF4}), 0, 512},
      // Eight-byte sizes near 2^63 must not overflow when rounded to tiles.
      {"largest integer", body({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x01}), -1, 0},
      {"beyond 31 bits", body({0x01, 0x00, 0x00, 0x00, 0x00}, {0x01}), -1, 0},
      {"integer of 9 bytes", body({1, 0, 0, 0, 0, 0, 0, 0, 0}, {0x01}), -1, 0},
      // 2^31 - 512 pels: more tiles than a header holds.
      {"too many tiles", body({0x7F, 0xFF, 0xFE, 0x00}, {0x7F, 0xFF, 0xFE, 0x00}), -1, 0},
  };
  for (const Case& c : cases) {
    writeBytes(path("body.bin"), c.block);
    Stream* s = openStream(path("body.bin"));
    ASSERT_NE(s, nullptr);
    RastHeaderObject* r = HEL_AllocateHeader();
    EXPECT_EQ(hel_Cals2Decode(s, r), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r->info.width, c.width) << c.what;
      EXPECT_EQ(r->info.stripCount, 1) << c.what;
      // The tile's two content bytes are the last of the block, so its offset is the block size
      // less 2, which is 18 here.
      EXPECT_EQ(r->info.stripOffsets[0], c.block.size() - 2) << c.what;
    }
    HEL_FreeHeader(r);
    closeStream(s);
  }
}

TEST_F(CalsTest, TypeOneFileWhoseEndCannotBeReachedIsNotRead) {
  // Past 2 GiB a stream cannot seek to its end: the strip's byte count
  // (the rest of the file) is unknown and the read fails with a status.
  std::string p = path("huge.cal");
  writeBytes(p, typeOne("rorient: 000,270", "rdensty: 0200"));
  std::error_code ec;
  // The count is widened before the shift because 3 << 30 does not fit an int. The 3 GiB lie past
  // the largest signed 32-bit position.
  std::filesystem::resize_file(p, uint64_t{3} << 30, ec);  // sparse
  if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
  Stream* s = openStream(p);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(determineHeader(s), F::CalsType1);
  // A seek by 0 from the current position reports where the stream is. Recognising the format must
  // have put it back to the start, where HEL_ReadHeader begins.
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  RastHeaderObject* h = HEL_AllocateHeader();
  EXPECT_EQ(HEL_ReadHeader(h, s), HEL_ERR_READ);
  EXPECT_EQ(h->rawHeader, nullptr);
  HEL_FreeHeader(h);
}
