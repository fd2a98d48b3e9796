// Test helpers for pipelines: a source that sends given units (one buffer or
// several planes each) and a sink that keeps copies of what reaches it.
#ifndef TARVEX_TEST_PIPE_HELPERS_H
#define TARVEX_TEST_PIPE_HELPERS_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvex17.h"

namespace testpipe {

using Bytes = std::vector<uint8_t>;
using Unit = std::vector<Bytes>;  // one buffer per plane

// Units are handed out in order by next. FeedFn points the pipe's buffers straight at these bytes,
// so a Feed must outlive the run and its units must stay unchanged meanwhile.
struct Feed {
  std::vector<Unit> units;
  size_t next = 0;
  int lastAnswer = 0;
};

// A DATA message sends one unit and answers with what the stages after it said. Other messages are
// passed on, with ICL_FINISHED turned into 0 so that it isn't taken for a failure.
inline int FeedFn(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<Feed*>(context);
  if (message != ICL_MSG_DATA) {
    int r = ICL_SendMsg(pipe, message);
    return message == ICL_MSG_END ? (r == ICL_FINISHED ? 0 : r) : (r == ICL_FINISHED ? 0 : r);
  }
  if (f->next >= f->units.size()) return ICL_FINISHED;
  const Unit& u = f->units[f->next++];
  ICL_ResetOutput(pipe);
  for (const Bytes& plane : u) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    out->data = const_cast<uint8_t*>(plane.data());
    out->length = static_cast<uint32_t>(plane.size());
  }
  f->lastAnswer = ICL_SendMsg(pipe, ICL_MSG_DATA);
  return f->lastAnswer;
}

struct Sink {
  std::vector<Unit> units;
  int ends = 0;
  int closes = 0;
  int answer = 0;
};

// The bytes are copied because the input buffers belong to the stages before. A DATA message with
// no buffers still adds an empty unit, so units.size() counts messages.
inline int SinkFn(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Sink*>(context);
  if (message == ICL_MSG_END) ++s->ends;
  if (message == ICL_MSG_CLOSE) ++s->closes;
  if (message != ICL_MSG_DATA) return 0;
  Unit u;
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    u.emplace_back(in->data, in->data + in->length);
  s->units.push_back(u);
  return s->answer;
}

// Adds the feeding source: its buffers carry no storage of their own.
inline void AddFeed(PipeLine* pipe, Feed* f) { ICL_AddTransToPipe(pipe, FeedFn, f, 0, ICL_KIND_SOURCE); }
inline void AddSink(PipeLine* pipe, Sink* s) { ICL_AddTransToPipe(pipe, SinkFn, s, 0, ICL_KIND_SINK); }

// Entries are stored in the machine's own byte order by memcpy, which also avoids unaligned 16-bit
// access.
inline Bytes Tbl(std::initializer_list<uint16_t> entries) {
  Bytes b(entries.size() * 2);
  size_t i = 0;
  for (uint16_t e : entries) std::memcpy(&b[2 * i++], &e, 2);
  return b;
}

inline std::vector<uint16_t> Entries(const Bytes& b) {
  std::vector<uint16_t> v(b.size() / 2);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

inline Bytes TblOf(const std::vector<uint16_t>& v) {
  Bytes b(v.size() * 2);
  if (!v.empty()) std::memcpy(b.data(), v.data(), b.size());
  return b;
}

}  // namespace testpipe

#endif
