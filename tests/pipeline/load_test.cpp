// The raster load from files made by outside tools: every coding that
// tiffcp writes (with fill order, byte order, strip and tile variants),
// ImageMagick's and netpbm's bitmap formats and cjpeg's JPEG loaded through
// the load pipeline and read back equal the tools' own pixels; the builder's
// storage choices, the reduced copy, the reloads of damaged files and the
// view scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "load_support.h"
#include "tarvex03.h"
#include "tarvexplat.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace loadtest {

namespace {

class Load : public RasterTest {
 protected:
  static void TearDownTestSuite() { drawings_.reset(); }

  // A bilevel drawing of the size as PBM and as an uncompressed TIFF, named
  // by the stem in the case's folder. ImageMagick draws a size once in the
  // suite's process (its "-monochrome" takes seconds on a busy machine);
  // each case gets a copy.
  bool Drawing(int w, int h, const std::string& stem) {
    if (drawings_ == nullptr) drawings_ = std::make_unique<tarvex::test::TempDir>("load-drawings");
    const std::string made = *drawings_ / (std::to_string(w) + "x" + std::to_string(h));
    if (!std::filesystem::exists(made + ".tif") && !Draw(w, h, made)) {
      std::filesystem::remove(made + ".tif");
      return false;
    }
    std::error_code ec;
    for (const char* ext : {".pbm", ".tif"})
      if (!std::filesystem::copy_file(made + ext, Path(stem + ext), std::filesystem::copy_options::overwrite_existing,
                                      ec)) {
        ADD_FAILURE() << "copy of " << made << ext << ": " << ec.message();
        return false;
      }
    return true;
  }
  // ImageMagick's drawing of the size, made as the files made.pbm and made.tif.
  bool Draw(int w, int h, const std::string& made) {
    return Tool({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                 "black", "-draw", "circle " + std::to_string(w / 3) + "," + std::to_string(h / 2) + " " +
                                       std::to_string(w / 3 + h / 4) + "," + std::to_string(h / 2),
                 "-draw", "rectangle 5,5 " + std::to_string(w / 2) + ",12", "-draw",
                 "line 0," + std::to_string(h - 1) + " " + std::to_string(w - 1) + ",0", "-fill", "none",
                 "-stroke", "black", "-draw",
                 "rectangle " + std::to_string(w - 90) + ",20 " + std::to_string(w - 3) + "," + std::to_string(h - 3),
                 "-monochrome", made + ".pbm"}) &&
           Tool({"/usr/bin/convert", made + ".pbm", "-compress", "none", made + ".tif"});
  }
  // Runs a chain of tool commands: "IN" names the input, "MID" a file
  // between two commands and "OUT" the file made; the last command writes
  // to standard output when toStdout. False when a tool is missing (named
  // in `missing`) or failed.
  bool Make(const std::vector<std::vector<std::string>>& commands, const std::string& in, bool toStdout) {
    std::remove(Path("case.img").c_str());
    for (size_t k = 0; k < commands.size(); ++k) {
      std::vector<std::string> argv = commands[k];
      for (std::string& a : argv) {
        if (a == "IN") a = in;
        for (const auto& [name, file] : {std::pair{"MID", "mid.img"}, std::pair{"OUT", "case.img"}}) {
          const size_t at = a.find(name);
          if (at != std::string::npos) a.replace(at, 3, Path(file));
        }
      }
      const bool last = k + 1 == commands.size();
      if (!Tool(argv, last && toStdout ? Path("case.img") : "")) return false;
    }
    return true;
  }
  // Loads a file through PIL_LoadRaster.
  void* LoadFile(const std::string& path, Opened& o) {
    if (!Open(path, o)) return nullptr;
    return Keep(PIL_LoadRaster(o.stream, o.header));
  }

  static inline std::unique_ptr<tarvex::test::TempDir> drawings_;
};

// A bilevel image (rows painted by the function, 1 black) as a G4 TIFF of
// rowsPerStrip-row strips, written by libtiff.
bool WriteG4Tiff(const std::string& path, uint32_t w, uint32_t h, uint32_t rowsPerStrip,
                 const std::function<void(uint32_t, uint8_t*)>& paint) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row((w + 7) / 8);
  bool ok = true;
  for (uint32_t y = 0; y < h && ok; ++y) {
    std::fill(row.begin(), row.end(), 0);
    paint(y, row.data());
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  TIFFClose(t);
  return ok;
}

#define SKIP_IF_MISSING()                              \
  do {                                                 \
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing); \
  } while (0)

// ---- End to end: TIFF codings written by tiffcp ----

struct TiffCase {
  const char* name;
  std::vector<std::string> options;
  bool tiles = false;
};

const TiffCase kTiffCases[] = {
    {"none", {"-c", "none"}},
    {"none, 64-row strips", {"-c", "none", "-r", "64"}},
    {"packbits", {"-c", "packbits"}},
    {"packbits, 16-row strips", {"-c", "packbits", "-r", "16"}},
    {"packbits, lsb2msb", {"-c", "packbits", "-f", "lsb2msb"}},
    {"lzw", {"-c", "lzw"}},
    {"lzw, 32-row strips", {"-c", "lzw", "-r", "32"}},
    {"g3:1d", {"-c", "g3:1d"}},
    {"g3:1d, 16-row strips", {"-c", "g3:1d", "-r", "16"}},
    {"g3:1d, lsb2msb", {"-c", "g3:1d", "-f", "lsb2msb"}},
    {"g3:2d", {"-c", "g3:2d"}},
    {"g3:2d, 64-row strips", {"-c", "g3:2d", "-r", "64"}},
    {"g3:2d, lsb2msb", {"-c", "g3:2d", "-f", "lsb2msb"}},
    {"g4", {"-c", "g4"}},
    {"g4, 64-row strips", {"-c", "g4", "-r", "64"}},
    {"g4, 8-row strips", {"-c", "g4", "-r", "8"}},
    {"g4, lsb2msb", {"-c", "g4", "-f", "lsb2msb"}},
    {"g4, lsb2msb, 64-row strips", {"-c", "g4", "-f", "lsb2msb", "-r", "64"}},
    {"g4, big-endian", {"-B", "-c", "g4", "-r", "64"}},
    {"g4, 512 x 512 tiles", {"-c", "g4", "-t", "-w", "512", "-l", "512"}, true},
    {"none, 512 x 512 tiles", {"-c", "none", "-t", "-w", "512", "-l", "512"}, true},
};

