// TIFF headers against files made by libtiff's tiffcp and tiffset: byte
// orders, codings and layouts, page chains, reduced-resolution previews,
// rewriting a header (checked with tiffdump and tiffinfo), and damaged files.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;

constexpr const char* kTiffcp = "/usr/bin/tiffcp";

// Each test gets a fresh base image of 700 x 1000 pixels, from which tiffcp makes the variants.
// The assertions in SetUp are fatal, so a test body does not run without that image.
class TiffTest : public HelTest {
 protected:
  void SetUp() override {
    HelTest::SetUp();
    for (const char* tool : {kTiffcp, kBaseTools[0], kBaseTools[1]}) TARVEX_REQUIRE_TOOL(tool);
    ASSERT_TRUE(makeBase("base.tif", 700, 1000));
  }
  // tiffcp with the given options from the base image into name.
  std::string tiffcp(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> argv{kTiffcp};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path("base.tif"));
    argv.push_back(path(name));
    // An EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a value.
    // The path is returned even when tiffcp fails.
    EXPECT_TRUE(run(argv)) << name;
    return path(name);
  }
};

}  // namespace

TEST_F(TiffTest, CodingsAndLayoutsGiveTheirDataTypes) {
  struct Case { std::vector<std::string> options; RasterDataType type; int32_t count; };
  // The strip counts follow from 1000 rows: 64 rows per strip give 15 full strips and a short one,
  // 16 in all, and tiles of 512 x 512 need two across and two down. Cases without -r leave the
  // strip height to tiffcp. Raw and Group 4 data change their type when split into strips,
  // PackBits and LZW do not.
  const std::vector<Case> cases = {
      {{"-c", "none", "-r", "1000"}, T::RawMsb, 1},
      {{"-c", "none", "-r", "1000", "-f", "lsb2msb"}, T::RawLsb, 1},
      {{"-c", "none", "-r", "64"}, T::RawStrips, 16},
      {{"-c", "packbits"}, T::PackBits, 11},
      {{"-c", "packbits", "-f", "lsb2msb"}, T::PackBitsLsb, 11},
      {{"-c", "lzw"}, T::Lzw, 11},
      {{"-c", "g3:1d", "-r", "1000"}, T::G3Msb, 1},
      {{"-c", "g3:1d", "-r", "1000", "-f", "lsb2msb"}, T::G3Lsb, 1},
      {{"-c", "g3:2d", "-r", "1000"}, T::G3TwoDMsb, 1},
      {{"-c", "g3:2d", "-r", "1000", "-f", "lsb2msb"}, T::G3TwoDLsb, 1},
      {{"-c", "g4", "-r", "1000"}, T::G4MonoMsb, 1},
      {{"-c", "g4", "-r", "1000", "-f", "lsb2msb"}, T::G4MonoLsb, 1},
      {{"-c", "g4", "-r", "64"}, T::G4StripsMsb, 16},
      {{"-c", "g4", "-r", "64", "-f", "lsb2msb"}, T::G4StripsLsb, 16},
      {{"-c", "g4", "-t", "-w", "512", "-l", "512"}, T::G4TilesMsb, 4},
      {{"-c", "g4", "-t", "-w", "512", "-l", "512", "-f", "lsb2msb"}, T::G4TilesLsb, 4},
      {{"-c", "none", "-t", "-w", "512", "-l", "512"}, T::RawTiles, 4},
  };
  int k = 0;
  for (const Case& c : cases) {
    for (bool big : {false, true}) {
      std::vector<std::string> options = c.options;
      if (big) options.push_back("-B");
      // The counter gives each combination of case and byte order its own file.
      std::string name = "c" + std::to_string(k++) + ".tif";
      std::string file = tiffcp(name, options);
      Stream* s = openStream(file);
      ASSERT_NE(s, nullptr);
      // The format is first determined from the stream alone, then checked again on the header
      // that is read.
      EXPECT_EQ(determineHeader(s), big ? F::TiffMsb : F::TiffLsb) << name;
      closeStream(s);
      RastHeaderObject* h = nullptr;
      ASSERT_EQ(readHeader(file, &h), 0) << name;
      EXPECT_EQ(formatOf(h), big ? F::TiffMsb : F::TiffLsb);
      EXPECT_EQ(dataTypeOf(h), c.type) << name << " big " << big;
      EXPECT_EQ(h->info.stripCount, c.count) << name;
      EXPECT_EQ(h->info.width, 700);
      EXPECT_EQ(h->info.height, 1000);
      // The raw header is the 8-byte TIFF file header; the directory is not part of it.
      EXPECT_EQ(h->rawLength, 8);
      // Strips lie inside the file.
      auto size = static_cast<uint32_t>(std::filesystem::file_size(file));
      for (int32_t i = 0; i < h->info.stripCount; ++i)
        EXPECT_LE(h->info.stripOffsets[i] + h->info.stripByteCounts[i], size);
      HEL_FreeHeader(h);
    }
  }
}

