// JPEG decoding, first step: the entropy-coded data of a baseline scan to
// dequantised coefficient blocks, one data message per MCU. The parameters
// (tables, sampling, restart interval) come from the block that the JFIF
// header reader fills. Input arrives in pieces of any size: the decoder
// keeps the bytes not yet used and, when a piece ends inside an MCU, starts
// that MCU again once more bytes have come.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "jpeg_tables.h"
#include "base/tarvex_byteorder.h"

namespace {

using namespace trl;
using trl::jpeg::kZigzag;

// Offsets inside the parameter block.
constexpr uint32_t kRestart = 0;
constexpr uint32_t kQuantSelect = 2;
constexpr uint32_t kScanCount = 5;
constexpr uint32_t kScan = 6;
constexpr uint32_t kQuant[2] = {32, 160};
constexpr uint32_t kDc[2] = {288, 1104};
constexpr uint32_t kAc[2] = {1920, 2736};
constexpr uint32_t kTableSymbols = 400;
constexpr uint32_t kLookBits = 9;
// Bytes that must stay unread before the end marker has come: no code,
// extension or stuffed pair spans more.
constexpr uint32_t kReserve = 4;

// A decoding table: a look-up of the first 9 bits (length and symbol), and
// for longer codes the largest code of each length with the offset of its
// first symbol.
struct HuffTable {
  uint8_t lookLength[1 << kLookBits] = {};  // 0: longer than 9 bits
  uint8_t lookSymbol[1 << kLookBits] = {};
  int32_t maxCode[18] = {};
  int32_t valueOffset[17] = {};
  uint16_t symbols[kTableSymbols] = {};
};

// Builds the table from 16 counts and their symbols; false when the counts
// hold more symbols than the table or more codes than a length allows.
bool buildTable(const uint8_t* t, HuffTable& h) {
  uint32_t total = 0;
  for (uint32_t k = 0; k < 16; ++k) total += t[k];
  if (total > kTableSymbols) return false;
  for (uint32_t k = 0; k < total; ++k) h.symbols[k] = tarvex::bo::getU16(t + 16 + 2 * k);
  uint32_t code = 0, k = 0;
  for (uint32_t len = 1; len <= 16; ++len) {
    const uint32_t count = t[len - 1];
    h.valueOffset[len] = static_cast<int32_t>(k) - static_cast<int32_t>(code);
    for (uint32_t n = 0; n < count; ++n, ++k, ++code) {
      if (code >= (1u << len)) return false;  // more codes than the length holds
      if (len <= kLookBits) {
        const uint32_t shift = kLookBits - len;
        for (uint32_t fill = 0; fill < (1u << shift); ++fill) {
          const uint32_t at = (code << shift) | fill;
          h.lookLength[at] = static_cast<uint8_t>(len);
          h.lookSymbol[at] = static_cast<uint8_t>(std::min<uint16_t>(h.symbols[k], 255));
        }
      }
    }
    h.maxCode[len] = count > 0 ? static_cast<int32_t>(code) - 1 : -1;
    code <<= 1;
  }
  h.maxCode[17] = INT32_MAX;
  return true;
}

struct Component {
  uint32_t h = 1, v = 1;
  uint16_t quant[64] = {};  // zigzag order
  const HuffTable* dc = nullptr;
  const HuffTable* ac = nullptr;
};

// The resumable part of the decoder's state.
struct Position {
  size_t byte = 0;        // next byte of the window to load
  uint64_t bits = 0;      // loaded bits, the next one in bit 63
  uint32_t count = 0;     // how many
  bool marker = false;    // a marker stopped the loading
  uint32_t padded = 0;    // zero bits loaded after the marker, at the end
  int32_t predictor[3] = {};
  uint32_t mcuX = 0, mcuY = 0;
  uint32_t sinceRestart = 0;
};

struct Decoder {
  uint32_t components = 0;
  Component comp[3];
  HuffTable tables[4];  // DC 0, DC 1, AC 0, AC 1
  uint32_t restartInterval = 0;
  uint32_t mcusPerRow = 0, mcuRows = 0;
  uint32_t blocks[3] = {};
  std::vector<uint8_t> window;
  size_t end = 0;          // where the end marker starts, when seen
  bool endSeen = false;
  bool done = false;
  bool starved = false;    // the reader wanted a byte that has not come yet
  bool damaged = false;    // a code that no table holds
  Position pos;
  std::vector<int16_t> coefficients[3];
};

// ---- the bit reader ----

// Loads bytes until at least 57 bits are held, or the data stop: at a
// marker (zero bits follow), or at the reserve before the end of the bytes
// held (the decoder is starved and will start the MCU again).
void fill(Decoder& d, Position& p) {
  const uint8_t* w = d.window.data();
  const size_t limit = d.endSeen ? d.end : (d.window.size() > kReserve ? d.window.size() - kReserve : 0);
  p.padded = std::min(p.padded, p.count);
  // Whole words at once while no 0xFF byte is among them.
  while (p.count <= 56 && !p.marker && p.byte + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, w + p.byte, 8);
    // A byte 0xFF is a zero byte of the complement: such a word goes byte by
    // byte below.
    const uint64_t inverted = ~word;
    if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0) break;
    const uint32_t take = (64 - p.count) / 8;
    const uint64_t bigEndian = __builtin_bswap64(word);
    p.bits |= (bigEndian >> (64 - 8 * take)) << (64 - 8 * take - p.count);
    p.byte += take;
    p.count += 8 * take;
  }
  while (p.count <= 56) {
    if (p.marker) {
      p.count += 8;  // zero bits after a marker
      p.padded += 8;
      continue;
    }
    if (p.byte >= limit) {
      if (d.endSeen)
        p.marker = true;
      else
        d.starved = true;
      p.count += 8;
      p.padded += 8;
      continue;
    }
    uint8_t b = w[p.byte];
    if (b == 0xFF) {
      if (w[p.byte + 1] != 0x00) {
        p.marker = true;
        continue;
      }
      p.byte += 2;
    } else {
      p.byte += 1;
    }
    p.bits |= static_cast<uint64_t>(b) << (56 - p.count);
    p.count += 8;
  }
}

