// JPEG encoding: signed Y, Cb, Cr lines cut into 8x8 sample blocks (chroma
// taken at half the width for colour images), the forward DCT with
// quantisation by the standard's tables, and Huffman coding of the blocks
// into the entropy-coded data with the end marker. The JFIF header writer
// declares the same tables and sampling.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "../engine/trl_stage.h"
#include "jpeg_tables.h"

namespace {

using namespace trl;
using namespace trl::jpeg;

constexpr uint32_t kMaxWidth = 64000;
constexpr uint32_t kBlockBytes = 65;  // letter, then 64 samples

// ---- cutting lines into blocks ----

struct Cutter {
  uint32_t width = 0;
  bool grey = false;
  uint32_t factor = 1;        // luma blocks per chroma block across
  uint32_t chromaBlocks = 0;  // per block row (luma blocks for grey)
  uint32_t row = 0;           // next row of the block row
  std::vector<uint8_t> y, u, v;  // the blocks of one block row
};

#if defined(__x86_64__)
// The chroma rows of whole blocks at half the width, eight samples per block
// from sixteen: the pairs summed by one multiply-add, the rounding bias
// (0, 1, 0, 1, ...) added, halved and packed back to bytes.
[[gnu::target("avx2")]] void halveChromaAvx2(Cutter& c, const int8_t* u, const int8_t* v, uint32_t blocks,
                                             uint32_t r) {
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i bias = _mm_set_epi16(1, 0, 1, 0, 1, 0, 1, 0);
  for (uint32_t j = 0; j < blocks; ++j) {
    for (int k = 0; k < 2; ++k) {
      const int8_t* p = (k == 0 ? u : v) + 16 * j;
      const __m128i pairs = _mm_maddubs_epi16(ones, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m128i halves = _mm_srai_epi16(_mm_add_epi16(pairs, bias), 1);
      uint8_t* b = (k == 0 ? c.u : c.v).data() + j * kBlockBytes + 1 + 8 * r;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm_packs_epi16(halves, halves));
    }
  }
}
const bool kHalveChromaAvx2 = __builtin_cpu_supports("avx2");
#endif

void putRow(Cutter& c, const int8_t* y, const int8_t* u, const int8_t* v, uint32_t n, uint32_t r) {
  const uint32_t lumaBlocks = c.grey ? c.chromaBlocks : c.chromaBlocks * c.factor;
  const uint32_t last = n - 1;
  // Blocks wholly inside the line are copied; the others repeat the last
  // column past the line's end.
  const uint32_t wholeLuma = std::min(lumaBlocks, n / 8);
  for (uint32_t j = 0; j < wholeLuma; ++j) std::memcpy(c.y.data() + j * kBlockBytes + 1 + 8 * r, y + 8 * j, 8);
  for (uint32_t j = wholeLuma; j < lumaBlocks; ++j) {
    uint8_t* b = c.y.data() + j * kBlockBytes + 1 + 8 * r;
    for (uint32_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(y[std::min(8 * j + i, last)]);
  }
  if (c.grey) return;
  const uint32_t wholeChroma = std::min(c.chromaBlocks, n / (8 * c.factor));
  uint32_t first = 0;
#if defined(__x86_64__)
  if (c.factor == 2 && kHalveChromaAvx2) {
    halveChromaAvx2(c, u, v, wholeChroma, r);
    first = wholeChroma;
  }
#endif
  for (uint32_t j = first; j < c.chromaBlocks; ++j) {
    uint8_t* bu = c.u.data() + j * kBlockBytes + 1 + 8 * r;
    uint8_t* bv = c.v.data() + j * kBlockBytes + 1 + 8 * r;
    if (j < wholeChroma && c.factor == 2) {
      // The mean of the two luma columns a chroma sample covers, rounding
      // half down and half up in turn.
      const int8_t* pu = u + 16 * j;
      const int8_t* pv = v + 16 * j;
      for (uint32_t i = 0; i < 8; ++i) {
        bu[i] = static_cast<uint8_t>(static_cast<int8_t>((pu[2 * i] + pu[2 * i + 1] + static_cast<int32_t>(i & 1)) >> 1));
        bv[i] = static_cast<uint8_t>(static_cast<int8_t>((pv[2 * i] + pv[2 * i + 1] + static_cast<int32_t>(i & 1)) >> 1));
      }
      continue;
    }
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t x0 = c.factor * (8 * j + i);
      int32_t su = 0, sv = 0;
      for (uint32_t k = 0; k < c.factor; ++k) {
        const uint32_t x = std::min(x0 + k, last);
        su += u[x];
        sv += v[x];
      }
      const int32_t bias = c.factor == 1 ? 0 : static_cast<int32_t>(i & 1);
      bu[i] = static_cast<uint8_t>(static_cast<int8_t>((su + bias) >> (c.factor - 1)));
      bv[i] = static_cast<uint8_t>(static_cast<int8_t>((sv + bias) >> (c.factor - 1)));
    }
  }
}

int sendBlock(PipeLine* pipe, uint8_t* block) {
  TransBuffer* out = firstOutput(pipe);
  if (out == nullptr || out->owns != 0) return ICL_ERROR;
  out->data = block;
  out->length = out->capacity = kBlockBytes;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Sends the block row: per chroma block, its luma blocks, then Cb and Cr.
int sendBlockRow(PipeLine* pipe, Cutter& c) {
  c.row = 0;
  for (uint32_t j = 0; j < c.chromaBlocks; ++j) {
    if (c.grey) {
      const int r = sendBlock(pipe, c.y.data() + j * kBlockBytes);
      if (r != 0) return r;
      continue;
    }
    for (uint32_t k = 0; k < c.factor; ++k) {
      const int r = sendBlock(pipe, c.y.data() + (j * c.factor + k) * kBlockBytes);
      if (r != 0) return r;
    }
    int r = sendBlock(pipe, c.u.data() + j * kBlockBytes);
    if (r == 0) r = sendBlock(pipe, c.v.data() + j * kBlockBytes);
    if (r != 0) return r;
  }
  return 0;
}

// Completes a partly filled block row with copies of its last row.
void completeBlockRow(Cutter& c) {
  for (std::vector<uint8_t>* blocks : {&c.y, &c.u, &c.v})
    for (size_t at = 0; at < blocks->size(); at += kBlockBytes)
      for (uint32_t r = c.row; r < 8; ++r)
        std::memcpy(blocks->data() + at + 1 + 8 * r, blocks->data() + at + 1 + 8 * (c.row - 1), 8);
}

int cutterStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Cutter*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return closeStage(pipe, c);
    case ICL_MSG_END: {
      if (c->row > 0) {
        completeBlockRow(*c);
        const int r = sendBlockRow(pipe, *c);
        if (r != 0 && r != ICL_FINISHED) return r;
      }
      return ICL_SendMsg(pipe, message);
    }
    case ICL_MSG_DATA: {
      ICL_ResetInput(pipe);
      TransBuffer* ins[3] = {};
      const uint32_t planes = c->grey ? 1 : 3;
      uint32_t n = c->width;
      for (uint32_t k = 0; k < planes; ++k) {
        if ((ins[k] = ICL_GetNextInBuf(pipe)) == nullptr) return ICL_ERROR;
        n = std::min(n, ins[k]->length);
      }
      if (n == 0) return 0;
      const auto* y = reinterpret_cast<const int8_t*>(ins[0]->data);
      putRow(*c, y, c->grey ? y : reinterpret_cast<const int8_t*>(ins[1]->data),
             c->grey ? y : reinterpret_cast<const int8_t*>(ins[2]->data), n, c->row);
      if (++c->row < 8) return 0;
      return sendBlockRow(pipe, *c);
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// ---- forward DCT and quantisation ----

// The accurate integer forward DCT (the Loeffler, Ligtenberg and Moschytz
// factorisation with 13 fraction bits): results are 8 times the standard's
// coefficients. As in the inverse transform, each pass works on eight rows
// or columns side by side (one in each lane of a vector register), with the
// block transposed before each pass.
constexpr int32_t kConstBits = 13;
constexpr int32_t kPassBits = 2;

using Lanes = int32_t[8][8];  // [position or frequency][lane]

inline int32_t descale(int32_t x, int32_t n) { return (x + (1 << (n - 1))) >> n; }

template <bool kSecond>
[[gnu::always_inline]] inline void forwardPass(const Lanes& d, Lanes& o) {
  constexpr int32_t n = kSecond ? kConstBits + kPassBits : kConstBits - kPassBits;
  for (int c = 0; c < 8; ++c) {
    const int32_t t0 = d[0][c] + d[7][c], t7 = d[0][c] - d[7][c];
    const int32_t t1 = d[1][c] + d[6][c], t6 = d[1][c] - d[6][c];
    const int32_t t2 = d[2][c] + d[5][c], t5 = d[2][c] - d[5][c];
    const int32_t t3 = d[3][c] + d[4][c], t4 = d[3][c] - d[4][c];
    const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    if (kSecond) {
      o[0][c] = descale(t10 + t11, kPassBits);
      o[4][c] = descale(t10 - t11, kPassBits);
    } else {
      o[0][c] = (t10 + t11) * (1 << kPassBits);
      o[4][c] = (t10 - t11) * (1 << kPassBits);
    }
    const int32_t z1 = (t12 + t13) * 4433;
    o[2][c] = descale(z1 + t13 * 6270, n);
    o[6][c] = descale(z1 - t12 * 15137, n);
    const int32_t z5 = (t4 + t6 + t5 + t7) * 9633;
    const int32_t y1 = (t4 + t7) * -7373, y2 = (t5 + t6) * -20995;
    const int32_t y3 = (t4 + t6) * -16069 + z5, y4 = (t5 + t7) * -3196 + z5;
    o[7][c] = descale(t4 * 2446 + y1 + y3, n);
    o[5][c] = descale(t5 * 16819 + y2 + y4, n);
    o[3][c] = descale(t6 * 25172 + y2 + y3, n);
    o[1][c] = descale(t7 * 12299 + y1 + y4, n);
  }
}

// Quantisation steps of the transform's scale (8 Q) and their reciprocals:
// for the sums met here (below 2^17) (n * r) >> 32 is exactly n div step.
// The reciprocals (at most 2^29, steps being at least 8) are also kept as
// 32-bit values for the vector quantisation.
struct Steps {
  alignas(32) uint32_t half[64];
  alignas(32) uint32_t reciprocal32[64];
  uint64_t reciprocal[64];
};
constexpr Steps makeSteps(const uint16_t* q) {
  Steps s{};
  for (int i = 0; i < 64; ++i) {
    const uint32_t step = 8u * q[i];
    s.half[i] = step / 2;
    s.reciprocal[i] = ((uint64_t{1} << 32) + step - 1) / step;
    s.reciprocal32[i] = static_cast<uint32_t>(s.reciprocal[i]);
  }
  return s;
}
constexpr Steps kLumaSteps = makeSteps(kQuantLuma);
constexpr Steps kChromaSteps = makeSteps(kQuantChroma);

// Samples (65 bytes: letter, then 64 signed samples row by row) to quantised
// coefficients in natural order, rounded to the nearest step; `transpose`
// turns the first pass's output into the second pass's input.
template <class Transpose>
[[gnu::always_inline]] inline void forwardDctBody(const uint8_t* block, const Steps& steps, int16_t* out,
                                                  Transpose&& transpose) {
  alignas(32) Lanes s, t;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) s[c][r] = static_cast<int8_t>(block[1 + 8 * r + c]);
  forwardPass<false>(s, t);  // t[u][row]
  transpose(t, s);           // s[row][u]
  forwardPass<true>(s, t);   // t[v][u]
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      const int i = 8 * v + u;
      const int32_t x = t[v][u];
      const uint32_t magnitude = static_cast<uint32_t>(x < 0 ? -x : x) + steps.half[i];
      const auto q = static_cast<int32_t>((magnitude * steps.reciprocal[i]) >> 32);
      out[i] = static_cast<int16_t>(x < 0 ? -q : q);
    }
}

// The transpose in eight vector registers: element by element, each value
// just stored by a wide store would be read back alone, which stalls.
[[gnu::target("avx2")]] inline void transposeAvx2(const Lanes& in, Lanes& out) {
  __m256i r[8], t[8], u[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(in[i]));
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[i]), _mm256_permute2x128_si256(u[i], u[i + 4], 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[i + 4]), _mm256_permute2x128_si256(u[i], u[i + 4], 0x31));
  }
}

