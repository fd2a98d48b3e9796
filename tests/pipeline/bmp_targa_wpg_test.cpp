/* The BMP RLE8/RLE4, Targa run-length and WPG decoders: the escapes and
 * opcodes byte by byte, and files of ImageMagick, netpbm and the shared
 * corpus compared with bmptopnm and tgatoppm, also fed one byte per
 * message. */
#include <gtest/gtest.h>

#include <filesystem>

#include "ccitt_support.h"
#include "pnm_support.h"

using namespace codectest;

namespace {

using LineList = std::vector<Bytes>;

// A piece of 0 passes the data as one message; otherwise it is the number of bytes per message.
// The result holds one entry for each message the sink got, which these decoders send line by
// line. A failed open is only an EXPECT, so the caller's comparison still runs.
LineList Decode(const Bytes& data, size_t piece, const std::function<int(PipeLine*)>& open, int* status = nullptr) {
  Source src = Chunks(data, piece);
  Sink sink;
  const RunResult r = RunPipe(src, sink, open);
  EXPECT_EQ(r.openStatus, 0);
  if (status != nullptr) *status = r.status;
  return sink.messages;
}

// The width is captured by value, because the returned function runs after this call has ended.
std::function<int(PipeLine*)> Rle8(uint16_t w) {
  return [w](PipeLine* p) { return TRL_OpenRLE8to8BIT(p, w); };
}
std::function<int(PipeLine*)> Rle4(uint16_t w) {
  return [w](PipeLine* p) { return TRL_OpenRLE4to8BIT(p, w); };
}

TEST(BmpRle, EscapesInEveryCutting) {
  struct Case {
    const char* what;
    bool fourBit;
    uint16_t width;
    Bytes data;
    LineList lines;
  };
  // Traced for the delta case, width 4: 2 5 writes 5 5 and leaves the column at 2; 0 2 1 2 moves
  // one column right and two lines down; 1 9 then writes 9 at column 3 of the third line. In the
  // RLE4 absolute run of 5, the nibbles take three bytes, 12 34 5F, whose last F is unused, and
  // 0xEE makes the byte count even.
  const Case cases[] = {
      {"runs, end of line, end of bitmap", false, 4, {3, 7, 1, 8, 0, 0, 4, 9, 0, 1}, {{7, 7, 7, 8}, {9, 9, 9, 9}}},
      {"absolute run of odd length skips a byte", false, 5, {0, 3, 1, 2, 3, 0xEE, 2, 4, 0, 1},
       {{1, 2, 3, 4, 4}}},
      {"end of line after a full line sends it once", false, 2, {2, 1, 0, 0, 2, 3, 0, 0, 0, 1},
       {{1, 1}, {3, 3}, {3, 3}}},
      {"a run crossing the line's end wraps", false, 3, {5, 6, 0, 1}, {{6, 6, 6}, {6, 6, 6}}},
      {"delta dy 2: the line, a line of zeros, the same column", false, 4,
       {2, 5, 0, 2, 1, 2, 1, 9, 0, 1}, {{5, 5, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 9}}},
      {"rle4 runs alternate the nibbles", true, 5, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
      {"rle4 absolute run of 5: 3 bytes and a padding byte", true, 6,
       {0, 5, 0x12, 0x34, 0x5F, 0xEE, 1, 0x77, 0, 1}, {{1, 2, 3, 4, 5, 7}}},
      {"rle4 absolute run of 4: 2 bytes, no padding", true, 4, {0, 4, 0xAB, 0xCD, 0, 1}, {{10, 11, 12, 13}}},
  };
  for (const Case& c : cases) {
    // One byte per message parts every escape from its arguments, and three bytes cut the two-byte
    // codes at changing places, so the decoder must keep its state between messages.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{3}}) {
      int status = 0;
      const LineList got = Decode(c.data, piece, c.fourBit ? Rle4(c.width) : Rle8(c.width), &status);
      EXPECT_EQ(got, c.lines) << c.what << ", piece " << piece;
      EXPECT_EQ(status, 0) << c.what;
    }
  }
}

TEST(Targa, PacketsInEveryCutting) {
  struct Case {
    const char* what;
    int bits;
    uint16_t width;
    Bytes data;
    LineList lines;
  };
  // A header byte with its high bit set repeats one pixel, otherwise raw pixels follow; the low
  // seven bits are the count less one. In the first case 0x01 takes the raw pixels 1 and 2, then
  // 0x83 gives four 9s: one completes the first line of 3 and three fill the second. For 1-bit
  // images the packets count bytes: 12 pixels make a line of 2 bytes, so 0x81 0xF0 fills one line.
  const Case cases[] = {
      {"raw and run packets across line ends", 8, 3, {0x01, 1, 2, 0x83, 9}, {{1, 2, 9}, {9, 9, 9}}},
      {"a 24-bit run pixel", 24, 2, {0x81, 1, 2, 3, 0x00, 4, 5, 6, 0x00, 7, 8, 9}, {{1, 2, 3, 1, 2, 3}, {4, 5, 6, 7, 8, 9}}},
      {"16-bit pixels", 16, 1, {0x82, 0xAA, 0xBB}, {{0xAA, 0xBB}, {0xAA, 0xBB}, {0xAA, 0xBB}}},
      {"32-bit raw packet", 32, 1, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"1-bit lines are packed", 1, 12, {0x81, 0xF0, 0x00, 0x0F}, {{0xF0, 0xF0}, {0x0F, 0x00}}},
  };
  for (const Case& c : cases)
    for (size_t piece : {size_t{0}, size_t{1}, size_t{2}}) {
      const LineList got =
          Decode(c.data, piece, [&](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, c.bits, c.width); });
      /* The 1-bit case leaves a half line; only whole lines are sent. */
      EXPECT_EQ(got, c.bits == 1 ? LineList{c.lines[0]} : c.lines) << c.what << ", piece " << piece;
    }
}

