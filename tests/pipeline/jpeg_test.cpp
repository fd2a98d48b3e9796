/* The JPEG stages: block cutting, Huffman coding and decoding on hand-made
 * blocks, restarts, input in pieces of any size, refused sampling and
 * tables, files of cjpeg decoded against djpeg -dct int -nosmooth, our files
 * decoded by djpeg, and a gradient of ImageMagick round-tripped. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "jpeg_support.h"
#include "tarvex_jpeg_tables.h"
#include "rslstages_support.h"
#include "reset_all.h"

using namespace codectest;
// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace jpegtest {

namespace {

constexpr int32_t kJfifFormat = 34;

class Jpeg : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { ASSERT_EQ(HEL_OpenHeaderLib(), 0); }
  void TearDown() override {
    for (RastHeaderObject* h : headers) HEL_FreeHeader(h);
    HEL_CloseHeaderLib();
  }
  std::string Path(const std::string& n) const { return dir + "/" + n; }

  /* Reads a JPEG file's header: its parameter block, and the data after
   * the header into *data. Null when the header is refused. */
  const uint8_t* ReadJpeg(const std::string& path, Bytes* data) {
    RastHeaderObject* h = HEL_AllocateHeader();
    headers.push_back(h);
    FileSpec spec{};
    EXPECT_EQ(flr_PathToFileSpec(path.c_str(), &spec), 0);
    Stream* s = nullptr;
    if (FLR_OpenFile(&spec, FLR_MODE_READ, &s) != 0) return nullptr;
    const int32_t st = HEL_ReadHeader(h, s);
    FLR_Close(s);
    if (st != 0) return nullptr;
    const RastHeaderInfo* i = HEL_QueryUsefulInfo(h);
    const Bytes file = ReadBytes(path);
    data->assign(file.begin() + i->stripOffsets[0], file.end());
    return static_cast<const uint8_t*>(i->bandData);
  }

  /* Writes our JFIF header for the image, then the data. */
  void WriteJpeg(const std::string& path, int width, int height, bool grey, const Bytes& data) {
    RastHeaderObject* h = HEL_AllocateHeader();
    headers.push_back(h);
    ASSERT_EQ(HEL_NewHeader(h, kJfifFormat), 0);
    RastHeaderInfo* i = HEL_QueryUsefulInfo(h);
    i->width = i->paddedWidth = width;
    i->height = i->paddedLength = height;
    i->xResolution = i->yResolution = 200;
    QEL_CLOR_Free(i->palette);
    i->palette = QEL_CLOR_Alloc(grey ? 256 : 1 << 24);
    i->palette->greyKind = grey ? 1 : 0;
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec(path.c_str(), &spec), 0);
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_WRITE, &s), 0);
    EXPECT_EQ(HEL_WriteHeader(h, s), 0);
    FLR_Write(s, data.data(), static_cast<uint32_t>(data.size()));
    FLR_Close(s);
  }

  /* The parameter block of our own encoder's tables for an image. */
  const uint8_t* OurParms(int width, int height, bool grey) {
    WriteJpeg(Path("ours.jpg"), width, height, grey, Bytes{0xFF, 0xD9});
    Bytes ignored;
    return ReadJpeg(Path("ours.jpg"), &ignored);
  }

  /* djpeg's decoding of a file, or an empty image. */
  Image Djpeg(const std::string& jpg) {
    tarvex::test::ToolRun how;
    how.stdoutPath = Path("djpeg.pnm");
    if (tarvex::test::runTool({"djpeg", "-dct", "int", "-nosmooth", "-pnm", jpg}, how).status != 0) return {};
    return ReadPnm(Path("djpeg.pnm"));
  }

  tarvex::test::TempDir tmp{"tarvex-jpeg"};
  const std::string dir = tmp.path();
  std::vector<RastHeaderObject*> headers;
};

/* One coefficient block of the given component code, coefficients in
 * natural order. */
Bytes CoefficientBlock(uint16_t code, const std::vector<std::pair<int, int16_t>>& values) {
  Bytes b(130, 0);
  std::memcpy(b.data(), &code, 2);
  for (auto [at, v] : values) std::memcpy(b.data() + 2 + 2 * at, &v, 2);
  return b;
}

