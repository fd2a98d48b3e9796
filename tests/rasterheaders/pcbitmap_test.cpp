// PC and workstation bitmap headers: files made by independent tools (netpbm,
// ImageMagick, libjpeg) read with the size identify gives, headers written
// here read back by the tools, hand-made edge cases and damaged files.
#include "hel_codes.h"
#include "hel_fixture.h"
#include "tarvex_test.h"

#include <tuple>

namespace {

using T = RasterDataType;
using F = HeaderFormatId;
using tarvex::test::runTool;
using tarvex::test::ToolRun;

// Neither size divides evenly, so row padding shows in each format: 37 pixels of one bit take 5
// bytes with 3 spare bits, and 37 pixels of 24 bits take 111 bytes, which BMP pads to 112.
constexpr int kPcbitmapWidth = 37;
constexpr int kPcbitmapHeight = 23;

// A file made by a tool from one of the test images; "%in" and "%out" in the
// arguments stand for the input and output paths; without "%out" the tool
// writes to its standard output.
struct ToolCase {
  // Also the name of the file that make() writes into the test's directory.
  const char* name;
  const char* input;  // in.ppm, in.pgm or in.pbm
  // The first argument is the tool itself; the tests pass it to TARVEX_REQUIRE_TOOL before running
  // the case.
  std::vector<std::string> argv;
  F format;
  T type;
  int32_t paletteBits;
  // True colour files are listed with 1 << 24 entries, the count the reader gives although such a
  // file stores no colours.
  int32_t entries;   // -1: not checked
  int32_t polarity;  // -1: not checked
  int32_t rotation;
  int32_t mirror;
  // Whether the palette's greyKind is expected to be set. It is compared in both directions, so a
  // grey mark on a row without it fails as well.
  bool grey = false;
};

// SetUp writes the three source images that the tools convert. make() runs a tool, checkCase()
// compares the read header with the case and with identify, and writeFile() and damage() serve the
// writer and robustness tests.
class PcBitmapTest : public HelTest {
 protected:
  void SetUp() override {
    HelTest::SetUp();
    // Exactly one white space character ends the PNM header, as pnmPixels expects.
    std::string ppm = "P6 " + std::to_string(kPcbitmapWidth) + " " + std::to_string(kPcbitmapHeight) + " 255\n";
    std::string pgm = "P5 " + std::to_string(kPcbitmapWidth) + " " + std::to_string(kPcbitmapHeight) + " 255\n";
    std::string pbm = "P4 " + std::to_string(kPcbitmapWidth) + " " + std::to_string(kPcbitmapHeight) + "\n";
    // The casts keep the low 8 bits, so (36 + 22) * 5 = 290 becomes 34. All 851 pixels of the
    // colour image differ, which is why the palette cases must ask the tool for fewer colours. In
    // the bitmap the mask 0xF8 keeps the 5 pixels of the last byte.
    for (int y = 0; y < kPcbitmapHeight; ++y) {
      for (int x = 0; x < kPcbitmapWidth; ++x) {
        ppm += static_cast<char>(x * 7);
        ppm += static_cast<char>(y * 11);
        ppm += static_cast<char>((x + y) * 5);
        pgm += static_cast<char>(x * 7 + y);
      }
      // The bits after the last pixel are 0, as netpbm writes them.
      for (int b = 0; b < (kPcbitmapWidth + 7) / 8; ++b)
        pbm += static_cast<char>((y & 1 ? 0xA5 : 0x3C) & (b == kPcbitmapWidth / 8 ? 0xF8 : 0xFF));
    }
    tarvex::test::writeFile(path("in.ppm"), ppm);
    tarvex::test::writeFile(path("in.pgm"), pgm);
    tarvex::test::writeFile(path("in.pbm"), pbm);
  }

  // Makes the file of a case; empty when the tool failed.
  std::string make(const ToolCase& c) {
    std::vector<std::string> argv;
    bool toStdout = true;
    for (std::string a : c.argv) {
      // The input must be a whole argument, while the output may be part of one: "BMP3:%out"
      // becomes the prefix followed by the path.
      if (a == "%in") a = path(c.input);
      size_t at = a.find("%out");
      if (at != std::string::npos) {
        a.replace(at, 4, path(c.name));
        toStdout = false;
      }
      argv.push_back(a);
    }
    // Standard output is sent to the file only when no argument named it, so both kinds of tool
    // leave their result under c.name.
    ToolRun how;
    if (toStdout) how.stdoutPath = path(c.name);
    return runTool(argv, how).status == 0 ? path(c.name) : std::string();
  }

  // Width and height as identify gives them.
  static std::pair<int, int> identified(const std::string& p) {
    std::string out = runTool({"/usr/bin/identify", "-format", "%w %h\n", p}).out;
    int w = -1, h = -1;
    // Answers -1 for both sizes when the tool gave no two numbers. Of a file with several images
    // the first line counts.
    if (std::sscanf(out.c_str(), "%d %d", &w, &h) != 2) return {-1, -1};
    return {w, h};
  }

  // The pixel bytes of a binary PNM file (P4, P5 or P6).
  static std::string pnmPixels(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P') return {};
    // P4 has no maximum value, so its header is three fields (magic, width, height) and the others
    // have four.
    const int fields = bytes[1] == '4' ? 3 : 4;
    size_t at = 0;
    for (int f = 0; f < fields; ++f) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    }
    // Skips exactly one byte after the last field. Skipping all white space would lose pixels,
    // since a pixel byte can itself be 0x20 or 0x0A.
    return at < bytes.size() ? bytes.substr(at + 1) : std::string();
  }

  // A header of a format for writing: size, resolution and a palette.
  RastHeaderObject* writable(F format, int32_t entries, int32_t bits) {
    RastHeaderObject* h = HEL_AllocateHeader();
    setFormat(h, format);
    h->info.width = h->info.paddedWidth = kPcbitmapWidth;
    h->info.height = h->info.paddedLength = kPcbitmapHeight;
    h->info.xResolution = h->info.yResolution = 300;
    // The table the new header came with is released before the pointer is replaced, as nothing
    // would refer to it afterwards.
    QEL_CLOR_Free(h->info.palette);
    h->info.palette = QEL_CLOR_Alloc(entries);
    h->info.palette->bitsPerPixel = bits;
    h->info.palette->colourCount = entries;
    return h;
  }

  // Writes the header and the data after it.
  std::string writeFile(RastHeaderObject* h, const std::string& name, const std::string& data) {
    std::string p = path(name);
    Stream* s = openStream(p, FLR_MODE_WRITE);
    // An EXPECT is needed because the function returns a value; gtest's ASSERT macros work only in
    // functions returning void. The data is written after a failure too.
    EXPECT_EQ(HEL_WriteHeader(h, s), 0) << name;
    FLR_Write(s, data.data(), static_cast<int32_t>(data.size()));
    closeStream(s);
    return p;
  }

  // Every hostile variant of a file gives a status or a header whose data
  // lies inside the file.
  void damage(const std::vector<uint8_t>& bytes, size_t span) {
    // Tries about 40 lengths, beginning with the empty file. A file of 2000 bytes is cut at every
    // 50th byte, one of fewer than 80 bytes at every byte.
    for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 40)) {
      writeBytes(path("cut.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
      RastHeaderObject* r = nullptr;
      // A refusal with any status is accepted; only a header that was read is checked, against the
      // shortened length.
      if (readHeader(path("cut.bin"), &r) == 0) checkInside(r, cut);
      HEL_FreeHeader(r);
    }
    // The fixed seed makes the same flips in every run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int round = 0; round < 300; ++round) {
      // Each round starts from the intact bytes, so the changes do not add up over the 300 rounds.
      std::vector<uint8_t> b = bytes;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Flips one bit. The position comes from the seed's bits 8 and up, the bit number from
        // bits 4 to 6. The position stays within span, which keeps the changes near the header;
        // the file must not be empty, as the remainder needs a divisor above 0.
        b[(seed >> 8) % std::min(span, b.size())] ^= static_cast<uint8_t>(1u << ((seed >> 4) & 7));
      }
      writeBytes(path("flip.bin"), b);
      RastHeaderObject* r = nullptr;
      if (readHeader(path("flip.bin"), &r) == 0) checkInside(r, b.size());
      HEL_FreeHeader(r);
    }
  }
  static void checkInside(const RastHeaderObject* r, size_t size) {
    // The sum is formed in 64 bits, because in 32 bits an offset of 0xFFFFFFF0 with a count of
    // 0x20 would wrap to 0x10 and pass. A header with a strip count of 0 is not checked here at
    // all.
    for (int32_t i = 0; i < r->info.stripCount; ++i)
      EXPECT_LE(uint64_t{r->info.stripOffsets[i]} + r->info.stripByteCounts[i], size);
    // The limit applies where colours are stored. A true colour table counts 1 << 24 entries and
    // would fail it.
    if (r->info.palette && r->info.palette->colours) {
      EXPECT_LE(r->info.palette->colourCount, 256);
    }
  }

  void checkCase(const ToolCase& c) {
    std::string p = make(c);
    ASSERT_FALSE(p.empty()) << c.name;
    auto [w, hgt] = identified(p);
    // Falls back to the size of the source images, which the tools leave unchanged.
    if (w < 0) std::tie(w, hgt) = std::pair{kPcbitmapWidth, kPcbitmapHeight};  // identify cannot read it
    EXPECT_EQ(determine(p), code(c.format)) << c.name;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(p, &h), 0) << c.name;
    EXPECT_EQ(formatOf(h), c.format) << c.name;
    EXPECT_EQ(dataTypeOf(h), c.type) << c.name;
    EXPECT_EQ(h->info.width, w) << c.name;
    EXPECT_EQ(h->info.height, hgt) << c.name;
    ASSERT_NE(h->info.palette, nullptr) << c.name;
    EXPECT_EQ(h->info.palette->bitsPerPixel, c.paletteBits) << c.name;
    if (c.entries >= 0) {
      EXPECT_EQ(h->info.palette->colourCount, c.entries) << c.name;
    }
    // Polarity and the number of entries can be left open with -1, for instance where the tool
    // decides how many colours it writes.
    if (c.polarity >= 0) {
      EXPECT_EQ(h->info.polarity, c.polarity) << c.name;
    }
    EXPECT_EQ(h->info.palette->greyKind != 0, c.grey) << c.name;
    EXPECT_EQ(h->info.rotation, c.rotation) << c.name;
    EXPECT_EQ(h->info.mirror, c.mirror) << c.name;
    checkInside(h, std::filesystem::file_size(p));
    HEL_FreeHeader(h);
  }
};