TEST(Wpg, OpcodesInEveryCutting) {
  struct Case {
    const char* what;
    uint16_t bits, width, height;
    Bytes data;
    LineList lines;
  };
  // In the second case 0x80 2 gives two bytes of 0xFF, 0x03 copies the three bytes behind it and
  // 0x85 7 repeats 7 five times. Each line of 5 bytes is then filled up with zeros to 8. A height
  // of 10 is more than the lines of each case, so the height plays no part here.
  const Case cases[] = {
      /* 8 pixels of 8 bits: lines of 8 bytes. */
      {"line repeat of 3 sends the line three more times", 8, 8, 10,
       {0x88, 5, 0, 3}, {Bytes(8, 5), Bytes(8, 5), Bytes(8, 5), Bytes(8, 5)}},
      {"a run of 0xFF, raw bytes, padding to 4 bytes", 8, 5, 10,
       {0x80, 2, 0x03, 1, 2, 3, 0x85, 7}, {{0xFF, 0xFF, 1, 2, 3, 0, 0, 0}, {7, 7, 7, 7, 7, 0, 0, 0}}},
      {"repeat 0 does nothing", 1, 16, 10, {0x82, 0xAB, 0, 0}, {{0xAB, 0xAB, 0, 0}}},
      {"1-bit rows of 2 bytes", 1, 9, 10, {0x84, 0x11}, {{0x11, 0x11, 0, 0}, {0x11, 0x11, 0, 0}}},
  };
  for (const Case& c : cases)
    for (size_t piece : {size_t{0}, size_t{1}}) {
      const LineList got =
          Decode(c.data, piece, [&](PipeLine* p) { return TRL_OpenWPGtoRAW(p, c.bits, c.width, c.height); });
      EXPECT_EQ(got, c.lines) << c.what << ", piece " << piece;
    }
  // The refused opens are called directly, since Decode expects an open status of 0; the pipe must
  // therefore be closed here by hand. One call has a width of 64001, the other a depth of 3.
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenWPGtoRAW(pipe, 8, 64001, 1), -1);
  EXPECT_EQ(TRL_OpenWPGtoRAW(pipe, 3, 10, 1), -1);
  ICL_ClosePipeLine(pipe);
}

