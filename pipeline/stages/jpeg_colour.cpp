// The colour transforms of the JPEG stages, both ways with the JFIF
// equations: decoded MCU rows (Y, Cb, Cr) to R, G, B planes or interleaved
// lines, and palette or plane lines to the signed Y, Cb, Cr lines that the
// block cutter takes; and two variants no chain uses, rows of signed samples
// to B, G, R lines and planes to Y, Cb, Cr limited to -127..127.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"
#include "../engine/engine_internal.h"
#include "jpeg_colour.h"
#include "jpeg_tables.h"

namespace trl::jpeg {
bool supportedFrame(const JpegFrameInfo& f);
JpegFrameInfo effectiveFrame(JpegFrameInfo f);
}  // namespace trl::jpeg

namespace {

using namespace trl;
using namespace trl::jpeg;

constexpr uint32_t kMaxDecodeWidth = 21000;
constexpr uint32_t kMaxEncodeWidth = 64000;
constexpr ForwardColour kForward = makeForwardColour();

inline uint8_t limit(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ---- decoding: MCU rows to colour lines ----

struct ToColour {
  uint32_t components = 0;
  uint32_t width = 0;
  uint32_t v1 = 1;
  bool interleaved = false;
  std::vector<uint8_t> line;  // R, G, B planes one after the other, or R G B pixels
};

// One line of pixels from the luma row and the chroma rows (signed bytes,
// Cb - 128 and Cr - 128), by the JFIF equations in fixed point with 16
// fraction bits, rounded. Plain arithmetic per pixel, so that the compiler
// works on many pixels at once.
[[gnu::always_inline]] inline void convertLineBody(uint32_t width, const uint8_t* __restrict y,
                                                   const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                                                   uint8_t* __restrict red, uint8_t* __restrict green,
                                                   uint8_t* __restrict blue, uint32_t step) {
  constexpr int32_t kR = fix(1.40200), kB = fix(1.77200), kGb = fix(0.34414), kGr = fix(0.71414);
  for (uint32_t x = 0; x < width; ++x) {
    const int32_t luma = y[x];
    const int32_t b = static_cast<int8_t>(cb[x]), r = static_cast<int8_t>(cr[x]);
    red[x * step] = limit(luma + ((kR * r + kHalf) >> kScaleBits));
    green[x * step] = limit(luma + ((-kGb * b - kGr * r + kHalf) >> kScaleBits));
    blue[x * step] = limit(luma + ((kB * b + kHalf) >> kScaleBits));
  }
}

[[gnu::target("avx2")]] void convertLineAvx2(uint32_t width, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                            uint8_t* red, uint8_t* green, uint8_t* blue, uint32_t step) {
  if (step == 1)
    convertLineBody(width, y, cb, cr, red, green, blue, 1);
  else
    convertLineBody(width, y, cb, cr, red, green, blue, step);
}

void convertLinePlain(uint32_t width, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* red,
                      uint8_t* green, uint8_t* blue, uint32_t step) {
  if (step == 1)
    convertLineBody(width, y, cb, cr, red, green, blue, 1);
  else
    convertLineBody(width, y, cb, cr, red, green, blue, step);
}

using ConvertLine = void (*)(uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                             uint32_t);
const ConvertLine convertLineFn = __builtin_cpu_supports("avx2") ? convertLineAvx2 : convertLinePlain;

void convertLine(const ToColour& c, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* red,
                 uint8_t* green, uint8_t* blue, uint32_t step) {
  convertLineFn(c.width, y, cb, cr, red, green, blue, step);
}

// The component planes of one data message (an MCU row): their buffers and
// the width of their rows, which is the padded width of the planes that
// came; false when a plane is missing or shorter than its rows need.
bool takePlanes(PipeLine* pipe, uint32_t components, uint32_t v1, uint32_t width, TransBuffer* ins[3],
                uint32_t* stride) {
  ICL_ResetInput(pipe);
  for (uint32_t k = 0; k < components; ++k)
    if ((ins[k] = ICL_GetNextInBuf(pipe)) == nullptr) return false;
  *stride = ins[0]->length / (8 * v1);
  if (*stride < width) return false;
  for (uint32_t k = 1; k < components; ++k)
    if (ins[k]->length < static_cast<uint64_t>(*stride) * 8) return false;
  return true;
}

int toColourStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ToColour*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* ins[3] = {};
  uint32_t stride = 0;
  if (!takePlanes(pipe, c->components, c->v1, c->width, ins, &stride)) return ICL_ERROR;
  const uint32_t lines = 8 * c->v1;
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* y = ins[0]->data + static_cast<size_t>(l) * stride;
    ICL_ResetOutput(pipe);
    if (c->components == 1) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      if (out == nullptr || out->owns != 0) return ICL_ERROR;
      out->data = const_cast<uint8_t*>(y);
      out->length = out->capacity = c->width;
    } else {
      const size_t chromaRow = static_cast<size_t>(l / c->v1) * stride;
      const uint8_t* cb = ins[1]->data + chromaRow;
      const uint8_t* cr = ins[2]->data + chromaRow;
      uint8_t* base = c->line.data();
      if (c->interleaved) {
        convertLine(*c, y, cb, cr, base, base + 1, base + 2, 3);
        TransBuffer* out = ICL_GetNextOutBuf(pipe);
        if (out == nullptr || out->owns != 0) return ICL_ERROR;
        out->data = base;
        out->length = out->capacity = 3 * c->width;
      } else {
        convertLine(*c, y, cb, cr, base, base + c->width, base + 2 * c->width, 1);
        for (uint32_t k = 0; k < 3; ++k) {
          TransBuffer* out = ICL_GetNextOutBuf(pipe);
          if (out == nullptr || out->owns != 0) return ICL_ERROR;
          out->data = base + static_cast<size_t>(k) * c->width;
          out->length = out->capacity = c->width;
        }
      }
    }
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) return r;
  }
  return 0;
}

