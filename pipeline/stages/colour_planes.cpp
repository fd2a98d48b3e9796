// Colour stages that change the order of a colour line's bytes: raw 15 to
// 32-bit pixels to three planes (24-bit pixels bound for the JPEG colour
// transform go to it without the planes), planes to interleaved pixels
// (either order) and back, planes kept one after the other in one line, and
// palette indices to planes.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "colour_common.h"
#include "jpeg_colour.h"

namespace {

using namespace trl;
using namespace trl::colour;

constexpr uint32_t kMaxInterleaveWidth = 10000;
constexpr uint32_t kMaxPlaneLine = 64000;

bool blueFirstFormat(int32_t formatId) { return formatId == 30 || formatId == 52 || formatId == 10; }

// ---- raw pixels to planes ----

struct RawToPlanes {
  uint32_t bits = 0;
  uint32_t width = 0;
  bool blueFirst = false;
  bool sixFiveSix = false;
};

// Splits n pixels of 3 or 4 bytes into three planes: bytes 0, 1, 2 of each
// pixel to first, middle, third. A plain loop of byte moves: the compiler
// does not vectorise the three-byte stride.
void splitPixelsPlain(const uint8_t* __restrict in, uint32_t n, uint32_t pixelBytes, uint8_t* __restrict first,
                      uint8_t* __restrict middle, uint8_t* __restrict third) {
  for (uint32_t x = 0; x < n; ++x, in += pixelBytes) {
    first[x] = in[0];
    middle[x] = in[1];
    third[x] = in[2];
  }
}

#if defined(__x86_64__)
// Byte shuffles gathering byte k of sixteen pixels from the 48 (3-byte
// pixels) or 64 (4-byte pixels) bytes they occupy: mask[k][part] picks
// from the part-th sixteen bytes, 0x80 leaving a zero for the other parts.
struct SplitMasks {
  alignas(16) uint8_t mask[3][4][16] = {};
};
constexpr SplitMasks makeSplitMasks(uint32_t pixelBytes) {
  SplitMasks m{};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t part = 0; part < 4; ++part)
      for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t at = pixelBytes * j + k;
        m.mask[k][part][j] = at / 16 == part ? static_cast<uint8_t>(at % 16) : 0x80;
      }
  return m;
}
constexpr SplitMasks kSplit3 = makeSplitMasks(3);
constexpr SplitMasks kSplit4 = makeSplitMasks(4);

// Thirty-two pixels at a time: the two 128-bit lanes of each register hold
// two runs of sixteen pixels, each shuffled within its lane and or-ed
// together, so that a 256-bit store writes the 32 bytes in order.
template <uint32_t kPixelBytes>
[[gnu::target("avx2")]] void splitPixelsAvx2(const uint8_t* in, uint32_t n, uint8_t* first, uint8_t* middle,
                                             uint8_t* third) {
  const SplitMasks& m = kPixelBytes == 3 ? kSplit3 : kSplit4;
  uint8_t* out[3] = {first, middle, third};
  constexpr uint32_t kRun = 16 * kPixelBytes;  // bytes of sixteen pixels
  uint32_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const uint8_t* p = in + static_cast<size_t>(x) * kPixelBytes;
    __m256i parts[kPixelBytes];
    for (uint32_t part = 0; part < kPixelBytes; ++part)
      parts[part] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + kRun + 16 * part),
                                        reinterpret_cast<const __m128i*>(p + 16 * part));
    for (uint32_t k = 0; k < 3; ++k) {
      __m256i plane = _mm256_setzero_si256();
      for (uint32_t part = 0; part < kPixelBytes; ++part)
        plane = _mm256_or_si256(
            plane, _mm256_shuffle_epi8(parts[part], _mm256_broadcastsi128_si256(_mm_load_si128(
                                                        reinterpret_cast<const __m128i*>(m.mask[k][part])))));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + x), plane);
    }
  }
  splitPixelsPlain(in + static_cast<size_t>(x) * kPixelBytes, n - x, kPixelBytes, first + x, middle + x, third + x);
}
#endif

void splitPixels(const uint8_t* in, uint32_t n, uint32_t pixelBytes, uint8_t* first, uint8_t* middle,
                 uint8_t* third) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    if (pixelBytes == 3)
      splitPixelsAvx2<3>(in, n, first, middle, third);
    else
      splitPixelsAvx2<4>(in, n, first, middle, third);
    return;
  }
#endif
  splitPixelsPlain(in, n, pixelBytes, first, middle, third);
}

int rawToPlanesStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RawToPlanes*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const uint32_t pixelBytes = c->bits <= 16 ? 2 : c->bits / 8;
  const uint32_t pixels = std::min(c->width, in->length / pixelBytes);
  // 24-bit pixels going to the JPEG colour transform alone are converted
  // from the line as they are, without the planes in between.
  const Trans* self = ICL_GetCurTrans(pipe);
  if (pixelBytes == 3 && self != nullptr && self->childCount == 1 && trl::jpeg::isPlanesToYcc(self->children[0]))
    return trl::jpeg::sendYccOfPixelsFor(pipe, self->children[0], in->data, pixels, c->blueFirst);
  std::array<TransBuffer*, 3> outs{};
  if (!ownOutputs(pipe, outs, c->width + 10, "rgbtobp")) return ICL_ERROR;
  const uint8_t* p = in->data;
  uint8_t* red = outs[0]->data;
  uint8_t* green = outs[1]->data;
  uint8_t* blue = outs[2]->data;
  if (pixelBytes >= 3) {
    // 24 and 32 bits: the order decided once for the line, not per pixel.
    // The planes are buffers of their own, apart from the line read.
    splitPixels(p, pixels, pixelBytes, c->blueFirst ? blue : red, green, c->blueFirst ? red : blue);
    for (TransBuffer* out : outs) out->length = pixels;
    return ICL_SendMsg(pipe, ICL_MSG_DATA);
  }
  for (uint32_t x = 0; x < pixels; ++x, p += pixelBytes) {
    if (pixelBytes == 2) {
      const uint32_t w = p[0] | (p[1] << 8);
      uint8_t top, middle, low;
      if (c->sixFiveSix) {
        top = expand5((w >> 11) & 31);
        middle = expand6((w >> 5) & 63);
      } else {
        top = expand5((w >> 10) & 31);
        middle = expand5((w >> 5) & 31);
      }
      low = expand5(w & 31);
      red[x] = c->blueFirst ? top : low;
      green[x] = middle;
      blue[x] = c->blueFirst ? low : top;
    } else {
      red[x] = c->blueFirst ? p[2] : p[0];
      green[x] = p[1];
      blue[x] = c->blueFirst ? p[0] : p[2];
    }
  }
  for (TransBuffer* out : outs) out->length = pixels;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- planes to interleaved pixels ----

struct PlanesToRaw {
  uint32_t width = 0;
  bool redFirst = true;
  bool padToFour = false;
};

int planesToRawStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PlanesToRaw*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  std::array<TransBuffer*, 3> ins{};
  TransBuffer* out = firstOutput(pipe);
  if (!inputs(pipe, ins) || out == nullptr) return ICL_ERROR;
  uint32_t length = 3 * c->width;
  if (c->padToFour) length = (length + 3) & ~3u;
  if (!reserveOwnOutput(out, length, length, "bptorgb")) return ICL_ERROR;
  std::memset(out->data, 0, length);
  const uint32_t pixels = std::min({c->width, ins[0]->length, ins[1]->length, ins[2]->length});
  const uint8_t* first = c->redFirst ? ins[0]->data : ins[2]->data;
  const uint8_t* third = c->redFirst ? ins[2]->data : ins[0]->data;
  const uint8_t* green = ins[1]->data;
  uint8_t* o = out->data;
  for (uint32_t x = 0; x < pixels; ++x) {
    *o++ = first[x];
    *o++ = green[x];
    *o++ = third[x];
  }
  out->length = length;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- one line holding three planes ----

struct LineToPlanes {
  uint32_t planeLength = 0;
  uint32_t outputLength = 0;
};

int lineToPlanesStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<LineToPlanes*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  // The planes point into the line: a line too short for them is an error.
  if (static_cast<uint64_t>(2) * c->planeLength + c->outputLength > in->length) return ICL_ERROR;
  ICL_ResetOutput(pipe);
  for (uint32_t k = 0; k < 3; ++k) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->owns != 0) return ICL_ERROR;
    out->data = in->data + static_cast<size_t>(k) * c->planeLength;
    out->capacity = c->outputLength;
    out->length = c->outputLength;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

struct Width {
  uint32_t width = 0;
};

int planesToLineStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Width*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  std::array<TransBuffer*, 3> ins{};
  TransBuffer* out = firstOutput(pipe);
  if (!inputs(pipe, ins) || out == nullptr || !reserveOwnOutput(out, 3 * c->width, 3 * c->width, "intrlv"))
    return ICL_ERROR;
  std::memset(out->data, 0, 3 * c->width);
  for (uint32_t k = 0; k < 3; ++k)
    std::memcpy(out->data + k * c->width, ins[k]->data, std::min(c->width, ins[k]->length));
  out->length = 3 * c->width;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int fromInterleaveStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Width*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  std::array<TransBuffer*, 3> outs{};
  if (in == nullptr || !ownOutputs(pipe, outs, c->width + 10, "intrlv")) return ICL_ERROR;
  const uint32_t pixels = std::min(c->width, in->length / 3);
  const uint8_t* p = in->data;
  for (uint32_t x = 0; x < pixels; ++x, p += 3) {
    outs[0]->data[x] = p[0];
    outs[1]->data[x] = p[1];
    outs[2]->data[x] = p[2];
  }
  for (TransBuffer* out : outs) out->length = pixels;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- palette indices to planes ----

struct PaletteToPlanes {
  uint32_t width = 0;
  uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
};

int paletteToPlanesStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PaletteToPlanes*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = firstInput(pipe);
  std::array<TransBuffer*, 3> outs{};
  if (in == nullptr || !ownOutputs(pipe, outs, c->width + 10, "8bit2rgb")) return ICL_ERROR;
  const uint32_t pixels = std::min(c->width, in->length);
  for (uint32_t x = 0; x < pixels; ++x) {
    const uint8_t v = in->data[x];
    outs[0]->data[x] = c->red[v];
    outs[1]->data[x] = c->green[v];
    outs[2]->data[x] = c->blue[v];
  }
  for (TransBuffer* out : outs) out->length = pixels;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

template <class T>
int openWith(PipeLine* pipe, TransFunc fn, T* c) {
  return c == nullptr ? -1 : addStage(pipe, fn, c, 0, ICL_KIND_FILTER);
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenRGBtoBitPlanes(PipeLine* pipe, int32_t bitsPerPixel, uint16_t width, int32_t formatId) {
  if ((bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0)
    return -1;
  auto* c = newContext<RawToPlanes>();
  if (c == nullptr) return -1;
  c->bits = static_cast<uint32_t>(bitsPerPixel);
  c->width = width;
  c->blueFirst = blueFirstFormat(formatId);
  c->sixFiveSix = formatId == 10;
  return openWith(pipe, rawToPlanesStage, c);
}

TARVEX_API int TRL_OpenBitPlanestoRGB(PipeLine* pipe, uint16_t width, int32_t redFirst, int32_t formatId) {
  if (width == 0) return -1;
  auto* c = newContext<PlanesToRaw>();
  if (c == nullptr) return -1;
  c->width = width;
  c->redFirst = redFirst == 1;
  c->padToFour = formatId == 30;
  return openWith(pipe, planesToRawStage, c);
}

TARVEX_API int TRL_OpenLineRGBtoPlanes(PipeLine* pipe, uint16_t planeLength, uint16_t outputLength) {
  auto* c = newContext<LineToPlanes>();
  if (c == nullptr) return -1;
  c->planeLength = planeLength;
  c->outputLength = outputLength;
  return openWith(pipe, lineToPlanesStage, c);
}

TARVEX_API int TRL_OpenPlanesToLineRGB(PipeLine* pipe, uint16_t width) {
  if (width == 0 || 3u * width > kMaxPlaneLine) return -1;
  return openWidthStage<Width>(pipe, planesToLineStage, width, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenFromInterleave(PipeLine* pipe, uint16_t width) {
  if (width == 0 || width > kMaxInterleaveWidth) return -1;
  return openWidthStage<Width>(pipe, fromInterleaveStage, width, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenToInterleave(PipeLine* pipe, uint16_t width) {
  if (width == 0 || width > kMaxInterleaveWidth) return -1;
  return TRL_OpenBitPlanestoRGB(pipe, width, 1, 0);
}

TARVEX_API int TRL_Open8Bit2RGB(PipeLine* pipe, uint16_t width, const PaletteColour* colours) {
  if (width == 0 || colours == nullptr) return -1;
  auto* c = newContext<PaletteToPlanes>();
  if (c == nullptr) return -1;
  c->width = width;
  for (uint32_t v = 0; v < 256; ++v) {
    c->red[v] = redOf(colours[v]);
    c->green[v] = greenOf(colours[v]);
    c->blue[v] = blueOf(colours[v]);
  }
  return openWith(pipe, paletteToPlanesStage, c);
}

}  // extern "C"
