// Targa run-length decoder: packets of a header byte (count in its low
// seven bits, plus one; bit 7 set for a run of one pixel, clear for raw
// pixels), filling raw lines that packets may cross. A packet header, a
// run's pixel or raw pixels may be cut across data messages.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

enum class Want : uint8_t { kHeader, kRaw, kRunPixel };

struct TargaRle {
  uint32_t line = 0;       // bytes of a line
  uint32_t pixelBytes = 1;
  uint32_t pos = 0;
  Want want = Want::kHeader;
  uint32_t remaining = 0;  // raw bytes, or run pixels, still to come
  uint32_t gathered = 0;   // bytes of the run's pixel read so far
  uint8_t pixel[4] = {};
};

// Sends the line once it is full.
inline int lineDone(PipeLine* pipe, TargaRle* c, TransBuffer* out) {
  if (c->pos < c->line) return 0;
  c->pos = 0;
  return tarvex::rl::sendOutput(pipe, out, c->line);
}

int writeRun(PipeLine* pipe, TargaRle* c, TransBuffer* out) {
  while (c->remaining > 0) {
    if (c->pixelBytes == 1) {
      const uint32_t k = std::min(c->remaining, c->line - c->pos);
      std::memset(out->data + c->pos, c->pixel[0], k);
      c->pos += k;
      c->remaining -= k;
    } else {
      // Lines hold whole pixels, so a pixel never crosses a line's end.
      std::memcpy(out->data + c->pos, c->pixel, c->pixelBytes);
      c->pos += c->pixelBytes;
      --c->remaining;
    }
    if (int r = lineDone(pipe, c, out); r != 0) return r;
  }
  return 0;
}

int decode(PipeLine* pipe, TargaRle* c, TransBuffer* in, TransBuffer* out) {
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  while (p < end) {
    switch (c->want) {
      case Want::kHeader: {
        const uint8_t h = *p++;
        const uint32_t count = (h & 0x7Fu) + 1;
        if (h < 128) {
          c->remaining = count * c->pixelBytes;
          c->want = Want::kRaw;
        } else {
          c->remaining = count;
          c->gathered = 0;
          c->want = Want::kRunPixel;
        }
        break;
      }
      case Want::kRaw: {
        const uint32_t k = std::min({c->remaining, c->line - c->pos, static_cast<uint32_t>(end - p)});
        std::memcpy(out->data + c->pos, p, k);
        p += k;
        c->pos += k;
        c->remaining -= k;
        if (c->remaining == 0) c->want = Want::kHeader;
        if (int r = lineDone(pipe, c, out); r != 0) return r;
        break;
      }
      case Want::kRunPixel: {
        const uint32_t k = std::min(c->pixelBytes - c->gathered, static_cast<uint32_t>(end - p));
        std::memcpy(c->pixel + c->gathered, p, k);
        p += k;
        c->gathered += k;
        if (c->gathered < c->pixelBytes) break;
        c->want = Want::kHeader;
        if (int r = writeRun(pipe, c, out); r != 0) return r;
        break;
      }
    }
  }
  return 0;
}

int targaStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TargaRle*>(context);
  return tarvex::rl::decodeStage(pipe, c, message,
                                 [&](TransBuffer* in, TransBuffer* out) -> int { return decode(pipe, c, in, out); });
}

}  // namespace

TARVEX_API int TRL_OpenTARGARLEtoRAW(PipeLine* pipe, int32_t bitsPerPixel, uint16_t width) {
  if (pipe == nullptr || width == 0 || bitsPerPixel < 1 || bitsPerPixel > 32) return -1;
  auto* c = trl::newContext<TargaRle>();
  if (c == nullptr) return -1;
  c->pixelBytes = bitsPerPixel <= 8 ? 1 : bitsPerPixel <= 16 ? 2 : bitsPerPixel <= 24 ? 3 : 4;
  c->line = bitsPerPixel == 1 ? (width + 7u) / 8 : width * c->pixelBytes;
  return trl::addStage(pipe, targaStage, c, c->line + 256, ICL_KIND_FILTER);
}