int openToColour(PipeLine* pipe, JpegFrameInfo frame, bool interleaved) {
  if (pipe == nullptr || !supportedFrame(frame) || frame.width > kMaxDecodeWidth) return -1;
  const JpegFrameInfo f = effectiveFrame(frame);
  auto* c = newContext<ToColour>();
  if (c == nullptr) return -1;
  c->components = f.components;
  c->width = f.width;
  c->v1 = f.v1;
  c->interleaved = interleaved;
  if (c->components == 3) c->line.assign(3 * static_cast<size_t>(c->width), 0);
  return addStage(pipe, toColourStage, c, 0, ICL_KIND_FILTER);
}

// ---- decoding variant: rows of signed samples to B, G, R lines ----

// The MCU rows of this variant hold signed Y samples, and each MCU's eight
// chroma samples stand at the start of its group of 8 * H1 columns, not yet
// repeated across it.
struct SamplesToBgr {
  uint32_t components = 0;
  uint32_t width = 0;
  uint32_t h1 = 1, v1 = 1;
  std::vector<uint8_t> y;          // one line of Y + 128
  std::vector<uint8_t> cb, cr;     // one chroma row, repeated H1 times
  std::vector<uint8_t> line;       // B G R pixels, or grey bytes
};

// Chroma row r of a plane of the given stride, each sample of every group
// repeated H1 times.
void spreadChroma(const SamplesToBgr& c, const uint8_t* row, uint32_t stride, std::vector<uint8_t>& out) {
  const uint32_t group = 8 * c.h1;
  for (uint32_t x = 0; x < c.width; ++x) {
    const uint32_t start = x / group * group;
    const uint32_t source = start + (x - start) / c.h1;
    out[x] = source < stride ? row[source] : 0;
  }
}

int samplesToBgrStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<SamplesToBgr*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* ins[3] = {};
  uint32_t stride = 0;
  if (!takePlanes(pipe, c->components, c->v1, c->width, ins, &stride)) return ICL_ERROR;
  const uint32_t lines = 8 * c->v1;
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* row = ins[0]->data + static_cast<size_t>(l) * stride;
    for (uint32_t x = 0; x < c->width; ++x) c->y[x] = static_cast<uint8_t>(row[x] ^ 0x80);  // signed + 128
    uint8_t* base = c->line.data();
    uint32_t length = c->width;
    if (c->components == 1) {
      std::memcpy(base, c->y.data(), c->width);
    } else {
      const size_t chromaRow = static_cast<size_t>(l / c->v1) * stride;
      spreadChroma(*c, ins[1]->data + chromaRow, stride, c->cb);
      spreadChroma(*c, ins[2]->data + chromaRow, stride, c->cr);
      convertLineFn(c->width, c->y.data(), c->cb.data(), c->cr.data(), base + 2, base + 1, base, 3);
      length = 3 * c->width;
    }
    TransBuffer* out = firstOutput(pipe);
    if (out == nullptr || out->owns != 0) return ICL_ERROR;
    out->data = base;
    out->length = out->capacity = length;
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) return r;
  }
  return 0;
}