Bytes Huffman(const std::vector<Bytes>& blocks) {
  Source src;
  for (const Bytes& b : blocks) src.units.push_back({b});
  Sink sink;
  EXPECT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenDCTtoHuffman(p); }).status, 0);
  Bytes out;
  for (const Bytes& m : sink.messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

TEST(JpegCoding, HuffmanCodesOfHandMadeBlocks) {
  /* DC 0 and no AC: the DC code 00, end of block 1010, one bits to the
   * byte's end, the end marker. */
  EXPECT_EQ(Huffman({CoefficientBlock(89, {})}), (Bytes{0x2B, 0xFF, 0xD9}));
  /* Sixteen zeros then a 1 (zigzag position 17, natural index 19): 0xF0
   * (11111111001), then symbol 0x01 (00) and the bit 1, then end of block. */
  EXPECT_EQ(Huffman({CoefficientBlock(89, {{19, 1}})}), (Bytes{0x3F, 0xC9, 0xAF, 0xFF, 0xD9}));
  /* Position 63 non-zero: no end of block. The same block with position 62
   * instead has the same codes but one shorter run, then an end of block. */
  const Bytes at63 = Huffman({CoefficientBlock(89, {{63, 1}})});
  const Bytes at62 = Huffman({CoefficientBlock(89, {{62, 1}})});
  EXPECT_NE(at63, at62);
  /* A large DC difference makes a byte 0xFF: always followed by 0x00. */
  const Bytes stuffed = Huffman({CoefficientBlock(89, {{0, 2047}})});
  bool sawFF = false;
  for (size_t i = 0; i + 2 < stuffed.size(); ++i)
    if (stuffed[i] == 0xFF) {
      sawFF = true;
      EXPECT_EQ(stuffed[i + 1], 0x00);
    }
  EXPECT_TRUE(sawFF);
  /* The predictors: the same DC twice codes a zero difference the second
   * time, per component. */
  const Bytes twice = Huffman({CoefficientBlock(89, {{0, 5}}), CoefficientBlock(89, {{0, 5}})});
  const Bytes once = Huffman({CoefficientBlock(89, {{0, 5}})});
  EXPECT_GT(twice.size(), once.size() - 1);
}

/* The accurate integer forward DCT (13 fraction bits, 2 bits kept between
 * the passes) of one block, quantised to the nearest step: the reference
 * that the transform stage must meet exactly on every processor. */
std::vector<int16_t> ReferenceDct(const int8_t* samples, const uint16_t* quant) {
  auto descale = [](int64_t x, int n) { return static_cast<int32_t>((x + (int64_t{1} << (n - 1))) >> n); };
  auto pass = [&](const int32_t* in, int32_t* out, int stride, bool second) {
    const int n = second ? 15 : 11;
    const int32_t t0 = in[0] + in[7 * stride], t7 = in[0] - in[7 * stride];
    const int32_t t1 = in[stride] + in[6 * stride], t6 = in[stride] - in[6 * stride];
    const int32_t t2 = in[2 * stride] + in[5 * stride], t5 = in[2 * stride] - in[5 * stride];
    const int32_t t3 = in[3 * stride] + in[4 * stride], t4 = in[3 * stride] - in[4 * stride];
    const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    out[0] = second ? descale(t10 + t11, 2) : (t10 + t11) * 4;
    out[4 * stride] = second ? descale(t10 - t11, 2) : (t10 - t11) * 4;
    const int64_t z1 = int64_t{t12 + t13} * 4433;
    out[2 * stride] = descale(z1 + int64_t{t13} * 6270, n);
    out[6 * stride] = descale(z1 - int64_t{t12} * 15137, n);
    const int64_t z5 = int64_t{t4 + t6 + t5 + t7} * 9633;
    const int64_t y1 = int64_t{t4 + t7} * -7373, y2 = int64_t{t5 + t6} * -20995;
    const int64_t y3 = int64_t{t4 + t6} * -16069 + z5, y4 = int64_t{t5 + t7} * -3196 + z5;
    out[7 * stride] = descale(int64_t{t4} * 2446 + y1 + y3, n);
    out[5 * stride] = descale(int64_t{t5} * 16819 + y2 + y4, n);
    out[3 * stride] = descale(int64_t{t6} * 25172 + y2 + y3, n);
    out[stride] = descale(int64_t{t7} * 12299 + y1 + y4, n);
  };
  int32_t a[64], b[64];
  for (int i = 0; i < 64; ++i) a[i] = samples[i];
  for (int r = 0; r < 8; ++r) pass(a + 8 * r, b + 8 * r, 1, false);  // rows
  for (int c = 0; c < 8; ++c) pass(b + c, a + c, 8, true);          // columns
  std::vector<int16_t> q(64);
  for (int i = 0; i < 64; ++i) {
    const int32_t step = 8 * quant[i];
    const int32_t m = (std::abs(a[i]) + step / 2) / step;
    q[i] = static_cast<int16_t>(a[i] < 0 ? -m : m);
  }
  return q;
}

/* Sample blocks of luma and chroma (flat, extreme, ramps, checkers, noise)
 * become the reference's quantised coefficients, exactly. */
TEST(JpegCoding, ForwardTransformMatchesTheIntegerReference) {
  std::vector<std::vector<int8_t>> blocks;
  blocks.push_back(std::vector<int8_t>(64, 0));
  blocks.push_back(std::vector<int8_t>(64, 127));
  blocks.push_back(std::vector<int8_t>(64, -128));
  std::vector<int8_t> b(64);
  for (int i = 0; i < 64; ++i) b[i] = static_cast<int8_t>((i % 8) * 36 - 128);
  blocks.push_back(b);
  for (int i = 0; i < 64; ++i) b[i] = static_cast<int8_t>(((i / 8 + i % 8) & 1) != 0 ? 127 : -128);
  blocks.push_back(b);
  /* The extremes of every product the transform forms: each sample at the
   * end of the range that the sign of a row frequency's basis picks, rows
   * negated in every combination. */
  for (int u = 0; u < 8; ++u)
    for (int rows = 0; rows < 256; ++rows) {
      for (int i = 0; i < 64; ++i) {
        const bool positive = (std::cos((2 * (i % 8) + 1) * u * M_PI / 16) > 0) != (((rows >> (i / 8)) & 1) != 0);
        b[i] = static_cast<int8_t>(positive ? 127 : -128);
      }
      blocks.push_back(b);
    }
  uint32_t seed = 7;
  for (int k = 0; k < 40; ++k) {
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1664525u + 1013904223u;
      b[i] = static_cast<int8_t>(k < 20 ? (seed >> 24) : ((i / 8) * 20 - 80 + static_cast<int>((seed >> 28) & 7)));
    }
    blocks.push_back(b);
  }
  for (const char letter : {'Y', 'U'}) {
    Source src;
    for (const auto& block : blocks) {
      Bytes unit(65);
      unit[0] = static_cast<uint8_t>(letter);
      std::memcpy(unit.data() + 1, block.data(), 64);
      src.units.push_back({unit});
    }
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenSampletoDCT(p); }).status, 0);
    ASSERT_EQ(sink.messages.size(), blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
      SCOPED_TRACE(std::string(1, letter) + " block " + std::to_string(k));
      ASSERT_EQ(sink.messages[k].size(), 130u);
      std::vector<int16_t> got(64);
      std::memcpy(got.data(), sink.messages[k].data() + 2, 128);
      EXPECT_EQ(got, ReferenceDct(blocks[k].data(), letter == 'Y' ? tarvex::jpeg::kQuantLuma
                                                                    : tarvex::jpeg::kQuantChroma));
    }
  }
}

