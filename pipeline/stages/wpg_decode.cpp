// WPG bitmap decoder: opcodes for a repeated byte, a run of 0xFF, raw
// bytes and the repetition of the last line. The coded rows hold
// ceil(width * bits / 8) bytes; the lines sent are padded with zeros to a
// multiple of 4 bytes. An opcode and its operands may be cut across data
// messages.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

constexpr uint32_t kMaxWidth = 64000;

enum class Want : uint8_t {
  kOpcode,
  kRepeatByte,  // the byte a run repeats
  kFfCount,     // the count of a run of 0xFF
  kLineRepeat,  // how often the last line goes again
  kRaw,         // raw bytes
};

struct WpgDecode {
  uint32_t row = 0;   // coded bytes of a row
  uint32_t line = 0;  // bytes of a line sent
  uint32_t height = 0;
  uint32_t pos = 0;
  uint32_t sent = 0;  // lines sent
  bool endSent = false;
  Want want = Want::kOpcode;
  uint32_t count = 0;
};

class LineWriter {
 public:
  LineWriter(PipeLine* pipe, WpgDecode* c, TransBuffer* out) : pipe_(pipe), c_(c), out_(out) {}

  int send() {
    ++c_->sent;
    return tarvex::rl::sendOutput(pipe_, out_, c_->line);
  }

  // A full line goes on before the next byte is written.
  int room() {
    if (c_->pos < c_->row) return 0;
    c_->pos = 0;
    return send();
  }

  int fill(uint32_t n, uint8_t value) {
    while (n > 0) {
      if (int r = room(); r != 0) return r;
      const uint32_t k = std::min(n, c_->row - c_->pos);
      std::memset(out_->data + c_->pos, value, k);
      c_->pos += k;
      n -= k;
    }
    return 0;
  }

  int copy(const uint8_t* p, uint32_t n) {
    while (n > 0) {
      if (int r = room(); r != 0) return r;
      const uint32_t k = std::min(n, c_->row - c_->pos);
      std::memcpy(out_->data + c_->pos, p, k);
      c_->pos += k;
      p += k;
      n -= k;
    }
    return 0;
  }

  // The last line goes again n times; a full line not sent yet goes first.
  int repeat(uint32_t n) {
    if (n == 0) return 0;
    if (c_->pos == c_->row)
      if (int r = send(); r != 0) return r;
    c_->pos = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (int r = send(); r != 0) return r;
    return 0;
  }

 private:
  PipeLine* pipe_;
  WpgDecode* c_;
  TransBuffer* out_;
};

int decode(PipeLine* pipe, WpgDecode* c, TransBuffer* in, TransBuffer* out) {
  LineWriter line(pipe, c, out);
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  while (p < end) {
    int r = 0;
    switch (c->want) {
      case Want::kOpcode: {
        const uint8_t b = *p++;
        if (b > 128) {
          c->count = b & 0x7Fu;
          c->want = Want::kRepeatByte;
        } else if (b == 128) {
          c->want = Want::kFfCount;
        } else if (b == 0) {
          c->want = Want::kLineRepeat;
        } else {
          c->count = b;
          c->want = Want::kRaw;
        }
        break;
      }
      case Want::kRepeatByte:
        c->want = Want::kOpcode;
        r = line.fill(c->count, *p++);
        break;
      case Want::kFfCount:
        c->want = Want::kOpcode;
        r = line.fill(*p++, 0xFF);
        break;
      case Want::kLineRepeat:
        c->want = Want::kOpcode;
        r = line.repeat(*p++);
        break;
      case Want::kRaw: {
        const uint32_t k = std::min(c->count, static_cast<uint32_t>(end - p));
        r = line.copy(p, k);
        p += k;
        c->count -= k;
        if (c->count == 0) c->want = Want::kOpcode;
        break;
      }
    }
    if (r != 0) return r;
  }
  return 0;
}

int wpgStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WpgDecode*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    // A full line still held goes on before the end.
    if (c->pos == c->row && c->row > 0) {
      TransBuffer* out = trl::firstOutput(pipe);
      if (out == nullptr) return ICL_ERROR;
      c->pos = 0;
      const int r = LineWriter(pipe, c, out).send();
      if (r != 0 && r != ICL_FINISHED) return r;
    }
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  // Data past the image's last line: the image ends first.
  if (c->sent >= c->height && !c->endSent) {
    c->endSent = true;
    const int r = ICL_SendMsg(pipe, ICL_MSG_END);
    if (r != 0) return r;
  }
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  return decode(pipe, c, in, out);
}

}  // namespace

TARVEX_API int TRL_OpenWPGtoRAW(PipeLine* pipe, uint16_t bitsPerPixel, uint16_t width, uint16_t height) {
  if (pipe == nullptr || width == 0 || width > kMaxWidth) return -1;
  if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
    return -1;
  auto* c = trl::newContext<WpgDecode>();
  if (c == nullptr) return -1;
  c->row = (static_cast<uint32_t>(width) * bitsPerPixel + 7) / 8;
  c->line = (c->row + 3) & ~3u;
  c->height = height;
  // The padding bytes stay 0: the output buffer starts zeroed and only the
  // row's bytes are ever written.
  return trl::addStage(pipe, wpgStage, c, c->line + 10, ICL_KIND_FILTER);
}