// ---- encoding: colour lines to signed Y, Cb, Cr ----

struct ToYcc {
  uint32_t width = 0;
  bool grey = false;
  int8_t y[256] = {}, cb[256] = {}, cr[256] = {};  // palette stage
  std::vector<int8_t> planes;
};

// The signed Y, Cb, Cr of one pixel.
inline void ycc(uint32_t r, uint32_t g, uint32_t b, int8_t& y, int8_t& cb, int8_t& cr) {
  y = static_cast<int8_t>(((kForward.y[0][r] + kForward.y[1][g] + kForward.y[2][b]) >> kScaleBits) - 128);
  cb = static_cast<int8_t>((kForward.cb[0][r] + kForward.cb[1][g] + kForward.cb[2][b]) >> kScaleBits);
  cr = static_cast<int8_t>((kForward.cr[0][r] + kForward.cr[1][g] + kForward.cr[2][b]) >> kScaleBits);
}

// Points the running stage's output at its planes (one for grey lines).
bool pointAtPlanes(PipeLine* pipe, ToYcc* c, uint32_t planes) {
  ICL_ResetOutput(pipe);
  for (uint32_t k = 0; k < planes; ++k) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->owns != 0) return false;
    out->data = reinterpret_cast<uint8_t*>(c->planes.data()) + static_cast<size_t>(k) * c->width;
    out->length = out->capacity = c->width;
  }
  return true;
}

int sendPlanes(PipeLine* pipe, ToYcc* c, uint32_t planes) {
  return pointAtPlanes(pipe, c, planes) ? ICL_SendMsg(pipe, ICL_MSG_DATA) : ICL_ERROR;
}

int paletteToYccStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ToYcc*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const uint32_t n = std::min(c->width, in->length);
  int8_t* y = c->planes.data();
  int8_t* cb = y + c->width;
  int8_t* cr = cb + c->width;
  // A short line repeats its last pixel.
  for (uint32_t x = 0; x < c->width; ++x) {
    const uint8_t v = n == 0 ? 0 : in->data[std::min(x, n - 1)];
    if (c->grey) {
      y[x] = static_cast<int8_t>(v - 128);
      continue;
    }
    y[x] = c->y[v];
    cb[x] = c->cb[v];
    cr[x] = c->cr[v];
  }
  return sendPlanes(pipe, c, c->grey ? 1 : 3);
}

// Y, Cb, Cr of a line of planes by the same equations as ycc, as plain
// arithmetic so that the compiler works on many pixels at once.
[[gnu::always_inline]] inline void planesToYccBody(uint32_t n, const uint8_t* __restrict r,
                                                   const uint8_t* __restrict g, const uint8_t* __restrict b,
                                                   int8_t* __restrict y, int8_t* __restrict cb,
                                                   int8_t* __restrict cr) {
  constexpr int32_t kYr = fix(0.299), kYg = fix(0.587), kYb = fix(0.114);
  constexpr int32_t kCbr = fix(0.168735892), kCbg = fix(0.331264108);
  constexpr int32_t kCrg = fix(0.418687589), kCrb = fix(0.081312411);
  constexpr int32_t kCentre = 1 << (kScaleBits - 1);
  for (uint32_t x = 0; x < n; ++x) {
    const int32_t R = r[x], G = g[x], B = b[x];
    y[x] = static_cast<int8_t>(((kYr * R + kYg * G + kYb * B + kHalf) >> kScaleBits) - 128);
    cb[x] = static_cast<int8_t>((-kCbr * R - kCbg * G + kCentre * B + kHalf - 1) >> kScaleBits);
    cr[x] = static_cast<int8_t>((kCentre * R - kCrg * G - kCrb * B + kHalf - 1) >> kScaleBits);
  }
}