TEST_F(Load, TiffcpCodingsLoadAsTheDrawing) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  // 1100 x 700: strips and tiles of the cases leave a short last row.
  if (!Drawing(1100, 700, "base")) SKIP_IF_MISSING();
  const Image expected = FromPnm(Path("base.pbm"));
  ASSERT_EQ(expected.width, 1100);
  for (const TiffCase& c : kTiffCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(Path("base.tif"));
    argv.push_back(Path("case.tif"));
    std::remove(Path("case.tif").c_str());
    ASSERT_TRUE(Tool(argv));
    Opened o;
    const int logsBefore = MSG_LogUsed();
    void* raster = LoadFile(Path("case.tif"), o);
    ASSERT_NE(raster, nullptr) << "data type " << (o.header ? o.info()->dataType : -1);
    EXPECT_EQ(RSL_GetLength(raster), 700);
    const Image loaded = ReadRaster(raster);
    EXPECT_EQ(loaded.height, 700);
    // Tiles code their padding beyond the image too (black here, as the
    // file stores black as 1): only the image's own columns are compared.
    Image seen = loaded;
    if (c.tiles)
      for (int y = 0; y < seen.height; ++y)
        for (int x = expected.width; x < seen.width; ++x) seen.px[size_t(y) * seen.width + x] = 0;
    EXPECT_EQ(Differences(seen, expected), 0u) << FirstDifference(loaded, expected);
    // A short last strip or tile row is no damage: nothing is logged.
    EXPECT_EQ(MSG_LogUsed(), logsBefore);
  }
}

// ---- End to end: other bitmap formats ----

struct FormatCase {
  const char* name;
  std::vector<std::vector<std::string>> commands;  // "IN" the PBM, "MID" between, "OUT" the file
  bool toStdout;                                     // the last command writes to stdout
  // The tool whose decoding of the file (PNM on its standard output) is
  // compared instead of the drawing; null: the drawing.
  const char* reference = nullptr;
};

const FormatCase kBilevelFormats[] = {
    {"CALS (ImageMagick)", {{"/usr/bin/convert", "IN", "cals:OUT"}}, false},
    {"PCX (ImageMagick)", {{"/usr/bin/convert", "IN", "-type", "bilevel", "pcx:OUT"}}, false},
    {"PCX (netpbm)", {{"ppmtopcx", "IN"}}, true},
    {"BMP (ImageMagick)", {{"/usr/bin/convert", "IN", "-type", "bilevel", "bmp3:OUT"}}, false},
    {"BMP (netpbm)", {{"ppmtobmp", "-bpp", "1", "IN"}}, true},
    {"GEM (netpbm)", {{"pbmtogem", "IN"}}, true},
    {"PNG (netpbm)", {{"pnmtopng", "IN"}}, true},
    {"PNG (ImageMagick)", {{"/usr/bin/convert", "IN", "png:OUT"}}, false},
    // Rows of 16-bit units: the image's width is no multiple of 16. pnmtorast
    // (netpbm 11) leaves the pixels of a row's last partial byte white, as
    // rasttopnm shows: the file is compared with rasttopnm's decoding.
    {"Sun run-length (netpbm)", {{"pnmtorast", "-rle", "IN"}}, true, "rasttopnm"},
    {"Sun raw (netpbm)", {{"pnmtorast", "-standard", "IN"}}, true, "rasttopnm"},
    // ImageMagick writes a bilevel drawing read from PBM as 24-bit pixels,
    // which the Sun reader refuses; from a two-colour GIF it writes one bit
    // per pixel.
    {"Sun (ImageMagick)", {{"/usr/bin/convert", "IN", "gif:MID"}, {"/usr/bin/convert", "MID", "sun:OUT"}}, false},
};

TEST_F(Load, BitmapFormatsOfOtherToolsLoadAsTheDrawing) {
  if (!Drawing(421, 233, "base")) SKIP_IF_MISSING();
  const Image expected = FromPnm(Path("base.pbm"));
  for (const FormatCase& c : kBilevelFormats) {
    SCOPED_TRACE(c.name);
    if (!Make(c.commands, Path("base.pbm"), c.toStdout)) {
      ASSERT_FALSE(missing.empty());
      missing.clear();
      continue;
    }
    Opened o;
    void* raster = LoadFile(Path("case.img"), o);
    ASSERT_NE(raster, nullptr) << "status " << o.status << " format "
                               << (o.header ? o.info()->formatId : -1) << " type "
                               << (o.header ? o.info()->dataType : -1);
    int32_t form = 0;
    Image loaded = ReadRaster(raster, &form);
    if (form == TRL_FORM_BYTE) {
      // Bilevel pixels kept as palette indices.
      loaded = ThroughPalette(loaded, o.info()->palette, false);
      for (uint8_t& p : loaded.px) p = p < 128 ? 1 : 0;
    } else if (form == TRL_FORM_RGB) {
      // Bilevel pixels kept as colour.
      Image bilevel = loaded;
      bilevel.channels = 1;
      bilevel.px.clear();
      for (size_t k = 0; k < loaded.px.size(); k += 3) bilevel.px.push_back(loaded.px[k] < 128 ? 1 : 0);
      loaded = bilevel;
    }
    Image drawn = expected;
    if (c.reference != nullptr) {
      ASSERT_TRUE(Tool({c.reference, Path("case.img")}, Path("ref.pnm")));
      drawn = FromPnm(Path("ref.pnm"));
      ASSERT_EQ(drawn.width, expected.width);
    }
    const Image want = o.info()->mirror != 0 && o.info()->rotation == 180 ? Flipped(drawn) : drawn;
    EXPECT_EQ(Differences(loaded, want), 0u) << FirstDifference(loaded, want);
  }
}

