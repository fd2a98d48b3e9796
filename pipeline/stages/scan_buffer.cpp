// The stages at the head of a scan: the scanner source, which pulls the
// scanner's data through the caller's read callback, and the scroll-back
// buffer, which holds the most recent lines so that a scanner moving its
// paper back can take lines away again, and releases the older ones at a
// rate the caller can steer. Lines are held in large chunks, never one
// allocation a line.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "../engine/trl_stage.h"
#include "tarvex03.h"

namespace {

// ---- Scanner source ----

struct ScanSource {
  IsdReadFunc read = nullptr;
  IsdEventFunc start = nullptr;
  IsdEventFunc end = nullptr;
};

// A read answer that stands for a failed scanner.
constexpr int32_t kReadFailed = -2;

int scanSourceStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ScanSource*>(context);
  switch (message) {
    case ICL_MSG_START:
      if (c->start != nullptr) c->start();
      return ICL_SendMsg(pipe, ICL_MSG_START);
    case ICL_MSG_DATA:
      for (;;) {
        uint8_t* data = nullptr;
        uint16_t length = 0;
        const int32_t r = c->read != nullptr ? c->read(&data, &length) : 1;
        if (r == kReadFailed) return ICL_ERROR;
        if (r != 0) return ICL_FINISHED;
        if (data == nullptr && length != 0) return ICL_ERROR;
        TransBuffer* out = trl::firstOutput(pipe);
        if (out == nullptr) return ICL_ERROR;
        out->data = data;
        out->length = length;
        out->capacity = length;
        const int sent = ICL_SendMsg(pipe, ICL_MSG_DATA);
        if (sent != 0) return sent;
      }
    case ICL_MSG_CLOSE:
      if (c->end != nullptr) c->end();
      return trl::closeStage(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// ---- Scroll-back buffer ----

constexpr uint32_t kChunkBytes = 65000;
constexpr uint32_t kChunkCapacity = 64987;
constexpr uint32_t kLargeLine = 21667;
constexpr uint32_t kRecordHeader = 16;
constexpr uint32_t kRecordSlack = 38;
constexpr uint64_t kMemoryLimit = 0x80000;
constexpr int32_t kFullRate = 100;
constexpr int32_t kLowestRate = 10;
constexpr int32_t kHighestRate = 10000;
constexpr int32_t kRateStep = 20;

struct Chunk {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t capacity = 0;
  uint32_t used = 0;
  uint32_t live = 0;  // buffers stored here and not yet released or removed
};

// One held buffer of a line.
struct Held {
  Chunk* chunk;
  uint32_t offset;
  uint32_t length;
};

struct ScrollBack {
  std::deque<std::unique_ptr<Chunk>> chunks;  // oldest first
  std::deque<std::vector<Held>> lines;        // oldest first
  int64_t forwarded = 0;
  uint32_t buffersPerLine = 1;
  int32_t depth = 0;
  int32_t capacity = 0;
  int32_t rate = kFullRate;  // hundredths of a line out per line in
  int64_t credit = 0;
  uint64_t memory = 0;  // capacity of the chunks held
  int32_t direction = 1;
  bool changed = false;
};

uint32_t recordSpan(uint32_t length) { return ((length + kRecordHeader + 4) / 4) * 4; }

// Space for a buffer of the length: the newest chunk, or a new one.
Chunk* chunkFor(ScrollBack& b, uint32_t length) {
  if (!b.chunks.empty()) {
    Chunk* last = b.chunks.back().get();
    if (last->capacity >= last->used && last->capacity - last->used >= length + kRecordSlack) return last;
  }
  auto c = std::make_unique<Chunk>();
  c->capacity = length >= kLargeLine ? ((length + 50) / 4) * 4 - 13 : kChunkCapacity;
  c->bytes.reset(new (std::nothrow) uint8_t[c->capacity == kChunkCapacity ? kChunkBytes : c->capacity + 13]);
  if (!c->bytes) return nullptr;
  b.memory += c->capacity;
  b.chunks.push_back(std::move(c));
  return b.chunks.back().get();
}

// Chunks whose buffers are all gone, from the oldest on; the newest stays
// for the next lines.
void freeEmptyChunks(ScrollBack& b) {
  while (b.chunks.size() > 1 && b.chunks.front()->live == 0) {
    b.memory -= b.chunks.front()->capacity;
    b.chunks.pop_front();
  }
}

bool storeLine(ScrollBack& b, PipeLine* pipe) {
  std::vector<Held> line;
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe)) {
    Chunk* c = chunkFor(b, in->length);
    if (c == nullptr) return false;
    const uint32_t offset = c->used + kRecordHeader;
    if (in->length > 0) std::memcpy(c->bytes.get() + offset, in->data, in->length);
    c->used += recordSpan(in->length);
    ++c->live;
    line.push_back(Held{c, offset, in->length});
  }
  b.buffersPerLine = std::max<uint32_t>(b.buffersPerLine, static_cast<uint32_t>(line.size()));
  b.lines.push_back(std::move(line));
  return true;
}

// The newest held line taken away; its space is used again.
void removeNewest(ScrollBack& b) {
  if (b.lines.empty()) return;
  std::vector<Held>& line = b.lines.back();
  for (auto it = line.rbegin(); it != line.rend(); ++it) {
    --it->chunk->live;
    if (it->chunk == b.chunks.back().get()) it->chunk->used = it->offset - kRecordHeader;
  }
  b.lines.pop_back();
  b.credit -= 100;
}

// The oldest held line sent on as the chain of its buffers.
int releaseOldest(ScrollBack& b, PipeLine* pipe) {
  std::vector<Held> line = std::move(b.lines.front());
  b.lines.pop_front();
  ++b.forwarded;
  ICL_ResetOutput(pipe);
  for (const Held& h : line) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    out->data = h.chunk->bytes.get() + h.offset;
    out->length = h.length;
    out->capacity = h.length;
  }
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  for (const Held& h : line) --h.chunk->live;
  freeEmptyChunks(b);
  return r;
}

