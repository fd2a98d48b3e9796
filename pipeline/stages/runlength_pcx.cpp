// PCX run-length coding: the decoding stage (lines of all planes one after
// another, then for 8-bit images the palette behind the marker byte 12),
// and the coding stage, which codes each row on its own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"
#include "runlength_common.h"

namespace {

using tarvex::rl::rowBytesOf;

// Both open functions reject rows beyond this, so the later casts to 32 bits and the buffer sizes
// worked out from the row cannot overflow.
constexpr int64_t kMaxRow = 64000;
constexpr uint8_t kPaletteMarker = 12;
constexpr int kPaletteBytes = 768;

// Kept from one input message to the next, because a repeat, a line or the palette may be split
// between two messages at any byte. Between bytes, pos stays below line.
struct PcxDecode {
  int32_t lines = 0;
  uint32_t line = 0;
  uint32_t pos = 0;
  int32_t done = 0;
  bool wantValue = false;
  int count = 0;
  ColourTable* table = nullptr;
  int phase = 0; // 0 lines, 1 looking for the palette marker, 2 palette
  int gathered = 0;
  uint8_t palette[kPaletteBytes] = {};
};

void storePalette(PcxDecode* c) {
  ColourTable* t = c->table;
  // A missing or too small table drops the palette without an error; the decoder still finishes
  // normally.
  if (t == nullptr || t->colours == nullptr || t->capacity < 256) return;
  for (int i = 0; i < 256; ++i) {
    const uint32_t r = c->palette[3 * i], g = c->palette[3 * i + 1], b = c->palette[3 * i + 2];
    t->colours[i] = b | (r << 8) | (g << 16);
  }
}

int pcxDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PcxDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    while (p < end) {
      if (c->phase == 1) {
        // Bytes between the last line and the first 12 are skipped. If this message holds no 12,
        // phase stays 1 and the search goes on in the next one.
        const uint8_t* m = static_cast<const uint8_t*>(std::memchr(p, kPaletteMarker, static_cast<size_t>(end - p)));
        if (m == nullptr) return 0;
        p = m + 1;
        c->phase = 2;
        continue;
      }
      if (c->phase == 2) {
        // Takes no more than the palette still lacks: with 700 bytes gathered, only 68 are copied,
        // however many follow.
        const int n = static_cast<int>(std::min<ptrdiff_t>(kPaletteBytes - c->gathered, end - p));
        std::memcpy(c->palette + c->gathered, p, static_cast<size_t>(n));
        c->gathered += n;
        p += n;
        if (c->gathered == kPaletteBytes) {
          storePalette(c);
          return ICL_FINISHED;
        }
        continue;
      }
      const uint8_t b = *p++;
      uint32_t n = 1;
      uint8_t v = b;
      // This test comes before the one for 0xC0, since the byte after a count is plain data even
      // when it is high: C5 FF gives five FF bytes.
      if (c->wantValue) {
        c->wantValue = false;
        n = static_cast<uint32_t>(c->count);
      } else if (b >= 0xC0) {
        // The low six bits allow 0 to 63. A count of 0 still consumes its value byte but writes
        // nothing.
        c->count = b & 0x3F;
        c->wantValue = true;
        continue;
      }
      // A repeat that reaches past the line is cut there.
      n = std::min(n, c->line - c->pos);
      std::memset(out->data + c->pos, v, n);
      c->pos += n;
      if (c->pos == c->line) {
        c->pos = 0;
        ++c->done;
        const int r = tarvex::rl::sendOutput(pipe, out, c->line);
        if (r != 0) return r;
        if (c->done >= c->lines) {
          if (c->table == nullptr || c->table->bitsPerPixel != 8) return ICL_FINISHED;
          c->phase = 1;
        }
      }
    }
    return 0;
  });
}

// ---- coding ----

struct PcxEncode {
  uint32_t row = 0;
};

// Needs count from 1 to 63; 64 would spill into the marker bits and read back as 0. A single byte
// of 0xC0 or above must go out as a pair, or it would be taken for a count: C1 once becomes C1 C1,
// 41 once stays 41, 41 three times becomes C3 41.
void putRun(uint8_t* out, size_t& o, uint8_t b, int count) {
  if (count == 1 && b < 0xC0) {
    out[o++] = b;
    return;
  }
  out[o++] = static_cast<uint8_t>(0xC0 | count);
  out[o++] = b;
}

int pcxEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PcxEncode*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    // Input past the row is ignored, and a null buffer counts as empty, which gives a wholly white
    // row.
    const size_t n = in->data != nullptr ? std::min<size_t>(in->length, c->row) : 0;
    size_t o = 0;
    size_t i = 0;
    while (i < n) {
      const uint8_t b = in->data[i];
      int count = 1;
      while (i + count < n && in->data[i + count] == b && count < 63) ++count;
      putRun(out->data, o, b, count);
      i += static_cast<size_t>(count);
    }
    // A short line is completed with white (0xFF) bytes.
    size_t rest = c->row - n;
    // With 100 bytes missing this writes FF FF for 63 and E5 FF for 37. The fill starts a run of
    // its own even when the data ended in 0xFF.
    while (rest > 0) {
      const int count = static_cast<int>(std::min<size_t>(rest, 63));
      putRun(out->data, o, 0xFF, count);
      rest -= static_cast<size_t>(count);
    }
    out->length = static_cast<uint32_t>(o);
    return 0;
  });
}

}  // namespace

TARVEX_API int TRL_OpenPCXtoMSB(PipeLine* pipe, int32_t lines, uint16_t bytesPerPlaneLine, ColourTable* table) {
  // The colour table's ninth field carries the PCX plane count.
  const int64_t planes = table != nullptr && table->reserved1 > 0 ? table->reserved1 : 1;
  const int64_t line = planes * bytesPerPlaneLine;
  if (pipe == nullptr || line <= 0 || line > kMaxRow || lines < 1) return -1;
  auto* c = trl::newContext<PcxDecode>();
  if (c == nullptr) return -1;
  c->lines = lines;
  c->line = static_cast<uint32_t>(line);
  // Only the pointer is kept, and it is read again after the last line, so the caller's table must
  // outlive the decoding.
  c->table = table;
  return trl::addStage(pipe, pcxDecodeStage, c, c->line + 256, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenMSBtoPCX(PipeLine* pipe, uint16_t width, int32_t depth) {
  const int64_t row = rowBytesOf(width, depth);
  if (pipe == nullptr || row <= 0 || row > kMaxRow) return -1;
  auto* c = trl::newContext<PcxEncode>();
  if (c == nullptr) return -1;
  c->row = static_cast<uint32_t>(row);
  // Every byte of 0xC0 and above takes two bytes.
  const uint32_t size = static_cast<uint32_t>(std::max<int64_t>(64000, 2 * row + 16));
  // Rows up to 31992 bytes get the 64000 minimum; the largest row, 64000, gets 128016.
  return trl::addStage(pipe, pcxEncodeStage, c, size, ICL_KIND_FILTER);
}