// One pass of the transform in vector registers, a lane for each row or
// column: the same sums and products as forwardPass.
// Every value multiplied here fits 16 bits: in the first pass sums of at
// most eight samples, in the second sums of at most eight first-pass
// results of one frequency, which lie in -4096..4080 and give at most 32640
// in magnitude. So a 16-bit multiply-add of the lane's low half (its high
// half is the sign) by the constant and 0 is the exact 32-bit product, at
// half the cost of a 32-bit multiply.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i mulBy(__m256i v, int32_t k) {
  return _mm256_madd_epi16(v, _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(k) & 0xFFFF)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i descaleBy(__m256i v, int bits) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << (bits - 1))), bits);
}

template <bool kSecond>
[[gnu::target("avx2")]] inline void forwardPassAvx2(const Lanes& d, Lanes& o) {
  constexpr int32_t n = kSecond ? kConstBits + kPassBits : kConstBits - kPassBits;
#define TARVEX_AT(i) _mm256_load_si256(reinterpret_cast<const __m256i*>(d[i]))
#define TARVEX_PUT(i, v) _mm256_store_si256(reinterpret_cast<__m256i*>(o[i]), v)
  const __m256i d0 = TARVEX_AT(0), d1 = TARVEX_AT(1), d2 = TARVEX_AT(2), d3 = TARVEX_AT(3);
  const __m256i d4 = TARVEX_AT(4), d5 = TARVEX_AT(5), d6 = TARVEX_AT(6), d7 = TARVEX_AT(7);
  const __m256i t0 = _mm256_add_epi32(d0, d7), t7 = _mm256_sub_epi32(d0, d7);
  const __m256i t1 = _mm256_add_epi32(d1, d6), t6 = _mm256_sub_epi32(d1, d6);
  const __m256i t2 = _mm256_add_epi32(d2, d5), t5 = _mm256_sub_epi32(d2, d5);
  const __m256i t3 = _mm256_add_epi32(d3, d4), t4 = _mm256_sub_epi32(d3, d4);
  const __m256i t10 = _mm256_add_epi32(t0, t3), t13 = _mm256_sub_epi32(t0, t3);
  const __m256i t11 = _mm256_add_epi32(t1, t2), t12 = _mm256_sub_epi32(t1, t2);
  if (kSecond) {
    TARVEX_PUT(0, descaleBy(_mm256_add_epi32(t10, t11), kPassBits));
    TARVEX_PUT(4, descaleBy(_mm256_sub_epi32(t10, t11), kPassBits));
  } else {
    TARVEX_PUT(0, _mm256_slli_epi32(_mm256_add_epi32(t10, t11), kPassBits));
    TARVEX_PUT(4, _mm256_slli_epi32(_mm256_sub_epi32(t10, t11), kPassBits));
  }
  const __m256i z1 = mulBy(_mm256_add_epi32(t12, t13), 4433);
  TARVEX_PUT(2, descaleBy(_mm256_add_epi32(z1, mulBy(t13, 6270)), n));
  TARVEX_PUT(6, descaleBy(_mm256_sub_epi32(z1, mulBy(t12, 15137)), n));
  const __m256i z5 = mulBy(_mm256_add_epi32(_mm256_add_epi32(t4, t6), _mm256_add_epi32(t5, t7)), 9633);
  const __m256i y1 = mulBy(_mm256_add_epi32(t4, t7), -7373), y2 = mulBy(_mm256_add_epi32(t5, t6), -20995);
  const __m256i y3 = _mm256_add_epi32(mulBy(_mm256_add_epi32(t4, t6), -16069), z5);
  const __m256i y4 = _mm256_add_epi32(mulBy(_mm256_add_epi32(t5, t7), -3196), z5);
  TARVEX_PUT(7, descaleBy(_mm256_add_epi32(_mm256_add_epi32(mulBy(t4, 2446), y1), y3), n));
  TARVEX_PUT(5, descaleBy(_mm256_add_epi32(_mm256_add_epi32(mulBy(t5, 16819), y2), y4), n));
  TARVEX_PUT(3, descaleBy(_mm256_add_epi32(_mm256_add_epi32(mulBy(t6, 25172), y2), y3), n));
  TARVEX_PUT(1, descaleBy(_mm256_add_epi32(_mm256_add_epi32(mulBy(t7, 12299), y1), y4), n));
#undef TARVEX_AT
#undef TARVEX_PUT
}

