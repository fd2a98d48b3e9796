/* Shared driver of the codec fuzz targets: the input is fed to a decoding
 * stage in pieces (the first byte picks the piece size) and whatever comes
 * out is read by a sink that touches every byte. */
#ifndef TARVEX_FUZZ_CODEC_FUZZ_H
#define TARVEX_FUZZ_CODEC_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "tarvex17.h"

namespace codecfuzz {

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

inline int Sink(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  auto* sum = static_cast<uint32_t*>(context);
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    for (uint32_t i = 0; i < in->length; ++i) *sum += in->data[i];
  return 0;
}

inline void Run(const uint8_t* data, size_t size, const std::function<int(PipeLine*)>& add) {
  if (size < 1) return;
  Feed feed{data + 1, size - 1, static_cast<size_t>(data[0] % 64) + 1, 0};
  if (data[0] >= 192) feed.piece = size;
  uint32_t sum = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return;
  ICL_AddTransToPipe(pipe, Source, &feed, 0, ICL_KIND_SOURCE);
  if (add(pipe) == 0) {
    ICL_AddTransToPipe(pipe, Sink, &sum, 0, ICL_KIND_SINK);
    ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
}

}  // namespace codecfuzz

#endif