inline uint32_t peek(Decoder& d, Position& p, uint32_t n) {
  if (p.count < n) fill(d, p);
  return static_cast<uint32_t>(p.bits >> (64 - n));
}

inline void skip(Position& p, uint32_t n) {
  p.bits <<= n;
  p.count -= n;
}

inline uint32_t decodeSymbol(Decoder& d, Position& p, const HuffTable& h) {
  const uint32_t look = peek(d, p, 16) >> (16 - kLookBits);
  const uint32_t len = h.lookLength[look];
  if (len != 0) {
    skip(p, len);
    return h.lookSymbol[look];
  }
  const uint32_t code16 = peek(d, p, 16);
  for (uint32_t l = kLookBits + 1; l <= 16; ++l) {
    const int32_t code = static_cast<int32_t>(code16 >> (16 - l));
    if (code <= h.maxCode[l]) {
      skip(p, l);
      return std::min<uint32_t>(h.symbols[code + h.valueOffset[l]], 255);
    }
  }
  // No code matches: the data are damaged. The bits are dropped and the
  // block ends.
  d.damaged = true;
  skip(p, 16);
  return 0;
}

// The signed value of `size` received bits.
inline int32_t receive(Decoder& d, Position& p, uint32_t size) {
  if (size == 0) return 0;
  const int32_t v = static_cast<int32_t>(peek(d, p, size));
  skip(p, size);
  return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

void decodeBlock(Decoder& d, Position& p, const Component& c, int32_t& predictor, int16_t* block) {
  std::memset(block, 0, 64 * sizeof(int16_t));
  uint32_t size = decodeSymbol(d, p, *c.dc);
  if (size > 11) {
    d.damaged = true;
    size = 0;
  }
  // Sums and products wrap at 16 bits: in valid data they never get there.
  predictor = static_cast<int16_t>(predictor + receive(d, p, size));
  block[0] = static_cast<int16_t>(static_cast<int64_t>(predictor) * c.quant[0]);
  const HuffTable& ac = *c.ac;
  for (uint32_t k = 1; k < 64; ++k) {
    // Most codes are short: the code and its value bits are taken from one
    // look at the next 16 bits.
    const uint32_t next16 = peek(d, p, 16);
    const uint32_t look = next16 >> (16 - kLookBits);
    const uint32_t len = ac.lookLength[look];
    if (len != 0) {
      const uint32_t symbol = ac.lookSymbol[look];
      const uint32_t run = symbol >> 4, s = symbol & 15;
      if (s != 0 && len + s <= 16) {
        k += run;
        if (k > 63) {
          d.damaged = true;
          skip(p, len + s);
          break;
        }
        const int32_t bits = static_cast<int32_t>((next16 >> (16 - len - s)) & ((1u << s) - 1));
        const int32_t v = bits < (1 << (s - 1)) ? bits - (1 << s) + 1 : bits;
        skip(p, len + s);
        block[kZigzag[k]] = static_cast<int16_t>(static_cast<int64_t>(v) * c.quant[k]);
        continue;
      }
    }
    const uint32_t symbol = decodeSymbol(d, p, ac);
    const uint32_t run = symbol >> 4, s = symbol & 15;
    if (s == 0) {
      if (run != 15) break;
      k += 15;
      continue;
    }
    k += run;
    if (k > 63) {
      d.damaged = true;
      break;
    }
    block[kZigzag[k]] = static_cast<int16_t>(static_cast<int64_t>(receive(d, p, s)) * c.quant[k]);
  }
}

// Skips to the next restart marker; false when it has not come yet or the
// data end first.
bool takeRestart(Decoder& d, Position& p) {
  p.bits = 0;
  p.count = 0;
  p.padded = 0;
  p.marker = false;
  const size_t limit = d.endSeen ? d.end : d.window.size();
  for (size_t i = p.byte; i + 1 < limit; ++i) {
    if (d.window[i] == 0xFF && d.window[i + 1] >= 0xD0 && d.window[i + 1] <= 0xD7) {
      p.byte = i + 2;
      p.predictor[0] = p.predictor[1] = p.predictor[2] = 0;
      p.sinceRestart = 0;
      return true;
    }
  }
  if (d.endSeen) d.done = true;
  else d.starved = true;
  return false;
}

// Appends a piece of input and notes where the end marker is.
void takeInput(Decoder& d, const uint8_t* data, uint32_t length) {
  if (d.endSeen) return;
  // Bytes already used leave the window first.
  if (d.pos.byte > 0) {
    d.window.erase(d.window.begin(), d.window.begin() + static_cast<std::ptrdiff_t>(d.pos.byte));
    d.pos.byte = 0;
  }
  const size_t from = d.window.size() > 0 ? d.window.size() - 1 : 0;
  d.window.insert(d.window.end(), data, data + length);
  // A 0xFF followed by anything but a stuffed zero or a restart marker ends
  // the entropy-coded data.
  const uint8_t* w = d.window.data();
  for (size_t i = from; i + 1 < d.window.size(); ++i) {
    if (w[i] != 0xFF) continue;
    const uint8_t next = w[i + 1];
    if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) continue;
    d.endSeen = true;
    d.end = i;
    d.window.resize(i + 2);
    break;
  }
}

