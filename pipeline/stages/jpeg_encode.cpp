// JPEG encoding: signed Y, Cb, Cr lines cut into 8x8 sample blocks (chroma
// taken at half the width for colour images), the forward DCT with
// quantisation by the standard's tables, and Huffman coding of the blocks
// into the entropy-coded data with the end marker. The JFIF header writer
// declares the same tables and sampling. When the three stages follow one
// another, the cutter transforms and codes its block rows itself, two
// blocks at a time, into the coder's state.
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
#include "base/tarvex_byteorder.h"
#include "jpeg_tables.h"

namespace {

using namespace trl;
using namespace trl::jpeg;

constexpr uint32_t kMaxWidth = 64000;
constexpr uint32_t kBlockBytes = 65;  // letter, then 64 samples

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
void forwardDctPlain(const uint8_t* block, const Steps& steps, int16_t* out) {
  forwardDctBody(block, steps, out, [](const Lanes& in, Lanes& o) {
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) o[b][a] = in[a][b];
  });
}

// Bit i set for each non-zero coefficient i.
inline uint64_t nonZeroMask(const int16_t* coefficients) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int part = 0; part < 4; ++part) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 16 * part));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 16 * part + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(zeros))) << (16 * part);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(coefficients[i] != 0) << i;
  return mask;
#endif
}

inline bool isLuma(const uint8_t* block) { return block[0] == 'Y'; }

// The quantised coefficients of two sample blocks (natural order, aligned)
// and the masks of their non-zero ones.
void forwardDctPairPlain(const uint8_t* a, const uint8_t* b, int16_t* outA, int16_t* outB, uint64_t* maskA,
                         uint64_t* maskB) {
  forwardDctPlain(a, isLuma(a) ? kLumaSteps : kChromaSteps, outA);
  forwardDctPlain(b, isLuma(b) ? kLumaSteps : kChromaSteps, outB);
  *maskA = nonZeroMask(outA);
  *maskB = nonZeroMask(outB);
}

#if defined(__x86_64__)
// The same transform on two blocks at once in 16-bit lanes, as the
// accurate integer DCT is usually vectorised: a register holds one
// position or frequency of the eight rows (or columns) of the first block
// in its low half and of the second block in its high half. Every value
// between the products fits 16 bits (first-pass results lie in
// -4096..4080, and second-pass sums of eight of them in -32768..32640),
// and the products are formed in 32 bits by multiply-adds of interleaved
// pairs, with each pair's factors folded together (t13 * (4433 + 6270) +
// t12 * 4433 for the sum that forwardPass writes as z1 + t13 * 6270):
// the same integers, so the same results.
//
// Quantisation in 16-bit lanes: (|x| + 4 Q) div 8 Q is ((|x| + 4 Q) >> 3)
// div Q, and for m below 2^15, m div Q is the high half of m * r shifted
// right by k, where k = floor(log2(Q - 1)) and r = ceil(2^(16 + k) / Q):
// r is below 2^16, and m times r's excess over 2^(16 + k) / Q stays below
// 2^(16 + k) / Q, so the quotient is exact. The shift is a second high-half
// multiply, by 2^(16 - k).
struct PairSteps {
  alignas(32) uint16_t round[8][16];       // 4 Q
  alignas(32) uint16_t reciprocal[8][16];  // r
  alignas(32) uint16_t shift[8][16];       // 2^(16 - k)
};
constexpr PairSteps makePairSteps(const uint16_t* qa, const uint16_t* qb) {
  PairSteps s{};
  for (int i = 0; i < 128; ++i) {
    const uint32_t q = i % 16 < 8 ? qa[8 * (i / 16) + i % 8] : qb[8 * (i / 16) + i % 8];
    uint32_t k = 0;
    while ((2u << k) <= q - 1) ++k;
    s.round[i / 16][i % 16] = static_cast<uint16_t>(4 * q);
    s.reciprocal[i / 16][i % 16] = static_cast<uint16_t>(((1u << (16 + k)) + q - 1) / q);
    s.shift[i / 16][i % 16] = static_cast<uint16_t>(1u << (16 - k));
  }
  return s;
}
constexpr bool stepsFit(const uint16_t* q) {
  for (int i = 0; i < 64; ++i)
    if (q[i] < 3 || q[i] > 255) return false;
  return true;
}
static_assert(stepsFit(kQuantLuma) && stepsFit(kQuantChroma), "the 16-bit quantisation takes steps of 3 to 255");
// [first block luma ? 0 : 1][second block luma ? 0 : 1]
constexpr PairSteps kPairSteps[2][2] = {
    {makePairSteps(kQuantLuma, kQuantLuma), makePairSteps(kQuantLuma, kQuantChroma)},
    {makePairSteps(kQuantChroma, kQuantLuma), makePairSteps(kQuantChroma, kQuantChroma)}};