TEST(JpegCoding, BlockCutterSendsMcusOfTwoLumaAndTwoChromaBlocks) {
  /* 17 x 9 colour: two block rows, two MCUs each of Y Y U V; the second
   * block row repeats line 9. */
  Source src;
  for (int y = 0; y < 9; ++y)
    src.units.push_back({Bytes(17, static_cast<uint8_t>(y * 10)), Bytes(17, 1), Bytes(17, 2)});
  Sink sink;
  ASSERT_EQ(RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenYUVtoSample(p, 17, 0, 2, 1); }).status, 0);
  ASSERT_EQ(sink.messages.size(), 16u);
  const std::string order = "YYUVYYUVYYUVYYUV";
  for (size_t i = 0; i < 16; ++i) {
    ASSERT_EQ(sink.messages[i].size(), 65u);
    EXPECT_EQ(sink.messages[i][0], order[i]);
  }
  /* Second block row: every row holds line 9's value (80). */
  for (int r = 0; r < 8; ++r) EXPECT_EQ(sink.messages[8][1 + 8 * r], 80);
  /* A column past the width repeats the last column: the second MCU's
   * second Y block lies wholly past column 17. */
  EXPECT_EQ(sink.messages[5][1 + 7], sink.messages[4][1]);
  /* A height that is a multiple of 8 sends no block row twice. */
  Source eight;
  for (int y = 0; y < 8; ++y) eight.units.push_back({Bytes(16, 0)});
  Sink s8;
  ASSERT_EQ(RunPipe(eight, s8, [](PipeLine* p) { return TRL_OpenYUVtoSample(p, 16, 1, 1, 1); }).status, 0);
  EXPECT_EQ(s8.messages.size(), 2u);
}

TEST_F(Jpeg, HandMadeBlocksDecodeBack) {
  /* Blocks coded by the Huffman stage decode to their coefficients times
   * the quantisation steps: stuffed bytes, runs of sixteen zeros, position
   * 63, a large DC difference and its predictor. */
  const std::vector<std::vector<std::pair<int, int16_t>>> blocks = {
      {}, {{19, 1}}, {{63, 1}}, {{0, 2047}, {1, -3}}, {{0, 1000}, {62, 5}}, {{0, 5}, {8, -1}, {16, 1}}};
  std::vector<Bytes> coded;
  for (const auto& b : blocks) coded.push_back(CoefficientBlock(89, b));
  const Bytes data = Huffman(coded);
  const uint8_t* parms = OurParms(8 * static_cast<int>(blocks.size()), 8, true);
  ASSERT_NE(parms, nullptr);
  static const int kZigzagOf[64] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                                    3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                                    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                                    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};
  for (size_t chunk : {size_t{0}, size_t{1}}) {
    Source src = Chunks(data, chunk);
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenHuffmantoDCT(p, parms); }).status, 0);
    ASSERT_EQ(sink.messages.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      std::vector<int16_t> want(64, 0), got(64);
      for (auto [at, v] : blocks[i]) {
        uint16_t q;
        std::memcpy(&q, parms + 32 + 2 * kZigzagOf[at], 2);
        want[at] = static_cast<int16_t>(v * q);
      }
      ASSERT_EQ(sink.messages[i].size(), 128u);
      std::memcpy(got.data(), sink.messages[i].data(), 128);
      EXPECT_EQ(got, want) << "block " << i << " chunk " << chunk;
    }
  }
}

TEST_F(Jpeg, SmallColourImageRoundTrips) {
  const Image im = Picture(17, 9, 3);
  const Bytes data = EncodeImage(im);
  ASSERT_GE(data.size(), 2u);
  EXPECT_EQ(data[data.size() - 2], 0xFF);
  EXPECT_EQ(data[data.size() - 1], 0xD9);
  const uint8_t* parms = OurParms(17, 9, false);
  ASSERT_NE(parms, nullptr);
  const Decoded d = DecodeData(parms, data, 0);
  EXPECT_EQ(d.run.status, 0);
  EXPECT_EQ(d.image.height, 16);  // two MCU rows, padding rows included
  EXPECT_GT(Psnr(Crop(d.image, 9), im), 20.0);
  /* Three planes give the same pixels. */
  EXPECT_EQ(DecodeData(parms, data, 0, true).image.pixels, d.image.pixels);
}