// The same for interleaved pixels of 3 bytes (R, G, B, or B, G, R when
// blueFirst), in pieces through the plane arithmetic.
void pixelsToYccPlain(uint32_t n, const uint8_t* in, bool blueFirst, int8_t* y, int8_t* cb, int8_t* cr) {
  constexpr uint32_t kPiece = 256;
  uint8_t planes[3][kPiece];
  for (uint32_t x = 0; x < n; x += kPiece) {
    const uint32_t m = std::min(kPiece, n - x);
    const uint8_t* p = in + static_cast<size_t>(x) * 3;
    for (uint32_t i = 0; i < m; ++i, p += 3) {
      planes[0][i] = p[0];
      planes[1][i] = p[1];
      planes[2][i] = p[2];
    }
    planesToYccBody(m, planes[blueFirst ? 2 : 0], planes[1], planes[blueFirst ? 0 : 2], y + x, cb + x, cr + x);
  }
}

#if defined(__x86_64__)
// The same sums sixteen pixels at a time: each product pair of a sum is one
// multiply-add of 16-bit lanes into 32 bits, a factor of 2^15 or more being
// split into two halves applied to the same value.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pairFactors(int32_t a, int32_t b) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFF)));
}
// Two multiply-adds summed, rounded and scaled, for the low and the high
// four pixels of each 128-bit lane, then back to sixteen 16-bit values in
// the pixels' order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i scaledSums(__m256i pairLo, __m256i pairHi, __m256i otherLo,
                                                                      __m256i otherHi, __m256i f1, __m256i f2,
                                                                      __m256i round) {
  const __m256i lo = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairLo, f1), _mm256_madd_epi16(otherLo, f2)), round),
      kScaleBits);
  const __m256i hi = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairHi, f1), _mm256_madd_epi16(otherHi, f2)), round),
      kScaleBits);
  return _mm256_packs_epi32(lo, hi);
}
// Y, Cb and Cr of 32 pixels whose R, G and B come as two runs of sixteen
// bytes each.
[[gnu::target("avx2"), gnu::always_inline]] inline void yccOf32Avx2(const __m128i (&r)[2], const __m128i (&g)[2],
                                                                    const __m128i (&b)[2], int8_t* y, int8_t* cb,
                                                                    int8_t* cr) {
  constexpr int32_t kYr = fix(0.299), kYg = fix(0.587), kYb = fix(0.114);
  constexpr int32_t kCbr = fix(0.168735892), kCbg = fix(0.331264108);
  constexpr int32_t kCrg = fix(0.418687589), kCrb = fix(0.081312411);
  constexpr int32_t kCentre = 1 << (kScaleBits - 1);
  static_assert(kYr < 32768 && kYb < 32768 && kCbr < 32768 && kCbg < 32768 && kCrg < 32768 && kCrb < 32768);
  static_assert(kYg < 65536 && kCentre < 65536);
  const __m256i yRb = pairFactors(kYr, kYb), yGg = pairFactors(kYg - kYg / 2, kYg / 2);
  const __m256i cbRg = pairFactors(-kCbr, -kCbg), cbBb = pairFactors(kCentre - kCentre / 2, kCentre / 2);
  const __m256i crRr = cbBb, crGb = pairFactors(-kCrg, -kCrb);
  const __m256i yRound = _mm256_set1_epi32(kHalf), cRound = _mm256_set1_epi32(kHalf - 1);
  const __m256i offset = _mm256_set1_epi8(-128);
  __m256i out[3][2];
  for (int half = 0; half < 2; ++half) {
    const __m256i R = _mm256_cvtepu8_epi16(r[half]);
    const __m256i G = _mm256_cvtepu8_epi16(g[half]);
    const __m256i B = _mm256_cvtepu8_epi16(b[half]);
    const __m256i rbLo = _mm256_unpacklo_epi16(R, B), rbHi = _mm256_unpackhi_epi16(R, B);
    const __m256i ggLo = _mm256_unpacklo_epi16(G, G), ggHi = _mm256_unpackhi_epi16(G, G);
    const __m256i rgLo = _mm256_unpacklo_epi16(R, G), rgHi = _mm256_unpackhi_epi16(R, G);
    const __m256i bbLo = _mm256_unpacklo_epi16(B, B), bbHi = _mm256_unpackhi_epi16(B, B);
    const __m256i rrLo = _mm256_unpacklo_epi16(R, R), rrHi = _mm256_unpackhi_epi16(R, R);
    const __m256i gbLo = _mm256_unpacklo_epi16(G, B), gbHi = _mm256_unpackhi_epi16(G, B);
    out[0][half] = scaledSums(rbLo, rbHi, ggLo, ggHi, yRb, yGg, yRound);
    out[1][half] = scaledSums(rgLo, rgHi, bbLo, bbHi, cbRg, cbBb, cRound);
    out[2][half] = scaledSums(rrLo, rrHi, gbLo, gbHi, crRr, crGb, cRound);
  }
  // Sixteen-bit values of 32 pixels to bytes in the pixels' order; luma
  // (0..255) is offset by -128 as a byte.
  int8_t* dest[3] = {y, cb, cr};
  for (int k = 0; k < 3; ++k) {
    __m256i bytes = _mm256_permute4x64_epi64(
        k == 0 ? _mm256_packus_epi16(out[k][0], out[k][1]) : _mm256_packs_epi16(out[k][0], out[k][1]), 0xD8);
    if (k == 0) bytes = _mm256_add_epi8(bytes, offset);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest[k]), bytes);
  }
}