struct Interleaved {
  __m256i lo, hi;
};
[[gnu::target("avx2"), gnu::always_inline]] inline Interleaved interleave(__m256i a, __m256i b) {
  return {_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b)};
}
// Factors of a multiply-add: ka for the first of each pair, kb for the
// second.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i factors(int32_t ka, int32_t kb) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(kb) << 16) | (static_cast<uint32_t>(ka) & 0xFFFF)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline Interleaved products(Interleaved p, __m256i f) {
  return {_mm256_madd_epi16(p.lo, f), _mm256_madd_epi16(p.hi, f)};
}
// (a + b) descaled by n bits, back in 16-bit lanes.
template <int n>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i descaled(Interleaved a, Interleaved b) {
  const __m256i round = _mm256_set1_epi32(1 << (n - 1));
  const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(a.lo, b.lo), round), n);
  const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(a.hi, b.hi), round), n);
  return _mm256_packs_epi32(lo, hi);
}
template <int n>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i descaled(Interleaved a) {
  const __m256i round = _mm256_set1_epi32(1 << (n - 1));
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a.lo, round), n),
                            _mm256_srai_epi32(_mm256_add_epi32(a.hi, round), n));
}

// One pass of forwardPass in 16-bit lanes: d[i] position i, o[k]
// frequency k.
template <bool kSecond>
[[gnu::target("avx2"), gnu::always_inline]] inline void forwardPass16(const __m256i (&d)[8], __m256i (&o)[8]) {
  constexpr int n = kSecond ? kConstBits + kPassBits : kConstBits - kPassBits;
  const __m256i t0 = _mm256_add_epi16(d[0], d[7]), t7 = _mm256_sub_epi16(d[0], d[7]);
  const __m256i t1 = _mm256_add_epi16(d[1], d[6]), t6 = _mm256_sub_epi16(d[1], d[6]);
  const __m256i t2 = _mm256_add_epi16(d[2], d[5]), t5 = _mm256_sub_epi16(d[2], d[5]);
  const __m256i t3 = _mm256_add_epi16(d[3], d[4]), t4 = _mm256_sub_epi16(d[3], d[4]);
  const __m256i t10 = _mm256_add_epi16(t0, t3), t13 = _mm256_sub_epi16(t0, t3);
  const __m256i t11 = _mm256_add_epi16(t1, t2), t12 = _mm256_sub_epi16(t1, t2);
  if (kSecond) {
    const __m256i round = _mm256_set1_epi16(1 << (kPassBits - 1));
    o[0] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(t10, t11), round), kPassBits);
    o[4] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(t10, t11), round), kPassBits);
  } else {
    o[0] = _mm256_slli_epi16(_mm256_add_epi16(t10, t11), kPassBits);
    o[4] = _mm256_slli_epi16(_mm256_sub_epi16(t10, t11), kPassBits);
  }
  const Interleaved even = interleave(t13, t12);
  o[2] = descaled<n>(products(even, factors(4433 + 6270, 4433)));
  o[6] = descaled<n>(products(even, factors(4433, 4433 - 15137)));
  // z3 = t4 + t6 and z4 = t5 + t7 with z5 = (z3 + z4) * 9633 folded in.
  const Interleaved z = interleave(_mm256_add_epi16(t4, t6), _mm256_add_epi16(t5, t7));
  const Interleaved z3 = products(z, factors(9633 - 16069, 9633));
  const Interleaved z4 = products(z, factors(9633, 9633 - 3196));
  const Interleaved p47 = interleave(t4, t7), p56 = interleave(t5, t6);
  o[7] = descaled<n>(products(p47, factors(2446 - 7373, -7373)), z3);
  o[1] = descaled<n>(products(p47, factors(-7373, 12299 - 7373)), z4);
  o[5] = descaled<n>(products(p56, factors(16819 - 20995, -20995)), z4);
  o[3] = descaled<n>(products(p56, factors(-20995, 25172 - 20995)), z3);
}

