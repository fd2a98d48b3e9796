/* Shared driver of the codec fuzz targets: the input is fed to a decoding
 * stage in pieces (the first byte picks the piece size) and whatever comes
 * out is read by a sink that touches every byte. Also typed doors to the
 * stages that take a data type or format code as a bare integer: the
 * pipeline's RslDataType, the header library's RasterDataType and
 * HeaderFormatId share numbers with different meanings, and a target that
 * passes the wrong kind of code does not compile. */
#ifndef TARVEX_FUZZ_CODEC_FUZZ_H
#define TARVEX_FUZZ_CODEC_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "tarvex17.h"

namespace codecfuzz {

/* ---- typed doors ---- */

inline int OpenG4G3toTBL(PipeLine* p, uint16_t width, int32_t lastLine, uint16_t tileWidth,
                         int32_t linesPerTile, RslDataType type) {
  return TRL_OpenG4G3toTBL(p, width, lastLine, tileWidth, linesPerTile, type, nullptr);
}

inline int OpenCombTileTBLS(PipeLine* p, RslDataType type) { return TRL_OpenCombTileTBLS(p, type); }

/* TRL_TestG4 takes the header library's data types (G4 and G3 of a file). */
inline int TestG4(const uint8_t* data, size_t size, RasterDataType type, uint16_t width, int32_t lines) {
  return TRL_TestG4(data, static_cast<uint32_t>(size), static_cast<int32_t>(type), width, lines);
}

inline int OpenRAWtoMSB(PipeLine* p, uint16_t width, int32_t bitsPerPixel, HeaderFormatId format) {
  return TRL_OpenRAWtoMSB(p, width, bitsPerPixel, static_cast<int32_t>(format));
}

/* The bare-integer entries are not for the targets: naming one after this
 * line is an error. */
#pragma GCC poison TRL_OpenG4G3toTBL TRL_OpenCombTileTBLS TRL_TestG4 TRL_OpenRAWtoMSB

/* ---- driver ---- */

struct Feed {
  const uint8_t* data;
  size_t size;
  size_t piece;
  size_t offset;
};

inline int Source(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<Feed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->offset >= f->size) return ICL_FINISHED;
  const size_t n = f->size - f->offset < f->piece ? f->size - f->offset : f->piece;
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(f->data + f->offset);
  out->length = static_cast<uint32_t>(n);
  f->offset += n;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

/* Reads every byte a stage hands on: copied out in blocks, so that the
 * sanitizer checks each block's whole range in one call instead of the
 * instrumented loop taking most of an execution. */
inline int Sink(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  auto* sum = static_cast<uint32_t*>(context);
  static uint8_t scratch[4096];
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe)) {
    for (uint32_t at = 0; at < in->length;) {
      const uint32_t n = in->length - at < sizeof scratch ? in->length - at : sizeof scratch;
      std::memcpy(scratch, in->data + at, n);
      *sum += scratch[0] + scratch[n - 1];
      at += n;
    }
  }
  return 0;
}

/* Runs a pipeline of source, the stages `add` opens (0 when all opened) and
 * sink. */
inline void RunWith(TransFunc source, void* context, const std::function<int(PipeLine*)>& add) {
  uint32_t sum = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return;
  ICL_AddTransToPipe(pipe, source, context, 0, ICL_KIND_SOURCE);
  if (add(pipe) == 0) {
    ICL_AddTransToPipe(pipe, Sink, &sum, 0, ICL_KIND_SINK);
    ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
}

inline void Run(const uint8_t* data, size_t size, const std::function<int(PipeLine*)>& add) {
  if (size < 1) return;
  Feed feed{data + 1, size - 1, static_cast<size_t>(data[0] % 64) + 1, 0};
  if (data[0] >= 192) feed.piece = size;
  RunWith(Source, &feed, add);
}

}  // namespace codecfuzz

#endif
