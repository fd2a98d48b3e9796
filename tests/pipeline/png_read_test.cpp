/* The PNG reading stages: chunks in any cutting, the inflater on zlib's
 * own streams (units of 4096, stored blocks, overlapping matches, damaged
 * code length lists), the filters, and files of pnmtopng of every colour
 * type and depth, plain and interlaced, at every compression level,
 * compared with pngtopnm. */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>

#include "ccitt_support.h"
#include "pnm_support.h"
#include "tarvex22.h"
#include "reset_all.h"

using namespace codectest;

namespace {

using LineList = std::vector<Bytes>;

// Four bytes must be present from at. The casts come before the shifts, since a promoted int
// shifted by 24 could reach the sign bit. Bytes 00 00 01 2C give 300.
uint32_t Be(const Bytes& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

struct PngFile {
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  // 0 means that none was found; a real chunk can't lie there, as the signature takes the first 8
  // bytes.
  size_t firstIdat = 0;   /* offset of the first IDAT chunk's length field */
  Bytes idat;             /* the data of all IDAT chunks */
  Bytes palette;          /* PLTE entries, three bytes each */
  // Grey and palette pixels have one sample, grey with alpha two, RGB three, and the remaining
  // case, RGB with alpha, four.
  int samples() const { return colourType == 0 || colourType == 3 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4; }
  // Bits of a whole pixel, the unit the line stages are opened with: colour type 2 at depth 16
  // gives 48.
  int bits() const { return depth * samples(); }
};

// Walks the chunks without checking CRCs, independently of the stages under test, so that their
// output can be judged against the header values found here.
PngFile ParsePng(const Bytes& d) {
  PngFile f;
  // The first chunk follows the 8-byte signature. A chunk takes at least 12 bytes: length, type
  // and CRC around empty data.
  for (size_t at = 8; at + 12 <= d.size();) {
    const uint32_t n = Be(d, at);
    const std::string type(d.begin() + at + 4, d.begin() + at + 8);
    const size_t data = at + 8;
    // A length that runs past the file ends the walk; what was gathered before it is kept.
    if (data + n > d.size()) break;
    if (type == "IHDR") {
      f.width = Be(d, data);
      f.height = Be(d, data + 4);
      f.depth = d[data + 8];
      f.colourType = d[data + 9];
      f.interlace = d[data + 12];
    } else if (type == "PLTE") {
      f.palette.assign(d.begin() + data, d.begin() + data + n);
    } else if (type == "IDAT") {
      // Later IDAT chunks add their data but leave the offset at the first one.
      if (f.firstIdat == 0) f.firstIdat = at;
      f.idat.insert(f.idat.end(), d.begin() + data, d.begin() + data + n);
    }
    // The 4 skips the CRC. An IHDR chunk at 8 with 13 data bytes has its data at 16 and the next
    // chunk at 33.
    at = data + n + 4;
  }
  return f;
}

/* Runs the reading stages over the file bytes from the first IDAT. */
LineList ReadLines(const Bytes& fileFromIdat, size_t piece, const PngFile& f, RunResult* result = nullptr) {
  Source src = Chunks(fileFromIdat, piece);
  Sink sink;
  const RunResult r = RunPipe(src, sink, [&](PipeLine* p) {
    // The answers are joined with a bitwise or, not ||, so a failing open doesn't keep the others
    // from being called and any non-zero answer reaches openStatus.
    return TRL_OpenChunktoLZ77(p) | TRL_OpenLZ77toRAW(p) |
           TRL_OpenFilterLine(p, f.height, static_cast<uint16_t>(f.width), f.bits(), f.interlace);
  });
  EXPECT_EQ(r.openStatus, 0);
  if (result != nullptr) *result = r;
  return sink.messages;
}

// Runs the inflating stage alone on a bare zlib stream, without chunks or filters. Errors are left
// to the caller, who passes result to see dataError; the damage tests expect it to be set.
LineList Inflate(const Bytes& stream, size_t piece, RunResult* result = nullptr) {
  Source src = Chunks(stream, piece);
  Sink sink;
  const RunResult r = RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenLZ77toRAW(p); });
  if (result != nullptr) *result = r;
  return sink.messages;
}

Bytes Zlib(const Bytes& data, int level) {
  // compressBound gives the worst case for this size, so compress2 can't run out of room. It then
  // sets n to the length really written, and the buffer is cut to that.
  uLongf n = compressBound(data.size());
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, data.data(), data.size(), level), Z_OK);
  out.resize(n);
  return out;
}

/* ---- the inflater ---- */

