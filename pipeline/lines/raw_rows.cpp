// Raw pixel rows and byte-level line work: cutting a byte stream into rows
// of a file's own depth, cutting rows into bands of tiles, and reversing the
// bit order of bytes or swapping the bytes of 16-bit pairs.
#include <algorithm>
#include <array>

#include "line_stage.h"

namespace {

constexpr std::array<uint8_t, 256> makeReverseTable() {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 0x80 >> b;
    table[v] = static_cast<uint8_t>(r);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kReverse = makeReverseTable();

constexpr uint32_t kMaxRow = 64000;
constexpr uint32_t kMaxTileBand = 65000;

// ---- Raw bytes to rows ----

struct RawToMsbCtx {
  uint32_t rowBytes = 0;
  uint32_t gathered = 0;
  uint8_t* row = nullptr;
};

int rawToMsbStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RawToMsbCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    RMM_Free(c->row);
    return trl::closeStage(pipe, c);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const uint8_t* p = in->data;
  const uint32_t n = in->length;
  uint32_t pos = 0;
  while (pos < n) {
    TransBuffer* out = trl::firstOutput(pipe);
    if (out == nullptr) return ICL_ERROR;
    if (c->gathered == 0 && n - pos >= c->rowBytes) {
      out->data = const_cast<uint8_t*>(p + pos);  // a whole row in place
      pos += c->rowBytes;
    } else {
      const uint32_t take = std::min(c->rowBytes - c->gathered, n - pos);
      std::memcpy(c->row + c->gathered, p + pos, take);
      c->gathered += take;
      pos += take;
      if (c->gathered < c->rowBytes) break;
      c->gathered = 0;
      out->data = c->row;
    }
    out->length = c->rowBytes;
    out->capacity = 0;
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) return r;
  }
  return 0;
}

// ---- Rows to tile bands ----

struct RawToTileCtx {
  uint32_t lineBytes = 0;
  uint32_t tileBytes = 0;
  uint32_t rowsPerBand = 0;
  uint32_t tilesAcross = 0;
  uint32_t rows = 0;              // rows in the pending band
  TransBuffer** tiles = nullptr;  // the output buffer of each tile
};

bool startBand(PipeLine* pipe, RawToTileCtx* c) {
  ICL_ResetOutput(pipe);
  for (uint32_t i = 0; i < c->tilesAcross; ++i) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return false;
    out->length = 0;
    c->tiles[i] = out;
  }
  return true;
}

int rawToTileStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RawToTileCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    RMM_Free(c->tiles);
    return trl::closeStage(pipe, c);
  }
  if (message == ICL_MSG_END) {
    // A band left incomplete is sent before the end; no empty band is sent,
    // so that encoders behind see only the tiles of real rows.
    if (c->rows != 0) {
      c->rows = 0;
      const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
      if (r != 0 && r != ICL_FINISHED) return r;
    }
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  if (c->rows == 0 && !startBand(pipe, c)) return ICL_ERROR;
  const uint32_t line = std::min(in->length, c->lineBytes);
  for (uint32_t i = 0; i < c->tilesAcross; ++i) {
    TransBuffer* tile = c->tiles[i];
    uint8_t* dest = tile->data + tile->length;
    const uint32_t from = i * c->tileBytes;
    const uint32_t have = from < line ? std::min(c->tileBytes, line - from) : 0;
    if (have != 0) std::memcpy(dest, in->data + from, have);
    if (have < c->tileBytes) std::memset(dest + have, 0, c->tileBytes - have);
    tile->length += c->tileBytes;
  }
  if (++c->rows < c->rowsPerBand) return 0;
  c->rows = 0;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Bit-order reversal and byte-pair swap ----

int flipBitsStage(PipeLine* pipe, void* context, int message) {
  return trl::eachBufferStage(pipe, message, [](TransBuffer* in, TransBuffer* out) {
    if (!trl::reserveOwnOutput(out, std::max(in->capacity, in->length), 1, "flip")) return false;
    for (uint32_t i = 0; i < in->length; ++i) out->data[i] = kReverse[in->data[i]];
    out->length = in->length;
    return true;
  });
}

int flipBytesStage(PipeLine* pipe, void* context, int message) {
  return trl::eachBufferStage(pipe, message, [](TransBuffer* in, TransBuffer* out) {
    if (!trl::reserveOwnOutput(out, in->length, 1, "flip")) return false;
    const uint32_t n = in->length;
    uint32_t i = 0;
    for (; i + 1 < n; i += 2) {
      out->data[i] = in->data[i + 1];
      out->data[i + 1] = in->data[i];
    }
    if (i < n) out->data[i] = in->data[i];  // an odd last byte has no partner
    out->length = n;
    return true;
  });
}

}  // namespace