const std::vector<ToolCase>& toolCases() {
  // Several tests pick rows by index, such as 5 for im24.bmp, 19 for grey.ras, 22 and 23 for the
  // XWD files and 25 for colour.jpg, so a new row belongs at the end. Rotation 180 with mirror 1
  // describes rows stored bottom-up: the half turn reverses rows and columns, and the mirror puts
  // the columns right again.
  static const std::vector<ToolCase> cases = {
      {"ppmtobmp24.bmp", "in.ppm", {"ppmtobmp", "%in"}, F::Bmp, T::RawMsb, 24, 1 << 24, 1, 180, 1},
      {"ppmtobmp1.bmp", "in.pbm", {"ppmtobmp", "%in"}, F::Bmp, T::RawMsb, 1, 2, 1, 180, 1},
      {"im1.bmp", "in.ppm", {"/usr/bin/convert", "%in", "-type", "bilevel", "BMP3:%out"}, F::Bmp,
       T::RawMsb, 1, 2, 0, 180, 1},
      {"im4.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-colors", "16", "-type", "palette", "-compress", "none", "BMP3:%out"},
       F::Bmp, T::RawMsb, 4, 16, 1, 180, 1},
      {"im8.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-colors", "200", "-type", "palette", "-compress", "none", "BMP3:%out"},
       F::Bmp, T::RawMsb, 8, -1, 1, 180, 1},
      {"im24.bmp", "in.ppm", {"/usr/bin/convert", "%in", "-type", "truecolor", "BMP3:%out"}, F::Bmp,
       T::RawMsb, 24, 1 << 24, 1, 180, 1},
      {"imrle.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:%out"},
       F::Bmp, T::BmpRle8, 8, -1, 1, 180, 1},
      {"ppmtopcx24.pcx", "in.ppm", {"ppmtopcx", "%in"}, F::Pcx, T::Pcx, 24, 1 << 24, 1, 0, 0},
      {"ppmtopcx1.pcx", "in.pbm", {"ppmtopcx", "%in"}, F::Pcx, T::Pcx, 1, 2, 1, 0, 0},
      {"im24.pcx", "in.ppm", {"/usr/bin/convert", "%in", "PCX:%out"}, F::Pcx, T::Pcx, 24, 1 << 24, 1, 0, 0},
      {"im8.pcx", "in.ppm", {"/usr/bin/convert", "%in", "-colors", "16", "PCX:%out"}, F::Pcx, T::Pcx, 8,
       256, 1, 0, 0},
      {"pnmtopng24.png", "in.ppm", {"pnmtopng", "%in"}, F::Png, T::Deflate, 24, 1 << 24, 1, 0, 0},
      {"pnmtopngi.png", "in.ppm", {"pnmtopng", "-interlace", "%in"}, F::Png, T::DeflateInterlaced, 24,
       1 << 24, 1, 0, 0},
      {"pnmtopng8.png", "in.pgm", {"pnmtopng", "%in"}, F::Png, T::Deflate, 8, 256, 1, 0, 0, true},
      {"pnmtopng1.png", "in.pbm", {"pnmtopng", "%in"}, F::Png, T::Deflate, 1, 2, 1, 0, 0},
      {"norle.tga", "in.ppm", {"pamtotga", "-norle", "%in"}, F::Targa, T::RawMsb, 24, 1 << 24, -1, 180, 1},
      {"rle.tga", "in.ppm", {"pamtotga", "%in"}, F::Targa, T::TargaRle, 24, 1 << 24, -1, 180, 1},
      {"grey.tga", "in.pgm", {"pamtotga", "-norle", "%in"}, F::Targa, T::RawMsb, 8, 256, -1, 180, 1, true},
      {"cmap.tga", "in.pbm", {"pamtotga", "-cmap", "-norle", "%in"}, F::Targa, T::RawMsb, 8, 256, -1, 180, 1},
      {"grey.ras", "in.pgm", {"pnmtorast", "-standard", "%in"}, F::SunRaster, T::RawMsb, 8, 256, -1, 0, 0},
      {"rle.ras", "in.pgm", {"pnmtorast", "-rle", "%in"}, F::SunRaster, T::SunRle, 8, 256, -1, 0, 0},
      {"bits.ras", "in.pbm", {"pnmtorast", "-standard", "%in"}, F::SunRaster, T::RawMsb, 1, 2, -1, 0, 0, true},
      {"bits.xwd", "in.pbm", {"pnmtoxwd", "%in"}, F::XWindowDump, T::RawMsb, 1, 2, -1, 0, 0},
      {"grey.xwd", "in.pgm", {"pnmtoxwd", "%in"}, F::XWindowDump, T::RawMsb, 8, 256, -1, 0, 0},
      {"bits.img", "in.pbm", {"pbmtogem", "%in"}, F::GemImg, T::Gem, 1, 2, 1, 0, 0},
      {"colour.jpg", "in.ppm", {"cjpeg", "-baseline", "%in"}, F::Jfif, T::Jpeg, 24, 1 << 24, -1, 0, 0},
      {"grey.jpg", "in.pgm", {"cjpeg", "-baseline", "%in"}, F::Jfif, T::Jpeg, 8, 256, -1, 0, 0, true},
      // Targa origins as ImageMagick writes them: bottom-up by default,
      // top-down when told.
      {"im.tga", "in.ppm", {"/usr/bin/convert", "%in", "TGA:%out"}, F::Targa, T::RawMsb, 24, 1 << 24, -1, 180, 1},
      {"imrle.tga", "in.ppm", {"/usr/bin/convert", "%in", "-compress", "RLE", "TGA:%out"}, F::Targa, T::TargaRle, 24,
       1 << 24, -1, 180, 1},
      {"imtop.tga", "in.ppm", {"/usr/bin/convert", "%in", "-orient", "TopLeft", "TGA:%out"}, F::Targa, T::RawMsb, 24,
       1 << 24, -1, 0, 0},
      // ImageMagick's Sun files of a colour map.
      {"im8.ras", "in.ppm", {"/usr/bin/convert", "%in", "-colors", "200", "-type", "palette", "SUN:%out"},
       F::SunRaster, T::RawMsb, 8, -1, -1, 0, 0},
      {"im2.ras", "in.ppm", {"/usr/bin/convert", "%in", "-colors", "2", "-type", "palette", "SUN:%out"},
       F::SunRaster, T::RawMsb, 8, 2, -1, 0, 0},
      // BMP files as ImageMagick writes them by default (the version 5 info
      // header) and as version 4 (last: other tests name cases by index).
      {"im24v5.bmp", "in.ppm", {"/usr/bin/convert", "%in", "-type", "truecolor", "BMP:%out"}, F::Bmp, T::RawMsb, 24,
       1 << 24, 1, 180, 1},
      {"im8v5.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-colors", "200", "-type", "palette", "-compress", "none", "BMP:%out"},
       F::Bmp, T::RawMsb, 8, -1, 1, 180, 1},
      {"imrlev5.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-colors", "200", "-type", "palette", "-compress", "RLE", "BMP:%out"},
       F::Bmp, T::BmpRle8, 8, -1, 1, 180, 1},
      {"im1v5.bmp", "in.ppm", {"/usr/bin/convert", "%in", "-type", "bilevel", "BMP:%out"}, F::Bmp,
       T::RawMsb, 1, 2, 0, 180, 1},
      {"im24v4.bmp", "in.ppm",
       {"/usr/bin/convert", "%in", "-type", "truecolor", "-define", "bmp:format=bmp4", "BMP:%out"}, F::Bmp,
       T::RawMsb, 24, 1 << 24, 1, 180, 1},
  };
  return cases;
}

}  // namespace

TEST_F(PcBitmapTest, FilesOfIndependentToolsReadAsIdentifySizesThem) {
  TARVEX_REQUIRE_TOOL("/usr/bin/identify");
  for (const ToolCase& c : toolCases()) {
    TARVEX_REQUIRE_TOOL(c.argv[0]);
    checkCase(c);
  }
}