TEST(Inflate, UnitsOf4096ThenTheRest) {
  // 200001 bytes make 48 full units, 196608 bytes, and a rest of 3393, so both the full and the
  // short unit are met.
  Bytes data(200001);
  uint32_t s = 7;
  for (size_t i = 0; i < data.size(); ++i) {
    // A linear congruential generator on unsigned arithmetic, which wraps by definition, so each
    // run gets the same data.
    s = s * 1103515245u + 12345u;
    // One stretch of 300 bytes in seven is pseudo-random and hard to compress; the others repeat
    // with period 251 and give long matches. Bits 16 to 23 are used because the low bits of such a
    // generator repeat quickly.
    data[i] = static_cast<uint8_t>((i / 300) % 7 == 0 ? (s >> 16) : i % 251);
  }
  for (int level : {0, 1, 6, 9}) {
    const Bytes z = Zlib(data, level);
    for (size_t piece : {size_t{0}, size_t{1}, size_t{13}, size_t{4096}}) {
      // One-byte pieces run at level 6 only; at level 0 the stored data alone would mean over
      // 200000 messages.
      if (piece == 1 && level != 6) continue;
      RunResult r;
      const LineList got = Inflate(z, piece, &r);
      ASSERT_FALSE(got.empty());
      // The loop stops before the last unit, which may be shorter.
      for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i].size(), 4096u) << "level " << level << " unit " << i;
      EXPECT_EQ(Joined({got, {}}), data) << "level " << level << " piece " << piece;
      EXPECT_EQ(r.dataError, 0);
    }
  }
}

TEST(Inflate, OverlappingMatchesAndAFinalStoredBlock) {
  Bytes data;
  // A period of 3 lets deflate use matches longer than their distance. Such a copy reads bytes it
  // has just written, so it must go byte by byte from the front; a block copy would give wrong
  // data.
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<uint8_t>("abc"[i % 3]));
  // A run of one value goes further: a match at distance 1 repeats a single byte.
  data.insert(data.end(), 777, 'z');
  Sink sink;
  sink.messages = Inflate(Zlib(data, 9), 0);
  EXPECT_EQ(Joined(sink), data);
  /* Level 0: stored blocks only, the last one final. */
  const Bytes small(1000, 0x42);
  sink.messages = Inflate(Zlib(small, 0), 0);
  EXPECT_EQ(Joined(sink), small);
  /* A fixed-code block made by hand: 78 01, then "a" and a match of length
   * 3 at distance 1 (overlapping), then the end of block. */
  z_stream zs{};
  // Z_FIXED keeps deflate from sending dynamic code tables, so the fixed codes get tested. Window
  // bits of 15, a positive number, ask for the zlib header and trailer around the data.
  deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_FIXED);
  Bytes in = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  Bytes out(64);
  zs.next_in = in.data();
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // One call with Z_FINISH is enough because 64 bytes easily hold ten compressed ones;
  // Z_STREAM_END confirms that the stream is complete.
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // total_out must be read before deflateEnd releases the stream's state.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  sink.messages = Inflate(out, 1);
  EXPECT_EQ(Joined(sink), in);
}

/* Bits least significant first, as deflate packs them. */
class BitWriter {
 public:
  // Writes the low n bits of v, so put(2, 2) appends 0 and then 1. This is the order for deflate's
  // number fields. Huffman codes are packed from their most significant bit, so one longer than a
  // bit would have to be passed reversed; the codes used below are one bit long.
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
  }
  Bytes bytes() const { return out_; }

 private:
  void bit(uint32_t b) {
    // used_ is the number of bits taken in the last byte. At 0 there is no open byte, so a new
    // zero byte is added for the bits to be or'ed into.
    if (used_ == 0) out_.push_back(0);
    out_.back() |= static_cast<uint8_t>(b << used_);
    used_ = (used_ + 1) & 7;
  }
  Bytes out_;
  int used_ = 0;
};

