// BMP run-length decoders (RLE8 and RLE4): two-byte units of a count and a
// value, with the escapes end of line, end of bitmap, delta and absolute
// run. Both give lines of one palette index a pixel. Any unit may be cut
// across data messages: the stage keeps which byte it waits for.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

enum class Want : uint8_t {
  kCount,
  kValue,
  kDx,
  kDy,
  kAbsolute,  // the bytes of an absolute run
  kPadding,   // the byte that aligns the data after an odd absolute run
};

struct BmpRle {
  bool fourBit = false;
  uint32_t width = 0;
  uint32_t pos = 0;
  Want want = Want::kCount;
  uint8_t count = 0;
  uint8_t dx = 0;
  uint32_t absolute = 0;  // pixels of the absolute run still to come
  bool highNibble = true; // RLE4 absolute run: the next pixel's nibble
  bool done = false;
};

class LineWriter {
 public:
  LineWriter(PipeLine* pipe, BmpRle* c, TransBuffer* out) : pipe_(pipe), c_(c), out_(out) {}

  int send() { return tarvex::rl::sendOutput(pipe_, out_, c_->width); }

  // Makes room for one more pixel: a full line goes on first.
  int room() {
    if (c_->pos < c_->width) return 0;
    c_->pos = 0;
    return send();
  }

  // n pixels of one value, the line sent and restarted where it fills.
  int fill(uint32_t n, uint8_t value) {
    while (n > 0) {
      if (int r = room(); r != 0) return r;
      const uint32_t k = std::min(n, c_->width - c_->pos);
      std::memset(out_->data + c_->pos, value, k);
      c_->pos += k;
      n -= k;
    }
    return 0;
  }

  // n pixels alternating between two values, starting with the first.
  int alternate(uint32_t n, uint8_t a, uint8_t b) {
    for (uint32_t i = 0; i < n; ++i) {
      if (int r = room(); r != 0) return r;
      out_->data[c_->pos++] = (i & 1) == 0 ? a : b;
    }
    return 0;
  }

  // n bytes copied as pixels.
  int copy(const uint8_t* p, uint32_t n) {
    while (n > 0) {
      if (int r = room(); r != 0) return r;
      const uint32_t k = std::min(n, c_->width - c_->pos);
      std::memcpy(out_->data + c_->pos, p, k);
      c_->pos += k;
      p += k;
      n -= k;
    }
    return 0;
  }

  int put(uint8_t v) {
    if (int r = room(); r != 0) return r;
    out_->data[c_->pos++] = v;
    return 0;
  }

  // The delta escape: dy lines down, dx pixels right, skipped pixels 0.
  int delta(uint32_t dx, uint32_t dy) {
    if (dy > 0) {
      const uint32_t column = std::min(c_->pos, c_->width);
      std::memset(out_->data + column, 0, c_->width - column);
      if (int r = send(); r != 0) return r;
      std::memset(out_->data, 0, c_->width);
      for (uint32_t i = 1; i < dy; ++i)
        if (int r = send(); r != 0) return r;
    }
    const uint32_t from = std::min(c_->pos, c_->width);
    const uint32_t n = std::min(dx, c_->width - from);
    std::memset(out_->data + from, 0, n);
    c_->pos = from + n;
    return 0;
  }

 private:
  PipeLine* pipe_;
  BmpRle* c_;
  TransBuffer* out_;
};

// The end of an absolute run: its data end on an even offset.
void afterAbsolute(BmpRle* c, uint32_t bytes) { c->want = (bytes & 1) != 0 ? Want::kPadding : Want::kCount; }

uint32_t absoluteBytes(const BmpRle* c, uint32_t pixels) { return c->fourBit ? (pixels + 1) / 2 : pixels; }

int decode(PipeLine* pipe, BmpRle* c, TransBuffer* in, TransBuffer* out) {
  LineWriter line(pipe, c, out);
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  while (p < end) {
    switch (c->want) {
      case Want::kCount:
        c->count = *p++;
        c->want = Want::kValue;
        break;
      case Want::kValue: {
        const uint8_t v = *p++;
        c->want = Want::kCount;
        int r = 0;
        if (c->count > 0) {
          r = c->fourBit ? line.alternate(c->count, v >> 4, v & 0x0F) : line.fill(c->count, v);
        } else if (v == 0) {
          c->pos = 0;
          r = line.send();
        } else if (v == 1) {
          c->done = true;
          r = line.send();
          return r != 0 ? r : ICL_FINISHED;
        } else if (v == 2) {
          c->want = Want::kDx;
        } else {
          c->absolute = v;
          c->highNibble = true;
          c->want = Want::kAbsolute;
          // Kept for the padding rule at the run's end.
          c->count = v;
        }
        if (r != 0) return r;
        break;
      }
      case Want::kDx:
        c->dx = *p++;
        c->want = Want::kDy;
        break;
      case Want::kDy: {
        c->want = Want::kCount;
        if (int r = line.delta(c->dx, *p++); r != 0) return r;
        break;
      }
      case Want::kAbsolute: {
        int r = 0;
        if (!c->fourBit) {
          const uint32_t k = std::min<uint32_t>(c->absolute, static_cast<uint32_t>(end - p));
          r = line.copy(p, k);
          p += k;
          c->absolute -= k;
        } else {
          while (c->absolute > 0 && p < end && r == 0) {
            r = line.put(c->highNibble ? (*p >> 4) : (*p & 0x0F));
            if (!c->highNibble) ++p;
            c->highNibble = !c->highNibble;
            --c->absolute;
          }
          // An odd run leaves the low nibble of its last byte unused.
          if (c->absolute == 0 && !c->highNibble) {
            ++p;
            c->highNibble = true;
          }
        }
        if (c->absolute == 0) afterAbsolute(c, absoluteBytes(c, c->count));
        if (r != 0) return r;
        break;
      }
      case Want::kPadding:
        ++p;
        c->want = Want::kCount;
        break;
    }
  }
  return 0;
}

int bmpRleStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BmpRle*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    if (c->done) return ICL_FINISHED;
    return decode(pipe, c, in, out);
  });
}

int openBmpRle(PipeLine* pipe, uint16_t width, bool fourBit) {
  if (pipe == nullptr || width == 0) return -1;
  auto* c = trl::newContext<BmpRle>();
  if (c == nullptr) return -1;
  c->fourBit = fourBit;
  c->width = width;
  return trl::addStage(pipe, bmpRleStage, c, c->width + 10u, ICL_KIND_FILTER);
}

}  // namespace

TARVEX_API int TRL_OpenRLE8to8BIT(PipeLine* pipe, uint16_t width) { return openBmpRle(pipe, width, false); }

TARVEX_API int TRL_OpenRLE4to8BIT(PipeLine* pipe, uint16_t width) { return openBmpRle(pipe, width, true); }