// Starts from a tool's 24-bit file and checks row padding, the writer's colour table and reading
// without the file header. A hand-made one-bit file then serves for polarity and refusals.
TEST_F(PcBitmapTest, BmpPaddingPolarityAndBareInfoHeader) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ToolCase c24 = toolCases()[5];
  std::string p24 = make(c24);
  ASSERT_FALSE(p24.empty());
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(p24, &h), 0);
  EXPECT_EQ(h->info.paddedWidth, kPcbitmapWidth);
  EXPECT_EQ(h->info.bytesPerLine, 112);  // 3 x 37 rounded up to a multiple of 4
  // 14 bytes of file header and 40 of info header; a 24-bit file of this kind has no colour table
  // between them and the pixels.
  EXPECT_EQ(h->info.stripOffsets[0], 54u);
  EXPECT_EQ(h->rawLength, 54);
  // Written back: a colour table of two grey entries.
  std::string out = writeFile(h, "w24.bmp", std::string(112 * kPcbitmapHeight, '\0'));
  std::vector<uint8_t> b = readBytes(out);
  // The two added entries move the data by 8 bytes, to offset 62.
  ASSERT_EQ(b.size(), 54u + 8 + 112 * kPcbitmapHeight);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 62),
            (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  // Byte 46 is the low byte of the number of colours used and must agree with the two entries
  // written.
  EXPECT_EQ(b[46], 2);
  HEL_FreeHeader(h);

  // The info header alone, without the file header: format 30, data after it.
  std::vector<uint8_t> whole = readBytes(p24);
  // Drops the 14 bytes of the file header, and with them the field that says where the data
  // starts.
  writeBytes(path("bare.bin"), std::vector<uint8_t>(whole.begin() + 14, whole.end()));
  EXPECT_EQ(determine(path("bare.bin")), code(F::Bmp));
  ASSERT_EQ(readHeader(path("bare.bin"), &h), 0);
  EXPECT_EQ(h->info.width, kPcbitmapWidth);
  // The start is now worked out from the info header alone, 40 bytes, and the data has the same
  // length as in the whole file.
  EXPECT_EQ(h->info.stripOffsets[0], 40u);
  EXPECT_EQ(h->info.stripByteCounts[0], whole.size() - 54);
  HEL_FreeHeader(h);

  // Colours used 2 with white first: polarity 0; black first: 1.
  std::vector<uint8_t> one(62 + 4 * kPcbitmapHeight, 0);
  one[0] = 'B';
  one[1] = 'M';
  // The data starts after 14 + 40 bytes of headers and two colour entries of 4 bytes: 62.
  one[10] = 62;
  one[14] = 40;
  one[18] = kPcbitmapWidth;
  one[22] = kPcbitmapHeight;
  one[26] = 1;
  one[28] = 1;
  one[46] = 2;
  for (int white : {0, 1}) {
    // The variable is the index of the white entry: with 0 the entry at 54 is white and the one at
    // 58 black, with 1 the other way round. The fourth byte of an entry stays 0.
    std::memset(one.data() + 54 + 4 * white, 255, 3);
    std::memset(one.data() + 58 - 4 * white, 0, 3);
    writeBytes(path("one.bmp"), one);
    ASSERT_EQ(readHeader(path("one.bmp"), &h), 0);
    EXPECT_EQ(h->info.polarity, white ? 1 : 0);
    // 37 pixels of one bit are padded to a multiple of 32 bits, so a row is 64 pixels wide.
    EXPECT_EQ(h->info.paddedWidth, 64);
    HEL_FreeHeader(h);
  }
  // Zero or negative sizes and offsets beyond the file are refused.
  for (auto [at, value] : {std::pair{18, 0}, {25, 0x80}, {11, 0x40}, {28, 16}, {30, 3}}) {
    // Each change is made alone on a copy. In order: a width of 0, a height whose sign bit is set,
    // a data offset of 62 + 0x4000 = 16446, 16 bits per pixel, and compression 3.
    std::vector<uint8_t> bad = one;
    bad[at] = static_cast<uint8_t>(value);
    writeBytes(path("bad.bmp"), bad);
    EXPECT_NE(readHeader(path("bad.bmp"), &h), 0) << at;
    HEL_FreeHeader(h);
  }
}

// A BMP file with a version 4 or 5 info header reads as the same file with
// the 40-byte header: the same colours (which follow the larger header),
// the data where its offset says, and a raw header that is the 40-byte one.
TEST_F(PcBitmapTest, BmpWithALargerInfoHeaderReadsAsTheFortyByteOne) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  for (const char* format : {"bmp4", "bmp5"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> options{"-colors", "200", "-type", "palette", "-compress", "none"};
    ToolCase old = toolCases()[4];
    // The copy keeps the source image and gets its own name and arguments. The old arguments
    // cannot be reused, since their "BMP3:" asks for the 40-byte header.
    ToolCase grown = old;
    const std::string name = std::string("grown-") + format + ".bmp";
    // ToolCase holds only the pointer, so the string must live as long as the case is used.
    grown.name = name.c_str();
    grown.argv = {"/usr/bin/convert", "%in"};
    grown.argv.insert(grown.argv.end(), options.begin(), options.end());
    grown.argv.insert(grown.argv.end(), {"-define", std::string("bmp:format=") + format, "BMP:%out"});
    const std::string p3 = make(old), p5 = make(grown);
    ASSERT_FALSE(p3.empty());
    ASSERT_FALSE(p5.empty());
    RastHeaderObject *a = nullptr, *b = nullptr;
    ASSERT_EQ(readHeader(p3, &a), 0);
    ASSERT_EQ(readHeader(p5, &b), 0);
    const std::vector<uint8_t> bytes3 = readBytes(p3), bytes5 = readBytes(p5);
    // Makes sure that the tool really wrote a larger info header; otherwise the comparison below
    // would prove nothing.
    EXPECT_GT(bytes5[14], 40);
    ASSERT_NE(a->info.palette, nullptr);
    ASSERT_NE(b->info.palette, nullptr);
    ASSERT_EQ(b->info.palette->colourCount, a->info.palette->colourCount);
    for (int32_t k = 0; k < a->info.palette->colourCount; ++k)
      EXPECT_EQ(b->info.palette->colours[k], a->info.palette->colours[k]) << k;
    EXPECT_EQ(b->info.polarity, a->info.polarity);
    EXPECT_EQ(b->info.paddedWidth, a->info.paddedWidth);
    // The pixels start where the file says, and are those of the old file.
    EXPECT_EQ(b->info.stripOffsets[0], uint32_t{bytes5[10]} | uint32_t{bytes5[11]} << 8);
    // Compares up to the end of the shorter file, so bytes that only one of them has at its end do
    // not count.
    const size_t n = std::min(bytes3.size() - a->info.stripOffsets[0], bytes5.size() - b->info.stripOffsets[0]);
    EXPECT_TRUE(std::equal(bytes3.begin() + a->info.stripOffsets[0], bytes3.begin() + a->info.stripOffsets[0] + n,
                           bytes5.begin() + b->info.stripOffsets[0]));
    // The raw header is brought down to 14 + 40 bytes, and its size field must say 40 as well,
    // because code that writes it back relies on the two agreeing.
    EXPECT_EQ(b->rawLength, 54);
    EXPECT_EQ(b->rawHeader[14], 40);
    HEL_FreeHeader(a);
    HEL_FreeHeader(b);
  }
}

// Writes headers for three depths, adds the source pixels in BMP's row layout and lets bmptopnm
// turn the file back into the source pixels.
TEST_F(PcBitmapTest, BmpHeadersWrittenHereReadByBmptopnm) {
  TARVEX_REQUIRE_TOOL("bmptopnm");
  struct Case { int32_t entries, bits, rowBytes; const char* source; };
  // Row lengths are rounded up to 4 bytes: 5 becomes 8, 37 becomes 40 and 111 becomes 112.
  const Case cases[] = {{2, 1, 8, "in.pbm"}, {256, 8, 40, "in.pgm"}, {1 << 24, 24, 112, "in.ppm"}};
  for (const Case& c : cases) {
    RastHeaderObject* h = writable(F::Bmp, c.entries, c.bits);
    ColourTable* p = h->info.palette;
    if (c.bits == 1) {
      // PBM's bit 1 is black.
      p->colours[0] = 0x00FFFFFF;
      p->colours[1] = 0;
    } else if (c.bits == 8) {
      // Equal values in all three colour bytes give a grey ramp, so the index is the grey value
      // and bmptopnm can answer with the source's bytes.
      for (int k = 0; k < 256; ++k) p->colours[k] = static_cast<uint32_t>(k * 0x010101);
    }
    std::string pixels = pnmPixels(tarvex::test::readFile(path(c.source)));
    const int srcRow = c.bits == 1 ? (kPcbitmapWidth + 7) / 8 : kPcbitmapWidth * c.bits / 8;
    std::string data;
    // BMP stores the bottom row first, hence the loop from the last row up.
    for (int y = kPcbitmapHeight - 1; y >= 0; --y) {
      std::string row = pixels.substr(static_cast<size_t>(y * srcRow), static_cast<size_t>(srcRow));
      if (c.bits == 24)
        for (size_t k = 0; k + 2 < row.size(); k += 3) std::swap(row[k], row[k + 2]);
      row.resize(static_cast<size_t>(c.rowBytes), '\0');
      data += row;
    }
    h->info.stripByteCounts[0] = static_cast<uint32_t>(data.size());
    std::string out = writeFile(h, "w.bmp", data);
    ToolRun how;
    how.stdinPath = out;
    std::string pnm = runTool({"bmptopnm"}, how).out;
    std::string got = pnmPixels(pnm);
    EXPECT_EQ(got, pixels) << c.bits;
    HEL_FreeHeader(h);
  }
}

// Writes and reads an embedded bitmap header with 2, 16 and 256 colours. The format must be told
// apart from a plain BMP in each case.
TEST_F(PcBitmapTest, EmbeddedBitmapHeaderRoundTrip) {
  for (int32_t entries : {2, 16, 256}) {
    const int32_t bits = entries == 2 ? 1 : entries == 16 ? 4 : 8;
    RastHeaderObject* h = writable(F::EmbeddedBmp, entries, bits);
    // The three colour bytes differ, so a mix-up of their order would show: entry 5 is 0x050A0F.
    for (int k = 0; k < entries; ++k) h->info.palette->colours[k] = static_cast<uint32_t>(k * 0x010203);
    std::string p = writeFile(h, "e.bin", std::string(200, '\0'));
    EXPECT_EQ(determine(p), code(F::EmbeddedBmp));
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(p, &back), 0);
    EXPECT_EQ(formatOf(back), F::EmbeddedBmp);
    EXPECT_EQ(back->info.width, kPcbitmapWidth);
    EXPECT_EQ(back->info.height, kPcbitmapHeight);
    EXPECT_EQ(back->info.palette->colourCount, entries);
    // The data follows the 40-byte header and the colours of 4 bytes each: 48, 104 and 1064.
    EXPECT_EQ(back->info.stripOffsets[0], 40u + 4 * static_cast<uint32_t>(entries));
    // With two entries the table comes back as black and white, not as the 0 and 0x010203 set
    // above.
    if (entries == 2) {
      EXPECT_EQ(back->info.palette->colours[0], 0u);
      EXPECT_EQ(back->info.palette->colours[1], 0x00FFFFFFu);
      EXPECT_EQ(back->info.polarity, 1);
    } else {
      EXPECT_EQ(back->info.palette->colours[5], 5u * 0x010203);
    }
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
}

