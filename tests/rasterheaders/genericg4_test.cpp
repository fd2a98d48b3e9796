// Generic G4 files: a header of no known layout described in the preferences,
// then Group 4 data written bare by ImageMagick.
#include "faxscan_fixture.h"

namespace {

using F = HeaderFormatId;
using T = RasterDataType;

// Each test describes its own header layout through define, then checks recognition and reading
// against files made of junk bytes and Group 4 data. Without a call of define the format stays
// unregistered, because the fixture's set-up clears the definitions.
class GenericG4Test : public FaxScanTest {
 protected:
  // Registers the format with these definitions (resolution, header size,
  // width, lines, largest width).
  void define(std::vector<GenericG4Entry> defs) {
    defs_ = std::move(defs);
    // Definitions are taken up when the library opens, and set-up has already opened it with none.
    // It has to be closed and opened again for the new ones to count.
    HEL_CloseHeaderLib();
    file_->genericG4 = defs_.data();
    file_->genericG4Count = static_cast<int32_t>(defs_.size());
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  }
  // Bytes no format claims, standing for a header of unknown layout.
  static std::vector<uint8_t> junk(size_t n) {
    std::vector<uint8_t> b(n);
    // The factor 37 is odd, so the bytes run through all 256 values before repeating: 11, 48, 85
    // and so on. The result depends on n alone, which lets a test compare a written header with a
    // fresh junk(128).
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>((k * 37 + 11) & 0xFF);
    return b;
  }
  static std::vector<uint8_t> reversedBits(std::vector<uint8_t> b) {
    for (uint8_t& v : b) {
      uint8_t r = 0;
      // Bit k moves to bit 7 - k, so 0x01 becomes 0x80 and 0xB0 becomes 0x0D. Applied to
      // ImageMagick's output it yields the same data with the least significant bit first.
      for (int k = 0; k < 8; ++k) r = static_cast<uint8_t>(r | (((v >> k) & 1) << (7 - k)));
      v = r;
    }
    return b;
  }