// Grey and colour files against the tools' own decoding (JPEG within the
// tolerance of the colour transform).
struct ColourCase {
  const char* name;
  std::vector<std::vector<std::string>> make;  // IN the PNM, MID between, OUT the file
  bool toStdout;
  bool colour;
  int tolerance;
  // The tool whose decoding (PNM on its standard output) is compared; null:
  // ImageMagick's. ImageMagick keeps a Targa file's rows in stored order
  // whatever its origin, and cuts the last row of Sun run-length files short:
  // netpbm's readers decode these formats.
  const char* reference = nullptr;
};

const ColourCase kColourCases[] = {
    {"grey TIFF", {{"/usr/bin/convert", "IN", "-compress", "none", "tiff:OUT"}}, false, false, 0},
    {"grey TIFF packbits", {{"/usr/bin/convert", "IN", "-compress", "rle", "tiff:OUT"}}, false, false, 0},
    {"grey TIFF lzw",
     {{"/usr/bin/convert", "IN", "-compress", "lzw", "-define", "tiff:predictor=1", "tiff:OUT"}}, false, false, 0},
    // Horizontal differencing of 8-bit and 24-bit pixels.
    {"grey TIFF lzw, predictor 2",
     {{"/usr/bin/convert", "IN", "-compress", "none", "tiff:MID"}, {"tiffcp", "-c", "lzw:2", "MID", "OUT"}}, false,
     false, 0},
    {"grey TIFF lzw, predictor 2, 16-row strips",
     {{"/usr/bin/convert", "IN", "-compress", "none", "tiff:MID"}, {"tiffcp", "-c", "lzw:2", "-r", "16", "MID", "OUT"}},
     false, false, 0},
    {"grey PNG", {{"pnmtopng", "IN"}}, true, false, 0},
    {"grey BMP", {{"/usr/bin/convert", "IN", "-type", "palette", "bmp3:OUT"}}, false, false, 0},
    {"grey BMP (netpbm)", {{"ppmtobmp", "IN"}}, true, false, 0},
    {"grey Sun (netpbm)", {{"pnmtorast", "-standard", "IN"}}, true, false, 0, "rasttopnm"},
    {"grey Targa (netpbm)", {{"pamtotga", "-norle", "IN"}}, true, false, 0, "tgatoppm"},
    {"colour TIFF", {{"/usr/bin/convert", "IN", "-compress", "none", "tiff:OUT"}}, false, true, 0},
    {"colour TIFF lzw",
     {{"/usr/bin/convert", "IN", "-compress", "lzw", "-define", "tiff:predictor=1", "tiff:OUT"}}, false, true, 0},
    {"colour TIFF lzw, predictor 2",
     {{"/usr/bin/convert", "IN", "-compress", "none", "tiff:MID"}, {"tiffcp", "-c", "lzw:2", "MID", "OUT"}}, false,
     true, 0},
    {"colour TIFF lzw, predictor 2 (ImageMagick)",
     {{"/usr/bin/convert", "IN", "-compress", "lzw", "-define", "tiff:predictor=2", "tiff:OUT"}}, false, true, 0},
    {"colour PNG", {{"pnmtopng", "IN"}}, true, true, 0},
    {"colour PCX", {{"/usr/bin/convert", "IN", "pcx:OUT"}}, false, true, 0},
    // ppmtobmp writes a colour map for the drawing's few colours.
    {"colour BMP (netpbm)", {{"ppmtobmp", "IN"}}, true, true, 0},
    {"colour BMP, 24 bits (netpbm)", {{"ppmtobmp", "-bpp", "24", "IN"}}, true, true, 0},
    {"colour BMP, 24 bits (ImageMagick)", {{"/usr/bin/convert", "IN", "-type", "truecolor", "bmp3:OUT"}}, false, true,
     0},
    // Sun raster files of a colour map, raw and run-length coded.
    {"colour Sun (netpbm)", {{"pnmtorast", "-standard", "IN"}}, true, true, 0, "rasttopnm"},
    {"colour Sun run-length (netpbm)", {{"pnmtorast", "-rle", "IN"}}, true, true, 0, "rasttopnm"},
    {"colour Sun (ImageMagick)", {{"/usr/bin/convert", "IN", "-type", "palette", "sun:OUT"}}, false, true, 0, "rasttopnm"},
    // Targa files stored bottom-up (origin bits 0) and top-down (0x20),
    // raw and run-length coded, true colour and colour-mapped.
    {"colour Targa (ImageMagick)", {{"/usr/bin/convert", "IN", "tga:OUT"}}, false, true, 0, "tgatoppm"},
    {"colour Targa run-length (ImageMagick)", {{"/usr/bin/convert", "IN", "-compress", "rle", "tga:OUT"}}, false,
     true, 0, "tgatoppm"},
    {"colour Targa top-down (ImageMagick)", {{"/usr/bin/convert", "IN", "-orient", "TopLeft", "tga:OUT"}}, false,
     true, 0, "tgatoppm"},
    {"colour Targa (ppmtotga)", {{"ppmtotga", "IN"}}, true, true, 0, "tgatoppm"},
    {"colour Targa, true colour (ppmtotga)", {{"ppmtotga", "-rgb", "-norle", "IN"}}, true, true, 0, "tgatoppm"},
    {"colour Targa run-length, true colour (ppmtotga)", {{"ppmtotga", "-rgb", "IN"}}, true, true, 0, "tgatoppm"},
    {"colour JPEG", {{"cjpeg", "-quality", "95", "-sample", "1x1", "IN"}}, true, true, 6},
    {"grey JPEG", {{"cjpeg", "-quality", "95", "-grayscale", "IN"}}, true, false, 6},
};

