// The format registry and the recogniser chain: the fixed order of
// registration, the trial order, generic G4 registered only when configured,
// recognition of empty and short files, the stream position, header writing
// without a format or without a writer, names and the attribute matrix.
#include "hel_fixture.h"

namespace {

// Ids in the order of registration (generic G4 absent).
const std::vector<int32_t> kRegistered = {
    49, 43, 45, 42, 7, 11, 38, 31, 5, 52, 54, 50, 40, 6, -1, 15, 24, 35, 37, 16, 39, 22, 23, 14, 28,
    29, 9, 27, 4, 12, 18, 10, 34, 21, 20, 19, 48, 55, 13, 25, 32, 46, 26, 51, 30, 44, 2, 17, 1, 53};

std::vector<int32_t> listIds() {
  std::vector<int32_t> ids;
  for (HeaderFormat* f = hel_GetFirstForm(); f; f = f->next) ids.push_back(f->formatId);
  return ids;
}

}  // namespace

TEST_F(HelTest, FormatListRunsFromLastRegisteredToFirst) {
  std::vector<int32_t> expected(kRegistered.rbegin(), kRegistered.rend());
  EXPECT_EQ(listIds(), expected);
  EXPECT_EQ(hel_FindForm(41), nullptr);
  EXPECT_EQ(hel_GetLargestProbe(), 5000);
  HeaderFormat* tiff = hel_FindForm(1);
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(tiff->nameMessage, 1141u);
  EXPECT_EQ(tiff->maxRawSize, 8);
  EXPECT_NE(tiff->pages, nullptr);
  ASSERT_NE(tiff->headerTemplate, nullptr);
  EXPECT_EQ(tiff->headerTemplate->length, 8u);
  EXPECT_EQ(hel_FindForm(55)->headerTemplate->length, 512u);
  EXPECT_EQ(hel_FindForm(2)->headerTemplate->length, 2048u);
  EXPECT_EQ(hel_FindForm(23)->headerTemplate->length, 5u);
}

TEST_F(HelTest, ChainIsTriedInReverseOrderOfRegistration) {
  std::vector<HelMatchFunc> first = {hel_MatchZGFHeader,  hel_MatchTIFFLHeader, hel_MatchTIFFMHeader,
                                     hel_MatchCALS1Header, hel_MatchBLTHeader,  hel_MatchBMPHeader};
  RecogniserNode* n = hel_GetFirstRecogniser();
  for (HelMatchFunc m : first) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->matcher, m);
    EXPECT_EQ(n->priority, 2);
    n = n->next;
  }
  int count = 0;
  RecogniserNode* last = nullptr;
  for (RecogniserNode* k = hel_GetFirstRecogniser(); k; k = k->next, ++count) last = k;
  EXPECT_EQ(count, static_cast<int>(kRegistered.size()));
  EXPECT_EQ(last->matcher, hel_MatchFILEMAGICHeader);
}

TEST_F(HelTest, GenericG4IsRegisteredFirstAndAskedLastWhenConfigured) {
  HEL_CloseHeaderLib();
  GenericG4Entry defs[2] = {{{200, 128, 1728, 2200, 0}}, {{300, 3000, 2000, 3000, 2100}}};
  file_->genericG4 = defs;
  file_->genericG4Count = 2;
  ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  HeaderFormat* g4 = hel_FindForm(41);
  ASSERT_NE(g4, nullptr);
  EXPECT_EQ(g4->maxRawSize, 3000);
  EXPECT_EQ(hel_GetLargestProbe(), 3000 + 10240);
  RecogniserNode* last = hel_GetFirstRecogniser();
  while (last->next) last = last->next;
  EXPECT_EQ(last->matcher, hel_MatchGENG4Header);
  EXPECT_EQ(listIds().back(), 41);
  HEL_CloseHeaderLib();
  file_->genericG4 = nullptr;
  file_->genericG4Count = 0;
}

TEST_F(HelTest, OpeningTwiceRegistersNothingMore) {
  size_t before = listIds().size();
  EXPECT_EQ(HEL_OpenHeaderLib(), 0);
  EXPECT_EQ(listIds().size(), before);
  HEL_CloseHeaderLib();
  EXPECT_EQ(hel_GetFirstForm(), nullptr);
  EXPECT_EQ(hel_GetFirstRecogniser(), nullptr);
  EXPECT_EQ(hel_GetLargestProbe(), 0);
}