// Eight registers of 8 x 8 16-bit values transposed in each 128-bit half.
[[gnu::target("avx2"), gnu::always_inline]] inline void transpose16(const __m256i (&in)[8], __m256i (&out)[8]) {
  __m256i a[8], b[8];
  for (int i = 0; i < 8; i += 2) {
    a[i] = _mm256_unpacklo_epi16(in[i], in[i + 1]);
    a[i + 1] = _mm256_unpackhi_epi16(in[i], in[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    b[i] = _mm256_unpacklo_epi32(a[i], a[i + 2]);
    b[i + 1] = _mm256_unpackhi_epi32(a[i], a[i + 2]);
    b[i + 2] = _mm256_unpacklo_epi32(a[i + 1], a[i + 3]);
    b[i + 3] = _mm256_unpackhi_epi32(a[i + 1], a[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = _mm256_unpacklo_epi64(b[i], b[i + 4]);
    out[2 * i + 1] = _mm256_unpackhi_epi64(b[i], b[i + 4]);
  }
}

// The columns of both blocks' samples: an 8 x 8 transpose of bytes (rows
// in pairs, then pairs of pairs, then halves) in each half, leaving
// columns 2k and 2k + 1 in cols[k], then each column of both blocks
// gathered and widened to sixteen 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline void loadColumnsPair(const uint8_t* a, const uint8_t* b,
                                                                        __m256i (&d)[8]) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8 * i))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8 * i)), 1);
  const __m256i p01 = _mm256_unpacklo_epi8(r[0], r[1]), p23 = _mm256_unpacklo_epi8(r[2], r[3]);
  const __m256i p45 = _mm256_unpacklo_epi8(r[4], r[5]), p67 = _mm256_unpacklo_epi8(r[6], r[7]);
  const __m256i q0 = _mm256_unpacklo_epi16(p01, p23), q1 = _mm256_unpackhi_epi16(p01, p23);  // rows 0-3
  const __m256i q2 = _mm256_unpacklo_epi16(p45, p67), q3 = _mm256_unpackhi_epi16(p45, p67);  // rows 4-7
  const __m256i cols[4] = {_mm256_unpacklo_epi32(q0, q2), _mm256_unpackhi_epi32(q0, q2),
                           _mm256_unpacklo_epi32(q1, q3), _mm256_unpackhi_epi32(q1, q3)};
  for (int k = 0; k < 4; ++k) {
    const __m256i both = _mm256_permute4x64_epi64(cols[k], 0xD8);  // column 2k of a, of b, then 2k + 1
    d[2 * k] = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(both));
    d[2 * k + 1] = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(both, 1));
  }
}

[[gnu::target("avx2")]] void forwardDctPairAvx2(const uint8_t* a, const uint8_t* b, int16_t* outA, int16_t* outB,
                                               uint64_t* maskA, uint64_t* maskB) {
  const PairSteps& steps = kPairSteps[isLuma(a) ? 0 : 1][isLuma(b) ? 0 : 1];
  __m256i s[8], t[8];
  loadColumnsPair(a + 1, b + 1, s);  // s[column], a lane per row
  forwardPass16<false>(s, t);        // t[u], a lane per row
  transpose16(t, s);                 // s[row], a lane per u
  forwardPass16<true>(s, t);         // t[v], a lane per u
  __m256i q[8];
  for (int v = 0; v < 8; ++v) {
    const __m256i x = t[v];
    const __m256i m = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_abs_epi16(x), _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.round[v]))), 3);
    const __m256i quotient = _mm256_mulhi_epu16(
        _mm256_mulhi_epu16(m, _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.reciprocal[v]))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(steps.shift[v])));
    q[v] = _mm256_sign_epi16(quotient, x);
    _mm_store_si128(reinterpret_cast<__m128i*>(outA + 8 * v), _mm256_castsi256_si128(q[v]));
    _mm_store_si128(reinterpret_cast<__m128i*>(outB + 8 * v), _mm256_extracti128_si256(q[v], 1));
  }
  uint64_t ma = 0, mb = 0;
  for (int v = 0; v < 8; v += 2) {
    // Rows v and v + 1 as bytes (saturated: non-zero stays non-zero).
    const __m256i bytes = _mm256_packs_epi16(q[v], q[v + 1]);
    const auto zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    ma |= static_cast<uint64_t>(~zeros & 0xFFFF) << (8 * v);
    mb |= static_cast<uint64_t>(~zeros >> 16) << (8 * v);
  }
  *maskA = ma;
  *maskB = mb;
}
#endif