// The same transform with vector loads and quantisation: the samples are
// widened row by row and transposed in registers, and each pair of
// frequency rows is quantised by one multiply of the magnitudes by the
// reciprocals (the high halves of 32 x 32-bit products, as above) and
// packed to 16 bits.
// The samples' columns as bytes: an 8 x 8 transpose of bytes by three
// rounds of interleaving (rows in pairs, then pairs of pairs, then halves),
// leaving columns 2k and 2k + 1 in cols[k], before any widening; then each
// column widened to eight 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline void loadColumnsAvx2(const uint8_t* samples, Lanes& s) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 8 * i));
  const __m128i p01 = _mm_unpacklo_epi8(r[0], r[1]), p23 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i p45 = _mm_unpacklo_epi8(r[4], r[5]), p67 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i q0 = _mm_unpacklo_epi16(p01, p23), q1 = _mm_unpackhi_epi16(p01, p23);  // rows 0-3
  const __m128i q2 = _mm_unpacklo_epi16(p45, p67), q3 = _mm_unpackhi_epi16(p45, p67);  // rows 4-7
  const __m128i cols[4] = {_mm_unpacklo_epi32(q0, q2), _mm_unpackhi_epi32(q0, q2), _mm_unpacklo_epi32(q1, q3),
                           _mm_unpackhi_epi32(q1, q3)};
  for (int k = 0; k < 4; ++k) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(s[2 * k]), _mm256_cvtepi8_epi32(cols[k]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s[2 * k + 1]), _mm256_cvtepi8_epi32(_mm_srli_si128(cols[k], 8)));
  }
}