[[gnu::target("avx2")]] void planesToYccAvx2(uint32_t n, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                            int8_t* y, int8_t* cb, int8_t* cr) {
  uint32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i R[2] = {load(r + x), load(r + x + 16)};
    const __m128i G[2] = {load(g + x), load(g + x + 16)};
    const __m128i B[2] = {load(b + x), load(b + x + 16)};
    yccOf32Avx2(R, G, B, y + x, cb + x, cr + x);
  }
  planesToYccBody(n - x, r + x, g + x, b + x, y + x, cb + x, cr + x);
}

// Byte shuffles gathering byte k of sixteen 3-byte pixels from the 48
// bytes they occupy: mask[k][part] picks from the part-th sixteen bytes,
// 0x80 leaving a zero for the other parts.
struct PixelMasks {
  alignas(16) uint8_t mask[3][3][16] = {};
};
constexpr PixelMasks makePixelMasks() {
  PixelMasks m{};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t part = 0; part < 3; ++part)
      for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t at = 3 * j + k;
        m.mask[k][part][j] = at / 16 == part ? static_cast<uint8_t>(at % 16) : 0x80;
      }
  return m;
}
constexpr PixelMasks kPixelMasks = makePixelMasks();

// Y, Cb, Cr of n interleaved pixels of 3 bytes (R, G, B, or B, G, R when
// blueFirst), 32 at a time: the pixels' bytes sorted by shuffles into R, G
// and B in registers, each lane of a register holding a run of sixteen.
[[gnu::target("avx2")]] void pixelsToYccAvx2(uint32_t n, const uint8_t* in, bool blueFirst, int8_t* y, int8_t* cb,
                                            int8_t* cr) {
  uint32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const uint8_t* p = in + static_cast<size_t>(x) * 3;
    __m256i parts[3];
    for (uint32_t part = 0; part < 3; ++part)
      parts[part] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48 + 16 * part),
                                        reinterpret_cast<const __m128i*>(p + 16 * part));
    __m256i planes[3];
    for (uint32_t k = 0; k < 3; ++k) {
      __m256i plane = _mm256_setzero_si256();
      for (uint32_t part = 0; part < 3; ++part)
        plane = _mm256_or_si256(plane, _mm256_shuffle_epi8(parts[part], _mm256_broadcastsi128_si256(_mm_load_si128(
                                                                            reinterpret_cast<const __m128i*>(
                                                                                kPixelMasks.mask[k][part])))));
      planes[k] = plane;
    }
    const __m256i red = planes[blueFirst ? 2 : 0], blue = planes[blueFirst ? 0 : 2];
    const __m128i R[2] = {_mm256_castsi256_si128(red), _mm256_extracti128_si256(red, 1)};
    const __m128i G[2] = {_mm256_castsi256_si128(planes[1]), _mm256_extracti128_si256(planes[1], 1)};
    const __m128i B[2] = {_mm256_castsi256_si128(blue), _mm256_extracti128_si256(blue, 1)};
    yccOf32Avx2(R, G, B, y + x, cb + x, cr + x);
  }
  pixelsToYccPlain(n - x, in + static_cast<size_t>(x) * 3, blueFirst, y + x, cb + x, cr + x);
}
#else
void planesToYccAvx2(uint32_t n, const uint8_t* r, const uint8_t* g, const uint8_t* b, int8_t* y, int8_t* cb,
                     int8_t* cr) {
  planesToYccBody(n, r, g, b, y, cb, cr);
}
void pixelsToYccAvx2(uint32_t n, const uint8_t* in, bool blueFirst, int8_t* y, int8_t* cb, int8_t* cr) {
  pixelsToYccPlain(n, in, blueFirst, y, cb, cr);
}
#endif
void planesToYccPlain(uint32_t n, const uint8_t* r, const uint8_t* g, const uint8_t* b, int8_t* y, int8_t* cb,
                      int8_t* cr) {
  planesToYccBody(n, r, g, b, y, cb, cr);
}
using PlanesToYcc = void (*)(uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, int8_t*, int8_t*, int8_t*);
const PlanesToYcc planesToYcc = __builtin_cpu_supports("avx2") ? planesToYccAvx2 : planesToYccPlain;
using PixelsToYcc = void (*)(uint32_t, const uint8_t*, bool, int8_t*, int8_t*, int8_t*);
const PixelsToYcc pixelsToYcc = __builtin_cpu_supports("avx2") ? pixelsToYccAvx2 : pixelsToYccPlain;

