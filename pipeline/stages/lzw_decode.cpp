// The TIFF LZW decoder: codes of 9 to 12 bits, first bit in the most
// significant place, clear code 256, end code 257, the code width growing
// one code early. Strips follow one another, each ending with the end code
// and starting with a clear code. Decoded bytes gather in an output area
// sized by the line; whole lines go on one per data message, pointing into
// the area.
#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kDictionary = 4096;
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr int64_t kMaxLine = 36096;
// The longest string a code can stand for.
constexpr uint32_t kMaxString = kDictionary;
// Room past a line and one string, so the area is moved only now and then.
constexpr uint32_t kSlack = 32768;

enum class Phase : uint8_t {
  kCode,      // any code
  kAfterEnd,  // only a clear code may follow an end code
  kDone,
};

struct LzwDecode {
  // The dictionary: each code's string is its prefix's string plus its last
  // byte; the first byte is kept for the code that names the next free code.
  uint16_t prefix[kDictionary] = {};
  uint8_t last[kDictionary] = {};
  uint8_t first[kDictionary] = {};
  uint16_t length[kDictionary] = {};

  int width = kMinWidth;
  int nextCode = kFirstFree;
  int limit = 512;
  int previous = -1;  // -1 right after a clear code
  Phase phase = Phase::kCode;

  // Bit reader: the unread bits are the low `bits` bits of acc, the
  // earliest at the top.
  uint64_t acc = 0;
  int bits = 0;

  uint32_t line = 0;
  uint8_t* area = nullptr;
  uint32_t capacity = 0;
  uint32_t fill = 0;  // bytes decoded into the area
  uint32_t sent = 0;  // bytes of the area already sent as lines

  ~LzwDecode() { RMM_Free(area); }
};

void resetDictionary(LzwDecode* c) {
  c->width = kMinWidth;
  c->nextCode = kFirstFree;
  c->limit = 512;
  c->previous = -1;
}

void initDictionary(LzwDecode* c) {
  for (int i = 0; i < 256; ++i) {
    c->prefix[i] = 0;
    c->last[i] = static_cast<uint8_t>(i);
    c->first[i] = static_cast<uint8_t>(i);
    c->length[i] = 1;
  }
  resetDictionary(c);
}

// Moves the bytes not sent yet to the front of the area.
void compact(LzwDecode* c) {
  const uint32_t keep = c->fill - c->sent;
  if (keep > 0 && c->sent > 0) std::memmove(c->area, c->area + c->sent, keep);
  c->fill = keep;
  c->sent = 0;
}

// Writes the string of `code` at the area's fill position, backwards from
// its end by following the prefixes.
inline void writeString(LzwDecode* c, int code) {
  const uint32_t n = c->length[code];
  uint8_t* p = c->area + c->fill + n;
  for (uint32_t i = 0; i < n; ++i) {
    *--p = c->last[code];
    code = c->prefix[code];
  }
  c->fill += n;
}

// Sends every whole line the area holds; answers the next stage's status.
int sendLines(PipeLine* pipe, LzwDecode* c) {
  while (c->fill - c->sent >= c->line) {
    const int r = tarvex::rl::sendBytes(pipe, c->area + c->sent, c->line);
    c->sent += c->line;
    if (r != 0) return r;
  }
  return 0;
}

// The data are damaged: the lines sent stand, the image ends.
int dataError(PipeLine* pipe, LzwDecode* c) {
  pipe->dataError = 1;
  c->phase = Phase::kDone;
  return ICL_FINISHED;
}

// Decodes one code; answers 0 to go on or the stage's final status.
inline int decodeCode(PipeLine* pipe, LzwDecode* c, int code) {
  if (c->phase == Phase::kAfterEnd) {
    if (code != kClear) {
      c->phase = Phase::kDone;
      return ICL_FINISHED;
    }
    c->phase = Phase::kCode;
  }
  if (code == kClear) {
    resetDictionary(c);
    return 0;
  }
  if (code == kEnd) {
    // The next strip starts at a byte boundary with 9-bit codes.
    c->bits -= c->bits & 7;
    resetDictionary(c);
    c->phase = Phase::kAfterEnd;
    return 0;
  }
  if (c->fill + kMaxString > c->capacity) compact(c);
  if (c->previous < 0) {
    // The first code after a clear code is a single byte.
    if (code >= kFirstFree) return dataError(pipe, c);
    c->area[c->fill++] = static_cast<uint8_t>(code);
    c->previous = code;
    return 0;
  }
  if (code > c->nextCode) return dataError(pipe, c);
  // A stream that fills the dictionary without a clear code is damaged.
  if (c->nextCode >= kDictionary) return dataError(pipe, c);
  const int entry = c->nextCode;
  const int prev = c->previous;
  if (code < entry) {
    writeString(c, code);
    c->last[entry] = c->first[code];
  } else {
    // The code being defined: the previous string and its first byte.
    writeString(c, prev);
    c->area[c->fill++] = c->first[prev];
    c->last[entry] = c->first[prev];
  }
  c->prefix[entry] = static_cast<uint16_t>(prev);
  c->first[entry] = c->first[prev];
  c->length[entry] = static_cast<uint16_t>(c->length[prev] + 1);
  c->previous = code;
  ++c->nextCode;
  if (c->limit - c->nextCode == 1 && c->width < kMaxWidth) {
    ++c->width;
    c->limit <<= 1;
  }
  return 0;
}

int lzwStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<LzwDecode*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->phase == Phase::kDone) return ICL_FINISHED;
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  for (;;) {
    while (c->bits < c->width) {
      if (p == end) return 0;
      c->acc = (c->acc << 8) | *p++;
      c->bits += 8;
    }
    c->bits -= c->width;
    const int code = static_cast<int>((c->acc >> c->bits) & ((1u << c->width) - 1));
    int r = decodeCode(pipe, c, code);
    if (r != 0) {
      // Lines complete before the damage still go on.
      const int s = sendLines(pipe, c);
      return s != 0 && s != ICL_FINISHED ? s : r;
    }
    if (c->fill - c->sent >= c->line) {
      r = sendLines(pipe, c);
      if (r != 0) return r;
    }
  }
}

}  // namespace

TARVEX_API int TRL_OpenLZWtoRAW(PipeLine* pipe, uint16_t width, int32_t bitsPerPixel) {
  if (pipe == nullptr || width == 0) return -1;
  if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
    return -1;
  const int64_t line = (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
  if (line > kMaxLine) return -1;
  auto* c = trl::newContext<LzwDecode>();
  if (c == nullptr) return -1;
  c->line = static_cast<uint32_t>(line);
  // A line not sent yet, one whole string behind it, and room to spare.
  c->capacity = c->line + kMaxString + kSlack;
  c->area = static_cast<uint8_t*>(RMM_CallocName(1, c->capacity, "trl", 0));
  if (c->area == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  initDictionary(c);
  // The context frees its area, also when the node cannot be added.
  return trl::addStage(pipe, lzwStage, c, 0, ICL_KIND_FILTER);
}
