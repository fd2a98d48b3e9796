// JPEG stages against libjpeg-turbo (the peer, found at configure time):
// decoding of a 6000 x 4000 colour image coded with luma sampled 2x1 and 2x2
// (libjpeg-turbo codes the files; both decoders use the accurate integer
// inverse DCT and no smoothing of the chroma, and deliver R, G, B), and
// coding of the same image from the same interleaved R, G, B lines (ours
// splits them into planes inside the timed loop, as a save does;
// libjpeg-turbo at quality 50, whose tables are ours, with the same 2x1
// sampling).
// The coding also reports both sides' entropy-coded bytes ("coded_bytes",
// "peer_coded_bytes") and their ratio ("size_ratio"), and prints them; a
// ratio more than 2 % from 1 fails the case and the program (status 1).
// Run once more with JSIMD_FORCENONE=1 for the peer without its SIMD code.
// Every case also reports its first decoding or coding in a fresh process
// of its own ("first_ms": the program runs itself with --first=NAME; the
// picture and the files are made untimed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

#ifdef TARVEX_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// How far our coded size may be from libjpeg-turbo's at the same tables.
constexpr double kSizeTolerance = 0.02;
constexpr uint32_t kPiece = 65536;  // bytes a data message of the file source

// A photograph-like picture: smooth ramps, soft circles, edges and a little
// noise, interleaved R, G, B.
const Bytes& picture() {
  static const Bytes image = [] {
    Bytes b(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t s = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        s = s * 1664525u + 1013904223u;
        const int noise = static_cast<int>((s >> 24) & 15) - 8;
        const int cx = x % 800 - 400, cy = y % 800 - 400;
        const bool disc = cx * cx + cy * cy < 250 * 250;
        uint8_t* p = &b[(static_cast<size_t>(y) * kWidth + x) * 3];
        const int r = (x * 255 / kWidth) + (disc ? 60 : 0) + noise;
        const int g = (y * 255 / kHeight) - (disc ? 40 : 0) + noise;
        const int bl = ((x / 37 + y / 53) % 2 != 0 ? 180 : 90) + noise;
        p[0] = static_cast<uint8_t>(std::min(255, std::max(0, r)));
        p[1] = static_cast<uint8_t>(std::min(255, std::max(0, g)));
        p[2] = static_cast<uint8_t>(std::min(255, std::max(0, bl)));
      }
    return b;
  }();
  return image;
}

// The three planes of one line of the picture.
struct Planes {
  std::vector<Bytes> rows;  // per line: R plane, G plane, B plane, one after the other
};

#ifdef TARVEX_HAVE_LIBJPEG
Bytes peerEncode(int h1, int v1, int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.comp_info[0].h_samp_factor = h1;
  c.comp_info[0].v_samp_factor = v1;
  c.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&c, TRUE);
  const Bytes& im = picture();
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&im[static_cast<size_t>(c.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes file(out, out + size);
  free(out);
  return file;
}

uint64_t peerDecode(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  Bytes row(static_cast<size_t>(d.output_width) * 3);
  uint64_t sum = 0;
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    sum += row[0];
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return sum;
}
#endif

// The file's header read by the JFIF reader: the parameter block and where
// the coded data start.
struct Parsed {
  Bytes parms;
  uint32_t dataStart = 0;
};

Parsed parse(const Bytes& file) {
  static const bool opened = [] {
    MSG_Login("", 0);
    return HEL_OpenHeaderLib() == 0;
  }();
  Parsed p;
  if (!opened) return p;
  Stream* s = nullptr;
  if (FLR_OpenMemory(file.data(), FLR_MODE_READ, static_cast<uint32_t>(file.size()), &s) != 0) return p;
  RastHeaderObject* h = HEL_AllocateHeader();
  if (HEL_ReadHeader(h, s) == 0) {
    const RastHeaderInfo* i = HEL_QueryUsefulInfo(h);
    const auto* b = static_cast<const uint8_t*>(i->bandData);
    p.parms.assign(b, b + TARVEX_JPEG_PARMS_SIZE);
    p.dataStart = i->stripOffsets[0];
  }
  HEL_FreeHeader(h);
  FLR_Close(s);
  return p;
}

struct Feed {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int feedStage(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<Feed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->at >= f->size) return ICL_FINISHED;
  const size_t n = std::min<size_t>(kPiece, f->size - f->at);
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(f->data + f->at);
  out->length = static_cast<uint32_t>(n);
  f->at += n;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int countStage(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  TransBuffer* in = ICL_GetNextInBuf(pipe);
  if (in != nullptr && in->length > 0) *static_cast<uint64_t*>(context) += in->data[0] + in->length;
  return 0;
}

uint64_t ourDecode(const Bytes& file, const Parsed& p) {
  JpegFrameInfo f{};
  const uint8_t* fi = p.parms.data() + TRL_JPEG_FRAME_OFFSET;
  auto u16 = [](const uint8_t* q) { return static_cast<uint16_t>(q[0] | (q[1] << 8)); };
  f.components = fi[0];
  f.width = u16(fi + 1);
  f.height = u16(fi + 3);
  f.h1 = u16(fi + 5);
  f.v1 = u16(fi + 7);
  f.h2 = u16(fi + 9);
  f.v2 = u16(fi + 11);
  f.h3 = u16(fi + 13);
  f.v3 = u16(fi + 15);
  Feed feed{file.data() + p.dataStart, file.size() - p.dataStart, 0};
  uint64_t sum = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, feedStage, &feed, 0, ICL_KIND_SOURCE);
  int r = TRL_OpenHuffmantoDCT(pipe, p.parms.data());
  r |= TRL_OpenDCTtoSample(pipe, f);
  r |= TRL_OpenYUVBlocksToBitPlanes(pipe, f);
  ICL_AddTransToPipe(pipe, countStage, &sum, 0, ICL_KIND_SINK);
  if (r == 0) ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return sum;
}

struct LineFeed {
  size_t next = 0;
};

// The picture's interleaved lines, one message a line.
int lineFeedStage(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<LineFeed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->next >= static_cast<size_t>(kHeight)) return ICL_FINISHED;
  const Bytes& im = picture();
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(im.data() + f->next * kWidth * 3);
  out->length = kWidth * 3;
  ++f->next;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Adds up the bytes the coder hands on.
int sizeStage(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    *static_cast<uint64_t*>(context) += in->length;
  return 0;
}

// Codes the picture: the entropy-coded bytes with the end marker.
uint64_t ourEncode() {
  LineFeed feed;
  uint64_t size = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, lineFeedStage, &feed, 0, ICL_KIND_SOURCE);
  int r = TRL_OpenRGBtoBitPlanes(pipe, 24, kWidth, 0);
  r |= TRL_Open24BitPlaneToYUV(pipe, kWidth);
  r |= TRL_OpenYUVtoSample(pipe, kWidth, 0, 2, 1);
  r |= TRL_OpenSampletoDCT(pipe);
  r |= TRL_OpenDCTtoHuffman(pipe);
  ICL_AddTransToPipe(pipe, sizeStage, &size, 0, ICL_KIND_SINK);
  if (r == 0) ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return r == 0 ? size : 0;
}