TEST(Inflate, DamagedCodeLengthListsAreDataErrors) {
  /* A dynamic block whose code-length code has symbols 0 and 18 (one bit
   * each); two runs of 138 zeros pass the 258 lengths of the list. */
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int>> fields;
  };
  // The fields are: final flag 1, block type 2 (dynamic), counts of 257 literal/length codes, 1
  // distance code and 4 code-length codes, then three bits for each of symbols 16, 17, 18 and 0.
  // With two one-bit codes the lower symbol gets code 0. So {1, 1} is symbol 18 in the first case,
  // and {127, 7} repeats 11 + 127 = 138 zeros; twice that is 276, past 258. In the second case {1,
  // 1} is symbol 16.
  const Case cases[] = {
      {"zeros past the list", {{1, 1}, {2, 2}, {0, 5}, {0, 5}, {0, 4}, {0, 3}, {0, 3}, {1, 3}, {1, 3},
                               {1, 1}, {127, 7}, {1, 1}, {127, 7}}},
      /* Symbols 16 and 0 (order 16, 17, 18, 0): a repeat with nothing before it. */
      {"repeat before any length", {{1, 1}, {2, 2}, {0, 5}, {0, 5}, {0, 4}, {1, 3}, {0, 3}, {0, 3}, {1, 3},
                                    {1, 1}, {3, 2}}},
  };
  for (const Case& c : cases) {
    BitWriter w;
    // The two bytes form a valid zlib header: 0x789C is 30876, a multiple of 31. The error must
    // therefore come from the block itself.
    w.put(0x78, 8);
    w.put(0x9C, 8);
    for (auto [v, n] : c.fields) w.put(v, n);
    // Zero bits after the fault give the decoder enough input to reach it, so that it doesn't just
    // wait for more data.
    w.put(0, 32);
    RunResult r;
    const LineList got = Inflate(w.bytes(), 1, &r);
    EXPECT_TRUE(got.empty()) << c.what;
    EXPECT_EQ(r.dataError, 1) << c.what;
  }
  /* Random damage ends in bounded time and never reads or writes outside. */
  const Bytes good = Zlib(Bytes(50000, 9), 6);
  for (int i = 0; i < 200; ++i) {
    Bytes bad = good;
    // The position starts at 2, leaving the zlib header intact so that the damage reaches the
    // inflater proper. The value xor'ed in runs from 1 to 200 and is never 0, so each round really
    // changes a byte.
    bad[2 + (i * 7919) % (bad.size() - 2)] ^= static_cast<uint8_t>(1 + i);
    // The output isn't compared, since a damaged stream may still decode to something; what counts
    // is that the call returns.
    Inflate(bad, 0);
  }
}

/* ---- filters ---- */