TEST_F(HelTest, EmptyFileIsNotRecognisedAndReadingItAnswers2402) {
  writeBytes(path("empty"), {});
  Stream* s = openStream(path("empty"));
  ASSERT_NE(s, nullptr);
  uint16_t probe = 0;
  EXPECT_EQ(HEL_DetermineHeader(s, &probe), 0);
  EXPECT_EQ(probe, 5000);
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_NE(h, nullptr);
  int boxes = plat_MessageBoxCount();
  EXPECT_EQ(HEL_ReadHeader(h, s), HEL_NOT_RECOGNISED);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Konnte Kopf beim Lesen nicht erkennen.");
  EXPECT_EQ(HEL_QueryPages(s, 0), 0);
  EXPECT_EQ(HEL_QueryLayers(s, nullptr, 0, 0), 0);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, RecognitionRestoresTheStreamPositionAndShortFilesAreNotTiff) {
  // A little-endian TIFF signature behind 3 leading bytes.
  std::vector<uint8_t> b = {'x', 'y', 'z', 0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0, 0};
  writeBytes(path("embedded"), b);
  Stream* s = openStream(path("embedded"));
  EXPECT_EQ(HEL_DetermineHeader(s, nullptr), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  ASSERT_EQ(FLR_Seek(s, 3, FLR_SEEK_SET), 3);
  EXPECT_EQ(HEL_DetermineHeader(s, nullptr), 1);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 3);
  // Six bytes are too few for a TIFF header.
  writeBytes(path("six"), {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00});
  Stream* six = openStream(path("six"));
  EXPECT_EQ(HEL_DetermineHeader(six, nullptr), 0);
  // An IFD offset below 8 is not TIFF.
  writeBytes(path("four"), {0x49, 0x49, 0x2A, 0x00, 0x04, 0x00, 0x00, 0x00, 0, 0});
  Stream* four = openStream(path("four"));
  EXPECT_EQ(HEL_DetermineHeader(four, nullptr), 0);
}

TEST_F(HelTest, WritingWithoutFormatOrWriter) {
  RastHeaderObject* h = HEL_AllocateHeader();
  Stream* s = openStream(path("out"), FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  h->info.formatId = 3;  // not registered
  EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_WRITE);
  for (int32_t id : {9, 50, 52, 5}) {
    h->info.formatId = id;
    EXPECT_EQ(HEL_WriteHeader(h, s), 0) << id;
  }
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, NamesOfDataTypesFormatsAndColourDepths) {
  RastHeaderObject* h = HEL_AllocateHeader();
  char buf[200];
  h->info.dataType = 24;
  HEL_GetDataString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Internes Raster Format.");
  h->info.dataType = 22;
  HEL_GetDataString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Group IV - Tiled");
  EXPECT_EQ(hel_DataTypeMessage(21), 1208u);
  h->info.formatId = 17;
  HEL_GetHdrString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Tag Image File Format - MSB");
  h->info.formatId = 3;
  HEL_GetHdrString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Internes Kopf Format");
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "S/W Bild");
  ColourTable* grey = QEL_CLOR_Alloc(256);
  grey->colourCount = 256;
  grey->greyKind = 1;
  QEL_CLOR_Free(h->info.palette);
  h->info.palette = grey;
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "256 Graubild");
  ColourTable* rgb = QEL_CLOR_Alloc(16777216);
  QEL_CLOR_Free(h->info.palette);
  h->info.palette = rgb;
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "24 Bit True Color Bild");
  HEL_FreeHeader(h);
}

TEST_F(HelTest, AttributeMatrix) {
  struct Case { int32_t format, type, kind, answer; };
  const Case cases[] = {{34, 34, 4, 0}, {1, 22, 8, 1}, {1, 22, 7, 0}, {20, 0, 7, 1}, {1, 9, 9, 0},
                        {1, 9, 1, 1},   {1, 2, 1, 0},  {2, 0, 2, 1},  {55, 0, 3, 1}, {10, 6, 6, 1},
                        {30, 20, 6, 0}, {37, 0, 5, 1}, {0, 0, 0, 0},  {1, 26, 7, 1}, {3, 29, 8, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(HEL_TestAttrib(c.format, c.type, c.kind), c.answer) << c.format << " " << c.type << " " << c.kind;
}
