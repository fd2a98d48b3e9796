// Skantek files in both byte orders: headers built after the format's block
// layout (with and without a gap before the image block, which makes the
// raw header longer than the 740 bytes of a laid-out one), followed by
// Group 4 data from ImageMagick; codings, orientation, the question about
// incompatible Group 4 data, and the writer.
#include "faxscan_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// The defaults give a big-endian Group 4 header of 740 bytes. A gap lengthens it and moves the
// image block back by the same amount.
struct Skantek {
  bool big = true;
  uint32_t gap = 0;  // bytes between block 0xFFFE and the image block
  uint16_t compression = 6;
  uint16_t dpi = 300;
  uint8_t rotation = 0, mirror = 0;
  uint32_t byteCount = 0, lines = 40, width = 64;
};

// Lays out a first block of 132 bytes, a second of 476 at 132, the gap at 608, and the image block
// of 132 at 608 + gap, which ends the header. With a gap of 6000 that makes 6740 bytes.
std::vector<uint8_t> skantek(const Skantek& k) {
  // Both helpers look at k.big on each call, so the layout below is written once for the two byte
  // orders.
  auto p16 = [&](uint8_t* p, uint16_t v) { k.big ? bo::putU16BE(p, v) : bo::putU16(p, v); };
  auto p32 = [&](uint8_t* p, uint32_t v) { k.big ? bo::putU32BE(p, v) : bo::putU32(p, v); };
  const uint32_t image = 132 + 476 + k.gap;
  std::vector<uint8_t> b(image + 132, 0);
  // The gap gets a changing pattern, cut to 8 bits (g = 37 gives 259, stored as 3), so that lost
  // or shifted gap bytes would show when raw headers are compared.
  for (uint32_t g = 0; g < k.gap; ++g) b[608 + g] = static_cast<uint8_t>(g * 7);
  p16(b.data(), 0xFFFF);
  // The image block is listed first, then a block of another id.
  p16(b.data() + 4, 0xFFFD);
  // The ids at 4, 6 and 8 pair up with the 32-bit offsets at 52, 56 and 60. Putting the image
  // block first and 0xFFFE last means that a reader has to go by id, not by position.
  p16(b.data() + 6, 0x0001);
  p16(b.data() + 8, 0xFFFE);
  p32(b.data() + 48, 132);
  p32(b.data() + 52, image);
  p32(b.data() + 56, 0);
  p32(b.data() + 60, 132);
  p16(b.data() + 132, 0xFFFE);
  // The second block carries its own length, 476, at its offset 468.
  p32(b.data() + 132 + 468, 476);
  uint8_t* i = b.data() + image;
  p16(i, 0xFFFD);
  p16(i + 6, k.dpi);
  p16(i + 10, k.compression);
  i[12] = k.rotation;
  i[13] = k.mirror;
  p32(i + 112, k.byteCount);
  p32(i + 124, k.lines);
  p32(i + 128, k.width);
  return b;
}

class SkantekTest : public FaxScanTest {};

}  // namespace

TEST_F(SkantekTest, BothOrdersWithAndWithoutAGap) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g4 = body("GROUP4", 64, 40);
  for (bool big : {true, false}) {
    for (uint32_t gap : {0u, 6000u}) {
      Skantek k;
      k.big = big;
      k.gap = gap;
      k.byteCount = static_cast<uint32_t>(g4.size());
      const std::vector<uint8_t> header = skantek(k);
      writeBytes(path("t.skn"), joined(header, g4));
      const F format = big ? F::SkantekMsb : F::SkantekLsb;
      const std::string what = std::string(big ? "big-endian" : "little-endian") + " gap " + std::to_string(gap);
      // A big-endian file whose image block lies past the probe is not recognised.
      if (big && gap > 0) {
        // With this gap the image block starts at 6608. The checks below need a recognised file,
        // so the loop moves on.
        EXPECT_EQ(determine(path("t.skn")), code(F::None)) << what;
        continue;
      }
      EXPECT_EQ(determine(path("t.skn")), code(format)) << what;
      RastHeaderObject* h = nullptr;
      ASSERT_EQ(readHeader(path("t.skn"), &h), 0) << what;
      EXPECT_EQ(formatOf(h), format);
      EXPECT_EQ(dataTypeOf(h), T::G4MonoLsb);
      EXPECT_EQ(h->info.width, 64);
      EXPECT_EQ(h->info.height, 40);
      EXPECT_EQ(h->info.xResolution, 300);
      EXPECT_EQ(h->info.stripCount, 1);
      // The builder stores no strip offset: the reader takes the end of the image block, 740 or
      // 6740.
      EXPECT_EQ(h->info.stripOffsets[0], header.size()) << what;
      EXPECT_EQ(h->info.stripByteCounts[0], g4.size());
      // The strip is ImageMagick's Group 4 data.
      EXPECT_EQ(stripOf(joined(header, g4), h, 0), g4) << what;
      int32_t compression;
      // Copied out because formatArea is read here as raw bytes; its first four hold the
      // compression code as a native integer.
      std::memcpy(&compression, h->info.formatArea, 4);
      EXPECT_EQ(compression, 6);
      // The raw header is read whole, past the row's 740 bytes, and the
      // writer gives it back unchanged.
      ASSERT_EQ(h->rawLength, header.size()) << what;
      EXPECT_EQ(std::vector<uint8_t>(h->rawHeader, h->rawHeader + h->rawLength), header);
      ASSERT_EQ(writeHeader(h, path("back.skn")), 0);
      std::vector<uint8_t> back = readBytes(path("back.skn"));
      // Byte 13 of the image block is written 2 when not mirrored.
      ASSERT_EQ(back.size(), header.size());
      EXPECT_EQ(back[header.size() - 132 + 13], 2);
      // Put back to the 0 the builder stored, so that the comparison covers all other bytes.
      back[header.size() - 132 + 13] = 0;
      EXPECT_EQ(back, header) << what;
      HEL_FreeHeader(h);
    }
  }
}