// Decodes whole MCUs while the bytes last; answers the first non-zero answer
// of the next stage.
int decodeAvailable(PipeLine* pipe, Decoder& d) {
  ICL_ResetOutput(pipe);
  TransBuffer* outs[3] = {};
  for (uint32_t k = 0; k < d.components; ++k) {
    outs[k] = ICL_GetNextOutBuf(pipe);
    if (outs[k] == nullptr) return ICL_ERROR;
  }
  while (!d.done) {
    Position p = d.pos;
    d.starved = false;
    if (d.restartInterval != 0 && p.sinceRestart == d.restartInterval) {
      if (!takeRestart(d, p)) break;
    }
    for (uint32_t k = 0; k < d.components; ++k) {
      const Component& c = d.comp[k];
      int16_t* block = d.coefficients[k].data();
      for (uint32_t b = 0; b < d.blocks[k]; ++b, block += 64) decodeBlock(d, p, c, p.predictor[k], block);
    }
    if (d.starved) break;  // started again when more bytes come
    if (d.damaged) {
      pipe->dataError = 1;
      d.damaged = false;
    }
    ++p.sinceRestart;
    if (++p.mcuX == d.mcusPerRow) {
      p.mcuX = 0;
      if (++p.mcuY == d.mcuRows) d.done = true;
    }
    d.pos = p;
    for (uint32_t k = 0; k < d.components; ++k) {
      outs[k]->data = reinterpret_cast<uint8_t*>(d.coefficients[k].data());
      outs[k]->length = d.blocks[k] * 128;
      outs[k]->capacity = outs[k]->length;
    }
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) {
      d.done = true;
      return r;
    }
    // Every bit before a marker used with MCUs left and no restart due: the
    // data end early (at the end marker, or at a restart marker where none
    // belongs), and so does the image. Going on would decode zero bits up to
    // the frame's height.
    const bool restartDue = d.restartInterval != 0 && d.pos.sinceRestart == d.restartInterval;
    if (d.pos.marker && d.pos.count <= d.pos.padded && !restartDue) d.done = true;
  }
  return 0;
}