TEST_F(Load, GreyAndColourFilesLoadAsTheToolsDecodeThem) {
  // A smooth gradient with a few hard edges, as PPM and PGM.
  if (!Tool({"/usr/bin/convert", "-size", "203x117", "gradient:red-blue", "-fill", "yellow", "-draw",
             "rectangle 20,20 80,60", "-depth", "8", Path("base.ppm")}) ||
      !Tool({"/usr/bin/convert", Path("base.ppm"), "-colorspace", "gray", "-depth", "8", Path("base.pgm")}))
    SKIP_IF_MISSING();
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(c.name);
    if (!Make(c.make, Path(c.colour ? "base.ppm" : "base.pgm"), c.toStdout)) {
      ASSERT_FALSE(missing.empty());
      missing.clear();
      continue;
    }
    // The tool's own decoding: ImageMagick's, or the reference tool's (whose
    // grey comes as three equal channels when it writes PPM).
    if (c.reference != nullptr) {
      ASSERT_TRUE(Tool({c.reference, Path("case.img")}, Path("ref.pnm")));
    } else {
      ASSERT_TRUE(Tool({"/usr/bin/convert", Path("case.img"), "-depth", "8", (c.colour ? "ppm:" : "pgm:") + Path("ref.pnm")}));
    }
    const Image expected = c.colour ? FromPnm(Path("ref.pnm")) : FirstChannel(FromPnm(Path("ref.pnm")));
    Opened o;
    void* raster = LoadFile(Path("case.img"), o);
    ASSERT_NE(raster, nullptr) << "status " << o.status << " format " << (o.header ? o.info()->formatId : -1)
                               << " type " << (o.header ? o.info()->dataType : -1);
    int32_t form = 0;
    Image loaded = ReadRaster(raster, &form);
    if (form == TRL_FORM_BYTE) loaded = ThroughPalette(loaded, o.info()->palette, c.colour);
    const Image want = o.info()->mirror != 0 && o.info()->rotation == 180 ? Flipped(expected) : expected;
    EXPECT_EQ(loaded.width, want.width);
    EXPECT_EQ(loaded.height, want.height);
    EXPECT_EQ(Differences(loaded, want, c.tolerance), 0u) << FirstDifference(loaded, want);
  }
}

TEST_F(Load, LibtiffTestImagesLoadAsLibtiffReadsThem) {
  const std::string dir = tarvex::test::corpusRoot() + "/libtiff-test-images";
  if (!tarvex::test::haveTool("tifftopnm")) TARVEX_SKIP_MISSING("tifftopnm");
  std::ifstream probe(dir + "/README");
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus absent: " << dir;
  static const char* kFiles[] = {"miniswhite-1c-1b.tiff", "minisblack-1c-8b.tiff", "palette-1c-1b.tiff",
                                 "palette-1c-4b.tiff", "palette-1c-8b.tiff", "rgb-3c-8b.tiff",
                                 "quad-lzw-compat.tiff", "lzw-single-strip.tiff", "testfax4.tiff",
                                 "deflate-last-strip-extra-data.tiff"};
  int tried = 0;
  for (const char* name : kFiles) {
    const std::string path = dir + "/" + name;
    if (!std::ifstream(path)) continue;
    SCOPED_TRACE(name);
    if (!Tool({"tifftopnm", path}, Path("ref.pnm"))) continue;
    const Image expected = FromPnm(Path("ref.pnm"));
    Opened o;
    if (!Open(path, o)) continue;  // a coding the header library does not take
    void* raster = Keep(PIL_LoadRaster(o.stream, o.header));
    if (raster == nullptr) continue;
    ++tried;
    int32_t form = 0;
    Image loaded = ReadRaster(raster, &form);
    if (form == TRL_FORM_BYTE) loaded = ThroughPalette(loaded, o.info()->palette, expected.channels == 3);
    if (form == TRL_FORM_TBL && expected.channels == 1) {
      EXPECT_EQ(Differences(loaded, expected), 0u);
    } else if (loaded.channels == expected.channels) {
      EXPECT_EQ(Differences(loaded, expected, 1), 0u);
    }
  }
  EXPECT_GT(tried, 0) << "no file of " << dir << " was loaded";
}

// ---- Builder ----

// Builds the load pipeline of a file with a raster and a sink; the answer,
// the raster's data type and the lines the caller's branch received.
struct Built {
  int answer = -2;
  int32_t rasterType = -1;
  size_t lines = 0;
  void* raster = nullptr;
};

Built BuildAndRun(Opened& o, uint16_t flags = 4) {
  Built b;
  RastHeaderInfo* info = o.info();
  const uint32_t offset = info->stripCount > 0 && info->stripOffsets ? info->stripOffsets[0] : 0;
  FLR_Seek(o.stream, static_cast<int32_t>(offset), FLR_SEEK_SET);
  int32_t area[4] = {0, info->paddedWidth - 1, 0, info->paddedLength - 1};
  int32_t lines = info->paddedLength;
  uint16_t width = static_cast<uint16_t>(info->paddedWidth);
  PipeLine* pipe = ICL_OpenPipeLine();
  NRastDataObject* raster = nullptr;
  RastCon* con = nullptr;
  int32_t cancel = 0;
  b.answer = PIL_BuildLoadPipe(o.stream, o.header, pipe, area, &lines, &width, flags, &raster, &con, &cancel);
  testpipe::Sink sink;
  if (b.answer > 0) testpipe::AddSink(pipe, &sink);
  if (b.answer >= 0) {
    EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  }
  ICL_ClosePipeLine(pipe);
  b.lines = sink.units.size();
  b.raster = raster;
  b.rasterType = raster ? RSL_GetDataType(raster) : -1;
  return b;
}

TEST_F(Load, BuilderKeepsLongCodedStripsAndStoresShortOnesAsLines) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  if (!Drawing(800, 300, "base")) SKIP_IF_MISSING();
  struct Case {
    std::vector<std::string> options;
    int32_t dataType;  // header
    int32_t rasterType;
  };
  const Case cases[] = {
      {{"-c", "g4", "-r", "64"}, 20, RSL_DT_G4_TILED},
      {{"-c", "g4", "-f", "lsb2msb", "-r", "64"}, 19, RSL_DT_G4_TILED},
      {{"-c", "g4", "-r", "8"}, 20, RSL_DT_TBL},
      {{"-c", "g4", "-r", "300"}, 2, RSL_DT_G4},
      {{"-c", "g3:1d", "-r", "300"}, 13, RSL_DT_G3_STRIP},
      {{"-c", "g3:1d", "-r", "32"}, 13, RSL_DT_G3_TILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options.back() : ""));
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {Path("base.tif"), Path("c.tif")});
    std::remove(Path("c.tif").c_str());
    ASSERT_TRUE(Tool(argv));
    Opened o;
    ASSERT_TRUE(Open(Path("c.tif"), o));
    EXPECT_EQ(o.info()->dataType, c.dataType);
    Built b = BuildAndRun(o);
    Keep(b.raster);
    EXPECT_EQ(b.answer, TRL_FORM_TBL);
    EXPECT_EQ(b.lines, 300u);
    EXPECT_EQ(b.rasterType, c.rasterType);
  }
}

