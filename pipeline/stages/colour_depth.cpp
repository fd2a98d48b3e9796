// Colour stages that change the depth of a line: packed samples to one byte a
// pixel, deep colour to three bytes a pixel, bit planes to bytes, 256 levels
// to 64, and 8-bit lines to bilevel MSB lines by a threshold or a dither.
#include <algorithm>
#include <cstring>
#include <random>

#include "colour_common.h"

namespace {

using namespace trl;
using namespace trl::colour;

// Openers refuse a line whose packed input would take more bytes than this: 16000 pixels of 32
// bits make exactly 64000 and pass, 16001 do not.
constexpr int64_t kMaxPackedLine = 64000;
// The four 2-bit values spread evenly over 0 to 255, in steps of 85.
constexpr uint8_t kLevels2[4] = {0, 85, 170, 255};

// ---- packed samples to 8 bits ----

struct NBitTo8 {
  uint32_t bits = 0;
  int32_t alpha = 0;
  bool scale = false;
  bool invert = false;
  // Longest input line accepted, worked out from the width at opening.
  uint32_t lineBytes = 0;
};

int nbitTo8Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<NBitTo8*>(context);
  return lineStage<OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    // A line longer than the opened width allows is an error. A shorter one is accepted, and the
    // output length follows the bytes that arrived.
    if (in->length > c->lineBytes) return ICL_ERROR;
    const uint32_t n = in->length;
    const uint8_t* p = in->data;
    uint32_t outLength = 0;
    switch (c->bits) {
      // Packed lines are expanded by whole bytes, padding bits included: a 10-pixel bilevel line
      // arrives as 2 bytes and leaves as 16.
      case 1: outLength = 8 * n; break;
      case 2: outLength = 4 * n; break;
      case 4: outLength = 2 * n; break;
      case 8: outLength = n / 2; break;
      default: outLength = c->alpha != 0 ? n / 4 : n / 2; break;
    }
    if (!reserveOwnOutput(out, outLength, outLength, "bitcnvrt")) return ICL_ERROR;
    uint8_t* o = out->data;
    switch (c->bits) {
      case 1: {
        // Inversion acts on scaled bilevel samples alone; without scaling the output keeps the
        // plain sample values 0 and 1.
        const uint8_t set = c->scale ? (c->invert ? 0 : 255) : 1;
        const uint8_t clear = c->scale ? (c->invert ? 255 : 0) : 0;
        for (uint32_t i = 0; i < n; ++i)
          for (int b = 7; b >= 0; --b) *o++ = ((p[i] >> b) & 1) != 0 ? set : clear;
        break;
      }
      case 2:
        // The leftmost pixel sits in the top two bits, so 0x1B gives 0, 1, 2, 3, or 0, 85, 170,
        // 255 when scaled.
        for (uint32_t i = 0; i < n; ++i)
          for (int s = 6; s >= 0; s -= 2) {
            const uint32_t v = (p[i] >> s) & 3;
            *o++ = c->scale ? kLevels2[v] : static_cast<uint8_t>(v);
          }
        break;
      case 4:
        for (uint32_t i = 0; i < n; ++i)
          for (int s = 4; s >= 0; s -= 4) {
            const uint32_t v = (p[i] >> s) & 15;
            *o++ = static_cast<uint8_t>(c->scale ? v * 17 : v);
          }
        break;
      default: {
        // One byte is kept per pixel, the first. Skipped are the alpha byte of an 8-bit sample,
        // the second byte of a 16-bit sample and, with 16-bit alpha, the two alpha bytes as well.
        const uint32_t step = c->bits == 8 ? 2 : (c->alpha != 0 ? 4 : 2);
        for (uint32_t i = 0; i < outLength; ++i) o[i] = p[i * step];
        break;
      }
    }
    out->length = outLength;
    return 0;
  });
}

// ---- deep colour to 24 bits ----

struct NBitTo24 {
  int32_t colourBits = 0;
  int32_t alpha = 0;
  uint32_t lineBytes = 0;
};