TEST_F(Jpeg, ARasterKeepingJpegDataReadsAsLines) {
  /* A raster that keeps the coded data (with its parameter block) is read
   * back through the JPEG stages: three planes a line, as decoded directly. */
  const Image im = Picture(40, 20, 3);
  const Bytes data = EncodeImage(im);
  const uint8_t* parms = OurParms(40, 20, false);
  ASSERT_NE(parms, nullptr);
  const rsltest::Written w = rsltest::Write({{data}}, rsltest::WriteData(20, 40, 20, 40, RSL_DT_JPEG));
  ASSERT_EQ(w.open, 0);
  ASSERT_NE(w.raster, nullptr);
  RSL_SetJPEG_PARMS(w.raster, parms);
  const rsltest::ReadBack rb = rsltest::Read(w.raster);
  EXPECT_EQ(rb.open, 0);
  EXPECT_EQ(rb.form, TRL_FORM_RGB);
  const Decoded direct = DecodeData(parms, data, 0, true);
  ASSERT_GE(rb.units.size(), 20u);
  for (int y = 0; y < 20; ++y) {
    ASSERT_EQ(rb.units[y].size(), 3u);
    for (int x = 0; x < 40; ++x)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rb.units[y][k].at(x), direct.image.at(x, y, k)) << x << " " << y;
  }
  RSL_FreeRast(w.raster);
}

TEST_F(Jpeg, InputInPiecesOfAnySizeDecodesTheSame) {
  const Image im = Picture(70, 37, 3);
  const Bytes data = EncodeImage(im);
  const uint8_t* parms = OurParms(70, 37, false);
  ASSERT_NE(parms, nullptr);
  const Decoded whole = DecodeData(parms, data, 0);
  ASSERT_EQ(whole.image.height, 40);
  for (size_t chunk : {1u, 2u, 3u, 5u, 7u, 64u, 333u}) {
    const Decoded d = DecodeData(parms, data, chunk);
    EXPECT_EQ(d.image.pixels, whole.image.pixels) << chunk;
  }
  /* Data cut short: fewer lines, no error. */
  const Bytes cut(data.begin(), data.begin() + static_cast<long>(data.size() / 2));
  const Decoded part = DecodeData(parms, cut, 100);
  EXPECT_LT(part.image.height, 40);
  EXPECT_EQ(part.run.status, 0);
}

TEST_F(Jpeg, RestartMarkersResetThePredictors) {
  /* Two grey blocks coded as two separate streams (each starting from
   * predictor 0), joined by a restart marker: decoded with a restart
   * interval of 1 they give the image. */
  Image left = Picture(8, 8, 1), right = Picture(8, 8, 1);
  for (auto& v : right.pixels) v = static_cast<uint8_t>(255 - v);
  Bytes a = EncodeImage(left), b = EncodeImage(right);
  a.resize(a.size() - 2);
  a.insert(a.end(), {0xFF, 0xD0});
  a.insert(a.end(), b.begin(), b.end());
  const uint8_t* base = OurParms(16, 8, true);
  ASSERT_NE(base, nullptr);
  Bytes parms(base, base + TARVEX_JPEG_PARMS_SIZE);
  const uint16_t interval = 1;
  std::memcpy(parms.data(), &interval, 2);
  const Decoded d = DecodeData(parms.data(), a, 0);
  ASSERT_EQ(d.image.height, 8);
  Image joined{16, 8, 1, {}};
  const Image dl = DecodeData(OurParms(8, 8, true), EncodeImage(left), 0).image;
  const Image dr = DecodeData(OurParms(8, 8, true), EncodeImage(right), 0).image;
  for (int y = 0; y < 8; ++y) {
    joined.pixels.insert(joined.pixels.end(), dl.pixels.begin() + 8 * y, dl.pixels.begin() + 8 * y + 8);
    joined.pixels.insert(joined.pixels.end(), dr.pixels.begin() + 8 * y, dr.pixels.begin() + 8 * y + 8);
  }
  EXPECT_EQ(d.image.pixels, joined.pixels);
}

TEST_F(Jpeg, AStrayRestartMarkerEndsTheImage) {
  /* A restart marker where no restart belongs, then the end marker, in a
   * frame 8000 lines high: the image ends with the data (a fuzzed file
   * decoded zero bits up to the frame's height). */
  Bytes data = EncodeImage(Picture(64, 8, 1));
  data.resize(data.size() - 2);
  data.insert(data.end(), {0xFF, 0xD0, 0x12, 0x34, 0xFF, 0xD9});
  const uint8_t* parms = OurParms(64, 8000, true);
  ASSERT_NE(parms, nullptr);
  for (size_t chunk : {size_t{0}, size_t{3}}) {
    const Decoded d = DecodeData(parms, data, chunk);
    EXPECT_EQ(d.run.status, 0);
    EXPECT_LE(d.image.height, 16) << chunk;
    EXPECT_GE(d.image.height, 8) << chunk;
  }
}