TEST(PngFilters, FirstLineUsesZerosAbove) {
  /* Two lines of 2 pixels of 3 bytes; filter 2, 3 and 4 on the first line
   * see zeros above, and filter 4 on the second line checks Paeth. */
  const Bytes line1 = {10, 20, 30, 200, 100, 50};
  const Bytes line2 = {11, 19, 33, 199, 255, 0};
  for (int type : {1, 2, 3, 4}) {
    Bytes raw;
    // Applies the PNG filter that the stage must undo: each byte is replaced by its difference
    // from a prediction, behind a leading type byte. a is the byte one pixel (3 bytes) to the
    // left, b the one above and c the one above a; those outside the image count as 0.
    auto filter = [&](const Bytes& cur, const Bytes& prev) {
      raw.push_back(static_cast<uint8_t>(type));
      for (size_t i = 0; i < cur.size(); ++i) {
        const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
        int pred = 0;
        if (type == 1) pred = a;
        if (type == 2) pred = b;
        if (type == 3) pred = (a + b) / 2;
        if (type == 4) {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Ties must go to a, then b, then c, as PNG lays down; another order would predict
          // differently from the decoder. For byte 3 of line2, a = 11, b = 200 and c = 10, so p =
          // 201 with distances 190, 1 and 191, and b is chosen.
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The difference is kept modulo 256: 199 - 200 is stored as 255, and adding 200 back gives
        // 199.
        raw.push_back(static_cast<uint8_t>(cur[i] - pred));
      }
    };
    filter(line1, Bytes(6, 0));
    // The line above is passed unfiltered, because the decoder too predicts from lines it has
    // already restored.
    filter(line2, line1);
    for (size_t piece : {size_t{0}, size_t{1}, size_t{5}}) {
      Source src = Chunks(raw, piece);
      Sink sink;
      RunPipe(src, sink, [](PipeLine* p) { return TRL_OpenFilterLine(p, 2, 2, 24, 0); });
      EXPECT_EQ(sink.messages, (LineList{line1, line2})) << "filter " << type << " piece " << piece;
    }
  }
  PipeLine* pipe = ICL_OpenPipeLine();
  // No PNG pixel takes 12 bits, and 64001 columns are refused as well. Both opens must answer -1
  // and leave a pipe that can be closed.
  EXPECT_EQ(TRL_OpenFilterLine(pipe, 1, 10, 12, 0), -1);
  EXPECT_EQ(TRL_OpenFilterLine(pipe, 1, 64001, 8, 0), -1);
  ICL_ClosePipeLine(pipe);
}

/* ---- files of pnmtopng ---- */

constexpr int kAdam7[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                              {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

/* Sample k of a line of `depth`-bit samples. */
uint32_t SampleAt(const Bytes& line, size_t k, int depth) {
  // PNG stores 16-bit samples with the high byte first.
  if (depth == 16) return (uint32_t{line[2 * k]} << 8) | line[2 * k + 1];
  if (depth == 8) return line[k];
  const size_t bit = k * depth;
  // Packed samples fill a byte from its high end. For depth 2 and k = 5, bit is 10, so the sample
  // lies in byte 1 and is shifted down by 8 - 2 - 2 = 4 before the mask 3.
  return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

/* The image's samples (row, column, channel) from decoded lines, the
 * passes put back in place when interlaced. */
std::vector<uint32_t> Samples(const LineList& lines, const PngFile& f, bool* ok) {
  // Lines must be in the order of the file: top to bottom, or pass by pass when interlaced. If
  // some are missing, ok becomes false and their samples stay 0.
  const int n = f.samples();
  std::vector<uint32_t> img(size_t(f.width) * f.height * n);
  size_t li = 0;
  *ok = true;
  // k counts pixels within the line and x columns of the image. In pass 2, where x0 is 4 and step
  // 8, the line's second pixel belongs to column 12.
  auto place = [&](const Bytes& line, uint32_t y, uint32_t x0, uint32_t step) {
    for (uint32_t x = x0, k = 0; x < f.width; x += step, ++k)
      for (int c = 0; c < n; ++c) img[(size_t(y) * f.width + x) * n + c] = SampleAt(line, size_t(k) * n + c, f.depth);
  };
  if (f.interlace == 0) {
    if (lines.size() < f.height) *ok = false;
    for (uint32_t y = 0; y < f.height && y < lines.size(); ++y) place(lines[y], y, 0, 1);
    return img;
  }
  for (const auto& a : kAdam7) {
    // The table gives first column, column step, first row and row step of each pass. A pass
    // without columns has no lines in the file, so none may be taken for it: at width 1 passes 2,
    // 4 and 6 drop out. Passes without rows drop out through the loop condition below.
    if (f.width <= uint32_t(a[0])) continue;
    for (uint32_t y = a[2]; y < f.height; y += a[3]) {
      if (li >= lines.size()) {
        *ok = false;
        return img;
      }
      place(lines[li++], y, a[0], a[1]);
    }
  }
  return img;
}

/* Compares with pngtopnm's image (16-bit samples by their high byte,
 * palette indices through PLTE, alpha left out). */
int Mismatches(const std::vector<uint32_t>& img, const PngFile& f, const pnmtest::Pnm& want) {
  // Counts differing channels, not pixels, so one wrong pixel can add up to 3.
  int bad = 0;
  const int n = f.samples();
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint32_t* px = &img[(size_t(y) * f.width + x) * n];
      uint32_t rgb[3];
      if (f.colourType == 3) {
        // An index beyond the palette compares as 0 rather than reading outside it.
        for (int c = 0; c < 3; ++c) rgb[c] = 3 * px[0] + c < f.palette.size() ? f.palette[3 * px[0] + c] : 0;
      } else if (f.colourType == 0 || f.colourType == 4) {
        // A grey sample stands for all three channels, so that one comparison serves grey and
        // colour references alike.
        rgb[0] = rgb[1] = rgb[2] = px[0];
      } else {
        for (int c = 0; c < 3; ++c) rgb[c] = px[c];
      }
      for (int c = 0; c < 3; ++c) {
        uint32_t w = want.at(static_cast<int>(x), static_cast<int>(y), want.channels == 3 ? c : 0);
        uint32_t g = rgb[c];
        if (f.depth == 16) {
          w >>= 8;
          g >>= 8;
        }
        if (w != g) ++bad;
      }
    }
  return bad;
}

class PngFiles : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"pnmtopng", "pngtopnm", "pgmramp", "ppmrainbow", "pnmdepth", "pnmquant", "pnmgamma", "pgmtopbm"})
      if (!tarvex::test::haveTool(tool)) TARVEX_SKIP_MISSING(tool);
    ASSERT_TRUE(dir_.ok());
  }
  // Runs a tool with its standard output going to a file in the test's directory and answers that
  // path, so calls can be nested as inputs of others. A failing tool marks the test failed but
  // doesn't stop it. Using a name again overwrites the file, as Check does with want.pnm.
  std::string Make(const std::string& name, const std::vector<std::string>& argv, const std::string& in = "") {
    const std::string out = dir_.File(name);
    tarvex::test::ToolRun how;
    how.stdoutPath = out;
    how.stdinPath = in;
    EXPECT_EQ(tarvex::test::runTool(argv, how).status, 0) << name;
    return out;
  }
  /* Checks one PNG file in several cuttings; answers the colour type and
   * depth seen. */
  std::string Check(const std::string& png) {
    const Bytes d = ReadFile(png);
    const PngFile f = ParsePng(d);
    EXPECT_GT(f.firstIdat, 0u) << png;
    const pnmtest::Pnm want = pnmtest::ParsePnm(tarvex::test::readFile(Make("want.pnm", {"pngtopnm", png})));
    EXPECT_TRUE(want.ok()) << png;
    // The EXPECTs above don't end the function, so it leaves here before an unusable file or
    // reference is read.
    if (f.firstIdat == 0 || !want.ok()) return "";
    const Bytes from(d.begin() + f.firstIdat, d.end());
    for (size_t piece : {size_t{0}, size_t{1}, size_t{1000}}) {
      // Feeding single bytes is limited to data of at most 20000 bytes to bound the number of
      // messages.
      if (piece == 1 && from.size() > 20000) continue;
      RunResult r;
      const LineList lines = ReadLines(from, piece, f, &r);
      bool ok = false;
      const std::vector<uint32_t> img = Samples(lines, f, &ok);
      EXPECT_TRUE(ok) << png << " piece " << piece << ": " << lines.size() << " lines";
      EXPECT_EQ(r.dataError, 0) << png;
      // Samples are compared only when all lines came; otherwise the gaps would be counted as
      // mismatches on top of the failure already reported.
      if (ok) { EXPECT_EQ(Mismatches(img, f, want), 0) << png << " piece " << piece; }
    }
    // The label has the form colour type/depth with an i for interlaced, such as 2/8 or 3/4i; the
    // caller gathers these to see which kinds were covered.
    return std::to_string(f.colourType) + "/" + std::to_string(f.depth) + (f.interlace ? "i" : "");
  }
  TempDir dir_;
};