int scrollBackData(ScrollBack& b, PipeLine* pipe) {
  if (COM_MemCheck(2584, 2585, 0) != 0) return ICL_ERROR;
  if (b.changed) {
    b.changed = false;
    removeNewest(b);
  }
  if (b.direction != 1) {
    removeNewest(b);
    return 0;
  }
  // A line leaves once the credit reaches its cost: at rate 1.0 the depth
  // stays held and one line leaves for each that comes.
  for (;;) {
    const auto held = static_cast<int64_t>(b.lines.size());
    if (held == 0) break;
    if (held < b.capacity && !(held >= b.depth && b.credit >= b.rate)) break;
    const int r = releaseOldest(b, pipe);
    b.credit -= b.rate;
    if (r != 0) return r;
  }
  if (static_cast<int64_t>(b.lines.size()) < b.depth) b.credit = 0;
  b.credit += 100;
  if (!storeLine(b, pipe)) return ICL_ERROR;
  if (std::max<uint64_t>(b.memory, kChunkCapacity) > kMemoryLimit) b.rate = kFullRate;
  return 0;
}

int scrollBackStage(PipeLine* pipe, void* context, int message) {
  auto* b = static_cast<ScrollBack*>(context);
  switch (message) {
    case ICL_MSG_DATA:
      return scrollBackData(*b, pipe);
    case ICL_MSG_END:
      while (!b->lines.empty()) {
        const int r = releaseOldest(*b, pipe);
        if (r != 0) return r;
      }
      return ICL_SendMsg(pipe, ICL_MSG_END);
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, b);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

ScrollBack* scrollBackOf(Trans* node) {
  if (node == nullptr || node->context == nullptr) return nullptr;
  if (node->function != scrollBackStage && node->savedFunction != scrollBackStage) return nullptr;
  return static_cast<ScrollBack*>(node->context);
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenISDscan(PipeLine* pipe, IsdReadFunc read, IsdEventFunc start, IsdEventFunc end) {
  if (pipe == nullptr || read == nullptr) return -1;
  auto* c = trl::newContext<ScanSource>();
  if (c == nullptr) return -1;
  c->read = read;
  c->start = start;
  c->end = end;
  return trl::addStage(pipe, scanSourceStage, c, 0, ICL_KIND_SOURCE);
}

TARVEX_API int TRL_OpenBuffer(PipeLine* pipe, int32_t depth, int32_t capacity, double rate) {
  if (pipe == nullptr) return -1;
  auto* b = trl::newContext<ScrollBack>();
  if (b == nullptr) return -1;
  b->depth = std::max(depth, 0);
  b->capacity = std::max(capacity, 1);
  const double cost = rate * 100.0;
  b->rate = cost >= kHighestRate ? kHighestRate : (cost <= kLowestRate ? kLowestRate : static_cast<int32_t>(cost));
  return trl::addStage(pipe, scrollBackStage, b, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_ModifyBuffer(Trans* node, int32_t direction, int32_t position, int32_t rateStep,
                                int32_t* linePosition) {
  ScrollBack* b = scrollBackOf(node);
  if (b == nullptr) return -1;
  if (direction != b->direction) {
    b->direction = direction;
    b->changed = true;
  }
  const int64_t held = static_cast<int64_t>(b->lines.size());
  if (linePosition != nullptr) *linePosition = static_cast<int32_t>(std::min<int64_t>(b->forwarded + held, INT32_MAX));
  if (position != 0) {
    if (position < b->forwarded || position > b->forwarded + held) return -1;
    for (int64_t n = b->forwarded + held - position; n > 0; --n) removeNewest(*b);
  }
  if (rateStep != 0) {
    if (b->rate < kFullRate && rateStep < 0) b->rate = kFullRate;
    if (b->rate > kFullRate && rateStep >= 1) b->rate = kFullRate;
    const int64_t cost = int64_t{b->rate} - int64_t{kRateStep} * rateStep;
    b->rate = static_cast<int32_t>(std::clamp<int64_t>(cost, kLowestRate, kHighestRate));
  }
  return 0;
}

TARVEX_API int trl_BufferState(Trans* node, int32_t* held, int32_t* forwarded, int32_t* rate) {
  const ScrollBack* b = scrollBackOf(node);
  if (b == nullptr) return -1;
  if (held != nullptr) *held = static_cast<int32_t>(b->lines.size());
  if (forwarded != nullptr) *forwarded = static_cast<int32_t>(std::min<int64_t>(b->forwarded, INT32_MAX));
  if (rate != nullptr) *rate = b->rate;
  return 0;
}

}  // extern "C"
