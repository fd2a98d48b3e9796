// PackBits (as in TIFF): the decoding stage that cuts the decoded bytes into
// rows of the image's depth, the one-buffer decoder that the paste builders
// use line by line, and the coding stage that packs each row on its own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"
#include "runlength_common.h"

namespace {

using tarvex::rl::rowBytesOf;

constexpr int64_t kMaxDecodeRow = 65000;
constexpr int64_t kMaxEncodeRow = 64000;

struct PbitDecode {
  uint32_t row = 0;
  uint32_t pos = 0;      // bytes of the row written
  int literal = 0;       // literal bytes still to copy
  int skip = 0;          // literal bytes past the end of a row, dropped
  int repeat = 0;        // copies of `value` still to write
  bool wantValue = false; // a repeat header was read, its byte not yet
  int pendingRepeat = 0;
  uint8_t value = 0;
};

int pbitDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PbitDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    uint8_t* row = out->data;
    auto rowDone = [&]() -> int {
      // A run or literal reaching past the row is cut there: each row is
      // packed on its own.
      c->pos = 0;
      c->skip = c->literal;
      c->literal = 0;
      c->repeat = 0;
      c->wantValue = false;
      out->length = c->row;
      return ICL_SendMsg(pipe, ICL_MSG_DATA);
    };
    while (p < end) {
      if (c->skip > 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(c->skip), static_cast<size_t>(end - p));
        p += n;
        c->skip -= static_cast<int>(n);
        continue;
      }
      if (c->wantValue) {
        c->value = *p++;
        c->wantValue = false;
        c->repeat = c->pendingRepeat;
      }
      if (c->repeat > 0) {
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(c->repeat), c->row - c->pos);
        std::memset(row + c->pos, c->value, n);
        c->pos += n;
        c->repeat -= static_cast<int>(n);
        if (c->pos == c->row) {
          const int r = rowDone();
          if (r != 0) return r;
        }
        continue;
      }
      if (c->literal > 0) {
        const uint32_t n = std::min<uint32_t>(
            {static_cast<uint32_t>(c->literal), c->row - c->pos, static_cast<uint32_t>(end - p)});
        std::memcpy(row + c->pos, p, n);
        p += n;
        c->pos += n;
        c->literal -= static_cast<int>(n);
        if (c->pos == c->row) {
          const int r = rowDone();
          if (r != 0) return r;
        }
        continue;
      }
      const auto h = static_cast<int8_t>(*p++);
      if (h >= 0) {
        c->literal = h + 1;
      } else if (h != -128) {
        c->pendingRepeat = 1 - h;
        c->wantValue = true;
      }
    }
    return 0;
  });
}

// ---- coding ----

struct PbitEncode {
  uint32_t row = 0;
};

// Packs n bytes; answers the number of coded bytes written to out.
size_t packRow(const uint8_t* in, size_t n, uint8_t* out) {
  size_t o = 0;
  size_t start = 0; // first byte of the open run
  size_t count = 0; // bytes in the open run
  bool repeat = false;
  auto writeLiteral = [&](size_t from, size_t len) {
    if (len == 0) return;
    out[o++] = static_cast<uint8_t>(len - 1);
    std::memcpy(out + o, in + from, len);
    o += len;
  };
  auto writeRepeat = [&](uint8_t b, size_t len) {
    out[o++] = static_cast<uint8_t>(1 - static_cast<int>(len));
    out[o++] = b;
  };
  for (size_t i = 0; i < n; ++i) {
    if (count == 0) {
      start = i;
      count = 1;
      repeat = false;
      continue;
    }
    const bool same = in[i] == in[i - 1];
    if (same) {
      if (!repeat) {
        // A pair closes the literal before it and opens a repeat of 2.
        writeLiteral(start, count - 1);
        start = i - 1;
        count = 2;
        repeat = true;
      } else {
        ++count;
      }
      if (repeat && count == 128) {
        writeRepeat(in[i], count);
        count = 0;
      }
    } else {
      if (repeat) {
        writeRepeat(in[i - 1], count);
        start = i;
        count = 1;
        repeat = false;
      } else {
        ++count;
        if (count == 128) {
          writeLiteral(start, count);
          count = 0;
        }
      }
    }
  }
  if (count > 0) {
    if (repeat)
      writeRepeat(in[n - 1], count);
    else
      writeLiteral(start, count);
  }
  return o;
}

int pbitEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PbitEncode*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const size_t n = std::min<size_t>(in->length, c->row);
    out->length = static_cast<uint32_t>(n > 0 && in->data != nullptr ? packRow(in->data, n, out->data) : 0);
    return 0;
  });
}

}  // namespace

TARVEX_API int TRL_OpenPBITtoMSB(PipeLine* pipe, uint16_t width, int32_t depth) {
  const int64_t row = rowBytesOf(width, depth);
  if (pipe == nullptr || row <= 0 || row > kMaxDecodeRow) return -1;
  auto* c = trl::newContext<PbitDecode>();
  if (c == nullptr) return -1;
  c->row = static_cast<uint32_t>(row);
  return trl::addStage(pipe, pbitDecodeStage, c, c->row + 256, ICL_KIND_FILTER);
}

TARVEX_API int TRL_PBIT_to_MSB(const uint8_t* source, uint8_t* destination, uint16_t sourceLength,
                               uint16_t destinationLength) {
  if (source == nullptr || destination == nullptr) return 0;
  size_t i = 0, o = 0;
  while (i < sourceLength && o < destinationLength) {
    const auto h = static_cast<int8_t>(source[i++]);
    if (h >= 0) {
      const size_t n = std::min<size_t>({static_cast<size_t>(h) + 1, sourceLength - i, destinationLength - o});
      std::memcpy(destination + o, source + i, n);
      i += static_cast<size_t>(h) + 1;
      o += n;
    } else if (h != -128) {
      if (i >= sourceLength) break;
      const size_t n = std::min<size_t>(static_cast<size_t>(1 - h), destinationLength - o);
      std::memset(destination + o, source[i++], n);
      o += n;
    }
  }
  return 0;
}

TARVEX_API int TRL_OpenMSBtoPBIT(PipeLine* pipe, uint16_t width, int32_t depth) {
  const int64_t row = rowBytesOf(width, depth);
  if (pipe == nullptr || row <= 0 || row > kMaxEncodeRow) return -1;
  auto* c = trl::newContext<PbitEncode>();
  if (c == nullptr) return -1;
  c->row = static_cast<uint32_t>(row);
  // The worst case adds one header byte per 128 bytes.
  const uint32_t size = static_cast<uint32_t>(std::max<int64_t>(row * 4 / 3 + 10, row + row / 128 + 2));
  return trl::addStage(pipe, pbitEncodeStage, c, size, ICL_KIND_FILTER);
}