  // The preferences hold just a pointer into this vector. As a member it outlives TearDown, which
  // puts the saved pointer back before the vector is destroyed.
  std::vector<GenericG4Entry> defs_;
};

TEST_F(GenericG4Test, NotRegisteredWithoutDefinitions) {
  FAXSCAN_REQUIRE_TOOLS();
  EXPECT_EQ(findForm(F::GenericG4), nullptr);
  writeBytes(path("t.g4"), joined(junk(128), body("GROUP4", 1728, 2200)));
  EXPECT_NE(determine(path("t.g4")), code(F::GenericG4));
}

TEST_F(GenericG4Test, DescribedHeaderAndSizeMatchAndRead) {
  FAXSCAN_REQUIRE_TOOLS();
  // A largest width of 0 asks for exactly the given width. The one resolution serves both
  // directions, as the two checks for 200 below show.
  define({{{200, 128, 1728, 2200, 0}}});
  const std::vector<uint8_t> file = joined(junk(128), body("GROUP4", 1728, 2200));
  writeBytes(path("t.g4"), file);
  EXPECT_EQ(determine(path("t.g4")), code(F::GenericG4));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.g4"), &h), 0);
  EXPECT_EQ(formatOf(h), F::GenericG4);
  EXPECT_EQ(dataTypeOf(h), T::G4MonoMsb);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->info.yResolution, 200);
  EXPECT_EQ(h->info.width, 1728);
  EXPECT_EQ(h->info.paddedWidth, 1728);
  EXPECT_EQ(h->info.tileWidth, 1728);
  EXPECT_EQ(h->info.height, 2200);
  EXPECT_EQ(h->info.paddedLength, 2200);
  EXPECT_EQ(h->info.tileLength, 2200);
  EXPECT_EQ(h->info.stripCount, 0);
  ASSERT_EQ(h->rawLength, 128);
  // The writer gives the raw header back unchanged.
  ASSERT_EQ(writeHeader(h, path("back.g4")), 0);
  EXPECT_EQ(readBytes(path("back.g4")), junk(128));
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(writeHeader(h, path("fail.g4")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
  HEL_FreeHeader(h);
}

TEST_F(GenericG4Test, OtherSizesAndHeadersDoNotMatch) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> g4 = body("GROUP4", 1728, 2200);
  struct Case {
    const char* what;
    GenericG4Entry def;
  };
  // Each definition departs in one value from 200, 128, 1728, 2200, 0, which matches this file.
  // With a header size of 100, for example, decoding would start 28 bytes too early, inside the
  // junk.
  const Case cases[] = {
      {"another width", {{200, 128, 1600, 2200, 0}}},
      {"another header size", {{200, 100, 1728, 2200, 0}}},
      {"a header past the probe", {{200, 60000, 1728, 2200, 0}}},
      {"no lines", {{200, 128, 1728, 0, 0}}},
      {"a negative header size", {{200, -5, 1728, 2200, 0}}},
  };
  for (const Case& c : cases) {
    define({c.def});
    writeBytes(path("t.g4"), joined(junk(128), g4));
    EXPECT_EQ(determine(path("t.g4")), 0) << c.what;
  }
}

TEST_F(GenericG4Test, WidthRangeScansBothBitOrders) {
  FAXSCAN_REQUIRE_TOOLS();
  const std::vector<uint8_t> msb = body("GROUP4", 2050, 3000);
  struct Case {
    const char* what;
    GenericG4Entry def;
    std::vector<uint8_t> file;
    int format;
    T type;
  };
  // The data is 2050 wide. The range 2000 to 2100 finds it in either bit order, but a single width
  // is tried with the most significant bit first only, so the reversed data fails even at exactly
  // 2050. The range ending at 2040 stops 10 short.
  const Case cases[] = {
      {"first bit most significant", {{300, 0, 2000, 3000, 2100}}, msb, code(F::GenericG4), T::G4MonoMsb},
      {"first bit least significant", {{300, 0, 2000, 3000, 2100}}, reversedBits(msb), code(F::GenericG4),
       T::G4MonoLsb},
      {"least significant first, one width", {{300, 0, 2050, 3000, 0}}, reversedBits(msb), 0, T::None},
      {"a range below the width", {{300, 0, 2000, 3000, 2040}}, msb, 0, T::None},
  };
  for (const Case& c : cases) {
    define({c.def});
    writeBytes(path("t.g4"), c.file);
    ASSERT_EQ(determine(path("t.g4")), c.format) << c.what;
    if (c.format == 0) continue;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.g4"), &h), 0) << c.what;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.what;
    EXPECT_EQ(h->info.width, 2050) << c.what;
    EXPECT_EQ(h->info.height, 3000) << c.what;
    EXPECT_EQ(h->info.xResolution, 300) << c.what;
    EXPECT_EQ(h->rawLength, 0) << c.what;
    HEL_FreeHeader(h);
  }
}

TEST_F(GenericG4Test, WidthScanEndsAtTheLargestWidth) {
  FAXSCAN_REQUIRE_TOOLS();
  // Ranges reaching the top of 16-bit widths and beyond end there, over
  // data that is no Group 4 at any width.
  for (int32_t top : {65535, 70000, INT32_MAX}) {
    // From 65530 the scan has at most six widths to try, up to 65535. A 16-bit counter would wrap
    // to 0 after that, and a 32-bit one compared with INT32_MAX inclusively would have no end.
    define({{{200, 0, 65530, 40, top}}});
    writeBytes(path("t.g4"), junk(8192));
    EXPECT_EQ(determine(path("t.g4")), 0) << top;
  }
}

TEST_F(GenericG4Test, ReadingWithoutAMatchFails) {
  FAXSCAN_REQUIRE_TOOLS();
  define({{{200, 128, 1728, 2200, 0}}});
  const std::vector<uint8_t> g4 = body("GROUP4", 1728, 2200);
  writeBytes(path("other.g4"), joined(junk(100), g4));
  EXPECT_EQ(determine(path("other.g4")), 0);
  RastHeaderObject* h = nullptr;
  // Calling the reader directly skips recognition, so this shows that the reader checks the data
  // against the definitions itself. The junk is 28 bytes shorter than the definition says.
  EXPECT_EQ(readerStatus(path("other.g4"), F::GenericG4, &h), HEL_ERR_VALUE);
  HEL_FreeHeader(h);
  // A match, then the read through the format's own reader.
  writeBytes(path("t.g4"), joined(junk(128), g4));
  EXPECT_EQ(determine(path("t.g4")), code(F::GenericG4));
  ASSERT_EQ(readerStatus(path("t.g4"), F::GenericG4, &h), 0);
  EXPECT_EQ(dataTypeOf(h), T::G4MonoMsb);
  HEL_FreeHeader(h);
}

}  // namespace
