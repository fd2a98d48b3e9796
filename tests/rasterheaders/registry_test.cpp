// The format registry and the recogniser chain: the fixed order of
// registration, the trial order, generic G4 registered only when configured,
// recognition of empty and short files, the stream position, header writing
// without a format or without a writer, names and the attribute matrix.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using F = HeaderFormatId;
using T = RasterDataType;

// Ids in the order of registration (generic G4 absent).
const std::vector<HeaderFormatId> kRegistered = {
    F::FileMagic, F::SunRaster, F::XWindowDump, F::WinFax, F::FileNet, F::FileNetBanded,
    F::Mars, F::Formtek, F::Cim, F::Targa, F::Wpg, F::EdmicsC4, F::Photomatrix, F::Cmp,
    F::Internal, F::Brooktrout, F::Ccrf, F::Xionics, F::LaserView, F::Intergraph, F::AutoTrol,
    F::Dsi, F::AiimCalsType2, F::Rlc, F::Rlc2, F::Rlcx, F::NavyImage, F::SkantekLsb,
    F::SkantekMsb, F::Access, F::GemImg, F::Pcx, F::Jfif, F::MorluV1, F::MorluExtended,
    F::MorluOriginal, F::TiffLsbWrite, F::TiffMsbWrite, F::CalsType2, F::S6, F::CalsMilStd1840B,
    F::Tg4, F::Hitachi, F::Png, F::Bmp, F::EmbeddedBmp, F::CalsType1, F::TiffMsb, F::TiffLsb,
    F::Zgf};

std::vector<HeaderFormatId> listIds() {
  // Walks the list from its head, so the ids come out with the format registered last in front.
  std::vector<HeaderFormatId> ids;
  for (HeaderFormat* f = hel_GetFirstForm(); f; f = f->next)
    ids.push_back(static_cast<HeaderFormatId>(f->formatId));
  return ids;
}

}  // namespace

TEST_F(HelTest, FormatListRunsFromLastRegisteredToFirst) {
  // Registration puts a format at the head of the list, hence the reversed table. A newly
  // registered format needs its place in kRegistered, or this comparison and the count in the
  // chain test fail.
  std::vector<HeaderFormatId> expected(kRegistered.rbegin(), kRegistered.rend());
  EXPECT_EQ(listIds(), expected);
  EXPECT_EQ(findForm(F::GenericG4), nullptr);
  EXPECT_EQ(hel_GetLargestProbe(), 5000);
  HeaderFormat* tiff = findForm(F::TiffLsb);
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(tiff->nameMessage, 1141u);
  EXPECT_EQ(tiff->maxRawSize, 8);
  EXPECT_NE(tiff->pages, nullptr);
  ASSERT_NE(tiff->headerTemplate, nullptr);
  EXPECT_EQ(tiff->headerTemplate->length, 8u);
  EXPECT_EQ(findForm(F::TiffMsbWrite)->headerTemplate->length, 512u);
  EXPECT_EQ(findForm(F::CalsType1)->headerTemplate->length, 2048u);
  EXPECT_EQ(findForm(F::AiimCalsType2)->headerTemplate->length, 5u);
}

TEST_F(HelTest, ChainIsTriedInReverseOrderOfRegistration) {
  // These six belong to the last six entries of kRegistered, read backwards from Zgf to Bmp. Their
  // priority is the same, so the later registration comes first.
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
  // HEL_OpenHeaderLib registers nothing while the library is open, so it has to be closed before
  // the new configuration can take effect.
  HEL_CloseHeaderLib();
  GenericG4Entry defs[2] = {{{200, 128, 1728, 2200, 0}}, {{300, 3000, 2000, 3000, 2100}}};
  file_->genericG4 = defs;
  file_->genericG4Count = 2;
  ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  HeaderFormat* g4 = findForm(F::GenericG4);
  ASSERT_NE(g4, nullptr);
  EXPECT_EQ(g4->maxRawSize, 3000);
  // Generic G4 adds 10240 bytes to the 3000 of its larger entry, and the sum 13240 replaces 5000
  // as the largest probe.
  EXPECT_EQ(hel_GetLargestProbe(), 3000 + 10240);
  RecogniserNode* last = hel_GetFirstRecogniser();
  while (last->next) last = last->next;
  // Being registered first puts generic G4 at the end of the chain, so the other recognisers are
  // tried before it.
  EXPECT_EQ(last->matcher, hel_MatchGENG4Header);
  EXPECT_EQ(listIds().back(), F::GenericG4);
  // The fixture's settings point to defs, which lives on this test's stack. The library opened
  // with them is closed first, then pointer and count are cleared before the test returns.
  HEL_CloseHeaderLib();
  file_->genericG4 = nullptr;
  file_->genericG4Count = 0;
}

