// The raster header object: allocation defaults, the layout of strips and
// tiles per data type, the conversion into other formats, and the display
// parameters taken from a header.
#include "hel_fixture.h"

namespace {

RastHeaderObject* tiffHeader(int32_t width, int32_t height, int32_t type) {
  RastHeaderObject* h = HEL_AllocateHeader();
  h->info.formatId = 1;
  h->info.width = h->info.paddedWidth = width;
  h->info.height = h->info.paddedLength = height;
  h->info.dataType = type;
  return h;
}

}  // namespace

TEST_F(HelTest, AllocatedHeaderDefaults) {
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OBJ_GetClass(h), OBJCLASS_RAST_HEADER);
  RastHeaderInfo* i = HEL_QueryUsefulInfo(h);
  EXPECT_EQ(i->formatId, 0);
  EXPECT_EQ(i->pageNumber, -1);
  ASSERT_NE(HEL_QueryPalette(h), nullptr);
  EXPECT_EQ(HEL_QueryPalette(h)->bitsPerPixel, 1);
  EXPECT_NE(i->stripOffsets, nullptr);
  EXPECT_EQ(HEL_QueryPreviewType(h), 0);
  EXPECT_EQ(HEL_SetPreviewType(h, 1), 0);
  EXPECT_EQ(HEL_QueryPreviewType(h), 1);
  EXPECT_EQ(HEL_QueryHeaderData(h), &h->rawHeader);
  EXPECT_EQ(HEL_QueryNext(nullptr), nullptr);
  EXPECT_EQ(HEL_QueryUsefulInfo(nullptr), nullptr);
  // A chain of pages is released with its first page.
  RastHeaderObject* second = HEL_AllocateHeader();
  RastHeaderObject* third = HEL_AllocateHeader();
  EXPECT_EQ(HEL_SetNext(h, second), nullptr);
  HEL_SetNext(second, third);
  second->preview = HEL_AllocateHeader();
  EXPECT_EQ(HEL_QueryNext(h), second);
  EXPECT_EQ(HEL_FreeHeader(h), 0);
}

TEST_F(HelTest, StripLayoutOfTiffHeaders) {
  RastHeaderObject* h = tiffHeader(1728, 1000, 9);
  EXPECT_EQ(HEL_SetHeaderData(h, 20), 0);
  EXPECT_EQ(h->info.tileLength, 64);
  EXPECT_EQ(h->info.stripCount, 16);
  EXPECT_EQ(HEL_SetHeaderData(h, 20), 0);
  EXPECT_EQ(h->info.tileLength, 64);
  EXPECT_EQ(HEL_SetHeaderData(h, 24), 0);
  EXPECT_EQ(h->info.tileLength, 16);
  EXPECT_EQ(h->info.stripCount, 63);
  EXPECT_EQ(h->info.tileWidth, 1728);
  EXPECT_EQ(HEL_SetHeaderData(h, 26), 0);
  EXPECT_EQ(h->info.tileLength, 8);
  // A configured value wins unless the type stays with at most 128 rows.
  file_->tiffRowsPerStrip = 100;
  EXPECT_EQ(HEL_SetHeaderData(h, 19), 0);
  EXPECT_EQ(h->info.tileLength, 100);
  EXPECT_EQ(h->info.stripCount, 10);
  // One strip.
  EXPECT_EQ(HEL_SetHeaderData(h, 2), 0);
  EXPECT_EQ(h->info.stripCount, 1);
  EXPECT_EQ(h->info.tileLength, 1000);
  // A type TIFF cannot take.
  EXPECT_EQ(HEL_SetHeaderData(h, 6), -1);
  EXPECT_EQ(h->info.dataType, 6);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, TileLayoutOfTiffHeaders) {
  RastHeaderObject* h = tiffHeader(5000, 7000, 2);
  EXPECT_EQ(HEL_SetHeaderData(h, 22), 0);
  EXPECT_EQ(h->info.tileWidth, 512);
  EXPECT_EQ(h->info.stripCount, 140);
  h->info.tileWidth = h->info.tileLength = 256;
  EXPECT_EQ(HEL_SetHeaderData(h, 22), 0);
  EXPECT_EQ(h->info.tileWidth, 256);
  EXPECT_EQ(h->info.stripCount, 20 * 28);
  RastHeaderObject* c = tiffHeader(1000, 1000, 9);
  QEL_CLOR_Free(c->info.palette);
  c->info.palette = QEL_CLOR_Alloc(256);
  EXPECT_EQ(HEL_SetHeaderData(c, 25), 0);
  EXPECT_EQ(c->info.tileWidth, 128);
  EXPECT_EQ(c->info.stripCount, 64);
  HEL_FreeHeader(h);
  HEL_FreeHeader(c);
}