[[gnu::target("avx2")]] void forwardDctAvx2(const uint8_t* block, const Steps& steps, int16_t* out) {
  alignas(32) Lanes s, t;
  loadColumnsAvx2(block + 1, s);  // s[c][r]
  forwardPassAvx2<false>(s, t);  // t[u][row]
  transposeAvx2(t, s);           // s[row][u]
  forwardPassAvx2<true>(s, t);   // t[v][u]
  __m256i q[8];
  for (int v = 0; v < 8; ++v) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(t[v]));
    const __m256i magnitude = _mm256_add_epi32(
        _mm256_abs_epi32(x), _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.half + 8 * v)));
    const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.reciprocal32 + 8 * v));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, r), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), _mm256_srli_epi64(r, 32));
    q[v] = _mm256_sign_epi32(_mm256_blend_epi32(even, odd, 0xAA), x);
  }
  for (int v = 0; v < 8; v += 2)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * v),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(q[v], q[v + 1]), 0xD8));
}
void forwardDctPlain(const uint8_t* block, const Steps& steps, int16_t* out) {
  forwardDctBody(block, steps, out, [](const Lanes& in, Lanes& o) {
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) o[b][a] = in[a][b];
  });
}
using ForwardDct = void (*)(const uint8_t*, const Steps&, int16_t*);
const ForwardDct forwardDct = __builtin_cpu_supports("avx2") ? forwardDctAvx2 : forwardDctPlain;

