// JPEG decoding, second step: the inverse DCT of every block of an MCU, the
// samples gathered into the rows of one MCU row: the luma plane (8 rows per
// vertical luma factor, unsigned) and the two chroma planes (8 rows, signed,
// each sample repeated across the luma factor). Row buffers hold the padded
// width of any frame; sampling the rows are not built for is refused.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "jpeg_tables.h"

namespace trl::jpeg {
bool supportedFrame(const JpegFrameInfo& f);
JpegFrameInfo effectiveFrame(JpegFrameInfo f);
}  // namespace trl::jpeg

namespace {

using namespace trl;

// The accurate integer inverse DCT (the Loeffler, Ligtenberg and Moschytz
// factorisation with 13 fraction bits and two extra bits between the
// passes), the one djpeg's -dct int uses. Each pass transforms the eight
// columns of a block side by side, so the compiler can keep one column in
// each lane of a vector register; the block is transposed between the
// passes. Sums are taken in unsigned 32-bit arithmetic: valid data never
// leave the signed range, and damaged data wrap instead of overflowing.
constexpr int32_t kConstBits = 13;
constexpr int32_t kPassBits = 2;
constexpr uint32_t k0_298631336 = 2446;
constexpr uint32_t k0_390180644 = 3196;
constexpr uint32_t k0_541196100 = 4433;
constexpr uint32_t k0_765366865 = 6270;
constexpr uint32_t k0_899976223 = 7373;
constexpr uint32_t k1_175875602 = 9633;
constexpr uint32_t k1_501321110 = 12299;
constexpr uint32_t k1_847759065 = 15137;
constexpr uint32_t k1_961570560 = 16069;
constexpr uint32_t k2_053119869 = 16819;
constexpr uint32_t k2_562915447 = 20995;
constexpr uint32_t k3_072711026 = 25172;

using Lanes = uint32_t[8][8];  // [frequency or position][lane]

inline int32_t descale(uint32_t x, int32_t n) { return static_cast<int32_t>(x + (1u << (n - 1))) >> n; }

// One 1-D inverse transform of eight lanes: s[k][lane] holds frequency k,
// o[x][lane] receives position x, descaled by n bits.
template <int32_t kShift>
[[gnu::always_inline]] inline void inversePass(const Lanes& s, int32_t (&o)[8][8]) {
  for (int c = 0; c < 8; ++c) {
    const uint32_t z1 = (s[2][c] + s[6][c]) * k0_541196100;
    const uint32_t e2 = z1 - s[6][c] * k1_847759065;
    const uint32_t e3 = z1 + s[2][c] * k0_765366865;
    const uint32_t e0 = (s[0][c] + s[4][c]) << kConstBits;
    const uint32_t e1 = (s[0][c] - s[4][c]) << kConstBits;
    const uint32_t t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;
    const uint32_t a0 = s[7][c], a1 = s[5][c], a2 = s[3][c], a3 = s[1][c];
    const uint32_t z5 = (a0 + a2 + a1 + a3) * k1_175875602;
    const uint32_t y1 = (a0 + a3) * (0u - k0_899976223);
    const uint32_t y2 = (a1 + a2) * (0u - k2_562915447);
    const uint32_t y3 = (a0 + a2) * (0u - k1_961570560) + z5;
    const uint32_t y4 = (a1 + a3) * (0u - k0_390180644) + z5;
    const uint32_t o0 = a0 * k0_298631336 + y1 + y3;
    const uint32_t o1 = a1 * k2_053119869 + y2 + y4;
    const uint32_t o2 = a2 * k3_072711026 + y2 + y3;
    const uint32_t o3 = a3 * k1_501321110 + y1 + y4;
    o[0][c] = descale(t10 + o3, kShift);
    o[7][c] = descale(t10 - o3, kShift);
    o[1][c] = descale(t11 + o2, kShift);
    o[6][c] = descale(t11 - o2, kShift);
    o[2][c] = descale(t12 + o1, kShift);
    o[5][c] = descale(t12 - o1, kShift);
    o[3][c] = descale(t13 + o0, kShift);
    o[4][c] = descale(t13 - o0, kShift);
  }
}

// The samples of a block (coefficients in natural order), offset by `bias`
// (128 for luma, 0 for chroma) and limited to the byte, into rows of
// `stride` bytes; each sample `repeat` times side by side.
[[gnu::always_inline]] inline void inverseDctBody(const int16_t* in, uint8_t* out, size_t stride, int32_t bias,
                                                  uint32_t repeat) {
  const int32_t low = bias - 128, high = bias + 127;
  uint64_t words[16];
  std::memcpy(words, in, sizeof words);
  uint64_t ac = words[0] & ~uint64_t{0xFFFF};  // every coefficient but the first
  for (int i = 1; i < 16; ++i) ac |= words[i];
  const bool acZero = ac == 0;
  alignas(32) int32_t samples[8][8];  // [row][column]
  if (acZero) {
    // Only the mean: every sample the same.
    const int32_t v = std::clamp(((in[0] + 4) >> 3) + bias, low, high);
    for (auto& row : samples)
      for (int32_t& x : row) x = v;
  } else {
    alignas(32) Lanes s;
    for (int k = 0; k < 8; ++k)
      for (int c = 0; c < 8; ++c) s[k][c] = static_cast<uint32_t>(static_cast<int32_t>(in[8 * k + c]));
    alignas(32) int32_t w[8][8];  // [row][frequency across]
    inversePass<kConstBits - kPassBits>(s, w);
    for (int v = 0; v < 8; ++v)
      for (int r = 0; r < 8; ++r) s[v][r] = static_cast<uint32_t>(w[r][v]);
    alignas(32) int32_t o[8][8];  // [column][row]
    inversePass<kConstBits + kPassBits + 3>(s, o);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) samples[r][c] = std::clamp(o[c][r] + bias, low, high);
  }
  for (int r = 0; r < 8; ++r) {
    uint8_t* row = out + static_cast<size_t>(r) * stride;
    if (repeat == 1) {
      for (int c = 0; c < 8; ++c) row[c] = static_cast<uint8_t>(samples[r][c]);
    } else if (repeat == 2) {
      for (int c = 0; c < 8; ++c) row[2 * c] = row[2 * c + 1] = static_cast<uint8_t>(samples[r][c]);
    } else {
      for (int c = 0; c < 8; ++c)
        for (uint32_t k = 0; k < repeat; ++k) row[repeat * c + k] = static_cast<uint8_t>(samples[r][c]);
    }
  }
}

