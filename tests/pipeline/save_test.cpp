// The raster save against outside readers: every coding of the save's
// tables written from a loaded drawing reads back as the drawing through
// libtiff's tools, netpbm, pngcheck, djpeg and GDAL; line order between
// bottom-up and top-down formats; multi-page TIFF through one chain link;
// the raster copy of the written lines; refused codings and sizes that
// write nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "save_support.h"
#include "tarvex05.h"
#include "tarvex14.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace savetest {
using F = HeaderFormatId;
using T = RasterDataType;

namespace {

class Save : public SaveFixture {};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using Commands = std::vector<std::vector<std::string>>;

const Commands kTiffReader = {{"tiffcp", "-c", "none", "IN", "MID.tif"}, {"tifftopnm", "MID.tif"}};

struct CodingCase {
  const char* name;
  F format;
  T type;
  Commands reader;
  bool viaGrey;  // the reader gives grey or colour for the bilevel image
};

// Each coding of the tables for TBL lines that an outside tool reads.
const CodingCase kCodings[] = {
    {"TIFF G4 one strip, LSB", F::TiffLsb, T::G4MonoLsb, kTiffReader, false},
    {"TIFF G4 one strip, MSB", F::TiffLsb, T::G4MonoMsb, kTiffReader, false},
    {"TIFF G4 strips, LSB", F::TiffLsb, T::G4StripsLsb, kTiffReader, false},
    {"TIFF G4 strips, MSB", F::TiffLsb, T::G4StripsMsb, kTiffReader, false},
    {"TIFF G4 tiles, LSB", F::TiffLsb, T::G4TilesLsb, kTiffReader, false},
    {"TIFF G4 tiles, MSB", F::TiffLsb, T::G4TilesMsb, kTiffReader, false},
    {"TIFF big-endian G4", F::TiffMsb, T::G4MonoMsb, kTiffReader, false},
    {"TIFF G3 1-D", F::TiffLsb, T::G3Msb, kTiffReader, false},
    {"TIFF modified Huffman", F::TiffLsb, T::TiffMh, kTiffReader, false},
    {"TIFF PackBits", F::TiffLsb, T::PackBits, kTiffReader, false},
    {"TIFF PackBits strips", F::TiffLsb, T::PackBitsStrips, kTiffReader, false},
    {"TIFF raw", F::TiffLsb, T::RawMsb, kTiffReader, false},
    {"TIFF raw strips", F::TiffLsb, T::RawStrips, kTiffReader, false},
    {"TIFF raw tiles", F::TiffLsb, T::RawTiles, kTiffReader, false},
    {"BMP", F::Bmp, T::WindowsBitmap, {{"bmptopnm", "IN"}}, false},
    {"PNG", F::Png, T::Deflate, {{"pngtopnm", "IN"}}, true},
    {"CALS Type I", F::CalsType1, T::G4MonoMsb,
     {{"gdal_translate", "-q", "-of", "PNG", "IN", "MID.png"}, {"pngtopnm", "MID.png"}}, true},
};

TEST_F(Save, EveryCodingReadsBackAsTheSource) {
  ASSERT_TRUE(Drawing(333, 205, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  ASSERT_EQ(expected.width, 333);
  for (const CodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out.img");
    std::remove(out.c_str());
    ASSERT_EQ(SaveFile(raster, o.header, out, c.format, c.type), 0);
    const Image back = ReadBack(c.reader, out);
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    const Image bilevel = Bilevel(back, c.viaGrey);
    EXPECT_EQ(loadtest::Differences(bilevel, expected), 0u) << loadtest::FirstDifference(bilevel, expected);
    if (c.format == F::Png) {
      const tarvex::test::ToolResult check = tarvex::test::runTool({"pngcheck", out});
      if (check.status != 127) {
        EXPECT_EQ(check.status, 0) << check.out;
      }
    }
  }
}

// Formats whose outside readers disagree with the file: netpbm's gemtopnm
// takes pattern lengths up to 8 (the GEM header names 256), ImageMagick
// reads set bits of a one-bit PCX as black (the format makes them white).
// These files are read back by the load.
TEST_F(Save, GemAndPcxReadBackThroughTheLoad) {
  ASSERT_TRUE(Drawing(333, 205, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  for (const auto& [format, type] : {std::pair{F::GemImg, T::Gem}, std::pair{F::Pcx, T::Pcx}}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string out = Path("out" + std::to_string(static_cast<int>(format)) + ".img");
    ASSERT_EQ(SaveFile(raster, o.header, out, format, type), 0);
    Opened back;
    void* again = Load(out, back);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(back.info()->formatId, static_cast<int32_t>(format));
    const Image loaded = loadtest::ReadRaster(again);
    EXPECT_EQ(loadtest::Differences(loaded, expected), 0u) << loadtest::FirstDifference(loaded, expected);
  }
  // The PCX file's first line: 333 white pixels are 41 bytes of 0xFF and
  // then five set bits, run-length coded as 0xE9 0xFF first.
  const std::string pcx = tarvex::test::readFile(Path("out10.img"));
  ASSERT_GT(pcx.size(), 130u);
  EXPECT_EQ(static_cast<uint8_t>(pcx[128]), 0xE9);
  EXPECT_EQ(static_cast<uint8_t>(pcx[129]), 0xFF);
}

TEST_F(Save, GreyJpegReadsBackWithinTheTolerance) {
  ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "160x96", "gradient:black-white", "-depth", "8", "-type", "Grayscale",
                    Path("grey.pgm")}))
      << missing;
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("grey.pgm"), "-compress", "none", Path("grey.tif")})) << missing;
  Opened o;
  void* raster = Load(Path("grey.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(SaveFile(raster, o.header, Path("grey.jpg"), F::Jfif, T::Jpeg), 0);
  const Image back = ReadBack({{"djpeg", "-pnm", "-grayscale", "IN"}}, Path("grey.jpg"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  const Image expected = loadtest::FromPnm(Path("grey.pgm"));
  EXPECT_EQ(loadtest::Differences(back, expected, 12), 0u) << loadtest::FirstDifference(back, expected);
}

TEST_F(Save, LinesAreReversedOnceBetweenBottomUpAndTopDown) {
  ASSERT_TRUE(Drawing(150, 90, "src")) << missing;
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("src.pbm"), "-type", "bilevel", "BMP3:" + Path("src.bmp")})) << missing;
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  Opened bmp;
  void* fromBmp = Load(Path("src.bmp"), bmp);
  ASSERT_NE(fromBmp, nullptr);
  // BMP to TIFF G4 and BMP back to BMP.
  ASSERT_EQ(SaveFile(fromBmp, bmp.header, Path("a.tif"), F::TiffLsb, T::G4MonoLsb), 0);
  ASSERT_EQ(SaveFile(fromBmp, bmp.header, Path("a.bmp"), F::Bmp, T::WindowsBitmap), 0);
  const Image tiff = ReadBack(kTiffReader, Path("a.tif"));
  const Image back = ReadBack({{"bmptopnm", "IN"}}, Path("a.bmp"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_EQ(loadtest::Differences(tiff, expected), 0u) << loadtest::FirstDifference(tiff, expected);
  EXPECT_EQ(loadtest::Differences(back, expected), 0u) << loadtest::FirstDifference(back, expected);
}

TEST_F(Save, TwoPagesThroughOneChainLinkMakeTwoDirectories) {
  ASSERT_TRUE(Drawing(120, 80, "one")) << missing;
  ASSERT_TRUE(Drawing(90, 140, "two")) << missing;
  Opened o1, o2;
  void* r1 = Load(Path("one.tif"), o1);
  void* r2 = Load(Path("two.tif"), o2);
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  Stream* s = Create(Path("pages.tif"));
  ASSERT_NE(s, nullptr);
  uint32_t link = 0;
  EXPECT_EQ(PIL_SaveRast(r1, s, o1.header, nullptr, 1, 1, 0, nullptr, nullptr, nullptr, 0, &link), 0);
  EXPECT_NE(link, 0u);
  EXPECT_EQ(PIL_SaveRast(r2, s, o2.header, nullptr, 1, 1, 0, nullptr, nullptr, nullptr, 1, &link), 0);
  FLR_Close(s);
  const std::string info = Output({"tiffinfo", Path("pages.tif")});
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_EQ(Count(info, "TIFF Directory"), 2u) << info;
  EXPECT_NE(info.find("Image Width: 120 Image Length: 80"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 90 Image Length: 140"), std::string::npos) << info;
  // Each page reads back as its drawing.
  for (const auto& [dir, stem] : {std::pair{"0", "one"}, std::pair{"1", "two"}}) {
    // "file,1" copies from the second directory on; the first is read from
    // the whole copy.
    const std::string in = std::string(dir) == "0" ? "IN" : "IN," + std::string(dir);
    const Image back = ReadBack({{"tiffcp", "-c", "none", in, "MID.tif"}, {"tifftopnm", "MID.tif"}},
                                Path("pages.tif"));
    const Image expected = loadtest::FromPnm(Path(std::string(stem) + ".pbm"));
    EXPECT_EQ(loadtest::Differences(back, expected), 0u) << stem << " " << loadtest::FirstDifference(back, expected);
  }
}

TEST_F(Save, RasterSlotHoldsTheLinesAsWritten) {
  ASSERT_TRUE(Drawing(100, 50, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  void* copy = nullptr;
  // A one-bit BMP pads its lines to 32 columns with white.
  ASSERT_EQ(SaveFile(raster, o.header, Path("pad.bmp"), F::Bmp, T::WindowsBitmap, &copy), 0);
  ASSERT_NE(Keep(copy), nullptr);
  EXPECT_EQ(RSL_GetWidth(copy), 128);
  EXPECT_EQ(RSL_GetLength(copy), 50);
  const Image lines = loadtest::ReadRaster(copy);
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  // The lines went through the reversal: the copy holds them bottom-up.
  EXPECT_EQ(loadtest::Differences(lines, loadtest::Flipped(expected)), 0u);
  size_t padInk = 0;
  for (int y = 0; y < lines.height; ++y)
    for (int x = 100; x < lines.width; ++x) padInk += lines.at(x, y);
  EXPECT_EQ(padInk, 0u);
}

TEST_F(Save, TiledTiffIsPaddedToWholeTiles) {
  ASSERT_TRUE(Drawing(1000, 700, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  struct Case {
    int w, h;
    int copyW, copyL;
  };
  void* copy = nullptr;
  ASSERT_EQ(SaveFile(raster, o.header, Path("tiles.tif"), F::TiffLsb, T::G4TilesLsb, &copy), 0);
  ASSERT_NE(Keep(copy), nullptr);
  EXPECT_EQ(RSL_GetWidth(copy), 1024);
  EXPECT_EQ(RSL_GetLength(copy), 1024);
  const std::string info = Output({"tiffinfo", Path("tiles.tif")});
  const Image back = ReadBack(kTiffReader, Path("tiles.tif"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_NE(info.find("Tile Width: 512 Tile Length: 512"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 1000 Image Length: 700"), std::string::npos) << info;
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  EXPECT_EQ(loadtest::Differences(back, expected), 0u) << loadtest::FirstDifference(back, expected);
}

TEST_F(Save, WrittenOnlyTiffRecordsSixteenTimesTheResolution) {
  ASSERT_TRUE(Drawing(64, 48, "src", 300)) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(SaveFile(raster, o.header, Path("b.tif"), F::TiffLsbWrite, T::G4MonoMsb), 0);
  const std::string info = Output({"tiffinfo", Path("b.tif")});
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_NE(info.find("Resolution: 4800, 4800"), std::string::npos) << info;
}

TEST_F(Save, RefusedCodingsAndSizesWriteNothing) {
  ASSERT_TRUE(Drawing(64, 48, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  struct Case {
    const char* name;
    F format;
    T type;
    int32_t width;   // header width written over the loaded one (0: kept)
    int32_t height;
  };
  const Case cases[] = {
      {"JPEG of bilevel lines", F::Jfif, T::Jpeg, 0, 0},
      {"LZW is not written", F::TiffLsb, T::Lzw, 0, 0},
      {"no data type", F::TiffLsb, T::None, 0, 0},
      {"data type beyond the codes", F::TiffLsb, static_cast<T>(9999), 0, 0},
      {"zero width", F::TiffLsb, T::G4MonoLsb, -1, 0},
      {"zero height", F::TiffLsb, T::G4MonoLsb, 0, -1},
      {"width beyond a line", F::Bmp, T::WindowsBitmap, 70000, 0},
      {"huge height", F::TiffLsb, T::G4StripsLsb, 0, 2147483000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RastHeaderObject* h = pil_SaveCopyHeader(o.header, o.info()->formatId);
    ASSERT_NE(h, nullptr);
    if (c.width != 0) h->info.width = c.width < 0 ? 0 : c.width;
    if (c.height != 0) h->info.height = c.height < 0 ? 0 : c.height;
    const std::string out = Path("refused.img");
    std::remove(out.c_str());
    EXPECT_EQ(SaveFile(raster, h, out, c.format, c.type), -1);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
    HEL_FreeHeader(h);
  }
  EXPECT_EQ(SaveFile(nullptr, o.header, Path("none.img"), F::TiffLsb, T::G4MonoLsb), -1);
  EXPECT_EQ(SaveFile(raster, nullptr, Path("none.img"), F::TiffLsb, T::G4MonoLsb), -1);
}

TEST_F(Save, LayerSaveRefusesVectorKindsAndSavesARasterLayer) {
  ASSERT_TRUE(Drawing(80, 60, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(PIL_SaveRastLayer(nullptr, nullptr, nullptr, nullptr, 1, 1, 0, nullptr, nullptr, nullptr, -1, nullptr), -1);
  ElsData layer{};
  layer.header.classWord = 259;
  layer.dataObject = raster;
  layer.rasterHeader = o.header;
  for (uint32_t kind = 2; kind <= 8; ++kind) {
    layer.kind = kind;
    EXPECT_EQ(PIL_SaveRastLayer(&layer, nullptr, o.header, nullptr, 1, 1, 0, nullptr, nullptr, nullptr, -1, nullptr), -1)
        << kind;
  }
  layer.kind = DOC_LAYER_RASTER;
  Stream* s = Create(Path("layer.tif"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PIL_SaveRastLayer(&layer, s, o.header, nullptr, 1, 20, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
  FLR_Close(s);
  const Image back = ReadBack(kTiffReader, Path("layer.tif"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  EXPECT_EQ(loadtest::Differences(back, expected), 0u) << loadtest::FirstDifference(back, expected);
}

// A BMP cannot keep unequal resolutions: a 300 x 200 dpi layer goes through
// the view, which makes its pixels square at the larger resolution, so the
// file has the width and 1.5 times the lines. ImageMagick scales the
// drawing the same way for the comparison (pixels may round apart at the
// edges of the shapes).
TEST_F(Save, LayerOfUnequalResolutionsGoesThroughTheView) {
  ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "240x160", "xc:white", "-fill", "black", "-draw",
                    "rectangle 20,20 120,80", "-draw", "rectangle 150,100 220,150", "-monochrome", Path("src.pbm")}))
      << missing;
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("src.pbm"), "-units", "PixelsPerInch", "-density", "300x200",
                    "-compress", "none", Path("src.tif")}))
      << missing;
  Opened o;
  ASSERT_TRUE(loadtest::Open(Path("src.tif"), o));
  ASSERT_EQ(o.info()->xResolution, 300);
  ASSERT_EQ(o.info()->yResolution, 200);
  void* raster = PIL_RasterLoad(o.stream, o.header);
  ASSERT_NE(raster, nullptr);
  // A raster layer as a document load leaves it: the layer owns raster and
  // header, its default view's map places the pixels at their resolutions.
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  if (layer == nullptr) RSL_FreeRast(raster);
  ASSERT_NE(layer, nullptr);
  struct Owned {
    void* object;
    ~Owned() { OBJ_DestroyObject(object); }
  } owned{layer};
  layer->loaded = 1;
  layer->dataObject = raster;
  layer->rasterHeader = o.header;
  o.header = nullptr;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24));
  ASSERT_NE(map, nullptr);
  MPL_SetElemMap(300, 200, 0, 0, map);
  MPL_SetCOMPloc(0, 0, RSL_GetWidth(raster), RSL_GetLength(raster), map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
  Stream* s = Create(Path("viewed.bmp"));
  ASSERT_NE(s, nullptr);
  const int32_t r = PIL_SaveRastLayer(layer, s, layer->rasterHeader, nullptr, static_cast<int32_t>(F::Bmp),
                                      static_cast<int32_t>(T::WindowsBitmap), 0, nullptr, nullptr, nullptr, -1, nullptr);
  FLR_Close(s);
  ASSERT_EQ(r, 0);
  const Image back = ReadBack({{"bmptopnm", "IN"}}, Path("viewed.bmp"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_EQ(back.width, 240);
  EXPECT_EQ(back.height, 240);
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("src.pbm"), "-sample", "240x240!", Path("want.pbm")})) << missing;
  const Image want = loadtest::FromPnm(Path("want.pbm"));
  const Image got = Bilevel(back, false);
  ASSERT_EQ(got.px.size(), want.px.size());
  EXPECT_LE(loadtest::Differences(got, want), 2u * 240u) << loadtest::FirstDifference(got, want);
}

// A view save without a display block renders the layer one-to-one with
// the view's block filled for rendering: line merging 100, the merge's
// colour mapping 16384 and display mode word 2 (its following word 0) in
// their own fields, the dither field left alone; the view keeps the block
// it rendered with. The BMP reads back (bmptopnm) as the drawing.
TEST_F(Save, ViewSaveFillsTheBlockForRendering) {
  ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "160x120", "xc:white", "-fill", "black", "-draw",
                    "rectangle 20,20 120,80", "-monochrome", Path("src.pbm")}))
      << missing;
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("src.pbm"), "-units", "PixelsPerInch", "-density", "200",
                    "-compress", "none", Path("src.tif")}))
      << missing;
  Opened o;
  ASSERT_TRUE(loadtest::Open(Path("src.tif"), o));
  void* raster = PIL_RasterLoad(o.stream, o.header);
  ASSERT_NE(raster, nullptr);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  if (layer == nullptr) RSL_FreeRast(raster);
  ASSERT_NE(layer, nullptr);
  struct Owned {
    void* object;
    ~Owned() { OBJ_DestroyObject(object); }
  } owned{layer};
  layer->loaded = 1;
  layer->dataObject = raster;
  layer->rasterHeader = o.header;
  o.header = nullptr;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  void* view = DOC_GetView(nullptr, layer);
  ASSERT_NE(view, nullptr);
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24));
  ASSERT_NE(map, nullptr);
  MPL_SetElemMap(200, 200, 0, 0, map);
  MPL_SetCOMPloc(0, 0, RSL_GetWidth(raster), RSL_GetLength(raster), map);
  MplRect mer{};
  MPL_GetMER(&mer, map);
  layer->extent = Mer{mer.x0, mer.x1, mer.y0, mer.y1};
  auto* shown = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(view, layer, 35));
  ASSERT_NE(shown, nullptr);
  shown->dspSample = 0;
  shown->dspDisplayMode = 1;
  shown->dspZoomMode = 5;
  shown->dspAlign = 3;
  shown->dspMergeValue1 = 0;
  shown->dspMergeValue2 = 0;
  Stream* s = Create(Path("viewed.bmp"));
  ASSERT_NE(s, nullptr);
  const int32_t r = PIL_SaveRastAsViewed(view, layer, s, layer->rasterHeader, nullptr, static_cast<int32_t>(F::Bmp),
                                         static_cast<int32_t>(T::WindowsBitmap), 0, nullptr, nullptr, nullptr, -1,
                                         nullptr);
  FLR_Close(s);
  ASSERT_EQ(r, 0);
  const auto* after = reinterpret_cast<const DisplayBlock*>(TSL_GetViewProperty(view, layer, 35));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->dspSample, 100);
  EXPECT_EQ(after->dspDisplayMode, 16384);
  EXPECT_EQ(after->dspZoomMode, 2);
  EXPECT_EQ(after->dspAlign, 0);
  EXPECT_EQ(after->dspMergeValue1, 0) << "the dither field is not the line merging";
  EXPECT_EQ(after->dspMergeValue2, 0) << "the diffusion setting is not the colour mapping";
  const Image back = ReadBack({{"bmptopnm", "IN"}}, Path("viewed.bmp"));
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  const Image want = loadtest::FromPnm(Path("src.pbm"));
  const Image got = Bilevel(back, false);
  ASSERT_EQ(got.px.size(), want.px.size());
  EXPECT_EQ(loadtest::Differences(got, want), 0u) << loadtest::FirstDifference(got, want);
}

// A progress display that the user aborts at its third step.
struct AbortingDisplay {
  static inline int starts = 0, levels = 0, hits = 0, ends = 0;
  static intptr_t start(uint16_t, const char*, int32_t, int32_t) { return ++starts + 100; }
  static intptr_t startLevel(intptr_t, int32_t, int32_t) { return ++levels + 200; }
  static int hit(intptr_t) { return ++hits >= 3 ? -2 : 0; }
  static int end(intptr_t) { return ++ends, 0; }
  AbortingDisplay() {
    starts = levels = hits = ends = 0;
    const QelProgressHooks h{&start, &startLevel, &hit, &end};
    qel_SetProgressHooks(&h);
  }
  ~AbortingDisplay() { qel_SetProgressHooks(nullptr); }
};

// The user aborts the save from its progress display: the save answers -1
// and logs that it was aborted; a save without a progress display runs to
// its end.
TEST_F(Save, AbortFromTheProgressDisplay) {
  ASSERT_TRUE(Drawing(300, 200, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  tarvex::test::CurrentDir here(tmp.path());
  tarvex::test::UserFolder user(tmp.path());  // the log lies there
  ASSERT_EQ(MSG_Login("start.log", MSG_MODE_LOG), 0);
  struct Logout {
    ~Logout() { MSG_Logout(); }
  } logout;
  const int32_t modeBefore = MSG_GetCurMode();
  for (const int32_t progress : {1, 0}) {
    SCOPED_TRACE(progress);
    AbortingDisplay display;
    Stream* s = Create(Path("out.tif"));
    ASSERT_NE(s, nullptr);
    const int32_t r = PIL_SaveRast(raster, s, o.header, nullptr, static_cast<int32_t>(F::TiffLsb),
                                   static_cast<int32_t>(T::G4MonoLsb), progress, nullptr, nullptr, nullptr, -1, nullptr);
    FLR_Close(s);
    const std::string log = tarvex::test::readFile("TARVEX.LOG");
    if (progress == 1) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(AbortingDisplay::hits, 3) << "the run ends at the abort";
      EXPECT_EQ(Count(log, "Speichern durch Anwender abgebrochen."), 1u) << log;
      EXPECT_GE(AbortingDisplay::ends, 1) << "the display is closed";
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(AbortingDisplay::hits, 0);
      EXPECT_EQ(Count(log, "Speichern durch Anwender abgebrochen."), 1u) << "no second record";
    }
    MSG_ChangeMode(modeBefore);
  }
}

}  // namespace

namespace {

// A write that fails anywhere in a save is reported: by the save, or by the
// stream's close that writes what it still holds. A save and close that
// both answer success leave a file that reads back as the source.
TEST_F(Save, AFailedWriteIsNeverReportedAsSuccess) {
  ASSERT_TRUE(Drawing(333, 205, "src")) << missing;
  Opened o;
  void* raster = Load(Path("src.tif"), o);
  ASSERT_NE(raster, nullptr);
  const Image expected = loadtest::FromPnm(Path("src.pbm"));
  for (const CodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    int failedAt = 0;
    int whole = 0;  // saves in a row reported written (no failing write left in them)
    for (int n = 1; n <= 64 && whole < 3; ++n) {
      const std::string out = Path("fail.img");
      std::remove(out.c_str());
      Stream* s = Create(out);
      ASSERT_NE(s, nullptr);
      plat_FailNthWrite(n);
      const int32_t r = PIL_SaveRast(raster, s, o.header, nullptr, static_cast<int32_t>(c.format),
                                     static_cast<int32_t>(c.type), 0, nullptr, nullptr, nullptr, -1, nullptr);
      const int closed = FLR_Close(s);
      plat_FailNthWrite(0);
      if (r != 0 || closed != 0) {
        failedAt = n;
        whole = 0;
        continue;
      }
      // Reported written: the file is whole.
      ++whole;
      const Image back = ReadBack(c.reader, out);
      if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
      EXPECT_EQ(loadtest::Differences(Bilevel(back, c.viaGrey), expected), 0u) << "write " << n << " failed";
    }
    EXPECT_GT(failedAt, 0) << "no failing write was seen";
  }
}

}  // namespace

}  // namespace savetest