TEST_F(Jpeg, RefusedSamplingWidthsAndTables) {
  const uint8_t* base = OurParms(64, 16, false);
  ASSERT_NE(base, nullptr);
  PipeLine* pipe = ICL_OpenPipeLine();
  JpegFrameInfo frame{3, 64, 16, 2, 1, 1, 1, 1, 1};
  EXPECT_EQ(TRL_OpenYUVBlocksToBitPlanes(pipe, frame), 0);
  /* Chroma sampled other than 1 x 1, luma factors outside 1, 2, 4. */
  for (JpegFrameInfo bad : {JpegFrameInfo{3, 64, 16, 2, 2, 2, 1, 1, 1}, JpegFrameInfo{3, 64, 16, 2, 1, 1, 1, 1, 2},
                            JpegFrameInfo{3, 64, 16, 3, 1, 1, 1, 1, 1}, JpegFrameInfo{3, 64, 16, 4, 4, 1, 1, 1, 1},
                            JpegFrameInfo{2, 64, 16, 1, 1, 1, 1, 1, 1}, JpegFrameInfo{3, 0, 16, 1, 1, 1, 1, 1, 1}}) {
    EXPECT_EQ(TRL_OpenDCTtoSample(pipe, bad), -1);
    EXPECT_EQ(TRL_OpenYUVBlocksToBitPlanes(pipe, bad), -1);
    EXPECT_EQ(TRL_OpenYUVBlocksToRGB(pipe, bad), -1);
    Bytes parms(base, base + TARVEX_JPEG_PARMS_SIZE);
    std::memcpy(parms.data() + TRL_JPEG_FRAME_OFFSET + 1, &bad.width, 2);
    parms[TRL_JPEG_FRAME_OFFSET] = bad.components;
    const uint16_t factors[6] = {bad.h1, bad.v1, bad.h2, bad.v2, bad.h3, bad.v3};
    std::memcpy(parms.data() + TRL_JPEG_FRAME_OFFSET + 5, factors, sizeof factors);
    EXPECT_EQ(TRL_OpenHuffmantoDCT(pipe, parms.data()), -1);
  }
  /* Widths above 21000 are refused by the colour transforms. */
  frame.width = 21001;
  EXPECT_EQ(TRL_OpenYUVBlocksToBitPlanes(pipe, frame), -1);
  EXPECT_EQ(TRL_OpenYUVBlocksToRGB(pipe, frame), -1);
  frame.width = 21000;
  EXPECT_EQ(TRL_OpenYUVBlocksToRGB(pipe, frame), 0);
  /* Huffman counts beyond the 400-symbol table, or more codes than a
   * length holds. */
  Bytes parms(base, base + TARVEX_JPEG_PARMS_SIZE);
  EXPECT_EQ(TRL_OpenHuffmantoDCT(pipe, parms.data()), 0);
  for (int k = 0; k < 16; ++k) parms[1920 + k] = 26;  // 416 symbols
  EXPECT_EQ(TRL_OpenHuffmantoDCT(pipe, parms.data()), -1);
  std::memcpy(parms.data(), base, TARVEX_JPEG_PARMS_SIZE);
  parms[288] = 3;  // three codes of one bit
  EXPECT_EQ(TRL_OpenHuffmantoDCT(pipe, parms.data()), -1);
  ICL_ClosePipeLine(pipe);
}

struct CjpegCase {
  const char* name;
  std::vector<std::string> options;
  int components;
};

TEST_F(Jpeg, CjpegFilesDecodeAsDjpegDoes) {
  TARVEX_REQUIRE_TOOL("cjpeg");
  TARVEX_REQUIRE_TOOL("djpeg");
  const CjpegCase cases[] = {
      {"grey", {"-grayscale"}, 1},      {"s11", {"-sample", "1x1"}, 3}, {"s21", {"-sample", "2x1"}, 3},
      {"s22", {"-sample", "2x2"}, 3},   {"restart", {"-restart", "1"}, 3},
      {"restartgrey", {"-grayscale", "-restart", "1"}, 1},
  };
  const Image im = Picture(203, 77, 3);
  WritePnm(Path("in.ppm"), im);
  for (const CjpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpg = Path(std::string(c.name) + ".jpg");
    std::vector<std::string> argv = {"cjpeg", "-baseline", "-optimize"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"-outfile", jpg, Path("in.ppm")});
    ASSERT_EQ(tarvex::test::runTool(argv).status, 0);
    Bytes data;
    const uint8_t* parms = ReadJpeg(jpg, &data);
    ASSERT_NE(parms, nullptr);
    const Image theirs = Djpeg(jpg);
    ASSERT_EQ(theirs.components, c.components);
    for (size_t chunk : {size_t{0}, size_t{97}}) {
      const Decoded ours = DecodeData(parms, data, chunk);
      EXPECT_EQ(ours.run.status, 0);
      EXPECT_EQ(ours.run.dataError, 0);
      ASSERT_GE(ours.image.height, theirs.height);
      EXPECT_LE(MaxDifference(Crop(ours.image, theirs.height), theirs), 3);
    }
  }
}