TEST_F(Load, AreasOfAKeptG4RasterAreCropsOfTheWholeImage) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  if (!Drawing(1100, 700, "base")) SKIP_IF_MISSING();
  ASSERT_TRUE(Tool({"tiffcp", "-c", "g4", "-r", "64", Path("base.tif"), Path("g4.tif")}));
  prefs->optMode = 4;  // keep compressed
  Opened o;
  void* raster = LoadFile(Path("g4.tif"), o);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(RSL_GetDataType(raster), RSL_DT_G4_TILED);
  const Image whole = ReadRaster(raster);
  EXPECT_EQ(Differences(whole, FromPnm(Path("base.pbm"))), 0u);
  const int32_t areas[][4] = {{0, 1099, 0, 699}, {100, 600, 130, 300}, {513, 1099, 600, 699}, {0, 50, 64, 64},
                              {0, 1099, 699, 699}};
  for (const auto& a : areas) {
    SCOPED_TRACE(std::to_string(a[2]) + ".." + std::to_string(a[3]));
    rsltest::ReadBack rb = rsltest::Read(raster, a);
    ASSERT_EQ(rb.open, 0);
    ASSERT_EQ(rb.run, 0);
    // The read covers the area, widened to whole strips and restart lines.
    EXPECT_LE(rb.area[0], a[0]);
    EXPECT_LE(rb.area[2], a[2]);
    EXPECT_GE(rb.area[3], a[3]);
    ASSERT_EQ(static_cast<int32_t>(rb.units.size()), rb.lines);
    std::vector<uint8_t> row(rb.width);
    for (int32_t k = 0; k < rb.lines; ++k) {
      PaintTbl(rb.units[k][0], rb.width, row.data());
      for (int x = 0; x < rb.width; ++x)
        ASSERT_EQ(row[x], whole.at(rb.area[0] + x, rb.area[2] + k) ^ (RSL_GetNegative(raster) ? 1 : 0))
            << x << "," << k;
    }
  }
}

// Writes the PBM image as a tiled FileNet file (tiles of 1024 x 1024, G4
// strips of 64 rows) through the FileNet writer.
bool WriteTiledFileNet(const std::string& pbm, const std::string& path) {
  const Image im = FromPnm(pbm);
  if (im.width == 0) return false;
  testpipe::Feed feed;
  for (int y = 0; y < im.height; ++y) {
    testpipe::Bytes row((im.width + 7) / 8, 0);
    for (int x = 0; x < im.width; ++x)
      if (im.at(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    feed.units.push_back({row});
  }
  RastHeaderObject* src = HEL_AllocateHeader();
  src->info.formatId = static_cast<int32_t>(HeaderFormatId::TiffLsb);
  src->info.width = src->info.paddedWidth = im.width;
  src->info.height = src->info.paddedLength = im.height;
  src->info.xResolution = src->info.yResolution = 200;
  RastHeaderObject* h = HEL_AllocateHeader();
  bool ok = HEL_CopyHeader(src, h, static_cast<int32_t>(HeaderFormatId::FileNet)) == 0 &&
            HEL_SetHeaderData(h, static_cast<int32_t>(RasterDataType::FileNetTiled)) == 0;
  HEL_FreeHeader(src);
  FileSpec spec{};
  Stream* s = nullptr;
  ok = ok && flr_PathToFileSpec(path.c_str(), &spec) == 0 && FLR_OpenFile(&spec, FLR_MODE_CREATE, &s) == 0;
  if (ok) {
    PipeLine* pipe = ICL_OpenPipeLine();
    testpipe::AddFeed(pipe, &feed);
    const auto w = static_cast<uint16_t>(im.width);
    ok = (TRL_OpenMSBtoTBL(pipe, w) | TRL_OpenTBLtoGR4(pipe, im.height, w, 64, 1024, 32) |
          TRL_OpenFileNetWrite(pipe, s, h, 64)) == 0 &&
         ICL_PoolCopy(pipe) == 0;
    ICL_ClosePipeLine(pipe);
  }
  if (s != nullptr) FLR_Close(s);
  HEL_FreeHeader(h);
  return ok;
}

// A tiled FileNet file of two tile columns and three 64-row strips per tile
// loads as its image, decoded and kept coded alike.
TEST_F(Load, TiledFileNetLoadsAsTheDrawing) {
  if (!Drawing(1300, 200, "base")) SKIP_IF_MISSING();
  ASSERT_TRUE(WriteTiledFileNet(Path("base.pbm"), Path("t.fnt")));
  const Image expected = FromPnm(Path("base.pbm"));
  for (const int32_t optMode : {0, 4}) {
    SCOPED_TRACE(optMode == 4 ? "kept coded" : "decoded");
    prefs->optMode = optMode;
    Opened o;
    void* raster = LoadFile(Path("t.fnt"), o);
    ASSERT_NE(raster, nullptr);
    const Image loaded = ReadRaster(raster);
    EXPECT_EQ(loaded.width, 1300);
    EXPECT_EQ(loaded.height, 200);
    EXPECT_EQ(Differences(loaded, expected), 0u) << FirstDifference(loaded, expected);
  }
}

// A TIFF of several strips that starts 1,000 bytes into its stream (as
// inside a container): its strip offsets count from the TIFF's own start.
TEST_F(Load, StripsOfATiffInsideAStreamAreFoundFromItsStart) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  if (!Drawing(800, 300, "base")) SKIP_IF_MISSING();
  const Image expected = FromPnm(Path("base.pbm"));
  const std::vector<std::vector<std::string>> codings = {
      {"-c", "none", "-r", "64"}, {"-c", "packbits", "-r", "16"}, {"-c", "lzw", "-r", "32"}, {"-c", "g4", "-r", "8"}};
  for (const auto& coding : codings) {
    SCOPED_TRACE(coding[1]);
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), coding.begin(), coding.end());
    argv.insert(argv.end(), {Path("base.tif"), Path("c.tif")});
    std::remove(Path("c.tif").c_str());
    ASSERT_TRUE(Tool(argv));
    constexpr int32_t kAt = 1000;
    ASSERT_TRUE(tarvex::test::writeFile(Path("inside.bin"), std::string(kAt, '\x5A') + tarvex::test::readFile(Path("c.tif"))));
    Opened o;
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec(Path("inside.bin").c_str(), &spec), 0);
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &o.stream), 0);
    ASSERT_EQ(FLR_Seek(o.stream, kAt, FLR_SEEK_SET), kAt);
    o.header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(o.header, o.stream), 0);
    ASSERT_GT(o.info()->stripCount, 1);
    ASSERT_EQ(FLR_Seek(o.stream, kAt, FLR_SEEK_SET), kAt);
    void* raster = Keep(PIL_LoadRaster(o.stream, o.header));
    ASSERT_NE(raster, nullptr);
    const Image loaded = ReadRaster(raster);
    EXPECT_EQ(Differences(loaded, expected), 0u) << FirstDifference(loaded, expected);
  }
}