TEST_F(TiffTest, StripLayoutAndResolution) {
  std::string file = tiffcp("s.tif", {"-c", "g4", "-r", "64"});
  // tiffset changes the file in place; tags 282 and 283 are the x and y resolution.
  ASSERT_TRUE(run({"/usr/bin/tiffset", "-s", "282", "300", file}));
  ASSERT_TRUE(run({"/usr/bin/tiffset", "-s", "283", "300", file}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(file, &h), 0);
  EXPECT_EQ(h->info.tileLength, 64);
  // The height is rounded up to whole strips: 16 strips of 64 rows make 1024, although the picture
  // has 1000.
  EXPECT_EQ(h->info.paddedLength, 1024);
  EXPECT_EQ(h->info.xResolution, 300);
  HEL_FreeHeader(h);
  // Resolutions in centimetres become dots per inch.
  std::string cm = path("cm.tif");
  ASSERT_TRUE(run({"/usr/bin/convert", path("base.tif"), "-units", "PixelsPerCentimeter", "-density",
                   "78.74", cm}));
  ASSERT_EQ(readHeader(cm, &h), 0);
  // 78.74 * 2.54 is 199.9996, so the value has to be rounded; cutting it off would give 199.
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->info.yResolution, 200);
  HEL_FreeHeader(h);
}

