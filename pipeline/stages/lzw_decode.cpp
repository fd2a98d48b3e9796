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
// Decoded bytes kept behind the fill position: a code's string is copied
// from where it was decoded before while it is still in the area.
constexpr uint32_t kWindow = 65536;
// Strings are copied 16 bytes at a time: up to 15 bytes past a string's end
// are written (and overwritten by what follows), and read past its source.
constexpr uint32_t kCopyOver = 16;
// Room past the window and one string, so the area is moved only now and then.
constexpr uint32_t kSlack = 65536;

enum class Phase : uint8_t {
  kCode,      // any code
  kAfterEnd,  // only a clear code may follow an end code
  kDone,
};

// One code's string: where it was decoded (a position in all the bytes
// decoded so far, modulo 2^32), its length and first byte; and, for a string
// no longer in the area, its prefix code and last byte to rebuild it from.
struct Entry {
  uint32_t pos = 0;
  uint16_t length = 0;
  uint16_t prefix = 0;
  uint8_t first = 0;
  uint8_t last = 0;
};

struct LzwDecode {
  Entry dict[kDictionary];

  int width = kMinWidth;
  int nextCode = kFirstFree;
  int limit = 512;
  int previous = -1;  // -1 right after a clear code
  Phase phase = Phase::kCode;
  uint32_t previousPos = 0;  // where the previous code's string was decoded

  // Bit reader: the unread bits are the low `bits` bits of acc, the
  // earliest at the top.
  uint64_t acc = 0;
  int bits = 0;

  uint32_t line = 0;
  uint8_t* area = nullptr;
  uint32_t capacity = 0;
  uint32_t fill = 0;  // bytes decoded into the area
  uint32_t sent = 0;  // bytes of the area already sent as lines
  uint32_t base = 0;  // the position of area[0] in all the bytes decoded, modulo 2^32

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
    Entry& e = c->dict[i];
    e.length = 1;
    e.prefix = 0;
    e.first = static_cast<uint8_t>(i);
    e.last = static_cast<uint8_t>(i);
  }
  resetDictionary(c);
}

// Makes room for one more string: drops the bytes that are sent and lie
// before the window. Answers false when there is still no room (lines not
// taken by the next stage).
bool makeRoom(LzwDecode* c) {
  uint32_t from = c->fill > kWindow ? c->fill - kWindow : 0;
  from = std::min(from, c->sent);
  if (from > 0) {
    std::memmove(c->area, c->area + from, c->fill - from);
    c->fill -= from;
    c->sent -= from;
    c->base += from;
  }
  return c->fill + kMaxString + kCopyOver <= c->capacity;
}