TEST_F(HelTest, TooManyStripsAreRefusedWithMessage1135) {
  RastHeaderObject* h = tiffHeader(1728, 16001, 9);
  file_->tiffRowsPerStrip = 1;
  int boxes = plat_MessageBoxCount();
  EXPECT_EQ(HEL_SetHeaderData(h, 26), -1);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Das Bild ist zu groß für dieses Dateiformat.");
  EXPECT_LE(h->info.stripCount, 16000);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, LayoutOfOtherFormats) {
  RastHeaderObject* h = tiffHeader(1728, 2200, 2);
  h->info.formatId = 2;
  EXPECT_EQ(HEL_SetHeaderData(h, 22), -1);
  EXPECT_EQ(h->info.dataType, 22);
  h->info.formatId = 7;
  EXPECT_EQ(HEL_SetHeaderData(h, 9), -1);
  EXPECT_EQ(h->info.dataType, 5);
  EXPECT_EQ(h->info.tileWidth, 1024);
  EXPECT_EQ(h->info.stripCount, 2 * 3);
  h->info.formatId = 13;
  EXPECT_EQ(HEL_SetHeaderData(h, 22), 0);
  EXPECT_EQ(h->info.stripCount, 4 * 5);
  h->info.formatId = 37;
  EXPECT_EQ(HEL_SetHeaderData(h, 10), -1);
  EXPECT_EQ(h->info.dataType, 22);  // refused types are not taken
  h->info.formatId = 99;
  EXPECT_EQ(HEL_SetHeaderData(h, 9), -1);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, ConvertingAndCopyingHeaders) {
  RastHeaderObject* t = tiffHeader(1728, 2200, 2);
  const char text[] = "drawing 42";
  t->info.description = static_cast<char*>(RMM_Calloc(1, sizeof text));
  std::memcpy(t->info.description, text, sizeof text);
  std::memset(t->info.formatArea, 7, sizeof t->info.formatArea);
  RastHeaderObject* c = HEL_AllocateHeader();
  EXPECT_EQ(HEL_CopyHeader(t, c, 2), 0);
  EXPECT_EQ(c->info.formatId, 2);
  EXPECT_EQ(c->rawLength, 2048);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->rawHeader), 14), "srcdocid: NONE");
  EXPECT_EQ(c->info.width, 1728);
  EXPECT_STREQ(c->info.description, "drawing 42");
  EXPECT_NE(c->info.description, t->info.description);
  EXPECT_EQ(c->info.formatArea[0], 0);
  EXPECT_EQ(c->info.bandData, nullptr);
  // Between CALS formats the source document id record travels along.
  std::memcpy(c->info.formatArea, "srcdocid: X", 11);
  RastHeaderObject* c2 = HEL_AllocateHeader();
  EXPECT_EQ(HEL_CopyHeader(c, c2, 13), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c2->info.formatArea), 11), "srcdocid: X");
  // A plain copy keeps the raw header.
  RastHeaderObject* c3 = HEL_AllocateHeader();
  EXPECT_EQ(HEL_CopyHeader(c2, c3, 13), 0);
  EXPECT_EQ(c3->rawLength, 2048);
  EXPECT_EQ(std::memcmp(c3->rawHeader, c2->rawHeader, 2048), 0);
  EXPECT_EQ(HEL_CopyHeader(t, c3, 3), HEL_NOT_RECOGNISED);
  // A new header of an unregistered format answers that and keeps format 0.
  EXPECT_EQ(HEL_NewHeader(c3, 3), HEL_NOT_RECOGNISED);
  EXPECT_EQ(c3->info.formatId, 0);
  EXPECT_EQ(HEL_NewHeader(t, 48), 0);
  EXPECT_EQ(t->info.formatId, 48);
  EXPECT_EQ(t->rawLength, 8);
  EXPECT_STREQ(t->info.description, "drawing 42");
  for (RastHeaderObject* h : {t, c, c2, c3}) HEL_FreeHeader(h);
}

TEST_F(HelTest, DisplayParametersFromHeader) {
  RastHeaderObject* h = HEL_AllocateHeader();
  DisplayBlock d{};
  d.dspRotation = 2;
  h->info.rotation = -90;
  h->info.mirror = 1;
  HEL_HdrToElem(h, &d);
  EXPECT_EQ(d.dspRotation, 3);
  EXPECT_EQ(d.dspMirror, 4);
  EXPECT_FLOAT_EQ(d.dspScale, 1.0f);
  h->info.rotation = 45;
  h->info.mirror = 0;
  HEL_HdrToElem(h, &d);
  EXPECT_EQ(d.dspRotation, 3);
  EXPECT_EQ(d.dspMirror, 0);
  HEL_FreeHeader(h);
}