TEST_F(TiffTest, ThreePagesGiveAChainOfThreeHeaders) {
  std::string one = tiffcp("one.tif", {"-c", "g4"});
  std::string three = path("three.tif");
  // Given several inputs, tiffcp writes them as successive pages of one file.
  ASSERT_TRUE(run({kTiffcp, one, one, one, three}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(three, &h), 0);
  int pages = 0;
  // The pages hang together as a chain from the first header, which ends with a null pointer.
  for (RastHeaderObject* p = h; p; p = HEL_QueryNext(p)) {
    ++pages;
    EXPECT_EQ(dataTypeOf(p), T::G4StripsMsb);
    EXPECT_EQ(p->info.width, 700);
  }
  EXPECT_EQ(pages, 3);
  Stream* s = openStream(three);
  EXPECT_EQ(HEL_QueryPages(s, 0), 3);
  // Counting has to visit the directories through the same stream, so the position is checked to
  // be back at 0.
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  // Counting up to a limit stops there and leaves the stream where it stood.
  EXPECT_EQ(HEL_QueryPagesUpTo(s, 0, 2), 2);
  EXPECT_EQ(HEL_QueryPagesUpTo(s, 0, 5), 3);
  // A limit of 0 means no limit.
  EXPECT_EQ(HEL_QueryPagesUpTo(s, 0, 0), 3);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
  // Zeroed and larger than needed: one layer is reported, and its kind lands in the first element.
  char kinds[4] = {};
  EXPECT_EQ(HEL_QueryLayers(s, kinds, 4, 0), 1);
  EXPECT_EQ(kinds[0], 'R');
  HEL_FreeHeader(h);
}

TEST_F(TiffTest, ReducedResolutionImageBecomesAPreviewOnlyWhenAsked) {
  std::string full = tiffcp("full.tif", {"-c", "g4"});
  std::string small = path("small.tif");
  ASSERT_TRUE(run({"/usr/bin/convert", path("base.tif"), "-sample", "233x333", "-compress", "none", small}));
  // Tag 254 with value 1 marks the page as a reduced-resolution version of another image.
  ASSERT_TRUE(run({"/usr/bin/tiffset", "-s", "254", "1", small}));
  std::string both = path("both.tif");
  ASSERT_TRUE(run({kTiffcp, full, small, both}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(both, &h), 0);
  // By default the small image is left out entirely: it is neither a next page nor a preview.
  EXPECT_EQ(HEL_QueryNext(h), nullptr);
  EXPECT_EQ(HEL_QueryPreview(h), nullptr);
  HEL_FreeHeader(h);
  // Has to be set before the read, since it is the read that decides whether a preview is
  // attached. The chain of pages stays at one either way.
  system_->optMode = 16;
  ASSERT_EQ(readHeader(both, &h), 0);
  EXPECT_EQ(HEL_QueryNext(h), nullptr);
  ASSERT_NE(HEL_QueryPreview(h), nullptr);
  EXPECT_EQ(HEL_QueryPreviewType(h), 2);
  EXPECT_EQ(HEL_QueryPreview(h)->info.width, 233);
  HEL_FreeHeader(h);
  Stream* s = openStream(both);
  // The page count leaves out the reduced image as well, even though the file has two directories.
  EXPECT_EQ(HEL_QueryPages(s, 0), 1);
}

TEST_F(TiffTest, RewrittenHeaderKeepsArtistAndDropsPredictor) {
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffdump");
  // Predictors need 8-bit samples: a grey image made with ImageMagick.
  std::string grey = path("grey.tif");
  ASSERT_TRUE(run({"/usr/bin/convert", path("base.tif"), "-type", "Grayscale", "-depth", "8",
                   "-compress", "none", grey}));
  std::string src = path("lzw.tif");
  // lzw:2 asks for LZW with predictor 2, horizontal differencing.
  ASSERT_TRUE(run({kTiffcp, "-c", "lzw:2", "-r", "1000", grey, src}));
  ASSERT_TRUE(run({"/usr/bin/tiffset", "-s", "315", "Jane Roe", src}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(src, &h), 0);
  ASSERT_EQ(dataTypeOf(h), T::Lzw);
  EXPECT_EQ(h->info.palette->bitsPerPixel, 8);
  // Write the header back (one strip), then read it again.
  h->info.stripByteCounts[0] = 4;
  h->info.stripOffsets[0] = 0;
  std::string out = path("out.tif");
  Stream* s = openStream(out, FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(HEL_WriteHeader(h, s), 0);
  // Closed first, so that tiffdump finds the complete file on disk.
  closeStream(s);
  std::string dump = output({"/usr/bin/tiffdump", out});
  EXPECT_NE(dump.find("Artist (315)"), std::string::npos) << dump;
  // The predictor belongs to the coded data as they were in the source. Kept in the new header, it
  // would make a reader undo differences in whatever strip is written later.
  EXPECT_EQ(dump.find("Predictor (317)"), std::string::npos) << dump;
  // Compression 5 is LZW, carried over from the source.
  EXPECT_NE(dump.find("Compression (259) SHORT (3) 1<5>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("BitsPerSample (258) SHORT (3) 1<8>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Software (305) ASCII (2)"), std::string::npos) << dump;
  // Read back: same size and resolution.
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(out, &back), 0);
  EXPECT_EQ(back->info.width, 700);
  EXPECT_EQ(dataTypeOf(back), T::Lzw);
  // Compared with the source header, which is why h is not freed before this point.
  EXPECT_EQ(back->info.xResolution, h->info.xResolution);
  HEL_FreeHeader(h);
  HEL_FreeHeader(back);
}

// The numbers of a page's directory that the load reads beside the header
// fields: the predictor of a differenced LZW file, absent elsewhere.
TEST_F(TiffTest, DirectoryNumbersAreQueriedByTag) {
  std::string grey = path("grey.tif");
  ASSERT_TRUE(run({"/usr/bin/convert", path("base.tif"), "-type", "Grayscale", "-depth", "8", "-compress", "none",
                   grey}));
  struct Case {
    std::vector<std::string> options;
    int32_t predictorAnswer;
    uint32_t predictor;
  };
  // The predictor is answered with 0 and its value where the file has the tag, even when that
  // value is 1, and with -1 where it does not.
  const Case cases[] = {
      {{"-c", "lzw:2"}, 0, 2},
      {{"-c", "lzw:2", "-B", "-r", "16"}, 0, 2},
      {{"-c", "lzw:1"}, 0, 1},
      {{"-c", "none"}, -1, 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string out = path("q" + std::to_string(k++) + ".tif");
    std::vector<std::string> argv{kTiffcp};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {grey, out});
    ASSERT_TRUE(run(argv));
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(out, &h), 0) << out;
    // A preset that matches no expected value, so a query that reports success without storing
    // anything is noticed.
    uint32_t v = 12345;
    EXPECT_EQ(hel_QueryTiffNumber(h, 317, &v), c.predictorAnswer) << out;
    if (c.predictorAnswer == 0) {
      EXPECT_EQ(v, c.predictor) << out;
    }
    // A SHORT or LONG width, whichever tiffcp wrote, in either byte order.
    ASSERT_EQ(hel_QueryTiffNumber(h, 256, &v), 0) << out;
    EXPECT_EQ(v, 700u) << out;
    // Without a place for the result the query fails, whether or not the tag exists.
    EXPECT_EQ(hel_QueryTiffNumber(h, 317, nullptr), -1);
    HEL_FreeHeader(h);
  }
  EXPECT_EQ(hel_QueryTiffNumber(nullptr, 256, nullptr), -1);
  // A header of another format has no directory to ask.
  std::string pcx = path("base.pcx");
  // The pcx: prefix makes ImageMagick write that format.
  ASSERT_TRUE(run({"/usr/bin/convert", path("base.tif"), "pcx:" + pcx}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(pcx, &h), 0);
  uint32_t v = 0;
  EXPECT_EQ(hel_QueryTiffNumber(h, 256, &v), -1);
  HEL_FreeHeader(h);
}

TEST_F(TiffTest, WrittenMinimalAndFixedHeadersPassTiffinfo) {
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffinfo");
  std::string src = tiffcp("g4.tif", {"-c", "g4", "-r", "1000"});
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(src, &h), 0);
  std::vector<uint8_t> file = readBytes(src);
  // The coded strip is lifted out of the source file, so the written headers can be tested in
  // front of real Group 4 data.
  std::vector<uint8_t> strip(file.begin() + h->info.stripOffsets[0],
                             file.begin() + h->info.stripOffsets[0] + h->info.stripByteCounts[0]);
  // The two write formats are for output: read back, TiffMsbWrite comes out as TiffMsb and
  // TiffLsbWrite as TiffLsb.
  for (HeaderFormatId format : {F::TiffMsbWrite, F::TiffLsbWrite, F::TiffMsb}) {
    RastHeaderObject* w = HEL_AllocateHeader();
    ASSERT_EQ(copyHeader(h, w, format), 0);
    // For TiffMsbWrite the strip's place is known beforehand, so one write is enough. For the
    // others 0 stands in until the header's length is known.
    w->info.stripOffsets[0] = format == F::TiffMsbWrite ? 512 : 0;
    std::string out = path("w" + std::to_string(code(format)) + ".tif");
    Stream* s = openStream(out, FLR_MODE_WRITE);
    ASSERT_EQ(HEL_WriteHeader(w, s), 0);
    if (format != F::TiffMsbWrite) {
      // Strip after the header: rewrite with its offset.
      int32_t at = FLR_Seek(s, 0, FLR_SEEK_CUR);
      w->info.stripOffsets[0] = static_cast<uint32_t>(at);
      ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
      ASSERT_EQ(HEL_WriteHeader(w, s), 0);
      ASSERT_EQ(FLR_Seek(s, at, FLR_SEEK_SET), at);
    }
    ASSERT_EQ(FLR_Write(s, strip.data(), static_cast<uint32_t>(strip.size())),
              static_cast<int32_t>(strip.size()));
    closeStream(s);
    // With -D tiffinfo also decodes the image data, so a wrong strip offset or size shows here and
    // not just a malformed directory.
    EXPECT_TRUE(run({"/usr/bin/tiffinfo", "-D", out})) << code(format);
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(out, &back), 0) << code(format);
    EXPECT_EQ(formatOf(back), format == F::TiffLsbWrite ? F::TiffLsb : F::TiffMsb);
    EXPECT_EQ(back->info.width, 700);
    EXPECT_EQ(back->info.height, 1000);
    EXPECT_EQ(dataTypeOf(back), T::G4MonoMsb);
    EXPECT_EQ(back->info.stripByteCounts[0], strip.size());
    HEL_FreeHeader(back);
    HEL_FreeHeader(w);
  }
  HEL_FreeHeader(h);
}

TEST_F(TiffTest, TileCountThatDoesNotMatchTheLayoutIsNotWritten) {
  RastHeaderObject* h = HEL_AllocateHeader();
  setFormat(h, F::TiffLsb);
  h->info.width = h->info.paddedWidth = 1000;
  h->info.height = h->info.paddedLength = 1000;
  ASSERT_EQ(setHeaderData(h, T::G4TilesMsb), 0);
  // Set after setHeaderData so that the count contradicts the picture and tile sizes. The writer
  // checks this itself and returns -1.
  h->info.stripCount = 3;
  Stream* s = openStream(path("bad.tif"), FLR_MODE_WRITE);
  EXPECT_EQ(HEL_WriteHeader(h, s), -1);
  HEL_FreeHeader(h);
}

TEST_F(TiffTest, TruncatedAndBitFlippedFilesGiveErrorStatuses) {
  std::string src = tiffcp("t.tif", {"-c", "g4", "-r", "64"});
  std::vector<uint8_t> bytes = readBytes(src);
  // The IFD sits at the end of files written by tiffcp: cut into it.
  for (size_t cut : {size_t{9}, bytes.size() / 2, bytes.size() - 40, bytes.size() - 1}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    writeBytes(path("cut.tif"), part);
    RastHeaderObject* h = nullptr;
    int32_t st = readHeader(path("cut.tif"), &h);
    EXPECT_NE(st, 0) << cut;
    HEL_FreeHeader(h);
  }
  // A fixed seed with a simple generator makes the damage the same in each run, so a failing round
  // can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> b = bytes;
    // Of four flips the first three hit the first 16 bytes in odd rounds and the last 250 bytes in
    // even ones; the fourth may fall anywhere in the file.
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      size_t at = (seed >> 8) % b.size();
      // Most flips go to the header and directory.
      if (k < 3) at = round % 2 ? (seed >> 8) % 16 : b.size() - 1 - (seed >> 8) % 250;
      b[at] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
    }
    writeBytes(path("flip.tif"), b);
    RastHeaderObject* h = nullptr;
    int32_t st = readHeader(path("flip.tif"), &h);
    // A damaged file may still be read with success. In that case the header must describe at
    // least one strip and keep all strips inside the file; the sum is taken in 64 bits, since
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32.
    if (st == 0) {
      EXPECT_GE(h->info.stripCount, 1);
      for (int32_t i = 0; i < h->info.stripCount; ++i)
        EXPECT_LE(static_cast<uint64_t>(h->info.stripOffsets[i]) + h->info.stripByteCounts[i], b.size());
    }
    HEL_FreeHeader(h);
    Stream* s = openStream(path("flip.tif"));
    // The count itself is not checked: what matters is that walking damaged directories comes to
    // an end.
    HEL_QueryPages(s, 0);
    closeStream(s);
  }
}

TEST_F(TiffTest, DirectoryLoopsEnd) {
  std::string one = tiffcp("loop.tif", {"-c", "g4"});
  std::vector<uint8_t> b = readBytes(one);
  // Point the next-directory offset of the only IFD back at itself.
  uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
  uint32_t n = b[ifd] | b[ifd + 1] << 8;
  // A directory is a 2-byte entry count, 12 bytes per entry and then the offset of the next one.
  // With 10 entries at offset 8 that field is at 130.
  size_t next = ifd + 2 + 12 * n;
  for (int k = 0; k < 4; ++k) b[next + k] = b[4 + k];
  writeBytes(path("loop2.tif"), b);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("loop2.tif"), &h), 0);
  EXPECT_EQ(HEL_QueryNext(h), nullptr);
  HEL_FreeHeader(h);
  Stream* s = openStream(path("loop2.tif"));
  // The count ends as well, and the page that points at itself is counted once.
  EXPECT_EQ(HEL_QueryPages(s, 0), 1);
}