TEST_F(Jpeg, OurFilesDecodeInDjpegAsInOurDecoder) {
  TARVEX_REQUIRE_TOOL("djpeg");
  for (int components : {1, 3}) {
    for (auto [w, h] : {std::pair{203, 77}, std::pair{16, 8}, std::pair{17, 9}}) {
      SCOPED_TRACE(std::to_string(components) + " " + std::to_string(w) + "x" + std::to_string(h));
      const Image im = Picture(w, h, components);
      const Bytes data = EncodeImage(im);
      const std::string jpg = Path("ours.jpg");
      WriteJpeg(jpg, w, h, components == 1, data);
      const Image theirs = Djpeg(jpg);
      ASSERT_EQ(theirs.width, w);
      ASSERT_EQ(theirs.height, h);
      Bytes again;
      const uint8_t* parms = ReadJpeg(jpg, &again);
      ASSERT_NE(parms, nullptr);
      EXPECT_EQ(again, data);
      const Decoded ours = DecodeData(parms, data, 0);
      EXPECT_LE(MaxDifference(Crop(ours.image, h), theirs), 3);
      /* Our coding loses no more than cjpeg's with the same tables (quality
       * 50) and sampling. */
      WritePnm(Path("in.pnm"), im);
      std::vector<std::string> argv = {"cjpeg", "-baseline", "-quality", "50", "-outfile", Path("q50.jpg")};
      if (components == 1) argv.insert(argv.begin() + 1, "-grayscale");
      if (components == 3) argv.insert(argv.begin() + 1, {"-sample", "2x1"});
      argv.push_back(Path("in.pnm"));
      if (tarvex::test::runTool(argv).status == 0) {
        const Image cjpeg = Djpeg(Path("q50.jpg"));
        EXPECT_GE(Psnr(theirs, im), Psnr(cjpeg, im) - 0.5);
      }
    }
  }
}

/* FNV-1a of a byte string: a short fingerprint of coded data. */
uint64_t Fingerprint(const Bytes& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t v : b) h = (h ^ v) * 0x100000001b3ull;
  return h;
}

/* A noisy picture: large coefficients, long and short zero runs and many
 * 0xFF bytes in the coded data. */
Image NoisyPicture(int width, int height, int components) {
  Image im = Picture(width, height, components);
  uint32_t s = 2024;
  for (size_t i = 0; i < im.pixels.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    if ((i / 97) % 3 == 0) im.pixels[i] = static_cast<uint8_t>(s >> 24);
  }
  return im;
}

/* The coded bytes of fixed pictures never change: the coder may be made
 * faster, but files written before and after must be the same. The
 * fingerprints are those of the coder's output when they were recorded
 * (read back by djpeg in OurFilesDecodeInDjpegAsInOurDecoder). */
TEST(JpegCoding, CodedBytesOfFixedPicturesAreUnchanged) {
  struct Case {
    int width, height, components;
    bool noisy;
    size_t size;
    uint64_t fingerprint;
  };
  const Case cases[] = {
      {203, 77, 3, false, 3013, 0xdcdb6b64418276e5ull},
      {203, 77, 1, false, 1894, 0xd56de11777b4948eull},
      {17, 9, 3, false, 108, 0x1cb730fa8cb04c1aull},
      {640, 96, 3, true, 26414, 0x48b82a3d65005381ull},
      {333, 50, 1, true, 6182, 0x0c02329644b3e261ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.noisy ? " noisy" : ""));
    const Image im = c.noisy ? NoisyPicture(c.width, c.height, c.components)
                             : Picture(c.width, c.height, c.components);
    const Bytes data = EncodeImage(im);
    EXPECT_EQ(data.size(), c.size);
    EXPECT_EQ(Fingerprint(data), c.fingerprint) << std::hex << Fingerprint(data);
    if (c.noisy) {
      /* Stuffed bytes are among those checked. */
      size_t stuffed = 0;
      for (size_t i = 0; i + 1 < data.size(); ++i) stuffed += data[i] == 0xFF && data[i + 1] == 0x00 ? 1 : 0;
      EXPECT_GT(stuffed, 10u);
    }
  }
}

TEST_F(Jpeg, GradientRoundTripsAboveThirtyDecibels) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "512x512", "gradient:", "-depth", "8",
                                   "ppm:" + Path("gradient.ppm")}).status, 0);
  const Image im = ReadPnm(Path("gradient.ppm"));
  ASSERT_EQ(im.width, 512);
  ASSERT_EQ(im.components, 3);
  const Bytes data = EncodeImage(im);
  const uint8_t* parms = OurParms(512, 512, false);
  ASSERT_NE(parms, nullptr);
  const Decoded d = DecodeData(parms, data, 4096);
  ASSERT_EQ(d.image.height, 512);
  EXPECT_GE(Psnr(d.image, im), 30.0);
}

}  // namespace

