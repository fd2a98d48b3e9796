// Cutters between raster blocks and lines: a block of line storage holds
// lines each behind its 16-bit little-endian byte count. DATAtoLINE cuts
// such blocks (one, or three colour planes side by side) into lines;
// LINEtoDATA puts the count in front of each line; DATAtoPL sends one
// memory block as the whole data of a run.
#include <algorithm>

#include "../lines/line_stage.h"

namespace {

constexpr int kMaxPlanes = 3;

// ---- DATAtoLINE ----

struct DataToLineCtx {
  int32_t sent = 0;
  int32_t lineCount = 0;
  int planes = 1;
};

struct PlaneCursor {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t pos = 0;
};

int dataToLineStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DataToLineCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  PlaneCursor planes[kMaxPlanes];
  ICL_ResetInput(pipe);
  for (int p = 0; p < c->planes; ++p) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    if (in == nullptr) return ICL_ERROR;  // a colour unit without all planes
    planes[p].data = in->data;
    planes[p].length = in->length;
  }
  while (planes[0].pos < planes[0].length) {
    ICL_ResetOutput(pipe);
    for (int p = 0; p < c->planes; ++p) {
      PlaneCursor& pc = planes[p];
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      // A count that runs past the block means damaged storage.
      if (out == nullptr || pc.length - pc.pos < 2) return ICL_ERROR;
      const uint32_t count = pc.data[pc.pos] | (static_cast<uint32_t>(pc.data[pc.pos + 1]) << 8);
      if (pc.length - pc.pos - 2 < count) return ICL_ERROR;
      out->data = const_cast<uint8_t*>(pc.data + pc.pos + 2);
      out->length = count;
      out->capacity = 0;
      pc.pos += 2 + count;
    }
    if (c->sent >= c->lineCount) return ICL_FINISHED;
    ++c->sent;
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) return r;
  }
  return 0;
}

// ---- LINEtoDATA ----

int lineToDataStage(PipeLine* pipe, void* context, int message) {
  return trl::eachBufferStage(pipe, message, [](TransBuffer* in, TransBuffer* out) {
    if (in->length > 0xFFFFu) return false;
    // The buffer grows to the longest line met, never cutting one.
    const uint32_t need = in->length + 2;
    if (!trl::reserveOwnOutput(out, need, 256, "block_lines")) return false;
    out->data[0] = static_cast<uint8_t>(in->length & 0xFF);
    out->data[1] = static_cast<uint8_t>(in->length >> 8);
    if (in->length != 0) std::memcpy(out->data + 2, in->data, in->length);
    out->length = need;
    return true;
  });
}

// ---- DATAtoPL ----

struct DataToPlCtx {
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  bool sent = false;
  bool ended = false;
};

int dataToPlStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DataToPlCtx*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      // The block is the one unit of the run, followed by the end; asked
      // again, the source is exhausted (it never repeats the block).
      if (c->sent) return ICL_FINISHED;
      c->sent = true;
      TransBuffer* out = trl::firstOutput(pipe);
      if (out == nullptr) return ICL_ERROR;
      out->data = const_cast<uint8_t*>(c->data);
      out->length = c->count;
      int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
      if (r != 0) return r;
      c->ended = true;
      r = ICL_SendMsg(pipe, ICL_MSG_END);
      return r == 0 ? ICL_FINISHED : r;
    }
    case ICL_MSG_END:
      if (c->ended) return 0;
      c->ended = true;
      return ICL_SendMsg(pipe, message);
  }
  return ICL_SendMsg(pipe, message);
}

}  // namespace

TARVEX_API int TRL_OpenDATAtoLINE(PipeLine* pipe, int form, int32_t lineCount) {
  if (form != TRL_FORM_TBL && form != TRL_FORM_BYTE && form != TRL_FORM_RGB) return -1;
  auto* c = trl::newContext<DataToLineCtx>();
  if (c == nullptr) return -1;
  c->lineCount = lineCount;
  c->planes = form == TRL_FORM_RGB ? 3 : 1;
  return trl::addStage(pipe, dataToLineStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenLINEtoDATA(PipeLine* pipe) {
  return ICL_AddTransToPipe(pipe, lineToDataStage, nullptr, 0, ICL_KIND_FILTER) == 0 ? 0 : -1;
}

TARVEX_API int TRL_OpenDATAtoPL(PipeLine* pipe, const void* data, uint32_t count) {
  auto* c = trl::newContext<DataToPlCtx>();
  if (c == nullptr) return -1;
  c->data = static_cast<const uint8_t*>(data);
  c->count = data == nullptr ? 0 : count;
  return trl::addStage(pipe, dataToPlStage, c, 0, ICL_KIND_SOURCE);
}