// A short line repeats its last pixel (black when it has none).
void completeLine(ToYcc* c, uint32_t n) {
  int8_t* y = c->planes.data();
  int8_t* cb = y + c->width;
  int8_t* cr = cb + c->width;
  for (uint32_t x = n; x < c->width; ++x) {
    y[x] = n == 0 ? -128 : y[n - 1];
    cb[x] = n == 0 ? 0 : cb[n - 1];
    cr[x] = n == 0 ? 0 : cr[n - 1];
  }
}

int planesToYccStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ToYcc*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  TransBuffer* ins[3] = {};
  for (TransBuffer*& in : ins)
    if ((in = ICL_GetNextInBuf(pipe)) == nullptr) return ICL_ERROR;
  const uint32_t n = std::min({c->width, ins[0]->length, ins[1]->length, ins[2]->length});
  int8_t* y = c->planes.data();
  int8_t* cb = y + c->width;
  int8_t* cr = cb + c->width;
  planesToYcc(n, ins[0]->data, ins[1]->data, ins[2]->data, y, cb, cr);
  completeLine(c, n);
  return sendPlanes(pipe, c, 3);
}

// The encoding variant: the same equations, every value limited to
// -127..127, and grey lines as value - 128 with 0 as -127.
int rgbToYuvStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ToYcc*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  const uint32_t planes = c->grey ? 1 : 3;
  TransBuffer* ins[3] = {};
  uint32_t n = c->width;
  for (uint32_t k = 0; k < planes; ++k) {
    if ((ins[k] = ICL_GetNextInBuf(pipe)) == nullptr) return ICL_ERROR;
    n = std::min(n, ins[k]->length);
  }
  int8_t* y = c->planes.data();
  int8_t* cb = y + c->width;
  int8_t* cr = cb + c->width;
  if (c->grey) {
    for (uint32_t x = 0; x < n; ++x) y[x] = static_cast<int8_t>(std::max(ins[0]->data[x] - 128, -127));
  } else {
    planesToYcc(n, ins[0]->data, ins[1]->data, ins[2]->data, y, cb, cr);
    for (uint32_t x = 0; x < n; ++x) {
      y[x] = std::max<int8_t>(y[x], -127);
      cb[x] = std::max<int8_t>(cb[x], -127);
      cr[x] = std::max<int8_t>(cr[x], -127);
    }
  }
  // A short line repeats its last pixel (black when it has none).
  for (uint32_t x = n; x < c->width; ++x) {
    y[x] = n == 0 ? -127 : y[n - 1];
    cb[x] = n == 0 || c->grey ? 0 : cb[n - 1];
    cr[x] = n == 0 || c->grey ? 0 : cr[n - 1];
  }
  return sendPlanes(pipe, c, planes);
}

}  // namespace

