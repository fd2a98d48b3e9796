/* The run-length codec stages: the byte vectors of each coding, round trips,
 * data split at every byte, and files made by independent tools (libtiff's
 * tiffcp for PackBits, netpbm's ppmtopcx, pbmtogem and pnmtorast). */
#include <gtest/gtest.h>

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include "ccitt_support.h"
#include "tarvex10.h"

using namespace codectest;

namespace {

TEST(RunLength, PackBitsVectors) {
  // Header 0xFE repeats the next byte 257 - 254 = 3 times, and header 0x02 copies the next 2 + 1 =
  // 3 bytes. The 0x80 lies inside that copy, so it is data and must come out. 48 columns of one
  // bit make one line of 6 bytes.
  Sink s = Through({{0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}}, [](PipeLine* p) { return TRL_OpenPBITtoMSB(p, 48, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0], (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
  /* A header byte 80 is skipped; the same, byte by byte. */
  s = Through(Split({0x80, 0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}), [](PipeLine* p) { return TRL_OpenPBITtoMSB(p, 48, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0], (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
  /* 200 equal bytes: repeat 128, then repeat 72. */
  s = Through({Bytes(200, 0x5A)}, [](PipeLine* p) { return TRL_OpenMSBtoPBIT(p, 1600, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  // A repeat of n bytes has the header 257 - n: 257 - 128 = 0x81 and 257 - 72 = 0xB9.
  EXPECT_EQ(s.messages[0], (Bytes{0x81, 0x5A, 0xB9, 0x5A}));
  /* The one-buffer decoder stops when the destination is full. */
  const uint8_t src[] = {0xFD, 0x11, 0x01, 0x22, 0x33};
  uint8_t dst[5] = {};
  // 0xFD asks for 257 - 253 = 4 bytes of 0x11, and 0x01 for two literals. Only one place is left
  // for these, so 0x22 is stored, 0x33 is dropped, and the result is still 0.
  EXPECT_EQ(TRL_PBIT_to_MSB(src, dst, 5, 5), 0);
  EXPECT_EQ(Bytes(dst, dst + 5), (Bytes{0x11, 0x11, 0x11, 0x11, 0x22}));
  /* Depths outside the list are refused. */
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenPBITtoMSB(pipe, 10, 3), -1);
  EXPECT_EQ(TRL_OpenMSBtoPCX(pipe, 10, 16), -1);
  ICL_ClosePipeLine(pipe);
}

TEST(RunLength, PackBitsRoundTripsMixedRows) {
  const int width = 1001;
  const std::vector<Bytes> rows = Drawing(width, 50, 4);
  std::vector<Bytes> coded;
  for (const Bytes& r : rows) {
    // Each row gets a pipe of its own, so no run can reach from one row into the next.
    const Sink s = Through({r}, [&](PipeLine* p) { return TRL_OpenMSBtoPBIT(p, width, 1); });
    coded.push_back(s.messages.at(0));
  }
  Bytes all;
  for (const Bytes& c : coded) all.insert(all.end(), c.begin(), c.end());
  // The coded rows carry no separators. The decoder has to find each row's end from the width
  // alone, 1001 columns being 126 bytes, while its input arrives one byte at a time.
  const Sink back = Through(Split(all), [&](PipeLine* p) { return TRL_OpenPBITtoMSB(p, width, 1); });
  EXPECT_EQ(back.messages, rows);
}

TEST(RunLength, PcxVectors) {
  Sink s = Through({{0xC5}}, [](PipeLine* p) { return TRL_OpenMSBtoPCX(p, 8, 1); });
  // A byte with both top bits set would be read as a run count, so even a single 0xC5 has to be
  // written as a run of one, 0xC0 | 1 and then the value.
  EXPECT_EQ(s.messages.at(0), (Bytes{0xC1, 0xC5}));
  s = Through({Bytes(70, 0x00)}, [](PipeLine* p) { return TRL_OpenMSBtoPCX(p, 560, 1); });
  // A count has six bits and ends at 63, so 70 equal bytes become 63 (0xFF) and 7 (0xC7).
  EXPECT_EQ(s.messages.at(0), (Bytes{0xFF, 0x00, 0xC7, 0x00}));
  /* A short line is completed with white. */
  s = Through({Bytes{0x12}}, [](PipeLine* p) { return TRL_OpenMSBtoPCX(p, 24, 1); });
  // 24 columns are 3 bytes: 0x12 is below 0xC0 and stands for itself, then a run of two 0xFF fills
  // the rest.
  EXPECT_EQ(s.messages.at(0), (Bytes{0x12, 0xC2, 0xFF}));
}

TEST(RunLength, PcxPaletteAfterTheLines) {
  ColourTable table{};
  // The start value is one that the palette below never produces, so an entry that was written can
  // be told from one left alone.
  std::vector<PaletteColour> colours(256, 0x12345678);
  table.bitsPerPixel = 8;
  table.capacity = 256;
  table.colourCount = 256;
  table.colours = colours.data();
  // C3 07 gives the first line and 01 02 03 the second. 04 and 05 belong to no line; they stand
  // between the picture and the marker, and the decoder must get past them to find the palette.
  Bytes data = {0xC3, 0x07, 0x01, 0x02, 0x03, 0x04, 0x05};  /* 2 lines of 3 */
  Bytes withPalette = data;
  // The byte 12 marks the palette, which follows as 256 triples of red, green and blue.
  withPalette.push_back(12);
  for (int i = 0; i < 256; ++i) {
    withPalette.push_back(static_cast<uint8_t>(i));
    withPalette.push_back(static_cast<uint8_t>(255 - i));
    withPalette.push_back(0x40);
  }
  int status = 0;
  Sink s = Through(Split(withPalette), [&](PipeLine* p) { return TRL_OpenPCXtoMSB(p, 2, 3, &table); }, &status);
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(s.messages[0], (Bytes{7, 7, 7}));
  EXPECT_EQ(s.messages[1], (Bytes{1, 2, 3}));
  /* blue, red, green, 0 */
  EXPECT_EQ(colours[1], (254u << 16) | (1u << 8) | 0x40u);
  /* Without the marker the table stays as it was. */
  std::fill(colours.begin(), colours.end(), 0x12345678);
  s = Through({data}, [&](PipeLine* p) { return TRL_OpenPCXtoMSB(p, 2, 3, &table); });
  EXPECT_EQ(colours[1], 0x12345678u);
}

TEST(RunLength, GemVectorsAndRoundTrip) {
  const Bytes line = {0x00, 0xFF, 0x3C, 0x00};
  Sink s = Through({line, line, line, line}, [](PipeLine* p) { return TRL_OpenMSBtoGEM(p, 4); });
  Bytes coded = Joined(s);
  // The four equal lines are coded once, behind the replication code 00 00 FF and the count 4.
  EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 4), (Bytes{0x00, 0x00, 0xFF, 0x04}));
  // The line itself: 01 is one byte of 0x00, 81 one byte of 0xFF, 80 01 3C one literal byte, and
  // the last 01 one more byte of 0x00.
  EXPECT_EQ(Bytes(coded.begin() + 4, coded.end()), (Bytes{0x01, 0x81, 0x80, 0x01, 0x3C, 0x01}));
  // The coder was given the line length in bytes, 4, but the decoder takes it in columns, 32.
  s = Through(Split(coded), [](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 32, 1); });
  EXPECT_EQ(s.messages, (std::vector<Bytes>{line, line, line, line}));
  /* Pattern runs, and a replication code without its 0xFF ends the data. */
  s = Through({{0x00, 0x02, 0xA5, 0x00, 0x00, 0x12}}, [](PipeLine* p) { return TRL_OpenGEMtoMSB(p, 16, 1); });
  // 00 02 A5 repeats the one-byte pattern twice and fills the 16 columns. In 00 00 12 the third
  // byte should be 0xFF for a replication, so no second line comes out.
  EXPECT_EQ(s.messages, (std::vector<Bytes>{{0xA5, 0xA5}}));
}

TEST(RunLength, RlcAndRle9Vectors) {
  // The table holds the columns, counted from 1, where the colour changes: black starts at 5,
  // white again at 9, and 21, the width plus one, closes the line.
  Sink s = Through({TblBytes({5, 9, 21, 21, 21})}, [](PipeLine* p) { return TRL_OpenTBLtoRLC(p, 20, 1); });
  // Big-endian words: one black run, its start 4 and its end 8, both counted from 0 with the end
  // exclusive.
  EXPECT_EQ(Joined(s), (Bytes{0x00, 0x01, 0x00, 0x04, 0x00, 0x08}));
  s = Through({TblBytes({5, 21, 21, 21})}, [](PipeLine* p) { return TRL_OpenTBLtoRLC(p, 20, 1); });
  // A black run that reaches the edge ends at the width itself, 0x14 = 20.
  EXPECT_EQ(Joined(s), (Bytes{0x00, 0x01, 0x00, 0x04, 0x00, 0x14}));
  s = Through(Split({0x00, 0x01, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00}), [](PipeLine* p) { return TRL_OpenRLCtoTBL(p, 20, 2); });
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(ToLine(s.messages[0]), (Line{5, 9, 21, 21, 21}));
  // A run count of 0 is a blank line, which is a table of closing entries and nothing else.
  EXPECT_EQ(ToLine(s.messages[1]), (Line{21, 21, 21}));

  s = Through({TblBytes({3, 6, 11, 11, 11}), TblBytes({3, 11, 11, 11})},
              [](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, 10, 2, 0); });
  // Little-endian run lengths, white first: 2, 3, 5 for the first line. In the second, black
  // reaches the edge (2, 8) and a white run of 0 still follows.
  EXPECT_EQ(Joined(s), (Bytes{2, 0, 3, 0, 5, 0, 2, 0, 8, 0, 0, 0}));
  const Bytes coded = Joined(s);
  s = Through(Split(coded), [](PipeLine* p) { return TRL_OpenRLE9toTBL(p, 10, 2, 0); });
  ASSERT_EQ(s.messages.size(), 2u);
  // The painted pixels are compared, not the entries, because different tables can describe the
  // same line.
  EXPECT_EQ(Paint(ToLine(s.messages[0]), 10), Paint({3, 6, 11, 11, 11}, 10));
  EXPECT_EQ(Paint(ToLine(s.messages[1]), 10), Paint({3, 11, 11, 11}, 10));
  /* With record headers. */
  s = Through({TblBytes({3, 6, 11, 11, 11})}, [](PipeLine* p) { return TRL_OpenTBLtoRLE9(p, 10, 1, 1); });
  // Eight header bytes come before the same three runs 2, 3 and 5 as above.
  EXPECT_EQ(Joined(s), (Bytes{0x00, 0x59, 5, 0, 1, 0, 0, 0, 2, 0, 3, 0, 5, 0}));
  s = Through({Joined(s)}, [](PipeLine* p) { return TRL_OpenRLE9toTBL(p, 10, 1, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(Paint(ToLine(s.messages[0]), 10), Paint({3, 6, 11, 11, 11}, 10));
}

TEST(RunLength, Rle9ZeroRunsAreBoundedByTheWidth) {
  /* Endless runs of length 0 once added an entry each; they cancel now. */
  Bytes data(200000, 0);
  // The 200000 zero bytes are 100000 runs of length 0. Their number is even, so the colour is
  // white again when this run of 10 fills the line, and the 10 columns paint as two zero bytes.
  data.push_back(10);
  data.push_back(0);
  const Sink s = Through({data}, [](PipeLine* p) { return TRL_OpenRLE9toTBL(p, 10, 1, 0); });
  ASSERT_EQ(s.messages.size(), 1u);
  // The bound is far below what one entry for each empty run would need.
  EXPECT_LE(s.messages[0].size(), 20000u);
  EXPECT_EQ(Paint(ToLine(s.messages[0]), 10), Bytes(2, 0));
}

TEST(RunLength, RleVectorsAndRoundTrip) {
  Sink s = Through({Bytes(40, 0xFF)}, [](PipeLine* p) { return TRL_OpenMSBtoRLE(p, 0, 0, 1, 0); });
  // Kind 00, the top two bits, is a run of 0xFF. 40 is too long for the one-byte form, so the code
  // 0x20 is followed by the count 0x28.
  EXPECT_EQ(s.messages.at(0), (Bytes{0x20, 0x28}));
  s = Through({Bytes(10, 0x00)}, [](PipeLine* p) { return TRL_OpenMSBtoRLE(p, 0, 0, 1, 0); });
  // Kind 11 is a run of 0x00 with a short count in the low bits: 0xC0 | 10.
  EXPECT_EQ(s.messages.at(0), (Bytes{0xCA}));
  const int width = 1203;
  const std::vector<Bytes> rows = Drawing(width, 40, 8);
  Bytes coded;
  for (const Bytes& r : rows) {
    const Sink c = Through({r}, [](PipeLine* p) { return TRL_OpenMSBtoRLE(p, 0, 0, 1, 0); });
    coded.insert(coded.end(), c.messages.at(0).begin(), c.messages.at(0).end());
  }
  // The rows were coded one by one and joined without marks, so the decoder cuts the lines by the
  // width, 1203 columns or 151 bytes.
  s = Through(Split(coded), [&](PipeLine* p) { return TRL_OpenRLEtoMSB(p, width, 40); });
  EXPECT_EQ(s.messages, rows);
  /* A run whose code is the last byte of the data still fills its line. */
  s = Through({{0x81, 0xAA}, {0x02}}, [](PipeLine* p) { return TRL_OpenRLEtoMSB(p, 24, 1); });
  // 0x81 announces one literal byte, which is stored inverted: 0xAA comes out as 0x55. The run
  // code 0x02 arrives in a later piece with nothing behind it and must still give its two bytes.
  EXPECT_EQ(s.messages, (std::vector<Bytes>{{0x55, 0xFF, 0xFF}}));
  /* Kind 01 is not a code: the data ends there. */
  s = Through({{0xC1, 0x45, 0xC2}}, [](PipeLine* p) { return TRL_OpenRLEtoMSB(p, 8, 5); });
  // 0xC1 gives one white line. 0x45 has the top bits 01, so the 0xC2 behind it is not read,
  // although five lines were asked for.
  EXPECT_EQ(s.messages, (std::vector<Bytes>{{0x00}}));
}

TEST(RunLength, RleTilesRoundTrip) {
  /* Two tiles of 64 x 4 across a padded width of 128: each tile is coded
   * into one record (16-bit length, 5, 0, codes with 0xFF runs as kind 00)
   * and a band of both records decodes back to the tiles' rows. */
  const int tw = 64, tl = 4, rb = tw / 8;
  std::vector<Bytes> tiles(2);
  tiles[0] = Bytes(rb * tl, 0xFF);
  /* Literal bytes, a white run and a black run that ends the tile. */
  tiles[1] = Bytes(rb * tl, 0x00);
  // Bytes 0 to 10 differ from their neighbours and stay literals. The white run, bytes 11 to 19,
  // and the black run, 20 to 31, both cross the ends of 8-byte rows.
  for (int i = 0; i < 11; ++i) tiles[1][i] = static_cast<uint8_t>(0x11 * (i + 1));
  for (int i = 20; i < rb * tl; ++i) tiles[1][i] = 0xFF;
  std::vector<Bytes> records;
  for (const Bytes& t : tiles) {
    const Sink c = Through({t}, [&](PipeLine* p) { return TRL_OpenTMSBtoRLE(p, tw, 0, 0); });
    ASSERT_EQ(c.messages.size(), 1u);
    const Bytes& rec = c.messages[0];
    ASSERT_GE(rec.size(), 5u);
    // The length is little-endian and counts the whole record, its own two bytes included.
    EXPECT_EQ(rec[0] | (rec[1] << 8), static_cast<int>(rec.size()));
    EXPECT_EQ(rec[2], 5);
    EXPECT_EQ(rec[3], 0);
    records.push_back(rec);
  }
  /* Every row of the black tile is one run of 8 bytes of kind 00. */
  EXPECT_EQ(records[0], (Bytes{8, 0, 5, 0, 0x08, 0x08, 0x08, 0x08}));
  RastHeaderObject* header = HEL_AllocateHeader();
  ASSERT_NE(header, nullptr);
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  ASSERT_NE(info, nullptr);
  info->tileWidth = tw;
  info->tileLength = tl;
  // The decoder takes the tile layout from the header: 128 / 64 = 2 tiles, so a band is one unit
  // holding two records.
  info->paddedWidth = 2 * tw;
  Source src;
  src.units.push_back(records);
  Sink sink;
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenRLEtoTILE(p, header); });
  EXPECT_EQ(r.openStatus, 0);
  ASSERT_EQ(sink.chains.size(), 1u);
  EXPECT_EQ(sink.chains[0], tiles);
  /* A record longer than its tile is cut at the tile's size. */
  Bytes longer = records[0];
  // Two more codes would give 16 bytes beyond the tile's 32. The new length, 10, fits the low
  // byte, so only that byte is changed.
  longer.insert(longer.end(), {0x08, 0x08});
  longer[0] = static_cast<uint8_t>(longer.size());
  Source src2;
  src2.units.push_back({longer, records[1]});
  Sink sink2;
  RunPipe(src2, sink2, [&](PipeLine* p) { return TRL_OpenRLEtoTILE(p, header); });
  ASSERT_EQ(sink2.chains.size(), 1u);
  // The second tile has to be right as well: what was cut from the first must not spill into it.
  EXPECT_EQ(sink2.chains[0], tiles);
  HEL_FreeHeader(header);
}

TEST(RunLength, RlesVector) {
  const Sink s = Through(Split({0x41, 0x80, 0x00, 0x80, 0x03, 0x42}), [](PipeLine* p) { return TRL_OpenRLEStoMSB(p, 6, 1); });
  ASSERT_EQ(s.messages.size(), 1u);
  // 0x41 stands for itself, 80 00 is a literal 0x80, and 80 03 42 is 3 + 1 = 4 times 0x42,
  // together the 6 bytes of the line.
  EXPECT_EQ(s.messages[0], (Bytes{0x41, 0x80, 0x42, 0x42, 0x42, 0x42}));
}

/* ---- files of independent tools ---- */

std::string WritePbm(const TempDir& dir, const std::vector<Bytes>& rows, int width) {
  Bytes pbm;
  const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(rows.size()) + "\n";
  pbm.insert(pbm.end(), head.begin(), head.end());
  // The rows go out as they are, so each must already be packed to (width + 7) / 8 bytes with 1
  // for black, as P4 wants.
  for (const Bytes& r : rows) pbm.insert(pbm.end(), r.begin(), r.end());
  const std::string path = dir.File("in.pbm");
  WriteFile(path, pbm);
  return path;
}

uint32_t Be32(const Bytes& b, size_t o) {
  // The first byte is widened before the shift, because as an int a value from 0x80 up would reach
  // the sign bit. The caller makes sure that four bytes exist at o.
  return static_cast<uint32_t>(b[o]) << 24 | b[o + 1] << 16 | b[o + 2] << 8 | b[o + 3];
}

TEST(RunLengthTools, GemFromPbmtogem) {
  TARVEX_REQUIRE_TOOL("pbmtogem");
  TempDir dir;
  const int width = 640;
  const std::vector<Bytes> rows = Drawing(width, 120, 12);
  ASSERT_EQ(RunTool({"pbmtogem", WritePbm(dir, rows, width)}, dir.File("out.img")), 0);
  const Bytes img = ReadFile(dir.File("out.img"));
  ASSERT_GT(img.size(), 16u);
  // The header gives its own length in 16-bit words, hence the factor 2 where the data starts. The
  // pattern length also comes from the file, since the decoder needs it to read pattern runs.
  const size_t headerWords = img[2] << 8 | img[3];
  const uint16_t pattern = static_cast<uint16_t>(img[6] << 8 | img[7]);
  const Bytes data(img.begin() + 2 * headerWords, img.end());
  const Sink s = Through({data}, [&](PipeLine* p) { return TRL_OpenGEMtoMSB(p, width, pattern); });
  // Further lines after the picture are accepted; only the drawn rows are compared.
  ASSERT_GE(s.messages.size(), rows.size());
  for (size_t y = 0; y < rows.size(); ++y) ASSERT_EQ(s.messages[y], rows[y]) << y;
}

TEST(RunLengthTools, GemToGemtopnm) {
  TARVEX_REQUIRE_TOOL("gemtopnm");
  TempDir dir;
  const int width = 320;
  const std::vector<Bytes> rows = Drawing(width, 80, 13);
  const Sink s = Through(rows, [&](PipeLine* p) { return TRL_OpenMSBtoGEM(p, width / 8); });
  // A header of eight big-endian words, the second being that length, 8. The height is written as
  // one byte behind a zero, so the drawing must stay below 256 rows.
  Bytes img = {0, 1, 0, 8, 0, 1, 0, 1, 0, 85, 0, 85, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
               0, static_cast<uint8_t>(rows.size())};
  const Bytes data = Joined(s);
  img.insert(img.end(), data.begin(), data.end());
  WriteFile(dir.File("our.img"), img);
  ASSERT_EQ(RunTool({"gemtopnm", dir.File("our.img")}, dir.File("back.pbm")), 0);
  const Bytes back = ReadFile(dir.File("back.pbm"));
  const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(rows.size()) + "\n";
  ASSERT_GT(back.size(), head.size());
  // The pixels are the end of the file, so they are taken from there and the tool's header text
  // needs no parsing.
  EXPECT_EQ(Bytes(back.end() - static_cast<long>(rows.size() * (width / 8)), back.end()), Flatten(rows));
}

TEST(RunLengthTools, PcxFromPpmtopcx) {
  TARVEX_REQUIRE_TOOL("ppmtopcx");
  TARVEX_REQUIRE_TOOL("pcxtoppm");
  TempDir dir;
  const int width = 101, height = 37;
  /* A 256-colour image: ppmtopcx writes it as one 8-bit plane with a palette. */
  Bytes ppm;
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  ppm.insert(ppm.end(), head.begin(), head.end());
  std::vector<Bytes> want(height, Bytes(width * 3));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Blocks of 7 x 3 pixels share a colour, which gives runs to code. k ends at 14 + 12 = 26,
      // so the colours fit the 256 entries easily.
      const int k = (x / 7 + y / 3) % 200;
      const uint8_t rgb[3] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>((k * 7) & 255)};
      std::memcpy(&want[y][x * 3], rgb, 3);
      ppm.insert(ppm.end(), rgb, rgb + 3);
    }
  WriteFile(dir.File("in.ppm"), ppm);
  ASSERT_EQ(RunTool({"ppmtopcx", "-8bit", dir.File("in.ppm")}, dir.File("out.pcx")), 0);
  const Bytes pcx = ReadFile(dir.File("out.pcx"));
  // 128 header bytes, then at least the marker and 768 palette bytes. This also covers the header
  // reads that follow.
  ASSERT_GT(pcx.size(), 128u + 769u);
  ASSERT_EQ(pcx[3], 8);
  ASSERT_EQ(pcx[65], 1);
  // The line length is read from the file, as it may be more than the 101 columns; the comparison
  // below leaves such padding out.
  const uint16_t bpl = static_cast<uint16_t>(pcx[66] | pcx[67] << 8);
  ColourTable table{};
  std::vector<PaletteColour> colours(256, 0);
  table.bitsPerPixel = 8;
  table.capacity = 256;
  table.colours = colours.data();
  table.reserved1 = 1;
  const Bytes data(pcx.begin() + 128, pcx.end());
  int status = 0;
  const Sink s = Through(Split(data), [&](PipeLine* p) { return TRL_OpenPCXtoMSB(p, height, bpl, &table); }, &status);
  ASSERT_EQ(s.messages.size(), static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The tool may number the colours in any order, so pixels are compared through the palette
      // the decoder has filled: green in bits 16 to 23, red in 8 to 15, blue in the low byte.
      const PaletteColour c = colours[s.messages[y][x]];
      const uint8_t rgb[3] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c)};
      ASSERT_EQ(Bytes(rgb, rgb + 3), Bytes(&want[y][x * 3], &want[y][x * 3] + 3)) << x << "," << y;
    }
}

TEST(RunLengthTools, PcxToPcxtoppm) {
  TARVEX_REQUIRE_TOOL("pcxtoppm");
  TempDir dir;
  const int width = 203, height = 40;
  const std::vector<Bytes> rows = Drawing(width, height, 14);
  // For 203 columns this is 13 words, 26 bytes, which is also the length of a packed row, so the
  // copy below stays inside the line.
  const int bpl = ((width + 15) / 16) * 2;
  /* PCX stores 1 for white: invert, pad each line to the even line length. */
  std::vector<Bytes> lines;
  for (const Bytes& r : rows) {
    Bytes l(bpl, 0xFF);
    for (size_t i = 0; i < r.size(); ++i) l[i] = static_cast<uint8_t>(~r[i]);
    lines.push_back(l);
  }
  const Sink s = Through(lines, [&](PipeLine* p) { return TRL_OpenMSBtoPCX(p, static_cast<uint16_t>(bpl * 8), 1); });
  Bytes pcx(128, 0);
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 1;
  // PCX stores the last column and row, not the size, so 203 columns are written as 202.
  pcx[8] = static_cast<uint8_t>((width - 1) & 255);
  pcx[9] = static_cast<uint8_t>((width - 1) >> 8);
  pcx[10] = static_cast<uint8_t>((height - 1) & 255);
  pcx[11] = static_cast<uint8_t>((height - 1) >> 8);
  // The second palette entry is made white and the first stays black from the zeros, which matches
  // the inverted lines.
  pcx[19] = 0xFF;
  pcx[20] = 0xFF;
  pcx[21] = 0xFF;
  pcx[65] = 1;
  pcx[66] = static_cast<uint8_t>(bpl);
  pcx[67] = static_cast<uint8_t>(bpl >> 8);
  pcx[68] = 1;
  const Bytes data = Joined(s);
  pcx.insert(pcx.end(), data.begin(), data.end());
  WriteFile(dir.File("our.pcx"), pcx);
  ASSERT_EQ(RunTool({"pcxtoppm", dir.File("our.pcx")}, dir.File("back.ppm")), 0);
  const Bytes ppm = ReadFile(dir.File("back.ppm"));
  const size_t pixels = static_cast<size_t>(width) * height * 3;
  ASSERT_GE(ppm.size(), pixels);
  const uint8_t* px = ppm.data() + ppm.size() - pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the high bit: column 10 is bit 5 of byte 1. One of the three equal
      // colour bytes is enough for the comparison.
      const bool black = (rows[y][x >> 3] >> (7 - (x & 7))) & 1;
      ASSERT_EQ(px[(static_cast<size_t>(y) * width + x) * 3], black ? 0 : 255) << x << "," << y;
    }
}

TEST(RunLengthTools, RlesFromPnmtorast) {
  TARVEX_REQUIRE_TOOL("pnmtorast");
  TARVEX_REQUIRE_TOOL("rasttopnm");
  TempDir dir;
  const int width = 333, height = 60;
  const std::vector<Bytes> rows = Drawing(width, height, 15);
  ASSERT_EQ(RunTool({"pnmtorast", "-rle", WritePbm(dir, rows, width)}, dir.File("out.ras")), 0);
  const Bytes ras = ReadFile(dir.File("out.ras"));
  ASSERT_GT(ras.size(), 32u);
  ASSERT_EQ(Be32(ras, 0), 0x59a66a95u);
  ASSERT_EQ(Be32(ras, 20), 2u); /* byte-encoded */
  // The word at 28 is the length of the colour map, which lies between the 32 header bytes and the
  // coded lines.
  const Bytes data(ras.begin() + 32 + Be32(ras, 28), ras.end());
  const uint16_t lineLength = static_cast<uint16_t>(((width + 15) / 16) * 2);
  const Sink s = Through(Split(data), [&](PipeLine* p) { return TRL_OpenRLEStoMSB(p, lineLength, height); });
  ASSERT_EQ(s.messages.size(), static_cast<size_t>(height));
  /* rasttopnm's reading of the same file is the reference (Sun rasters of
   * depth 1 keep 1 for black, as packed lines do). */
  ASSERT_EQ(RunTool({"rasttopnm", dir.File("out.ras")}, dir.File("back.pbm")), 0);
  const Bytes back = ReadFile(dir.File("back.pbm"));
  const size_t rb = (width + 7) / 8;
  ASSERT_GE(back.size(), rb * height);
  const uint8_t* px = back.data() + back.size() - rb * height;
  for (int y = 0; y < height; ++y) {
    Bytes row(s.messages[y].begin(), s.messages[y].begin() + static_cast<long>(rb));
    // The bits behind the last column are cleared before comparing. 333 & 7 = 5, so the mask 0xF8
    // keeps the five used bits.
    if (width & 7) row.back() &= static_cast<uint8_t>(0xFF << (8 - (width & 7)));
    ASSERT_EQ(row, Bytes(px + y * rb, px + (y + 1) * rb)) << y;
  }
}

#ifdef TARVEX_HAVE_LIBTIFF
TEST(RunLengthTools, PackBitsFromTiffcp) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TempDir dir;
  const int width = 1111, height = 150;
  const std::vector<Bytes> rows = Drawing(width, height, 16);
  const std::string src = dir.File("src.tif");
  ASSERT_TRUE(WriteBilevelTiff(src, rows, width));
  // Strips of 40 rows cut the 150 rows into four, the last with 30.
  ASSERT_EQ(RunTool({"tiffcp", "-c", "packbits", "-r", "40", src, dir.File("pb.tif")}), 0);
  TIFF* in = TIFFOpen(dir.File("pb.tif").c_str(), "r");
  ASSERT_NE(in, nullptr);
  // The array belongs to the TIFF handle and must not be used after TIFFClose.
  uint64_t* counts = nullptr;
  TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts);
  std::vector<Bytes> got;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
    Bytes raw(counts[s]);
    // The raw read leaves the strip coded, so the rows below come from this decoder and not from
    // libtiff's.
    TIFFReadRawStrip(in, s, raw.data(), static_cast<tmsize_t>(raw.size()));
    const Sink sink = Through({raw}, [&](PipeLine* p) { return TRL_OpenPBITtoMSB(p, width, 1); });
    got.insert(got.end(), sink.messages.begin(), sink.messages.end());
  }
  TIFFClose(in);
  // The strips were appended in file order, so this checks the number of rows as well as their
  // bytes.
  EXPECT_EQ(got, rows);
}
#endif

}  // namespace