TEST_F(Load, G3OneDimensionalStripsKeepTheirTileSize) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  for (auto [w, h] : {std::pair{1728, 2200}, std::pair{2481, 3508}}) {
    SCOPED_TRACE(w);
    if (!Drawing(w, h, "big")) SKIP_IF_MISSING();
    ASSERT_TRUE(Tool({"tiffcp", "-c", "g3:1d", "-r", "16", Path("big.tif"), Path("g3.tif")}));
    Opened o;
    void* raster = LoadFile(Path("g3.tif"), o);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RSL_GetDataType(raster), RSL_DT_G3_TILED);
    EXPECT_EQ(RSL_GetTLength(raster), 16);
    EXPECT_EQ(Differences(ReadRaster(raster), FromPnm(Path("big.pbm"))), 0u);
  }
}

TEST_F(Load, KeepCompressedJpegBecomesACodedRaster) {
  TARVEX_REQUIRE_TOOL("cjpeg");
  if (!Tool({"/usr/bin/convert", "-size", "64x48", "gradient:red-blue", Path("c.ppm")})) SKIP_IF_MISSING();
  ASSERT_TRUE(Tool({"cjpeg", Path("c.ppm")}, Path("c.jpg")));
  prefs->optMode = 4;
  Opened o;
  ASSERT_TRUE(Open(Path("c.jpg"), o));
  Built b = BuildAndRun(o);
  Keep(b.raster);
  EXPECT_EQ(b.answer, 0);
  EXPECT_EQ(b.rasterType, RSL_DT_JPEG);
  ASSERT_NE(RSL_GetJPEG_PARMS(b.raster), nullptr);
  EXPECT_EQ(std::memcmp(RSL_GetJPEG_PARMS(b.raster), o.info()->bandData, TRL_JPEG_FRAME_OFFSET + 17), 0);
}

TEST_F(Load, TrueColourByScreenDepth) {
  if (!Tool({"/usr/bin/convert", "-size", "40x30", "gradient:red-blue", "-depth", "8", "-compress", "none",
             Path("c.tif")}))
    SKIP_IF_MISSING();
  {
    Opened o;
    ASSERT_TRUE(Open(Path("c.tif"), o));
    Built b = BuildAndRun(o);
    Keep(b.raster);
    EXPECT_EQ(b.answer, TRL_FORM_RGB);
    EXPECT_EQ(b.rasterType, RSL_DT_RGB);
    EXPECT_EQ(reinterpret_cast<NRastDataObject*>(b.raster)->planeCount, 3);
  }
  plat_SetScreen(1280, 1024, 8, 96);
  prefs->optMode = 0x20;
  Opened o;
  ASSERT_TRUE(Open(Path("c.tif"), o));
  Built b = BuildAndRun(o);
  Keep(b.raster);
  EXPECT_EQ(b.answer, TRL_FORM_BYTE);
  EXPECT_EQ(b.lines, 30u);
}

TEST_F(Load, PolarityAndPaddingAreUndone) {
  // Min-is-black bilevel: negated to the drawing; an 8-bit image of odd
  // width in 4-byte rows: clipped to its width.
  if (!Drawing(333, 101, "base")) SKIP_IF_MISSING();
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("base.pbm"), "-define", "tiff:photometric=min-is-black", "-compress",
                    "none", Path("mib.tif")}));
  Opened o;
  void* raster = LoadFile(Path("mib.tif"), o);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(Differences(ReadRaster(raster), FromPnm(Path("base.pbm"))), 0u);
  ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "333x21", "gradient:", "-type", "palette", "bmp3:" + Path("g.bmp")}));
  ASSERT_TRUE(Tool({"/usr/bin/convert", Path("g.bmp"), "-depth", "8", "pgm:" + Path("g.pgm")}));
  Opened g;
  void* grey = LoadFile(Path("g.bmp"), g);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(RSL_GetWidth(grey), 333);
  Image loaded = ThroughPalette(ReadRaster(grey), g.info()->palette, false);
  EXPECT_EQ(Differences(loaded, Flipped(FromPnm(Path("g.pgm")))), 0u);  // stored bottom-up
}