bool trl::jpeg::isPlanesToYcc(const Trans* node) { return node != nullptr && node->function == planesToYccStage; }

int trl::jpeg::sendYccOfPixelsFor(PipeLine* pipe, Trans* node, const uint8_t* pixels, uint32_t count,
                                  bool blueFirst) {
  auto* c = static_cast<ToYcc*>(node->context);
  const uint32_t n = std::min(c->width, count);
  int8_t* y = c->planes.data();
  pixelsToYcc(n, pixels, blueFirst, y, y + c->width, y + 2 * static_cast<size_t>(c->width));
  completeLine(c, n);
  Trans* self = pipe->current;
  pipe->current = node;
  const bool pointed = pointAtPlanes(pipe, c, 3);
  pipe->current = self;
  if (!pointed) return ICL_ERROR;
  // As the plane stage's own send: its children get the planes, and an end
  // or failure among them ends that stage as it would have.
  return icl::sendOnBehalf(pipe, node, ICL_MSG_DATA);
}

extern "C" {

TARVEX_API int TRL_OpenYUVBlocksToBitPlanes(PipeLine* pipe, JpegFrameInfo frame) {
  return openToColour(pipe, frame, false);
}

TARVEX_API int TRL_OpenYUVBlocksToRGB(PipeLine* pipe, JpegFrameInfo frame) { return openToColour(pipe, frame, true); }

TARVEX_API int TRL_Open8Bit2YUV(PipeLine* pipe, uint16_t width, const PaletteColour* colours, uint32_t grey) {
  if (pipe == nullptr || width == 0 || width > kMaxEncodeWidth || (grey == 0 && colours == nullptr)) return -1;
  auto* c = newContext<ToYcc>();
  if (c == nullptr) return -1;
  c->width = width;
  c->grey = grey != 0;
  if (!c->grey)
    for (uint32_t v = 0; v < 256; ++v) {
      const PaletteColour k = colours[v];
      ycc((k >> 8) & 0xFF, (k >> 16) & 0xFF, k & 0xFF, c->y[v], c->cb[v], c->cr[v]);
    }
  c->planes.assign(3 * static_cast<size_t>(width), 0);
  return addStage(pipe, paletteToYccStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_Open24BitPlaneToYUV(PipeLine* pipe, uint16_t width) {
  if (pipe == nullptr || width == 0 || width > kMaxEncodeWidth) return -1;
  auto* c = newContext<ToYcc>();
  if (c == nullptr) return -1;
  c->width = width;
  c->planes.assign(3 * static_cast<size_t>(width), 0);
  return addStage(pipe, planesToYccStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRGBtoYUV(PipeLine* pipe, uint16_t width, uint32_t grey) {
  if (pipe == nullptr || width == 0 || width > kMaxEncodeWidth) return -1;
  auto* c = newContext<ToYcc>();
  if (c == nullptr) return -1;
  c->width = width;
  c->grey = grey != 0;
  c->planes.assign(3 * static_cast<size_t>(width), 0);
  return addStage(pipe, rgbToYuvStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenSampletoRGB(PipeLine* pipe, JpegFrameInfo frame) {
  if (pipe == nullptr || !supportedFrame(frame) || frame.width > kMaxEncodeWidth) return -1;
  const JpegFrameInfo f = effectiveFrame(frame);
  auto* c = newContext<SamplesToBgr>();
  if (c == nullptr) return -1;
  c->components = f.components;
  c->width = f.width;
  c->h1 = f.h1;
  c->v1 = f.v1;
  c->y.assign(c->width, 0);
  if (c->components == 3) {
    c->cb.assign(c->width, 0);
    c->cr.assign(c->width, 0);
  }
  c->line.assign(static_cast<size_t>(c->components) * c->width, 0);
  return addStage(pipe, samplesToBgrStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