[[gnu::target("avx2")]] void inverseDctAvx2(const int16_t* in, uint8_t* out, size_t stride, int32_t bias,
                                           uint32_t repeat) {
  inverseDctBody(in, out, stride, bias, repeat);
}

void inverseDctPlain(const int16_t* in, uint8_t* out, size_t stride, int32_t bias, uint32_t repeat) {
  inverseDctBody(in, out, stride, bias, repeat);
}

using InverseDct = void (*)(const int16_t*, uint8_t*, size_t, int32_t, uint32_t);
const InverseDct inverseDct = __builtin_cpu_supports("avx2") ? inverseDctAvx2 : inverseDctPlain;

struct Rows {
  uint32_t components = 0;
  uint32_t h1 = 1, v1 = 1;
  uint32_t paddedWidth = 0;  // the width rounded up to whole MCUs
  uint32_t mcusPerRow = 0;
  uint32_t mcu = 0;          // MCU of the row being built
  std::vector<uint8_t> planes[3];
};

int dctToSampleStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Rows*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  const uint32_t W = c->paddedWidth;
  for (uint32_t k = 0; k < c->components; ++k) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    const uint32_t blocks = k == 0 ? c->h1 * c->v1 : 1;
    if (in == nullptr || in->length < blocks * 128) return ICL_ERROR;
    const uint32_t across = k == 0 ? c->h1 : 1;
    // Chroma samples are kept signed, each covering h1 luma columns.
    const uint32_t repeat = k == 0 ? 1 : c->h1;
    const int32_t bias = k == 0 ? 128 : 0;
    for (uint32_t b = 0; b < blocks; ++b) {
      alignas(32) int16_t coefficients[64];
      std::memcpy(coefficients, in->data + 128 * b, 128);
      const uint32_t v = b / across, h = b % across;
      const size_t x0 = static_cast<size_t>(8) * c->h1 * c->mcu + 8 * h;
      inverseDct(coefficients, c->planes[k].data() + static_cast<size_t>(8 * v) * W + x0, W, bias, repeat);
    }
  }
  if (++c->mcu < c->mcusPerRow) return 0;
  c->mcu = 0;
  ICL_ResetOutput(pipe);
  for (uint32_t k = 0; k < c->components; ++k) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->owns != 0) return ICL_ERROR;
    out->data = c->planes[k].data();
    out->length = static_cast<uint32_t>(c->planes[k].size());
    out->capacity = out->length;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenDCTtoSample(PipeLine* pipe, JpegFrameInfo frame) {
  if (pipe == nullptr || !trl::jpeg::supportedFrame(frame)) return -1;
  const JpegFrameInfo f = trl::jpeg::effectiveFrame(frame);
  auto* c = newContext<Rows>();
  if (c == nullptr) return -1;
  c->components = f.components;
  c->h1 = f.h1;
  c->v1 = f.v1;
  const uint32_t mcuWidth = 8 * c->h1;
  c->mcusPerRow = (f.width + mcuWidth - 1) / mcuWidth;
  c->paddedWidth = c->mcusPerRow * mcuWidth;
  c->planes[0].assign(static_cast<size_t>(c->paddedWidth) * 8 * c->v1, 0);
  for (uint32_t k = 1; k < c->components; ++k) c->planes[k].assign(static_cast<size_t>(c->paddedWidth) * 8, 0);
  return addStage(pipe, dctToSampleStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