TEST(Wpg, DataPastTheHeightEndsTheImageFirst) {
  // Each message is a run of four pixels, exactly one line at this width, so three lines arrive
  // for a height of 1.
  Source src = LineSource({{0x84, 1}, {0x84, 2}, {0x84, 3}});
  Sink sink;
  RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenWPGtoRAW(p, 8, 4, 1); });
  /* A line goes on when the next one starts: line 1 with the second
   * message, which leaves the third to arrive past the height. */
  ASSERT_EQ(sink.messages.size(), 3u);
  EXPECT_EQ(sink.ends, 2);
}

/* ---- files ---- */

uint32_t Le(const Bytes& d, size_t at, int n) {
  uint32_t v = 0;
  // Goes from the highest byte down, so 34 12 gives 0x1234. Bytes past the end of the data count
  // as 0, which lets callers read header fields and palette entries without a range check of their
  // own.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | (at + i < d.size() ? d[at + i] : 0);
  return v;
}

// A failing tool gives an empty Pnm, so callers must test ok() before using it. Each call with the
// same directory overwrites out.pnm; the image is parsed before returning, so earlier results stay
// valid.
pnmtest::Pnm ToolImage(const std::string& tool, const std::string& file, const TempDir& dir) {
  const std::string out = dir.File("out.pnm");
  if (RunTool({tool, file}, out) != 0) return {};
  return pnmtest::ParsePnm(tarvex::test::readFile(out));
}

/* Compares the decoded BMP palette indices, bottom row first, with the
 * tool's image. */
void CompareBmp(const std::string& path, const TempDir& dir) {
  // An ASSERT in this helper leaves only the helper, and the calling test goes on to its next
  // file; the trace tells which file failed.
  SCOPED_TRACE(path);
  const Bytes d = ReadFile(path);
  ASSERT_GT(d.size(), 54u);
  const uint32_t offset = Le(d, 10, 4), headerSize = Le(d, 14, 4);
  const int width = static_cast<int>(Le(d, 18, 4));
  const int height = static_cast<int>(Le(d, 22, 4));
  const uint32_t compression = Le(d, 30, 4);
  // 1 is RLE8 and 2 is RLE4. An uncompressed file fails here instead of going through the wrong
  // decoder.
  ASSERT_TRUE(compression == 1 || compression == 2);
  const pnmtest::Pnm want = ToolImage("bmptopnm", path, dir);
  ASSERT_TRUE(want.ok());
  ASSERT_EQ(want.width, width);
  ASSERT_EQ(want.height, height);
  // The palette follows the 14-byte file header and the info header, so with a 40-byte info header
  // it starts at 54.
  const size_t palette = 14 + headerSize;
  const Bytes data(d.begin() + offset, d.end());
  for (size_t piece : {size_t{0}, size_t{1}}) {
    const LineList got = Decode(data, piece, compression == 1 ? Rle8(static_cast<uint16_t>(width))
                                                           : Rle4(static_cast<uint16_t>(width)));
    // Guards the indexing below. More lines than the height are accepted: an end of bitmap right
    // after an end of line sends the last line again, as the case with 2 3 0 0 0 1 above expects.
    ASSERT_GE(got.size(), static_cast<size_t>(height));
    int bad = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t index = got[height - 1 - y][x];
        const size_t e = palette + 4 * size_t{index};
        // Palette entries are four bytes, blue first. With the palette at 54, index 2 has its
        // entry at 62 and its red at 64.
        const uint16_t rgb[3] = {static_cast<uint16_t>(Le(d, e + 2, 1)), static_cast<uint16_t>(Le(d, e + 1, 1)),
                                 static_cast<uint16_t>(Le(d, e, 1))};
        // The tool may write a one-channel image; its single value is then compared with the red
        // value each time. Differences are counted, so a bad image gives one failure and not one
        // per sample.
        for (int ch = 0; ch < 3; ++ch)
          if (want.at(x, y, want.channels == 3 ? ch : 0) != rgb[want.channels == 3 ? ch : 0]) ++bad;
      }
    EXPECT_EQ(bad, 0) << "piece " << piece;
  }
}

