// The raster header object: allocation defaults, the layout of strips and
// tiles per data type, the conversion into other formats, and the display
// parameters taken from a header.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
// Format ids that no format has.
constexpr F kUnregistered = static_cast<F>(3);
constexpr F kBeyondTheTable = static_cast<F>(99);

// The padded size equals the true size here; tests that need them to differ change it afterwards.
// The type is just stored, so strips and tiles are not laid out until setHeaderData runs.
RastHeaderObject* tiffHeader(int32_t width, int32_t height, RasterDataType type) {
  RastHeaderObject* h = HEL_AllocateHeader();
  setFormat(h, F::TiffLsb);
  h->info.width = h->info.paddedWidth = width;
  h->info.height = h->info.paddedLength = height;
  setDataType(h, type);
  return h;
}

}  // namespace

TEST_F(HelTest, AllocatedHeaderDefaults) {
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OBJ_GetClass(h), OBJCLASS_RAST_HEADER);
  RastHeaderInfo* i = HEL_QueryUsefulInfo(h);
  EXPECT_EQ(formatOf(h), F::None);
  EXPECT_EQ(i->pageNumber, -1);
  ASSERT_NE(HEL_QueryPalette(h), nullptr);
  EXPECT_EQ(HEL_QueryPalette(h)->bitsPerPixel, 1);
  EXPECT_NE(i->stripOffsets, nullptr);
  EXPECT_EQ(HEL_QueryPreviewType(h), 0);
  EXPECT_EQ(HEL_SetPreviewType(h, 1), 0);
  EXPECT_EQ(HEL_QueryPreviewType(h), 1);
  // The answer is the address of the rawHeader field, not the pointer held in it, so a caller can
  // replace the buffer through it.
  EXPECT_EQ(HEL_QueryHeaderData(h), &h->rawHeader);
  EXPECT_EQ(HEL_QueryNext(nullptr), nullptr);
  EXPECT_EQ(HEL_QueryUsefulInfo(nullptr), nullptr);
  // A chain of pages is released with its first page.
  RastHeaderObject* second = HEL_AllocateHeader();
  RastHeaderObject* third = HEL_AllocateHeader();
  EXPECT_EQ(HEL_SetNext(h, second), nullptr);
  HEL_SetNext(second, third);
  // The preview hangs on the second page, so the single HEL_FreeHeader below has to reach it
  // through the chain. Freeing the linked headers one by one as well would release them twice.
  second->preview = HEL_AllocateHeader();
  EXPECT_EQ(HEL_QueryNext(h), second);
  EXPECT_EQ(HEL_FreeHeader(h), 0);
}

TEST_F(HelTest, StripLayoutOfTiffHeaders) {
  RastHeaderObject* h = tiffHeader(1728, 1000, T::RawMsb);
  // Strip counts round up: 1000 rows in strips of 64 give 15.6, so 16, and in strips of 16 give
  // 62.5, so 63. The last strip is then shorter than the others.
  EXPECT_EQ(setHeaderData(h, T::G4StripsMsb), 0);
  EXPECT_EQ(h->info.tileLength, 64);
  EXPECT_EQ(h->info.stripCount, 16);
  EXPECT_EQ(setHeaderData(h, T::G4StripsMsb), 0);
  EXPECT_EQ(h->info.tileLength, 64);
  EXPECT_EQ(setHeaderData(h, T::PackBitsStrips), 0);
  EXPECT_EQ(h->info.tileLength, 16);
  EXPECT_EQ(h->info.stripCount, 63);
  EXPECT_EQ(h->info.tileWidth, 1728);
  EXPECT_EQ(setHeaderData(h, T::RawStrips), 0);
  EXPECT_EQ(h->info.tileLength, 8);
  // A configured value wins unless the type stays with at most 128 rows.
  file_->tiffRowsPerStrip = 100;
  // The type changes from RawStrips here, so the configured 100 rows apply and 1000 rows make
  // exactly 10 strips.
  EXPECT_EQ(setHeaderData(h, T::G4StripsLsb), 0);
  EXPECT_EQ(h->info.tileLength, 100);
  EXPECT_EQ(h->info.stripCount, 10);
  // One strip.
  EXPECT_EQ(setHeaderData(h, T::G4MonoMsb), 0);
  EXPECT_EQ(h->info.stripCount, 1);
  EXPECT_EQ(h->info.tileLength, 1000);
  // A type TIFF cannot take.
  EXPECT_EQ(setHeaderData(h, T::Pcx), -1);
  EXPECT_EQ(dataTypeOf(h), T::Pcx);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, TileLayoutOfTiffHeaders) {
  RastHeaderObject* h = tiffHeader(5000, 7000, T::G4MonoMsb);
  // Tiles round up in both directions: 5000 / 512 gives 10 across and 7000 / 512 gives 14 down, so
  // 140.
  EXPECT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
  EXPECT_EQ(h->info.tileWidth, 512);
  EXPECT_EQ(h->info.stripCount, 140);
  // Asking for the same tiled type again keeps a tile size already set, and just the count is
  // worked out anew: 20 across and 28 down.
  h->info.tileWidth = h->info.tileLength = 256;
  EXPECT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
  EXPECT_EQ(h->info.tileWidth, 256);
  EXPECT_EQ(h->info.stripCount, 20 * 28);
  RastHeaderObject* c = tiffHeader(1000, 1000, T::RawMsb);
  // The header owns its palette, so the one bit palette from the allocation is freed before the
  // larger one takes its place. With 256 colours raw tiles come out at 128 x 128, which makes 8 x
  // 8 tiles for 1000 x 1000 pixels.
  QEL_CLOR_Free(c->info.palette);
  c->info.palette = QEL_CLOR_Alloc(256);
  EXPECT_EQ(setHeaderData(c, T::RawTiles), 0);
  EXPECT_EQ(c->info.tileWidth, 128);
  EXPECT_EQ(c->info.stripCount, 64);
  HEL_FreeHeader(h);
  HEL_FreeHeader(c);
}