TEST_F(PngFiles, EveryColourTypeAndDepthEqualsPngtopnm) {
  const std::string grey = Make("grey.pgm", {"pgmramp", "-diagonal", "157", "93"});
  const std::string rgb = Make("rgb.ppm", {"ppmrainbow", "-width=131", "-height=77", "red", "green", "blue", "white"});
  // An alpha mask must have the size of its image: 131 x 77 for the colour pictures and 157 x 93
  // for the grey ones.
  const std::string rgbAlpha = Make("alpha.pgm", {"pgmramp", "-lr", "131", "77"});
  const std::string greyAlpha = Make("galpha.pgm", {"pgmramp", "-tb", "157", "93"});
  // The names steer the options below: the first letter tells grey, colour or palette, and a 16 in
  // the name asks for a 16-bit alpha mask.
  std::map<std::string, std::string> inputs = {
      {"g1.pnm", Make("g1.pnm", {"pgmtopbm", grey})},
      {"g2.pnm", Make("g2.pnm", {"pnmdepth", "3", grey})},
      {"g4.pnm", Make("g4.pnm", {"pnmdepth", "15", grey})},
      {"g8.pnm", grey},
      {"g16.pnm", Make("g16.pnm", {"pgmramp", "-maxval", "65535", "-diagonal", "157", "93"})},
      {"c8.pnm", rgb},
      {"c16.pnm", Make("c16.pnm", {"pnmgamma", "1.3"}, Make("c16d.pnm", {"pnmdepth", "65535", rgb}))},
      {"p2.pnm", Make("p2.pnm", {"pnmquant", "4", rgb})},
      {"p4.pnm", Make("p4.pnm", {"pnmquant", "16", rgb})},
      {"p8.pnm", Make("p8.pnm", {"pnmquant", "200", rgb})},
  };
  std::set<std::string> seen;
  int n = 0;
  for (const auto& [name, file] : inputs)
    for (const bool interlace : {false, true})
      for (const bool alpha : {false, true}) {
        // PNG has alpha channels only with samples of 8 or 16 bits, so greys of lower depth and
        // palette pictures are left out.
        if (alpha && (name[0] == 'p' || name == "g1.pnm" || name == "g2.pnm" || name == "g4.pnm")) continue;
        std::vector<std::string> argv = {"pnmtopng"};
        if (interlace) argv.push_back("-interlace");
        // Without -force, pnmtopng may turn a picture with few colours into a palette file, and
        // the RGB types wouldn't be tested.
        if (name[0] == 'c') argv.push_back("-force");
        if (alpha) {
          const std::string mask = name[0] == 'c' ? rgbAlpha : greyAlpha;
          argv.push_back("-alpha=" + (name.find("16") != std::string::npos
                                          ? Make("a16.pgm", {"pgmramp", "-maxval", "65535", "-tb",
                                                             name[0] == 'c' ? "131" : "157",
                                                             name[0] == 'c' ? "77" : "93"})
                                          : mask));
        }
        argv.push_back(file);
        // n gives each file a name of its own, and the set keeps the kind that pnmtopng actually
        // wrote.
        seen.insert(Check(Make("f" + std::to_string(n++) + ".png", argv)));
      }
  // The tool chooses colour type and depth itself, so this makes sure that the wanted kinds really
  // occurred and none went untested unnoticed.
  for (const char* kind : {"0/1", "0/2", "0/4", "0/8", "0/16", "2/8", "2/16", "3/2", "3/4", "3/8", "4/8", "4/16",
                           "6/8", "6/16", "0/8i", "2/16i", "3/4i", "6/8i"})
    EXPECT_TRUE(seen.count(kind) == 1) << "no file of colour type/depth " << kind;
}

TEST_F(PngFiles, EveryCompressionLevel) {
  const std::string rgb = Make("rgb.ppm", {"ppmrainbow", "-width=301", "-height=150", "red", "blue", "yellow"});
  for (int level = 0; level <= 9; ++level)
    for (const bool interlace : {false, true}) {
      std::vector<std::string> argv = {"pnmtopng", "-force", "-compression", std::to_string(level)};
      if (interlace) argv.push_back("-interlace");
      argv.push_back(rgb);
      Check(Make("l" + std::to_string(level) + (interlace ? "i" : "") + ".png", argv));
    }
}

