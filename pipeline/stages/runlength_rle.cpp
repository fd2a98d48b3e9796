// The RLE byte coding of bilevel rows (runs of whole black or white bytes
// and literal stretches, the file's bits 1 for white) and its tiled form:
// decoding to packed lines or to tile bands, coding lines and tiles. Also
// the RLES decoder (Sun raster byte runs) that cuts its bytes into lines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"
#include "runlength_common.h"
#include "tarvex10.h"

namespace {

constexpr uint32_t kTileBuffer = 17000;

// The state of an RLE code being read, kept across messages.
struct RleCode {
  int kind = -1;      // 0 black run, 3 white run, 2 literal; -1 none
  bool wantLong = false;
  uint8_t first = 0;
  uint32_t left = 0;  // bytes of the run or literal still to write
};

// Decodes bytes into `dst` (capacity `cap`, fill `pos`); calls lineFull
// whenever pos reaches lineLen (lineLen 0: no lines, stop at cap). Answers
// non-zero to stop (3 for an invalid code).
template <class F>
int decodeRle(RleCode& s, const uint8_t*& p, const uint8_t* end, uint8_t* dst, uint32_t& pos, uint32_t cap,
              F&& lineFull) {
  // A run needs no further input bytes: it is written even when its code
  // is the last byte of the data.
  for (;;) {
    if (s.left == 0 || s.kind == 2) {
      if (p >= end) break;
    }
    if (s.left == 0) {
      if (s.wantLong) {
        s.left = (static_cast<uint32_t>(s.first & 31) << 8) | *p++;
        s.wantLong = false;
      } else {
        const uint8_t b = *p++;
        s.kind = b >> 6;
        if (s.kind == 1) return ICL_FINISHED;
        if (b & 0x20) {
          s.first = b;
          s.wantLong = true;
          continue;
        }
        s.left = b & 31;
      }
      continue;
    }
    if (pos >= cap) {
      const int r = lineFull();
      if (r != 0) return r;
      continue;
    }
    const uint32_t room = cap - pos;
    if (s.kind == 2) {
      const uint32_t n = std::min<uint32_t>({s.left, room, static_cast<uint32_t>(end - p)});
      for (uint32_t i = 0; i < n; ++i) dst[pos + i] = static_cast<uint8_t>(~p[i]);
      p += n;
      pos += n;
      s.left -= n;
    } else {
      const uint32_t n = std::min(s.left, room);
      std::memset(dst + pos, s.kind == 0 ? 0xFF : 0x00, n);
      pos += n;
      s.left -= n;
    }
    if (pos >= cap) {
      const int r = lineFull();
      if (r != 0) return r;
    }
  }
  return 0;
}

struct RleDecode {
  uint32_t line = 0;
  int32_t lines = 0;
  int32_t done = 0;
  uint32_t pos = 0;
  RleCode code;
};

int rleDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RleDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    // A run may go on into the next line.
    return decodeRle(c->code, p, in->data + in->length, out->data, c->pos, c->line, [&]() -> int {
      c->pos = 0;
      ++c->done;
      const int r = tarvex::rl::sendOutput(pipe, out, c->line);
      if (r != 0) return r;
      return c->done >= c->lines ? ICL_FINISHED : 0;
    });
  });
}

// ---- coding ----

void putCode(std::vector<uint8_t>& o, uint8_t kind, size_t len) {
  if (len < 32) {
    o.push_back(static_cast<uint8_t>(kind | len));
  } else {
    o.push_back(static_cast<uint8_t>(kind | 0x20 | (len >> 8)));
    o.push_back(static_cast<uint8_t>(len));
  }
}

// Codes one row; polarity 0 writes 0xFF bytes as kind 00 and inverts
// literals, polarity 1 the other way round.
void codeRow(const uint8_t* in, size_t n, int polarity, std::vector<uint8_t>& o) {
  const uint8_t kindFF = polarity ? 0xC0 : 0x00;
  const uint8_t kind00 = polarity ? 0x00 : 0xC0;
  size_t i = 0;
  while (i < n) {
    const uint8_t b = in[i];
    size_t len = 1;
    if (b == 0x00 || b == 0xFF) {
      while (i + len < n && in[i + len] == b && len < 8191) ++len;
      putCode(o, b == 0xFF ? kindFF : kind00, len);
    } else {
      while (i + len < n && in[i + len] != 0x00 && in[i + len] != 0xFF && len < 8191) ++len;
      putCode(o, 0x80, len);
      for (size_t k = 0; k < len; ++k) o.push_back(polarity ? in[i + k] : static_cast<uint8_t>(~in[i + k]));
    }
    i += len;
  }
}

struct RleEncode {
  int polarity = 0;
  std::vector<uint8_t> out;
};

int rleEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RleEncode*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    c->out.clear();
    if (in->data != nullptr) codeRow(in->data, in->length, c->polarity, c->out);
    out->data = c->out.data();
    out->length = static_cast<uint32_t>(c->out.size());
    return 0;
  });
}

struct TileEncode {
  uint32_t rowBytes = 0;
  std::vector<uint8_t> out;
};

int tileEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TileEncode*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    c->out.assign(4, 0);
    if (in->data != nullptr)
      for (uint32_t off = 0; off + c->rowBytes <= in->length; off += c->rowBytes)
        codeRow(in->data + off, c->rowBytes, 0, c->out);
    // The record's 16-bit length cannot say more.
    if (c->out.size() > 0xFFFF) return ICL_ERROR;
    const auto len = static_cast<uint16_t>(c->out.size());
    c->out[0] = static_cast<uint8_t>(len);
    c->out[1] = static_cast<uint8_t>(len >> 8);
    c->out[2] = 5;
    c->out[3] = 0;
    out->data = c->out.data();
    out->length = len;
    return 0;
  });
}