TEST_F(TiffTest, PalettesAndGroup3OptionsAsWritten) {
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffdump");
  // kind 0: 16 grey levels rising from black; 1: 16 arbitrary colours;
  // 2: a bilevel Group 3 header.
  for (int kind = 0; kind < 3; ++kind) {
    RastHeaderObject* h = HEL_AllocateHeader();
    setFormat(h, F::TiffLsb);
    h->info.width = h->info.paddedWidth = 16;
    h->info.height = h->info.paddedLength = 16;
    h->info.xResolution = h->info.yResolution = 200;
    ASSERT_EQ(setHeaderData(h, kind == 2 ? T::G3Msb : T::RawMsb), 0);
    if (kind < 2) {
      ColourTable* p = h->info.palette;
      // The table allows 8 bits per pixel but fills 16 colours, so the writer has to go by the
      // count.
      p->bitsPerPixel = 8;
      p->colourCount = 16;
      p->greyKind = 0;
      for (uint32_t i = 0; i < 16; ++i) {
        // The steps come out even: 255 * i / 15 is 17 * i, from 0 to 255. In the other kind the
        // three channels differ, as in 0x102030 for i = 1, so it cannot pass for grey.
        uint32_t v = 255 * i / 15;
        p->colours[i] = kind == 0 ? (v | v << 8 | v << 16) : (i * 0x00102030u) & 0x00FFFFFFu;
      }
    }
    std::string out = path("p" + std::to_string(kind) + ".tif");
    Stream* s = openStream(out, FLR_MODE_WRITE);
    ASSERT_EQ(HEL_WriteHeader(h, s), 0) << kind;
    closeStream(s);
    std::string dump = output({"/usr/bin/tiffdump", out});
    if (kind == 0) {
      // Photometric 1 means that black is zero. The grey steps follow from the sample values, so
      // no colour map (tag 320) is written.
      EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<1>"), std::string::npos) << dump;
      EXPECT_EQ(dump.find("(320)"), std::string::npos) << dump;
    } else if (kind == 1) {
      EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<3>"), std::string::npos) << dump;
      // A TIFF colour map holds all reds, then greens, then blues: 3 * 16 = 48 values.
      EXPECT_NE(dump.find("(320) SHORT (3) 48<"), std::string::npos) << dump;
    } else {
      EXPECT_NE(dump.find("Compression (259) SHORT (3) 1<3>"), std::string::npos) << dump;
      // Tag 292 holds the Group 3 options. Value 4 is the bit for fill bits before the end-of-line
      // codes; the bit for two-dimensional coding stays clear.
      EXPECT_NE(dump.find("(292) LONG (4) 1<4>"), std::string::npos) << dump;
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(TiffTest, CopiedHeaderKeepsItsDirectoryCopyAndWritesItsTags) {
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffset");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffdump");
  std::string src = tiffcp("artist.tif", {"-c", "g4", "-r", "1000"});
  ASSERT_TRUE(run({"/usr/bin/tiffset", "-s", "315", "Jane Roe", src}));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(src, &h), 0);
  ASSERT_NE(h->formatBuffer, nullptr);
  // More than the 8 bytes of the file header, so the directory is held here as well, unlike in
  // rawHeader.
  ASSERT_GT(h->formatLength, 8u);
  RastHeaderObject* copy = HEL_AllocateHeader();
  ASSERT_EQ(copyHeader(h, copy, formatOf(h)), 0);
  ASSERT_EQ(copy->formatLength, h->formatLength);
  // The copy needs a buffer of its own, because the two headers are freed separately.
  ASSERT_NE(copy->formatBuffer, h->formatBuffer);
  EXPECT_EQ(std::memcmp(copy->formatBuffer, h->formatBuffer, h->formatLength), 0);
  // The copy writes the tags of the page as read.
  std::string out = path("copy.tif");
  Stream* s = openStream(out, FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(HEL_WriteHeader(copy, s), 0);
  closeStream(s);
  std::string dump = output({"/usr/bin/tiffdump", out});
  EXPECT_NE(dump.find("Artist (315)"), std::string::npos) << dump;
  // A conversion into another format keeps no directory copy.
  ASSERT_EQ(copyHeader(h, copy, F::CalsType1), 0);
  EXPECT_EQ(copy->formatBuffer, nullptr);
  EXPECT_EQ(copy->formatLength, 0u);
  HEL_FreeHeader(copy);
  HEL_FreeHeader(h);
}

// Deflate and JPEG compressions are refused by their kind: the first box names
// an unsupported data type (the compression), not a damaged file.
TEST_F(TiffTest, DeflateAndJpegCompressionsAreRefusedByTheirKind) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  for (const char* compression : {"Zip", "JPEG"}) {
    const std::string file = path(std::string("c-") + compression + ".tif");
    ASSERT_TRUE(run({"/usr/bin/convert", "-size", "64x48", "gradient:", "-compress", compression, file}));
    // Adds one bit to the current message mode and keeps the others; the boxes are counted from
    // here.
    MSG_ChangeMode(MSG_GetCurMode() | 2);
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readHeader(file, &h), HEL_ERR_READ) << compression;
    HEL_FreeHeader(h);
    // Fatal on purpose: with no new box the index below would be negative.
    ASSERT_GT(plat_MessageBoxCount(), boxes) << compression;
    // The index counts back from the latest box, 0 being the newest. With three new boxes it is 2,
    // the first of them; any later ones are not looked at.
    EXPECT_STREQ(plat_LastMessageBoxText(plat_MessageBoxCount() - boxes - 1),
                 "Bild enthält nicht unterstützten Datentyp.")
        << compression << ": the first box names the reason";
  }
}
