// MORLU files in their three forms: headers built after the formats'
// layouts, line and strip tables behind the data, codings, resolutions and
// polarity, and the writers with the table forms they leave in the arrays.
#include "faxscan_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
namespace bo = tarvex::bo;

// The defaults describe 10 strips of 64 lines with 20 in the last one: 9 * 64 + 20 = 596 lines,
// the height the tests expect. A width of 216 bytes stands for 1728 pixels.
struct Strips {
  bool v1 = false;
  uint16_t strips = 10;
  // Polarity byte 0xAA is read as polarity 0 and byte 0 as polarity 1, so the field holds the
  // file's byte and not the header's value.
  uint8_t perStrip = 64, last = 20, coding = 1, polarity = 0xAA;
  uint16_t dpi = 300;
  bool table = true;
  uint8_t bitOrder = 0xAA;
  uint16_t bytesPerLine = 216;
  uint32_t stripBytes = 100;  // data bytes per strip
};

// The header, the strips' data and the strip table (at a 128-byte block).
std::vector<uint8_t> morluStrips(const Strips& k) {
  std::vector<uint8_t> b(128, 0);
  // The filler starts at byte 42 in the extended form and at byte 92 in version 1. Bytes 42 to 91
  // therefore stay 0 in version 1, apart from the two set below.
  for (size_t i = k.v1 ? 92 : 42; i < 128; ++i) b[i] = 0xAA;
  bo::putU16(b.data() + 4, k.strips);
  bo::putU16(b.data() + 6, k.bytesPerLine);
  b[36] = k.coding;
  b[37] = k.perStrip;
  bo::putU16(b.data() + 38, k.dpi);
  b[40] = k.polarity;
  b[41] = k.last;
  if (k.v1) {
    b[43] = k.table ? 0xAA : 0;
    b[44] = k.bitOrder;
  }
  // With the defaults the data ends at 128 + 10 * 100 = 1128.
  b.resize(128 + size_t{k.strips} * k.stripBytes, 0x33);
  // Rounds up to the next 128-byte block: (1128 + 127) / 128 = 9, so the table starts at 9 * 128 =
  // 1152 and 24 zero bytes lie between data and table.
  const uint32_t block = static_cast<uint32_t>((b.size() + 127) / 128);
  // Without a table the block number at the start of the header stays 0 and the file ends with the
  // data.
  if (!k.table) return b;
  // Version 1 keeps the table's block number in 32 bits, the extended form in 16.
  if (k.v1)
    bo::putU32(b.data(), block);
  else
    bo::putU16(b.data(), static_cast<uint16_t>(block));
  b.resize(size_t{block} * 128, 0);
  // An entry is two 16-bit words, the high one first. Strip 3 has v = 300 and gives the words 0
  // and 300; its place in the file is 128 + 300 = 428.
  for (uint32_t s = 0; s < k.strips; ++s) {
    const uint32_t v = s * k.stripBytes;  // counted from the end of the header
    uint8_t e[4];
    bo::putU16(e, static_cast<uint16_t>(v >> 16));
    bo::putU16(e + 2, static_cast<uint16_t>(v));
    b.insert(b.end(), e, e + 4);
  }
  return b;
}

// An original file of lines lines of bytesPerLine bytes, with a line table.
std::vector<uint8_t> morluOriginal(uint16_t lines, uint16_t bytesPerLine, bool table) {
  std::vector<uint8_t> b(128, 0);
  // Only the first 32 bytes are left for fields here; there is no coding, resolution or polarity,
  // as the filler covers those places.
  for (size_t i = 32; i < 128; ++i) b[i] = 0xAA;
  bo::putU16(b.data() + 4, lines);
  bo::putU16(b.data() + 6, bytesPerLine);
  b.resize(128 + size_t{lines} * 5, 0x44);  // 5 coded bytes a line
  if (!table) return b;
  const uint32_t block = static_cast<uint32_t>((b.size() + 127) / 128);
  bo::putU16(b.data(), static_cast<uint16_t>(block));
  b.resize(size_t{block} * 128, 0);
  // One entry more than there are lines: the extra one marks the end of the last line, so each
  // line's length is the difference of two neighbouring entries.
  for (uint32_t l = 0; l <= lines; ++l) {
    const uint32_t at = 128 + 5 * l;
    const uint8_t e[4] = {static_cast<uint8_t>(at / 128), static_cast<uint8_t>(at / 128 >> 8),
                          static_cast<uint8_t>(at % 128), 0};
    b.insert(b.end(), e, e + 4);
  }
  return b;
}