TEST_F(Load, UnsupportedDataTypeShowsMessage1338) {
  if (!Drawing(64, 16, "base")) SKIP_IF_MISSING();
  Opened o;
  ASSERT_TRUE(Open(Path("base.tif"), o));
  o.info()->dataType = 40;
  const int boxes = plat_MessageBoxCount();
  PipeLine* pipe = ICL_OpenPipeLine();
  int32_t area[4] = {0, 63, 0, 15};
  int32_t lines = 16;
  uint16_t width = 64;
  NRastDataObject* raster = nullptr;
  EXPECT_EQ(PIL_BuildLoadPipe(o.stream, o.header, pipe, area, &lines, &width, 4, &raster, nullptr, nullptr), -1);
  EXPECT_EQ(ICL_GetCurTrans(pipe), nullptr);
  ICL_ClosePipeLine(pipe);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Datei enthält nicht unterstützten Datentyp.");
}

// ---- Load ----

// A predictor that the load does not undo would give wrong pixels: such a
// file is refused as an unsupported coding, before any stage is added.
TEST_F(Load, PredictorsNotUndoneAreRefused) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("tiffset");
  if (!Drawing(64, 16, "base")) SKIP_IF_MISSING();
  struct Case {
    const char* name;
    std::vector<std::string> make;  // the LZW file from base.tif
    const char* predictor;          // then set by tiffset
  };
  const Case cases[] = {
      {"floating point predictor on 8-bit grey", {"/usr/bin/convert", "IN", "-depth", "8", "-type", "grayscale", "-compress", "lzw",
                                                  "-define", "tiff:predictor=2", "tiff:OUT"}, "3"},
      {"horizontal differencing of 1-bit pixels", {"tiffcp", "-c", "lzw", "IN", "OUT"}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Make({c.make}, Path("base.tif"), false));
    ASSERT_TRUE(Tool({"tiffset", "-s", "317", c.predictor, Path("case.img")}));
    Opened o;
    ASSERT_TRUE(Open(Path("case.img"), o));
    ASSERT_EQ(o.info()->dataType, static_cast<int32_t>(RasterDataType::Lzw));
    uint32_t predictor = 0;
    ASSERT_EQ(hel_QueryTiffNumber(o.header, 317, &predictor), 0);
    EXPECT_EQ(std::to_string(predictor), c.predictor);
    const int boxes = plat_MessageBoxCount();
    MSG_ChangeMode(MSG_GetCurMode() | 2);
    PipeLine* pipe = ICL_OpenPipeLine();
    int32_t area[4] = {0, 63, 0, 15};
    int32_t lines = 16;
    uint16_t width = 64;
    NRastDataObject* raster = nullptr;
    EXPECT_EQ(PIL_BuildLoadPipe(o.stream, o.header, pipe, area, &lines, &width, 4, &raster, nullptr, nullptr), -1);
    EXPECT_EQ(ICL_GetCurTrans(pipe), nullptr);
    EXPECT_EQ(raster, nullptr);
    ICL_ClosePipeLine(pipe);
    EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
    EXPECT_STREQ(plat_LastMessageBoxText(0), "Datei enthält nicht unterstützten Datentyp.");
    // The load answers no raster.
    FLR_Seek(o.stream, 0, FLR_SEEK_SET);
    EXPECT_EQ(Keep(PIL_LoadRaster(o.stream, o.header)), nullptr);
  }
}

TEST_F(Load, ZeroWidthShowsMessage1355) {
  if (!Drawing(64, 16, "base")) SKIP_IF_MISSING();
  Opened o;
  ASSERT_TRUE(Open(Path("base.tif"), o));
  o.info()->paddedWidth = 0;
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(PIL_LoadRaster(o.stream, o.header), nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Ungültige Länge oder Breite in Kopf. Kann Bild nicht laden.");
}

TEST_F(Load, LargeDrawingGetsAScreenSizedCopy) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  // 20000 x 14000 as G4 in 64-row strips, written by libtiff: a bar across
  // lines 1000 to 1200 and a frame line down column 19000.
  ASSERT_TRUE(WriteG4Tiff(Path("big.tif"), 20000, 14000, 64, [](uint32_t y, uint8_t* row) {
    if (y >= 1000 && y <= 1200)
      for (uint32_t x = 1000; x <= 19000; ++x) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    row[19000 / 8] |= static_cast<uint8_t>(0x80u >> (19000 % 8));
  }));
  prefs->optMode = 16;
  prefs->fastLoadSizeThr = 160;
  prefs->previewScale = 1.0f;
  prefs->previewImageSize = 1024;
  Opened o;
  void* raster = LoadFile(Path("big.tif"), o);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(RSL_GetWidth(raster), 20000);
  EXPECT_EQ(RSL_GetLength(raster), 14000);
  EXPECT_EQ(RSL_GetDataType(raster), RSL_DT_G4_TILED);
  void* copy = RSL_GetNext(raster);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(RSL_GetWidth(copy), 1024);
  EXPECT_EQ(RSL_GetLength(copy), 717);
  EXPECT_EQ(RSL_GetClass(copy), 1);
  EXPECT_NEAR(RSL_GetScale(copy), 20000.0 / 1024.0, 1e-6);
  // The copy shows the bar (lines 51 to 61 of the copy) and the frame line
  // (column 972).
  const Image small = ReadRaster(copy);
  ASSERT_EQ(small.height, 717);
  size_t ink = 0;
  for (uint8_t p : small.px) ink += p;
  EXPECT_GT(ink, 0u);
  EXPECT_EQ(small.at(512, 56), 1);
  EXPECT_EQ(small.at(512, 20), 0);
  EXPECT_EQ(small.at(972, 300), 1);
  EXPECT_EQ(small.at(960, 300), 0);
  // A small image is loaded in full.
  if (!Drawing(300, 200, "small")) return;
  Opened s;
  void* full = LoadFile(Path("small.tif"), s);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(RSL_GetNext(full), nullptr);
}