int nbitTo24Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<NBitTo24*>(context);
  return lineStage<OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    if (in->length > c->lineBytes) return ICL_ERROR;
    // The opener admits only 32, 48 and 64 bits in total, so a pixel takes 4, 6 or 8 bytes and the
    // division below has a nonzero divisor.
    const uint32_t pixelBytes = static_cast<uint32_t>(c->colourBits + c->alpha) / 8;
    const uint32_t pixels = in->length / pixelBytes;
    if (!reserveOwnOutput(out, 3 * pixels, 3 * pixels, "bitcnvrt")) return ICL_ERROR;
    const uint8_t* p = in->data;
    uint8_t* o = out->data;
    // At 48 bits the first byte of each 16-bit sample is taken, bytes 0, 2 and 4 of the pixel; at
    // 24 bits plus alpha it is bytes 0, 1 and 2. The component order stays as it came.
    const uint32_t sampleStep = c->colourBits == 48 ? 2 : 1;
    for (uint32_t x = 0; x < pixels; ++x, p += pixelBytes)
      for (uint32_t k = 0; k < 3; ++k) *o++ = p[k * sampleStep];
    out->length = 3 * pixels;
    return 0;
  });
}

// ---- bit planes to bytes ----

struct DePlane {
  uint32_t planes = 0;
  uint32_t bytesPerRow = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  // Lines sent so far; reaching height ends the branch.
  uint32_t rows = 0;
};

int dePlaneStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DePlane*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->rows >= c->height) return ICL_FINISHED;
  TransBuffer* in = firstInput(pipe);
  TransBuffer* out = firstOutput(pipe);
  if (in == nullptr || out == nullptr || !reserveOwnOutput(out, c->width, c->width, "deplane")) return ICL_ERROR;
  // All planes of a line arrive one after another in a single buffer. The smaller of the declared
  // row size and an equal share of the received bytes limits what is read from each plane.
  const uint32_t rowBytes = std::min(c->bytesPerRow, in->length / c->planes);
  const uint32_t pixels = std::min(c->width, rowBytes * 8);
  // Plane bits are OR-ed in below, so the line must start at zero. Pixels beyond the received row
  // bytes keep index 0.
  std::memset(out->data, 0, c->width);
  for (uint32_t k = 0; k < c->planes; ++k) {
    const uint8_t* plane = in->data + static_cast<size_t>(k) * c->bytesPerRow;
    // A plane that does not lie whole within the input is left out together with those after it,
    // and their bits stay 0.
    if (static_cast<size_t>(k) * c->bytesPerRow + rowBytes > in->length) break;
    // Plane k supplies bit k of the pixel, and the leftmost pixel is the top bit of a plane byte.
    // A pixel set in planes 0 and 2 alone gets the value 5.
    for (uint32_t x = 0; x < pixels; ++x)
      if (((plane[x >> 3] >> (7 - (x & 7))) & 1) != 0) out->data[x] |= static_cast<uint8_t>(1u << k);
  }
  out->length = c->width;
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  // A nonzero answer from the children goes back at once, and the row is not counted.
  if (r != 0) return r;
  return ++c->rows >= c->height ? ICL_FINISHED : 0;
}

// ---- 256 levels to 64 ----

int shiftStage(PipeLine* pipe, void*, int message) {
  return eachBufferStage(pipe, message, [&](TransBuffer* in, TransBuffer* out) {
    if (!reserveOwnOutput(out, in->length, 64010, "8bitshr")) return false;
    const uint8_t* p = in->data;
    uint8_t* o = out->data;
    uint32_t i = 0;
    // Four bytes at a time: the two bits shifted in from the next byte are
    // masked off.
    for (; i + 4 <= in->length; i += 4) {
      uint32_t w;
      // Copying through memcpy lets the word be read from any address, whatever its alignment.
      // Byte order does not matter either, as the mask treats the four bytes alike: 255 gives 63
      // and 4 gives 1.
      std::memcpy(&w, p + i, 4);
      w = (w >> 2) & 0x3F3F3F3Fu;
      std::memcpy(o + i, &w, 4);
    }
    // The last one to three bytes, when the length is no multiple of four.
    for (; i < in->length; ++i) o[i] = static_cast<uint8_t>(p[i] >> 2);
    out->length = in->length;
    return true;
  });
}