// ---- tiles to tile bands ----

struct TileDecode {
  uint32_t tileBytes = 0;
  uint32_t across = 0;
};

int tileDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TileDecode*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_START) {
    ICL_ResetOutput(pipe);
    for (uint32_t i = 0; i < c->across; ++i) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      if (out == nullptr) return ICL_ERROR;
      out->length = 0;
    }
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  for (uint32_t i = 0; i < c->across; ++i) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    uint32_t pos = 0;
    const uint32_t cap = std::min(c->tileBytes, out->capacity);
    if (in != nullptr && in->data != nullptr && in->length > 4) {
      // The record: 16-bit length, 5, 0, then the codes.
      const uint32_t len = std::min<uint32_t>(in->length, in->data[0] | (in->data[1] << 8));
      const uint8_t* p = in->data + 4;
      RleCode code;
      if (len > 4) decodeRle(code, p, in->data + len, out->data, pos, cap, []() { return ICL_FINISHED; });
    }
    out->length = pos;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- RLES ----

struct RlesDecode {
  uint32_t line = 0;
  int32_t lines = 0;
  int32_t done = 0;
  uint32_t pos = 0;
  int state = 0; // 0 byte, 1 after 0x80, 2 count read, value next
  uint32_t count = 0;
};

int rlesDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RlesDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    while (p < end) {
      uint8_t v;
      uint32_t n;
      const uint8_t b = *p++;
      if (c->state == 0) {
        if (b == 0x80) {
          c->state = 1;
          continue;
        }
        v = b;
        n = 1;
      } else if (c->state == 1) {
        if (b == 0) {
          c->state = 0;
          v = 0x80;
          n = 1;
        } else {
          c->count = b + 1u;
          c->state = 2;
          continue;
        }
      } else {
        c->state = 0;
        v = b;
        n = c->count;
      }
      // The decoded bytes run on across lines.
      while (n > 0) {
        const uint32_t k = std::min(n, c->line - c->pos);
        std::memset(out->data + c->pos, v, k);
        c->pos += k;
        n -= k;
        if (c->pos == c->line) {
          c->pos = 0;
          ++c->done;
          const int r = tarvex::rl::sendOutput(pipe, out, c->line);
          if (r != 0) return r;
          if (c->done >= c->lines) return ICL_FINISHED;
        }
      }
    }
    return 0;
  });
}

}  // namespace

TARVEX_API int TRL_OpenRLEtoMSB(PipeLine* pipe, uint16_t width, uint16_t lines) {
  if (pipe == nullptr || width < 1) return -1;
  auto* c = trl::newContext<RleDecode>();
  if (c == nullptr) return -1;
  c->line = (width + 7u) / 8u;
  c->lines = lines;
  return trl::addStage(pipe, rleDecodeStage, c, tarvex::rl::kPackedLineBuffer, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenMSBtoRLE(PipeLine* pipe, uint16_t unusedWidth, uint16_t unusedLines, uint16_t linesPerMessage,
                                uint16_t polarity) {
  (void)unusedWidth;
  (void)unusedLines;
  (void)linesPerMessage;
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<RleEncode>();
  if (c == nullptr) return -1;
  c->polarity = polarity != 0 ? 1 : 0;
  return trl::addStage(pipe, rleEncodeStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTMSBtoRLE(PipeLine* pipe, uint16_t tileWidth, uint16_t unused1, uint16_t unused2) {
  (void)unused1;
  (void)unused2;
  if (pipe == nullptr || tileWidth < 1) return -1;
  auto* c = trl::newContext<TileEncode>();
  if (c == nullptr) return -1;
  c->rowBytes = (tileWidth + 7u) / 8u;
  return trl::addStage(pipe, tileEncodeStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRLEtoTILE(PipeLine* pipe, RastHeaderObject* header) {
  RastHeaderInfo* info = header != nullptr ? HEL_QueryUsefulInfo(header) : nullptr;
  if (pipe == nullptr || info == nullptr || info->tileWidth < 8 || info->tileLength < 1) return -1;
  const int64_t bytes = static_cast<int64_t>(info->tileWidth / 8) * info->tileLength;
  const int64_t across = (static_cast<int64_t>(info->paddedWidth) + info->tileWidth - 1) / info->tileWidth;
  if (across < 1 || across > 4096) return -1;
  auto* c = trl::newContext<TileDecode>();
  if (c == nullptr) return -1;
  // A tile that would decode to more than its buffer holds is cut there.
  c->tileBytes = static_cast<uint32_t>(std::min<int64_t>(bytes, kTileBuffer));
  c->across = static_cast<uint32_t>(across);
  return trl::addStage(pipe, tileDecodeStage, c, kTileBuffer, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRLEStoMSB(PipeLine* pipe, uint16_t lineLength, uint16_t lines) {
  if (pipe == nullptr || lineLength < 1 || lineLength > 64000) return -1;
  auto* c = trl::newContext<RlesDecode>();
  if (c == nullptr) return -1;
  c->line = lineLength;
  c->lines = lines;
  return trl::addStage(pipe, rlesDecodeStage, c, c->line + 256u, ICL_KIND_FILTER);
}