TEST_F(SkantekTest, CodingsResolutionAndOrientation) {
  struct Case {
    const char* what;
    uint16_t compression, dpi;
    uint8_t rotation, mirror;
    int answer;
    int32_t status;
    T type;
    int32_t readDpi, readRotation, readMirror;
  };
  // Rotation codes 1, 2 and 3 read as 270, 180 and 90, and 9 falls back to 0. Mirror is set for 1,
  // while 0 and 2 both mean not mirrored. Resolution 0 becomes 200. Code 2 leaves the decision to
  // the user; code 3 shows a box but is refused even when answered with OK.
  const Case cases[] = {
      {"code 0", 0, 200, 0, 0, 0, 0, T::Rlc, 200, 0, 0},
      {"code 1, resolution 0", 1, 0, 1, 1, 0, 0, T::Rlc, 200, 270, 1},
      {"code 7, rotation 2", 7, 400, 2, 0, 0, 0, T::G4MonoLsb, 400, 180, 0},
      {"code 6, rotation 3", 6, 300, 3, 2, 0, 0, T::G4MonoLsb, 300, 90, 0},
      {"code 6, rotation 9", 6, 300, 9, 0, 0, 0, T::G4MonoLsb, 300, 0, 0},
      {"code 2 answered yes", 2, 300, 0, 0, IDYES, 0, T::G4MonoLsb, 300, 0, 0},
      {"code 2 answered no", 2, 300, 0, 0, IDNO, HEL_ERR_VALUE, T::None, 0, 0, 0},
      {"code 3", 3, 300, 0, 0, IDOK, HEL_ERR_VALUE, T::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    msg_ResetState();
    MSG_Login("", MSG_MODE_BOX);
    Skantek k;
    k.big = false;
    k.compression = c.compression;
    k.dpi = c.dpi;
    k.rotation = c.rotation;
    k.mirror = c.mirror;
    // Nothing follows the image block and the byte count is 0, which the reader accepts.
    writeBytes(path("c.skn"), skantek(k));
    if (c.answer) plat_ScriptMessageBox(c.answer);
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readerStatus(path("c.skn"), F::SkantekLsb, &h), c.status) << c.what;
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.answer ? 1 : 0) << c.what;
    if (c.answer) {
      const std::string text = plat_LastMessageBoxText(0);
      // The text tells the two boxes apart: the question on code 2 speaks of GroupIV, the refusal
      // of code 3 names SKANTEK.
      EXPECT_NE(text.find(c.compression == 2 ? "GroupIV" : "SKANTEK"), std::string::npos) << text;
    }
    if (c.status == 0) {
      EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
      EXPECT_EQ(h->info.xResolution, c.readDpi) << c.what;
      EXPECT_EQ(h->info.yResolution, c.readDpi) << c.what;
      EXPECT_EQ(h->info.rotation, c.readRotation) << c.what;
      EXPECT_EQ(h->info.mirror, c.readMirror) << c.what;
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(SkantekTest, WriterFromAnotherFormat) {
  for (F format : {F::SkantekMsb, F::SkantekLsb}) {
    RastHeaderObject* h = headerOf(format, 1728, 2200, 200);
    h->info.rotation = 90;
    h->info.mirror = 1;
    ASSERT_EQ(setHeaderData(h, T::G4MonoLsb), 0);
    ASSERT_EQ(writeHeader(h, path("w.skn")), 0);
    std::vector<uint8_t> file = readBytes(path("w.skn"));
    ASSERT_EQ(file.size(), 740u);
    const bool big = format == F::SkantekMsb;
    // Without a gap the image block starts at 132 + 476.
    const uint8_t* i = file.data() + 608;
    EXPECT_EQ(big ? bo::getU16BE(i + 10) : bo::getU16(i + 10), 6);
    // Rotation 90 is stored as code 3, the inverse of what the reader does.
    EXPECT_EQ(i[12], 3);
    EXPECT_EQ(i[13], 1);
    EXPECT_EQ(determine(path("w.skn")), code(format));
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(path("w.skn"), &back), 0);
    EXPECT_EQ(back->info.width, 1728);
    EXPECT_EQ(back->info.height, 2200);
    EXPECT_EQ(back->info.xResolution, 200);
    EXPECT_EQ(back->info.rotation, 90);
    EXPECT_EQ(back->info.mirror, 1);
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(writeHeader(back, path("fail.skn")), HEL_ERR_SHORTWRITE);
    plat_FailEveryNthWrite(0);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
}

TEST_F(SkantekTest, DamagedDirectories) {
  // Little-endian order fixes which byte of a field each case hits. The gap of 100 puts the image
  // block at 708 in a file of 840 bytes.
  Skantek k;
  k.big = false;
  k.gap = 100;
  std::vector<uint8_t> good = skantek(k);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Each damage makes the file unrecognised or refused.
  const Case cases[] = {
      {"no 0xFFFF", 0, 0},          {"first block length", 48, 131}, {"image block past the file", 55, 9},
      {"second block id", 132, 0},  {"second block mark", 600, 0},   {"image block id", 708, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    b[c.at] = c.value;
    writeBytes(path("d.skn"), b);
    RastHeaderObject* h = nullptr;
    EXPECT_NE(readHeader(path("d.skn"), &h), 0) << c.what;
    HEL_FreeHeader(h);
  }
}