TEST_F(HelTest, TooManyStripsAreRefusedWithMessage1135) {
  // One row per strip turns 16001 rows into 16001 strips, one more than the limit of 16000. The
  // stored count must stay within that limit even though the call fails.
  RastHeaderObject* h = tiffHeader(1728, 16001, T::RawMsb);
  file_->tiffRowsPerStrip = 1;
  int boxes = plat_MessageBoxCount();
  EXPECT_EQ(setHeaderData(h, T::RawStrips), -1);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Das Bild ist zu groß für dieses Dateiformat.");
  EXPECT_LE(h->info.stripCount, 16000);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, LayoutOfOtherFormats) {
  // One header passes through all the formats below, so the order of the steps matters: each
  // starts with the type and layout that the one before left.
  RastHeaderObject* h = tiffHeader(1728, 2200, T::G4MonoMsb);
  setFormat(h, F::CalsType1);
  EXPECT_EQ(setHeaderData(h, T::G4TilesMsb), -1);
  EXPECT_EQ(dataTypeOf(h), T::G4TilesMsb);
  setFormat(h, F::FileNet);
  // FileNet puts its own tiled type in place of the refused one and still lays out the tiles: 1728
  // / 1024 rounds up to 2 and 2200 / 1024 to 3.
  EXPECT_EQ(setHeaderData(h, T::RawMsb), -1);
  EXPECT_EQ(dataTypeOf(h), T::FileNetTiled);
  EXPECT_EQ(h->info.tileWidth, 1024);
  EXPECT_EQ(h->info.stripCount, 2 * 3);
  setFormat(h, F::CalsType2);
  EXPECT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
  EXPECT_EQ(h->info.stripCount, 4 * 5);
  setFormat(h, F::LaserView);
  // The type checked next is the one left by the CalsType2 step, which shows that this format
  // keeps the old type on refusal, unlike CalsType1 above.
  EXPECT_EQ(setHeaderData(h, T::PackBits), -1);
  EXPECT_EQ(dataTypeOf(h), T::G4TilesMsb);  // refused types are not taken
  setFormat(h, kBeyondTheTable);
  EXPECT_EQ(setHeaderData(h, T::RawMsb), -1);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, ConvertingAndCopyingHeaders) {
  RastHeaderObject* t = tiffHeader(1728, 2200, T::G4MonoMsb);
  const char text[] = "drawing 42";
  t->info.description = static_cast<char*>(RMM_Calloc(1, sizeof text));
  std::memcpy(t->info.description, text, sizeof text);
  // A non-zero fill makes a leftover visible: converting from TIFF to CALS must clear this area,
  // since its contents have a meaning only within a format family.
  std::memset(t->info.formatArea, 7, sizeof t->info.formatArea);
  RastHeaderObject* c = HEL_AllocateHeader();
  EXPECT_EQ(copyHeader(t, c, F::CalsType1), 0);
  EXPECT_EQ(formatOf(c), F::CalsType1);
  EXPECT_EQ(c->rawLength, 2048);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->rawHeader), 14), "srcdocid: NONE");
  EXPECT_EQ(c->info.width, 1728);
  EXPECT_STREQ(c->info.description, "drawing 42");
  // The text is duplicated and not shared. Each header releases its own, and both are freed at the
  // end of the test.
  EXPECT_NE(c->info.description, t->info.description);
  EXPECT_EQ(c->info.formatArea[0], 0);
  EXPECT_EQ(c->info.bandData, nullptr);
  // Between CALS formats the source document id record travels along.
  std::memcpy(c->info.formatArea, "srcdocid: X", 11);
  RastHeaderObject* c2 = HEL_AllocateHeader();
  EXPECT_EQ(copyHeader(c, c2, F::CalsType2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c2->info.formatArea), 11), "srcdocid: X");
  // A plain copy keeps the raw header.
  RastHeaderObject* c3 = HEL_AllocateHeader();
  EXPECT_EQ(copyHeader(c2, c3, F::CalsType2), 0);
  EXPECT_EQ(c3->rawLength, 2048);
  EXPECT_EQ(std::memcmp(c3->rawHeader, c2->rawHeader, 2048), 0);
  EXPECT_EQ(copyHeader(t, c3, kUnregistered), HEL_NOT_RECOGNISED);
  // A new header of an unregistered format answers that and keeps format 0.
  EXPECT_EQ(newHeader(c3, kUnregistered), HEL_NOT_RECOGNISED);
  EXPECT_EQ(formatOf(c3), F::None);
  // Renewing a header in place gives it the raw header of the new format, 8 bytes for TIFF, but
  // leaves the description alone.
  EXPECT_EQ(newHeader(t, F::TiffLsbWrite), 0);
  EXPECT_EQ(formatOf(t), F::TiffLsbWrite);
  EXPECT_EQ(t->rawLength, 8);
  EXPECT_STREQ(t->info.description, "drawing 42");
  for (RastHeaderObject* h : {t, c, c2, c3}) HEL_FreeHeader(h);
}

