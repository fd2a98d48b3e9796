// Bookkeeping stages between a coder and a file: recording the offset and
// byte count of each strip (a number of units per entry) as the units pass,
// and passing a row of tiles on one tile at a time.
#include "../engine/trl_stage.h"

namespace {

// ---- RecordIndex ----

struct RecordIndexCtx {
  uint32_t* offsets = nullptr;
  uint32_t* sizes = nullptr;
  uint32_t entries = 0;
  uint32_t stored = 0;         // entries written into the tables
  uint64_t bytesPassed = 0;
  uint64_t entryBytes = 0;     // bytes of the current entry
  uint32_t unitsPerEntry = 1;
  uint64_t unitsExpected = 0;
  uint64_t unitsPassed = 0;
};

void storeEntry(RecordIndexCtx* c) {
  if (c->stored < c->entries) {
    c->offsets[c->stored] = static_cast<uint32_t>(c->bytesPassed - c->entryBytes);
    c->sizes[c->stored] = static_cast<uint32_t>(c->entryBytes);
    ++c->stored;
  }
  c->entryBytes = 0;
}

// Forwards one input buffer as a unit of its own, by reference.
int forwardOne(PipeLine* pipe, TransBuffer* in) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr || out->owns != 0) return ICL_ERROR;
  out->data = in->data;
  out->length = in->length;
  out->capacity = in->capacity;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int recordIndexStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RecordIndexCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    if (c->entryBytes > 0) storeEntry(c);
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  // The input chain is walked through its own links: forwarding moves the
  // node's cursors.
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr;) {
    TransBuffer* next = in->next;
    if (++c->unitsPassed > c->unitsExpected) return ICL_FINISHED;
    c->bytesPassed += in->length;
    c->entryBytes += in->length;
    if (c->unitsPassed % c->unitsPerEntry == 0) storeEntry(c);
    if (forwardOne(pipe, in) != 0) return ICL_ERROR;
    in = next;
  }
  return 0;
}

// ---- GetaTile ----

struct GetaTileCtx {
  uint64_t passed = 0;
  uint64_t expected = 0;
  uint32_t across = 0;
};

int getaTileStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<GetaTileCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr;) {
    TransBuffer* next = in->next;
    if (++c->passed > c->expected) return ICL_FINISHED;
    const int r = forwardOne(pipe, in);
    if (r != 0) return r;
    in = next;
  }
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenRecordIndex(PipeLine* pipe, uint16_t entries, uint32_t* offsets, uint32_t* sizes,
                                   uint16_t unitsPerEntry) {
  if (unitsPerEntry == 0 || (entries != 0 && (offsets == nullptr || sizes == nullptr))) return -1;
  auto* c = trl::newContext<RecordIndexCtx>();
  if (c == nullptr) return -1;
  c->offsets = offsets;
  c->sizes = sizes;
  c->entries = entries;
  c->unitsPerEntry = unitsPerEntry;
  c->unitsExpected = static_cast<uint64_t>(unitsPerEntry) * entries;
  return trl::addStage(pipe, recordIndexStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenGetaTile(PipeLine* pipe, uint16_t width, int32_t length, uint16_t tileWidth,
                                uint16_t tileLength) {
  if (tileWidth == 0 || tileLength == 0 || length < 0) return -1;
  auto* c = trl::newContext<GetaTileCtx>();
  if (c == nullptr) return -1;
  c->across = (width + tileWidth - 1u) / tileWidth;
  const uint64_t down = (static_cast<uint64_t>(length) + tileLength - 1) / tileLength;
  c->expected = c->across * down;
  return trl::addStage(pipe, getaTileStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_DummyGR4(intptr_t, intptr_t) { return 0; }
