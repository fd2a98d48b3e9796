// The stages that write PNG image data: lines, each behind a filter byte 0
// (no filter), compressed into a zlib stream through the outside deflate
// library (zlib), and that stream wrapped into IDAT chunks of 8192 data
// bytes, the last one shorter (possibly empty), followed by IEND.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "../engine/trl_stage.h"
#include "runlength_common.h"
#include "base/tarvex_byteorder.h"

namespace {

// ---- compressing ----

constexpr uint32_t kOutput = 4096;
// The deflate library takes its input count as a 16-bit length: a longer
// line goes in pieces.
constexpr uint32_t kMaxPiece = 65535;

struct Compress {
  z_stream stream{};
  bool initialised = false;
  bool ended = false;

  ~Compress() {
    if (initialised) deflateEnd(&stream);
  }
};

// Sends the output buffer when it is full (or, with `all`, whenever it holds
// anything) and gives the library the whole buffer again.
int flushOutput(PipeLine* pipe, Compress* c, TransBuffer* out, bool all) {
  const uint32_t held = kOutput - c->stream.avail_out;
  if (held == kOutput || (all && held > 0)) {
    const int r = tarvex::rl::sendOutput(pipe, out, held);
    c->stream.next_out = out->data;
    c->stream.avail_out = kOutput;
    return r;
  }
  return 0;
}

// Compresses n bytes; answers 0 or the stage's failure.
int feed(PipeLine* pipe, Compress* c, TransBuffer* out, const uint8_t* p, size_t n) {
  while (n > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(n, kMaxPiece));
    c->stream.next_in = const_cast<Bytef*>(p);
    c->stream.avail_in = piece;
    while (c->stream.avail_in > 0) {
      if (int r = flushOutput(pipe, c, out, false); r != 0) return r;
      if (deflate(&c->stream, Z_NO_FLUSH) != Z_OK) return ICL_ERROR;
    }
    p += piece;
    n -= piece;
  }
  return 0;
}

int finish(PipeLine* pipe, Compress* c, TransBuffer* out) {
  for (;;) {
    if (int r = flushOutput(pipe, c, out, false); r != 0) return r;
    const int z = deflate(&c->stream, Z_FINISH);
    if (z == Z_STREAM_END) break;
    if (z != Z_OK && z != Z_BUF_ERROR) return ICL_ERROR;
  }
  const int r = flushOutput(pipe, c, out, true);
  return r == ICL_FINISHED ? 0 : r;
}

int compressStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Compress*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr || out->data == nullptr) return ICL_ERROR;
  if (c->stream.next_out == nullptr) {
    c->stream.next_out = out->data;
    c->stream.avail_out = kOutput;
  }
  if (message == ICL_MSG_END) {
    if (!c->ended) {
      c->ended = true;
      if (int r = finish(pipe, c, out); r != 0) return r;
    }
    return ICL_SendMsg(pipe, message);
  }
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr || c->ended) return 0;
  static const uint8_t kFilterNone = 0;
  if (int r = feed(pipe, c, out, &kFilterNone, 1); r != 0) return r;
  return feed(pipe, c, out, in->data, in->length);
}

// ---- chunks ----

constexpr uint32_t kChunkData = 8192;
constexpr uint32_t kChunkBuffer = kChunkData + 12;

struct ChunkWrite {
  const uint32_t* crcTable = nullptr;
  uint32_t filled = 0;
  bool ended = false;
};

uint32_t chunkCrc(const ChunkWrite* c, const uint8_t* p, size_t n) {
  if (c->crcTable == nullptr) return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = c->crcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Completes the chunk of `type` with `length` data bytes in the buffer and
// sends it.
int sendChunk(PipeLine* pipe, ChunkWrite* c, TransBuffer* out, const char* type, uint32_t length) {
  tarvex::bo::putU32BE(out->data, length);
  std::memcpy(out->data + 4, type, 4);
  tarvex::bo::putU32BE(out->data + 8 + length, chunkCrc(c, out->data + 4, length + 4));
  c->filled = 0;
  return tarvex::rl::sendOutput(pipe, out, length + 12);
}

int chunkWriteStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ChunkWrite*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr || out->data == nullptr) return ICL_ERROR;
  if (message == ICL_MSG_END) {
    if (!c->ended) {
      c->ended = true;
      int r = sendChunk(pipe, c, out, "IDAT", c->filled);
      if (r == 0) r = sendChunk(pipe, c, out, "IEND", 0);
      if (r != 0 && r != ICL_FINISHED) return r;
    }
    return ICL_SendMsg(pipe, message);
  }
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr || c->ended) return 0;
  const uint8_t* p = in->data;
  uint32_t n = in->length;
  while (n > 0) {
    const uint32_t k = std::min(n, kChunkData - c->filled);
    std::memcpy(out->data + 8 + c->filled, p, k);
    c->filled += k;
    p += k;
    n -= k;
    if (c->filled == kChunkData)
      if (int r = sendChunk(pipe, c, out, "IDAT", kChunkData); r != 0) return r;
  }
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenRAWtoLZ77(PipeLine* pipe) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<Compress>();
  if (c == nullptr) return -1;
  if (deflateInit2(&c->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    trl::freeContext(c);
    return -1;
  }
  c->initialised = true;
  return trl::addStage(pipe, compressStage, c, kOutput, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenLZ77toCHK(PipeLine* pipe, const uint32_t* crcTable) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<ChunkWrite>();
  if (c == nullptr) return -1;
  c->crcTable = crcTable;
  return trl::addStage(pipe, chunkWriteStage, c, kChunkBuffer, ICL_KIND_FILTER);
}