using ForwardDctPair = void (*)(const uint8_t*, const uint8_t*, int16_t*, int16_t*, uint64_t*, uint64_t*);
#if defined(__x86_64__)
const ForwardDctPair forwardDctPair = __builtin_cpu_supports("avx2") ? forwardDctPairAvx2 : forwardDctPairPlain;
#else
const ForwardDctPair forwardDctPair = forwardDctPairPlain;
#endif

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
  alignas(32) int16_t coefficients[2][64];
  uint64_t masks[2];
  forwardDctPair(in->data, in->data, coefficients[0], coefficients[1], &masks[0], &masks[1]);
  tarvex::bo::putU16(c->out, code);
  std::memcpy(c->out + 2, coefficients[0], sizeof coefficients[0]);
  out->data = c->out;
  out->length = out->capacity = sizeof c->out;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Huffman coding ----

// Each symbol's code and its length in one entry: the code above 8 bits,
// the length below.
struct Codes {
  uint32_t entry[256] = {};
};
constexpr Codes makeCodes(const StandardTable& t) {
  const EncodeTable e = makeEncodeTable(t);
  Codes c{};
  for (int i = 0; i < 256; ++i) c.entry[i] = static_cast<uint32_t>(e.code[i]) << 8 | e.length[i];
  return c;
}
constexpr Codes kDcLumaCodes = makeCodes(kDcLuma);
constexpr Codes kAcLumaCodes = makeCodes(kAcLuma);
constexpr Codes kDcChromaCodes = makeCodes(kDcChroma);
constexpr Codes kAcChromaCodes = makeCodes(kAcChroma);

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

// The coder's pending bits and where its next byte goes, held apart from
// the coder while a block is coded: the bytes are written through a byte
// pointer, which could change any member of the coder as far as the
// compiler knows, so that members would be read back after every byte.
struct BitWriter {
  uint64_t bits;
  uint32_t count;
  uint8_t* out;
  explicit BitWriter(Coder& c) : bits(c.bits), count(c.count), out(c.bytes + c.used) {}
  void storeIn(Coder& c) const {
    c.bits = bits;
    c.count = count;
    c.used = static_cast<uint32_t>(out - c.bytes);
  }
};

// Writes the pending bits down to fewer than 8, each byte 0xFF followed by
// a stuffed 0x00.
inline void flushBytes(BitWriter& w) {
  while (w.count >= 8) {
    const auto b = static_cast<uint8_t>(w.bits >> (w.count - 8));
    *w.out++ = b;
    if (b == 0xFF) *w.out++ = 0x00;
    w.count -= 8;
  }
}

// Appends the n low bits of value (no bits above them set; n at most 27).
// Once 32 bits are pending they are written as one word, unless one of its
// bytes is 0xFF and must be stuffed. The word is stored whether or not it
// is complete, and kept only when it is: whether it is complete changes
// from code to code unpredictably, and a branch on it would often be
// guessed wrong. (The buffer has room for the extra four bytes.)
inline void putBits(BitWriter& w, uint32_t value, uint32_t n) {
  w.bits = (w.bits << n) | value;
  w.count += n;
  const uint32_t full = w.count >= 32 ? 1 : 0;
  const auto word = static_cast<uint32_t>(w.bits >> (w.count & 31));
  const uint32_t stuffing = (~word - 0x01010101u) & word & 0x80808080u;
  if ((stuffing & (0u - full)) != 0) {
    w.count -= 32;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const auto b = static_cast<uint8_t>(word >> shift);
      *w.out++ = b;
      if (b == 0xFF) *w.out++ = 0x00;
    }
    return;
  }
  const uint32_t big = __builtin_bswap32(word);
  std::memcpy(w.out, &big, 4);
  w.out += 4 * full;
  w.count -= 32 * full;
}