struct Transform {
  alignas(16) uint8_t out[130] = {};
};

int sampleToDctStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Transform*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  TransBuffer* out = firstOutput(pipe);
  if (in == nullptr || out == nullptr || out->owns != 0 || in->length < kBlockBytes) return ICL_ERROR;
  const uint8_t letter = in->data[0];
  const uint16_t code = letter == 'Y' ? 89 : letter == 'U' ? 85 : 86;
  int16_t coefficients[64];
  forwardDct(in->data, letter == 'Y' ? kLumaSteps : kChromaSteps, coefficients);
  std::memcpy(c->out, &code, 2);
  std::memcpy(c->out + 2, coefficients, sizeof coefficients);
  out->data = c->out;
  out->length = out->capacity = sizeof c->out;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Huffman coding ----

constexpr EncodeTable kDcLumaCodes = makeEncodeTable(kDcLuma);
constexpr EncodeTable kAcLumaCodes = makeEncodeTable(kAcLuma);
constexpr EncodeTable kDcChromaCodes = makeEncodeTable(kDcChroma);
constexpr EncodeTable kAcChromaCodes = makeEncodeTable(kAcChroma);

// Room for the bytes of one block: 64 codes of at most 16 bits with 11
// value bits, every byte possibly stuffed, and the end.
constexpr uint32_t kCodedBlockBytes = 64 * 27 / 8 * 2 + 16;
// Coded bytes are passed on once this many are held (and at the end): one
// message per block would cost more than coding it.
constexpr uint32_t kSendBytes = 32768;