TEST_F(HelTest, DisplayParametersFromHeader) {
  RastHeaderObject* h = HEL_AllocateHeader();
  DisplayBlock d{};
  // Starting from 2 shows that the rotation of 3 was set by the call and is no leftover. Likewise
  // the block is zeroed, so the scale of 1 must come from the call.
  d.dspRotation = 2;
  h->info.rotation = -90;
  h->info.mirror = 1;
  HEL_HdrToElem(h, &d);
  EXPECT_EQ(d.dspRotation, 3);
  EXPECT_EQ(d.dspMirror, 4);
  EXPECT_FLOAT_EQ(d.dspScale, 1.0f);
  // 45 degrees is no quarter turn, so dspRotation keeps its 3 from the first call, while the
  // mirror value is written again and drops to 0.
  h->info.rotation = 45;
  h->info.mirror = 0;
  HEL_HdrToElem(h, &d);
  EXPECT_EQ(d.dspRotation, 3);
  EXPECT_EQ(d.dspMirror, 0);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, LayoutOfEveryKindOfFormatRow) {
  // A 1000 x 700 image (padded to 1024 x 704) of data type 9, set to a type
  // by the format's rule: status, resulting type, tiles and count.
  struct Case {
    HeaderFormatId format;
    RasterDataType asked;
    int32_t status;
    RasterDataType type;
    int32_t tileWidth, tileLength, count;  // -1: not laid out
  };
  // A refused type may be stored as asked (MorluV1 with Pcx) or replaced by one the format takes
  // (Xionics gets G4MonoLsb), and a layout can follow even then. Counts round up: Hitachi's 400 x
  // 320 tiles need 3 across 1024 and 3 down 704.
  const Case cases[] = {
      {F::Intergraph, T::IntergraphRle9, 0, T::IntergraphRle9, -1, -1, -1},
      {F::GemImg, T::RawMsb, -1, T::Gem, -1, -1, -1},
      {F::MorluOriginal, T::RawStrips, 0, T::RawStrips, 1024, 1, 700},
      {F::MorluExtended, T::RawMsb, 0, T::RawMsb, 1024, 704, 1},
      {F::MorluExtended, T::Morlu, 0, T::Morlu, 1024, 8, 88},
      {F::MorluV1, T::Pcx, -1, T::Pcx, 1024, 8, 88},
      {F::Hitachi, T::HitachiRleTiled, 0, T::HitachiRleTiled, 400, 320, 3 * 3},
      {F::Photomatrix, T::RawMsb, -1, T::RawMsb, -1, -1, -1},
      {F::Photomatrix, T::G4MonoLsb, 0, T::G4MonoLsb, 1024, 704, 1},
      {F::SunRaster, T::SunRle, 0, T::SunRle, 1024, 704, 1},
      {F::Xionics, T::G4MonoMsb, -1, T::G4MonoLsb, -1, -1, -1},
      {F::Jfif, T::Jpeg, 0, T::Jpeg, -1, -1, -1},
      {F::Zgf, T::G3TwoDLsb, 0, T::G3TwoDLsb, -1, -1, -1},
      {F::Cim, T::Cim, -1, T::RawMsb, -1, -1, -1},
      {F::Rlc2, T::Rlc, 0, T::Rlc, -1, -1, -1},
      {F::AiimCalsType2, T::RawMsb, -1, T::G4TilesMsb, 512, 512, 2 * 2},
      {F::FileNetBanded, T::FileNetTiled, 0, T::FileNetTiled, 1024, 1024, 1},
  };
  for (const Case& c : cases) {
    RastHeaderObject* h = tiffHeader(1000, 700, T::RawMsb);
    // Padded and true sizes differ so that the cases tell them apart. MorluOriginal counts 700
    // strips from the true height, while single strips are 704 rows long, the padded length.
    h->info.paddedWidth = 1024;
    h->info.paddedLength = 704;
    setFormat(h, c.format);
    SCOPED_TRACE(code(c.format));
    EXPECT_EQ(setHeaderData(h, c.asked), c.status);
    EXPECT_EQ(dataTypeOf(h), c.type);
    if (c.count >= 0) {
      EXPECT_EQ(h->info.tileWidth, c.tileWidth);
      EXPECT_EQ(h->info.tileLength, c.tileLength);
      EXPECT_EQ(h->info.stripCount, c.count);
    } else {
      // Every case starts with a newly allocated header, so a count of 0 means that the format's
      // rule did not touch the strips.
      EXPECT_EQ(h->info.stripCount, 0);
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(HelTest, LayoutStepsSetTheFieldsTheirFormatsDerive) {
  RastHeaderObject* h = tiffHeader(1000, 700, T::RawMsb);
  setFormat(h, F::Intergraph);
  EXPECT_EQ(setHeaderData(h, T::IntergraphRle9), 0);
  int32_t area;
  std::memcpy(&area, h->info.formatArea, 4);
  EXPECT_EQ(area, 1);
  setFormat(h, F::GemImg);
  EXPECT_EQ(setHeaderData(h, T::Gem), 0);
  std::memcpy(&area, h->info.formatArea, 4);
  // This is the length of a line in bytes: 1000 pixels at one bit each make 125. PCX below rounds
  // the same line up to an even 126.
  EXPECT_EQ(area, 125);
  // PCX lines of a bilevel image are whole 16-bit words.
  setFormat(h, F::Pcx);
  EXPECT_EQ(setHeaderData(h, T::Pcx), 0);
  EXPECT_EQ(h->info.bytesPerLine, 126);
  // MORLU's first format has one spare array entry.
  setFormat(h, F::MorluOriginal);
  // The padded length stays at 700, so the 3 strips counted below can come from the true height
  // alone. Their indices run from 0 to 2, which makes the write to index 3 use the spare entry.
  h->info.height = 3;
  EXPECT_EQ(setHeaderData(h, T::RawMsb), 0);
  EXPECT_EQ(h->info.stripCount, 3);
  h->info.stripOffsets[3] = 1;  // within the arrays
  // RLC's second format starts with a zero byte count.
  h->info.stripByteCounts[0] = 9;
  setFormat(h, F::Rlc2);
  EXPECT_EQ(setHeaderData(h, T::Rlc), 0);
  EXPECT_EQ(h->info.stripByteCounts[0], 0u);
  HEL_FreeHeader(h);
}