// Takes a tool's PCX file and patches single header bytes, to see how resolutions, planes and
// palette types are read and which combinations are refused.
TEST_F(PcBitmapTest, PcxResolutionsPlanesAndHeaderPalette) {
  TARVEX_REQUIRE_TOOL("ppmtopcx");
  // make() uses only the name, the input and the arguments; the expected values after them play no
  // part here.
  std::string p = make({"pcx1.pcx", "in.pbm", {"ppmtopcx", "%in"}, F::Pcx, T::Pcx, 1, 2, 1, 0, 0});
  ASSERT_FALSE(p.empty());
  std::vector<uint8_t> b = readBytes(p);
  ASSERT_GE(b.size(), 128u);
  struct Case { int x, y, readX, readY; };
  // Two of the five pairs are replaced by 200 by 200: 300 by 100, and the pair with a 0. The
  // unequal pairs 200 by 100 and 150 by 300 are kept as they stand.
  for (Case c : {Case{200, 100, 200, 100}, Case{300, 100, 200, 200}, Case{300, 300, 300, 300},
                 Case{0, 300, 200, 200}, Case{150, 300, 150, 300}}) {
    // The resolutions are 16-bit values with the low byte first: 300 is written as 0x2C, 0x01.
    b[12] = static_cast<uint8_t>(c.x);
    b[13] = static_cast<uint8_t>(c.x >> 8);
    b[14] = static_cast<uint8_t>(c.y);
    b[15] = static_cast<uint8_t>(c.y >> 8);
    writeBytes(path("r.pcx"), b);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("r.pcx"), &h), 0);
    EXPECT_EQ(h->info.xResolution, c.readX) << c.x << " " << c.y;
    EXPECT_EQ(h->info.yResolution, c.readY) << c.x << " " << c.y;
    EXPECT_EQ(h->info.stripOffsets[0], 128u);
    EXPECT_EQ(h->info.stripByteCounts[0], b.size() - 128);
    HEL_FreeHeader(h);
  }
  // Four planes of one bit: 16 colours from the header, depth and planes
  // kept in the table; palette type 2 marks a grey palette.
  b[3] = 1;
  b[65] = 4;
  b[68] = 1;
  // Fills the 16 header colours of 3 bytes with distinct values. Colour 2 takes bytes 6 to 8, that
  // is 30, 35 and 40, and is stored with green in the high byte, then red, then blue.
  for (int k = 0; k < 48; ++k) b[16 + k] = static_cast<uint8_t>(k * 5);
  writeBytes(path("p4.pcx"), b);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("p4.pcx"), &h), 0);
  EXPECT_EQ(h->info.palette->bitsPerPixel, 8);
  EXPECT_EQ(h->info.palette->colourCount, 16);
  EXPECT_EQ(h->info.palette->allocBits, 4);
  EXPECT_EQ(h->info.palette->reserved1, 4);
  EXPECT_EQ(h->info.palette->colours[2], 0x00231E28u);  // red 30, green 35, blue 40
  HEL_FreeHeader(h);
  b[68] = 2;
  b[3] = 8;
  b[65] = 1;
  // One plane of 8 bits needs 37 bytes a line, and PCX lines have an even length: 38.
  b[66] = 38;
  writeBytes(path("g8.pcx"), b);
  ASSERT_EQ(readHeader(path("g8.pcx"), &h), 0);
  EXPECT_NE(h->info.palette->greyKind, 0);
  HEL_FreeHeader(h);
  // Two planes of 8 bits are recognised by no format; 4 planes of 2 bits
  // neither; a window whose end lies before its start is refused.
  for (auto [at, value] : {std::pair{65, 2}, {3, 2}, {4, 5}}) {
    // Every refusal starts from the readable grey file above. The second change also needs 4
    // planes; the third clears the right edge, so that a left edge of 5 lies behind it.
    std::vector<uint8_t> bad = b;
    if (at == 3) bad[65] = 4;
    if (at == 4) bad[8] = bad[9] = 0;
    bad[at] = static_cast<uint8_t>(value);
    writeBytes(path("bad.pcx"), bad);
    EXPECT_NE(readHeader(path("bad.pcx"), &h), 0) << at;
    HEL_FreeHeader(h);
  }
}

// Builds whole PCX files around the written header, with one bit and with 24 bits a pixel, and
// compares the picture pcxtoppm sees with the source.
TEST_F(PcBitmapTest, PcxHeadersWrittenHereReadByPcxtoppm) {
  TARVEX_REQUIRE_TOOL("pcxtoppm");
  const std::string rgb = pnmPixels(tarvex::test::readFile(path("in.ppm")));
  const std::string bits = pnmPixels(tarvex::test::readFile(path("in.pbm")));
  // Every byte as a run of one: the coding needs no runs to be valid.
  auto code = [](const std::string& line) {
    // A byte with its two top bits set is a count in its low 6 bits, so 0xC1 means one copy of the
    // next byte. Data bytes from 0xC0 up need this form, and giving it to all bytes avoids a
    // special case. The name hides the code() helper used by the other tests.
    std::string out;
    for (char c : line) {
      out += static_cast<char>(0xC1);
      out += c;
    }
    return out;
  };
  for (int32_t paletteBits : {1, 24}) {
    RastHeaderObject* h = writable(F::Pcx, paletteBits == 1 ? 2 : 1 << 24, paletteBits);
    // This fills in the bytes per line, which the rows below are built to, so it has to come
    // before the data.
    ASSERT_EQ(setHeaderData(h, T::Pcx), 0);
    const int32_t line = h->info.bytesPerLine;
    // The length is per plane and even: 5 bytes become 6 for one bit, and 37 become 38 for each of
    // the three colour planes.
    EXPECT_EQ(line, paletteBits == 1 ? 6 : 38);
    std::string data, expected;
    for (int y = 0; y < kPcbitmapHeight; ++y) {
      if (paletteBits == 1) {
        // PCX's bit 1 is white, PBM's black.
        std::string row = bits.substr(static_cast<size_t>(y * 5), 5);
        // Inverting also turns the 3 spare bits to 1, and the added byte is 0xFF, so the padding
        // is white like the paper.
        for (char& c : row) c = static_cast<char>(~c);
        row.resize(static_cast<size_t>(line), '\xFF');
        data += code(row);
        for (int x = 0; x < kPcbitmapWidth; ++x) {
          // Pixels start at the highest bit. For x = 10 the bit is number 5 of the row's second
          // byte.
          const bool black = (bits[static_cast<size_t>(y * 5 + x / 8)] >> (7 - x % 8)) & 1;
          expected += std::string(3, black ? '\0' : '\xFF');
        }
      } else {
        // A 24-bit line is stored as a red, a green and a blue row one after the other, each
        // padded on its own.
        for (int plane = 0; plane < 3; ++plane) {
          std::string row;
          for (int x = 0; x < kPcbitmapWidth; ++x) row += rgb[static_cast<size_t>((y * kPcbitmapWidth + x) * 3 + plane)];
          row.resize(static_cast<size_t>(line), '\0');
          data += code(row);
        }
      }
    }
    if (paletteBits == 24) expected = rgb;
    std::string out = writeFile(h, "w.pcx", data);
    ToolRun how;
    how.stdinPath = out;
    EXPECT_EQ(pnmPixels(runTool({"pcxtoppm"}, how).out), expected) << paletteBits;
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(out, &back), 0);
    EXPECT_EQ(back->info.xResolution, 300);
    EXPECT_EQ(back->info.width, kPcbitmapWidth);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
}

namespace {

// PNG chunks built here, with their CRCs.
uint32_t pngCrc(const std::string& bytes) {
  // The usual CRC-32, worked bit by bit with the reflected polynomial: the register starts with
  // all ones and is inverted at the end. Bytes are taken as unsigned, as a negative char would
  // change the upper bits too.
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}
// High byte first, as PNG wants its numbers: 37 becomes 00 00 00 25. The string is built from four
// characters, so zero bytes are kept.
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The length counts the data only, while the CRC covers the type and the data.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(pngCrc(type + data));
}
// Puts the given chunks between IHDR and IDAT. The three zeros are the compression, filter and
// interlace bytes, at offsets 26 to 28 of the file.
std::string png(int depth, int colourType, const std::vector<std::string>& before) {
  std::string ihdr = be32(kPcbitmapWidth) + be32(kPcbitmapHeight) + static_cast<char>(depth) + static_cast<char>(colourType) +
                     std::string(3, '\0');
  std::string b = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
  for (const std::string& c : before) b += c;
  // Two letters stand in for the compressed data, so these files can be used to read headers but
  // not pixels.
  return b + chunk("IDAT", "xx") + chunk("IEND", "");
}

}  // namespace