TEST(BmpRle, ImageMagickFilesEqualBmptopnm) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("bmptopnm");
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Lines of 256, 300 and 512 pixels are longer than the 255 a one-byte run count can hold, so no
  // single run covers them.
  const std::vector<std::vector<std::string>> pictures = {
      {"-size", "40x7", "xc:red", "-fill", "blue", "-draw", "rectangle 3,2 20,4"},
      {"-size", "300x77", "plasma:", "-colors", "200"},
      {"-size", "256x30", "gradient:", "-colors", "60"},
      {"-size", "512x40", "pattern:checkerboard", "-colors", "2"},
  };
  int n = 0;
  for (const auto& args : pictures) {
    const std::string out = dir.File("p" + std::to_string(n++) + ".bmp");
    std::vector<std::string> argv = {"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    // CompareBmp accepts only run-length files, hence the palette type and the RLE option.
    argv.insert(argv.end(), {"-type", "Palette", "-compress", "RLE", "BMP3:" + out});
    ASSERT_EQ(RunTool(argv), 0);
    CompareBmp(out, dir);
  }
}

TEST(BmpRle, CorpusFilesEqualBmptopnm) {
  TARVEX_REQUIRE_TOOL("bmptopnm");
  const std::string base = tarvex::test::corpusRoot() + "/twelvemonkeys/bmpsuite";
  if (!std::filesystem::is_directory(base)) GTEST_SKIP() << "no corpus at " << base;
  TempDir dir;
  int compared = 0;
  for (const char* name : {"g/pal8rle.bmp", "g/pal4rle.bmp", "q/pal8rletrns.bmp", "q/pal4rletrns.bmp"}) {
    const std::string path = base + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    /* Files that bmptopnm refuses have nothing to compare with. */
    if (!ToolImage("bmptopnm", path, dir).ok()) continue;
    CompareBmp(path, dir);
    ++compared;
  }
  // Missing and refused files are passed over silently, so this keeps the test from succeeding
  // without a single comparison.
  EXPECT_GT(compared, 0);
}

/* The colour of a Targa pixel as tgatoppm gives it (16-bit: five bits a
 * channel; 8-bit grey: the value three times). */
void TargaColour(const uint8_t* px, int bytes, bool grey, uint16_t rgb[3]) {
  // Grey is tested first, so it takes the first byte whatever the pixel size.
  if (grey || bytes == 1) {
    rgb[0] = rgb[1] = rgb[2] = px[0];
  } else if (bytes == 2) {
    // The low byte comes first and red has the highest five bits: 0x7C00 gives 31, 0, 0. The masks
    // drop the top bit.
    const unsigned v = px[0] | (px[1] << 8);
    rgb[0] = (v >> 10) & 31;
    rgb[1] = (v >> 5) & 31;
    rgb[2] = v & 31;
  } else {
    // Stored as blue, green, red; a fourth byte is ignored.
    rgb[0] = px[2];
    rgb[1] = px[1];
    rgb[2] = px[0];
  }
}

void CompareTarga(const std::string& path, const TempDir& dir) {
  SCOPED_TRACE(path);
  const Bytes d = ReadFile(path);
  ASSERT_GT(d.size(), 18u);
  const int idLength = d[0], mapType = d[1], type = d[2];
  // Types 9, 10 and 11 are the run-length forms: colour-mapped, true colour and grey.
  ASSERT_GE(type, 9);
  const int mapLength = static_cast<int>(Le(d, 5, 2)), mapBits = d[7];
  const int width = static_cast<int>(Le(d, 12, 2)), height = static_cast<int>(Le(d, 14, 2));
  const int bits = d[16];
  const bool topDown = (d[17] & 0x20) != 0;
  const size_t map = 18 + idLength;
  const int mapBytes = (mapBits + 7) / 8;
  // The pixel data follow the header, the id field and the colour map. With no id and 200 map
  // entries of 24 bits, the map starts at 18 and the data at 618.
  const size_t data = map + (mapType == 1 ? static_cast<size_t>(mapLength) * mapBytes : 0);
  const pnmtest::Pnm want = ToolImage("tgatoppm", path, dir);
  ASSERT_TRUE(want.ok());
  ASSERT_EQ(want.width, width);
  const int pixel = (bits + 7) / 8;
  for (size_t piece : {size_t{0}, size_t{1}}) {
    const LineList got = Decode(Bytes(d.begin() + data, d.end()), piece,
                             [&](PipeLine* p) { return TRL_OpenTARGARLEtoRAW(p, bits, static_cast<uint16_t>(width)); });
    ASSERT_GE(got.size(), static_cast<size_t>(height)) << "piece " << piece;
    int bad = 0;
    for (int y = 0; y < height; ++y) {
      // Without the top-down bit the first decoded line is the bottom row of the picture.
      const Bytes& line = got[topDown ? y : height - 1 - y];
      for (int x = 0; x < width; ++x) {
        uint16_t rgb[3];
        if (type == 9) {
          const size_t e = map + static_cast<size_t>(line[x]) * mapBytes;
          // The index comes from decoded data, so the entry must be shown to lie within the file
          // before its bytes are read.
          ASSERT_LE(e + mapBytes, d.size());
          TargaColour(&d[e], mapBytes, false, rgb);
        } else {
          TargaColour(&line[static_cast<size_t>(x) * pixel], pixel, type == 11, rgb);
        }
        for (int ch = 0; ch < 3; ++ch)
          if (want.at(x, y, want.channels == 3 ? ch : 0) != rgb[want.channels == 3 ? ch : 0]) ++bad;
      }
    }
    EXPECT_EQ(bad, 0) << "piece " << piece;
  }
}