class MorluTest : public FaxScanTest {};

}  // namespace

// Reads the default file and checks how the reader turns the strip table into absolute offsets and
// derived byte counts.
TEST_F(MorluTest, ExtendedStripsAndTheirTable) {
  const Strips k;
  const std::vector<uint8_t> file = morluStrips(k);
  writeBytes(path("t.mor"), file);
  EXPECT_EQ(determine(path("t.mor")), code(F::MorluExtended));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.mor"), &h), 0);
  EXPECT_EQ(formatOf(h), F::MorluExtended);
  EXPECT_EQ(dataTypeOf(h), T::Morlu);
  EXPECT_EQ(h->info.height, 596);
  EXPECT_EQ(h->info.paddedLength, 596);
  EXPECT_EQ(h->info.width, 216 * 8);
  EXPECT_EQ(h->info.tileLength, 64);
  EXPECT_EQ(h->info.stripCount, 10);
  EXPECT_EQ(h->info.xResolution, 300);
  EXPECT_EQ(h->info.polarity, 0);
  // The table is 10 entries of 4 bytes at the end of the file, so tableAt is 1192 - 40 = 1152.
  const uint32_t tableAt = static_cast<uint32_t>(file.size() - 40);
  // The table holds offsets alone. A strip's byte count is the distance to the next strip, and the
  // last strip runs up to the table, padding included: 1152 - 1028 = 124 bytes instead of 100.
  for (uint32_t s = 0; s < 10; ++s) {
    EXPECT_EQ(h->info.stripOffsets[s], 128 + 100 * s);
    EXPECT_EQ(h->info.stripByteCounts[s], s < 9 ? 100u : tableAt - (128 + 900));
  }
  // The strip table is appended to the raw header.
  ASSERT_EQ(h->rawLength, 128 + 40);
  EXPECT_EQ(std::vector<uint8_t>(h->rawHeader, h->rawHeader + 168),
            [&] {
              std::vector<uint8_t> r(file.begin(), file.begin() + 128);
              r.insert(r.end(), file.end() - 40, file.end());
              return r;
            }());
  HEL_FreeHeader(h);
}