TEST_F(Load, ReducedImageOfTheFileLoadsAsAClassOneRaster) {
  // Two directories written by libtiff: the page (800 x 600) and its
  // reduced image (200 x 150, subfile type 1), black left halves.
  TIFF* t = TIFFOpen(Path("pv.tif").c_str(), "w");
  ASSERT_NE(t, nullptr);
  struct Directory {
    uint32_t w, h;
    bool reduced;
  };
  const Directory directories[] = {{800, 600, false}, {200, 150, true}};
  for (const Directory& dir : directories) {
    const uint32_t w = dir.w, h = dir.h;
    const bool reduced = dir.reduced;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, reduced ? FILETYPE_REDUCEDIMAGE : 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(w / 8, 0);
    std::fill(row.begin(), row.begin() + w / 16, 0xFF);
    for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(t), 1);
  }
  TIFFClose(t);
  prefs->optMode = 16;  // previews are read and reduced loading is on
  Opened o;
  ASSERT_TRUE(Open(Path("pv.tif"), o));
  ASSERT_EQ(HEL_QueryPreviewType(o.header), 2);
  void* raster = Keep(PIL_LoadRaster(o.stream, o.header));
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(RSL_GetWidth(raster), 200);
  EXPECT_EQ(RSL_GetLength(raster), 150);
  EXPECT_EQ(RSL_GetClass(raster), 1);
  EXPECT_DOUBLE_EQ(RSL_GetScale(raster), 4.0);
  const Image im = ReadRaster(raster);
  ASSERT_EQ(im.height, 150);
  EXPECT_EQ(im.at(10, 70), 1);
  EXPECT_EQ(im.at(150, 70), 0);
}

TEST_F(Load, DamagedG4StripsAreReloadedDecodedWithoutAQuestion) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  if (!Drawing(600, 400, "base")) SKIP_IF_MISSING();
  ASSERT_TRUE(Tool({"tiffcp", "-c", "g4", "-r", "64", Path("base.tif"), Path("g4.tif")}));
  Opened probe;
  ASSERT_TRUE(Open(Path("g4.tif"), probe));
  // Noise in the middle of the third strip.
  std::string bytes = tarvex::test::readFile(Path("g4.tif"));
  const uint32_t at = probe.info()->stripOffsets[2] + probe.info()->stripByteCounts[2] / 2;
  for (uint32_t k = 0; k < 24 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(0x00);
  ASSERT_TRUE(tarvex::test::writeFile(Path("bad.tif"), bytes));
  const int boxes = plat_MessageBoxCount();
  Opened o;
  void* raster = LoadFile(Path("bad.tif"), o);
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_EQ(RSL_GetLength(raster), 400);
  const Image loaded = ReadRaster(raster);
  const Image expected = FromPnm(Path("base.pbm"));
  ASSERT_EQ(loaded.height, 400);
  // The lines of the first two strips are intact.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 600; ++x) ASSERT_EQ(loaded.at(x, y), expected.at(x, y)) << x << "," << y;
}

TEST_F(Load, DamagedPcxAsksAndKeepsTheLinesBeforeTheDamage) {
  if (!Drawing(320, 200, "base")) SKIP_IF_MISSING();
  ASSERT_TRUE(Tool({"ppmtopcx", Path("base.pbm")}, Path("p.pcx")));
  std::string bytes = tarvex::test::readFile(Path("p.pcx"));
  // The file ends in the middle of its data.
  bytes.resize(128 + (bytes.size() - 128) / 2);
  ASSERT_TRUE(tarvex::test::writeFile(Path("bad.pcx"), bytes));
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    MSG_ChangeMode(mode | 2);
    plat_ScriptMessageBox(answer);
    const int boxes = plat_MessageBoxCount();
    Opened o;
    void* raster = LoadFile(Path("bad.pcx"), o);
    EXPECT_EQ(plat_MessageBoxCount(), boxes + 1);
    EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("Dieses Bild enthält falsche Daten."), std::string::npos);
    if (answer == IDNO) {
      EXPECT_EQ(raster, nullptr);
      continue;
    }
    ASSERT_NE(raster, nullptr);
    const Image loaded = ReadRaster(raster);
    const Image expected = FromPnm(Path("base.pbm"));
    EXPECT_EQ(loaded.height, 200);
    // The first lines are those of the drawing.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(loaded.at(x, y), expected.at(x, y)) << x << "," << y;
  }
}

TEST_F(Load, PreviewRasterOnlyOnceAndOnlyForBilevel) {
  if (!Drawing(2000, 1500, "base")) SKIP_IF_MISSING();
  Opened o;
  void* raster = LoadFile(Path("base.tif"), o);
  ASSERT_NE(raster, nullptr);
  prefs->previewImageSize = 500;
  EXPECT_EQ(PIL_BuildPrevRast(raster, 0), 0);
  void* copy = RSL_GetNext(raster);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(RSL_GetWidth(copy), 500);
  EXPECT_EQ(RSL_GetLength(copy), 375);
  EXPECT_EQ(RSL_GetTLength(copy), 1500);
  RSL_SetClass(copy, 1);
  EXPECT_EQ(PIL_BuildPrevRast(raster, 0), 0);
  EXPECT_EQ(RSL_GetNext(raster), copy);
  // 8-bit rasters get none.
  ASSERT_TRUE(Tool({"/usr/bin/convert", "-size", "600x400", "gradient:", "-compress", "none", Path("g.tif")}));
  Opened g;
  void* grey = LoadFile(Path("g.tif"), g);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(PIL_BuildPrevRast(grey, 0), 0);
  EXPECT_EQ(RSL_GetNext(grey), nullptr);
}

TEST_F(Load, CalcScaleZoomModeEightBecomesTwo) {
  DisplayBlock view{};
  view.dspScale = 1.0f;
  view.dspAspect = 1.0f;
  view.dspView = MplRect{0, 9999, 0, 7999};
  view.dspClipRect = MplRect{0, 999, 0, 799};
  view.dspZoomMode = 8;
  MapRecord* map = MPL_AllocMap();
  const int32_t a[4] = {0, 9999, 0, 7999};
  const int32_t b[4] = {0, 0, 0, 0};
  EXPECT_EQ(PIL_CalcScale(0, &view, 0, map, a, b), 0);
  EXPECT_EQ(view.dspZoomMode, 2);
  EXPECT_GT(view.dspScale, 0.0f);
  EXPECT_LT(view.dspScale, 1.0f);
  MPL_FreeMap(map);
}

}  // namespace

}  // namespace loadtest