TARVEX_API void trl_ReverseBits(uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) bytes[i] = kReverse[bytes[i]];
}

TARVEX_API int TRL_OpenRAWtoMSB(PipeLine* pipe, uint16_t width, int32_t bitsPerPixel, int32_t headerFormatId) {
  static constexpr int32_t kDepths[] = {1, 2, 4, 8, 15, 16, 24, 32};
  if (std::find(std::begin(kDepths), std::end(kDepths), bitsPerPixel) == std::end(kDepths)) return -1;
  uint64_t row;
  if (bitsPerPixel == 15) {
    // A 15-bit pixel is stored in a 16-bit word, as the colour stages read it.
    row = 2ull * width;
  } else if (bitsPerPixel == 24) {
    row = 3ull * width;
    // Bitmap rows are padded to whole 32-bit words.
    if (static_cast<HeaderFormatId>(headerFormatId) == HeaderFormatId::Bmp) row = (row + 3) & ~3ull;
  } else {
    row = (static_cast<uint64_t>(width) + 7 / bitsPerPixel) * static_cast<uint64_t>(bitsPerPixel) / 8;
  }
  if (row == 0 || row > kMaxRow) return -1;
  auto* c = trl::newContext<RawToMsbCtx>();
  if (c == nullptr) return -1;
  c->rowBytes = static_cast<uint32_t>(row);
  c->row = static_cast<uint8_t*>(RMM_CallocName(1, c->rowBytes + 16, "rawtomsb", __LINE__));
  return trl::addStageWithBuffer(pipe, rawToMsbStage, c, c->row, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRAWtoTILE(PipeLine* pipe, int32_t lineBytes, int32_t tileBytes, uint32_t rowsPerBand) {
  if (lineBytes < 1 || tileBytes < 1 || rowsPerBand < 1) return -1;
  const uint64_t padded = (static_cast<uint64_t>(tileBytes) + 31) / 32 * 32;
  if (static_cast<uint64_t>(lineBytes) > kMaxTileBand || static_cast<uint64_t>(tileBytes) > kMaxTileBand ||
      padded * rowsPerBand > kMaxTileBand)
    return -1;
  // The tile buffers of a band are bound by the band of rows they hold. Each
  // tile is padded to 32 bytes, so narrow tiles would multiply the band (one-
  // byte tiles of 65,000-byte lines: about 4 GB). Twice the band's own bytes
  // is allowed for the padding, and one band buffer's size for any raster.
  const uint64_t across = (static_cast<uint64_t>(lineBytes) + tileBytes - 1) / tileBytes;
  const uint64_t band = static_cast<uint64_t>(lineBytes) * rowsPerBand;
  if (across * padded * rowsPerBand > std::max<uint64_t>(kMaxTileBand, 2 * band)) return -1;
  auto* c = trl::newContext<RawToTileCtx>();
  if (c == nullptr) return -1;
  c->lineBytes = static_cast<uint32_t>(lineBytes);
  c->tileBytes = static_cast<uint32_t>(tileBytes);
  c->rowsPerBand = rowsPerBand;
  c->tilesAcross = static_cast<uint32_t>(across);
  c->tiles = static_cast<TransBuffer**>(RMM_CallocName(c->tilesAcross, sizeof(TransBuffer*), "rawtile", __LINE__));
  return trl::addStageWithBuffer(pipe, rawToTileStage, c, c->tiles, static_cast<uint32_t>(padded * rowsPerBand),
                                 ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenFlipBits(PipeLine* pipe, uint32_t routine) {
  return ICL_AddTransToPipe(pipe, flipBitsStage, nullptr, 0, ICL_KIND_FILTER) == 0 ? 0 : -1;
}

TARVEX_API int TRL_OpenFlipBytes(PipeLine* pipe) {
  return ICL_AddTransToPipe(pipe, flipBytesStage, nullptr, 8192, ICL_KIND_FILTER) == 0 ? 0 : -1;
}