TEST_F(PcBitmapTest, PngChunksPalettesAndResolutions) {
  // The explicit length is needed because the colours contain zero bytes, where a plain literal
  // would end. For PNG white first must read as polarity 1, the reverse of the BMP rule.
  const std::string whiteBlack = chunk("PLTE", std::string("\xff\xff\xff\0\0\0", 6));
  const std::string blackWhite = chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6));
  const std::string time = chunk("tIME", std::string(7, '\x01'));
  struct Case {
    const char* what;
    std::string file;
    int32_t status, polarity, bits, entries, x, y;
  };
  std::string big;
  // 300 grey entries of 3 bytes. The reader is to keep 256, the most that 8 bits can address.
  for (int k = 0; k < 300; ++k) big += std::string(3, static_cast<char>(k));
  // Without pHYs the resolution is 200 by 200. In metres 11811 * 0.0254 gives 300 and 3937 *
  // 0.0254 gives 100. A bare aspect of 2 to 1 keeps 200 across and gives 400 down. The filter row
  // replaces byte 27, the filter method in IHDR.
  const std::vector<Case> cases = {
      {"white, black", png(1, 3, {whiteBlack}), 0, 1, 1, 2, 200, 200},
      {"black, white", png(1, 3, {blackWhite}), 0, 0, 1, 2, 200, 200},
      {"tIME before IDAT", png(1, 3, {time, whiteBlack}), 0, 1, 1, 2, 200, 200},
      {"type with a digit", png(1, 3, {chunk("tIM3", "1234567"), whiteBlack}), HEL_ERR_READ, 0, 0, 0, 0, 0},
      {"metres", png(8, 2, {chunk("pHYs", be32(11811) + be32(3937) + '\x01')}), 0, 1, 24, 1 << 24, 300, 100},
      {"aspect", png(8, 2, {chunk("pHYs", be32(2) + be32(1) + '\0')}), 0, 1, 24, 1 << 24, 200, 400},
      {"zero aspect", png(8, 2, {chunk("pHYs", be32(2) + be32(0) + '\0')}), HEL_ERR_READ, 0, 0, 0, 0, 0},
      {"zero metres", png(8, 2, {chunk("pHYs", be32(0) + be32(0) + '\x01')}), HEL_ERR_READ, 0, 0, 0, 0, 0},
      {"300 colours", png(8, 3, {chunk("PLTE", big)}), 0, 1, 8, 256, 200, 200},
      {"2 colours of 8 bits", png(8, 3, {blackWhite}), 0, 1, 8, 4, 200, 200},
      {"colour type 5", png(8, 5, {}), HEL_ERR_READ, 0, 0, 0, 0, 0},
      {"filter 1", png(8, 2, {}).replace(27, 1, "\x01"), HEL_ERR_READ, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    writeBytes(path("c.png"), std::vector<uint8_t>(c.file.begin(), c.file.end()));
    // The format is recognised in the refused rows too; the refusal comes later, from the reader.
    EXPECT_EQ(determine(path("c.png")), code(F::Png)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("c.png"), &h), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(h->info.polarity, c.polarity) << c.what;
      EXPECT_EQ(h->info.palette->bitsPerPixel, c.bits) << c.what;
      EXPECT_EQ(h->info.palette->colourCount, c.entries) << c.what;
      EXPECT_EQ(h->info.xResolution, c.x) << c.what;
      EXPECT_EQ(h->info.yResolution, c.y) << c.what;
      // The raw header ends where the image data starts.
      EXPECT_EQ(h->info.stripOffsets[0], h->rawLength) << c.what;
      // The IDAT chunk takes 4 + 4 + 2 + 4 = 14 bytes and the empty IEND 12. The data offset
      // therefore points at IDAT's length field and not at the compressed bytes.
      EXPECT_EQ(h->rawLength, c.file.size() - 14 - 12) << c.what;
      if (c.bits == 1) {
        // 37 pixels of one bit fill 5 bytes, which is 40 pixels.
        EXPECT_EQ(h->info.paddedWidth, 40) << c.what;
      }
    }
    HEL_FreeHeader(h);
  }
  // A chunk longer than the file is refused.
  std::string cut = png(8, 2, {chunk("tEXt", std::string(100, 'a'))});
  // The signature and IHDR take 33 bytes and the text chunk the next 112, so a cut at 80 falls
  // inside that chunk.
  cut.resize(80);
  writeBytes(path("cut.png"), std::vector<uint8_t>(cut.begin(), cut.end()));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(path("cut.png"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

// Completes written headers with compressed rows and lets pngtopnm decode them. The one-bit image
// is run with both polarities, which must give inverted pictures.
TEST_F(PcBitmapTest, PngHeadersWrittenHereReadByPngtopnm) {
  TARVEX_REQUIRE_TOOL("pngtopnm");
  const std::string rgb = pnmPixels(tarvex::test::readFile(path("in.ppm")));
  const std::string grey = pnmPixels(tarvex::test::readFile(path("in.pgm")));
  const std::string bits = pnmPixels(tarvex::test::readFile(path("in.pbm")));
  struct Case { int32_t entries, bits, polarity, rowBytes; const std::string* source; };
  const Case cases[] = {{2, 1, 1, 5, &bits}, {2, 1, 0, 5, &bits}, {256, 8, 1, kPcbitmapWidth, &grey},
                        {1 << 24, 24, 1, 3 * kPcbitmapWidth, &rgb}};
  for (const Case& c : cases) {
    RastHeaderObject* h = writable(F::Png, c.entries, c.bits);
    h->info.polarity = c.polarity;
    if (c.bits == 8) QEL_CLOR_SetDefault(h->info.palette, 2);
    std::string file = writeFile(h, "w.png", "");
    // Rows with filter byte 0, deflated by Python's zlib, then IEND.
    std::string rows;
    // Each row is led by a filter byte of 0, so a one-bit row is 6 bytes and a true colour row
    // 112.
    for (int y = 0; y < kPcbitmapHeight; ++y) rows += '\0' + c.source->substr(static_cast<size_t>(y * c.rowBytes), static_cast<size_t>(c.rowBytes));
    tarvex::test::writeFile(path("rows.bin"), rows);
    // The script appends to the file, which works only if the writer stopped right where IDAT has
    // to start. The lengths and CRCs come from Python, independently of pngCrc.
    ASSERT_EQ(runTool({tarvex::test::kPython, "-c",
                       "import sys,zlib,struct\n"
                       "d=zlib.compress(open(sys.argv[2],'rb').read())\n"
                       "def ch(t,b): return struct.pack('>I',len(b))+t+b+struct.pack('>I',zlib.crc32(t+b))\n"
                       "open(sys.argv[1],'ab').write(ch(b'IDAT',d)+ch(b'IEND',b''))\n",
                       file, path("rows.bin")}).status, 0);
    ToolRun how;
    how.stdinPath = file;
    std::string expected = *c.source;
    if (c.bits == 1) {
      // Colours white, black (polarity 1): bit 1 is black as in PBM. The
      // palette is grey: pngtopnm writes one byte a pixel.
      expected.clear();
      for (int y = 0; y < kPcbitmapHeight; ++y)
        for (int x = 0; x < kPcbitmapWidth; ++x) {
          const bool bit = (bits[static_cast<size_t>(y * 5 + x / 8)] >> (7 - x % 8)) & 1;
          // With polarity 1 a set bit is black, with polarity 0 it is white.
          expected += bit == (c.polarity == 1) ? '\0' : '\xFF';
        }
    }
    EXPECT_EQ(pnmPixels(runTool({"pngtopnm"}, how).out), expected) << c.bits << " " << c.polarity;
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(file, &back), 0);
    EXPECT_EQ(back->info.width, kPcbitmapWidth);
    EXPECT_EQ(back->info.polarity, c.polarity);
    EXPECT_EQ(back->info.palette->bitsPerPixel, c.bits);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
  // No palette that PNG can hold: -1.
  RastHeaderObject* h = writable(F::Png, 16, 4);
  Stream* s = openStream(path("x.png"), FLR_MODE_WRITE);
  EXPECT_EQ(HEL_WriteHeader(h, s), -1);
  HEL_FreeHeader(h);
}

TEST_F(PcBitmapTest, TargaOriginsColourMapsAndRefusals) {
  // A colour-mapped header with a 2-byte id and a map of 24-bit entries.
  auto targa = [](uint8_t descriptor, uint16_t mapCount, uint8_t depth) {
    // The 18 bytes of the header: id length 2, colour map present, image type 1, the number of map
    // entries with its low byte first, 24 bits an entry, then size, depth and descriptor. The id
    // text follows.
    std::vector<uint8_t> b = {2, 1, 1, 0, 0, static_cast<uint8_t>(mapCount), static_cast<uint8_t>(mapCount >> 8),
                              24, 0, 0, 0, 0, kPcbitmapWidth, 0, kPcbitmapHeight, 0, depth, descriptor, 'i', 'd'};
    // Map entries are stored blue, green, red. Blue carries the index, cut to 8 bits when there
    // are more than 256 entries.
    for (uint32_t k = 0; k < mapCount; ++k) b.insert(b.end(), {static_cast<uint8_t>(k), 2, 3});
    // One byte a pixel whatever depth the header names.
    b.resize(b.size() + kPcbitmapWidth * kPcbitmapHeight, 1);
    return b;
  };
  struct Case { uint8_t descriptor; int32_t rotation, mirror; };
  // Bit 0x20 of the descriptor means that the top row comes first, bit 0x10 that rows run from
  // right to left. Bottom-up is a half turn with a mirror; if the rows also run from the right,
  // the half turn alone is enough.
  for (Case c : {Case{0x00, 180, 1}, Case{0x10, 180, 0}, Case{0x20, 0, 0}, Case{0x30, 0, 1}}) {
    writeBytes(path("o.tga"), targa(c.descriptor, 2, 8));
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("o.tga"), &h), 0) << int{c.descriptor};
    EXPECT_EQ(h->info.rotation, c.rotation) << int{c.descriptor};
    EXPECT_EQ(h->info.mirror, c.mirror) << int{c.descriptor};
    EXPECT_STREQ(h->info.description, "id");
    // The data comes after the header, the id and two entries of 3 bytes: offset 26.
    EXPECT_EQ(h->info.stripOffsets[0], 18u + 2 + 6);
    EXPECT_EQ(h->info.palette->colours[1], 0x00020301u);  // red 3, green 2, blue 1
    HEL_FreeHeader(h);
  }
  // A map of 1000 colours: 256 kept, the data after the whole map.
  std::vector<uint8_t> big = targa(0x20, 1000, 8);
  writeBytes(path("big.tga"), big);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("big.tga"), &h), 0);
  EXPECT_EQ(h->info.palette->colourCount, 256);
  // The offset must skip all 1000 stored entries, not just the 256 kept: 3020. Counting only the
  // kept ones would place the start inside the map.
  EXPECT_EQ(h->info.stripOffsets[0], 18u + 2 + 3000);
  EXPECT_EQ(h->info.stripByteCounts[0], uint32_t{kPcbitmapWidth * kPcbitmapHeight});
  HEL_FreeHeader(h);
  // Depth 1 is refused; a map beyond the file too.
  writeBytes(path("d1.tga"), targa(0, 2, 1));
  // Recognition accepts the depth and the reader refuses it, so the user gets a reason instead of
  // an unknown file.
  EXPECT_EQ(determine(path("d1.tga")), code(F::Targa));
  EXPECT_EQ(readHeader(path("d1.tga"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  // The map reaches to offset 3020, so a file of 1000 bytes ends within it.
  big.resize(1000);
  writeBytes(path("cut.tga"), big);
  EXPECT_EQ(readHeader(path("cut.tga"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

// Covers the depth the reader refuses, the grey map of a tool's file, writing it back for
// rasttopnm, and maps that are too long or of another type.
TEST_F(PcBitmapTest, SunRasterDepthsMapsAndWriter) {
  TARVEX_REQUIRE_TOOL("pnmtorast");
  TARVEX_REQUIRE_TOOL("rasttopnm");
  // Depth 24 is recognised and refused.
  std::string p24 = make({"c.ras", "in.ppm", {"pnmtorast", "-standard", "%in"}, F::SunRaster, T::RawMsb, 0, 0, 0, 0, 0});
  ASSERT_FALSE(p24.empty());
  EXPECT_EQ(determine(p24), code(F::SunRaster));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(p24, &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  // The grey map of pnmtorast: 256 colours, the data after the map.
  std::string grey = make(toolCases()[19]);
  ASSERT_FALSE(grey.empty());
  ASSERT_EQ(readHeader(grey, &h), 0);
  // Sun rows are padded to 16 bits, so 37 bytes become 38.
  EXPECT_EQ(h->info.paddedWidth, 38);
  // The strip count stays 0 although strip 0 has an offset, so checkInside() tests nothing for
  // this file and the offset is compared here.
  EXPECT_EQ(h->info.stripCount, 0);
  // 32 bytes of header and a map of 3 * 256 = 768 bytes.
  EXPECT_EQ(h->info.stripOffsets[0], 32u + 768);
  EXPECT_EQ(h->info.palette->colours[200], 200u * 0x010101);
  // Written back with its colours; rows of the source after it.
  const std::string pixels = pnmPixels(tarvex::test::readFile(path("in.pgm")));
  // The header holds the padded width: each row gains one pixel.
  std::string data;
  for (int y = 0; y < kPcbitmapHeight; ++y) data += pixels.substr(static_cast<size_t>(y * kPcbitmapWidth), kPcbitmapWidth) + '\0';
  std::string out = writeFile(h, "w.ras", data);
  HEL_FreeHeader(h);
  ToolRun how;
  how.stdinPath = out;
  std::string back = pnmPixels(runTool({"rasttopnm"}, how).out);
  std::string expected;
  for (char c : data) expected += std::string(3, c);  // a colour map gives PPM
  // Either form is accepted, since the tool may answer with one grey byte or with three equal
  // bytes a pixel.
  EXPECT_TRUE(back == data || back == expected) << back.size();
  // A map of more than 256 colours keeps 256; map type 2 is refused.
  std::vector<uint8_t> b = readBytes(grey);
  b[30] = 0x06;  // map length 1536: 512 colours
  // The file grows by the 768 bytes that the map length gained; otherwise it could be refused for
  // its size before the limit of 256 colours is tested.
  b.resize(b.size() + 768, 0);
  writeBytes(path("big.ras"), b);
  ASSERT_EQ(readHeader(path("big.ras"), &h), 0);
  EXPECT_EQ(h->info.palette->colourCount, 256);
  HEL_FreeHeader(h);
  // Byte 27 is the low byte of the map type. The longer map stays in place, as the row before has
  // shown that it is readable.
  b[27] = 2;
  writeBytes(path("m2.ras"), b);
  EXPECT_EQ(readHeader(path("m2.ras"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

// ImageMagick writes a grey or bilevel image as a Sun file of 24-bit pixels
// in red-green-blue order (type 3): recognised, and refused by its depth.
TEST_F(PcBitmapTest, ImageMagickTrueColourSunIsRefusedByItsDepth) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  for (const char* input : {"in.pgm", "in.pbm"}) {
    SCOPED_TRACE(input);
    const std::string p = make({"im24.ras", input, {"/usr/bin/convert", "%in", "SUN:%out"}, F::SunRaster, T::RawMsb,
                                0, 0, 0, 0, 0});
    ASSERT_FALSE(p.empty());
    const std::vector<uint8_t> b = readBytes(p);
    ASSERT_GE(b.size(), 32u);
    // These two checks hold the tool's output to the form the test is about, so a tool that writes
    // another depth fails here and not at the message below.
    ASSERT_EQ(b[15], 24);  // depth
    ASSERT_EQ(b[23], 3);   // type
    EXPECT_EQ(determine(p), code(F::SunRaster));
    MSG_ChangeMode(MSG_GetCurMode() | 2);
    // The number of boxes before the read, so that boxes from earlier steps are not mistaken for
    // this one's.
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readHeader(p, &h), HEL_ERR_READ);
    HEL_FreeHeader(h);
    ASSERT_GT(plat_MessageBoxCount(), boxes);
    // The argument counts back from the latest box. If three new ones appeared it is 2, which is
    // the first of them, the one that names the reason.
    EXPECT_STREQ(plat_LastMessageBoxText(plat_MessageBoxCount() - boxes - 1),
                 "Bild enthält 24 bit Color Daten - wird von dieser Version nicht unterstützt.");
  }
}

TEST_F(PcBitmapTest, XwdHeaderWrittenBackUnchanged) {
  TARVEX_REQUIRE_TOOL("pnmtoxwd");
  // The rows of bits.xwd and grey.xwd in toolCases().
  for (size_t k : {22u, 23u}) {
    std::string p = make(toolCases()[k]);
    ASSERT_FALSE(p.empty());
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(p, &h), 0);
    std::vector<uint8_t> in = readBytes(p);
    // The header size is a 32-bit number with its high byte first; the two low bytes are enough
    // for these files.
    const uint32_t headerSize = uint32_t{in[2]} << 8 | in[3];
    EXPECT_EQ(h->rawLength, headerSize);
    EXPECT_EQ(h->info.paddedWidth, k == 22 ? 40 : kPcbitmapWidth);  // a pad of 8 bits: 8 pixels of one bit, 1 of 8
    // No data is added, so the file must equal the tool's header byte for byte, including fields
    // that the info structure does not show.
    writeFile(h, "w.xwd", "");
    std::vector<uint8_t> out = readBytes(path("w.xwd"));
    EXPECT_EQ(out, std::vector<uint8_t>(in.begin(), in.begin() + headerSize));
    Stream* s = openStream(path("short.xwd"), FLR_MODE_WRITE);
    // Set after the stream is open and taken back before it is closed, so that only the header's
    // writes fail.
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_SHORTWRITE);
    plat_FailEveryNthWrite(0);
    closeStream(s);
    HEL_FreeHeader(h);
  }
  // Depth 24 is refused; so is a header longer than the file.
  std::string p = make({"c.xwd", "in.ppm", {"pnmtoxwd", "%in"}, F::XWindowDump, T::RawMsb, 0, 0, 0, 0, 0});
  ASSERT_FALSE(p.empty());
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(p, &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  std::vector<uint8_t> b = readBytes(make(toolCases()[22]));
  // Raises the header size to at least 0x7F00 = 32512 bytes, more than this small file has.
  b[2] = 0x7F;
  writeBytes(path("long.xwd"), b);
  EXPECT_EQ(readHeader(path("long.xwd"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

// Patches a tool's GEM file to test header lengths, planes and pixel sizes, then checks the
// written header twice: made from the template, and based on the file that was read.
TEST_F(PcBitmapTest, GemPixelSizesHeaderLengthsAndWriter) {
  TARVEX_REQUIRE_TOOL("pbmtogem");
  TARVEX_REQUIRE_TOOL("gemtopnm");
  std::string p = make(toolCases()[24]);
  ASSERT_FALSE(p.empty());
  std::vector<uint8_t> b = readBytes(p);
  // The header length is in 16-bit words and x and y are pixel sizes in microns. 25400 / 127 is
  // exactly 200 dpi; 25400 / 85 is 298.8 and must be read as 300. A size of 0 and a second plane
  // are refused.
  struct Case { uint8_t words, planes, x, y; int32_t status, dpiX, dpiY; };
  for (Case c : {Case{8, 1, 85, 85, 0, 300, 300}, Case{8, 1, 127, 85, 0, 200, 300}, Case{9, 1, 85, 85, 0, 300, 300},
                 Case{8, 1, 0, 85, HEL_ERR_READ, 0, 0}, Case{8, 2, 85, 85, HEL_ERR_READ, 0, 0}}) {
    std::vector<uint8_t> v = b;
    v[3] = c.words;
    v[5] = c.planes;
    // The pixel sizes are 16-bit with the high byte first; clearing the high bytes lets one byte
    // set the value.
    v[8] = v[10] = 0;
    v[9] = c.x;
    v[11] = c.y;
    // A header of 9 words needs two more bytes before the data. The data then starts at 18 instead
    // of 16 and keeps its length.
    if (c.words == 9) v.insert(v.begin() + 16, {0, 0});
    writeBytes(path("g.img"), v);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("g.img"), &h), c.status) << int{c.x} << " " << int{c.planes};
    if (c.status == 0) {
      EXPECT_EQ(h->info.xResolution, c.dpiX);
      EXPECT_EQ(h->info.yResolution, c.dpiY);
      EXPECT_EQ(h->rawLength, 2 * c.words);
      EXPECT_EQ(h->info.stripOffsets[0], 2u * c.words);
      EXPECT_EQ(h->info.stripByteCounts[0], b.size() - 16);
      EXPECT_EQ(h->info.formatArea[0], 1);  // pattern length 1
    }
    HEL_FreeHeader(h);
  }
  // Written from the template: pixel sizes of 300 dpi, width in whole bytes.
  RastHeaderObject* h = writable(F::GemImg, 2, 1);
  ASSERT_EQ(setHeaderData(h, T::Gem), 0);
  std::string out = writeFile(h, "t.img", "");
  // 25400 / 300 = 84.67 is cut to 84, and the width of 37 is rounded up to 40. The bytes 1, 0 are
  // the template's pattern length of 256.
  EXPECT_EQ(readBytes(out), (std::vector<uint8_t>{0, 1, 0, 8, 0, 1, 1, 0, 0, 84, 0, 84, 0, 40, 0, kPcbitmapHeight}));
  HEL_FreeHeader(h);
  // A header read from pbmtogem's file (pattern length 1; gemtopnm refuses
  // the template's 256) written back at 300 dpi, then rows as bit strings
  // (0x80, byte count, bytes): gemtopnm reads the source pixels.
  ASSERT_EQ(readHeader(p, &h), 0);
  h->info.xResolution = h->info.yResolution = 300;
  const std::string bits = pnmPixels(tarvex::test::readFile(path("in.pbm")));
  std::string data;
  // Each row is one literal string of 5 bytes. The explicit length of 2 keeps the prefix
  // independent of how a literal ends.
  for (int y = 0; y < kPcbitmapHeight; ++y) data += std::string("\x80\x05", 2) + bits.substr(static_cast<size_t>(5 * y), 5);
  out = writeFile(h, "w.img", data);
  std::vector<uint8_t> head = readBytes(out);
  // Same as the template's header except for the pattern length 0, 1, which is carried over from
  // the file that was read.
  EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 16),
            (std::vector<uint8_t>{0, 1, 0, 8, 0, 1, 0, 1, 0, 84, 0, 84, 0, 40, 0, kPcbitmapHeight}));
  ToolRun how;
  how.stdinPath = out;
  EXPECT_EQ(pnmPixels(runTool({"gemtopnm"}, how).out), bits);
  HEL_FreeHeader(h);
}

namespace {

// The marker segments of a JPEG file up to the start of scan, by marker.
std::vector<std::pair<int, std::string>> segments(const std::vector<uint8_t>& b) {
  std::vector<std::pair<int, std::string>> out;
  // Begins after the two bytes of the start marker. The callers pass complete files from cjpeg or
  // from the writer, so the lengths are taken as they stand.
  for (size_t at = 2; at + 4 <= b.size();) {
    const int marker = b[at + 1];
    // The length includes its own two bytes but not the marker's, so a segment takes 2 + length
    // bytes. Each string starts at the marker, which puts a table's first byte at index 4.
    const size_t length = size_t{b[at + 2]} << 8 | b[at + 3];
    out.emplace_back(marker, std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 2 + length)));
    // The scan header is kept as the last entry; behind it comes coded data, which has no segment
    // lengths to follow.
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return out;
}
// Copies instead of casting, as p need not be aligned for a 16-bit read. The result is in the
// machine's own byte order, the order in which the parameter block is expected to hold its values.
uint16_t u16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// Checks the parameter block built from a tool's JPEG file, the refusal of a progressive file, the
// tables the writer declares, and the template of a new header.
TEST_F(PcBitmapTest, JfifParametersAndWriterTables) {
  TARVEX_REQUIRE_TOOL("cjpeg");
  std::string p = make(toolCases()[25]);
  ASSERT_FALSE(p.empty());
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(p, &h), 0);
  ASSERT_EQ(h->info.bandDataLength, TARVEX_JPEG_PARMS_SIZE);
  const auto* parms = static_cast<const uint8_t*>(h->info.bandData);
  EXPECT_EQ(parms[5], 3);    // scan components
  EXPECT_EQ(parms[15], 3);   // frame components
  EXPECT_EQ(u16(parms + 16), kPcbitmapWidth);
  EXPECT_EQ(u16(parms + 18), kPcbitmapHeight);
  EXPECT_EQ(u16(parms + 20), 2);  // H1
  EXPECT_EQ(u16(parms + 24), 1);  // H2
  EXPECT_EQ(parms[3], 1);         // component 2 uses quantisation table 1
  std::vector<uint8_t> file = readBytes(p);
  auto segs = segments(file);
  // Starts with the 2 bytes before the first segment and adds every segment up to the scan header,
  // so it ends where the coded data begins.
  size_t afterScan = 2;
  for (auto& [m, bytes] : segs) {
    afterScan += bytes.size();
    // Index 4 being 0 means table 0 with 8-bit values, and the 64 values follow from index 5 in
    // the file's order. They are cast to unsigned, since a char of 128 or more could otherwise
    // compare as negative.
    if (m == 0xDB && bytes[4] == 0) {
      for (int k = 0; k < 64; ++k) EXPECT_EQ(u16(parms + 32 + 2 * k), static_cast<uint8_t>(bytes[5 + k]));
    }
  }
  EXPECT_EQ(h->info.stripOffsets[0], afterScan);
  EXPECT_EQ(h->info.stripByteCounts[0], file.size() - afterScan);
  EXPECT_EQ(h->rawLength, afterScan);
  HEL_FreeHeader(h);

  // A progressive file has no baseline frame: refused at the scan, by its
  // kind (the box names an unsupported data type, not a damaged header).
  std::string prog = make({"p.jpg", "in.ppm", {"cjpeg", "-progressive", "%in"}, F::Jfif, T::Jpeg, 0, 0, 0, 0, 0});
  ASSERT_FALSE(prog.empty());
  MSG_ChangeMode(MSG_GetCurMode() | 2);
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(readHeader(prog, &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
  ASSERT_GT(plat_MessageBoxCount(), boxes);
  EXPECT_STREQ(plat_LastMessageBoxText(plat_MessageBoxCount() - boxes - 1),
               "Bild enthält nicht unterstützten Datentyp.")
      << "the first box names the reason";

  // The writer declares the tables the JPEG encoding stages code with: the
  // Huffman tables and the luminance quantisation of cjpeg at quality 50,
  // the chrominance one but for the fourth and fifth values of its first row
  // (46 and 66: zigzag positions 6 and 14).
  std::string q50 = make({"q50.jpg", "in.ppm", {"cjpeg", "-baseline", "-quality", "50", "%in"}, F::Jfif, T::Jpeg, 0, 0, 0, 0, 0});
  ASSERT_FALSE(q50.empty());
  RastHeaderObject* w = writable(F::Jfif, 1 << 24, 24);
  std::string out = writeFile(w, "w.jpg", "\xFF\xD9");
  std::vector<uint8_t> ours = readBytes(out);
  // 623 bytes of header and the two of the end marker passed as data.
  EXPECT_EQ(ours.size(), 623u + 2);
  std::vector<std::string> theirHuffman, ourHuffman, theirQuant, ourQuant;
  // Segments that are neither Huffman nor quantisation tables land in the Huffman list as empty
  // strings, which the erase below removes. The order of the real tables is kept and is part of
  // the comparison.
  for (auto& [m, bytes] : segments(readBytes(q50))) (m == 0xC4 ? theirHuffman : m == 0xDB ? theirQuant : theirHuffman).push_back(m == 0xC4 || m == 0xDB ? bytes : "");
  for (auto& [m, bytes] : segments(ours)) (m == 0xC4 ? ourHuffman : m == 0xDB ? ourQuant : ourHuffman).push_back(m == 0xC4 || m == 0xDB ? bytes : "");
  std::erase(theirHuffman, "");
  std::erase(ourHuffman, "");
  EXPECT_EQ(ourHuffman, theirHuffman);
  ASSERT_EQ(ourQuant.size(), 2u);
  ASSERT_EQ(theirQuant.size(), 2u);
  EXPECT_EQ(ourQuant[0], theirQuant[0]);
  theirQuant[1][5 + 6] = 46;
  theirQuant[1][5 + 14] = 66;
  EXPECT_EQ(ourQuant[1], theirQuant[1]);
  EXPECT_EQ(ours[13], 1);  // density in dots per inch
  // The density has its high byte first, so this is the low byte: 300 - 256 = 44.
  EXPECT_EQ(ours[15], 300 & 0xFF);
  // Read back: the header written here.
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(readHeader(out, &back), 0);
  EXPECT_EQ(back->info.width, kPcbitmapWidth);
  EXPECT_EQ(u16(static_cast<uint8_t*>(back->info.bandData) + 20), 2);
  HEL_FreeHeader(back);
  HEL_FreeHeader(w);
  // The template of a new header: 623 bytes of JFIF 1.00 at 96 dpi.
  RastHeaderObject* t = HEL_AllocateHeader();
  ASSERT_EQ(newHeader(t, F::Jfif), 0);
  ASSERT_EQ(t->rawLength, 623);
  EXPECT_EQ(t->rawHeader[11], 1);
  EXPECT_EQ(t->rawHeader[12], 0);
  EXPECT_EQ(t->rawHeader[15], 96);
  HEL_FreeHeader(t);
}

// Builds small files record by record and varies depth, map size, length form and resolution. The
// first good file that has an oversized map also goes through damage().
TEST_F(PcBitmapTest, WordPerfectGraphicsRecords) {
  auto le16 = [](uint32_t v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  auto record = [&](uint8_t type, const std::vector<uint8_t>& data, bool longForm) {
    std::vector<uint8_t> r;
    r.reserve(data.size() + 8);
    r.push_back(type);
    if (longForm) {
      // A 32-bit length: the top bit of the first 16-bit word announces it.
      r.push_back(0xFF);
      const uint32_t n = static_cast<uint32_t>(data.size());
      // For the 60 bytes of the bitmap record the words are 0x8000 and 60, written as 00 80 3C 00.
      for (uint32_t w : {0x8000 | n >> 16, n & 0xFFFF}) for (uint8_t b : le16(w)) r.push_back(b);
    } else if (data.size() >= 255) {
      r.push_back(0xFF);
      for (uint8_t b : le16(static_cast<uint32_t>(data.size()))) r.push_back(b);
    } else {
      r.push_back(static_cast<uint8_t>(data.size()));
    }
    r.insert(r.end(), data.begin(), data.end());
    return r;
  };
  auto file = [&](int depth, int x, uint32_t mapCount, bool longForm, bool withBitmap) {
    // 16 bytes of file header, whose fifth byte gives the offset of the first record, then a
    // record of type 15 with 6 bytes of data.
    std::vector<uint8_t> b = {0xFF, 0x57, 0x50, 0x43, 16, 0, 0, 0, 1, 0x16, 1, 0, 0, 0, 0, 0, 15, 6, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> map = le16(0);
    for (uint8_t v : le16(mapCount)) map.push_back(v);
    // Red is the index and green and blue are fixed, so colour 1 is 01 20 30. With green in the
    // high byte it is stored as 0x00200130.
    for (uint32_t k = 0; k < mapCount; ++k) map.insert(map.end(), {static_cast<uint8_t>(k), 0x20, 0x30});
    // A count of 0 leaves out the map record, so the palette has to come from the depth alone.
    if (mapCount) { auto r = record(14, map, false); b.insert(b.end(), r.begin(), r.end()); }
    std::vector<uint8_t> bitmap;
    // The bitmap record starts with five 16-bit values: width, height, depth and the two
    // resolutions.
    for (uint32_t v : {uint32_t{kPcbitmapWidth}, uint32_t{kPcbitmapHeight}, uint32_t(depth), uint32_t(x), 300u})
      for (uint8_t c : le16(v)) bitmap.push_back(c);
    bitmap.resize(bitmap.size() + 50, 0xAA);
    if (withBitmap) { auto r = record(11, bitmap, longForm); b.insert(b.end(), r.begin(), r.end()); }
    auto r = record(16, {}, false);
    b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  struct Case { const char* what; std::vector<uint8_t> bytes; int32_t status, bits, entries; uint32_t colour1; };
  const std::vector<Case> cases = {
      {"one bit, two colours", file(1, 300, 2, false, true), 0, 1, 2, 0x00200130u},
      {"eight bits, 300 colours", file(8, 300, 300, false, true), 0, 8, 256, 0x00200130u},
      {"long record", file(8, 300, 0, true, true), 0, 8, 256, 0},
      {"no bitmap", file(8, 300, 2, false, false), HEL_ERR_READ, 0, 0, 0},
      {"zero resolution", file(8, 0, 2, false, true), HEL_ERR_READ, 0, 0, 0},
  };
  for (const Case& c : cases) {
    writeBytes(path("w.wpg"), c.bytes);
    EXPECT_EQ(determine(path("w.wpg")), code(F::Wpg)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("w.wpg"), &h), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(dataTypeOf(h), T::WordPerfect);
      EXPECT_EQ(h->info.width, kPcbitmapWidth);
      EXPECT_EQ(h->info.xResolution, 300);
      EXPECT_EQ(h->info.palette->bitsPerPixel, c.bits) << c.what;
      EXPECT_EQ(h->info.palette->colourCount, c.entries) << c.what;
      // A value of 0 means that the row has no colour to compare.
      if (c.colour1) {
        EXPECT_EQ(h->info.palette->colours[1], c.colour1) << c.what;
      }
      EXPECT_EQ(h->info.stripByteCounts[0], 50u) << c.what;
      // The pixel bytes are 0xAA and the byte before them is the 1 from the resolution 300, so an
      // offset one too small would be noticed.
      EXPECT_EQ(c.bytes[h->info.stripOffsets[0]], 0xAA) << c.what;
      checkInside(h, c.bytes.size());
      // The writer writes nothing.
      std::string out = writeFile(h, "out.wpg", "");
      EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
    HEL_FreeHeader(h);
  }
  // The whole length is given as the span, because record types and lengths are spread over the
  // file and not gathered in a header at its start.
  damage(cases[1].bytes, cases[1].bytes.size());
}

TEST_F(PcBitmapTest, PdfDocumentsAreRecognisedAsInternal) {
  TARVEX_REQUIRE_TOOL("tiff2pdf");
  ASSERT_TRUE(makeBase("base.tif", 40, 30));
  ASSERT_EQ(runTool({"tiff2pdf", "-o", path("d.pdf"), path("base.tif")}).status, 0);
  EXPECT_EQ(determine(path("d.pdf")), code(F::Internal));
  RastHeaderObject* h = nullptr;
  EXPECT_NE(readHeader(path("d.pdf"), &h), 0);
  HEL_FreeHeader(h);
  // A letter in place of the minor version digit must keep the text from being taken for a PDF
  // document.
  writeBytes(path("x.pdf"), {'%', 'P', 'D', 'F', '-', '1', '.', 'x', ' ', '\n'});
  EXPECT_NE(determine(path("x.pdf")), code(F::Internal));
}

// Each writer gets a stream on which every write fails and must answer with the short write
// status.
TEST_F(PcBitmapTest, ShortWritesAnswerShortWriteStatus) {
  const std::pair<F, int32_t> cases[] = {{F::Bmp, 256}, {F::EmbeddedBmp, 256}, {F::Pcx, 256},
                                         {F::Png, 256}, {F::SunRaster, 256}, {F::GemImg, 2},
                                         {F::Jfif, 256}};
  for (auto [format, entries] : cases) {
    RastHeaderObject* h = writable(format, entries, 8);
    Stream* s = openStream(path("short.bin"), FLR_MODE_WRITE);
    // Switched on once the stream is open and off again before it is closed, so each format starts
    // with working writes.
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_SHORTWRITE) << code(format);
    plat_FailEveryNthWrite(0);
    closeStream(s);
    HEL_FreeHeader(h);
  }
}

TEST_F(PcBitmapTest, DamagedBitmapsGiveStatuses) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // Indices into toolCases() that cover BMP, PCX, PNG, Targa, Sun, XWD, GEM and JPEG, with several
  // codings for some of them.
  for (int k : {2, 3, 6, 8, 10, 12, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26}) {
    std::string p = make(toolCases()[static_cast<size_t>(k)]);
    ASSERT_FALSE(p.empty());
    // Bits are flipped in the first 200 bytes, where these formats keep their size fields, or in
    // the whole file if it is shorter.
    damage(readBytes(p), 200);
  }
}

TEST_F(PcBitmapTest, CorpusFilesReadAsIdentifySizesThem) {
  const std::string root = tarvex::test::corpusRoot() + "/twelvemonkeys";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus absent";
  TARVEX_REQUIRE_TOOL("/usr/bin/identify");
  // Files whose headers are damaged.
  const std::vector<std::string> bad = {"bmpsuite/b/badbitcount.bmp", "bmpsuite/b/badheadersize.bmp",
                                        "bmpsuite/b/badplanes.bmp", "bmpsuite/b/badwidth.bmp"};
  // The least number of files of a folder that must be readable. With 0 a folder may be refused
  // altogether, and its files still go through the checks below.
  struct Folder { const char* name; int32_t least; };
  for (Folder f : {Folder{"bmpsuite/g", 10}, Folder{"bmpsuite/q", 0}, Folder{"bmpsuite/b", 0},
                   Folder{"pcx", 8}, Folder{"tga", 10}}) {
    const std::string dir = root + "/" + f.name;
    if (!std::filesystem::is_directory(dir)) continue;
    int32_t read = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string p = e.path().string();
      const std::string rel = std::string(f.name) + "/" + e.path().filename().string();
      if (e.path().extension() == ".txt") continue;
      RastHeaderObject* h = nullptr;
      const int32_t st = readHeader(p, &h);
      if (st == 0) {
        ++read;
        // A file on the damaged list that reads successfully is an error, just as a wrong size is.
        EXPECT_EQ(std::find(bad.begin(), bad.end(), rel), bad.end()) << rel;
        auto [w, hgt] = identified(p);
        // The size is compared only where identify gave one; the strips must lie inside the file
        // in either case.
        if (w > 0) {
          EXPECT_EQ(h->info.width, w) << rel;
          EXPECT_EQ(h->info.height, hgt) << rel;
        }
        checkInside(h, std::filesystem::file_size(p));
      } else {
        // A refusal has to be one of these two statuses; others would point to a failure outside
        // the judgement of the file.
        EXPECT_TRUE(st == HEL_ERR_READ || st == HEL_NOT_RECOGNISED) << rel << " " << st;
      }
      HEL_FreeHeader(h);
    }
    // Guards against a reader that refuses everything, which would pass all the checks in the
    // loop.
    EXPECT_GE(read, f.least) << f.name;
  }
}