namespace {

/* The JFIF equations in floating point, for checking the two variants. */
struct Ycc {
  double y, cb, cr;
};
Ycc JfifForward(int r, int g, int b) {
  return {0.299 * r + 0.587 * g + 0.114 * b, -0.168736 * r - 0.331264 * g + 0.5 * b,
          0.5 * r - 0.418688 * g - 0.081312 * b};
}
int Limit(double v, int low, int high) { return static_cast<int>(std::clamp(std::lround(v), long(low), long(high))); }

TEST(JpegVariants, PlanesToYccLimitedTo127) {
  const int colours[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                            {255, 255, 0}, {0, 255, 255},   {12, 200, 77}, {128, 128, 128}};
  const int n = static_cast<int>(std::size(colours));
  Bytes r, g, b;
  for (const auto& c : colours) r.push_back(uint8_t(c[0])), g.push_back(uint8_t(c[1])), b.push_back(uint8_t(c[2]));
  Source src;
  src.units.push_back({r, g, b});
  Sink sink;
  ASSERT_EQ(RunPipe(src, sink, [n](PipeLine* p) { return TRL_OpenRGBtoYUV(p, uint16_t(n), 0); }).status, 0);
  ASSERT_EQ(sink.chains.size(), 1u);
  ASSERT_EQ(sink.chains[0].size(), 3u);
  for (int i = 0; i < n; ++i) {
    const Ycc want = JfifForward(colours[i][0], colours[i][1], colours[i][2]);
    const int got[3] = {int8_t(sink.chains[0][0][i]), int8_t(sink.chains[0][1][i]), int8_t(sink.chains[0][2][i])};
    EXPECT_NEAR(got[0], Limit(want.y - 128, -127, 127), 1) << i;
    EXPECT_NEAR(got[1], Limit(want.cb, -127, 127), 1) << i;
    EXPECT_NEAR(got[2], Limit(want.cr, -127, 127), 1) << i;
    for (int k = 0; k < 3; ++k) EXPECT_GE(got[k], -127) << i << "/" << k;
  }
  /* Grey lines: value - 128, with 0 as -127. */
  Source grey = LineSource({Bytes{0, 1, 2, 128, 255}});
  Sink greySink;
  ASSERT_EQ(RunPipe(grey, greySink, [](PipeLine* p) { return TRL_OpenRGBtoYUV(p, 5, 1); }).status, 0);
  ASSERT_EQ(greySink.chains.size(), 1u);
  ASSERT_EQ(greySink.chains[0].size(), 1u);
  const std::vector<int> want = {-127, -127, -126, 0, 127};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(int8_t(greySink.chains[0][0][i]), want[i]) << i;
  /* Widths. */
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenRGBtoYUV(pipe, 64001, 0), -1);
  EXPECT_EQ(TRL_OpenRGBtoYUV(pipe, 0, 0), -1);
  EXPECT_EQ(TRL_OpenRGBtoYUV(pipe, 64000, 0), 0);
  ICL_ClosePipeLine(pipe);
}

/* Colour planes to signed Y, Cb, Cr: exactly the integer equations (16
 * fraction bits, luma rounded to nearest, chroma centred on 0), for every
 * grey, the corners of the cube and many other colours, on lines of many
 * widths (whole groups of pixels and what is left over). */
/* Component k (Y, Cb, Cr) of a colour by the integer equations. */
int YccByTheEquations(int r, int g, int b, int k) {
  auto fix = [](double x) { return static_cast<int32_t>(x * 65536 + 0.5); };
  if (k == 0) return ((fix(0.299) * r + fix(0.587) * g + fix(0.114) * b + 32768) >> 16) - 128;
  if (k == 1) return (-fix(0.168735892) * r - fix(0.331264108) * g + 32768 * b + 32767) >> 16;
  return (32768 * r - fix(0.418687589) * g - fix(0.081312411) * b + 32767) >> 16;
}

/* Every grey, the corners of the cube, then random colours: 4000 in all. */
void ManyColours(Bytes& r, Bytes& g, Bytes& b) {
  for (int v = 0; v < 256; ++v) r.push_back(uint8_t(v)), g.push_back(uint8_t(v)), b.push_back(uint8_t(v));
  for (int corner = 0; corner < 8; ++corner)
    r.push_back(corner & 1 ? 255 : 0), g.push_back(corner & 2 ? 255 : 0), b.push_back(corner & 4 ? 255 : 0);
  uint32_t seed = 77;
  while (r.size() < 4000) {
    seed = seed * 1664525u + 1013904223u;
    r.push_back(uint8_t(seed >> 8)), g.push_back(uint8_t(seed >> 16)), b.push_back(uint8_t(seed >> 24));
  }
}

TEST(JpegVariants, PlanesToYccExactlyAsTheIntegerEquations) {
  auto want = YccByTheEquations;
  Bytes r, g, b;
  ManyColours(r, g, b);
  for (size_t width : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{100}, size_t{4000}}) {
    SCOPED_TRACE(width);
    Source src;
    src.units.push_back({Bytes(r.begin(), r.begin() + width), Bytes(g.begin(), g.begin() + width),
                         Bytes(b.begin(), b.begin() + width)});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [width](PipeLine* p) { return TRL_Open24BitPlaneToYUV(p, uint16_t(width)); }).status,
              0);
    ASSERT_EQ(sink.chains.size(), 1u);
    ASSERT_EQ(sink.chains[0].size(), 3u);
    int wrong = 0;
    for (size_t i = 0; i < width; ++i)
      for (int k = 0; k < 3; ++k)
        if (int8_t(sink.chains[0][k][i]) != want(r[i], g[i], b[i], k) && ++wrong < 5)
          ADD_FAILURE() << i << "/" << k << ": " << int(int8_t(sink.chains[0][k][i])) << " "
                        << want(r[i], g[i], b[i], k);
    EXPECT_EQ(wrong, 0);
  }
}