TEST_F(PngFiles, OnePixelInterlacedHasPassOneOnly) {
  const std::string one = Make("one.pgm", {"pgmramp", "-lr", "1", "1"});
  const std::string png = Make("one.png", {"pnmtopng", "-interlace", one});
  EXPECT_EQ(Check(png).back(), 'i');
  const Bytes d = ReadFile(png);
  const PngFile f = ParsePng(d);
  const LineList lines = ReadLines(Bytes(d.begin() + f.firstIdat, d.end()), 0, f);
  // Passes 2, 4 and 6 start to the right of column 0 and passes 3, 5 and 7 below row 0, so a
  // single pixel leaves just the line of pass 1.
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(PngFiles, ChunksSplitAndSeveralInOneMessage) {
  const std::string rgb = Make("rgb.ppm", {"ppmrainbow", "-width=50", "-height=40", "red", "blue"});
  const Bytes d = ReadFile(Make("r.png", {"pnmtopng", "-force", rgb}));
  const PngFile f = ParsePng(d);
  // The lines from the file as written serve as the reference; only the cutting into chunks
  // changes below.
  const LineList want = ReadLines(Bytes(d.begin() + f.firstIdat, d.end()), 0, f);
  ASSERT_EQ(want.size(), 40u);
  /* The same data in IDAT chunks of 1 to 17 bytes, with empty IDAT chunks
   * between them, then IEND. */
  Bytes rechunked;
  // Appends a whole chunk: length with the high byte first, four letters of type, the data, and
  // four filler bytes in place of the CRC.
  auto chunk = [&](const char* type, const Bytes& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) rechunked.push_back(static_cast<uint8_t>(n >> s));
    rechunked.insert(rechunked.end(), type, type + 4);
    rechunked.insert(rechunked.end(), data.begin(), data.end());
    for (int i = 0; i < 4; ++i) rechunked.push_back(0xCC);  /* CRCs are not checked */
  };
  for (size_t at = 0, k = 0; at < f.idat.size(); ++k) {
    // Sizes go 1, 2, up to 17 and start again, with the last chunk cut to what is left. Block
    // headers and codes of the zlib stream thus get split between chunks.
    const size_t n = std::min(f.idat.size() - at, 1 + k % 17);
    chunk("IDAT", Bytes(f.idat.begin() + at, f.idat.begin() + at + n));
    // An empty chunk follows chunks 0, 5, 10 and so on; it carries no data and must not be taken
    // for the end.
    if (k % 5 == 0) chunk("IDAT", {});
    at += n;
  }
  chunk("IEND", {});
  // Pieces of 1 and 3 bytes split the length and type fields themselves, while 64 can put several
  // small chunks into one message.
  for (size_t piece : {size_t{0}, size_t{1}, size_t{3}, size_t{64}}) {
    EXPECT_EQ(ReadLines(rechunked, piece, f), want) << "piece " << piece;
  }
}

/* The interlaced source reads the file through a stream, band by band,
 * and gives the lines in image order. */
LineList ReadInterlaced(const std::string& path, const PngFile& f, uint32_t readSize, uint32_t scale = 0) {
  FileSpec spec{};
  Stream* stream = nullptr;
  EXPECT_EQ(flr_PathToFileSpec(path.c_str(), &spec), 0);
  EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &stream), 0);
  // A null stream ends the helper with no lines, which the callers notice by their checks on the
  // line count.
  if (stream == nullptr) return {};
  // The source gets the stream and no offset, so the stream has to stand at the first IDAT chunk
  // before the pipe is opened.
  FLR_Seek(stream, static_cast<int32_t>(f.firstIdat), FLR_SEEK_SET);
  Sink sink;
  PipeLine* pipe = ICL_OpenPipeLine();
  EXPECT_EQ(TRL_OpenLZ77InterlacedRead(pipe, stream, readSize, f.height, static_cast<uint16_t>(f.width),
                                       static_cast<uint16_t>(f.bits()), scale, 0), 0);
  ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  // The pipe was opened on the stream, so it is closed first and the stream after it.
  ICL_ClosePipeLine(pipe);
  FLR_Close(stream);
  return sink.messages;
}