// ---- 8-bit to MSB ----

struct EightToMsb {
  uint32_t width = 0;
  uint32_t mode = 0;
  uint32_t threshold = 0;
  // Running sum of the dither in mode 3. It carries over from pixel to pixel and from line to
  // line, so lines must come in order.
  uint32_t accumulator = 0;
  // Grey level of each input byte value, worked out once at opening.
  uint8_t level[256] = {};
};

int eightToMsbStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<EightToMsb*>(context);
  return lineStage<OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint32_t lineBytes = (c->width + 7) / 8;
    if (!reserveOwnOutput(out, lineBytes, lineBytes + 10, "8bit2msb")) return ICL_ERROR;
    // Set bits are black, so a cleared line is white. Pixels past the end of a short input line
    // and the padding bits stay white.
    std::memset(out->data, 0, lineBytes);
    out->length = lineBytes;
    const uint32_t n = std::min(c->width, in->length);
    const uint8_t* p = in->data;
    // Pixel 10, for example, is bit 0x20 of byte 1.
    auto black = [&](uint32_t x) { out->data[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7)); };
    switch (c->mode) {
      // Mode 1 takes a new threshold for each line, halfway between its darkest and lightest
      // level.
      case 1: {
        uint32_t low = 255, high = 0;
        bool zero = false, full = false;
        for (uint32_t x = 0; x < n; ++x) {
          const uint32_t g = c->level[p[x]];
          zero |= g == 0;
          full |= g == 255;
          low = std::min(low, g);
          high = std::max(high, g);
        }
        // The range is widened by one at both ends but held within 0 to 255. Levels from 50 to 200
        // give 49 and 201, hence a threshold of 125. A line of a single level comes out white: all
        // 100 gives 99 and 101, and 100 is not below 100.
        const int32_t mn = zero ? 0 : static_cast<int32_t>(low) - 1;
        const int32_t mx = full ? 255 : static_cast<int32_t>(high) + 1;
        const int32_t t = (mn + mx) / 2;
        for (uint32_t x = 0; x < n; ++x)
          if (static_cast<int32_t>(c->level[p[x]]) < t) black(x);
        break;
      }
      case 2:
        // A level equal to the threshold stays white, so a threshold of 0 yields no black at all.
        for (uint32_t x = 0; x < n; ++x)
          if (c->level[p[x]] < c->threshold) black(x);
        break;
      case 3:
        for (uint32_t x = 0; x < n; ++x) {
          c->accumulator += c->level[p[x]];
          // A white pixel uses up 256 of the sum, while a black one leaves it to grow. From 0,
          // level 128 gives sums 128 (black), 256 (black), 384 (white, back to 128), 256 (black),
          // and so on in alternation. The sum is at most 256 after a pixel, so level 0 is black
          // throughout.
          if (c->accumulator > 256)
            c->accumulator -= 256;
          else
            black(x);
        }
        break;
      default:
        break;
    }
    return 0;
  });
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenNBitTo8Bit(PipeLine* pipe, uint32_t bitsPerSample, int32_t alphaBits, int32_t scale,
                                  uint32_t invert, int32_t width) {
  const bool packed = (bitsPerSample == 1 || bitsPerSample == 2 || bitsPerSample == 4) && alphaBits == 0;
  const bool grey8 = bitsPerSample == 8 && alphaBits == 8;
  const bool grey16 = bitsPerSample == 16 && (alphaBits == 0 || alphaBits == 16);
  // Such samples already take one byte per pixel, so success is reported without adding a stage.
  if (bitsPerSample == 8 && alphaBits == 0) return 0;
  if ((!packed && !grey8 && !grey16) || width <= 0) return -1;
  // Computed in 64 bits so that a large width cannot overflow before the limit is checked, and
  // rounded up to whole bytes: 10 pixels of 1 bit need 2.
  const int64_t lineBytes = (static_cast<int64_t>(width) * (bitsPerSample + alphaBits) + 7) / 8;
  if (lineBytes > kMaxPackedLine) return -1;
  auto* c = newContext<NBitTo8>();
  if (c == nullptr) return -1;
  c->bits = bitsPerSample;
  c->alpha = alphaBits;
  c->scale = scale == 1;
  c->invert = invert != 0;
  c->lineBytes = static_cast<uint32_t>(lineBytes);
  return addStage(pipe, nbitTo8Stage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenNBitTo24Bit(PipeLine* pipe, int32_t colourBits, int32_t alphaBits, int32_t width) {
  if (colourBits == 24 && alphaBits == 0) return 0;
  const bool ok = (colourBits == 24 && alphaBits == 8) || (colourBits == 48 && (alphaBits == 0 || alphaBits == 16));
  if (!ok || width <= 0) return -1;
  // No rounding is needed, since the accepted depths are whole bytes.
  const int64_t lineBytes = static_cast<int64_t>(width) * (colourBits + alphaBits) / 8;
  if (lineBytes > kMaxPackedLine) return -1;
  auto* c = newContext<NBitTo24>();
  if (c == nullptr) return -1;
  c->colourBits = colourBits;
  c->alpha = alphaBits;
  c->lineBytes = static_cast<uint32_t>(lineBytes);
  return addStage(pipe, nbitTo24Stage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenDePlane(PipeLine* pipe, uint16_t planes, uint16_t bytesPerPlaneRow, uint32_t height,
                               uint16_t width) {
  // One plane or eight planes add no stage and count as success.
  if (planes == 1 || planes == 8) return 0;
  // The stage divides by the plane count, so this check also keeps zero out.
  if ((planes != 3 && planes != 4) || width == 0 || bytesPerPlaneRow == 0) return -1;
  auto* c = newContext<DePlane>();
  if (c == nullptr) return -1;
  c->planes = planes;
  c->bytesPerRow = bytesPerPlaneRow;
  c->height = height;
  c->width = width;
  return addStage(pipe, dePlaneStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_Open8BitShift(PipeLine* pipe) {
  return ICL_AddTransToPipe(pipe, shiftStage, nullptr, 0, ICL_KIND_FILTER) == 0 ? 0 : -1;
}

TARVEX_API int TRL_Open8Bit2MSB(PipeLine* pipe, uint16_t width, uint8_t threshold, uint32_t mode,
                                const ColourTable* table) {
  if (table == nullptr || width == 0) return -1;
  // A table of another depth leaves the pipe as it is and reports success.
  if (table->bitsPerPixel != 8) return 0;
  if (table->colourCount < 1 || table->colourCount > 256) return -1;
  auto* c = newContext<EightToMsb>();
  if (c == nullptr) return -1;
  c->width = width;
  c->mode = mode;
  c->threshold = threshold;
  for (uint32_t v = 0; v < 256; ++v) {
    if (table->colours == nullptr) {
      c->level[v] = static_cast<uint8_t>(v);
      continue;
    }
    // Pure red of 255 gives 76245 / 1000, that is 76. The weights add up to 1000, so a grey colour
    // keeps its own level.
    const PaletteColour k = table->colours[v];
    // 0.587 G + 0.299 R + 0.114 B, truncated, in exact integers.
    c->level[v] = static_cast<uint8_t>((587u * greenOf(k) + 299u * redOf(k) + 114u * blueOf(k)) / 1000u);
  }
  // The dither starts at a level drawn from a generator of the stage's own,
  // so the same image gives the same lines every time.
  std::minstd_rand random(width);
  // The seed is the width, so equal widths start alike. The mask keeps the start at 255 or less,
  // within the bound the dither holds.
  c->accumulator = static_cast<uint32_t>(random() & 0xFF);
  return addStage(pipe, eightToMsbStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