struct Coder {
  uint64_t bits = 0;   // pending bits, the last one in bit 0
  uint32_t count = 0;  // how many (below 32 between calls)
  int32_t predictor[3] = {};
  uint8_t bytes[kSendBytes + kCodedBlockBytes] = {};
  uint32_t used = 0;
};

// Writes the pending bits down to fewer than 8, each byte 0xFF followed by
// a stuffed 0x00.
inline void flushBytes(Coder& c) {
  while (c.count >= 8) {
    const auto b = static_cast<uint8_t>(c.bits >> (c.count - 8));
    c.bytes[c.used++] = b;
    if (b == 0xFF) c.bytes[c.used++] = 0x00;
    c.count -= 8;
  }
}

// Appends the n low bits of value (no bits above them set; n at most 27).
// Once 32 bits are pending they are written as one word, unless one of its
// bytes is 0xFF and must be stuffed.
inline void putBits(Coder& c, uint32_t value, uint32_t n) {
  c.bits = (c.bits << n) | value;
  c.count += n;
  if (c.count < 32) return;
  c.count -= 32;
  const auto word = static_cast<uint32_t>(c.bits >> c.count);
  const uint32_t inverse = ~word;
  if (((inverse - 0x01010101u) & word & 0x80808080u) == 0) {
    const uint32_t big = __builtin_bswap32(word);
    std::memcpy(c.bytes + c.used, &big, 4);
    c.used += 4;
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto b = static_cast<uint8_t>(word >> shift);
    c.bytes[c.used++] = b;
    if (b == 0xFF) c.bytes[c.used++] = 0x00;
  }
}

inline uint32_t sizeOf(int32_t v) {
  const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(a));
}

// A symbol's code followed by its value bits (at most 27 bits in all).
inline void putValue(Coder& c, const EncodeTable& t, uint32_t symbol, int32_t v, uint32_t size) {
  const uint32_t valueBits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
  putBits(c, (static_cast<uint32_t>(t.code[symbol]) << size) | valueBits, t.length[symbol] + size);
}

// Bit i set for each non-zero coefficient i.
inline uint64_t nonZeroMask(const int16_t* zz) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int part = 0; part < 4; ++part) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(zz + 16 * part));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(zz + 16 * part + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(zeros))) << (16 * part);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(zz[i] != 0) << i;
  return mask;
#endif
}

// The coefficients (natural order, 16 bits each, unaligned) in zigzag order.
void zigzagPlain(const uint8_t* natural, int16_t* zz) {
  // Read as 64-bit words, four to a word: read back in 16-bit pieces, the
  // unit just stored in wide pieces stalls the processor.
  uint64_t words[16];
  std::memcpy(words, natural, sizeof words);
  for (int i = 0; i < 64; ++i) zz[i] = static_cast<int16_t>(words[kZigzag[i] >> 2] >> (16 * (kZigzag[i] & 3)));
}