// The bytes of a JPEG file after its scan header: the entropy-coded data
// and the end marker (0 when the file has no scan).
uint64_t scanBytes(const Bytes& file) {
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    if (marker == 0xDA) return at + 2 + length <= file.size() ? file.size() - (at + 2 + length) : 0;
    at += 2 + length;
  }
  return 0;
}

#ifdef TARVEX_HAVE_LIBJPEG
const Bytes& file(int v1) {
  static const Bytes f21 = peerEncode(2, 1, 75);
  static const Bytes f22 = peerEncode(2, 2, 75);
  return v1 == 1 ? f21 : f22;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first decoding or coding in a fresh process; the argument of the
// decoding cases is the vertical luma factor.
const bool kFirstCases = [] {
  auto factor = [](const std::vector<std::string>& args) { return args.empty() ? 1 : std::atoi(args[0].c_str()); };
  first_run::add("decode", [factor](const std::vector<std::string>& args) {
    const Bytes& f = file(factor(args));
    const Parsed p = parse(f);
    if (p.parms.empty()) return -1.0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ourDecode(f, p));
    return secondsSince(start);
  });
  first_run::add("decode_peer", [factor](const std::vector<std::string>& args) {
    const Bytes& f = file(factor(args));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(peerDecode(f));
    return secondsSince(start);
  });
  first_run::add("encode", [](const std::vector<std::string>&) {
    picture();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ourEncode());
    return secondsSince(start);
  });
  first_run::add("encode_peer", [](const std::vector<std::string>&) {
    picture();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(peerEncode(2, 1, 50).size());
    return secondsSince(start);
  });
  return true;
}();

void BM_Decode_Ours(benchmark::State& state) {
  const Bytes& f = file(static_cast<int>(state.range(0)));
  const Parsed p = parse(f);
  if (p.parms.empty()) {
    state.SkipWithError("header not read");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ourDecode(f, p));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["first_ms"] = 1000 * first_run::measure("decode", {std::to_string(state.range(0))});
}

void BM_Decode_LibjpegTurbo(benchmark::State& state) {
  const Bytes& f = file(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(peerDecode(f));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["first_ms"] = 1000 * first_run::measure("decode_peer", {std::to_string(state.range(0))});
}

void BM_Encode_Ours(benchmark::State& state) {
  picture();
  uint64_t size = 0;
  for (auto _ : state) benchmark::DoNotOptimize(size = ourEncode());
  if (size == 0) state.SkipWithError("the coder failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["first_ms"] = 1000 * first_run::measure("encode");
  // The same picture coded by the peer with the same tables and sampling.
  const uint64_t peerSize = scanBytes(peerEncode(2, 1, 50));
  state.counters["coded_bytes"] = static_cast<double>(size);
  state.counters["peer_coded_bytes"] = static_cast<double>(peerSize);
  const double ratio = peerSize > 0 ? static_cast<double>(size) / static_cast<double>(peerSize) : 0;
  state.counters["size_ratio"] = ratio;
  std::fprintf(stderr, "JPEG coded bytes: ours %llu, libjpeg-turbo %llu, ratio %.4f\n",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(peerSize), ratio);
  // Coding times compare like work only for files of the same size.
  if (std::fabs(ratio - 1) > kSizeTolerance) {
    std::fprintf(stderr, "JPEG coded sizes differ by more than %.0f %%: the coding times are not comparable\n",
                 100 * kSizeTolerance);
    first_run::unlikeWork() = true;
    state.SkipWithError("coded size not within 2 % of libjpeg-turbo's");
  }
}

void BM_Encode_LibjpegTurbo(benchmark::State& state) {
  picture();
  for (auto _ : state) benchmark::DoNotOptimize(peerEncode(2, 1, 50).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
  state.counters["first_ms"] = 1000 * first_run::measure("encode_peer");
}

// Argument: the vertical luma factor (1: 2x1, 2: 2x2).
BENCHMARK(BM_Decode_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_LibjpegTurbo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_LibjpegTurbo)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

TARVEX_BENCH_MAIN()