TEST_F(HelTest, OpeningTwiceRegistersNothingMore) {
  size_t before = listIds().size();
  EXPECT_EQ(HEL_OpenHeaderLib(), 0);
  EXPECT_EQ(listIds().size(), before);
  // Opening is not counted: after two opens a single close empties both lists and sets the probe
  // back to 0.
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
  EXPECT_EQ(HEL_DetermineHeader(s, &probe), code(F::None));
  // The probe length comes from the registry and not from the file, so it is 5000 even without a
  // byte to read.
  EXPECT_EQ(probe, 5000);
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_NE(h, nullptr);
  int boxes = plat_MessageBoxCount();
  EXPECT_EQ(HEL_ReadHeader(h, s), HEL_NOT_RECOGNISED);
  // The count was taken after HEL_DetermineHeader, so this one box comes from HEL_ReadHeader.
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
  // The TIFF recogniser compares at the current position and does not search: the signature at
  // offset 3 is missed from 0 and found after the seek.
  EXPECT_EQ(determineHeader(s), F::None);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  ASSERT_EQ(FLR_Seek(s, 3, FLR_SEEK_SET), 3);
  EXPECT_EQ(determineHeader(s), F::TiffLsb);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 3);
  // Six bytes are too few for a TIFF header.
  writeBytes(path("six"), {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00});
  Stream* six = openStream(path("six"));
  EXPECT_EQ(determineHeader(six), F::None);
  // An IFD offset below 8 is not TIFF.
  writeBytes(path("four"), {0x49, 0x49, 0x2A, 0x00, 0x04, 0x00, 0x00, 0x00, 0, 0});
  Stream* four = openStream(path("four"));
  EXPECT_EQ(determineHeader(four), F::None);
}

TEST_F(HelTest, WritingWithoutFormatOrWriter) {
  RastHeaderObject* h = HEL_AllocateHeader();
  Stream* s = openStream(path("out"), FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  setFormat(h, static_cast<F>(3));  // not registered
  EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_WRITE);
  // These formats are registered but have no writer. Unlike the unknown id above they answer 0,
  // and the position checked after the loop shows that nothing was written.
  for (HeaderFormatId id : {F::NavyImage, F::EdmicsC4, F::Targa, F::Cim}) {
    setFormat(h, id);
    EXPECT_EQ(HEL_WriteHeader(h, s), 0) << code(id);
  }
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  HEL_FreeHeader(h);
}

TEST_F(HelTest, NamesOfDataTypesFormatsAndColourDepths) {
  RastHeaderObject* h = HEL_AllocateHeader();
  char buf[200];
  setDataType(h, T::PackBitsStrips);
  HEL_GetDataString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Internes Raster Format.");
  setDataType(h, T::G4TilesMsb);
  HEL_GetDataString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Group IV - Tiled");
  EXPECT_EQ(hel_DataTypeMessage(code(T::G4TilesLsb)), 1208u);
  setFormat(h, F::TiffMsb);
  HEL_GetHdrString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "Tag Image File Format - MSB");
  setFormat(h, static_cast<F>(3));
  HEL_GetHdrString(buf, sizeof buf, h);
  // A format that is not registered gets this general text and not an empty string.
  EXPECT_STREQ(buf, "Internes Kopf Format");
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "S/W Bild");
  ColourTable* grey = QEL_CLOR_Alloc(256);
  grey->colourCount = 256;
  grey->greyKind = 1;
  // The old table is freed before the header's only pointer to it is overwritten. The last table
  // put in is left to HEL_FreeHeader.
  QEL_CLOR_Free(h->info.palette);
  h->info.palette = grey;
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "256 Graubild");
  // 16777216 is 2 to the power of 24, and the text names the bits; the grey table is named by its
  // 256 colours.
  ColourTable* rgb = QEL_CLOR_Alloc(16777216);
  QEL_CLOR_Free(h->info.palette);
  h->info.palette = rgb;
  HEL_GetColorString(buf, sizeof buf, h);
  EXPECT_STREQ(buf, "24 Bit True Color Bild");
  HEL_FreeHeader(h);
}

TEST_F(HelTest, AttributeMatrix) {
  // The answer can depend on the type as well as on the format. For TiffLsb, kind 7 is 1 with
  // RawStrips and 0 with G4TilesMsb; with type None, kind 8 is 1 for MorluOriginal and 0 for
  // MorluV1. Kinds 0 and 9 answer 0 here. A format without a row of its own still gets an answer,
  // as 99 with kind 4 shows.
  struct Case { HeaderFormatId format; RasterDataType type; int32_t kind, answer; };
  const Case cases[] = {
      {F::Jfif, T::Jpeg, 4, 0},          {F::TiffLsb, T::G4TilesMsb, 8, 1},
      {F::TiffLsb, T::G4TilesMsb, 7, 0}, {F::MorluExtended, T::None, 7, 1},
      {F::TiffLsb, T::RawMsb, 9, 0},     {F::TiffLsb, T::RawMsb, 1, 1},
      {F::TiffLsb, T::G4MonoMsb, 1, 0},  {F::CalsType1, T::None, 2, 1},
      {F::TiffMsbWrite, T::None, 3, 1},  {F::Pcx, T::Pcx, 6, 1},
      {F::Bmp, T::G4StripsMsb, 6, 0},    {F::LaserView, T::None, 5, 1},
      {F::None, T::None, 0, 0},          {F::TiffLsb, T::RawStrips, 7, 1},
      {static_cast<F>(3), T::HitachiRleTiled, 8, 1},
      // Every kind for formats with and without a row of their own.
      {F::TiffMsb, T::PackBitsStrips, 1, 1}, {F::SunRaster, T::RawMsb, 6, 0},
      {F::Internal, T::None, 4, 1},      {static_cast<F>(99), T::None, 4, 1},
      {static_cast<F>(99), T::Pcx, 1, 0}, {F::Png, T::Deflate, 6, 1},
      {F::TiffMsbWrite, T::None, 2, 0},  {F::Hitachi, T::None, 5, 1},
      {F::MorluV1, T::None, 8, 0},       {F::MorluOriginal, T::None, 8, 1},
      {F::TiffLsb, T::FileNetBanded, 8, 1}, {F::TiffLsb, T::FileNetBanded, 7, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(testAttrib(c.format, c.type, c.kind), c.answer)
        << code(c.format) << " " << code(c.type) << " " << c.kind;
}
