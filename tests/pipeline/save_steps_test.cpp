// The header steps of a raster save (copy, fitting the lines to the format,
// first write, completion) and the previews appended to saved files, with
// the outside tools reading the results: tiffinfo for directories and
// sizes, the header library for FileNet files.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdarg>
#include <filesystem>
#include <vector>

#include "save_support.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace savetest {
using F = HeaderFormatId;
using T = RasterDataType;

namespace {

class SaveSteps : public SaveFixture {
 protected:
  // A header of the format and size with a palette of the colours (0: none).
  RastHeaderObject* Header(F format, int32_t w, int32_t h, int32_t colours = 0, int32_t xr = 200, int32_t yr = 200) {
    RastHeaderObject* src = HEL_AllocateHeader();
    src->info.formatId = static_cast<int32_t>(F::TiffLsb);
    src->info.width = src->info.paddedWidth = w;
    src->info.height = src->info.paddedLength = h;
    src->info.xResolution = xr;
    src->info.yResolution = yr;
    if (colours > 0) {
      QEL_CLOR_Free(src->info.palette);
      src->info.palette = QEL_CLOR_Alloc(colours);
      for (int32_t k = 0; k < colours && src->info.palette->colours != nullptr; ++k)
        // Blue k, red k / 2, green 255 - k (blue in the low byte).
        QEL_CLOR_AddUniqueColour(src->info.palette,
                                 static_cast<PaletteColour>(k | ((k / 2) << 8) | ((255 - k) << 16)));
    }
    RastHeaderObject* copy = pil_SaveCopyHeader(src, static_cast<int32_t>(format));
    HEL_FreeHeader(src);
    return copy;
  }
  // A tiled FileNet file's full image through the FileNet stages: the
  // reader, the bit reversal, the tile decoder and the tile combiner.
  static Image ReadFileNetTiled(Opened& o) {
    Image im;
    const RastHeaderInfo* info = o.info();
    // The reader starts at the tile directory, behind the image header.
    FLR_Seek(o.stream, static_cast<int32_t>(info->stripOffsets[0]), FLR_SEEK_SET);
    PipeLine* pipe = ICL_OpenPipeLine();
    testpipe::Sink sink;
    int r = TRL_OpenFileNetRead(pipe, o.header, o.stream);
    r |= TRL_OpenFlipBits(pipe, 0);
    r |= trl_OpenFileNetG4toTBL(pipe, static_cast<uint16_t>(info->paddedWidth), info->paddedLength,
                                static_cast<uint16_t>(info->tileWidth), info->tileLength, 64, 0);
    r |= TRL_OpenCombTileTBLS(pipe, 16);
    testpipe::AddSink(pipe, &sink);
    if (r == 0 && ICL_PoolCopy(pipe) == 0 && pipe->dataError == 0) {
      im.width = info->paddedWidth;
      for (const testpipe::Unit& u : sink.units) {
        if (u.empty()) continue;
        im.px.resize(im.px.size() + static_cast<size_t>(im.width), 0);
        loadtest::PaintTbl(u[0], im.width, im.px.data() + im.px.size() - static_cast<size_t>(im.width));
        ++im.height;
      }
    }
    ICL_ClosePipeLine(pipe);
    return im;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(SaveSteps, ResolutionZeroIsWritten200) {
  struct Case {
    int32_t x, y, wantX, wantY;
  };
  for (const Case& c : {Case{0, 300, 200, 300}, Case{300, 0, 300, 200}, Case{0, 0, 200, 200}, Case{72, 96, 72, 96}}) {
    RastHeaderObject* src = HEL_AllocateHeader();
    src->info.formatId = static_cast<int32_t>(F::TiffLsb);
    src->info.xResolution = c.x;
    src->info.yResolution = c.y;
    RastHeaderObject* copy = pil_SaveCopyHeader(src, static_cast<int32_t>(F::Bmp));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->info.xResolution, c.wantX);
    EXPECT_EQ(copy->info.yResolution, c.wantY);
    EXPECT_EQ(copy->info.formatId, static_cast<int32_t>(F::Bmp));
    // The source is never changed.
    EXPECT_EQ(src->info.xResolution, c.x);
    EXPECT_EQ(src->info.yResolution, c.y);
    HEL_FreeHeader(copy);
    HEL_FreeHeader(src);
  }
  EXPECT_EQ(pil_SaveCopyHeader(nullptr, 1), nullptr);
}

TEST_F(SaveSteps, LinesAreFittedToTheFormatsSizeRules) {
  struct Case {
    const char* name;
    F format;
    T type;
    int32_t colours;
    int32_t w, h;
    int32_t wantW, wantH;  // equal to w, h: no stage
  };
  const Case cases[] = {
      {"BMP one bit to 32 columns", F::Bmp, T::WindowsBitmap, 2, 100, 50, 128, 50},
      {"BMP one bit already whole", F::Bmp, T::WindowsBitmap, 2, 96, 50, 96, 50},
      {"BMP 8 bits to 4 columns", F::Bmp, T::WindowsBitmap, 16, 101, 50, 104, 50},
      {"FileNet to 32 columns and even lines", F::FileNet, T::FileNetTiled, 0, 100, 51, 128, 52},
      {"tiled TIFF to whole tiles", F::TiffLsb, T::G4TilesLsb, 0, 1000, 700, 1024, 1024},
      {"tiled TIFF already whole", F::TiffLsb, T::G4TilesLsb, 0, 1024, 1024, 1024, 1024},
      {"TIFF strips are not padded", F::TiffLsb, T::G4StripsLsb, 0, 1000, 700, 1000, 700},
      {"Sun one bit to 16", F::SunRaster, T::RawMsb, 2, 100, 9, 112, 9},
      {"Sun 8 bits to 2", F::SunRaster, T::RawMsb, 16, 101, 9, 102, 9},
      {"ACCESS to 16", F::Access, T::G4Access, 0, 100, 9, 112, 9},
      {"Xionics to 8", F::Xionics, T::G4MonoMsb, 0, 100, 9, 104, 9},
      {"PNG as it is", F::Png, T::Deflate, 0, 101, 9, 101, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RastHeaderObject* h = Header(c.format, c.w, c.h, c.colours);
    ASSERT_NE(h, nullptr);
    HEL_SetHeaderData(h, static_cast<int32_t>(c.type));
    PipeLine* pipe = ICL_OpenPipeLine();
    ASSERT_NE(pipe, nullptr);
    const int32_t rect[4] = {0, c.w - 1, 0, c.h - 1};
    int32_t lines = c.h;
    uint16_t width = static_cast<uint16_t>(c.w);
    EXPECT_EQ(pil_SaveFitToFormat(pipe, rect, h, &lines, &width), 0);
    EXPECT_EQ(width, c.wantW);
    EXPECT_EQ(lines, c.wantH);
    EXPECT_EQ(pipe->root != nullptr, c.wantW != c.w || c.wantH != c.h);
    ICL_ClosePipeLine(pipe);
    HEL_FreeHeader(h);
  }
}

TEST_F(SaveSteps, ScannerFormatOffsetTable) {
  // One strip a line: 16000 lines give 16000 strips and 16001 offsets.
  RastHeaderObject* h = Header(F::MorluOriginal, 64, 16000);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(HEL_SetHeaderData(h, static_cast<int32_t>(T::Morlu)), 0);
  ASSERT_EQ(h->info.stripCount, 16000);
  Stream* s = Create(Path("scan.img"));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(pil_SaveWriteHeader(h, s), 0);
  const std::vector<uint8_t> data(1000, 0x55);
  ASSERT_EQ(FLR_Write(s, data.data(), 1000), 1000);
  for (int32_t k = 0; k <= 16000; ++k) h->info.stripOffsets[k] = static_cast<uint32_t>(k);
  EXPECT_EQ(pil_SaveFinishHeader(h, s, 0, 0), 0);
  FLR_Close(s);
  // The data end at 1128, the table at the next block, 1152.
  EXPECT_EQ(std::filesystem::file_size(Path("scan.img")), 1152u + 16001u * 4u);
  const std::string bytes = tarvex::test::readFile(Path("scan.img"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 1152 / 128);
  // 16001 strips: -1 after the data.
  h->info.stripCount = 16001;
  Stream* s2 = Create(Path("scan2.img"));
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(pil_SaveFinishHeader(h, s2, 0, 0), -1);
  FLR_Close(s2);
  HEL_FreeHeader(h);
}

TEST_F(SaveSteps, PcxPaletteTrailer) {
  struct Case {
    int32_t colours;
    bool trailer;
  };
  for (const Case& c : {Case{16, true}, Case{2, false}, Case{256, true}}) {
    SCOPED_TRACE(c.colours);
    RastHeaderObject* h = Header(F::Pcx, 16, 4, c.colours);
    ASSERT_NE(h, nullptr);
    Stream* s = Create(Path("p.pcx"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FLR_Write(s, "data", 4), 4);
    EXPECT_EQ(pil_SaveFinishHeader(h, s, 0, 0), 0);
    FLR_Close(s);
    const std::string bytes = tarvex::test::readFile(Path("p.pcx"));
    ASSERT_EQ(bytes.size(), c.trailer ? 4u + 769u : 4u);
    if (c.trailer) {
      EXPECT_EQ(bytes[4], 12);
      // Red, green, blue of each entry; zeros beyond the palette.
      for (int32_t k = 0; k < 256; ++k) {
        const bool used = k < c.colours;
        EXPECT_EQ(static_cast<uint8_t>(bytes[5 + 3 * k]), used ? k / 2 : 0) << k;
        EXPECT_EQ(static_cast<uint8_t>(bytes[6 + 3 * k]), used ? 255 - k : 0) << k;
        EXPECT_EQ(static_cast<uint8_t>(bytes[7 + 3 * k]), used ? k : 0) << k;
      }
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(SaveSteps, PreviewsByTheReductionAndTheBuildValue) {
  prefs->previewImageSize = 512;
  prefs->previewBuild = 0.5f;
  struct Case {
    int w, h;
    int32_t optMode;
    size_t directories;
  };
  // 512 / 2000 = 0.256 is below 0.5; 512 / 1000 = 0.512 is not.
  const Case cases[] = {{2000, 1500, 16, 2}, {1000, 800, 16, 1}, {2000, 1500, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " opt " + std::to_string(c.optMode));
    prefs->optMode = c.optMode;
    ASSERT_TRUE(Drawing(c.w, c.h, "src")) << missing;
    Opened o;
    void* raster = Load(Path("src.tif"), o);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(SaveFile(raster, o.header, Path("p.tif"), F::TiffLsb, T::G4MonoLsb), 0);
    const std::string info = Output({"tiffinfo", Path("p.tif")});
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    EXPECT_EQ(Count(info, "TIFF Directory"), c.directories) << info;
  }
}

TEST_F(SaveSteps, TiffPreviewOfTheConfiguredSize) {
  prefs->optMode = 16;
  prefs->previewImageSize = 800;
  prefs->previewBuild = 0.3f;
  ASSERT_TRUE(Drawing(6000, 4000, "big")) << missing;
  Opened o;
  void* raster = Load(Path("big.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(SaveFile(raster, o.header, Path("big_out.tif"), F::TiffLsb, T::G4StripsLsb), 0);
  const std::string info = Output({"tiffinfo", Path("big_out.tif")});
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_EQ(Count(info, "TIFF Directory"), 2u) << info;
  EXPECT_NE(info.find("Image Width: 800 Image Length: 534"), std::string::npos) << info;
  EXPECT_NE(info.find("reduced-resolution"), std::string::npos) << info;
  // The preview page reads as the drawing made small: libtiff decodes it.
  const Image small = ReadBack({{"tiffcp", "-c", "none", "IN,1", "MID.tif"}, {"tifftopnm", "MID.tif"}},
                               Path("big_out.tif"));
  EXPECT_EQ(small.width, 800);
  EXPECT_EQ(small.height, 534);
}

TEST_F(SaveSteps, WrittenOnlyTiffCarriesAChainOfHalvedPreviews) {
  ASSERT_TRUE(Drawing(4096, 3000, "b")) << missing;
  Opened o;
  void* raster = Load(Path("b.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(SaveFile(raster, o.header, Path("b_out.tif"), F::TiffLsbWrite, T::G4TilesMsb), 0);
  const std::string dump = Output({"tiffdump", Path("b_out.tif")});
  if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
  EXPECT_EQ(Count(dump, "Directory "), 4u) << dump;
  EXPECT_EQ(dump.find("Error"), std::string::npos) << dump;
  // Every directory, the previews' too, names its coding, photometric
  // interpretation and tile size, so that libtiff reads each image: tiffinfo
  // decodes the data of all four without an error.
  for (const char* tag : {"Compression (259)", "Photometric (262)", "TileWidth (322)", "TileLength (323)",
                          "FillOrder (266)"})
    EXPECT_EQ(Count(dump, tag), 4u) << tag << "\n" << dump;
  static int libtiffErrors = 0;
  libtiffErrors = 0;
  const TIFFErrorHandler previous = TIFFSetErrorHandler([](const char*, const char*, va_list) { ++libtiffErrors; });
  TIFF* t = TIFFOpen(Path("b_out.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  int directories = 0;
  do {
    ++directories;
    uint32_t width = 0, length = 0;
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width), 1);
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length), 1);
    ASSERT_EQ(TIFFIsTiled(t), 1) << directories;
    // Every tile decodes.
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
    for (uint32_t k = 0; k < TIFFNumberOfTiles(t); ++k)
      EXPECT_GE(TIFFReadEncodedTile(t, k, tile.data(), static_cast<tmsize_t>(tile.size())), 0) << directories << " " << k;
  } while (TIFFReadDirectory(t) == 1);
  TIFFClose(t);
  TIFFSetErrorHandler(previous);
  EXPECT_EQ(directories, 4);
  EXPECT_EQ(libtiffErrors, 0);
  for (const char* size : {"ImageWidth (256) LONG (4) 1<4096>", "ImageLength (257) LONG (4) 1<3000>",
                           "ImageWidth (256) LONG (4) 1<2048>", "ImageLength (257) LONG (4) 1<1500>",
                           "ImageWidth (256) LONG (4) 1<1024>", "ImageLength (257) LONG (4) 1<750>",
                           "ImageWidth (256) LONG (4) 1<512>", "ImageLength (257) LONG (4) 1<375>"})
    EXPECT_NE(dump.find(size), std::string::npos) << size << "\n" << dump;
  // Each preview halves the resolutions again (written 16 times).
  for (const char* res : {"1<3200>", "1<1600>", "1<800>", "1<400>"})
    EXPECT_NE(dump.find(std::string("XResolution (282) RATIONAL (5) ") + res), std::string::npos) << res << "\n" << dump;
}

TEST_F(SaveSteps, FileNetIsBandedUpTo400SquareInchesAndTiledBeyond) {
  // 2000 x 2000 at 100 dpi is 400 square inches: banded; one column more is
  // tiled. Lines are padded to 32 columns.
  struct Case {
    int w;
    F read;
  };
  for (const Case& c : {Case{2000, F::FileNetBanded}, Case{2001, F::FileNet}}) {
    SCOPED_TRACE(c.w);
    ASSERT_TRUE(Drawing(c.w, 2000, "fn", 100)) << missing;
    Opened o;
    void* raster = Load(Path("fn.tif"), o);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(SaveFile(raster, o.header, Path("fn.img"), F::FileNet, T::FileNetTiled), 0);
    Opened back;
    ASSERT_TRUE(loadtest::Open(Path("fn.img"), back));
    EXPECT_EQ(back.info()->formatId, static_cast<int32_t>(c.read));
    EXPECT_EQ(back.info()->paddedWidth, (c.w + 31) / 32 * 32);
    EXPECT_EQ(back.info()->paddedLength, 2000);
    Image loaded;
    if (c.read == F::FileNet) {
      loaded = ReadFileNetTiled(back);
    } else {
      void* again = Keep(PIL_LoadRaster(back.stream, back.header));
      ASSERT_NE(again, nullptr);
      loaded = loadtest::ReadRaster(again);
    }
    const Image expected = loadtest::FromPnm(Path("fn.pbm"));
    EXPECT_EQ(loadtest::Differences(loaded, expected), 0u) << loadtest::FirstDifference(loaded, expected);
  }
}

TEST_F(SaveSteps, FileNetPreviewFollowsTheFullImage) {
  prefs->optMode = 16;
  ASSERT_TRUE(Drawing(2001, 2000, "fn", 100)) << missing;
  Opened o;
  void* raster = Load(Path("fn.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(SaveFile(raster, o.header, Path("fnp.img"), F::FileNet, T::FileNetTiled), 0);
  // Directory: two entries, the full image's {1, ...} first, the reduced
  // image's {0, ...} behind its data.
  const std::string bytes = tarvex::test::readFile(Path("fnp.img"));
  ASSERT_GE(bytes.size(), 32u);
  auto u32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  EXPECT_EQ(u32(4), 2u);
  EXPECT_EQ(u32(8), 1u);
  EXPECT_EQ(u32(20), 0u);
  EXPECT_EQ(u32(24), u32(12) + u32(16));
  EXPECT_EQ(uint64_t{u32(24)} + u32(28), bytes.size());
  // The full image still reads as the drawing.
  Opened back;
  ASSERT_TRUE(loadtest::Open(Path("fnp.img"), back));
  const Image loaded = ReadFileNetTiled(back);
  const Image expected = loadtest::FromPnm(Path("fn.pbm"));
  EXPECT_EQ(loadtest::Differences(loaded, expected), 0u) << loadtest::FirstDifference(loaded, expected);
  // A small FileNet image gets no preview and is saved all the same.
  ASSERT_TRUE(Drawing(1000, 1000, "small")) << missing;
  Opened so;
  void* small = Load(Path("small.tif"), so);
  ASSERT_NE(small, nullptr);
  ASSERT_EQ(SaveFile(small, so.header, Path("small.img"), F::FileNet, T::FileNetTiled), 0);
}

}  // namespace

}  // namespace savetest