// Writes the string of entry `code` at area + fill; answers its length. A
// string still in the area is copied from there, 16 bytes at a time (each
// piece read whole before it is written: the bytes a string needs lie
// before `fill`, what is written lies after); an older one is rebuilt
// backwards from its prefixes.
inline uint32_t writeString(const Entry* dict, uint8_t* area, uint32_t fill, uint32_t base, int code) {
  const Entry& e = dict[code];
  const uint32_t n = e.length;
  uint8_t* d = area + fill;
  if (n == 1) {
    *d = e.last;
    return 1;
  }
  const uint32_t from = e.pos - base;
  if (from < fill) {
    const uint8_t* s = area + from;
    for (uint32_t i = 0; i < n; i += 16) {
      uint8_t piece[16];
      std::memcpy(piece, s + i, 16);
      std::memcpy(d + i, piece, 16);
    }
    return n;
  }
  uint8_t* q = d + n;
  for (uint32_t i = 0; i < n; ++i) {
    *--q = dict[code].last;
    code = dict[code].prefix;
  }
  return n;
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
int decodeCode(PipeLine* pipe, LzwDecode* c, int code) {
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
  if (c->fill + kMaxString + kCopyOver > c->capacity && !makeRoom(c)) return dataError(pipe, c);
  if (c->previous < 0) {
    // The first code after a clear code is a single byte.
    if (code >= kFirstFree) return dataError(pipe, c);
    c->previousPos = c->base + c->fill;
    c->area[c->fill++] = static_cast<uint8_t>(code);
    c->previous = code;
    return 0;
  }
  if (code > c->nextCode) return dataError(pipe, c);
  // A stream that fills the dictionary without a clear code is damaged.
  if (c->nextCode >= kDictionary) return dataError(pipe, c);
  Entry* dict = c->dict;
  const int prev = c->previous;
  const uint32_t at = c->fill;
  uint8_t firstByte;
  if (code < c->nextCode) {
    c->fill += writeString(dict, c->area, c->fill, c->base, code);
    firstByte = dict[code].first;
  } else {
    // The code being defined: the previous string and its first byte.
    c->fill += writeString(dict, c->area, c->fill, c->base, prev);
    firstByte = dict[prev].first;
    c->area[c->fill++] = firstByte;
  }
  Entry& e = dict[c->nextCode];
  e.pos = c->previousPos;
  e.length = static_cast<uint16_t>(dict[prev].length + 1);
  e.prefix = static_cast<uint16_t>(prev);
  e.first = dict[prev].first;
  e.last = firstByte;
  c->previousPos = c->base + at;
  c->previous = code;
  ++c->nextCode;
  if (c->limit - c->nextCode == 1 && c->width < kMaxWidth) {
    ++c->width;
    c->limit <<= 1;
  }
  return 0;
}

// Reads 8 bytes at once into the bit reader: as many whole bytes as it holds.
inline void refill(uint64_t& acc, int& bits, const uint8_t*& p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  word = __builtin_bswap64(word);
  const int take = (63 - bits) >> 3;
  acc = (acc << (take * 8)) | (word >> (64 - take * 8));
  bits += take * 8;
  p += take;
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
    // The usual code is decoded here with the reader and the dictionary's
    // state in registers; a clear or end code, a damaged code, a full line
    // or a full area leave this loop and go through decodeCode.
    int code = -1;
    {
      uint64_t acc = c->acc;
      int bits = c->bits;
      int width = c->width;
      int limit = c->limit;
      int previous = c->previous;
      int nextCode = c->nextCode;
      uint32_t fill = c->fill;
      uint32_t previousPos = c->previousPos;
      const uint32_t base = c->base;
      const uint32_t stop = std::min(c->sent + c->line, c->capacity - kMaxString - kCopyOver);
      uint8_t* const area = c->area;
      Entry* const dict = c->dict;
      for (;;) {
        if (bits < width) {
          if (end - p < 8) break;
          refill(acc, bits, p);
        }
        const int next = static_cast<int>((acc >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (previous < 0 || next == kClear || next == kEnd || next > nextCode || nextCode >= kDictionary ||
            fill >= stop) {
          code = next;
          break;
        }
        const uint32_t at = fill;
        uint8_t firstByte;
        if (next < nextCode) {
          fill += writeString(dict, area, fill, base, next);
          firstByte = dict[next].first;
        } else {
          // The code being defined: the previous string and its first byte.
          fill += writeString(dict, area, fill, base, previous);
          firstByte = dict[previous].first;
          area[fill++] = firstByte;
        }
        Entry& e = dict[nextCode];
        e.pos = previousPos;
        e.length = static_cast<uint16_t>(dict[previous].length + 1);
        e.prefix = static_cast<uint16_t>(previous);
        e.first = dict[previous].first;
        e.last = firstByte;
        previousPos = base + at;
        previous = next;
        ++nextCode;
        if (limit - nextCode == 1 && width < kMaxWidth) {
          ++width;
          limit <<= 1;
        }
      }
      c->acc = acc;
      c->bits = bits;
      c->width = width;
      c->limit = limit;
      c->previous = previous;
      c->nextCode = nextCode;
      c->fill = fill;
      c->previousPos = previousPos;
    }
    if (code < 0) {
      // Fewer than 8 bytes left: they are read one at a time.
      while (c->bits < c->width) {
        if (p == end) return c->fill - c->sent >= c->line ? sendLines(pipe, c) : 0;
        c->acc = (c->acc << 8) | *p++;
        c->bits += 8;
      }
      c->bits -= c->width;
      code = static_cast<int>((c->acc >> c->bits) & ((1u << c->width) - 1));
    }
    const int r = decodeCode(pipe, c, code);
    if (r != 0) {
      // Lines complete before the damage still go on.
      const int s = sendLines(pipe, c);
      return s != 0 && s != ICL_FINISHED ? s : r;
    }
    if (c->fill - c->sent >= c->line) {
      const int s = sendLines(pipe, c);
      if (s != 0) return s;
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
  // The recent window (or a line not sent yet, if longer), one whole string
  // behind it, and room to spare.
  c->capacity = std::max<uint32_t>(c->line, kWindow) + kMaxString + kCopyOver + kSlack;
  c->area = static_cast<uint8_t*>(RMM_CallocName(1, c->capacity, "trl", 0));
  if (c->area == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  initDictionary(c);
  // The context frees its area, also when the node cannot be added.
  return trl::addStage(pipe, lzwStage, c, 0, ICL_KIND_FILTER);
}
