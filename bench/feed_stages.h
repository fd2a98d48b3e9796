// Stages shared by the codec benchmarks: a source that hands a byte vector
// on in 64 KB messages, and a sink that only counts what arrives (touching
// the last byte, so that no stage's work can be skipped).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex17.h"

namespace bench_feed {

struct Feed {
  const std::vector<uint8_t>* data;
  size_t at;
};

inline int FeedStage(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<Feed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->at >= f->data->size()) return ICL_FINISHED;
  const size_t n = std::min<size_t>(65536, f->data->size() - f->at);
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  out->data = const_cast<uint8_t*>(f->data->data() + f->at);
  out->length = static_cast<uint32_t>(n);
  f->at += n;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

inline int CountStage(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  const TransBuffer* in = ICL_GetNextInBuf(pipe);
  if (in->length > 0) *static_cast<uint64_t*>(context) += in->length + in->data[in->length - 1];
  return 0;
}

}  // namespace bench_feed