#if defined(__x86_64__)
// The same reordering by byte shuffles: each row of eight zigzag positions
// is gathered from the natural rows it draws on, one shuffle per such row.
struct ZigzagShuffles {
  alignas(16) uint8_t mask[8][8][16] = {};  // [zigzag row][natural row]
  bool used[8][8] = {};
};
constexpr ZigzagShuffles makeZigzagShuffles() {
  ZigzagShuffles z{};
  for (int k = 0; k < 8; ++k)
    for (int r = 0; r < 8; ++r)
      for (int j = 0; j < 8; ++j) {
        const int n = kZigzag[8 * k + j];
        const bool here = n / 8 == r;
        z.mask[k][r][2 * j] = here ? static_cast<uint8_t>(2 * (n % 8)) : 0x80;
        z.mask[k][r][2 * j + 1] = here ? static_cast<uint8_t>(2 * (n % 8) + 1) : 0x80;
        z.used[k][r] = z.used[k][r] || here;
      }
  return z;
}
constexpr ZigzagShuffles kZigzagShuffles = makeZigzagShuffles();

template <int K, int R>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i zigzagPart(const __m128i* rows) {
  if constexpr (kZigzagShuffles.used[K][R])
    return _mm_shuffle_epi8(rows[R], _mm_load_si128(reinterpret_cast<const __m128i*>(kZigzagShuffles.mask[K][R])));
  else
    return _mm_setzero_si128();
}
template <int K, int... R>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i zigzagRow(const __m128i* rows,
                                                                     std::integer_sequence<int, R...>) {
  return (zigzagPart<K, R>(rows) | ...);
}
template <int... K>
[[gnu::target("avx2"), gnu::always_inline]] inline void zigzagRows(const __m128i* rows, int16_t* zz,
                                                                   std::integer_sequence<int, K...>) {
  (_mm_store_si128(reinterpret_cast<__m128i*>(zz + 8 * K), zigzagRow<K>(rows, std::make_integer_sequence<int, 8>())),
   ...);
}
[[gnu::target("avx2")]] void zigzagShuffled(const uint8_t* natural, int16_t* zz) {
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + 16 * r));
  zigzagRows(rows, zz, std::make_integer_sequence<int, 8>());
}
#endif