inline uint32_t sizeOf(int32_t v) {
  const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(a));
}
inline uint32_t sizeOfNonZero(int32_t v) {
  const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
  return 32 - static_cast<uint32_t>(__builtin_clz(a));
}

// A symbol's code.
inline void putCode(BitWriter& w, const Codes& t, uint32_t symbol) {
  const uint32_t e = t.entry[symbol];
  putBits(w, e >> 8, e & 0xFF);
}

// A symbol's code followed by its value bits (at most 27 bits in all).
inline void putValue(BitWriter& w, const Codes& t, uint32_t symbol, int32_t v, uint32_t size) {
  const uint32_t valueBits = static_cast<uint32_t>(v + (v >> 31)) & ((1u << size) - 1);  // v - 1 when negative
  const uint32_t e = t.entry[symbol];
  putBits(w, ((e >> 8) << size) | valueBits, (e & 0xFF) + size);
}

// The zigzag positions of the non-zero coefficients from their natural
// positions: one table per row of the block, indexed by the row's eight
// bits of the natural mask.
struct ZigzagBits {
  uint64_t row[8][256] = {};
};
constexpr ZigzagBits makeZigzagBits() {
  uint8_t position[64] = {};
  for (int k = 0; k < 64; ++k) position[kZigzag[k]] = static_cast<uint8_t>(k);
  ZigzagBits z{};
  for (int r = 0; r < 8; ++r)
    for (int bits = 0; bits < 256; ++bits)
      for (int c = 0; c < 8; ++c)
        if ((bits >> c & 1) != 0) z.row[r][bits] |= uint64_t{1} << position[8 * r + c];
  return z;
}
constexpr ZigzagBits kZigzagBits = makeZigzagBits();

inline uint64_t zigzagMask(uint64_t natural) {
  uint64_t mask = 0;
  for (int r = 0; r < 8; ++r) mask |= kZigzagBits.row[r][(natural >> (8 * r)) & 0xFF];
  return mask;
}

// Codes one block of quantised coefficients in natural order, whose
// non-zero ones are marked in `nonZero` (bit i for coefficient i), with
// the tables and predictor of the component (0 luma, 1 and 2 chroma).
void codeBlock(Coder& c, uint32_t component, const int16_t* coefficients, uint64_t nonZero) {
  const bool luma = component == 0;
  const Codes& dc = luma ? kDcLumaCodes : kDcChromaCodes;
  const Codes& ac = luma ? kAcLumaCodes : kAcChromaCodes;
  BitWriter w(c);
  int32_t& predictor = c.predictor[component];
  // Quantised coefficients of 8-bit samples fit 11 bits (AC 10 bits); others
  // are held there so that every size has a code.
  auto bounded = [](int32_t v) { return std::clamp(v, -1023, 1023); };
  const int32_t dcValue = std::clamp<int32_t>(coefficients[0], -2047, 2047);
  const int32_t diff = std::clamp(dcValue - predictor, -2047, 2047);
  predictor += diff;
  putValue(w, dc, sizeOf(diff), diff, sizeOf(diff));
  // The runs of zeros between the non-zero AC coefficients are the
  // distances between the set bits of the mask in zigzag order.
  uint64_t zigzag = zigzagMask(nonZero & ~uint64_t{1});
  int previous = 0;
  while (zigzag != 0) {
    const int i = __builtin_ctzll(zigzag);
    zigzag &= zigzag - 1;
    uint32_t run = static_cast<uint32_t>(i - previous - 1);
    for (; run >= 16; run -= 16) putCode(w, ac, 0xF0);  // sixteen zeros
    const int32_t v = bounded(coefficients[kZigzag[i]]);
    const uint32_t size = sizeOfNonZero(v);
    putValue(w, ac, (run << 4) | size, v, size);
    previous = i;
  }
  if (previous < 63) putCode(w, ac, 0x00);
  w.storeIn(c);
}

// The component of a coefficient block's code and of a sample block's
// letter.
inline uint32_t componentOfCode(uint16_t code) { return code == 89 ? 0 : code == 85 ? 1 : 2; }
inline uint32_t componentOfLetter(uint8_t letter) { return letter == 'Y' ? 0 : letter == 'U' ? 1 : 2; }