TEST_F(PngFiles, InterlacedSourceGivesImageOrderBandByBand) {
  struct Case {
    const char* name;
    int width, height;
  };
  /* 2000 x 1001 RGB: even rows of 6000 bytes, 174 to a band of 1048576
   * bytes, so three passes over the file; the others fit in one band. */
  for (const Case& c : {Case{"big", 2000, 1001}, Case{"odd", 13, 7}, Case{"row", 9, 1}, Case{"one", 1, 1},
                        Case{"col", 1, 6}}) {
    /* ppmrainbow wants two columns at least; one column is flat. */
    const std::string w = std::to_string(c.width), h = std::to_string(c.height);
    const std::string rgb =
        c.width > 1 ? Make(std::string(c.name) + ".ppm", {"ppmrainbow", "-width=" + w, "-height=" + h, "red", "blue"})
                    : Make(std::string(c.name) + ".ppm", {"ppmmake", "rgb:10/80/f0", w, h});
    const std::string png = Make(std::string(c.name) + ".png", {"pnmtopng", "-force", "-interlace", rgb});
    const Bytes d = ReadFile(png);
    const PngFile f = ParsePng(d);
    ASSERT_EQ(f.interlace, 1);
    const LineList got = ReadInterlaced(png, f, static_cast<uint32_t>(d.size() - f.firstIdat));
    // This must stop the test on a wrong count, since got[y] is indexed for every row below.
    ASSERT_EQ(got.size(), f.height) << c.name;
    const pnmtest::Pnm want = pnmtest::ParsePnm(tarvex::test::readFile(Make("want.pnm", {"pngtopnm", png})));
    ASSERT_TRUE(want.ok());
    int bad = 0;
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x)
        for (int ch = 0; ch < 3; ++ch)
          if (got[y][3 * x + ch] != want.at(static_cast<int>(x), static_cast<int>(y), ch)) ++bad;
    EXPECT_EQ(bad, 0) << c.name;
  }
}

/* An interlaced file of three bands (174 even rows each) cut inside pass 7,
 * the last quarter of its data gone: the source ends where the data end,
 * every line it sent equal to the whole file's. */
TEST_F(PngFiles, InterlacedSourceStopsWhereTheDataEnd) {
  const std::string rgb = Make("big.ppm", {"ppmrainbow", "-width=2000", "-height=1001", "red", "blue"});
  const std::string png = Make("big.png", {"pnmtopng", "-force", "-interlace", rgb});
  const Bytes d = ReadFile(png);
  const PngFile f = ParsePng(d);
  ASSERT_EQ(f.interlace, 1);
  const std::string cut = dir_.File("cut.png");
  // Keeps everything before the first IDAT chunk and three quarters of the rest. Pass 7 holds the
  // odd rows, about half of the pixels, and comes last, so the even rows are complete while later
  // odd ones are missing.
  const size_t keep = f.firstIdat + (d.size() - f.firstIdat) * 3 / 4;
  tarvex::test::writeFile(cut, std::string(d.begin(), d.begin() + static_cast<long>(keep)));
  const LineList got = ReadInterlaced(cut, f, static_cast<uint32_t>(keep - f.firstIdat));
  // Some lines must come out, but not all: an empty result would mean that the source gave up at
  // once, a full one that it made up rows it had no data for.
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), static_cast<size_t>(f.height));
  const pnmtest::Pnm want = pnmtest::ParsePnm(tarvex::test::readFile(Make("want.pnm", {"pngtopnm", png})));
  ASSERT_TRUE(want.ok());
  int bad = 0;
  for (uint32_t y = 0; y < got.size() && y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x)
      for (int ch = 0; ch < 3; ++ch)
        if (got[y][3 * x + ch] != want.at(static_cast<int>(x), static_cast<int>(y), ch)) ++bad;
  EXPECT_EQ(bad, 0);
}

/* Interlaced files of 1, 2 and 4 bits a pixel come out one byte a pixel:
 * grey levels spread over 0..255, palette pixels as their indices. The
 * 3001 x 701 bilevel image takes two bands (350 even rows of 3001 bytes). */
