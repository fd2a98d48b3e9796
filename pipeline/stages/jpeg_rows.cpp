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
// passes), the one djpeg's -dct int uses.
constexpr int32_t kConstBits = 13;
constexpr int32_t kPassBits = 2;
constexpr int32_t k0_298631336 = 2446;
constexpr int32_t k0_390180644 = 3196;
constexpr int32_t k0_541196100 = 4433;
constexpr int32_t k0_765366865 = 6270;
constexpr int32_t k0_899976223 = 7373;
constexpr int32_t k1_175875602 = 9633;
constexpr int32_t k1_501321110 = 12299;
constexpr int32_t k1_847759065 = 15137;
constexpr int32_t k1_961570560 = 16069;
constexpr int32_t k2_053119869 = 16819;
constexpr int32_t k2_562915447 = 20995;
constexpr int32_t k3_072711026 = 25172;

// Products are taken in 64 bits: damaged data can carry coefficients whose
// sums leave the 32-bit range.
using Wide = int64_t;
inline int32_t descale(Wide x, int32_t n) { return static_cast<int32_t>((x + (Wide{1} << (n - 1))) >> n); }

// One 1-D pass over 8 values s[0], s[stride], ... into out[0..7] (scaled by
// 2^kConstBits).
struct Even {
  Wide t10, t11, t12, t13;
};
struct Odd {
  Wide t0, t1, t2, t3;
};
inline Even evenPart(Wide s0, Wide s2, Wide s4, Wide s6) {
  const Wide z1 = (s2 + s6) * k0_541196100;
  const Wide t2 = z1 - s6 * k1_847759065;
  const Wide t3 = z1 + s2 * k0_765366865;
  const Wide t0 = (s0 + s4) * (1 << kConstBits);
  const Wide t1 = (s0 - s4) * (1 << kConstBits);
  return {t0 + t3, t1 + t2, t1 - t2, t0 - t3};
}
inline Odd oddPart(Wide s1, Wide s3, Wide s5, Wide s7) {
  Wide t0 = s7, t1 = s5, t2 = s3, t3 = s1;
  Wide z1 = t0 + t3, z2 = t1 + t2, z3 = t0 + t2, z4 = t1 + t3;
  const Wide z5 = (z3 + z4) * k1_175875602;
  t0 *= k0_298631336;
  t1 *= k2_053119869;
  t2 *= k3_072711026;
  t3 *= k1_501321110;
  z1 *= -k0_899976223;
  z2 *= -k2_562915447;
  z3 = z3 * -k1_961570560 + z5;
  z4 = z4 * -k0_390180644 + z5;
  return {t0 + z1 + z3, t1 + z2 + z4, t2 + z2 + z3, t3 + z1 + z4};
}

// The samples of a block, centred on 0 and limited to -128..127, row by row.
void inverseDct(const int16_t* in, int8_t* out) {
  int32_t ws[64];
  for (int c = 0; c < 8; ++c) {
    const int16_t* s = in + c;
    if ((s[8] | s[16] | s[24] | s[32] | s[40] | s[48] | s[56]) == 0) {
      const int32_t dc = s[0] * (1 << kPassBits);
      for (int r = 0; r < 8; ++r) ws[8 * r + c] = dc;
      continue;
    }
    const Even e = evenPart(s[0], s[16], s[32], s[48]);
    const Odd o = oddPart(s[8], s[24], s[40], s[56]);
    constexpr int32_t n = kConstBits - kPassBits;
    ws[c] = descale(e.t10 + o.t3, n);
    ws[56 + c] = descale(e.t10 - o.t3, n);
    ws[8 + c] = descale(e.t11 + o.t2, n);
    ws[48 + c] = descale(e.t11 - o.t2, n);
    ws[16 + c] = descale(e.t12 + o.t1, n);
    ws[40 + c] = descale(e.t12 - o.t1, n);
    ws[24 + c] = descale(e.t13 + o.t0, n);
    ws[32 + c] = descale(e.t13 - o.t0, n);
  }
  constexpr int32_t n = kConstBits + kPassBits + 3;
  auto limit = [](int32_t v) { return static_cast<int8_t>(std::clamp(v, -128, 127)); };
  for (int r = 0; r < 8; ++r) {
    const int32_t* s = ws + 8 * r;
    int8_t* o8 = out + 8 * r;
    if ((s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7]) == 0) {
      const int8_t v = limit(descale(s[0], kPassBits + 3));
      std::memset(o8, static_cast<uint8_t>(v), 8);
      continue;
    }
    const Even e = evenPart(s[0], s[2], s[4], s[6]);
    const Odd o = oddPart(s[1], s[3], s[5], s[7]);
    o8[0] = limit(descale(e.t10 + o.t3, n));
    o8[7] = limit(descale(e.t10 - o.t3, n));
    o8[1] = limit(descale(e.t11 + o.t2, n));
    o8[6] = limit(descale(e.t11 - o.t2, n));
    o8[2] = limit(descale(e.t12 + o.t1, n));
    o8[5] = limit(descale(e.t12 - o.t1, n));
    o8[3] = limit(descale(e.t13 + o.t0, n));
    o8[4] = limit(descale(e.t13 - o.t0, n));
  }
}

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
  int8_t samples[64];
  for (uint32_t k = 0; k < c->components; ++k) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    const uint32_t blocks = k == 0 ? c->h1 * c->v1 : 1;
    if (in == nullptr || in->length < blocks * 128) return ICL_ERROR;
    for (uint32_t b = 0; b < blocks; ++b) {
      int16_t coefficients[64];
      std::memcpy(coefficients, in->data + 128 * b, 128);
      inverseDct(coefficients, samples);
      const uint32_t v = b / (k == 0 ? c->h1 : 1), h = b % (k == 0 ? c->h1 : 1);
      const uint32_t x0 = 8 * c->h1 * c->mcu + 8 * h;
      uint8_t* plane = c->planes[k].data();
      for (uint32_t r = 0; r < 8; ++r) {
        uint8_t* row = plane + static_cast<size_t>(8 * v + r) * W;
        const int8_t* s = samples + 8 * r;
        if (k == 0) {
          for (uint32_t x = 0; x < 8; ++x) row[x0 + x] = static_cast<uint8_t>(s[x] + 128);
        } else if (c->h1 == 1) {
          std::memcpy(row + x0, s, 8);
        } else {
          // Each chroma sample covers h1 luma columns.
          uint8_t* o = row + x0;
          for (uint32_t x = 0; x < 8; ++x)
            for (uint32_t rep = 0; rep < c->h1; ++rep) *o++ = static_cast<uint8_t>(s[x]);
        }
      }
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