// A coefficient block of a data message: its coefficients copied out of
// the unit (they stand at an odd 16-bit offset).
void codeUnit(Coder& c, const uint8_t* unit) {
  alignas(16) int16_t coefficients[64];
  std::memcpy(coefficients, unit + 2, sizeof coefficients);
  codeBlock(c, componentOfCode(tarvex::bo::getU16(unit)), coefficients, nonZeroMask(coefficients));
}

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
      codeUnit(*c, in->data);
      return c->used >= kSendBytes ? sendBytes(pipe, *c) : 0;
    }
    case ICL_MSG_END: {
      // The last byte is completed with one bits, then the end marker.
      BitWriter w(*c);
      if (w.count % 8 != 0) putBits(w, 0x7Fu >> (w.count % 8 - 1), 8 - w.count % 8);
      flushBytes(w);
      *w.out++ = 0xFF;
      *w.out++ = 0xD9;
      w.storeIn(*c);
      const int r = sendBytes(pipe, *c);
      if (r != 0 && r != ICL_FINISHED) return r;
      return ICL_SendMsg(pipe, message);
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}


// ---- cutting lines into blocks ----

struct Cutter {
  uint32_t width = 0;
  bool grey = false;
  uint32_t factor = 1;        // luma blocks per chroma block across
  uint32_t chromaBlocks = 0;  // per block row (luma blocks for grey)
  uint32_t row = 0;           // next row of the block row
  std::vector<uint8_t> y, u, v;  // the blocks of one block row
  std::vector<uint8_t*> order;   // the blocks in sending order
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

// The coder of the stages after this one when they are this file's
// transform and coder, each the only child of the one before: the blocks
// can then be transformed and coded here without a message per block and
// per coefficient block, with the same bytes and the same messages out of
// the coder. Null otherwise.
Coder* directCoder(PipeLine* pipe) {
  const Trans* self = ICL_GetCurTrans(pipe);
  if (self == nullptr || self->childCount != 1) return nullptr;
  const Trans* dct = self->children[0];
  if (dct->function != sampleToDctStage || dct->childCount != 1) return nullptr;
  const Trans* coder = dct->children[0];
  if (coder->function != dctToHuffmanStage) return nullptr;
  return static_cast<Coder*>(coder->context);
}

// A block coded directly never makes the coder send its bytes: it is coded
// so only while the coder holds fewer than kSendBytes less the most one
// block adds. Other blocks go through the messages, and the coder sends as
// it always does.
constexpr uint32_t kDirectBytes = kSendBytes - kCodedBlockBytes;

// Sends the block row: per chroma block, its luma blocks, then Cb and Cr.
// Directly coded, the blocks are transformed two at a time.
int sendBlockRow(PipeLine* pipe, Cutter& c) {
  c.row = 0;
  const size_t n = c.order.size();
  Coder* coder = directCoder(pipe);
  for (size_t i = 0; i < n; i += 2) {
    uint8_t* const pair[2] = {c.order[i], i + 1 < n ? c.order[i + 1] : nullptr};
    alignas(32) int16_t coefficients[2][64];
    uint64_t masks[2] = {};
    if (coder != nullptr)
      forwardDctPair(pair[0], pair[1] != nullptr ? pair[1] : pair[0], coefficients[0], coefficients[1], &masks[0],
                     &masks[1]);
    for (int k = 0; k < 2 && pair[k] != nullptr; ++k) {
      if (coder != nullptr && coder->used < kDirectBytes) {
        codeBlock(*coder, componentOfLetter(pair[k][0]), coefficients[k], masks[k]);
        continue;
      }
      const int r = sendBlock(pipe, pair[k]);
      if (r != 0) return r;
      coder = directCoder(pipe);
    }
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
  for (size_t j = 0; j < c->chromaBlocks; ++j) {
    if (c->grey) {
      c->order.push_back(c->y.data() + j * kBlockBytes);
      continue;
    }
    for (size_t k = 0; k < c->factor; ++k) c->order.push_back(c->y.data() + (j * c->factor + k) * kBlockBytes);
    c->order.push_back(c->u.data() + j * kBlockBytes);
    c->order.push_back(c->v.data() + j * kBlockBytes);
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