TEST_F(PngFiles, InterlacedSourceWidensPackedPixels) {
  const std::string grey = Make("grey.pgm", {"pgmramp", "-diagonal", "157", "93"});
  const std::string rgb = Make("rgb.ppm", {"ppmrainbow", "-width=157", "-height=93", "red", "green", "blue"});
  const std::string wide = Make("wide.pgm", {"pgmramp", "-diagonal", "3001", "701"});
  struct Case {
    const char* name;
    std::vector<std::string> make;  /* the netpbm image, from grey, rgb or wide */
    int colourType, depth;
  };
  // The wide image has 351 even rows, 0 to 700. At one byte a pixel they take 1053351 bytes, more
  // than the 1048576 of one band, although the packed rows in the file are far smaller.
  const std::vector<Case> cases = {
      {"g1", {"pgmtopbm", grey}, 0, 1},          {"g2", {"pnmdepth", "3", grey}, 0, 2},
      {"g4", {"pnmdepth", "15", grey}, 0, 4},    {"p1", {"pnmquant", "2", rgb}, 3, 1},
      {"p2", {"pnmquant", "4", rgb}, 3, 2},      {"p4", {"pnmquant", "16", rgb}, 3, 4},
      {"w1", {"pgmtopbm", wide}, 0, 1},
  };
  for (const Case& c : cases) {
    const std::string pnm = Make(std::string(c.name) + ".pnm", c.make);
    const std::string png = Make(std::string(c.name) + ".png", {"pnmtopng", "-interlace", pnm});
    const Bytes d = ReadFile(png);
    const PngFile f = ParsePng(d);
    ASSERT_EQ(f.interlace, 1) << c.name;
    ASSERT_EQ(f.colourType, c.colourType) << c.name;
    ASSERT_EQ(f.depth, c.depth) << c.name;
    const bool grey = c.colourType == 0;
    // The scale argument is 1 for grey, to spread the levels, and 0 for palette files, whose
    // indices would point at other entries if scaled.
    const LineList got = ReadInterlaced(png, f, static_cast<uint32_t>(d.size() - f.firstIdat), grey ? 1 : 0);
    ASSERT_EQ(got.size(), f.height) << c.name;
    const pnmtest::Pnm want = pnmtest::ParsePnm(tarvex::test::readFile(Make("want.pnm", {"pngtopnm", png})));
    ASSERT_TRUE(want.ok()) << c.name;
    int bad = 0;
    for (uint32_t y = 0; y < f.height; ++y) {
      // A row may be longer than the width but not shorter, as the loop reads one byte for each
      // pixel.
      ASSERT_GE(got[y].size(), f.width) << c.name << " row " << y;
      for (uint32_t x = 0; x < f.width; ++x) {
        const uint32_t v = got[y][x];
        for (int ch = 0; ch < want.channels; ++ch) {
          const uint32_t w = want.at(static_cast<int>(x), static_cast<int>(y), ch);
          // A grey byte is brought back to the reference's range: 170 with maxval 3 gives 170 * 3
          // / 255 = 2. A palette index is looked up, and one past the palette becomes 256, which
          // no 8-bit sample equals, so it counts as wrong.
          const uint32_t g = grey ? v * want.maxval / 255
                                  : (3 * v + ch < f.palette.size() ? f.palette[3 * v + ch] : 256u);
          // The division above rounds down, so 171 would also pass as level 2. Scaling the other
          // way, 2 * 255 / 3 = 170, demands the exact byte.
          if (g != w || (grey && v != w * 255 / want.maxval)) ++bad;
        }
      }
    }
    EXPECT_EQ(bad, 0) << c.name;
  }
}

}  // namespace

/* ImageMagick's interlaced colour files end their one IDAT chunk with the
 * inflater still holding the last lines (of pass 7) when the chunk's bytes
 * have all been taken: those lines come out too, the image whole and equal
 * to pngtopnm's. Made with: convert -size 200x150 gradient:red-blue ...
 * -interlace PNG PNG24:x.png (and PNG48:). */
TEST_F(PngFiles, InterlacedSourceGivesTheLinesHeldAtTheEndOfTheData) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  struct Case {
    const char* name;
    const char* type;
    int depth;
  };
  // The PNG24: and PNG48: prefixes make ImageMagick write RGB with 8 or 16 bits a sample, where it
  // might otherwise choose a palette or another depth.
  for (const Case& c : {Case{"rgb8", "PNG24:", 8}, Case{"rgb16", "PNG48:", 16}}) {
    SCOPED_TRACE(c.name);
    const std::string png = dir_.File(std::string(c.name) + ".png");
    ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "200x150", "gradient:red-blue", "-fill", "green",
                                     "-draw", "rectangle 20,20 80,60", "-fill", "yellow", "-draw",
                                     "circle 140,90 170,110", "-alpha", "off", "-depth", std::to_string(c.depth),
                                     "-interlace", "PNG", std::string(c.type) + png})
                  .status,
              0);
    const Bytes d = ReadFile(png);
    const PngFile f = ParsePng(d);
    ASSERT_EQ(f.interlace, 1);
    ASSERT_EQ(f.colourType, 2);
    const LineList got = ReadInterlaced(png, f, 0);
    // Lines still held when the data run out would show here as a count below 150.
    ASSERT_EQ(got.size(), f.height);
    const pnmtest::Pnm want = pnmtest::ParsePnm(tarvex::test::readFile(Make("want.pnm", {"pngtopnm", png})));
    ASSERT_TRUE(want.ok());
    const uint32_t bytes = static_cast<uint32_t>(c.depth / 8);
    int bad = 0;
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x)
        for (uint32_t ch = 0; ch < 3; ++ch) {
          // Samples are stored high byte first, so the first byte of each is its high one. At
          // depth 16, pixel 2 and channel 1 give (6 + 1) * 2 = byte 14.
          const uint32_t high = got[y][(3 * x + ch) * bytes];
          // The reference is shifted by 8 for 16-bit samples and by 0 for 8-bit ones, so both
          // sides are compared by their top 8 bits.
          if (high != want.at(static_cast<int>(x), static_cast<int>(y), static_cast<int>(ch)) >> (c.depth - 8)) ++bad;
        }
    EXPECT_EQ(bad, 0);
  }
}