int huffmanToDctStage(PipeLine* pipe, void* context, int message) {
  auto* d = static_cast<Decoder*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return closeStage(pipe, d);
    case ICL_MSG_DATA: {
      if (d->done) return 0;
      TransBuffer* in = firstInput(pipe);
      if (in == nullptr) return ICL_ERROR;
      takeInput(*d, in->data, in->length);
      return decodeAvailable(pipe, *d);
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

uint32_t factor(uint16_t f) { return f; }
bool supportedLuma(uint32_t f) { return f == 1 || f == 2 || f == 4; }

}  // namespace

namespace trl::jpeg {

// The frame of a parameter block with the sampling the decoding stages
// support: one component (sampling ignored: one block an MCU), or three
// with chroma 1 x 1 and luma 1, 2 or 4 each way. False for anything else.
bool supportedFrame(const JpegFrameInfo& f) {
  if (f.width == 0 || f.height == 0) return false;
  if (f.components == 1) return true;
  if (f.components != 3) return false;
  if (f.h2 != 1 || f.v2 != 1 || f.h3 != 1 || f.v3 != 1) return false;
  return supportedLuma(f.h1) && supportedLuma(f.v1) && f.h1 * f.v1 <= 8;
}

// The sampling the stages work with: a single component is one block an MCU.
JpegFrameInfo effectiveFrame(JpegFrameInfo f) {
  if (f.components == 1) f.h1 = f.v1 = 1;
  return f;
}

}  // namespace trl::jpeg

extern "C" {

TARVEX_API JpegFrameInfo trl_JpegFrameOfParms(const void* jpegParms) {
  const uint8_t* f = static_cast<const uint8_t*>(jpegParms) + TRL_JPEG_FRAME_OFFSET;
  JpegFrameInfo info{};
  info.components = f[0];
  info.width = tarvex::bo::getU16(f + 1);
  info.height = tarvex::bo::getU16(f + 3);
  info.h1 = tarvex::bo::getU16(f + 5);
  info.v1 = tarvex::bo::getU16(f + 7);
  info.h2 = tarvex::bo::getU16(f + 9);
  info.v2 = tarvex::bo::getU16(f + 11);
  info.h3 = tarvex::bo::getU16(f + 13);
  info.v3 = tarvex::bo::getU16(f + 15);
  return info;
}

TARVEX_API int TRL_OpenHuffmantoDCT(PipeLine* pipe, const void* jpegParms) {
  if (pipe == nullptr || jpegParms == nullptr) return -1;
  const auto* parms = static_cast<const uint8_t*>(jpegParms);
  const JpegFrameInfo frame = trl_JpegFrameOfParms(parms);
  // Sampling other than the rows are built for is refused here, before any
  // data are read.
  if (!trl::jpeg::supportedFrame(frame) || parms[kScanCount] != frame.components) return -1;
  const JpegFrameInfo f = trl::jpeg::effectiveFrame(frame);
  auto* d = newContext<Decoder>();
  if (d == nullptr) return -1;
  for (uint32_t t = 0; t < 2; ++t) {
    if (!buildTable(parms + kDc[t], d->tables[t]) || !buildTable(parms + kAc[t], d->tables[2 + t])) {
      freeContext(d);
      return -1;
    }
  }
  d->components = frame.components;
  d->restartInterval = tarvex::bo::getU16(parms + kRestart);
  const uint32_t h[3] = {factor(f.h1), factor(f.h2), factor(f.h3)};
  const uint32_t v[3] = {factor(f.v1), factor(f.v2), factor(f.v3)};
  for (uint32_t k = 0; k < d->components; ++k) {
    Component& c = d->comp[k];
    c.h = h[k];
    c.v = v[k];
    const uint32_t q = parms[kQuantSelect + k] == 0 ? 0 : 1;
    for (uint32_t i = 0; i < 64; ++i) c.quant[i] = tarvex::bo::getU16(parms + kQuant[q] + 2 * i);
    const uint8_t selectors = parms[kScan + 2 * k + 1];
    c.dc = &d->tables[selectors < 16 ? 0 : 1];
    c.ac = &d->tables[(selectors & 15) == 0 ? 2 : 3];
    d->blocks[k] = c.h * c.v;
    d->coefficients[k].assign(64 * d->blocks[k], 0);
  }
  d->mcusPerRow = (f.width + 8 * f.h1 - 1) / (8 * f.h1);
  d->mcuRows = (f.height + 8 * f.v1 - 1) / (8 * f.v1);
  return addStage(pipe, huffmanToDctStage, d, 0, ICL_KIND_FILTER);
}

}  // extern "C"