/* 24-bit pixels split into planes just before the colour transform are
 * converted from the interleaved line: the same equations, in either byte
 * order, for lines of many widths, and a line shorter than the width
 * repeating its last pixel. */
TEST(JpegVariants, InterleavedPixelsToYccAsThePlanes) {
  Bytes r, g, b;
  ManyColours(r, g, b);
  struct Case {
    size_t width, pixels;
    int32_t formatId;  // 30: blue, green, red
  };
  const Case cases[] = {{1, 1, 0},     {31, 31, 0},     {32, 32, 30},   {33, 33, 0},
                        {100, 100, 30}, {4000, 4000, 0}, {4000, 4000, 30}, {40, 35, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.pixels) + " " + std::to_string(c.formatId));
    Bytes line;
    for (size_t i = 0; i < c.pixels; ++i) {
      const uint8_t first = c.formatId == 30 ? b[i] : r[i], third = c.formatId == 30 ? r[i] : b[i];
      line.insert(line.end(), {first, g[i], third});
    }
    Source src = LineSource({line});
    Sink sink;
    ASSERT_EQ(RunPipe(src, sink, [&c](PipeLine* p) {
                return TRL_OpenRGBtoBitPlanes(p, 24, uint16_t(c.width), c.formatId) |
                       TRL_Open24BitPlaneToYUV(p, uint16_t(c.width));
              }).status, 0);
    ASSERT_EQ(sink.chains.size(), 1u);
    ASSERT_EQ(sink.chains[0].size(), 3u);
    int wrong = 0;
    for (size_t x = 0; x < c.width; ++x) {
      const size_t i = std::min(x, c.pixels - 1);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(sink.chains[0][k].size(), c.width);
        if (int8_t(sink.chains[0][k][x]) != YccByTheEquations(r[i], g[i], b[i], k) && ++wrong < 5)
          ADD_FAILURE() << x << "/" << k << ": " << int(int8_t(sink.chains[0][k][x])) << " "
                        << YccByTheEquations(r[i], g[i], b[i], k);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(JpegVariants, SignedSampleRowsToBgr) {
  /* One MCU row of a 16-wide colour image, luma 2 x 1: Y as signed
   * samples; the eight chroma samples of the MCU at columns 0-7, columns
   * 8-15 holding what the stage must not read. */
  constexpr int kW = 16;
  Bytes y(8 * kW), cb(8 * kW, 0x7F), cr(8 * kW, 0x81);
  for (int l = 0; l < 8; ++l)
    for (int x = 0; x < kW; ++x) {
      y[l * kW + x] = uint8_t(int8_t(x * 15 - 120 + l));
      if (x < 8) {
        cb[l * kW + x] = uint8_t(int8_t(x * 30 - 100));
        cr[l * kW + x] = uint8_t(int8_t(90 - l * 25));
      }
    }
  Source src;
  src.units.push_back({y, cb, cr});
  Sink sink;
  const JpegFrameInfo frame{3, kW, 8, 2, 1, 1, 1, 1, 1};
  ASSERT_EQ(RunPipe(src, sink, [&](PipeLine* p) { return TRL_OpenSampletoRGB(p, frame); }).status, 0);
  ASSERT_EQ(sink.messages.size(), 8u);
  for (int l = 0; l < 8; ++l) {
    ASSERT_EQ(sink.messages[l].size(), size_t(3 * kW));
    for (int x = 0; x < kW; ++x) {
      const double Y = int8_t(y[l * kW + x]) + 128;
      const double Cb = int8_t(cb[l * kW + x / 2]), Cr = int8_t(cr[l * kW + x / 2]);
      const int want[3] = {Limit(Y + 1.772 * Cb, 0, 255), Limit(Y - 0.344136 * Cb - 0.714136 * Cr, 0, 255),
                           Limit(Y + 1.402 * Cr, 0, 255)};  // blue, green, red
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(sink.messages[l][3 * x + k], want[k], 1) << l << "/" << x << "/" << k;
    }
  }
  /* Grey: Y + 128. */
  Bytes grey(8 * 8);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(int8_t(int(i) * 4 - 128));
  Source greySrc = LineSource({grey});
  Sink greySink;
  const JpegFrameInfo greyFrame{1, 6, 8, 1, 1, 0, 0, 0, 0};
  ASSERT_EQ(RunPipe(greySrc, greySink, [&](PipeLine* p) { return TRL_OpenSampletoRGB(p, greyFrame); }).status, 0);
  ASSERT_EQ(greySink.messages.size(), 8u);
  for (int l = 0; l < 8; ++l)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(greySink.messages[l][x], (l * 8 + x) * 4) << l << "/" << x;
  /* Widths up to 64000, the sampling of the other decoding stages. */
  PipeLine* pipe = ICL_OpenPipeLine();
  JpegFrameInfo wide = frame;
  wide.width = 30000;
  EXPECT_EQ(TRL_OpenSampletoRGB(pipe, wide), 0);
  wide.width = 64001;
  EXPECT_EQ(TRL_OpenSampletoRGB(pipe, wide), -1);
  EXPECT_EQ(TRL_OpenSampletoRGB(pipe, JpegFrameInfo{3, 64, 16, 2, 2, 2, 1, 1, 1}), -1);
  ICL_ClosePipeLine(pipe);
}

}  // namespace

}  // namespace jpegtest