TEST(Targa, PamtotgaFilesEqualTgatoppm) {
  TARVEX_REQUIRE_TOOL("pamtotga");
  TARVEX_REQUIRE_TOOL("tgatoppm");
  TARVEX_REQUIRE_TOOL("pgmramp");
  TARVEX_REQUIRE_TOOL("ppmrainbow");
  TARVEX_REQUIRE_TOOL("pnmquant");
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(RunTool({"pgmramp", "-diagonal", "211", "67"}, dir.File("grey.pgm")), 0);
  ASSERT_EQ(RunTool({"ppmrainbow", "-width=300", "-height=41", "red", "blue", "yellow"}, dir.File("rgb.ppm")), 0);
  // A one-byte index reaches at most 256 colours, so the colour-mapped case gets a picture reduced
  // to 200.
  ASSERT_EQ(RunTool({"pnmquant", "200", dir.File("rgb.ppm")}, dir.File("few.ppm")), 0);
  struct Case {
    const char* input;
    const char* option;
  };
  for (const Case& c : {Case{"grey.pgm", "-mono"}, Case{"rgb.ppm", "-rgb"}, Case{"grey.pgm", "-rgb"},
                        Case{"grey.pgm", "-cmap"}, Case{"few.ppm", "-cmap"}}) {
    // Skipping the option's dash and adding the input name gives each case its own file, such as
    // monogrey.pgm.tga.
    const std::string out = dir.File(std::string(c.option + 1) + c.input + ".tga");
    ASSERT_EQ(RunTool({"pamtotga", c.option, dir.File(c.input)}, out), 0);
    const Bytes d = ReadFile(out);
    ASSERT_GT(d.size(), 18u);
    if (d[2] < 9) continue; /* pamtotga found nothing to gain from runs */
    CompareTarga(out, dir);
  }
}

TEST(Targa, CorpusFilesEqualTgatoppm) {
  TARVEX_REQUIRE_TOOL("tgatoppm");
  const std::string base = tarvex::test::corpusRoot() + "/twelvemonkeys/tga";
  if (!std::filesystem::is_directory(base)) GTEST_SKIP() << "no corpus at " << base;
  TempDir dir;
  int compared = 0;
  for (const auto& e : std::filesystem::directory_iterator(base)) {
    const Bytes d = ReadFile(e.path().string());
    // The size test must come first, as the others index into the header.
    if (d.size() < 18 || d[2] < 9 || d[2] > 11 || d[16] > 32) continue;
    if (d[2] == 11 && d[16] != 8) continue;  /* tgatoppm reads 8-bit grey only */
    // Map entries of 15 bits or more take at least two bytes, the sizes that TargaColour reads as
    // colours and not as grey.
    if (d[2] == 9 && d[7] < 15) continue;
    if (!ToolImage("tgatoppm", e.path().string(), dir).ok()) continue;
    CompareTarga(e.path().string(), dir);
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

}  // namespace