// Runs both strip forms through their coding bytes. A row with a status other than 0 must still be
// recognised as its format; the refusal comes from the reader.
TEST_F(MorluTest, ExtendedAndVersion1Codings) {
  struct Case {
    const char* what;
    Strips k;
    int32_t status;
    T type;
    int32_t count, polarity, dpi;
  };
  auto v1 = [](uint8_t coding, uint8_t bitOrder, bool table) {
    Strips k;
    k.v1 = true;
    k.coding = coding;
    k.bitOrder = bitOrder;
    k.table = table;
    return k;
  };
  // The bit order is left at its default, since morluStrips writes that byte for version 1 only.
  auto ext = [](uint8_t coding, uint16_t dpi, bool table) {
    Strips k;
    k.coding = coding;
    k.dpi = dpi;
    k.table = table;
    return k;
  };
  Strips black = ext(1, 200, true);
  black.polarity = 0;
  // Pairs with the extended row of 250 dpi: version 1 takes a resolution the extended form
  // refuses.
  Strips v1Odd = v1(1, 0xAA, true);
  v1Odd.dpi = 250;
  const Case cases[] = {
      {"extended coding 0", ext(0, 200, true), 0, T::RawMsb, 1, 0, 200},
      {"extended coding 1 at 500", ext(1, 500, true), 0, T::Morlu, 10, 0, 500},
      {"extended without a table", ext(1, 400, false), 0, T::Morlu, 1, 0, 400},
      {"extended polarity byte 0", black, 0, T::Morlu, 10, 1, 200},
      {"extended 250 dpi", ext(1, 250, true), HEL_ERR_READ, T::None, 0, 0, 0},
      {"extended coding 2", ext(2, 300, true), HEL_ERR_READ, T::None, 0, 0, 0},
      {"v1 coding 0 msb", v1(0, 0xAA, true), 0, T::RawStrips, 10, 0, 300},
      {"v1 coding 0 lsb", v1(0, 0, true), 0, T::RawLsb, 10, 0, 300},
      {"v1 coding 0 without a table", v1(0, 0xAA, false), 0, T::RawMsb, 1, 0, 300},
      {"v1 coding 1 at 250", v1Odd, 0, T::Morlu, 10, 0, 250},
      {"v1 coding 2 msb", v1(2, 0xAA, true), 0, T::G3Msb, 10, 0, 300},
      {"v1 coding 2 lsb", v1(2, 0, true), HEL_ERR_VALUE, T::None, 0, 0, 0},
      {"v1 coding 3", v1(3, 0xAA, true), HEL_ERR_VALUE, T::None, 0, 0, 0},
      {"v1 coding 4 msb", v1(4, 0xAA, true), 0, T::G4MonoMsb, 10, 0, 300},
      {"v1 coding 4 lsb", v1(4, 0, true), 0, T::G4MonoLsb, 10, 0, 300},
      {"v1 coding 5", v1(5, 0xAA, true), HEL_ERR_VALUE, T::None, 0, 0, 0},
      {"v1 coding 6", v1(6, 0xAA, true), HEL_ERR_READ, T::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    msg_ResetState();
    writeBytes(path("c.mor"), morluStrips(c.k));
    const F format = c.k.v1 ? F::MorluV1 : F::MorluExtended;
    EXPECT_EQ(determine(path("c.mor")), code(format)) << c.what;
    RastHeaderObject* h = nullptr;
    // The reader is called for a named format, so the row tests that reader's own status.
    ASSERT_EQ(readerStatus(path("c.mor"), format, &h), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
      EXPECT_EQ(h->info.stripCount, c.count) << c.what;
      EXPECT_EQ(h->info.height, 596) << c.what;
      // A count of 1 means that all lines were joined into one strip of 596, either because there
      // is no table or because extended coding 0 is read as one raw block.
      EXPECT_EQ(h->info.tileLength, c.count == 1 ? 596 : 64) << c.what;
      EXPECT_EQ(h->info.polarity, c.polarity) << c.what;
      EXPECT_EQ(h->info.xResolution, c.dpi) << c.what;
    }
    // Refused rows pass here too, which is why h is set to null at the start of each row.
    HEL_FreeHeader(h);
  }
}

TEST_F(MorluTest, ExtendedWriterResolutionsAndLayout) {
  struct Case {
    int32_t dpi;
    uint16_t written;
  };
  // The five rows show rounding to the nearest hundred with an exact half going down: 250 becomes
  // 200 while 251 becomes 300.
  for (const Case& c : {Case{320, 300}, Case{250, 200}, Case{251, 300}, Case{351, 400}, Case{451, 500}}) {
    RastHeaderObject* h = headerOf(F::MorluExtended, 1728, 596, c.dpi);
    h->info.polarity = 1;
    ASSERT_EQ(setHeaderData(h, T::Morlu), 0);
    // The writer's layout has strips of 8 lines: 596 lines are 74 full strips and one of 596 - 592
    // = 4, which makes 75.
    EXPECT_EQ(h->info.stripCount, 75);
    EXPECT_EQ(h->info.tileLength, 8);
    for (int32_t s = 0; s < h->info.stripCount; ++s) {
      // The two halves of every offset but the first differ, so a swap of the words can be seen:
      // strip 3 gets 0x00030006 and must come out as 0x00060003.
      h->info.stripOffsets[s] = 0x00010002u * static_cast<uint32_t>(s);
      h->info.stripByteCounts[s] = 0x30;
    }
    ASSERT_EQ(writeHeader(h, path("w.mor")), 0);
    const std::vector<uint8_t> file = readBytes(path("w.mor"));
    // Only the header reaches the file. The converted table stays in the arrays, so after
    // writeHeader they no longer hold plain offsets and counts.
    ASSERT_EQ(file.size(), 128u);
    EXPECT_EQ(bo::getU16(file.data() + 38), c.written) << c.dpi;
    EXPECT_EQ(bo::getU16(file.data() + 4), 75);
    EXPECT_EQ(bo::getU16(file.data() + 6), 216);
    EXPECT_EQ(file[36], 1);
    EXPECT_EQ(file[37], 8);
    EXPECT_EQ(file[40], 0);
    EXPECT_EQ(file[41], 596 - 74 * 8);
    // The arrays are left in the table's high-word-first form.
    EXPECT_EQ(h->info.stripOffsets[3], 0x00060003u);
    EXPECT_EQ(h->info.stripByteCounts[3], 0x00300000u);
    EXPECT_EQ(determine(path("w.mor")), code(F::MorluExtended));
    HEL_FreeHeader(h);
  }
}

// Writes one strip of 100 lines in several codings, adds blank data and reads it back. It also
// checks the status of a failing write and of a data type without a coding.
TEST_F(MorluTest, WrittenHeadersReadBack) {
  struct Case {
    F format;
    T type;
    uint8_t coding, bitOrder;
  };
  const Case cases[] = {
      {F::MorluExtended, T::RawMsb, 0, 0},     {F::MorluV1, T::RawLsb, 0, 0},
      {F::MorluV1, T::G3Msb, 2, 0xAA},          {F::MorluV1, T::G4MonoLsb, 4, 0},
      {F::MorluV1, T::G4MonoMsb, 4, 0xAA},      {F::MorluV1, T::Morlu, 1, 0},
  };
  for (const Case& c : cases) {
    RastHeaderObject* h = headerOf(c.format, 800, 100, 400);
    setDataType(h, c.type);
    h->info.stripCount = 1;
    h->info.tileLength = 100;
    ASSERT_EQ(writeHeader(h, path("w.mor")), 0) << code(c.type);
    std::vector<uint8_t> file = readBytes(path("w.mor"));
    ASSERT_EQ(file.size(), 128u);
    EXPECT_EQ(file[36], c.coding) << code(c.type);
    if (c.format == F::MorluV1) { EXPECT_EQ(file[44], c.bitOrder) << code(c.type); }
    // One strip of all lines: strips = lines, one line a strip.
    EXPECT_EQ(bo::getU16(file.data() + 4), 100);
    // Byte 37 holds 0xAA in place of a strip height and byte 41 is 0; the reader must still get
    // 100 lines from the strip field alone.
    EXPECT_EQ(file[37], 0xAA);
    EXPECT_EQ(file[41], 0);
    // Room for 100 lines of 800 / 8 = 100 bytes, so that the data lies within the file.
    file.resize(128 + 100 * 100, 0);
    writeBytes(path("w.mor"), file);
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(path("w.mor"), &back), 0) << code(c.type);
    EXPECT_EQ(formatOf(back), c.format);
    EXPECT_EQ(back->info.height, 100);
    EXPECT_EQ(back->info.width, 800);
    EXPECT_EQ(back->info.xResolution, 400);
    // With 1 every write fails. The setting must go back to 0 before the next row, or its
    // writeHeader would fail as well.
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(writeHeader(back, path("fail.mor")), HEL_ERR_SHORTWRITE);
    plat_FailEveryNthWrite(0);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
  // A data type the format has no coding for.
  RastHeaderObject* h = headerOf(F::MorluExtended, 800, 100, 400);
  // This type has coding 4 in version 1 but none in the extended form, and the answer is the same
  // status as for a short write.
  setDataType(h, T::G4MonoLsb);
  EXPECT_EQ(writeHeader(h, path("no.mor")), HEL_ERR_SHORTWRITE);
  HEL_FreeHeader(h);
}

TEST_F(MorluTest, OriginalWithAndWithoutALineTable) {
  const std::vector<uint8_t> file = morluOriginal(300, 216, true);
  writeBytes(path("o.mor"), file);
  EXPECT_EQ(determine(path("o.mor")), code(F::MorluOriginal));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("o.mor"), &h), 0);
  EXPECT_EQ(dataTypeOf(h), T::Morlu);
  EXPECT_EQ(h->info.width, 1728);
  EXPECT_EQ(h->info.height, 300);
  // With a line table every line becomes a strip of its own, hence 300 strips of one line.
  EXPECT_EQ(h->info.tileLength, 1);
  EXPECT_EQ(h->info.stripCount, 300);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->info.stripOffsets[0], 128u);
  EXPECT_EQ(h->info.stripOffsets[299], 128u + 5 * 299);
  EXPECT_EQ(h->info.stripByteCounts[299], 5u);
  // The line table (301 entries) makes the raw header longer than the row's
  // 128 bytes; it is kept whole.
  ASSERT_EQ(h->rawLength, 128 + 4 * 301);
  EXPECT_EQ(std::vector<uint8_t>(h->rawHeader + 128, h->rawHeader + h->rawLength),
            std::vector<uint8_t>(file.end() - 4 * 301, file.end()));
  // The writer writes the 128 header bytes and leaves the offsets in the
  // table's form, one past the last line added.
  ASSERT_EQ(writeHeader(h, path("back.mor")), 0);
  EXPECT_EQ(readBytes(path("back.mor")), std::vector<uint8_t>(file.begin(), file.begin() + 128));
  const uint32_t last = 128 + 5 * 300 + 128;
  const uint8_t e[4] = {static_cast<uint8_t>(last >> 7), static_cast<uint8_t>(last >> 15),
                        static_cast<uint8_t>(last & 127), 0};
  uint32_t form;
  // The bytes are copied into a number because the array holds the table's bytes as they lie in
  // memory, whatever the machine's byte order.
  std::memcpy(&form, e, 4);
  EXPECT_EQ(h->info.stripOffsets[300], form);
  HEL_FreeHeader(h);

  writeBytes(path("n.mor"), morluOriginal(300, 216, false));
  ASSERT_EQ(readHeader(path("n.mor"), &h), 0);
  EXPECT_EQ(h->info.stripCount, 1);
  EXPECT_EQ(h->info.tileLength, 300);
  EXPECT_EQ(h->info.stripOffsets[0], 128u);
  EXPECT_EQ(h->rawLength, 128);
  HEL_FreeHeader(h);
}

TEST_F(MorluTest, TablesPastTheFileAreRefused) {
  std::vector<uint8_t> file = morluOriginal(300, 216, true);
  file.resize(file.size() - 4);
  writeBytes(path("cut.mor"), file);
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(path("cut.mor"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  std::vector<uint8_t> strips = morluStrips(Strips{});
  // One missing byte is enough for the strip table to be refused.
  strips.resize(strips.size() - 1);
  writeBytes(path("cut2.mor"), strips);
  EXPECT_EQ(readHeader(path("cut2.mor"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  // More than 16000 lines with a line table.
  std::vector<uint8_t> many = morluOriginal(10, 216, true);
  // Only the line count is raised; the table still has 11 entries. The status is -1 here and not
  // HEL_ERR_READ.
  bo::putU16(many.data() + 4, 16001);
  writeBytes(path("many.mor"), many);
  EXPECT_EQ(readerStatus(path("many.mor"), F::MorluOriginal, &h), -1);
  HEL_FreeHeader(h);
}