template <bool kShuffled>
[[gnu::always_inline]] inline void codeBlockBody(Coder& c, const uint8_t* unit) {
  uint16_t component;
  std::memcpy(&component, unit, 2);
  const bool luma = component == 89;
  const EncodeTable& dc = luma ? kDcLumaCodes : kDcChromaCodes;
  const EncodeTable& ac = luma ? kAcLumaCodes : kAcChromaCodes;
  int32_t& predictor = c.predictor[luma ? 0 : component == 85 ? 1 : 2];
  // The coefficients in zigzag order and a mask of the non-zero ones: the
  // runs of zeros between them are the distances between set bits.
  alignas(16) int16_t zz[64];
#if defined(__x86_64__)
  if constexpr (kShuffled)
    zigzagShuffled(unit + 2, zz);
  else
#endif
    zigzagPlain(unit + 2, zz);
  // Quantised coefficients of 8-bit samples fit 11 bits (AC 10 bits); others
  // are held there so that every size has a code.
  auto bounded = [](int32_t v) { return std::clamp(v, -1023, 1023); };
  const int32_t dcValue = std::clamp<int32_t>(zz[0], -2047, 2047);
  const int32_t diff = std::clamp(dcValue - predictor, -2047, 2047);
  predictor += diff;
  putValue(c, dc, sizeOf(diff), diff, sizeOf(diff));
  uint64_t nonZero = nonZeroMask(zz) & ~uint64_t{1};
  int previous = 0;
  while (nonZero != 0) {
    const int i = __builtin_ctzll(nonZero);
    nonZero &= nonZero - 1;
    uint32_t run = static_cast<uint32_t>(i - previous - 1);
    for (; run >= 16; run -= 16) putBits(c, ac.code[0xF0], ac.length[0xF0]);  // sixteen zeros
    const int32_t v = bounded(zz[i]);
    const uint32_t size = sizeOf(v);
    putValue(c, ac, (run << 4) | size, v, size);
    previous = i;
  }
  if (previous < 63) putBits(c, ac.code[0], ac.length[0]);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void codeBlockAvx2(Coder& c, const uint8_t* unit) {
  codeBlockBody<true>(c, unit);
}
#endif
void codeBlockPlain(Coder& c, const uint8_t* unit) { codeBlockBody<false>(c, unit); }
using CodeBlock = void (*)(Coder&, const uint8_t*);
#if defined(__x86_64__)
const CodeBlock codeBlock = __builtin_cpu_supports("avx2") ? codeBlockAvx2 : codeBlockPlain;
#else
const CodeBlock codeBlock = codeBlockPlain;
#endif

int sendBytes(PipeLine* pipe, Coder& c) {
  if (c.used == 0) return 0;
  TransBuffer* out = firstOutput(pipe);
  if (out == nullptr || out->owns != 0) return ICL_ERROR;
  out->data = c.bytes;
  out->length = out->capacity = c.used;
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  c.used = 0;
  out->length = 0;
  return r;
}

int dctToHuffmanStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Coder*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return closeStage(pipe, c);
    case ICL_MSG_DATA: {
      TransBuffer* in = firstInput(pipe);
      if (in == nullptr || in->length < 130) return ICL_ERROR;
      codeBlock(*c, in->data);
      return c->used >= kSendBytes ? sendBytes(pipe, *c) : 0;
    }
    case ICL_MSG_END: {
      // The last byte is completed with one bits, then the end marker.
      if (c->count % 8 != 0) putBits(*c, 0x7Fu >> (c->count % 8 - 1), 8 - c->count % 8);
      flushBytes(*c);
      c->bytes[c->used++] = 0xFF;
      c->bytes[c->used++] = 0xD9;
      const int r = sendBytes(pipe, *c);
      if (r != 0 && r != ICL_FINISHED) return r;
      return ICL_SendMsg(pipe, message);
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenYUVtoSample(PipeLine* pipe, uint16_t width, uint32_t grey, int32_t chromaFactor,
                                   uint32_t unused) {
  (void)unused;
  if (pipe == nullptr || width == 0 || width > kMaxWidth || (chromaFactor != 1 && chromaFactor != 2)) return -1;
  auto* c = newContext<Cutter>();
  if (c == nullptr) return -1;
  c->width = width;
  c->grey = grey != 0;
  c->factor = c->grey ? 1 : static_cast<uint32_t>(chromaFactor);
  c->chromaBlocks = (width + 8 * c->factor - 1) / (8 * c->factor);
  const size_t lumaBlocks = static_cast<size_t>(c->chromaBlocks) * c->factor;
  c->y.assign(lumaBlocks * kBlockBytes, 0);
  for (size_t j = 0; j < lumaBlocks; ++j) c->y[j * kBlockBytes] = 'Y';
  if (!c->grey) {
    c->u.assign(static_cast<size_t>(c->chromaBlocks) * kBlockBytes, 0);
    c->v.assign(static_cast<size_t>(c->chromaBlocks) * kBlockBytes, 0);
    for (size_t j = 0; j < c->chromaBlocks; ++j) {
      c->u[j * kBlockBytes] = 'U';
      c->v[j * kBlockBytes] = 'V';
    }
  }
  return addStage(pipe, cutterStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenSampletoDCT(PipeLine* pipe) {
  auto* c = newContext<Transform>();
  if (c == nullptr) return -1;
  return addStage(pipe, sampleToDctStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenDCTtoHuffman(PipeLine* pipe) {
  auto* c = newContext<Coder>();
  if (c == nullptr) return -1;
  return addStage(pipe, dctToHuffmanStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
